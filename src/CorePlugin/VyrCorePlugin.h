#pragma once

#include "VyrToolbox.h"

class VyrCorePlugin : public VyrTool
{
    Q_OBJECT

public:
    VyrCorePlugin(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
