import QtQuick 2.15
import QtQuick.Controls 2.15

import Tarvelin 1.0

// The menu of a vertex of an editable polygon or polyline on the map, opened from the vertex's
// handle (right click or long press): its position typed by hand, or the vertex taken out
// while the shape keeps enough vertices (three for a polygon, two for a line).
Item {
    id: root
    width: 0
    height: 0

    property var  shape:            null    // VyrMapPolygon or VyrMapPolyline
    property bool polygon:          true
    /// Polygons whose winding matters are turned clockwise again after an edit.
    property bool keepClockwise:    false

    property int  _vertexIndex:     -1
    readonly property int _minimumCount: polygon ? 3 : 2

    /// Opens the menu for one vertex at the mouse.
    function popupFor(vertexIndex) {
        if (!shape || vertexIndex < 0 || vertexIndex >= shape.count) {
            return
        }
        _vertexIndex = vertexIndex
        menu.popup()
    }

    Menu {
        id: menu
        objectName: "vertexMenu"

        MenuItem {
            objectName: "editVertexPosition"
            text: qsTr("Edit Position...")
            onTriggered: {
                if (root.shape && root._vertexIndex >= 0 && root._vertexIndex < root.shape.count) {
                    positionDialog.coordinate = root.shape.vertexCoordinate(root._vertexIndex)
                    positionDialog.open()
                }
            }
        }
        MenuItem {
            objectName: "removeVertex"
            text: qsTr("Remove Vertex")
            enabled: !!root.shape && root.shape.count > root._minimumCount
            onTriggered: {
                if (root.shape && root.shape.count > root._minimumCount
                    && root._vertexIndex >= 0 && root._vertexIndex < root.shape.count) {
                    root.shape.removeVertex(root._vertexIndex)
                }
            }
        }
    }

    EditPositionDialog {
        id: positionDialog
        onPositionSet: {
            // The shape may have changed while the dialog was open.
            if (!root.shape || root._vertexIndex < 0 || root._vertexIndex >= root.shape.count) {
                return
            }
            root.shape.adjustVertex(root._vertexIndex, coordinate)
            if (root.keepClockwise) {
                root.shape.verifyClockwiseWinding()
            }
        }
    }
}
