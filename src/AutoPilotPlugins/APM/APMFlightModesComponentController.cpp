/*
 * Turns parameters and live RC values into the state a flight mode page shows, and writes edits
 * back. The constructor looks up the facts, picks the parameter names and derives the overall
 * simple mode before it connects any signal. After that, RC updates refresh the active slot and
 * the option flags, while a changed simple mode reaches both bitmask parameters through the
 * simpleModeChanged signal. Single slots are edited by a separate path that changes one bit of one
 * parameter.
 */
#include "APMFlightModesComponentController.h"

#include "Fact.h"
#include "Vehicle.h"

namespace {
const char* const kSimpleParam      = "SIMPLE";
const char* const kSuperSimpleParam = "SUPER_SIMPLE";
// Bits 0 to 5 set, one for each slot: 1 + 2 + 4 + 8 + 16 + 32 = 63.
constexpr int kAllSlots = 63;
} // namespace

APMFlightModesComponentController::APMFlightModesComponentController()
    : _channelCount(Vehicle::cMaxRcChannels)
{
    _simpleModeFact = parameterExists(-1, QLatin1String(kSimpleParam))
                          ? getParameterFact(-1, QLatin1String(kSimpleParam)) : nullptr;
    _superSimpleModeFact = parameterExists(-1, QLatin1String(kSuperSimpleParam))
                               ? getParameterFact(-1, QLatin1String(kSuperSimpleParam)) : nullptr;
    // Both facts are needed, because the overall mode is read from and written to the pair.
    _simpleModesSupported = _simpleModeFact && _superSimpleModeFact;

    // The lists must have six entries before _setupSimpleModeEnabled assigns by index. Without
    // simple mode support they stay at six false values.
    for (int i = 0; i < kSlotCount; i++) {
        _simpleModeEnabled.append(false);
        _superSimpleModeEnabled.append(false);
    }

    // The presence of MODE1 decides the naming for both the slot parameters and the channel
    // parameter.
    if (parameterExists(-1, QStringLiteral("MODE1"))) {
        _modeParamPrefix = QStringLiteral("MODE");
        _modeChannelParam = QStringLiteral("MODE_CH");
    } else {
        _modeParamPrefix = QStringLiteral("FLTMODE");
        _modeChannelParam = QStringLiteral("FLTMODE_CH");
    }

    // Same order as SimpleModeValues, so an enum value is also the index of its name.
    _simpleModeNames << tr("Off") << tr("Simple") << tr("Super-Simple") << tr("Custom");

    if (_simpleModesSupported) {
        _setupSimpleModeEnabled();
        const uint8_t simple = uint8_t(_simpleModeFact->rawValue().toUInt() & 0xFF);
        const uint8_t superSimple = uint8_t(_superSimpleModeFact->rawValue().toUInt() & 0xFF);
        // Only the uniform masks have a name of their own. A mix such as simple 5 with super
        // simple 0, or 63 in both, counts as Custom.
        if (simple == 0 && superSimple == 0) {
            _simpleMode = SimpleModeStandard;
        } else if (simple == 0 && superSimple == kAllSlots) {
            _simpleMode = SimpleModeSuperSimple;
        } else if (simple == kAllSlots && superSimple == 0) {
            _simpleMode = SimpleModeSimple;
        } else {
            _simpleMode = SimpleModeCustom;
        }
        // The initial mode was assigned directly, without a signal, so construction writes no
        // parameter. From here on a change made through setSimpleModeValue does.
        connect(this, &APMFlightModesComponentController::simpleModeChanged,
                this, &APMFlightModesComponentController::_updateSimpleParamsFromSimpleMode);
    }

    QStringList modeParams;
    for (int slot = 1; slot <= kSlotCount; slot++) {
        modeParams << _modeParamPrefix + QString::number(slot);
    }
    // The option list is filled before connecting because _rcChannelsChanged assigns to it by
    // index. If one of the six slot parameters is missing, the list stays empty and no RC updates
    // arrive.
    if (_allParametersExists(modeParams)) {
        for (int i = 0; i < kOptionChannelCount; i++) {
            _rgChannelOptionEnabled.append(false);
        }
        if (Vehicle* vehicle = qobject_cast<Vehicle*>(_vehicle)) {
            connect(vehicle, &Vehicle::rcChannelsChanged, this, &APMFlightModesComponentController::_rcChannelsChanged);
        }
    }
}

int APMFlightModesComponentController::slotForPwm(int pwm)
{
    // Must come first, as -1 would otherwise pass the next test and count as slot 1.
    if (pwm == -1) {
        return 0;
    }
    // Each limit belongs to the lower slot and the tests run upwards: 1230 gives slot 1, 1231
    // gives slot 2, 1500 gives slot 4 and 1750 gives slot 6.
    if (pwm <= 1230) {
        return 1;
    }
    if (pwm <= 1360) {
        return 2;
    }
    if (pwm <= 1490) {
        return 3;
    }
    if (pwm <= 1620) {
        return 4;
    }
    if (pwm <= 1749) {
        return 5;
    }
    return 6;
}

void APMFlightModesComponentController::_rcChannelsChanged(int channelCount, int* pwmValues)
{
    int modeChannel = 4;    // channel 5 when the vehicle has no mode channel parameter
    if (parameterExists(-1, _modeChannelParam)) {
        if (Fact* fact = getParameterFact(-1, _modeChannelParam)) {
            // The parameter counts channels from 1 and the array from 0. A value of 0 becomes -1
            // and is rejected by the range test below.
            modeChannel = fact->rawValue().toInt() - 1;
        }
    }
    // Only the 18 values handed over are read, whatever count the vehicle reports.
    const int count = qMin(channelCount, int(Vehicle::cMaxRcChannels));
    // Leaves the last active slot and option flags as they were and emits nothing.
    if (modeChannel < 0 || modeChannel >= count) {
        return;
    }

    _activeFlightMode = slotForPwm(pwmValues[modeChannel]);
    emit activeFlightModeChanged(_activeFlightMode);

    for (int i = 0; i < kOptionChannelCount; i++) {
        // Entry 0 reads index 5, which is channel 6, and entry 10 reads index 15, channel 16.
        // Exactly 1800 is still off.
        _rgChannelOptionEnabled[i] = pwmValues[i + kFirstOptionChannel - 1] > kOptionHighPwm;
    }
    emit channelOptionEnabledChanged();
}

void APMFlightModesComponentController::_setupSimpleModeEnabled()
{
    // A missing fact reads as 0, which leaves its six entries false.
    const uint simple = _simpleModeFact ? _simpleModeFact->rawValue().toUInt() : 0;
    const uint superSimple = _superSimpleModeFact ? _superSimpleModeFact->rawValue().toUInt() : 0;
    for (int i = 0; i < kSlotCount; i++) {
        // Bit 0 is the first slot: a value of 5 (binary 101) enables entries 0 and 2.
        _simpleModeEnabled[i] = bool(simple & (1u << i));
        _superSimpleModeEnabled[i] = bool(superSimple & (1u << i));
    }
    emit simpleModeEnabledChanged();
    emit superSimpleModeEnabledChanged();
}

void APMFlightModesComponentController::setSimpleModeValue(int simpleMode)
{
    // An unchanged value must not emit, since the signal triggers a write of both parameters.
    if (simpleMode != _simpleMode) {
        _simpleMode = simpleMode;
        emit simpleModeChanged(simpleMode);
    }
}

void APMFlightModesComponentController::_updateSimpleParamsFromSimpleMode()
{
    // The per-slot lists are cleared for every choice, also where the parameter is then set to 63.
    for (int i = 0; i < kSlotCount; i++) {
        _simpleModeEnabled[i] = false;
        _superSimpleModeEnabled[i] = false;
    }
    emit simpleModeEnabledChanged();
    emit superSimpleModeEnabledChanged();

    if (_simpleModeFact && _superSimpleModeFact) {
        // At most one of the two masks becomes 63; Standard and Custom write 0 to both.
        _simpleModeFact->setRawValue(_simpleMode == SimpleModeSimple ? kAllSlots : 0);
        _superSimpleModeFact->setRawValue(_simpleMode == SimpleModeSuperSimple ? kAllSlots : 0);
    }
}

// Reads the parameter, changes one bit and writes it back, so the other slots keep their setting.
// With a value of 5, enabling bit 1 gives 7, and disabling bit 0 gives 4. Callers check the range
// of the bit.
void APMFlightModesComponentController::_setBit(Fact* fact, int bit, bool enabled)
{
    if (!fact) {
        return;
    }
    uint8_t value = uint8_t(fact->rawValue().toUInt() & 0xFF);
    if (enabled) {
        value = uint8_t(value | (1u << bit));
    } else {
        value = uint8_t(value & ~(1u << bit));
    }
    fact->setRawValue(value);
}

void APMFlightModesComponentController::setSimpleMode(int fltModeIndex, bool enabled)
{
    // Slots 0 to 5 only; a negative index would shift out of range.
    if (fltModeIndex >= 0 && fltModeIndex < kSlotCount) {
        _setBit(_simpleModeFact, fltModeIndex, enabled);
    }
}

void APMFlightModesComponentController::setSuperSimpleMode(int fltModeIndex, bool enabled)
{
    if (fltModeIndex >= 0 && fltModeIndex < kSlotCount) {
        _setBit(_superSimpleModeFact, fltModeIndex, enabled);
    }
}

// Replaces only the list shown to the page; the parameter is written by setSimpleMode.
void APMFlightModesComponentController::setSimpleModeEnabled(const QVariantList& values)
{
    if (values != _simpleModeEnabled) {
        _simpleModeEnabled = values;
        emit simpleModeEnabledChanged();
    }
}

void APMFlightModesComponentController::setSuperSimpleModeEnabled(const QVariantList& values)
{
    if (values != _superSimpleModeEnabled) {
        _superSimpleModeEnabled = values;
        emit superSimpleModeEnabledChanged();
    }
}
