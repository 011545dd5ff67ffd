import QtQuick 2.15
import QtQuick.Controls 2.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Starts and stops a local recording of the stream shown (the file and its telemetry subtitle
// file go to the video folder of the save path); shows how long the recording runs. Shown
// while the video streams, when the "showRecControl" setting asks for it.
Row {
    id: root
    spacing: ScreenTools.margins / 2
    visible: wanted

    /// Whether the setting asks for the control and there is a stream to record (or a
    /// recording to stop).
    readonly property bool wanted: !!_videoSettings.showRecControl.rawValue && (_videoManager.streaming || _videoManager.recording)

    readonly property var _videoManager: Tarvelin.videoManager
    readonly property var _videoSettings: Tarvelin.settingsManager.videoSettings
    readonly property bool recording: _videoManager.recording
    /// Seconds since the recording started, 0 while none runs.
    property int elapsedSeconds: 0
    property double _startedAt: 0

    function _format(seconds) {
        var h = Math.floor(seconds / 3600)
        var m = Math.floor(seconds / 60) % 60
        var s = seconds % 60
        return (h > 0 ? h + ":" : "") + (m < 10 ? "0" : "") + m + ":" + (s < 10 ? "0" : "") + s
    }

    onRecordingChanged: {
        _startedAt = recording ? Date.now() : 0
        elapsedSeconds = 0
    }
    Timer {
        interval: 500
        repeat: true
        running: root.recording
        onTriggered: root.elapsedSeconds = Math.floor((Date.now() - root._startedAt) / 1000)
    }

    Button {
        id: recordButton
        objectName: "videoRecordButton"
        implicitHeight: ScreenTools.defaultFontPixelHeight * 2
        implicitWidth: implicitHeight
        // A round red mark to record, a white square with a red edge to stop.
        contentItem: Item {
            Rectangle {
                anchors.centerIn: parent
                width: Math.min(parent.width, parent.height) * (root.recording ? 0.8 : 0.9)
                height: width
                radius: root.recording ? 2 : width / 2
                color: root.recording ? "white" : "red"
                border.width: root.recording ? 2 : 0
                border.color: "red"
            }
        }
        ToolTip.visible: hovered
        ToolTip.text: root.recording ? qsTr("Stop recording") : qsTr("Record video")
        onClicked: {
            if (root.recording) {
                root._videoManager.stopRecording()
            } else {
                root._videoManager.startRecording()
            }
        }
    }
    Label {
        objectName: "videoRecordElapsed"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.recording
        text: root._format(root.elapsedSeconds)
        color: "white"
        style: Text.Outline
        styleColor: "black"
        font.bold: true
    }
}
