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
    /// When above 0: the most UTF-8 bytes the text may take (for a fixed-size field the value
    /// is sent in); an edit that would make it longer is refused.
    property int maximumUtf8Bytes: 0
    property string _lastFittingText: ""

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
    onTextChanged: {
        if (_fits(text)) {
            _lastFittingText = text
        }
    }
    onTextEdited: {
        validationError = ""
        if (!_fits(text)) {
            // Refused as a key press beyond maximumLength is: the text before the edit stays,
            // with the cursor where the edit was made.
            var cursor = Math.max(0, cursorPosition - (text.length - _lastFittingText.length))
            text = _lastFittingText
            cursorPosition = Math.min(cursor, text.length)
        }
    }

    function _fits(value) {
        return maximumUtf8Bytes <= 0 || utf8Length(value) <= maximumUtf8Bytes
    }

    // The number of bytes the text takes in UTF-8 (a lone surrogate as the three bytes of
    // the replacement character it is sent as).
    function utf8Length(value) {
        var bytes = 0
        for (var i = 0; i < value.length; i++) {
            var code = value.charCodeAt(i)
            if (code < 0x80) {
                bytes += 1
            } else if (code < 0x800) {
                bytes += 2
            } else if (code >= 0xD800 && code < 0xDC00 && i + 1 < value.length
                       && value.charCodeAt(i + 1) >= 0xDC00 && value.charCodeAt(i + 1) < 0xE000) {
                bytes += 4
                i++
            } else {
                bytes += 3
            }
        }
        return bytes
    }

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
