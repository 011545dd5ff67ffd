import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Controllers 1.0
import Tarvelin.Controls 1.0

// The mode of each of the six flight-mode slots.
Item {
    implicitWidth: grid.implicitWidth
    implicitHeight: grid.implicitHeight

    APMFlightModesComponentController { id: controller }

    readonly property string _prefix: controller.modeParamPrefix

    GridLayout {
        id: grid
        anchors.fill: parent
        columns: 2
        Repeater {
            model: 6
            delegate: Label {
                Layout.row: index
                Layout.column: 0
                text: qsTr("Flight Mode %1").arg(index + 1)
            }
        }
        Repeater {
            model: 6
            delegate: Label {
                readonly property var fact: controller.getParameterFact(-1, _prefix + (index + 1), false)
                Layout.row: index
                Layout.column: 1
                text: fact ? fact.enumStringValue : ""
            }
        }
    }
}
