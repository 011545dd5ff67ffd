/*
 * Filters the vehicle's status texts down to those about its thrusters or motors during motor
 * detection, and appends them to a bounded text that the page shows.
 */
#include "APMSubMotorComponentController.h"

#include "FirmwarePlugin.h"
#include "Vehicle.h"

APMSubMotorComponentController::APMSubMotorComponentController()
{
    if (auto* vehicle = qobject_cast<Vehicle*>(_vehicle.data())) {
        connect(vehicle, &Vehicle::textMessageReceived, this, &APMSubMotorComponentController::handleNewMessages);
    }
}

void APMSubMotorComponentController::handleNewMessages(int /*uasid*/, int /*componentid*/, int /*severity*/, QString text)
{
    auto* vehicle = qobject_cast<Vehicle*>(_vehicle.data());
    FirmwarePlugin* firmware = vehicle ? vehicle->firmwarePlugin() : nullptr;
    // The mode is compared by the name the firmware plugin gives it, so that name must match
    // detectionFlightMode exactly.
    if (!firmware || firmware->flightMode(vehicle->baseMode(), vehicle->customMode()) != QLatin1String(detectionFlightMode)) {
        return;
    }
    const QString lower = text.toLower();
    if (!lower.contains(QLatin1String("thruster")) && !lower.contains(QLatin1String("motor"))) {
        return;
    }
    // The page shows the texts as plain text; a line break inside a text would make two lines.
    QString line = text.left(maxLineLength);
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    _motorDetectionMessages += line + QLatin1Char('\n');
    // At the 201st line the text up to and including the first line break is removed, leaving 200.
    // This works because each stored line ends in exactly one break.
    if (++_lines > maxLines) {
        _motorDetectionMessages.remove(0, _motorDetectionMessages.indexOf(QLatin1Char('\n')) + 1);
        --_lines;
    }
    emit motorDetectionMessagesChanged();
}
