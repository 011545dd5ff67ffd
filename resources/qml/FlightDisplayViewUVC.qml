import QtQuick 2.15
import QtMultimedia 5.15

import Tarvelin 1.0

// A USB camera picked as the video source, shown through Qt Multimedia; the camera is made
// only when the system lists one.
Rectangle {
    id: uvcRoot
    objectName: "videoUVC"
    color: "black"

    Loader {
        anchors.fill: parent
        active: Tarvelin.videoManager.uvcEnabled
        sourceComponent: Item {
            id: uvcItem

            function _adjustAspectRatio() {
                if (uvcCamera.viewfinder.resolution.width > 0 && uvcCamera.viewfinder.resolution.height > 0) {
                    var ratio = uvcCamera.viewfinder.resolution.width / uvcCamera.viewfinder.resolution.height
                    uvcVideo.width = Math.min(uvcItem.width, uvcItem.height * ratio)
                    uvcVideo.height = uvcVideo.width / ratio
                }
            }

            Camera {
                id: uvcCamera
                deviceId: Tarvelin.videoManager.videoSourceID
                captureMode: Camera.CaptureViewfinder
                onDeviceIdChanged: uvcItem._adjustAspectRatio()
                onCameraStateChanged: {
                    if (cameraState === Camera.ActiveState) {
                        uvcItem._adjustAspectRatio()
                    }
                }
            }
            onVisibleChanged: visible ? uvcCamera.start() : uvcCamera.stop()
            Component.onCompleted: if (visible) uvcCamera.start()

            VideoOutput {
                id: uvcVideo
                anchors.centerIn: parent
                width: parent.width
                height: parent.height
                source: uvcCamera
                fillMode: VideoOutput.PreserveAspectCrop
            }
        }
    }
}
