import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0

// Editor of the plan's geofence: new polygon and circular fences placed in the visible part of
// the map, the list of each kind with its inclusion flag, editing selection and removal, and
// the breach return point with its altitude.
Rectangle {
    id: root
    implicitWidth:  300
    implicitHeight: (_supported ? editorColumn.height : notSupportedText.height) + (_margin * 2)
    width:          implicitWidth
    height:         implicitHeight
    color:          Tarvelin.globalPalette.windowShade

    // The plan's GeoFenceController.
    property var geoFenceController: null
    // The plan view's map: new fences fill most of its visible area, a new breach return point
    // goes to its centre.
    property var mapControl: null

    readonly property real _margin:     6
    readonly property real _textWidth:  width - (_margin * 2)
    readonly property bool _supported:  !!geoFenceController && geoFenceController.supported
    readonly property bool _hasMap:     !!mapControl
    readonly property bool _breachReturnSet: !!geoFenceController && geoFenceController.breachReturnPoint.isValid

    function _topLeft() {
        return mapControl.toCoordinate(Qt.point(0, 0), false)
    }
    function _bottomRight() {
        return mapControl.toCoordinate(Qt.point(mapControl.width, mapControl.height), false)
    }
    function addPolygon() {
        geoFenceController.addInclusionPolygon(_topLeft(), _bottomRight())
    }
    function addCircle() {
        geoFenceController.addInclusionCircle(_topLeft(), _bottomRight())
    }
    function addBreachReturnPoint() {
        geoFenceController.breachReturnPoint = mapControl.center
    }
    function removeBreachReturnPoint() {
        geoFenceController.breachReturnPoint = QtPositioning.coordinate()
    }
    // Only one shape is edited on the map at a time.
    function editShape(shape) {
        geoFenceController.clearAllInteractive()
        shape.interactive = true
    }

    // Outside the layout: its wrapped height depends on the editor's width only.
    Label {
        id:         notSupportedText
        objectName: "notSupportedText"
        x:          root._margin
        y:          root._margin
        width:      root._textWidth
        wrapMode:   Text.WordWrap
        color:      Tarvelin.globalPalette.text
        visible:    !root._supported
        text:       qsTr("This vehicle does not support GeoFence.")
    }

    ColumnLayout {
        id:         editorColumn
        x:          root._margin
        y:          root._margin
        width:      root._textWidth
        spacing:    4
        visible:    root._supported

        ColumnLayout {
            Layout.fillWidth:   true
            spacing:            4

            SectionHeader { text: qsTr("Insert GeoFence") }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName:         "addPolygonButton"
                    Layout.fillWidth:   true
                    text:               qsTr("Polygon Fence")
                    enabled:            root._hasMap
                    onClicked:          root.addPolygon()
                }
                Button {
                    objectName:         "addCircleButton"
                    Layout.fillWidth:   true
                    text:               qsTr("Circular Fence")
                    enabled:            root._hasMap
                    onClicked:          root.addCircle()
                }
            }

            // ---- Polygons ----
            SectionHeader { text: qsTr("Polygon Fences") }
            Label {
                color:      Tarvelin.globalPalette.text
                visible:    !root.geoFenceController || root.geoFenceController.polygons.count === 0
                text:       qsTr("None")
            }
            GridLayout {
                objectName:         "polygonList"
                Layout.fillWidth:   true
                visible:            !!root.geoFenceController && root.geoFenceController.polygons.count > 0
                columns:            3

                Label { text: qsTr("Inclusion"); color: Tarvelin.globalPalette.text }
                Label { text: qsTr("Edit"); color: Tarvelin.globalPalette.text }
                Label { text: qsTr("Delete"); color: Tarvelin.globalPalette.text }

                Repeater {
                    model: root.geoFenceController ? root.geoFenceController.polygons : null

                    CheckBox {
                        Layout.row:     index + 1
                        Layout.column:  0
                        checked:        object.inclusion
                        onClicked:      object.inclusion = checked
                    }
                }
                Repeater {
                    model: root.geoFenceController ? root.geoFenceController.polygons : null

                    RadioButton {
                        Layout.row:     index + 1
                        Layout.column:  1
                        checked:        object.interactive
                        onClicked:      root.editShape(object)
                    }
                }
                Repeater {
                    model: root.geoFenceController ? root.geoFenceController.polygons : null

                    Button {
                        Layout.row:     index + 1
                        Layout.column:  2
                        text:           qsTr("Del")
                        onClicked:      root.geoFenceController.deletePolygon(index)
                    }
                }
            }

            // ---- Circles ----
            SectionHeader { text: qsTr("Circular Fences") }
            Label {
                color:      Tarvelin.globalPalette.text
                visible:    !root.geoFenceController || root.geoFenceController.circles.count === 0
                text:       qsTr("None")
            }
            GridLayout {
                objectName:         "circleList"
                Layout.fillWidth:   true
                visible:            !!root.geoFenceController && root.geoFenceController.circles.count > 0
                columns:            4

                Label { text: qsTr("Inclusion"); color: Tarvelin.globalPalette.text }
                Label { text: qsTr("Edit"); color: Tarvelin.globalPalette.text }
                Label { text: qsTr("Radius"); color: Tarvelin.globalPalette.text }
                Label { text: qsTr("Delete"); color: Tarvelin.globalPalette.text }

                Repeater {
                    model: root.geoFenceController ? root.geoFenceController.circles : null

                    CheckBox {
                        Layout.row:     index + 1
                        Layout.column:  0
                        checked:        object.inclusion
                        onClicked:      object.inclusion = checked
                    }
                }
                Repeater {
                    model: root.geoFenceController ? root.geoFenceController.circles : null

                    RadioButton {
                        Layout.row:     index + 1
                        Layout.column:  1
                        checked:        object.interactive
                        onClicked:      root.editShape(object)
                    }
                }
                Repeater {
                    model: root.geoFenceController ? root.geoFenceController.circles : null

                    FactTextField {
                        Layout.row:         index + 1
                        Layout.column:      2
                        Layout.fillWidth:   true
                        fact:               object.radius
                    }
                }
                Repeater {
                    model: root.geoFenceController ? root.geoFenceController.circles : null

                    Button {
                        Layout.row:     index + 1
                        Layout.column:  3
                        text:           qsTr("Del")
                        onClicked:      root.geoFenceController.deleteCircle(index)
                    }
                }
            }

            // ---- Breach return point ----
            SectionHeader { text: qsTr("Breach Return Point") }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName:         "addBreachReturnButton"
                    Layout.fillWidth:   true
                    visible:            !root._breachReturnSet
                    enabled:            root._hasMap
                    text:               qsTr("Add Breach Return Point")
                    onClicked:          root.addBreachReturnPoint()
                }
                Button {
                    objectName:         "removeBreachReturnButton"
                    Layout.fillWidth:   true
                    visible:            root._breachReturnSet
                    text:               qsTr("Remove Breach Return Point")
                    onClicked:          root.removeBreachReturnPoint()
                }
            }
            RowLayout {
                Layout.fillWidth:   true
                visible:            root._breachReturnSet
                Label { text: qsTr("Altitude"); color: Tarvelin.globalPalette.text }
                FactTextField {
                    objectName:         "breachReturnAltitudeField"
                    Layout.fillWidth:   true
                    fact:               root.geoFenceController ? root.geoFenceController.breachReturnAltitude : null
                }
            }
        }
    }
}
