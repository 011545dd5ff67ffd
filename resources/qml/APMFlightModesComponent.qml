import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0

// ArduPilot flight modes: the mode channel, the mode of each of its six PWM bands (the band
// the transmitter selects highlighted), simple modes and the channel switch options.
SetupPage {
    id: flightModesPage
    objectName: "apmFlightModesPage"
    pageComponent: pageComponent

    APMFlightModesComponentController { id: controller }

    readonly property var  _modeChannelFact: controller.getParameterFact(-1, controller.modeChannelParam, false)
    readonly property bool _ch7OptionExists: controller.parameterExists(-1, "CH7_OPT")
    readonly property int  _firstOptionChannel: _ch7OptionExists ? 7 : 6
    readonly property int  _lastOptionChannel: _ch7OptionExists ? 12 : 16
    readonly property var  _pwmTexts: ["PWM 0 - 1230", "PWM 1231 - 1360", "PWM 1361 - 1490",
                                       "PWM 1491 - 1620", "PWM 1621 - 1749", "PWM 1750 +"]

    Component {
        id: pageComponent

        Flickable {
            clip: true
            contentHeight: column.height

            ColumnLayout {
                id: column
                width: parent.width
                spacing: ScreenTools.defaultFontPixelHeight / 2

                Label {
                    objectName: "flightModeTitle"
                    font.bold: true
                    text: qsTr("Flight Mode Settings") + (flightModesPage._modeChannelFact ? "" : qsTr(" (Channel 5)"))
                }

                RowLayout {
                    visible: !!flightModesPage._modeChannelFact
                    Label { text: qsTr("Flight mode channel:") }
                    // The channel number is the code; a channel beyond the list shows as its number.
                    APMChoiceComboBox {
                        objectName: "flightModeChannelCombo"
                        fact: flightModesPage._modeChannelFact
                        fallback: [{ value: 0, text: qsTr("Not assigned") }, { value: 1, text: qsTr("Channel 1") },
                                   { value: 2, text: qsTr("Channel 2") }, { value: 3, text: qsTr("Channel 3") },
                                   { value: 4, text: qsTr("Channel 4") }, { value: 5, text: qsTr("Channel 5") },
                                   { value: 6, text: qsTr("Channel 6") }, { value: 7, text: qsTr("Channel 7") },
                                   { value: 8, text: qsTr("Channel 8") }]
                    }
                }

                GridLayout {
                    columns: 3
                    Repeater {
                        model: 6
                        delegate: Label {
                            objectName: "flightModeRow" + (index + 1)
                            Layout.row: index
                            Layout.column: 0
                            text: qsTr("Flight Mode ") + (index + 1)
                            font.bold: controller.activeFlightMode === index + 1
                            color: controller.activeFlightMode === index + 1 ? Tarvelin.globalPalette.colorOrange : palette.text
                        }
                    }
                    Repeater {
                        model: 6
                        delegate: FactComboBox {
                            objectName: "flightModeCombo" + (index + 1)
                            Layout.row: index
                            Layout.column: 1
                            fact: controller.getParameterFact(-1, controller.modeParamPrefix + (index + 1), false)
                        }
                    }
                    Repeater {
                        model: 6
                        delegate: Label {
                            Layout.row: index
                            Layout.column: 2
                            text: flightModesPage._pwmTexts[index]
                        }
                    }
                }

                RowLayout {
                    visible: controller.simpleModesSupported
                    Label { text: qsTr("Simple Mode") }
                    ComboBox {
                        objectName: "simpleModeCombo"
                        model: controller.simpleModeNames
                        currentIndex: controller.simpleMode
                        onActivated: controller.simpleMode = index
                    }
                }

                GridLayout {
                    visible: controller.simpleModesSupported && controller.simpleMode === APMFlightModesComponentController.SimpleModeCustom
                    columns: 7
                    Label { text: qsTr("Simple") }
                    Repeater {
                        model: 6
                        delegate: CheckBox {
                            checked: !!controller.simpleModeEnabled[index]
                            onClicked: controller.setSimpleMode(index, checked)
                        }
                    }
                    Label { text: qsTr("Super-Simple") }
                    Repeater {
                        model: 6
                        delegate: CheckBox {
                            checked: !!controller.superSimpleModeEnabled[index]
                            onClicked: controller.setSuperSimpleMode(index, checked)
                        }
                    }
                }

                Label { font.bold: true; text: qsTr("Switch Options") }
                GridLayout {
                    columns: 2
                    Repeater {
                        model: flightModesPage._lastOptionChannel - flightModesPage._firstOptionChannel + 1
                        delegate: Label {
                            readonly property int channel: flightModesPage._firstOptionChannel + index
                            Layout.row: index
                            Layout.column: 0
                            text: qsTr("Channel option %1 :").arg(channel)
                            color: !!controller.channelOptionEnabled[channel - 6] ? Tarvelin.globalPalette.colorOrange : palette.text
                        }
                    }
                    Repeater {
                        model: flightModesPage._lastOptionChannel - flightModesPage._firstOptionChannel + 1
                        delegate: FactComboBox {
                            Layout.row: index
                            Layout.column: 1
                            fact: controller.getParameterFact(-1, "r.RC" + (flightModesPage._firstOptionChannel + index) + "_OPTION", false)
                        }
                    }
                }
            }
        }
    }
}
