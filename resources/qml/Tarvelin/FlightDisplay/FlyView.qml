import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtLocation 5.15
import QtPositioning 5.15

import Tarvelin 1.0
import Tarvelin.Controls 1.0
import Tarvelin.Controllers 1.0
import Tarvelin.FlightMap 1.0
import Tarvelin.FlightDisplay 1.0
import Tarvelin.Palette 1.0
import Tarvelin.Vehicle 1.0

// The fly view: the map with the vehicles, their tracks, home, plan and the ground station's
// own position; the instrument values and the attitude and compass; the guided actions.
Item {
    VyrPalette { id: vyrPal; colorGroupEnabled: enabled }
    id: flyView

    signal messageRequested(string title, string text)
    /// The operator asked for the plan view from the tool strip.
    signal planViewRequested()

    readonly property var  activeVehicle: Tarvelin.multiVehicleManager.activeVehicle
    readonly property var  flyViewSettings: Tarvelin.settingsManager.flyViewSettings
    readonly property alias map: flightMap
    readonly property alias guidedController: guidedController
    readonly property alias planController: flyPlanController

    property var _centeredVehicle: null
    property var _gotoCoordinate: QtPositioning.coordinate()
    /// A go-to the vehicle took and flies to: its marker stays until another action.
    property bool _gotoActive: false
    property var  _gotoTarget: QtPositioning.coordinate()
    /// The action (orbit, region of interest) whose point the next map click picks; 0 for none.
    property int  _pickAction: 0
    property var  _pickedCoordinate: QtPositioning.coordinate()
    /// The mission item whose marker was clicked for Jump To Item.
    property var  _jumpCoordinate: QtPositioning.coordinate()
    /// The region of interest last sent, and the vehicle it went to: marked while that vehicle
    /// reports a region of interest set.
    property var  _roiTarget: QtPositioning.coordinate()
    property var  _roiVehicle: null
    /// A region of interest sent to the active vehicle and not yet accepted.
    property var  _roiPending: QtPositioning.coordinate()

    /// The map was last centred on the active vehicle at a position its GPS had a fix for.
    property bool _centeredOnFix: false

    /// Whether the vehicle's GPS has reported at all (GPS_RAW_INT's "no GPS" is no report).
    function _gpsHeard(vehicle) {
        return !!vehicle && vehicle.gps.lock.rawValue >= 1
    }
    /// Whether the vehicle holds its position with a GPS fix: its GPS reports a fix (2D or
    /// better) at a place within a kilometre of the position the vehicle reports.
    function _holdsFix(vehicle) {
        if (!vehicle || !(vehicle.gps.lock.rawValue >= 2)) {
            return false
        }
        var gpsPosition = QtPositioning.coordinate(vehicle.gps.lat.rawValue, vehicle.gps.lon.rawValue)
        return gpsPosition.isValid && vehicle.coordinate.distanceTo(gpsPosition) < 1000
    }

    // The map comes to a vehicle once, at the first position it holds a fix for: a vehicle whose
    // GPS has no fix yet sends positions of its own reckoning (an ArduPilot vehicle a few metres
    // off 0,0), which are not centred on. A vehicle whose GPS has not reported (or that has no
    // GPS) is centred on its first position, and once more on its first position with a fix.
    function _centerOnVehicle(force) {
        if (!activeVehicle || !activeVehicle.coordinate.isValid) {
            return
        }
        var first = _centeredVehicle !== activeVehicle
        var fix = _holdsFix(activeVehicle)
        if (!force && first && _gpsHeard(activeVehicle) && !fix) {
            return
        }
        var refix = !first && !_centeredOnFix && fix
        if (force || first || refix || flyViewSettings.keepMapCenteredOnVehicle.rawValue) {
            // A first look at a vehicle from far out comes close enough to see it fly.
            if ((first || refix) && flightMap.zoomLevel < 10) {
                flightMap.zoomLevel = Tarvelin.flightMapInitialZoom
            }
            flightMap.center = activeVehicle.coordinate
            _centeredVehicle = activeVehicle
            _centeredOnFix = fix
        }
    }

    function _requestAction(actionCode, actionData) {
        if (!guidedController.actionAllowed(actionCode)) {
            return
        }
        if (guidedController.needsMapPoint(actionCode) && !(actionData && actionData.isValid)) {
            // The point comes first, from a click on the map.
            confirmPanel.hide()
            _pickAction = actionCode
            return
        }
        _pickAction = 0
        // A point the vehicle would refuse to go to is refused here, before any slide.
        confirmPanel.show(actionCode, actionData,
                          actionCode === guidedController.actionGoto ? guidedController.gotoRefusal(actionData) : "")
    }

    /// The x of an item of `itemWidth` centred in the view, moved right of the tool strip where
    /// it would cover the strip.
    function _centredBesideStrip(itemWidth) {
        var centred = Math.round((width - itemWidth) / 2)
        return toolStrip.visible ? Math.max(centred, toolStrip.x + toolStrip.width + ScreenTools.margins) : centred
    }

    /// Where on the screen the point of the action being confirmed is (go-to, orbit centre,
    /// region of interest); far off the view when there is none.
    readonly property point _confirmPointOnScreen: {
        // The map's view: the point moves on the screen with it.
        flightMap.center; flightMap.zoomLevel; flightMap.bearing; flightMap.tilt; flightMap.width; flightMap.height
        var point = QtPositioning.coordinate()
        if (confirmPanel.visible) {
            if (confirmPanel.actionCode === guidedController.actionGoto) {
                point = _gotoCoordinate
            } else if (confirmPanel.actionCode === guidedController.actionOrbit || confirmPanel.actionCode === guidedController.actionROI) {
                point = _pickedCoordinate
            } else if (confirmPanel.actionCode === guidedController.actionJumpToItem) {
                point = _jumpCoordinate
            }
        }
        var onScreen = point.isValid ? flightMap.fromCoordinate(point, false) : Qt.point(NaN, NaN)
        return isNaN(onScreen.x) || isNaN(onScreen.y) ? Qt.point(-1e6, -1e6) : onScreen
    }

    function _mapClicked(coordinate) {
        if (_pickAction !== 0) {
            var action = _pickAction
            _pickedCoordinate = coordinate
            _requestAction(action, coordinate)
        } else if (guidedController.showGotoLocation) {
            _gotoCoordinate = coordinate
            _requestAction(guidedController.actionGoto, coordinate)
        }
    }

    // A vehicle that lands has reached no go-to point any more; a pick waits for no action
    // the vehicle no longer allows.
    Connections {
        target: guidedController
        function onShowGotoLocationChanged() {
            if (!guidedController.showGotoLocation) {
                flyView._gotoActive = false
            }
        }
        function onShowOrbitChanged() { if (!guidedController.showOrbit && flyView._pickAction === guidedController.actionOrbit) flyView._pickAction = 0 }
        function onConfirmationWithdrawn(actionCode) { confirmPanel.hide() }
        function onShowROIChanged()   { if (!guidedController.showROI && flyView._pickAction === guidedController.actionROI) flyView._pickAction = 0 }
    }

    Connections {
        target: flyView.activeVehicle
        ignoreUnknownSignals: true
        function onCoordinateChanged() { flyView._centerOnVehicle(false) }
        function onGuidedGotoResult(target, taken) {
            if (flyView._gotoTarget.isValid && target.distanceTo(flyView._gotoTarget) < 1) {
                flyView._gotoActive = taken
            }
        }
        function onIsROIEnabledChanged() {
            if (flyView.activeVehicle.isROIEnabled && flyView._roiPending.isValid) {
                flyView._roiTarget = flyView._roiPending
                flyView._roiVehicle = flyView.activeVehicle
            }
            flyView._roiPending = QtPositioning.coordinate()
        }
    }
    Connections {
        target: flyView.activeVehicle ? flyView.activeVehicle.gps.lock : null
        function onRawValueChanged() { flyView._centerOnVehicle(false) }
    }
    // The pre-flight checklist: used when switched on and the core plugin names its page;
    // enforced, it opens by itself for a vehicle that has not passed it.
    readonly property url  _checklistUrl: Tarvelin.corePlugin.options.preFlightChecklistUrl
    readonly property bool checklistUsed: String(_checklistUrl) !== "" && !!Tarvelin.settingsManager.appSettings.useChecklist.rawValue
    readonly property bool checklistEnforced: checklistUsed && !!Tarvelin.settingsManager.appSettings.enforceChecklist.rawValue
    readonly property bool _checklistPassed: !!activeVehicle && activeVehicle.checkListState === Vehicle.CheckListPassed

    /// Asks for the checklist a second later when it is enforced and the active vehicle has not
    /// passed it (the main window calls this after its first-run prompts and when the fly view
    /// is shown).
    function showPreFlightChecklistIfNeeded() {
        if (activeVehicle && checklistEnforced && !_checklistPassed) {
            checklistTimer.restart()
        }
    }

    Timer {
        id: checklistTimer
        interval: 1000
        onTriggered: {
            if (!flyView._checklistPassed) {
                if (!checklistPopup.visible && flyView.activeVehicle && flyView.checklistEnforced) {
                    checklistPopup.open()
                }
            } else if (checklistPopup.visible) {
                checklistPopup.close()
                Qt.inputMethod.hide()
            }
        }
    }

    onActiveVehicleChanged: {
        showPreFlightChecklistIfNeeded()
        confirmPanel.hide()
        _pickAction = 0
        _gotoActive = false
        _gotoTarget = QtPositioning.coordinate()
        _gotoCoordinate = QtPositioning.coordinate()
        _roiPending = QtPositioning.coordinate()
        track.path = activeVehicle ? activeVehicle.trajectoryPoints.list() : []
        _centerOnVehicle(false)
    }

    GuidedActionsController {
        id: guidedController
        vehicle: flyView.activeVehicle
        confirmingAction: confirmPanel.visible ? confirmPanel.actionCode : 0
        // Real mission items only: not the home item an autopilot keeps after a clear.
        missionAvailable: planOverlay.missionItemCount > 0
    }

    VehiclePlanOverlay {
        id: planOverlay
        vehicle: flyView.activeVehicle
    }

    // The fly view's own plan controller: it follows the active vehicle's mission, marks the
    // item the vehicle flies to and offers to resume an interrupted mission.
    PlanMasterController {
        id: flyPlanController
        objectName: "flyPlanController"
        flyView: true
        Component.onCompleted: start()
    }
    readonly property var _flyMission: flyPlanController.missionController
    readonly property bool _resumeOffered: !!activeVehicle && !activeVehicle.flying && _flyMission.resumeMissionIndex > 0
    Connections {
        target: flyView._flyMission
        function onResumeMissionReady() {
            flyView.messageRequested(qsTr("Resume Mission"),
                                     qsTr("The vehicle holds the mission from where it was interrupted. Start the mission to fly on."))
        }
        function onResumeMissionUploadFail() {
            flyView.messageRequested(qsTr("Resume Mission"), qsTr("The resume mission could not be sent to the vehicle."))
        }
    }

    Component {
        id: otherVehiclePlanComponent
        VehiclePlanMapVisual { }
    }

    FlightMap {
        id: flightMap
        objectName: "flightMap"
        anchors.fill: parent

        // The vehicle's track.
        VyrMapPolylineItem {
            id: track
            objectName: "vehicleTrack"
            line.width: 3
            line.color: VyrColors.trajectory
            z: Tarvelin.zOrderTrajectoryLines
        }
        Connections {
            target: flyView.activeVehicle ? flyView.activeVehicle.trajectoryPoints : null
            function onPointAdded(coordinate)      { track.addCoordinate(coordinate) }
            function onUpdateLastPoint(coordinate) { track.replaceCoordinate(track.pathLength() - 1, coordinate) }
            function onPointsCleared()             { track.path = [] }
        }

        // The mission as the vehicle holds it.
        VyrMapPolylineItem {
            objectName: "missionPath"
            path: planOverlay.missionPath
            visible: planOverlay.missionPath.length > 1
            line.width: 4
            line.color: VyrColors.missionPath
            z: Tarvelin.zOrderWaypointLines
        }
        // The leg back home that the mission's return flies, drawn as the path before it.
        VyrMapPolylineItem {
            objectName: "missionReturnLeg"
            readonly property var _home: flyView.activeVehicle ? flyView.activeVehicle.homePosition : QtPositioning.coordinate()
            path: visible ? [planOverlay.returnLegStart, _home] : []
            visible: planOverlay.returnLegStart.isValid && _home.isValid
            line.width: 4
            line.color: VyrColors.missionPath
            z: Tarvelin.zOrderWaypointLines
        }
        MapItemView {
            z: Tarvelin.zOrderWaypointIndicators
            model: planOverlay.missionItems
            delegate: MapPointIndicator {
                objectName: "missionItemIndicator"
                coordinate: modelData.coordinate
                label: String(modelData.sequenceNumber)
                fillColor: VyrColors.missionItem
                z: Tarvelin.zOrderWaypointIndicators
                // A click on the item offers to make it the vehicle's current item.
                clickable: guidedController.showJumpToItem
                onClicked: {
                    flyView._jumpCoordinate = modelData.coordinate
                    flyView._requestAction(guidedController.actionJumpToItem, modelData.sequenceNumber)
                }
            }
        }
        // The item the vehicle flies to now, marked over the mission.
        MapItemView {
            z: Tarvelin.zOrderWaypointIndicators + 1
            model: flyView._flyMission.visualItems
            delegate: MapPointIndicator {
                objectName: "currentMissionItem"
                // The list's items can go before the view lets go of them while the
                // mission is replaced, so every read checks the item is still there.
                coordinate: object ? object.coordinate : QtPositioning.coordinate()
                // Number 0 is the plan's start (home), marked on its own.
                visible: !!object && object.isCurrentItem && object.sequenceNumber > 0 && object.specifiesCoordinate
                         && coordinate.isValid
                label: object ? String(object.sequenceNumber) : ""
                size: 30
                fillColor: VyrColors.currentMissionItem
                z: Tarvelin.zOrderWaypointIndicators + 1
            }
        }
        // The way the active vehicle flies its mission: an arrow on every few legs and on the last.
        MapItemView {
            objectName: "flightPathArrows"
            model: flyView._flyMission.directionArrows
            delegate: FlightPathArrow {
                objectName: "flightPathArrow"
                // The arrows go with the path the vehicle holds.
                visible: planOverlay.missionPath.length > 1 && _valid
                segment: object
                mapBearing: flightMap.bearing
            }
        }
        // The active vehicle's circular fence around its home, from its parameters.
        VyrMapCircleItem {
            objectName: "paramCircularFence"
            readonly property real _radius: flyPlanController.geoFenceController.paramCircularFence
            visible: !!flyView.activeVehicle && _radius > 0 && flyView.activeVehicle.homePosition.isValid
            center: flyView.activeVehicle ? flyView.activeVehicle.homePosition : QtPositioning.coordinate()
            radius: _radius > 0 ? _radius : 0
            color: "transparent"
            border.width: 3
            border.color: VyrColors.fenceInclusion
            z: Tarvelin.zOrderMapItems
        }
        MapItemView {
            model: planOverlay.fencePolygons
            delegate: VyrMapPolygonItem {
                path: modelData.path
                color: "transparent"
                border.width: 3
                border.color: modelData.inclusion ? VyrColors.fenceInclusion : VyrColors.fenceExclusion
                z: Tarvelin.zOrderMapItems
            }
        }
        MapItemView {
            model: planOverlay.fenceCircles
            delegate: VyrMapCircleItem {
                center: modelData.center
                radius: modelData.radius
                color: "transparent"
                border.width: 3
                border.color: modelData.inclusion ? VyrColors.fenceInclusion : VyrColors.fenceExclusion
                z: Tarvelin.zOrderMapItems
            }
        }
        MapItemView {
            model: planOverlay.rallyPoints
            delegate: MapPointIndicator {
                coordinate: modelData
                label: "R"
                fillColor: VyrColors.rallyPoint
                z: Tarvelin.zOrderMapItems
            }
        }

        // The orbit the active vehicle flies now and the way it turns: an arrow on the circle's
        // northern point, pointing east while it turns clockwise and west otherwise.
        VyrMapCircleItem {
            id: orbitCircle
            objectName: "orbitCircle"
            readonly property var _circle: flyView.activeVehicle ? flyView.activeVehicle.orbitMapCircle : null
            visible: !!flyView.activeVehicle && flyView.activeVehicle.orbitActive && !!_circle && _circle.center.isValid
                     && radius > 0
            center: _circle ? _circle.center : QtPositioning.coordinate()
            radius: _circle ? _circle.radius.rawValue : 0
            color: "transparent"
            border.width: 3
            border.color: VyrColors.orbit
            z: Tarvelin.zOrderMapItems
        }
        MapQuickItem {
            id: orbitArrow
            objectName: "orbitRotationArrow"
            readonly property bool clockwise: !!orbitCircle._circle && orbitCircle._circle.clockwiseRotation
            visible: orbitCircle.visible && orbitCircle._circle.showRotation
            coordinate: visible ? orbitCircle.center.atDistanceAndAzimuth(orbitCircle.radius, 0) : QtPositioning.coordinate()
            anchorPoint.x: sourceItem.width / 2
            anchorPoint.y: sourceItem.height / 2
            z: Tarvelin.zOrderMapItems + 1
            sourceItem: Text {
                text: "\u25b2"
                font.pixelSize: 26
                color: VyrColors.orbit
                style: Text.Outline
                styleColor: VyrColors.mapVehicleOutline
                rotation: (orbitArrow.clockwise ? 90 : -90) - flightMap.bearing
            }
        }

        // Home of the active vehicle.
        MapPointIndicator {
            objectName: "homeIndicator"
            coordinate: flyView.activeVehicle ? flyView.activeVehicle.homePosition : QtPositioning.coordinate()
            visible: !!flyView.activeVehicle && coordinate.isValid
            label: "H"
            fillColor: VyrColors.homeIndicator
            // Below the vehicles: a vehicle on the ground sits on its home.
            z: Tarvelin.zOrderVehicles - 1
        }

        // The ground station's own position, turned to its heading when the source reports one.
        GcsPositionIndicator {
            objectName: "gcsPosition"
            coordinate: Tarvelin.vyrPositionManger.gcsPosition
            heading: Tarvelin.vyrPositionManger.gcsHeading
            mapBearing: flightMap.bearing
            visible: coordinate.isValid
            size: 16
            fillColor: VyrColors.gcsPosition
            z: Tarvelin.zOrderMapItems
        }

        // Where a go-to was asked for: while it is confirmed, and then while the vehicle flies there.
        MapPointIndicator {
            objectName: "gotoIndicator"
            readonly property bool _confirming: confirmPanel.visible && confirmPanel.actionCode === guidedController.actionGoto
            coordinate: _confirming ? flyView._gotoCoordinate : flyView._gotoTarget
            visible: coordinate.isValid && (_confirming || flyView._gotoActive)
            label: "G"
            fillColor: VyrColors.gotoLocation
            z: Tarvelin.zOrderMapItems
        }

        // The orbit or the region of interest being confirmed: the circle as it will be flown
        // (with the way it turns), or the point to look at.
        readonly property bool _confirmingOrbit: confirmPanel.visible && confirmPanel.actionCode === guidedController.actionOrbit
        VyrMapCircleItem {
            id: orbitPreview
            objectName: "orbitPreview"
            visible: flightMap._confirmingOrbit && flyView._pickedCoordinate.isValid
            center: flyView._pickedCoordinate
            radius: Math.abs(confirmPanel.typedOrbitRadius)
            color: "transparent"
            border.width: 2
            border.color: VyrColors.orbit
            z: Tarvelin.zOrderMapItems
        }
        MapQuickItem {
            objectName: "orbitPreviewArrow"
            visible: orbitPreview.visible
            coordinate: visible ? orbitPreview.center.atDistanceAndAzimuth(orbitPreview.radius, 0) : QtPositioning.coordinate()
            anchorPoint.x: sourceItem.width / 2
            anchorPoint.y: sourceItem.height / 2
            z: Tarvelin.zOrderMapItems + 1
            sourceItem: Text {
                text: "\u25b2"
                font.pixelSize: 22
                color: VyrColors.orbit
                style: Text.Outline
                styleColor: VyrColors.mapVehicleOutline
                rotation: (confirmPanel.typedOrbitRadius >= 0 ? 90 : -90) - flightMap.bearing
            }
        }
        MapPointIndicator {
            objectName: "pickedPointIndicator"
            coordinate: flyView._pickedCoordinate
            visible: coordinate.isValid && confirmPanel.visible
                     && (confirmPanel.actionCode === guidedController.actionOrbit || confirmPanel.actionCode === guidedController.actionROI)
            label: confirmPanel.actionCode === guidedController.actionROI ? "R" : "O"
            fillColor: VyrColors.gotoLocation
            z: Tarvelin.zOrderMapItems + 1
        }
        // The region of interest the vehicle looks at.
        MapPointIndicator {
            objectName: "roiIndicator"
            coordinate: flyView._roiTarget
            visible: coordinate.isValid && !!flyView.activeVehicle && flyView.activeVehicle === flyView._roiVehicle
                     && flyView.activeVehicle.isROIEnabled
            label: "R"
            fillColor: VyrColors.regionOfInterest
            z: Tarvelin.zOrderMapItems
        }

        // Air traffic reported over ADS-B, below the vehicles.
        MapItemView {
            objectName: "adsbVehicles"
            z: Tarvelin.zOrderVehicles - 1
            model: Tarvelin.adsbVehicleManager ? Tarvelin.adsbVehicleManager.adsbVehicles : null
            delegate: ADSBVehicleMapItem {
                adsbVehicle: object
                z: Tarvelin.zOrderVehicles - 1
            }
        }

        // The plans of the other connected vehicles, each from its own plan controller; the
        // active vehicle's is drawn above.
        Instantiator {
            model: Tarvelin.multiVehicleManager.vehicles
            delegate: QtObject {
                property var visual: null
                Component.onCompleted: {
                    visual = otherVehiclePlanComponent.createObject(flightMap, { vehicle: object, map: flightMap })
                    visual.shown = Qt.binding(function() { return !!visual && visual.vehicle !== flyView.activeVehicle })
                    flightMap.addMapItemGroup(visual)
                }
                Component.onDestruction: {
                    if (visual) {
                        flightMap.removeMapItemGroup(visual)
                        visual.destroy()
                    }
                }
            }
        }

        // The other vehicles, then the active one above them.
        MapItemView {
            z: Tarvelin.zOrderVehicles
            model: Tarvelin.multiVehicleManager.vehicles
            delegate: VehicleMapItem {
                vehicle: object
                visible: object !== flyView.activeVehicle && coordinate.isValid
                showId: true
                z: Tarvelin.zOrderVehicles
            }
        }
        VehicleMapItem {
            objectName: "activeVehicleMapItem"
            vehicle: flyView.activeVehicle
            showId: Tarvelin.multiVehicleManager.vehicles.count > 1
            z: Tarvelin.zOrderVehicles + 1
        }

        // The core plugin's own map items: every object of its list that is a map item is
        // shown on the map, and taken off again when it leaves the list.
        QtObject {
            id: customMapItems
            objectName: "customMapItems"
            readonly property var model: Tarvelin.corePlugin.customMapItems
            property var shown: []
            function sync() {
                for (var i = 0; i < shown.length; i++) {
                    if (shown[i]) {
                        flightMap.removeMapItem(shown[i])
                    }
                }
                var items = []
                for (var j = 0; model && j < model.count; j++) {
                    var item = model.get(j)
                    if (item && item.geoShape !== undefined) {
                        flightMap.addMapItem(item)
                        items.push(item)
                    }
                }
                shown = items
            }
            Component.onCompleted: sync()
        }
        Connections {
            target: customMapItems.model
            function onCountChanged() { customMapItems.sync() }
        }

        MouseArea {
            anchors.fill: parent
            objectName: "flyMapClickArea"
            onClicked: flyView._mapClicked(flightMap.toCoordinate(Qt.point(mouse.x, mouse.y), false))
        }
    }

    // Around the active vehicle on the map: its distance sensors and the obstacles it reports.
    // The radar keeps off the value grid, which would hide what it shows.
    ProximityRadar {
        objectName: "proximityRadar"
        anchors.fill: flightMap
        map: flightMap
        vehicle: flyView.activeVehicle
        keepClearOf: instrumentValueGrid.visible ? Qt.rect(instrumentValueGrid.x, instrumentValueGrid.y,
                                                           instrumentValueGrid.width, instrumentValueGrid.height)
                                                 : Qt.rect(0, 0, 0, 0)
    }
    ObstacleDistanceOverlay {
        objectName: "obstacleDistanceMapOverlay"
        anchors.fill: flightMap
        map: flightMap
        vehicle: flyView.activeVehicle
    }

    // The map's own controls: back to the vehicle, zoom in and out, and its scale. They sit at
    // the right edge halfway down, below the camera panel and the vehicle list, lifted above the
    // instrument panel where it reaches them, and beside it where there is no room above it.
    Column {
        id: mapControls
        objectName: "flyMapControls"
        readonly property real _top: multiVehicleList.visible ? multiVehicleList.y + multiVehicleList.height + ScreenTools.margins
                                                              : multiVehicleList.y
        readonly property real _bottom: instrumentPanel.visible ? instrumentPanel.y - ScreenTools.margins
                                                                : parent.height - ScreenTools.margins
        readonly property bool _fitsAbove: _bottom - height >= _top
        x: _fitsAbove || !instrumentPanel.visible ? parent.width - ScreenTools.margins - width
                                                  : instrumentPanel.x - ScreenTools.margins - width
        y: _fitsAbove ? Math.max(_top, Math.min((parent.height - height) / 2, _bottom - height))
                      : parent.height - ScreenTools.margins - height
        spacing: ScreenTools.margins / 2
        width: ScreenTools.defaultFontPixelHeight * 2.5

        Button {
            id: centerButton
            objectName: "centerOnVehicleButton"
            width: parent.width
            implicitHeight: zoomInButton.implicitHeight
            // A target mark: a ring with a dot in the middle.
            contentItem: Item {
                Rectangle {
                    anchors.centerIn: parent
                    width: Math.min(parent.width, parent.height) * 0.8
                    height: width
                    radius: width / 2
                    color: "transparent"
                    border.width: 2
                    border.color: centerButton.palette.buttonText
                    Rectangle {
                        anchors.centerIn: parent
                        width: parent.width / 3
                        height: width
                        radius: width / 2
                        color: parent.border.color
                    }
                }
            }
            enabled: !!flyView.activeVehicle && flyView.activeVehicle.coordinate.isValid
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Center map on vehicle")
            onClicked: flyView._centerOnVehicle(true)
        }
        Button {
            id: zoomInButton
            objectName: "zoomInButton"
            width: parent.width
            text: "+"
            font.pointSize: ScreenTools.largeFontPointSize
            enabled: flightMap.zoomLevel < flightMap.maximumZoomLevel
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Zoom in")
            onClicked: flightMap.zoomAbout(Qt.point(flightMap.width / 2, flightMap.height / 2), 1)
        }
        Button {
            objectName: "zoomOutButton"
            width: parent.width
            text: "\u2212"
            font.pointSize: ScreenTools.largeFontPointSize
            enabled: flightMap.zoomLevel > flightMap.minimumZoomLevel
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Zoom out")
            onClicked: flightMap.zoomAbout(Qt.point(flightMap.width / 2, flightMap.height / 2), -1)
        }
    }

    // Steering of the active vehicle's gimbal, shown once the vehicle reports its gimbal's
    // orientation: up and down turn its pitch, left and right its yaw, a degree a step (held, the
    // buttons repeat), the middle button brings it back to centre. Beside the map controls.
    Grid {
        id: gimbalControls
        objectName: "gimbalControls"
        readonly property real _buttonSize: ScreenTools.defaultFontPixelHeight * 2.2
        anchors.right: mapControls.left
        anchors.rightMargin: ScreenTools.margins
        anchors.bottom: mapControls.bottom
        visible: !!flyView.activeVehicle && flyView.activeVehicle.gimbalData
        columns: 3
        spacing: ScreenTools.margins / 4
        z: 5

        Item { width: gimbalControls._buttonSize; height: width }
        Button {
            objectName: "gimbalPitchUp"
            width: gimbalControls._buttonSize; height: width
            text: "\u25b2"
            autoRepeat: true
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Gimbal up")
            onClicked: flyView.activeVehicle.gimbalPitchStep(1)
        }
        Item { width: gimbalControls._buttonSize; height: width }
        Button {
            objectName: "gimbalYawLeft"
            width: gimbalControls._buttonSize; height: width
            text: "\u25c0"
            autoRepeat: true
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Gimbal left")
            onClicked: flyView.activeVehicle.gimbalYawStep(-1)
        }
        Button {
            objectName: "gimbalCenter"
            width: gimbalControls._buttonSize; height: width
            text: "\u25ce"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Center gimbal")
            onClicked: flyView.activeVehicle.centerGimbal()
        }
        Button {
            objectName: "gimbalYawRight"
            width: gimbalControls._buttonSize; height: width
            text: "\u25b6"
            autoRepeat: true
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Gimbal right")
            onClicked: flyView.activeVehicle.gimbalYawStep(1)
        }
        Item { width: gimbalControls._buttonSize; height: width }
        Button {
            objectName: "gimbalPitchDown"
            width: gimbalControls._buttonSize; height: width
            text: "\u25bc"
            autoRepeat: true
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Gimbal down")
            onClicked: flyView.activeVehicle.gimbalPitchStep(-1)
        }
        Item { width: gimbalControls._buttonSize; height: width }
    }

    // The video: a small window over the map, or the whole view. The small window takes the
    // bottom left corner, or stands beside the tool strip when the strip needs that room.
    property bool videoFullWindow: false
    readonly property bool _videoBesideStrip: !videoFullWindow && toolStrip.visible
                                              && toolStrip.y + toolStrip.height + ScreenTools.margins > flyVideo.y
    FlyViewVideo {
        id: flyVideo
        anchors.left: flyView._videoBesideStrip ? toolStrip.right : parent.left
        anchors.bottom: parent.bottom
        anchors.margins: flyView.videoFullWindow ? 0 : ScreenTools.margins
        width: flyView.videoFullWindow ? parent.width : Math.round(parent.width * 0.3)
        height: flyView.videoFullWindow ? parent.height : Math.round(width * 9 / 16)
        fullWindow: flyView.videoFullWindow
        z: flyView.videoFullWindow ? 0 : 5
    }
    Button {
        objectName: "videoWindowToggle"
        // Over the video that fills the view it stands beside the camera panel, not on it.
        anchors.right: flyView.videoFullWindow && photoVideoControl.visible ? photoVideoControl.left : flyVideo.right
        anchors.top: flyVideo.top
        anchors.margins: ScreenTools.margins / 2
        visible: flyVideo.visible && !Tarvelin.videoManager.fullScreen
        z: 6
        text: flyView.videoFullWindow ? qsTr("Map") : qsTr("Video")
        onClicked: flyView.videoFullWindow = !flyView.videoFullWindow
    }
    VideoRecordControl {
        id: recordControl
        objectName: "videoRecordControl"
        anchors.left: flyVideo.left
        anchors.bottom: flyVideo.bottom
        anchors.margins: ScreenTools.margins / 2
        // Over the video while it shows.
        visible: flyVideo.visible && recordControl.wanted
        z: 6
    }

    MapScale {
        objectName: "flyMapScale"
        // Beside the tool strip, never over its buttons.
        anchors.left: toolStrip.visible ? toolStrip.right : parent.left
        // Above the small video window, which takes the corner below.
        anchors.bottom: flyVideo.visible && !flyView.videoFullWindow ? flyVideo.top : parent.bottom
        anchors.margins: ScreenTools.margins
        map: flightMap
        // Not over the video that fills the view.
        visible: Tarvelin.corePlugin.options.flyView.showMapScale && length > 0 && !(flyVideo.visible && flyView.videoFullWindow)
    }

    GuidedActionsToolStrip {
        id: toolStrip
        objectName: "guidedActionsToolStrip"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: ScreenTools.margins
        // Above everything else of the view, as high as the view lets it be: its buttons
        // scroll when they need more, the emergency stop stays in view below them.
        z: 9
        maximumHeight: parent.height - 2 * ScreenTools.margins
        buttonWidth: ScreenTools.defaultFontPixelWidth * 18
        controller: guidedController
        visible: !!flyView.activeVehicle
        showChecklist: flyView.checklistUsed
        checklistEnabled: flyView.checklistUsed && !!flyView.activeVehicle && !flyView.activeVehicle.armed
        onActionRequested: flyView._requestAction(actionCode, undefined)
        onChecklistRequested: checklistPopup.open()
        onPlanViewRequested: flyView.planViewRequested()
    }

    // Picking the point of an orbit or a region of interest on the map.
    Rectangle {
        objectName: "guidedPickPrompt"
        visible: flyView._pickAction !== 0
        x: flyView._centredBesideStrip(width)
        anchors.bottom: parent.bottom
        anchors.bottomMargin: ScreenTools.defaultFontPixelHeight * 4
        color: Qt.rgba(vyrPal.window.r, vyrPal.window.g, vyrPal.window.b, 0.88)
        border.color: vyrPal.buttonHighlight
        radius: 6
        width: pickRow.implicitWidth + 24
        height: pickRow.implicitHeight + 16
        z: 10
        RowLayout {
            id: pickRow
            anchors.centerIn: parent
            Label {
                text: guidedController.mapPointPrompt(flyView._pickAction)
                color: vyrPal.text
            }
            Button {
                objectName: "guidedPickCancel"
                text: qsTr("Cancel")
                onClicked: flyView._pickAction = 0
            }
        }
    }

    // The current MAVLink camera of the active vehicle.
    PhotoVideoControl {
        id: photoVideoControl
        objectName: "photoVideoControl"
        readonly property var _cameraManager: flyView.activeVehicle ? flyView.activeVehicle.cameraManager : null
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: ScreenTools.margins
        vehicle: flyView.activeVehicle
        // A streaming video lets the shutter work without storage on the camera.
        videoStreaming: Tarvelin.videoManager.streaming
        camera: _cameraManager && _cameraManager.currentCameraInstance ? _cameraManager.currentCameraInstance : null
        cameraCount: _cameraManager && _cameraManager.cameras ? _cameraManager.cameras.count : 1
        cameraManager: _cameraManager
        z: 5
    }

    // The connected vehicles while there are several: at the right edge under the camera panel,
    // as high as leaves the map controls room above the instrument panel; its rows scroll.
    MultiVehicleList {
        id: multiVehicleList
        objectName: "multiVehicleList"
        readonly property real _bottom: instrumentPanel.visible ? instrumentPanel.y - ScreenTools.margins
                                                                : parent.height - ScreenTools.margins
        anchors.right: parent.right
        anchors.rightMargin: ScreenTools.margins
        y: photoVideoControl.visible ? photoVideoControl.y + photoVideoControl.height + ScreenTools.margins : ScreenTools.margins
        // Two rows at least, where the map controls then go beside the instrument panel.
        maximumHeight: Math.max(ScreenTools.defaultFontPixelHeight * 6, _bottom - y - mapControls.height - ScreenTools.margins)
        z: 5
    }

    // The widgets of the vehicle's components, under the tool strip.
    FlyViewWidgetLayer {
        objectName: "flyViewWidgetLayer"
        anchors.left: parent.left
        anchors.top: toolStrip.bottom
        anchors.margins: ScreenTools.margins
        vehicle: flyView.activeVehicle
        visible: !!flyView.activeVehicle
    }

    Button {
        id: resumeButton
        objectName: "resumeMissionButton"
        anchors.left: toolStrip.right
        anchors.top: parent.top
        anchors.margins: ScreenTools.margins
        visible: flyView._resumeOffered && !resumeConfirm.visible
        text: qsTr("Resume Mission at %1").arg(flyView._flyMission.resumeMissionIndex)
        onClicked: resumeConfirm.open()
    }
    // Above the value grid and the other panels of the view, as the guided confirmation is;
    // Cancel or Escape closes it.
    Rectangle {
        id: resumeConfirm
        objectName: "resumeMissionConfirm"
        anchors.left: toolStrip.right
        anchors.top: parent.top
        anchors.margins: ScreenTools.margins
        visible: false
        z: 10
        color: vyrPal.windowShade
        radius: 4
        width: resumeRow.implicitWidth + 2 * ScreenTools.margins
        height: resumeRow.implicitHeight + 2 * ScreenTools.margins

        function open() {
            visible = true
            forceActiveFocus()
        }
        function close() {
            visible = false
        }
        // A vehicle that no longer offers the resume takes the question away.
        Connections {
            target: flyView
            function on_ResumeOfferedChanged() { if (!flyView._resumeOffered) resumeConfirm.close() }
            function onActiveVehicleChanged() { resumeConfirm.close() }
        }
        Keys.onEscapePressed: close()
        // Clicks on the panel stay on it.
        MouseArea { anchors.fill: parent }

        RowLayout {
            id: resumeRow
            anchors.centerIn: parent
            Label {
                objectName: "resumeMissionText"
                text: confirmPanel.vehicleNamed(flyView.activeVehicle,
                          qsTr("Replace the vehicle's mission with the rest of it from item %1?").arg(flyView._flyMission.resumeMissionIndex))
                textFormat: Text.PlainText
                color: vyrPal.text
            }
            Button {
                objectName: "resumeMissionYes"
                text: qsTr("Resume")
                onClicked: {
                    resumeConfirm.close()
                    flyView._flyMission.resumeMission(flyView._flyMission.resumeMissionIndex)
                }
            }
            Button {
                objectName: "resumeMissionCancel"
                text: qsTr("Cancel")
                onClicked: resumeConfirm.close()
            }
        }
    }

    /// Below the value panel at the top, where notices may stand without covering it.
    readonly property real topPanelsBottom: (instrumentValueGrid.visible ? instrumentValueGrid.y + instrumentValueGrid.height : 0)
                                            + ScreenTools.margins

    InstrumentValueGrid {
        id: instrumentValueGrid
        objectName: "instrumentValueGrid"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: ScreenTools.margins
        vehicle: flyView.activeVehicle
        visible: !!flyView.activeVehicle
    }

    TerrainLoadProgress {
        objectName: "terrainLoadProgress"
        anchors.top: instrumentValueGrid.visible ? instrumentValueGrid.bottom : parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: ScreenTools.margins
        vehicle: flyView.activeVehicle
    }

    FlyViewInstrumentPanel {
        id: instrumentPanel
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: ScreenTools.margins
        vehicle: flyView.activeVehicle
        visible: Tarvelin.corePlugin.options.flyView.showInstrumentPanel
        size: ScreenTools.defaultFontPixelHeight * 8
    }

    // The on-screen sticks, along the bottom between the video and the instruments.
    VirtualJoystick {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: ScreenTools.margins
        // Clear of the small video window where it stands, narrowed towards the instruments.
        readonly property real _wanted: Math.round(parent.width * 0.36)
        readonly property real _left: flyVideo.visible && !flyView.videoFullWindow ? flyVideo.x + flyVideo.width + ScreenTools.margins : 0
        readonly property real _right: instrumentPanel.visible ? instrumentPanel.x - ScreenTools.margins : parent.width
        x: Math.max(Math.round((parent.width - _wanted) / 2), _left)
        width: Math.max(ScreenTools.defaultFontPixelHeight * 17, Math.min(_wanted, _right - x))
        vehicle: flyView.activeVehicle
        z: 7
    }

    LogReplayStatusBar {
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: ScreenTools.margins
        visible: !!flyView.flyViewSettings.showLogReplayStatusBar.rawValue
        onMessageRequested: flyView.messageRequested(title, text)
    }

    Dialog {
        id: checklistPopup
        objectName: "preFlightChecklistPopup"
        title: qsTr("Pre-Flight Checklist")
        focus: true
        standardButtons: Dialog.Close
        modal: true
        anchors.centerIn: parent
        width: Math.min(flyView.width * 0.9, ScreenTools.defaultFontPixelWidth * 70)
        height: flyView.height * 0.85
        z: 20
        contentItem: Loader {
            id: checklistLoader
            objectName: "preFlightChecklistLoader"
            source: flyView.checklistUsed ? flyView._checklistUrl : ""
        }
        Connections {
            target: checklistLoader.item
            ignoreUnknownSignals: true
            function onAllChecksPassedChanged() {
                if (checklistLoader.item.allChecksPassed) {
                    checklistTimer.restart()
                }
            }
        }
    }

    GuidedActionConfirm {
        id: confirmPanel
        objectName: "guidedActionConfirm"
        // Low in the middle, clear of the tool strip; near the top while the point it asks
        // about would be under it.
        readonly property real _lowY: parent.height - height - ScreenTools.defaultFontPixelHeight * 4
        readonly property real _highY: instrumentValueGrid.visible ? instrumentValueGrid.y + instrumentValueGrid.height + ScreenTools.margins
                                                                   : ScreenTools.margins
        readonly property real _pad: ScreenTools.defaultFontPixelHeight * 2
        readonly property point _point: flyView._confirmPointOnScreen
        readonly property bool _pointUnderLow: _point.x >= x - _pad && _point.x <= x + width + _pad
                                               && _point.y >= _lowY - _pad && _point.y <= _lowY + height + _pad
        x: flyView._centredBesideStrip(width)
        y: _pointUnderLow ? Math.max(0, Math.min(_highY, _lowY)) : _lowY
        controller: guidedController
        z: 10
        onConfirmed: {
            var code = actionCode
            var data = actionData
            var altitude = confirmPanel.altitude
            var radius = confirmPanel.orbitRadius
            confirmPanel.hide()
            // Any other action the vehicle takes ends the flight to the go-to point.
            if (code !== guidedController.actionGoto && code !== guidedController.actionROI
                    && code !== guidedController.actionCancelROI) {
                flyView._gotoActive = false
            }
            // A go-to shows as under way once the vehicle took it.
            if (code === guidedController.actionGoto) {
                flyView._gotoActive = false
                flyView._gotoTarget = data
            }
            if (!guidedController.executeAction(code, data, altitude, radius)) {
                flyView.messageRequested(guidedController.title(code), qsTr("The vehicle's state no longer allows this action."))
            } else if (code === guidedController.actionROI) {
                flyView._roiPending = data
            }
        }
    }
}
