#pragma once

#include "VyrToolbox.h"

class MAVLinkLogManager : public VyrTool
{
    Q_OBJECT

public:
    MAVLinkLogManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
