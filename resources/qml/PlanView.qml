import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.FlightMap 1.0
import Tarvelin.PlanView 1.0
import Tarvelin.ShapeFileHelper 1.0
import Tarvelin.Palette 1.0

// The plan view: the plan's mission, geofence and rally points on the map and in the item list
// beside it, with the insert commands, the plan creators, the transfer to and from the vehicle
// and the plan files.
Item {
    id: planView
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }

    signal messageRequested(string title, string text)

    readonly property alias planMasterController:   masterController
    readonly property alias map:                    planMap
    readonly property var   missionController:      masterController.missionController
    readonly property var   geoFenceController:     masterController.geoFenceController
    readonly property var   rallyPointController:   masterController.rallyPointController
    readonly property bool  dirty:                  masterController.dirty

    readonly property int layerMission: 0
    readonly property int layerFence:   1
    readonly property int layerRally:   2
    property int  currentLayer:         layerMission
    property bool addRallyPointMode:    false

    readonly property var _visualItems: missionController.visualItems
    readonly property var _appSettings: Tarvelin.settingsManager.appSettings

    // The core plugin's option set: whether the layers can be chosen, whether only waypoints
    // are offered, and whether the plan is sent to and taken from the vehicle here.
    property var _options: Tarvelin.corePlugin.options
    readonly property bool _layerSelector:  !_options || _options.enablePlanViewSelector
    readonly property bool _waypointsOnly:  !!_options && _options.missionWaypointsOnly
    readonly property bool _vehicleSync:    !_options || !_options.disableVehicleConnection
    // Without the layer selector the mission is the one layer edited.
    on_LayerSelectorChanged: if (!_layerSelector) currentLayer = layerMission

    onVisibleChanged: if (visible) planMap.takeSharedPosition()

    // ---- selection and insertion ----------------------------------------------------------

    function selectSequenceNumber(sequenceNumber) {
        missionController.setCurrentPlanViewSeqNum(sequenceNumber, false)
    }

    // New items go after the current item; with nothing selected at the end.
    function _insertIndex() {
        var current = missionController.currentPlanViewVIIndex
        if (current < 0 || current >= _visualItems.count) {
            return _visualItems.count
        }
        return current + 1
    }

    function insertWaypoint(coordinate) {
        return missionController.insertSimpleMissionItem(coordinate, _insertIndex(), true)
    }

    function insertComplexItem(name) {
        return missionController.insertComplexMissionItem(name, planMap.center, _insertIndex(), true)
    }

    function insertCommand(commandInfo) {
        var item = missionController.insertSimpleMissionItem(planMap.center, _insertIndex(), true)
        if (item) {
            changeCommand(item, commandInfo)
        }
        return item
    }

    /// Gives a simple item another command; one that needs a position and has none gets the map's
    /// centre.
    function changeCommand(item, commandInfo) {
        item.setMapCenterHintForCommandChange(planMap.center)
        item.command = commandInfo.command
    }

    function removeVisualItem(visualIndex) {
        if (visualIndex > 0) {
            missionController.removeVisualItem(visualIndex)
        }
    }

    // ---- unsaved changes -------------------------------------------------------------------

    property var _afterDiscard: null

    /// Asks before the plan's unsaved changes are lost; proceed runs once they may go. An empty
    /// plan has nothing to lose, nor has one that its plan file holds as it stands (connected,
    /// a saved plan is still dirty until it is uploaded).
    function confirmDiscardChanges(proceed) {
        if (!masterController.dirty || !masterController.containsItems || masterController.savedToFile()) {
            proceed()
            return
        }
        _afterDiscard = proceed
        unsavedChangesDialog.open()
    }

    // ---- transfer and files ----------------------------------------------------------------

    /// Brings the whole plan into view: the launch point, every item's coordinate and the
    /// corners of the valid bounding cubes of complex items, the fence and the rally points.
    function fitMapToPlan() {
        var north = -90, south = 90, east = -180, west = 180, count = 0
        function add(coordinate) {
            if (!coordinate || !coordinate.isValid) {
                return
            }
            north = Math.max(north, coordinate.latitude)
            south = Math.min(south, coordinate.latitude)
            east = Math.max(east, coordinate.longitude)
            west = Math.min(west, coordinate.longitude)
            count++
        }
        var items = missionController.visualItems
        for (var i = 0; i < items.count; i++) {
            var item = items.get(i)
            if (!item) {
                continue
            }
            var cube = item.isSimpleItem ? null : item.boundingCube
            if (cube && cube.isValid()) {
                add(cube.pointNW)
                add(cube.pointSE)
            } else if (i === 0 || item.specifiesCoordinate) {
                add(item.coordinate)
            }
        }
        var polygons = geoFenceController.polygons
        for (i = 0; i < polygons.count; i++) {
            var path = polygons.get(i).path
            for (var j = 0; j < path.length; j++) {
                add(path[j])
            }
        }
        var circles = geoFenceController.circles
        for (i = 0; i < circles.count; i++) {
            var circle = circles.get(i)
            var radius = circle.radius.rawValue
            if (circle.center.isValid && radius > 0) {
                add(circle.center.atDistanceAndAzimuth(radius, 0))
                add(circle.center.atDistanceAndAzimuth(radius, 90))
                add(circle.center.atDistanceAndAzimuth(radius, 180))
                add(circle.center.atDistanceAndAzimuth(radius, 270))
            }
        }
        var rally = rallyPointController.points
        for (i = 0; i < rally.count; i++) {
            add(rally.get(i).coordinate)
        }
        if (count === 0) {
            return
        }
        // Fitted into the part of the map the tool strip and the panels along the bottom leave
        // free, in Web Mercator as the map draws it.
        function worldX(longitude) { return (longitude + 180) / 360 }
        function worldY(latitude) {
            var s = Math.sin(latitude * Math.PI / 180)
            return 0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI)
        }
        var margin = ScreenTools.defaultFontPixelHeight * 2
        var left = (toolStrip.visible ? toolStrip.x + toolStrip.width : 0) + margin
        var bottomPanels = Math.max(missionStats.visible ? missionStats.height : 0,
                                    terrainPanel.visible ? terrainPanel.height : 0)
        var bottom = planMap.height - (bottomPanels > 0 ? bottomPanels + ScreenTools.margins : 0) - margin
        var top = margin
        var right = planMap.width - margin
        if (right - left < 100 || bottom - top < 100) {
            left = 0; top = 0; right = planMap.width; bottom = planMap.height
        }
        var spanX = Math.max(worldX(east) - worldX(west), 1e-12)
        var spanY = Math.max(worldY(south) - worldY(north), 1e-12)
        var zoom = Math.log(Math.min((right - left) / (spanX * 256), (bottom - top) / (spanY * 256))) / Math.LN2
        // A plan of one point, or of points a few metres apart, is not zoomed in without end.
        zoom = Math.max(planMap.minimumZoomLevel, Math.min(zoom, 18, planMap.maximumZoomLevel))
        var scale = 256 * Math.pow(2, zoom)
        // The plan's middle goes to the middle of the free part; the map's centre follows.
        var cx = (worldX(west) + worldX(east)) / 2 + (planMap.width / 2 - (left + right) / 2) / scale
        var cy = (worldY(north) + worldY(south)) / 2 + (planMap.height / 2 - (top + bottom) / 2) / scale
        planMap.zoomLevel = zoom
        planMap.center = QtPositioning.coordinate(Math.atan(Math.sinh(Math.PI * (1 - 2 * cy))) * 180 / Math.PI,
                                                  cx * 360 - 180)
    }

    // A mission downloaded from the vehicle is brought into view, as a loaded file is.
    Connections {
        target: planView.missionController
        function onNewItemsFromVehicle() {
            if (planView.visible && planView.missionController.visualItems.count > 1) {
                Qt.callLater(planView.fitMapToPlan)
            }
        }
    }

    function _checkReadyFor(actionText) {
        var state = masterController.readyForSaveState()
        var reason = state === VisualMissionItem.ReadyForSave ? "" : masterController.readyForSaveReason()
        var detail = reason === "" ? "" : "\n" + reason
        if (state === VisualMissionItem.NotReadyForSaveData) {
            messageRequested(qsTr("Unable to %1").arg(actionText),
                             qsTr("Plan has incomplete items. Complete all items and %1 again.").arg(actionText) + detail)
            return false
        }
        if (state === VisualMissionItem.NotReadyForSaveTerrain) {
            messageRequested(qsTr("Unable to %1").arg(actionText),
                             qsTr("Plan is waiting on terrain data from server for correct altitude values.") + detail)
            return false
        }
        return true
    }

    function upload() {
        if (!_checkReadyFor(qsTr("Upload"))) {
            return
        }
        var state = missionController.sendToVehiclePreCheck()
        if (state === MissionController.SendToVehiclePreCheckStateNoActiveVehicle) {
            messageRequested(qsTr("Upload"), qsTr("There is no vehicle connected to upload the plan to."))
        } else if (state === MissionController.SendToVehiclePreCheckStateActiveMission) {
            messageRequested(qsTr("Upload"), qsTr("You cannot upload the plan while the vehicle is flying its mission."))
        } else if (state === MissionController.SendToVehiclePreCheckStateFirwmareVehicleMismatch) {
            mismatchDialog.open()
        } else {
            masterController.sendToVehicle()
        }
    }

    function download() {
        confirmDiscardChanges(function() { masterController.loadFromVehicle() })
    }

    function clearVehicle() {
        clearVehicleDialog.open()
    }

    function save() {
        if (!_checkReadyFor(qsTr("Save"))) {
            return
        }
        if (masterController.currentPlanFile === "") {
            saveAs()
        } else {
            masterController.saveToCurrent()
        }
    }

    function saveAs() {
        if (!_checkReadyFor(qsTr("Save"))) {
            return
        }
        saveDialog.open()
    }

    function open() {
        confirmDiscardChanges(function() { openDialog.open() })
    }

    function exportKml() {
        // The settings item alone is no mission: its file would hold no waypoint.
        if (_visualItems.count < 2) {
            messageRequested(qsTr("Save KML"), qsTr("You need at least one item to create a KML."))
            return
        }
        if (!_checkReadyFor(qsTr("Save"))) {
            return
        }
        kmlExportDialog.open()
    }

    /// A polygon becomes a survey, a polyline a corridor scan.
    function importShape(file) {
        var result = ShapeFileHelper.determineShapeType(file)
        if (result[1] !== "") {
            messageRequested(qsTr("Import"), result[1])
            return
        }
        var itemName = result[0] === ShapeFileHelper.Polyline ? missionController.corridorScanComplexItemName
                                                               : missionController.surveyComplexItemName
        missionController.insertComplexMissionItemFromKMLOrSHP(itemName, file, _insertIndex(), true)
    }

    function createPlan(creator) {
        _pendingCreator = creator
        if (masterController.containsItems) {
            createPlanDialog.open()
        } else {
            _runCreator()
        }
    }
    property var _pendingCreator: null
    function _runCreator() {
        if (_pendingCreator) {
            _pendingCreator.createPlan(planMap.center)
        }
        _pendingCreator = null
    }


    PlanMasterController {
        id: masterController
        flyView: false
        // Without the vehicle connection the plan stays on the offline editing vehicle.
        disableVehicleConnection: !planView._vehicleSync
        Component.onCompleted: start()
        onPromptForPlanUsageOnVehicleChange: {
            if (!vehicleChangeDialog.visible) {
                vehicleChangeDialog.open()
            }
        }
    }

    // The map visual made for the current item while that item's wizard runs: map clicks go to
    // it (a takeoff's launch point, a landing point, a structure outline) and add no waypoint
    // until the wizard is done. A landing pattern whose landing point is not placed yet takes
    // the click too (the VTOL pattern starts without a wizard).
    function _wizardVisual() {
        for (var i = 0; i < _visualItems.count; i++) {
            var item = _visualItems.get(i)
            if (item.isCurrentItem) {
                var holder = missionVisuals.objectAt(i)
                var waiting = item.wizardMode || item.landingCoordSet === false
                return waiting && holder && holder.visual && typeof holder.visual.mapClicked === "function"
                        ? holder.visual : null
            }
        }
        return null
    }

    // ---- map ---------------------------------------------------------------------------------

    // The map takes the part of the view beside the side panel: what it shows is all visible.
    FlightMap {
        id: planMap
        objectName: "planMap"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: sidePanel.left
        // The plan map keeps its own position while the operator edits; it starts where the fly
        // view's map is each time the plan view opens.
        storesPosition: false

        // The part of the map that the panels along its bottom leave free, in the map's own
        // coordinates: a shape's vertex handle is dropped only there, so that it is never left
        // out of reach under the statistics.
        readonly property rect handleArea: {
            var panels = Math.max(missionStats.visible ? missionStats.height : 0,
                                  terrainPanel.visible ? terrainPanel.height : 0)
            var free = panels > 0 ? height - panels - ScreenTools.margins : height
            return Qt.rect(0, 0, width, Math.max(free, 0))
        }

        // A click adds a waypoint (mission layer) or, with the add action on, a rally point.
        MouseArea {
            objectName: "planMapClickArea"
            anchors.fill: parent
            onClicked: {
                var coordinate = planMap.toCoordinate(Qt.point(mouse.x, mouse.y), false)
                if (planView.currentLayer === planView.layerMission) {
                    var wizardVisual = planView._wizardVisual()
                    if (shapeTools.visible && shapeTools.mapClicked(coordinate)) {
                        return
                    }
                    if (wizardVisual) {
                        wizardVisual.mapClicked(coordinate)
                    } else {
                        planView.insertWaypoint(coordinate)
                    }
                } else if (planView.currentLayer === planView.layerFence) {
                    // A fence polygon being traced takes a vertex per click.
                    shapeTools.visible && shapeTools.mapClicked(coordinate)
                } else if (planView.currentLayer === planView.layerRally && planView.addRallyPointMode
                           && planView.rallyPointController.supported) {
                    planView.rallyPointController.addPoint(coordinate)
                }
            }
        }

        // The connected vehicles: a plan is made where they are.
        MapItemView {
            objectName: "planVehicles"
            z: Tarvelin.zOrderVehicles
            model: Tarvelin.multiVehicleManager.vehicles
            delegate: VehicleMapItem {
                objectName: "planVehicleMapItem"
                vehicle: object
                showId: Tarvelin.multiVehicleManager.vehicles.count > 1
                z: Tarvelin.zOrderVehicles
            }
        }

        // The mission path, one polyline per leg; legs into the terrain in red.
        MapItemView {
            objectName: "flightPathSegments"
            model: planView.missionController.simpleFlightPathSegments
            delegate: FlightPathSegmentVisual {
                segment: object
            }
        }

        // The way the mission is flown: an arrow on every few legs and on the last.
        MapItemView {
            objectName: "flightPathArrows"
            model: planView.missionController.directionArrows
            delegate: FlightPathArrow {
                objectName: "flightPathArrow"
                segment: object
                mapBearing: planMap.bearing
            }
        }

        // The vehicle's circular fence around the launch point, from its parameters.
        VyrMapCircleItem {
            objectName: "paramCircularFence"
            readonly property real _radius: planView.geoFenceController.paramCircularFence
            readonly property var _home: planView.missionController.plannedHomePosition
            visible: _radius > 0 && _home.isValid
            center: _home
            radius: _radius > 0 ? _radius : 0
            color: "transparent"
            border.width: 3
            border.color: VyrColors.fenceInclusion
            z: Tarvelin.zOrderMapItems
        }

        // Insert on the leg that ends at the current item: a click on its middle adds a waypoint
        // there, before the current item.
        MapQuickItem {
            id: splitIndicator
            objectName: "splitSegmentIndicator"
            readonly property var segment: planView.missionController.splitSegment
            visible: !!segment && planView.currentLayer === planView.layerMission
            coordinate: segment ? QtPositioning.coordinate((segment.coordinate1.latitude + segment.coordinate2.latitude) / 2,
                                                           (segment.coordinate1.longitude + segment.coordinate2.longitude) / 2)
                                : QtPositioning.coordinate()
            anchorPoint.x: sourceItem.width / 2
            anchorPoint.y: sourceItem.height / 2
            z: Tarvelin.zOrderWaypointIndicators + 1
            sourceItem: Rectangle {
                width: 20; height: 20; radius: 10
                color: vyrPal.mapButton
                border.color: vyrPal.mapWidgetBorderLight
                Label { anchors.centerIn: parent; text: "+"; color: vyrPal.mapWidgetBorderLight; font.bold: true }
                MouseArea {
                    anchors.fill: parent
                    onClicked: planView.missionController.insertSimpleMissionItem(
                                   splitIndicator.coordinate, planView.missionController.currentPlanViewVIIndex, true)
                }
            }
        }

        // Fence polygons and circles, inclusions and exclusions in their own colours.
        Instantiator {
            model: planView.geoFenceController.polygons
            delegate: QtObject {
                property var visual: null
                Component.onCompleted: {
                    visual = polygonVisualComponent.createObject(planMap, { mapPolygon: object })
                    planMap.addMapItemGroup(visual)
                }
                Component.onDestruction: {
                    if (visual) {
                        planMap.removeMapItemGroup(visual)
                        visual.destroy()
                    }
                }
            }
        }
        Instantiator {
            model: planView.geoFenceController.circles
            delegate: QtObject {
                property var visual: null
                Component.onCompleted: {
                    visual = circleVisualComponent.createObject(planMap, { mapCircle: object })
                    planMap.addMapItemGroup(visual)
                }
                Component.onDestruction: {
                    if (visual) {
                        planMap.removeMapItemGroup(visual)
                        visual.destroy()
                    }
                }
            }
        }

        // The breach return point of the fence.
        MapQuickItem {
            id: breachReturnIndicator
            objectName: "breachReturnPoint"
            readonly property var point: planView.geoFenceController.breachReturnPoint
            visible: point.isValid
            coordinate: point
            anchorPoint.x: sourceItem.width / 2
            anchorPoint.y: sourceItem.height / 2
            z: Tarvelin.zOrderMapItems + 1
            sourceItem: Rectangle {
                width: 24; height: 24; radius: 12
                color: VyrColors.fenceInclusion
                border.color: vyrPal.mapWidgetBorderLight
                Label { anchors.centerIn: parent; text: "B"; color: vyrPal.mapWidgetBorderLight; font.bold: true }
                MouseArea {
                    anchors.fill: parent
                    enabled: planView.currentLayer === planView.layerFence
                    drag.target: breachReturnIndicator
                    drag.smoothed: false
                    drag.onActiveChanged: {
                        if (drag.active) {
                            return
                        }
                        var centre = breachReturnIndicator.mapToItem(planMap, breachReturnIndicator.anchorPoint.x,
                                                                     breachReturnIndicator.anchorPoint.y)
                        planView.geoFenceController.breachReturnPoint = planMap.toCoordinate(centre, false)
                        breachReturnIndicator.coordinate = Qt.binding(function() { return breachReturnIndicator.point })
                    }
                }
            }
        }

        // Rally points, made on the map itself like the fence shapes so that they can be dragged.
        Instantiator {
            model: planView.rallyPointController.points
            delegate: QtObject {
                property var visual: null
                Component.onCompleted: {
                    visual = rallyVisualComponent.createObject(planMap, { rallyPoint: object })
                    planMap.addMapItem(visual)
                }
                Component.onDestruction: {
                    if (visual) {
                        planMap.removeMapItem(visual)
                        visual.destroy()
                    }
                }
            }
        }
    }

    Component {
        id: rallyVisualComponent
        RallyPointMapVisual {
            controller: planView.rallyPointController
            map: planMap
            interactive: planView.currentLayer === planView.layerRally
        }
    }
    Component {
        id: polygonVisualComponent
        MapPolygonEditVisual {
            map: planMap
            borderColor: mapPolygon && mapPolygon.inclusion ? VyrColors.fenceInclusion : VyrColors.fenceExclusion
            interactive: planView.currentLayer === planView.layerFence
        }
    }
    Component {
        id: circleVisualComponent
        MapCircleEditVisual {
            map: planMap
            borderColor: mapCircle && mapCircle.inclusion ? VyrColors.fenceInclusion : VyrColors.fenceExclusion
            interactive: planView.currentLayer === planView.layerFence
        }
    }

    // Each mission item's own map visual, by the QML file it names; made on the map itself
    // because map item groups cannot come from a view delegate.
    Instantiator {
        id: missionVisuals
        model: planView._visualItems
        delegate: QtObject {
            property var visual: null
            Component.onCompleted: {
                var source = "qrc:/qml/" + object.mapVisualQML
                var component = Qt.createComponent(source)
                if (component.status !== Component.Ready) {
                    console.warn("PlanView: map visual", source, component.errorString())
                    return
                }
                visual = component.createObject(planMap, { missionItem: object, map: planMap })
                // Items are edited on the map only while the mission layer is the one edited.
                visual.interactive = Qt.binding(function() { return planView.currentLayer === planView.layerMission })
                // A click on an item's marker selects the item (visuals without markers have no signal).
                if (visual.clicked) {
                    visual.clicked.connect(planView.selectSequenceNumber)
                }
                planMap.addMapItemGroup(visual)
            }
            Component.onDestruction: {
                if (visual) {
                    planMap.removeMapItemGroup(visual)
                    visual.destroy()
                }
            }
        }
    }

    // The outline of the current item's area (a survey or structure polygon, a corridor line),
    // or on the fence layer the fence polygon chosen for editing, drawn with the shape tools at
    // the top of the map.
    readonly property var _currentItem: missionController.currentPlanViewItem
    readonly property var _currentItemShape: !_currentItem ? null
                                        : _currentItem.corridorPolyline ? _currentItem.corridorPolyline
                                        : _currentItem.structurePolygon ? _currentItem.structurePolygon
                                        : _currentItem.surveyAreaPolygon ? _currentItem.surveyAreaPolygon
                                        : null
    // Follows the list's count and every polygon's interactive flag.
    readonly property var _editedFencePolygon: {
        var polygons = geoFenceController.polygons
        for (var i = 0; i < polygons.count; i++) {
            if (polygons.get(i).interactive) {
                return polygons.get(i)
            }
        }
        return null
    }
    readonly property var _currentShape: currentLayer === layerMission ? _currentItemShape
                                        : currentLayer === layerFence ? _editedFencePolygon
                                        : null

    MapShapeTools {
        id: shapeTools
        objectName: "mapShapeTools"
        anchors.top: parent.top
        anchors.topMargin: ScreenTools.margins
        anchors.horizontalCenter: planMap.horizontalCenter
        visible: !!planView._currentShape
        shape: planView._currentShape
        polyline: planView.currentLayer === planView.layerMission && !!planView._currentItem
                  && !!planView._currentItem.corridorPolyline
        map: planMap
    }

    // ---- tool strip ------------------------------------------------------------------------

    // The actions of the strip: insert at the selected item, or centre the map on the plan.
    ToolStripActionList {
        id: planToolActions
        model: [
            ToolStripAction {
                objectName: "insertTakeoffButton"
                visible: !planView._waypointsOnly
                text: qsTr("Takeoff")
                enabled: planView.missionController.isInsertTakeoffValid
                onTriggered: planView.missionController.insertTakeoffItem(planMap.center, planView._insertIndex(), true)
            },
            ToolStripAction {
                objectName: "insertPatternButton"
                visible: !planView._waypointsOnly
                text: qsTr("Pattern")
                dropPanelComponent: patternPanel
            },
            ToolStripAction {
                objectName: "insertCommandButton"
                visible: !planView._waypointsOnly
                text: qsTr("Command")
                onTriggered: commandMenu.openFor(null, source, source.width, 0)
            },
            // A fixed-wing or VTOL vehicle gets a landing pattern, any other vehicle returns to
            // launch: the action says which.
            ToolStripAction {
                objectName: "insertLandButton"
                readonly property var _vehicle: masterController.controllerVehicle
                visible: !planView._waypointsOnly
                text: _vehicle && (_vehicle.fixedWing || _vehicle.vtol) ? qsTr("Land") : qsTr("Return")
                enabled: planView.missionController.isInsertLandValid
                onTriggered: planView.missionController.insertLandItem(planMap.center, planView._insertIndex(), true)
            },
            ToolStripAction {
                objectName: "insertROIButton"
                visible: !planView._waypointsOnly
                text: planView.missionController.isROIActive ? qsTr("Cancel ROI") : qsTr("ROI")
                onTriggered: {
                    if (planView.missionController.isROIActive) {
                        planView.missionController.insertCancelROIMissionItem(planView._insertIndex(), true)
                    } else {
                        planView.missionController.insertROIMissionItem(planMap.center, planView._insertIndex(), true)
                    }
                }
            },
            ToolStripAction {
                objectName: "centerOnPlanButton"
                text: qsTr("Center")
                onTriggered: {
                    var home = planView.missionController.plannedHomePosition
                    if (home.isValid) {
                        planMap.center = home
                    }
                }
            },
            // The map centred on a position typed by hand.
            ToolStripAction {
                objectName: "centerOnPositionButton"
                text: qsTr("Position")
                onTriggered: {
                    mapCenterDialog.coordinate = planMap.center
                    mapCenterDialog.open()
                }
            }
        ]
    }

    ToolStrip {
        id: toolStrip
        objectName: "planToolStrip"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: ScreenTools.margins
        visible: planView.currentLayer === planView.layerMission
        model: planToolActions.model
    }

    // The patterns the vehicle offers, in the drop panel of the strip's "Pattern".
    Component {
        id: patternPanel
        Column {
            objectName: "patternPanel"
            spacing: ScreenTools.margins / 2
            Repeater {
                model: planView.missionController.complexMissionItemNames
                delegate: Button {
                    objectName: "pattern_" + modelData
                    width: ScreenTools.defaultFontPixelWidth * 18
                    text: modelData
                    onClicked: {
                        toolStrip.closeDropPanel()
                        planView.insertComplexItem(modelData)
                    }
                }
            }
        }
    }

    // The mission commands by category: inserted after the current item from the strip, or given
    // to an existing simple item from its row.
    Menu {
        id: commandMenu
        objectName: "commandMenu"
        property var categories: []
        property var targetItem: null

        function openFor(item, source, x, y) {
            targetItem = item
            categories = Tarvelin.missionCommandTree.categoriesForVehicle(masterController.controllerVehicle)
            popup(source, x, y)
        }

        // The whole menu closes first; the plan changes once it is closed (a change can rebuild
        // the command lists while the chosen entry would still be handling its click).
        function choose(commandInfo) {
            var target = targetItem
            targetItem = null
            dismiss()
            Qt.callLater(function() {
                if (target) {
                    planView.changeCommand(target, commandInfo)
                } else {
                    planView.insertCommand(commandInfo)
                }
            })
        }
        Instantiator {
            model: commandMenu.categories
            delegate: Menu {
                id: categoryMenu
                title: modelData
                readonly property string category: modelData
                // As wide as its longest command name.
                width: {
                    var widest = 0
                    for (var i = 0; i < count; i++) {
                        var entry = itemAt(i)
                        if (entry) {
                            widest = Math.max(widest, entry.implicitWidth)
                        }
                    }
                    return Math.max(implicitWidth, widest + leftPadding + rightPadding)
                }
                Instantiator {
                    model: commandMenu.visible
                           ? Tarvelin.missionCommandTree.getCommandsForCategory(masterController.controllerVehicle, categoryMenu.category,
                                                                               planView.missionController.flyThroughCommandsAllowed)
                           : []
                    delegate: MenuItem {
                        objectName: "command_" + modelData.command
                        text: modelData.friendlyName
                        onTriggered: commandMenu.choose(modelData)
                    }
                    onObjectAdded: categoryMenu.insertItem(index, object)
                    onObjectRemoved: categoryMenu.removeItem(object)
                }
            }
            onObjectAdded: commandMenu.insertMenu(index, object)
            onObjectRemoved: commandMenu.removeMenu(object)
        }
    }

    // The mission's statistics along the bottom of the map.
    MissionStats {
        id: missionStats
        objectName: "missionStats"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: ScreenTools.margins
        width: Math.min(implicitWidth, planMap.width - ScreenTools.margins * 2)
        visible: planView.currentLayer === planView.layerMission && Tarvelin.corePlugin.options.showMissionStatus
        opacity: 0.9
        missionController: planView.missionController
    }

    // The terrain under the mission, beside the statistics: heights along the distance flown,
    // a mark for every item, scrolled to keep the selected item in view.
    Rectangle {
        id: terrainPanel
        objectName: "terrainStatusPanel"
        anchors.bottom: parent.bottom
        anchors.left: missionStats.right
        anchors.right: sidePanel.left
        anchors.margins: ScreenTools.margins
        height: ScreenTools.defaultFontPixelHeight * 6
        // The mission item status display, shown with the plan view's setting.
        visible: planView.currentLayer === planView.layerMission && planView._visualItems.count > 1
                 && !!Tarvelin.settingsManager.planViewSettings.showMissionItemStatus.rawValue
                 && width > ScreenTools.defaultFontPixelWidth * 20
        color: vyrPal.windowShade
        opacity: 0.9

        readonly property real _minAlt: isNaN(terrainProfile.minAMSLAlt) ? 0 : terrainProfile.minAMSLAlt
        readonly property real _maxAlt: isNaN(terrainProfile.maxAMSLAlt) ? 100 : terrainProfile.maxAMSLAlt

        Label {
            id: maxAltLabel
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.margins: 2
            text: Math.round(terrainPanel._maxAlt) + " m"
            font.pointSize: ScreenTools.smallFontPointSize
        }
        Label {
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.margins: 2
            text: Math.round(terrainPanel._minAlt) + " m"
            font.pointSize: ScreenTools.smallFontPointSize
        }

        Flickable {
            id: terrainFlickable
            anchors.fill: parent
            anchors.leftMargin: maxAltLabel.width + 6
            anchors.rightMargin: 4
            anchors.topMargin: 4
            anchors.bottomMargin: 4
            clip: true
            contentWidth: terrainProfile.width
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick

            TerrainProfile {
                id: terrainProfile
                objectName: "terrainProfile"
                height: terrainFlickable.height
                visibleWidth: terrainFlickable.width
                missionController: planView.missionController

                Repeater {
                    model: planView._visualItems
                    delegate: Rectangle {
                        readonly property var _item: object
                        visible: _item.specifiesCoordinate && !isNaN(_item.distanceFromStart)
                        x: _item.distanceFromStart * terrainProfile.pixelsPerMeter - width / 2
                        width: 2
                        height: terrainProfile.height
                        color: _item.isCurrentItem ? vyrPal.buttonHighlight : VyrColors.missionItem
                        Label {
                            objectName: "terrainProfileItemLabel"
                            anchors.top: parent.top
                            // Neighbouring items often sit at the same distance (launch, takeoff,
                            // the first waypoint): their names go on lines of their own.
                            anchors.topMargin: (index % 3) * height
                            anchors.left: parent.right
                            text: _item.abbreviation !== "" ? _item.abbreviation : _item.sequenceNumber
                            font.pointSize: ScreenTools.smallFontPointSize
                            color: parent.color
                        }
                        // The selected item's mark stays in view.
                        onColorChanged: {
                            if (_item.isCurrentItem && terrainFlickable.contentWidth > terrainFlickable.width) {
                                terrainFlickable.contentX = Math.max(0, Math.min(x - terrainFlickable.width / 2,
                                                                                 terrainFlickable.contentWidth - terrainFlickable.width))
                            }
                        }
                    }
                }
            }
        }
    }

    // ---- side panel ------------------------------------------------------------------------

    Rectangle {
        id: sidePanel
        objectName: "planSidePanel"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: ScreenTools.defaultFontPixelWidth * 50
        color: vyrPal.window

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            PlanTransferBar {
                id: transferBar
                objectName: "planTransferBar"
                Layout.fillWidth: true
                planMasterController: masterController
                vehicleSync:            planView._vehicleSync
                onUploadRequested:      planView.upload()
                onDownloadRequested:    planView.download()
                onClearVehicleRequested: planView.clearVehicle()
                onOpenRequested:        planView.open()
                onSaveRequested:        planView.save()
                onSaveAsRequested:      planView.saveAs()
                onImportShapeRequested: importDialog.open()
                onExportKmlRequested:   planView.exportKml()
                onClearPlanRequested:   clearPlanDialog.open()
            }

            TabBar {
                id: layerBar
                objectName: "planLayerBar"
                Layout.fillWidth: true
                visible: planView._layerSelector
                currentIndex: planView.currentLayer
                onCurrentIndexChanged: planView.currentLayer = currentIndex
                TabButton { objectName: "missionLayerButton";   text: qsTr("Mission") }
                TabButton { objectName: "fenceLayerButton";     text: qsTr("Fence") }
                TabButton {
                    objectName: "rallyLayerButton"
                    text: qsTr("Rally")
                    enabled: planView.rallyPointController.supported
                }
            }

            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: planView.currentLayer

                // Mission layer: the plan creators while the plan is empty, the item list.
                ColumnLayout {
                    spacing: ScreenTools.margins

                    PlanCreatorPanel {
                        objectName: "planCreatorPanel"
                        Layout.fillWidth: true
                        Layout.margins: ScreenTools.margins
                        visible: !masterController.containsItems && !!masterController.planCreators
                                 && masterController.planCreators.count > 0
                        planMasterController: masterController
                        waypointsOnly: planView._waypointsOnly
                        onCreateRequested: planView.createPlan(creator)
                    }

                    ListView {
                        id: itemList
                        objectName: "missionItemList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        spacing: 2
                        model: planView._visualItems
                        highlightFollowsCurrentItem: false
                        // The current row in view once its editor is there; a row taller than the
                        // list shows its top.
                        // (The controller's row, not the list's own current index: the list moves
                        // that itself when the model changes.)
                        function _showCurrent() {
                            var index = planView.missionController.currentPlanViewVIIndex
                            if (index < 0 || index >= count) {
                                return
                            }
                            var row = itemAtIndex(index)
                            positionViewAtIndex(index, row && row.height > height ? ListView.Beginning : ListView.Contain)
                        }
                        Connections {
                            target: planView.missionController
                            function onCurrentPlanViewVIIndexChanged() { Qt.callLater(itemList._showCurrent) }
                        }
                        ScrollBar.vertical: ScrollBar { }

                        delegate: MissionItemRow {
                            objectName: "missionItemRow" + index
                            width: itemList.width
                            missionItem: object
                            missionController: planView.missionController
                            map: planMap
                            visualIndex: index
                            onSelectRequested: planView.selectSequenceNumber(object.sequenceNumber)
                            onRemoveRequested: planView.removeVisualItem(index)
                            onCommandChangeRequested: commandMenu.openFor(object, source, 0, source.height)
                            onMessageRequested: planView.messageRequested(title, text)
                            // The current row grows with its editor after the list scrolled to it.
                            onHeightChanged: if (missionItem && missionItem.isCurrentItem) Qt.callLater(itemList._showCurrent)
                        }
                    }

                }

                // Fence layer: the geofence editor.
                Flickable {
                    clip: true
                    contentHeight: fenceEditor.height
                    GeoFenceEditor {
                        id: fenceEditor
                        objectName: "geoFenceEditor"
                        width: parent.width
                        geoFenceController: planView.geoFenceController
                        mapControl: planMap
                    }
                }

                // Rally layer: header, the add action and the current point's editor.
                ColumnLayout {
                    spacing: ScreenTools.margins

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.margins: ScreenTools.margins
                        SectionHeader { text: qsTr("Rally Points") }
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: qsTr("Rally Points provide alternate landing points when performing a Return to Launch (RTL).")
                        }
                        Button {
                            objectName: "addRallyPointButton"
                            text: qsTr("Add Rally Point")
                            checkable: true
                            checked: planView.addRallyPointMode
                            enabled: planView.rallyPointController.supported
                            onToggled: planView.addRallyPointMode = checked
                        }
                    }
                    ListView {
                        id: rallyList
                        objectName: "rallyPointList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        model: planView.rallyPointController.points
                        delegate: RallyPointEditor {
                            width: rallyList.width
                            rallyPoint: object
                            controller: planView.rallyPointController
                        }
                    }
                }
            }
        }
    }

    // ---- dialogs -----------------------------------------------------------------------------

    // The width of the dialogs' texts; the dialogs are as wide as their text. Both widths are
    // fixed before the text is known: wrapped texts and button boxes that size each other loop.
    readonly property real _dialogTextWidth: Math.min(planView.width * 0.5, ScreenTools.defaultFontPixelWidth * 60)

    VyrFileDialog {
        id: openDialog
        objectName: "planOpenDialog"
        title: qsTr("Select Plan File")
        folder: planView._appSettings.missionSavePath
        nameFilters: masterController.loadNameFilters
        selectExisting: true
        onAcceptedForLoad: {
            masterController.loadFromFile(file)
            planView.fitMapToPlan()
        }
    }
    VyrFileDialog {
        id: saveDialog
        objectName: "planSaveDialog"
        title: qsTr("Save Plan")
        folder: planView._appSettings.missionSavePath
        nameFilters: masterController.saveNameFilters
        selectExisting: false
        onAcceptedForSave: masterController.saveToFile(file)
    }
    VyrFileDialog {
        id: kmlExportDialog
        title: qsTr("Save KML")
        folder: planView._appSettings.missionSavePath
        nameFilters: ShapeFileHelper.fileDialogKMLFilters
        selectExisting: false
        onAcceptedForSave: masterController.saveToKml(file)
    }
    VyrFileDialog {
        id: importDialog
        title: qsTr("Import KML/SHP")
        folder: planView._appSettings.missionSavePath
        nameFilters: ShapeFileHelper.fileDialogKMLOrSHPFilters
        selectExisting: true
        onAcceptedForLoad: planView.importShape(file)
    }

    EditPositionDialog {
        id: mapCenterDialog
        onPositionSet: planMap.center = QtPositioning.coordinate(coordinate.latitude, coordinate.longitude)
    }

    Dialog {
        id: unsavedChangesDialog
        objectName: "unsavedChangesDialog"
        anchors.centerIn: parent
        width: planView._dialogTextWidth + leftPadding + rightPadding
        modal: true
        title: qsTr("Unsaved Changes")
        standardButtons: Dialog.Discard | Dialog.Cancel
        Label {
            width: planView._dialogTextWidth
            wrapMode: Text.WordWrap
            text: masterController.offline
                  ? qsTr("You have unsaved changes to your plan. Discard them?")
                  : qsTr("The plan has changes that are not on the vehicle and not saved. Discard them?")
        }
        onDiscarded: {
            close()
            var proceed = planView._afterDiscard
            planView._afterDiscard = null
            if (proceed) {
                proceed()
            }
        }
        onRejected: planView._afterDiscard = null
    }

    Dialog {
        id: vehicleChangeDialog
        objectName: "vehicleChangeDialog"
        anchors.centerIn: parent
        width: planView._dialogTextWidth + leftPadding + rightPadding
        modal: true
        title: qsTr("Plan View - Vehicle Changed")
        closePolicy: Popup.NoAutoClose

        // The buttons stand one under the other: their texts are long.
        Column {
            spacing: ScreenTools.margins
            Label {
                width: planView._dialogTextWidth
                wrapMode: Text.WordWrap
                text: qsTr("The vehicle associated with the plan in the Plan View has changed. What would you like to do with the current plan?")
            }
            Button {
                objectName: "discardPlanButton"
                width: planView._dialogTextWidth
                // Without a vehicle there is nothing to load: the plan is cleared.
                text: masterController.offline ? qsTr("Discard Unsaved Changes")
                                               : qsTr("Discard Unsaved Changes, Load New Plan From Vehicle")
                onClicked: {
                    vehicleChangeDialog.close()
                    masterController.showPlanFromManagerVehicle()
                }
            }
            Button {
                objectName: "keepPlanButton"
                width: planView._dialogTextWidth
                text: qsTr("Keep Current Plan")
                onClicked: {
                    vehicleChangeDialog.close()
                    if (!masterController.offline) {
                        // Kept: the plan is now not what the new vehicle holds.
                        masterController.dirty = true
                    }
                }
            }
        }
    }

    Dialog {
        id: clearVehicleDialog
        objectName: "clearVehicleDialog"
        anchors.centerIn: parent
        width: planView._dialogTextWidth + leftPadding + rightPadding
        modal: true
        title: qsTr("Clear Vehicle")
        standardButtons: Dialog.Yes | Dialog.No
        Label { width: planView._dialogTextWidth; wrapMode: Text.WordWrap; text: qsTr("Are you sure you want to remove all mission items and clear the mission from the vehicle?") }
        onAccepted: masterController.removeAllFromVehicle()
    }

    Dialog {
        id: clearPlanDialog
        objectName: "clearPlanDialog"
        anchors.centerIn: parent
        width: planView._dialogTextWidth + leftPadding + rightPadding
        modal: true
        title: qsTr("Clear")
        standardButtons: Dialog.Yes | Dialog.No
        Label { width: planView._dialogTextWidth; wrapMode: Text.WordWrap; text: qsTr("Are you sure you want to remove all items from the plan? The vehicle is not changed.") }
        onAccepted: masterController.removeAll()
    }

    Dialog {
        id: createPlanDialog
        objectName: "createPlanDialog"
        anchors.centerIn: parent
        width: planView._dialogTextWidth + leftPadding + rightPadding
        modal: true
        title: qsTr("Create Plan")
        standardButtons: Dialog.Yes | Dialog.No
        Label { width: planView._dialogTextWidth; wrapMode: Text.WordWrap; text: qsTr("Are you sure you want to remove current plan and create a new plan? ") }
        onAccepted: planView._runCreator()
        onRejected: planView._pendingCreator = null
    }

    Dialog {
        id: mismatchDialog
        objectName: "planMismatchDialog"
        anchors.centerIn: parent
        width: planView._dialogTextWidth + leftPadding + rightPadding
        modal: true
        title: qsTr("Plan Upload")
        standardButtons: Dialog.Ok | Dialog.Cancel
        Label {
            width: planView._dialogTextWidth
            wrapMode: Text.WordWrap
            text: qsTr("This plan was created for a different firmware or vehicle type than the vehicle you are uploading to. Upload anyway?")
        }
        onAccepted: masterController.sendToVehicle()
    }
}
