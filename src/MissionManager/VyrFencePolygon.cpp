/*
 * Extends the map polygon with an inclusion flag that is saved, loaded, copied and tracked as a
 * change along with the vertices. The base class does the vertex work, while this class checks the
 * fence header before a load and the vertex count after it.
 */
#include "VyrFencePolygon.h"

#include "VyrFenceJson.h"

const char* VyrFencePolygon::jsonInclusionKey = "inclusion";

VyrFencePolygon::VyrFencePolygon(bool inclusion, QObject* parent)
    : VyrMapPolygon(parent)
    , _inclusion(inclusion)
{
    _init();
}

VyrFencePolygon::VyrFencePolygon(const VyrFencePolygon& other, QObject* parent)
    : VyrMapPolygon(parent)
    , _inclusion(other._inclusion)
{
    VyrMapPolygon::operator=(other);
    _init();
}

const VyrFencePolygon& VyrFencePolygon::operator=(const VyrFencePolygon& other)
{
    VyrMapPolygon::operator=(other);
    setInclusion(other._inclusion);
    return *this;
}

void VyrFencePolygon::_init()
{
    // inclusionChanged carries a bool, so linking it straight to setDirty would pass the flag on,
    // and a switch to exclusion would mark the polygon clean. The slot without arguments passes
    // true for both directions.
    connect(this, &VyrFencePolygon::inclusionChanged, this, &VyrFencePolygon::_setDirty);
}

void VyrFencePolygon::_setDirty()
{
    setDirty(true);
}

void VyrFencePolygon::setInclusion(bool inclusion)
{
    if (inclusion != _inclusion) {
        _inclusion = inclusion;
        emit inclusionChanged(inclusion);
    }
}

void VyrFencePolygon::saveToJson(QJsonObject& json)
{
    VyrFenceJson::saveHeader(json, jsonInclusionKey, _jsonCurrentVersion, _inclusion);
    VyrMapPolygon::saveToJson(json);
}

bool VyrFencePolygon::loadFromJson(const QJsonObject& json, QString& errorString)
{
    errorString.clear();

    // The header is checked first because the base load empties the polygon at once: a wrong
    // version keeps the old vertices, a bad vertex list does not.
    if (!VyrFenceJson::checkHeader(json, jsonInclusionKey, _jsonCurrentVersion,
                                   tr("GeoFence Polygon only supports version %1").arg(_jsonCurrentVersion),
                                   errorString)) {
        return false;
    }

    if (!VyrMapPolygon::loadFromJson(json, errorString)) {
        return false;
    }
    // Fewer vertices fence nothing: the vehicle would refuse it or fly without it.
    if (count() < 3) {
        errorString = tr("GeoFence polygon needs at least 3 vertices; it has %1").arg(count());
        clear();
        return false;
    }
    setInclusion(json[QLatin1String(jsonInclusionKey)].toBool());
    return true;
}
