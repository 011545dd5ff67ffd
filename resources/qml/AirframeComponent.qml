import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// PX4 airframe selection: one tile per airframe group with a choice of its airframes. Choosing
// only sets the controller's autostart id; "Apply and Restart" writes it and reboots the vehicle.
SetupPage {
    id: airframePage
    VyrPalette { id: vyrPal; colorGroupEnabled: airframePage.enabled }
    pageComponent: pageComponent

    AirframeComponentController { id: controller }

    readonly property var _autostart: controller.getParameterFact(-1, "SYS_AUTOSTART", false)
    property string _selectedGroup: controller.currentAirframeType

    Dialog {
        id: applyDialog
        objectName: "applyAirframeDialog"
        title: qsTr("Apply and Restart")
        modal: true
        anchors.centerIn: parent
        standardButtons: Dialog.Apply | Dialog.Cancel
        onApplied: { controller.changeAutostart(); close() }
        Label {
            width: ScreenTools.defaultFontPixelWidth * 50
            wrapMode: Text.WordWrap
            text: qsTr("Clicking 'Apply' will save the changes you have made to your airframe configuration.") + " "
                  + qsTr("All vehicle parameters other than Radio Calibration will be reset.") + " "
                  + qsTr("Your vehicle will also be restarted in order to complete the process.")
        }
    }

    Component {
        id: pageComponent

        ColumnLayout {
            width: airframePage.width
            spacing: ScreenTools.defaultFontPixelHeight

            ColumnLayout {
                visible: controller.showCustomConfigPanel
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: qsTr("Your vehicle is using a custom airframe configuration. ")
                          + qsTr("This configuration can only be modified through the Parameter Editor.") + "\n\n"
                          + qsTr("If you want to reset your airframe configuration and select a standard configuration, click 'Reset' below.")
                }
                Button {
                    text: qsTr("Reset")
                    enabled: !!airframePage._autostart
                    onClicked: airframePage._autostart.value = 0
                }
            }

            ColumnLayout {
                visible: !controller.showCustomConfigPanel
                Layout.fillWidth: true
                spacing: ScreenTools.defaultFontPixelHeight

                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: (controller.currentVehicleName !== "" ? qsTr("You've connected a %1.").arg(controller.currentVehicleName)
                                                                  : qsTr("Airframe is not set.")) + " "
                              + qsTr("To change this configuration, select the desired airframe below then click 'Apply and Restart'.")
                    }
                    Button {
                        objectName: "applyAndRestart"
                        text: qsTr("Apply and Restart")
                        enabled: !controller.applying
                        onClicked: applyDialog.open()
                    }
                }

                Flow {
                    Layout.fillWidth: true
                    spacing: ScreenTools.defaultFontPixelWidth

                    Repeater {
                        model: controller.airframeTypes

                        Rectangle {
                            id: tile
                            objectName: "airframeTile_" + modelData.name
                            readonly property var  group: modelData
                            readonly property bool selected: airframePage._selectedGroup === group.name

                            width: ScreenTools.defaultFontPixelWidth * 28
                            height: tileColumn.implicitHeight + ScreenTools.defaultFontPixelHeight
                            radius: 4
                            color: selected ? vyrPal.buttonHighlight : vyrPal.windowShade

                            function choose(index) {
                                if (index < 0 || index >= group.airframes.length) {
                                    return
                                }
                                airframePage._selectedGroup = group.name
                                controller.autostartId = group.airframes[index].autostartId
                            }

                            MouseArea {
                                anchors.fill: parent
                                onClicked: tile.choose(airframeCombo.currentIndex)
                            }

                            ColumnLayout {
                                id: tileColumn
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.margins: ScreenTools.defaultFontPixelHeight / 2

                                Label { text: tile.group.name; font.bold: true; color: tile.selected ? vyrPal.buttonHighlightText : vyrPal.text }
                                Image {
                                    Layout.alignment: Qt.AlignHCenter
                                    Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 18
                                    Layout.preferredHeight: Layout.preferredWidth
                                    fillMode: Image.PreserveAspectFit
                                    sourceSize.width: width
                                    source: tile.group.imageResource
                                }
                                ComboBox {
                                    id: airframeCombo
                                    objectName: "airframeCombo"
                                    Layout.fillWidth: true
                                    model: tile.group.airframes
                                    textRole: "text"
                                    currentIndex: tile.group.name === controller.currentAirframeType ? controller.currentVehicleIndex : 0
                                    onActivated: tile.choose(index)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
