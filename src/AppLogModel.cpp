/*
 * Collects the application's log messages into list rows and, on request, into files.
 * logMessageHandler formats a message on the thread that logged it and emits emitLog; the
 * connection carries the line to the model's thread, where threadsafeLog applies the repeat limit,
 * adds the row, trims the oldest rows and writes the console file. Saving works on a text
 * snapshot, so the pool thread never reads the rows.
 */
#include "AppLogModel.h"

#include "ProtocolTimeSource.h"
#include "VyrApplication.h"

#include <QDebug>
#include <QDir>
#include <QTextStream>
#include <QThreadPool>
#include <QRunnable>

#include <cstdlib>

QtMessageHandler previousMessageHandler = nullptr;

QString formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Indexed by the numeric value of QtMsgType: QtWarningMsg is 1 and gives 'E', QtInfoMsg is 4
    // and gives 'I'. A value out of range falls back to 'D'.
    static const char typeLetters[] = "DE!XI";
    const int typeIndex = (type >= QtDebugMsg && type <= QtInfoMsg) ? static_cast<int>(type) : 0;
    // One pass over the format, so that a "%n" inside the file name or the text stays as it is.
    return QStringLiteral("[%1] at %2:%3 - \"%4\"")
        .arg(QString(QLatin1Char(typeLetters[typeIndex])),
             QString::fromUtf8(context.file ? context.file : ""),
             QString::number(context.line),
             message);
}

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line = formatLogLine(type, context, message);

    // Comparing eight characters also covers subcategories such as "qt.quick.layouts". Their
    // messages stay out of the model but still reach the previous handler.
    if (!context.category || qstrncmp(context.category, "qt.quick", 8) != 0) {
        emit AppLogModel::instance()->emitLog(line);
    }

    if (previousMessageHandler) {
        previousMessageHandler(type, context, message);
    }

    // Comes last so that the line is passed on first. On the model's thread it has been handled by
    // now; from another thread it is merely queued, and the abort loses it.
    if (type == QtFatalMsg) {
        std::abort();
    }
}

AppLogModel* AppLogModel::instance()
{
    // Created by the first call, and the model then belongs to the calling thread, so that call
    // has to come from the GUI thread.
    static AppLogModel _instance;
    return &_instance;
}

AppLogModel::AppLogModel()
    : QStringListModel()
{
    // The thread is compared at each emit: a line from the model's own thread is added at once,
    // one from another thread waits for the event loop.
    connect(this, &AppLogModel::emitLog, this, &AppLogModel::threadsafeLog, Qt::AutoConnection);
}

QString AppLogModel::_rateLimited(const QString& message)
{
    const qint64 now = ProtocolTimeSource::instance()->monotonicMSecs();
    // Only lines seen within the window are remembered: the table stays small.
    if (_repeats.size() > 2 * maxLines) {
        for (auto it = _repeats.begin(); it != _repeats.end();) {
            it = (now - it->windowStart >= repeatWindowMSecs) ? _repeats.erase(it) : std::next(it);
        }
        // With more than 10000 different lines inside one window, nothing has expired; the table
        // is then emptied and the counting starts anew.
        if (_repeats.size() > 2 * maxLines) {
            _repeats.clear();
        }
    }

    // A new line gets an entry with shown at 0. The clean-up has to come before this, as it could
    // invalidate the reference.
    Repeats& repeats = _repeats[message];
    if (repeats.shown == 0 || now - repeats.windowStart >= repeatWindowMSecs) {
        // Saved before the entry is reset. Of eight copies in one window five are shown and three
        // counted; the first copy after the window reports those 3.
        const int suppressed = repeats.suppressed;
        repeats = Repeats{now, 1, 0};
        return suppressed == 0 ? message : tr("%1 (repeated %2 more times, not shown)").arg(message, QString::number(suppressed));
    }
    if (repeats.shown < maxRepeats) {
        ++repeats.shown;
        return message;
    }
    ++repeats.suppressed;
    return QString();
}

void AppLogModel::threadsafeLog(const QString message)
{
    const QString shown = _rateLimited(message);
    if (shown.isEmpty()) {
        return;
    }
    const int line = rowCount();
    insertRows(line, 1);
    setData(index(line), shown, Qt::DisplayRole);
    // Row 5001 pushes out row 0, which keeps the newest lines.
    if (rowCount() > maxLines) {
        removeRows(0, rowCount() - maxLines);
    }

    VyrApplication* app = VyrApplication::instance();
    if (app && app->logOutput() && _consoleLogFile.fileName().isEmpty()) {
        _setUpConsoleLog();
    }

    if (_consoleLogFile.isOpen()) {
        QTextStream out(&_consoleLogFile);
        out << shown << "\n";
        // Both buffers are emptied for each line, the stream's and then the file's, so that lines
        // already logged survive a crash.
        out.flush();
        _consoleLogFile.flush();
    }
}

void AppLogModel::_setUpConsoleLog()
{
    VyrApplication* app = VyrApplication::instance();
    // Lines logged before the toolbox and the application settings exist are not written;
    // the set-up is tried again with every line until then, and once after that. (Waiting for
    // the settings too keeps the file out of the current folder when the toolbox exists but
    // its settings groups are still being made.)
    if (!app->toolbox() || !app->saveFoldersKnown()) {
        return;
    }
    const QDir saveDir(app->crashSavePath());
    // A set file name also marks the set-up as done: if opening fails, the message appears once
    // and later lines do not try again.
    _consoleLogFile.setFileName(saveDir.absoluteFilePath(QString::fromLatin1(consoleLogFileName)));
    if (!_consoleLogFile.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        app->showAppMessage(tr("Open console log output file failed %1 : %2")
                                .arg(_consoleLogFile.fileName(), _consoleLogFile.errorString()));
    }
}

namespace {
// Runs on a pool thread and uses the model only to emit signals; the text is its own copy.
// writeFinished follows writeStarted whether or not the file could be opened.
class WriteMessagesTask : public QRunnable
{
public:
    WriteMessagesTask(AppLogModel* model, QString destFile, QString text)
        : _model(model), _destFile(std::move(destFile)), _text(std::move(text))
    {
    }

    void run() override
    {
        emit _model->writeStarted();
        bool success = false;
        QFile file(_destFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
            QTextStream out(&file);
            out << _text;
            out.flush();
            success = out.status() == QTextStream::Ok;
        } else {
            qWarning() << "AppLogModel::writeMessages write failed:" << file.errorString();
        }
        emit _model->writeFinished(success);
    }

private:
    AppLogModel* _model;
    QString      _destFile;
    QString      _text;
};
}

void AppLogModel::writeMessages(const QString& dest_file)
{
    const QString text = stringList().join(QLatin1Char('\n')) + QLatin1Char('\n');
    // The pool takes ownership of the task and deletes it after run().
    QThreadPool::globalInstance()->start(new WriteMessagesTask(this, dest_file, text));
}
