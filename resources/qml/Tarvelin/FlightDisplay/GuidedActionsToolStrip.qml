import QtQuick 2.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// The fly view's tool strip: the plan view, the pre-flight checklist and the guided actions,
// the emergency stop last in red.
ToolStrip {
    id: strip

    property var controller: null

    /// The pre-flight checklist action: shown while the checklist is used.
    property bool showChecklist: false
    property bool checklistEnabled: false

    signal actionRequested(int actionCode)
    signal checklistRequested()
    signal planViewRequested()

    model: actions.model
    alertAction: emergencyStopAction

    ToolStripActionList {
        id: actions
        model: [
            ToolStripAction {
                objectName: "planViewAction"
                text: qsTr("Plan")
                onTriggered: strip.planViewRequested()
            },
            ToolStripAction {
                objectName: "checklistAction"
                text: qsTr("Checklist")
                visible: strip.showChecklist
                enabled: strip.checklistEnabled
                onTriggered: strip.checklistRequested()
            },
            GuidedToolStripAction {
                controller: strip.controller
                actionCode: controller ? controller.actionArm : 0
                onTriggered: strip.actionRequested(actionCode)
            },
            GuidedToolStripAction {
                controller: strip.controller
                actionCode: controller ? controller.actionDisarm : 0
                onTriggered: strip.actionRequested(actionCode)
            },
            GuidedToolStripAction {
                controller: strip.controller
                actionCode: controller ? controller.actionTakeoff : 0
                onTriggered: strip.actionRequested(actionCode)
            },
            GuidedToolStripAction {
                controller: strip.controller
                actionCode: controller ? controller.actionLand : 0
                onTriggered: strip.actionRequested(actionCode)
            },
            GuidedToolStripAction {
                controller: strip.controller
                actionCode: controller ? controller.actionRTL : 0
                onTriggered: strip.actionRequested(actionCode)
            },
            GuidedToolStripAction {
                controller: strip.controller
                actionCode: controller ? controller.actionPause : 0
                onTriggered: strip.actionRequested(actionCode)
            },
            GuidedToolStripAction {
                controller: strip.controller
                actionCode: controller ? controller.actionChangeAlt : 0
                onTriggered: strip.actionRequested(actionCode)
            },
            GuidedToolStripAction {
                controller: strip.controller
                actionCode: controller ? controller.actionStartMission : 0
                onTriggered: strip.actionRequested(actionCode)
            },
            GuidedToolStripAction {
                controller: strip.controller
                actionCode: controller ? controller.actionOrbit : 0
                onTriggered: strip.actionRequested(actionCode)
            },
            GuidedToolStripAction {
                controller: strip.controller
                actionCode: controller ? controller.actionROI : 0
                onTriggered: strip.actionRequested(actionCode)
            },
            GuidedToolStripAction {
                controller: strip.controller
                actionCode: controller ? controller.actionCancelROI : 0
                contextual: true
                onTriggered: strip.actionRequested(actionCode)
            },
            GuidedToolStripAction {
                controller: strip.controller
                actionCode: controller ? controller.actionAbortLanding : 0
                contextual: true
                onTriggered: strip.actionRequested(actionCode)
            },
            GuidedToolStripAction {
                id: emergencyStopAction
                controller: strip.controller
                actionCode: controller ? controller.actionEmergencyStop : 0
                onTriggered: strip.actionRequested(actionCode)
            }
        ]
    }
}
