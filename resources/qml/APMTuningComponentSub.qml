import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Submarine tuning: the attitude, position and waypoint navigation controller parameters,
// one group at a time.
SetupPage {
    id: tuningPage
    pageComponent: pageComponent

    FactPanelController { id: controller }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _report: !!_vehicle
    readonly property bool _firmware360OrOlder: !_vehicle || _vehicle.versionCompare(3, 6, 0) <= 0
    readonly property bool _firmwareBefore360: !_vehicle || _vehicle.versionCompare(3, 6, 0) < 0
    property int group: 0

    readonly property var attitudeParams: {
        var names = ["ATC_ANG_PIT_P", "ATC_ANG_RLL_P", "ATC_ANG_YAW_P"]
        for (var axis of ["PIT", "RLL", "YAW"]) {
            for (var suffix of ["P", "I", "IMAX", "D"]) {
                names.push("ATC_RAT_" + axis + "_" + suffix)
            }
        }
        return names
    }
    readonly property var positionParams: {
        var names = ["r.PSC_POSXY_P", "r.PSC_POSZ_P", "r.PSC_VELXY_P", "r.PSC_VELXY_I", "r.PSC_VELXY_IMAX", "r.PSC_VELZ_P",
                     "r.PSC_ACCZ_D"]
        names = names.concat(_firmware360OrOlder ? ["r.PSC_ACCZ_FILT"] : ["r.PSC_ACCZ_FLTD", "r.PSC_ACCZ_FLTE", "r.PSC_ACCZ_FLTT"])
        return names.concat(["r.PSC_ACCZ_I", "r.PSC_ACCZ_IMAX", "r.PSC_ACCZ_P"])
    }
    readonly property var waypointParams: _firmwareBefore360
        ? ["WPNAV_ACCEL", "WPNAV_ACCEL_Z", "WPNAV_LOIT_JERK", "WPNAV_LOIT_MAXA", "WPNAV_LOIT_MINA", "WPNAV_LOIT_SPEED",
           "WPNAV_RADIUS", "WPNAV_SPEED", "WPNAV_SPEED_DN", "WPNAV_SPEED_UP"]
        : ["WPNAV_ACCEL", "WPNAV_ACCEL_Z", "WPNAV_RADIUS", "WPNAV_SPEED", "WPNAV_SPEED_DN", "WPNAV_SPEED_UP",
           "LOIT_SPEED", "LOIT_ACC_MAX", "LOIT_ANG_MAX"]

    Component {
        id: pageComponent

        ColumnLayout {
            width: tuningPage.width
            spacing: ScreenTools.defaultFontPixelHeight

            RowLayout {
                ButtonGroup { id: groupButtons }
                Repeater {
                    model: [qsTr("Attitude Controller Parameters"), qsTr("Position Controller Parameters"),
                            qsTr("Waypoint navigation parameters")]
                    Button {
                        objectName: "tuningGroup" + index
                        text: modelData
                        checkable: true
                        checked: tuningPage.group === index
                        ButtonGroup.group: groupButtons
                        onClicked: tuningPage.group = index
                    }
                }
            }

            Repeater {
                model: tuningPage.group === 0 ? tuningPage.attitudeParams
                     : (tuningPage.group === 1 ? tuningPage.positionParams : tuningPage.waypointParams)
                FactTextFieldSlider {
                    Layout.fillWidth: true
                    Layout.maximumWidth: ScreenTools.defaultFontPixelWidth * 90
                    fact: controller.getParameterFact(-1, modelData, tuningPage._report)
                    label: modelData.indexOf("r.") === 0 ? modelData.substring(2) : modelData
                }
            }
        }
    }
}
