#pragma once

#include "VyrToolbox.h"

/// Offline tile sets and the tile cache figures for the offline map pages.
class VyrMapEngineManager : public VyrTool
{
    Q_OBJECT

public:
    VyrMapEngineManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

private:
    quint64 _totalTiles = 0;
    quint64 _totalSize  = 0;
    quint32 _setCount   = 0;
};
