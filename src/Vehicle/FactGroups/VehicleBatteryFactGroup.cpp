/*
 * Turns battery messages into facts, one group per battery id. BATTERY_STATUS is written to the
 * group that the vehicle's sorted list holds for the message's id, while the high-latency messages
 * give only a remaining charge and go to battery 0. Values the vehicle marks as unknown become
 * NaN, which keeps them apart from a true zero. A change of the remaining time also rewrites its
 * text, through a signal connected in the constructor.
 */
#include "VehicleBatteryFactGroup.h"

#include "MAVLinkLib.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"

#include <iterator>
#include <cmath>

VehicleBatteryFactGroup::VehicleBatteryFactGroup(uint8_t batteryId, QObject* parent)
    : FactGroup(1000, QStringLiteral(":/json/Vehicle/BatteryFact.json"), parent)
{
    for (Fact* fact : { &_idFact, &_batteryFunctionFact, &_batteryTypeFact, &_voltageFact, &_currentFact,
                        &_mahConsumedFact, &_temperatureFact, &_percentRemainingFact, &_timeRemainingFact,
                        &_timeRemainingStrFact, &_chargeStateFact, &_instantPowerFact }) {
        _addFact(fact, fact->name());
    }

    // This id decides which messages the group accepts and where it stands in the battery list, so
    // it must not change later.
    _idFact.setRawValue(batteryId);
    _batteryFunctionFact.setRawValue(MAV_BATTERY_FUNCTION_UNKNOWN);
    _batteryTypeFact.setRawValue(MAV_BATTERY_TYPE_UNKNOWN);
    for (Fact* fact : { &_voltageFact, &_currentFact, &_mahConsumedFact, &_temperatureFact, &_percentRemainingFact,
                        &_timeRemainingFact, &_instantPowerFact }) {
        fact->setRawValue(qQNaN());
    }
    _timeRemainingStrFact.setRawValue(QString());
    _chargeStateFact.setRawValue(MAV_BATTERY_CHARGE_STATE_UNDEFINED);

    // Connected after the starting values are set, so the slot does not run for the first NaN
    // above.
    connect(&_timeRemainingFact, &Fact::rawValueChanged, this, &VehicleBatteryFactGroup::_timeRemainingChanged);
}

// Walks the list until it meets the id or a larger one. With batteries 0 and 2 listed, id 1 passes
// 0, stops at 2 with insertIndex 1 and lands between them; id 3 passes both and goes to the end.
// This needs the list to be sorted: in an unsorted one a larger id could hide an existing group
// and lead to a second group for the same id.
VehicleBatteryFactGroup* VehicleBatteryFactGroup::_batteryGroupForId(Vehicle* vehicle, uint8_t batteryId)
{
    QmlObjectListModel* batteries = vehicle->batteries();

    int insertIndex = batteries->count();
    for (int i = 0; i < batteries->count(); i++) {
        auto* group = batteries->value<VehicleBatteryFactGroup*>(i);
        const int groupId = group->id()->rawValue().toInt();
        if (groupId == batteryId) {
            return group;
        }
        if (batteryId < groupId) {
            insertIndex = i;
            break;
        }
    }

    auto* group = new VehicleBatteryFactGroup(batteryId, vehicle);
    batteries->insert(insertIndex, group);
    vehicle->_addFactGroup(group, QStringLiteral("battery%1").arg(batteryId));
    return group;
}

void VehicleBatteryFactGroup::handleMessage(Vehicle* vehicle, mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_BATTERY_STATUS:
        // The id is read from the packet before decoding, so a status meant for another battery
        // costs this group no more than a comparison.
        if (mavlink_msg_battery_status_get_id(&message) == _idFact.rawValue().toUInt()) {
            _applyBatteryStatus(vehicle, message);
        }
        break;
    case MAVLINK_MSG_ID_HIGH_LATENCY:
        // The high-latency messages name no battery, so their single charge value is credited to
        // battery 0 and the other groups ignore it.
        if (_idFact.rawValue().toUInt() == 0) {
            mavlink_high_latency_t highLatency;
            mavlink_msg_high_latency_decode(&message, &highLatency);
            _percentRemainingFact.setRawValue(highLatency.battery_remaining == UINT8_MAX
                                                  ? qQNaN() : static_cast<double>(highLatency.battery_remaining));
            _setTelemetryAvailable(true);
        }
        break;
    case MAVLINK_MSG_ID_HIGH_LATENCY2:
        if (_idFact.rawValue().toUInt() == 0) {
            mavlink_high_latency2_t highLatency2;
            mavlink_msg_high_latency2_decode(&message, &highLatency2);
            // This field is signed and marks unknown with -1, where HIGH_LATENCY has an unsigned
            // field and uses 255. A charge of 0 is a real value in both.
            _percentRemainingFact.setRawValue(highLatency2.battery == -1
                                                  ? qQNaN() : static_cast<double>(highLatency2.battery));
            _setTelemetryAvailable(true);
        }
        break;
    default:
        break;
    }
}

// Writes go through the group found by id, not through a this pointer, so each assignment below
// needs the group prefix.
void VehicleBatteryFactGroup::_applyBatteryStatus(Vehicle* vehicle, mavlink_message_t& message)
{
    mavlink_battery_status_t status;
    mavlink_msg_battery_status_decode(&message, &status);
    VehicleBatteryFactGroup* group = _batteryGroupForId(vehicle, status.id);

    // Cells up to the first unused one (65535), then the extension cells the same way; no
    // first cell means no voltage at all.
    double voltage = qQNaN();
    if (status.voltages[0] != UINT16_MAX) {
        // The message is packed: each cell is read by index, never bound by reference.
        voltage = 0;
        for (size_t i = 0; i < std::size(status.voltages); ++i) {
            const uint16_t cell = status.voltages[i];
            if (cell == UINT16_MAX) {
                break;
            }
            // Cells come in millivolts: 4100, 4100, 4100, 65535 adds up to 12.3 V. A pack reported
            // as one total in the first cell works by the same sum.
            voltage += cell / 1000.0;
        }
        // An extension cell of 0, which is also what a message without the extension fields
        // decodes to, adds nothing to the sum.
        for (size_t i = 0; i < std::size(status.voltages_ext); ++i) {
            const uint16_t cell = status.voltages_ext[i];
            if (cell == UINT16_MAX) {
                break;
            }
            voltage += cell / 1000.0;
        }
    }

    group->_batteryFunctionFact.setRawValue(status.battery_function);
    group->_batteryTypeFact.setRawValue(status.type);
    // Hundredths of a degree: 2550 becomes 25.5.
    group->_temperatureFact.setRawValue(status.temperature == INT16_MAX ? qQNaN() : status.temperature / 100.0);
    group->_voltageFact.setRawValue(voltage);
    // Hundredths of an ampere: 1250 becomes 12.5 A.
    group->_currentFact.setRawValue(status.current_battery == -1 ? qQNaN() : status.current_battery / 100.0);
    group->_mahConsumedFact.setRawValue(status.current_consumed == -1 ? qQNaN() : static_cast<double>(status.current_consumed));
    group->_percentRemainingFact.setRawValue(status.battery_remaining == -1 ? qQNaN() : static_cast<double>(status.battery_remaining));
    // Here 0, not -1, is the mark for a time that was not given.
    group->_timeRemainingFact.setRawValue(status.time_remaining == 0 ? qQNaN() : static_cast<double>(status.time_remaining));
    group->_chargeStateFact.setRawValue(status.charge_state);
    // The current is read back from its fact, so that fact must be set first. 12.5 A at 12.3 V
    // gives 153.75 W; if either is NaN the product is NaN too.
    group->_instantPowerFact.setRawValue(group->_currentFact.rawValue().toDouble() * voltage);
    group->_setTelemetryAvailable(true);
}

void VehicleBatteryFactGroup::_timeRemainingChanged(QVariant value)
{
    // NaN has to be caught before toInt, since it has no meaningful whole number of seconds.
    if (std::isnan(value.toDouble())) {
        _timeRemainingStrFact.setRawValue(QStringLiteral("--:--:--"));
        return;
    }
    const int seconds = value.toInt();
    // 3725 seconds leaves 125 after the full hour, giving "01H:02M:05S". Hours do not wrap into
    // days: 90000 seconds reads "25H:00M:00S".
    _timeRemainingStrFact.setRawValue(QString::asprintf("%02dH:%02dM:%02dS", seconds / 3600, (seconds % 3600) / 60, seconds % 60));
}
