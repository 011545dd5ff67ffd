import QtQuick 2.15
import QtQuick.Controls 2.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.FlightMap 1.0

// The network video of the fly view: the primary picture fitted by the "videoFit" setting,
// optional grid lines, the thermal picture over it, and "WAITING FOR VIDEO" until frames come.
Item {
    id: root
    clip: true

    readonly property var  _videoManager: Tarvelin.videoManager
    readonly property var  _videoSettings: Tarvelin.settingsManager.videoSettings
    /// The camera whose thermal view the page follows (null: none).
    property var camera: null
    readonly property var  _camera: camera
    readonly property int  _fitMode: _videoSettings.videoFit.rawValue
    readonly property bool _decoding: _videoManager.decoding
    // The video item draws with OpenGL: the software renderer shows no picture (the stream
    // still plays and records).
    readonly property bool _noOpenGL: GraphicsInfo.api === GraphicsInfo.Software
    readonly property real _ar: _videoManager.aspectRatio
    // Thermal modes of a camera: 0 off, 1 blend, 2 full, 3 picture in picture.
    readonly property int  _thermalMode: _camera && _camera.thermalMode !== undefined ? _camera.thermalMode : 0

    Rectangle {
        objectName: "noVideo"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.75)
        visible: !root._decoding
        // Within the area, however small the video window: wrapped, and smaller when even
        // that does not fit.
        Label {
            objectName: "noVideoLabel"
            anchors.centerIn: parent
            width: Math.max(0, parent.width - ScreenTools.defaultFontPixelWidth * 2)
            height: Math.max(0, parent.height - ScreenTools.defaultFontPixelHeight)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            fontSizeMode: Text.Fit
            minimumPointSize: Math.max(1, ScreenTools.smallFontPointSize)
            elide: Text.ElideRight
            text: !root._videoSettings.streamEnabled.rawValue ? qsTr("VIDEO DISABLED")
                  : (root._noOpenGL ? qsTr("VIDEO IS NOT SHOWN WITHOUT OPENGL") : qsTr("WAITING FOR VIDEO"))
            font.bold: true
            font.pointSize: ScreenTools.largeFontPointSize
            color: "white"
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        visible: root._decoding
    }

    Component {
        id: videoBackgroundComponent
        VyrVideoBackground {
            id: videoContent
            objectName: "videoContent"
            receiver: root._videoManager.videoReceiver

            Connections {
                target: root._videoManager
                function onImageFileChanged() {
                    // The name of this grab, whatever the next one is called.
                    var file = root._videoManager.imageFile
                    // No picture shown (no frames, or a renderer that cannot draw video): no
                    // file, rather than a blank one.
                    if (!videoContent.visible) {
                        console.error("Error capturing video frame")
                        return
                    }
                    var started = videoContent.grabToImage(function(result) {
                        if (!result.saveToFile(file)) {
                            console.error("Error capturing video frame")
                        }
                    })
                    if (!started) {
                        console.error("Error capturing video frame")
                    }
                }
            }
            // Grid lines at one and two thirds.
            Repeater {
                model: root._videoSettings.gridLines.rawValue > 0 && !root._videoManager.fullScreen ? 2 : 0
                Rectangle {
                    objectName: "gridLineH"
                    color: Qt.rgba(1, 1, 1, 0.5)
                    height: 1
                    width: parent.width
                    y: parent.height * (index + 1) / 3
                }
            }
            Repeater {
                model: root._videoSettings.gridLines.rawValue > 0 && !root._videoManager.fullScreen ? 2 : 0
                Rectangle {
                    objectName: "gridLineV"
                    color: Qt.rgba(1, 1, 1, 0.5)
                    width: 1
                    height: parent.height
                    x: parent.width * (index + 1) / 3
                }
            }
        }
    }

    Loader {
        id: videoLoader
        objectName: "videoLoader"
        anchors.centerIn: parent
        // 0 fit width, 1 fit height, 2 stretch; an aspect ratio of 0 fills the other side.
        width: root._fitMode === 1 && root._ar !== 0 ? Math.round(root.height * root._ar) : root.width
        height: root._fitMode === 0 && root._ar !== 0 ? Math.round(root.width / root._ar) : root.height
        visible: root._decoding
        sourceComponent: videoBackgroundComponent
    }

    Loader {
        id: thermalLoader
        objectName: "thermalLoader"
        // The item exists from the start, so that the thermal sink finds it when the video
        // starts up; it shows once the camera has a thermal stream.
        visible: root._videoManager.hasThermal && root._thermalMode !== 0
        anchors.centerIn: root._thermalMode === 3 ? undefined : parent
        x: root._thermalMode === 3 ? ScreenTools.margins : 0
        y: root._thermalMode === 3 ? ScreenTools.margins : 0
        height: root._thermalMode === 2 ? root.height
              : (root._thermalMode === 3 ? ScreenTools.defaultFontPixelHeight * 12 : root.height * 0.85)
        width: height * root._videoManager.thermalAspectRatio
        opacity: root._thermalMode === 1 && root._camera && root._camera.thermalOpacity !== undefined ? root._camera.thermalOpacity / 100 : 1.0
        sourceComponent: Component {
            VyrVideoBackground {
                objectName: "thermalVideo"
                receiver: root._videoManager.thermalVideoReceiver
            }
        }
    }
}
