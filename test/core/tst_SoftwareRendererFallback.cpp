/*
 * Starts the built program as a child process in a throwaway home folder and reads its standard
 * error until the root window is reported ready or the process ends. Two data rows run the same
 * steps, with and without a renderer set in the environment, and differ in whether the fallback
 * notice must appear. Settings, environment and instance key are prepared before the start, and a
 * local cleanup object ends the child however the test returns.
 */
#include <QtTest>

#include "RunGuardCleanup.h"
#include "SingleInstanceGuard.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>

// Without OpenGL (here: the offscreen platform, which has none) the real program starts and
// draws with Qt Quick's software renderer instead of aborting.

class TestSoftwareRendererFallback : public QObject
{
    Q_OBJECT

private slots:
    void programStartsWithoutOpenGL_data();
    void programStartsWithoutOpenGL();
};

void TestSoftwareRendererFallback::programStartsWithoutOpenGL_data()
{
    // The expected notice is the negation of this column: false requires the fallback text in the
    // output, true requires its absence.
    QTest::addColumn<bool>("rendererChosen");
    QTest::newRow("no renderer chosen: falls back") << false;
    QTest::newRow("software chosen by the user: no notice") << true;
}

void TestSoftwareRendererFallback::programStartsWithoutOpenGL()
{
    QFETCH(bool, rendererChosen);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    {
        QSettings settings(home.filePath(QStringLiteral("config/Brenvaldt/Ostrevane Daily.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("SettingsVersion"), 9);
        settings.setValue(QStringLiteral("savePath"), home.filePath(QStringLiteral("save")));
        // The program opens no network port and no device of this machine.
        for (const char* key : { "autoConnectUDP", "autoConnectZeroConf", "autoConnectPixhawk", "autoConnectSiKRadio",
                                 "autoConnectPX4Flow", "autoConnectLibrePilot", "autoConnectRTKGPS" }) {
            // Written under the LinkManager group, for example LinkManager/autoConnectUDP.
            settings.setValue(QStringLiteral("LinkManager/") + QLatin1String(key), false);
        }
    }

    // Process id and random number make the key differ between runs, so parallel runs do not meet
    // in one guard.
    const QString key = QStringLiteral("OstrevaneTestRenderer-%1-%2")
                            .arg(QCoreApplication::applicationPid()).arg(QRandomGenerator::global()->generate());
    QProcess app;
    struct Cleanup
    {
        QProcess& process;
        QString   key;
        QString   tempDir;
        // A failed QVERIFY returns from the test at once, so the child is ended here. This object
        // is declared after the process and the folder and is therefore destroyed before them,
        // while both still exist.
        ~Cleanup()
        {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished(10000);
            }
            // The killed program's segment and lock have their key files in the program's
            // temporary folder: removed with that folder in force; otherwise they would outlive
            // the folder and stay in the system for good.
            const QByteArray savedTempDir = qgetenv("TMPDIR");
            qputenv("TMPDIR", QFile::encodeName(tempDir));
            RunGuardCleanup::removeLeftovers(key);
            // A null array means the variable was unset, an empty one that it was set to nothing;
            // each state is restored as it was.
            if (savedTempDir.isNull()) {
                qunsetenv("TMPDIR");
            } else {
                qputenv("TMPDIR", savedTempDir);
            }
        }
    } cleanup{app, key, home.path()};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(SingleInstanceGuard::testKeyEnvironmentVariable), key);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QMLSCENE_DEVICE"));
    if (rendererChosen) {
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    } else {
        // A value inherited from the caller's environment would turn this row into the other one.
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    }
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("TMPDIR"), home.path());
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(home.path());
    app.start(QStringLiteral(OSTREVANE_APP_PATH), QStringList());
    QVERIFY(app.waitForStarted(10000));

    QString stderrText;
    // Each read empties the channel, so every poll appends to the text collected so far. An early
    // exit of the child also ends the wait, instead of using up the 30 seconds.
    QTRY_VERIFY2_WITH_TIMEOUT((stderrText += QString::fromLocal8Bit(app.readAllStandardError()))
                                  .contains(QStringLiteral("Root window ready")) || app.state() == QProcess::NotRunning,
                              qPrintable(stderrText), 30000);
    // Picks up what arrived after the last poll, so that the checks below see it and a failure
    // prints it.
    stderrText += QString::fromLocal8Bit(app.readAllStandardError());
    QVERIFY2(app.state() == QProcess::Running, qPrintable(stderrText));
    QVERIFY2(stderrText.contains(QStringLiteral("Root window ready")), qPrintable(stderrText));
    QVERIFY(!stderrText.contains(QStringLiteral("Failed to create OpenGL context")));
    QCOMPARE(stderrText.contains(QStringLiteral("OpenGL is not available: drawing with the software renderer of Qt Quick")),
             !rendererChosen);
}

QTEST_GUILESS_MAIN(TestSoftwareRendererFallback)
#include "tst_SoftwareRendererFallback.moc"
