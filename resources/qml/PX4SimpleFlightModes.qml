import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0

// PX4 single-channel flight modes: the mode channel with its six slots (the selected one
// highlighted), the switches with their thresholds, and the channel monitor.
Flickable {
    id: simplePage
    objectName: "px4SimpleFlightModes"
    clip: true
    contentHeight: row.height

    PX4SimpleFlightModesController { id: controller }

    readonly property var _vehicle: controller.vehicle
    readonly property var _switches: {
        var list = [["RC_MAP_ARM_SW", "RC_ARMSWITCH_TH"], ["RC_MAP_GEAR_SW", "RC_GEAR_TH"], ["RC_MAP_KILL_SW", "RC_KILLSWITCH_TH"],
                    ["RC_MAP_LOITER_SW", "RC_LOITER_TH"], ["RC_MAP_OFFB_SW", "RC_OFFB_TH"], ["RC_MAP_RETURN_SW", "RC_RETURN_TH"]]
        if (_vehicle && _vehicle.vtol === true) {
            list.push(["RC_MAP_TRANS_SW", "RC_TRANS_TH"])
        }
        if (_vehicle && _vehicle.fixedWing === true) {
            list.push(["RC_MAP_FLAPS", ""])
        }
        return list
    }

    RowLayout {
        id: row
        width: parent.width
        spacing: ScreenTools.defaultFontPixelWidth * 2

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Label { font.bold: true; text: qsTr("Flight Mode Settings") }
            RowLayout {
                Label { text: qsTr("Mode Channel") }
                FactComboBox { fact: controller.getParameterFact(-1, "RC_MAP_FLTMODE", false) }
            }
            Repeater {
                model: 6
                delegate: RowLayout {
                    objectName: "px4FlightModeRow" + (index + 1)
                    Label {
                        text: qsTr("Flight Mode %1").arg(index + 1)
                        font.bold: controller.activeFlightMode === index + 1
                        color: controller.activeFlightMode === index + 1 ? Tarvelin.globalPalette.colorOrange : palette.text
                    }
                    FactComboBox { fact: controller.getParameterFact(-1, "COM_FLTMODE" + (index + 1), false) }
                }
            }
            Button {
                objectName: "useMultiChannelButton"
                text: qsTr("Use Multi Channel Mode Selection")
                onClicked: {
                    var modeSw = controller.getParameterFact(-1, "RC_MAP_MODE_SW", false)
                    var fltMode = controller.getParameterFact(-1, "RC_MAP_FLTMODE", false)
                    if (modeSw && fltMode) {
                        modeSw.rawValue = 5
                        fltMode.rawValue = 0
                    }
                }
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Label { font.bold: true; text: qsTr("Switch Settings") }
            Repeater {
                model: simplePage._switches
                delegate: RowLayout {
                    readonly property var fact: controller.getParameterFact(-1, modelData[0], false)
                    readonly property var thresholdFact: modelData[1] === "" ? null : controller.getParameterFact(-1, modelData[1], false)
                    readonly property real threshold: thresholdFact ? thresholdFact.rawValue : 0.5
                    readonly property int channel: fact ? fact.rawValue : 0
                    readonly property int pwm: channel > 0 && channel <= controller.rcChannelValues.length
                                               ? controller.rcChannelValues[channel - 1] : -1
                    readonly property real limit: 1000 + 1000 * threshold
                    readonly property bool active: channel > 0 && pwm !== -1 && (threshold >= 0 ? pwm > limit : pwm <= limit)
                    visible: !!fact
                    Label {
                        text: fact ? (fact.shortDescription || modelData[0]) : modelData[0]
                        color: parent.active ? Tarvelin.globalPalette.colorOrange : palette.text
                    }
                    FactComboBox { fact: parent.fact }
                }
            }
        }

        RCChannelMonitor {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 40
        }
    }
}
