#include "AppSettings.h"
#include "AutoConnectIsolation.h"
#include "LoopbackVideoSender.h"
#include "SettingsManager.h"
#include "VideoManager.h"
#include "VideoSettings.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"
#include "XvfbServer.h"

#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

// The fly view of the main window on a real X server shows a live H.264 stream sent on
// loopback: with the OpenGL scene graph the picture's colour fills the video item; with the
// software renderer (no OpenGL for the video item) and after the sender stops it shows
// "WAITING FOR VIDEO" while the receiver is started again with growing delays.
namespace {

QMutex      gMessagesMutex;
QStringList gQmlWarnings;
QtMessageHandler gPreviousHandler = nullptr;

void collectingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains(QStringLiteral("qrc:/qml/Tarvelin/FlightDisplay/F"))) {
        QMutexLocker lock(&gMessagesMutex);
        gQmlWarnings.append(message);
    }
    if (gPreviousHandler) {
        gPreviousHandler(type, context, message);
    }
}

bool colorNear(QRgb pixel, QColor expected, int tolerance = 48)
{
    return qAbs(qRed(pixel) - expected.red()) <= tolerance && qAbs(qGreen(pixel) - expected.green()) <= tolerance
           && qAbs(qBlue(pixel) - expected.blue()) <= tolerance;
}

void saveShot(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral(OSTREVANE_BINARY_DIR "/test-screenshots"));
    image.save(QStringLiteral(OSTREVANE_BINARY_DIR "/test-screenshots/tst_FlyViewVideo-%1%2.png")
                   .arg(name, qEnvironmentVariable("OSTREVANE_SCREENSHOT_SUFFIX")));
}

} // namespace

class tst_FlyViewVideo : public QObject
{
    Q_OBJECT

public:
    explicit tst_FlyViewVideo(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void showsStreamThenWaits();

private:
    QQuickItem* _find(const QString& name) const { return _window->findChild<QQuickItem*>(name); }

    VyrApplication*     _app;
    QQuickWindow*       _window = nullptr;
    LoopbackVideoSender _sender;
};

void tst_FlyViewVideo::initTestCase()
{
    gPreviousHandler = qInstallMessageHandler(collectingHandler);
    AppSettings* appSettings = _app->toolbox()->settingsManager()->appSettings();
    appSettings->firstRunPromptIdsShown()->setRawValue(QStringLiteral("1,2"));

    QVERIFY(_sender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("red")));
    VideoSettings* video = _app->toolbox()->settingsManager()->videoSettings();
    video->udpPort()->setRawValue(QUrl(_sender.uri()).port());
    video->videoSource()->setRawValue(QString::fromLatin1(VideoSettings::videoSourceUDPH264));

    _app->_initCommon();
    QVERIFY(_app->_initUserInterface());
    _window = _app->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
}

void tst_FlyViewVideo::cleanupTestCase()
{
    _sender.stop();
    qInstallMessageHandler(gPreviousHandler);
}

void tst_FlyViewVideo::showsStreamThenWaits()
{
    VideoManager* manager = _app->toolbox()->videoManager();
    const bool software = _window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("videoContent")), 30000);
    QQuickItem* label = _find(QStringLiteral("noVideoLabel"));
    QVERIFY(label);

    if (!software) {
        QTRY_VERIFY_WITH_TIMEOUT(manager->decoding(), 30000);
        QQuickItem* content = _find(QStringLiteral("videoContent"));
        QTRY_VERIFY_WITH_TIMEOUT(content->isVisible() && content->width() > 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!label->isVisible(), 30000);
        const QPoint centre = content->mapToScene(QPointF(content->width() / 2, content->height() / 2)).toPoint();
        QImage shot;
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            shot = _window->grabWindow();
            if (colorNear(shot.pixel(centre), QColor(255, 0, 0))) {
                break;
            }
            QTest::qWait(50);
        }
        saveShot(shot, QStringLiteral("stream"));
        QVERIFY2(colorNear(shot.pixel(centre), QColor(255, 0, 0)), qPrintable(QColor(shot.pixel(centre)).name()));
    }
    _sender.stop();

    // No frames: the label shows, and each restart waits longer than the one before.
    QTRY_VERIFY_WITH_TIMEOUT(label->isVisible(), 30000);
    QCOMPARE(QQmlProperty::read(label, QStringLiteral("text")).toString(), QStringLiteral("WAITING FOR VIDEO"));
    QTRY_VERIFY_WITH_TIMEOUT(manager->pendingRestartDelayMs(0) >= 4000, 60000);
    saveShot(_window->grabWindow(), QStringLiteral("waiting"));

    QMutexLocker lock(&gMessagesMutex);
    QVERIFY2(gQmlWarnings.isEmpty(), qPrintable(gQmlWarnings.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    std::unique_ptr<QProcess> xvfb = startXvfb();
    if (!xvfb) {
        qCritical("Could not start Xvfb");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (!qEnvironmentVariableIsSet("LIBGL_ALWAYS_SOFTWARE")) {
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return 1;
    }
    qputenv("HOME", folder.path().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (folder.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", (folder.path() + QStringLiteral("/Documents")).toLocal8Bit());
    int result = 1;
    {
        VyrApplication app(argc, argv, folder.path());
        VyrApplication::setRunningUnitTests(true);
        AutoConnectIsolation::switchOff(app.toolbox()->settingsManager()->autoConnectSettings());
        app.toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(folder.path() + QStringLiteral("/save"));
        tst_FlyViewVideo test(&app);
        result = QTest::qExec(&test, argc, argv);
        delete app.qmlAppEngine();
        delete app.toolbox();
    }
    xvfb->terminate();
    xvfb->waitForFinished(5000);
    return result;
}

#include "tst_FlyViewVideo.moc"
