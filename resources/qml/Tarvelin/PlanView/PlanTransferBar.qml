import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// The plan's transfer and file commands above the item list: upload, download and clear on the
// vehicle with the transfer's progress, and the plan file menu.
Rectangle {
    id: root
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    property var planMasterController: null
    /// Whether the plan is sent to and taken from the vehicle here (the vehicle's row shows).
    property bool vehicleSync: true

    signal uploadRequested()
    signal downloadRequested()
    signal clearVehicleRequested()
    signal openRequested()
    signal saveRequested()
    signal saveAsRequested()
    signal importShapeRequested()
    signal exportKmlRequested()
    signal clearPlanRequested()

    readonly property var  _missionController: planMasterController ? planMasterController.missionController : null
    readonly property bool _offline:           !planMasterController || planMasterController.offline
    readonly property bool _syncInProgress:    !!planMasterController && planMasterController.syncInProgress
    readonly property bool _dirty:             !!planMasterController && planMasterController.dirty
    readonly property real _progress: {
        var pct = _missionController ? _missionController.progressPct : 0
        return isNaN(pct) ? 0 : pct
    }

    implicitHeight: column.implicitHeight + ScreenTools.margins * 2
    color:          vyrPal.windowShadeDark

    ColumnLayout {
        id: column
        anchors.fill:       parent
        anchors.margins:    ScreenTools.margins
        spacing:            ScreenTools.margins / 2

        RowLayout {
            Layout.fillWidth: true

            Button {
                id: fileButton
                objectName: "planFileButton"
                text:       qsTr("File")
                enabled:    !root._syncInProgress
                onClicked:  fileMenu.open()

                Menu {
                    id: fileMenu
                    objectName: "planFileMenu"
                    y: fileButton.height
                    // As wide as its widest entry: the menu's own width cuts the longer texts.
                    width: {
                        var widest = 0
                        for (var i = 0; i < count; i++) {
                            var entry = itemAt(i)
                            if (entry) {
                                widest = Math.max(widest, entry.implicitWidth)
                            }
                        }
                        return Math.max(implicitWidth, widest + leftPadding + rightPadding)
                    }
                    MenuItem { objectName: "planOpen";          text: qsTr("Open...");                  onTriggered: root.openRequested() }
                    MenuItem { objectName: "planSave";          text: qsTr("Save");                     onTriggered: root.saveRequested() }
                    MenuItem { objectName: "planSaveAs";        text: qsTr("Save As...");               onTriggered: root.saveAsRequested() }
                    MenuSeparator { }
                    MenuItem { objectName: "planImportShape";   text: qsTr("Import KML/SHP...");        onTriggered: root.importShapeRequested() }
                    MenuItem { objectName: "planExportKml";     text: qsTr("Save Mission Waypoints As KML..."); onTriggered: root.exportKmlRequested() }
                    MenuSeparator { }
                    MenuItem { objectName: "planClear";         text: qsTr("Clear");                    onTriggered: root.clearPlanRequested() }
                }
            }

            Label {
                objectName:         "planStatusText"
                Layout.fillWidth:   true
                elide:              Text.ElideRight
                color:              root._dirty && !root._offline ? vyrPal.colorOrange : vyrPal.text
                text: {
                    if (root._syncInProgress) {
                        return qsTr("Transfer in progress...")
                    }
                    var file = root.planMasterController ? root.planMasterController.currentPlanFile : ""
                    var name = file === "" ? qsTr("Untitled plan") : file.substring(file.lastIndexOf("/") + 1)
                    if (root._offline) {
                        return name + (root._dirty ? qsTr(" (unsaved changes)") : "")
                    }
                    return name + (root._dirty ? qsTr(" - not uploaded") : qsTr(" - on the vehicle"))
                }
            }
        }

        // The vehicle's side: one row of equal buttons.
        RowLayout {
            objectName: "planVehicleTransferRow"
            Layout.fillWidth: true
            visible: root.vehicleSync

            Button {
                objectName: "planUploadButton"
                Layout.fillWidth: true
                text:       qsTr("Upload")
                enabled:    !root._offline && !root._syncInProgress
                highlighted: root._dirty && !root._offline
                onClicked:  root.uploadRequested()
            }
            Button {
                objectName: "planDownloadButton"
                Layout.fillWidth: true
                text:       qsTr("Download")
                enabled:    !root._offline && !root._syncInProgress
                onClicked:  root.downloadRequested()
            }
            Button {
                objectName: "planClearVehicleButton"
                Layout.fillWidth: true
                text:       qsTr("Clear Vehicle")
                enabled:    !root._offline && !root._syncInProgress
                onClicked:  root.clearVehicleRequested()
            }
        }

        ProgressBar {
            objectName:         "planTransferProgress"
            Layout.fillWidth:   true
            from:               0
            to:                 1
            value:              root._progress
            visible:            root._syncInProgress || (root._progress > 0 && root._progress < 1)
        }
    }
}
