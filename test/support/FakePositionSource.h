#pragma once

#include "VyrCorePlugin.h"

#include <QGeoPositionInfoSource>
#include <QPointer>

class VyrPositionManager;
class VyrToolbox;

/// A ground position source that reports what the test hands it.
class FakePositionSource : public QGeoPositionInfoSource
{
    Q_OBJECT

public:
    explicit FakePositionSource(QObject* parent, int minimumInterval = 500);

    QGeoPositionInfo   lastKnownPosition(bool fromSatellitePositioningMethodsOnly = false) const override;
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int                minimumUpdateInterval() const override { return _minimumInterval; }
    Error              error() const override { return NoError; }

    void report(const QGeoPositionInfo& info);
    bool started() const { return _started; }

public slots:
    void startUpdates() override { _started = true; }
    void stopUpdates() override { _started = false; }
    void requestUpdate(int timeout = 0) override { Q_UNUSED(timeout) }

private:
    QGeoPositionInfo _last;
    int              _minimumInterval;
    bool             _started = false;
};

/// A core plugin whose default position source is a FakePositionSource. Made after the toolbox,
/// it is VyrCorePlugin::instance(); useWith() lets the toolbox's position manager take its
/// source and makes that source current.
class FakeSourceCorePlugin : public VyrCorePlugin
{
public:
    explicit FakeSourceCorePlugin(int minimumInterval = 500);

    QGeoPositionInfoSource* makePositionSource(VyrPositionManager* positionManager) override;
    void useWith(VyrToolbox* toolbox);

    QPointer<FakePositionSource> source;

private:
    int _minimumInterval;
};
