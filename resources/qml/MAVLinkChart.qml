import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import QtCharts 2.15

import Tarvelin.Palette 1.0

// One plot of the MAVLink inspector: up to six fields over a sliding time window.
Item {
    id: root
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    property var    inspectorController: null
    property var    chartController: null
    property string title: ""

    readonly property var   seriesColors: [vyrPal.colorGreen, vyrPal.colorOrange, vyrPal.colorRed, vyrPal.colorGrey, vyrPal.colorBlue, vyrPal.alertBackground]
    readonly property int   maxSeriesCount: seriesColors.length
    readonly property var   fields: chartController ? chartController.chartFields : []
    readonly property bool  full: fields.length >= maxSeriesCount
    // Line series drawn with OpenGL only where the scene graph has it.
    readonly property bool  _openGL: GraphicsInfo.api === GraphicsInfo.OpenGL
    property var            _entries: []    // { field, series } of every series of the view
    /// The value range the plot's axis shows.
    readonly property real  shownRangeYMin: axisY.min
    readonly property real  shownRangeYMax: axisY.max

    function hasField(field) {
        return fields.indexOf(field) >= 0
    }

    function _unusedColor() {
        for (var c = 0; c < seriesColors.length; c++) {
            var used = false
            for (var i = 0; i < _entries.length; i++) {
                if (Qt.colorEqual(_entries[i].series.color, seriesColors[c])) {
                    used = true
                }
            }
            if (!used) {
                return seriesColors[c]
            }
        }
        return seriesColors[0]
    }

    function addField(field) {
        if (!field || !field.selectable || field.series || full || !inspectorController) {
            return
        }
        if (!chartController) {
            chartController = inspectorController.createChart()
        }
        var series = chartView.createSeries(ChartView.SeriesTypeLine, field.label, axisX, axisY)
        series.width = 1
        series.useOpenGL = _openGL
        series.color = _unusedColor()
        _entries.push({ field: field, series: series })
        chartController.addSeries(field, series)
        if (field.series !== series) {
            _dropEntry(_entries.length - 1)
        }
    }

    // The chart empties the field's series first; the view removes the series afterwards
    // (in the chart's change notification), so that no deleted series is touched.
    function delField(field) {
        if (chartController && field) {
            chartController.delSeries(field)
        }
    }

    function _dropEntry(i) {
        var entry = _entries[i]
        _entries.splice(i, 1)
        chartView.removeSeries(entry.series)
        _deleteChartWhenEmpty()
    }

    function _deleteChartWhenEmpty() {
        if (_entries.length === 0 && chartController) {
            // Not while the chart is telling of its change.
            Qt.callLater(function() {
                if (root._entries.length === 0 && root.chartController) {
                    var chart = root.chartController
                    root.chartController = null
                    root.inspectorController.deleteChart(chart)
                }
            })
        }
    }

    Connections {
        target: root.chartController
        function onChartFieldsChanged() {
            var current = root.chartController.chartFields
            for (var i = root._entries.length - 1; i >= 0; i--) {
                if (current.indexOf(root._entries[i].field) < 0) {
                    root._dropEntry(i)
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 2

        // Wraps onto a second line where the plot is narrow.
        Flow {
            Layout.fillWidth: true
            spacing: 6
            Label { text: root.title; color: vyrPal.text; height: scaleChoice.height; verticalAlignment: Text.AlignVCenter }
            Label { text: qsTr("Scale:"); color: vyrPal.text; height: scaleChoice.height; verticalAlignment: Text.AlignVCenter }
            ComboBox {
                id: scaleChoice
                objectName: "scaleChoice"
                width: 110
                enabled: root.chartController !== null
                model: root.inspectorController ? root.inspectorController.timeScales : []
                currentIndex: root.chartController ? root.chartController.rangeXIndex : 0
                onActivated: if (root.chartController) root.chartController.rangeXIndex = index
            }
            Label { text: qsTr("Range:"); color: vyrPal.text; height: scaleChoice.height; verticalAlignment: Text.AlignVCenter }
            ComboBox {
                objectName: "rangeChoice"
                width: 110
                enabled: root.chartController !== null
                model: root.inspectorController ? root.inspectorController.rangeList : []
                currentIndex: root.chartController ? root.chartController.rangeYIndex : 0
                onActivated: if (root.chartController) root.chartController.rangeYIndex = index
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: root.fields
                Label {
                    text: modelData.label
                    color: modelData.series ? modelData.series.color : vyrPal.text
                }
            }
        }

        ChartView {
            id: chartView
            objectName: "chartView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            antialiasing: true
            legend.visible: false
            backgroundColor: vyrPal.window
            margins.top: 4
            margins.bottom: 4

            DateTimeAxis {
                id: axisX
                min: root.chartController ? root.chartController.rangeXMin : new Date(0)
                max: root.chartController ? root.chartController.rangeXMax : new Date(60000)
                format: "mm:ss.zzz"
                // As many labels as fit their full text.
                tickCount: Math.max(2, Math.min(5, Math.floor(chartView.plotArea.width / 90) + 1))
                labelsColor: vyrPal.text
            }
            ValueAxis {
                id: axisY
                labelsColor: vyrPal.text

                // The axis keeps its minimum below its maximum on every write (a minimum
                // written above the maximum pulls the maximum along, and a range without
                // span is refused): both ends are written in the order that keeps the span,
                // so that a range that moves past the one shown is taken whole.
                function apply() {
                    var lo = root.chartController ? root.chartController.rangeYMin : 0
                    var hi = root.chartController ? root.chartController.rangeYMax : 1
                    if (!(lo < hi)) {
                        return
                    }
                    if (lo >= max) {
                        max = hi
                        min = lo
                    } else {
                        min = lo
                        max = hi
                    }
                }
                Component.onCompleted: apply()
            }
            Connections {
                target: root.chartController
                ignoreUnknownSignals: true
                function onRangeYMinChanged() { axisY.apply() }
                function onRangeYMaxChanged() { axisY.apply() }
            }
            Connections {
                target: root
                function onChartControllerChanged() { axisY.apply() }
            }
        }
    }
}
