#pragma once

#include "AudioOutput.h"

#include <QStringList>

/// A speech engine for AudioOutput that records what it is told to say, in a state the test
/// sets. Without a list or a state it records nothing and is ready.
class RecordingSpeechEngine : public AudioOutput::SpeechEngine
{
public:
    void say(const QString& text) override
    {
        if (spoken) {
            spoken->append(text);
        }
    }
    QTextToSpeech::State state() const override { return currentState ? *currentState : QTextToSpeech::Ready; }

    QStringList*          spoken       = nullptr;
    QTextToSpeech::State* currentState = nullptr;
};
