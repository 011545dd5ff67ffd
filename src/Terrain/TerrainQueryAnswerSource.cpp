/*
 * Hands the caller an answer object at once and leaves the lookup to a query object created for
 * that request. The query's signal is queued to the answer, so the caller has time to connect
 * before delivery. An empty coordinate list skips the query and is answered by a zero timer.
 */
#include "TerrainQueryAnswerSource.h"

#include "TerrainQuery.h"

#include <QTimer>

TerrainCoordinateAnswer* TerrainQueryAnswerSource::requestCoordinateHeights(const QList<QGeoCoordinate>& coordinates)
{
    auto* answer = new TerrainCoordinateAnswer();
    if (coordinates.isEmpty()) {
        // Nothing to look up; the batch would never answer an empty request.
        QTimer::singleShot(0, answer, [answer]() { answer->deliver(true, QList<double>()); });
        return answer;
    }
    auto* query = new TerrainAtCoordinateQuery(true);
    // The answer is the context object: if it is deleted before delivery, Qt drops the pending
    // call and the lambda never runs on a dangling pointer.
    QObject::connect(query, &TerrainAtCoordinateQuery::terrainDataReceived, answer,
            [answer](bool success, QList<double> heights) { answer->deliver(success, heights); }, Qt::QueuedConnection);
    query->requestData(coordinates);
    return answer;
}

TerrainPathAnswer* TerrainQueryAnswerSource::requestPathHeights(const QGeoCoordinate& fromCoord, const QGeoCoordinate& toCoord)
{
    auto* answer = new TerrainPathAnswer();
    auto* query  = new TerrainPathQuery(true);
    // Queued: with the tiles in memory the query answers inside requestData.
    QObject::connect(query, &TerrainPathQuery::terrainDataReceived, answer,
                     [answer](bool success, const TerrainPathQuery::PathHeightInfo_t& info) {
                         TerrainPathHeights pathHeights;
                         pathHeights.distanceBetween      = info.distanceBetween;
                         pathHeights.finalDistanceBetween = info.finalDistanceBetween;
                         pathHeights.heights              = info.heights;
                         answer->deliver(success, pathHeights);
                     }, Qt::QueuedConnection);
    query->requestData(fromCoord, toCoord);
    return answer;
}

void TerrainQueryAnswerSource::install()
{
    // Built on the first call and kept until exit, so the raw address stays valid while the
    // program runs.
    static TerrainQueryAnswerSource source;
    TerrainAnswerSource::setInstance(&source);
}
