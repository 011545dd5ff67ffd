import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Editor of a VTOL landing pattern: the final approach (loiter or waypoint, altitude, loiter
// radius and direction), the landing point (heading, altitude, distance of the transition leg),
// the camera stops and the altitude reference. Until the landing point is placed only the
// placement hint is shown.
Rectangle {
    id: root
    implicitWidth:  300
    implicitHeight: editorColumn.height + (_margin * 2)    // the laid-out height: wrapped text re-flows without a binding loop
    width:          implicitWidth
    height:         implicitHeight
    color:          Tarvelin.globalPalette.windowShade

    // The VTOLLandingComplexItem being edited.
    property var missionItem: null

    readonly property real _margin:     6
    readonly property real _textWidth:  width - (_margin * 2)
    readonly property bool _placed:     missionItem ? missionItem.landingCoordSet : false

    ColumnLayout {
        id:                 editorColumn
        x:                  root._margin
        y:                  root._margin
        width:              root._textWidth
        spacing:            4

        Label {
            objectName:         "placementHint"
            Layout.fillWidth:   true
            visible:            !root._placed
            wrapMode:           Text.WordWrap
            color:              Tarvelin.globalPalette.text
            text:               qsTr("Click in map to set landing point.")
        }

        SectionHeader { Layout.fillWidth: true; visible: root._placed; text: qsTr("Final approach") }

        CheckBox {
            objectName:     "useLoiterToAlt"
            visible:        root._placed
            text:           qsTr("Use loiter to altitude")
            checked:        root.missionItem ? !!root.missionItem.useLoiterToAlt.value : false
            onClicked:      root.missionItem.useLoiterToAlt.value = checked
        }

        GridLayout {
            Layout.fillWidth:   true
            visible:            root._placed
            columns:            2

            Label { text: qsTr("Altitude"); color: Tarvelin.globalPalette.text }
            FactTextField { Layout.fillWidth: true; fact: root.missionItem ? root.missionItem.finalApproachAltitude : null }

            Label { text: qsTr("Radius"); color: Tarvelin.globalPalette.text; visible: root.missionItem ? !!root.missionItem.useLoiterToAlt.value : false }
            FactTextField {
                Layout.fillWidth:   true
                visible:            root.missionItem ? !!root.missionItem.useLoiterToAlt.value : false
                fact:               root.missionItem ? root.missionItem.loiterRadius : null
            }
        }

        FactCheckBox {
            visible:    root._placed && root.missionItem && !!root.missionItem.useLoiterToAlt.value
            text:       qsTr("Loiter clockwise")
            fact:       root.missionItem ? root.missionItem.loiterClockwise : null
        }

        SectionHeader { Layout.fillWidth: true; visible: root._placed; text: qsTr("Landing point") }

        GridLayout {
            Layout.fillWidth:   true
            visible:            root._placed
            columns:            2

            Label { text: qsTr("Heading"); color: Tarvelin.globalPalette.text }
            FactTextField { Layout.fillWidth: true; fact: root.missionItem ? root.missionItem.landingHeading : null }

            Label { text: qsTr("Altitude"); color: Tarvelin.globalPalette.text }
            FactTextField { Layout.fillWidth: true; fact: root.missionItem ? root.missionItem.landingAltitude : null }

            Label { text: qsTr("Landing Dist"); color: Tarvelin.globalPalette.text }
            FactTextField { Layout.fillWidth: true; fact: root.missionItem ? root.missionItem.landingDistance : null }
        }

        // The landing into the direction of the takeoff (launch towards the takeoff point);
        // nothing changes while the mission has no placed takeoff.
        Button {
            objectName:         "takeoffHeadingButton"
            visible:            root._placed
            text:               qsTr("Use Takeoff Heading")
            ToolTip.visible:    hovered
            ToolTip.text:       qsTr("Land in the direction the mission takes off in")
            onClicked:          root.missionItem.setLandingHeadingToTakeoffHeading()
        }

        FactCheckBox {
            visible:    root._placed
            text:       qsTr("Stop photo taking")
            fact:       root.missionItem ? root.missionItem.stopTakingPhotos : null
        }
        FactCheckBox {
            visible:    root._placed
            text:       qsTr("Stop video capture")
            fact:       root.missionItem ? root.missionItem.stopTakingVideo : null
        }

        CheckBox {
            objectName: "altitudesAreRelative"
            visible:    root._placed
            text:       qsTr("Altitudes relative to launch")
            checked:    root.missionItem ? root.missionItem.altitudesAreRelative : true
            onClicked:  root.missionItem.altitudesAreRelative = checked
        }
    }
}
