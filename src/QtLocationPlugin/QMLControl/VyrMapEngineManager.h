#pragma once

#include "VyrToolbox.h"

class VyrMapEngineManager : public VyrTool
{
    Q_OBJECT

public:
    VyrMapEngineManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
