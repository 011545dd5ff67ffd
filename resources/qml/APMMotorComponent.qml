import QtQuick 2.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0

// The motor test page with the motors named A, B, C, ... as ArduPilot names them. A plane's
// MAV_TYPE says nothing of its motors: a QuadPlane has the lift motors of its VTOL frame
// (Q_FRAME_CLASS), any other plane its one throttle motor. A rover or boat has no numbered
// motors: its outputs are the throttle, steering and sail functions its servo outputs carry
// (SERVOn_FUNCTION), each tested by its own number.
MotorComponent {
    id: apmMotorPage
    letteredMotors: true

    FactPanelController { id: motorController }

    readonly property var _vehicleForCount: Tarvelin.multiVehicleManager.activeVehicle
    function _p(name) { return motorController.getParameterFact(-1, name, false) }

    // Lift motors of the QuadPlane frame classes with a fixed count.
    function _vtolMotors(frameClass) {
        switch (frameClass) {
        case 1: return 4        // quad
        case 2: return 6        // hexa
        case 3: return 8        // octa
        case 4: return 8        // octaquad
        case 5: return 6        // Y6
        case 7: return 3        // tri
        default: return -1
        }
    }

    readonly property int _lastServo: 16
    // ArduPilot rover servo functions and the motor test's number for each.
    readonly property var _roverFunctions: [
        { servoFunction: 70, label: qsTr("Throttle"),       motor: 1 },
        { servoFunction: 26, label: qsTr("Steering"),       motor: 2 },
        { servoFunction: 73, label: qsTr("Throttle Left"),  motor: 3 },
        { servoFunction: 74, label: qsTr("Throttle Right"), motor: 4 },
        { servoFunction: 89, label: qsTr("Mainsail"),       motor: 5 }
    ]
    motorOutputs: {
        var vehicle = _vehicleForCount
        if (!vehicle || !vehicle.rover) {
            return null
        }
        var used = {}
        for (var channel = 1; channel <= _lastServo; channel++) {
            var fact = _p("SERVO" + channel + "_FUNCTION")
            if (fact) {
                used[fact.rawValue] = true
            }
        }
        var outputs = []
        for (var i = 0; i < _roverFunctions.length; i++) {
            if (used[_roverFunctions[i].servoFunction]) {
                outputs.push(_roverFunctions[i])
            }
        }
        return outputs
    }
    noOutputsText: qsTr("No servo output is set to throttle, steering or sail (SERVOn_FUNCTION): set the outputs up first.")

    motorCount: {
        var vehicle = _vehicleForCount
        if (!vehicle) {
            return -1
        }
        if (!vehicle.fixedWing) {
            return vehicle.motorCount
        }
        var enable = _p("Q_ENABLE")
        if (!enable || enable.rawValue === 0) {
            return 1
        }
        var frameClass = _p("Q_FRAME_CLASS")
        return frameClass ? _vtolMotors(frameClass.rawValue) : -1
    }
}
