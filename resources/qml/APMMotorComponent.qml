import QtQuick 2.15

import Tarvelin 1.0
import Tarvelin.FactSystem 1.0

// The motor test page with the motors named A, B, C, ... as ArduPilot names them. A plane's
// MAV_TYPE says nothing of its motors: a QuadPlane has the lift motors of its VTOL frame
// (Q_FRAME_CLASS), any other plane its one throttle motor.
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
