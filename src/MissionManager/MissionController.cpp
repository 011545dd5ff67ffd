/*
 * Holds the list of visual items behind a plan and keeps it consistent while items are inserted,
 * removed, loaded and saved. Row 0 is the mission settings item, which carries the planned home;
 * the mission's own items follow it. After an edit the numbering and the child lists are redone at
 * once, whereas flight path, flight status and bounding cube wait for queued signals or a timer.
 * The loaders read into a separate list and swap it in only after success. start() has to run
 * before items are inserted, because it creates the settings item, and a live list must be unwired
 * before it is released.
 */
#include "MissionController.h"

#include "AppSettings.h"
#include "ComplexItemFactory.h"
#include "ComplexMissionItem.h"
#include "CorridorScanComplexItem.h"
#include "FirmwarePlugin.h"
#include "FlightPathSegment.h"
#include "KMLPlanDocument.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MissionManager.h"
#include "JsonHelper.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "PlanMasterController.h"
#include "PlanViewSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SimpleMissionItem.h"
#include "StructureScanComplexItem.h"
#include "SurveyComplexItem.h"
#include "TakeoffMissionItem.h"
#include "TransectStyleComplexItem.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrCorePlugin.h"
#include "VyrToolbox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QQmlEngine>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(MissionControllerLog, "MissionControllerLog")

namespace {

constexpr int kMissionSectionVersion    = 2;
// Upper end of the header versions loadJsonFile() accepts: 1 goes to the V1 reader, 2 to the V2
// reader, which load() also uses for the mission section of a plan.
constexpr int kLegacyMissionMaxVersion  = 2;

const char* kJsonItemsKey               = "items";
const char* kJsonPlannedHomeKey         = "plannedHomePosition";
const char* kJsonFirmwareTypeKey        = "firmwareType";
const char* kJsonVehicleTypeKey         = "vehicleType";
const char* kJsonCruiseSpeedKey         = "cruiseSpeed";
const char* kJsonHoverSpeedKey          = "hoverSpeed";
const char* kJsonGlobalAltModeKey       = "globalPlanAltitudeMode";
const char* kJsonComplexItemsKey        = "complexItems";
const char* kJsonMavAutopilotKey        = "MAV_AUTOPILOT";
const char* kJsonTypeKey                = "type";
const char* kJsonComplexItemTypeKey     = "complexItemType";
const char* kJsonIdKey                  = "id";
const char* kSimpleItemType             = "SimpleItem";
const char* kComplexItemType            = "ComplexItem";
const char* kMissionFileType            = "Mission";

// Plain int copies of the MAV_CMD numbers tested or inserted here. They are written to the vehicle
// and to plan files, so the values are fixed by the MAVLink protocol.
constexpr int kCmdWaypoint          = 16;
constexpr int kCmdReturnToLaunch    = 20;
constexpr int kCmdLand              = 21;
constexpr int kCmdTakeoff           = 22;
constexpr int kCmdVtolTakeoff       = 84;
constexpr int kCmdJump              = 177;
constexpr int kCmdRoiLocation       = 195;
constexpr int kCmdRoiWpNext         = 196;
constexpr int kCmdRoiNone           = 197;
constexpr int kCmdDoSetRoi          = 201;

// Raw value for the camera mode setting. Inserting a survey-like pattern writes it, and
// removeVisualItem() compares against it to see whether the mode is still the one that was
// written.
constexpr int kCameraModeSurvey     = 2;

// Decides in both the JSON and the text readers whether an entry becomes a TakeoffMissionItem
// instead of a plain SimpleMissionItem.
bool isTakeoffCommand(int command)
{
    return command == kCmdTakeoff || command == kCmdVtolTakeoff;
}

// A speed written into the plan file is used only when its setting accepts it.
bool speedWithinLimits(Fact* fact, double value)
{
    // Comparisons with NaN are false, so a NaN would slip through both limit tests below. It is
    // turned away first, together with the infinities.
    if (!std::isfinite(value)) {
        return false;
    }
    const FactMetaData* metaData = fact->metaData();
    if (metaData) {
        const QVariant rawMin = metaData->rawMin();
        const QVariant rawMax = metaData->rawMax();
        // An invalid QVariant means that side has no limit. The limits themselves are accepted:
        // with 1 to 20, both 1 and 20 pass and 20.5 fails.
        if (rawMin.isValid() && value < rawMin.toDouble()) {
            return false;
        }
        if (rawMax.isValid() && value > rawMax.toDouble()) {
            return false;
        }
    }
    return true;
}

} // namespace

MissionController::MissionController(PlanMasterController* masterController)
    : PlanMissionElement(masterController, masterController)
    , _visualItems(new QmlObjectListModel(this))
{
    ComplexItemFactory::registerBuiltInKinds();

    // Single shot, and restarted by each change: a burst of edits leads to one _updateTimeout()
    // run, boundingCubeDelayMsecs after the last of them.
    _boundingCubeTimer.setSingleShot(true);
    _boundingCubeTimer.setInterval(boundingCubeDelayMsecs);
    connect(&_boundingCubeTimer, &QTimer::timeout, this, &MissionController::_updateTimeout);

    _resetMissionFlightStatus();

    if (masterController->toolbox() && masterController->toolbox()->settingsManager()) {
        connect(masterController->toolbox()->settingsManager()->planViewSettings()->takeoffItemNotRequired(),
                &Fact::rawValueChanged, this, &MissionController::_takeoffItemNotRequiredChanged);
    }
    connect(this, &MissionController::missionDistanceChanged, this, &MissionController::recalcTerrainProfile);
    // Queued, so emitting either signal returns at once and the work runs from the event loop,
    // after the caller has finished changing the list. Code that needs fresh segments or flight
    // status right after an insert cannot rely on them being there yet.
    connect(this, &MissionController::_recalcMissionFlightStatusSignal, this, &MissionController::_recalcMissionFlightStatus, Qt::QueuedConnection);
    connect(this, &MissionController::_recalcFlightPathSegmentsSignal,  this, &MissionController::_recalcFlightPathSegments,  Qt::QueuedConnection);

    if (VyrApplication* app = VyrApplication::instance()) {
        app->registerCompressedSignal(QMetaMethod::fromSignal(&MissionController::_recalcMissionFlightStatusSignal));
        app->registerCompressedSignal(QMetaMethod::fromSignal(&MissionController::_recalcFlightPathSegmentsSignal));
        app->registerCompressedSignal(QMetaMethod::fromSignal(&MissionController::recalcTerrainProfile));
    }
}

MissionController::~MissionController()
{
    for (const QMetaObject::Connection& connection : qAsConst(_managerConnections)) {
        disconnect(connection);
    }
}

void MissionController::setVisualItems(QmlObjectListModel* visualItems)
{
    _visualItems = visualItems;
    emit visualItemsChanged();
}

// These translated texts are also keys: insertComplexMissionItem() and its KML/SHP sibling compare
// the requested name with them, and _isSurveyStyle() compares them with patternName(). Callers
// must pass what these functions return, not an English literal, or the match fails in another
// language.
QString MissionController::surveyComplexItemName()           { return tr("Survey"); }
QString MissionController::corridorScanComplexItemName()     { return tr("Corridor Scan"); }
QString MissionController::structureScanComplexItemName()    { return tr("Structure Scan"); }
QString MissionController::fixedWingLandingComplexItemName() { return tr("Fixed Wing Landing"); }
QString MissionController::vtolLandingComplexItemName()      { return tr("VTOL Landing"); }
QString MissionController::winchDeliveryComplexItemName()    { return tr("Winch Delivery"); }

// ---- list, numbering, recalculation -----------------------------------------------------------

void MissionController::start(bool flyView)
{
    qCDebug(MissionControllerLog) << "start flyView" << flyView;
    _flyView = flyView;
    _started = true;
    // A home set before start() had no settings item to go to and was kept in
    // _plannedHomePosition. It is moved into the settings item before _initAllVisualItems()
    // connects that item's signals; the recalculation there then picks it up.
    const QGeoCoordinate earlyHome = _plannedHomePosition;
    _addMissionSettings(_visualItems);
    if (earlyHome.isValid()) {
        _settingsItem->setHomePositionFromUser(earlyHome);
    }
    _initAllVisualItems();

    connect(masterController(), &PlanMasterController::managerVehicleChanged, this, &MissionController::_managerVehicleChanged);
    // The connection above reports later changes only, so the vehicle that is already there is
    // handed over by a direct call.
    _managerVehicleChanged(masterController()->managerVehicle());
}

// Puts a new settings item at row 0. The member _settingsItem follows only when the list is the
// live one; the V1 and text readers fill a separate list and have to work with the returned
// pointer, because _settingsItem still belongs to the plan that is open.
MissionSettingsItem* MissionController::_addMissionSettings(QmlObjectListModel* visualItems)
{
    qCDebug(MissionControllerLog) << "_addMissionSettings";
    auto* settingsItem = new MissionSettingsItem(masterController(), _flyView);
    visualItems->insert(0, settingsItem);
    if (visualItems == _visualItems) {
        _settingsItem = settingsItem;
    }
    return settingsItem;
}

// Wires and numbers a complete list. It expects a settings item in row 0 and returns without
// connecting anything if there is none. Call it once per list, paired with
// _deinitAllVisualItems(): Qt connections add up, so a second call would make each slot run twice
// for one signal.
void MissionController::_initAllVisualItems()
{
    if (!_settingsItem) {
        _settingsItem = _visualItems->count() ? _visualItems->value<MissionSettingsItem*>(0) : nullptr;
        if (!_settingsItem) {
            qCWarning(MissionControllerLog) << "First item not MissionSettingsItem";
            return;
        }
    }

    // The handles are stored so that _deinitAllVisualItems() can drop exactly these connections. A
    // moved home changes the path as well as the property, hence the two slots.
    _settingsItemConnections.append(connect(_settingsItem, &VisualMissionItem::coordinateChanged, this, &MissionController::_recalcAll));
    _settingsItemConnections.append(connect(_settingsItem, &VisualMissionItem::coordinateChanged, this, &MissionController::plannedHomePositionChanged));

    for (int i = 0; i < _visualItems->count(); i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        _initVisualItem(item);
        if (auto* takeoff = qobject_cast<TakeoffMissionItem*>(item)) {
            _setTakeoffMissionItem(takeoff);
        }
    }

    _recalcAllWithCoordinate(QGeoCoordinate());

    // Connected only after the list has been numbered and grouped, so the changes made by that
    // first pass are not reported as edits through these two slots.
    connect(_visualItems, &QmlObjectListModel::dirtyChanged, this, &MissionController::_visualItemsDirtyChanged);
    connect(_visualItems, &QmlObjectListModel::countChanged, this, &MissionController::_updateContainsItems);

    emit visualItemsChanged();
    emit containsItemsChanged(_visualItems->count() > 1);
    emit plannedHomePositionChanged(plannedHomePosition());

    if (!_flyView) {
        setCurrentPlanViewSeqNum(0, true);
    }
    // Setting up a list is not an edit. A caller for which it was one, such as removeAll(), marks
    // the list dirty after this method has returned.
    _visualItems->setDirty(false);
}

// Counterpart of _initAllVisualItems(), to be called while the items are still alive and before
// _releaseList(). With the list signals disconnected, emptying the list no longer reaches the
// controller's slots.
void MissionController::_deinitAllVisualItems()
{
    for (const QMetaObject::Connection& connection : qAsConst(_settingsItemConnections)) {
        disconnect(connection);
    }
    _settingsItemConnections.clear();
    for (int i = 0; i < _visualItems->count(); i++) {
        _deinitVisualItem(_visualItems->value<VisualMissionItem*>(i));
    }
    disconnect(_visualItems, &QmlObjectListModel::dirtyChanged, this, &MissionController::_visualItemsDirtyChanged);
    disconnect(_visualItems, &QmlObjectListModel::countChanged, this, &MissionController::_updateContainsItems);
    // The list goes away: nothing may point into it.
    _currentPlanViewItem = nullptr;
}

// Connects one item to the recalculation it can cause: a change of shape or position leads to new
// flight path segments, a change of speed, yaw, gimbal, terrain or delay to a new flight status.
// It must run once per item, either from the insert methods or from _initAllVisualItems(), since
// repeated connections would multiply the slot calls.
void MissionController::_initVisualItem(VisualMissionItem* item)
{
    _visualItems->setDirty(false);

    connect(item, &VisualMissionItem::specifiesCoordinateChanged,   this, &MissionController::_recalcFlightPathSegmentsSignal,  Qt::QueuedConnection);
    connect(item, &VisualMissionItem::specifiedFlightSpeedChanged,  this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
    connect(item, &VisualMissionItem::specifiedGimbalYawChanged,    this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
    connect(item, &VisualMissionItem::specifiedGimbalPitchChanged,  this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
    connect(item, &VisualMissionItem::specifiedVehicleYawChanged,   this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
    connect(item, &VisualMissionItem::terrainAltitudeChanged,       this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
    connect(item, &VisualMissionItem::additionalTimeDelayChanged,   this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
    connect(item, &VisualMissionItem::currentVTOLModeChanged,       this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
    // Not queued, unlike the connections above: numbers are corrected before the emitting call
    // returns, so the next reader of sequenceNumber() sees them in order. The guard in
    // _recalcSequence() belongs to this connection.
    connect(item, &VisualMissionItem::lastSequenceNumberChanged,    this, &MissionController::_recalcSequence);

    if (item->isSimpleItem()) {
        if (auto* simpleItem = qobject_cast<SimpleMissionItem*>(item)) {
            // A new command can turn an item with a coordinate into one without, or the reverse,
            // which changes both the parent it hangs below and the flight path.
            connect(simpleItem->missionItem().commandFact(), &Fact::valueChanged, this, &MissionController::_itemCommandChanged);
        } else {
            qCWarning(MissionControllerLog) << "isSimpleItem == true, yet not SimpleMissionItem";
        }
    } else if (auto* complexItem = qobject_cast<ComplexMissionItem*>(item)) {
        connect(complexItem, &ComplexMissionItem::complexDistanceChanged,    this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
        connect(complexItem, &ComplexMissionItem::greatestDistanceToChanged, this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
        connect(complexItem, &ComplexMissionItem::minAMSLAltitudeChanged,    this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
        connect(complexItem, &ComplexMissionItem::maxAMSLAltitudeChanged,    this, &MissionController::_recalcMissionFlightStatusSignal, Qt::QueuedConnection);
        connect(complexItem, &ComplexMissionItem::isIncompleteChanged,       this, &MissionController::_recalcFlightPathSegmentsSignal,  Qt::QueuedConnection);
        // Loaded and downloaded complex items move the travel bounding cube like inserted ones.
        connect(complexItem, &VisualMissionItem::boundingCubeChanged,        this, &MissionController::_complexBoundingBoxChanged);
    } else if (!qobject_cast<MissionSettingsItem*>(item)) {
        qCWarning(MissionControllerLog) << "ComplexMissionItem not found";
    }
}

// The first disconnect cuts the item's signals to every receiver, not just to this controller. The
// command fact is an object of its own and is not covered by that, so it gets a separate
// disconnect.
void MissionController::_deinitVisualItem(VisualMissionItem* item)
{
    disconnect(item, nullptr, nullptr, nullptr);
    if (auto* simpleItem = qobject_cast<SimpleMissionItem*>(item)) {
        disconnect(simpleItem->missionItem().commandFact(), &Fact::valueChanged, this, &MissionController::_itemCommandChanged);
    }
}

void MissionController::_recalcSequence()
{
    // setSequenceNumber() can make an item emit lastSequenceNumberChanged, which is connected to
    // this very slot. The flag stops that from starting a nested pass while the outer one is still
    // walking the list.
    if (_inRecalcSequence) {
        return;
    }
    _inRecalcSequence = true;
    int sequenceNumber = 0;
    for (int i = 0; i < _visualItems->count(); i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        item->setSequenceNumber(sequenceNumber);
        // An item may stand for several vehicle commands. If one starts at 3 and its last number
        // is 7, the next row gets 8; a row index is therefore no substitute for a sequence number.
        sequenceNumber = item->lastSequenceNumber() + 1;
    }
    _inRecalcSequence = false;
}

// The number an item would get at the end of the list, in vehicle numbering. The insert methods
// use it as a provisional number, and _recalcSequence() replaces it once the item has its row.
int MissionController::nextSequenceNumber() const
{
    if (_visualItems->count() == 0) {
        qCWarning(MissionControllerLog) << "Internal error: Empty visual item list";
        return 0;
    }
    return _visualItems->value<VisualMissionItem*>(_visualItems->count() - 1)->lastSequenceNumber() + 1;
}

void MissionController::_recalcChildItems()
{
    const int count = _visualItems->count();
    if (count == 0) {
        return;
    }

    // Every item without a coordinate hangs below the coordinate item before it (the settings
    // item for those at the start). The lists are worked out first and a parent's child list
    // is only rebuilt when it changes: a rebuild reconnects every child.
    QVector<VisualMissionItem*> parentOf(count, nullptr);
    // Rows of the settings item and of the items with a coordinate, the ones that may hold
    // children. The keys of the hash below are the same items, so membership in the hash tells a
    // parent from the rest.
    QVector<int> parentRows;
    QHash<VisualMissionItem*, QList<QObject*>> children;
    auto* currentParent = _visualItems->value<VisualMissionItem*>(0);
    parentRows.append(0);
    children.insert(currentParent, {});
    // Traced on settings, speed change, waypoint, camera trigger: the speed change goes below the
    // settings item, the waypoint becomes the current parent, and the camera trigger goes below
    // the waypoint. A complex item without a coordinate takes neither branch: it gets no parent
    // and holds no children.
    for (int i = 1; i < count; i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (item->specifiesCoordinate()) {
            currentParent = item;
            parentRows.append(i);
            children.insert(item, {});
        } else if (item->isSimpleItem()) {
            parentOf[i] = currentParent;
            children[currentParent].append(item);
        }
    }

    for (int i = 1; i < count; i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        // Written for each row, null included, so an item that has just gained a coordinate loses
        // the parent it had.
        item->setParentItem(parentOf[i]);
        if (!children.contains(item) && item->childItems()->count()) {
            // No longer a coordinate item: it holds no children.
            item->childItems()->clear();
        }
    }

    QVector<bool> hasCurrentChild(count, false);
    for (const int row : qAsConst(parentRows)) {
        auto* parent = _visualItems->value<VisualMissionItem*>(row);
        const QList<QObject*>& wanted = children[parent];
        QmlObjectListModel* childItems = parent->childItems();
        // The lists count as equal only with the same objects in the same order, so reordering two
        // children also leads to a rebuild.
        bool same = childItems->count() == wanted.count();
        for (int j = 0; same && j < wanted.count(); j++) {
            same = childItems->get(j) == wanted[j];
        }
        if (!same) {
            childItems->clear();
            if (!wanted.isEmpty()) {
                childItems->insert(0, wanted);
            }
        }
        // The mark is gathered whether or not the child list was rebuilt, because the current item
        // can change while the grouping stays the same.
        for (QObject* child : wanted) {
            if (static_cast<VisualMissionItem*>(child)->isCurrentItem()) {
                hasCurrentChild[row] = true;
            }
        }
    }

    for (int i = 0; i < count; i++) {
        // The settings item keeps a mark it has; the others are marked afresh.
        if (i > 0 || hasCurrentChild[i]) {
            _visualItems->value<VisualMissionItem*>(i)->setHasCurrentChildItem(hasCurrentChild[i]);
        }
    }
}

void MissionController::_setPlannedHomePositionFromFirstCoordinate(const QGeoCoordinate& clickCoordinate)
{
    // A home that is already valid is left alone. This also ends the recursion that could arise
    // when setting the home makes coordinateChanged call _recalcAll() again: the nested call finds
    // a valid home and stops here.
    if (!_settingsItem || _settingsItem->coordinate().isValid()) {
        return;
    }

    // The clicked position is just the fallback. The first item in the list with a valid
    // coordinate wins, so a home guessed late still lies near the start of the mission.
    QGeoCoordinate candidate = clickCoordinate;
    if (_visualItems->count() >= 2) {
        for (int i = 1; i < _visualItems->count(); i++) {
            auto* item = _visualItems->value<VisualMissionItem*>(i);
            if (item->specifiesCoordinate() && item->coordinate().isValid()) {
                candidate = item->coordinate();
                break;
            }
        }
    }

    if (candidate.isValid()) {
        // A first guess for the map, not a point the operator chose: the vehicle's home
        // replaces it once known.
        QGeoCoordinate home = candidate.atDistanceAndAzimuth(30, 0);
        // The position lies 30 m due north of the candidate, and atDistanceAndAzimuth() carries
        // the candidate's altitude along. That may be a flight altitude, which would be wrong for
        // a home, so it is reset.
        home.setAltitude(0);
        _settingsItem->setInitialHomePosition(home);
    }
}

void MissionController::_recalcAll()
{
    _recalcAllWithCoordinate(QGeoCoordinate());
}

// Common tail of the list edits. The home comes first because the segments begin there, then
// numbers and child lists are brought up to date at once; the segments and the bounding cube
// follow later from the event loop. An invalid coordinate means there is no click to guess a home
// from. In the fly view no home is guessed.
void MissionController::_recalcAllWithCoordinate(const QGeoCoordinate& coordinate)
{
    if (!_flyView) {
        _setPlannedHomePositionFromFirstCoordinate(coordinate);
    }
    _recalcSequence();
    _recalcChildItems();
    emit _recalcFlightPathSegmentsSignal();
    _boundingCubeTimer.start();
}

void MissionController::_itemCommandChanged()
{
    // The numbering is not touched here: if the new command changes how many numbers the item
    // takes, lastSequenceNumberChanged leads to _recalcSequence().
    _recalcChildItems();
    emit _recalcFlightPathSegmentsSignal();
}

void MissionController::_complexBoundingBoxChanged()
{
    _boundingCubeTimer.start();
}

void MissionController::_updateContainsItems()
{
    emit containsItemsChanged(containsItems());
}

void MissionController::_visualItemsDirtyChanged(bool dirty)
{
    emit dirtyChanged(dirty);
}

void MissionController::_updateTimeout()
{
    // Latitude is shifted by 90 and longitude by 180, which gives ranges of 0 to 180 and 0 to 360;
    // latitude 47.4 becomes 137.4. Each bound starts at the far end of its range, so the first
    // position replaces it. The shift is taken back when the cube is built.
    double north = 0.0, south = 180.0, east = 0.0, west = 360.0;
    double minAlt = 1000000.0, maxAlt = -1000000.0;
    QGeoCoordinate takeoffCoordinate;
    QGeoCoordinate firstCoordinate;

    for (int i = 1; i < _visualItems->count(); i++) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (item->isSimpleItem()) {
            auto* simpleItem = qobject_cast<SimpleMissionItem*>(item);
            if (!simpleItem) {
                continue;
            }
            const int command = simpleItem->command();
            // Only waypoints, landings and takeoffs stretch the cube. Other simple items, among
            // them regions of interest and jumps, are left out even when they carry a coordinate.
            if (command != kCmdWaypoint && command != kCmdLand && command != kCmdTakeoff) {
                continue;
            }
            QGeoCoordinate coordinate = simpleItem->coordinate();
            if (!coordinate.isValid()) {
                continue;
            }
            const QVariant rawAlt = simpleItem->altitude()->rawValue();
            // An altitude that is missing or NaN counts as 0. A NaN let through would make the
            // comparisons in qMin() and qMax() meaningless.
            double altitude = rawAlt.isNull() ? 0.0 : rawAlt.toDouble();
            if (std::isnan(altitude)) {
                altitude = 0.0;
            }
            if (command == kCmdTakeoff) {
                takeoffCoordinate = coordinate;
                takeoffCoordinate.setAltitude(altitude);
                minAlt = maxAlt = altitude;
            } else if (!firstCoordinate.isValid()) {
                firstCoordinate = coordinate;
            }
            north = qMax(north, coordinate.latitude() + 90.0);
            south = qMin(south, coordinate.latitude() + 90.0);
            east  = qMax(east,  coordinate.longitude() + 180.0);
            west  = qMin(west,  coordinate.longitude() + 180.0);
            minAlt = qMin(minAlt, altitude);
            maxAlt = qMax(maxAlt, altitude);
        } else if (auto* complexItem = qobject_cast<ComplexMissionItem*>(item)) {
            // The cube of a complex item stores its lowest altitude in the north-west corner and
            // its highest in the south-east one. The cube built below keeps the same layout.
            VyrGeoBoundingCube* cube = complexItem->boundingCube();
            if (!cube || !cube->isValid()) {
                continue;
            }
            if (!firstCoordinate.isValid() && complexItem->coordinate().isValid()) {
                firstCoordinate = complexItem->coordinate();
            }
            north = qMax(north, cube->pointNW.latitude() + 90.0);
            south = qMin(south, cube->pointSE.latitude() + 90.0);
            east  = qMax(east,  cube->pointSE.longitude() + 180.0);
            west  = qMin(west,  cube->pointNW.longitude() + 180.0);
            minAlt = qMin(minAlt, cube->pointNW.altitude());
            maxAlt = qMax(maxAlt, cube->pointSE.altitude());
        }
    }

    // Without a takeoff item the first usable position stands in for it, and without one of those
    // the planned home, which may itself be invalid.
    if (!takeoffCoordinate.isValid()) {
        takeoffCoordinate = firstCoordinate.isValid() ? firstCoordinate : plannedHomePosition();
    }

    const VyrGeoBoundingCube cube(QGeoCoordinate(north - 90.0, west - 180.0, minAlt),
                                  QGeoCoordinate(south - 90.0, east - 180.0, maxAlt));
    // Listeners hear about real changes only. The timer also runs after edits that leave the
    // extent as it was, for instance inserting a command without a position.
    if (cube.pointNW != _travelBoundingCube.pointNW || cube.pointSE != _travelBoundingCube.pointSE
            || takeoffCoordinate != _takeoffCoordinate) {
        _travelBoundingCube = cube;
        _takeoffCoordinate = takeoffCoordinate;
        emit missionBoundingCubeChanged();
        qCDebug(MissionControllerLog) << "Bounding cube:" << cube.pointNW << cube.pointSE;
    }
}

// ---- properties and plan element operations ---------------------------------------------------

QGeoCoordinate MissionController::plannedHomePosition() const
{
    // Before start() has made the settings item, the value parked by setPlannedHomePosition() is
    // returned; after that the settings item is the one source.
    return _settingsItem ? _settingsItem->coordinate() : _plannedHomePosition;
}

void MissionController::setPlannedHomePosition(const QGeoCoordinate& plannedHomePosition)
{
    // No plannedHomePositionChanged is emitted on this path: the settings item's coordinateChanged
    // is connected to that signal in _initAllVisualItems(). Emitting here as well would report a
    // change twice.
    if (_settingsItem) {
        _settingsItem->setHomePositionFromUser(plannedHomePosition);
        return;
    }
    if (plannedHomePosition != _plannedHomePosition) {
        _plannedHomePosition = plannedHomePosition;
        emit plannedHomePositionChanged(_plannedHomePosition);
    }
}

void MissionController::setGlobalAltitudeMode(TarvelinQmlGlobal::AltMode altMode)
{
    if (altMode != _globalAltitudeMode) {
        _globalAltitudeMode = altMode;
        emit globalAltitudeModeChanged();
    }
}

TarvelinQmlGlobal::AltMode MissionController::globalAltitudeModeDefault() const
{
    // Mixed says that each item has its own mode, so it cannot serve as the mode of a new item;
    // relative takes its place.
    return _globalAltitudeMode == TarvelinQmlGlobal::AltitudeModeMixed ? TarvelinQmlGlobal::AltitudeModeRelative
                                                                       : _globalAltitudeMode;
}

bool MissionController::containsItems() const
{
    // The settings item in row 0 does not count, so a list of one row is an empty mission.
    return _visualItems && _visualItems->count() > 1;
}

bool MissionController::dirty() const
{
    return _visualItems ? _visualItems->dirty() : false;
}

void MissionController::setDirty(bool dirty)
{
    if (_visualItems) {
        _visualItems->setDirty(dirty);
    }
}

// The first item that is not ready decides the state for the whole plan. readyForSaveReason()
// walks the list in the same order, so its text describes that same item.
int MissionController::readyForSaveState() const
{
    for (int i = 0; i < _visualItems->count(); i++) {
        const int state = _visualItems->value<VisualMissionItem*>(i)->readyForSaveState();
        if (state != VisualMissionItem::ReadyForSave) {
            return state;
        }
    }
    return VisualMissionItem::ReadyForSave;
}

bool MissionController::_checkLoadedItemCount(QmlObjectListModel* visualItems, QString& errorString)
{
    // What a vehicle takes is counted in its own numbers: more would wrap the count.
    int last = 0;
    // The highest number is looked for rather than the last row's, since items read from older
    // files bring their own numbers, which need not ascend. The home is number 0, so the highest
    // number equals the item count: items 1 to 5 give 5.
    for (int i = 0; i < visualItems->count(); i++) {
        last = std::max(last, visualItems->value<VisualMissionItem*>(i)->lastSequenceNumber());
    }
    if (last > MissionItem::maxPlanItemCount) {
        errorString = tr("The mission has %1 items; a vehicle takes at most %2.").arg(last).arg(MissionItem::maxPlanItemCount);
        return false;
    }
    return true;
}

QString MissionController::readyForSaveReason() const
{
    for (int i = 0; i < _visualItems->count(); i++) {
        const VisualMissionItem* item = _visualItems->value<VisualMissionItem*>(i);
        if (item->readyForSaveState() != VisualMissionItem::ReadyForSave) {
            const QString reason = item->readyForSaveReason();
            const QString name = tr("Item %1 (%2)").arg(item->sequenceNumber()).arg(item->commandName());
            return reason.isEmpty() ? name : tr("%1: %2").arg(name, reason);
        }
    }
    return QString();
}

QStringList MissionController::complexMissionItemNames() const
{
    QStringList names { surveyComplexItemName(), corridorScanComplexItemName() };
    // With no vehicle the class is Generic, and the structure scan is left out, as it is offered
    // for multirotors and VTOLs alone. The core plugin, if there is one, has the last word on the
    // list.
    Vehicle* vehicle = masterController()->controllerVehicle();
    const auto vehicleClass = vehicle ? VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType()))
                                      : VyrMAVLink::Generic;
    if (vehicleClass == VyrMAVLink::MultiRotor || vehicleClass == VyrMAVLink::VTOL) {
        names.append(structureScanComplexItemName());
    }
    names.append(winchDeliveryComplexItemName());
    VyrCorePlugin* corePlugin = masterController()->toolbox() ? masterController()->toolbox()->corePlugin() : nullptr;
    return corePlugin ? corePlugin->complexMissionItemNames(vehicle, names) : names;
}

void MissionController::applyDefaultMissionAltitude()
{
    const double altitude = masterController()->toolbox()->settingsManager()->appSettings()
                                ->defaultMissionItemAltitude()->rawValue().toDouble();
    // Starts behind the settings item, whose altitude belongs to the home and not to the flight.
    for (int i = 1; i < _visualItems->count(); i++) {
        _visualItems->value<VisualMissionItem*>(i)->applyNewAltitude(altitude);
    }
}

// ---- inserting and removing -------------------------------------------------------------------

bool MissionController::isROIBeginItem(SimpleMissionItem* item)
{
    const int command = item->command();
    // For DO_SET_ROI the kind is in param1: 3 starts a region of interest here and 0 cancels one
    // in isROICancelItem(). insertROIMissionItem() and insertCancelROIMissionItem() write the same
    // two values, so the four have to stay in step.
    return command == kCmdRoiLocation || command == kCmdRoiWpNext
            || (command == kCmdDoSetRoi && static_cast<int>(item->missionItem().param1()) == 3);
}

bool MissionController::isROICancelItem(SimpleMissionItem* item)
{
    const int command = item->command();
    return command == kCmdRoiNone || (command == kCmdDoSetRoi && static_cast<int>(item->missionItem().param1()) == 0);
}

// -1 and an index equal to the row count both mean append. With 4 rows, -1 and 1 to 4 pass, while
// 0 and 5 are refused. The insert methods ask before they create an item, so a refusal leaves
// nothing to clean up.
bool MissionController::_validInsertIndex(int visualItemIndex) const
{
    // Nothing may go before the settings item at row 0.
    if (visualItemIndex == -1 || (visualItemIndex >= 1 && visualItemIndex <= _visualItems->count())) {
        return true;
    }
    qCWarning(MissionControllerLog) << "Insert refused, bad index - count:index" << _visualItems->count() << visualItemIndex;
    return false;
}

void MissionController::_insertItem(VisualMissionItem* item, int visualItemIndex)
{
    _visualItems->insert(visualItemIndex == -1 ? _visualItems->count() : visualItemIndex, item);
}

// Walks back from the row before newIndex to row 1, looking for the nearest simple item with a
// flown position and an altitude; complex items and standalone coordinates are passed over. The
// outputs are written only when the result is true, so the caller's start values survive a miss.
bool MissionController::_findPreviousAltitude(int newIndex, double* prevAltitude, TarvelinQmlGlobal::AltMode* prevAltitudeMode)
{
    if (newIndex > _visualItems->count()) {
        return false;
    }
    for (int i = newIndex - 1; i > 0; i--) {
        auto* item = _visualItems->value<VisualMissionItem*>(i);
        if (!item->specifiesCoordinate() || item->isStandaloneCoordinate() || !item->isSimpleItem()) {
            continue;
        }
        auto* simpleItem = qobject_cast<SimpleMissionItem*>(item);
        if (simpleItem && simpleItem->specifiesAltitude()) {
            *prevAltitude = simpleItem->altitude()->rawValue().toDouble();
            *prevAltitudeMode = simpleItem->altitudeMode();
            return true;
        }
    }
    return false;
}

VisualMissionItem* MissionController::_insertSimpleMissionItemWorker(const QGeoCoordinate& coordinate, int command, int visualItemIndex, bool makeCurrentItem)
{
    if (!_validInsertIndex(visualItemIndex)) {
        return nullptr;
    }
    // Provisional, as the item is not in the list yet. With rows numbered 0 to 3, an item going to
    // row 2 starts as 4 and becomes 2 in the recalculation below.
    const int sequenceNumber = nextSequenceNumber();
    auto* newItem = new SimpleMissionItem(masterController(), _flyView, false /* forLoad */);
    newItem->setSequenceNumber(sequenceNumber);
    newItem->setCoordinate(coordinate);
    newItem->setCommand(command);
    _initVisualItem(newItem);

    // A land command is kept out of this: taking over the altitude of the waypoint before it would
    // put the touchdown point at flight height.
    if (newItem->specifiesAltitude() && !newItem->isLandCommand()) {
        double prevAltitude = 0;
        TarvelinQmlGlobal::AltMode prevAltitudeMode = TarvelinQmlGlobal::AltitudeModeRelative;
        if (_findPreviousAltitude(visualItemIndex, &prevAltitude, &prevAltitudeMode)) {
            newItem->altitude()->setRawValue(prevAltitude);
            // The mode of the earlier item is copied only if the plan mixes modes. Under a fixed
            // global mode the new item keeps the mode it was created with.
            if (_globalAltitudeMode == TarvelinQmlGlobal::AltitudeModeMixed && prevAltitudeMode != newItem->altitudeMode()) {
                newItem->setAltitudeMode(prevAltitudeMode);
            }
        }
    }

    _insertItem(newItem, visualItemIndex);
    _recalcAllWithCoordinate(coordinate);
    if (makeCurrentItem) {
        // Read after the recalculation: the number the item was created with may by now belong to
        // another row or to none.
        setCurrentPlanViewSeqNum(newItem->sequenceNumber(), true);
    }
    if (Vehicle* vehicle = masterController()->controllerVehicle()) {
        // From the first item on the plan is tied to a vehicle type, so the vehicle stops
        // following the offline type settings. removeVisualItem() and removeAll() let it follow
        // them again once no item is left.
        vehicle->stopFollowingOfflineTypeSettings();
    }
    return newItem;
}

VisualMissionItem* MissionController::insertSimpleMissionItem(QGeoCoordinate coordinate, int visualItemIndex, bool makeCurrentItem)
{
    return _insertSimpleMissionItemWorker(coordinate, kCmdWaypoint, visualItemIndex, makeCurrentItem);
}

// The clicked coordinate is ignored; the takeoff item is given the settings item instead. Altitude
// and mode are taken from the nearest earlier simple item where there is one.
VisualMissionItem* MissionController::insertTakeoffItem(QGeoCoordinate /*coordinate*/, int visualItemIndex, bool makeCurrentItem)
{
    if (!_validInsertIndex(visualItemIndex)) {
        return nullptr;
    }
    Vehicle* vehicle = masterController()->controllerVehicle();
    const bool vtol = vehicle && VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType())) == VyrMAVLink::VTOL;
    const int sequenceNumber = nextSequenceNumber();
    auto* takeoffItem = new TakeoffMissionItem(vtol ? MAV_CMD_NAV_VTOL_TAKEOFF : MAV_CMD_NAV_TAKEOFF,
                                               masterController(), _flyView, _settingsItem);
    // The controller remembers the takeoff item; removeVisualItem() and the methods that replace
    // the list have to clear this pointer when the item goes away.
    _setTakeoffMissionItem(takeoffItem);
    takeoffItem->setSequenceNumber(sequenceNumber);
    _initVisualItem(takeoffItem);

    if (takeoffItem->specifiesAltitude()) {
        double prevAltitude = 0;
        TarvelinQmlGlobal::AltMode prevAltitudeMode = TarvelinQmlGlobal::AltitudeModeRelative;
        if (_findPreviousAltitude(visualItemIndex, &prevAltitude, &prevAltitudeMode)) {
            takeoffItem->altitude()->setRawValue(prevAltitude);
            if (prevAltitudeMode != takeoffItem->altitudeMode()) {
                takeoffItem->setAltitudeMode(prevAltitudeMode);
            }
        }
    }

    _insertItem(takeoffItem, visualItemIndex);
    _recalcAll();
    if (makeCurrentItem) {
        setCurrentPlanViewSeqNum(takeoffItem->sequenceNumber(), true);
    }
    if (vehicle) {
        vehicle->stopFollowingOfflineTypeSettings();
    }
    return takeoffItem;
}

// The vehicle class chooses the kind of landing: a landing pattern for fixed wing and for VTOL,
// and a return-to-launch command for the rest, which includes having no vehicle at all.
VisualMissionItem* MissionController::insertLandItem(QGeoCoordinate coordinate, int visualItemIndex, bool makeCurrentItem)
{
    Vehicle* vehicle = masterController()->controllerVehicle();
    const auto vehicleClass = vehicle ? VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType()))
                                      : VyrMAVLink::Generic;
    if (vehicleClass == VyrMAVLink::FixedWing) {
        return insertComplexMissionItem(fixedWingLandingComplexItemName(), coordinate, visualItemIndex, makeCurrentItem);
    }
    if (vehicleClass == VyrMAVLink::VTOL) {
        return insertComplexMissionItem(vtolLandingComplexItemName(), coordinate, visualItemIndex, makeCurrentItem);
    }
    return _insertSimpleMissionItemWorker(coordinate, kCmdReturnToLaunch, visualItemIndex, makeCurrentItem);
}

namespace {

bool firmwareSupportsCommand(Vehicle* vehicle, int command)
{
    // Without a vehicle or a firmware plugin the answer is no, so the callers fall back to the
    // older DO_SET_ROI command.
    if (!vehicle || !vehicle->firmwarePlugin()) {
        return false;
    }
    const QList<MAV_CMD> commands = vehicle->firmwarePlugin()->supportedMissionCommands(VyrMAVLink::Generic);
    return commands.contains(static_cast<MAV_CMD>(command));
}

} // namespace

// The item is inserted with the dedicated command first and rewritten afterwards if the firmware
// does not list it. By then its command fact is connected, so setCommand() also refreshes child
// items and segments. A refused insert gives null, which passes through the cast and the test
// unharmed.
VisualMissionItem* MissionController::insertROIMissionItem(QGeoCoordinate coordinate, int visualItemIndex, bool makeCurrentItem)
{
    auto* item = qobject_cast<SimpleMissionItem*>(_insertSimpleMissionItemWorker(coordinate, kCmdRoiLocation, visualItemIndex, makeCurrentItem));
    if (item && !firmwareSupportsCommand(masterController()->controllerVehicle(), kCmdRoiLocation)) {
        item->setCommand(kCmdDoSetRoi);
        item->missionItem().setParam1(3);
    }
    return item;
}

VisualMissionItem* MissionController::insertCancelROIMissionItem(int visualItemIndex, bool makeCurrentItem)
{
    auto* item = qobject_cast<SimpleMissionItem*>(_insertSimpleMissionItemWorker(QGeoCoordinate(), kCmdRoiNone, visualItemIndex, makeCurrentItem));
    if (item && !firmwareSupportsCommand(masterController()->controllerVehicle(), kCmdRoiNone)) {
        item->setCommand(kCmdDoSetRoi);
        // Value 0 is what isROICancelItem() looks for. Without the rewrite of the parameter, the
        // same command could be taken for the start of a region.
        item->missionItem().setParam1(0);
    }
    return item;
}

VisualMissionItem* MissionController::insertComplexMissionItem(QString itemName, QGeoCoordinate mapCenterCoordinate, int visualItemIndex, bool makeCurrentItem)
{
    if (!_validInsertIndex(visualItemIndex)) {
        return nullptr;
    }
    ComplexMissionItem* complexItem = ComplexItemFactory::createByName(itemName, masterController(), _flyView);
    if (!complexItem) {
        qCWarning(MissionControllerLog) << "Internal error: Unknown complex item:" << itemName;
        return nullptr;
    }
    // A survey takes over the distance mode of the nearest earlier simple item, and only in a plan
    // with mixed modes. The altitude found along with it is not used.
    if (itemName == surveyComplexItemName()) {
        complexItem->setCoordinate(mapCenterCoordinate);
        double prevAltitude = qQNaN();
        TarvelinQmlGlobal::AltMode prevAltitudeMode = TarvelinQmlGlobal::AltitudeModeRelative;
        auto* survey = qobject_cast<SurveyComplexItem*>(complexItem);
        if (survey && _globalAltitudeMode == TarvelinQmlGlobal::AltitudeModeMixed
                && _findPreviousAltitude(visualItemIndex, &prevAltitude, &prevAltitudeMode)) {
            survey->cameraCalc()->setDistanceMode(prevAltitudeMode);
        }
    }
    return _insertComplexMissionItemWorker(mapCenterCoordinate, complexItem, visualItemIndex, makeCurrentItem);
}

// The pattern's constructor reads the file, so the number of points afterwards tells whether that
// worked: an area needs at least 3 corners and a corridor at least 2. No list or signal knows the
// item at that stage, which is why it can be deleted directly on failure.
VisualMissionItem* MissionController::insertComplexMissionItemFromKMLOrSHP(QString itemName, QString file, int visualItemIndex, bool makeCurrentItem)
{
    if (!_validInsertIndex(visualItemIndex)) {
        return nullptr;
    }
    ComplexMissionItem* complexItem = nullptr;
    bool shapeRead = false;
    if (itemName == surveyComplexItemName()) {
        auto* survey = new SurveyComplexItem(masterController(), _flyView, file);
        shapeRead = survey->surveyAreaPolygon()->count() >= 3;
        double prevAltitude = qQNaN();
        TarvelinQmlGlobal::AltMode prevAltitudeMode = TarvelinQmlGlobal::AltitudeModeRelative;
        if (_globalAltitudeMode == TarvelinQmlGlobal::AltitudeModeMixed
                && _findPreviousAltitude(visualItemIndex, &prevAltitude, &prevAltitudeMode)) {
            survey->cameraCalc()->setDistanceMode(prevAltitudeMode);
        }
        complexItem = survey;
    } else if (itemName == structureScanComplexItemName()) {
        auto* scan = new StructureScanComplexItem(masterController(), _flyView, file);
        shapeRead = scan->structurePolygon()->count() >= 3;
        complexItem = scan;
    } else if (itemName == corridorScanComplexItemName()) {
        auto* corridor = new CorridorScanComplexItem(masterController(), _flyView, file);
        shapeRead = corridor->corridorPolyline()->count() >= 2;
        complexItem = corridor;
    } else {
        qCWarning(MissionControllerLog) << "Internal error: Unknown complex item:" << itemName;
        return nullptr;
    }
    // A file that could not be read has shown its error already: an empty pattern in the plan
    // would only be a pattern that flies nowhere.
    if (!shapeRead) {
        qCWarning(MissionControllerLog) << "insertComplexMissionItemFromKMLOrSHP: nothing read from" << file;
        delete complexItem;
        return nullptr;
    }
    // There is no click position to pass on. The home can still be guessed, since the pattern is
    // in the list when the recalculation looks for the first valid coordinate.
    return _insertComplexMissionItemWorker(QGeoCoordinate(), complexItem, visualItemIndex, makeCurrentItem);
}

bool MissionController::_vehicleHasPitchGimbal() const
{
    Vehicle* vehicle = masterController()->controllerVehicle();
    if (!vehicle || !vehicle->firmwarePlugin()) {
        return false;
    }
    // hasGimbal() reports the axes through its reference arguments. A gimbal that cannot pitch
    // does not count, because the callers want to point the camera down.
    bool roll = false, pitch = false, yaw = false;
    return vehicle->firmwarePlugin()->hasGimbal(vehicle, roll, pitch, yaw) && pitch;
}

// Tells patterns apart by their translated name, so patternName() has to yield the same text as
// the name functions above. A null or simple item gives false.
bool MissionController::_isSurveyStyle(const VisualMissionItem* item, bool includeStructureScan)
{
    auto* complexItem = qobject_cast<const ComplexMissionItem*>(item);
    if (!complexItem) {
        return false;
    }
    const QString name = complexItem->patternName();
    return name == surveyComplexItemName() || name == corridorScanComplexItemName()
            || (includeStructureScan && name == structureScanComplexItemName());
}

// Takes over an item that is already built and finishes the insert. The caller must have checked
// the index and the pointer, as neither is tested again here.
VisualMissionItem* MissionController::_insertComplexMissionItemWorker(const QGeoCoordinate& mapCenterCoordinate, ComplexMissionItem* complexItem, int visualItemIndex, bool makeCurrentItem)
{
    const int sequenceNumber = nextSequenceNumber();

    // Photo patterns need the camera in survey mode and looking straight down, which is a pitch of
    // -90. Both are preset in the mission settings, yet only where nothing has been specified so
    // far, so the operator's own choice is kept.
    if (_isSurveyStyle(complexItem, true /* includeStructureScan */)) {
        CameraSection* cameraSection = _settingsItem->cameraSection();
        if (cameraSection->cameraModeSupported() && !cameraSection->specifyCameraMode()) {
            cameraSection->setSpecifyCameraMode(true);
            cameraSection->cameraMode()->setRawValue(kCameraModeSurvey);
        }
        if (_vehicleHasPitchGimbal() && !cameraSection->specifyGimbal()) {
            cameraSection->setSpecifyGimbal(true);
            cameraSection->gimbalPitch()->setRawValue(-90.0);
        }
    }

    complexItem->setSequenceNumber(sequenceNumber);
    if (complexItem->patternName() != vtolLandingComplexItemName()) {
        complexItem->setWizardMode(true);
    }
    _initVisualItem(complexItem);
    _insertItem(complexItem, visualItemIndex);
    _recalcAllWithCoordinate(mapCenterCoordinate);
    if (makeCurrentItem) {
        // The recalculation may have replaced the number assigned above, so the selection asks the
        // item for its present one.
        setCurrentPlanViewSeqNum(complexItem->sequenceNumber(), true);
    }
    if (Vehicle* vehicle = masterController()->controllerVehicle()) {
        vehicle->stopFollowingOfflineTypeSettings();
    }
    return complexItem;
}

void MissionController::removeVisualItem(int viIndex)
{
    // Row 0 is refused along with indexes out of range: the settings item must stay, because the
    // home, the camera presets and the numbering depend on it.
    if (viIndex <= 0 || viIndex >= _visualItems->count()) {
        qCWarning(MissionControllerLog) << "MissionController::removeVisualItem called with bad index - count:index"
                                        << _visualItems->count() << viIndex;
        return;
    }

    // Has to be found out before takeAt(), as afterwards this row holds the next item or nothing.
    const bool removeSurveyStyle = _isSurveyStyle(_visualItems->value<VisualMissionItem*>(viIndex), false);
    auto* item = qobject_cast<VisualMissionItem*>(_visualItems->takeAt(viIndex));
    // Both remembered pointers are cleared before the item goes, otherwise they would dangle.
    // deleteLater() keeps the object alive until control is back in the event loop, so a handler
    // of that item that is still running can finish.
    if (item == _takeoffMissionItem) {
        _setTakeoffMissionItem(nullptr);
    }
    if (item == _currentPlanViewItem) {
        _currentPlanViewItem = nullptr;
    }
    _deinitVisualItem(item);
    item->deleteLater();

    if (removeSurveyStyle) {
        bool foundSurvey = false;
        for (int i = 1; i < _visualItems->count(); i++) {
            if (_isSurveyStyle(_visualItems->value<VisualMissionItem*>(i), false)) {
                foundSurvey = true;
                break;
            }
        }
        // The presets are withdrawn when the last survey or corridor scan has gone, and only while
        // they still hold what the insert wrote: pitch -90 with yaw 0, and survey mode. A pitch
        // changed to -45 is taken as the operator's choice and stays.
        if (!foundSurvey) {
            CameraSection* cameraSection = _settingsItem->cameraSection();
            if (_vehicleHasPitchGimbal() && cameraSection->specifyGimbal()
                    && cameraSection->gimbalPitch()->rawValue().toDouble() == -90.0
                    && cameraSection->gimbalYaw()->rawValue().toDouble() == 0.0) {
                cameraSection->setSpecifyGimbal(false);
            }
            if (cameraSection->cameraModeSupported() && cameraSection->specifyCameraMode()
                    && cameraSection->cameraMode()->rawValue().toInt() == kCameraModeSurvey) {
                cameraSection->setSpecifyCameraMode(false);
            }
        }
    }

    _recalcAll();

    // Selects the row that moved up into the gap, or the new last row. Removing row 4 of rows 0 to
    // 4 leaves 4 rows and selects row 3; removing row 2 selects row 2. The settings item remains,
    // so the index cannot fall below 0.
    const int selectIndex = qMin(viIndex, _visualItems->count() - 1);
    setCurrentPlanViewSeqNum(_visualItems->value<VisualMissionItem*>(selectIndex)->sequenceNumber(), true);

    _visualItems->setDirty(true);

    if (_visualItems->count() == 1) {
        if (Vehicle* vehicle = masterController()->controllerVehicle()) {
            vehicle->followOfflineTypeSettings();
        }
    }
}

// Deletes the items at once and the list object itself later from the event loop. A live list must
// go through _deinitAllVisualItems() first; lists of a failed load were never wired and can come
// here directly.
void MissionController::_releaseList(QmlObjectListModel* visualItems)
{
    visualItems->clearAndDeleteAll();
    visualItems->deleteLater();
}

void MissionController::removeAll()
{
    if (!_visualItems) {
        return;
    }
    // The order matters: the connections are cut while the items exist, then they are deleted, and
    // then the pointers into the old list are reset. Only after that is the new list built, so the
    // takeoff and settings pointers do not refer to deleted items.
    _deinitAllVisualItems();
    _releaseList(_visualItems);
    _settingsItem = nullptr;
    _setTakeoffMissionItem(nullptr);

    _visualItems = new QmlObjectListModel(this);
    _addMissionSettings(_visualItems);
    _initAllVisualItems();
    // _initAllVisualItems() leaves the list clean, but emptying a plan is a change that needs
    // saving.
    _visualItems->setDirty(true);
    _resetMissionFlightStatus();

    if (Vehicle* vehicle = masterController()->controllerVehicle()) {
        vehicle->followOfflineTypeSettings();
    }
}

// ---- plan file section and legacy files -------------------------------------------------------

void MissionController::save(QJsonObject& json)
{
    json[JsonHelper::jsonVersionKey] = kMissionSectionVersion;

    // Without a settings item there is no home to write. The section then contains just its
    // version, and the method returns after the warning.
    if (!_visualItems->count() || !qobject_cast<MissionSettingsItem*>(_visualItems->get(0))) {
        qCWarning(MissionControllerLog) << "First item is not MissionSettingsItem";
        return;
    }

    // The home has a key of its own in the section instead of being an entry in the items array.
    // _loadJsonMissionFileV2() demands it in this form, as an array with altitude.
    QJsonValue coordinateValue;
    JsonHelper::coordinateToJson(_settingsItem->coordinate(), true /* writeAltitude */, coordinateValue);
    json[kJsonPlannedHomeKey] = coordinateValue;

    Vehicle* vehicle = masterController()->controllerVehicle();
    // The readers require the firmware type, so it is written as 0 even when there is no vehicle.
    json[kJsonFirmwareTypeKey]  = vehicle ? vehicle->firmwareType() : 0;
    json[kJsonVehicleTypeKey]   = vehicle ? vehicle->vehicleType() : 0;
    json[kJsonCruiseSpeedKey]   = vehicle ? vehicle->defaultCruiseSpeed() : 0.0;
    json[kJsonHoverSpeedKey]    = vehicle ? vehicle->defaultHoverSpeed() : 0.0;
    json[kJsonGlobalAltModeKey] = static_cast<int>(_globalAltitudeMode);

    QJsonArray items;
    // The loop includes the settings item. Each item appends its own JSON to the shared array, so
    // the array need not have one entry per row.
    for (int i = 0; i < _visualItems->count(); i++) {
        _visualItems->value<VisualMissionItem*>(i)->save(items);
    }
    json[kJsonItemsKey] = items;
}

// Reads the entry as a simple item to learn its command and, if that is a takeoff, reads the same
// JSON once more into a TakeoffMissionItem. On failure the object is deleted here and null is
// returned with errorString filled; on success the caller owns the item and has to put it into a
// list.
VisualMissionItem* MissionController::_loadSimpleItem(const QJsonObject& json, int sequenceNumber, MissionSettingsItem* settingsItem, QString& errorString)
{
    auto* simpleItem = new SimpleMissionItem(masterController(), _flyView, true /* forLoad */);
    if (!simpleItem->load(json, sequenceNumber, errorString)) {
        delete simpleItem;
        return nullptr;
    }
    if (!isTakeoffCommand(simpleItem->command())) {
        return simpleItem;
    }
    delete simpleItem;
    auto* takeoffItem = new TakeoffMissionItem(masterController(), _flyView, settingsItem, true /* forLoad */);
    if (!takeoffItem->load(json, sequenceNumber, errorString)) {
        delete takeoffItem;
        return nullptr;
    }
    return takeoffItem;
}

namespace {

// First number behind the item, counting the camera and speed commands it carries. An item
// numbered 4 with 2 camera commands and 1 speed command gives 4 + 1 + 2 + 1 = 8. Adding just 1
// would give the next item a number that is already taken.
int nextAfterSimple(SimpleMissionItem* item)
{
    int next = item->sequenceNumber() + 1;
    if (item->cameraSection()) {
        next += item->cameraSection()->itemCount();
    }
    if (item->speedSection()) {
        next += item->speedSection()->itemCount();
    }
    return next;
}

} // namespace

// Reads the section into a list that is not live yet. On an error the items read so far stay in
// that list for the caller to release, and the vehicle types may already have been switched, so
// the caller also has to restore them.
bool MissionController::_loadJsonMissionFileV2(const QJsonObject& json, QmlObjectListModel* visualItems, LoadedSettings& settings, QString& errorString)
{
    const QList<JsonHelper::KeyCheck> keys = {
        { kJsonPlannedHomeKey,      QJsonValue::Array,  true },
        { kJsonItemsKey,            QJsonValue::Array,  true },
        { kJsonFirmwareTypeKey,     QJsonValue::Double, true },
        { kJsonVehicleTypeKey,      QJsonValue::Double, false },
        { kJsonCruiseSpeedKey,      QJsonValue::Double, false },
        { kJsonHoverSpeedKey,       QJsonValue::Double, false },
        { kJsonGlobalAltModeKey,    QJsonValue::Double, false },
    };
    if (!JsonHelper::checkKeys(json, keys, errorString)) {
        return false;
    }

    AppSettings* appSettings = masterController()->toolbox()->settingsManager()->appSettings();
    settings = LoadedSettings();
    settings.applyVehicle = true;
    settings.firmwareType = json[kJsonFirmwareTypeKey].toInt();
    settings.hasVehicleType = json.contains(kJsonVehicleTypeKey);
    // A file without a vehicle type takes the class from the offline settings. hasVehicleType
    // remembers the difference, so that this default is not written back as if it came from the
    // file.
    settings.vehicleType = settings.hasVehicleType ? json[kJsonVehicleTypeKey].toInt()
                                                   : appSettings->offlineEditingVehicleClass()->rawValue().toInt();
    if (json.contains(kJsonCruiseSpeedKey)) {
        const double speed = json[kJsonCruiseSpeedKey].toDouble();
        // A speed outside the limits of its setting is ignored and the load goes on. An unknown
        // altitude mode below ends the load instead, since the altitudes depend on it.
        settings.hasCruiseSpeed = speedWithinLimits(appSettings->offlineEditingCruiseSpeed(), speed);
        settings.cruiseSpeed = speed;
    }
    if (json.contains(kJsonHoverSpeedKey)) {
        const double speed = json[kJsonHoverSpeedKey].toDouble();
        settings.hasHoverSpeed = speedWithinLimits(appSettings->offlineEditingHoverSpeed(), speed);
        settings.hoverSpeed = speed;
    }
    if (json.contains(kJsonGlobalAltModeKey)) {
        const double mode = json[kJsonGlobalAltModeKey].toDouble();
        // Fraction and range are tested on the double before the cast: converting a double that
        // does not fit into an int is undefined. A value of 1.5 is rejected rather than cut to 1.
        if (mode != std::floor(mode) || mode < TarvelinQmlGlobal::AltitudeModeMixed || mode > TarvelinQmlGlobal::AltitudeModeNone) {
            errorString = tr("Unsupported global plan altitude mode: %1").arg(mode);
            return false;
        }
        settings.hasAltitudeMode = true;
        settings.altitudeMode = static_cast<TarvelinQmlGlobal::AltMode>(static_cast<int>(mode));
    }

    QGeoCoordinate plannedHome;
    if (!JsonHelper::coordinateFromJson(json[kJsonPlannedHomeKey], true /* altitudeRequired */, plannedHome, errorString)) {
        return false;
    }
    // A home not set yet is saved without a position; one that is set must be a place.
    {
        const QJsonArray home = json[kJsonPlannedHomeKey].toArray();
        const double latitude  = JsonHelper::doubleOrNaN(home[0]);
        const double longitude = JsonHelper::doubleOrNaN(home[1]);
        const double altitude  = JsonHelper::doubleOrNaN(home[2]);
        // Each part may be NaN, which stands for a home that is not set. Parts that are numbers
        // must be in range; the altitude test also rejects infinities, since they exceed the
        // largest float.
        const bool latitudeOk  = std::isnan(latitude) || (latitude >= -90.0 && latitude <= 90.0);
        const bool longitudeOk = std::isnan(longitude) || (longitude >= -180.0 && longitude <= 180.0);
        const bool altitudeOk  = std::isnan(altitude) || std::fabs(altitude) <= std::numeric_limits<float>::max();
        if (!latitudeOk || !longitudeOk || !altitudeOk) {
            errorString = tr("The planned home position (%1, %2, %3) is not a valid position.")
                              .arg(home[0].toDouble()).arg(home[1].toDouble()).arg(home[2].toDouble());
            return false;
        }
    }
    const QJsonArray items = json[kJsonItemsKey].toArray();
    // Cheap refusal before any item is built. One entry can stand for many vehicle items, so the
    // callers count again with _checkLoadedItemCount() after reading.
    if (items.count() > MissionItem::maxPlanItemCount) {
        errorString = tr("The mission has %1 items; a vehicle takes at most %2.").arg(items.count()).arg(MissionItem::maxPlanItemCount);
        return false;
    }
    // Has to come before the first item is created. It changes shared vehicle state, which is why
    // both callers save the previous types beforehand.
    _applyLoadedVehicleTypes(settings);
    auto* settingsItem = new MissionSettingsItem(masterController(), _flyView);
    settingsItem->setCoordinate(plannedHome);
    visualItems->insert(0, settingsItem);

    // Number 0 belongs to the home, so the items of the file start at 1.
    int nextSequenceNumber = 1;
    for (int i = 0; i < items.count(); i++) {
        if (!items[i].isObject()) {
            errorString = tr("Mission item %1 is not an object").arg(i);
            return false;
        }
        const QJsonObject itemObject = items[i].toObject();
        if (!JsonHelper::checkKeys(itemObject, { { kJsonTypeKey, QJsonValue::String, true } }, errorString)) {
            return false;
        }
        const QString itemType = itemObject[kJsonTypeKey].toString();
        if (itemType == QLatin1String(kSimpleItemType)) {
            VisualMissionItem* item = _loadSimpleItem(itemObject, nextSequenceNumber, settingsItem, errorString);
            if (!item) {
                return false;
            }
            // A takeoff item is handled as a simple item here too; the cast relies on
            // TakeoffMissionItem being derived from SimpleMissionItem.
            nextSequenceNumber = nextAfterSimple(qobject_cast<SimpleMissionItem*>(item));
            visualItems->insert(visualItems->count(), item);
        } else if (itemType == QLatin1String(kComplexItemType)) {
            if (!JsonHelper::checkKeys(itemObject, { { kJsonComplexItemTypeKey, QJsonValue::String, true } }, errorString)) {
                return false;
            }
            const QString complexItemType = itemObject[kJsonComplexItemTypeKey].toString();
            ComplexMissionItem* complexItem = ComplexItemFactory::createByType(complexItemType, masterController(), _flyView);
            if (!complexItem) {
                errorString = tr("Unsupported complex item type: %1").arg(complexItemType);
                return false;
            }
            if (!complexItem->load(itemObject, nextSequenceNumber, errorString)) {
                // The failed item is not in the list yet, so the caller's _releaseList() would
                // miss it.
                delete complexItem;
                return false;
            }
            nextSequenceNumber = complexItem->lastSequenceNumber() + 1;
            visualItems->insert(visualItems->count(), complexItem);
        } else {
            errorString = tr("Unknown item type: %1").arg(itemType);
            return false;
        }
    }

    // A jump in the file names its target by doJumpId, whereas the plan uses sequence numbers.
    // This needs a pass of its own, because a jump can point to an item further down. With param1
    // 12 and the item with doJumpId 12 sitting at number 5, param1 becomes 5. If two items share
    // an id, the first one is taken; an id that is not found fails the load.
    for (int i = 0; i < visualItems->count(); i++) {
        auto* jumpItem = visualItems->value<SimpleMissionItem*>(i);
        if (!jumpItem || jumpItem->command() != kCmdJump) {
            continue;
        }
        const int jumpId = static_cast<int>(jumpItem->missionItem().param1());
        bool found = false;
        for (int j = 0; j < visualItems->count(); j++) {
            auto* target = visualItems->value<SimpleMissionItem*>(j);
            if (target && target->missionItem().doJumpId() == jumpId) {
                jumpItem->missionItem().setParam1(target->sequenceNumber());
                found = true;
                break;
            }
        }
        if (!found) {
            errorString = tr("Could not find doJumpId: %1").arg(jumpId);
            return false;
        }
    }
    return true;
}

// The older layout keeps the surveys in an array apart from the simple items and the home as a
// simple item object. The place of a survey in the mission follows from its id alone, so the two
// arrays are merged by number.
bool MissionController::_loadJsonMissionFileV1(const QJsonObject& json, QmlObjectListModel* visualItems, QString& errorString)
{
    const QList<JsonHelper::KeyCheck> keys = {
        { kJsonPlannedHomeKey,  QJsonValue::Object, true },
        { kJsonItemsKey,        QJsonValue::Array,  true },
        { kJsonComplexItemsKey, QJsonValue::Array,  true },
        { kJsonMavAutopilotKey, QJsonValue::Double, true },
    };
    if (!JsonHelper::checkKeys(json, keys, errorString)) {
        return false;
    }

    QList<ComplexMissionItem*> surveys;
    // Surveys waiting to be merged are in no list, so the caller cannot release them. Each error
    // exit from here on has to call this first; once merged, a survey belongs to visualItems.
    auto releaseSurveys = [&surveys]() { qDeleteAll(surveys); surveys.clear(); };
    const QJsonArray complexItems = json[kJsonComplexItemsKey].toArray();
    for (const QJsonValue& value : complexItems) {
        if (!value.isObject()) {
            errorString = tr("Mission item is not an object");
            releaseSurveys();
            return false;
        }
        const QJsonObject surveyObject = value.toObject();
        ComplexMissionItem* survey = ComplexItemFactory::createByType(QStringLiteral("survey"), masterController(), _flyView);
        if (!survey) {
            errorString = tr("Unsupported complex item type: %1").arg(QStringLiteral("survey"));
            releaseSurveys();
            return false;
        }
        if (!survey->load(surveyObject, surveyObject[kJsonIdKey].toInt(), errorString)) {
            delete survey;
            releaseSurveys();
            return false;
        }
        surveys.append(survey);
    }

    MissionSettingsItem* settingsItem = _addMissionSettings(visualItems);

    {
        SimpleMissionItem homeItem(masterController(), _flyView, true /* forLoad */);
        if (!homeItem.load(json[kJsonPlannedHomeKey].toObject(), 0, errorString)) {
            releaseSurveys();
            return false;
        }
        settingsItem->setHomePositionFromUser(homeItem.coordinate());
    }

    const QJsonArray items = json[kJsonItemsKey].toArray();
    int itemIndex = 0;
    int expected = 1;
    // Example: simple items 1, 2 and 8, and a survey that starts at 3 and ends at 7. After item 2
    // the expected number is 3, so the survey goes in and the expected number becomes 8. Only the
    // first waiting survey is compared, so their order in the file counts.
    while (itemIndex < items.count() || !surveys.isEmpty()) {
        if (!surveys.isEmpty() && (surveys.first()->sequenceNumber() == expected || itemIndex >= items.count())) {
            // A survey whose number is never reached by the simple items goes after them in order.
            ComplexMissionItem* survey = surveys.takeFirst();
            visualItems->insert(visualItems->count(), survey);
            expected = survey->lastSequenceNumber() + 1;
            continue;
        }
        // The index is within the array: without surveys the loop condition ensures it, and with
        // surveys left the branch above has taken the case in which the simple items are used up.
        const QJsonValue value = items[itemIndex++];
        if (!value.isObject()) {
            errorString = tr("Mission item is not an object");
            releaseSurveys();
            return false;
        }
        const QJsonObject itemObject = value.toObject();
        VisualMissionItem* item = _loadSimpleItem(itemObject, itemObject[kJsonIdKey].toInt(), settingsItem, errorString);
        if (!item) {
            releaseSurveys();
            return false;
        }
        expected = nextAfterSimple(qobject_cast<SimpleMissionItem*>(item));
        visualItems->insert(visualItems->count(), item);
    }
    return true;
}

bool MissionController::_loadTextMissionFile(QTextStream& stream, QmlObjectListModel* visualItems, QString& errorString)
{
    // The first line has to be the three words "Vyr WPL 110" or "Vyr WPL 120", separated by single
    // spaces; split() would turn a double space into an extra, empty part and the header would be
    // refused.
    const QStringList header = stream.readLine().split(QLatin1Char(' '));
    const bool versionOk = header.count() == 3 && header[0] == QLatin1String("Vyr") && header[1] == QLatin1String("WPL")
                           && (header[2] == QLatin1String("110") || header[2] == QLatin1String("120"));
    if (!versionOk) {
        errorString = tr("The mission file is not compatible with this version of %1.").arg(QCoreApplication::applicationName());
        return false;
    }
    // In a 110 file the first entry is the home position; a 120 file starts directly with the
    // mission items.
    const bool hasHome = header[2] == QLatin1String("110");

    // The lines are counted before any item is built: a file of too many is refused at once.
    QStringList lines;
    while (!stream.atEnd()) {
        lines.append(stream.readLine());
        // One line more than the limit is allowed because a 110 file spends one on the home. The
        // exact count is checked by loadTextFile() once the items exist.
        if (lines.count() > MissionItem::maxPlanItemCount + 1) {
            errorString = tr("The mission file has more than %1 items; a vehicle takes at most %1.").arg(MissionItem::maxPlanItemCount);
            return false;
        }
    }

    MissionSettingsItem* settingsItem = _addMissionSettings(visualItems);

    bool firstItem = true;
    int lineNumber = 1;
    for (QString& line : lines) {
        lineNumber++;
        QTextStream lineStream(&line, QIODevice::ReadOnly);
        SimpleMissionItem* item = new SimpleMissionItem(masterController(), _flyView, true /* forLoad */);
        if (!item->load(lineStream)) {
            delete item;
            errorString = tr("The mission file is corrupted.");
            return false;
        }
        QString reason;
        if (!item->missionItem().checkValues(reason)) {
            // The message is put together before the delete, since it reads the sequence number
            // from the item.
            errorString = tr("The mission file is corrupted: line %1 (item %2): %3.")
                              .arg(lineNumber).arg(item->missionItem().sequenceNumber()).arg(reason);
            delete item;
            return false;
        }
        // Only the position of the home entry is used; it goes into the settings item, and the
        // entry itself does not become a row.
        if (hasHome && firstItem) {
            settingsItem->setHomePositionFromUser(item->coordinate());
            delete item;
        } else if (isTakeoffCommand(item->command())) {
            delete item;
            auto* takeoffItem = new TakeoffMissionItem(masterController(), _flyView, settingsItem, true /* forLoad */);
            // The first stream has been read to learn the command, so the takeoff item gets a new
            // stream over the same line.
            QTextStream takeoffStream(&line, QIODevice::ReadOnly);
            if (!takeoffItem->load(takeoffStream)) {
                delete takeoffItem;
                errorString = tr("The mission file is corrupted.");
                return false;
            }
            visualItems->insert(visualItems->count(), takeoffItem);
        } else {
            visualItems->insert(visualItems->count(), item);
        }
        firstItem = false;
    }

    // In a file without a home line the items are numbered from 0, but in the plan the settings
    // item holds 0 and they start at 1. Jump targets are moved along: a jump to 0 becomes a jump
    // to 1. In a 110 file the home already takes number 0, so nothing is shifted.
    if (!hasHome) {
        for (int i = 1; i < visualItems->count(); i++) {
            auto* item = visualItems->value<SimpleMissionItem*>(i);
            if (item && item->command() == kCmdJump) {
                // checkValues made it a whole number within the item numbers.
                item->missionItem().setParam1(item->missionItem().param1() + 1);
            }
        }
    }
    return true;
}

// Snapshot of both places the type is kept in: the classes of the offline settings and the exact
// types of the controller vehicle. The loaders take it before reading so that _setVehicleTypes()
// can put things back if the load fails.
MissionController::VehicleTypes MissionController::_vehicleTypes() const
{
    VehicleTypes types;
    AppSettings* appSettings = masterController()->toolbox()->settingsManager()->appSettings();
    types.firmwareClass = appSettings->offlineEditingFirmwareClass()->rawValue().toInt();
    types.vehicleClass  = appSettings->offlineEditingVehicleClass()->rawValue().toInt();
    if (Vehicle* vehicle = masterController()->controllerVehicle()) {
        types.firmwareType = vehicle->firmwareType();
        types.vehicleType  = vehicle->vehicleType();
    }
    return types;
}

void MissionController::_setVehicleTypes(const VehicleTypes& types)
{
    // The offline settings are written only while offline; with a real vehicle connected they are
    // left as they are, whereas the controller vehicle is updated in both cases, vehicle type
    // before firmware type.
    if (masterController()->offline()) {
        AppSettings* appSettings = masterController()->toolbox()->settingsManager()->appSettings();
        appSettings->offlineEditingFirmwareClass()->setRawValue(types.firmwareClass);
        appSettings->offlineEditingVehicleClass()->setRawValue(types.vehicleClass);
    }
    if (Vehicle* vehicle = masterController()->controllerVehicle()) {
        vehicle->_offlineVehicleTypeSettingChanged(types.vehicleType);
        vehicle->_offlineFirmwareTypeSettingChanged(types.firmwareType);
    }
}

void MissionController::_applyLoadedVehicleTypes(const LoadedSettings& settings)
{
    // Items are built for the vehicle type they are read for: the file's, not the one open.
    if (!settings.applyVehicle) {
        return;
    }
    VehicleTypes types = _vehicleTypes();
    // The settings know just three firmware classes, so anything other than PX4 and ArduPilot
    // becomes generic. The vehicle itself gets the unreduced number from the file. If the file
    // names no vehicle type, the class found in the settings stays.
    types.firmwareClass = settings.firmwareType == MAV_AUTOPILOT_PX4 ? MAV_AUTOPILOT_PX4
                        : settings.firmwareType == MAV_AUTOPILOT_ARDUPILOTMEGA ? MAV_AUTOPILOT_ARDUPILOTMEGA
                        : MAV_AUTOPILOT_GENERIC;
    if (settings.hasVehicleType) {
        types.vehicleClass = static_cast<int>(VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(settings.vehicleType)));
    }
    types.firmwareType = settings.firmwareType;
    types.vehicleType  = settings.vehicleType;
    _setVehicleTypes(types);
}

void MissionController::_applyLoadedSettings(const LoadedSettings& settings)
{
    // A file without a global mode is treated as mixed, which lets the items keep the modes they
    // were read with.
    setGlobalAltitudeMode(settings.hasAltitudeMode ? settings.altitudeMode : TarvelinQmlGlobal::AltitudeModeMixed);
    // The V2 reader is the one that sets applyVehicle. A V1 file comes here with default settings,
    // so for it only the altitude mode is changed.
    if (!settings.applyVehicle) {
        return;
    }

    AppSettings* appSettings = masterController()->toolbox()->settingsManager()->appSettings();
    if (masterController()->offline()) {
        const int firmwareClass = settings.firmwareType == MAV_AUTOPILOT_PX4 ? MAV_AUTOPILOT_PX4
                                : settings.firmwareType == MAV_AUTOPILOT_ARDUPILOTMEGA ? MAV_AUTOPILOT_ARDUPILOTMEGA
                                : MAV_AUTOPILOT_GENERIC;
        appSettings->offlineEditingFirmwareClass()->setRawValue(firmwareClass);
        if (settings.hasVehicleType) {
            appSettings->offlineEditingVehicleClass()->setRawValue(
                static_cast<int>(VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(settings.vehicleType))));
        }
    }
    if (Vehicle* vehicle = masterController()->controllerVehicle()) {
        vehicle->stopFollowingOfflineTypeSettings();
        // The vehicle type first: the firmware plugin is chosen for it.
        vehicle->_offlineVehicleTypeSettingChanged(settings.vehicleType);
        vehicle->_offlineFirmwareTypeSettingChanged(settings.firmwareType);
    }
    // The flags are set only for speeds that were present and within limits, so a missing or
    // unsuitable value leaves the user's setting alone.
    if (settings.hasCruiseSpeed) {
        appSettings->offlineEditingCruiseSpeed()->setRawValue(settings.cruiseSpeed);
    }
    if (settings.hasHoverSpeed) {
        appSettings->offlineEditingHoverSpeed()->setRawValue(settings.hoverSpeed);
    }
}

// Replaces the plan only as a whole. Reading goes into a new list while the open one stays in
// place; on failure the new list is released, the vehicle types are restored and the open plan is
// left with its items.
bool MissionController::load(const QJsonObject& json, QString& errorString)
{
    errorString.clear();
    auto* loadedItems = new QmlObjectListModel(this);
    LoadedSettings settings;
    QString readerError;
    const VehicleTypes previousTypes = _vehicleTypes();
    if (!_loadJsonMissionFileV2(json, loadedItems, settings, readerError)
            || !_checkLoadedItemCount(loadedItems, readerError)) {
        errorString = readerError;
        _releaseList(loadedItems);
        _setVehicleTypes(previousTypes);
        return false;
    }
    // Settings of the file are applied only once the whole section was read.
    _applyLoadedSettings(settings);
    _initLoadedVisualItems(loadedItems);
    return true;
}

bool MissionController::loadJsonFile(QFile& file, QString& errorString)
{
    QString readerError;
    QJsonDocument document;
    if (!JsonHelper::isJsonFile(file.readAll(), document, readerError)) {
        errorString = readerError;
        return false;
    }
    QJsonObject json = document.object();
    // A file without a type entry is taken to be a mission, so that the header check below can
    // compare it; a file that names another type still fails there.
    if (!json.contains(JsonHelper::jsonFileTypeKey)) {
        json[JsonHelper::jsonFileTypeKey] = kMissionFileType;
    }

    int version = 0;
    if (!JsonHelper::checkKeys(json, { { JsonHelper::jsonGroundStationKey, QJsonValue::String, true } }, readerError)
            || !JsonHelper::checkFileHeader(json, kMissionFileType, 1, kLegacyMissionMaxVersion, version, readerError)) {
        errorString = readerError;
        return false;
    }

    // From here on the steps match load(): separate list, remembered vehicle types, and a swap
    // after success. The types are restored for either version, although only the V2 reader
    // switches them.
    auto* loadedItems = new QmlObjectListModel(this);
    LoadedSettings settings;
    const VehicleTypes previousTypes = _vehicleTypes();
    const bool ok = version == 1 ? _loadJsonMissionFileV1(json, loadedItems, readerError)
                                 : _loadJsonMissionFileV2(json, loadedItems, settings, readerError);
    if (!ok || !_checkLoadedItemCount(loadedItems, readerError)) {
        errorString = readerError;
        _releaseList(loadedItems);
        _setVehicleTypes(previousTypes);
        return false;
    }
    _applyLoadedSettings(settings);
    _initLoadedVisualItems(loadedItems);
    return true;
}

// This format carries no vehicle type, so nothing has to be saved or restored here. It has no
// global altitude mode either, hence the change to mixed once the items have been read.
bool MissionController::loadTextFile(QTextStream& stream, QString& errorString)
{
    const QString contents = stream.readAll();
    QString text = contents;
    QTextStream textStream(&text, QIODevice::ReadOnly);

    auto* loadedItems = new QmlObjectListModel(this);
    QString readerError;
    if (!_loadTextMissionFile(textStream, loadedItems, readerError) || !_checkLoadedItemCount(loadedItems, readerError)) {
        errorString = readerError;
        _releaseList(loadedItems);
        return false;
    }
    setGlobalAltitudeMode(TarvelinQmlGlobal::AltitudeModeMixed);
    _initLoadedVisualItems(loadedItems);
    return true;
}

// Makes a fully read list the live one. The old list is unwired before it is deleted, and the
// settings and takeoff pointers are reset because they referred to its items;
// _initAllVisualItems() finds the takeoff item of the new list again.
void MissionController::_initLoadedVisualItems(QmlObjectListModel* loadedVisualItems)
{
    if (_visualItems) {
        _deinitAllVisualItems();
        _releaseList(_visualItems);
    }
    _visualItems = loadedVisualItems;
    _settingsItem = nullptr;
    _setTakeoffMissionItem(nullptr);

    if (_visualItems->count()) {
        _settingsItem = _visualItems->value<MissionSettingsItem*>(0);
    } else {
        _addMissionSettings(_visualItems);
    }

    // Runs before the items are wired and numbered, so that _initAllVisualItems() works on the
    // list as the scan leaves it.
    scanForAdditionalSettings(_visualItems, masterController(), _flyView);
    _initAllVisualItems();

    if (Vehicle* vehicle = masterController()->controllerVehicle()) {
        // Fewer than two rows means the settings item alone: with no items to protect, the vehicle
        // follows the offline type settings again.
        if (_visualItems->count() < 2) {
            vehicle->followOfflineTypeSettings();
        } else {
            vehicle->stopFollowingOfflineTypeSettings();
        }
    }
}

void MissionController::scanForAdditionalSettings(QmlObjectListModel* visualItems, PlanMasterController* masterController, bool flyView)
{
    // Landing patterns are looked for first, while the commands they are recognised by have not
    // yet been looked at by the camera and speed sections.
    ComplexItemFactory::scanForLandingPattern(visualItems, flyView, masterController);

    // The row count is read again in each pass, since a scan is handed the whole list and may
    // change it. Each scan starts at the row behind its item, where the commands belonging to that
    // item would be.
    for (int scanIndex = 0; scanIndex < visualItems->count(); scanIndex++) {
        QObject* object = visualItems->get(scanIndex);
        if (auto* settingsItem = qobject_cast<MissionSettingsItem*>(object)) {
            // In the fly view the settings item does not gather commands from the rows that
            // follow; the camera and speed sections of simple items are scanned in both views.
            if (!flyView) {
                settingsItem->scanForMissionSettings(visualItems, scanIndex + 1);
            }
            continue;
        }
        if (auto* simpleItem = qobject_cast<SimpleMissionItem*>(object)) {
            if (simpleItem->cameraSection()) {
                simpleItem->cameraSection()->scanForSection(visualItems, scanIndex + 1);
            }
            if (simpleItem->speedSection()) {
                simpleItem->speedSection()->scanForSection(visualItems, scanIndex + 1);
            }
        }
    }
}
