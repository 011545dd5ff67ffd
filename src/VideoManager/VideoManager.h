#pragma once

#include "VyrToolbox.h"

class VideoManager : public VyrTool
{
    Q_OBJECT

public:
    VideoManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
