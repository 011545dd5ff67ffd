import QtQuick 2.15
import QtLocation 5.15

// A map polyline that is drawn under both scene-graph back ends.
MapPolyline {
    id: polyline

    property MapShapeSoftwareLayer _softwareLayer: MapShapeSoftwareLayer {
        mapItem:     polyline
        coordinates: polyline.path
        strokeColor: polyline.line.color
        strokeWidth: polyline.line.width
    }
}
