/*
 * Publishes the readings of HYGROMETER_SENSOR messages as facts, which hold NaN until the first
 * message arrives.
 */
#include "VehicleHygrometerFactGroup.h"

#include "MAVLinkLib.h"

#include <limits>

VehicleHygrometerFactGroup::VehicleHygrometerFactGroup(QObject* parent)
    : FactGroup(1000, QStringLiteral(":/json/Vehicle/HygrometerFact.json"), parent)
{
    for (Fact* fact : { &_temperatureFact, &_humidityFact, &_hygrometerIDFact }) {
        _addFact(fact, fact->name());
    }
    _temperatureFact.setRawValue(std::numeric_limits<float>::quiet_NaN());
    _humidityFact.setRawValue(std::numeric_limits<float>::quiet_NaN());
    _hygrometerIDFact.setRawValue(0);
}

void VehicleHygrometerFactGroup::handleMessage(Vehicle* /*vehicle*/, mavlink_message_t& message)
{
    // There is one set of facts: if several sensors report, each message replaces the values of
    // the one before, and the id fact tells whose reading is shown.
    if (message.msgid != MAVLINK_MSG_ID_HYGROMETER_SENSOR) {
        return;
    }
    mavlink_hygrometer_sensor_t hygrometer;
    mavlink_msg_hygrometer_sensor_decode(&message, &hygrometer);
    // Both readings arrive in hundredths: 2345 becomes 23.45.
    _temperatureFact.setRawValue(hygrometer.temperature / 100.0);
    _humidityFact.setRawValue(hygrometer.humidity / 100.0);
    _hygrometerIDFact.setRawValue(hygrometer.id);
}
