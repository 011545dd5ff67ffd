import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

import "APMPowerCalculator.js" as Calculator

// ArduPilot power: one box per battery monitor (the monitor alone until the vehicle has
// rebooted with it enabled), the power sensor presets and calibration calculators, and the
// ESC calibration.
SetupPage {
    id: powerPage
    VyrPalette { id: vyrPal; colorGroupEnabled: powerPage.enabled }
    pageComponent: pageComponent

    FactPanelController { id: controller }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _report: !!_vehicle
    readonly property var  _battery0: _vehicle && _vehicle.batteries.count > 0 ? _vehicle.batteries.get(0) : null
    /// Wide enough for a value and its units ("17.0000 amperes per volt").
    readonly property real _fieldWidth: ScreenTools.defaultFontPixelWidth * 30

    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _r(name) { return controller.getParameterFact(-1, name, _report) }

    Component {
        id: pageComponent

        ColumnLayout {
            width: powerPage.width
            spacing: ScreenTools.defaultFontPixelHeight

            Repeater {
                model: [{ prefix: "BATT_", index: 1 }, { prefix: "BATT2_", index: 2 }]

                GroupBox {
                    id: batteryBox
                    objectName: "batteryBox" + modelData.index
                    readonly property string prefix: modelData.prefix
                    readonly property var  monitor: modelData.index === 1 ? powerPage._r("BATT_MONITOR") : powerPage._p("BATT2_MONITOR")
                    readonly property bool enabledMonitor: !!monitor && monitor.rawValue !== 0
                    readonly property bool fullSet: !!powerPage._p(prefix + "CAPACITY")
                    readonly property bool showSettings: enabledMonitor && fullSet
                    function p(suffix) { return showSettings ? powerPage._p(prefix + suffix) : null }
                    // Amps per volt is renamed across firmware versions.
                    function ampPerVolt() { return showSettings ? powerPage._p((modelData.index === 1 ? "r.BATT_" : "r.BATT2_") + "AMP_PERVLT") : null }

                    readonly property var voltPin: p("VOLT_PIN")
                    readonly property var currPin: p("CURR_PIN")
                    readonly property var voltMult: p("VOLT_MULT")
                    readonly property var ampPerVoltFact: ampPerVolt()
                    readonly property var ampOffset: p("AMP_OFFSET")
                    readonly property int presetIndex: Calculator.presetIndex(voltPin ? voltPin.rawValue : -1, currPin ? currPin.rawValue : -1,
                                                                              voltMult ? voltMult.rawValue : NaN,
                                                                              ampPerVoltFact ? ampPerVoltFact.rawValue : NaN,
                                                                              ampOffset ? ampOffset.rawValue : 0)
                    property int chosenPreset: -1
                    readonly property bool other: (chosenPreset >= 0 ? chosenPreset : presetIndex) === Calculator.presets.length

                    visible: !!monitor
                    Layout.fillWidth: true
                    title: qsTr("Battery %1").arg(modelData.index)

                    function applyPreset(index) {
                        chosenPreset = index
                        if (index < 0 || index >= Calculator.presets.length) {
                            return
                        }
                        var preset = Calculator.presets[index]
                        if (voltPin) voltPin.rawValue = preset.voltPin
                        if (currPin) currPin.rawValue = preset.currPin
                        if (voltMult) voltMult.rawValue = preset.voltMult
                        if (ampPerVoltFact) ampPerVoltFact.rawValue = preset.ampPerVolt
                        if (ampOffset) ampOffset.rawValue = preset.ampOffset
                    }

                    ColumnLayout {
                        width: parent.width

                        GridLayout {
                            columns: 2
                            Label { text: modelData.index === 1 ? qsTr("Battery1 monitor:") : qsTr("Battery2 monitor:") }
                            FactComboBox { fact: batteryBox.monitor; Layout.preferredWidth: Math.max(ScreenTools.defaultFontPixelWidth * 30, fitWidth) }
                        }
                        RowLayout {
                            visible: batteryBox.enabledMonitor && !batteryBox.fullSet
                            Label { text: qsTr("Requires vehicle reboot") }
                            Button {
                                text: qsTr("Reboot vehicle")
                                onClicked: if (powerPage._vehicle) powerPage._vehicle.rebootVehicle()
                            }
                        }
                        GridLayout {
                            visible: batteryBox.showSettings
                            columns: 3

                            Label { text: qsTr("Battery capacity:") }
                            FactTextField { fact: batteryBox.p("CAPACITY"); Layout.preferredWidth: powerPage._fieldWidth }
                            Label { text: qsTr("Capacity of the battery when fully charged.") }

                            Label { text: qsTr("Minimum arming voltage:") }
                            FactTextField { fact: batteryBox.showSettings ? powerPage._p("r." + batteryBox.prefix + "ARM_VOLT") : null; Layout.preferredWidth: powerPage._fieldWidth }
                            Label { text: qsTr("Minimum voltage the vehicle may be armed with.") }

                            Label { text: qsTr("Power sensor:") }
                            ComboBox {
                                objectName: "powerSensorCombo" + modelData.index
                                Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 40
                                model: {
                                    var names = []
                                    for (var i = 0; i < Calculator.presets.length; ++i) {
                                        names.push(Calculator.presets[i].name)
                                    }
                                    names.push(qsTr("Other"))
                                    return names
                                }
                                currentIndex: batteryBox.chosenPreset >= 0 ? batteryBox.chosenPreset : batteryBox.presetIndex
                                onActivated: batteryBox.applyPreset(index)
                            }
                            Label { text: qsTr("The power module or sensor that measures the battery.") }

                            // A pin is a choice where the metadata lists the board's pins, else a number.
                            Label { visible: batteryBox.other; text: qsTr("Current pin:") }
                            Item {
                                visible: batteryBox.other
                                readonly property bool choices: !!batteryBox.currPin && batteryBox.currPin.enumStrings.length > 0
                                implicitWidth: ScreenTools.defaultFontPixelWidth * 30
                                implicitHeight: currPinText.implicitHeight
                                FactComboBox { anchors.fill: parent; visible: parent.choices; fact: parent.choices ? batteryBox.currPin : null }
                                FactTextField {
                                    id: currPinText
                                    objectName: "currentPinField"
                                    anchors.fill: parent
                                    visible: !parent.choices
                                    fact: parent.choices ? null : batteryBox.currPin
                                }
                            }
                            Label { visible: batteryBox.other; text: qsTr("Analog pin the current is measured on.") }

                            Label { visible: batteryBox.other; text: qsTr("Voltage pin:") }
                            Item {
                                visible: batteryBox.other
                                readonly property bool choices: !!batteryBox.voltPin && batteryBox.voltPin.enumStrings.length > 0
                                implicitWidth: ScreenTools.defaultFontPixelWidth * 30
                                implicitHeight: voltPinText.implicitHeight
                                FactComboBox { anchors.fill: parent; visible: parent.choices; fact: parent.choices ? batteryBox.voltPin : null }
                                FactTextField {
                                    id: voltPinText
                                    objectName: "voltagePinField"
                                    anchors.fill: parent
                                    visible: !parent.choices
                                    fact: parent.choices ? null : batteryBox.voltPin
                                }
                            }
                            Label { visible: batteryBox.other; text: qsTr("Analog pin the voltage is measured on.") }

                            Label { visible: batteryBox.other; text: qsTr("Voltage multiplier:") }
                            RowLayout {
                                visible: batteryBox.other
                                FactTextField { fact: batteryBox.voltMult; Layout.preferredWidth: powerPage._fieldWidth }
                                Button {
                                    text: qsTr("Calculate")
                                    onClicked: calculator.openFor(batteryBox.voltMult, true)
                                }
                            }
                            Label { visible: batteryBox.other; text: qsTr("Used to convert the voltage at the voltage pin to the battery voltage.") }

                            Label { visible: batteryBox.other; text: qsTr("Amps per volt:") }
                            RowLayout {
                                visible: batteryBox.other
                                FactTextField { objectName: "ampPerVoltField"; fact: batteryBox.ampPerVoltFact; Layout.preferredWidth: powerPage._fieldWidth }
                                Button {
                                    text: qsTr("Calculate")
                                    onClicked: calculator.openFor(batteryBox.ampPerVoltFact, false)
                                }
                            }
                            Label { visible: batteryBox.other; text: qsTr("Used to convert the voltage at the current pin to the current.") }

                            Label { visible: batteryBox.other; text: qsTr("Amps Offset:") }
                            FactTextField { visible: batteryBox.other; fact: batteryBox.ampOffset; Layout.preferredWidth: powerPage._fieldWidth }
                            Label { visible: batteryBox.other; text: qsTr("Voltage at the current pin at zero current.") }
                        }
                    }
                }
            }

            GroupBox {
                id: escBox
                readonly property var escCalibration: powerPage._p("ESC_CALIBRATION")
                visible: !!escCalibration
                title: qsTr("ESC Calibration")
                Layout.fillWidth: true
                ColumnLayout {
                    Label { color: vyrPal.warningText; text: qsTr("WARNING: Remove props prior to calibration!") }
                    Button {
                        text: qsTr("Calibrate")
                        enabled: !!escBox.escCalibration && escBox.escCalibration.rawValue === 0
                        onClicked: escBox.escCalibration.rawValue = 3
                    }
                    Label {
                        text: escBox.escCalibration && escBox.escCalibration.rawValue === 3
                              ? qsTr("Now perform these steps:") : qsTr("Click Calibrate to start, then:")
                    }
                    Label { text: qsTr("- Disconnect USB and battery so flight controller powers down") }
                    Label { text: qsTr("- Connect the battery") }
                    Label { text: qsTr("- The arming tone will be played (if the vehicle has a buzzer attached)") }
                    Label { text: qsTr("- If using a flight controller with a safety button press it until it displays solid red") }
                    Label { text: qsTr("- You will hear a musical tone then two beeps") }
                    Label { text: qsTr("- A few seconds later you should hear a number of beeps (one for each battery cell you're using)") }
                    Label { text: qsTr("- And finally a single long beep indicating the end points have been set and the ESC is calibrated") }
                    Label { text: qsTr("- Disconnect the battery and power up again normally") }
                }
            }
        }
    }

    // Shared by both calculators: the measured value, what the vehicle reports, the result.
    Dialog {
        id: calculator
        objectName: "powerCalculatorDialog"
        modal: true
        anchors.centerIn: Overlay.overlay
        property var  fact: null
        property bool voltage: true
        readonly property var reported: powerPage._battery0 ? (voltage ? powerPage._battery0.voltage : powerPage._battery0.current) : null
        title: voltage ? qsTr("Calculate Voltage Multiplier") : qsTr("Calculate Amps per Volt")

        function openFor(targetFact, isVoltage) {
            fact = targetFact
            voltage = isVoltage
            measuredField.text = ""
            open()
        }

        ColumnLayout {
            Label {
                text: calculator.voltage ? qsTr("Measure battery voltage using an external voltmeter and enter the value below.")
                                         : qsTr("Measure current draw using an external current meter and enter the value below.")
            }
            GridLayout {
                columns: 2
                Label { text: calculator.voltage ? qsTr("Measured voltage:") : qsTr("Measured current:") }
                TextField { id: measuredField; objectName: "measuredField"; selectByMouse: true }
                Label { text: calculator.voltage ? qsTr("Vehicle voltage:") : qsTr("Vehicle current:") }
                Label { text: calculator.reported ? calculator.reported.valueString : "" }
                Label { text: calculator.voltage ? qsTr("Voltage multiplier:") : qsTr("Amps per volt:") }
                Label { text: calculator.fact ? calculator.fact.valueString : "" }
            }
            Button {
                objectName: "calculateAndSet"
                text: qsTr("Calculate And Set")
                onClicked: {
                    if (calculator.fact && calculator.reported) {
                        var measured = parseFloat(measuredField.text)
                        var result = calculator.voltage
                                ? Calculator.voltageMultiplier(measured, calculator.fact.rawValue, calculator.reported.rawValue)
                                : Calculator.ampsPerVolt(measured, calculator.fact.rawValue, calculator.reported.rawValue)
                        if (isFinite(result)) {
                            calculator.fact.rawValue = result
                        }
                    }
                    calculator.close()
                }
            }
        }
    }
}
