#pragma once

#include "VyrToolbox.h"

class JoystickManager : public VyrTool
{
    Q_OBJECT

public:
    JoystickManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
