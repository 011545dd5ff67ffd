import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// PX4 multirotor flight behaviour: responsiveness and velocity sliders (each switched on by a
// check box that flips the sign of its parameter) and the mission turning radius.
SetupPage {
    id: behaviorPage
    VyrPalette { id: vyrPal; colorGroupEnabled: behaviorPage.enabled }
    pageComponent: pageComponent

    FactPanelController { id: controller }

    readonly property var _responsiveness: controller.getParameterFact(-1, "SYS_VEHICLE_RESP", false)
    readonly property var _xyVelocity: controller.getParameterFact(-1, "MPC_XY_VEL_ALL", false)
    readonly property var _zVelocity: controller.getParameterFact(-1, "MPC_Z_VEL_ALL", false)

    // Checked while the value is not negative; checking stores the absolute value, unchecking
    // its negative.
    function setSliderEnabled(fact, enabled) {
        if (fact) {
            var magnitude = Math.abs(fact.rawValue)
            fact.rawValue = enabled ? magnitude : -magnitude
        }
    }

    Component {
        id: pageComponent

        ColumnLayout {
            width: behaviorPage.width
            spacing: ScreenTools.defaultFontPixelHeight

            ColumnLayout {
                visible: !!behaviorPage._responsiveness
                Layout.fillWidth: true
                CheckBox {
                    id: responsivenessCheck
                    objectName: "responsivenessCheck"
                    text: qsTr("Enable responsiveness slider (if enabled, acceleration limit parameters and others are automatically set)")
                    checked: !!behaviorPage._responsiveness && behaviorPage._responsiveness.rawValue >= 0
                    onClicked: behaviorPage.setSliderEnabled(behaviorPage._responsiveness, checked)
                }
                FactSliderPanel {
                    Layout.fillWidth: true
                    enabled: responsivenessCheck.checked
                    sliderModel: behaviorPage._responsiveness ? [{
                        title: qsTr("Responsiveness"), param: "SYS_VEHICLE_RESP", min: 0.01, max: 1, step: 0.01,
                        description: qsTr("A higher value makes the vehicle react faster. Be aware that this affects braking as well, and a combination of slow responsiveness with high maximum velocity will lead to long braking distances.")
                    }] : []
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    color: vyrPal.warningText
                    visible: !!behaviorPage._responsiveness && behaviorPage._responsiveness.rawValue > 0.8
                    text: qsTr("Warning: a high responsiveness requires a vehicle with large thrust-to-weight ratio. The vehicle might lose altitude otherwise.")
                }
            }

            ColumnLayout {
                visible: !!behaviorPage._xyVelocity
                Layout.fillWidth: true
                CheckBox {
                    id: xyCheck
                    text: qsTr("Enable horizontal velocity slider (if enabled, individual velocity limit parameters are automatically set)")
                    checked: !!behaviorPage._xyVelocity && behaviorPage._xyVelocity.rawValue >= 0
                    onClicked: behaviorPage.setSliderEnabled(behaviorPage._xyVelocity, checked)
                }
                FactSliderPanel {
                    Layout.fillWidth: true
                    enabled: xyCheck.checked
                    sliderModel: behaviorPage._xyVelocity ? [{
                        title: qsTr("Horizontal velocity (m/s)"), param: "MPC_XY_VEL_ALL", min: 0.5, max: 20, step: 0.5,
                        description: qsTr("Limit the horizonal velocity (applies to all modes).")
                    }] : []
                }
            }

            ColumnLayout {
                visible: !!behaviorPage._zVelocity
                Layout.fillWidth: true
                CheckBox {
                    id: zCheck
                    text: qsTr("Enable vertical velocity slider (if enabled, individual velocity limit parameters are automatically set)")
                    checked: !!behaviorPage._zVelocity && behaviorPage._zVelocity.rawValue >= 0
                    onClicked: behaviorPage.setSliderEnabled(behaviorPage._zVelocity, checked)
                }
                FactSliderPanel {
                    Layout.fillWidth: true
                    enabled: zCheck.checked
                    sliderModel: behaviorPage._zVelocity ? [{
                        title: qsTr("Vertical velocity (m/s)"), param: "MPC_Z_VEL_ALL", min: 0.2, max: 8, step: 0.2,
                        description: qsTr("Limit the vertical velocity (applies to all modes).")
                    }] : []
                }
            }

            FactSliderPanel {
                Layout.fillWidth: true
                sliderModel: [{
                    title: qsTr("Mission Turning Radius"), param: "NAV_ACC_RAD", min: 2, max: 16, step: 0.5,
                    description: qsTr("Increasing this leads to rounder turns in missions (corner cutting). Use the minimum value for accurate corner tracking.")
                }]
            }
        }
    }
}
