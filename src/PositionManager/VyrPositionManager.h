#pragma once

#include "VyrToolbox.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QLoggingCategory>

class QIODevice;
class SimulatedPosition;
class VyrNmeaPositionInfoSource;

Q_DECLARE_LOGGING_CATEGORY(PositionManagerLog)

/// The ground station's own position: the default source (the core plugin's, else the best
/// platform positioning plugin) or the NMEA device the link manager hands over, filtered for
/// plausibility and accuracy.
class VyrPositionManager : public VyrTool
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate gcsPosition                   READ gcsPosition                   NOTIFY gcsPositionChanged)
    Q_PROPERTY(qreal          gcsHeading                    READ gcsHeading                    NOTIFY gcsHeadingChanged)
    Q_PROPERTY(qreal          gcsPositionHorizontalAccuracy READ gcsPositionHorizontalAccuracy NOTIFY gcsPositionHorizontalAccuracyChanged)

public:
    VyrPositionManager(VyrApplication* app, VyrToolbox* toolbox);
    ~VyrPositionManager() override;

    enum VyrPositionSource {
        DefaultPositionSource,
        NmeaPositionSource,
    };
    Q_ENUM(VyrPositionSource)

    /// Updates within this many degrees of the equator or the prime meridian (both at once)
    /// are not taken as a position.
    static constexpr double kPlausibilityDegrees       = 0.001;
    static constexpr double MinHorizonalAccuracyMeters = 100.0;
    static constexpr double kNmeaRangeErrorMeters      = 5.1;

    void setToolbox(VyrToolbox* toolbox) override;

    QGeoCoordinate gcsPosition() const                  { return _gcsPosition; }
    qreal          gcsHeading() const                   { return _gcsHeading; }
    qreal          gcsPositionHorizontalAccuracy() const { return _gcsPositionHorizontalAccuracy; }

    /// Drops the current NMEA source; with a device, reads NMEA sentences from it and makes
    /// that the current position source, without one the default source is current again.
    /// The device stays the caller's.
    void setNmeaSourceDevice(QIODevice* device);
    void setPositionSource(VyrPositionSource source);

    /// The last update of the current source, unfiltered.
    QGeoPositionInfo           geoPositionInfo() const { return _geoPositionInfo; }
    /// The update interval given to the current source, milliseconds; 0 before one is current.
    int                        updateInterval() const  { return _updateInterval; }
    QGeoPositionInfoSource*    currentSource() const   { return _currentSource; }
    QGeoPositionInfoSource*    defaultSource() const   { return _defaultSource; }
    /// The NMEA source reading the device handed over last; null when none.
    VyrNmeaPositionInfoSource* nmeaSource() const      { return _nmeaSource; }
    SimulatedPosition*         simulatedSource() const { return _simulatedSource; }

signals:
    void gcsPositionChanged(QGeoCoordinate gcsPosition);
    void gcsHeadingChanged(qreal gcsHeading);
    void positionInfoUpdated(QGeoPositionInfo update);
    void gcsPositionHorizontalAccuracyChanged();
    void gcsPositionUpdated(QGeoCoordinate gcsPosition);
    /// The update interval changed (a new current source).
    void updateIntervalChanged(int updateInterval);

private slots:
    void _positionUpdated(const QGeoPositionInfo& update);
    void _error(QGeoPositionInfoSource::Error positioningError);

private:
    void _setCurrentSource(QGeoPositionInfoSource* source);
    QGeoPositionInfoSource* _platformSource();

    int                        _updateInterval = 0;
    QGeoPositionInfo           _geoPositionInfo;
    QGeoCoordinate             _gcsPosition;
    qreal                      _gcsHeading;
    qreal                      _gcsPositionHorizontalAccuracy;
    QGeoPositionInfoSource*    _currentSource   = nullptr;
    QGeoPositionInfoSource*    _defaultSource   = nullptr;
    VyrNmeaPositionInfoSource* _nmeaSource      = nullptr;
    SimulatedPosition*         _simulatedSource = nullptr;
    bool                       _usingPluginSource = false;
};
