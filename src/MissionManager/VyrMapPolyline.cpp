/*
 * Edits a geographic line by changing its coordinate list and its model of vertex objects side by
 * side, and computes length and sideways offset from the coordinates alone. Signals of the model
 * feed back into the line: a count change is passed on as countChanged, which in turn raises
 * isValidChanged and isEmptyChanged, and a dirty model marks the line dirty. Bulk changes run
 * between beginReset and endReset, and a shared flag lets appendVertices and loadKMLFile join a
 * bracket the caller has already opened. A successful JSON load and a save both end with the line
 * clean.
 */
#include "VyrMapPolyline.h"

#include "JsonHelper.h"
#include "VyrMapPathJson.h"
#include "KMLHelper.h"
#include "VehicleUserFeedback.h"
#include "VyrGeo.h"
#include "VyrLoggingCategory.h"
#include "VyrQGeoCoordinate.h"

#include <QDebug>
#include <QQmlEngine>

#include <cmath>

namespace {
const char* const kPolylineKey = "polyline";
}

VyrMapPolyline::VyrMapPolyline(QObject* parent)
    : QObject(parent)
    , _polylineModel(this)
{
    _init();
}

void VyrMapPolyline::_init()
{
    connect(&_polylineModel, &QmlObjectListModel::dirtyChanged, this, &VyrMapPolyline::_polylineModelDirtyChanged);
    connect(&_polylineModel, &QmlObjectListModel::countChanged, this, &VyrMapPolyline::_polylineModelCountChanged);
    // Chained to countChanged rather than to the model, so the countChanged that endReset emits
    // itself also refreshes isValid and empty. Both fire on each count change, even when their
    // value stays the same.
    connect(this, &VyrMapPolyline::countChanged, this, &VyrMapPolyline::isValidChanged);
    connect(this, &VyrMapPolyline::countChanged, this, &VyrMapPolyline::isEmptyChanged);
}

VyrQGeoCoordinate* VyrMapPolyline::_newVertex(const QGeoCoordinate& coordinate)
{
    auto* vertex = new VyrQGeoCoordinate(coordinate, this);
    // The parent frees the vertex along with the line. Explicit C++ ownership keeps the QML engine
    // from garbage-collecting an object that the model still points to.
    QQmlEngine::setObjectOwnership(vertex, QQmlEngine::CppOwnership);
    return vertex;
}

void VyrMapPolyline::_markDirty()
{
    if (!_dirty) {
        _dirty = true;
        emit dirtyChanged(true);
    }
}

void VyrMapPolyline::beginReset()
{
    _resetActive = true;
    // Kept so that endReset can tell whether the size differs. The flag is not a nesting counter:
    // the first endReset closes the bracket, which is why internal callers check _resetActive
    // before opening their own.
    _countAtReset = _polylineModel.count();
    _polylineModel.beginReset();
}

void VyrMapPolyline::endReset()
{
    _resetActive = false;
    _polylineModel.endReset();
    // Inside a model reset the model may change its size without reporting it.
    if (_polylineModel.count() != _countAtReset) {
        emit countChanged(count());
    }
    emit pathChanged();
}

void VyrMapPolyline::clear()
{
    _polylinePath.clear();
    emit pathChanged();

    // The objects have to be scheduled for deletion while the model still lists them. deleteLater
    // postpones the delete to the event loop, so handlers running now can still touch a vertex.
    for (int i = 0; i < _polylineModel.count(); i++) {
        if (QObject* vertex = _polylineModel.get(i)) {
            vertex->deleteLater();
        }
    }
    _polylineModel.clear();

    emit cleared();
    _markDirty();
}

void VyrMapPolyline::appendVertex(const QGeoCoordinate& coordinate)
{
    _polylinePath.append(QVariant::fromValue(coordinate));
    _polylineModel.insert(_polylineModel.count(), _newVertex(coordinate));
    emit pathChanged();
}

void VyrMapPolyline::appendVertices(const QList<QGeoCoordinate>& coordinates)
{
    // Inside a caller's bracket no pathChanged is emitted here; the caller's endReset announces
    // the new path. Without a bracket this method opens and closes one, so a long list causes a
    // single pathChanged.
    const bool ownReset = !_resetActive;
    if (ownReset) {
        beginReset();
    }
    QList<QObject*> objects;
    for (const QGeoCoordinate& coordinate : coordinates) {
        objects.append(_newVertex(coordinate));
        _polylinePath.append(QVariant::fromValue(coordinate));
    }
    if (!objects.isEmpty()) {
        _polylineModel.insert(_polylineModel.count(), objects);
    }
    if (ownReset) {
        endReset();
    }
}

void VyrMapPolyline::removeVertex(int vertexIndex)
{
    if (vertexIndex < 0 || vertexIndex >= _polylinePath.count()) {
        qWarning() << "Call to removeVertex with bad vertexIndex:count" << vertexIndex << _polylinePath.count();
        return;
    }
    if (_polylinePath.count() < 3) {
        // A polyline keeps at least two vertices.
        return;
    }

    if (QObject* vertex = _polylineModel.takeAt(vertexIndex)) {
        vertex->deleteLater();
    }
    // Keeps the selection on the same vertex: with vertex 3 selected, removing vertex 1 selects 2.
    // Removing the selected vertex itself leaves nothing selected (-1), and removing a later one
    // changes nothing.
    if (vertexIndex == _selectedVertex) {
        selectVertex(-1);
    } else if (vertexIndex < _selectedVertex) {
        selectVertex(_selectedVertex - 1);
    }
    _polylinePath.removeAt(vertexIndex);
    emit pathChanged();
}

void VyrMapPolyline::adjustVertex(int vertexIndex, const QGeoCoordinate coordinate)
{
    if (vertexIndex < 0 || vertexIndex >= _polylinePath.count()) {
        return;
    }
    _polylinePath[vertexIndex] = QVariant::fromValue(coordinate);
    emit pathChanged();
    if (auto* vertex = _polylineModel.value<VyrQGeoCoordinate*>(vertexIndex)) {
        vertex->setCoordinate(coordinate);
    }
    _markDirty();
}

void VyrMapPolyline::splitSegment(int vertexIndex)
{
    // The last vertex starts no segment, so with 3 vertices only 0 and 1 are accepted. The count
    // is signed, so an empty or one-vertex line rejects every index.
    if (vertexIndex < 0 || vertexIndex > _polylinePath.count() - 2) {
        return;
    }
    const QGeoCoordinate first  = _polylinePath[vertexIndex].value<QGeoCoordinate>();
    const QGeoCoordinate second = _polylinePath[vertexIndex + 1].value<QGeoCoordinate>();
    // Half the distance along the starting azimuth stays on the great circle. Averaging longitudes
    // would fail across the 180° meridian, where 179 and -179 average to 0.
    const QGeoCoordinate middle = first.atDistanceAndAzimuth(first.distanceTo(second) / 2.0, first.azimuthTo(second));

    _polylineModel.insert(vertexIndex + 1, _newVertex(middle));
    _polylinePath.insert(vertexIndex + 1, QVariant::fromValue(middle));
    emit pathChanged();
}

QGeoCoordinate VyrMapPolyline::vertexCoordinate(int vertex) const
{
    if (vertex < 0 || vertex >= _polylinePath.count()) {
        qWarning() << "VyrMapPolyline::vertexCoordinate bad vertex requested";
        return QGeoCoordinate();
    }
    return _polylinePath[vertex].value<QGeoCoordinate>();
}

QList<QGeoCoordinate> VyrMapPolyline::coordinateList() const
{
    QList<QGeoCoordinate> coordinates;
    for (const QVariant& varCoord : _polylinePath) {
        coordinates.append(varCoord.value<QGeoCoordinate>());
    }
    return coordinates;
}

void VyrMapPolyline::selectVertex(int index)
{
    if (index == _selectedVertex) {
        return;
    }
    // -1 is a legal request and means no selection. Any other index outside the path is logged and
    // then treated as -1.
    if (index < -1 || index >= count()) {
        qCWarning(ParameterManagerLog).noquote()
            << tr("VyrMapPolyline: Selected vertex index (%1) is out of bounds! Polyline vertices indexes range is [%2..%3].")
                   .arg(index).arg(0).arg(count() - 1);
        index = -1;
    }
    _selectedVertex = index;
    emit selectedVertexChanged(_selectedVertex);
}

double VyrMapPolyline::length() const
{
    double total = 0;
    // With fewer than two vertices the loop body does not run and the length is 0.
    for (int i = 0; i + 1 < _polylinePath.count(); i++) {
        total += _polylinePath[i].value<QGeoCoordinate>().distanceTo(_polylinePath[i + 1].value<QGeoCoordinate>());
    }
    return total;
}

// The line shifted sideways by distance (positive to the left of the direction of travel), in a
// local plane about the first vertex. Repeated vertices are dropped first: a segment of no length
// has no direction and would pull the offset back onto the centre line. Where two segments meet
// at a sharp angle the mitre corner (the meeting point of the two offset segments) lies far out;
// beyond kMitreLimit times the distance the corner is cut off (bevelled) by the two offset ends
// at that vertex, each exactly the distance away, so no offset point lies farther from the line
// than kMitreLimit times the distance. Fewer than two distinct vertices give no line.
QList<QGeoCoordinate> VyrMapPolyline::offsetCoordinates(double distance) const
{
    QList<QGeoCoordinate> result;
    if (_polylinePath.count() < 2) {
        return result;
    }

    constexpr double kSameVertexMeters = 1e-3;
    const QGeoCoordinate origin = _polylinePath[0].value<QGeoCoordinate>();
    QList<QPointF> points;
    for (const QVariant& varCoord : _polylinePath) {
        double north = 0, east = 0, down = 0;
        geoToNed(varCoord.value<QGeoCoordinate>(), origin, &north, &east, &down);
        const QPointF point(east, north);
        if (!points.isEmpty()) {
            // Measured from the last kept point, not from the previous vertex, so a run of tiny
            // steps is dropped only until it has moved 1 mm away. This also keeps the segment
            // length used as a divisor below from being zero.
            const QPointF step = point - points.last();
            if (std::hypot(step.x(), step.y()) < kSameVertexMeters) {
                continue;
            }
        }
        points.append(point);
    }
    const int n = points.count();
    if (n < 2) {
        return result;
    }

    // Offset segments as start and end points with their unit direction.
    QList<QPointF> starts, ends, directions;
    for (int i = 0; i + 1 < n; i++) {
        const QPointF segment = points[i + 1] - points[i];
        const double  len     = std::hypot(segment.x(), segment.y());
        const QPointF unit    = segment / len;
        // The direction turned 90° to the left: travelling north, (0, 1), gives (-1, 0), so a
        // distance of 10 moves the segment 10 m west and -10 moves it 10 m east.
        const QPointF normal(-unit.y(), unit.x());
        starts.append(points[i] + distance * normal);
        ends.append(points[i + 1] + distance * normal);
        directions.append(unit);
    }

    // The mitre corner lies distance / cos(turn / 2) from the vertex. With a limit of 2, turns up
    // to 120° keep their corner and sharper ones are bevelled; a 90° turn at 10 m reaches about
    // 14.1 m, within the 20 m allowed.
    const double   mitreLimit = kMitreLimit * std::fabs(distance);
    QList<QPointF> offsetPoints;
    offsetPoints.append(starts.first());
    for (int j = 1; j + 1 < n; j++) {
        const QPointF& u     = directions[j - 1];
        const QPointF& v     = directions[j];
        const double   cross = u.x() * v.y() - u.y() * v.x();
        const double   dot   = u.x() * v.x() + u.y() * v.y();
        // A near-zero cross product means parallel segments, either straight on (dot > 0) or
        // folded back (dot < 0). Neither has a single meeting point, and dividing by cross would
        // blow up, so both are kept out of the mitre calculation.
        if (std::fabs(cross) < 1e-12 && dot > 0) {
            // Straight on: the next segment's start is the corner.
            offsetPoints.append(starts[j]);
            continue;
        }
        if (std::fabs(cross) >= 1e-12) {
            const QPointF d       = starts[j] - starts[j - 1];
            // Solves starts[j - 1] + t * u = starts[j] + s * v for t by taking the cross product
            // with v. Going 100 m north and then east with distance 10: d = (10, 110), cross = -1,
            // t = 110, so the corner is (-10, 110).
            const double  t       = (d.x() * v.y() - d.y() * v.x()) / cross;
            const QPointF mitre   = starts[j - 1] + t * u;
            const QPointF fromTip = mitre - points[j];
            if (std::hypot(fromTip.x(), fromTip.y()) <= mitreLimit) {
                offsetPoints.append(mitre);
                continue;
            }
        }
        // Too sharp (a hairpin folds straight back): bevel the corner.
        offsetPoints.append(ends[j - 1]);
        // Together with the previous segment's end this puts two points at the vertex, so the
        // result can have more points than the line has distinct vertices. Don't match the two by
        // index.
        offsetPoints.append(starts[j]);
    }
    offsetPoints.append(ends.last());

    for (const QPointF& point : qAsConst(offsetPoints)) {
        QGeoCoordinate coordinate;
        // x holds east and y holds north, so they are swapped here to fit the north, east, down
        // argument order.
        nedToGeo(point.y(), point.x(), 0, origin, &coordinate);
        result.append(coordinate);
    }
    return result;
}

bool VyrMapPolyline::loadKMLFile(const QString& kmlFile)
{
    const bool ownReset = !_resetActive;
    if (ownReset) {
        beginReset();
    }
    QString               errorString;
    QList<QGeoCoordinate> coordinates;
    // The file is read before anything is cleared, so a failed load keeps the existing vertices.
    const bool            loaded = KMLHelper::loadPolyline(kmlFile, coordinates, errorString);
    if (loaded) {
        clear();
        // _resetActive is set by now, so appendVertices joins this bracket instead of closing it
        // early.
        appendVertices(coordinates);
    }
    if (ownReset) {
        endReset();
    }
    // Reported only after the bracket is closed, so the model is not left in the middle of a reset
    // while the message is shown.
    if (!loaded) {
        VehicleUserFeedback::instance()->showAppMessage(errorString);
    }
    return loaded;
}

void VyrMapPolyline::saveToJson(QJsonObject& json)
{
    VyrMapPathJson::savePath(json, kPolylineKey, _polylinePath);
    setDirty(false);
}

bool VyrMapPolyline::loadFromJson(const QJsonObject& json, QString& errorString)
{
    errorString.clear();
    // Clears before parsing, unlike loadKMLFile: when loading fails the old vertices are gone and
    // the line stays empty and dirty.
    clear();

    QVariantList coordinates;
    if (!VyrMapPathJson::loadPath(json, kPolylineKey, coordinates, errorString)) {
        return false;
    }

    QList<QObject*> objects;
    for (const QVariant& coordinate : qAsConst(coordinates)) {
        objects.append(_newVertex(coordinate.value<QGeoCoordinate>()));
        _polylinePath.append(coordinate);
    }
    if (!objects.isEmpty()) {
        _polylineModel.insert(_polylineModel.count(), objects);
    }
    // clear() marked the line dirty, so the flag is reset once the vertices are in. Doing this
    // before the insert could let the model's dirty signal set it again.
    setDirty(false);
    emit pathChanged();
    return true;
}

void VyrMapPolyline::setDirty(bool dirty)
{
    if (!dirty) {
        // Clears the flags of the vertex objects too.
        _polylineModel.setDirty(false);
    }
    if (dirty != _dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}

void VyrMapPolyline::setInteractive(bool interactive)
{
    if (interactive != _interactive) {
        _interactive = interactive;
        emit interactiveChanged(interactive);
    }
}

void VyrMapPolyline::setTraceMode(bool traceMode)
{
    if (traceMode != _traceMode) {
        _traceMode = traceMode;
        emit traceModeChanged(traceMode);
    }
}

void VyrMapPolyline::_polylineModelCountChanged(int count)
{
    emit countChanged(count);
}

void VyrMapPolyline::_polylineModelDirtyChanged(bool dirty)
{
    // Only the change to dirty is passed on. A model turning clean does not make the line clean,
    // since edits such as clear() mark the line directly; setDirty(false) is what resets both.
    if (dirty) {
        _markDirty();
    }
}
