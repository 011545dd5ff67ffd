import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Palette 1.0

// The active vehicle's vibration levels (VIBRATION): one bar per axis against the levels that
// usually harm the estimate, and the accelerometers' clipping counts.
Item {
    id: page
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var  _vibration: _vehicle ? _vehicle.vibration : null
    // Levels in m/s/s: the bars end at _maxLevel; above _badLevel a level is too high.
    readonly property real _maxLevel: 60
    readonly property real _badLevel: 30
    readonly property real _warnLevel: 15

    // A level with the digits it carries: a resting vehicle reports a few thousandths.
    function levelText(level) {
        var size = Math.abs(level)
        if (size === 0) {
            return "0.0"
        }
        if (size >= 10) {
            return level.toFixed(1)
        }
        if (size >= 1) {
            return level.toFixed(2)
        }
        return level.toPrecision(2)
    }

    function _levelColor(level) {
        if (level >= _badLevel) {
            return vyrPal.colorRed
        }
        return level >= _warnLevel ? vyrPal.colorOrange : vyrPal.colorGreen
    }

    Rectangle { anchors.fill: parent; color: vyrPal.window }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        Label {
            objectName: "vibrationNoVehicle"
            visible: !page._vehicle
            text: qsTr("Vibration levels show once a vehicle is connected.")
            color: vyrPal.text
        }

        Label {
            visible: page._vehicle !== null
            text: qsTr("Vibration (m/s/s)")
            font.bold: true
            color: vyrPal.text
        }

        RowLayout {
            visible: page._vehicle !== null
            spacing: 24
            Layout.preferredHeight: 320
            Layout.maximumHeight: 320

            Repeater {
                model: [
                    { name: "xAxis", label: qsTr("X") },
                    { name: "yAxis", label: qsTr("Y") },
                    { name: "zAxis", label: qsTr("Z") }
                ]
                delegate: ColumnLayout {
                    readonly property var  _fact: page._vibration ? page._vibration[modelData.name] : null
                    readonly property real _level: _fact && isFinite(_fact.rawValue) ? _fact.rawValue : NaN
                    Layout.fillHeight: true
                    spacing: 4

                    Label {
                        objectName: "vibrationValue_" + modelData.name
                        Layout.alignment: Qt.AlignHCenter
                        text: isNaN(_level) ? "--" : page.levelText(_level)
                        color: vyrPal.text
                    }
                    Rectangle {
                        objectName: "vibrationBar_" + modelData.name
                        Layout.alignment: Qt.AlignHCenter
                        Layout.fillHeight: true
                        Layout.preferredWidth: 36
                        color: vyrPal.windowShade
                        border.color: vyrPal.text
                        border.width: 1

                        Rectangle {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.margins: 1
                            height: isNaN(_level) ? 0 : (parent.height - 2) * Math.min(1, Math.max(0, _level) / page._maxLevel)
                            color: isNaN(_level) ? vyrPal.windowShade : page._levelColor(_level)
                        }
                        // The level above which vibration is too high.
                        Rectangle {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            y: parent.height * (1 - page._badLevel / page._maxLevel)
                            height: 2
                            color: vyrPal.colorRed
                        }
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: modelData.label
                        color: vyrPal.text
                    }
                }
            }

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 6
                Label {
                    text: qsTr("Clip count")
                    font.bold: true
                    color: vyrPal.text
                }
                Repeater {
                    model: ["clipCount1", "clipCount2", "clipCount3"]
                    delegate: Label {
                        objectName: "vibrationClip_" + index
                        readonly property var _fact: page._vibration ? page._vibration[modelData] : null
                        text: qsTr("Accelerometer %1: %2").arg(index + 1).arg(_fact ? _fact.valueString : "--")
                        color: vyrPal.text
                    }
                }
            }
        }

        Label {
            visible: page._vehicle !== null
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Levels above %1 m/s/s (the red line) often harm the position estimate. A clip count that goes up means an accelerometer reached its limit.").arg(page._badLevel)
            color: vyrPal.text
        }

        Item { Layout.fillHeight: true }
    }
}
