#pragma once

#include "VyrToolbox.h"

class LinkManager : public VyrTool
{
    Q_OBJECT

public:
    LinkManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
