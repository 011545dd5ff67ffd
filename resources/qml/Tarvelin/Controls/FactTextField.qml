import QtQuick 2.15
import QtQuick.Controls 2.15
import Tarvelin 1.0

// Edits a fact as text in its cooked units; the value is validated against the fact's
// metadata and written when editing finishes. A refused value shows the reason.
TextField {
    id: control

    property var  fact: null
    property bool showUnits: true
    /// Tokens and passwords: the text is never shown in the clear.
    property bool secret: false
    property string validationError: ""

    readonly property string _unitsText: fact && showUnits && fact.units ? " " + fact.units : ""

    text: fact ? fact.valueString : ""
    enabled: !!fact && !fact.readOnly
    selectByMouse: true
    echoMode: secret ? TextInput.Password : TextInput.Normal
    rightPadding: unitsLabel.width + 8
    color: validationError === "" ? palette.text : Tarvelin.globalPalette.warningText

    ToolTip.visible: validationError !== "" && activeFocus
    ToolTip.text: validationError

    onEditingFinished: _commit()
    onTextEdited: validationError = ""

    function _commit() {
        if (!fact) {
            return
        }
        var error = fact.validate(text, false)
        if (error !== "") {
            validationError = error
            return
        }
        validationError = ""
        fact.value = text
        text = Qt.binding(function() { return fact ? fact.valueString : "" })
    }

    Label {
        id: unitsLabel
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: control._unitsText
        color: Tarvelin.globalPalette.colorGrey
    }
}
