/*
 * Feeds positions from a test into the position manager. report() passes a position on at once,
 * whether or not updates were started, and the plugin creates the source when it is asked for one.
 */
#include "FakePositionSource.h"

#include "VyrPositionManager.h"
#include "VyrToolbox.h"

FakePositionSource::FakePositionSource(QObject* parent, int minimumInterval)
    : QGeoPositionInfoSource(parent)
    , _minimumInterval(minimumInterval)
{
}

QGeoPositionInfo FakePositionSource::lastKnownPosition(bool /*fromSatellitePositioningMethodsOnly*/) const
{
    return _last;
}

void FakePositionSource::report(const QGeoPositionInfo& info)
{
    // Stored before the signal, so that a slot calling lastKnownPosition() gets the new position.
    _last = info;
    emit positionUpdated(info);
}

FakeSourceCorePlugin::FakeSourceCorePlugin(int minimumInterval)
    : VyrCorePlugin(nullptr, nullptr)
    , _minimumInterval(minimumInterval)
{
}

QGeoPositionInfoSource* FakeSourceCorePlugin::makePositionSource(VyrPositionManager* positionManager)
{
    // The position manager is the parent and deletes the source; the QPointer then turns null.
    source = new FakePositionSource(positionManager, _minimumInterval);
    return source;
}

void FakeSourceCorePlugin::useWith(VyrToolbox* toolbox)
{
    VyrPositionManager* positionManager = toolbox->positionManager();
    positionManager->setToolbox(toolbox);
    positionManager->setPositionSource(VyrPositionManager::DefaultPositionSource);
}
