import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin.Controls 1.0

// One check of the pre-flight checklist: a question the user confirms, a telemetry check that
// passes or fails by itself, or both. A telemetry failure that allows an override is accepted
// by a click; one that does not blocks the check until the telemetry is good.
Button {
    id: button

    property string name: ""
    property string manualText: ""
    property string telemetryTextFailure: ""
    property bool   telemetryFailure: false
    property bool   allowTelemetryFailureOverride: false

    readonly property int statePending: 0
    readonly property int stateFailed:  1
    readonly property int statePassed:  2

    property int _manualState:    manualText === "" ? statePassed : statePending
    property int _telemetryState: statePassed

    readonly property bool passed: _manualState === statePassed && _telemetryState === statePassed
    readonly property bool failed: _manualState === stateFailed || _telemetryState === stateFailed

    function _updateTelemetryState() {
        if (telemetryFailure) {
            _telemetryState = allowTelemetryFailureOverride ? statePending : stateFailed
        } else {
            _telemetryState = statePassed
        }
    }

    function resetState() {
        _manualState = manualText === "" ? statePassed : statePending
        _updateTelemetryState()
    }

    onTelemetryFailureChanged: _updateTelemetryState()
    onAllowTelemetryFailureOverrideChanged: _updateTelemetryState()
    Component.onCompleted: _updateTelemetryState()

    onClicked: {
        if (telemetryFailure && !allowTelemetryFailureOverride) {
            return
        }
        if (telemetryFailure && allowTelemetryFailureOverride && _telemetryState !== statePassed) {
            // The user accepts the warning.
            _telemetryState = statePassed
            return
        }
        if (manualText !== "" && _manualState !== statePassed) {
            _manualState = statePassed
        }
    }

    readonly property color flagColor: {
        if (passed) {
            return "#86cc6a"
        }
        if (_telemetryState === stateFailed) {
            return "#c31818"
        }
        if (_telemetryState === statePending || _manualState === statePending) {
            return "#f7a81f"
        }
        return "#c31818"
    }

    readonly property string shownText: {
        if (_telemetryState !== statePassed) {
            return telemetryTextFailure
        }
        if (_manualState !== statePassed) {
            return manualText
        }
        return qsTr("Passed")
    }

    implicitHeight: Math.max(ScreenTools.defaultFontPixelHeight * 2.5, checkText.implicitHeight + ScreenTools.defaultFontPixelHeight)

    contentItem: RowLayout {
        spacing: ScreenTools.defaultFontPixelWidth
        Rectangle {
            objectName: "checkFlag"
            color: button.flagColor
            Layout.preferredWidth: ScreenTools.defaultFontPixelWidth * 0.8
            Layout.fillHeight: true
        }
        Label {
            id: checkText
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            textFormat: Text.StyledText
            text: "<b>" + button.name + "</b>: " + button.shownText
            color: button.palette.buttonText
        }
    }
}
