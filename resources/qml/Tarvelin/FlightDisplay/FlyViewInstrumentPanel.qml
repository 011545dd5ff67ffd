import QtQuick 2.15
import QtQuick.Controls 2.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Attitude (artificial horizon) and compass of the active vehicle, side by side or, with the
// fly view's alternate panel chosen, one above the other. The compass is north-up with the
// vehicle's arrow turning, or nose-up with the card turning when locked so; it can be drawn
// larger and carry the directions to home and to the next waypoint.
Grid {
    id: panel
    objectName: "instrumentPanel"

    property var  vehicle: null
    property real size: 160

    readonly property var  _flyViewSettings: Tarvelin.settingsManager.flyViewSettings
    readonly property bool vertical:          !!_flyViewSettings.alternateInstrumentPanel.rawValue
    readonly property bool largeCompass:      !!Tarvelin.settingsManager.appSettings.showLargeCompass.rawValue
    readonly property bool noseUp:            !!_flyViewSettings.lockNoseUpCompass.rawValue
    readonly property bool extraIndicators:   !!_flyViewSettings.showAdditionalIndicatorsCompass.rawValue

    readonly property real _roll:    vehicle && !isNaN(vehicle.roll.rawValue)    ? vehicle.roll.rawValue    : 0
    readonly property real _pitch:   vehicle && !isNaN(vehicle.pitch.rawValue)   ? vehicle.pitch.rawValue   : 0
    readonly property real _heading: vehicle && !isNaN(vehicle.heading.rawValue) ? vehicle.heading.rawValue : 0
    readonly property real _homeBearing:   vehicle ? vehicle.headingToHome.rawValue   : NaN
    readonly property real _nextWPBearing: vehicle ? vehicle.headingToNextWP.rawValue : NaN
    /// The card's turn: nose-up turns the card against the heading, north-up leaves it.
    readonly property real _cardRotation: noseUp ? -_heading : 0

    columns: vertical ? 1 : 2
    spacing: 8
    horizontalItemAlignment: Grid.AlignRight
    verticalItemAlignment: Grid.AlignBottom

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

    Rectangle {
        id: compass
        objectName: "compass"
        width: panel.largeCompass ? Math.round(panel.size * 1.5) : panel.size
        height: width
        radius: width / 2
        color: Tarvelin.globalPalette.windowShadeDark
        border.color: Tarvelin.globalPalette.colorGrey

        // The card with the cardinal points (and the extra indicators, which are bearings).
        Item {
            id: card
            objectName: "compassCard"
            anchors.fill: parent
            rotation: panel._cardRotation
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

            // Bearing to home ("H") and to the next waypoint ("W"), on the rim.
            Repeater {
                model: [
                    { name: "compassHomeIndicator",   text: "H", bearing: panel._homeBearing,   color: VyrColors.homeIndicator },
                    { name: "compassNextWPIndicator", text: "W", bearing: panel._nextWPBearing, color: VyrColors.missionItem }
                ]
                delegate: Item {
                    objectName: modelData.name
                    anchors.fill: parent
                    visible: panel.extraIndicators && !!panel.vehicle && !isNaN(modelData.bearing)
                    rotation: isNaN(modelData.bearing) ? 0 : modelData.bearing
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 2
                        width: ScreenTools.defaultFontPixelHeight * 1.1
                        height: width
                        radius: width / 2
                        color: modelData.color
                        border.color: Tarvelin.globalPalette.window
                        Label {
                            anchors.centerIn: parent
                            text: modelData.text
                            font.bold: true
                            color: "white"
                            // The letter stays upright whatever the card's and the bearing's turn.
                            rotation: -(panel._cardRotation + (isNaN(modelData.bearing) ? 0 : modelData.bearing))
                        }
                    }
                }
            }
        }

        // The vehicle's arrow: straight up with the card turning, else turned to the heading.
        Item {
            objectName: "compassVehicleArrow"
            anchors.fill: parent
            rotation: panel.noseUp ? 0 : panel._heading
            visible: !!panel.vehicle
            Canvas {
                anchors.horizontalCenter: parent.horizontalCenter
                y: parent.height * 0.18
                width: parent.width * 0.18
                height: parent.height * 0.22
                onPaint: {
                    var ctx = getContext("2d")
                    ctx.reset()
                    ctx.fillStyle = Tarvelin.globalPalette.colorOrange
                    ctx.beginPath()
                    ctx.moveTo(width / 2, 0)
                    ctx.lineTo(width, height)
                    ctx.lineTo(width / 2, height * 0.7)
                    ctx.lineTo(0, height)
                    ctx.closePath()
                    ctx.fill()
                }
            }
        }
        Label {
            objectName: "compassHeading"
            anchors.centerIn: parent
            text: panel.vehicle ? panel._heading.toFixed(0) + "\u00b0" : "--"
            color: Tarvelin.globalPalette.text
            font.pointSize: 14
        }
        // The lubber line at the top, where the nose points on a nose-up card.
        Rectangle {
            visible: panel.noseUp
            anchors.horizontalCenter: parent.horizontalCenter
            y: 0
            width: 4
            height: 14
            color: Tarvelin.globalPalette.colorOrange
        }
    }
}
