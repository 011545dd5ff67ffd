import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// The vehicle's status texts: the icon's colour follows the worst unread message.
IndicatorButton {
    id: rootIndicator
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle

    iconText: "\u2709"
    iconColor: !_vehicle || _vehicle.messageTypeNone ? vyrPal.text
             : _vehicle.messageTypeError ? vyrPal.colorRed
             : _vehicle.messageTypeWarning ? vyrPal.colorOrange : vyrPal.colorGreen
    text: _vehicle && _vehicle.newMessageCount > 0 ? _vehicle.newMessageCount : ""
    dropDown: popup

    IndicatorPopup {
        id: popup
        title: qsTr("Vehicle Messages")
        onOpened: if (rootIndicator._vehicle) rootIndicator._vehicle.resetMessages()

        ScrollView {
            Layout.preferredWidth: 480
            Layout.preferredHeight: 260
            clip: true
            TextArea {
                objectName: "vehicleMessagesText"
                readOnly: true
                textFormat: TextEdit.RichText
                wrapMode: TextEdit.Wrap
                text: rootIndicator._vehicle && rootIndicator._vehicle.formattedMessages !== "" ? rootIndicator._vehicle.formattedMessages : qsTr("No Messages")
            }
        }
    }
}
