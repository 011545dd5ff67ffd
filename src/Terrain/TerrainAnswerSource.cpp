#include "TerrainAnswerSource.h"

#include "TerrainQuery.h"

#include <QMetaType>
#include <QTimer>

namespace {

TerrainQueryAnswerSource        querySource;
TerrainAnswerSource*            installedSource = nullptr;

const int pathHeightsMetaTypeId = qRegisterMetaType<TerrainPathHeights>("TerrainPathHeights");

} // namespace

void TerrainCoordinateAnswer::deliver(bool success, const QList<double>& heights)
{
    emit terrainDataReceived(success, heights);
    deleteLater();
}

void TerrainPathAnswer::deliver(bool success, const TerrainPathHeights& pathHeights)
{
    emit terrainDataReceived(success, pathHeights);
    deleteLater();
}

TerrainAnswerSource* TerrainAnswerSource::instance()
{
    (void)pathHeightsMetaTypeId;
    return installedSource ? installedSource : &querySource;
}

void TerrainAnswerSource::setInstance(TerrainAnswerSource* source)
{
    installedSource = source;
}

TerrainCoordinateAnswer* TerrainQueryAnswerSource::requestCoordinateHeights(const QList<QGeoCoordinate>& coordinates)
{
    if (coordinates.isEmpty()) {
        // The query never answers an empty request.
        return UnavailableTerrainAnswerSource().requestCoordinateHeights(coordinates);
    }
    auto* answer = new TerrainCoordinateAnswer();
    auto* query = new TerrainAtCoordinateQuery(true /* autoDelete */);
    // An answer object that is gone (its requester lost interest) takes the connection with it.
    QObject::connect(query, &TerrainAtCoordinateQuery::terrainDataReceived, answer,
                     [answer](bool success, QList<double> heights) { answer->deliver(success, heights); });
    query->requestData(coordinates);
    return answer;
}

TerrainPathAnswer* TerrainQueryAnswerSource::requestPathHeights(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord)
{
    auto* answer = new TerrainPathAnswer();
    auto* query = new TerrainPathQuery(true /* autoDelete */);
    QObject::connect(query, &TerrainPathQuery::terrainDataReceived, answer,
                     [answer](bool success, const TerrainPathQuery::PathHeightInfo_t& info) {
                         TerrainPathHeights pathHeights;
                         pathHeights.distanceBetween      = info.distanceBetween;
                         pathHeights.finalDistanceBetween = info.finalDistanceBetween;
                         pathHeights.heights              = info.heights;
                         answer->deliver(success, pathHeights);
                     });
    query->requestData(fromCoord, toCoord);
    return answer;
}

TerrainCoordinateAnswer* UnavailableTerrainAnswerSource::requestCoordinateHeights(const QList<QGeoCoordinate>& /*coordinates*/)
{
    auto* answer = new TerrainCoordinateAnswer();
    QTimer::singleShot(0, answer, [answer]() { answer->deliver(false, QList<double>()); });
    return answer;
}

TerrainPathAnswer* UnavailableTerrainAnswerSource::requestPathHeights(const QGeoCoordinate& /*fromCoord*/, const QGeoCoordinate& /*toCoord*/)
{
    auto* answer = new TerrainPathAnswer();
    QTimer::singleShot(0, answer, [answer]() { answer->deliver(false, TerrainPathHeights()); });
    return answer;
}
