import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// PX4 camera trigger: mode and interface (a change needs a restart), the intervals, the AUX
// pins of the trigger and their polarity.
SetupPage {
    id: cameraPage
    VyrPalette { id: vyrPal; colorGroupEnabled: cameraPage.enabled }
    pageComponent: pageComponent

    FactPanelController { id: controller }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _report: !!_vehicle

    function _p(name) { return controller.getParameterFact(-1, name, false) }
    function _r(name) { return controller.getParameterFact(-1, name, _report) }

    readonly property var _mode: _r("TRIG_MODE")
    readonly property var _interface: _p("TRIG_INTERFACE")
    readonly property var _pins: _p("TRIG_PINS")
    property bool _changed: false
    property bool _restarted: false
    // Pins 1 to 6, selected or not; read once from TRIG_PINS when the page opens.
    property var  selectedPins: [false, false, false, false, false, false]

    Component.onCompleted: selectedPins = pinsFromValue(_pins ? _pins.rawValue : 0)

    // TRIG_PINS holds the selected pins as the decimal digits of their numbers, ascending.
    function pinsFromValue(value) {
        var pins = [false, false, false, false, false, false]
        var digits = String(Math.max(0, Math.floor(Number(value) || 0)))
        for (var i = 0; i < digits.length; ++i) {
            var pin = Number(digits[i])
            if (pin >= 1 && pin <= 6) {
                pins[pin - 1] = true
            }
        }
        return pins
    }
    function valueFromPins(pins) {
        var digits = ""
        for (var i = 0; i < 6; ++i) {
            if (pins[i]) {
                digits += String(i + 1)
            }
        }
        return digits === "" ? 0 : Number(digits)
    }
    function togglePin(pin) {
        var pins = selectedPins.slice()
        pins[pin - 1] = !pins[pin - 1]
        selectedPins = pins
        if (_pins) {
            _pins.rawValue = valueFromPins(pins)
        }
    }

    Component {
        id: pageComponent

        ColumnLayout {
            width: cameraPage.width
            spacing: ScreenTools.defaultFontPixelHeight

            GroupBox {
                title: qsTr("Camera Trigger Settings")
                GridLayout {
                    columns: 2
                    Label { text: qsTr("Trigger mode") }
                    FactComboBox {
                        fact: cameraPage._mode
                        enabled: !!fact && !cameraPage._restarted
                        Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 30
                        onActivated: cameraPage._changed = true
                    }
                    Label { text: qsTr("Trigger interface") }
                    FactComboBox {
                        fact: cameraPage._interface
                        enabled: !!fact && !cameraPage._restarted
                        Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 30
                        onActivated: cameraPage._changed = true
                    }
                    Label { visible: !!cameraPage._mode && cameraPage._mode.rawValue === 2; text: qsTr("Time Interval") }
                    FactTextField { visible: !!cameraPage._mode && cameraPage._mode.rawValue === 2; fact: cameraPage._p("TRIG_INTERVAL") }
                    Label { visible: !!cameraPage._mode && cameraPage._mode.rawValue === 3; text: qsTr("Distance Interval") }
                    FactTextField { visible: !!cameraPage._mode && cameraPage._mode.rawValue === 3; fact: cameraPage._p("TRIG_DISTANCE") }
                    Label {
                        Layout.columnSpan: 2
                        visible: cameraPage._changed && !cameraPage._restarted
                        color: vyrPal.warningText
                        text: qsTr("Vehicle must be restarted for changes to take effect.")
                    }
                    Button {
                        Layout.columnSpan: 2
                        visible: cameraPage._changed && !cameraPage._restarted
                        text: qsTr("Apply and Restart")
                        onClicked: {
                            if (cameraPage._vehicle) {
                                cameraPage._vehicle.rebootVehicle()
                            }
                            cameraPage._restarted = true
                        }
                    }
                }
            }

            GroupBox {
                visible: !!cameraPage._pins
                title: qsTr("Hardware Settings")
                ColumnLayout {
                    Label { text: qsTr("AUX Pin Assignment") }
                    RowLayout {
                        Repeater {
                            model: 6
                            Button {
                                objectName: "auxPin" + (index + 1)
                                text: index + 1
                                checkable: true
                                checked: cameraPage.selectedPins[index]
                                palette.button: checked ? vyrPal.colorGreen : vyrPal.button
                                onClicked: cameraPage.togglePin(index + 1)
                            }
                        }
                    }
                }
            }

            GroupBox {
                visible: !cameraPage._interface || cameraPage._interface.rawValue === 1
                title: qsTr("Trigger Pin Polarity")
                GridLayout {
                    columns: 2
                    readonly property var polarity: cameraPage._p("TRIG_POLARITY")
                    RadioButton {
                        text: qsTr("Low (0V)")
                        enabled: !!parent.polarity
                        checked: !!parent.polarity && parent.polarity.rawValue <= 0
                        onClicked: parent.polarity.rawValue = 0
                    }
                    RadioButton {
                        text: qsTr("High (3.3V)")
                        enabled: !!parent.polarity
                        checked: !!parent.polarity && parent.polarity.rawValue > 0
                        onClicked: parent.polarity.rawValue = 1
                    }
                    Label { text: qsTr("Trigger Period") }
                    FactTextField { fact: cameraPage._p("TRIG_ACT_TIME") }
                }
            }
        }
    }
}
