import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The flight description Remote ID broadcasts: the custom text, limited to what the broadcast's
// 23-byte field holds, or one of the offered descriptions, which are edited one per line.
ColumnLayout {
    id: root

    property var remoteIdSettings: null

    // The description field of OPEN_DRONE_ID_SELF_ID.
    readonly property int _descriptionBytes: 23

    function _showStoredOptions() {
        optionsArea.text = Qt.binding(function() {
            return root.remoteIdSettings ? root.remoteIdSettings.flightDescriptionOptionsStr : ""
        })
    }

    visible: !!remoteIdSettings && remoteIdSettings.visible
    spacing: 4
    Layout.fillWidth: true

    RowLayout {
        objectName: "setting_customDescription"
        readonly property var fact: root.remoteIdSettings ? root.remoteIdSettings.customDescription : null
        visible: !!fact && fact.visible !== false
        spacing: 8
        Layout.fillWidth: true
        Label {
            text: parent.fact ? parent.fact.shortDescription : ""
            Layout.preferredWidth: 260
            elide: Text.ElideRight
        }
        FactTextField {
            objectName: "factTextField"
            fact: parent.fact
            // At most 23 characters, and no more than the broadcast sends: a character beyond
            // one byte in UTF-8 takes more of the field.
            maximumLength: root._descriptionBytes
            maximumUtf8Bytes: root._descriptionBytes
            Layout.preferredWidth: 260
        }
        Label {
            objectName: "customDescriptionRoom"
            text: qsTr("%1 characters at most; accented letters and other scripts count as two or more").arg(root._descriptionBytes)
            color: Tarvelin.globalPalette.colorGrey
        }
        Item { Layout.fillWidth: true }
    }

    FactEditRow {
        objectName: "setting_seletedDescriptionFromOptions"
        fact: root.remoteIdSettings ? root.remoteIdSettings.seletedDescriptionFromOptions : null
    }
    FactEditRow {
        objectName: "setting_descriptionType"
        fact: root.remoteIdSettings ? root.remoteIdSettings.descriptionType : null
    }

    RowLayout {
        objectName: "setting_flightDescriptionOptions"
        readonly property var fact: root.remoteIdSettings ? root.remoteIdSettings.flightDescriptionOptions : null
        visible: !!fact && fact.visible !== false
        spacing: 8
        Layout.fillWidth: true

        Label {
            text: parent.fact ? parent.fact.shortDescription : ""
            Layout.preferredWidth: 260
            Layout.alignment: Qt.AlignTop
            elide: Text.ElideRight
        }
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: false
            Layout.preferredWidth: 400
            TextArea {
                id: optionsArea
                objectName: "flightDescriptionOptionsArea"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(implicitHeight, 90)
                selectByMouse: true
                wrapMode: TextEdit.NoWrap
                placeholderText: qsTr("One description per line, %1 bytes at most").arg(root._descriptionBytes)
                text: root.remoteIdSettings ? root.remoteIdSettings.flightDescriptionOptionsStr : ""
                background: Rectangle {
                    color: optionsArea.palette.base
                    border.color: optionsArea.activeFocus ? optionsArea.palette.highlight : optionsArea.palette.mid
                    border.width: 1
                }
                onTextChanged: optionsError.text = ""
            }
            RowLayout {
                spacing: 8
                readonly property bool edited: !!root.remoteIdSettings
                                               && optionsArea.text !== root.remoteIdSettings.flightDescriptionOptionsStr
                Button {
                    objectName: "saveFlightDescriptionOptionsButton"
                    text: qsTr("Save Options")
                    enabled: parent.edited
                    onClicked: {
                        var typed = optionsArea.text
                        var saved = root.remoteIdSettings.saveFlightDescriptionOptionsStr(typed)
                        // Either way the editor shows the stored options again.
                        root._showStoredOptions()
                        if (!saved) {
                            optionsError.text = qsTr("Not saved: %1. The options stay as they were.")
                                                    .arg(root.remoteIdSettings.flightDescriptionOptionsRefusal(typed))
                        }
                    }
                }
                Button {
                    objectName: "revertFlightDescriptionOptionsButton"
                    text: qsTr("Revert")
                    enabled: parent.edited
                    onClicked: root._showStoredOptions()
                }
            }
            Label {
                id: optionsError
                objectName: "flightDescriptionOptionsError"
                visible: text !== ""
                color: Tarvelin.globalPalette.warningText
            }
        }
        Item { Layout.fillWidth: true }
    }
}
