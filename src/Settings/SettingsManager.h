#pragma once

#include "VyrToolbox.h"

class SettingsManager : public VyrTool
{
    Q_OBJECT

public:
    SettingsManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
