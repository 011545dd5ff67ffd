#pragma once

#include "VyrToolbox.h"

class VyrPositionManager : public VyrTool
{
    Q_OBJECT

public:
    VyrPositionManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
