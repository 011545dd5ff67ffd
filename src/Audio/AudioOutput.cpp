/*
 * Turns announcements into speakable text and passes them to a speech engine one at a time. say()
 * rewrites the text and either speaks it or, while the engine is speaking, puts it in the queue;
 * each change of the engine to Ready makes _stateChanged speak the next waiting text. The queue
 * therefore advances only if the engine's state changes are reported to that slot.
 */
#include "AudioOutput.h"

#include "AppSettings.h"
#include "Fact.h"
#include "SettingsManager.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"

#include <QRegularExpression>

VYR_LOGGING_CATEGORY(AudioOutputLog, "AudioOutputLog")

namespace {

constexpr int kMaxQueuedBeforeDrop = 20;   // a 21st text may wait; beyond that the oldest goes

// Qt's text-to-speech engine, a child of the tool.
class QtSpeechEngine : public AudioOutput::SpeechEngine
{
public:
    explicit QtSpeechEngine(AudioOutput* tool)
        : _tts(new QTextToSpeech(tool))
    {
        QObject::connect(_tts, &QTextToSpeech::stateChanged, tool, &AudioOutput::_stateChanged);
    }
    void say(const QString& text) override          { _tts->say(text); }
    QTextToSpeech::State state() const override     { return _tts->state(); }

private:
    QTextToSpeech* _tts;
};

// The first "<digits>ms" token of text and its number; an empty token when there is none.
QString findMillisecondToken(const QString& text, int* milliseconds)
{
    static const QRegularExpression tokenExpression(QStringLiteral("([0-9]+ms)"));
    const QRegularExpressionMatch match = tokenExpression.match(text);
    if (!match.hasMatch()) {
        return QString();
    }
    const QString token = match.captured(0);
    bool ok = false;
    *milliseconds = token.left(token.length() - 2).toInt(&ok);
    // Digits too large for an int, such as "3000000000ms", fail to convert and count as no token,
    // so the text keeps them.
    return ok ? token : QString();
}

// Replaces capture group `group` of expression, as long as it matches anywhere in text.
void replaceWhileMatching(QString& text, const QRegularExpression& expression, int group, const QString& replacement)
{
    // Matches afresh after each replacement because the positions have shifted. The loop ends only
    // if the replacement, translations included, does not create a new match.
    for (QRegularExpressionMatch match = expression.match(text); match.hasMatch(); match = expression.match(text)) {
        text.replace(match.capturedStart(group), match.capturedLength(group), replacement);
    }
}

} // namespace

AudioOutput::AudioOutput(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
    if (!VyrApplication::runningUnitTests()) {
        // In unit-test mode _engine stays null, which the other methods have to allow for.
        _engine = std::make_unique<QtSpeechEngine>(this);
    }
}

AudioOutput::AudioOutput(VyrApplication* app, VyrToolbox* toolbox, std::unique_ptr<SpeechEngine> engine)
    : VyrTool(app, toolbox)
    , _engine(std::move(engine))
{
}

AudioOutput::~AudioOutput() = default;

bool AudioOutput::speechAvailable() const
{
    return _engine && _engine->state() != QTextToSpeech::BackendError;
}

void AudioOutput::setSpeechEngine(std::unique_ptr<SpeechEngine> engine)
{
    _engine = std::move(engine);
    // Waiting texts are dropped, since the Ready change they were waiting for was that of the
    // previous engine.
    _queue.clear();
    emit speechAvailableChanged();
}

bool AudioOutput::_muted() const
{
    // Without a toolbox or settings nothing counts as muted.
    SettingsManager* settings = _toolbox ? _toolbox->settingsManager() : nullptr;
    return settings && settings->appSettings() && settings->appSettings()->audioMuted()->rawValue().toBool();
}

void AudioOutput::say(const QString& text)
{
    if (!_engine) {
        qCDebug(AudioOutputLog) << "say" << text;
        return;
    }
    if (_muted() || VyrApplication::runningUnitTests()) {
        return;
    }
    const QString spoken = rewriteForSpeech(text);
    if (_engine->state() == QTextToSpeech::Speaking) {
        // Compares the rewritten texts, which are what the queue holds. The text being spoken is
        // no longer in it, so the same text can wait once more.
        if (!_queue.contains(spoken)) {
            // With 21 texts waiting, the oldest goes before the new one is added, so the queue
            // never grows beyond 21.
            if (_queue.count() > kMaxQueuedBeforeDrop) {
                _queue.removeFirst();
            }
            _queue.append(spoken);
        }
        return;
    }
    _engine->say(spoken);
}

void AudioOutput::_stateChanged(QTextToSpeech::State state)
{
    if (state == QTextToSpeech::BackendError) {
        emit speechAvailableChanged();
    }
    // One text per change to Ready: speaking it leads to the next change, which fetches the next
    // text. The text leaves the queue before the engine gets it.
    if (state == QTextToSpeech::Ready && !_queue.isEmpty() && _engine) {
        _engine->say(_queue.takeFirst());
    }
}

QString AudioOutput::rewriteForSpeech(const QString& source)
{
    struct Abbreviation {
        const char* pattern;
        const char* replacement;
    };
    // Applied from top to bottom, ignoring case, each entry to the result of those before. Spaces
    // in a pattern are part of the match: " id " leaves "valid" alone, but also an "id" at the
    // very end of the text.
    static const Abbreviation abbreviations[] = {
        { "ERR ",           "error " },
        { "ERR:",           "error." },
        { "POSCTL",         "Position Control" },
        { "ALTCTL",         "Altitude Control" },
        { "AUTO_RTL",       "auto Return To Launch" },
        { "RTL",            "Return To Launch" },
        { "ACCEL ",         "accelerometer " },
        { "RC_MAP_MODE_SW", "RC mode switch" },
        { "REJ.",           "Rejected" },
        { "WP",             "way point" },
        { "CMD",            "command" },
        { "COMPID",         "component eye dee" },
        { " params ",       " parameters " },
        { " id ",           " eye dee " },
        { " ADSB ",         " Hey Dee Ess Bee " },
        { " EKF ",          " Eee Kay Eff " },
        { "PREARM",         "pre arm" },
        { "PITOT",          "pee toe" },
    };
    // Taken from source because the AUTO_RTL entry has already rewritten text by the time the RTL
    // entry is reached.
    const bool hasAutoRtl = source.contains(QStringLiteral("AUTO_RTL"), Qt::CaseInsensitive);

    QString text = source;
    for (const Abbreviation& abbreviation : abbreviations) {
        const QString pattern = QString::fromLatin1(abbreviation.pattern);
        if (pattern == QLatin1String("RTL") && hasAutoRtl) {
            continue;
        }
        if (text.contains(pattern, Qt::CaseInsensitive)) {
            text.replace(pattern, QString::fromLatin1(abbreviation.replacement), Qt::CaseInsensitive);
        }
    }

    static const QRegularExpression minusExpression(QStringLiteral("(-)[0-9]*\\.?[0-9]"));
    static const QRegularExpression pointExpression(QStringLiteral("([0-9]+)(\\.)([0-9]+)"));
    // The character behind the m must not be a letter, so "5 m" and "5 m/s" match while "20ms" is
    // left for the duration step below.
    static const QRegularExpression metresExpression(QStringLiteral("[0-9]*\\.?[0-9]\\s?(m)([^A-Za-z]|$)"));
    // Only the captured sign, point or unit is exchanged, and the digits stay: "-2.5m" becomes "
    // negative 2.5m", then " negative 2 point 5m", then " negative 2 point 5 meters".
    replaceWhileMatching(text, minusExpression, 1, tr(" negative "));
    replaceWhileMatching(text, pointExpression, 2, tr(" point "));
    replaceWhileMatching(text, metresExpression, 1, tr(" meters"));

    int milliseconds = 0;
    const QString token = findMillisecondToken(source, &milliseconds);
    // Only the first token of the source is considered, and one of up to 1000 ms stays as it is.
    if (!token.isEmpty() && milliseconds > 1000) {
        QString duration;
        if (milliseconds >= 60000) {
            const int minutes = milliseconds / 60000;
            // Integer division drops the rest: 130000 ms gives 2 minutes and 10 seconds, while
            // 60500 ms gives 0 seconds and is spoken as "1 minute".
            const int seconds = (milliseconds % 60000) / 1000;
            const QString minutesPlural = minutes > 1 ? QStringLiteral("s") : QString();
            if (seconds != 0) {
                duration = QStringLiteral("%1 minute%2 and %3 second%4")
                               .arg(minutes).arg(minutesPlural).arg(seconds).arg(seconds > 1 ? QStringLiteral("s") : QString());
            } else {
                duration = QStringLiteral("%1 minute%2").arg(minutes).arg(minutesPlural);
            }
        } else {
            // Here the value is 1001 to 59999, so seconds is at least 1; 1500 ms is spoken as "1
            // second".
            const int seconds = milliseconds / 1000;
            duration = QStringLiteral("%1 second%2").arg(seconds).arg(seconds > 1 ? QStringLiteral("s") : QString());
        }
        // The token was found in source but is still present in text, as the steps above change
        // neither its digits nor its "ms".
        text.replace(token, duration);
    }
    return text;
}
