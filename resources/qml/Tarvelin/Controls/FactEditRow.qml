import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// One setting: its description and the control its metadata calls for (a check box for a
// boolean, a combo box for an enumeration, else a text field in the fact's units).
RowLayout {
    id: row

    property var    fact: null
    property string label: fact ? fact.shortDescription : ""
    property bool   secret: false
    /// When above 0: the most characters and UTF-8 bytes the text field takes.
    property int    maximumUtf8Bytes: 0

    // Settings facts carry their visibility; other facts are always shown.
    visible: !!fact && fact.visible !== false
    spacing: 8
    Layout.fillWidth: true

    readonly property bool _isBool: !!fact && fact.typeIsBool
    readonly property bool _isEnum: !!fact && !fact.typeIsBool && fact.enumStrings.length > 0

    Label {
        text: row.label
        visible: !row._isBool
        Layout.preferredWidth: 260
        elide: Text.ElideRight
    }
    FactCheckBox {
        objectName: "factCheckBox"
        fact: row._isBool ? row.fact : null
        visible: row._isBool
        text: row.label
    }
    FactComboBox {
        objectName: "factComboBox"
        fact: row._isEnum ? row.fact : null
        visible: row._isEnum
        Layout.preferredWidth: Math.max(260, fitWidth)
    }
    FactTextField {
        objectName: "factTextField"
        fact: !row._isBool && !row._isEnum ? row.fact : null
        visible: !row._isBool && !row._isEnum
        secret: row.secret
        maximumUtf8Bytes: row.maximumUtf8Bytes
        maximumLength: row.maximumUtf8Bytes > 0 ? row.maximumUtf8Bytes : 32767
        Layout.preferredWidth: 260
    }
    Item { Layout.fillWidth: true }
}
