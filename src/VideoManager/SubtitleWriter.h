#pragma once

#include <QFile>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class Fact;

Q_DECLARE_LOGGING_CATEGORY(SubtitleWriterLog)

/// Where the subtitle writer takes the telemetry values it writes: the cells of the fly
/// view's telemetry bar, column by column, row by row.
class SubtitleTelemetrySource
{
public:
    virtual ~SubtitleTelemetrySource() = default;
    /// The facts to write, in column order (not owned; they must live while recording).
    virtual QList<Fact*> telemetryFacts() = 0;
    /// Whether a vehicle is active: without one the lines of that second carry empty texts.
    virtual bool hasActiveVehicle() = 0;
};

/// Writes an ASS subtitle file beside a recording: once a second the telemetry values in
/// three columns and the date.
class SubtitleWriter : public QObject
{
    Q_OBJECT

public:
    explicit SubtitleWriter(QObject* parent = nullptr);
    ~SubtitleWriter() override;

    /// Not owned; null writes empty texts.
    void setTelemetrySource(SubtitleTelemetrySource* source) { _source = source; }
    /// Milliseconds since an arbitrary start, monotonic; the recording clock. Defaults to a
    /// steady clock.
    void setClock(std::function<qint64()> clock);
    /// The date text of the date line. Defaults to today's date in the short locale format.
    void setDateText(std::function<QString()> dateText);

    /// The subtitle file of a recording: its folder and name without the last suffix, ".ass".
    static QString subtitleFileName(const QString& videoFile);
    /// Subtitle time "H:MM:SS.cc".
    static QString formatTime(qint64 ms);

    void startCapturingTelemetry(const QString& videoFile);
    void stopCapturingTelemetry();
    bool isCapturing() const { return _file.isOpen(); }
    QString fileName() const { return _file.fileName(); }

public slots:
    void _captureTelemetry();

private:
    void _writeSecond(qint64 startMs, bool withValues);

    QTimer                      _timer;
    QList<QPointer<Fact>>       _facts;             ///< a fact whose vehicle went is skipped
    qint64                      _nextStartMs = 0;   ///< subtitle time of the next line
    qint64                      _clockOrigin = 0;
    QFile                       _file;
    SubtitleTelemetrySource*    _source = nullptr;
    std::function<qint64()>     _clock;
    std::function<QString()>    _dateText;
};
