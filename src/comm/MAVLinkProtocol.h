#pragma once

#include "VyrToolbox.h"

class MAVLinkProtocol : public VyrTool
{
    Q_OBJECT

public:
    MAVLinkProtocol(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
