#include "AudioOutput.h"

AudioOutput::AudioOutput(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void AudioOutput::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
