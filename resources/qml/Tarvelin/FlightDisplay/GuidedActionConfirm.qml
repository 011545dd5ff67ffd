import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// Asks for a guided action: its text, an altitude where it needs one, and a slider that
// must be dragged to its end to go ahead. Cancel, Escape or a short drag drop the action.
Rectangle {
    id: panel
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    property var controller: null
    property int  actionCode: 0
    property var  actionData
    property bool hasAltitude: false
    property bool hasRadius: false

    signal confirmed()
    signal cancelled()

    visible: false
    color: Qt.rgba(vyrPal.window.r, vyrPal.window.g, vyrPal.window.b, 0.88)
    border.color: vyrPal.buttonHighlight
    radius: 6
    width: column.implicitWidth + 24
    height: column.implicitHeight + 24

    function show(code, data) {
        actionCode = code
        actionData = data
        hasAltitude = controller.needsAltitude(code)
        if (hasAltitude) {
            altitudeField.value = Math.round(controller.defaultAltitude(code) * 10)
        }
        hasRadius = controller.needsRadius(code)
        if (hasRadius) {
            radiusField.value = controller.defaultRadius(code, data)
            clockwiseBox.checked = true
        }
        slider.reset()
        visible = true
    }

    function hide() {
        visible = false
        actionCode = 0
    }

    Keys.onEscapePressed: { hide(); cancelled() }

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        spacing: 8

        Label {
            objectName: "guidedConfirmTitle"
            text: panel.controller ? panel.controller.title(panel.actionCode) : ""
            font.bold: true
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: panel.controller ? panel.controller.message(panel.actionCode, panel.actionData) : ""
            Layout.alignment: Qt.AlignHCenter
        }
        // Why the vehicle may refuse to arm: its latest pre-arm or arming-check problem.
        Label {
            objectName: "guidedConfirmPrearm"
            readonly property var _vehicle: panel.controller ? panel.controller.vehicle : null
            readonly property bool _arms: !!panel.controller && (panel.actionCode === panel.controller.actionArm
                                                                 || panel.actionCode === panel.controller.actionForceArm
                                                                 || panel.actionCode === panel.controller.actionTakeoff
                                                                 || panel.actionCode === panel.controller.actionStartMission)
            readonly property string problem: _arms && _vehicle ? _vehicle.prearmError : ""
            visible: problem !== ""
            text: qsTr("Vehicle reports: %1").arg(problem)
            textFormat: Text.PlainText
            color: vyrPal.warningText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.maximumWidth: 360
            Layout.alignment: Qt.AlignHCenter
        }
        RowLayout {
            visible: panel.hasAltitude
            Layout.alignment: Qt.AlignHCenter
            Label { text: qsTr("Altitude") }
            // Tenths of a metre, shown in metres.
            SpinBox {
                id: altitudeField
                objectName: "guidedAltitude"
                readonly property var _settings: Tarvelin.settingsManager.flyViewSettings
                from: Math.round(Math.min(_settings.guidedMinimumAltitude.rawValue,
                                          panel.controller ? panel.controller.defaultAltitude(panel.actionCode) : 0) * 10)
                to: Math.round(_settings.guidedMaximumAltitude.rawValue * 10)
                stepSize: 10
                editable: true
                textFromValue: function(value) { return (value / 10).toFixed(1) }
                valueFromText: function(text) { return Math.round(parseFloat(text) * 10) }
            }
            Label { text: "m" }
        }
        // The orbit's radius and the way it turns (sent as the radius' sign: positive turns
        // clockwise).
        RowLayout {
            visible: panel.hasRadius
            Layout.alignment: Qt.AlignHCenter
            Label { text: qsTr("Radius") }
            SpinBox {
                id: radiusField
                objectName: "guidedRadius"
                from: 1
                to: 10000
                stepSize: 5
                editable: true
            }
            Label { text: "m" }
            CheckBox {
                id: clockwiseBox
                objectName: "guidedClockwise"
                text: qsTr("Clockwise")
                checked: true
            }
        }

        // The confirmation slider: the handle must reach the end of the track.
        Rectangle {
            id: slider
            objectName: "guidedSlider"
            Layout.preferredWidth: 320
            Layout.preferredHeight: 44
            Layout.alignment: Qt.AlignHCenter
            radius: height / 2
            color: vyrPal.windowShadeDark

            function reset() { handle.x = 0 }

            Label {
                anchors.centerIn: parent
                text: qsTr("Slide to confirm")
                color: vyrPal.colorGrey
            }
            Rectangle {
                id: handle
                objectName: "guidedSliderHandle"
                width: parent.height
                height: parent.height
                radius: height / 2
                color: vyrPal.buttonHighlight
                Label { anchors.centerIn: parent; text: "\u25b6"; color: vyrPal.buttonHighlightText }
            }
            MouseArea {
                anchors.fill: handle
                drag.target: handle
                drag.axis: Drag.XAxis
                drag.minimumX: 0
                drag.maximumX: slider.width - handle.width
                onReleased: {
                    if (handle.x >= drag.maximumX * 0.95) {
                        panel.confirmed()
                    }
                    handle.x = 0
                }
            }
        }

        Button {
            objectName: "guidedCancel"
            text: qsTr("Cancel")
            Layout.alignment: Qt.AlignHCenter
            onClicked: { panel.hide(); panel.cancelled() }
        }
    }

    readonly property real altitude: altitudeField.value / 10
    /// The orbit radius in metres: negative for a counter-clockwise orbit.
    readonly property real orbitRadius: clockwiseBox.checked ? radiusField.value : -radiusField.value
}
