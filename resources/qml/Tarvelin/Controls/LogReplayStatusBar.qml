import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0

// The replay bar: loads a telemetry log and plays it with pause, speed and position.
Rectangle {
    id: bar
    objectName: "logReplayStatusBar"

    signal messageRequested(string title, string text)

    color: Qt.rgba(Tarvelin.globalPalette.window.r, Tarvelin.globalPalette.window.g, Tarvelin.globalPalette.window.b, 0.8)
    radius: 4
    implicitHeight: row.implicitHeight + 12
    implicitWidth: row.implicitWidth + 16

    readonly property var _speeds: [0.1, 0.25, 0.5, 1, 2, 5]
    readonly property alias controller: controller

    LogReplayLinkController { id: controller }

    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 8

        Button {
            objectName: "logReplayLoad"
            text: qsTr("Load Telemetry Log")
            visible: !controller.link
            onClicked: {
                if (Tarvelin.multiVehicleManager.activeVehicle) {
                    bar.messageRequested(qsTr("Log Replay"), qsTr("You must close all connections prior to replaying a log."))
                    return
                }
                fileDialog.open()
            }
        }
        Button {
            objectName: "logReplayPlayPause"
            text: controller.isPlaying ? qsTr("Pause") : qsTr("Play")
            enabled: !!controller.link
            onClicked: controller.isPlaying = !controller.isPlaying
        }
        ComboBox {
            objectName: "logReplaySpeed"
            model: ["0.1", "0.25", "0.5", "1x", "2x", "5x"]
            currentIndex: 3
            onActivated: controller.playbackSpeed = bar._speeds[index]
        }
        Label { text: controller.playheadTime }
        Slider {
            id: positionSlider
            objectName: "logReplayPosition"
            from: 0
            to: 100
            value: controller.percentComplete
            Layout.preferredWidth: 240
            onMoved: controller.percentComplete = value
        }
        Label { text: controller.totalTime }
        Button {
            objectName: "logReplayClose"
            text: qsTr("Close")
            onClicked: {
                var vehicle = Tarvelin.multiVehicleManager.activeVehicle
                if (vehicle) {
                    vehicle.closeVehicle()
                }
                Tarvelin.settingsManager.flyViewSettings.showLogReplayStatusBar.rawValue = false
            }
        }
    }

    VyrFileDialog {
        id: fileDialog
        title: qsTr("Select Telemetery Log")
        folder: Tarvelin.settingsManager.appSettings.telemetrySavePath
        nameFilters: [qsTr("Telemetry Logs (*.%1)").arg(Tarvelin.settingsManager.appSettings.telemetryFileExtension), qsTr("All Files (*)")]
        onAcceptedForLoad: controller.link = Tarvelin.linkManager.startLogReplay(file)
    }
}
