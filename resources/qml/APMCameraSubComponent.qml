import QtQuick 2.15

// The submarine camera page: the gimbal page with the renamed output parameters, channels 5
// to 14, the "show all" switch and the tilt speed.
APMCameraComponent {
    subVariant: true
}
