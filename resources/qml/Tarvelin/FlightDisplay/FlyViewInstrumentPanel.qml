import QtQuick 2.15
import QtQuick.Controls 2.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Attitude (artificial horizon) and compass of the active vehicle.
Row {
    id: panel

    property var  vehicle: null
    property real size: 160

    readonly property real _roll:    vehicle && !isNaN(vehicle.roll.rawValue)    ? vehicle.roll.rawValue    : 0
    readonly property real _pitch:   vehicle && !isNaN(vehicle.pitch.rawValue)   ? vehicle.pitch.rawValue   : 0
    readonly property real _heading: vehicle && !isNaN(vehicle.heading.rawValue) ? vehicle.heading.rawValue : 0

    spacing: 8

    // Artificial horizon: the horizon turns against the roll and moves with the pitch.
    Rectangle {
        id: attitude
        objectName: "attitudeIndicator"
        width: panel.size
        height: panel.size
        color: Tarvelin.globalPalette.window
        clip: true

        Item {
            id: horizon
            width: parent.width * 3
            height: parent.height * 3
            anchors.centerIn: parent
            rotation: -panel._roll
            transform: Translate { y: Math.max(-60, Math.min(60, panel._pitch)) * attitude.height / 90 }
            Rectangle { width: parent.width; height: parent.height / 2; color: VyrColors.attitudeSky }
            Rectangle { width: parent.width; height: parent.height / 2; y: parent.height / 2; color: VyrColors.attitudeGround }
            Rectangle { width: parent.width; height: 2; y: parent.height / 2 - 1; color: VyrColors.attitudeHorizon }
        }
        // The vehicle's wings, fixed.
        Rectangle { anchors.centerIn: parent; width: parent.width * 0.5; height: 4; color: VyrColors.attitudeAircraft }
        Rectangle { anchors.centerIn: parent; width: 10; height: 10; radius: 5; color: VyrColors.attitudeAircraft }
        Label {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 6
            anchors.horizontalCenter: parent.horizontalCenter
            text: panel.vehicle ? qsTr("R %1  P %2").arg(panel._roll.toFixed(0)).arg(panel._pitch.toFixed(0)) : ""
            color: Tarvelin.globalPalette.text
        }
    }

    // Compass: the card turns so that the vehicle's heading is at the top.
    Rectangle {
        id: compass
        objectName: "compass"
        width: panel.size
        height: panel.size
        radius: width / 2
        color: Tarvelin.globalPalette.windowShadeDark
        border.color: Tarvelin.globalPalette.colorGrey

        Item {
            anchors.fill: parent
            rotation: -panel._heading
            Repeater {
                model: [qsTr("N"), qsTr("E"), qsTr("S"), qsTr("W")]
                delegate: Item {
                    anchors.fill: parent
                    rotation: index * 90
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 6
                        text: modelData
                        color: index === 0 ? Tarvelin.globalPalette.colorRed : Tarvelin.globalPalette.text
                        font.bold: true
                    }
                }
            }
        }
        Label {
            anchors.centerIn: parent
            text: panel.vehicle ? panel._heading.toFixed(0) + "\u00b0" : "--"
            color: Tarvelin.globalPalette.text
            font.pointSize: 14
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 0
            width: 4
            height: 14
            color: Tarvelin.globalPalette.colorOrange
        }
    }
}
