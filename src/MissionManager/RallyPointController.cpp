/*
 * Connects the edited list of rally points with the plan file and with the rally point manager of
 * the current vehicle. Points enter the list one by one through addPoint, or as a whole through
 * _replacePoints, which serves both file loads and vehicle reads. Transfers are only started here;
 * their results come back through the manager's completion signals, and _itemsRequested tells
 * those handlers whether this plan asked for the read. Edits to a point reach the plan's dirty
 * flag through the connection made in _newPoint, so a point has to be disconnected before it is
 * dropped.
 */
#include "RallyPointController.h"

#include "AppSettings.h"
#include "JsonHelper.h"
#include "PlanMasterController.h"
#include "RallyPoint.h"
#include "RallyPointManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

VYR_LOGGING_CATEGORY(RallyPointControllerLog, "RallyPointControllerLog")

const char* RallyPointController::jsonFileTypeValue = "rallyPoints";

namespace {
const char* const kJsonVersionKey   = "version";
const char* const kJsonPointsKey    = "points";
} // namespace

// The manager is looked up through _managerVehicle, which is declared before it and so is already
// initialized. The manager's signals are not connected until start.
RallyPointController::RallyPointController(PlanMasterController* masterController, QObject* parent)
    : PlanElementController(masterController, parent)
    , _managerVehicle(masterController->managerVehicle())
    , _rallyPointManager(_managerVehicle ? _managerVehicle->rallyPointManager() : nullptr)
    , _points(this)
{
    connect(&_points, &QmlObjectListModel::countChanged, this, &RallyPointController::_updateContainsItems);
}

// Members are destroyed before the QObject base drops its connections, so signals arriving in
// between could still reach this half-destroyed object. Both the manager's connections and those
// of the point list are therefore cut by hand.
RallyPointController::~RallyPointController()
{
    for (const QMetaObject::Connection& connection : qAsConst(_managerConnections)) {
        disconnect(connection);
    }
    _points.disconnect(this);
}

void RallyPointController::start(bool flyView)
{
    qCDebug(RallyPointControllerLog) << "start flyView" << flyView;
    // The direct call takes over the vehicle that is already set; the connection below reports
    // only later changes.
    _managerVehicleChanged(_masterController->managerVehicle());
    connect(_masterController, &PlanMasterController::managerVehicleChanged, this, &RallyPointController::_managerVehicleChanged);
    PlanElementController::start(flyView);
}

// Moves the controller to another vehicle. The old connections go first, otherwise a transfer
// finishing on the previous vehicle would be applied to this plan. With a null vehicle the manager
// stays null too, and syncInProgress then reports false.
void RallyPointController::_managerVehicleChanged(Vehicle* managerVehicle)
{
    for (const QMetaObject::Connection& connection : qAsConst(_managerConnections)) {
        disconnect(connection);
    }
    _managerConnections.clear();
    _rallyPointManager = nullptr;

    _managerVehicle = managerVehicle;
    if (!_managerVehicle) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::managerVehicleChanged managerVehicle=NULL";
        return;
    }

    _rallyPointManager = _managerVehicle->rallyPointManager();
    // The connections are kept so that exactly these can be cut at the next vehicle change or in
    // the destructor. The last two announce support again, because supported() depends on both the
    // capability bits and the protocol version, which can become known after the vehicle is set.
    _managerConnections
        << connect(_rallyPointManager, &RallyPointManager::loadComplete,        this, &RallyPointController::_managerLoadComplete)
        << connect(_rallyPointManager, &RallyPointManager::sendComplete,        this, &RallyPointController::_managerSendComplete)
        << connect(_rallyPointManager, &RallyPointManager::removeAllComplete,   this, &RallyPointController::_managerRemoveAllComplete)
        << connect(_rallyPointManager, &RallyPointManager::inProgressChanged,   this, &RallyPointController::syncInProgressChanged)
        << connect(_managerVehicle, &Vehicle::capabilityBitsChanged,  this, [this](uint64_t) { emit supportedChanged(supported()); })
        << connect(_managerVehicle, &Vehicle::requestProtocolVersion, this, [this](unsigned) { emit supportedChanged(supported()); });

    emit supportedChanged(supported());
}

// All three conditions must hold: a vehicle, its rally capability bit and a maximum protocol
// version of at least 200. A vehicle with the bit but version 100 counts as unsupported.
bool RallyPointController::supported() const
{
    return _managerVehicle && (_managerVehicle->capabilityBits() & MAV_PROTOCOL_CAPABILITY_MISSION_RALLY)
        && _managerVehicle->maxProtoVersion() >= 200;
}

bool RallyPointController::containsItems() const
{
    return _points.count() > 0;
}

bool RallyPointController::syncInProgress() const
{
    return _rallyPointManager && _rallyPointManager->inProgress();
}

QString RallyPointController::editorQml() const
{
    return QStringLiteral("qrc:/FirmwarePlugin/RallyPointEditor.qml");
}

void RallyPointController::setDirty(bool dirty)
{
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(dirty);
    }
}

// The current point is only referenced, not owned. Code that deletes points has to move or clear
// it, as _replacePoints, removeAll and removePoint do.
void RallyPointController::setCurrentRallyPoint(QObject* rallyPoint)
{
    if (_currentRallyPoint != rallyPoint) {
        _currentRallyPoint = rallyPoint;
        emit currentRallyPointChanged(rallyPoint);
    }
}

// List order is kept. Saving, sending and the comparison after an upload all use this list, so
// they agree on what the plan holds.
QList<QGeoCoordinate> RallyPointController::coordinates() const
{
    QList<QGeoCoordinate> coordinates;
    for (int i = 0; i < _points.count(); i++) {
        coordinates.append(_points.value<RallyPoint*>(i)->coordinate());
    }
    return coordinates;
}

// The connection is made after construction, so the position set in the constructor does not mark
// the plan dirty. Callers decide the flag themselves: addPoint sets it, while a load clears it.
RallyPoint* RallyPointController::_newPoint(const QGeoCoordinate& coordinate)
{
    auto* point = new RallyPoint(coordinate, this);
    // Dragging a point or editing its facts changes the plan.
    connect(point, &RallyPoint::coordinateChanged, this, [this] { setDirty(true); });
    return point;
}

void RallyPointController::_replacePoints(const QList<QGeoCoordinate>& coordinates)
{
    // Cleared first so that the current point never refers to one that is about to be deleted.
    setCurrentRallyPoint(nullptr);
    QList<QObject*> newPoints;
    for (const QGeoCoordinate& coordinate : coordinates) {
        newPoints.append(_newPoint(coordinate));
    }
    // One model reset; the old points go once the views have let go of them.
    const QList<QObject*> oldPoints = _points.swapContents(newPoints);
    for (QObject* oldPoint : oldPoints) {
        // Deletion is deferred, so an old point lives on for a while; once disconnected it can no
        // longer mark the new plan dirty.
        oldPoint->disconnect(this);
        oldPoint->deleteLater();
    }
}

void RallyPointController::save(QJsonObject& json)
{
    json[QLatin1String(kJsonVersionKey)] = jsonCurrentVersion;

    QJsonArray rgPoints;
    for (const QGeoCoordinate& coordinate : coordinates()) {
        QJsonValue jsonCoordinate;
        JsonHelper::coordinateToJson(coordinate, true /* writeAltitude */, jsonCoordinate);
        rgPoints.append(jsonCoordinate);
    }
    json[QLatin1String(kJsonPointsKey)] = rgPoints;
}

// Returns false with errorString set when the section is refused, and the existing points then
// stay as they are. All checks run on local data before the list is touched.
bool RallyPointController::load(const QJsonObject& json, QString& errorString)
{
    errorString.clear();

    // A section in the first format holds no points this program can read: the plan loads
    // without rally points and the user is told.
    if (json.contains(QLatin1String(kJsonVersionKey)) && json[QLatin1String(kJsonVersionKey)].toInt() == 1) {
        // This path counts as a success, yet it empties the list, and removeAll leaves the plan
        // dirty.
        removeAll();
        VehicleUserFeedback::instance()->showAppMessage(
            tr("The rally points of this plan are in an old format (version 1) and were not loaded."));
        return true;
    }

    const QList<JsonHelper::KeyCheck> keyInfoList = {
        { QLatin1String(kJsonVersionKey),   QJsonValue::Double, true },
        { QLatin1String(kJsonPointsKey),    QJsonValue::Array,  true },
    };
    if (!JsonHelper::checkKeys(json, keyInfoList, errorString)) {
        return false;
    }
    // toInt gives 0 for a number that is not whole, so 2.5 is refused here just as 3 is.
    if (json[QLatin1String(kJsonVersionKey)].toInt() != jsonCurrentVersion) {
        errorString = tr("Rally Points supports version %1").arg(jsonCurrentVersion);
        return false;
    }

    // The count is checked before any coordinate is converted, so an oversized file costs little:
    // 1000 points pass, 1001 are refused.
    const int pointCount = json[QLatin1String(kJsonPointsKey)].toArray().count();
    if (pointCount > maxPointCount) {
        errorString = tr("Rally: the plan has %1 rally points; at most %2 are read").arg(pointCount).arg(maxPointCount);
        return false;
    }
    QList<QGeoCoordinate> rgPoints;
    QString coordinateError;
    if (!JsonHelper::coordinateListFromJson(json[QLatin1String(kJsonPointsKey)], rgPoints, coordinateError)) {
        errorString = tr("Rally: %1").arg(coordinateError);
        return false;
    }
    // A point without a place or height would be sent as "no value".
    for (int i = 0; i < rgPoints.count(); i++) {
        const QGeoCoordinate& point = rgPoints[i];
        // The altitude has to be finite and fit a float: 1e39 is a valid double but exceeds the
        // float maximum of about 3.4e38, so it is refused. The message counts points from 1.
        if (!point.isValid() || !std::isfinite(point.altitude())
                || std::fabs(point.altitude()) > std::numeric_limits<float>::max()) {
            errorString = tr("Rally: point %1 is not a valid latitude, longitude and altitude").arg(i + 1);
            return false;
        }
    }

    // Only a section read in full replaces the points.
    _replacePoints(rgPoints);
    // The list now matches what was read, so this comes after the replacement.
    setDirty(false);
    _setFirstPointCurrent();
    return true;
}

// Points are disconnected before the model deletes them, so nothing they emit on the way out
// reaches this controller. The plan becomes dirty even when the list was already empty.
void RallyPointController::removeAll()
{
    setCurrentRallyPoint(nullptr);
    for (int i = 0; i < _points.count(); i++) {
        _points.get(i)->disconnect(this);
    }
    _points.clearAndDeleteAll();
    setDirty(true);
}

double RallyPointController::_firstPointAltitude() const
{
    // The plan's default altitude for every kind of vehicle: a rally point at 0 m above home
    // would bring a multirotor down to the ground on its way there.
    VyrToolbox* toolbox = _masterController->toolbox();
    // Without a toolbox or settings manager, the default from the rally point metadata is used
    // instead.
    if (toolbox && toolbox->settingsManager()) {
        return toolbox->settingsManager()->appSettings()->defaultMissionItemAltitude()->rawValue().toDouble();
    }
    return RallyPoint::defaultAltitude();
}

void RallyPointController::addPoint(QGeoCoordinate point)
{
    // The altitude of the passed coordinate is overwritten. If the last point is at 60 m, the new
    // one starts at 60 m too.
    const double altitude = _points.count() > 0
        ? _points.value<RallyPoint*>(_points.count() - 1)->coordinate().altitude()
        : _firstPointAltitude();
    point.setAltitude(altitude);

    RallyPoint* rallyPoint = _newPoint(point);
    _points.insert(_points.count(), rallyPoint);
    setCurrentRallyPoint(rallyPoint);
    setDirty(true);
}

// Removes the point if it is in the list and then picks a new current point. The point that moves
// into the gap becomes current: of three points, removing index 0 selects the former second one,
// while removing index 2 gives min(2, 1) = 1, the new last one. An object not in the list changes
// no points, but the last point becomes current.
void RallyPointController::removePoint(QObject* rallyPoint)
{
    int removedIndex = -1;
    for (int i = 0; i < _points.count(); i++) {
        if (_points.get(i) == rallyPoint) {
            removedIndex = i;
            break;
        }
    }
    if (removedIndex >= 0) {
        _points.removeOne(rallyPoint);
        rallyPoint->disconnect(this);
        rallyPoint->deleteLater();
        setDirty(true);
    }

    if (_points.count() > 0) {
        const int index = removedIndex < 0 ? _points.count() - 1 : std::min(removedIndex, _points.count() - 1);
        setCurrentRallyPoint(_points.get(index));
    } else {
        setCurrentRallyPoint(nullptr);
    }
}

void RallyPointController::_setFirstPointCurrent()
{
    setCurrentRallyPoint(_points.count() > 0 ? _points.get(0) : nullptr);
}

void RallyPointController::_updateContainsItems()
{
    // Emitted on every count change, also from 2 to 3 points, where the value stays true.
    emit containsItemsChanged(_points.count() > 0);
}

void RallyPointController::loadFromVehicle()
{
    if (_masterController->offline()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::loadFromVehicle called while offline";
        return;
    }
    if (syncInProgress()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::loadFromVehicle called while syncInProgress";
        return;
    }
    // Set before the request, so that _managerLoadComplete replaces the points even if some are
    // being edited.
    _itemsRequested = true;
    _rallyPointManager->loadFromVehicle();
}

// Runs when the manager finishes a read and is also called directly by showPlanFromManagerVehicle.
// In the fly view the vehicle's points always replace the list; in the editor they do so only when
// requested or when the list is empty. Keeping the edited plan also means that loadComplete is not
// emitted.
void RallyPointController::_managerLoadComplete()
{
    if (!_flyView && !_itemsRequested && _points.count() > 0) {
        // A read this plan did not ask for: the plan being edited is kept.
        _itemsRequested = false;
        return;
    }

    _replacePoints(_rallyPointManager ? _rallyPointManager->points() : QList<QGeoCoordinate>());
    setDirty(false);
    _setFirstPointCurrent();
    emit loadComplete();
    _itemsRequested = false;
}

void RallyPointController::sendToVehicle()
{
    if (_masterController->offline()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::sendToVehicle called while offline";
        return;
    }
    if (syncInProgress()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::sendToVehicle called while syncInProgress";
        return;
    }
    qCDebug(RallyPointControllerLog) << "RallyPointController::sendToVehicle";
    // Dirty is cleared once the vehicle holds these points (_managerSendComplete).
    _rallyPointManager->sendToVehicle(coordinates());
}

void RallyPointController::_managerSendComplete(bool error)
{
    // After a failed upload the dirty flag stays as it was.
    if (error) {
        return;
    }
    // Points edited while the upload ran are still to be sent.
    if (_rallyPointManager && _rallyPointManager->points() == coordinates()) {
        setDirty(false);
    }
    if (_flyView) {
        showPlanFromManagerVehicle();
    }
}

void RallyPointController::removeAllFromVehicle()
{
    if (_masterController->offline()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::removeAllFromVehicle called while offline";
        return;
    }
    if (syncInProgress()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::removeAllFromVehicle called while syncInProgress";
        return;
    }
    // The edited list is left alone until the manager reports success in
    // _managerRemoveAllComplete.
    _rallyPointManager->removeAll();
}

void RallyPointController::_managerRemoveAllComplete(bool error)
{
    if (!error) {
        showPlanFromManagerVehicle();
    }
}

// Returns true when the plan could not be shown now, because the controller is offline, the
// vehicle's initial plan request is not complete or a transfer is running. False means the
// manager's points are already in the list.
bool RallyPointController::showPlanFromManagerVehicle()
{
    qCDebug(RallyPointControllerLog) << "showPlanFromManagerVehicle _flyView" << _flyView;
    if (_masterController->offline()) {
        qCWarning(RallyPointControllerLog) << "RallyPointController::showPlanFromManagerVehicle called while offline";
        return true;
    }
    if (!_managerVehicle || !_managerVehicle->initialPlanRequestComplete()) {
        qCDebug(RallyPointControllerLog) << "showPlanFromManagerVehicle: !initialPlanRequestComplete, wait for signal";
        return true;
    }
    if (syncInProgress()) {
        qCDebug(RallyPointControllerLog) << "showPlanFromManagerVehicle: syncInProgress wait for signal";
        return true;
    }
    qCDebug(RallyPointControllerLog) << "showPlanFromManagerVehicle: sync complete";
    // Marks the read as requested, since the handler would otherwise keep a non-empty plan in the
    // editor.
    _itemsRequested = true;
    _managerLoadComplete();
    return false;
}
