/*
 * Translates RC switch channels and thresholds into flight modes for a settings page. The
 * constructor requires the mapping parameters, then _init caches the channel calibration and
 * builds the list of free channels. From then on each rcChannelsChanged signal scales the raw
 * values to 0..1 and works out the selected modes. Edits write a parameter first and then
 * recalculate and validate, since mappings and thresholds are read from the parameters each time
 * and not cached. Throughout, channel 0 means that a switch is not assigned.
 */
#include "PX4AdvancedFlightModesController.h"

#include "Fact.h"
#include "Vehicle.h"

namespace {

const char* const kModeSw      = "RC_MAP_MODE_SW";
const char* const kAcroSw      = "RC_MAP_ACRO_SW";
const char* const kPosCtlSw    = "RC_MAP_POSCTL_SW";
const char* const kLoiterSw    = "RC_MAP_LOITER_SW";
const char* const kReturnSw    = "RC_MAP_RETURN_SW";
const char* const kOffboardSw  = "RC_MAP_OFFB_SW";

const char* const kAssistTh    = "RC_ASSIST_TH";
const char* const kAutoTh      = "RC_AUTO_TH";
const char* const kAcroTh      = "RC_ACRO_TH";
const char* const kPosCtlTh    = "RC_POSCTL_TH";
const char* const kLoiterTh    = "RC_LOITER_TH";
const char* const kReturnTh    = "RC_RETURN_TH";
const char* const kOffboardTh  = "RC_OFFB_TH";

// Stick and auxiliary channels, in the order they are reserved.
const char* const kStickParams[] = { "RC_MAP_THROTTLE", "RC_MAP_YAW", "RC_MAP_PITCH", "RC_MAP_ROLL",
                                     "RC_MAP_FLAPS", "RC_MAP_AUX1", "RC_MAP_AUX2" };
// Used for validation only; the order sets the order of the error lines.
const char* const kSwitchParams[] = { kModeSw, kAcroSw, kPosCtlSw, kLoiterSw, kReturnSw, kOffboardSw };
// Both validated and reset through this list, so a threshold added here is also zeroed by
// generateThresholds.
const char* const kThresholdParams[] = { kAssistTh, kAutoTh, kAcroTh, kPosCtlTh, kLoiterTh, kReturnTh, kOffboardTh };

} // namespace

PX4AdvancedFlightModesController::PX4AdvancedFlightModesController()
{
    QStringList names;
    for (const char* name : kStickParams) {
        names << QLatin1String(name);
    }
    names << QLatin1String(kModeSw) << QLatin1String(kReturnSw) << QLatin1String(kLoiterSw)
          << QLatin1String(kPosCtlSw) << QLatin1String(kOffboardSw) << QLatin1String(kAcroSw);
    // If one of these parameters is missing, nothing is initialized and no RC signal is connected,
    // so the lists stay unfilled.
    if (_allParametersExists(names)) {
        _ready = true;
        _init();
        _validateConfiguration();
        if (Vehicle* vehicle = qobject_cast<Vehicle*>(_vehicle)) {
            connect(vehicle, &Vehicle::rcChannelsChanged, this, &PX4AdvancedFlightModesController::_rcChannelsChanged);
        }
    }
}

int PX4AdvancedFlightModesController::_param(const char* name) const
{
    // The cast is needed because the lookup is not const. A missing parameter reads as 0, which
    // for a switch is the same as unassigned.
    Fact* fact = const_cast<PX4AdvancedFlightModesController*>(this)->getParameterFact(-1, QLatin1String(name), false);
    return fact ? fact->rawValue().toInt() : 0;
}

float PX4AdvancedFlightModesController::_paramFloat(const char* name) const
{
    // A missing threshold reads as 0.0, which the live value of an assigned switch always reaches.
    Fact* fact = const_cast<PX4AdvancedFlightModesController*>(this)->getParameterFact(-1, QLatin1String(name), false);
    return fact ? fact->rawValue().toFloat() : 0.0f;
}

void PX4AdvancedFlightModesController::_writeParam(const char* name, const QVariant& value)
{
    // Without a fact the write is silently dropped.
    if (Fact* fact = getParameterFact(-1, QLatin1String(name))) {
        fact->setRawValue(value);
    }
}

void PX4AdvancedFlightModesController::_init()
{
    Vehicle* vehicle = qobject_cast<Vehicle*>(_vehicle);
    _fixedWing = vehicle && vehicle->vehicleType() == MAV_TYPE_FIXED_WING;

    for (int channel = 0; channel < kMaxChannels; channel++) {
        // Parameter names count channels from 1, the arrays from 0: RC1_MIN goes to _rcMin[0].
        const int n = channel + 1;
        Fact* min = getParameterFact(-1, QStringLiteral("RC%1_MIN").arg(n), false);
        Fact* max = getParameterFact(-1, QStringLiteral("RC%1_MAX").arg(n), false);
        Fact* rev = getParameterFact(-1, QStringLiteral("RC%1_REV").arg(n), false);
        // Missing calibration falls back to the range 1000 to 2000, so the channel can still be
        // scaled.
        _rcMin[channel] = min ? min->rawValue().toInt() : 1000;
        _rcMax[channel] = max ? max->rawValue().toInt() : 2000;
        // Only exactly -1 means reversed; a missing parameter leaves the channel in its normal
        // direction.
        _rcRev[channel] = rev && rev->rawValue().toFloat() == -1.0f;
        _rcValues[channel] = 0.0;
    }

    _channelCount = kMaxChannels;
    if (parameterExists(-1, QStringLiteral("RC_CHAN_CNT"))) {
        const int count = _param("RC_CHAN_CNT");
        // Counts outside the range fall back to the maximum: 8 is taken as it is, while 0 or 25
        // gives all 18 channels.
        _channelCount = count >= 1 && count <= kMaxChannels ? count : kMaxChannels;
    }

    const int modeSw = _param(kModeSw);
    const int posCtlSw = _param(kPosCtlSw);
    const int loiterSw = _param(kLoiterSw);
    // True only when the switch has a channel of its own. Sharing the mode switch's channel does
    // not count, nor does being unassigned.
    _assistModeVisible = posCtlSw != 0 && posCtlSw != modeSw;
    _autoModeVisible = loiterSw != 0 && loiterSw != modeSw;

    QList<int> reserved;
    for (const char* name : kStickParams) {
        const int channel = _param(name);
        // Unassigned sticks must not enter the list, as 0 is not a channel that could be reserved.
        if (channel != 0) {
            reserved << channel;
        }
    }
    // The two lists grow in step, so one index serves both the shown text and the channel number.
    // With channels 1 to 4 reserved and a count of 8, index 0 is Disabled, index 1 is channel 5
    // and index 4 is channel 8.
    _channelListModel << tr("Disabled");
    _channelListModelChannel << 0;
    for (int channel = 1; channel <= _channelCount; channel++) {
        if (!reserved.contains(channel)) {
            _channelListModel << tr("Channel %1").arg(channel);
            _channelListModelChannel << channel;
        }
    }
    QStringList reservedTexts;
    for (int channel : reserved) {
        reservedTexts << QStringLiteral("%1").arg(channel);
    }
    _reservedChannels = reservedTexts.join(QStringLiteral(", "));

    // Needs only the parameters, but runs last so that the page gets its rows with the channel
    // list already built.
    _recalcModeRows();
}

void PX4AdvancedFlightModesController::_validateConfiguration()
{
    // Problems are collected, not cut off at the first one, so the text lists each of them on its
    // own line.
    bool valid = true;
    QString errors;
    for (const char* switchParam : kSwitchParams) {
        const int value = _param(switchParam);
        // 0 is valid and means disabled. The upper limit is the channel count found by _init,
        // which must therefore have run before.
        if (value < 0 || value > _channelCount) {
            valid = false;
            errors += tr("%1 is set to %2. Mapping must between 0 and %3 (inclusive).\n")
                          .arg(QLatin1String(switchParam)).arg(value).arg(_channelCount);
        }
    }
    for (const char* stickParam : kStickParams) {
        const int stick = _param(stickParam);
        // Without this skip, an unassigned stick would appear to share channel 0 with each
        // disabled switch.
        if (stick == 0) {
            continue;
        }
        for (const char* switchParam : kSwitchParams) {
            if (_param(switchParam) == stick) {
                valid = false;
                errors += tr("%1 is set to same channel as %2.\n").arg(QLatin1String(switchParam), QLatin1String(stickParam));
            }
        }
    }
    for (const char* thresholdParam : kThresholdParams) {
        const float value = _paramFloat(thresholdParam);
        if (value < 0.0f || value > 1.0f) {
            valid = false;
            errors += tr("%1 is set to %2. Threshold must between 0.0 and 1.0 (inclusive).\n")
                          .arg(QLatin1String(thresholdParam)).arg(double(value), 0, 'g');
        }
    }
    // The signal is sent only if the verdict or the text differs, so validating again after each
    // edit does not disturb the page needlessly.
    if (valid != _validConfiguration || errors != _configurationErrors) {
        _validConfiguration = valid;
        _configurationErrors = errors;
        emit configurationChanged();
    }
}

//-----------------------------------------------------------------------------
// Live values and selection

void PX4AdvancedFlightModesController::_rcChannelsChanged(int channelCount, int* pwmValues)
{
    // Only the 18 values handed over are read, whatever count the vehicle reports.
    const int count = qBound(0, channelCount, int(kMaxChannels));
    for (int channel = 0; channel < count; channel++) {
        const int pwm = pwmValues[channel];
        // A channel reported as -1 keeps its last value instead of dropping to 0, which could
        // change the selected mode.
        if (pwm == -1) {
            continue;
        }
        const int min = _rcMin[channel];
        const int max = _rcMax[channel];
        if (max <= min) {
            // No range to place the value in.
            _rcValues[channel] = 0.0;
            continue;
        }
        // With a range of 1000 to 2000, 1750 becomes 0.75, or 0.25 if the channel is reversed. A
        // value of 2100 is clamped to 2000 first and becomes 1.0.
        const int clamped = qBound(min, pwm, max);
        float value = float(clamped - min) / float(max - min);
        if (_rcRev[channel]) {
            value = 1.0f - value;
        }
        _rcValues[channel] = double(value);
    }
    // Done once after the loop, so the selection is never worked out from a mix of old and new
    // channel values.
    _recalcModeSelections();
    emit switchLiveRangeChanged();
}

double PX4AdvancedFlightModesController::_switchLiveValue(const char* param) const
{
    // Mappings count from 1 and the values from 0. An unassigned switch reads 0.0, the same as one
    // in its lowest position, so callers that care must check the mapping themselves.
    const int channel = _param(param);
    // A mapping outside the 18 channels has no live value.
    return channel >= 1 && channel <= kMaxChannels ? _rcValues[channel - 1] : 0.0;
}

bool PX4AdvancedFlightModesController::_reaches(const char* switchParam, const char* thresholdParam) const
{
    // The mapping check matters because an unassigned switch reads 0.0 and would otherwise reach a
    // threshold of 0.0. Equality counts as reached.
    return _param(switchParam) > 0 && _switchLiveValue(switchParam) >= double(_paramFloat(thresholdParam));
}

void PX4AdvancedFlightModesController::_recalcModeSelections()
{
    // Built in a local array first, so _selected is replaced as a whole and modes that no longer
    // apply are cleared. Without a mode switch nothing is selected.
    bool selected[ModeCount] = {};
    if (_param(kModeSw) > 0) {
        const double mode = _switchLiveValue(kModeSw);
        // The order is the priority. Offboard and return win over any position of the mode switch,
        // and acro is looked at only when the switch is below the assist threshold.
        if (_reaches(kOffboardSw, kOffboardTh)) {
            selected[ModeOffboard] = true;
        } else if (_reaches(kReturnSw, kReturnTh)) {
            selected[ModeReturn] = true;
        } else if (mode >= double(_paramFloat(kAutoTh))) {
            selected[ModeAuto] = true;
            // The group and one of its members are selected together: auto with loiter or mission,
            // assist with position or altitude control.
            if (_reaches(kLoiterSw, kLoiterTh)) {
                selected[ModeLoiter] = true;
            } else {
                selected[ModeMission] = true;
            }
        } else if (mode >= double(_paramFloat(kAssistTh))) {
            selected[ModeAssist] = true;
            if (_reaches(kPosCtlSw, kPosCtlTh)) {
                selected[ModePosCtl] = true;
            } else {
                selected[ModeAltCtl] = true;
            }
        } else if (_reaches(kAcroSw, kAcroTh)) {
            selected[ModeAcro] = true;
        } else {
            selected[ModeManual] = true;
        }
    }
    for (int mode = 0; mode < ModeCount; mode++) {
        _selected[mode] = selected[mode];
    }
    emit modesSelectedChanged();
}

void PX4AdvancedFlightModesController::_recalcModeRows()
{
    const int m = _param(kModeSw);
    const int a = _param(kAcroSw);
    const int p = _param(kPosCtlSw);
    const int l = _param(kLoiterSw);
    const int r = _param(kReturnSw);
    const int o = _param(kOffboardSw);

    // Without a mode switch there is nothing to group by, so the modes get a fixed order.
    if (m == 0) {
        _rows[ModeAcro] = 0;
        _rows[ModeAssist] = 1;
        _rows[ModeAuto] = 2;
        _rows[ModeAltCtl] = 3;
        _rows[ModePosCtl] = 4;
        _rows[ModeLoiter] = 5;
        _rows[ModeMission] = 6;
        _rows[ModeReturn] = 7;
        _rows[ModeOffboard] = 8;
        emit modeRowsChanged();
        return;
    }

    // The counter hands out rows 0 to 8, one to each of the nine modes placed here. Modes on the
    // mode switch come first, then those on their own switches, then the unassigned ones. With the
    // mode and position switches on channel 5, loiter on 6 and the others at 0, the order is
    // assist, altitude, position, auto, mission, loiter, acro, return, offboard.
    int next = 0;
    if (a == m) {
        _rows[ModeAcro] = next++;
    }
    _rows[ModeAssist] = next++;
    if (p == m) {
        _rows[ModeAltCtl] = next++;
        _rows[ModePosCtl] = next++;
    } else if (p == 0) {
        // Altitude control needs no switch of its own, since assist falls back to it. It stays
        // beside assist while position control moves to the unassigned rows.
        _rows[ModeAltCtl] = next++;
    }
    _rows[ModeAuto] = next++;
    if (l == m) {
        _rows[ModeMission] = next++;
        _rows[ModeLoiter] = next++;
    } else if (l == 0) {
        // Mission follows auto for the same reason, and only loiter moves to the end.
        _rows[ModeMission] = next++;
    }
    if (r == m) {
        _rows[ModeReturn] = next++;
    }
    if (o == m) {
        _rows[ModeOffboard] = next++;
    }
    // The modes on switches of their own.
    if (a != 0 && a != m) {
        _rows[ModeAcro] = next++;
    }
    if (p != 0 && p != m) {
        _rows[ModeAltCtl] = next++;
        _rows[ModePosCtl] = next++;
    }
    if (l != 0 && l != m) {
        _rows[ModeMission] = next++;
        _rows[ModeLoiter] = next++;
    }
    if (r != 0 && r != m) {
        _rows[ModeReturn] = next++;
    }
    if (o != 0 && o != m) {
        _rows[ModeOffboard] = next++;
    }
    // The unassigned ones.
    if (a == 0) {
        _rows[ModeAcro] = next++;
    }
    if (p == 0) {
        _rows[ModePosCtl] = next++;
    }
    if (l == 0) {
        _rows[ModeLoiter] = next++;
    }
    if (r == 0) {
        _rows[ModeReturn] = next++;
    }
    if (o == 0) {
        _rows[ModeOffboard] = next++;
    }
    emit modeRowsChanged();
}

//-----------------------------------------------------------------------------
// Channels

int PX4AdvancedFlightModesController::_channelIndex(Mode mode) const
{
    // Modes without a mapping of their own borrow one: altitude control takes the position switch
    // and mission the loiter switch, or the mode switch if that one is unassigned.
    int channel = 0;
    switch (mode) {
    case ModeManual:
    case ModeAssist:
    case ModeAuto:      channel = _param(kModeSw); break;
    case ModeAcro:      channel = _param(kAcroSw); break;
    case ModePosCtl:    channel = _param(kPosCtlSw); break;
    case ModeLoiter:    channel = _param(kLoiterSw); break;
    case ModeReturn:    channel = _param(kReturnSw); break;
    case ModeOffboard:  channel = _param(kOffboardSw); break;
    case ModeAltCtl:    channel = _param(kPosCtlSw) != 0 ? _param(kPosCtlSw) : _param(kModeSw); break;
    case ModeMission:   channel = _param(kLoiterSw) != 0 ? _param(kLoiterSw) : _param(kModeSw); break;
    default: break;
    }
    // Gives -1 for a channel that is not offered, such as one reserved for a stick or one above
    // the channel count.
    return _channelListModelChannel.lastIndexOf(channel);
}

void PX4AdvancedFlightModesController::_setChannelIndex(Mode mode, int index)
{
    // Also rejects the -1 that _channelIndex returns for a channel outside the list.
    if (index < 0 || index >= _channelListModelChannel.count()) {
        return;
    }
    // The page passes a list index, not a channel: index 1 may well be channel 5.
    const int channel = _channelListModelChannel.at(index);
    const char* param = nullptr;
    switch (mode) {
    case ModeManual:    param = kModeSw; break;
    case ModeAcro:      param = kAcroSw; break;
    case ModePosCtl:    param = kPosCtlSw; break;
    case ModeLoiter:    param = kLoiterSw; break;
    case ModeReturn:    param = kReturnSw; break;
    case ModeOffboard:  param = kOffboardSw; break;
    // The remaining modes have no switch parameter of their own, so the call ends without writing
    // or notifying.
    default: return;
    }
    // Must come before the steps below, because they read the mapping back from the parameters.
    _writeParam(param, channel);

    if (mode == ModePosCtl) {
        // Same rule as in _init: the flag is set only for a channel that is neither 0 nor the mode
        // switch's.
        setAssistModeVisible(channel != 0 && channel != _param(kModeSw));
        emit modesVisibleChanged();
    } else if (mode == ModeLoiter) {
        setAutoModeVisible(channel != 0 && channel != _param(kModeSw));
        emit modesVisibleChanged();
    }
    _recalcModeSelections();
    _recalcModeRows();
    if (mode != ModeAcro) {
        emit channelIndicesChanged();
    }
    _validateConfiguration();
}

double PX4AdvancedFlightModesController::_rcValue(Mode mode) const
{
    // Follows the live position of the switch that controls the mode, so a mode sharing the mode
    // switch shows that switch's value.
    switch (mode) {
    case ModeManual:
    case ModeAssist:
    case ModeAuto:      return _switchLiveValue(kModeSw);
    case ModeAcro:      return _switchLiveValue(kAcroSw);
    case ModePosCtl:    return _switchLiveValue(kPosCtlSw);
    case ModeLoiter:    return _switchLiveValue(kLoiterSw);
    case ModeReturn:    return _switchLiveValue(kReturnSw);
    case ModeOffboard:  return _switchLiveValue(kOffboardSw);
    // Picks the same switch as _channelIndex does, so the value shown belongs to the channel
    // shown.
    case ModeAltCtl:    return _switchLiveValue(_param(kPosCtlSw) != 0 ? kPosCtlSw : kModeSw);
    case ModeMission:
        if (_param(kLoiterSw) != 0) {
            return _switchLiveValue(kLoiterSw);
        }
        return _switchLiveValue(_param(kReturnSw) != 0 ? kReturnSw : kModeSw);
    default: return 0.0;
    }
}

//-----------------------------------------------------------------------------
// Thresholds

double PX4AdvancedFlightModesController::_threshold(Mode mode) const
{
    switch (mode) {
    case ModeAssist:    return double(_paramFloat(kAssistTh));
    case ModeAuto:      return double(_paramFloat(kAutoTh));
    case ModeAcro:      return double(_paramFloat(kAcroTh));
    case ModePosCtl:    return double(_paramFloat(kPosCtlTh));
    case ModeLoiter:    return double(_paramFloat(kLoiterTh));
    case ModeReturn:    return double(_paramFloat(kReturnTh));
    case ModeOffboard:  return double(_paramFloat(kOffboardTh));
    // On a separate position switch, altitude control is the lower part and begins at 0. Without
    // one it begins where assist does on the mode switch.
    case ModeAltCtl:    return _assistModeVisible ? 0.0 : double(_paramFloat(kAssistTh));
    // The same applies to mission, with the loiter switch and the auto threshold.
    case ModeMission:   return _autoModeVisible ? 0.0 : double(_paramFloat(kAutoTh));
    default:            return 0.0;
    }
}

void PX4AdvancedFlightModesController::_setThreshold(Mode mode, double threshold)
{
    const char* param = nullptr;
    switch (mode) {
    // Altitude control and mission have no threshold parameter; setting theirs moves the one of
    // their group, and so changes assist or auto as well.
    case ModeAssist:
    case ModeAltCtl:    param = kAssistTh; break;
    case ModeAuto:
    case ModeMission:   param = kAutoTh; break;
    case ModeAcro:      param = kAcroTh; break;
    case ModePosCtl:    param = kPosCtlTh; break;
    case ModeLoiter:    param = kLoiterTh; break;
    case ModeReturn:    param = kReturnTh; break;
    case ModeOffboard:  param = kOffboardTh; break;
    // Manual ends here: it is what remains below the other thresholds and has none to set.
    default: return;
    }
    _writeParam(param, float(threshold));
    // The new threshold can change the mode at once, without a switch being moved, so the
    // selection is worked out again.
    _recalcModeSelections();
    _validateConfiguration();
}

void PX4AdvancedFlightModesController::generateThresholds()
{
    // Clearing all of them first leaves unassigned switches at 0 and removes values from an
    // earlier layout.
    for (const char* param : kThresholdParams) {
        _writeParam(param, 0.0f);
    }
    const int m = _param(kModeSw);
    int a = _param(kAcroSw);
    int p = _param(kPosCtlSw);
    int l = _param(kLoiterSw);
    int r = _param(kReturnSw);
    int o = _param(kOffboardSw);

    if (m != 0) {
        // Counts the further modes that share the mode switch's channel and so need a band of
        // their own.
        int onMode = 0;
        for (int channel : {a, p, l, r, o}) {
            if (channel == m) {
                onMode++;
            }
        }
        // Manual, assist and auto always take one band each, hence the 3. The bands are equally
        // wide. With nothing else on the channel, assist starts at 0.33 and auto at 0.67. With
        // loiter and return on it too, the step is 0.2 and the thresholds are 0.2 for assist, 0.4
        // for auto, 0.6 for loiter and 0.8 for return.
        const float step = 1.0f / float(3 + onMode);
        float threshold = 0.0f;
        // The order must match the tests in _recalcModeSelections: acro lies below assist, while
        // loiter, return and offboard lie above auto.
        if (a == m) {
            threshold += step;
            _writeParam(kAcroTh, threshold);
            // Zeroing the local copy marks the mode as done. Otherwise the block at the end would
            // replace its threshold with 0.25. The mapping parameter itself is not touched.
            a = 0;
        }
        threshold += step;
        _writeParam(kAssistTh, threshold);
        // Position control lies between assist and auto, so altitude control keeps the band from
        // the assist threshold up to this one.
        if (p == m) {
            threshold += step;
            _writeParam(kPosCtlTh, threshold);
            p = 0;
        }
        threshold += step;
        _writeParam(kAutoTh, threshold);
        if (l == m) {
            threshold += step;
            _writeParam(kLoiterTh, threshold);
            l = 0;
        }
        if (r == m) {
            threshold += step;
            _writeParam(kReturnTh, threshold);
            r = 0;
        }
        if (o == m) {
            threshold += step;
            _writeParam(kOffboardTh, threshold);
            o = 0;
        }
    }
    // Still nonzero here are switches on channels of their own. At 0.25 the lowest position, 0.0,
    // stays off, while a middle position of 0.5 and the top at 1.0 switch the mode on.
    if (a != 0) {
        _writeParam(kAcroTh, 0.25f);
    }
    if (p != 0) {
        _writeParam(kPosCtlTh, 0.25f);
    }
    if (l != 0) {
        _writeParam(kLoiterTh, 0.25f);
    }
    if (r != 0) {
        _writeParam(kReturnTh, 0.25f);
    }
    if (o != 0) {
        _writeParam(kOffboardTh, 0.25f);
    }
    // Sent once after all the writes, so the page does not react to half a layout.
    emit thresholdsChanged();
    _validateConfiguration();
}

//-----------------------------------------------------------------------------
// Stored properties

void PX4AdvancedFlightModesController::_setRow(Mode mode, int row)
{
    // Notifies only on a real change, whereas _recalcModeRows always notifies. The next
    // recalculation overwrites a row set here.
    if (_rows[mode] != row) {
        _rows[mode] = row;
        emit modeRowsChanged();
    }
}

void PX4AdvancedFlightModesController::_setSelected(Mode mode, bool selected)
{
    // A selection set here lasts until the next RC update or edit works it out again from the live
    // values.
    if (_selected[mode] != selected) {
        _selected[mode] = selected;
        emit modesSelectedChanged();
    }
}

void PX4AdvancedFlightModesController::setAssistModeVisible(bool visible)
{
    // Besides what the page shows, this flag decides whether _threshold reports 0.0 or the assist
    // threshold for altitude control.
    if (_assistModeVisible != visible) {
        _assistModeVisible = visible;
        emit modesVisibleChanged();
    }
}

void PX4AdvancedFlightModesController::setAutoModeVisible(bool visible)
{
    // Plays the same part for mission and the auto threshold.
    if (_autoModeVisible != visible) {
        _autoModeVisible = visible;
        emit modesVisibleChanged();
    }
}
