/*
 * Sends messages through the installed Qt message handler and checks both of its outputs:
 * formatted rows in the log model and the original messages in g_forwarded. The model is one
 * object for the whole process and its rows stay from test to test, so the tests count from the
 * rows already there or look at the last ones. g_forwarded is emptied by init(). Lines from a
 * worker thread and the results of saving a file arrive through the event loop, which is why those
 * tests wait with QTRY macros.
 */
#include <QtTest>

#include "AppLogModel.h"
#include "ProtocolTimeSource.h"

#include <QThread>

namespace {
struct Forwarded
{
    QtMsgType type;
    QString   category;
    QString   message;
};
// There is no lock on this list, so a test that logs from another thread has to let that thread
// finish before it logs or reads here itself.
QList<Forwarded> g_forwarded;

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Category and message are stored as strings of their own, since the pointers in the context
    // need not outlive the call.
    g_forwarded.append({type, QString::fromUtf8(context.category ? context.category : ""), message});
}
}

class TestAppLogModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void formatLogLine_data();
    void formatLogLine();
    void handlerFiltersQtQuick_data();
    void handlerFiltersQtQuick();
    void workerThreadLinesArriveQueued();
    void writeMessagesSnapshot();
    void writeMessagesFailure();
    // Leaves the model full, after which a new line no longer raises rowCount(). QtTest runs the
    // slots in the order declared here, so tests that expect rowsBefore plus some number must stay
    // above this one.
    void keepsTheLastLines();
    void repeatedLinesRateLimited();

private:
    QString lastRow() const
    {
        // last() must not be called on an empty list; with no rows the result is a null string and
        // the comparison simply fails.
        const QStringList rows = AppLogModel::instance()->stringList();
        return rows.isEmpty() ? QString() : rows.last();
    }

    QtMessageHandler _testlibHandler = nullptr;
    QTemporaryDir    _dir;
};

void TestAppLogModel::initTestCase()
{
    // Creates the model on the test's thread before any message can reach the handler.
    // workerThreadLinesArriveQueued() relies on rows being added on this thread.
    AppLogModel::instance();
    // The handler chains to this capture handler instead of Qt's default output.
    previousMessageHandler = captureHandler;
    // The chain is set up first, so even the first message goes on to captureHandler. The handler
    // returned here is QtTest's own and is put back at the end.
    _testlibHandler = qInstallMessageHandler(logMessageHandler);
}

void TestAppLogModel::cleanupTestCase()
{
    qInstallMessageHandler(_testlibHandler);
}

void TestAppLogModel::init()
{
    // QtTest calls this before each data row too, so handlerFiltersQtQuick() can expect exactly
    // one forwarded message per row.
    g_forwarded.clear();
}

void TestAppLogModel::formatLogLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    // The letters do not follow the Qt names: a warning is marked E, a critical message ! and a
    // fatal one X.
    QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("src/Foo.cpp") << 12 << "word"
                             << "[E] at src/Foo.cpp:12 - \"word\"";
    QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("a.cpp") << 1 << "x y" << "[D] at a.cpp:1 - \"x y\"";
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("b.cpp") << 300 << "c" << "[!] at b.cpp:300 - \"c\"";
    QTest::newRow("fatal") << int(QtFatalMsg) << QByteArray("c.cpp") << 7 << "f" << "[X] at c.cpp:7 - \"f\"";
    QTest::newRow("info") << int(QtInfoMsg) << QByteArray("d.cpp") << 0 << "i" << "[I] at d.cpp:0 - \"i\"";
    // Qt passes a null file name when the build does not record source positions; the place before
    // the colon then stays empty.
    QTest::newRow("no source file") << int(QtWarningMsg) << QByteArray() << 0 << "w" << "[E] at :0 - \"w\"";
    // With chained QString::arg() calls, a %1 or %2 brought in by one value would be replaced by
    // the next. File name and message must come through untouched.
    QTest::newRow("percent signs stay") << int(QtDebugMsg) << QByteArray("%1.cpp") << 5 << "100%2 %3"
                                        << "[D] at %1.cpp:5 - \"100%2 %3\"";
    QTest::newRow("quotes unchanged") << int(QtDebugMsg) << QByteArray("q.cpp") << 2 << "say \"hi\""
                                      << "[D] at q.cpp:2 - \"say \"hi\"\"";
}

void TestAppLogModel::formatLogLine()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    // The context keeps only the pointer, so the byte array has to live until the line is
    // formatted.
    const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), line, "f()", "default");
    // The leading :: is needed because the test function of the same name hides the free function.
    QCOMPARE(::formatLogLine(static_cast<QtMsgType>(type), context, message), expected);
}

void TestAppLogModel::handlerFiltersQtQuick_data()
{
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<bool>("inModel");
    QTest::newRow("default") << QByteArray("default") << true;
    QTest::newRow("own category") << QByteArray("VehicleLog") << true;
    QTest::newRow("qt.quick") << QByteArray("qt.quick") << false;
    QTest::newRow("qt.quick sub-category") << QByteArray("qt.quick.dirty") << false;
    // The filter compares letter case, so this is another category and its line is shown.
    QTest::newRow("other letter case") << QByteArray("Qt.Quick.dirty") << true;
    QTest::newRow("qt.qml") << QByteArray("qt.qml.binding") << true;
}

void TestAppLogModel::handlerFiltersQtQuick()
{
    QFETCH(QByteArray, category);
    QFETCH(bool, inModel);

    const int rowsBefore = AppLogModel::instance()->rowCount();
    const QString text = QStringLiteral("message of %1").arg(QString::fromLatin1(category));
    // Using QMessageLogger directly fixes file, line and category, which the qWarning() macro
    // would take from this place. The category in the text also keeps the messages of the data
    // rows different.
    QMessageLogger("src/Sample.cpp", 42, "fn", category.constData()).warning().noquote() << text;

    QCOMPARE(AppLogModel::instance()->rowCount(), rowsBefore + (inModel ? 1 : 0));
    if (inModel) {
        QCOMPARE(lastRow(), QStringLiteral("[E] at src/Sample.cpp:42 - \"%1\"").arg(text));
    }
    // The previous handler always gets the original message, not the formatted line.
    QCOMPARE(g_forwarded.count(), 1);
    QCOMPARE(g_forwarded.first().type, QtWarningMsg);
    QCOMPARE(g_forwarded.first().category, QString::fromLatin1(category));
    QCOMPARE(g_forwarded.first().message, text);
}

void TestAppLogModel::workerThreadLinesArriveQueued()
{
    const int rowsBefore = AppLogModel::instance()->rowCount();
    QThread* worker = QThread::create([] {
        for (int i = 0; i < 3; i++) {
            qDebug().noquote() << QStringLiteral("worker line %1").arg(i);
        }
    });
    worker->start();
    // wait() blocks without running this thread's event loop, so the three rows are still pending
    // when the count is compared next.
    QVERIFY(worker->wait(5000));
    delete worker;

    // The rows are added on this thread, when its event loop runs the queued calls.
    QCOMPARE(AppLogModel::instance()->rowCount(), rowsBefore);
    QTRY_COMPARE(AppLogModel::instance()->rowCount(), rowsBefore + 3);
    // Drops the rows of earlier tests: with 5 rows before, the new ones are rows 5 to 7 of the
    // model and 0 to 2 here.
    const QStringList rows = AppLogModel::instance()->stringList().mid(rowsBefore);
    for (int i = 0; i < 3; i++) {
        QVERIFY2(rows[i].endsWith(QStringLiteral("- \"worker line %1\"").arg(i)), qPrintable(rows[i]));
        QVERIFY(rows[i].startsWith(QStringLiteral("[D] at ")));
    }
}

void TestAppLogModel::writeMessagesSnapshot()
{
    QVERIFY(_dir.isValid());
    auto* model = AppLogModel::instance();
    qDebug() << "before save";
    const QStringList snapshot = model->stringList();

    QSignalSpy started(model, &AppLogModel::writeStarted);
    QSignalSpy finished(model, &AppLogModel::writeFinished);
    const QString dest = _dir.filePath(QStringLiteral("saved.log"));
    // The rows to save have to be fixed by the time this returns, because the next line is logged
    // while the file may still be unwritten.
    model->writeMessages(dest);
    qDebug() << "after save";   // not part of the saved rows

    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(started.count(), 1);
    QCOMPARE(finished.first().first().toBool(), true);

    QFile file(dest);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // The file holds one row per line, with a line end after the last row as well.
    QCOMPARE(QString::fromUtf8(file.readAll()), snapshot.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

void TestAppLogModel::writeMessagesFailure()
{
    auto* model = AppLogModel::instance();
    QSignalSpy finished(model, &AppLogModel::writeFinished);
    // The folder does not exist, so the file cannot be opened. The signal must still come, with
    // false, or a caller would wait for it without end.
    model->writeMessages(_dir.filePath(QStringLiteral("no/such/folder/saved.log")));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    // The failure is also logged as an ordinary row, which may be added only after the signal,
    // hence the second wait.
    QTRY_VERIFY(lastRow().contains(QStringLiteral("AppLogModel::writeMessages write failed:")));
}

void TestAppLogModel::keepsTheLastLines()
{
    auto* model = AppLogModel::instance();
    // The number makes each text different, so the limit on repeated lines does not hold any back.
    // With 100 lines more than fit, 0 to 99 drop out, and the rows left run from 100 to maxLines +
    // 99.
    for (int i = 0; i < AppLogModel::maxLines + 100; i++) {
        qDebug().noquote() << QStringLiteral("numbered line %1").arg(i);
    }
    QCOMPARE(model->rowCount(), AppLogModel::maxLines);
    const QStringList rows = model->stringList();
    QVERIFY2(rows.first().endsWith(QStringLiteral("\"numbered line 100\"")), qPrintable(rows.first()));
    QVERIFY(rows.last().endsWith(QStringLiteral("\"numbered line %1\"").arg(AppLogModel::maxLines + 99)));
}

void TestAppLogModel::repeatedLinesRateLimited()
{
    // This clock moves only through advance(), so the whole flood falls into one time window
    // however slow the machine is.
    ManualProtocolTimeSource clock;
    ProtocolTimeSource::setInstance(&clock);
    auto* model = AppLogModel::instance();
    const auto countOf = [model](const QString& text) {
        return model->stringList().filter(text).count();
    };
    // %1 in the text stays as it is when the count is added. One source line: the same line.
    const QString flood = QStringLiteral("flooding warning %1");
    const auto warn = [&flood]() { qWarning().noquote() << flood; };
    for (int i = 0; i < 20; i++) {
        warn();
        // A different line in the middle of the flood must neither be held back nor start the
        // count of repeats again.
        if (i == 10) {
            qWarning().noquote() << "a different line";
        }
    }
    QCOMPARE(countOf(flood), AppLogModel::maxRepeats);
    QCOMPARE(countOf(QStringLiteral("a different line")), 1);
    // Every line still reaches the previous handler.
    QCOMPARE(g_forwarded.count(), 21);

    // Moving on by exactly the window length is already enough for the next repeat to be shown.
    clock.advance(AppLogModel::repeatWindowMSecs);
    warn();
    QCOMPARE(countOf(flood), AppLogModel::maxRepeats + 1);
    // Of the 20 warnings, maxRepeats were shown and 15 were not, so the expected text holds for a
    // maxRepeats of 5. The number is reported by the next line let through, and the %1 in the
    // message must survive adding it.
    QVERIFY2(lastRow().endsWith(QStringLiteral("\"flooding warning %1\" (repeated 15 more times, not shown)")), qPrintable(lastRow()));
    ProtocolTimeSource::setInstance(nullptr);
}

QTEST_GUILESS_MAIN(TestAppLogModel)
#include "tst_AppLogModel.moc"
