import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// Submarine safety: failsafe actions with their thresholds, and the arming checks.
SetupPage {
    id: safetyPage
    VyrPalette { id: vyrPal; colorGroupEnabled: safetyPage.enabled }
    pageComponent: pageComponent

    FactPanelController { id: controller }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _report: !!_vehicle
    // Firmware older than 3.5.0 has fewer failsafes.
    readonly property bool _oldFirmware: !_vehicle || _vehicle.versionCompare(3, 5, 0) < 0

    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _r(name) { return controller.getParameterFact(-1, name, _report) }
    // A failsafe whose action is not its first entry (disabled) shows its threshold rows.
    function _active(fact) { return !!fact && fact.enumIndex > 0 }

    Component {
        id: pageComponent

        ColumnLayout {
            width: safetyPage.width
            spacing: ScreenTools.defaultFontPixelHeight

            GroupBox {
                title: qsTr("Failsafe Actions")
                Layout.fillWidth: true

                GridLayout {
                    id: grid
                    columns: 2
                    readonly property var leak: safetyPage._r("FS_LEAK_ENABLE")
                    readonly property var battery: safetyPage._oldFirmware ? null : safetyPage._p("r.BATT_FS_LOW_ACT")
                    readonly property bool batteryMah: !!safetyPage._p("r.BATT_LOW_MAH")
                    readonly property var ekf: safetyPage._oldFirmware ? null : safetyPage._r("FS_EKF_ACTION")
                    readonly property var pilot: safetyPage._oldFirmware ? null : safetyPage._r("FS_PILOT_INPUT")
                    readonly property var temp: safetyPage._r("FS_TEMP_ENABLE")
                    readonly property var press: safetyPage._r("FS_PRESS_ENABLE")

                    Label { text: qsTr("GCS Heartbeat:") }
                    FactComboBox { fact: safetyPage._r("FS_GCS_ENABLE") }

                    Label { text: qsTr("Leak:") }
                    FactComboBox { fact: grid.leak }
                    Label { text: qsTr("Detector Pin:"); visible: safetyPage._active(grid.leak) }
                    FactComboBox { fact: safetyPage._active(grid.leak) ? safetyPage._r("LEAK1_PIN") : null; visible: safetyPage._active(grid.leak) }
                    Label { text: qsTr("Logic when Dry:"); visible: safetyPage._active(grid.leak) }
                    FactComboBox { fact: safetyPage._active(grid.leak) ? safetyPage._r("LEAK1_LOGIC") : null; visible: safetyPage._active(grid.leak) }

                    Label { text: qsTr("Battery:"); visible: !safetyPage._oldFirmware }
                    RowLayout {
                        visible: !safetyPage._oldFirmware
                        FactComboBox { fact: grid.batteryMah ? grid.battery : null; enabled: grid.batteryMah && !!grid.battery }
                        Label { visible: !grid.batteryMah; text: qsTr("Power module not set up") }
                    }
                    Label { text: qsTr("Voltage:"); visible: grid.batteryMah && safetyPage._active(grid.battery) }
                    FactTextField { fact: grid.batteryMah ? safetyPage._p("r.BATT_LOW_VOLT") : null; visible: grid.batteryMah && safetyPage._active(grid.battery) }
                    Label { text: qsTr("Remaining Capacity:"); visible: grid.batteryMah && safetyPage._active(grid.battery) }
                    FactTextField { fact: grid.batteryMah ? safetyPage._p("r.BATT_LOW_MAH") : null; visible: grid.batteryMah && safetyPage._active(grid.battery) }

                    Label { text: qsTr("EKF:"); visible: !safetyPage._oldFirmware }
                    FactComboBox { fact: grid.ekf; visible: !safetyPage._oldFirmware }
                    Label { text: qsTr("Threshold:"); visible: safetyPage._active(grid.ekf) }
                    FactComboBox { fact: safetyPage._active(grid.ekf) ? safetyPage._r("FS_EKF_THRESH") : null; visible: safetyPage._active(grid.ekf) }

                    Label { text: qsTr("Pilot Input:"); visible: !safetyPage._oldFirmware }
                    FactComboBox { fact: grid.pilot; visible: !safetyPage._oldFirmware }
                    Label { text: qsTr("Timeout:"); visible: safetyPage._active(grid.pilot) }
                    FactTextField { fact: safetyPage._active(grid.pilot) ? safetyPage._r("FS_PILOT_TIMEOUT") : null; visible: safetyPage._active(grid.pilot) }

                    Label { text: qsTr("Internal Temperature:") }
                    FactComboBox { fact: grid.temp }
                    Label { text: qsTr("Threshold:"); visible: safetyPage._active(grid.temp) }
                    FactTextField { fact: safetyPage._active(grid.temp) ? safetyPage._r("FS_TEMP_MAX") : null; visible: safetyPage._active(grid.temp) }

                    Label { text: qsTr("Internal Pressure:") }
                    FactComboBox { fact: grid.press }
                    Label { text: qsTr("Threshold:"); visible: safetyPage._active(grid.press) }
                    FactTextField { fact: safetyPage._active(grid.press) ? safetyPage._r("FS_PRESS_MAX") : null; visible: safetyPage._active(grid.press) }
                }
            }

            GroupBox {
                title: qsTr("Arming Checks")
                Layout.fillWidth: true
                ColumnLayout {
                    width: parent.width
                    readonly property var armingCheck: safetyPage._r("ARMING_CHECK")
                    FactBitmask {
                        Layout.fillWidth: true
                        fact: parent.armingCheck
                        firstEntryIsAll: true
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        color: vyrPal.warningText
                        visible: !!parent.armingCheck && parent.armingCheck.rawValue !== 1
                        text: qsTr("Warning: Turning off arming checks can lead to loss of Vehicle control.")
                    }
                }
            }
        }
    }
}
