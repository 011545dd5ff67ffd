import QtQml 2.15
import QtQuick 2.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Vehicle 1.0

// The guided actions of the fly view: which ones the active vehicle's firmware offers at all,
// which of those its present state allows, their confirmation texts, and their execution once
// confirmed.
QtObject {
    id: controller

    property var vehicle: null
    /// Whether the vehicle holds a mission that can be started.
    property bool missionAvailable: false
    /// The fly-view choices of the core plugin (emergency stop, orbit and region of interest).
    property var flyViewOptions: Tarvelin.corePlugin.options.flyView
    /// The core plugin's general option set: with `guidedActionsRequireRCRSSI` no guided action
    /// is offered while the vehicle reports no RC signal strength (RC RSSI outside 1 to 100).
    property var options: Tarvelin.corePlugin.options
    readonly property bool _rcRSSIAllows: !options || !options.guidedActionsRequireRCRSSI
                                          || (!!vehicle && vehicle.rcRSSI > 0 && vehicle.rcRSSI <= 100)

    readonly property int actionArm:            1
    readonly property int actionDisarm:         2
    readonly property int actionTakeoff:        3
    readonly property int actionLand:           4
    readonly property int actionRTL:            5
    readonly property int actionPause:          6
    readonly property int actionGoto:           7
    readonly property int actionChangeAlt:      8
    readonly property int actionStartMission:   9
    readonly property int actionEmergencyStop:  10
    readonly property int actionOrbit:          11
    readonly property int actionROI:            12
    readonly property int actionCancelROI:      13
    readonly property int actionAbortLanding:   14
    readonly property int actionForceArm:       15
    readonly property int actionVtolFixedWing:  16
    readonly property int actionVtolMultiRotor: 17
    /// Makes a mission item (its plan number is the action's data) the vehicle's current one.
    readonly property int actionJumpToItem:     18

    readonly property bool _armed:  !!vehicle && vehicle.armed
    readonly property bool _flying: !!vehicle && vehicle.flying
    readonly property bool _guided: !!vehicle && vehicle.guidedModeSupported
    // A rover, boat or sub that is armed and active is under way, not in the air: it can be
    // disarmed, sent on its mission, returned or paused whether it moves or holds.
    readonly property bool _groundOrWater: !!vehicle && (vehicle.rover || vehicle.sub)
    readonly property bool _inAir:    _flying && !_groundOrWater
    readonly property bool _underWay: _armed && (_inAir || _groundOrWater)
    /// A vehicle that says it lands (ArduPlane does until it disarms) is still in the air only
    /// while it is above the landing point or still sinks towards it: not on its roll-out.
    readonly property real landedHeight:    1.0     // metres above the landing point
    readonly property real landedClimbRate: 0.5     // metres per second, up or down
    readonly property bool _landingInAir: {
        if (!vehicle || !_inAir || !vehicle.landing) {
            return false
        }
        var landingPoint = vehicle.landingPointAltitude()
        var height = vehicle.altitudeRelative.rawValue - (isFinite(landingPoint) ? landingPoint : 0)
        var climb = vehicle.climbRate.rawValue
        if (isNaN(height)) {
            return true
        }
        return height > landedHeight || (!isNaN(climb) && Math.abs(climb) > landedClimbRate)
    }

    // An enforced pre-flight checklist must have passed before arming, take-off and mission
    // start are offered.
    readonly property var  _appSettings: Tarvelin.settingsManager.appSettings
    readonly property bool checklistEnforced: String(Tarvelin.corePlugin.options.preFlightChecklistUrl) !== ""
                                              && !!_appSettings.useChecklist.rawValue && !!_appSettings.enforceChecklist.rawValue
    readonly property bool _checklistAllows: !checklistEnforced || (!!vehicle && vehicle.checkListState === Vehicle.CheckListPassed)

    // What the vehicle's firmware offers (and the core plugin's options let the fly view show).
    readonly property bool supportsTakeoff:       _guided && vehicle.takeoffVehicleSupported
    readonly property bool supportsLand:          !!vehicle && vehicle.guidedLandSupported
    readonly property bool supportsRTL:           _guided
    readonly property bool supportsPause:         !!vehicle && vehicle.pauseVehicleSupported
    readonly property bool supportsGoto:          _guided
    readonly property bool supportsChangeAlt:     _guided && vehicle.changeAltitudeSupported
    readonly property bool supportsStartMission:  !!vehicle && vehicle.missionFlightMode !== ""
    readonly property bool supportsEmergencyStop: !!vehicle && !!flyViewOptions && flyViewOptions.guidedBarShowEmergencyStop
    readonly property bool supportsOrbit:         !!vehicle && !!flyViewOptions && flyViewOptions.guidedBarShowOrbit && vehicle.orbitModeSupported
    readonly property bool supportsROI:           !!vehicle && !!flyViewOptions && flyViewOptions.guidedBarShowROI && vehicle.roiModeSupported
    readonly property bool supportsAbortLanding:  !!vehicle && vehicle.abortLandingSupported
    readonly property bool supportsVtolTransition: !!vehicle && vehicle.vtol

    // What the vehicle's state allows now.
    readonly property bool showArm:           !!vehicle && !_armed && _checklistAllows
    readonly property bool showDisarm:        _armed && !_inAir
    readonly property bool showTakeoff:       supportsTakeoff && !_flying && _checklistAllows
    // A VTOL lands from a hover, not in fixed-wing flight.
    readonly property bool showLand:          supportsLand && _armed && _inAir && !vehicle.landing
                                              && !(vehicle.vtol && vehicle.vtolInFwdFlight)
    readonly property bool showRTL:           supportsRTL && _underWay
    readonly property bool showPause:         supportsPause && _underWay
    readonly property bool showGotoLocation:  supportsGoto && _underWay && _rcRSSIAllows
    readonly property bool showChangeAlt:     supportsChangeAlt && _armed && _inAir
    readonly property bool showStartMission:  supportsStartMission && missionAvailable && (_groundOrWater || !_flying) && _checklistAllows
    // Whether flying or not: the last way to stop the motors without a transmitter.
    readonly property bool showEmergencyStop: supportsEmergencyStop && _armed
    readonly property bool showOrbit:         supportsOrbit && _underWay
    readonly property bool showROI:           supportsROI && _underWay
    readonly property bool showCancelROI:     supportsROI && vehicle.isROIEnabled
    readonly property bool showAbortLanding:  supportsAbortLanding && _landingInAir
    // Arms whatever the vehicle's pre-arm checks say; an enforced checklist does not hold it.
    readonly property bool showForceArm:      !!vehicle && !_armed
    // The transition the vehicle is not in: the vehicle reports which it flies in.
    readonly property bool showVtolFixedWing:  supportsVtolTransition && _armed && _inAir && !vehicle.vtolInFwdFlight
    readonly property bool showVtolMultiRotor: supportsVtolTransition && _armed && _inAir && vehicle.vtolInFwdFlight
    readonly property bool showJumpToItem:    !!vehicle && missionAvailable

    /// The action whose confirmation is open (0: none); the fly view sets it.
    property int confirmingAction: 0
    readonly property bool _confirmingAllowed: confirmingAction === 0 || actionAllowed(confirmingAction)
    /// The vehicle's state changed under an open confirmation: its action is no longer offered.
    signal confirmationWithdrawn(int actionCode)
    // Told after the change has settled: the fly view closing the confirmation changes
    // confirmingAction, which this very binding reads.
    on_ConfirmingAllowedChanged: {
        if (!_confirmingAllowed) {
            Qt.callLater(_withdrawConfirmation)
        }
    }
    function _withdrawConfirmation() {
        if (confirmingAction !== 0 && !actionAllowed(confirmingAction)) {
            _log("confirmation of " + title(confirmingAction) + " withdrawn: no longer allowed")
            confirmationWithdrawn(confirmingAction)
        }
    }

    // The guided actions' steps, behind the logging category "GuidedActionsControllerLog".
    property LoggingCategory _logCategory: LoggingCategory {
        name: "GuidedActionsControllerLog"
        defaultLogLevel: LoggingCategory.Warning
    }
    function _log(text) {
        console.debug(_logCategory, text)
    }

    /// Whether the fly view offers the action to this vehicle at all.
    function actionSupported(actionCode) {
        if (!_rcRSSIAllows) {
            return false
        }
        switch (actionCode) {
        case actionArm:
        case actionDisarm:          return !!vehicle
        case actionTakeoff:         return supportsTakeoff
        case actionLand:            return supportsLand
        case actionRTL:             return supportsRTL
        case actionPause:           return supportsPause
        case actionGoto:            return supportsGoto
        case actionChangeAlt:       return supportsChangeAlt
        case actionStartMission:    return supportsStartMission
        case actionEmergencyStop:   return supportsEmergencyStop
        case actionOrbit:           return supportsOrbit
        case actionROI:
        case actionCancelROI:       return supportsROI
        case actionAbortLanding:    return supportsAbortLanding
        case actionForceArm:        return !!vehicle
        case actionVtolFixedWing:
        case actionVtolMultiRotor:  return supportsVtolTransition
        case actionJumpToItem:      return !!vehicle
        }
        return false
    }

    function actionAllowed(actionCode) {
        if (!_rcRSSIAllows) {
            return false
        }
        switch (actionCode) {
        case actionArm:             return showArm
        case actionDisarm:          return showDisarm
        case actionTakeoff:         return showTakeoff
        case actionLand:            return showLand
        case actionRTL:             return showRTL
        case actionPause:           return showPause
        case actionGoto:            return showGotoLocation
        case actionChangeAlt:       return showChangeAlt
        case actionStartMission:    return showStartMission
        case actionEmergencyStop:   return showEmergencyStop
        case actionOrbit:           return showOrbit
        case actionROI:             return showROI
        case actionCancelROI:       return showCancelROI
        case actionAbortLanding:    return showAbortLanding
        case actionForceArm:        return showForceArm
        case actionVtolFixedWing:   return showVtolFixedWing
        case actionVtolMultiRotor:  return showVtolMultiRotor
        case actionJumpToItem:      return showJumpToItem
        }
        return false
    }

    /// Actions whose place the operator picks on the map before the confirmation shows.
    function needsMapPoint(actionCode) {
        return actionCode === actionOrbit || actionCode === actionROI
    }
    function mapPointPrompt(actionCode) {
        switch (actionCode) {
        case actionOrbit:   return qsTr("Click the map where the orbit's centre is to be.")
        case actionROI:     return qsTr("Click the map at the point the vehicle is to look at.")
        }
        return ""
    }

    function title(actionCode) {
        switch (actionCode) {
        case actionArm:             return qsTr("Arm")
        case actionDisarm:          return qsTr("Disarm")
        case actionTakeoff:         return qsTr("Takeoff")
        case actionLand:            return qsTr("Land")
        case actionRTL:             return qsTr("Return")
        case actionPause:           return qsTr("Pause")
        case actionGoto:            return qsTr("Go To Location")
        case actionChangeAlt:       return qsTr("Change Altitude")
        case actionStartMission:    return qsTr("Start Mission")
        case actionEmergencyStop:   return qsTr("Emergency Stop")
        case actionOrbit:           return qsTr("Orbit")
        case actionROI:             return qsTr("Region of Interest")
        case actionCancelROI:       return qsTr("Cancel ROI")
        case actionAbortLanding:    return qsTr("Abort Landing")
        case actionForceArm:        return qsTr("Force Arm")
        case actionVtolFixedWing:   return qsTr("VTOL: Fixed Wing")
        case actionVtolMultiRotor:  return qsTr("VTOL: Multi-Rotor")
        case actionJumpToItem:      return qsTr("Jump To Item")
        }
        return ""
    }

    function message(actionCode, actionData) {
        switch (actionCode) {
        case actionArm:             return qsTr("Arm the vehicle.")
        case actionDisarm:          return qsTr("Disarm the vehicle")
        case actionTakeoff:         return qsTr("Takeoff from ground and hold position.")
        case actionLand:            return qsTr("Land the vehicle at the current position.")
        case actionRTL:             return qsTr("Return to the launch position of the vehicle.")
        case actionPause:           return qsTr("Pause the vehicle at its current position.")
        case actionGoto:            return qsTr("Move the vehicle to the selected location.")
        case actionChangeAlt:       return qsTr("Change the altitude of the vehicle up or down.")
        case actionStartMission:    return qsTr("Takeoff from ground and start the current mission.")
        case actionEmergencyStop:   return qsTr("WARNING: THIS STOPS ALL MOTORS AT ONCE. A flying vehicle falls from the sky.")
        case actionOrbit:           return qsTr("Orbit the selected centre at the radius and altitude below.")
        case actionROI:             return qsTr("Point the vehicle and its camera at the selected location.")
        case actionCancelROI:       return qsTr("Stop pointing the vehicle at the region of interest.")
        case actionAbortLanding:    return qsTr("Abort the landing and climb out to the altitude below.")
        case actionForceArm:        return qsTr("WARNING: THIS ARMS THE VEHICLE EVEN WHEN ITS PRE-ARM CHECKS FAIL.")
        case actionVtolFixedWing:   return qsTr("Transition the VTOL vehicle into fixed-wing flight.")
        case actionVtolMultiRotor:  return qsTr("Transition the VTOL vehicle into multi-rotor flight.")
        case actionJumpToItem:      return qsTr("Make mission item %1 the current one: the vehicle goes on from there in its mission.").arg(actionData)
        }
        return ""
    }

    /// Whether the confirmation asks for an altitude (metres above home), and the one it starts with.
    function needsAltitude(actionCode) {
        return actionCode === actionTakeoff || actionCode === actionChangeAlt || actionCode === actionOrbit
                || actionCode === actionAbortLanding
    }
    function defaultAltitude(actionCode) {
        if (actionCode === actionTakeoff && vehicle) {
            var minimum = vehicle.minimumTakeoffAltitude()
            return isNaN(minimum) ? Tarvelin.settingsManager.flyViewSettings.guidedMinimumAltitude.rawValue : minimum
        }
        if ((actionCode === actionChangeAlt || actionCode === actionOrbit) && vehicle) {
            return vehicle.altitudeRelative.rawValue
        }
        if (actionCode === actionAbortLanding && vehicle) {
            // A climb-out: to the height the mission approaches its landing from, else at
            // least the guided minimum above where the vehicle is now.
            var current = vehicle.altitudeRelative.rawValue
            var least = Tarvelin.settingsManager.flyViewSettings.guidedMinimumAltitude.rawValue
            var approach = vehicle.landingApproachAltitude()
            if (isFinite(approach)) {
                return Math.max(approach, isNaN(current) ? least : current, least)
            }
            return isNaN(current) ? least : Math.max(current + least, least)
        }
        return 0
    }

    /// Whether the confirmation asks for an orbit radius, and the one it starts with: the
    /// vehicle's distance from the centre where that makes a sensible orbit.
    function needsRadius(actionCode) {
        return actionCode === actionOrbit
    }
    function defaultRadius(actionCode, centre) {
        if (actionCode === actionOrbit && vehicle && vehicle.coordinate.isValid && centre && centre.isValid) {
            var distance = Math.round(vehicle.coordinate.distanceTo(centre))
            if (distance >= 10 && distance <= 500) {
                return distance
            }
        }
        return 50
    }

    /// Why a go-to to `coordinate` would be refused by the vehicle (farther from it than the
    /// fly view's "maxGoToLocationDistance"), in the vehicle's own words; empty when it would go.
    function gotoRefusal(coordinate) {
        if (!vehicle || !vehicle.coordinate.isValid || !coordinate || !coordinate.isValid) {
            return ""
        }
        var limit = Tarvelin.settingsManager.flyViewSettings.maxGoToLocationDistance.rawValue
        if (!(limit < vehicle.coordinate.distanceTo(coordinate))) {
            return ""
        }
        var units = Tarvelin.unitsConversion
        return "New location is too far. Must be less than %1 %2."
                .arg(Math.round(Number(units.metersToAppSettingsHorizontalDistanceUnits(limit))))
                .arg(units.appSettingsHorizontalDistanceUnitsString)
    }

    /// The height of home above mean sea level, from the vehicle's own altitudes; NaN when unknown.
    function _homeAltitudeAMSL() {
        if (!vehicle) {
            return NaN
        }
        var amsl = vehicle.altitudeAMSL.rawValue
        var relative = vehicle.altitudeRelative.rawValue
        if (!isNaN(amsl) && !isNaN(relative)) {
            return amsl - relative
        }
        return vehicle.homePosition.isValid ? vehicle.homePosition.altitude : NaN
    }

    /// Runs a confirmed action; false when the vehicle's state no longer allows it. An orbit
    /// turns clockwise for a positive radius and counter-clockwise for a negative one.
    function executeAction(actionCode, actionData, altitude, radius) {
        _log("confirmed: " + title(actionCode) + (actionData !== undefined && actionData !== null ? " data " + actionData : "")
             + (needsAltitude(actionCode) ? " altitude " + altitude : "") + (needsRadius(actionCode) ? " radius " + radius : ""))
        if (!vehicle || !actionAllowed(actionCode)) {
            _log("not sent: " + title(actionCode) + " is no longer allowed")
            return false
        }
        // An altitude or radius that is no number is never sent.
        if ((needsAltitude(actionCode) && !isFinite(altitude)) || (needsRadius(actionCode) && !isFinite(radius))) {
            _log("not sent: " + title(actionCode) + " without a valid altitude or radius")
            return false
        }
        var home = NaN
        switch (actionCode) {
        case actionArm:             vehicle.armed = true; break
        case actionDisarm:          vehicle.armed = false; break
        case actionTakeoff:         vehicle.guidedModeTakeoff(altitude); break
        case actionLand:            vehicle.guidedModeLand(); break
        case actionRTL:             vehicle.guidedModeRTL(false); break
        case actionPause:           vehicle.pauseVehicle(); break
        case actionGoto:            vehicle.guidedModeGotoLocation(actionData); break
        case actionChangeAlt:       vehicle.guidedModeChangeAltitude(altitude - vehicle.altitudeRelative.rawValue, false); break
        case actionStartMission:    vehicle.startMission(); break
        case actionEmergencyStop:   vehicle.emergencyStop(); break
        case actionOrbit:
            home = _homeAltitudeAMSL()
            if (!actionData || !actionData.isValid || isNaN(home) || !(Math.abs(radius) > 0)) {
                return false
            }
            vehicle.guidedModeOrbit(actionData, radius, home + altitude)
            break
        case actionROI:
            home = _homeAltitudeAMSL()
            if (!actionData || !actionData.isValid) {
                return false
            }
            // The point on the ground: at the height of home.
            vehicle.guidedModeROI(QtPositioning.coordinate(actionData.latitude, actionData.longitude, isNaN(home) ? 0 : home))
            break
        case actionCancelROI:       vehicle.stopGuidedModeROI(); break
        case actionAbortLanding:    vehicle.abortLanding(altitude); break
        case actionForceArm:        vehicle.forceArm(); break
        case actionVtolFixedWing:   vehicle.vtolInFwdFlight = true; break
        case actionVtolMultiRotor:  vehicle.vtolInFwdFlight = false; break
        case actionJumpToItem:
            if (typeof actionData !== "number" || actionData < 1) {
                return false
            }
            vehicle.setCurrentMissionSequence(actionData)
            break
        default:                    return false
        }
        _log("sent: " + title(actionCode) + " to vehicle " + vehicle.id)
        return true
    }

    // What became of the actions sent: the vehicle's answers.
    property var _vehicleAnswers: Connections {
        target: controller.vehicle
        ignoreUnknownSignals: true
        function onGuidedGotoResult(target, taken) {
            controller._log("go-to " + target + (taken ? " taken by the vehicle" : " not taken by the vehicle"))
        }
        function onMavCommandResult(vehicleId, component, command, result, failureCode) {
            controller._log("vehicle " + vehicleId + " answered command " + command + ": result " + result
                            + ", failure " + failureCode)
        }
        function onFlightModeChanged(flightMode) {
            controller._log("vehicle in flight mode " + flightMode)
        }
        function onArmedChanged(armed) {
            controller._log(armed ? "vehicle armed" : "vehicle disarmed")
        }
    }
}
