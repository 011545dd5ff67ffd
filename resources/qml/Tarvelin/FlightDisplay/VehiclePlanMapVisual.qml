import QtQuick 2.15
import QtQml 2.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.FlightMap 1.0

// The plan one connected vehicle holds, drawn on the fly view's map beside the active vehicle's:
// its flight path with its direction arrows, its waypoints, fence shapes (the circular fence of
// its parameters around its home included) and rally points. Each vehicle has its own plan
// controller, fixed to that vehicle. Drawn only while `shown`.
MapItemGroup {
    id: root

    property var    vehicle:    null
    property var    map:        null
    property bool   shown:      true

    readonly property alias planController: controller
    readonly property var   _mission:   controller.missionController
    readonly property var   _fence:     controller.geoFenceController
    readonly property var   _rally:     controller.rallyPointController
    readonly property bool  _drawn:     shown && !!vehicle && !!map
    // The path of an empty mission is two points at 0, 0: nothing to draw.
    readonly property bool  _hasMission: _mission.visualItems.count > 1

    PlanMasterController {
        id: controller
        flyView: true
    }
    Component.onCompleted: if (vehicle) controller.startStaticActiveVehicle(vehicle)

    VyrMapPolylineItem {
        objectName:     "otherVehicleMissionPath"
        visible:        root._drawn && root._hasMission
        path:           visible ? root._mission.waypointPath : []
        line.width:     3
        line.color:     VyrColors.missionPath
        opacity:        0.7
        z:              Tarvelin.zOrderWaypointLines
    }

    VyrMapCircleItem {
        objectName:     "otherVehicleParamCircularFence"
        readonly property real _radius: root._fence.paramCircularFence
        visible:        root._drawn && _radius > 0 && root.vehicle.homePosition.isValid
        center:         root.vehicle ? root.vehicle.homePosition : QtPositioning.coordinate()
        radius:         _radius > 0 ? _radius : 0
        color:          "transparent"
        border.width:   2
        border.color:   VyrColors.fenceInclusion
        z:              Tarvelin.zOrderMapItems
    }

    // The lists are made item by item on the map itself.
    Instantiator {
        model:  root._drawn && root._hasMission ? root._mission.directionArrows : null
        delegate: FlightPathArrow {
            objectName:     "otherVehicleFlightPathArrow"
            segment:        object
            mapBearing:     root.map ? root.map.bearing : 0
            opacity:        0.7
        }
        onObjectAdded:      root.map.addMapItem(object)
        onObjectRemoved:    root.map.removeMapItem(object)
    }
    Instantiator {
        model:  root._drawn ? root._mission.visualItems : null
        delegate: MapPointIndicator {
            objectName:     "otherVehicleMissionItem"
            coordinate:     object ? object.coordinate : QtPositioning.coordinate()
            // Number 0 is the plan's start (home), which the vehicle's own home marks.
            visible:        !!object && object.sequenceNumber > 0 && object.specifiesCoordinate
                            && !object.isStandaloneCoordinate && coordinate.isValid
            label:          object ? String(object.sequenceNumber) : ""
            size:           18
            fillColor:      VyrColors.missionItem
            opacity:        0.8
            z:              Tarvelin.zOrderWaypointIndicators
        }
        onObjectAdded:      root.map.addMapItem(object)
        onObjectRemoved:    root.map.removeMapItem(object)
    }
    Instantiator {
        model:  root._drawn ? root._fence.polygons : null
        delegate: VyrMapPolygonItem {
            objectName:     "otherVehicleFencePolygon"
            path:           object ? object.path : []
            color:          "transparent"
            border.width:   2
            border.color:   object && object.inclusion ? VyrColors.fenceInclusion : VyrColors.fenceExclusion
            z:              Tarvelin.zOrderMapItems
        }
        onObjectAdded:      root.map.addMapItem(object)
        onObjectRemoved:    root.map.removeMapItem(object)
    }
    Instantiator {
        model:  root._drawn ? root._fence.circles : null
        delegate: VyrMapCircleItem {
            objectName:     "otherVehicleFenceCircle"
            center:         object ? object.center : QtPositioning.coordinate()
            radius:         object ? object.radius.rawValue : 0
            color:          "transparent"
            border.width:   2
            border.color:   object && object.inclusion ? VyrColors.fenceInclusion : VyrColors.fenceExclusion
            z:              Tarvelin.zOrderMapItems
        }
        onObjectAdded:      root.map.addMapItem(object)
        onObjectRemoved:    root.map.removeMapItem(object)
    }
    Instantiator {
        model:  root._drawn ? root._rally.points : null
        delegate: MapPointIndicator {
            objectName:     "otherVehicleRallyPoint"
            coordinate:     object ? object.coordinate : QtPositioning.coordinate()
            label:          "R"
            size:           18
            fillColor:      VyrColors.rallyPoint
            z:              Tarvelin.zOrderMapItems
        }
        onObjectAdded:      root.map.addMapItem(object)
        onObjectRemoved:    root.map.removeMapItem(object)
    }
}
