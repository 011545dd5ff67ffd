/*
 * Declares a group with three separate temperature facts, which readers reach through fixed
 * pointers while their values are updated from messages.
 */
#pragma once

#include "FactGroup.h"

/// Temperatures of up to three pressure sensors (SCALED_PRESSURE, 2 and 3) and the air
/// temperature of the high-latency summaries.
class VehicleTemperatureFactGroup : public FactGroup
{
    Q_OBJECT

public:
    explicit VehicleTemperatureFactGroup(QObject* parent = nullptr);

    // The pointers never change, hence CONSTANT; new values are announced by the Fact, not by the
    // property.
    Q_PROPERTY(Fact* temperature1 READ temperature1 CONSTANT)
    Q_PROPERTY(Fact* temperature2 READ temperature2 CONSTANT)
    Q_PROPERTY(Fact* temperature3 READ temperature3 CONSTANT)

    Fact* temperature1() { return &_temperature1Fact; }
    Fact* temperature2() { return &_temperature2Fact; }
    Fact* temperature3() { return &_temperature3Fact; }

    void handleMessage(Vehicle* vehicle, mavlink_message_t& message) override;

private:
    // Each fact is a member and shares the lifetime of the group, so a getter's pointer must not
    // outlive it.
    Fact _temperature1Fact {0, QStringLiteral("temperature1"), FactMetaData::valueTypeDouble};
    Fact _temperature2Fact {0, QStringLiteral("temperature2"), FactMetaData::valueTypeDouble};
    Fact _temperature3Fact {0, QStringLiteral("temperature3"), FactMetaData::valueTypeDouble};
};
