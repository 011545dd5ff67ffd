/*
 * Keeps an editable copy of the geofence and moves it between the plan file, the map editor and
 * the vehicle. Transfers are handed to the manager vehicle's GeoFenceManager, and its completion
 * signals come back into the _manager slots. start() must run before those signals are needed,
 * because the constructor does not connect them. _itemsRequested records that the vehicle's fence
 * was asked for, so that outside the fly view an unrequested download does not replace a fence
 * being edited. _dirty gathers edits of shapes, return point and altitude, and the code that takes
 * over a whole fence clears it last.
 */
#include "GeoFenceController.h"

#include "AppSettings.h"
#include "GeoFenceManager.h"
#include "JsonHelper.h"
#include "ParameterManager.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"

#include <QJsonArray>

VYR_LOGGING_CATEGORY(GeoFenceControllerLog, "GeoFenceControllerLog")

const char* GeoFenceController::jsonFileTypeValue = "geoFence";

// Filled by the first controller constructed and then reused. The entries are created with a null
// parent, so they do not go away with that controller.
QMap<QString, FactMetaData*> GeoFenceController::_metaDataMap;

namespace {
// Serves both as the fact's name and as the key into the metadata map, so it has to match the name
// in the JSON file.
const char* const kBreachReturnAltitudeFactName = "Altitude";
const char* const kMetaDataFile                 = ":/json/BreachReturn.FactMetaData.json";
const char* const kPx4ParamCircularFence        = "GF_MAX_HOR_DIST";
// save() and load() share these three keys; changing one makes plans that are already saved
// unreadable or drops their return point.
const char* const kJsonPolygonsKey              = "polygons";
const char* const kJsonCirclesKey               = "circles";
const char* const kJsonBreachReturnKey          = "breachReturn";
// Applied after the scaling to three quarters, to half a polygon side and to a circle's radius.
constexpr double  kMaxHalfSize                  = 1500.0;  // metres
} // namespace

// The manager's initializer reads _managerVehicle, which works because the header declares
// _managerVehicle first. Keep that order when moving members.
GeoFenceController::GeoFenceController(PlanMasterController* masterController, QObject* parent)
    : PlanElementController(masterController, parent)
    , _managerVehicle(masterController->managerVehicle())
    , _geoFenceManager(_managerVehicle ? _managerVehicle->geoFenceManager() : nullptr)
    , _polygons(this)
    , _circles(this)
    , _breachReturnAltitudeFact(0, QLatin1String(kBreachReturnAltitudeFactName), FactMetaData::valueTypeDouble, this)
{
    if (_metaDataMap.isEmpty()) {
        // Shared by every controller of the process.
        _metaDataMap = FactMetaData::createMapFromJsonFile(QLatin1String(kMetaDataFile), nullptr);
    }
    if (FactMetaData* metaData = _metaDataMap.value(QLatin1String(kBreachReturnAltitudeFactName))) {
        _breachReturnAltitudeFact.setMetaData(metaData);
    }

    // Without a toolbox or settings manager the default altitude stays at the 50.0 given in the
    // header.
    VyrToolbox* toolbox = masterController->toolbox();
    if (toolbox && toolbox->settingsManager()) {
        _breachReturnDefaultAltitude = toolbox->settingsManager()->appSettings()->defaultMissionItemAltitude()->rawValue().toDouble();
    }
    // Set before the altitude fact is connected to _setDirty below, so a new controller starts out
    // clean.
    _breachReturnAltitudeFact.setRawValue(_breachReturnDefaultAltitude);

    connect(&_polygons, &QmlObjectListModel::countChanged, this, &GeoFenceController::_updateContainsItems);
    connect(&_circles,  &QmlObjectListModel::countChanged, this, &GeoFenceController::_updateContainsItems);

    // Every emission of this signal marks the plan dirty, including those from load() and from the
    // manager's fence. Those paths must therefore call setDirty(false) after emitting.
    connect(this,                       &GeoFenceController::breachReturnPointChanged, this, &GeoFenceController::_setDirty);
    connect(&_breachReturnAltitudeFact, &Fact::rawValueChanged,                        this, &GeoFenceController::_setDirty);
    // A list reports its state on every child report; only a change to dirty counts.
    connect(&_polygons,                 &QmlObjectListModel::dirtyChanged,             this, &GeoFenceController::_polygonDirtyChanged);
    connect(&_circles,                  &QmlObjectListModel::dirtyChanged,             this, &GeoFenceController::_polygonDirtyChanged);
}

GeoFenceController::~GeoFenceController()
{
    // The shapes go with the controller; nothing may report into it while it is torn down.
    for (const QMetaObject::Connection& connection : qAsConst(_managerConnections)) {
        disconnect(connection);
    }
    // The lists are members and are destroyed after this body has run; their signals would
    // otherwise reach slots of a controller that is already half gone.
    _polygons.disconnect(this);
    _circles.disconnect(this);
}

// Call it once per controller: a second call would connect managerVehicleChanged again and run the
// slot twice for each change.
void GeoFenceController::start(bool flyView)
{
    qCDebug(GeoFenceControllerLog) << "start flyView" << flyView;
    // Called directly because the current vehicle was set before the connection below exists, so
    // no signal will announce it.
    _managerVehicleChanged(_masterController->managerVehicle());
    connect(_masterController, &PlanMasterController::managerVehicleChanged, this, &GeoFenceController::_managerVehicleChanged);
    PlanElementController::start(flyView);
}

void GeoFenceController::_managerVehicleChanged(Vehicle* managerVehicle)
{
    // The previous vehicle's connections go first; otherwise its late transfers would still be
    // taken as the fence of the new vehicle.
    for (const QMetaObject::Connection& connection : qAsConst(_managerConnections)) {
        disconnect(connection);
    }
    _managerConnections.clear();
    // Cleared before the null check, so that without a vehicle syncInProgress() answers false and
    // does not use the old manager.
    _geoFenceManager = nullptr;

    _managerVehicle = managerVehicle;
    if (!_managerVehicle) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::managerVehicleChanged managerVehicle=nullptr";
        return;
    }

    _geoFenceManager = _managerVehicle->geoFenceManager();
    // The handles are kept because the two lambda connections cannot be dropped by naming a slot.
    // Any further connection to the vehicle or its manager belongs in this list too.
    _managerConnections
        << connect(_geoFenceManager, &GeoFenceManager::loadComplete,       this, &GeoFenceController::_managerLoadComplete)
        << connect(_geoFenceManager, &GeoFenceManager::sendComplete,       this, &GeoFenceController::_managerSendComplete)
        << connect(_geoFenceManager, &GeoFenceManager::removeAllComplete,  this, &GeoFenceController::_managerRemoveAllComplete)
        << connect(_geoFenceManager, &GeoFenceManager::inProgressChanged,  this, &GeoFenceController::syncInProgressChanged)
        << connect(_managerVehicle, &Vehicle::capabilityBitsChanged, this, [this](uint64_t) { emit supportedChanged(supported()); })
        << connect(_managerVehicle, &Vehicle::requestProtocolVersion, this, [this](unsigned) { emit supportedChanged(supported()); });
    if (ParameterManager* parameterManager = _managerVehicle->parameterManager()) {
        _managerConnections << connect(parameterManager, &ParameterManager::parametersReadyChanged, this,
                                       &GeoFenceController::_parametersReady);
    }
    // The parameters may have been ready before this vehicle was connected, in which case the
    // signal does not come again.
    _parametersReady();

    emit supportedChanged(supported());
}

void GeoFenceController::_parametersReady()
{
    // The QPointer turns null if the fact has been destroyed meanwhile, so only a living fact is
    // disconnected. Without the disconnect, repeated calls would stack up connections to the same
    // fact.
    if (_px4ParamCircularFenceFact) {
        _px4ParamCircularFenceFact->disconnect(this);
        _px4ParamCircularFenceFact = nullptr;
    }
    if (_managerVehicle && !_managerVehicle->isOfflineEditingVehicle() && _managerVehicle->parameterManager()
        && _managerVehicle->parameterManager()->parameterExists(-1, QLatin1String(kPx4ParamCircularFence))) {
        _px4ParamCircularFenceFact = _managerVehicle->parameterManager()->getParameter(-1, QLatin1String(kPx4ParamCircularFence));
        connect(_px4ParamCircularFenceFact, &Fact::rawValueChanged, this, &GeoFenceController::paramCircularFenceChanged);
    }
    // Emitted even when no parameter was found, so that the display falls back to the 0 that
    // paramCircularFence() then returns.
    emit paramCircularFenceChanged();
}

// Returns 0 when there is no vehicle, when it is the offline editing vehicle, or when it lacks the
// parameter. Callers cannot tell these cases from a parameter that is really 0.
double GeoFenceController::paramCircularFence() const
{
    if (!_managerVehicle || _managerVehicle->isOfflineEditingVehicle() || !_px4ParamCircularFenceFact) {
        return 0;
    }
    return _px4ParamCircularFenceFact->rawValue().toDouble();
}

bool GeoFenceController::supported() const
{
    // Both conditions can become true after the vehicle was connected, which is why
    // _managerVehicleChanged() listens to the capability bits and to the protocol version
    // separately.
    return _managerVehicle && (_managerVehicle->capabilityBits() & MAV_PROTOCOL_CAPABILITY_MISSION_FENCE)
        && _managerVehicle->maxProtoVersion() >= 200;
}

bool GeoFenceController::containsItems() const
{
    // A breach return point alone does not count here, although _managerLoadComplete() does
    // include it when it decides whether the fence is empty.
    return _polygons.count() > 0 || _circles.count() > 0;
}

bool GeoFenceController::syncInProgress() const
{
    return _geoFenceManager && _geoFenceManager->inProgress();
}

void GeoFenceController::_updateContainsItems()
{
    // Runs on each count change, so going from one polygon to two sends true again.
    emit containsItemsChanged(containsItems());
}

void GeoFenceController::setBreachReturnPoint(const QGeoCoordinate& breachReturnPoint)
{
    // Two invalid coordinates compare equal in Qt, so clearing a point that is already cleared
    // neither marks the plan dirty nor emits.
    if (breachReturnPoint != _breachReturnPoint) {
        _breachReturnPoint = breachReturnPoint;
        setDirty(true);
        emit breachReturnPointChanged(breachReturnPoint);
    }
}

void GeoFenceController::setDirty(bool dirty)
{
    if (dirty == _dirty) {
        return;
    }
    // Stored before the shapes are reset below: their reports run back into _polygonDirtyChanged()
    // while this method is still working.
    _dirty = dirty;
    if (!dirty) {
        // Cleaning goes down to each shape, so that its next edit is again a change from clean to
        // dirty and gets reported.
        _polygons.setDirty(false);
        _circles.setDirty(false);
        for (int i = 0; i < _polygons.count(); i++) {
            _polygons.value<VyrFencePolygon*>(i)->setDirty(false);
        }
        for (int i = 0; i < _circles.count(); i++) {
            _circles.value<VyrFenceCircle*>(i)->setDirty(false);
        }
    }
    emit dirtyChanged(_dirty);
}

void GeoFenceController::_setDirty()
{
    setDirty(true);
}

// Reports of false are ignored on purpose. One shape becoming clean says nothing about the other
// shapes, the return point or the altitude.
void GeoFenceController::_polygonDirtyChanged(bool dirty)
{
    if (dirty) {
        setDirty(true);
    }
}

// Deletion is left to the event loop, so the objects are still alive while the lists announce that
// they are empty. The pointers must be read before clear(), after which they can no longer be
// reached.
void GeoFenceController::_clearShapes()
{
    for (int i = 0; i < _polygons.count(); i++) {
        _polygons.get(i)->deleteLater();
    }
    _polygons.clear();
    for (int i = 0; i < _circles.count(); i++) {
        _circles.get(i)->deleteLater();
    }
    _circles.clear();
}

void GeoFenceController::removeAll()
{
    // Goes through the setter so that listeners hear of it. This marks the plan dirty if a point
    // was set, and load() undoes that at its end.
    setBreachReturnPoint(QGeoCoordinate());
    _clearShapes();
}

void GeoFenceController::save(QJsonObject& json)
{
    json[JsonHelper::jsonVersionKey] = jsonCurrentVersion;

    QJsonArray jsonPolygons;
    for (int i = 0; i < _polygons.count(); i++) {
        QJsonObject jsonPolygon;
        _polygons.value<VyrFencePolygon*>(i)->saveToJson(jsonPolygon);
        jsonPolygons.append(jsonPolygon);
    }
    json[QLatin1String(kJsonPolygonsKey)] = jsonPolygons;

    QJsonArray jsonCircles;
    for (int i = 0; i < _circles.count(); i++) {
        QJsonObject jsonCircle;
        _circles.value<VyrFenceCircle*>(i)->saveToJson(jsonCircle);
        jsonCircles.append(jsonCircle);
    }
    json[QLatin1String(kJsonCirclesKey)] = jsonCircles;

    // The key is left out when no point is set, which matches its optional entry in load().
    if (_breachReturnPoint.isValid()) {
        // The altitude is edited through the fact and the stored point can lag behind it. With a
        // point at 47.0, 8.0 and the fact at 60, the altitude written is 60.
        _breachReturnPoint.setAltitude(_breachReturnAltitudeFact.rawValue().toDouble());
        QJsonValue jsonCoordinate;
        JsonHelper::coordinateToJson(_breachReturnPoint, true /* writeAltitude */, jsonCoordinate);
        json[QLatin1String(kJsonBreachReturnKey)] = jsonCoordinate;
    }
}

// Returns true for an empty section and for the old format too, since both leave a valid plan
// without a fence. False means the section was refused, with the reason in errorString.
bool GeoFenceController::load(const QJsonObject& json, QString& errorString)
{
    removeAll();
    errorString.clear();

    if (json.isEmpty()) {
        // No fence at all: nothing to read and nothing dropped.
        setDirty(false);
        return true;
    }
    // Must stay ahead of checkKeys(), which requires a version and both arrays and would refuse
    // the whole section instead of loading the plan without a fence.
    if (!json.contains(QLatin1String(JsonHelper::jsonVersionKey)) || json[JsonHelper::jsonVersionKey].toInt() == 1) {
        // An older format this program cannot read. The rest of the plan still loads, with no
        // fence, and the operator is told so: the vehicle must not fly unfenced unnoticed.
        VehicleUserFeedback::instance()->showAppMessage(
            tr("The plan's GeoFence is in an old format that is no longer supported (version %1) and was not read: "
               "the plan was loaded without a fence.")
                .arg(json.contains(QLatin1String(JsonHelper::jsonVersionKey)) ? QStringLiteral("1") : tr("none")));
        setDirty(false);
        return true;
    }

    const QList<JsonHelper::KeyCheck> keyInfoList = {
        { QLatin1String(JsonHelper::jsonVersionKey), QJsonValue::Double, true },
        { QLatin1String(kJsonCirclesKey),            QJsonValue::Array,  true },
        { QLatin1String(kJsonPolygonsKey),           QJsonValue::Array,  true },
        { QLatin1String(kJsonBreachReturnKey),       QJsonValue::Array,  false },
    };
    if (!JsonHelper::checkKeys(json, keyInfoList, errorString)) {
        return false;
    }

    // Reached by versions other than 1. A section with both arrays and version 3 passes the key
    // check and is refused here.
    if (json[JsonHelper::jsonVersionKey].toInt() != jsonCurrentVersion) {
        errorString = tr("GeoFence supports version %1").arg(jsonCurrentVersion);
        return false;
    }

    const QJsonArray jsonPolygons = json[QLatin1String(kJsonPolygonsKey)].toArray();
    for (const QJsonValue& jsonPolygonValue : jsonPolygons) {
        if (jsonPolygonValue.type() != QJsonValue::Object) {
            errorString = tr("GeoFence polygon not stored as object");
            return false;
        }
        auto* fencePolygon = new VyrFencePolygon(false /* inclusion */, this);
        if (!fencePolygon->loadFromJson(jsonPolygonValue.toObject(), errorString)) {
            // The polygon is not in the list yet, so nothing else refers to it and it can be
            // deleted at once.
            delete fencePolygon;
            return false;
        }
        // Inserting at the current count appends, which keeps the order of the file.
        _polygons.insert(_polygons.count(), fencePolygon);
    }

    const QJsonArray jsonCircles = json[QLatin1String(kJsonCirclesKey)].toArray();
    for (const QJsonValue& jsonCircleValue : jsonCircles) {
        if (jsonCircleValue.type() != QJsonValue::Object) {
            errorString = tr("GeoFence circle not stored as object");
            return false;
        }
        auto* fenceCircle = new VyrFenceCircle(this);
        if (!fenceCircle->loadFromJson(jsonCircleValue.toObject(), errorString)) {
            delete fenceCircle;
            return false;
        }
        _circles.insert(_circles.count(), fenceCircle);
    }

    if (json.contains(QLatin1String(kJsonBreachReturnKey))) {
        QGeoCoordinate point;
        if (!JsonHelper::coordinateFromJson(json[QLatin1String(kJsonBreachReturnKey)], true /* altitudeRequired */, point,
                                            errorString)) {
            return false;
        }
        // Written directly and not through the setter, so that the signal below goes out once,
        // after the altitude has been updated as well, and also when the point is unchanged.
        _breachReturnPoint = point;
        _breachReturnAltitudeFact.setRawValue(point.altitude());
    } else {
        _breachReturnPoint = QGeoCoordinate();
        // Without this the altitude of the previously loaded plan would remain in the editor.
        _breachReturnAltitudeFact.setRawValue(_breachReturnDefaultAltitude);
    }

    emit breachReturnPointChanged(_breachReturnPoint);
    // Has to come after the emit above, which is connected to _setDirty().
    setDirty(false);
    return true;
}

void GeoFenceController::_setReturnPointFromManager(QGeoCoordinate breachReturnPoint)
{
    _breachReturnPoint = breachReturnPoint;
    emit breachReturnPointChanged(_breachReturnPoint);
    // An invalid point carries no usable altitude, so the editor gets the default from the
    // settings instead.
    _breachReturnAltitudeFact.setRawValue(_breachReturnPoint.isValid() ? _breachReturnPoint.altitude()
                                                                       : _breachReturnDefaultAltitude);
}

// Makes its own copies, parented to the controller, so later edits on the map do not change the
// fence held by the manager.
void GeoFenceController::_setFenceFromManager(const QList<VyrFencePolygon>& polygons, const QList<VyrFenceCircle>& circles)
{
    _clearShapes();
    for (const VyrFencePolygon& polygon : polygons) {
        _polygons.insert(_polygons.count(), new VyrFencePolygon(polygon, this));
    }
    for (const VyrFenceCircle& circle : circles) {
        _circles.insert(_circles.count(), new VyrFenceCircle(circle, this));
    }
    setDirty(false);
}

// The return point goes first because its signal marks the plan dirty. loadComplete is emitted
// last, when shapes, point and dirty flag already agree.
void GeoFenceController::_takeManagerFence()
{
    _setReturnPointFromManager(_geoFenceManager->breachReturnPoint());
    _setFenceFromManager(_geoFenceManager->polygons(), _geoFenceManager->circles());
    setDirty(false);
    emit loadComplete();
}

void GeoFenceController::_managerLoadComplete()
{
    // In the fly view the vehicle's fence is always taken. Elsewhere it is taken only on request
    // or when there is nothing to lose: with two polygons drawn and no request pending, the
    // download is ignored.
    const bool fenceEmpty = _polygons.count() == 0 && _circles.count() == 0 && !_breachReturnPoint.isValid();
    if (_flyView || _itemsRequested || fenceEmpty) {
        _takeManagerFence();
    }
    // Reset in either case, so that a request covers one download and not a later one.
    _itemsRequested = false;
}

void GeoFenceController::_managerSendComplete(bool error)
{
    // Outside the fly view the editor already holds the shapes that were sent, perhaps with newer
    // edits, so they are not read back.
    if (!error && _flyView) {
        showPlanFromManagerVehicle();
    }
}

void GeoFenceController::_managerRemoveAllComplete(bool error)
{
    if (!error) {
        showPlanFromManagerVehicle();
    }
}

// True means that nothing was shown by this call, because the controller is offline or has to wait
// for a signal. False means the manager's fence was taken immediately.
bool GeoFenceController::showPlanFromManagerVehicle()
{
    qCDebug(GeoFenceControllerLog) << "showPlanFromManagerVehicle _flyView" << _flyView;
    if (_masterController->offline()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::showPlanFromManagerVehicle called while offline";
        return true;
    }

    // Set before the early returns below, so that _managerLoadComplete() takes the fence when the
    // pending transfer ends.
    _itemsRequested = true;
    if (!_managerVehicle->initialPlanRequestComplete()) {
        qCDebug(GeoFenceControllerLog) << "showPlanFromManagerVehicle: !initialPlanRequestComplete, wait for signal";
        return true;
    }
    if (syncInProgress()) {
        qCDebug(GeoFenceControllerLog) << "showPlanFromManagerVehicle: syncInProgress wait for signal";
        return true;
    }
    qCDebug(GeoFenceControllerLog) << "showPlanFromManagerVehicle: sync complete simulate signal";
    _takeManagerFence();
    // The request has been met here without a signal. Left set, it would let the next unrequested
    // download overwrite edits.
    _itemsRequested = false;
    return false;
}

void GeoFenceController::loadFromVehicle()
{
    if (_masterController->offline()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::loadFromVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::loadFromVehicle called while syncInProgress";
    } else {
        // Without this flag _managerLoadComplete() would drop the result whenever the editor
        // already shows a fence.
        _itemsRequested = true;
        _geoFenceManager->loadFromVehicle();
    }
}

void GeoFenceController::sendToVehicle()
{
    if (_masterController->offline()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::sendToVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::sendToVehicle called while syncInProgress";
    } else {
        qCDebug(GeoFenceControllerLog) << "GeoFenceController::sendToVehicle";
        // Works on a copy, so the stored point stays as it is. Setting an altitude does not make
        // an invalid coordinate valid, so the manager still recognises that there is no return
        // point.
        QGeoCoordinate breachReturn = _breachReturnPoint;
        breachReturn.setAltitude(_breachReturnAltitudeFact.rawValue().toDouble());
        _geoFenceManager->sendToVehicle(breachReturn, _polygons, _circles);
        setDirty(false);
    }
}

void GeoFenceController::removeAllFromVehicle()
{
    if (_masterController->offline()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::removeAllFromVehicle called while offline";
    } else if (syncInProgress()) {
        qCWarning(GeoFenceControllerLog) << "GeoFenceController::removeAllFromVehicle called while syncInProgress";
    } else {
        // The shapes on the map stay until the manager reports success;
        // _managerRemoveAllComplete() then takes over its empty fence.
        _geoFenceManager->removeAll();
    }
}

// The width is measured along the top edge. For corners 47.01, 8.00 and 47.00, 8.01 the half
// height is about 556 m and the half width about 379 m, as a degree of longitude is shorter there.
void GeoFenceController::_viewGeometry(const QGeoCoordinate& topLeft, const QGeoCoordinate& bottomRight,
                                       QGeoCoordinate& center, double& halfWidth, double& halfHeight)
{
    const QGeoCoordinate topRight(topLeft.latitude(), bottomRight.longitude());
    const QGeoCoordinate bottomLeft(bottomRight.latitude(), topLeft.longitude());
    halfWidth  = topLeft.distanceTo(topRight) / 2.0;
    halfHeight = topLeft.distanceTo(bottomLeft) / 2.0;
    center = QGeoCoordinate(topLeft.atDistanceAndAzimuth(halfHeight, 180).latitude(),
                            topLeft.atDistanceAndAzimuth(halfWidth, 90).longitude());
}

void GeoFenceController::addInclusionPolygon(QGeoCoordinate topLeft, QGeoCoordinate bottomRight)
{
    QGeoCoordinate center;
    double         halfWidth = 0, halfHeight = 0;
    _viewGeometry(topLeft, bottomRight, center, halfWidth, halfHeight);
    // Half sizes of 379 m and 556 m become about 284 m and 417 m. A half width of 2400 m would
    // give 1800 m and is held at 1500 m.
    halfWidth  = qMin(0.75 * halfWidth, kMaxHalfSize);
    halfHeight = qMin(0.75 * halfHeight, kMaxHalfSize);

    const QGeoCoordinate west = center.atDistanceAndAzimuth(halfWidth, -90);
    const QGeoCoordinate east = center.atDistanceAndAzimuth(halfWidth, 90);
    // Goes around the rectangle from north-west by north-east and south-east to south-west.
    // Swapping two neighbours would make the outline cross itself.
    const QList<QGeoCoordinate> vertices{
        west.atDistanceAndAzimuth(halfHeight, 0),
        east.atDistanceAndAzimuth(halfHeight, 0),
        east.atDistanceAndAzimuth(halfHeight, 180),
        west.atDistanceAndAzimuth(halfHeight, 180),
    };

    auto* polygon = new VyrFencePolygon(true /* inclusion */, this);
    polygon->appendVertices(vertices);
    _polygons.insert(_polygons.count(), polygon);
    // Also covers the polygon just inserted, so its own flag has to be set afterwards.
    clearAllInteractive();
    polygon->setInteractive(true);
}

void GeoFenceController::addInclusionCircle(QGeoCoordinate topLeft, QGeoCoordinate bottomRight)
{
    QGeoCoordinate center;
    double         halfWidth = 0, halfHeight = 0;
    _viewGeometry(topLeft, bottomRight, center, halfWidth, halfHeight);
    // Uses the smaller half so that the circle fits into the view: 379 m and 556 m give about 284
    // m.
    const double radius = qMin(0.75 * qMin(halfWidth, halfHeight), kMaxHalfSize);

    auto* circle = new VyrFenceCircle(center, radius, true /* inclusion */, this);
    _circles.insert(_circles.count(), circle);
    clearAllInteractive();
    circle->setInteractive(true);
}

void GeoFenceController::deletePolygon(int index)
{
    // An index outside the list, such as -1 for no selection, is ignored.
    if (index < 0 || index >= _polygons.count()) {
        return;
    }
    // Taken out of the list at once but deleted from the event loop, so code still handling the
    // object in this call does not lose it.
    _polygons.takeAt(index)->deleteLater();
}

void GeoFenceController::deleteCircle(int index)
{
    if (index < 0 || index >= _circles.count()) {
        return;
    }
    _circles.takeAt(index)->deleteLater();
}

// Runs over both lists, so that starting to edit a circle also ends the editing of a polygon.
void GeoFenceController::clearAllInteractive()
{
    for (int i = 0; i < _polygons.count(); i++) {
        _polygons.value<VyrFencePolygon*>(i)->setInteractive(false);
    }
    for (int i = 0; i < _circles.count(); i++) {
        _circles.value<VyrFenceCircle*>(i)->setInteractive(false);
    }
}
