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
        onMagCalComplete: sensorsSetup._showOrientations(qsTr("Compass Calibration Complete"), true)
    }

    readonly property var _sides: [
        { side: "Down",       label: qsTr("Down") },
        { side: "UpsideDown", label: qsTr("Upside Down") },
        { side: "Left",       label: qsTr("Left") },
        { side: "Right",      label: qsTr("Right") },
        { side: "NoseDown",   label: qsTr("Nose Down") },
        { side: "TailDown",   label: qsTr("Tail Down") }
    ]
    // The core plugin's option set: which calibrations the page offers, and whether the
    // orientations can be chosen at all.
    property var _options: Tarvelin.corePlugin.options
    readonly property bool _fixedOrientation: !!_options && _options.sensorsHaveFixedOrientation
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

    // The board's and each compass's mounting orientation (SENS_BOARD_ROT, CAL_MAGn_ROT), each
    // written to the vehicle as soon as it is chosen. Opened by "Orientations", and after a
    // compass calibration under its own title, so that the orientations are checked then.
    readonly property var _boardRotation: controller.getParameterFact(-1, "SENS_BOARD_ROT", false)
    readonly property var _compassNumbers: {
        var numbers = []
        for (var n = 0; n < 4; n++) {
            // A compass that is not there (no device id) has nothing to orient.
            var id = controller.getParameterFact(-1, "CAL_MAG" + n + "_ID", false)
            if (controller.parameterExists(-1, "CAL_MAG" + n + "_ROT") && (!id || id.rawValue !== 0)) {
                numbers.push(n)
            }
        }
        return numbers
    }
    function _showOrientations(title, afterCalibration) {
        orientationsDialog.title = title
        orientationsDialog.afterCalibration = afterCalibration
        orientationsDialog.open()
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
        id: orientationsDialog
        objectName: "orientationsDialog"
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.Close
        property bool afterCalibration: false

        ColumnLayout {
            spacing: ScreenTools.defaultFontPixelHeight / 2
            Label {
                visible: orientationsDialog.afterCalibration
                wrapMode: Text.WordWrap
                Layout.maximumWidth: ScreenTools.defaultFontPixelWidth * 60
                text: qsTr("The compass calibration is complete. Check that the orientations below match how the autopilot and each compass are mounted, then reboot the vehicle before flight.")
            }
            Label {
                visible: !sensorsSetup._fixedOrientation
                wrapMode: Text.WordWrap
                Layout.maximumWidth: ScreenTools.defaultFontPixelWidth * 60
                text: qsTr("ROTATION_NONE means the autopilot or compass is mounted facing forward. A changed orientation takes effect after the vehicle reboots.")
            }
            FactEditRow {
                objectName: "boardOrientation"
                visible: !!sensorsSetup._boardRotation && !sensorsSetup._fixedOrientation
                fact: sensorsSetup._boardRotation
                label: qsTr("Autopilot Orientation")
            }
            Repeater {
                model: sensorsSetup._fixedOrientation ? [] : sensorsSetup._compassNumbers
                FactEditRow {
                    objectName: "compassOrientation" + modelData
                    fact: controller.getParameterFact(-1, "CAL_MAG" + modelData + "_ROT", false)
                    label: qsTr("Compass %1 Orientation").arg(modelData)
                }
            }
            Label {
                visible: !sensorsSetup._fixedOrientation && !sensorsSetup._boardRotation && sensorsSetup._compassNumbers.length === 0
                text: qsTr("This vehicle has no orientation settings.")
            }
        }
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
                visible: !sensorsSetup._options || sensorsSetup._options.showSensorCalibrationCompass
                text: qsTr("Compass")
                onClicked: sensorsSetup._ask(qsTr("Calibrate Compass"),
                                             qsTr("Click Ok to start the compass calibration, then rotate the vehicle as shown."),
                                             function() { controller.calibrateCompass() })
                Component.onCompleted: controller.compassButton = compassButton
            }
            Button {
                id: gyroButton
                objectName: "gyroButton"
                visible: !sensorsSetup._options || sensorsSetup._options.showSensorCalibrationGyro
                text: qsTr("Gyroscope")
                onClicked: sensorsSetup._ask(qsTr("Calibrate Gyro"), qsTr("Place the vehicle on a surface and leave it still."),
                                             function() { controller.calibrateGyro() })
                Component.onCompleted: controller.gyroButton = gyroButton
            }
            Button {
                id: accelButton
                objectName: "accelButton"
                visible: !sensorsSetup._options || sensorsSetup._options.showSensorCalibrationAccel
                text: qsTr("Accelerometer")
                onClicked: sensorsSetup._ask(qsTr("Calibrate Accelerometer"),
                                             qsTr("Hold the vehicle still in each orientation shown."),
                                             function() { controller.calibrateAccel() })
                Component.onCompleted: controller.accelButton = accelButton
            }
            Button {
                id: levelButton
                objectName: "levelButton"
                visible: !sensorsSetup._options || sensorsSetup._options.showSensorCalibrationLevel
                text: qsTr("Level Horizon")
                onClicked: sensorsSetup._ask(qsTr("Level Horizon"), qsTr("Place the vehicle in its level flight position."),
                                             function() { controller.calibrateLevel() })
                Component.onCompleted: controller.levelButton = levelButton
            }
            Button {
                id: airspeedButton
                objectName: "airspeedButton"
                visible: !sensorsSetup._options || sensorsSetup._options.showSensorCalibrationAirspeed
                text: qsTr("Airspeed")
                onClicked: sensorsSetup._ask(qsTr("Calibrate Airspeed"), qsTr("Shield the airspeed sensor from wind."),
                                             function() { controller.calibrateAirspeed() })
                Component.onCompleted: controller.airspeedButton = airspeedButton
            }
            Button {
                id: orientationsButton
                objectName: "setOrientationsButton"
                visible: !sensorsSetup._fixedOrientation
                text: qsTr("Orientations")
                onClicked: sensorsSetup._showOrientations(qsTr("Set Orientations"), false)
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
