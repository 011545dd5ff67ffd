#pragma once

#include "VyrToolbox.h"

class AirspaceManager : public VyrTool
{
    Q_OBJECT

public:
    AirspaceManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
