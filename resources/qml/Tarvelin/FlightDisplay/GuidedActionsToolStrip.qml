import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The column of guided action buttons at the side of the fly view; each is enabled only
// while the controller allows its action.
ColumnLayout {
    id: strip

    property var controller: null

    /// The pre-flight checklist action: shown while the checklist is used.
    property bool showChecklist: false
    property bool checklistEnabled: false

    signal actionRequested(int actionCode)
    signal checklistRequested()

    spacing: 4

    Button {
        objectName: "checklistAction"
        Layout.fillWidth: true
        visible: strip.showChecklist
        enabled: strip.checklistEnabled
        text: qsTr("Checklist")
        icon.source: "/qmlimages/check.svg"
        onClicked: strip.checklistRequested()
    }

    Repeater {
        model: strip.controller ? [strip.controller.actionArm, strip.controller.actionDisarm,
                                   strip.controller.actionTakeoff, strip.controller.actionLand,
                                   strip.controller.actionRTL, strip.controller.actionPause,
                                   strip.controller.actionChangeAlt, strip.controller.actionStartMission] : []
        delegate: Button {
            objectName: "guidedAction" + modelData
            Layout.fillWidth: true
            text: strip.controller.title(modelData)
            enabled: strip.controller.actionAllowed(modelData)
            onClicked: strip.actionRequested(modelData)
        }
    }
}
