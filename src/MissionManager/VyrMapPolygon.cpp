/*
 * Keeps a polygon in two parallel lists, the coordinates in _polygonPath and the editable vertex
 * objects in _polygonModel, where one index means the same vertex in both. Edits change both lists
 * and emit pathChanged, which recomputes the center; the model's own signals feed the count and
 * dirty state. Whole replacements, such as reversing, offsetting or importing a file, go through
 * _rebuild, which wraps clearing and appending in one model reset. Geometry is worked out on a
 * flat east/north plane in metres with the first vertex as origin, then turned back into
 * coordinates.
 */
#include "VyrMapPolygon.h"

#include "JsonHelper.h"
#include "VyrMapPathJson.h"
#include "KMLDocument.h"
#include "ShapeFileHelper.h"
#include "VehicleUserFeedback.h"
#include "VyrGeo.h"
#include "VyrLoggingCategory.h"
#include "VyrQGeoCoordinate.h"

#include <QDebug>
#include <QPolygonF>
#include <QQmlEngine>

#include <cmath>

namespace {
const char* const kPolygonKey = "polygon";

/// Intersection of the lines p + t*u and q + s*v; false when they are parallel.
bool lineIntersection(const QPointF& p, const QPointF& u, const QPointF& q, const QPointF& v, QPointF& result)
{
    // The cross product is zero for parallel directions, and NaN directions fail the finite test.
    // Example: p (0,0), u (1,0), q (5,-3), v (0,1) give cross 1, d (5,-3), t 5 and the result
    // (5,0).
    const double cross = u.x() * v.y() - u.y() * v.x();
    if (!std::isfinite(cross) || std::fabs(cross) < 1e-12) {
        return false;
    }
    const QPointF d = q - p;
    const double  t = (d.x() * v.y() - d.y() * v.x()) / cross;
    result = p + t * u;
    return std::isfinite(result.x()) && std::isfinite(result.y());
}
} // namespace

VyrMapPolygon::VyrMapPolygon(QObject* parent)
    : QObject(parent)
    , _polygonModel(this)
{
    connect(&_polygonModel, &QmlObjectListModel::dirtyChanged,  this, &VyrMapPolygon::_polygonModelDirtyChanged);
    connect(&_polygonModel, &QmlObjectListModel::countChanged,  this, &VyrMapPolygon::_polygonModelCountChanged);
    // Connected before any outside listener can be, so with direct connections the center is
    // already up to date when others receive pathChanged.
    connect(this, &VyrMapPolygon::pathChanged,  this, &VyrMapPolygon::_updateCenter);
    connect(this, &VyrMapPolygon::countChanged, this, &VyrMapPolygon::isValidChanged);
    connect(this, &VyrMapPolygon::countChanged, this, &VyrMapPolygon::isEmptyChanged);
}

const VyrMapPolygon& VyrMapPolygon::operator=(const VyrMapPolygon& other)
{
    if (&other == this) {
        return *this;
    }
    // Only the vertices are taken over; selection and view flags stay as they are. The polygon
    // ends up dirty even if both held the same vertices.
    const QList<QGeoCoordinate> coordinates = other.coordinateList();
    clear();
    appendVertices(coordinates);
    _markDirty();
    return *this;
}

VyrQGeoCoordinate* VyrMapPolygon::_newVertex(const QGeoCoordinate& coordinate)
{
    auto* vertex = new VyrQGeoCoordinate(coordinate, this);
    // Views get these objects through the model, so the QML engine is told never to
    // garbage-collect them; the polygon deletes them itself.
    QQmlEngine::setObjectOwnership(vertex, QQmlEngine::CppOwnership);
    return vertex;
}

void VyrMapPolygon::_markDirty()
{
    if (!_dirty) {
        _dirty = true;
        emit dirtyChanged(true);
    }
}

void VyrMapPolygon::beginReset()
{
    // The flag tells _rebuild and appendVertices that a reset is already open, so they do not
    // start a nested one. Each beginReset needs its endReset, or later bulk changes would never
    // close the model reset.
    _resetActive = true;
    _countAtReset = _polygonModel.count();
    _polygonModel.beginReset();
}

void VyrMapPolygon::endReset()
{
    _resetActive = false;
    _polygonModel.endReset();
    // Inside a model reset the model may change its size without reporting it.
    if (_polygonModel.count() != _countAtReset) {
        emit countChanged(count());
    }
    emit pathChanged();
    // Sent even if the center did not move; when it did, _updateCenter has already reported it
    // through the pathChanged above.
    emit centerChanged(_center);
}

void VyrMapPolygon::_rebuild(const QList<QGeoCoordinate>& coordinates)
{
    const bool ownReset = !_resetActive;
    if (ownReset) {
        beginReset();
    }
    clear();
    appendVertices(coordinates);
    if (ownReset) {
        endReset();
    }
}

void VyrMapPolygon::clear()
{
    // Observers see at most one remaining vertex before the list empties.
    while (_polygonPath.count() > 1) {
        _polygonPath.removeLast();
    }
    // With fewer than three vertices left, this signal also turns the center into an invalid
    // coordinate, unless center updates are suspended.
    emit pathChanged();
    _polygonPath.clear();

    for (int i = 0; i < _polygonModel.count(); i++) {
        if (QObject* vertex = _polygonModel.get(i)) {
            // Deletion waits for the event loop, so views that still refer to a vertex while the
            // model empties do not touch a destroyed object.
            vertex->deleteLater();
        }
    }
    _polygonModel.clear();

    emit cleared();
    _markDirty();
}

void VyrMapPolygon::appendVertex(const QGeoCoordinate& coordinate)
{
    // The path grows before the model, so a listener to the model's count change already finds the
    // new coordinate in it.
    _polygonPath.append(QVariant::fromValue(coordinate));
    _polygonModel.insert(_polygonModel.count(), _newVertex(coordinate));
    emit pathChanged();
}

void VyrMapPolygon::appendVertices(const QVariantList& varCoords)
{
    QList<QGeoCoordinate> coordinates;
    for (const QVariant& varCoord : varCoords) {
        coordinates.append(varCoord.value<QGeoCoordinate>());
    }
    appendVertices(coordinates);
}

void VyrMapPolygon::appendVertices(const QList<QGeoCoordinate>& coordinates)
{
    const bool ownReset = !_resetActive;
    if (ownReset) {
        beginReset();
    }
    QList<QObject*> objects;
    for (const QGeoCoordinate& coordinate : coordinates) {
        // The objects are gathered first and handed to the model in one insertion. An entry that
        // is no coordinate in the QVariantList overload arrives here as an invalid coordinate.
        objects.append(_newVertex(coordinate));
        _polygonPath.append(QVariant::fromValue(coordinate));
    }
    if (!objects.isEmpty()) {
        _polygonModel.insert(_polygonModel.count(), objects);
    }
    if (ownReset) {
        endReset();
    }
    emit pathChanged();
}

void VyrMapPolygon::removeVertex(int vertexIndex)
{
    if (vertexIndex < 0 || vertexIndex >= _polygonPath.count()) {
        qWarning() << "Call to removePolygonCoordinate with bad vertexIndex:count" << vertexIndex << _polygonPath.count();
        return;
    }
    if (_polygonPath.count() <= 3) {
        // A polygon keeps at least three vertices.
        return;
    }

    if (QObject* vertex = _polygonModel.takeAt(vertexIndex)) {
        vertex->deleteLater();
    }
    // Keeps the selection on the same vertex: with vertex 3 selected, removing vertex 1 selects 2,
    // while removing vertex 3 itself selects none (-1).
    if (vertexIndex == _selectedVertex) {
        selectVertex(-1);
    } else if (vertexIndex < _selectedVertex) {
        selectVertex(_selectedVertex - 1);
    }
    _polygonPath.removeAt(vertexIndex);
    emit pathChanged();
}

void VyrMapPolygon::adjustVertex(int vertexIndex, const QGeoCoordinate coordinate)
{
    if (vertexIndex < 0 || vertexIndex >= _polygonPath.count()) {
        return;
    }
    // The path is updated before the vertex object, so whoever reacts to the object's change reads
    // the new coordinate from the path as well.
    _polygonPath[vertexIndex] = QVariant::fromValue(coordinate);
    if (auto* vertex = _polygonModel.value<VyrQGeoCoordinate*>(vertexIndex)) {
        vertex->setCoordinate(coordinate);
    }
    if (!_centerDrag) {
        // A center drag reports the whole move once.
        emit pathChanged();
    }
    _markDirty();
}

void VyrMapPolygon::splitPolygonSegment(int vertexIndex)
{
    if (vertexIndex < 0 || vertexIndex >= _polygonPath.count()) {
        return;
    }
    const int nextIndex = (vertexIndex == _polygonPath.count() - 1) ? 0 : vertexIndex + 1;
    const QGeoCoordinate first  = _polygonPath[vertexIndex].value<QGeoCoordinate>();
    const QGeoCoordinate second = _polygonPath[nextIndex].value<QGeoCoordinate>();
    const QGeoCoordinate middle = first.atDistanceAndAzimuth(first.distanceTo(second) / 2.0, first.azimuthTo(second));

    // The closing segment runs from the last vertex back to vertex 0. Its middle goes to the end
    // of the list, so no existing index shifts and the selection needs no change.
    if (nextIndex == 0) {
        appendVertex(middle);
        return;
    }
    _polygonModel.insert(nextIndex, _newVertex(middle));
    _polygonPath.insert(nextIndex, QVariant::fromValue(middle));
    emit pathChanged();
    // Vertices behind the split move up by one: splitting segment 1 with vertex 2 selected puts
    // the middle at 2 and the selection at 3. This follows the inserts because selectVertex checks
    // the index against the count.
    if (_selectedVertex >= 0 && vertexIndex < _selectedVertex) {
        selectVertex(_selectedVertex + 1);
    }
}

QGeoCoordinate VyrMapPolygon::vertexCoordinate(int vertex) const
{
    if (vertex < 0 || vertex >= _polygonPath.count()) {
        qWarning() << "VyrMapPolygon::vertexCoordinate bad vertex requested:count" << vertex << _polygonPath.count();
        return QGeoCoordinate();
    }
    return _polygonPath[vertex].value<QGeoCoordinate>();
}

QList<QGeoCoordinate> VyrMapPolygon::coordinateList() const
{
    QList<QGeoCoordinate> coordinates;
    for (const QVariant& varCoord : _polygonPath) {
        coordinates.append(varCoord.value<QGeoCoordinate>());
    }
    return coordinates;
}

void VyrMapPolygon::selectVertex(int index)
{
    if (index == _selectedVertex) {
        return;
    }
    // -1 stands for no selection and is valid; other indices out of range are logged and treated
    // as -1.
    if (index < -1 || index >= count()) {
        qCWarning(ParameterManagerLog).noquote()
            << tr("VyrMapPolygon: Selected vertex index (%1) is out of bounds! Polygon vertices indexes range is [%2..%3].")
                   .arg(index).arg(0).arg(count() - 1);
        index = -1;
    }
    _selectedVertex = index;
    emit selectedVertexChanged(_selectedVertex);
}

QPointF VyrMapPolygon::_toLocal(const QGeoCoordinate& coordinate, const QGeoCoordinate& origin) const
{
    double north = 0, east = 0, down = 0;
    // The plane has x to the east and y to the north, the reverse of the north, east order of the
    // conversion; _fromLocal swaps them back. Height is dropped.
    geoToNed(coordinate, origin, &north, &east, &down);
    return QPointF(east, north);
}

QGeoCoordinate VyrMapPolygon::_fromLocal(const QPointF& point, const QGeoCoordinate& origin) const
{
    QGeoCoordinate coordinate;
    nedToGeo(point.y(), point.x(), 0, origin, &coordinate);
    return coordinate;
}

QList<QPointF> VyrMapPolygon::_localPoints() const
{
    QList<QPointF> points;
    if (_polygonPath.isEmpty()) {
        return points;
    }
    const QGeoCoordinate origin = _polygonPath[0].value<QGeoCoordinate>();
    for (const QVariant& varCoord : _polygonPath) {
        points.append(_toLocal(varCoord.value<QGeoCoordinate>(), origin));
    }
    return points;
}

void VyrMapPolygon::_updateCenter()
{
    if (_ignoreCenterUpdates) {
        return;
    }
    QGeoCoordinate newCenter;
    if (_polygonPath.count() >= 3) {
        const QList<QPointF> points = _localPoints();
        QPointF sum;
        for (const QPointF& point : points) {
            sum += point;
        }
        // The center is the mean of the vertices, not of the area. Corners (0,0), (100,0),
        // (100,100), (0,100) give (50,50); a further vertex at (50,0) shifts it to (50,40). Below
        // three vertices the center stays invalid.
        newCenter = _fromLocal(sum / points.count(), _polygonPath[0].value<QGeoCoordinate>());
    }
    if (newCenter != _center) {
        _center = newCenter;
        emit centerChanged(_center);
    }
}

void VyrMapPolygon::setCenter(QGeoCoordinate newCenter)
{
    if (newCenter == _center) {
        return;
    }
    // Each adjustVertex may emit pathChanged, and a center recomputed from half-moved vertices
    // would be reported to listeners. The flag holds that off until every vertex has moved by the
    // same distance and azimuth, and the requested point then becomes the center exactly.
    _ignoreCenterUpdates = true;
    const double distance = _center.distanceTo(newCenter);
    const double azimuth  = _center.azimuthTo(newCenter);
    for (int i = 0; i < count(); i++) {
        const QGeoCoordinate vertex = _polygonPath[i].value<QGeoCoordinate>();
        adjustVertex(i, vertex.atDistanceAndAzimuth(distance, azimuth));
    }
    // adjustVertex kept quiet during the drag, so the move is reported here once, still before
    // center updates resume.
    if (_centerDrag) {
        emit pathChanged();
    }
    _ignoreCenterUpdates = false;
    _center = newCenter;
    emit centerChanged(_center);
}

void VyrMapPolygon::verifyClockwiseWinding()
{
    if (_polygonPath.count() < 3) {
        return;
    }
    const QList<QGeoCoordinate> coordinates = coordinateList();
    double sum = 0;
    for (int i = 0; i < coordinates.count(); i++) {
        const QGeoCoordinate& a = coordinates[i];
        const QGeoCoordinate& b = coordinates[(i + 1) % coordinates.count()];
        // The sum is positive for clockwise order. As longitude, latitude the corners (0,0),
        // (0,1), (1,1), (1,0) add 0, 2, 0 and 0, so they stay; the opposite order gives -2 and is
        // reversed, which makes the former last vertex the first. A sum of zero changes nothing.
        sum += (b.longitude() - a.longitude()) * (b.latitude() + a.latitude());
    }
    if (sum < 0.0) {
        QList<QGeoCoordinate> reversed;
        for (int i = coordinates.count() - 1; i >= 0; i--) {
            reversed.append(coordinates[i]);
        }
        _rebuild(reversed);
    }
}

double VyrMapPolygon::area() const
{
    if (_polygonPath.count() < 3) {
        return 0;
    }
    const QGeoCoordinate origin = vertexCoordinate(0);
    QList<QPointF> points;
    for (int i = 0; i < _polygonModel.count(); i++) {
        points.append(_toLocal(vertexCoordinate(i), origin));
    }
    double sum = 0;
    for (int i = 0; i < points.count(); i++) {
        const QPointF& previous = points[(i + points.count() - 1) % points.count()];
        const QPointF& current  = points[i];
        // Shoelace formula, in square metres. The corners (0,0), (100,0), (100,50), (0,50) add 0,
        // 0, 5000 and 5000, and half of that is 5000. The absolute value makes the winding
        // irrelevant.
        sum += previous.x() * current.y() - previous.y() * current.x();
    }
    return std::fabs(sum) / 2.0;
}

bool VyrMapPolygon::containsCoordinate(const QGeoCoordinate& coordinate) const
{
    if (_polygonPath.count() < 3) {
        return false;
    }
    QPolygonF polygon;
    for (const QPointF& point : _localPoints()) {
        polygon << point;
    }
    // The tested point must use the same origin as the polygon's points, or the two would lie in
    // different planes.
    return polygon.containsPoint(_toLocal(coordinate, _polygonPath[0].value<QGeoCoordinate>()), Qt::OddEvenFill);
}

bool VyrMapPolygon::offset(double distance)
{
    if (_polygonPath.count() < 3) {
        // Nothing sensible to offset: keep the vertices rather than losing them.
        return false;
    }
    const QGeoCoordinate origin = _polygonPath[0].value<QGeoCoordinate>();
    const QList<QPointF> points = _localPoints();
    const int            n      = points.count();

    // Offset edges as a start point and a unit direction.
    QList<QPointF> starts;
    QList<QPointF> directions;
    for (int i = 0; i < n; i++) {
        const QPointF edge   = points[(i + 1) % n] - points[i];
        const double  length = std::hypot(edge.x(), edge.y());
        // Two equal neighbouring vertices have no direction; the NaN makes lineIntersection refuse
        // the corner, so the offset fails instead of dividing by zero.
        const QPointF unit   = length > 0 ? edge / length : QPointF(qQNaN(), qQNaN());
        // The normal points left of the direction of travel. With clockwise vertices that is
        // outwards, so a positive distance grows the polygon and a negative one shrinks it;
        // counterclockwise vertices turn this round.
        const QPointF normal(-unit.y(), unit.x());
        starts.append(points[i] + distance * normal);
        directions.append(unit);
    }

    QList<QGeoCoordinate> newCoordinates;
    for (int j = 0; j < n; j++) {
        // New corner j is where the shifted edges before and after vertex j meet. For the
        // clockwise square (0,0), (0,100), (100,100), (100,0) and distance 10, corner 0 meets at
        // (-10,-10). Parallel neighbouring edges have no such point and end the offset.
        const int previous = (j + n - 1) % n;
        QPointF   corner;
        if (!lineIntersection(starts[previous], directions[previous], starts[j], directions[j], corner)) {
            qWarning() << "Intersection failed";
            return false;
        }
        newCoordinates.append(_fromLocal(corner, origin));
    }
    // The vertices are replaced only after every corner was found, so a failed offset leaves the
    // polygon untouched.
    _rebuild(newCoordinates);
    return true;
}

bool VyrMapPolygon::loadKMLOrSHPFile(const QString& file)
{
    QString               errorString;
    QList<QGeoCoordinate> vertices;
    // Read into a local list first: a file that cannot be loaded shows its message and keeps the
    // current vertices.
    if (!ShapeFileHelper::loadPolygonFromFile(file, vertices, errorString)) {
        VehicleUserFeedback::instance()->showAppMessage(errorString);
        return false;
    }
    _rebuild(vertices);
    return true;
}

void VyrMapPolygon::saveToJson(QJsonObject& json)
{
    VyrMapPathJson::savePath(json, kPolygonKey, _polygonPath);
    setDirty(false);
}

bool VyrMapPolygon::loadFromJson(const QJsonObject& json, QString& errorString)
{
    errorString.clear();
    // The old vertices go before the new ones are checked, so a failed load leaves an empty
    // polygon that is marked dirty.
    clear();

    QVariantList coordinates;
    if (!VyrMapPathJson::loadPath(json, kPolygonKey, coordinates, errorString)) {
        return false;
    }

    QList<QObject*> objects;
    for (const QVariant& coordinate : qAsConst(coordinates)) {
        objects.append(_newVertex(coordinate.value<QGeoCoordinate>()));
        _polygonPath.append(coordinate);
    }
    if (!objects.isEmpty()) {
        _polygonModel.insert(_polygonModel.count(), objects);
    }
    // clear() has marked the polygon dirty, so the flag is reset once the vertices are in, and
    // before listeners hear of the new path.
    setDirty(false);
    emit pathChanged();
    return true;
}

QDomElement VyrMapPolygon::toKmlPolygonElement(KMLDocument& kmlDoc) const
{
    QDomElement polygonElement = kmlDoc.createElement(QStringLiteral("Polygon"));
    kmlDoc.appendTextElement(polygonElement, QStringLiteral("altitudeMode"), QStringLiteral("clampToGround"));

    QDomElement outerBoundary = kmlDoc.createElement(QStringLiteral("outerBoundaryIs"));
    QDomElement linearRing    = kmlDoc.createElement(QStringLiteral("LinearRing"));

    QString coordinates;
    for (const QVariant& varCoord : _polygonPath) {
        coordinates += KMLDocument::coordinateText(varCoord.value<QGeoCoordinate>()) + QLatin1Char('\n');
    }
    // A KML ring must end on its starting point, so four vertices give five coordinate lines.
    if (!_polygonPath.isEmpty()) {
        coordinates += KMLDocument::coordinateText(_polygonPath[0].value<QGeoCoordinate>()) + QLatin1Char('\n');
    }
    kmlDoc.appendTextElement(linearRing, QStringLiteral("coordinates"), coordinates);
    outerBoundary.appendChild(linearRing);
    polygonElement.appendChild(outerBoundary);
    return polygonElement;
}

void VyrMapPolygon::setDirty(bool dirty)
{
    // Done even if the polygon is already clean. Setting dirty to true leaves the vertex objects
    // alone.
    if (!dirty) {
        // Clears the flags of the vertex objects too.
        _polygonModel.setDirty(false);
    }
    if (dirty != _dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}

void VyrMapPolygon::setCenterDrag(bool centerDrag)
{
    // While this is on, setCenter emits one pathChanged per move instead of one per vertex, so it
    // has to be switched on before the first move.
    if (centerDrag != _centerDrag) {
        _centerDrag = centerDrag;
        emit centerDragChanged(centerDrag);
    }
}

void VyrMapPolygon::setInteractive(bool interactive)
{
    if (interactive != _interactive) {
        _interactive = interactive;
        emit interactiveChanged(interactive);
    }
}

void VyrMapPolygon::setTraceMode(bool traceMode)
{
    if (traceMode != _traceMode) {
        _traceMode = traceMode;
        emit traceModeChanged(traceMode);
    }
}

void VyrMapPolygon::setShowAltColor(bool showAltColor)
{
    if (showAltColor != _showAltColor) {
        _showAltColor = showAltColor;
        emit showAltColorChanged(showAltColor);
    }
}

void VyrMapPolygon::_polygonModelCountChanged(int count)
{
    emit countChanged(count);
}

void VyrMapPolygon::_polygonModelDirtyChanged(bool dirty)
{
    // Only the change to dirty is passed on: a model that becomes clean says nothing about edits
    // made to the polygon itself.
    if (dirty) {
        _markDirty();
    }
}
