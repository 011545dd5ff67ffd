/*
 * Keeps a setup page tied to its vehicle: it builds the page's summary button from QML and
 * announces the completion state again when a trigger parameter changes.
 * connectTriggerParameters() links each trigger Fact to _triggerUpdated(), which asks the subclass
 * for setupComplete() and emits the answer. The names come from a pure virtual method, so
 * connecting must wait until the subclass is constructed.
 */
#include "VehicleComponent.h"

#include "AutoPilotPlugin.h"
#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

VehicleComponent::VehicleComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _autopilot(autopilot)
{
    if (!vehicle || !autopilot) {
        qWarning() << "Internal error";
    }
}

VehicleComponent::~VehicleComponent() = default;

void VehicleComponent::addSummaryQmlComponent(QQmlContext* context, QQuickItem* parent)
{
    if (!context) {
        qWarning() << "Internal error";
        return;
    }

    QQmlComponent component(context->engine(), QUrl(QStringLiteral("qrc:/qml/VehicleComponentSummaryButton.qml")));
    if (component.status() == QQmlComponent::Error) {
        qWarning() << component.errors();
        return;
    }

    QObject* object = component.createWithInitialProperties({{QStringLiteral("vehicleComponent"), QVariant::fromValue(this)}},
                                                            context);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        qWarning() << "Internal error";
        // Nothing owns the object yet, so it is deleted here; deleting null does nothing.
        delete object;
        return;
    }
    // The parent item places the button in the scene, the QObject parent deletes it.
    item->setParentItem(parent);
    item->setParent(parent);
}

void VehicleComponent::connectTriggerParameters()
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    if (!parameters) {
        return;
    }
    for (const QString& name : triggerParameterNames()) {
        if (parameters->parameterExists(-1, name)) {
            connect(parameters->getParameter(-1, name), &Fact::valueChanged, this, &VehicleComponent::_triggerUpdated);
        }
    }
}

void VehicleComponent::_triggerUpdated(QVariant /*value*/)
{
    emit setupCompleteChanged(setupComplete());
}
