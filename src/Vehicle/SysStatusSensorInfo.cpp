/*
 * Keeps one map entry per sensor bit that is marked present and turns the map into two string
 * lists. Both getters walk the map with the same three selections in the same order, so entry i of
 * one list belongs to entry i of the other.
 */
#include "SysStatusSensorInfo.h"

#include "VyrMAVLink.h"

SysStatusSensorInfo::SysStatusSensorInfo(QObject* parent)
    : QObject(parent)
{
}

void SysStatusSensorInfo::applySysStatus(const mavlink_sys_status_t& sysStatus)
{
    bool changed = false;
    uint32_t bit = 1;
    for (int i = 0; i < 32; i++, bit <<= 1) {
        const int32_t key = static_cast<int32_t>(bit);
        if (sysStatus.onboard_control_sensors_present & bit) {
            const bool enabled = sysStatus.onboard_control_sensors_enabled & bit;
            const bool healthy = sysStatus.onboard_control_sensors_health & bit;
            auto it = _sensorStates.find(key);
            if (it == _sensorStates.end()) {
                _sensorStates.insert(key, { enabled, healthy });
                changed = true;
            } else if (it->enabled != enabled || it->healthy != healthy) {
                it->enabled = enabled;
                it->healthy = healthy;
                changed = true;
            }
        } else if (_sensorStates.remove(key)) {
            // remove() returns how many entries it took out, so an absent sensor counts as a
            // change only if it was listed before.
            changed = true;
        }
    }
    if (changed) {
        emit sensorInfoChanged();
    }
}

QStringList SysStatusSensorInfo::sensorNames() const
{
    QStringList names;
    auto pass = [&](auto select) {
        for (auto it = _sensorStates.constBegin(); it != _sensorStates.constEnd(); ++it) {
            if (select(it.value())) {
                // The detour over uint32_t undoes the signed key: bit 31 is stored as -2147483648
                // and becomes 0x80000000 again.
                names.append(VyrMAVLink::mavSysStatusSensorToString(static_cast<MAV_SYS_STATUS_SENSOR>(static_cast<uint32_t>(it.key()))));
            }
        }
    };
    // The three selections exclude one another and cover every state, so each sensor is listed
    // exactly once. A disabled sensor falls to the last one whatever its health bit says.
    pass([](const SensorState& s) { return s.enabled && !s.healthy; });
    pass([](const SensorState& s) { return s.enabled && s.healthy; });
    pass([](const SensorState& s) { return !s.enabled; });
    return names;
}

QStringList SysStatusSensorInfo::sensorStatus() const
{
    QStringList states;
    auto pass = [&](auto select, const QString& text) {
        for (auto it = _sensorStates.constBegin(); it != _sensorStates.constEnd(); ++it) {
            if (select(it.value())) {
                states.append(text);
            }
        }
    };
    pass([](const SensorState& s) { return s.enabled && !s.healthy; }, tr("Error"));
    pass([](const SensorState& s) { return s.enabled && s.healthy; },  tr("Normal"));
    pass([](const SensorState& s) { return !s.enabled; },              tr("Disabled"));
    return states;
}
