import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

Map {
    id: map
    plugin: Plugin { name: "Tarvelin" }
    zoomLevel: 12
    center: QtPositioning.coordinate(59.91, 10.75)
    copyrightsVisible: false
    Component.onCompleted: {
        for (var i = 0; i < supportedMapTypes.length; i++) {
            if (supportedMapTypes[i].name === "Statkart Topo") {
                activeMapType = supportedMapTypes[i]
            }
        }
    }
}
