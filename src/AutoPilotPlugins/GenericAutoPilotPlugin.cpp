/*
 * Gives empty answers to both setup queries, whatever vehicle or component is passed in.
 */
#include "GenericAutoPilotPlugin.h"

GenericAutoPilotPlugin::GenericAutoPilotPlugin(Vehicle* vehicle, QObject* parent)
    : AutoPilotPlugin(vehicle, parent)
{
}

const QVariantList& GenericAutoPilotPlugin::vehicleComponents()
{
    // Static because the function returns a reference, which must outlive the call.
    static const QVariantList emptyList;
    return emptyList;
}

QString GenericAutoPilotPlugin::prerequisiteSetup(VehicleComponent* /*component*/) const
{
    return QString();
}
