import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Controllers 1.0
import Tarvelin.Palette 1.0

// Provides a connection to the vehicle's system shell.
Item {
    id: consolePage
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    readonly property bool _mobile: Qt.platform.os === "android" || Qt.platform.os === "ios"
    // Characters of the area that are console output; the command being typed follows them.
    property int _outputLength: 0
    // Characters each console row takes in the area (a row after the first with the line
    // break before it): what changed is replaced, the rest stays.
    property var _rowLengths: []

    MavlinkConsoleController {
        id: conController
        pageVisible: consolePage.visible
    }

    Rectangle { anchors.fill: parent; color: vyrPal.window }

    Connections {
        target: conController
        function onDataChanged() { if (!updateTimer.running) updateTimer.start() }
        function onModelReset() { if (!updateTimer.running) updateTimer.start() }
        function onRowsRemoved() { if (!updateTimer.running) updateTimer.start() }
        function onRowsInserted() { if (!updateTimer.running) updateTimer.start() }
    }

    Timer {
        id: updateTimer
        objectName: "updateTimer"
        interval: 30
        repeat: false
        onTriggered: {
            if (textFlick.atBottom) {
                consolePage._showOutput()
            } else {
                start()
            }
        }
    }

    function _typedCommand() {
        return textArea.getText(_outputLength, textArea.length)
    }

    function _setTypedCommand(command) {
        textArea.remove(_outputLength, textArea.length)
        textArea.insert(_outputLength, command.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;"))
        textArea.cursorPosition = textArea.length
    }

    function _showOutput() {
        var command = _mobile ? "" : _typedCommand()
        textArea.remove(_outputLength, textArea.length)
        var removed = conController.takeRemovedRows()
        var first = conController.takeFirstChangedRow()
        var lengths = _rowLengths
        if (removed < 0 || removed >= lengths.length) {
            textArea.text = ""
            lengths = []
            first = 0
        } else if (removed > 0) {
            var cut = 1     // the line break before the row that is first now
            for (var i = 0; i < removed; i++) {
                cut += lengths[i]
            }
            textArea.remove(0, cut)
            lengths.splice(0, removed)
            lengths[0] -= 1
            if (first < 0 && conController.rowCount() < lengths.length) {
                first = conController.rowCount()
            }
        }
        if (first >= 0) {
            first = Math.min(first, lengths.length)
            var start = 0
            for (var j = 0; j < first; j++) {
                start += lengths[j]
            }
            textArea.remove(start, textArea.length)
            lengths.splice(first, lengths.length - first)
            var rows = conController.rowCount()
            for (var row = first; row < rows; row++) {
                var before = textArea.length
                textArea.insert(before, (row > 0 ? "<br>" : "") + conController.rowRichText(row))
                lengths.push(textArea.length - before)
            }
        }
        _rowLengths = lengths
        _outputLength = textArea.length
        if (command.length > 0) {
            _setTypedCommand(command)
        }
        textArea.cursorPosition = textArea.length
    }

    function _sendTyped() {
        var command = _typedCommand()
        textArea.remove(_outputLength, textArea.length)
        conController.sendCommand(command)
    }

    function _paste() {
        var command = _mobile ? commandField.text : _typedCommand()
        var rest = conController.handleClipboard(command)
        if (_mobile) {
            commandField.text = rest
        } else {
            _setTypedCommand(rest)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4

        Flickable {
            id: textFlick
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: textArea.implicitHeight
            readonly property bool atBottom: contentHeight <= height || atYEnd
            ScrollBar.vertical: ScrollBar { }

            TextArea.flickable: TextArea {
                id: textArea
                objectName: "consoleText"
                textFormat: TextEdit.RichText
                readOnly: consolePage._mobile
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font.family: "monospace"
                color: vyrPal.text
                background: Rectangle { color: vyrPal.windowShadeDark }

                // The output stays as it is: typing goes after it.
                Keys.onPressed: {
                    if (event.matches(StandardKey.Paste)) {
                        consolePage._paste()
                        event.accepted = true
                        return
                    }
                    if (event.key === Qt.Key_Enter || event.key === Qt.Key_Return) {
                        consolePage._sendTyped()
                        event.accepted = true
                        return
                    }
                    if (event.modifiers === Qt.NoModifier && (event.key === Qt.Key_Up || event.key === Qt.Key_Down)) {
                        var command = consolePage._typedCommand()
                        consolePage._setTypedCommand(event.key === Qt.Key_Up ? conController.historyUp(command)
                                                                              : conController.historyDown(command))
                        event.accepted = true
                        return
                    }
                    if (cursorPosition < consolePage._outputLength
                            || (event.key === Qt.Key_Backspace && cursorPosition === consolePage._outputLength)) {
                        cursorPosition = length
                        if (event.key === Qt.Key_Backspace) {
                            event.accepted = true
                        }
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: contextMenu.popup()
                }
                Menu {
                    id: contextMenu
                    MenuItem { text: qsTr("Paste"); onTriggered: consolePage._paste() }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: consolePage._mobile
            TextField {
                id: commandField
                Layout.fillWidth: true
                placeholderText: qsTr("Enter Commands here...")
                onAccepted: sendButton.clicked()
            }
            Button {
                id: sendButton
                text: qsTr("Send")
                onClicked: {
                    conController.sendCommand(commandField.text)
                    commandField.text = ""
                }
            }
        }
    }
}
