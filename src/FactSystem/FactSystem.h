#pragma once

#include "VyrToolbox.h"

class FactSystem : public VyrTool
{
    Q_OBJECT

public:
    FactSystem(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
