/*
 * Adds the contents of a flight plan to the KML frame built by the base class. The constructor
 * appends the line and polygon styles; addMission() then walks the items once, writing a placemark
 * for each one with a coordinate and collecting the route points, and _addFlightPath() turns those
 * points into one line at the end. Altitudes are converted against the first item, so the list
 * must start with the planned home.
 */
#include "KMLPlanDocument.h"

#include "FactMetaData.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "MissionItem.h"
#include "Vehicle.h"
#include "VyrMAVLink.h"
#include "VyrPalette.h"
#include "VyrToolbox.h"

#include <QDomCDATASection>

const char* KMLPlanDocument::missionLineStyleName   = "MissionLineStyle";
const char* KMLPlanDocument::surveyPolygonStyleName = "SurveyPolygonStyle";

QColor KMLPlanDocument::missionTrajectoryColor()
{
    return VyrPalette().mapMissionTrajectory();
}

QColor KMLPlanDocument::surveyPolygonInteriorColor()
{
    return VyrPalette().surveyPolygonInterior();
}

KMLPlanDocument::KMLPlanDocument(const QString& name)
    : KMLDocument(name)
{
    // The base constructor has already created the Document element that the styles are appended
    // to.
    _addStyles();
}

void KMLPlanDocument::_addStyles()
{
    QDomElement lineStyle = createElement(QStringLiteral("Style"));
    lineStyle.setAttribute(QStringLiteral("id"), QLatin1String(missionLineStyleName));
    QDomElement lineStyleColor = createElement(QStringLiteral("LineStyle"));
    appendTextElement(lineStyleColor, QStringLiteral("color"), colorText(missionTrajectoryColor(), 1.0));
    appendTextElement(lineStyleColor, QStringLiteral("width"), QStringLiteral("4"));
    lineStyle.appendChild(lineStyleColor);
    _rootDocumentElement.appendChild(lineStyle);

    // Opacity 0.5 becomes alpha 7f. The same string colours both the fill and the outline of the
    // polygon.
    const QString polygonColor = colorText(surveyPolygonInteriorColor(), 0.5);
    QDomElement polygonStyle = createElement(QStringLiteral("Style"));
    polygonStyle.setAttribute(QStringLiteral("id"), QLatin1String(surveyPolygonStyleName));
    QDomElement polyStyle = createElement(QStringLiteral("PolyStyle"));
    appendTextElement(polyStyle, QStringLiteral("color"), polygonColor);
    QDomElement polygonLineStyle = createElement(QStringLiteral("LineStyle"));
    appendTextElement(polygonLineStyle, QStringLiteral("color"), polygonColor);
    polygonStyle.appendChild(polyStyle);
    polygonStyle.appendChild(polygonLineStyle);
    _rootDocumentElement.appendChild(polygonStyle);
}

void KMLPlanDocument::addMission(Vehicle* vehicle, const QList<MissionItem*>& items)
{
    // An empty list has no home to measure from, and the vehicle is needed for the command
    // descriptions; in either case the document is left unchanged.
    if (items.isEmpty() || !vehicle) {
        return;
    }
    MissionCommandTree* commandTree = vehicle->toolbox() ? vehicle->toolbox()->missionCommandTree() : nullptr;
    if (!commandTree) {
        return;
    }

    QDomElement itemFolder = createElement(QStringLiteral("Folder"));
    // Appended before it is filled. QDomElement is a handle to a shared node, so placemarks added
    // to itemFolder later still land in the document, and the folder stays ahead of the flight
    // path.
    _rootDocumentElement.appendChild(itemFolder);
    appendTextElement(itemFolder, QStringLiteral("name"), tr("Items"));

    QDomElement flightPathPlacemark = createElement(QStringLiteral("Placemark"));
    _rootDocumentElement.appendChild(flightPathPlacemark);
    appendTextElement(flightPathPlacemark, QStringLiteral("styleUrl"), QStringLiteral("#%1").arg(QLatin1String(missionLineStyleName)));
    appendTextElement(flightPathPlacemark, QStringLiteral("name"), tr("Flight Path"));
    appendTextElement(flightPathPlacemark, QStringLiteral("visibility"), QStringLiteral("1"));
    // Opens the view on the first item, the planned home.
    appendLookAt(flightPathPlacemark, items.first()->coordinate());

    const MissionItem* homeItem = items.first();
    // Parameters 5, 6 and 7 are latitude, longitude and altitude. The altitude is the base for the
    // conversions in the loop.
    const QGeoCoordinate homeCoord(homeItem->param5(), homeItem->param6(), homeItem->param7());
    const bool fixedWing =
        VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType())) == VyrMAVLink::FixedWing;

    QList<QGeoCoordinate> flightPath;
    for (const MissionItem* item : items) {
        // A command without a description for this vehicle is skipped entirely: it gets no
        // placemark and adds no point to the path.
        const MissionCommandUIInfo* uiInfo = commandTree->getUIInfo(vehicle, VyrMAVLink::Generic, item->command());
        if (!uiInfo) {
            continue;
        }

        // Relative altitudes become altitudes above mean sea level.
        const double altAdjustment = item->frame() == MAV_FRAME_GLOBAL ? 0 : homeCoord.altitude();

        // A fixed wing aircraft climbs while moving forward, so it gets no vertical leg. For other
        // vehicles, with home at 100 m and a relative takeoff altitude of 50 m, this adds a point
        // over home at 150 m.
        if (uiInfo->isTakeoffCommand() && !fixedWing) {
            // Straight up from home before flying on.
            QGeoCoordinate takeoffCoord = homeCoord;
            takeoffCoord.setAltitude(item->param7() + altAdjustment);
            flightPath.append(takeoffCoord);
        }

        if (uiInfo->specifiesCoordinate()) {
            QGeoCoordinate coord = item->coordinate();
            coord.setAltitude(coord.altitude() + altAdjustment);
            // A standalone coordinate is a position the vehicle does not fly through, so it gets a
            // placemark but stays out of the line.
            if (!uiInfo->isStandaloneCoordinate()) {
                flightPath.append(coord);
            }

            QDomElement placemark = createElement(QStringLiteral("Placemark"));
            itemFolder.appendChild(placemark);
            // Plain waypoints show just their number, which keeps the map readable; item 3 is
            // labelled "3 " while other commands add their friendly name.
            const QString commandName = item->command() == MAV_CMD_NAV_WAYPOINT ? QString() : uiInfo->friendlyName();
            appendTextElement(placemark, QStringLiteral("name"), QStringLiteral("%1 %2").arg(item->sequenceNumber()).arg(commandName));
            appendTextElement(placemark, QStringLiteral("styleUrl"), QStringLiteral("#%1").arg(QLatin1String(balloonStyleName)));

            const QString unitText = FactMetaData::appSettingsHorizontalDistanceUnitsString();
            QString description = QStringLiteral("Index: %1\n").arg(item->sequenceNumber());
            description += uiInfo->friendlyName() + QLatin1Char('\n');
            description += QStringLiteral("Alt AMSL: %1 %2\n")
                               .arg(QString::number(FactMetaData::metersToAppSettingsHorizontalDistanceUnits(coord.altitude()).toDouble(), 'f', 2),
                                    unitText);
            // Taken back from the converted altitude, so it holds for both kinds of frame. With
            // home at 100 m, a relative 50 m item shows 150 above sea level and 50 relative, and
            // an absolute 180 m item shows 80 relative.
            description += QStringLiteral("Alt Rel: %1 %2\n")
                               .arg(QString::number(FactMetaData::metersToAppSettingsHorizontalDistanceUnits(coord.altitude() - homeCoord.altitude()).toDouble(), 'f', 2),
                                    unitText);
            description += QStringLiteral("Lat: %1\n").arg(QString::number(coord.latitude(), 'f', 7));
            description += QStringLiteral("Lon: %1\n").arg(QString::number(coord.longitude(), 'f', 7));
            QDomElement descriptionElement = createElement(QStringLiteral("description"));
            // CDATA keeps the line breaks and any markup characters in the friendly name as
            // literal text. The balloon style shows this description when the placemark is opened.
            descriptionElement.appendChild(createCDATASection(description));
            placemark.appendChild(descriptionElement);

            QDomElement pointElement = createElement(QStringLiteral("Point"));
            // The coordinate already holds an altitude above mean sea level, so the mode must be
            // absolute; another mode would measure the height from the ground or ignore it.
            appendTextElement(pointElement, QStringLiteral("altitudeMode"), QStringLiteral("absolute"));
            appendTextElement(pointElement, QStringLiteral("coordinates"), coordinateText(coord));
            appendTextElement(pointElement, QStringLiteral("extrude"), QStringLiteral("1"));
            placemark.appendChild(pointElement);
        }
    }

    // Written after the loop, when the points are complete. The line goes into the placemark that
    // was appended before the loop.
    _addFlightPath(flightPathPlacemark, flightPath);
}

void KMLPlanDocument::_addFlightPath(QDomElement& flightPathPlacemark, const QList<QGeoCoordinate>& coordinates)
{
    QDomElement lineString = createElement(QStringLiteral("LineString"));
    appendTextElement(lineString, QStringLiteral("extrude"), QStringLiteral("1"));
    appendTextElement(lineString, QStringLiteral("tessellate"), QStringLiteral("1"));
    appendTextElement(lineString, QStringLiteral("altitudeMode"), QStringLiteral("absolute"));
    QString coordString;
    // One tuple per line; KML accepts any whitespace between tuples. An empty list yields a
    // LineString with empty coordinates.
    for (const QGeoCoordinate& coord : coordinates) {
        coordString += coordinateText(coord) + QLatin1Char('\n');
    }
    appendTextElement(lineString, QStringLiteral("coordinates"), coordString);
    flightPathPlacemark.appendChild(lineString);
}
