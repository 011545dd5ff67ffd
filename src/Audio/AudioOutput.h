#pragma once

#include "VyrToolbox.h"

#include <QStringList>
#include <QTextToSpeech>

#include <memory>

/// Speaks announcements through the platform's text-to-speech engine. Texts are rewritten so that
/// autopilot abbreviations, signs, decimal points, metres and durations sound right; while the
/// engine speaks, further texts wait in a short queue without duplicates. The setting
/// "audioMuted" silences everything.
class AudioOutput : public VyrTool
{
    Q_OBJECT

public:
    /// What the tool needs of a speech engine. The application's is Qt's text-to-speech; a test
    /// hands in its own and reports the engine's state changes to _stateChanged.
    class SpeechEngine
    {
    public:
        virtual ~SpeechEngine() = default;
        virtual void                 say(const QString& text) = 0;
        virtual QTextToSpeech::State state() const = 0;
    };

    Q_PROPERTY(bool speechAvailable READ speechAvailable NOTIFY speechAvailableChanged)

    /// Creates Qt's default engine unless the application runs in unit-test mode.
    AudioOutput(VyrApplication* app, VyrToolbox* toolbox);
    /// Speaks through engine (null: no engine).
    AudioOutput(VyrApplication* app, VyrToolbox* toolbox, std::unique_ptr<SpeechEngine> engine);
    ~AudioOutput() override;

    /// True while an engine is there that can speak (a platform without a speech plug-in has
    /// none that works).
    bool speechAvailable() const;
    /// Speaks through engine from now on (null: no engine).
    void setSpeechEngine(std::unique_ptr<SpeechEngine> engine);

    /// The texts waiting while the engine speaks, oldest first.
    QStringList queuedTexts() const { return _queue; }

    /// The text as it is spoken.
    static QString rewriteForSpeech(const QString& text);

signals:
    void speechAvailableChanged();

public slots:
    /// Speaks the text, or queues it while the engine is speaking.
    void say(const QString& text);
    void _stateChanged(QTextToSpeech::State state);

private:
    bool _muted() const;

    std::unique_ptr<SpeechEngine>   _engine;
    QStringList                     _queue;
};
