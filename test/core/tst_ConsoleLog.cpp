/*
 * Starts the real program as a child process and checks where the console log goes: to the
 * CrashLogs folder below the save folder, to the working directory when the save folder cannot be
 * created, or nowhere without the option. Each row gets a temporary home with its own settings
 * file and an instance key of its own, so it stays apart from the user's settings and from a
 * running program. The test waits for the root window message on standard error before it looks at
 * the files, and a clean-up object stops the process on every return.
 */
#include <QtTest>

#include "AutoConnectIsolation.h"
#include "RunGuardCleanup.h"
#include "SingleInstanceGuard.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>

// "--log-output" mirrors the log into "VyrConsole.log", checked on the real program.

class TestConsoleLog : public QObject
{
    Q_OBJECT

private slots:
    void consoleLog_data();
    void consoleLog();
};

void TestConsoleLog::consoleLog_data()
{
    QTest::addColumn<bool>("logOutput");
    QTest::addColumn<bool>("saveFolder");
    QTest::newRow("crash log folder") << true << true;
    QTest::newRow("save folder unusable: current folder") << true << false;
    QTest::newRow("without the option") << false << true;
}

void TestConsoleLog::consoleLog()
{
    QFETCH(bool, logOutput);
    QFETCH(bool, saveFolder);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString saveRoot = home.filePath(QStringLiteral("save"));
    const QString workDir = home.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(saveRoot + QStringLiteral("/CrashLogs")));
    QVERIFY(QDir().mkpath(workDir));
    {
        // The path matches the XDG_CONFIG_HOME given to the program further down. The block has to
        // end before the program starts, because the QSettings destructor writes the file.
        QSettings settings(home.filePath(QStringLiteral("config/Brenvaldt/Ostrevane Daily.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("SettingsVersion"), 9);
        AutoConnectIsolation::writeSwitchesOff(settings);
        // A save folder below a plain file can never be created.
        QFile blocker(home.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        settings.setValue(QStringLiteral("savePath"), saveFolder ? saveRoot : blocker.fileName() + QStringLiteral("/save"));
    }

    const QString key = QStringLiteral("OstrevaneTestConsole-%1-%2")
                            .arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->generate());
    QProcess app;
    // Whatever the outcome, stop the program and remove the segment and lock that the kill leaves.
    struct Cleanup
    {
        QProcess& process;
        QString   key;
        // Runs before app is destroyed, as cleanup is declared after it. The process has to end
        // before the leftovers are removed, or it would still be using them.
        ~Cleanup()
        {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(10000);
            }
            RunGuardCleanup::removeLeftovers(key);
        }
    } cleanup{app, key};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(SingleInstanceGuard::testKeyEnvironmentVariable), key);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(workDir);
    // The mixed case also shows that the option is found whatever its capitals.
    app.start(QStringLiteral(OSTREVANE_APP_PATH), logOutput ? QStringList{QStringLiteral("--LOG-output")} : QStringList());
    QVERIFY(app.waitForStarted(10000));

    QString stderrText;
    // Each read drains what has arrived, so the pieces are added up: the message may come split
    // over two reads.
    QTRY_VERIFY_WITH_TIMEOUT((stderrText += QString::fromLocal8Bit(app.readAllStandardError()))
                                 .contains(QStringLiteral("Root window ready")), 30000);

    const QString inCrashFolder = saveRoot + QStringLiteral("/CrashLogs/VyrConsole.log");
    const QString inWorkDir = workDir + QStringLiteral("/VyrConsole.log");
    const QString expected = saveFolder ? inCrashFolder : inWorkDir;
    if (logOutput) {
        // Flushed after every line: readable while the program runs.
        QFile file(expected);
        QTRY_VERIFY_WITH_TIMEOUT(file.exists() && file.size() > 0, 30000);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString text = QString::fromUtf8(file.readAll());
        // Anchored to a whole line, for example [I] at src/VyrApplication.cpp:120 - "Root window
        // ready 850 ms after start". The quotes are part of the logged line.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("^\\[I\\] at [^:]*VyrApplication\\.cpp:\\d+ - \"Root window ready \\d+ ms after start\"$"),
                                                  QRegularExpression::MultilineOption)), qPrintable(text));
        // Lines logged before the toolbox existed are not in the file.
        QVERIFY(!text.contains(QStringLiteral("Settings location")));
        // The other place has to stay empty, so a log written to both folders fails too.
        QVERIFY(!QFile::exists(saveFolder ? inWorkDir : inCrashFolder));
    } else {
        QVERIFY(!QFile::exists(inCrashFolder));
        QVERIFY(!QFile::exists(inWorkDir));
    }
}

QTEST_GUILESS_MAIN(TestConsoleLog)
#include "tst_ConsoleLog.moc"
