/*
 * Writes telemetry beside a video as ASS subtitles, one second at a time. Starting a capture fixes
 * the list of facts, takes the clock origin, writes the header and starts a one-second timer; each
 * tick then works out which seconds have ended and appends their lines. Line times come from the
 * clock and not from counting ticks, so a late tick does not shift the subtitles. The open file
 * marks a running capture, and a tick without it does nothing.
 */
#include "SubtitleWriter.h"

#include "Fact.h"
#include "VyrLoggingCategory.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <cmath>

VYR_LOGGING_CATEGORY(SubtitleWriterLog, "SubtitleWriterLog")

namespace {

constexpr int kColumns = 3;
// With the step below, the columns stand at x = 305, 960 and 1615 on the 1920 wide canvas declared
// in the header.
constexpr int kFirstColumnX = 305;
constexpr int kColumnStep = 655;
/// Seconds written at most in one go after the timer was held up; older seconds stay out.
constexpr int kMaxCatchUpSeconds = 10;

// The last Format line fixes the field order that the Dialogue lines in _writeSecond must follow.
// The Default style aligns text bottom left, which the value texts rely on.
const char* const kHeader[] = {
    "[Script Info]",
    "Title: Tarvelin Subtitle Telemetry file",
    "ScriptType: v4.00+",
    "WrapStyle: 0",
    "ScaledBorderAndShadow: yes",
    "YCbCr Matrix: TV.601",
    "PlayResX: 1920",
    "PlayResY: 1080",
    "",
    "[V4+ Styles]",
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding",
    "Style: Default,Monospace,30,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,2,1,10,10,10,1",
    "",
    "[Events]",
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text",
};

} // namespace

SubtitleWriter::SubtitleWriter(QObject* parent)
    : QObject(parent)
{
    // The lambda shares ownership of the timer, so it lives as long as any copy of the clock
    // function.
    auto steady = std::make_shared<QElapsedTimer>();
    steady->start();
    _clock = [steady]() { return steady->elapsed(); };
    _dateText = []() { return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat); };
    _timer.setInterval(1000);
    connect(&_timer, &QTimer::timeout, this, &SubtitleWriter::_captureTelemetry);
}

SubtitleWriter::~SubtitleWriter() = default;

// An empty function is ignored, so _clock can always be called. Set the clock before a capture
// starts, because the origin is read from the clock in use at that moment.
void SubtitleWriter::setClock(std::function<qint64()> clock)
{
    if (clock) {
        _clock = std::move(clock);
    }
}

void SubtitleWriter::setDateText(std::function<QString()> dateText)
{
    if (dateText) {
        _dateText = std::move(dateText);
    }
}

// Only the last suffix is replaced: "flight.2.mkv" becomes "flight.2.ass" in the same folder.
QString SubtitleWriter::subtitleFileName(const QString& videoFile)
{
    const QFileInfo info(videoFile);
    return QStringLiteral("%1/%2.ass").arg(info.path(), info.completeBaseName());
}

// Cuts off below a hundredth and treats negative times as zero. For example, 3723456 ms is 3723
// whole seconds and gives "1:02:03.45".
QString SubtitleWriter::formatTime(qint64 ms)
{
    if (ms < 0) {
        ms = 0;
    }
    const qint64 centis = (ms / 10) % 100;
    const qint64 totalSeconds = ms / 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(totalSeconds / 3600)
        .arg((totalSeconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(totalSeconds % 60, 2, 10, QLatin1Char('0'))
        .arg(centis, 2, 10, QLatin1Char('0'));
}

void SubtitleWriter::startCapturingTelemetry(const QString& videoFile)
{
    // Finishes a capture that is still running, as the file object must be closed before it takes
    // a new name.
    if (_file.isOpen()) {
        stopCapturingTelemetry();
    }
    _facts.clear();
    if (_source) {
        for (Fact* fact : _source->telemetryFacts()) {
            _facts.append(fact);
        }
    }
    _nextStartMs = 0;
    _clockOrigin = _clock();

    _file.setFileName(subtitleFileName(videoFile));
    qCDebug(SubtitleWriterLog) << "Writing overlay to file:" << _file.fileName();
    // On failure the timer is not started and isCapturing stays false.
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(SubtitleWriterLog) << "Unable to write subtitle data to file" << _file.fileName() << _file.errorString();
        return;
    }
    QTextStream stream(&_file);
    stream.setCodec("UTF-8");
    for (const char* line : kHeader) {
        stream << QString::fromLatin1(line) << '\n';
    }
    stream.flush();
    _timer.start();
}

void SubtitleWriter::stopCapturingTelemetry()
{
    qCDebug(SubtitleWriterLog) << "Stopping writing";
    _timer.stop();
    _file.close();
}

void SubtitleWriter::_captureTelemetry()
{
    if (!_file.isOpen()) {
        return;
    }
    // Adding half a second rounds to the nearest second, so a tick slightly early still counts:
    // 980 ms gives 1480 / 1000 = 1, as does 1020 ms.
    const qint64 now = _clock() - _clockOrigin;
    // Whole seconds of the recording clock that have ended; a line covers one of them.
    const qint64 ended = (now + 500) / 1000;
    qint64 next = _nextStartMs / 1000;
    // For example, with next at 3 and ended at 25, next jumps to 15 and seconds 15 to 24 are
    // written, all with the values current now.
    if (ended - next > kMaxCatchUpSeconds) {
        next = ended - kMaxCatchUpSeconds;
    }
    const bool withValues = !_source || _source->hasActiveVehicle();
    if (!withValues) {
        qCWarning(SubtitleWriterLog) << "Attempting to capture fact data with no active vehicle!";
    }
    for (; next < ended; ++next) {
        _writeSecond(next * 1000, withValues);
    }
    // Carries on where the loop stopped. If no further second has ended, the loop writes nothing
    // and this stays the same, so no second is written twice.
    _nextStartMs = next * 1000;
}

void SubtitleWriter::_writeSecond(qint64 startMs, bool withValues)
{
    QStringList names;
    QStringList values;
    if (withValues) {
        // Names and values are appended in the same pass, so equal indexes belong together. A
        // deleted fact drops out of both and the later ones move up.
        for (const QPointer<Fact>& fact : qAsConst(_facts)) {
            if (!fact) {
                continue;
            }
            names.append(QStringLiteral("%1:").arg(fact->shortDescription()));
            values.append(QStringLiteral("%1 %2").arg(fact->cookedValueString(), fact->cookedUnits()));
        }
    }
    const QString start = formatTime(startMs);
    const QString end = formatTime(startMs + 1000);
    // Rounded up so that no fact is left over: 7 facts give 3 rows, split 3, 3 and 1. With 4 facts
    // there are 2 rows and the third column is empty; with none, the lines are still written with
    // empty texts.
    const int rowsPerColumn = static_cast<int>(std::ceil(static_cast<float>(names.count()) / kColumns));

    QTextStream stream(&_file);
    stream.setCodec("UTF-8");
    for (int column = 0; column < kColumns; ++column) {
        const int x = kFirstColumnX + column * kColumnStep;
        const int first = column * rowsPerColumn;
        const QStringList columnNames = first < names.count() ? names.mid(first, rowsPerColumn) : QStringList();
        const QStringList columnValues = first < values.count() ? values.mid(first, rowsPerColumn) : QStringList();
        // Names are anchored bottom right, 10 units left of the values, so the two meet at the
        // column's x. The texts go in through one arg call with several strings, which does not
        // search inserted text again, so a percent sign in a unit cannot be taken for a
        // placeholder.
        stream << QStringLiteral("Dialogue: 0,%2,%3,Default,,0,0,0,,{\\an3\\pos(%1,1075)}%4")
                      .arg(x - 10).arg(start, end, columnNames.join(QStringLiteral("\\N")))
               << '\n';
        stream << QStringLiteral("Dialogue: 0,%2,%3,Default,,0,0,0,,{\\pos(%1,1075)}%4")
                      .arg(x).arg(start, end, columnValues.join(QStringLiteral("\\N")))
               << '\n';
    }
    stream << QStringLiteral("Dialogue: 0,%1,%2,Default,,0,0,0,,{\\pos(10,35)}%3").arg(start, end, _dateText()) << '\n';
    stream.flush();
}
