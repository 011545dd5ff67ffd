import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0

// PX4 power setup: one group per battery with its calculators, ESC PWM calibration and the
// UAVCAN bus settings with motor assignment.
SetupPage {
    id: powerPage
    pageComponent: pageComponent

    PowerComponentController {
        id: controller
        onOldFirmware: _message(qsTr("ESC Calibration"), qsTr("This version of the firmware cannot perform ESC calibration. Please upgrade to a newer firmware."))
        onNewerFirmware: _message(qsTr("ESC Calibration"), qsTr("This firmware reports ESC calibration in a way this version of the program does not know. Please upgrade the program."))
        onIncorrectFirmwareRevReporting: _message(qsTr("ESC Calibration"), qsTr("The firmware reported its calibration protocol incorrectly."))
        onDisconnectBattery: _message(qsTr("ESC Calibration failed"), qsTr("You must disconnect the battery prior to performing ESC Calibration. Disconnect your battery and try again."))
        onConnectBattery: {
            escDialog.text = qsTr("WARNING: Props must be removed from vehicle prior to performing ESC calibration.") + qsTr(" Connect the battery now and calibration will begin.")
            escDialog.finished = false
            escDialog.open()
        }
        onBatteryConnected: escDialog.text = qsTr("Performing calibration. This will take a few seconds..")
        onCalibrationFailed: {
            escDialog.text = qsTr("ESC Calibration failed. ") + errorMessage
            escDialog.finished = true
        }
        onCalibrationSuccess: {
            escDialog.text = qsTr("Calibration complete. You can disconnect your battery now if you like.")
                             + (warningMessages.length > 0 ? "\n" + warningMessages.join("\n") : "")
            escDialog.finished = true
        }
    }

    function _message(title, text) {
        messageDialog.title = title
        messageDialog.text = text
        messageDialog.open()
    }
    function _param(name) { return controller.getParameterFact(-1, name, false) }
    // The batteries: numbered when BAT1_N_CELLS exists, else the one without a number.
    readonly property var _batteryNumbers: {
        if (!_param("BAT1_N_CELLS")) {
            return [""]
        }
        var numbers = []
        for (var n = 1; n <= 16 && _param("BAT" + n + "_N_CELLS"); n++) {
            numbers.push(String(n))
        }
        return numbers
    }

    Dialog {
        parent: Overlay.overlay
        id: messageDialog
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.Ok
        property alias text: messageLabel.text
        Label { id: messageLabel; wrapMode: Text.WordWrap }
    }

    Dialog {
        parent: Overlay.overlay
        id: escDialog
        objectName: "escCalibrationDialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("ESC Calibration")
        property alias text: escLabel.text
        property bool finished: false
        footer: DialogButtonBox {
            Button {
                text: qsTr("Ok")
                enabled: escDialog.finished
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        Label { id: escLabel; wrapMode: Text.WordWrap }
    }

    Dialog {
        parent: Overlay.overlay
        id: calculatorDialog
        objectName: "calculatorDialog"
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.Close
        // What it calculates: the parameter to write and the vehicle reading it starts from.
        property var    target: null
        property var    reading: null
        property bool   voltage: true
        title: voltage ? qsTr("Calculate Voltage Divider") : qsTr("Calculate Amps per Volt")
        GridLayout {
            columns: 2
            Label { text: calculatorDialog.voltage ? qsTr("Measured voltage:") : qsTr("Measured current:") }
            TextField { id: measuredField; validator: DoubleValidator {} }
            Label { text: calculatorDialog.voltage ? qsTr("Vehicle voltage:") : qsTr("Vehicle current:") }
            Label { text: calculatorDialog.reading ? calculatorDialog.reading.valueString : qsTr("no reading") }
            Label { text: calculatorDialog.voltage ? qsTr("Voltage divider:") : qsTr("Amps per volt:") }
            Label { text: calculatorDialog.target ? calculatorDialog.target.valueString : "" }
            Button {
                text: qsTr("Calculate")
                onClicked: {
                    var target = calculatorDialog.target
                    var reading = calculatorDialog.reading
                    var measured = parseFloat(measuredField.text)
                    if (!target || !reading || isNaN(measured)) {
                        return
                    }
                    var result = calculatorDialog.voltage
                                 ? controller.voltageDividerFor(measured, target.rawValue, reading.rawValue)
                                 : controller.ampsPerVoltFor(measured, target.rawValue, reading.rawValue)
                    if (isFinite(result)) {
                        target.rawValue = result
                    }
                }
            }
        }
    }

    Component {
        id: pageComponent

        ColumnLayout {
            width: powerPage.width
            spacing: ScreenTools.defaultFontPixelHeight

            Repeater {
                model: powerPage._batteryNumbers

                GroupBox {
                    id: battery
                    Layout.fillWidth: true
                    title: qsTr("Battery ") + modelData
                    function _p(pattern) { return powerPage._param(pattern.replace("#", modelData)) }
                    readonly property var source: _p("BAT#_SOURCE")
                    readonly property var cells: _p("BAT#_N_CELLS")
                    readonly property var charged: _p("BAT#_V_CHARGED")
                    readonly property var empty: _p("BAT#_V_EMPTY")
                    readonly property var loadDrop: _p("BAT#_V_LOAD_DROP")
                    readonly property var divider: _p("BAT#_V_DIV")
                    readonly property var ampsPerVolt: _p("BAT#_A_PER_V")
                    readonly property bool configured: !source || source.rawValue !== -1
                    readonly property int  cellCount: cells ? cells.rawValue : 0
                    readonly property var  telemetry: {
                        var vehicle = Tarvelin.multiVehicleManager.activeVehicle
                        var index = modelData === "" ? 0 : parseInt(modelData) - 1
                        return vehicle ? vehicle.getFactGroup("battery" + index) : null
                    }

                    GridLayout {
                        columns: 3
                        Label { text: qsTr("Source") }
                        FactComboBox { fact: battery.source; visible: !!battery.source; Layout.columnSpan: 2 }

                        Label { text: qsTr("Number of Cells (in Series)"); visible: battery.configured }
                        FactTextField { fact: battery.cells; visible: battery.configured && !!battery.cells }
                        Image {
                            visible: battery.configured
                            sourceSize.height: ScreenTools.defaultFontPixelHeight * 3
                            source: "/qmlimages/PowerComponentBattery_0"
                                    + (battery.cellCount >= 1 && battery.cellCount <= 6 ? battery.cellCount : 1) + "cell.svg"
                        }

                        Label { text: qsTr("Full Voltage (per cell)"); visible: battery.configured }
                        FactTextField { fact: battery.charged; visible: battery.configured && !!battery.charged; Layout.columnSpan: 2 }
                        Label { text: qsTr("Empty Voltage (per cell)"); visible: battery.configured }
                        FactTextField { fact: battery.empty; visible: battery.configured && !!battery.empty; Layout.columnSpan: 2 }

                        Label { text: qsTr("Battery Max:"); visible: battery.configured }
                        Label {
                            visible: battery.configured
                            Layout.columnSpan: 2
                            text: battery.charged ? (battery.cellCount * battery.charged.rawValue).toFixed(1) + " V" : ""
                        }
                        Label { text: qsTr("Battery Min:"); visible: battery.configured }
                        Label {
                            visible: battery.configured
                            Layout.columnSpan: 2
                            text: battery.empty ? (battery.cellCount * battery.empty.rawValue).toFixed(1) + " V" : ""
                        }

                        Label { text: qsTr("Voltage divider"); visible: battery.configured && !!battery.divider }
                        FactTextField { fact: battery.divider; visible: battery.configured && !!battery.divider }
                        Button {
                            visible: battery.configured && !!battery.divider
                            text: qsTr("Calculate")
                            onClicked: {
                                calculatorDialog.voltage = true
                                calculatorDialog.target = battery.divider
                                calculatorDialog.reading = battery.telemetry ? battery.telemetry.getFact("voltage") : null
                                calculatorDialog.open()
                            }
                        }
                        Label { text: qsTr("Amps per volt"); visible: battery.configured && !!battery.ampsPerVolt }
                        FactTextField { fact: battery.ampsPerVolt; visible: battery.configured && !!battery.ampsPerVolt }
                        Button {
                            visible: battery.configured && !!battery.ampsPerVolt
                            text: qsTr("Calculate")
                            onClicked: {
                                calculatorDialog.voltage = false
                                calculatorDialog.target = battery.ampsPerVolt
                                calculatorDialog.reading = battery.telemetry ? battery.telemetry.getFact("current") : null
                                calculatorDialog.open()
                            }
                        }

                        CheckBox {
                            id: advancedBattery
                            visible: battery.configured
                            Layout.columnSpan: 3
                            text: qsTr("Show Advanced Settings")
                        }
                        Label { text: qsTr("Voltage Drop on Full Load (per cell)"); visible: battery.configured && advancedBattery.checked }
                        FactTextField {
                            fact: battery.loadDrop
                            visible: battery.configured && advancedBattery.checked && !!battery.loadDrop
                            Layout.columnSpan: 2
                        }
                        Label { text: qsTr("Compensated Minimum Voltage:"); visible: battery.configured && advancedBattery.checked }
                        Label {
                            visible: battery.configured && advancedBattery.checked
                            Layout.columnSpan: 2
                            text: battery.empty && battery.loadDrop
                                  ? (battery.cellCount * battery.empty.rawValue - battery.cellCount * battery.loadDrop.rawValue).toFixed(1) + " V"
                                  : ""
                        }
                    }
                }
            }

            GroupBox {
                Layout.fillWidth: true
                title: qsTr("ESC PWM Minimum and Maximum Calibration")
                ColumnLayout {
                    Label {
                        color: Tarvelin.globalPalette.colorOrange
                        wrapMode: Text.WordWrap
                        text: qsTr("WARNING: Propellers must be removed from vehicle prior to performing ESC calibration.")
                    }
                    Label { text: qsTr("You must use USB connection for this operation.") }
                    Button {
                        objectName: "escCalibrateButton"
                        text: qsTr("Calibrate")
                        onClicked: controller.calibrateEsc()
                    }
                }
            }

            CheckBox {
                id: showUavcan
                text: qsTr("Show UAVCAN Settings")
            }

            GroupBox {
                Layout.fillWidth: true
                visible: showUavcan.checked
                title: qsTr("UAVCAN Bus Configuration")
                RowLayout {
                    FactComboBox { fact: powerPage._param("UAVCAN_ENABLE"); visible: !!powerPage._param("UAVCAN_ENABLE") }
                    Label { text: qsTr("Change required restart") }
                }
            }

            GroupBox {
                Layout.fillWidth: true
                visible: showUavcan.checked
                title: qsTr("UAVCAN Motor Index and Direction Assignment")
                ColumnLayout {
                    Label {
                        color: Tarvelin.globalPalette.colorOrange
                        wrapMode: Text.WordWrap
                        text: qsTr("WARNING: Propellers must be removed from vehicle prior to performing UAVCAN ESC configuration.")
                    }
                    Label { text: qsTr("ESC parameters will only be accessible in the editor after assignment.") }
                    Label { text: qsTr("Start the process, then turn each motor into its turn direction, in the order of their motor indices.") }
                    RowLayout {
                        Button { text: qsTr("Start Assignment"); onClicked: controller.startBusConfigureActuators() }
                        Button { text: qsTr("Stop Assignment"); onClicked: controller.stopBusConfigureActuators() }
                    }
                }
            }
        }
    }
}
