import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// The vehicle's links: the primary one named, the others selectable as primary.
IndicatorButton {
    id: rootIndicator
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var _linkManager: _vehicle ? _vehicle.vehicleLinkManager : null

    visible: !!_linkManager && _linkManager.linkNames.length > 1
    width: visible ? implicitWidth : 0
    text: _linkManager ? _linkManager.primaryLinkName : ""
    textColor: _linkManager && _linkManager.communicationLost ? vyrPal.colorRed : vyrPal.text
    dropDown: popup

    IndicatorPopup {
        id: popup
        title: qsTr("Links")
        Repeater {
            model: rootIndicator._linkManager ? rootIndicator._linkManager.linkNames : []
            delegate: Button {
                Layout.fillWidth: true
                readonly property var _linkManager: rootIndicator ? rootIndicator._linkManager : null
                text: modelData + (_linkManager && _linkManager.linkStatuses[index] ? " " + _linkManager.linkStatuses[index] : "")
                checkable: true
                checked: !!_linkManager && _linkManager.primaryLinkName === modelData
                onClicked: {
                    rootIndicator._linkManager.primaryLinkName = modelData
                    popup.close()
                }
            }
        }
    }
}
