import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// One group of the pre-flight checklist: a header that folds the group, its built-in checks,
// then the user's own checks of this group (one confirmed button per item of the file).
ColumnLayout {
    id: group

    property string name: ""
    property string myCheckListName: ""
    /// The built-in checks: objects with "name", "question" and "kind" (see PreFlightCheckList).
    property var    checks: []
    /// The page's telemetry checks (PreFlightTelemetryChecks).
    property var    telemetry: null
    property var    checklistManager: null
    property bool   expanded: false
    property bool   passed: false
    property bool   failed: false

    signal passedStateChanged(bool passed)

    VyrPalette { id: vyrPal; colorGroupEnabled: group.enabled }

    readonly property var _customItems: checklistManager ? checklistManager.checkListItemsForGroup(myCheckListName, name) : null

    function _buttons() {
        var buttons = []
        for (var i = 0; i < builtInRepeater.count; i++) {
            var item = builtInRepeater.itemAt(i)
            if (item) {
                buttons.push(item)
            }
        }
        for (var j = 0; j < customRepeater.count; j++) {
            var custom = customRepeater.itemAt(j)
            if (custom) {
                buttons.push(custom)
            }
        }
        return buttons
    }

    function _evaluate() {
        var buttons = _buttons()
        var allPassed = true
        var firstFailed = false
        for (var i = 0; i < buttons.length; i++) {
            if (!buttons[i].passed) {
                if (allPassed) {
                    firstFailed = buttons[i].failed
                }
                allPassed = false
                break
            }
        }
        failed = !allPassed && firstFailed
        if (passed !== allPassed) {
            passed = allPassed
            passedStateChanged(allPassed)
        }
    }

    function resetState() {
        var buttons = _buttons()
        for (var i = 0; i < buttons.length; i++) {
            buttons[i].resetState()
        }
        _evaluate()
    }

    spacing: ScreenTools.defaultFontPixelHeight / 4
    opacity: enabled ? 1 : 0.5

    Button {
        objectName: "checkGroupHeader"
        Layout.fillWidth: true
        flat: true
        onClicked: group.expanded = !group.expanded
        contentItem: Label {
            text: (group.expanded ? "\u25BE " : "\u25B8 ") + group.name + (group.passed ? qsTr(" (passed)") : "")
            font.bold: true
            color: group.failed ? vyrPal.statusFailedText : (group.passed ? vyrPal.statusPassedText : vyrPal.statusPendingText)
        }
    }

    Repeater {
        id: builtInRepeater
        model: group.checks
        delegate: PreFlightCheckButton {
            readonly property var _check: modelData
            readonly property var _state: group.telemetry ? group.telemetry.stateOf(_check.kind) : null
            objectName: "check_" + _check.name
            visible: group.expanded
            Layout.fillWidth: true
            name: _check.name
            manualText: _check.question || ""
            telemetryFailure: !!_state && _state.failure
            telemetryTextFailure: _state ? _state.text : ""
            allowTelemetryFailureOverride: !!_state && _state.allowOverride
            onPassedChanged: group._evaluate()
            onFailedChanged: group._evaluate()
        }
        onCountChanged: group._evaluate()
    }

    Repeater {
        id: customRepeater
        model: group._customItems
        delegate: PreFlightCheckButton {
            objectName: "check_" + object.name
            visible: group.expanded
            Layout.fillWidth: true
            name: object.name
            manualText: object.desc
            onPassedChanged: group._evaluate()
            onFailedChanged: group._evaluate()
        }
        onCountChanged: group._evaluate()
    }

    Component.onCompleted: group._evaluate()
}
