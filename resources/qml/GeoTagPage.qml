import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// Pairs the photos of a survey flight with the camera captures of its flight log and writes
// "GeoTags.csv" and, optionally, copies of the photos with GPS tags.
Item {
    id: geoTagPage
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    property alias controller: geoController

    GeoTagController { id: geoController }

    Rectangle { anchors.fill: parent; color: vyrPal.window }

    GridLayout {
        id: grid
        anchors.fill: parent
        anchors.margins: 16
        columns: 2
        columnSpacing: 16
        rowSpacing: 12

        Label {
            Layout.columnSpan: 2
            text: qsTr("GeoTag Images")
            font.bold: true
            color: vyrPal.text
        }

        Button {
            objectName: "selectLogButton"
            Layout.fillWidth: true
            text: qsTr("Select log file")
            enabled: !geoController.inProgress
            onClicked: logFileDialog.open()
        }
        ColumnLayout {
            Label { objectName: "logFileLabel"; text: geoController.logFile; color: vyrPal.text; elide: Text.ElideMiddle; Layout.fillWidth: true }
            Label { objectName: "geoTagCountLabel"; text: qsTr("Count:   %1").arg(geoController.geoTagCount); color: vyrPal.text }
            Label { text: qsTr("Start Time:   %1").arg(geoController.geoTagTimeStart); color: vyrPal.text }
            Label { text: qsTr("End Time:  %1").arg(geoController.geoTagTimeEnd); color: vyrPal.text }
        }

        Button {
            objectName: "selectImagesButton"
            Layout.fillWidth: true
            text: qsTr("Select image directory")
            enabled: !geoController.inProgress
            onClicked: imageDirDialog.open()
        }
        ColumnLayout {
            Label { objectName: "imageDirectoryLabel"; text: geoController.imageDirectory; color: vyrPal.text; elide: Text.ElideMiddle; Layout.fillWidth: true }
            Label { objectName: "imageCountLabel"; text: qsTr("Count:   %1").arg(geoController.imageCount); color: vyrPal.text }
            Label { text: qsTr("Start Time:   %1").arg(geoController.imageModifiedTimeStart); color: vyrPal.text }
            Label { text: qsTr("End Time:   %1").arg(geoController.imageModifiedTimeEnd); color: vyrPal.text }
        }

        Button {
            objectName: "selectSaveButton"
            Layout.fillWidth: true
            text: qsTr("(Optional) Select save directory")
            enabled: !geoController.inProgress
            onClicked: saveDirDialog.open()
        }
        Label {
            objectName: "saveDirectoryLabel"
            Layout.fillWidth: true
            elide: Text.ElideMiddle
            color: vyrPal.text
            text: geoController.saveDirectory !== "" ? geoController.saveDirectory
                : (geoController.imageDirectory !== "" ? geoController.imageDirectory + "/TAGGED"
                                                      : qsTr("/TAGGED folder in your image folder"))
        }

        CheckBox {
            id: tagImagesCheck
            objectName: "tagImagesCheck"
            Layout.columnSpan: 2
            text: qsTr("  Create Tagged Images")
            checked: true
            enabled: !geoController.inProgress
            contentItem: Text {
                leftPadding: tagImagesCheck.indicator.width + tagImagesCheck.spacing
                verticalAlignment: Text.AlignVCenter
                text: tagImagesCheck.text
                font: tagImagesCheck.font
                color: vyrPal.text
                opacity: tagImagesCheck.enabled ? 1 : 0.5
            }
        }

        Button {
            objectName: "startButton"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            text: geoController.inProgress ? qsTr("Cancel Operation") : qsTr("Create CSV File")
            enabled: (geoController.imageCount > 0 && geoController.imageCount === geoController.geoTagCount) || geoController.inProgress
            onClicked: {
                if (geoController.inProgress) {
                    geoController.cancelTagging()
                } else {
                    geoController.startCSVCreationAndTagging(tagImagesCheck.checked)
                }
            }
        }

        ProgressBar {
            id: progressBar
            objectName: "progressBar"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            from: 0
            to: 100
            value: geoController.progress
            background: Rectangle {
                implicitHeight: 8
                radius: 3
                color: vyrPal.windowShade
            }
            contentItem: Item {
                implicitHeight: 8
                Rectangle {
                    width: progressBar.visualPosition * parent.width
                    height: parent.height
                    radius: 3
                    color: vyrPal.colorGreen
                }
            }
        }

        Label {
            objectName: "errorLabel"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            color: vyrPal.colorRed
            text: geoController.errorMessage
        }

        Item { Layout.columnSpan: 2; Layout.fillHeight: true }
    }

    VyrFileDialog {
        id: logFileDialog
        title: qsTr("Select log file")
        nameFilters: [qsTr("ULog file (*.ulg)"), qsTr("PX4 log file (*.px4log)"), qsTr("All Files (*)")]
        onAcceptedForLoad: {
            geoController.logFile = file
            geoController.processGeoTagFile()
        }
    }
    VyrFileDialog {
        id: imageDirDialog
        title: qsTr("Select image directory")
        selectFolder: true
        onAcceptedForLoad: {
            geoController.imageDirectory = file
            geoController.processImageFile()
        }
    }
    VyrFileDialog {
        id: saveDirDialog
        title: qsTr("(Optional) Select save directory")
        selectFolder: true
        onAcceptedForLoad: geoController.saveDirectory = file
    }
}
