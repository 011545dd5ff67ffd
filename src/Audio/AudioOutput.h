#pragma once

#include "VyrToolbox.h"

class AudioOutput : public VyrTool
{
    Q_OBJECT

public:
    AudioOutput(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
