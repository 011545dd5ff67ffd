#pragma once

#include <QLoggingCategory>
#include "MissionController.h"

#include <QQuickItem>
#include <QSGGeometry>
#include <QVector>

class ComplexMissionItem;
class FlightPathSegment;
class QmlObjectListModel;
class QSGGeometryNode;

Q_DECLARE_LOGGING_CATEGORY(TerrainProfileLog)

/// The vertical profile of the planned mission: distance flown from the start along the
/// horizontal axis, height above mean sea level along the vertical one. Draws the terrain under
/// the flight path (green), legs whose terrain is not known (yellow, along the bottom edge), the
/// planned flight altitude (orange) and legs that hit the terrain (red), and publishes the scale
/// it used so that the surrounding QML can place markers and axis labels.
class TerrainProfile : public QQuickItem
{
    Q_OBJECT

public:
    explicit TerrainProfile(QQuickItem* parent = nullptr);

    Q_PROPERTY(double               visibleWidth        READ visibleWidth           WRITE setVisibleWidth       NOTIFY visibleWidthChanged)
    Q_PROPERTY(MissionController*   missionController   READ missionController      WRITE setMissionController  NOTIFY missionControllerChanged)
    Q_PROPERTY(double               pixelsPerMeter      MEMBER _pixelsPerMeter      NOTIFY pixelsPerMeterChanged)
    Q_PROPERTY(double               minAMSLAlt          MEMBER _minAMSLAlt          NOTIFY minAMSLAltChanged)
    Q_PROPERTY(double               maxAMSLAlt          MEMBER _maxAMSLAlt          NOTIFY maxAMSLAltChanged)

    MissionController* missionController() const { return _missionController; }
    void setMissionController(MissionController* missionController);

    double visibleWidth() const     { return _visibleWidth; }
    /// Stores a changed width (a NaN always counts as a change) and emits visibleWidthChanged.
    void   setVisibleWidth(double visibleWidth);
    double pixelsPerMeter() const   { return _pixelsPerMeter; }
    double minAMSLAlt() const       { return _minAMSLAlt; }
    double maxAMSLAlt() const       { return _maxAMSLAlt; }

    /// Computes the scales and every vertex of the profile on the GUI thread, publishes the
    /// scales and the width, and asks for a redraw.
    void updatePolish() override;
    /// The redraw; runs on the render thread while the GUI thread waits. Only copies the
    /// vertices computed by the last polish into the nodes.
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* updatePaintNodeData) override;

    /// Children of the root node, in drawing order.
    enum ProfileNode { TerrainNode = 0, MissingTerrainNode, FlightProfileNode, TerrainCollisionNode, ProfileNodeCount };

signals:
    void visibleWidthChanged        ();
    void missionControllerChanged   ();
    void pixelsPerMeterChanged      ();
    void minAMSLAltChanged          ();
    void maxAMSLAltChanged          ();
    void _updateSignal              ();

private slots:
    void _newVisualItems();

private:
    /// The mission's segments in drawing order, each with the distance flown before it.
    struct DrawnSegment {
        const FlightPathSegment*    segment;
        double                      startDistance;
    };
    QList<DrawnSegment> _segments() const;

    double _yFor(double amslAlt, double range) const;

    /// Vertices of the four nodes, computed by the polish.
    QVector<QSGGeometry::Point2D> _vertices[ProfileNodeCount];

    double              _visibleWidth       = 0;
    MissionController*  _missionController  = nullptr;
    double              _pixelsPerMeter     = 0;
    double              _minAMSLAlt         = 0;
    double              _maxAMSLAlt         = 0;
    QmlObjectListModel* _visualItems        = nullptr;
    int                 _redrawCounter      = 0;
};
