import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0
import Tarvelin.Vehicle 1.0

// The fly view's camera widget: photo/video mode switch, shutter, record time, image count, free
// space and battery of the current MAVLink camera, and its "Settings and Commands" dialog. The
// camera is used only once its parameters are complete. Without such a camera, and with the fly
// view's "showSimpleCameraControl" setting on, it offers the simple camera of the vehicle: a
// shutter that sends MAV_CMD_DO_DIGICAM_CONTROL, and the count of the vehicle's photos.
Rectangle {
    id: root

    property var camera: null
    property var vehicle: null
    /// The vehicle's camera manager: camera choice and stepping.
    property var cameraManager: null
    property int cameraCount: 1
    property bool videoStreaming: false

    readonly property var  _camera:        camera && camera.paramComplete ? camera : null
    readonly property bool _simpleCamera:  !_camera && !!vehicle
                                           && !!Tarvelin.settingsManager.flyViewSettings.showSimpleCameraControl.rawValue
    readonly property bool _videoMode:     !!_camera && _camera.cameraMode === VyrCameraControl.CAM_MODE_VIDEO
    readonly property bool _photoMode:     !!_camera && (_camera.cameraMode === VyrCameraControl.CAM_MODE_PHOTO
                                                         || _camera.cameraMode === VyrCameraControl.CAM_MODE_SURVEY)
    readonly property bool _recording:     !!_camera && _camera.videoStatus === VyrCameraControl.VIDEO_CAPTURE_STATUS_RUNNING
    readonly property bool _lapseRunning:  !!_camera && _camera.photoStatus !== VyrCameraControl.PHOTO_CAPTURE_IDLE
                                           && _camera.photoMode === VyrCameraControl.PHOTO_CAPTURE_TIMELAPSE
    readonly property bool _storageReady:  !!_camera && _camera.storageStatus === VyrCameraControl.STORAGE_READY
    readonly property bool _canShoot:      !!_camera && _camera.cameraMode !== VyrCameraControl.CAM_MODE_UNDEFINED
                                           && ((_storageReady && _camera.storageFree > 0)
                                               || _camera.storageStatus === VyrCameraControl.STORAGE_NOT_SUPPORTED
                                               || videoStreaming)
    readonly property var  _controller:    _camera ? _camera.commandController : null
    readonly property bool _buttonsLoaded: !!_controller && _controller.commandsLoaded
    readonly property real _margin:        ScreenTools.margins / 2
    readonly property var  _cameraLabels:  cameraManager ? cameraManager.cameraLabels : []
    readonly property var  _streamLabels:  _camera ? _camera.streamLabels : []
    readonly property bool _hasThermal:    !!_camera && !!_camera.thermalStreamInstance

    visible: !!_camera || _simpleCamera
    color: Qt.rgba(vyrPal.window.r, vyrPal.window.g, vyrPal.window.b, 0.85)
    radius: 4
    implicitWidth: column.implicitWidth + 2 * _margin
    implicitHeight: column.implicitHeight + 2 * _margin
    width: implicitWidth
    height: implicitHeight

    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    onVisibleChanged: if (!visible) settingsDialog.close()
    Component.onDestruction: settingsDialog.close()

    function shutter() {
        if (!_camera) {
            return
        }
        if (_videoMode) {
            if (_camera.capturesVideo) {
                _camera.toggleVideo()
            }
        } else if (_photoMode) {
            if (_camera.capturesPhotos) {
                if (_lapseRunning) {
                    _camera.stopTakePhoto()
                } else {
                    _camera.takePhoto()
                }
            }
        }
    }

    function _pad(count) {
        var text = String(count)
        while (text.length < 5) {
            text = "0" + text
        }
        return text
    }

    ColumnLayout {
        id: column
        x: root._margin
        y: root._margin
        spacing: root._margin

        Button {
            objectName: "cameraNextButton"
            Layout.alignment: Qt.AlignHCenter
            visible: !!root.cameraManager && root.cameraManager.paramCompleteCameraCount > 1
            text: qsTr("Next Camera")
            onClicked: root.cameraManager.stepCamera()
        }

        Label {
            objectName: "cameraModelName"
            Layout.alignment: Qt.AlignHCenter
            visible: !!root._camera && root.cameraCount > 1
            text: root._camera ? root._camera.modelName : ""
            color: vyrPal.text
        }

        // Mode switch
        Rectangle {
            id: modeSwitch
            objectName: "cameraModeSwitch"
            visible: !!root._camera
            Layout.alignment: Qt.AlignHCenter
            width: ScreenTools.defaultFontPixelHeight * 6
            height: ScreenTools.defaultFontPixelHeight * 1.6
            radius: height / 2
            color: vyrPal.windowShade
            Rectangle {
                width: parent.width / 2 + ScreenTools.defaultFontPixelWidth
                height: parent.height
                radius: height / 2
                x: root._videoMode ? parent.width - width : 0
                color: vyrPal.buttonHighlight
            }
            Row {
                anchors.fill: parent
                Label { width: modeSwitch.width / 2; height: modeSwitch.height; text: qsTr("Photo")
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                        color: root._videoMode ? vyrPal.text : vyrPal.buttonHighlightText }
                Label { width: modeSwitch.width / 2; height: modeSwitch.height; text: qsTr("Video")
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                        color: root._videoMode ? vyrPal.buttonHighlightText : vyrPal.text }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (!root._camera) {
                        return
                    }
                    // A camera of undefined mode is brought into photo mode; otherwise the
                    // switch goes to the other side of what it shows (survey shows as photo).
                    if (root._camera.cameraMode === VyrCameraControl.CAM_MODE_UNDEFINED) {
                        root._camera.setPhotoMode()
                    } else {
                        root._camera.toggleMode()
                    }
                }
            }
        }

        // Shutter
        Rectangle {
            id: shutterButton
            objectName: "cameraShutter"
            visible: !!root._camera
            Layout.alignment: Qt.AlignHCenter
            width: ScreenTools.defaultFontPixelHeight * 3.5
            height: width
            radius: width / 2
            color: "transparent"
            border.color: vyrPal.text
            border.width: 3
            opacity: root._canShoot ? 1 : 0.5
            Rectangle {
                anchors.centerIn: parent
                width: parent.width * ((root._recording || root._lapseRunning) ? 0.5 : 0.75)
                height: width
                radius: (root._recording || root._lapseRunning) ? 0 : width / 2
                color: root._videoMode ? "red" : vyrPal.text
            }
            MouseArea {
                anchors.fill: parent
                enabled: root._canShoot
                onClicked: root.shutter()
            }
        }

        // The vehicle's own camera trigger (no MAVLink camera).
        Rectangle {
            objectName: "simpleCameraShutter"
            visible: root._simpleCamera
            Layout.alignment: Qt.AlignHCenter
            width: ScreenTools.defaultFontPixelHeight * 3.5
            height: width
            radius: width / 2
            color: "transparent"
            border.color: vyrPal.text
            border.width: 3
            Rectangle {
                anchors.centerIn: parent
                width: parent.width * (simpleShutterArea.pressed ? 0.6 : 0.75)
                height: width
                radius: width / 2
                color: vyrPal.text
            }
            MouseArea {
                id: simpleShutterArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: if (root.vehicle) root.vehicle.triggerSimpleCamera()
            }
            ToolTip.visible: simpleShutterArea.containsMouse
            ToolTip.text: qsTr("Trigger camera")
        }
        Label {
            objectName: "simpleCameraImageCount"
            Layout.alignment: Qt.AlignHCenter
            visible: root._simpleCamera
            text: root._simpleCamera && root.vehicle.cameraTriggerPoints ? root._pad(root.vehicle.cameraTriggerPoints.count) : ""
            color: vyrPal.text
        }

        Label {
            objectName: "cameraRecordTime"
            Layout.alignment: Qt.AlignHCenter
            visible: root._videoMode
            text: root._videoMode && root._recording ? root._camera.recordTimeStr : "00:00:00"
            color: vyrPal.text
        }
        Label {
            objectName: "cameraImageCount"
            Layout.alignment: Qt.AlignHCenter
            visible: root._photoMode
            text: root._camera ? root._pad(root._camera.imageCount > 0 || !root.vehicle
                                           ? root._camera.imageCount : root.vehicle.cameraTriggerPoints.count) : ""
            color: vyrPal.text
        }
        Label {
            objectName: "cameraFreeSpace"
            Layout.alignment: Qt.AlignHCenter
            visible: root._storageReady
            text: root._camera ? qsTr("Free Space: ") + root._camera.storageFreeStr : ""
            color: vyrPal.text
        }
        Label {
            objectName: "cameraBattery"
            Layout.alignment: Qt.AlignHCenter
            visible: !!root._camera && root._camera.batteryRemaining >= 0
            text: root._camera ? qsTr("Battery: ") + root._camera.batteryRemainingStr : ""
            color: vyrPal.text
        }

        ContainerCommandsLayout {
            objectName: "cameraWidgetCommands"
            Layout.alignment: Qt.AlignHCenter
            controller: root._controller
            containerName: "widget_container"
            visible: root._buttonsLoaded && !!root._controller.getButtonLayout("widget_container")
        }

        Button {
            objectName: "cameraSettingsButton"
            visible: !!root._camera
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Settings")
            onClicked: settingsDialog.open()
        }
    }

    Dialog {
        id: settingsDialog
        objectName: "cameraSettingsDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Settings and Commands")
        standardButtons: Dialog.Close
        onClosed: settingsCommands.closeDialogs()
        // As high as its rows, up to the window's height: the rows scroll where they need more.
        height: Math.min(implicitHeight, parent ? parent.height - 2 * ScreenTools.margins : implicitHeight)

        ScrollView {
            id: settingsScroll
            objectName: "cameraSettingsScroll"
            anchors.fill: parent
            clip: true
            contentWidth: settingsGrid.implicitWidth
            contentHeight: settingsGrid.implicitHeight
            // Room for the scroll bar beside the rows, whether it shows or not.
            implicitWidth: settingsGrid.implicitWidth + ScreenTools.defaultFontPixelWidth * 2
            implicitHeight: settingsGrid.implicitHeight
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

            GridLayout {
                id: settingsGrid
                columns: 2
                columnSpacing: ScreenTools.defaultFontPixelWidth
                rowSpacing: ScreenTools.margins / 2

                Label { text: qsTr("Camera"); visible: root._cameraLabels.length > 1 }
                ComboBox {
                    objectName: "cameraSelector"
                    visible: root._cameraLabels.length > 1
                    model: root._cameraLabels
                    currentIndex: root.cameraManager ? root.cameraManager.currentCamera : 0
                    onActivated: if (root.cameraManager) root.cameraManager.currentCamera = index
                }

                Label { text: qsTr("Video Stream"); visible: root._streamLabels.length > 1 }
                ComboBox {
                    objectName: "cameraStreamSelector"
                    visible: root._streamLabels.length > 1
                    model: root._streamLabels
                    currentIndex: root._camera ? root._camera.currentStream : 0
                    onActivated: if (root._camera) root._camera.currentStream = index
                }

                // How the thermal picture lies over the video, for a camera with a thermal stream.
                Label { text: qsTr("Thermal View Mode"); visible: root._hasThermal }
                ComboBox {
                    objectName: "cameraThermalMode"
                    visible: root._hasThermal
                    model: [qsTr("Off"), qsTr("Blend"), qsTr("Full"), qsTr("Picture In Picture")]
                    currentIndex: root._camera ? root._camera.thermalMode : 0
                    onActivated: if (root._camera) root._camera.thermalMode = index
                }

                Label {
                    text: qsTr("Blend Opacity")
                    visible: root._hasThermal && root._camera.thermalMode === VyrCameraControl.THERMAL_BLEND
                }
                Slider {
                    objectName: "cameraThermalOpacity"
                    visible: root._hasThermal && root._camera.thermalMode === VyrCameraControl.THERMAL_BLEND
                    from: 0
                    to: 100
                    stepSize: 1
                    value: root._camera ? root._camera.thermalOpacity : 85
                    onMoved: if (root._camera) root._camera.thermalOpacity = value
                    ToolTip.visible: pressed
                    ToolTip.text: Math.round(value) + " %"
                }

                Repeater {
                    model: root._camera ? root._camera.activeSettings : []
                    delegate: CameraSettingRow {
                        // One row per active setting: label and editor side by side.
                        fact: root._camera ? root._camera.getFact(modelData) : null
                        Layout.columnSpan: 2
                        Layout.fillWidth: true
                    }
                }

                Label { text: qsTr("Photo Mode"); visible: !!root._camera && root._camera.hasModes }
                ComboBox {
                    objectName: "cameraPhotoMode"
                    visible: !!root._camera && root._camera.hasModes
                    model: [qsTr("Single"), qsTr("Time Lapse")]
                    currentIndex: root._camera ? root._camera.photoMode : 0
                    onActivated: if (root._camera) root._camera.photoMode = index
                }

                Label {
                    text: qsTr("Photo Interval (seconds)")
                    visible: !!root._camera && root._camera.photoMode === VyrCameraControl.PHOTO_CAPTURE_TIMELAPSE
                }
                Slider {
                    objectName: "cameraPhotoInterval"
                    visible: !!root._camera && root._camera.photoMode === VyrCameraControl.PHOTO_CAPTURE_TIMELAPSE
                    from: 1
                    to: 60
                    stepSize: 1
                    value: root._camera ? root._camera.photoLapse : 1
                    onMoved: if (root._camera) root._camera.photoLapse = value
                }

                Label { text: qsTr("Reset Camera Defaults") }
                Button {
                    objectName: "cameraResetButton"
                    text: qsTr("Reset")
                    onClicked: resetConfirm.open()
                }

                Label {
                    text: qsTr("Storage")
                    visible: !!root._camera && root._camera.storageStatus !== VyrCameraControl.STORAGE_NOT_SUPPORTED
                }
                Button {
                    objectName: "cameraFormatButton"
                    text: qsTr("Format")
                    visible: !!root._camera && root._camera.storageStatus !== VyrCameraControl.STORAGE_NOT_SUPPORTED
                    onClicked: formatConfirm.open()
                }

                ContainerCommandsLayout {
                    id: settingsCommands
                    objectName: "cameraSettingsCommands"
                    Layout.columnSpan: 2
                    controller: root._controller
                    containerName: "settings_container"
                    textColor: settingsDialog.palette.windowText
                    visible: root._buttonsLoaded && !!root._controller.getButtonLayout("settings_container")
                }
            }
        }
    }

    Dialog {
        id: resetConfirm
        objectName: "cameraResetConfirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Reset Camera to Factory Settings")
        standardButtons: Dialog.Yes | Dialog.No
        Label { text: qsTr("Confirm resetting all settings?") }
        onAccepted: if (root._camera) root._camera.resetSettings()
    }

    Dialog {
        id: formatConfirm
        objectName: "cameraFormatConfirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Format Camera Storage")
        standardButtons: Dialog.Yes | Dialog.No
        Label { text: qsTr("Confirm erasing all files?") }
        onAccepted: if (root._camera) root._camera.formatCard()
    }
}
