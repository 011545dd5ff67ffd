/*
 * Gives the motor test page its translated name and description, its icon path and its QML
 * address, all fixed values.
 */
#include "MotorComponent.h"

MotorComponent::MotorComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Motors"))
{
}

QString MotorComponent::description() const
{
    return tr("Motors Setup is used to manually test motor control and direction.");
}

QString MotorComponent::iconResource() const
{
    return QStringLiteral("/qmlimages/MotorComponentIcon.svg");
}

QUrl MotorComponent::setupSource() const
{
    return QUrl(QStringLiteral("qrc:/qml/MotorComponent.qml"));
}

QUrl MotorComponent::summaryQmlSource() const
{
    // The empty URL means this page names no summary file.
    return QUrl();
}
