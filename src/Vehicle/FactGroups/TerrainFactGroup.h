#pragma once

#include "FactGroup.h"

/// How far the vehicle's terrain loading has come, from TERRAIN_REPORT (set by the vehicle's
/// terrain protocol handler).
class TerrainFactGroup : public FactGroup
{
    Q_OBJECT

public:
    explicit TerrainFactGroup(QObject* parent = nullptr);

    Q_PROPERTY(Fact* blocksPending READ blocksPending CONSTANT)
    Q_PROPERTY(Fact* blocksLoaded  READ blocksLoaded  CONSTANT)
    /// The ground station could not give the vehicle terrain heights it asked for (no terrain
    /// tiles to be had): set when a block is given up, cleared when a block is sent.
    Q_PROPERTY(bool  dataUnavailable READ dataUnavailable NOTIFY dataUnavailableChanged)

    Fact* blocksPending() { return &_blocksPendingFact; }
    Fact* blocksLoaded()  { return &_blocksLoadedFact; }
    bool  dataUnavailable() const { return _dataUnavailable; }
    void  setDataUnavailable(bool unavailable);

signals:
    void dataUnavailableChanged();

private:
    Fact _blocksPendingFact {0, QStringLiteral("blocksPending"), FactMetaData::valueTypeDouble};
    Fact _blocksLoadedFact  {0, QStringLiteral("blocksLoaded"),  FactMetaData::valueTypeDouble};
    bool _dataUnavailable = false;
};
