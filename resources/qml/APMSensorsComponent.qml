import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0

// ArduPilot sensor calibrations: the calibration buttons, the orientation pictures of the
// six-sided accelerometer calibration, the progress bar and the calibration log.
SetupPage {
    id: sensorsPage
    pageComponent: pageComponent

    APMSensorsComponentController {
        id: controller
        onResetStatusTextArea: statusLog.text = ""
        onSetAllCalButtonsEnabled: sensorsPage._calButtonsEnabled = enabled
        onCalibrationComplete: {
            switch (calType) {
            case APMSensorsComponentController.CalTypeAccel:
            case APMSensorsComponentController.CalTypeAccelFast:
                completeDialog.title = qsTr("Accelerometer calibration complete")
                break
            case APMSensorsComponentController.CalTypeOnboardCompass:
            case APMSensorsComponentController.CalTypeOffboardCompass:
                completeDialog.title = qsTr("Compass calibration complete")
                break
            default:
                completeDialog.title = qsTr("Calibration complete")
                break
            }
            completeDialog.open()
        }
    }

    property bool _calButtonsEnabled: true
    // The core plugin's option set: which calibrations the page offers.
    property var _options: Tarvelin.corePlugin.options
    readonly property var _sides: [
        { side: "Down",       label: qsTr("Level") },
        { side: "UpsideDown", label: qsTr("Upside Down") },
        { side: "Left",       label: qsTr("Left Side") },
        { side: "Right",      label: qsTr("Right Side") },
        { side: "NoseDown",   label: qsTr("Nose Down") },
        { side: "TailDown",   label: qsTr("Tail Down") }
    ]

    function _prio(index) {
        var fact = controller.getParameterFact(-1, "COMPASS_PRIO" + (index + 1) + "_ID", false)
        return fact ? fact.rawValue : 0
    }
    function _compassMask() {
        var mask = 0
        for (var i = 0; i < 3; i++) {
            if (_prio(i) !== 0) {
                mask |= (1 << i)
            }
        }
        return mask
    }
    // Fitness limits: green, yellow, red; an internal compass gets twice as much room.
    function _fitnessColor(fitness, internal) {
        var scale = internal ? 2 : 1
        if (fitness <= 8 * scale) {
            return Tarvelin.globalPalette.colorGreen
        }
        return fitness <= 15 * scale ? Tarvelin.globalPalette.colorOrange : Tarvelin.globalPalette.colorRed
    }

    Dialog {
        parent: Overlay.overlay
        id: completeDialog
        objectName: "calibrationCompleteDialog"
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.Ok
        Component.onCompleted: if (standardButton(Dialog.Ok)) standardButton(Dialog.Ok).objectName = "calibrationCompleteOkButton"
        Label { text: qsTr("The calibration has finished.") }
    }

    Dialog {
        parent: Overlay.overlay
        id: accelDialog
        objectName: "accelDialog"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Calibrate Accelerometer")
        standardButtons: Dialog.Ok | Dialog.Cancel
        Component.onCompleted: if (standardButton(Dialog.Ok)) standardButton(Dialog.Ok).objectName = "accelOkButton"
        ColumnLayout {
            Label { text: qsTr("Place the vehicle level and follow the orientations the vehicle asks for.") }
            CheckBox { id: simpleAccel; text: qsTr("Simple accelerometer calibration (vehicle level only)") }
        }
        onAccepted: controller.calibrateAccel(simpleAccel.checked)
    }

    Dialog {
        parent: Overlay.overlay
        id: orderDialog
        anchors.centerIn: parent
        modal: true
        title: qsTr("Calibration")
        standardButtons: Dialog.Ok
        property alias message: orderLabel.text
        Label { id: orderLabel }
    }

    Dialog {
        parent: Overlay.overlay
        id: northDialog
        objectName: "compassNorthDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width * 0.8, ScreenTools.defaultFontPixelWidth * 70)
        modal: true
        title: qsTr("Fast Compass Calibration")
        standardButtons: Dialog.Ok | Dialog.Cancel

        // The vehicle's own position fills the fields when it has one; otherwise they stay
        // empty (a made-up 0, 0 would calibrate for the wrong place) until the operator types one.
        property bool havePosition: false
        onAboutToShow: {
            var vehicle = Tarvelin.multiVehicleManager.activeVehicle
            var coordinate = vehicle ? vehicle.coordinate : null
            havePosition = !!coordinate && coordinate.isValid
                           && Math.abs(coordinate.latitude) <= 90 && Math.abs(coordinate.longitude) <= 180
            latField.text = havePosition ? coordinate.latitude.toFixed(7) : ""
            lonField.text = havePosition ? coordinate.longitude.toFixed(7) : ""
        }
        Component.onCompleted: {
            var ok = standardButton(Dialog.Ok)
            if (ok) {
                ok.objectName = "compassNorthOkButton"
                ok.enabled = Qt.binding(function() { return latField.acceptableInput && lonField.acceptableInput })
            }
            var cancel = standardButton(Dialog.Cancel)
            if (cancel) {
                cancel.objectName = "compassNorthCancelButton"
            }
        }

        ColumnLayout {
            width: parent.width
            Label {
                objectName: "compassNorthHeadingText"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.bold: true
                text: qsTr("Point the vehicle's nose to true north (heading 0°) and keep it still before you press OK: "
                           + "the calibration takes the direction the vehicle faces now as north. A vehicle that faces "
                           + "elsewhere gets a compass that is off by as much.")
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: northDialog.havePosition ? qsTr("The vehicle's current position is filled in.")
                                               : qsTr("The vehicle reports no position: enter where it is.")
            }
            GridLayout {
                columns: 2
                Label { text: qsTr("Latitude") }
                TextField {
                    id: latField
                    objectName: "compassNorthLatitude"
                    placeholderText: qsTr("-90 to 90")
                    validator: DoubleValidator { bottom: -90; top: 90; notation: DoubleValidator.StandardNotation; locale: "C" }
                }
                Label { text: qsTr("Longitude") }
                TextField {
                    id: lonField
                    objectName: "compassNorthLongitude"
                    placeholderText: qsTr("-180 to 180")
                    validator: DoubleValidator { bottom: -180; top: 180; notation: DoubleValidator.StandardNotation; locale: "C" }
                }
            }
        }
        onAccepted: controller.calibrateCompassNorth(parseFloat(latField.text), parseFloat(lonField.text),
                                                     sensorsPage._compassMask())
    }

    Component {
        id: pageComponent

        ColumnLayout {
            width: sensorsPage.width
            spacing: ScreenTools.defaultFontPixelHeight / 2

            Flow {
                Layout.fillWidth: true
                spacing: ScreenTools.defaultFontPixelWidth
                enabled: sensorsPage._calButtonsEnabled

                Button {
                    objectName: "accelButton"
                    visible: !sensorsPage._options || sensorsPage._options.showSensorCalibrationAccel
                    text: qsTr("Accelerometer")
                    onClicked: accelDialog.open()
                }
                Button {
                    objectName: "compassButton"
                    visible: !sensorsPage._options || sensorsPage._options.showSensorCalibrationCompass
                    text: qsTr("Compass")
                    onClicked: {
                        if (controller.accelSetupNeeded) {
                            orderDialog.message = qsTr("Accelerometer must be calibrated prior to Compass.")
                            orderDialog.open()
                        } else {
                            controller.calibrateCompass()
                        }
                    }
                }
                Button {
                    objectName: "levelButton"
                    visible: !sensorsPage._options || sensorsPage._options.showSensorCalibrationLevel
                    text: qsTr("Level Horizon")
                    onClicked: {
                        if (controller.accelSetupNeeded) {
                            orderDialog.message = qsTr("Accelerometer must be calibrated prior to Level Horizon.")
                            orderDialog.open()
                        } else {
                            controller.levelHorizon()
                        }
                    }
                }
                Button { objectName: "gyroButton"; text: qsTr("Gyro"); onClicked: controller.calibrateGyro()
                         visible: !sensorsPage._options || sensorsPage._options.showSensorCalibrationGyro }
                Button { objectName: "pressureButton"; text: qsTr("Calibrate Pressure"); onClicked: controller.calibratePressure() }
                Button { objectName: "compassMotButton"; text: qsTr("CompassMot"); onClicked: controller.calibrateMotorInterference()
                         visible: !sensorsPage._options || sensorsPage._options.showSensorCalibrationCompass }
                Button { objectName: "compassNorthButton"; text: qsTr("Fast Compass"); onClicked: northDialog.open()
                         visible: !sensorsPage._options || sensorsPage._options.showSensorCalibrationCompass }
            }

            RowLayout {
                Layout.fillWidth: true
                Button {
                    id: nextButton
                    objectName: "nextButton"
                    text: qsTr("Next")
                    enabled: false
                    onClicked: controller.nextClicked()
                    Component.onCompleted: controller.nextButton = nextButton
                }
                Button {
                    id: cancelButton
                    objectName: "cancelButton"
                    // After the vehicle refused a cancel, only the page can stop following it.
                    text: controller.accelCancelRefused ? qsTr("Stop Following") : qsTr("Cancel")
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

            Label {
                Layout.fillWidth: true
                visible: controller.usingUDPLink() && !Tarvelin.corePlugin.options.wifiReliableForCalibration
                wrapMode: Text.WordWrap
                color: Tarvelin.globalPalette.colorOrange
                text: qsTr("Performing sensor calibration over a WiFi connection is known to be unreliable. You should disconnect and perform calibration using a direct USB connection instead.")
            }

            // Fitness of the last onboard compass calibration.
            RowLayout {
                Layout.fillWidth: true
                Repeater {
                    model: 3
                    Rectangle {
                        readonly property double fitness: index === 0 ? controller.compass1CalFitness
                                                        : index === 1 ? controller.compass2CalFitness
                                                                      : controller.compass3CalFitness
                        readonly property bool succeeded: index === 0 ? controller.compass1CalSucceeded
                                                        : index === 1 ? controller.compass2CalSucceeded
                                                                      : controller.compass3CalSucceeded
                        visible: fitness > 0
                        width: ScreenTools.defaultFontPixelWidth * 12
                        height: ScreenTools.defaultFontPixelHeight
                        color: sensorsPage._fitnessColor(fitness, index === 0)
                        Label {
                            anchors.centerIn: parent
                            text: qsTr("Compass %1: %2").arg(index + 1).arg(fitness.toFixed(1)) + (parent.succeeded ? "" : " !")
                        }
                    }
                }
            }

            // The orientations of the six-sided accelerometer calibration.
            ColumnLayout {
                Layout.fillWidth: true
                visible: controller.showOrientationCalArea

                Label {
                    id: orientationHelp
                    objectName: "orientationHelpText"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    Component.onCompleted: controller.orientationCalAreaHelpText = orientationHelp
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: ScreenTools.defaultFontPixelWidth
                    Repeater {
                        model: sensorsPage._sides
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
                            // Dark text on the bright green of a done side (white on it is unreadable).
                            readonly property color textColor: done ? "black" : Tarvelin.globalPalette.text
                            Column {
                                anchors.centerIn: parent
                                Label { text: modelData.label; color: parent.parent.textColor }
                                Label {
                                    objectName: "orientationState_" + parent.parent.side
                                    color: parent.parent.textColor
                                    text: parent.parent.done ? qsTr("Completed")
                                                             : parent.parent.inProgress ? (parent.parent.rotate ? qsTr("Rotate") : qsTr("Hold Still"))
                                                                                        : qsTr("Incomplete")
                                }
                            }
                        }
                    }
                }
            }

            // Its own scrolled box below the orientation sides: long texts never run under them.
            ScrollView {
                objectName: "statusLogView"
                Layout.fillWidth: true
                Layout.preferredHeight: ScreenTools.defaultFontPixelHeight * 12
                Layout.minimumHeight: ScreenTools.defaultFontPixelHeight * 12
                clip: true
                contentWidth: availableWidth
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
}
