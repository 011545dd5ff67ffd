import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.Palette 1.0

// One row of the mission item list: the item's number and command, a delete button, and while
// the item is current its editor (the QML file the item names).
Rectangle {
    id: root
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    property var    missionItem:        null    // VisualMissionItem
    property var    missionController:  null
    property var    map:                null
    property int    visualIndex:        -1

    signal selectRequested()
    signal removeRequested()
    /// The operator asks for another command for this (simple) item; source is the button.
    signal commandChangeRequested(var source)
    signal messageRequested(string title, string text)

    readonly property bool _current:    !!missionItem && missionItem.isCurrentItem
    readonly property bool _isSettings: visualIndex === 0
    // The editor is made once the row has its width, with its item from the start: editors lay
    // out their wrapped texts once.
    readonly property bool _showEditor: _current && width > 0
    // A simple item shows its command as a choice and offers all of its values; a takeoff keeps
    // its command (it places the launch point), and an item in its wizard shows only that.
    readonly property bool _simpleFrame:    _current && !_isSettings && missionItem.isSimpleItem && !missionItem.wizardMode
    readonly property bool _commandChangeable: _simpleFrame && !missionItem.isTakeoffItem

    // Back to the friendly view only while the item's values can be shown there.
    function _setRawEdit(rawEdit) {
        if (!rawEdit && !missionItem.friendlyEditAllowed) {
            messageRequested(qsTr("Mission Edit"), qsTr("You have made changes to the mission item which cannot be shown in Simple Mode"))
        } else {
            missionItem.rawEdit = rawEdit
        }
    }

    function _updateEditor() {
        if (_showEditor && missionItem.editorQml !== "") {
            editorLoader.setSource(missionItem.editorQml, { "missionItem": missionItem })
        } else {
            editorLoader.source = ""
        }
    }
    on_ShowEditorChanged: _updateEditor()
    Component.onCompleted: _updateEditor()

    height:         column.height
    color:          _current ? vyrPal.windowShade : vyrPal.windowShadeDark
    border.color:   _current ? vyrPal.buttonHighlight : "transparent"
    border.width:   1

    Column {
        id: column
        width: root.width

        Item {
            id: header
            objectName: "missionItemHeader"
            width:  parent.width
            height: ScreenTools.defaultFontPixelHeight * 2

            MouseArea {
                anchors.fill: parent
                onClicked: root.selectRequested()
            }

            RowLayout {
                anchors.fill:           parent
                anchors.leftMargin:     ScreenTools.margins
                anchors.rightMargin:    ScreenTools.margins
                spacing:                ScreenTools.margins

                Rectangle {
                    Layout.preferredWidth:  ScreenTools.defaultFontPixelHeight * 1.5
                    Layout.preferredHeight: Layout.preferredWidth
                    radius:                 width / 2
                    color:                  root._current ? vyrPal.buttonHighlight : VyrColors.missionItem
                    Label {
                        anchors.centerIn:   parent
                        color:              vyrPal.text
                        font.bold:          true
                        text:               root._isSettings ? qsTr("L")
                                                             : (root.missionItem ? String(root.missionItem.sequenceNumber) : "")
                    }
                }
                Label {
                    objectName:         "missionItemTitle"
                    Layout.fillWidth:   true
                    elide:              Text.ElideRight
                    text:               root._isSettings ? qsTr("Mission Start")
                                                         : (root.missionItem ? root.missionItem.commandName : "")
                }
                ToolButton {
                    objectName: "missionItemDelete"
                    visible:    !root._isSettings
                    text:       "\u2715"
                    onClicked:  root.removeRequested()
                }
            }
        }

        // The simple item's frame: its command, and all of its values at once.
        RowLayout {
            objectName:         "simpleItemFrame"
            x:                  ScreenTools.margins
            width:              parent.width - ScreenTools.margins * 2
            visible:            root._simpleFrame
            spacing:            ScreenTools.margins

            Button {
                id:                 commandButton
                objectName:         "commandPickerButton"
                Layout.fillWidth:   true
                visible:            root._commandChangeable
                text:               (root.missionItem ? root.missionItem.commandName : "") + "  \u25BE"
                ToolTip.visible:    hovered
                ToolTip.text:       qsTr("Change the command of this item")
                onClicked:          root.commandChangeRequested(commandButton)
            }
            Item { Layout.fillWidth: true; visible: !root._commandChangeable }
            Switch {
                id:             rawEditSwitch
                objectName:     "rawEditSwitch"
                text:           qsTr("Show all values")
                checked:        root._simpleFrame && root.missionItem.rawEdit
                onToggled: {
                    root._setRawEdit(checked)
                    checked = Qt.binding(function() { return root._simpleFrame && root.missionItem.rawEdit })
                }
            }
        }

        // The row is as high as the editor it shows: a loader keeps the size of an item it has
        // let go, so the height comes from the item itself.
        Item {
            width:  parent.width
            height: editorLoader.item ? editorLoader.item.height : 0

            Loader {
                id: editorLoader
                objectName: "missionItemEditorLoader"
                width:  parent.width
            }
        }
    }
}
