#pragma once

#include "VyrToolbox.h"

class UASMessageHandler : public VyrTool
{
    Q_OBJECT

public:
    UASMessageHandler(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
