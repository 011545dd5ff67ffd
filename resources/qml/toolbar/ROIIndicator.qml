import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// Shown while a region of interest is set; the drop-down cancels it.
IndicatorButton {
    id: rootIndicator
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle

    visible: !!_vehicle && _vehicle.isROIEnabled
    width: visible ? implicitWidth : 0
    iconText: qsTr("ROI")
    iconColor: vyrPal.colorOrange
    dropDown: popup

    IndicatorPopup {
        id: popup
        title: qsTr("Region Of Interest")
        Button {
            text: qsTr("Cancel ROI")
            onClicked: {
                if (rootIndicator._vehicle) rootIndicator._vehicle.stopGuidedModeROI()
                popup.close()
            }
        }
    }
}
