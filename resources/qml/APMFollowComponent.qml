import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Controllers 1.0

// ArduPilot follow mode set up to follow this ground station: follow support switched on
// (FOLL_ENABLE), then where the vehicle keeps itself from the ground station, as an angle from
// north, a horizontal distance and a height above launch (kept as the ground station's own
// settings), written to the vehicle as north-east-down offsets from the ground station
// (FOLL_OFS_TYPE 0, FOLL_OFS_X/Y/Z, heights relative to home with FOLL_ALT_TYPE 1) together with
// the ground station's system id (FOLL_SYSID), and how the vehicle points (FOLL_YAW_BEHAVE).
// Opening the page writes nothing; only a change of the user does.
SetupPage {
    id: followPage
    pageComponent: pageComponent

    APMFollowComponentController { id: controller }

    function _p(name) { return controller.getParameterFact(-1, name, false) }

    readonly property var  _enable:     _p("FOLL_ENABLE")
    readonly property bool _enabled:    !!_enable && _enable.rawValue !== 0
    // The vehicle lists the other follow parameters once follow support is on and it has
    // restarted.
    readonly property bool _paramsPresent: controller.parameterExists(-1, "FOLL_OFS_X") && controller.parameterExists(-1, "FOLL_SYSID")
    readonly property bool _rover:      controller.roverFirmware
    readonly property int  _gcsId:      Tarvelin.mavlinkSystemID

    readonly property var _yawValues: [0, 1, 2, 3]
    readonly property var _yawNames:  [qsTr("Keep its heading"), qsTr("Face the ground station"),
                                       qsTr("Same heading as the ground station"), qsTr("Direction of travel")]

    // Offsets of the vehicle from the ground station: x north, y east, z down (metres).
    function offsets() {
        var angle = controller.angle.rawValue * Math.PI / 180
        var distance = controller.distance.rawValue
        return {
            x: Math.round(distance * Math.cos(angle) * 100) / 100,
            y: Math.round(distance * Math.sin(angle) * 100) / 100,
            z: _rover ? 0 : -controller.height.rawValue
        }
    }

    function writeOffsets() {
        if (!_enabled || !_paramsPresent) {
            return
        }
        var o = offsets()
        _p("FOLL_SYSID").rawValue = _gcsId
        _p("FOLL_OFS_TYPE").rawValue = 0
        if (!_rover && controller.parameterExists(-1, "FOLL_ALT_TYPE")) {
            _p("FOLL_ALT_TYPE").rawValue = 1
        }
        _p("FOLL_OFS_X").rawValue = o.x
        _p("FOLL_OFS_Y").rawValue = o.y
        _p("FOLL_OFS_Z").rawValue = o.z
    }

    // An edited setting goes to the vehicle at once.
    Connections {
        target: controller.angle
        function onRawValueChanged() { followPage.writeOffsets() }
    }
    Connections {
        target: controller.distance
        function onRawValueChanged() { followPage.writeOffsets() }
    }
    Connections {
        target: controller.height
        function onRawValueChanged() { followPage.writeOffsets() }
    }

    Component {
        id: pageComponent

        ColumnLayout {
            width: followPage.width
            spacing: ScreenTools.defaultFontPixelHeight

            CheckBox {
                objectName: "followEnableCheck"
                text: qsTr("Follow support on (FOLL_ENABLE)")
                checked: followPage._enabled
                onClicked: followPage._enable.rawValue = checked ? 1 : 0
            }
            Label {
                objectName: "followRestartNote"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                visible: followPage._enabled && !followPage._paramsPresent
                text: qsTr("Restart the vehicle and let it load its parameters again: its follow settings show once it lists them.")
            }

            GroupBox {
                title: qsTr("Position of the vehicle from the ground station")
                visible: followPage._enabled && followPage._paramsPresent
                GridLayout {
                    columns: 2
                    Label { text: qsTr("Angle from north") }
                    FactTextField { objectName: "followAngleField"; fact: controller.angle }
                    Label { text: qsTr("Distance") }
                    FactTextField { objectName: "followDistanceField"; fact: controller.distance }
                    Label { text: qsTr("Height above launch"); visible: !followPage._rover }
                    FactTextField { objectName: "followHeightField"; fact: controller.height; visible: !followPage._rover }
                    Label { text: qsTr("Vehicle heading") }
                    ComboBox {
                        objectName: "followYawCombo"
                        Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 32
                        visible: controller.parameterExists(-1, "FOLL_YAW_BEHAVE")
                        model: followPage._yawNames
                        currentIndex: visible ? followPage._yawValues.indexOf(followPage._p("FOLL_YAW_BEHAVE").rawValue) : -1
                        onActivated: followPage._p("FOLL_YAW_BEHAVE").rawValue = followPage._yawValues[index]
                    }
                    Item { width: 1; height: 1 }
                    Button {
                        objectName: "followWriteButton"
                        text: qsTr("Send to Vehicle")
                        onClicked: followPage.writeOffsets()
                    }
                }
            }
            Label {
                objectName: "followVehicleOffsets"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                visible: followPage._enabled && followPage._paramsPresent
                text: {
                    if (!visible) {
                        return ""
                    }
                    var sysid = followPage._p("FOLL_SYSID").rawValue
                    return qsTr("On the vehicle: follows system %1%2, %3 m north, %4 m east, %5 m above")
                               .arg(sysid).arg(sysid === followPage._gcsId ? qsTr(" (this ground station)") : "")
                               .arg(followPage._p("FOLL_OFS_X").rawValue).arg(followPage._p("FOLL_OFS_Y").rawValue)
                               .arg(-followPage._p("FOLL_OFS_Z").rawValue)
                }
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                visible: followPage._enabled && followPage._paramsPresent
                text: qsTr("In the Follow flight mode the vehicle holds this position from the ground station, whose position the ground station sends it from its own position source.")
            }
        }
    }
}
