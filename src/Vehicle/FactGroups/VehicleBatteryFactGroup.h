/*
 * Keeps the readings of one battery as facts and ties them to the message input. Messages come in
 * through handleMessage, the static helpers find the group for the battery id and fill its facts,
 * and readers follow those facts through fixed pointers. Two of the facts are derived here and not
 * reported by the vehicle: the power and the text form of the remaining time.
 */
#pragma once

#include "FactGroup.h"

#include <QVariant>

/// One battery of a vehicle, from BATTERY_STATUS of its id (and, for battery 0, the remaining
/// charge of the high-latency summaries). The vehicle creates one group per battery id on the
/// first message naming it and lists the groups in ascending id order.
class VehicleBatteryFactGroup : public FactGroup
{
    Q_OBJECT

public:
    // Only the id is known at this point; the other readings start as NaN, unknown or undefined
    // until a message fills them.
    VehicleBatteryFactGroup(uint8_t batteryId, QObject* parent = nullptr);

    // The properties function and type expose facts named batteryFunction and batteryType, so the
    // QML property name and the registered fact name differ for these two.
    Q_PROPERTY(Fact* id                 READ id                 CONSTANT)
    Q_PROPERTY(Fact* function           READ function           CONSTANT)
    Q_PROPERTY(Fact* type               READ type               CONSTANT)
    Q_PROPERTY(Fact* voltage            READ voltage            CONSTANT)
    Q_PROPERTY(Fact* current            READ current            CONSTANT)
    Q_PROPERTY(Fact* mahConsumed        READ mahConsumed        CONSTANT)
    Q_PROPERTY(Fact* temperature        READ temperature        CONSTANT)
    Q_PROPERTY(Fact* percentRemaining   READ percentRemaining   CONSTANT)
    Q_PROPERTY(Fact* timeRemaining      READ timeRemaining      CONSTANT)
    Q_PROPERTY(Fact* timeRemainingStr   READ timeRemainingStr   CONSTANT)
    Q_PROPERTY(Fact* chargeState        READ chargeState        CONSTANT)
    Q_PROPERTY(Fact* instantPower       READ instantPower       CONSTANT)

    Fact* id()                  { return &_idFact; }
    Fact* function()            { return &_batteryFunctionFact; }
    Fact* type()                { return &_batteryTypeFact; }
    Fact* voltage()             { return &_voltageFact; }
    Fact* current()             { return &_currentFact; }
    Fact* mahConsumed()         { return &_mahConsumedFact; }
    Fact* temperature()         { return &_temperatureFact; }
    Fact* percentRemaining()    { return &_percentRemainingFact; }
    Fact* timeRemaining()       { return &_timeRemainingFact; }
    Fact* timeRemainingStr()    { return &_timeRemainingStrFact; }
    Fact* chargeState()         { return &_chargeStateFact; }
    Fact* instantPower()        { return &_instantPowerFact; }

    /// The vehicle's group of the battery id, created (in id order, as child group
    /// "battery<id>") when there is none yet.
    static VehicleBatteryFactGroup* _batteryGroupForId(Vehicle* vehicle, uint8_t batteryId);

    // The same message can be passed to each group in turn, because a group skips a status that
    // carries another id. A group counts as having telemetry once a message has really been
    // applied to it.
    void handleMessage(Vehicle* vehicle, mavlink_message_t& message) override;

private slots:
    void _timeRemainingChanged(QVariant value);

private:
    // Static because the target is chosen by the id in the message; as a member it can still write
    // the private facts of that group.
    static void _applyBatteryStatus(Vehicle* vehicle, mavlink_message_t& message);

    Fact _idFact                {0, QStringLiteral("id"),               FactMetaData::valueTypeUint8};
    Fact _batteryFunctionFact   {0, QStringLiteral("batteryFunction"),  FactMetaData::valueTypeUint8};
    Fact _batteryTypeFact       {0, QStringLiteral("batteryType"),      FactMetaData::valueTypeUint8};
    // Double even where the message sends an integer, because unknown is stored as NaN and an
    // integer type has no such value.
    Fact _voltageFact           {0, QStringLiteral("voltage"),          FactMetaData::valueTypeDouble};
    Fact _currentFact           {0, QStringLiteral("current"),          FactMetaData::valueTypeDouble};
    Fact _mahConsumedFact       {0, QStringLiteral("mahConsumed"),      FactMetaData::valueTypeDouble};
    Fact _temperatureFact       {0, QStringLiteral("temperature"),      FactMetaData::valueTypeDouble};
    Fact _percentRemainingFact  {0, QStringLiteral("percentRemaining"), FactMetaData::valueTypeDouble};
    Fact _timeRemainingFact     {0, QStringLiteral("timeRemaining"),    FactMetaData::valueTypeDouble};
    // Follows _timeRemainingFact through the slot above, so a text set by hand lasts only until
    // the next change of the time.
    Fact _timeRemainingStrFact  {0, QStringLiteral("timeRemainingStr"), FactMetaData::valueTypeString};
    Fact _chargeStateFact       {0, QStringLiteral("chargeState"),      FactMetaData::valueTypeUint8};
    // Product of current and voltage from the same message.
    Fact _instantPowerFact      {0, QStringLiteral("instantPower"),     FactMetaData::valueTypeDouble};
};
