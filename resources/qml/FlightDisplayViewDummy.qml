import QtQuick 2.15

// Where there is neither a network stream nor a USB camera: a dark area.
Rectangle {
    objectName: "videoDummy"
    color: "black"
}
