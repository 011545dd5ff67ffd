/*
 * Translates the geofence between shape objects and the flat list of mission items that
 * PlanManager exchanges with the vehicle. An upload works on staged copies, which replace the
 * known fence when the vehicle has accepted them. A download is rebuilt item by item, with
 * consecutive vertex items collected into polygons. PlanManager's send and load signals pass
 * through private slots first, so that the stored fence is up to date before listeners are told.
 */
#include "GeoFenceManager.h"

#include "MissionItem.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VyrLoggingCategory.h"

#include <cmath>

VYR_LOGGING_CATEGORY(GeoFenceManagerLog, "GeoFenceManagerLog")

GeoFenceManager::GeoFenceManager(Vehicle* vehicle)
    : PlanManager(vehicle, MAV_MISSION_TYPE_FENCE)
{
    // These three signals are passed on unchanged, as nothing stored here depends on them.
    connect(this, &PlanManager::inProgressChanged,          this, &GeoFenceManager::inProgressChanged);
    connect(this, &PlanManager::error,                      this, &GeoFenceManager::error);
    connect(this, &PlanManager::removeAllComplete,          this, &GeoFenceManager::removeAllComplete);
    // Not forwarded directly: the slot first takes over or drops the staged shapes, because a
    // listener may read the fence as soon as sendComplete arrives.
    connect(this, &PlanManager::sendComplete,               this, &GeoFenceManager::_sendComplete);
    connect(this, &PlanManager::newMissionItemsAvailable,   this, &GeoFenceManager::_planManagerLoadComplete);
}

GeoFenceManager::~GeoFenceManager() = default;

void GeoFenceManager::sendToVehicle(const QGeoCoordinate& breachReturn, QmlObjectListModel& polygons, QmlObjectListModel& circles)
{
    if (inProgress() || _vehicle->isOfflineEditingVehicle()) {
        // The base would refuse the write; the upload in progress keeps its shapes.
        qCDebug(GeoFenceManagerLog) << "sendToVehicle refused: offline vehicle or transfer in progress";
        return;
    }

    // Copies by value, so edits made on the map during the upload do not alter what will be
    // recorded as the vehicle's fence.
    _sendPolygons.clear();
    _sendCircles.clear();
    for (int i = 0; i < polygons.count(); i++) {
        if (const VyrFencePolygon* polygon = polygons.value<VyrFencePolygon*>(i)) {
            _sendPolygons.append(VyrFencePolygon(*polygon));
        }
    }
    for (int i = 0; i < circles.count(); i++) {
        if (const VyrFenceCircle* circle = circles.value<VyrFenceCircle*>(i)) {
            _sendCircles.append(VyrFenceCircle(*circle));
        }
    }
    // Taken over only once the vehicle has the fence: a failed upload keeps the old one.
    _sendBreachReturnPoint = breachReturn;

    // One item per vertex, one per circle and one for the return point: a four-cornered polygon, a
    // circle and a return point make six items.
    QList<MissionItem*> fenceItems;
    for (const VyrFencePolygon& polygon : qAsConst(_sendPolygons)) {
        const MAV_CMD command = polygon.inclusion() ? MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION
                                                    : MAV_CMD_NAV_FENCE_POLYGON_VERTEX_EXCLUSION;
        const QList<QGeoCoordinate> vertices = polygon.coordinateList();
        // Each vertex item carries the vertex count of its polygon, four items with a 4 for a
        // rectangle. The items of a polygon must stay together and in order, since the count is
        // all that marks where it ends.
        for (const QGeoCoordinate& vertex : vertices) {
            fenceItems.append(new MissionItem(0, command, MAV_FRAME_GLOBAL, vertices.count(), 0, 0, 0,
                                              vertex.latitude(), vertex.longitude(), 0, false, false, this));
        }
    }
    for (const VyrFenceCircle& circle : qAsConst(_sendCircles)) {
        const MAV_CMD command = circle.inclusion() ? MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION : MAV_CMD_NAV_FENCE_CIRCLE_EXCLUSION;
        // A circle fits into a single item, with its radius in the parameter that holds the count
        // for a vertex.
        fenceItems.append(new MissionItem(0, command, MAV_FRAME_GLOBAL, circle.radius()->rawValue().toDouble(), 0, 0, 0,
                                          circle.center().latitude(), circle.center().longitude(), 0, false, false, this));
    }
    // An invalid coordinate means that no return point is set, so no item is sent for it. Its
    // altitude is relative, unlike the frame of the shapes.
    if (breachReturn.isValid()) {
        fenceItems.append(new MissionItem(0, MAV_CMD_NAV_FENCE_RETURN_POINT, MAV_FRAME_GLOBAL_RELATIVE_ALT, 0, 0, 0, 0,
                                          breachReturn.latitude(), breachReturn.longitude(), breachReturn.altitude(),
                                          false, false, this));
    }

    writeMissionItems(fenceItems);
}

void GeoFenceManager::removeAll()
{
    if (inProgress()) {
        // The base refuses: the vehicle keeps its fence, and so does this manager.
        return;
    }
    // Emptied before the base starts the removal, because the controller reads this fence back
    // when removeAllComplete arrives.
    _polygons.clear();
    _circles.clear();
    _breachReturnPoint = QGeoCoordinate();
    PlanManager::removeAll();
}

void GeoFenceManager::_sendComplete(bool error)
{
    if (error) {
        // The vehicle's fence is what it was before the attempt.
        qCDebug(GeoFenceManagerLog) << "Fence upload failed, keeping the previous fence";
    } else {
        // Must happen before sendComplete is emitted: in the fly view the controller reads the
        // fence back from within that signal.
        _polygons = _sendPolygons;
        _circles = _sendCircles;
        _breachReturnPoint = _sendBreachReturnPoint;
    }
    // The staged copies are dropped after a failure as well, so they cannot be mistaken for part
    // of a later upload.
    _sendPolygons.clear();
    _sendCircles.clear();
    _sendBreachReturnPoint = QGeoCoordinate();
    emit sendComplete(error);
}

// The limits themselves are allowed, so latitude 90 passes and 90.5 does not. NaN fails each
// comparison and is refused too.
bool GeoFenceManager::_validPosition(double latitude, double longitude)
{
    return latitude >= -90.0 && latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
}

// Reads the items in order and keeps one open polygon. Its vertex count tells the state: zero
// means that no polygon is open, anything else that more vertices of the same count and type must
// follow.
void GeoFenceManager::_planManagerLoadComplete(bool /*removeAllRequested*/)
{
    _polygons.clear();
    _circles.clear();

    // This and the expected count have a meaning only while a polygon is open; its first vertex
    // sets both.
    MAV_CMD         expectedCommand     = static_cast<MAV_CMD>(0);
    int             expectedVertexCount = 0;
    // The inclusion given here is provisional and is set from the command when the polygon is
    // complete.
    VyrFencePolygon nextPolygon(true /* inclusion */);
    bool            failed              = false;

    const QList<MissionItem*>& fenceItems = missionItems();
    for (const MissionItem* item : fenceItems) {
        const MAV_CMD command = item->command();

        if (command == MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION || command == MAV_CMD_NAV_FENCE_POLYGON_VERTEX_EXCLUSION) {
            int vertexCount = 0;
            // The count decides when a polygon closes. A 0 would never equal the number of
            // vertices collected, which is 1 after the first, so the polygon would stay open.
            if (!MissionItem::wholeNumber(item->param1(), 3, MissionItem::maxPlanItemCount, vertexCount)) {
                qCDebug(GeoFenceManagerLog) << "Vertex count" << item->param1();
                emit error(BadPolygonItemError, tr("GeoFence load: Polygon vertex count %1 is not a count of 3 or more").arg(item->param1()));
                failed = true;
                break;
            }
            if (!_validPosition(item->param5(), item->param6())) {
                emit error(BadPolygonItemError, tr("GeoFence load: Polygon vertex at latitude %1, longitude %2 is not a valid position")
                                                    .arg(item->param5()).arg(item->param6()));
                failed = true;
                break;
            }
            // The first vertex fixes what the rest must repeat. Counts of 4, 4, 3 fail at the
            // third item, and so does an exclusion vertex inside an inclusion polygon.
            if (nextPolygon.count() == 0) {
                expectedVertexCount = vertexCount;
                expectedCommand = command;
            } else if (expectedVertexCount != vertexCount) {
                qCDebug(GeoFenceManagerLog) << "Vertex count actual:expected" << item->param1() << expectedVertexCount;
                emit error(BadPolygonItemError, tr("GeoFence load: Vertex count change mid-polygon - actual:expected"));
                failed = true;
                break;
            } else if (expectedCommand != command) {
                qCDebug(GeoFenceManagerLog) << "Polygon command actual:expected" << command << expectedCommand;
                emit error(BadPolygonItemError, tr("GeoFence load: Polygon type changed before last load complete - actual:expected"));
                failed = true;
                break;
            }
            nextPolygon.appendVertex(QGeoCoordinate(item->param5(), item->param6()));
            // Six items with a count of 3 give two triangles: the third item closes the first, and
            // the fourth finds an empty polygon and opens the next.
            if (nextPolygon.count() == expectedVertexCount) {
                nextPolygon.setInclusion(command == MAV_CMD_NAV_FENCE_POLYGON_VERTEX_INCLUSION);
                // A copy is stored because nextPolygon is emptied and used again for the following
                // polygon.
                _polygons.append(VyrFencePolygon(nextPolygon));
                nextPolygon.clear();
            }
        } else if (command == MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION || command == MAV_CMD_NAV_FENCE_CIRCLE_EXCLUSION) {
            // A circle between the vertices means that the open polygon lost its remaining items.
            if (nextPolygon.count() != 0) {
                emit error(IncompletePolygonError, tr("GeoFence load: Incomplete polygon loaded"));
                failed = true;
                break;
            }
            // The radius test is written as a negated condition so that NaN, which fails the
            // comparison with 0, is refused. Infinity is larger than 0 and needs the separate
            // check.
            if (!_validPosition(item->param5(), item->param6()) || !(item->param1() > 0 && std::isfinite(item->param1()))) {
                emit error(BadPolygonItemError, tr("GeoFence load: Circle at latitude %1, longitude %2 with radius %3 is not valid")
                                                    .arg(item->param5()).arg(item->param6()).arg(item->param1()));
                failed = true;
                break;
            }
            _circles.append(VyrFenceCircle(QGeoCoordinate(item->param5(), item->param6()), item->param1(),
                                           command == MAV_CMD_NAV_FENCE_CIRCLE_INCLUSION));
        } else if (command == MAV_CMD_NAV_FENCE_RETURN_POINT) {
            _breachReturnPoint = QGeoCoordinate(item->param5(), item->param6(), item->param7());
        } else {
            // An unknown command ends the reading here; the items after it are not looked at.
            emit error(UnsupportedCommandError, tr("GeoFence load: Unsupported command %1").arg(static_cast<int>(command)));
            failed = true;
            break;
        }
    }
    // A download that ends inside a polygon has lost the rest of it.
    if (!failed && nextPolygon.count() != 0) {
        qCDebug(GeoFenceManagerLog) << "Download ended inside a polygon" << nextPolygon.count() << expectedVertexCount;
        emit error(IncompletePolygonError, tr("GeoFence load: Incomplete polygon loaded (%1 of %2 vertices)")
                                               .arg(nextPolygon.count()).arg(expectedVertexCount));
    }

    // Sent after an error too, because the controller waits for this signal to end its pending
    // request.
    emit loadComplete();
}
