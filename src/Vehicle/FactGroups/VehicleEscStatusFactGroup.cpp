/*
 * Sorts the four entries of an ESC_STATUS message into the fact slots of ESCs 0 to 3 by absolute
 * ESC number, and leaves everything untouched when the message covers none of them.
 */
#include "VehicleEscStatusFactGroup.h"

#include "MAVLinkLib.h"

namespace {
// Stands both for the entries in a message and for the ESCs shown, and the array bounds below rest
// on both being 4; showing more ESCs would need a second constant.
constexpr int kEscsPerMessage = 4;
}

VehicleEscStatusFactGroup::VehicleEscStatusFactGroup(QObject* parent)
    : FactGroup(1000, QStringLiteral(":/json/Vehicle/EscStatusFactGroup.json"), parent)
{
    for (Fact* fact : { &_indexFact, &_rpmFirstFact, &_rpmSecondFact, &_rpmThirdFact, &_rpmFourthFact, &_currentFirstFact, &_currentSecondFact, &_currentThirdFact, &_currentFourthFact, &_voltageFirstFact, &_voltageSecondFact, &_voltageThirdFact, &_voltageFourthFact }) {
        _addFact(fact, fact->name());
    }
}

void VehicleEscStatusFactGroup::handleMessage(Vehicle* /*vehicle*/, mavlink_message_t& message)
{
    if (message.msgid != MAVLINK_MSG_ID_ESC_STATUS) {
        return;
    }
    mavlink_esc_status_t escStatus;
    mavlink_msg_esc_status_decode(&message, &escStatus);

    Fact* const rpm[kEscsPerMessage]     = { &_rpmFirstFact, &_rpmSecondFact, &_rpmThirdFact, &_rpmFourthFact };
    Fact* const current[kEscsPerMessage] = { &_currentFirstFact, &_currentSecondFact, &_currentThirdFact, &_currentFourthFact };
    Fact* const voltage[kEscsPerMessage] = { &_voltageFirstFact, &_voltageSecondFact, &_voltageThirdFact, &_voltageFourthFact };

    // Entry i of the message is the ESC with index (message index + i); this group shows the
    // ESCs with index 0 to 3.
    bool covered = false;
    for (int i = 0; i < kEscsPerMessage; i++) {
        const int esc = escStatus.index + i;
        // The ESC number only grows with i, so the first one out of range ends the loop. Index 2
        // fills ESCs 2 and 3 from entries 0 and 1 and stops at ESC 4; index 4 stops at once.
        if (esc >= kEscsPerMessage) {
            break;
        }
        rpm[esc]->setRawValue(escStatus.rpm[i]);
        current[esc]->setRawValue(escStatus.current[i]);
        voltage[esc]->setRawValue(escStatus.voltage[i]);
        covered = true;
    }
    if (covered) {
        // Stored only when a reading was taken, so the index belongs to the message that last
        // changed the readings.
        _indexFact.setRawValue(escStatus.index);
    }
}
