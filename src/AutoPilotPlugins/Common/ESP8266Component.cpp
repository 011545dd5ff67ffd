/*
 * Gives the WiFi bridge page its translated name and description, its icon path and the addresses
 * of its QML files. These are fixed values, so no answer here depends on the vehicle's state.
 */
#include "ESP8266Component.h"

ESP8266Component::ESP8266Component(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : VehicleComponent(vehicle, autopilot, parent)
    , _name(tr("WiFi Bridge"))
{
}

QString ESP8266Component::description() const
{
    return tr("The ESP8266 WiFi Bridge Component is used to setup the WiFi link.");
}

QString ESP8266Component::iconResource() const
{
    return QStringLiteral("/qmlimages/wifi.svg");
}

QUrl ESP8266Component::setupSource() const
{
    return QUrl(QStringLiteral("qrc:/qml/ESP8266Component.qml"));
}

QUrl ESP8266Component::summaryQmlSource() const
{
    return QUrl(QStringLiteral("qrc:/qml/ESP8266ComponentSummary.qml"));
}
