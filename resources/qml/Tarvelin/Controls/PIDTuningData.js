.pragma library

// The arithmetic of the tuning chart, apart from the chart so that it can be checked alone.

var keptSeconds = 180

// The y range after a new value: the first value sets it; a new minimum (maximum) that is not a
// multiple of 5 is lowered (raised) by 5 and rounded down to a multiple of 5.
function widenRange(range, value) {
    if (!isFinite(value)) {
        return range
    }
    if (!range || !range.valid) {
        return { valid: true, min: value, max: value }
    }
    var min = range.min
    var max = range.max
    if (value < min) {
        min = value % 5 === 0 ? value : Math.floor((value - 5) / 5) * 5
    }
    if (value > max) {
        max = value % 5 === 0 ? value : Math.floor((value + 5) / 5) * 5
    }
    return { valid: true, min: min, max: max }
}

// Tick count of the y axis: at most 10 sections of 5 units.
function yTickCount(range) {
    if (!range || !range.valid) {
        return 2
    }
    return Math.max(1, Math.min(10, Math.ceil((range.max - range.min) / 5))) + 1
}

// The number of leading points of a series (a chart series or an array of points) before x.
function countBefore(series, x) {
    var array = Array.isArray(series)
    var length = array ? series.length : series.count
    var count = 0
    while (count < length && (array ? series[count].x : series.at(count).x) < x) {
        ++count
    }
    return count
}

// A plotted value as a number: a fact's raw value or the value itself.
function sampleOf(value) {
    if (value === null || value === undefined) {
        return NaN
    }
    var raw = (typeof value === "object" && value.rawValue !== undefined) ? value.rawValue : value
    return typeof raw === "number" ? raw : NaN
}
