#pragma once

#include <QFile>
#include <QStringListModel>

/// Every formatted log line of the run, in arrival order, for the QML application log page
/// ("debugMessageModel"). Lines may be logged from any thread; the model and the console log
/// file are touched only on the thread that owns the model (the GUI thread).
class AppLogModel : public QStringListModel
{
    Q_OBJECT

public:
    static AppLogModel* instance();

    /// Saves a snapshot of the rows to dest_file on the global thread pool.
    Q_INVOKABLE void writeMessages(const QString& dest_file);

    /// "VyrConsole.log", the console log file written with "--log-output".
    static constexpr const char* consoleLogFileName = "VyrConsole.log";

signals:
    void emitLog(QString message);
    void writeStarted();
    void writeFinished(bool success);

public slots:
    void threadsafeLog(const QString message);

private:
    AppLogModel();

    void _setUpConsoleLog();

    QFile _consoleLogFile;
};

/// The Qt message handler installed by main; it chains to previousMessageHandler.
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

/// The handler that was in place before logMessageHandler was installed.
extern QtMessageHandler previousMessageHandler;

/// One log line: "[%1] at %2:%3 - \"%4\"" (type letter, source file, line, text).
QString formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message);
