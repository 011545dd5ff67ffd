.pragma library

// The calibration calculators of the ArduPilot power page. Each returns the new value, or NaN
// when nothing may be written: a measured value of 0 or not a number, a vehicle that reports
// 0 (or nothing), or a result that is not a finite number.

function _usable(value) {
    var number = Number(value)
    return isFinite(number) && number !== 0
}

// measured volts × current multiplier ÷ reported volts, written only when greater than 0.
function voltageMultiplier(measuredVolts, currentMultiplier, reportedVolts) {
    if (!_usable(measuredVolts) || !_usable(reportedVolts) || !isFinite(Number(currentMultiplier))) {
        return NaN
    }
    var result = Number(measuredVolts) * Number(currentMultiplier) / Number(reportedVolts)
    return isFinite(result) && result > 0 ? result : NaN
}

// measured amps × current amps per volt ÷ reported amps, written only when not 0.
function ampsPerVolt(measuredAmps, currentAmpsPerVolt, reportedAmps) {
    if (!_usable(measuredAmps) || !_usable(reportedAmps) || !isFinite(Number(currentAmpsPerVolt))) {
        return NaN
    }
    var result = Number(measuredAmps) * Number(currentAmpsPerVolt) / Number(reportedAmps)
    return isFinite(result) && result !== 0 ? result : NaN
}

// The power sensor presets: voltage pin, current pin, voltage multiplier, amps per volt, amps offset.
var presets = [
    { name: "Power Module 90A", voltPin: 2, currPin: 3, voltMult: 10.1, ampPerVolt: 17.0, ampOffset: 0 },
    { name: "Power Module HV", voltPin: 2, currPin: 3, voltMult: 12.02, ampPerVolt: 39.877, ampOffset: 0 },
    { name: "3DR Iris", voltPin: 2, currPin: 3, voltMult: 12.02, ampPerVolt: 17.0, ampOffset: 0 },
    { name: "Blue Robotics Power Sense Module", voltPin: 2, currPin: 3, voltMult: 11.000, ampPerVolt: 37.8788, ampOffset: 0.330 },
    { name: "Navigator w/ Blue Robotics Power Sense Module", voltPin: 5, currPin: 4, voltMult: 11.000, ampPerVolt: 37.8788, ampOffset: 0.330 }
]

// The index of the first preset that matches the values, else presets.length ("Other").
function presetIndex(voltPin, currPin, voltMult, ampPerVolt, ampOffset) {
    for (var i = 0; i < presets.length; ++i) {
        var p = presets[i]
        if (p.voltPin === Number(voltPin) && p.currPin === Number(currPin)
                && Math.abs(p.voltMult - Number(voltMult)) < 0.001
                && Math.abs(p.ampPerVolt - Number(ampPerVolt)) < 0.0001
                && Math.abs(p.ampOffset - Number(ampOffset)) < 0.0001) {
            return i
        }
    }
    return presets.length
}
