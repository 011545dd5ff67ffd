import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// Satellites in view and the fix; details in the drop-down.
IndicatorButton {
    id: rootIndicator
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    readonly property var _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var _gps: _vehicle ? _vehicle.gps : null

    iconText: qsTr("GPS")
    iconColor: _gps && _gps.lock.rawValue >= 3 ? vyrPal.text : vyrPal.colorGrey
    text: _gps && !isNaN(_gps.count.rawValue) ? _gps.count.valueString : ""
    dropDown: popup

    IndicatorPopup {
        id: popup
        title: rootIndicator._gps && rootIndicator._gps.count.rawValue > 0 ? qsTr("GPS Status") : qsTr("GPS Data Unavailable")
        ValueRow { label: qsTr("Satellites:"); value: rootIndicator._gps ? rootIndicator._gps.count.valueString : "-" }
        ValueRow { label: qsTr("GPS Lock:");   value: rootIndicator._gps ? rootIndicator._gps.lock.enumStringValue : "-" }
        ValueRow { label: qsTr("HDOP:");       value: rootIndicator._gps ? rootIndicator._gps.hdop.valueString : "-" }
        ValueRow { label: qsTr("VDOP:");       value: rootIndicator._gps ? rootIndicator._gps.vdop.valueString : "-" }
        ValueRow { label: qsTr("Course Over Ground:"); value: rootIndicator._gps ? rootIndicator._gps.courseOverGround.valueString : "-" }
    }
}
