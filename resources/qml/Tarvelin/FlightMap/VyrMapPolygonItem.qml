import QtQuick 2.15
import QtLocation 5.15

// A map polygon that is drawn under both scene-graph back ends.
MapPolygon {
    id: polygon

    property MapShapeSoftwareLayer _softwareLayer: MapShapeSoftwareLayer {
        mapItem:     polygon
        coordinates: polygon.path
        closed:      true
        fillColor:   polygon.color
        strokeColor: polygon.border.width > 0 ? polygon.border.color : "transparent"
        strokeWidth: polygon.border.width
    }
}
