#pragma once

#include "VyrToolbox.h"

class ADSBVehicleManager : public VyrTool
{
    Q_OBJECT

public:
    ADSBVehicleManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
