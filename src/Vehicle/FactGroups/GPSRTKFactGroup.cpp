/*
 * Registers the nine RTK base station facts with the base class, each under the name it was built
 * with.
 */
#include "GPSRTKFactGroup.h"

GPSRTKFactGroup::GPSRTKFactGroup(QObject* parent)
    : FactGroup(1000, QStringLiteral(":/json/Vehicle/GPSRTKFact.json"), parent)
{
    for (Fact* fact : { &_connected, &_currentDuration, &_currentAccuracy, &_currentLatitude, &_currentLongitude,
                        &_currentAltitude, &_valid, &_active, &_numSatellites }) {
        _addFact(fact, fact->name());
    }
}
