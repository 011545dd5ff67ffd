import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.FlightDisplay 1.0
import Tarvelin.Palette 1.0
import Tarvelin.Vehicle 1.0

// The pre-flight checklist of the vehicle's kind: three groups of checks, worked through in
// order, followed by the user's own groups from the custom checklist file. When everything has
// passed the active vehicle's checklist state says so, which lets the fly view offer arming.
Rectangle {
    id: page

    property bool allChecksPassed: false

    readonly property var  activeVehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var  _vehicle: activeVehicle ? activeVehicle : Tarvelin.multiVehicleManager.offlineEditingVehicle
    readonly property var  _checklistManager: _vehicle ? _vehicle.checklistManager : null

    // The vehicle as of now, also inside a change handler that runs before the bindings above
    // have caught up.
    function _currentVehicle() {
        var active = Tarvelin.multiVehicleManager.activeVehicle
        return active ? active : Tarvelin.multiVehicleManager.offlineEditingVehicle
    }
    readonly property bool enforceOrder: true
    property string checkListName: ""
    property var    _groups: []
    property var    _pendingPassed: []

    VyrPalette { id: vyrPal; colorGroupEnabled: true }

    color: vyrPal.window
    implicitWidth: ScreenTools.defaultFontPixelWidth * 60
    implicitHeight: ScreenTools.defaultFontPixelHeight * 30

    // The telemetry checks, the same in every checklist.
    QtObject {
        id: telemetryChecks

        readonly property int  batteryLimit: 40
        readonly property int  satelliteLimit: 9
        readonly property bool satelliteOverride: true

        readonly property var  _battery: page.activeVehicle && page.activeVehicle.batteries.count > 0
                                         ? page.activeVehicle.batteries.get(0) : null
        readonly property real _batteryPercent: {
            var percent = _battery ? _battery.percentRemaining.rawValue : 0
            return isNaN(percent) ? 0 : percent
        }
        readonly property var  _gps: page.activeVehicle ? page.activeVehicle.gps : null
        readonly property real _gpsLock: _gps ? _gps.lock.rawValue : 0
        readonly property real _gpsCount: _gps ? _gps.count.rawValue : 0
        readonly property int  _sensorBits: page.activeVehicle ? page.activeVehicle.sensorsUnhealthyBits : 1
        readonly property bool _muted: Tarvelin.settingsManager.appSettings.audioMuted.rawValue

        function _battery_() {
            return { failure: _batteryPercent < batteryLimit, allowOverride: false,
                     text: qsTr("Battery charge below %1%. Please recharge.").arg(batteryLimit) }
        }
        function _gps_() {
            var noLock = !(_gpsLock >= 3)
            var fewSatellites = satelliteLimit !== -1 && !(_gpsCount > satelliteLimit)
            var override = !noLock && fewSatellites && satelliteOverride
            var text = noLock ? qsTr("Waiting for 3D lock.")
                              : (override ? qsTr("Warning - Sat count below %1.").arg(satelliteLimit + 1)
                                          : qsTr("Waiting for sat count above %1.").arg(satelliteLimit))
            return { failure: noLock || fewSatellites, allowOverride: override, text: text }
        }
        function _sensors_() {
            var checks = [[4, qsTr("Failure. Magnetometer issues. Check console.")],
                          [2, qsTr("Failure. Accelerometer issues. Check console.")],
                          [1, qsTr("Failure. Gyroscope issues. Check console.")],
                          [8, qsTr("Failure. Barometer issues. Check console.")],
                          [16, qsTr("Failure. Airspeed sensor issues. Check console.")],
                          [2097152, qsTr("Failure. AHRS issues. Check console.")],
                          [32, qsTr("Failure. GPS issues. Check console.")]]
            for (var i = 0; i < checks.length; i++) {
                if (_sensorBits & checks[i][0]) {
                    return { failure: true, allowOverride: false, text: checks[i][1] }
                }
            }
            return { failure: false, allowOverride: false, text: "" }
        }
        readonly property bool _speechAvailable: Tarvelin.audioOutput ? Tarvelin.audioOutput.speechAvailable : false
        function _sound_() {
            if (_muted) {
                return { failure: true, allowOverride: false,
                         text: qsTr("Vyr audio output is disabled. Please enable it under application settings->general to hear audio warnings!") }
            }
            // Nothing can be heard without a speech engine, whatever the settings say.
            return { failure: !_speechAvailable, allowOverride: false,
                     text: qsTr("No text-to-speech engine is available: audio warnings cannot be spoken. Install a speech engine for the system.") }
        }

        function stateOf(kind) {
            switch (kind) {
            case "battery": return _battery_()
            case "gps":     return _gps_()
            case "sensors": return _sensors_()
            case "sound":   return _sound_()
            }
            return null
        }
    }

    function _definitions(name) {
        var hardware = function(question) { return { name: qsTr("Hardware"), question: question, kind: "manual" } }
        var battery  = { name: qsTr("Battery"), question: qsTr("Battery connector firmly plugged?"), kind: "battery" }
        var sensors  = { name: qsTr("Sensors"), question: "", kind: "sensors" }
        var gps      = { name: qsTr("GPS"), question: "", kind: "gps" }
        var radio    = { name: qsTr("Radio Control"), question: qsTr("Receiving signal. Perform range test & confirm."), kind: "manual" }
        var actuators = { name: qsTr("Actuators"), question: qsTr("Move all control surfaces. Did they work properly?"), kind: "manual" }
        var motors   = { name: qsTr("Motors"), question: qsTr("Propellers free? Then throttle up gently. Working properly?"), kind: "manual" }
        var mission  = { name: qsTr("Mission"), question: qsTr("Please confirm mission is valid (waypoints valid, no terrain collision)."), kind: "manual" }
        var sound    = { name: qsTr("Sound output"), question: qsTr("Vyr audio output enabled. System audio output enabled, too?"), kind: "sound" }
        var payload  = { name: qsTr("Payload"), question: qsTr("Configured and started? Payload lid closed?"), kind: "manual" }
        var weather  = function(question) { return { name: qsTr("Wind & weather"), question: question, kind: "manual" } }
        var flightArea = { name: qsTr("Flight area"), question: qsTr("Launch area and path free of obstacles/people?"), kind: "manual" }
        var missionArea = { name: qsTr("Mission area"), question: qsTr("Mission area and path free of obstacles/people?"), kind: "manual" }
        var arm      = "Please arm the vehicle here"
        var last     = "Last preparations before launch"
        var wings    = qsTr("Props mounted? Wings secured? Tail secured?")
        var windUp   = qsTr("OK for your platform? Lauching into the wind?")

        switch (name) {
        case "MULTI_ROTOR_CHECK_LIST":
            return [{ name: "Multirotor Initial Checks", checks: [hardware(qsTr("Props mounted and secured?")), battery, sensors, gps, radio] },
                    { name: arm,  checks: [motors, mission, sound] },
                    { name: last, checks: [payload, weather(qsTr("OK for your platform?")), flightArea] }]
        case "FIXED_WING_CHECK_LIST":
        case "VTOL_CHECK_LIST":
        case "DEFAULT_CHECK_LIST":
            var first = name === "FIXED_WING_CHECK_LIST" ? "Fixed Wing Initial Checks"
                      : (name === "VTOL_CHECK_LIST" ? "VTOL Initial Checks" : "Generic Initial checks")
            return [{ name: first, checks: [hardware(wings), battery, sensors, gps, radio] },
                    { name: arm,  checks: [actuators, motors, mission, sound] },
                    { name: last, checks: [payload, weather(windUp), flightArea] }]
        case "ROVER_CHECK_LIST":
            return [{ name: "Rover Initial Checks", checks: [hardware(qsTr("Battery mounted and secured?")), battery, sensors, gps, radio] },
                    { name: arm,  checks: [mission, sound] },
                    { name: last, checks: [payload, weather(qsTr("OK for your platform?")), missionArea] }]
        case "SUB_CHECK_LIST":
            return [{ name: "Submarine Initial checks", checks: [hardware(qsTr("All seals in place?")), battery, sensors, gps, radio] },
                    { name: arm,  checks: [actuators, motors, mission, sound] },
                    { name: last, checks: [payload] }]
        }
        return []
    }

    function _checklistNameFor(vehicle) {
        if (!vehicle) {
            return "DEFAULT_CHECK_LIST"
        }
        if (vehicle.multiRotor) return "MULTI_ROTOR_CHECK_LIST"
        if (vehicle.vtol)       return "VTOL_CHECK_LIST"
        if (vehicle.rover)      return "ROVER_CHECK_LIST"
        if (vehicle.sub)        return "SUB_CHECK_LIST"
        if (vehicle.fixedWing)  return "FIXED_WING_CHECK_LIST"
        return "DEFAULT_CHECK_LIST"
    }

    function _chooseChecklist() {
        var name = _checklistNameFor(_currentVehicle())
        if (name !== checkListName) {
            checkListName = name
            resetChecklist()
        }
    }

    /// Starts the checklist over: every check pending, the first group open.
    function resetChecklist() {
        var vehicle = _currentVehicle()
        var manager = vehicle ? vehicle.checklistManager : null
        var groups = []
        var definitions = _definitions(checkListName)
        for (var i = 0; i < definitions.length; i++) {
            if (manager) {
                manager.addHardCodedGroupInQML(checkListName, definitions[i].name)
            }
            groups.push({ name: definitions[i].name, checks: definitions[i].checks, custom: false })
        }
        if (manager) {
            var fileGroups = manager.allGroupsLoadedFromXML(checkListName)
            for (var j = 0; j < fileGroups.length; j++) {
                if (!manager.isAHardCodedGroupAddedViaQML(checkListName, fileGroups[j])) {
                    groups.push({ name: fileGroups[j], checks: [], custom: true })
                }
            }
        }
        _pendingPassed = []
        passedTimer.stop()
        _groups = groups
        _updateAllPassed()
    }

    /// Called by the groups when their passed state changes.
    function groupPassedChanged(index, passed) {
        if (passed) {
            _pendingPassed.push(index)
            passedTimer.restart()
        } else {
            _updateAllPassed()
        }
    }

    function _handlePassedGroups() {
        var pending = _pendingPassed
        _pendingPassed = []
        for (var i = 0; i < pending.length; i++) {
            var group = groupRepeater.itemAt(pending[i])
            if (group && group.passed) {
                group.expanded = false
                var next = groupRepeater.itemAt(pending[i] + 1)
                if (next) {
                    next.enabled = true
                    next.expanded = true
                }
            }
        }
        _updateAllPassed()
    }

    function _updateAllPassed() {
        var all = groupRepeater.count > 0
        for (var i = 0; i < groupRepeater.count; i++) {
            var group = groupRepeater.itemAt(i)
            if (!group || !group.passed) {
                all = false
                break
            }
        }
        if (all !== allChecksPassed) {
            allChecksPassed = all
            if (activeVehicle) {
                activeVehicle.checkListState = all ? Vehicle.CheckListPassed : Vehicle.CheckListFailed
            }
        }
    }

    Timer {
        id: passedTimer
        interval: 750
        onTriggered: page._handlePassedGroups()
    }

    Component.onCompleted: _chooseChecklist()
    onVisibleChanged: {
        if (visible && activeVehicle) {
            _chooseChecklist()
        }
    }
    onActiveVehicleChanged: {
        checkListName = _checklistNameFor(_currentVehicle())
        resetChecklist()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: ScreenTools.defaultFontPixelWidth
        spacing: ScreenTools.defaultFontPixelHeight / 2

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "checklistStatus"
                Layout.fillWidth: true
                text: qsTr("Pre-Flight Checklist %1").arg(page.allChecksPassed ? qsTr("(Passed)") : qsTr("In Progress"))
                font.pointSize: ScreenTools.mediumFontPointSize
                color: vyrPal.text
            }
            Button {
                objectName: "checklistResetButton"
                text: qsTr("Reset")
                onClicked: page.resetChecklist()
            }
        }

        Flickable {
            id: groupFlickable
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: groupColumn.height
            clip: true
            ScrollBar.vertical: ScrollBar { }

            ColumnLayout {
                id: groupColumn
                width: groupFlickable.width
                spacing: ScreenTools.defaultFontPixelHeight / 2

                Repeater {
                    id: groupRepeater
                    model: page._groups
                    delegate: PreFlightCheckGroup {
                        objectName: "checkGroup_" + index
                        Layout.fillWidth: true
                        name: modelData.name
                        myCheckListName: page.checkListName
                        checks: modelData.checks
                        telemetry: telemetryChecks
                        checklistManager: page._checklistManager
                        // Custom groups wait, closed, for the groups before them.
                        enabled: !modelData.custom && (!page.enforceOrder || index === 0)
                        expanded: !modelData.custom && index === 0
                        onPassedStateChanged: page.groupPassedChanged(index, passed)
                    }
                }
            }
        }
    }
}
