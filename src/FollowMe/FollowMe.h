#pragma once

#include "VyrToolbox.h"

class FollowMe : public VyrTool
{
    Q_OBJECT

public:
    FollowMe(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
