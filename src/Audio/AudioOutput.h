#pragma once

#include "VyrToolbox.h"

#include <QTextToSpeech>

/// Speaks announcements through the platform's text-to-speech engine.
class AudioOutput : public VyrTool
{
    Q_OBJECT

public:
    AudioOutput(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

private slots:
    void _stateChanged(QTextToSpeech::State state);

private:
    QTextToSpeech* _tts = nullptr;
};
