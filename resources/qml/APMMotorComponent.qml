import QtQuick 2.15

// The motor test page with the motors named A, B, C, ... as ArduPilot names them.
MotorComponent {
    letteredMotors: true
}
