import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0

// Asks for a guided action: its text, an altitude (and an orbit's radius) where it needs one,
// and a slider that must be dragged to its end to go ahead. Cancel, Escape or a short drag drop
// the action. A value typed into a field counts as it stands, Enter or not: the slide takes it
// when it starts, and is refused, with the reason shown, while a field holds no valid value; the
// field's step buttons and arrow keys step from the value shown, not from the last one taken.
// While several vehicles are connected the text names the vehicle it is meant for. An
// action that cannot be asked for as it stands (a go-to point too far away) shows why instead
// of the slider.
Rectangle {
    id: panel
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    property var controller: null
    property int  actionCode: 0
    property var  actionData
    property bool hasAltitude: false
    property bool hasRadius: false
    /// Why the action cannot be confirmed as asked; empty when it can.
    property string refusal: ""

    signal confirmed()
    signal cancelled()

    visible: false
    color: Qt.rgba(vyrPal.window.r, vyrPal.window.g, vyrPal.window.b, 0.88)
    border.color: vyrPal.buttonHighlight
    radius: 6
    width: column.implicitWidth + 24
    height: column.implicitHeight + 24

    function show(code, data, refusalText) {
        // A field still being typed into lets its text go first, so that the values set here
        // are the ones it shows.
        if (altitudeField.activeFocus || radiusField.activeFocus) {
            panel.forceActiveFocus()
        }
        actionCode = code
        actionData = data
        refusal = refusalText ? refusalText : ""
        hasAltitude = refusal === "" && controller.needsAltitude(code)
        if (hasAltitude) {
            altitudeField.value = Math.round(controller.defaultAltitude(code) * 10)
        }
        hasRadius = refusal === "" && controller.needsRadius(code)
        if (hasRadius) {
            radiusField.value = Math.round(controller.defaultRadius(code, data) * 10)
            clockwiseBox.checked = true
        }
        slider.reset()
        visible = true
        // Escape answers the panel from the start.
        panel.forceActiveFocus()
    }

    /// `text` as said to `vehicle`: led by the vehicle's name while more than one vehicle is
    /// connected, so that the operator knows which one it is about.
    function vehicleNamed(vehicle, text) {
        var vehicles = Tarvelin.multiVehicleManager.vehicles
        return vehicle && vehicles && vehicles.count > 1 ? qsTr("Vehicle %1: %2").arg(vehicle.id).arg(text) : text
    }

    /// A typed number in metres (a decimal point or comma allowed); NaN when the text is none.
    function _parseMetres(text) {
        var trimmed = String(text).trim().replace(",", ".")
        if (!/^([0-9]+[.]?[0-9]*|[.][0-9]+)$/.test(trimmed)) {
            return NaN
        }
        return parseFloat(trimmed)
    }
    /// The value a field's text stands for, in tenths of a metre, when it is within the field's
    /// range; NaN otherwise.
    function _typedTenths(field) {
        var tenths = Math.round(_parseMetres(field.contentItem ? field.contentItem.text : "") * 10)
        return tenths >= field.from && tenths <= field.to ? tenths : NaN
    }
    /// Takes a field's typed value, when it is one, before the field steps from it.
    function _takeTyped(field) {
        var tenths = _typedTenths(field)
        if (!isNaN(tenths)) {
            field.value = tenths
        }
    }
    /// Puts the typed values into their fields, as Enter would.
    function _takeTypedValues() {
        if (hasAltitude) {
            altitudeField.value = _altitudeTenths
        }
        if (hasRadius) {
            radiusField.value = _radiusTenths
        }
    }

    readonly property real _altitudeTenths: _typedTenths(altitudeField)
    readonly property real _radiusTenths:   _typedTenths(radiusField)
    /// Why the typed values cannot be sent; empty when they can.
    readonly property string valueProblem: {
        if (hasAltitude && isNaN(_altitudeTenths)) {
            return qsTr("Altitude must be a number from %1 to %2 m.").arg((altitudeField.from / 10).toFixed(1)).arg((altitudeField.to / 10).toFixed(1))
        }
        if (hasRadius && isNaN(_radiusTenths)) {
            return qsTr("Radius must be a number from %1 to %2 m.").arg((radiusField.from / 10).toFixed(1)).arg((radiusField.to / 10).toFixed(1))
        }
        return ""
    }
    readonly property bool canConfirm: refusal === "" && valueProblem === ""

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
            objectName: "guidedConfirmMessage"
            text: panel.controller ? panel.vehicleNamed(panel.controller.vehicle, panel.controller.message(panel.actionCode, panel.actionData)) : ""
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.maximumWidth: 360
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
                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,5}([.,][0-9]?)?/ }
                textFromValue: function(value) { return (value / 10).toFixed(1) }
                valueFromText: function(text) {
                    var metres = panel._parseMetres(text)
                    return isNaN(metres) ? value : Math.round(metres * 10)
                }
                // The buttons step on release and the keys on press: the shown value is
                // taken first.
                Connections {
                    target: altitudeField.up
                    function onPressedChanged() { if (altitudeField.up.pressed) panel._takeTyped(altitudeField) }
                }
                Connections {
                    target: altitudeField.down
                    function onPressedChanged() { if (altitudeField.down.pressed) panel._takeTyped(altitudeField) }
                }
                Keys.onUpPressed: { panel._takeTyped(altitudeField); event.accepted = false }
                Keys.onDownPressed: { panel._takeTyped(altitudeField); event.accepted = false }
            }
            Label { text: "m" }
        }
        // The orbit's radius and the way it turns (sent as the radius' sign: positive turns
        // clockwise).
        RowLayout {
            visible: panel.hasRadius
            Layout.alignment: Qt.AlignHCenter
            Label { text: qsTr("Radius") }
            // Tenths of a metre, shown in metres.
            SpinBox {
                id: radiusField
                objectName: "guidedRadius"
                from: 10
                to: 100000
                stepSize: 50
                editable: true
                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,5}([.,][0-9]?)?/ }
                textFromValue: function(value) { return (value / 10).toFixed(1) }
                valueFromText: function(text) {
                    var metres = panel._parseMetres(text)
                    return isNaN(metres) ? value : Math.round(metres * 10)
                }
                Connections {
                    target: radiusField.up
                    function onPressedChanged() { if (radiusField.up.pressed) panel._takeTyped(radiusField) }
                }
                Connections {
                    target: radiusField.down
                    function onPressedChanged() { if (radiusField.down.pressed) panel._takeTyped(radiusField) }
                }
                Keys.onUpPressed: { panel._takeTyped(radiusField); event.accepted = false }
                Keys.onDownPressed: { panel._takeTyped(radiusField); event.accepted = false }
            }
            Label { text: "m" }
            CheckBox {
                id: clockwiseBox
                objectName: "guidedClockwise"
                text: qsTr("Clockwise")
                checked: true
            }
        }

        Label {
            objectName: "guidedValueProblem"
            visible: text !== ""
            text: panel.refusal !== "" ? panel.refusal : panel.valueProblem
            textFormat: Text.PlainText
            color: vyrPal.warningText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.maximumWidth: 360
            Layout.alignment: Qt.AlignHCenter
        }

        // The confirmation slider: the handle must reach the end of the track. It does not move
        // while the values cannot be sent.
        Rectangle {
            id: slider
            objectName: "guidedSlider"
            visible: panel.refusal === ""
            opacity: panel.canConfirm ? 1 : 0.4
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
                id: slideArea
                /// The slide began with values that can be sent, and took them.
                property bool _taken: false
                anchors.fill: handle
                drag.target: _taken ? handle : null
                drag.axis: Drag.XAxis
                drag.minimumX: 0
                drag.maximumX: slider.width - handle.width
                onPressed: {
                    _taken = panel.canConfirm
                    if (_taken) {
                        panel._takeTypedValues()
                    }
                }
                onReleased: {
                    if (_taken && handle.x >= drag.maximumX * 0.95) {
                        panel.confirmed()
                    }
                    _taken = false
                    handle.x = 0
                }
                onCanceled: {
                    _taken = false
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

    /// The values the slide took, in metres.
    readonly property real altitude: altitudeField.value / 10
    /// The orbit radius in metres: negative for a counter-clockwise orbit.
    readonly property real orbitRadius: (clockwiseBox.checked ? 1 : -1) * radiusField.value / 10
    /// The radius as typed so far (the last one taken while the text is none), for the preview.
    readonly property real typedOrbitRadius: (clockwiseBox.checked ? 1 : -1) * (isNaN(_radiusTenths) ? radiusField.value : _radiusTenths) / 10
}
