import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A titled panel with one editing row per named setting of a settings group. Settings that
// the group hides (their metadata made them invisible) are left out; so is the whole panel
// when the group itself is hidden.
ColumnLayout {
    id: panel

    property string title
    property var    settingsGroup: null
    property var    factNames: []
    /// The most UTF-8 bytes a text setting may take, by setting name, for settings sent in a
    /// fixed-size field: the field refuses what the message could not carry.
    property var    maximumUtf8Bytes: ({})

    visible: !!settingsGroup && settingsGroup.visible
    spacing: 4
    Layout.fillWidth: true

    SectionHeader { text: panel.title }

    Repeater {
        model: panel.visible ? panel.factNames : []
        delegate: FactEditRow {
            objectName: "setting_" + modelData
            fact: panel.settingsGroup ? panel.settingsGroup[modelData] : null
            maximumUtf8Bytes: panel.maximumUtf8Bytes[modelData] || 0
        }
    }
}
