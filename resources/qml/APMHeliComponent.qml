import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0
import Tarvelin.Controls 1.0

// Helicopter setup: the servo outputs, swashplate, throttle, governor and the other
// helicopter parameters, each edited as its metadata calls for.
SetupPage {
    id: heliPage
    pageComponent: pageComponent

    FactPanelController { id: controller }

    readonly property var  _vehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property bool _report: !!_vehicle

    function _r(name) { return controller.getParameterFact(-1, name, _report) }

    readonly property var _boxes: [
        { title: qsTr("Swashplate Setup"),
          names: ["H_SV_MAN", "H_SW_TYPE", "H_SW_COL_DIR", "H_SW_LIN_SVO", "H_FLYBAR_MODE", "H_COL_MAX", "H_COL_MID", "H_COL_MIN", "H_CYC_MAX"] },
        { title: qsTr("Throttle Settings"),
          names: ["H_RSC_MODE", "H_RSC_CRITICAL", "H_RSC_RAMP_TIME", "H_RSC_RUNUP_TIME", "H_RSC_SETPOINT", "H_RSC_IDLE",
                  "H_RSC_THRCRV_0", "H_RSC_THRCRV_25", "H_RSC_THRCRV_50", "H_RSC_THRCRV_75", "H_RSC_THRCRV_100"] },
        { title: qsTr("Governor Settings"),
          names: ["H_RSC_GOV_SETPNT", "H_RSC_GOV_DISGAG", "H_RSC_GOV_DROOP", "H_RSC_GOV_TCGAIN", "H_RSC_GOV_RANGE"] },
        { title: qsTr("Miscellaneous Settings"),
          names: ["IM_STB_COL_1", "IM_STB_COL_2", "IM_STB_COL_3", "IM_STB_COL_4", "H_TAIL_TYPE", "H_TAIL_SPEED",
                  "H_GYR_GAIN", "H_GYR_GAIN_ACRO", "H_COLYAW"] }
    ]

    Component {
        id: pageComponent

        ColumnLayout {
            width: heliPage.width
            spacing: ScreenTools.defaultFontPixelHeight

            GroupBox {
                title: qsTr("Servo Setup")
                Layout.fillWidth: true
                GridLayout {
                    columns: 6
                    Label { text: qsTr("Servo") }
                    Label { text: qsTr("Function") }
                    Label { text: qsTr("Min") }
                    Label { text: qsTr("Max") }
                    Label { text: qsTr("Trim") }
                    Label { text: qsTr("Reversed") }
                    Repeater {
                        model: 8 * 6
                        Loader {
                            readonly property int servo: Math.floor(index / 6) + 1
                            readonly property int column: index % 6
                            readonly property var fact: column === 0 ? null
                                                        : heliPage._r("SERVO" + servo + "_" + ["", "FUNCTION", "MIN", "MAX", "TRIM", "REVERSED"][column])
                            sourceComponent: column === 0 ? servoLabel : (column === 1 || column === 5 ? factCombo : factField)
                        }
                    }
                }
            }

            Repeater {
                model: heliPage._boxes
                GroupBox {
                    title: modelData.title
                    Layout.fillWidth: true
                    ColumnLayout {
                        Repeater {
                            model: modelData.names
                            FactEditRow { fact: heliPage._r(modelData); label: modelData }
                        }
                    }
                }
            }
        }
    }

    Component { id: servoLabel; Label { text: parent ? parent.servo : "" } }
    Component { id: factCombo; FactComboBox { fact: parent ? parent.fact : null; implicitWidth: ScreenTools.defaultFontPixelWidth * 20 } }
    Component { id: factField; FactTextField { fact: parent ? parent.fact : null; implicitWidth: ScreenTools.defaultFontPixelWidth * 10 } }
}
