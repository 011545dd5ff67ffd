import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controllers 1.0

// Binds a radio tuning channel to a vehicle parameter.
Dialog {
    id: dialog

    property var tuningFact: null

    title: qsTr("RC To Param")
    modal: true
    standardButtons: Dialog.Ok | Dialog.Cancel

    RCToParamDialogController {
        id: controller
        tuningFact: dialog.tuningFact
    }

    onAccepted: {
        var vehicle = Tarvelin.multiVehicleManager.activeVehicle
        if (vehicle && dialog.tuningFact) {
            vehicle.sendParamMapRC(dialog.tuningFact.name, controller.scale.rawValue, controller.center.rawValue,
                                   tuningChannel.currentIndex, controller.min.rawValue, controller.max.rawValue)
        }
    }

    ColumnLayout {
        spacing: 6

        Label {
            text: dialog.tuningFact ? qsTr("Bind an RC channel to the parameter %1.").arg(dialog.tuningFact.name) : ""
            wrapMode: Text.WordWrap
        }
        Label {
            visible: !controller.ready
            text: qsTr("Waiting on parameter update from vehicle.")
        }
        GridLayout {
            columns: 2
            enabled: controller.ready
            Label { text: qsTr("Tuning channel") }
            ComboBox { id: tuningChannel; model: [qsTr("Param 1"), qsTr("Param 2"), qsTr("Param 3")] }
            Label { text: qsTr("Scale") }
            FactTextField { fact: controller.scale }
            Label { text: qsTr("Center") }
            FactTextField { fact: controller.center }
            Label { text: qsTr("Min") }
            FactTextField { fact: controller.min }
            Label { text: qsTr("Max") }
            FactTextField { fact: controller.max }
        }
    }
}
