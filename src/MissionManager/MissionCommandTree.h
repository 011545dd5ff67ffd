#pragma once

#include "VyrToolbox.h"

class MissionCommandTree : public VyrTool
{
    Q_OBJECT

public:
    MissionCommandTree(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
