import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The comm links: the saved link configurations, with adding, editing, connecting,
// disconnecting and deleting. Editing works on a copy that replaces the original only on OK.
Item {
    id: page

    signal messageRequested(string title, string text)

    readonly property var _linkManager: Tarvelin.linkManager
    property var _selected: null

    // The configuration being edited (a copy, or a new unlisted one) and its original.
    property var _editConfig: null
    property var _originalConfig: null

    function _startAdd() {
        var type = _linkManager.serialPorts.length > 0 ? 0 : 1
        _originalConfig = null
        _editConfig = _linkManager.createConfiguration(type, "")
        editor.open()
    }

    function _startEdit(config) {
        _originalConfig = config
        _editConfig = _linkManager.startConfigurationEditing(config)
        editor.open()
    }

    function _changeType(type) {
        if (!_editConfig || _editConfig.linkType === type) {
            return
        }
        var name = nameField.text
        _linkManager.cancelConfigurationEditing(_editConfig)
        _editConfig = _linkManager.createConfiguration(type, name)
    }

    function _finishEdit(accepted) {
        var config = _editConfig
        _editConfig = null
        if (!config) {
            return
        }
        if (!accepted) {
            _linkManager.cancelConfigurationEditing(config)
            return
        }
        config.name = nameField.text
        config.autoConnect = autoConnectBox.checked
        config.highLatency = highLatencyBox.checked
        if (_originalConfig) {
            _linkManager.endConfigurationEditing(_originalConfig, config)
        } else {
            config.dynamic = false
            _linkManager.endCreateConfiguration(config)
        }
        _originalConfig = null
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        ListView {
            id: configList
            objectName: "linkConfigurationList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: page._linkManager.linkConfigurations
            delegate: Button {
                width: configList.width
                text: object.name + (object.link ? "  (" + qsTr("Connected") + ")" : "")
                visible: !object.dynamic
                height: visible ? implicitHeight : 0
                checkable: true
                checked: page._selected === object
                onClicked: page._selected = object
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "linkDelete"
                text: qsTr("Delete")
                enabled: !!page._selected && !page._selected.link
                onClicked: deleteDialog.open()
            }
            Button {
                objectName: "linkEdit"
                text: qsTr("Edit")
                enabled: !!page._selected && !page._selected.link
                onClicked: page._startEdit(page._selected)
            }
            Button {
                objectName: "linkAdd"
                text: qsTr("Add")
                onClicked: page._startAdd()
            }
            Button {
                objectName: "linkConnect"
                text: qsTr("Connect")
                enabled: !!page._selected && !page._selected.link
                onClicked: page._linkManager.createConnectedLink(page._selected)
            }
            Button {
                objectName: "linkDisconnect"
                text: qsTr("Disconnect")
                enabled: !!page._selected && !!page._selected.link
                onClicked: page._selected.link.disconnect()
            }
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "linkDeleteDialog"
        anchors.centerIn: parent
        width: Math.min(page.width, 480)
        modal: true
        title: qsTr("Remove Link Configuration")
        standardButtons: Dialog.Yes | Dialog.No
        Label {
            width: deleteDialog.availableWidth
            wrapMode: Text.WordWrap
            text: page._selected ? qsTr("Remove %1. Is this really what you want?").arg(page._selected.name) : "" }
        onAccepted: {
            page._linkManager.removeConfiguration(page._selected)
            page._selected = null
        }
    }

    Dialog {
        id: editor
        objectName: "linkEditor"
        anchors.centerIn: parent
        width: Math.min(page.width, 640)
        height: Math.min(page.height, 560)
        modal: true
        closePolicy: Popup.NoAutoClose
        title: page._originalConfig ? qsTr("Edit Link Configuration Settings") : qsTr("Create New Link Configuration")
        standardButtons: Dialog.Ok | Dialog.Cancel

        onAboutToShow: {
            nameField.text = page._editConfig ? page._editConfig.name : ""
            autoConnectBox.checked = page._editConfig ? page._editConfig.autoConnect : false
            highLatencyBox.checked = page._editConfig ? page._editConfig.highLatency : false
        }
        onAccepted: {
            if (typeLoader.item && typeLoader.item.saveSettings) {
                typeLoader.item.saveSettings()
            }
            page._finishEdit(true)
        }
        onRejected: page._finishEdit(false)

        Flickable {
            anchors.fill: parent
            clip: true
            contentHeight: editorColumn.implicitHeight

            ColumnLayout {
                id: editorColumn
                width: parent.width
                spacing: 6

                GridLayout {
                    columns: 2
                    Label { text: qsTr("Name:") }
                    TextField {
                        id: nameField
                        objectName: "linkNameField"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Enter name")
                        selectByMouse: true
                    }
                    Label { text: qsTr("Type:") }
                    ComboBox {
                        objectName: "linkTypeCombo"
                        enabled: !page._originalConfig
                        model: page._linkManager.linkTypeStrings
                        currentIndex: page._editConfig ? page._editConfig.linkType : 0
                        onActivated: page._changeType(index)
                    }
                }
                CheckBox { id: autoConnectBox; text: qsTr("Automatically Connect on Start") }
                CheckBox { id: highLatencyBox; text: qsTr("High Latency") }

                SectionHeader { text: page._editConfig ? page._editConfig.settingsTitle : "" }
                Loader {
                    id: typeLoader
                    Layout.fillWidth: true
                    active: editor.visible && !!page._editConfig
                    source: page._editConfig ? "qrc:/qml/" + page._editConfig.settingsURL : ""
                    onLoaded: item.subEditConfig = Qt.binding(function() { return page._editConfig })
                }
            }
        }
    }
}
