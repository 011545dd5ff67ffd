.pragma library

// Servo output channels 5 to 14 of an ArduPilot vehicle and the functions they carry
// (SERVO<n>_FUNCTION). "fact" is a function from a parameter name to its fact (or null).

var firstChannel = 5
var lastChannel = 14

// The last channel offered: 8 plus the board's PWM outputs (3 when it reports 7).
function lastOfferedChannel(brdPwmCount) {
    var count = Number(brdPwmCount)
    if (!isFinite(count) || count < 0) {
        count = 0
    }
    return Math.min(lastChannel, 8 + (count === 7 ? 3 : count))
}

// "Disabled", then "Channel 5" ... "Channel <last>".
function channelNames(last, disabledText, channelText) {
    var names = [disabledText]
    for (var channel = firstChannel; channel <= last; ++channel) {
        names.push(channelText.arg(channel))
    }
    return names
}

function functionFact(fact, channel, prefix) {
    return fact((prefix || "") + "SERVO" + channel + "_FUNCTION")
}

// The first channel of 5 to 14 carrying the function, else 0.
function channelWithFunction(fact, servoFunction, prefix) {
    for (var channel = firstChannel; channel <= lastChannel; ++channel) {
        var f = functionFact(fact, channel, prefix)
        if (f && f.rawValue === servoFunction) {
            return channel
        }
    }
    return 0
}

// Clears the function from every channel of 5 to 14 that carries it, then (channel not 0)
// gives it to the channel.
function assign(fact, servoFunction, channel, prefix) {
    for (var c = firstChannel; c <= lastChannel; ++c) {
        var f = functionFact(fact, c, prefix)
        if (f && f.rawValue === servoFunction && c !== channel) {
            f.rawValue = 0
        }
    }
    if (channel >= firstChannel && channel <= lastChannel) {
        var chosen = functionFact(fact, channel, prefix)
        if (chosen && chosen.rawValue !== servoFunction) {
            chosen.rawValue = servoFunction
        }
    }
}
