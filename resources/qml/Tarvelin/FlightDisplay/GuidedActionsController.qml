import QtQuick 2.15

import Tarvelin 1.0
import Tarvelin.Vehicle 1.0

// The guided actions of the fly view: which ones the active vehicle's firmware allows in its
// present state, their confirmation texts, and their execution once confirmed.
QtObject {
    id: controller

    property var vehicle: null
    /// Whether the vehicle holds a mission that can be started.
    property bool missionAvailable: false

    readonly property int actionArm:            1
    readonly property int actionDisarm:         2
    readonly property int actionTakeoff:        3
    readonly property int actionLand:           4
    readonly property int actionRTL:            5
    readonly property int actionPause:          6
    readonly property int actionGoto:           7
    readonly property int actionChangeAlt:      8
    readonly property int actionStartMission:   9

    readonly property bool _armed:  !!vehicle && vehicle.armed
    readonly property bool _flying: !!vehicle && vehicle.flying
    readonly property bool _guided: !!vehicle && vehicle.guidedModeSupported

    // An enforced pre-flight checklist must have passed before arming, take-off and mission
    // start are offered.
    readonly property var  _appSettings: Tarvelin.settingsManager.appSettings
    readonly property bool checklistEnforced: String(Tarvelin.corePlugin.options.preFlightChecklistUrl) !== ""
                                              && !!_appSettings.useChecklist.rawValue && !!_appSettings.enforceChecklist.rawValue
    readonly property bool _checklistAllows: !checklistEnforced || (!!vehicle && vehicle.checkListState === Vehicle.CheckListPassed)

    readonly property bool showArm:          !!vehicle && !_armed && _checklistAllows
    readonly property bool showDisarm:       _armed && !_flying
    readonly property bool showTakeoff:      _guided && vehicle.takeoffVehicleSupported && !_flying && _checklistAllows
    readonly property bool showLand:         _guided && _armed && _flying && !vehicle.landing
    readonly property bool showRTL:          _guided && _armed && _flying
    readonly property bool showPause:        !!vehicle && vehicle.pauseVehicleSupported && _armed && _flying
    readonly property bool showGotoLocation: _guided && _armed && _flying
    readonly property bool showChangeAlt:    _guided && _armed && _flying
    readonly property bool showStartMission: !!vehicle && missionAvailable && vehicle.missionFlightMode !== "" && !_flying && _checklistAllows

    function actionAllowed(actionCode) {
        switch (actionCode) {
        case actionArm:          return showArm
        case actionDisarm:       return showDisarm
        case actionTakeoff:      return showTakeoff
        case actionLand:         return showLand
        case actionRTL:          return showRTL
        case actionPause:        return showPause
        case actionGoto:         return showGotoLocation
        case actionChangeAlt:    return showChangeAlt
        case actionStartMission: return showStartMission
        }
        return false
    }

    function title(actionCode) {
        switch (actionCode) {
        case actionArm:          return qsTr("Arm")
        case actionDisarm:       return qsTr("Disarm")
        case actionTakeoff:      return qsTr("Takeoff")
        case actionLand:         return qsTr("Land")
        case actionRTL:          return qsTr("Return")
        case actionPause:        return qsTr("Pause")
        case actionGoto:         return qsTr("Go To Location")
        case actionChangeAlt:    return qsTr("Change Altitude")
        case actionStartMission: return qsTr("Start Mission")
        }
        return ""
    }

    function message(actionCode) {
        switch (actionCode) {
        case actionArm:          return qsTr("Arm the vehicle.")
        case actionDisarm:       return qsTr("Disarm the vehicle")
        case actionTakeoff:      return qsTr("Takeoff from ground and hold position.")
        case actionLand:         return qsTr("Land the vehicle at the current position.")
        case actionRTL:          return qsTr("Return to the launch position of the vehicle.")
        case actionPause:        return qsTr("Pause the vehicle at its current position.")
        case actionGoto:         return qsTr("Move the vehicle to the selected location.")
        case actionChangeAlt:    return qsTr("Change the altitude of the vehicle up or down.")
        case actionStartMission: return qsTr("Takeoff from ground and start the current mission.")
        }
        return ""
    }

    /// Whether the confirmation asks for an altitude, and the one it starts with.
    function needsAltitude(actionCode) {
        return actionCode === actionTakeoff || actionCode === actionChangeAlt
    }
    function defaultAltitude(actionCode) {
        if (actionCode === actionTakeoff && vehicle) {
            var minimum = vehicle.minimumTakeoffAltitude()
            return isNaN(minimum) ? Tarvelin.settingsManager.flyViewSettings.guidedMinimumAltitude.rawValue : minimum
        }
        if (actionCode === actionChangeAlt && vehicle) {
            return vehicle.altitudeRelative.rawValue
        }
        return 0
    }

    /// Runs a confirmed action; false when the vehicle's state no longer allows it.
    function executeAction(actionCode, actionData, altitude) {
        if (!vehicle || !actionAllowed(actionCode)) {
            return false
        }
        switch (actionCode) {
        case actionArm:          vehicle.armed = true; break
        case actionDisarm:       vehicle.armed = false; break
        case actionTakeoff:      vehicle.guidedModeTakeoff(altitude); break
        case actionLand:         vehicle.guidedModeLand(); break
        case actionRTL:          vehicle.guidedModeRTL(false); break
        case actionPause:        vehicle.pauseVehicle(); break
        case actionGoto:         vehicle.guidedModeGotoLocation(actionData); break
        case actionChangeAlt:    vehicle.guidedModeChangeAltitude(altitude - vehicle.altitudeRelative.rawValue, false); break
        case actionStartMission: vehicle.startMission(); break
        default:                 return false
        }
        return true
    }
}
