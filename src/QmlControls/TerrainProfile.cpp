/*
 * Turns the segments of a mission into four coloured sets of lines in the Qt Quick scene graph. A
 * change of height, visible width or mission data schedules a polish, in which updatePolish
 * collects the segments, fits the altitude range to the item, and stores pixel vertices in
 * _vertices. The update it requests then leads to updatePaintNode, which copies those arrays into
 * the nodes and reads no mission object. The arrays and the child nodes are matched by ProfileNode
 * index alone, so both must keep that order.
 */
#include "TerrainProfile.h"

#include "ComplexMissionItem.h"
#include "FlightPathSegment.h"
#include "MissionController.h"
#include "QmlObjectListModel.h"
#include "VisualMissionItem.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"

#include <QMetaMethod>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>

#include <algorithm>
#include <cmath>

VYR_LOGGING_CATEGORY(TerrainProfileLog, "TerrainProfileLog")

namespace {

/// A flight-profile line is drawn when both altitudes are numbers; a terrain-frame leg also
/// needs its terrain heights, since it follows them.
bool drawsFlightProfile(const FlightPathSegment* segment)
{
    if (std::isnan(segment->coord1AMSLAlt()) || std::isnan(segment->coord2AMSLAlt())) {
        return false;
    }
    // The test for an empty list also protects updatePolish, which reads heights[0] of a
    // terrain-frame leg with no check of its own.
    return segment->segmentType() != FlightPathSegment::SegmentTypeTerrainFrame ||
           !segment->amslTerrainHeights().isEmpty();
}

// Counts line pieces so that updatePolish can reserve two vertices for each. A terrain-frame leg
// with 5 heights gives 4 pieces and 8 vertices, one with a single height gives none, and other
// legs give one piece. The cases mirror the drawing loop and should change together with it.
int flightProfileLines(const FlightPathSegment* segment)
{
    if (!drawsFlightProfile(segment)) {
        return 0;
    }
    if (segment->segmentType() == FlightPathSegment::SegmentTypeTerrainFrame) {
        return qMax(0, segment->amslTerrainHeights().count() - 1);
    }
    return 1;
}

/// Distance of sample index along its segment: every step is distanceBetween except the last.
double sampleDistance(const FlightPathSegment* segment, int index, int count)
{
    // Tested before the last-sample case because a lone sample is both first and last; the formula
    // below would put it at finalDistanceBetween minus distanceBetween instead of 0.
    if (index == 0) {
        return 0;
    }
    // With 4 samples, a step of 30 and a final step of 12, the samples lie at 0, 30, 60 and 2 * 30
    // + 12 = 72.
    if (index == count - 1) {
        return (index - 1) * segment->distanceBetween() + segment->finalDistanceBetween();
    }
    return index * segment->distanceBetween();
}

// Builds a node with no vertices yet; updatePaintNode allocates them on each redraw. The drawing
// mode decides how vertices are read: a strip joins each one to the previous, while DrawLines
// takes them in separate pairs.
QSGGeometryNode* newLineNode(const QColor& color, unsigned int drawingMode)
{
    auto* node     = new QSGGeometryNode;
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
    geometry->setDrawingMode(drawingMode);
    geometry->setLineWidth(2);
    auto* material = new QSGFlatColorMaterial;
    material->setColor(color);
    node->setGeometry(geometry);
    // The ownership flags make the node delete its geometry and material when it is destroyed.
    // Without them both would leak, since nothing else keeps a pointer to them. The second setFlag
    // call adds to the first and does not replace it.
    node->setFlag(QSGNode::OwnsGeometry);
    node->setMaterial(material);
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}

} // namespace

TerrainProfile::TerrainProfile(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag Qt Quick never calls updatePaintNode for the item.
    setFlag(QQuickItem::ItemHasContents, true);

    // A redraw starts with a polish on the GUI thread, which computes what is drawn.
    connect(this, &QQuickItem::heightChanged, this, &QQuickItem::polish);
    // polish only schedules updatePolish, so several changes before the next frame still cost one
    // computation.
    connect(this, &TerrainProfile::visibleWidthChanged, this, &QQuickItem::polish);
    // Bursts of recalculation requests collapse into one redraw.
    connect(this, &TerrainProfile::_updateSignal, this, &QQuickItem::polish, Qt::QueuedConnection);
    // Without an application object the signal is simply not registered for compression; the
    // queued connection above still works.
    if (VyrApplication* app = VyrApplication::instance()) {
        app->registerCompressedSignal(QMetaMethod::fromSignal(&TerrainProfile::_updateSignal));
    }
}

void TerrainProfile::setMissionController(MissionController* missionController)
{
    // Also prevents a second set of connections to the same controller, which would run each slot
    // twice per signal.
    if (missionController == _missionController) {
        return;
    }
    _missionController = missionController;
    // A null controller gives a null list, for which _segments returns nothing and the profile is
    // empty.
    _visualItems       = missionController ? missionController->visualItems() : nullptr;
    emit missionControllerChanged();

    if (missionController) {
        connect(missionController, &MissionController::visualItemsChanged, this, &TerrainProfile::_newVisualItems);
        connect(this, &TerrainProfile::visibleWidthChanged, this, &TerrainProfile::_updateSignal, Qt::QueuedConnection);
        // Forwards one signal to another: a recalculation request becomes _updateSignal, whose own
        // queued connection schedules the polish.
        connect(missionController, &MissionController::recalcTerrainProfile, this, &TerrainProfile::_updateSignal,
                Qt::QueuedConnection);
    }
}

void TerrainProfile::setVisibleWidth(double visibleWidth)
{
    if (visibleWidth != _visibleWidth || std::isnan(visibleWidth)) {
        _visibleWidth = visibleWidth;
        emit visibleWidthChanged();
    }
}

void TerrainProfile::_newVisualItems()
{
    // The list pointer is a cached copy, so it is fetched again whenever the controller announces
    // new items.
    _visualItems = _missionController ? _missionController->visualItems() : nullptr;
    emit _updateSignal();
}

// Walks the items in mission order with a running distance. A complex item with legs of 100 and 50
// followed by a simple leg of 80 gives start distances 0, 100 and 150.
QList<TerrainProfile::DrawnSegment> TerrainProfile::_segments() const
{
    QList<DrawnSegment> segments;
    if (!_visualItems) {
        return segments;
    }
    double distance = 0;
    for (int i = 0; i < _visualItems->count(); i++) {
        auto* visualItem = _visualItems->value<VisualMissionItem*>(i);
        if (!visualItem) {
            continue;
        }
        if (auto* complexItem = qobject_cast<ComplexMissionItem*>(visualItem)) {
            QmlObjectListModel* complexSegments = complexItem->flightPathSegments();
            // A complex item without segments still advances the distance, leaving a gap on the
            // axis so that later legs keep their true position.
            if (complexSegments->count() == 0) {
                distance += complexItem->complexDistance();
            }
            for (int j = 0; j < complexSegments->count(); j++) {
                if (auto* segment = complexSegments->value<FlightPathSegment*>(j)) {
                    segments.append({ segment, distance });
                    distance += segment->totalDistance();
                }
            }
        }
        // Checked for complex items too: such a segment follows the item's own legs. A null
        // pointer adds neither a segment nor distance.
        if (const FlightPathSegment* segment = visualItem->simpleFlightPathSegment) {
            segments.append({ segment, distance });
            distance += segment->totalDistance();
        }
    }
    return segments;
}

// Item coordinates grow downwards, so the lowest altitude lands on height() and the highest on 0.
// With a height of 200, a minimum of 100 and a range of 400, altitude 200 gives 200 - 100 / 400 *
// 200 = 150. The range must not be zero; updatePolish converts points only when it is positive.
double TerrainProfile::_yFor(double amslAlt, double range) const
{
    return height() - (amslAlt - _minAMSLAlt) / range * height();
}

void TerrainProfile::updatePolish()
{
    const QList<DrawnSegment> segments = _segments();

    int    cFlightProfileSegments    = 0;
    int    cTerrainProfilePoints     = 0;
    int    cMissingTerrainSegments   = 0;
    int    cTerrainCollisionSegments = 0;
    // NaN stands for no height so far. std::fmin and std::fmax return the other operand when one
    // is NaN, so the first real height replaces it, and without any heights it remains.
    double minTerrainHeight          = qQNaN();
    double maxTerrainHeight          = qQNaN();
    for (const DrawnSegment& drawn : segments) {
        const FlightPathSegment* segment = drawn.segment;
        const QVariantList       heights = segment->amslTerrainHeights();
        cFlightProfileSegments += flightProfileLines(segment);
        cTerrainProfilePoints  += heights.count();
        if (heights.isEmpty()) {
            cMissingTerrainSegments++;
        }
        if (segment->terrainCollision()) {
            cTerrainCollisionSegments++;
        }
        for (const QVariant& height : heights) {
            minTerrainHeight = std::fmin(minTerrainHeight, height.toDouble());
            maxTerrainHeight = std::fmax(maxTerrainHeight, height.toDouble());
        }
    }

    const double controllerMin = _missionController ? _missionController->minAMSLAltitude() : qQNaN();
    const double controllerMax = _missionController ? _missionController->maxAMSLAltitude() : qQNaN();
    // Takes the wider of the controller's limits and the terrain's. If one side is NaN the other
    // counts alone; if both are, the range becomes NaN and nothing is drawn.
    _minAMSLAlt = std::fmin(controllerMin, minTerrainHeight);
    _maxAMSLAlt = std::fmax(controllerMax, maxTerrainHeight);
    const double margin = (_maxAMSLAlt - _minAMSLAlt) * 0.1;
    _maxAMSLAlt += margin;
    // Keeps the margin from pushing a positive minimum below sea level. Limits 100 and 300 have a
    // margin of 20 and become 80 and 320; limits 10 and 210 become 0 and 230. A minimum at or
    // below zero gets no margin.
    if (_minAMSLAlt > 0) {
        _minAMSLAlt = std::fmax(_minAMSLAlt - margin, 0.0);
    }
    const double range = _maxAMSLAlt - _minAMSLAlt;

    qCDebug(TerrainProfileLog) << "missionController min/max" << controllerMin << controllerMax;
    // qCDebug evaluates its arguments only when the category is enabled, so _redrawCounter counts
    // logged polishes, not all of them.
    qCDebug(TerrainProfileLog) << QStringLiteral("updatePaintNode counter:%1 cFlightProfileSegments:%2 cTerrainProfilePoints:%3 "
                                                 "cMissingTerrainSegments:%4 cTerrainCollisionSegments:%5 _minAMSLAlt:%6 "
                                                 "_maxAMSLAlt:%7 maxTerrainHeight:%8")
                                      .arg(_redrawCounter++).arg(cFlightProfileSegments).arg(cTerrainProfilePoints)
                                      .arg(cMissingTerrainSegments).arg(cTerrainCollisionSegments).arg(_minAMSLAlt)
                                      .arg(_maxAMSLAlt).arg(maxTerrainHeight);

    const double missionDistance = _missionController ? _missionController->missionDistance() : 0;
    // A width of 800 over 2000 metres gives 0.4 pixels per metre. A zero distance gives infinity,
    // or NaN if the width is zero too, and the finite check below rejects both.
    _pixelsPerMeter = _visibleWidth / missionDistance;

    // Without a mission length or a height range there is no scale: nothing is drawn.
    const bool drawable = std::isfinite(_pixelsPerMeter) && std::isfinite(range) && range > 0;
    const QList<DrawnSegment> drawnSegments = drawable ? segments : QList<DrawnSegment>();
    if (!drawable) {
        cFlightProfileSegments = cTerrainProfilePoints = cMissingTerrainSegments = cTerrainCollisionSegments = 0;
    }

    // Done even when nothing can be drawn, so that an earlier profile disappears from the screen.
    for (QVector<QSGGeometry::Point2D>& vertices : _vertices) {
        vertices.clear();
    }
    QVector<QSGGeometry::Point2D>& terrainVertices   = _vertices[TerrainNode];
    QVector<QSGGeometry::Point2D>& missingVertices   = _vertices[MissingTerrainNode];
    QVector<QSGGeometry::Point2D>& flightVertices    = _vertices[FlightProfileNode];
    QVector<QSGGeometry::Point2D>& collisionVertices = _vertices[TerrainCollisionNode];
    terrainVertices.reserve(cTerrainProfilePoints);
    missingVertices.reserve(2 * cMissingTerrainSegments);
    flightVertices.reserve(2 * cFlightProfileSegments);
    collisionVertices.reserve(2 * cTerrainCollisionSegments);

    // Computes in double and narrows to float only at the end, as scene graph vertices are floats.
    const auto point = [this, range](double distance, double amslAlt) {
        QSGGeometry::Point2D p;
        p.set(static_cast<float>(distance * _pixelsPerMeter), static_cast<float>(_yFor(amslAlt, range)));
        return p;
    };

    for (const DrawnSegment& drawn : drawnSegments) {
        const FlightPathSegment* segment = drawn.segment;
        const QVariantList       heights = segment->amslTerrainHeights();
        const double             d0      = drawn.startDistance;
        const double             d1      = d0 + segment->totalDistance();

        if (drawsFlightProfile(segment)) {
            if (segment->segmentType() == FlightPathSegment::SegmentTypeTerrainFrame) {
                // The flight keeps the height above terrain it has at the start of the leg.
                const double heightAboveTerrain = segment->coord1AMSLAlt() - heights[0].toDouble();
                // With a start altitude of 150 and heights 100, 120 and 90, the leg stays 50 above
                // terrain and is drawn as the pairs 150 to 170 and 170 to 140. Inner points are
                // added twice because DrawLines does not join one pair to the next.
                for (int i = 0; i < heights.count() - 1; i++) {
                    flightVertices.append(point(d0 + sampleDistance(segment, i, heights.count()),
                                                heightAboveTerrain + heights[i].toDouble()));
                    flightVertices.append(point(d0 + sampleDistance(segment, i + 1, heights.count()),
                                                heightAboveTerrain + heights[i + 1].toDouble()));
                }
            } else {
                flightVertices.append(point(d0, segment->coord1AMSLAlt()));
                flightVertices.append(point(d1, segment->coord2AMSLAlt()));
            }
        }

        // All legs feed a single strip, so the last sample of one leg is joined to the first of
        // the next, and a leg without heights is bridged by a straight line.
        for (int i = 0; i < heights.count(); i++) {
            terrainVertices.append(point(d0 + sampleDistance(segment, i, heights.count()), heights[i].toDouble()));
        }

        if (heights.isEmpty()) {
            QSGGeometry::Point2D from, to;
            from.set(static_cast<float>(d0 * _pixelsPerMeter), static_cast<float>(height()));
            to.set(static_cast<float>(d1 * _pixelsPerMeter), static_cast<float>(height()));
            missingVertices.append(from);
            missingVertices.append(to);
        }

        if (segment->terrainCollision()) {
            // Uses the two end altitudes even for a terrain-frame leg, so the red line is straight
            // while the flight line follows the ground.
            collisionVertices.append(point(d0, segment->coord1AMSLAlt()));
            collisionVertices.append(point(d1, segment->coord2AMSLAlt()));
        }
    }

    // Only heightChanged and visibleWidthChanged are connected to polish, so changing the width
    // here does not start another round.
    setImplicitWidth(_visibleWidth);
    setWidth(implicitWidth());
    emit implicitWidthChanged();
    emit widthChanged();
    emit pixelsPerMeterChanged();
    emit minAMSLAltChanged();
    emit maxAMSLAltChanged();

    // Schedules updatePaintNode; without it the new vertices would stay in _vertices unseen.
    update();
}

QSGNode* TerrainProfile::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* /*updatePaintNodeData*/)
{
    QSGNode* rootNode = oldNode;
    if (!rootNode) {
        rootNode = new QSGNode;
        // The children are appended in ProfileNode order, which the loop below relies on for its
        // index and its cast. Later children are drawn over earlier ones, so red covers orange
        // where they coincide.
        rootNode->appendChildNode(newLineNode(QColor("green"), QSGGeometry::DrawLineStrip));
        rootNode->appendChildNode(newLineNode(QColor("yellow"), QSGGeometry::DrawLines));
        rootNode->appendChildNode(newLineNode(QColor("orange"), QSGGeometry::DrawLines));
        rootNode->appendChildNode(newLineNode(QColor("red"), QSGGeometry::DrawLines));
    }
    for (int i = 0; i < ProfileNodeCount; i++) {
        auto*                                node     = static_cast<QSGGeometryNode*>(rootNode->childAtIndex(i));
        const QVector<QSGGeometry::Point2D>& vertices = _vertices[i];
        // allocate discards the old contents, so the whole array is copied each time. An empty
        // array leaves a node that draws nothing.
        node->geometry()->allocate(vertices.count());
        std::copy(vertices.cbegin(), vertices.cend(), node->geometry()->vertexDataAsPoint2D());
        // Tells the renderer that the vertex data changed; otherwise it may go on showing the old
        // lines.
        node->markDirty(QSGNode::DirtyGeometry);
    }
    return rootNode;
}
