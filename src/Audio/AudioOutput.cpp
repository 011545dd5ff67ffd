#include "AudioOutput.h"

AudioOutput::AudioOutput(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
    , _tts(new QTextToSpeech(this))
{
    connect(_tts, &QTextToSpeech::stateChanged, this, &AudioOutput::_stateChanged);
}

void AudioOutput::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}

void AudioOutput::_stateChanged(QTextToSpeech::State /*state*/)
{
    // The announcement queue that reacts to the engine's state lands with the spoken texts.
}
