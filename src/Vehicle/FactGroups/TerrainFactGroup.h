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

    Fact* blocksPending() { return &_blocksPendingFact; }
    Fact* blocksLoaded()  { return &_blocksLoadedFact; }

private:
    Fact _blocksPendingFact {0, QStringLiteral("blocksPending"), FactMetaData::valueTypeDouble};
    Fact _blocksLoadedFact  {0, QStringLiteral("blocksLoaded"),  FactMetaData::valueTypeDouble};
};
