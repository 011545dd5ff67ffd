#pragma once

#include "VyrToolbox.h"

class FirmwarePluginManager : public VyrTool
{
    Q_OBJECT

public:
    FirmwarePluginManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
