#pragma once

#include "VyrToolbox.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>

class QGeoPositionInfoSource;
class QIODevice;
class VyrNmeaPositionInfoSource;

/// The ground station's own position.
class VyrPositionManager : public VyrTool
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate gcsPosition                   READ gcsPosition                   NOTIFY gcsPositionChanged)
    Q_PROPERTY(qreal          gcsHeading                    READ gcsHeading                    NOTIFY gcsHeadingChanged)
    Q_PROPERTY(qreal          gcsPositionHorizontalAccuracy READ gcsPositionHorizontalAccuracy NOTIFY gcsPositionHorizontalAccuracyChanged)

public:
    VyrPositionManager(VyrApplication* app, VyrToolbox* toolbox);
    ~VyrPositionManager() override;

    void setToolbox(VyrToolbox* toolbox) override;

    QGeoCoordinate gcsPosition() const                  { return _gcsPosition; }
    qreal          gcsHeading() const                   { return _gcsHeading; }
    qreal          gcsPositionHorizontalAccuracy() const { return _gcsPositionHorizontalAccuracy; }

    /// Drops the current NMEA source; with a device, reads NMEA sentences from it and makes
    /// that the current position source. The device stays the caller's.
    void setNmeaSourceDevice(QIODevice* device);

    QGeoPositionInfoSource*    currentSource() const { return _currentSource; }
    /// The NMEA source reading the device handed over last; null when none.
    VyrNmeaPositionInfoSource* nmeaSource() const    { return _nmeaSource; }

signals:
    void gcsPositionChanged(QGeoCoordinate gcsPosition);
    void gcsHeadingChanged(qreal gcsHeading);
    void gcsPositionHorizontalAccuracyChanged();

private slots:
    void _positionUpdated(const QGeoPositionInfo& update);

private:
    QGeoCoordinate           _gcsPosition;
    qreal                    _gcsHeading;
    qreal                    _gcsPositionHorizontalAccuracy;
    VyrNmeaPositionInfoSource* _nmeaSource  = nullptr;
    QGeoPositionInfoSource*  _currentSource = nullptr;
};
