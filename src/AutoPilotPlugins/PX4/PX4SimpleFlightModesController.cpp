/*
 * Converts raw RC channel values into the flight mode slot that the mode channel selects, for
 * display on a page. Each rcChannelsChanged from the vehicle first refreshes the channel list,
 * then looks up the mode channel and its five calibration parameters, and passes them to the
 * static slotForPwm(). Slot 0 stands for no selection.
 */
#include "PX4SimpleFlightModesController.h"

#include "Fact.h"
#include "Vehicle.h"

#include <cmath>

PX4SimpleFlightModesController::PX4SimpleFlightModesController()
    : _channelCount(Vehicle::cMaxRcChannels)
{
    QStringList names;
    for (int slot = 1; slot <= 6; slot++) {
        names << QStringLiteral("COM_FLTMODE%1").arg(slot);
    }
    names << QStringLiteral("RC_MAP_FLTMODE");
    // Updates arrive only if all seven parameters exist; otherwise the vehicle is never connected
    // and the slot stays 0.
    if (_allParametersExists(names)) {
        if (Vehicle* vehicle = qobject_cast<Vehicle*>(_vehicle)) {
            connect(vehicle, &Vehicle::rcChannelsChanged, this, &PX4SimpleFlightModesController::_rcChannelsChanged);
        }
    }
}

void PX4SimpleFlightModesController::setRcChannelValues(const QVariantList& values)
{
    _rcChannelValues = values;
    emit rcChannelValuesChanged();
}

int PX4SimpleFlightModesController::slotForPwm(int pwm, float rev, float min, float max, float trim, float dz)
{
    const float value = float(pwm);
    float x = 0.0f;
    // Outside the dead zone each side is scaled by its own span, giving 0 to 1 above trim and 0 to
    // -1 below. Inside it x stays 0.
    if (value > trim + dz) {
        const float span = max - dz - trim;
        if (!(span > 0.0f)) {
            return 0;
        }
        x = (value - trim - dz) / span;
    } else if (value < trim - dz) {
        const float span = trim - dz - min;
        if (!(span > 0.0f)) {
            return 0;
        }
        x = (value + dz - trim) / span;
    }
    const float v = rev * x;
    // Spreads -1 to 1 over six slots. With min 1000, max 2000, trim 1500, dz 10 and rev 1, a pwm
    // of 1800 gives x 0.592, position 4.94 and slot 5; trim itself gives 3.25 and slot 4.
    const float position = ((v + 1.05f) * 6.0f + 0.16666667f) / 2.1f + 0.16666667f;
    if (!std::isfinite(position)) {
        return 0;
    }
    int p = int(position);      // toward zero
    // Full deflection reaches about 6.10, so the top must be cut back to the sixth slot.
    if (p >= 6) {
        p = 5;
    }
    if (p < 0) {
        p = 0;
    }
    return p + 1;
}

void PX4SimpleFlightModesController::_rcChannelsChanged(int channelCount, int* pwmValues)
{
    // Only the 18 values handed over are read, whatever count the vehicle reports.
    const int count = qBound(0, channelCount, int(Vehicle::cMaxRcChannels));
    _rcChannelValues.clear();
    for (int i = 0; i < count; i++) {
        _rcChannelValues.append(pwmValues[i]);
    }
    emit rcChannelValuesChanged();

    Fact* modeChannelFact = getParameterFact(-1, QStringLiteral("RC_MAP_FLTMODE"), false);
    if (!modeChannelFact) {
        qWarning() << "Missing parameter RC_MAP_FLTMODE";
        return;
    }
    const int channel = modeChannelFact->rawValue().toInt();
    if (channel == 0) {
        _activeFlightMode = 0;
        emit activeFlightModeChanged(0);
        return;
    }

    const QString prefix = QStringLiteral("RC%1_").arg(channel);
    Fact* facts[5] = {};
    const char* suffixes[5] = {"REV", "MIN", "MAX", "TRIM", "DZ"};
    for (int i = 0; i < 5; i++) {
        facts[i] = getParameterFact(-1, prefix + QLatin1String(suffixes[i]));
        if (!facts[i]) {
            qWarning() << "Missing parameter" << prefix + QLatin1String(suffixes[i]);
            return;
        }
    }

    // The mode channel lies among the received ones.
    if (channel < 1 || channel > count) {
        return;
    }

    _activeFlightMode = 0;
    const int pwm = pwmValues[channel - 1];
    // -1 marks a channel without a value, which reports slot 0.
    if (pwm != -1) {
        _activeFlightMode = slotForPwm(pwm, facts[0]->rawValue().toFloat(), facts[1]->rawValue().toFloat(),
                                       facts[2]->rawValue().toFloat(), facts[3]->rawValue().toFloat(),
                                       facts[4]->rawValue().toFloat());
    }
    emit activeFlightModeChanged(_activeFlightMode);
}
