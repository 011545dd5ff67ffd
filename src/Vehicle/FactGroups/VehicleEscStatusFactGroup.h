/*
 * Offers one fact per reading and ESC, twelve in all, plus the index of the last message that
 * touched them. Data comes in through handleMessage, which places each entry by its absolute ESC
 * number, and readers follow the facts through pointers that never change. First to Fourth
 * therefore mean ESCs 0 to 3, not the position of an entry within a message.
 */
#pragma once

#include "FactGroup.h"

/// Speed, current and voltage of the vehicle's first four ESCs (indexes 0 to 3) from ESC_STATUS.
/// A message reports four ESCs starting at its index; only the ESCs of this group that it
/// covers change, so a vehicle with eight ESCs does not overwrite the first four with the
/// second four.
class VehicleEscStatusFactGroup : public FactGroup
{
    Q_OBJECT

public:
    // Registers the facts but gives them no starting values, unlike the battery and distance
    // sensor groups, which begin with NaN.
    explicit VehicleEscStatusFactGroup(QObject* parent = nullptr);

    // With messages starting at 0 and 4 arriving in turn, this stays at 0, because the second kind
    // covers none of the ESCs shown here.
    Q_PROPERTY(Fact* index          READ index          CONSTANT)
    Q_PROPERTY(Fact* rpmFirst       READ rpmFirst       CONSTANT)
    Q_PROPERTY(Fact* rpmSecond      READ rpmSecond      CONSTANT)
    Q_PROPERTY(Fact* rpmThird       READ rpmThird       CONSTANT)
    Q_PROPERTY(Fact* rpmFourth      READ rpmFourth      CONSTANT)
    Q_PROPERTY(Fact* currentFirst   READ currentFirst   CONSTANT)
    Q_PROPERTY(Fact* currentSecond  READ currentSecond  CONSTANT)
    Q_PROPERTY(Fact* currentThird   READ currentThird   CONSTANT)
    Q_PROPERTY(Fact* currentFourth  READ currentFourth  CONSTANT)
    Q_PROPERTY(Fact* voltageFirst   READ voltageFirst   CONSTANT)
    Q_PROPERTY(Fact* voltageSecond  READ voltageSecond  CONSTANT)
    Q_PROPERTY(Fact* voltageThird   READ voltageThird   CONSTANT)
    Q_PROPERTY(Fact* voltageFourth  READ voltageFourth  CONSTANT)

    Fact* index() { return &_indexFact; }
    Fact* rpmFirst() { return &_rpmFirstFact; }
    Fact* rpmSecond() { return &_rpmSecondFact; }
    Fact* rpmThird() { return &_rpmThirdFact; }
    Fact* rpmFourth() { return &_rpmFourthFact; }
    Fact* currentFirst() { return &_currentFirstFact; }
    Fact* currentSecond() { return &_currentSecondFact; }
    Fact* currentThird() { return &_currentThirdFact; }
    Fact* currentFourth() { return &_currentFourthFact; }
    Fact* voltageFirst() { return &_voltageFirstFact; }
    Fact* voltageSecond() { return &_voltageSecondFact; }
    Fact* voltageThird() { return &_voltageThirdFact; }
    Fact* voltageFourth() { return &_voltageFourthFact; }

    // Reacts to ESC_STATUS alone and does not use the vehicle argument.
    void handleMessage(Vehicle* vehicle, mavlink_message_t& message) override;

private:
    // Ends up holding 0 to 3 only, since a message with a higher start index covers none of these
    // ESCs and is not recorded.
    Fact _indexFact {0, QStringLiteral("index"), FactMetaData::valueTypeUint8};
    // Float although the message sends whole numbers; a float holds these exactly up to 16777216,
    // far above any motor speed.
    Fact _rpmFirstFact {0, QStringLiteral("rpmFirst"), FactMetaData::valueTypeFloat};
    Fact _rpmSecondFact {0, QStringLiteral("rpmSecond"), FactMetaData::valueTypeFloat};
    Fact _rpmThirdFact {0, QStringLiteral("rpmThird"), FactMetaData::valueTypeFloat};
    Fact _rpmFourthFact {0, QStringLiteral("rpmFourth"), FactMetaData::valueTypeFloat};
    // Currents and voltages are already floats in the message, so handleMessage stores them
    // without the scaling and unknown marks that the integer fields of BATTERY_STATUS need.
    Fact _currentFirstFact {0, QStringLiteral("currentFirst"), FactMetaData::valueTypeFloat};
    Fact _currentSecondFact {0, QStringLiteral("currentSecond"), FactMetaData::valueTypeFloat};
    Fact _currentThirdFact {0, QStringLiteral("currentThird"), FactMetaData::valueTypeFloat};
    Fact _currentFourthFact {0, QStringLiteral("currentFourth"), FactMetaData::valueTypeFloat};
    Fact _voltageFirstFact {0, QStringLiteral("voltageFirst"), FactMetaData::valueTypeFloat};
    Fact _voltageSecondFact {0, QStringLiteral("voltageSecond"), FactMetaData::valueTypeFloat};
    Fact _voltageThirdFact {0, QStringLiteral("voltageThird"), FactMetaData::valueTypeFloat};
    Fact _voltageFourthFact {0, QStringLiteral("voltageFourth"), FactMetaData::valueTypeFloat};
};
