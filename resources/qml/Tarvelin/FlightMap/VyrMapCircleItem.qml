import QtQuick 2.15
import QtLocation 5.15

// A map circle that is drawn under both scene-graph back ends.
MapCircle {
    id: circle

    property MapShapeSoftwareLayer _softwareLayer: MapShapeSoftwareLayer {
        mapItem: circle
        // The outline as 72 points on the circle; recomputed with the centre and radius.
        coordinates: {
            var points = []
            if (!circle.center || !circle.center.isValid || !(circle.radius > 0)) {
                return points
            }
            for (var i = 0; i < 72; i++) {
                points.push(circle.center.atDistanceAndAzimuth(circle.radius, i * 5))
            }
            return points
        }
        closed:      true
        fillColor:   circle.color
        strokeColor: circle.border.width > 0 ? circle.border.color : "transparent"
        strokeWidth: circle.border.width
    }
}
