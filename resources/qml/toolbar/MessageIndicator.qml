import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// The vehicle's status texts: the icon's colour follows the worst unread message. The list
// takes a new message at its end without moving what the operator reads: only a view at the
// end follows the new lines.
IndicatorButton {
    id: rootIndicator
    objectName: "messageIndicator"
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle

    iconText: "\u2709"
    iconColor: !_vehicle || _vehicle.messageTypeNone ? vyrPal.text
             : _vehicle.messageTypeError ? vyrPal.colorRed
             : _vehicle.messageTypeWarning ? vyrPal.colorOrange : vyrPal.colorGreen
    text: _vehicle && _vehicle.newMessageCount > 0 ? _vehicle.newMessageCount : ""
    dropDown: popup

    // The message list marks the severity of each line with a placeholder style, and ends
    // each line with a break: the text area makes a paragraph of each line instead.
    function _styled(formatted) {
        return formatted.replace(/<#E>/g, "color: " + vyrPal.colorRed)
                        .replace(/<#I>/g, "color: " + vyrPal.colorOrange)
                        .replace(/<#N>/g, "color: " + vyrPal.text)
                        .replace(/<br\/>$/, "")
    }

    /// Lines shown; the list is read again whole past the program's own limit.
    property int _shownLines: 0
    readonly property int _maxLines: 3000

    function _reload() {
        var all = _vehicle ? _vehicle.formattedMessages : ""
        messagesText.text = all !== "" ? _styled(all) : ""
        _shownLines = _vehicle ? _vehicle.messageCount : 0
        Qt.callLater(_scrollToEnd)
    }
    function _scrollToEnd() {
        var flick = messagesScroll.contentItem
        if (flick) {
            flick.contentY = Math.max(0, flick.contentHeight - flick.height)
        }
    }
    function _atEnd() {
        var flick = messagesScroll.contentItem
        return !flick || flick.contentY >= flick.contentHeight - flick.height - 4
    }

    on_VehicleChanged: if (popup.opened) _reload()

    Connections {
        target: rootIndicator._vehicle
        function onNewFormattedMessage(formattedMessage) {
            if (!popup.opened) {
                return
            }
            // Read as it comes: not counted as unread.
            Qt.callLater(function() { if (rootIndicator._vehicle && popup.opened) rootIndicator._vehicle.resetMessages() })
            if (rootIndicator._shownLines >= rootIndicator._maxLines) {
                rootIndicator._reload()
                return
            }
            var follow = rootIndicator._atEnd()
            var flick = messagesScroll.contentItem
            var reading = flick ? flick.contentY : 0
            if (messagesText.length > 0) {
                messagesText.append(rootIndicator._styled(formattedMessage))
            } else {
                messagesText.text = rootIndicator._styled(formattedMessage)
            }
            rootIndicator._shownLines++
            if (follow) {
                Qt.callLater(rootIndicator._scrollToEnd)
            } else if (flick) {
                // The text area brings its cursor (at the top) into view after a change: the
                // operator's place comes back.
                flick.contentY = reading
                Qt.callLater(function() { flick.contentY = reading })
            }
        }
    }

    IndicatorPopup {
        id: popup
        objectName: "vehicleMessagesPopup"
        title: qsTr("Vehicle Messages")
        onOpened: {
            if (rootIndicator._vehicle) rootIndicator._vehicle.resetMessages()
            rootIndicator._reload()
        }

        ScrollView {
            id: messagesScroll
            objectName: "vehicleMessagesScroll"
            Layout.preferredWidth: 480
            Layout.preferredHeight: 260
            clip: true
            TextArea {
                id: messagesText
                objectName: "vehicleMessagesText"
                readOnly: true
                textFormat: TextEdit.RichText
                wrapMode: TextEdit.Wrap
                placeholderText: qsTr("No Messages")
            }
        }
        Button {
            objectName: "vehicleMessagesClear"
            Layout.alignment: Qt.AlignRight
            text: qsTr("Clear")
            enabled: messagesText.length > 0
            onClicked: {
                if (rootIndicator._vehicle) {
                    rootIndicator._vehicle.clearMessages()
                }
                messagesText.text = ""
                rootIndicator._shownLines = 0
            }
        }
    }
}
