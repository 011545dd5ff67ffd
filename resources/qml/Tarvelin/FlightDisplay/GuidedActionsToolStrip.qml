import QtQuick 2.15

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
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionArm : 0
            },
            GuidedToolStripAction {
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionForceArm : 0
                contextual: true
            },
            GuidedToolStripAction {
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionDisarm : 0
            },
            GuidedToolStripAction {
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionTakeoff : 0
            },
            GuidedToolStripAction {
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionLand : 0
            },
            GuidedToolStripAction {
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionRTL : 0
            },
            GuidedToolStripAction {
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionPause : 0
            },
            GuidedToolStripAction {
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionChangeAlt : 0
            },
            GuidedToolStripAction {
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionStartMission : 0
            },
            GuidedToolStripAction {
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionOrbit : 0
            },
            GuidedToolStripAction {
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionROI : 0
            },
            GuidedToolStripAction {
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionCancelROI : 0
                contextual: true
            },
            GuidedToolStripAction {
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionAbortLanding : 0
                contextual: true
            },
            GuidedToolStripAction {
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionVtolFixedWing : 0
                contextual: true
            },
            GuidedToolStripAction {
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionVtolMultiRotor : 0
                contextual: true
            },
            GuidedToolStripAction {
                id: emergencyStopAction
                toolStrip: strip
                actionCode: strip.controller ? strip.controller.actionEmergencyStop : 0
            }
        ]
    }
}
