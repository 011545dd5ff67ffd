import QtQuick 2.15
import QtQuick.Controls 2.15
import Tarvelin.Controls 1.0
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0

// A column of parameter sliders. Each entry of sliderModel is an object with title, param
// (a parameter of the default component), description, min, max and step. A slider move
// writes the parameter at once, but only after the panel has loaded and while it is enabled.
Column {
    id: panel

    property var sliderModel: []

    property bool _loaded: false
    // Missing parameters are reported for a connected vehicle only.
    readonly property bool _report: !!Tarvelin.multiVehicleManager.activeVehicle

    spacing: ScreenTools.defaultFontPixelHeight / 2

    FactPanelController { id: controller }

    Component.onCompleted: _loaded = true

    Repeater {
        model: panel.sliderModel

        Column {
            id: entry
            objectName: "sliderEntry_" + modelData.param
            width: panel.width
            spacing: ScreenTools.defaultFontPixelHeight / 4

            readonly property var  fact: controller.getParameterFact(-1, modelData.param, panel._report)
            readonly property real from: Number(modelData.min)
            readonly property real to: Number(modelData.max)

            Label { text: modelData.title; font.bold: true }

            Item {
                width: parent.width
                height: slider.height + valueLabel.height

                Label {
                    id: valueLabel
                    objectName: "sliderValue_" + modelData.param
                    visible: !!entry.fact && slider.value > slider.from && slider.value < slider.to
                    text: entry.fact ? Number(Number(entry.fact.rawValue).toFixed(5)).toString() : ""
                    x: Math.max(0, Math.min(parent.width - width, slider.x + slider.leftPadding
                                            + slider.visualPosition * slider.availableWidth - width / 2))
                }

                Label {
                    id: minLabel
                    anchors.left: parent.left
                    anchors.verticalCenter: slider.verticalCenter
                    text: modelData.min
                }
                Slider {
                    id: slider
                    objectName: "slider_" + modelData.param
                    anchors.left: minLabel.right
                    anchors.right: maxLabel.left
                    anchors.top: valueLabel.bottom
                    from: entry.from
                    to: entry.to
                    stepSize: Number(modelData.step)
                    snapMode: Slider.SnapAlways
                    value: entry.fact ? Number(entry.fact.rawValue) : entry.from
                    enabled: !!entry.fact && panel.enabled
                    onMoved: {
                        if (panel._loaded && panel.enabled && entry.fact && isFinite(value)) {
                            entry.fact.rawValue = value
                        }
                    }
                    // Tick marks, one per step.
                    Repeater {
                        model: slider.stepSize > 0 ? Math.min(200, Math.floor((slider.to - slider.from) / slider.stepSize) + 1) : 0
                        Rectangle {
                            width: 1
                            height: ScreenTools.defaultFontPixelHeight / 3
                            color: Tarvelin.globalPalette.colorGrey
                            x: slider.leftPadding + (index * slider.stepSize) / (slider.to - slider.from) * slider.availableWidth
                            y: slider.height - height
                        }
                    }
                }
                Label {
                    id: maxLabel
                    anchors.right: parent.right
                    anchors.verticalCenter: slider.verticalCenter
                    text: modelData.max
                }
            }

            Label {
                width: parent.width
                wrapMode: Text.WordWrap
                visible: !!modelData.description
                text: modelData.description ? modelData.description : ""
            }
        }
    }
}
