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

    // An action the vehicle's firmware (or the core plugin's options) does not offer is not
    // shown; one its state does not allow now is shown disabled. Cancel ROI and Abort Landing
    // only show while they apply.
    Repeater {
        model: strip.controller ? [strip.controller.actionArm, strip.controller.actionDisarm,
                                   strip.controller.actionTakeoff, strip.controller.actionLand,
                                   strip.controller.actionRTL, strip.controller.actionPause,
                                   strip.controller.actionChangeAlt, strip.controller.actionStartMission,
                                   strip.controller.actionOrbit, strip.controller.actionROI,
                                   strip.controller.actionCancelROI, strip.controller.actionAbortLanding] : []
        delegate: Button {
            id: actionButton
            readonly property bool _contextual: modelData === strip.controller.actionCancelROI
                                                || modelData === strip.controller.actionAbortLanding
            objectName: "guidedAction" + modelData
            Layout.fillWidth: true
            text: strip.controller.title(modelData)
            visible: strip.controller.actionSupported(modelData) && (!_contextual || enabled)
            enabled: strip.controller.actionAllowed(modelData)
            onClicked: strip.actionRequested(modelData)
        }
    }

    // The emergency stop stands out, white on red, at the end of the strip; while it cannot be
    // used its red is dimmed, its text still readable on it.
    Button {
        readonly property int _action: strip.controller ? strip.controller.actionEmergencyStop : 0
        objectName: "guidedAction" + _action
        Layout.fillWidth: true
        Layout.topMargin: 6
        text: strip.controller ? strip.controller.title(_action) : ""
        visible: !!strip.controller && strip.controller.actionSupported(_action)
        enabled: !!strip.controller && strip.controller.actionAllowed(_action)
        font.bold: true
        palette.button: enabled ? "#c62828" : "#6b3b3b"
        palette.buttonText: enabled ? "#ffffff" : "#d0c4c4"
        onClicked: strip.actionRequested(_action)
    }
}
