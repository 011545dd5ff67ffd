import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Controllers 1.0

// Summary tile of the follow page: whether follow support is on and whom the vehicle follows.
Item {
    anchors.fill: parent
    APMFollowComponentController { id: controller }
    readonly property var _enable: controller.getParameterFact(-1, "FOLL_ENABLE", false)
    readonly property var _sysid:  controller.getParameterFact(-1, "FOLL_SYSID", false)
    ColumnLayout {
        anchors.fill: parent
        ValueRow { label: qsTr("Follow support"); value: _enable && _enable.rawValue !== 0 ? qsTr("On") : qsTr("Off") }
        ValueRow {
            label: qsTr("Follows")
            value: !_sysid ? qsTr("Not set")
                           : _sysid.rawValue === Tarvelin.mavlinkSystemID ? qsTr("This ground station")
                           : _sysid.rawValue === 0 ? qsTr("First vehicle seen") : qsTr("System %1").arg(_sysid.rawValue)
        }
    }
}
