#pragma once

#include "VyrToolbox.h"

class MultiVehicleManager : public VyrTool
{
    Q_OBJECT

public:
    MultiVehicleManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
