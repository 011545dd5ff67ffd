/*
 * Supplies the translated text, the icon path and the two QML page URLs of the flight mode setup
 * entry. All of them are fixed, so nothing here reads the vehicle, which is only passed on to the
 * base class.
 */
#include "APMFlightModesComponent.h"

APMFlightModesComponent::APMFlightModesComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("Flight Modes"))
{
}

QString APMFlightModesComponent::description() const
{
    return tr("Flight Modes Setup is used to configure the transmitter switches associated with Flight Modes.");
}

QString APMFlightModesComponent::iconResource() const
{
    return QStringLiteral("/qmlimages/FlightModesComponentIcon.png");
}

QUrl APMFlightModesComponent::setupSource() const
{
    return QUrl(QStringLiteral("qrc:/qml/APMFlightModesComponent.qml"));
}

QUrl APMFlightModesComponent::summaryQmlSource() const
{
    return QUrl(QStringLiteral("qrc:/qml/APMFlightModesComponentSummary.qml"));
}
