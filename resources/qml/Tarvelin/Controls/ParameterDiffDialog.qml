import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// The differences between a loaded parameter file and the vehicle, to be applied with Ok.
Dialog {
    id: dialog
    VyrPalette { id: vyrPal }
    objectName: "parameterDiffDialog"

    property var controller: null

    readonly property int  _rows: controller ? controller.diffList.count : 0
    readonly property bool _multipleComponents: !!controller && controller.diffMultipleComponents
    readonly property bool _notParameterFile: !!controller && controller.diffNotParameterFile === true

    title: qsTr("Load Parameters")
    modal: true
    // A file that is not a parameter file leaves nothing to confirm or to cancel: the message
    // only informs, and closes.
    standardButtons: _rows > 0 ? (Dialog.Ok | Dialog.Cancel) : _notParameterFile ? Dialog.Close : Dialog.Cancel
    width: Math.min(ScreenTools.defaultFontPixelWidth * 90, parent ? parent.width : 800)
    height: Math.min(ScreenTools.defaultFontPixelHeight * 30, parent ? parent.height : 600)

    onAccepted: if (controller) controller.sendDiff()
    Component.onDestruction: if (controller) controller.clearDiff()

    ColumnLayout {
        anchors.fill: parent
        spacing: ScreenTools.defaultFontPixelHeight / 2

        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            objectName: "diffSummary"
            color: dialog._notParameterFile ? vyrPal.warningText : vyrPal.text
            text: dialog._notParameterFile
                  ? qsTr("This file is not a parameter file: none of its lines holds a vehicle id, component id, name, value and type separated by tabs. Nothing was loaded.")
                  : dialog._rows > 0
                    ? qsTr("The following parameters from the loaded file differ from what is currently set on the Vehicle. Click 'Ok' to update them on the Vehicle.")
                    : qsTr("There are no differences between the file loaded and the current settings on the Vehicle.")
        }
        Label {
            objectName: "diffOtherVehicle"
            Layout.fillWidth: true
            visible: !!dialog.controller && dialog.controller.diffOtherVehicle
            wrapMode: Text.WordWrap
            color: vyrPal.warningText
            text: qsTr("This file was saved from another vehicle.")
        }
        // Up to a hundred lines and a count: a few are shown, the rest scroll.
        ScrollView {
            id: errorsView
            objectName: "diffErrorsView"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(errorsLabel.implicitHeight, ScreenTools.defaultFontPixelHeight * (dialog._rows > 0 ? 6 : 16))
            visible: !!dialog.controller && dialog.controller.diffErrors.length > 0
            clip: true
            contentWidth: availableWidth

            Label {
                id: errorsLabel
                objectName: "diffErrors"
                width: errorsView.availableWidth
                wrapMode: Text.WordWrap
                color: vyrPal.warningText
                text: dialog.controller ? qsTr("These lines were not loaded:") + "\n" + dialog.controller.diffErrors.join("\n") : ""
            }
        }

        RowLayout {
            visible: dialog._rows > 0
            spacing: ScreenTools.defaultFontPixelWidth
            CheckBox {
                id: allCheck
                checked: true
                onClicked: {
                    for (var i = 0; i < dialog._rows; i++) {
                        dialog.controller.diffList.get(i).load = checked
                    }
                }
            }
            Label { Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 8; visible: dialog._multipleComponents; text: qsTr("Comp ID") }
            Label { Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 18; text: qsTr("Name") }
            Label { Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 18; text: qsTr("File") }
            Label { Layout.fillWidth: true; text: qsTr("Vehicle") }
        }

        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: dialog.controller ? dialog.controller.diffList : null
            delegate: RowLayout {
                readonly property var diff: object
                width: ListView.view.width
                spacing: ScreenTools.defaultFontPixelWidth
                CheckBox {
                    checked: diff.load
                    onClicked: diff.load = checked
                }
                Label { Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 8; visible: dialog._multipleComponents; text: diff.componentId }
                Label { Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 18; text: diff.name; elide: Text.ElideRight }
                Label { Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 18; text: diff.fileValue + " " + diff.units; elide: Text.ElideRight }
                Label {
                    Layout.fillWidth: true
                    text: diff.noVehicleValue ? qsTr("N/A") : diff.vehicleValue + " " + diff.units
                    elide: Text.ElideRight
                }
            }
        }
    }
}
