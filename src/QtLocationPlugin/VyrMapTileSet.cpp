#include "VyrMapTileSet.h"

#include "VyrMapEngine.h"
#include "VyrMapTasks.h"

#include <QLocale>

VyrCachedTileSet::VyrCachedTileSet(const QString& name)
    : _name(name)
{
}

QString VyrCachedTileSet::totalTileCountStr() const
{
    return QLocale().toString(_totalTileCount);
}

QString VyrCachedTileSet::totalTilesSizeStr() const
{
    return VyrMapEngine::formatByteSize(_totalTileSize);
}

QString VyrCachedTileSet::uniqueTileCountStr() const
{
    return QLocale().toString(_uniqueTileCount);
}

QString VyrCachedTileSet::uniqueTileSizeStr() const
{
    return VyrMapEngine::formatByteSize(_uniqueTileSize);
}

QString VyrCachedTileSet::savedTileCountStr() const
{
    return QLocale().toString(_savedTileCount);
}

QString VyrCachedTileSet::savedTileSizeStr() const
{
    return VyrMapEngine::formatByteSize(_savedTileSize);
}

QString VyrCachedTileSet::errorCountStr() const
{
    return QLocale().toString(_errorCount);
}

QString VyrCachedTileSet::downloadStatus() const
{
    if (_defaultSet) {
        return totalTilesSizeStr();
    }
    if (_savedTileCount < _totalTileCount) {
        return savedTileSizeStr() + QStringLiteral(" / ") + totalTilesSizeStr();
    }
    return savedTileSizeStr();
}

bool VyrCachedTileSet::complete() const
{
    return _defaultSet || _savedTileCount >= _totalTileCount;
}

void VyrCachedTileSet::setSelected(bool selected)
{
    _selected = selected;
    emit selectedChanged();
}

VyrCreateTileSetTask::~VyrCreateTileSetTask()
{
    if (!_saved) {
        delete _tileSet;
    }
}
