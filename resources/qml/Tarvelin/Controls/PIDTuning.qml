import QtQuick 2.15
import QtQuick.Controls 2.15
import Tarvelin.Controls 1.0
import QtQuick.Layouts 1.15
import QtCharts 2.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Vehicle 1.0

import "PIDTuningData.js" as Data

// Tuning chart with per-axis slider panels. axes: [{ name, plotTitle (optional),
// plot: [{ name, value (fact or number) }], params: [{ title, param, description, min, max,
// step }] }]. The chart samples the plotted values every 10 ms and keeps 180 s of them.
RowLayout {
    id: tuning

    property var    axes: []
    property string unit: ""
    property string title: ""
    property int    tuningMode: Vehicle.ModeDisabled
    property real   chartDisplaySec: 8
    property bool   showAutoModeChange: false
    property bool   showAutoTune: false
    property bool   autotuneEnabled: true

    property int    currentAxis: 0
    property var    savedValues: []     // [{ name, text }] of the current axis
    readonly property bool running: sampleTimer.running
    readonly property real elapsedSeconds: _elapsed

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _mobile: ScreenTools.isMobile
    property real _elapsed: 0
    property real _lastTick: 0
    property var  _series: []
    // Every kept point (the last 180 s) per series; the chart series holds the visible ones.
    property var  _data: []
    property var  _yRange: ({ valid: false, min: 0, max: 0 })
    property real _panOffset: 0
    property bool _autoModeChange: false

    spacing: ScreenTools.defaultFontPixelWidth

    FactPanelController { id: controller }

    Component.onCompleted: {
        _rebuildSeries()
        if (_vehicle) {
            _vehicle.setPIDTuningTelemetryMode(tuningMode)
        }
        saveValues()
        start()
    }
    Component.onDestruction: {
        if (_vehicle) {
            _vehicle.setPIDTuningTelemetryMode(Vehicle.ModeDisabled)
        }
    }

    onCurrentAxisChanged: {
        _rebuildSeries()
        saveValues()
        clear()
    }

    Connections {
        target: tuning._vehicle
        ignoreUnknownSignals: true
        function onArmedChanged(armed) {
            if (armed && !sampleTimer.running) {
                tuning.start()
            }
        }
    }

    function _axis() { return currentAxis >= 0 && currentAxis < axes.length ? axes[currentAxis] : null }

    function start() {
        _lastTick = Date.now()
        _panOffset = 0
        sampleTimer.start()
    }
    function stop() { sampleTimer.stop() }

    function clear() {
        for (var i = 0; i < _series.length; ++i) {
            _series[i].clear()
        }
        _data = _series.map(function() { return [] })
        _elapsed = 0
        _lastTick = Date.now()
        _panOffset = 0
        _yRange = { valid: false, min: 0, max: 0 }
    }

    function saveValues() {
        var axis = _axis()
        var values = []
        if (axis && axis.params) {
            for (var i = 0; i < axis.params.length; ++i) {
                var fact = controller.getParameterFact(-1, axis.params[i].param, false)
                if (fact) {
                    values.push({ name: axis.params[i].param, text: fact.valueString })
                }
            }
        }
        savedValues = values
    }

    function restoreValues() {
        for (var i = 0; i < savedValues.length; ++i) {
            var fact = controller.getParameterFact(-1, savedValues[i].name, false)
            if (fact && fact.validate(savedValues[i].text, false) === "") {
                fact.value = savedValues[i].text
            }
        }
    }

    function _rebuildSeries() {
        if (!chart) {
            return
        }
        chart.removeAllSeries()
        var series = []
        var axis = _axis()
        if (axis) {
            for (var i = 0; i < axis.plot.length; ++i) {
                var line = chart.createSeries(ChartView.SeriesTypeLine, axis.plot[i].name, xAxis, yAxis)
                line.useOpenGL = false
                series.push(line)
            }
            chart.title = (axis.plotTitle ? axis.plotTitle : axis.name) + " " + title
        }
        _series = series
        _data = series.map(function() { return [] })
    }

    // The first second shown on the x axis.
    function _visibleFrom() { return Math.max(0, _elapsed - chartDisplaySec - _panOffset) }

    // The chart series again from the kept points, after a zoom or a pan.
    function _refill() {
        var from = _visibleFrom() - 1
        for (var i = 0; i < _series.length && i < _data.length; ++i) {
            var line = _series[i]
            var points = _data[i]
            line.clear()
            for (var p = Data.countBefore(points, from); p < points.length; ++p) {
                line.append(points[p].x, points[p].y)
            }
        }
    }
    onChartDisplaySecChanged: _refill()
    on_PanOffsetChanged: _refill()

    // One sample of every plotted number at the elapsed time; old points go.
    function sample() {
        var now = Date.now()
        _elapsed += (now - _lastTick) / 1000
        _lastTick = now
        var axis = _axis()
        if (!axis) {
            return
        }
        var range = _yRange
        for (var i = 0; i < _series.length && i < _data.length && i < axis.plot.length; ++i) {
            var value = Data.sampleOf(axis.plot[i].value)
            if (!isFinite(value)) {
                continue
            }
            var points = _data[i]
            points.push({ x: _elapsed, y: value })
            var expired = Data.countBefore(points, _elapsed - Data.keptSeconds)
            if (expired > 0) {
                points.splice(0, expired)
            }
            var line = _series[i]
            line.append(_elapsed, value)
            // Points left of the x axis stay kept but leave the chart (a second of margin).
            var hidden = Data.countBefore(line, _visibleFrom() - 1)
            if (hidden > 0) {
                line.removePoints(0, hidden)
            }
            range = Data.widenRange(range, value)
        }
        _yRange = range
    }

    Timer {
        id: sampleTimer
        interval: 10
        repeat: true
        onTriggered: tuning.sample()
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: !tuning._mobile

        ChartView {
            id: chart
            objectName: "pidTuningChart"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: ScreenTools.defaultFontPixelHeight * 15
            Layout.minimumWidth: ScreenTools.defaultFontPixelWidth * 40
            antialiasing: false
            legend.alignment: Qt.AlignBottom

            ValueAxis {
                id: xAxis
                titleText: qsTr("sec")
                min: Math.max(0, tuning._elapsed - tuning.chartDisplaySec - tuning._panOffset)
                max: Math.max(tuning.chartDisplaySec, tuning._elapsed - tuning._panOffset)
            }
            ValueAxis {
                id: yAxis
                titleText: tuning.unit
                min: tuning._yRange.valid ? tuning._yRange.min : 0
                max: tuning._yRange.valid && tuning._yRange.max > tuning._yRange.min ? tuning._yRange.max : (tuning._yRange.valid ? tuning._yRange.min + 5 : 5)
                tickCount: Data.yTickCount(tuning._yRange)
            }

            MouseArea {
                anchors.fill: parent
                property real _pressX: 0
                property real _pressOffset: 0
                onWheel: {
                    if (wheel.angleDelta.y > 0) {
                        tuning.chartDisplaySec = tuning.chartDisplaySec / 1.2
                    } else if (wheel.angleDelta.y < 0) {
                        tuning.chartDisplaySec = tuning.chartDisplaySec * 1.2
                    }
                }
                onPressed: {
                    _pressX = mouse.x
                    _pressOffset = tuning._panOffset
                }
                onPositionChanged: {
                    if (chart.plotArea.width <= 0) {
                        return
                    }
                    tuning.stop()
                    var seconds = (mouse.x - _pressX) / chart.plotArea.width * tuning.chartDisplaySec
                    tuning._panOffset = Math.max(0, Math.min(tuning._elapsed, _pressOffset + seconds))
                }
            }
        }

        RowLayout {
            Button {
                objectName: "pidTuningClear"
                text: qsTr("Clear")
                onClicked: tuning.clear()
            }
            Button {
                objectName: "pidTuningStartStop"
                text: sampleTimer.running ? qsTr("Stop") : qsTr("Start")
                onClicked: {
                    if (sampleTimer.running) {
                        tuning.stop()
                        if (tuning._autoModeChange && tuning._vehicle) {
                            tuning._vehicle.flightMode = tuning._vehicle.pauseFlightMode
                        }
                    } else {
                        if (tuning._autoModeChange && tuning._vehicle) {
                            tuning._vehicle.flightMode = "Stabilized"
                        }
                        tuning.start()
                    }
                }
            }
            CheckBox {
                visible: tuning.showAutoModeChange
                text: qsTr("Automatic Flight Mode Switching")
                checked: tuning._autoModeChange
                onClicked: {
                    tuning._autoModeChange = checked
                    if (checked) {
                        tuning.stop()
                    }
                }
            }
        }
        Label {
            visible: tuning.showAutoModeChange && tuning._autoModeChange
            text: sampleTimer.running ? qsTr("Switches to '%1' when you click Stop.").arg(tuning._vehicle ? tuning._vehicle.pauseFlightMode : "")
                                      : qsTr("Switches to 'Stabilized' when you click Start.")
        }
    }

    ColumnLayout {
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 50
        spacing: ScreenTools.defaultFontPixelHeight / 2

        Switch {
            objectName: "autotuneSwitch"
            visible: tuning.showAutoTune
            checked: tuning.autotuneEnabled
            text: checked ? qsTr("Autotune enabled") : qsTr("Autotune disabled")
            onToggled: tuning.autotuneEnabled = checked
        }

        AutotuneUI {
            visible: tuning.showAutoTune && tuning.autotuneEnabled
            Layout.fillWidth: true
        }

        ColumnLayout {
            visible: !(tuning.showAutoTune && tuning.autotuneEnabled)
            Layout.fillWidth: true

            RowLayout {
                visible: tuning.axes.length > 1
                Repeater {
                    model: tuning.axes
                    RadioButton {
                        objectName: "axisButton_" + modelData.name
                        text: modelData.name
                        checked: index === tuning.currentAxis
                        onClicked: tuning.currentAxis = index
                    }
                }
            }

            // Every axis has its panel at once: switching axes never moves a slider that
            // stands off its ticks.
            Repeater {
                model: tuning.axes
                FactSliderPanel {
                    objectName: "sliderPanel_" + modelData.name
                    Layout.fillWidth: true
                    visible: index === tuning.currentAxis
                    sliderModel: modelData.params
                }
            }

            Label { text: qsTr("Clipboard Values:") }
            Repeater {
                model: tuning.savedValues
                Label { text: modelData.name + ": " + modelData.text }
            }
            RowLayout {
                Button {
                    objectName: "saveToClipboard"
                    text: qsTr("Save To Clipboard")
                    onClicked: tuning.saveValues()
                }
                Button {
                    objectName: "restoreFromClipboard"
                    text: qsTr("Restore From Clipboard")
                    onClicked: tuning.restoreValues()
                }
            }
        }
    }
}
