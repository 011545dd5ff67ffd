import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0

// Radio calibration: live bars of the four attitude channels, the calibration wizard with its
// help picture, Spektrum binding, trim copying, the transmitter mode and the channel monitor.
SetupPage {
    id: radioPage
    objectName: "radioPage"
    pageComponent: pageComponent

    RadioComponentController {
        id: controller
        objectName: "radioController"
        onThrottleReversedCalFailure: throttleReversedDialog.open()
        onFunctionMappingChangedAPMReboot: rebootDialog.open()
    }

    readonly property var  _vehicle: controller.vehicle
    readonly property bool _px4: !!_vehicle && _vehicle.px4Firmware === true
    readonly property string _motorWarning: _px4 ? ""
        : qsTr("Please ensure all motor power is disconnected AND all props are removed from the vehicle.")

    Dialog {
        id: zeroTrimsDialog
        objectName: "zeroTrimsDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Calibrate")
        standardButtons: Dialog.Ok | Dialog.Cancel
        Label {
            width: 360
            wrapMode: Text.WordWrap
            text: qsTr("Before calibrating you should zero all your trims and subtrims. Click Ok to start Calibration.\n\n%1")
                  .arg(radioPage._motorWarning)
        }
        onAccepted: controller.nextButtonClicked()
    }

    Dialog {
        id: throttleReversedDialog
        objectName: "throttleReversedDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Throttle channel reversed")
        standardButtons: Dialog.Ok
        Label {
            width: 360
            wrapMode: Text.WordWrap
            text: qsTr("Calibration failed. The throttle channel on your transmitter is reversed. You must correct this on your transmitter in order to complete calibration.")
        }
    }

    Dialog {
        id: rebootDialog
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Reboot required")
        standardButtons: Dialog.Ok
        Label {
            width: 360
            wrapMode: Text.WordWrap
            text: qsTr("Your stick mappings have changed, you must reboot the vehicle for correct operation.")
        }
    }

    Dialog {
        id: bindDialog
        objectName: "bindDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Spektrum Bind")
        standardButtons: Dialog.Ok | Dialog.Cancel
        ColumnLayout {
            Label { text: qsTr("Click Ok to place your Spektrum receiver in the bind mode.") }
            Label { text: qsTr("Select the specific receiver type below:") }
            RadioButton { id: dsm2; text: qsTr("DSM2 Mode") }
            RadioButton { id: dsmx7; text: qsTr("DSMX (7 channels or less)") }
            RadioButton { id: dsmx8; text: qsTr("DSMX (8 channels or more)"); checked: true }
        }
        onAccepted: controller.spektrumBindMode(dsm2.checked ? RadioComponentController.DSM2
                                                : (dsmx7.checked ? RadioComponentController.DSMX7
                                                                 : RadioComponentController.DSMX8))
    }

    Component {
        id: pageComponent

        Flickable {
            clip: true
            contentHeight: mainRow.height
            contentWidth: width

            RowLayout {
                id: mainRow
                width: parent.width
                spacing: ScreenTools.defaultFontPixelWidth * 2

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: ScreenTools.defaultFontPixelHeight / 2

                    // The attitude channels: 800 to 2200, mirrored for a reversed channel.
                    Repeater {
                        model: [
                            { name: qsTr("Roll"),     key: "roll" },
                            { name: qsTr("Pitch"),    key: "pitch" },
                            { name: qsTr("Yaw"),      key: "yaw" },
                            { name: qsTr("Throttle"), key: "throttle" }
                        ]
                        delegate: RowLayout {
                            objectName: "attitudeBar_" + modelData.key
                            Layout.fillWidth: true
                            readonly property bool mapped: controller[modelData.key + "ChannelMapped"]
                            readonly property int  rcValue: controller[modelData.key + "ChannelRCValue"]
                            readonly property bool reversed: controller[modelData.key + "ChannelReversed"] === 1

                            Label { text: modelData.name; Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 10 }
                            Rectangle {
                                Layout.fillWidth: true
                                height: ScreenTools.defaultFontPixelHeight
                                color: Tarvelin.globalPalette.windowShadeDark
                                Label {
                                    anchors.centerIn: parent
                                    visible: !parent.parent.mapped
                                    color: Tarvelin.globalPalette.text
                                    text: qsTr("Not Mapped")
                                }
                                Rectangle {
                                    objectName: "attitudeIndicator_" + modelData.key
                                    visible: parent.parent.mapped
                                    width: 6
                                    height: parent.height
                                    color: Tarvelin.globalPalette.colorOrange
                                    readonly property real fraction: Math.max(0, Math.min(1, (parent.parent.rcValue - 800) / 1400))
                                    x: (parent.parent.reversed ? 1 - fraction : fraction) * (parent.width - width)
                                }
                            }
                        }
                    }

                    Label {
                        id: statusLabel
                        objectName: "radioStatusText"
                        Layout.fillWidth: true
                        Layout.minimumHeight: ScreenTools.defaultFontPixelHeight * 6
                        wrapMode: Text.WordWrap
                        Component.onCompleted: controller.statusText = statusLabel
                    }

                    RowLayout {
                        Button {
                            id: cancelButton
                            objectName: "radioCancelButton"
                            text: qsTr("Cancel")
                            enabled: false
                            onClicked: controller.cancelButtonClicked()
                            Component.onCompleted: controller.cancelButton = cancelButton
                        }
                        Button {
                            id: skipButton
                            objectName: "radioSkipButton"
                            text: qsTr("Skip")
                            enabled: false
                            onClicked: controller.skipButtonClicked()
                            Component.onCompleted: controller.skipButton = skipButton
                        }
                        Button {
                            id: nextButton
                            objectName: "radioNextButton"
                            text: qsTr("Calibrate")
                            onClicked: {
                                if (text === qsTr("Calibrate")) {
                                    zeroTrimsDialog.open()
                                } else {
                                    controller.nextButtonClicked()
                                }
                            }
                            Component.onCompleted: controller.nextButton = nextButton
                        }
                    }

                    RowLayout {
                        Button {
                            objectName: "spektrumBindButton"
                            text: qsTr("Spektrum Bind")
                            onClicked: bindDialog.open()
                        }
                        Button {
                            objectName: "copyTrimsButton"
                            text: qsTr("Copy Trims")
                            onClicked: controller.copyTrims()
                        }
                    }

                    // The further channel functions of a PX4 vehicle.
                    GridLayout {
                        visible: radioPage._px4
                        columns: 2
                        Repeater {
                            model: radioPage._px4
                                   ? ((radioPage._vehicle.multiRotor ? [] : ["RC_MAP_FLAPS"])
                                      .concat(["RC_MAP_AUX1", "RC_MAP_AUX2", "RC_MAP_PARAM1", "RC_MAP_PARAM2", "RC_MAP_PARAM3"]))
                                   : []
                            delegate: RowLayout {
                                readonly property var fact: controller.getParameterFact(-1, modelData, false)
                                visible: !!fact
                                Label { text: fact ? fact.shortDescription || modelData : modelData }
                                FactComboBox { fact: parent.fact }
                            }
                        }
                    }
                }

                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    spacing: ScreenTools.defaultFontPixelHeight / 2

                    RowLayout {
                        Label { text: qsTr("Mode") }
                        ComboBox {
                            objectName: "transmitterModeCombo"
                            model: [qsTr("Mode 1"), qsTr("Mode 2")]
                            currentIndex: controller.transmitterMode - 1
                            onActivated: controller.transmitterMode = index + 1
                        }
                    }
                    Image {
                        objectName: "radioHelpImage"
                        source: controller.imageHelp
                        fillMode: Image.PreserveAspectFit
                        Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 40
                        Layout.preferredHeight: Layout.preferredWidth * 130 / 240
                    }
                    RCChannelMonitor {
                        Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 40
                    }
                }
            }
        }
    }

    // Each time the page is shown: any calibration left over ends, the stored one is read.
    Component.onCompleted: controller.start()
}
