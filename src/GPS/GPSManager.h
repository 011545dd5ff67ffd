#pragma once

#include "VyrToolbox.h"

class GPSManager : public VyrTool
{
    Q_OBJECT

public:
    GPSManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
