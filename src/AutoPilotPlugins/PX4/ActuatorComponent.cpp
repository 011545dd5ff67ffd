/*
 * Ties a setup page to the vehicle's actuator model: the page is complete while no required
 * function is unset, and each change of that state is passed on as setupCompleteChanged. The first
 * page built while a QML engine exists also registers the geometry image provider.
 */
#include "ActuatorComponent.h"

#include "Actuators.h"
#include "GeometryImage.h"
#include "Vehicle.h"
#include "VyrApplication.h"

#include <QQmlApplicationEngine>

bool ActuatorComponent::_imageProviderRegistered = false;

ActuatorComponent::ActuatorComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Actuators"), tr("Actuators and ESC Setup is used to configure actuator outputs, their geometry and to test them."),
                      QStringLiteral("/qmlimages/MotorComponentIcon.svg"), QStringLiteral("qrc:/qml/ActuatorComponent.qml"),
                      QString(), false, false},
                     parent)
    , _actuators(vehicle ? vehicle->actuators() : nullptr)
{
    // The flag is shared by all pages and set only after registration, so a page built before the
    // engine exists leaves the work to the next one.
    if (!_imageProviderRegistered) {
        auto* app = qobject_cast<VyrApplication*>(QCoreApplication::instance());
        if (app && app->qmlAppEngine()) {
            app->qmlAppEngine()->addImageProvider(QStringLiteral("actuators"),
                                                  GeometryImage::VehicleGeometryImageProvider::createEngineProvider());
            _imageProviderRegistered = true;
        }
    }
    if (_actuators) {
        connect(_actuators, &Actuators::hasUnsetRequiredFunctionsChanged, this,
                [this]() { emit setupCompleteChanged(setupComplete()); });
    }
}

bool ActuatorComponent::setupComplete() const
{
    // Without an actuator model there is nothing to assign, so the page reports complete.
    return !_actuators || !_actuators->hasUnsetRequiredFunctions();
}
