/*
 * Describes the Syslink setup page to the vehicle setup view: its name, text, icon and QML source.
 */
#include "SyslinkComponent.h"

SyslinkComponent::SyslinkComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Syslink"))
{
}

QString SyslinkComponent::description() const
{
    return tr("The Syslink Component is used to setup the radio connection on Crazyflies.");
}

QString SyslinkComponent::iconResource() const
{
    return QStringLiteral("/qmlimages/wifi.svg");
}

QUrl SyslinkComponent::setupSource() const
{
    return QUrl(QStringLiteral("qrc:/qml/SyslinkComponent.qml"));
}

QUrl SyslinkComponent::summaryQmlSource() const
{
    // An empty URL means there is no summary page to load.
    return QUrl();
}
