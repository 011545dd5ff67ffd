/*
 * Registers the two terrain block counters, starting them at zero, and announces changes of the
 * data-unavailable flag.
 */
#include "TerrainFactGroup.h"

TerrainFactGroup::TerrainFactGroup(QObject* parent)
    : FactGroup(1000, QStringLiteral(":/json/Vehicle/TerrainFactGroup.json"), parent)
{
    _addFact(&_blocksPendingFact, _blocksPendingFact.name());
    _addFact(&_blocksLoadedFact,  _blocksLoadedFact.name());
    _blocksPendingFact.setRawValue(0.0);
    _blocksLoadedFact.setRawValue(0.0);
}

void TerrainFactGroup::setDataUnavailable(bool unavailable)
{
    // Repeated calls with the same value emit nothing; the flag is stored before the signal, so
    // slots read the new value.
    if (_dataUnavailable != unavailable) {
        _dataUnavailable = unavailable;
        emit dataUnavailableChanged();
    }
}
