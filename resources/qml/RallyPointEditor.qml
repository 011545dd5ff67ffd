import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Editor of one rally point in the rally layer's list: the "R" label, the title and a menu with
// "Delete"; the current point also shows its position, one row per fact. Clicking the header
// makes the point the current one.
Rectangle {
    id: root
    implicitWidth:  300
    implicitHeight: editorColumn.height + (_margin * 2)    // the laid-out height: wrapped text re-flows without a binding loop
    width:          implicitWidth
    height:         implicitHeight
    color:          _current ? Tarvelin.globalPalette.windowShadeLight : Tarvelin.globalPalette.windowShade

    // The RallyPoint shown, and the RallyPointController that holds it.
    property var rallyPoint: null
    property var controller: null

    readonly property real _margin:  6

    // The position as an operator reads it: latitude first, then longitude, then the altitude.
    readonly property var _factOrder: ["Latitude", "Longitude", "RelativeAltitude"]
    readonly property var _shownFacts: {
        var facts = rallyPoint ? rallyPoint.textFieldFacts : []
        var shown = []
        for (var i = 0; i < _factOrder.length; i++) {
            for (var j = 0; j < facts.length; j++) {
                if (facts[j].name === _factOrder[i]) {
                    shown.push(facts[j])
                }
            }
        }
        return shown
    }
    function _label(name) {
        switch (name) {
        case "Latitude":            return qsTr("Latitude:")
        case "Longitude":           return qsTr("Longitude:")
        case "RelativeAltitude":    return qsTr("Altitude above home:")
        }
        return name + ":"
    }
    readonly property bool _current: !!rallyPoint && !!controller && controller.currentRallyPoint === rallyPoint

    ColumnLayout {
        id:         editorColumn
        x:          root._margin
        y:          root._margin
        width:      root.width - (root._margin * 2)
        spacing:    4

        RowLayout {
            Layout.fillWidth: true

            Rectangle {
                width:  24
                height: 24
                radius: 12
                color:  root._current ? Tarvelin.globalPalette.colorGreen : Tarvelin.globalPalette.windowShadeLight
                Label {
                    anchors.centerIn:   parent
                    color:              Tarvelin.globalPalette.text
                    text:               qsTr("R")
                }
            }
            Label {
                objectName:         "rallyPointTitle"
                Layout.fillWidth:   true
                color:              Tarvelin.globalPalette.text
                text:               qsTr("Rally Point")

                MouseArea {
                    anchors.fill:   parent
                    onClicked:      if (root.controller && root.rallyPoint) root.controller.currentRallyPoint = root.rallyPoint
                }
            }
            Button {
                objectName: "rallyPointMenuButton"
                text:       "\u2630"
                flat:       true
                onClicked:  rallyPointMenu.popup()
            }
        }

        GridLayout {
            objectName:         "rallyPointFacts"
            Layout.fillWidth:   true
            visible:            root._current
            columns:            2

            Repeater {
                model: root._current ? root._shownFacts : []

                Label {
                    Layout.row:     index
                    Layout.column:  0
                    color:          Tarvelin.globalPalette.text
                    text:           root._label(modelData.name)
                }
            }
            Repeater {
                model: root._current ? root._shownFacts : []

                FactTextField {
                    Layout.row:         index
                    Layout.column:      1
                    Layout.fillWidth:   true
                    fact:               modelData
                }
            }
        }
    }

    Menu {
        id:         rallyPointMenu
        objectName: "rallyPointMenu"

        MenuItem {
            objectName: "editRallyPointPosition"
            text:       qsTr("Edit Position...")
            onTriggered: {
                if (root.rallyPoint) {
                    rallyPositionDialog.coordinate = root.rallyPoint.coordinate
                    rallyPositionDialog.open()
                }
            }
        }
        MenuItem {
            objectName: "deleteRallyPoint"
            text:       qsTr("Delete")
            onTriggered: if (root.controller && root.rallyPoint) root.controller.removePoint(root.rallyPoint)
        }
    }

    // The point keeps its altitude (relative to launch): only latitude and longitude are taken.
    EditPositionDialog {
        id: rallyPositionDialog
        onPositionSet: {
            if (root.rallyPoint) {
                root.rallyPoint.coordinate = QtPositioning.coordinate(coordinate.latitude, coordinate.longitude,
                                                                      root.rallyPoint.coordinate.altitude)
            }
        }
    }
}
