#pragma once

#include "KMLDocument.h"

#include <QCoreApplication>

#include <QList>

class MissionItem;
class Vehicle;

/// The KML export of a plan: the base document with the mission line and survey polygon
/// styles, a folder of item placemarks and the flight path.
class KMLPlanDocument : public KMLDocument
{
    Q_DECLARE_TR_FUNCTIONS(KMLPlanDocument)

public:
    explicit KMLPlanDocument(const QString& name);

    /// One placemark per item with a coordinate and the flight path through them, all at
    /// altitudes above mean sea level (the first item is the planned home).
    void addMission(Vehicle* vehicle, const QList<MissionItem*>& items);

    static const char* missionLineStyleName;    ///< "MissionLineStyle"
    static const char* surveyPolygonStyleName;  ///< "SurveyPolygonStyle"

    /// The palette colours the export uses, the same in every theme and colour group.
    static QColor missionTrajectoryColor();
    static QColor surveyPolygonInteriorColor();

private:
    void _addStyles();
    void _addFlightPath(QDomElement& flightPathPlacemark, const QList<QGeoCoordinate>& coordinates);
};
