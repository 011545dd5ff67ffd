import QtQuick 2.15
import QtQuick.Controls 2.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.FlightDisplay 1.0

// The video area of the fly view: the network stream, a USB camera or a dark area; a double
// click toggles full screen in the full-window state; a click asks the camera to track; a
// pinch steps the camera's zoom.
Item {
    id: root
    objectName: "flyViewVideo"
    visible: _videoManager.hasVideo

    // Whether the video fills the window (false: a small picture-in-picture window).
    property bool fullWindow: false

    readonly property var _videoManager: Tarvelin.videoManager
    readonly property var _activeVehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var _cameraManager: _activeVehicle ? _activeVehicle.cameraManager : null
    /// The camera that tracks a clicked point and zooms on a pinch: the current camera of the
    /// active vehicle.
    property var camera: _cameraManager && _cameraManager.currentCameraInstance ? _cameraManager.currentCameraInstance : null
    readonly property var _camera: camera

    // Switching between the window states restarts the stream once the item settled.
    onFullWindowChanged: {
        _videoManager.stopVideo()
        restartTimer.start()
        if (!fullWindow) {
            _videoManager.fullScreen = false
        }
    }
    Timer {
        id: restartTimer
        interval: 2000
        repeat: false
        onTriggered: root._videoManager.startVideo()
    }

    FlightDisplayViewVideo {
        objectName: "gstreamerVideo"
        anchors.fill: parent
        camera: root.camera
        visible: root._videoManager.isGStreamer
    }
    Loader {
        anchors.fill: parent
        active: !root._videoManager.isGStreamer
        source: root._videoManager.uvcEnabled ? "qrc:/qml/FlightDisplayViewUVC.qml" : "qrc:/qml/FlightDisplayViewDummy.qml"
    }

    ObstacleDistanceOverlay {
        objectName: "obstacleDistanceVideoOverlay"
        anchors.fill: parent
        vehicle: root._activeVehicle
    }

    Label {
        id: exitLabel
        objectName: "exitFullScreenLabel"
        anchors.centerIn: parent
        text: qsTr("Double-click to exit full screen")
        color: "white"
        font.pointSize: ScreenTools.largeFontPointSize
        visible: root._videoManager.fullScreen && videoMouse.containsMouse
        opacity: visible ? 1 : 0
        onVisibleChanged: if (visible) fadeOut.restart()
        NumberAnimation on opacity { id: fadeOut; from: 1; to: 0; duration: 10000; running: false }
    }

    // A pinch steps the camera's zoom; the mouse area inside it takes clicks and double clicks
    // (a pinch area over or under a mouse area would lose the touch points to it).
    PinchArea {
        id: pinchArea
        objectName: "videoPinchArea"
        anchors.fill: parent
        onPinchFinished: {
            if (!root._camera || !root._camera.hasZoom) {
                return
            }
            var scale = pinch.scale
            var step = scale < 1 ? Math.round(scale * -10) : Math.round(scale)
            if (step !== 0) {
                root._camera.stepZoom(step)
            }
        }

        MouseArea {
            id: videoMouse
            anchors.fill: parent
            hoverEnabled: true
            enabled: root.fullWindow
            onDoubleClicked: root._videoManager.fullScreen = !root._videoManager.fullScreen
            onClicked: {
                if (!root._camera || !root._camera.paramComplete) {
                    console.log("CAM_TRACK _mavlinkCamera not fund - connect to vehicle and wait for camera info message")
                    return
                }
                // A 16:9 picture as high as the item, centred.
                var pictureWidth = height * 16 / 9
                var left = (width - pictureWidth) / 2
                var x = Math.min(Math.max(mouse.x - left, 16), pictureWidth - 16)
                root._camera.trackOnPosition(x / pictureWidth * 1280, mouse.y / height * 720)
                console.log("CAM_TRACK _mavlinkCamera found and command sent for tracking")
            }
        }
    }
}
