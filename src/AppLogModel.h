#pragma once

#include <QFile>
#include <QHash>
#include <QStringListModel>

/// The formatted log lines of the run, in arrival order, for the QML application log page
/// ("debugMessageModel"): the last maxLines of them. A line repeated more than maxRepeats times
/// within repeatWindowMSecs (on the protocol time source) is not added again until the window
/// is over; the next copy shown tells how many were left out. Lines may be logged from any
/// thread; the model and the console log file are touched only on the thread that owns the
/// model (the GUI thread).
class AppLogModel : public QStringListModel
{
    Q_OBJECT

public:
    static AppLogModel* instance();

    /// Saves a snapshot of the rows to dest_file on the global thread pool.
    Q_INVOKABLE void writeMessages(const QString& dest_file);

    /// "VyrConsole.log", the console log file written with "--log-output".
    static constexpr const char* consoleLogFileName = "VyrConsole.log";

    static constexpr int    maxLines          = 5000;
    static constexpr int    maxRepeats        = 5;
    static constexpr qint64 repeatWindowMSecs = 10000;

signals:
    void emitLog(QString message);
    void writeStarted();
    void writeFinished(bool success);

public slots:
    void threadsafeLog(const QString message);

private:
    AppLogModel();

    void _setUpConsoleLog();
    /// The line to add for message (with the count of left-out repeats), or an empty string
    /// when it is a repeat to leave out.
    QString _rateLimited(const QString& message);

    struct Repeats {
        qint64 windowStart = 0;
        int    shown       = 0;
        int    suppressed  = 0;
    };

    QFile                   _consoleLogFile;
    QHash<QString, Repeats> _repeats;
};

/// The Qt message handler installed by main; it chains to previousMessageHandler.
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

/// The handler that was in place before logMessageHandler was installed.
extern QtMessageHandler previousMessageHandler;

/// One log line: "[%1] at %2:%3 - \"%4\"" (type letter, source file, line, text).
QString formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message);
