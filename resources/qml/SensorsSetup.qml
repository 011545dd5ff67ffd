import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0

// PX4 sensor calibrations: one button per calibration (each behind a dialog), the
// orientation pictures the vehicle's texts drive, the progress bar and the calibration log.
Item {
    id: sensorsSetup
    implicitHeight: column.implicitHeight

    SensorsComponentController {
        id: controller
        onResetStatusTextArea: statusLog.text = ""
        onMagCalComplete: magCompleteDialog.open()
    }

    readonly property var _sides: [
        { side: "Down",       label: qsTr("Down") },
        { side: "UpsideDown", label: qsTr("Upside Down") },
        { side: "Left",       label: qsTr("Left") },
        { side: "Right",      label: qsTr("Right") },
        { side: "NoseDown",   label: qsTr("Nose Down") },
        { side: "TailDown",   label: qsTr("Tail Down") }
    ]
    readonly property bool _wifiWarning: controller.usingUDPLink() && !Tarvelin.corePlugin.options.wifiReliableForCalibration

    // One dialog for every calibration: its text and the operation it starts on Ok.
    property var _pendingOperation: null
    function _ask(title, text, operation) {
        calibrationDialog.title = title
        calibrationDialog.message = text
        _pendingOperation = operation
        calibrationDialog.open()
    }

    Dialog {
        parent: Overlay.overlay
        id: calibrationDialog
        objectName: "calibrationDialog"
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.Ok | Dialog.Cancel
        property alias message: dialogLabel.text
        ColumnLayout {
            Label {
                visible: sensorsSetup._wifiWarning
                color: Tarvelin.globalPalette.colorOrange
                wrapMode: Text.WordWrap
                Layout.maximumWidth: ScreenTools.defaultFontPixelWidth * 60
                text: qsTr("Performing sensor calibration over a WiFi connection is known to be unreliable. You should disconnect and perform calibration using a direct USB connection instead.")
            }
            Label {
                id: dialogLabel
                wrapMode: Text.WordWrap
                Layout.maximumWidth: ScreenTools.defaultFontPixelWidth * 60
            }
        }
        onAccepted: {
            if (sensorsSetup._pendingOperation) {
                sensorsSetup._pendingOperation()
            }
        }
    }

    Dialog {
        parent: Overlay.overlay
        id: factoryResetDialog
        objectName: "factoryResetDialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Factory reset")
        footer: DialogButtonBox {
            Button {
                objectName: "factoryResetYes"
                text: qsTr("Yes")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "factoryResetNo"
                text: qsTr("No")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        Label {
            wrapMode: Text.WordWrap
            width: ScreenTools.defaultFontPixelWidth * 60
            text: qsTr("Reset the sensor calibration of the vehicle to its factory defaults? Every sensor will have to be calibrated again.")
        }
        onAccepted: controller.resetFactoryParameters()
        // A calibration that starts meanwhile closes the question unanswered.
        Connections {
            target: controller
            function onCalibrationActiveChanged() {
                if (controller.calibrationActive) {
                    factoryResetDialog.close()
                }
            }
        }
    }

    Dialog {
        parent: Overlay.overlay
        id: magCompleteDialog
        objectName: "magCompleteDialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Compass Calibration Complete")
        standardButtons: Dialog.Ok
        Label { text: qsTr("Check the orientation of each compass before flight.") }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: ScreenTools.defaultFontPixelHeight / 2

        Flow {
            Layout.fillWidth: true
            spacing: ScreenTools.defaultFontPixelWidth
            Button {
                id: compassButton
                objectName: "compassButton"
                text: qsTr("Compass")
                onClicked: sensorsSetup._ask(qsTr("Calibrate Compass"),
                                             qsTr("Click Ok to start the compass calibration, then rotate the vehicle as shown."),
                                             function() { controller.calibrateCompass() })
                Component.onCompleted: controller.compassButton = compassButton
            }
            Button {
                id: gyroButton
                objectName: "gyroButton"
                text: qsTr("Gyroscope")
                onClicked: sensorsSetup._ask(qsTr("Calibrate Gyro"), qsTr("Place the vehicle on a surface and leave it still."),
                                             function() { controller.calibrateGyro() })
                Component.onCompleted: controller.gyroButton = gyroButton
            }
            Button {
                id: accelButton
                objectName: "accelButton"
                text: qsTr("Accelerometer")
                onClicked: sensorsSetup._ask(qsTr("Calibrate Accelerometer"),
                                             qsTr("Hold the vehicle still in each orientation shown."),
                                             function() { controller.calibrateAccel() })
                Component.onCompleted: controller.accelButton = accelButton
            }
            Button {
                id: levelButton
                objectName: "levelButton"
                text: qsTr("Level Horizon")
                onClicked: sensorsSetup._ask(qsTr("Level Horizon"), qsTr("Place the vehicle in its level flight position."),
                                             function() { controller.calibrateLevel() })
                Component.onCompleted: controller.levelButton = levelButton
            }
            Button {
                id: airspeedButton
                objectName: "airspeedButton"
                text: qsTr("Airspeed")
                onClicked: sensorsSetup._ask(qsTr("Calibrate Airspeed"), qsTr("Shield the airspeed sensor from wind."),
                                             function() { controller.calibrateAirspeed() })
                Component.onCompleted: controller.airspeedButton = airspeedButton
            }
            Button {
                id: orientationsButton
                objectName: "setOrientationsButton"
                text: qsTr("Orientations")
                onClicked: parameterHint.visible = !parameterHint.visible
                Component.onCompleted: controller.setOrientationsButton = orientationsButton
            }
            Button {
                objectName: "factoryResetButton"
                text: qsTr("Factory reset")
                // Never in the middle of a calibration, and only after the user confirms.
                enabled: !controller.calibrationActive
                onClicked: factoryResetDialog.open()
            }
        }

        Label {
            id: parameterHint
            visible: false
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Sensor orientations are set through the SENS_BOARD_ROT and CAL_MAG*_ROT parameters.")
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                id: cancelButton
                objectName: "cancelButton"
                text: qsTr("Cancel")
                enabled: false
                onClicked: controller.cancelCalibration()
                Component.onCompleted: controller.cancelButton = cancelButton
            }
            ProgressBar {
                id: progressBar
                Layout.fillWidth: true
                from: 0
                to: 1
                Component.onCompleted: controller.progressBar = progressBar
            }
        }

        Label {
            Layout.fillWidth: true
            visible: controller.waitingForCancel
            wrapMode: Text.WordWrap
            text: qsTr("Waiting for Vehicle to response to Cancel. This may take a few seconds.")
        }

        ColumnLayout {
            Layout.fillWidth: true
            visible: controller.showOrientationCalArea
            Label {
                id: orientationHelp
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                Component.onCompleted: controller.orientationCalAreaHelpText = orientationHelp
            }
            Flow {
                Layout.fillWidth: true
                spacing: ScreenTools.defaultFontPixelWidth
                Repeater {
                    model: sensorsSetup._sides
                    Rectangle {
                        readonly property string side: modelData.side
                        readonly property bool done: controller["orientationCal" + side + "SideDone"]
                        readonly property bool inProgress: controller["orientationCal" + side + "SideInProgress"]
                        readonly property bool rotate: controller["orientationCal" + side + "SideRotate"]
                        visible: controller["orientationCal" + side + "SideVisible"]
                        width: ScreenTools.defaultFontPixelWidth * 18
                        height: ScreenTools.defaultFontPixelHeight * 4
                        border.width: inProgress ? 3 : 1
                        border.color: inProgress ? Tarvelin.globalPalette.colorOrange : Tarvelin.globalPalette.colorGrey
                        color: done ? Tarvelin.globalPalette.colorGreen : "transparent"
                        Column {
                            anchors.centerIn: parent
                            Label { text: modelData.label }
                            Label {
                                text: parent.parent.done ? qsTr("Completed")
                                                         : parent.parent.inProgress ? (parent.parent.rotate ? qsTr("Rotate") : qsTr("Hold Still"))
                                                                                    : qsTr("Incomplete")
                            }
                        }
                    }
                }
            }
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: ScreenTools.defaultFontPixelHeight * 12
            TextArea {
                id: statusLog
                objectName: "statusLog"
                readOnly: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                Component.onCompleted: controller.statusLog = statusLog
            }
        }
    }
}
