#include "TerrainAnswerSource.h"

#include <QMetaType>
#include <QTimer>

namespace {

UnavailableTerrainAnswerSource  unavailableSource;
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
    return installedSource ? installedSource : &unavailableSource;
}

void TerrainAnswerSource::setInstance(TerrainAnswerSource* source)
{
    installedSource = source;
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
