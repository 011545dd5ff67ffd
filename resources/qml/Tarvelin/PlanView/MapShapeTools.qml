import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Palette 1.0
import Tarvelin.ShapeFileHelper 1.0

// The tools that draw the outline of the current item's area on the map (a survey or structure
// polygon, a corridor line): a rectangle (a line for a corridor) in the middle of the visible
// map, or a trace of one vertex per map click. A trace that ends with too few vertices gives
// the outline back as it was. A polygon (a structure outline, a fence polygon, a survey area)
// can also be read from a KML or shape file; a file that holds no polygon fitting it is
// refused with a message and the polygon stays as it was.
Rectangle {
    id: root
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    property var    shape:      null    // VyrMapPolygon or VyrMapPolyline
    property bool   polyline:   false
    property var    map:        null

    readonly property bool tracing:         !!shape && shape.traceMode
    readonly property int  _minimumVertices: polyline ? 2 : 3
    property var           _before:         []
    property var           _traced:         null    // the shape being traced
    property int           _tracedMinimum:  3
    property var           _loadTarget:     null    // the polygon the file dialog was opened for

    /// A map click while tracing adds a vertex there; true when the click was taken.
    function mapClicked(coordinate) {
        if (!tracing) {
            return false
        }
        shape.appendVertex(coordinate)
        return true
    }

    function _replaceVertices(coordinates, target) {
        target = target || shape
        target.clear()
        for (var i = 0; i < coordinates.length; i++) {
            target.appendVertex(coordinates[i])
        }
    }

    /// A rectangle (a line across) over the middle half of the visible map, of the part that the
    /// panels over the map leave free where the map says which that is.
    function drawBasic() {
        var area = map.handleArea !== undefined ? map.handleArea : Qt.rect(0, 0, map.width, map.height)
        var left = area.x + area.width * 0.25, right = area.x + area.width * 0.75
        var top = area.y + area.height * 0.25, bottom = area.y + area.height * 0.75
        var middle = area.y + area.height / 2
        if (polyline) {
            _replaceVertices([ map.toCoordinate(Qt.point(left, middle), false),
                               map.toCoordinate(Qt.point(right, middle), false) ])
        } else {
            _replaceVertices([ map.toCoordinate(Qt.point(left, top), false),
                               map.toCoordinate(Qt.point(right, top), false),
                               map.toCoordinate(Qt.point(right, bottom), false),
                               map.toCoordinate(Qt.point(left, bottom), false) ])
        }
    }

    function startTrace() {
        _before = shape.path.slice()
        _traced = shape
        _tracedMinimum = _minimumVertices
        shape.clear()
        shape.traceMode = true
    }

    function finishTrace() {
        var traced = _traced
        _traced = null
        if (!traced) {
            return
        }
        traced.traceMode = false
        if (traced.count < _tracedMinimum) {
            _replaceVertices(_before, traced)
        }
        // A traced outline is flown clockwise, whichever way it was clicked.
        if (typeof traced.verifyClockwiseWinding === "function") {
            traced.verifyClockwiseWinding()
        }
        _before = []
    }

    function chooseFile() {
        _loadTarget = shape
        shapeFileDialog.open()
    }

    /// Reads the polygon chosen for loading from `file`; the polygon shows what went wrong.
    function loadFile(file) {
        var target = _loadTarget
        _loadTarget = null
        if (target && target === shape && !polyline) {
            target.loadKMLOrSHPFile(file)
        }
    }

    // Another item became current: its predecessor's trace ends where it stands.
    onShapeChanged: if (_traced && _traced !== shape) finishTrace()

    implicitWidth:  row.implicitWidth + ScreenTools.margins * 2
    implicitHeight: row.implicitHeight + ScreenTools.margins * 2
    color:          vyrPal.windowShadeDark
    radius:         4

    RowLayout {
        id: row
        anchors.centerIn:   parent
        spacing:            ScreenTools.margins

        Label {
            text: root.tracing ? (root.polyline ? qsTr("Click to add a point to the line") : qsTr("Click to add a vertex"))
                               : (root.polyline ? qsTr("Line") : qsTr("Polygon"))
        }
        Button {
            objectName: "shapeBasicButton"
            text:       root.polyline ? qsTr("Basic Line") : qsTr("Basic")
            visible:    !root.tracing
            onClicked:  root.drawBasic()
        }
        Button {
            objectName: "shapeTraceButton"
            text:       root.tracing ? qsTr("Done Tracing") : qsTr("Trace")
            onClicked:  root.tracing ? root.finishTrace() : root.startTrace()
        }
        Button {
            objectName: "shapeLoadFileButton"
            text:       qsTr("Load KML/SHP...")
            visible:    !root.tracing && !root.polyline
            onClicked:  root.chooseFile()
        }
    }

    VyrFileDialog {
        id:             shapeFileDialog
        objectName:     "shapeFileDialog"
        title:          qsTr("Select Polygon File")
        folder:         Tarvelin.settingsManager.appSettings.missionSavePath
        nameFilters:    ShapeFileHelper.fileDialogKMLOrSHPFilters
        selectExisting: true
        onAcceptedForLoad:  root.loadFile(file)
        onRejected:         root._loadTarget = null
    }
}
