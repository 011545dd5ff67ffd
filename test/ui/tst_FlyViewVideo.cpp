#include "AppSettings.h"
#include "AutopilotVersionResponder.h"
#include "FirmwarePlugin.h"
#include "LinkManager.h"
#include "LoopbackVideoSender.h"
#include "MockCameraResponder.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VideoCameraStreams.h"
#include "VideoManager.h"
#include "VideoRecordingReader.h"
#include "VideoSettings.h"
#include "SubtitleWriter.h"
#include "VyrApplication.h"
#include "VyrCameraControl.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QImageReader>
#include <QQmlContext>
#include <QQmlExpression>
#include <QStyleHints>
#include <QTouchDevice>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <memory>

// The fly view of the main window on a real X server shows a live H.264 stream sent on
// loopback (red) and a thermal stream (blue) that a camera stand-in announces: the fit modes,
// grid lines and the thermal view by geometry and, with the OpenGL scene graph, by screenshot
// pixels; a click and a pinch reach a scripted MAVLink camera; a grab lands in the photo folder;
// a double click toggles full screen. The software renderer cannot draw the video item: there
// the pages keep their geometry but show no picture and say so. The record control records
// with the mouse, the scale bar keeps clear of the video window, a disarm can turn the video
// off. After the sender stops the view shows "WAITING FOR VIDEO" while the receiver listens
// again after each silence.
namespace {

constexpr uint8_t kCameraId = 100;

/// The camera streams of the active vehicle, as the test sets them.
class TestCameraStreams : public VideoCameraStreams
{
public:
    bool currentStream(VideoCameraStream& stream) const override
    {
        if (!hasCurrent) {
            return false;
        }
        stream = current;
        return true;
    }
    bool thermalStream(VideoCameraStream& stream) const override
    {
        if (!hasCurrent || !hasThermal) {
            return false;
        }
        stream = thermal;
        return true;
    }
    void stopStream() override {}
    void resumeStream() override {}
    void changed() { emit streamChanged(); }
    void statusChanged() { emit streamStatusChanged(); }

    VideoCameraStream current;
    VideoCameraStream thermal;
    bool hasCurrent = true;
    bool hasThermal = true;
};

bool colorNear(QRgb pixel, QColor expected, int tolerance = 48)
{
    return WindowTestSupport::colorNear(pixel, expected, tolerance);
}

void saveShot(const QImage& image, const QString& name)
{
    const QString directory = WindowTestSupport::screenshotDir(QStringLiteral("fly-view-video"));
    if (!directory.isEmpty()) {
        image.save(QDir(directory).filePath(name + QStringLiteral(".png")));
    }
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
    void fitModes_data();
    void fitModes();
    void thermalOverlay_data();
    void thermalOverlay();
    void gridLines_data();
    void gridLines();
    void clickTracksPoint_data();
    void clickTracksPoint();
    void pinchStepsZoom_data();
    void pinchStepsZoom();
    void grabSavesImage();
    void softwareRendererRecordsWithoutPicture();
    void noPictureTextFitsSmallWindow();
    void recordControlRecordsWithMouse();
    void mapScaleClearOfVideoWindow();
    void streamStatusResizesPicture();
    void disarmDisablesVideo();
    void cameraWidgetFollowsTheStream();
    void cameraGoneClearsVideo();
    void doubleClickTogglesFullScreen();
    void showsStreamThenWaits();
    void playsAgainUntilClosed();

private:
    QQuickItem* _find(const QString& name) const { return _window->findChild<QQuickItem*>(name); }
    bool        _software() const { return _window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software; }
    VideoManager* _manager() const { return _app->toolbox()->videoManager(); }
    VideoSettings* _videoSettings() const { return _app->toolbox()->settingsManager()->videoSettings(); }
    /// Waits until the pixel at scene point p is near colour (OpenGL only).
    bool        _waitForPixel(const QPoint& p, QColor colour, const QString& shotName);
    void        _setThermal(int mode, double opacity);
    /// The last command of that id the camera received (zero when none).
    mavlink_command_long_t _lastCommand(uint16_t id) const;
    void        _route(const mavlink_message_t& message);

    VyrApplication*     _app;
    QQuickWindow*       _window = nullptr;
    QQuickItem*         _video = nullptr;
    LoopbackVideoSender _sender;
    LoopbackVideoSender _thermalSender;
    TestCameraStreams   _streams;
    std::unique_ptr<MockVehiclePeer>    _peer;
    std::unique_ptr<MockVehiclePeer>    _cameraPeer;
    std::unique_ptr<MockCameraResponder> _camera;
    std::unique_ptr<MockParamServer>    _params;
    std::unique_ptr<MockMissionServer>  _mission;
    std::unique_ptr<AutopilotVersionResponder> _version;
    std::unique_ptr<VyrCameraControl>   _control;
};

void tst_FlyViewVideo::initTestCase()
{
    // The grab errors are collected apart from the warnings of the fly view's files.
    WindowTestSupport::collectMessages(QStringLiteral("Error capturing video frame"));
    WindowTestSupport::collectWarnings(QStringLiteral("qrc:/qml/Tarvelin/FlightDisplay/F"));
    AppSettings* appSettings = _app->toolbox()->settingsManager()->appSettings();
    appSettings->firstRunPromptIdsShown()->setRawValue(QStringLiteral("1,2"));

    QVERIFY(_sender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("red")));
    QVERIFY(_thermalSender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("blue")));
    VideoSettings* video = _videoSettings();
    video->udpPort()->setRawValue(QUrl(_sender.uri()).port());
    video->videoSource()->setRawValue(QString::fromLatin1(VideoSettings::videoSourceUDPH264));

    // The vehicle's camera announces the red stream as its current one (4:3) and the blue one
    // as its thermal stream (2:1).
    _streams.current = VideoCameraStream{ QString::number(QUrl(_sender.uri()).port()), 1, 320, 240, 60.0 };
    _streams.thermal = VideoCameraStream{ QString::number(QUrl(_thermalSender.uri()).port()), 1, 320, 160, 40.0 };

    _app->_initCommon();
    QVERIFY(_app->_initUserInterface());
    // In place of the camera manager's streams (the video manager installs its lookup when
    // it is set up), before any vehicle comes.
    VideoCameraStreams::setLookup([this](Vehicle* vehicle) { return vehicle ? static_cast<VideoCameraStreams*>(&_streams) : nullptr; });
    _window = _app->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1600, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));

    // A scripted autopilot and its camera (component 100) on a loopback UDP link.
    LinkManager* linkManager = _app->toolbox()->linkManager();
    UDPLink* udpLink = WindowTestSupport::connectUdpLink(linkManager, QStringLiteral("Video test link"));
    QVERIFY(udpLink);
    _peer = WindowTestSupport::px4Autopilot(udpLink->boundPort(), _version);
    QVERIFY(_peer);
    _params.reset(new MockParamServer(_peer.get()));
    // A vehicle whose setup is complete: the program stays in the fly view.
    _params->addSetupCompleteParams();
    _mission.reset(new MockMissionServer(_peer.get()));
    _peer->startHeartbeats(500);
    MultiVehicleManager* vehicles = _app->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(vehicles->activeVehicle(), 30000);
    Vehicle* vehicle = vehicles->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->parameterManager()->parametersReady(), 30000);

    _cameraPeer.reset(new MockVehiclePeer(udpLink->boundPort(), 1, kCameraId, MAV_AUTOPILOT_INVALID, MAV_TYPE_CAMERA));
    QVERIFY(_cameraPeer->isValid());
    _cameraPeer->setMavlink2(true);
    _camera.reset(new MockCameraResponder(_cameraPeer.get()));
    _camera->setInfo(CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_CAPTURE_VIDEO | CAMERA_CAP_FLAGS_HAS_BASIC_ZOOM,
                     "Acme", "Thermal Two");
    _cameraPeer->startHeartbeats(500);
    QVERIFY(_cameraPeer->waitForMessage(MAVLINK_MSG_ID_HEARTBEAT, 1, 30000));
    connect(vehicle, &Vehicle::mavlinkMessageReceived, this, &tst_FlyViewVideo::_route);
    _control.reset(vehicle->firmwarePlugin()->createCameraControl(&_camera->info, vehicle, kCameraId, nullptr));
    _control->init();
    QTRY_VERIFY_WITH_TIMEOUT(_control->paramComplete(), 30000);

    // The video fills the fly view; the camera is the page's camera.
    _video = _find(QStringLiteral("flyViewVideo"));
    QVERIFY(_video);
    QVERIFY(QQmlProperty::write(_video, QStringLiteral("camera"), QVariant::fromValue(static_cast<QObject*>(_control.get()))));
    QQuickItem* flyView = _find(QStringLiteral("flyView"));
    QVERIFY(flyView);
    QVERIFY(QQmlProperty::write(flyView, QStringLiteral("videoFullWindow"), true));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(_video->width() - flyView->width()) < 1 && qAbs(_video->height() - flyView->height()) < 1, 30000);
    QCOMPARE(_manager()->videoUri(1), QStringLiteral("udp://0.0.0.0:%1").arg(QUrl(_thermalSender.uri()).port()));
    QVERIFY(_manager()->hasThermal());
    // The camera's 4:3 stream sizes the picture (default: fit height) once the vehicle is there.
    QCOMPARE(_videoSettings()->videoFit()->rawValue().toInt(), 1);
    QQuickItem* page = _find(QStringLiteral("gstreamerVideo"));
    QQuickItem* loader = _find(QStringLiteral("videoLoader"));
    QVERIFY(page && loader);
    QTRY_COMPARE_WITH_TIMEOUT(loader->width(), double(qRound(page->height() * 4 / 3)), 30000);
    if (!_software()) {
        QTRY_VERIFY_WITH_TIMEOUT(_manager()->decoding(), 30000);
    }
}

void tst_FlyViewVideo::cleanupTestCase()
{
    // The senders go on until the program has closed: it closes while the video plays.
    _control.reset();
    if (_cameraPeer) {
        _cameraPeer->stopHeartbeats();
    }
    if (_peer) {
        _peer->stopHeartbeats();
    }
    _app->toolbox()->linkManager()->disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!_app->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
    VideoCameraStreams::setLookup(nullptr);
    _camera.reset();
    _cameraPeer.reset();
    _mission.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    WindowTestSupport::stopCollectingWarnings();
}

void tst_FlyViewVideo::_route(const mavlink_message_t& message)
{
    if (!_control || message.compid != kCameraId) {
        return;
    }
    if (message.msgid == MAVLINK_MSG_ID_CAMERA_SETTINGS) {
        mavlink_camera_settings_t m;
        mavlink_msg_camera_settings_decode(&message, &m);
        _control->handleSettings(m);
    }
}

bool tst_FlyViewVideo::_waitForPixel(const QPoint& p, QColor colour, const QString& shotName)
{
    QImage shot;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        shot = _window->grabWindow();
        if (colorNear(shot.pixel(p), colour)) {
            break;
        }
        QTest::qWait(50);
    }
    saveShot(shot, shotName);
    if (!colorNear(shot.pixel(p), colour)) {
        qWarning() << "pixel" << p << QColor(shot.pixel(p)).name() << "expected" << colour.name();
        return false;
    }
    return true;
}

mavlink_command_long_t tst_FlyViewVideo::_lastCommand(uint16_t id) const
{
    mavlink_command_long_t last{};
    for (const mavlink_command_long_t& command : _camera->commands().commands()) {
        if (command.command == id) {
            last = command;
        }
    }
    return last;
}

void tst_FlyViewVideo::_setThermal(int mode, double opacity)
{
    _control->setThermalMode(static_cast<VyrCameraControl::ThermalViewMode>(mode));
    _control->setThermalOpacity(opacity);
}

// The picture's size by "videoFit": fit width, fit height, stretch; an aspect ratio of 0 (the
// setting, without a camera stream) fills the other side.
void tst_FlyViewVideo::fitModes_data()
{
    QTest::addColumn<int>("fit");
    QTest::addColumn<bool>("cameraStream");
    QTest::addColumn<double>("settingRatio");
    QTest::addColumn<double>("ratio");      // of the picture, 0: the page's own
    QTest::addColumn<bool>("fillWidth");
    QTest::addColumn<bool>("fillHeight");
    QTest::newRow("fit height, camera 4:3") << 1 << true << 1.0 << 4.0 / 3.0 << false << true;
    QTest::newRow("fit width, camera 4:3")  << 0 << true << 1.0 << 4.0 / 3.0 << true << false;
    QTest::newRow("stretch")                << 2 << true << 1.0 << 0.0 << true << true;
    QTest::newRow("fit height, setting 0")  << 1 << false << 0.0 << 0.0 << true << true;
    QTest::newRow("fit height, setting 1")  << 1 << false << 1.0 << 1.0 << false << true;
}

void tst_FlyViewVideo::fitModes()
{
    QFETCH(int, fit);
    QFETCH(bool, cameraStream);
    QFETCH(double, settingRatio);
    QFETCH(double, ratio);
    QFETCH(bool, fillWidth);
    QFETCH(bool, fillHeight);
    _setThermal(VyrCameraControl::THERMAL_OFF, 50);
    _videoSettings()->aspectRatio()->setRawValue(settingRatio);
    if (_streams.hasCurrent != cameraStream) {
        _streams.hasCurrent = cameraStream;
        _streams.changed();
    }
    _videoSettings()->videoFit()->setRawValue(fit);

    QQuickItem* page = _find(QStringLiteral("gstreamerVideo"));
    QQuickItem* loader = _find(QStringLiteral("videoLoader"));
    QVERIFY(page && loader);
    const double w = page->width();
    const double h = page->height();
    const double expectedW = fillWidth ? w : qRound(h * ratio);
    const double expectedH = fillHeight ? h : qRound(w / ratio);
    QTRY_COMPARE_WITH_TIMEOUT(loader->width(), expectedW, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(loader->height(), expectedH, 30000);
    QQuickItem* content = _find(QStringLiteral("videoContent"));
    QVERIFY(content);
    QCOMPARE(content->width(), expectedW);
    QCOMPARE(content->height(), expectedH);
    // Centred in the page.
    const QPointF centre = loader->mapToItem(page, QPointF(loader->width() / 2, loader->height() / 2));
    QVERIFY(qAbs(centre.x() - w / 2) <= 1 && qAbs(centre.y() - h / 2) <= 1);

    if (_software()) {
        QVERIFY(!content->isVisible());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->decoding(), 30000);
    const QString shot = QStringLiteral("fit-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(',')).remove(QLatin1Char(':')));
    // A point well inside the picture (clear of the thermal view) is red; beside a picture
    // narrower than the page the page is black.
    const QPointF inside = content->mapToScene(QPointF(content->width() - 20, content->height() / 2));
    QVERIFY(_waitForPixel(inside.toPoint(), QColor(255, 0, 0), shot));
    if (!fillWidth && expectedW + 40 < w) {
        const QPointF beside = content->mapToScene(QPointF(content->width() + 10, content->height() / 2));
        QVERIFY(_waitForPixel(beside.toPoint(), QColor(0, 0, 0), shot));
    }
}

void tst_FlyViewVideo::thermalOverlay_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<double>("heightShare");    // of the page; 0: picture in picture
    QTest::addColumn<double>("itemOpacity");
    QTest::newRow("off")   << int(VyrCameraControl::THERMAL_OFF)   << 50.0 << false << 0.85 << 1.0;
    QTest::newRow("blend") << int(VyrCameraControl::THERMAL_BLEND) << 40.0 << true  << 0.85 << 0.4;
    QTest::newRow("full")  << int(VyrCameraControl::THERMAL_FULL)  << 40.0 << true  << 1.0  << 1.0;
    QTest::newRow("pip")   << int(VyrCameraControl::THERMAL_PIP)   << 40.0 << true  << 0.0  << 1.0;
}

void tst_FlyViewVideo::thermalOverlay()
{
    QFETCH(int, mode);
    QFETCH(double, opacity);
    QFETCH(bool, visible);
    QFETCH(double, heightShare);
    QFETCH(double, itemOpacity);
    _streams.hasCurrent = true;
    _streams.changed();
    _videoSettings()->videoFit()->setRawValue(1);
    _setThermal(mode, opacity);

    QQuickItem* page = _find(QStringLiteral("gstreamerVideo"));
    QQuickItem* thermal = _find(QStringLiteral("thermalLoader"));
    QVERIFY(page && thermal);
    QTRY_COMPARE_WITH_TIMEOUT(thermal->isVisible(), visible, 30000);
    QCOMPARE(thermal->opacity(), itemOpacity);
    double height = page->height() * heightShare;
    if (heightShare == 0) {
        QQmlExpression font(qmlContext(thermal), thermal, QStringLiteral("ScreenTools.defaultFontPixelHeight * 12"));
        height = font.evaluate().toDouble();
        QVERIFY(height > 0);
        QVERIFY(thermal->x() > 0 && thermal->x() < 30 && thermal->y() > 0 && thermal->y() < 30);
    } else {
        const QPointF centre = thermal->mapToItem(page, QPointF(thermal->width() / 2, thermal->height() / 2));
        QVERIFY(qAbs(centre.x() - page->width() / 2) <= 1 && qAbs(centre.y() - page->height() / 2) <= 1);
    }
    QCOMPARE(thermal->height(), height);
    QCOMPARE(thermal->width(), height * 2.0);
    if (!visible) {
        return;
    }
    QQuickItem* picture = _find(QStringLiteral("thermalVideo"));
    QVERIFY(picture);
    if (_software()) {
        QVERIFY(!picture->isVisible());
        return;
    }
    // The thermal stream is blue; blended at 40 % over red it stays mostly red.
    const QPoint centre = thermal->mapToScene(QPointF(thermal->width() / 2, thermal->height() / 2)).toPoint();
    const QColor expected = mode == VyrCameraControl::THERMAL_BLEND ? QColor(153, 0, 102) : QColor(0, 0, 255);
    QVERIFY(_waitForPixel(centre, expected, QStringLiteral("thermal-%1").arg(QString::fromLatin1(QTest::currentDataTag()))));
}

// Lines at one and two thirds when "gridLines" is set, none in full screen; the software
// renderer shows no picture and so no lines over it.
void tst_FlyViewVideo::gridLines_data()
{
    QTest::addColumn<int>("gridLines");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("shown");
    QTest::newRow("off")         << 0 << false << false;
    QTest::newRow("on")          << 1 << false << true;
    QTest::newRow("full screen") << 1 << true  << false;
}

void tst_FlyViewVideo::gridLines()
{
    QFETCH(int, gridLines);
    QFETCH(bool, fullScreen);
    QFETCH(bool, shown);
    _setThermal(VyrCameraControl::THERMAL_OFF, 50);
    _videoSettings()->videoFit()->setRawValue(2);
    _videoSettings()->gridLines()->setRawValue(gridLines);
    _manager()->setFullScreen(fullScreen);
    QCOMPARE(_manager()->fullScreen(), fullScreen);

    QQuickItem* content = _find(QStringLiteral("videoContent"));
    QVERIFY(content);
    QList<QQuickItem*> horizontal;
    QList<QQuickItem*> vertical;
    const auto lines = [content](const QString& name) {
        QList<QQuickItem*> found;
        for (QQuickItem* child : content->childItems()) {
            if (child->objectName() == name) {
                found.append(child);
            }
        }
        return found;
    };
    QTRY_VERIFY_WITH_TIMEOUT((horizontal = lines(QStringLiteral("gridLineH"))).count() == (gridLines > 0 && !fullScreen ? 2 : 0), 30000);
    vertical = lines(QStringLiteral("gridLineV"));
    QCOMPARE(vertical.count(), horizontal.count());
    for (int i = 0; i < horizontal.count(); ++i) {
        QVERIFY(qAbs(horizontal.at(i)->y() - content->height() * (i + 1) / 3) <= 1);
        QVERIFY(qAbs(vertical.at(i)->x() - content->width() * (i + 1) / 3) <= 1);
        QCOMPARE(horizontal.at(i)->isVisible(), !_software());
    }
    if (_software() || !gridLines) {
        _manager()->setFullScreen(false);
        return;
    }
    // Over the red picture a line is lighter: some green and blue come through.
    const int lineY = qRound(content->mapToScene(QPointF(0, content->height() / 3)).y());
    const int x = qRound(content->mapToScene(QPointF(content->width() * 0.6, 0)).x());
    QImage shot;
    bool lighter = false;
    bool redBeside = false;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && !(lighter == shown && redBeside)) {
        shot = _window->grabWindow();
        lighter = false;
        for (int y = lineY - 1; y <= lineY + 1; ++y) {
            lighter = lighter || qGreen(shot.pixel(x, y)) > 60;
        }
        redBeside = colorNear(shot.pixel(x, lineY + 20), QColor(255, 0, 0));
        QTest::qWait(50);
    }
    saveShot(shot, QStringLiteral("grid-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))));
    QVERIFY(redBeside);
    QCOMPARE(lighter, shown);
    _manager()->setFullScreen(false);
}

// A click asks the camera to track the point of a 16:9 picture as high as the page and
// centred, in 1280 x 720 picture units; x stays 16 pixels inside the picture.
void tst_FlyViewVideo::clickTracksPoint_data()
{
    QTest::addColumn<double>("share");      // of the picture's width
    QTest::addColumn<double>("offset");     // pixels added
    QTest::addColumn<double>("shareY");     // of the page's height
    QTest::newRow("centre")          << 0.5 << 0.0 << 0.5;
    QTest::newRow("right of centre") << 0.7 << 0.0 << 0.25;
    QTest::newRow("at left edge")    << 0.0 << 6.0 << 0.6;
    QTest::newRow("at right edge")   << 1.0 << -6.0 << 0.6;
}

void tst_FlyViewVideo::clickTracksPoint()
{
    QFETCH(double, share);
    QFETCH(double, offset);
    QFETCH(double, shareY);
    _setThermal(VyrCameraControl::THERMAL_OFF, 50);
    const double w = _video->width();
    const double h = _video->height();
    const double pictureWidth = h * 16 / 9;
    const double left = (w - pictureWidth) / 2;
    QVERIFY2(left > 40, "the window is wider than a 16:9 picture as high as it");
    const QPoint scenePoint = _video->mapToScene(QPointF(left + share * pictureWidth + offset, qRound(h * shareY))).toPoint();
    const QPointF local = _video->mapFromScene(QPointF(scenePoint));
    const double expectedX = qBound(16.0, local.x() - left, pictureWidth - 16) / pictureWidth * 1280;
    const double expectedY = local.y() / h * 720;

    const int before = _camera->commands().commandCount(MAV_CMD_DO_DIGICAM_CONTROL);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, scenePoint);
    QTRY_COMPARE_WITH_TIMEOUT(_camera->commands().commandCount(MAV_CMD_DO_DIGICAM_CONTROL), before + 1, 30000);
    const mavlink_command_long_t track = _lastCommand(MAV_CMD_DO_DIGICAM_CONTROL);
    QCOMPARE(int(track.command), int(MAV_CMD_DO_DIGICAM_CONTROL));
    QCOMPARE(int(track.target_component), int(kCameraId));
    QCOMPARE(track.param2, 7.0f);
    QVERIFY2(qAbs(track.param3 - expectedX) < 1.5, qPrintable(QStringLiteral("%1 %2").arg(track.param3).arg(expectedX)));
    QVERIFY2(qAbs(track.param4 - expectedY) < 1.5, qPrintable(QStringLiteral("%1 %2").arg(track.param4).arg(expectedY)));
    QVERIFY(!_manager()->fullScreen());
}

// Two fingers moving apart or together step the camera's zoom: a scale below 1 gives
// round(scale x -10), otherwise round(scale).
void tst_FlyViewVideo::pinchStepsZoom_data()
{
    QTest::addColumn<int>("startGap");
    QTest::addColumn<int>("endGap");
    QTest::addColumn<float>("step");
    QTest::newRow("apart")    << 100 << 300 << 3.0f;
    QTest::newRow("together") << 400 << 200 << -5.0f;
}

void tst_FlyViewVideo::pinchStepsZoom()
{
    QFETCH(int, startGap);
    QFETCH(int, endGap);
    QFETCH(float, step);
    static QTouchDevice* device = QTest::createTouchDevice();
    const QPoint centre = _video->mapToScene(QPointF(_video->width() / 2, _video->height() / 2)).toPoint();
    const int before = _camera->commands().commandCount(MAV_CMD_SET_CAMERA_ZOOM);
    const int tracks = _camera->commands().commandCount(MAV_CMD_DO_DIGICAM_CONTROL);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QTest::touchEvent(_window, device).press(0, centre - QPoint(startGap / 2, 0), _window).press(1, centre + QPoint(startGap / 2, 0), _window);
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
        const int gap = startGap + (endGap - startGap) * i / steps;
        QTest::qWait(20);
        QTest::touchEvent(_window, device).move(0, centre - QPoint(gap / 2, 0), _window).move(1, centre + QPoint(gap / 2, 0), _window);
    }
    QTest::qWait(20);
    QTest::touchEvent(_window, device).release(0, centre - QPoint(endGap / 2, 0), _window).release(1, centre + QPoint(endGap / 2, 0), _window);
    QTRY_COMPARE_WITH_TIMEOUT(_camera->commands().commandCount(MAV_CMD_SET_CAMERA_ZOOM), before + 1, 30000);
    const mavlink_command_long_t zoom = _lastCommand(MAV_CMD_SET_CAMERA_ZOOM);
    QCOMPARE(int(zoom.command), int(MAV_CMD_SET_CAMERA_ZOOM));
    QCOMPARE(zoom.param1, float(ZOOM_TYPE_STEP));
    QCOMPARE(zoom.param2, step);
    // A pinch is no click: nothing is tracked.
    QTest::qWait(300);
    QCOMPARE(_camera->commands().commandCount(MAV_CMD_SET_CAMERA_ZOOM), before + 1);
    QCOMPARE(_camera->commands().commandCount(MAV_CMD_DO_DIGICAM_CONTROL), tracks);
}

// A grab saves the picture as it is shown into the photo folder of the save path.
void tst_FlyViewVideo::grabSavesImage()
{
    _setThermal(VyrCameraControl::THERMAL_OFF, 50);
    _videoSettings()->videoFit()->setRawValue(2);
    QQuickItem* content = _find(QStringLiteral("videoContent"));
    QVERIFY(content);
    const QString folder = _app->toolbox()->settingsManager()->appSettings()->photoSavePath();
    QVERIFY(!folder.isEmpty());
    QVERIFY(QDir().mkpath(folder));
    QSignalSpy names(_manager(), &VideoManager::imageFileChanged);
    WindowTestSupport::clearCollectedMessages();
    _manager()->grabImage();
    QCOMPARE(names.count(), 1);
    const QString file = _manager()->imageFile();
    QCOMPARE(QFileInfo(file).path(), folder);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}\\.\\d{2}\\.\\d{2}\\.\\d{3}\\.jpg$")).match(QFileInfo(file).fileName()).hasMatch());
    if (_software()) {
        // No picture is drawn: the grab fails plainly and leaves no blank file.
        QTRY_VERIFY_WITH_TIMEOUT(!WindowTestSupport::collectedMessages().isEmpty(), 30000);
        QVERIFY(!QFileInfo::exists(file));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 0, 30000);
    QTest::qWait(200);
    QImageReader reader(file);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), (content->size() * _window->effectiveDevicePixelRatio()).toSize());
    QVERIFY2(colorNear(image.pixel(image.width() / 2, image.height() / 2), QColor(255, 0, 0)),
             qPrintable(QColor(image.pixel(image.width() / 2, image.height() / 2)).name()));
    QVERIFY(WindowTestSupport::collectedMessages().isEmpty());
}

// The software renderer has no picture, but the stream plays on without restarts and records.
void tst_FlyViewVideo::softwareRendererRecordsWithoutPicture()
{
    if (!_software()) {
        QSKIP("OpenGL draws the picture");
    }
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->streaming(), 30000);
    QVERIFY(!_manager()->decoding());
    QCOMPARE(_manager()->pendingRestartDelayMs(0), 1000);
    // The operator is told why no picture shows, not that it is being waited for.
    QQuickItem* label = _find(QStringLiteral("noVideoLabel"));
    QVERIFY(label && label->isVisible());
    QCOMPARE(QQmlProperty::read(label, QStringLiteral("text")).toString(), QStringLiteral("VIDEO IS NOT SHOWN WITHOUT OPENGL"));
    saveShot(_window->grabWindow(), QStringLiteral("software-no-picture"));
    QVERIFY(QDir().mkpath(_app->toolbox()->settingsManager()->appSettings()->videoSavePath()));
    _manager()->startRecording(QStringLiteral("software"));
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->recording(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->subtitleWriter()->isCapturing(), 30000);
    QTest::qWait(1500);
    _manager()->stopRecording();
    QTRY_VERIFY_WITH_TIMEOUT(!_manager()->recording(), 30000);
    QVERIFY(_manager()->streaming());
    QCOMPARE(_manager()->pendingRestartDelayMs(0), 1000);
    const VideoRecordingContents contents = readVideoRecording(_manager()->videoFile());
    QVERIFY2(contents.ok, qPrintable(contents.error));
    QVERIFY2(contents.seconds() > 1.0, qPrintable(QString::number(contents.seconds())));
}

// The software renderer's reason for the missing picture, in the fly view's small video window
// of a 1280x800 window: the whole text shows, nothing cut at either end.
void tst_FlyViewVideo::noPictureTextFitsSmallWindow()
{
    if (!_software()) {
        QSKIP("OpenGL draws the picture");
    }
    _window->resize(1280, 800);
    QTRY_COMPARE_WITH_TIMEOUT(_window->width(), 1280, 30000);
    QQuickItem* flyView = _find(QStringLiteral("flyView"));
    QQuickItem* toggle = _find(QStringLiteral("videoWindowToggle"));
    QVERIFY(flyView && toggle);
    // The small window, chosen with the video's own button (once the view has its new size).
    QVERIFY(QQmlProperty::read(flyView, QStringLiteral("videoFullWindow")).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(toggle->mapToScene(QPointF(toggle->width(), 0)).x() <= _window->width(), 30000);
    QTest::qWait(300);
    WindowTestSupport::clickItem(_window, toggle, true);
    QTRY_VERIFY_WITH_TIMEOUT(!QQmlProperty::read(flyView, QStringLiteral("videoFullWindow")).toBool(), 30000);
    QQuickItem* videoWindow = _find(QStringLiteral("flyViewVideo"));
    QVERIFY(videoWindow);
    QTRY_VERIFY_WITH_TIMEOUT(videoWindow->width() < _window->width() / 2, 30000);
    QQuickItem* label = _find(QStringLiteral("noVideoLabel"));
    QTRY_VERIFY_WITH_TIMEOUT(label && label->isVisible(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(label, QStringLiteral("text")).toString(), QStringLiteral("VIDEO IS NOT SHOWN WITHOUT OPENGL"), 30000);
    QTest::qWait(300);
    const QRectF windowRect = videoWindow->mapRectToScene(QRectF(0, 0, videoWindow->width(), videoWindow->height()));
    const qreal textWidth = QQmlProperty::read(label, QStringLiteral("contentWidth")).toReal();
    const qreal textHeight = QQmlProperty::read(label, QStringLiteral("contentHeight")).toReal();
    QVERIFY(!QQmlProperty::read(label, QStringLiteral("truncated")).toBool());
    const QPointF textCentre = label->mapToScene(QPointF(label->width() / 2, label->height() / 2));
    const QRectF textRect(textCentre.x() - textWidth / 2, textCentre.y() - textHeight / 2, textWidth, textHeight);
    QVERIFY2(windowRect.contains(textRect),
             qPrintable(QStringLiteral("text %1,%2 %3x%4 in the window %5,%6 %7x%8")
                            .arg(textRect.x()).arg(textRect.y()).arg(textRect.width()).arg(textRect.height())
                            .arg(windowRect.x()).arg(windowRect.y()).arg(windowRect.width()).arg(windowRect.height())));
    saveShot(_window->grabWindow(), QStringLiteral("software-no-picture-small-window"));

    // Back as the other tests have it.
    WindowTestSupport::clickItem(_window, toggle, true);
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(flyView, QStringLiteral("videoFullWindow")).toBool(), 30000);
    _window->resize(1600, 800);
    QTRY_COMPARE_WITH_TIMEOUT(_window->width(), 1600, 30000);
    // The switch restarts the stream once the video item has settled (2 s later).
    QTest::qWait(2500);
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->streaming(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("videoRecordControl")) && _find(QStringLiteral("videoRecordControl"))->isVisible(), 30000);
}

// The fly view's record control, shown while the video streams: a click starts a recording
// (the elapsed time runs beside the control), a second click stops it; the recording and its
// telemetry subtitle file are in the video folder and the recording plays. "showRecControl"
// off hides the control.
void tst_FlyViewVideo::recordControlRecordsWithMouse()
{
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->streaming(), 30000);
    const QString folder = _app->toolbox()->settingsManager()->appSettings()->videoSavePath();
    QVERIFY(QDir().mkpath(folder));
    QQuickItem* control = _find(QStringLiteral("videoRecordControl"));
    QQuickItem* button = _find(QStringLiteral("videoRecordButton"));
    QQuickItem* elapsed = _find(QStringLiteral("videoRecordElapsed"));
    QVERIFY(control && button && elapsed);
    QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), 30000);
    QVERIFY(!elapsed->isVisible());
    // Inside the video window.
    const QRectF video = _video->mapRectToScene(QRectF(0, 0, _video->width(), _video->height()));
    QVERIFY(video.contains(control->mapRectToScene(QRectF(0, 0, control->width(), control->height()))));

    WindowTestSupport::clickItem(_window, button, true);
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->recording(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->subtitleWriter()->isCapturing(), 30000);
    QVERIFY(elapsed->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(elapsed, QStringLiteral("text")).toString() == QLatin1String("00:02"), 30000);
    saveShot(_window->grabWindow(), QStringLiteral("recording"));
    // Long enough for the subtitle line of the second second.
    QTest::qWait(1500);
    WindowTestSupport::clickItem(_window, button, true);
    QTRY_VERIFY_WITH_TIMEOUT(!_manager()->recording(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!elapsed->isVisible(), 30000);
    QVERIFY(button->isVisible());

    const QString file = _manager()->videoFile();
    QCOMPARE(QFileInfo(file).path(), folder);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}\\.\\d{2}\\.\\d{2}\\.mkv$")).match(QFileInfo(file).fileName()).hasMatch());
    const VideoRecordingContents contents = readVideoRecording(file);
    QVERIFY2(contents.ok, qPrintable(contents.error));
    QVERIFY2(contents.seconds() > 1.5, qPrintable(QString::number(contents.seconds())));
    QFile subtitles(SubtitleWriter::subtitleFileName(file));
    QVERIFY(subtitles.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(subtitles.readAll());
    QVERIFY(text.startsWith(QStringLiteral("[Script Info]\n")));
    QVERIFY(text.contains(QStringLiteral("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\pos(10,35)}")));

    _videoSettings()->showRecControl()->setRawValue(false);
    QTRY_VERIFY_WITH_TIMEOUT(!button->isVisible(), 30000);
    _videoSettings()->showRecControl()->setRawValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), 30000);
}

// The map's scale bar sits above the small video window in the bottom-left corner, never under
// it; with the video filling the view it is not drawn over the picture.
void tst_FlyViewVideo::mapScaleClearOfVideoWindow()
{
    QQuickItem* flyView = _find(QStringLiteral("flyView"));
    QQuickItem* scale = _find(QStringLiteral("flyMapScale"));
    QVERIFY(flyView && scale);
    QVERIFY(QQmlProperty::write(flyView, QStringLiteral("videoFullWindow"), false));
    QTRY_VERIFY_WITH_TIMEOUT(_video->width() < flyView->width() / 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(scale->isVisible(), 30000);
    const QRectF video = _video->mapRectToScene(QRectF(0, 0, _video->width(), _video->height()));
    const QRectF bar = scale->mapRectToScene(QRectF(0, 0, scale->width(), scale->height()));
    saveShot(_window->grabWindow(), QStringLiteral("scale-bar"));
    QVERIFY2(!bar.intersects(video), qPrintable(QStringLiteral("scale bar %1,%2 %3x%4, video %5,%6 %7x%8")
                                                    .arg(bar.x()).arg(bar.y()).arg(bar.width()).arg(bar.height())
                                                    .arg(video.x()).arg(video.y()).arg(video.width()).arg(video.height())));
    QVERIFY(bar.bottom() <= video.top());
    QVERIFY(bar.left() < video.right());

    QVERIFY(QQmlProperty::write(flyView, QStringLiteral("videoFullWindow"), true));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(_video->width() - flyView->width()) < 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!scale->isVisible(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->streaming(), 30000);
}

// A stream status that gives the camera stream another size resizes the picture (fit height:
// the width follows the new aspect ratio).
void tst_FlyViewVideo::streamStatusResizesPicture()
{
    _setThermal(VyrCameraControl::THERMAL_OFF, 50);
    _streams.hasCurrent = true;
    _streams.changed();
    _videoSettings()->videoFit()->setRawValue(1);
    QQuickItem* page = _find(QStringLiteral("gstreamerVideo"));
    QQuickItem* loader = _find(QStringLiteral("videoLoader"));
    QVERIFY(page && loader);
    QTRY_COMPARE_WITH_TIMEOUT(loader->width(), double(qRound(page->height() * 4 / 3)), 30000);
    _streams.current.hResolution = 640;
    _streams.current.vResolution = 240;
    _streams.statusChanged();
    QTRY_COMPARE_WITH_TIMEOUT(loader->width(), double(qRound(page->height() * 640 / 240)), 30000);
    _streams.current.hResolution = 320;
    _streams.statusChanged();
    QTRY_COMPARE_WITH_TIMEOUT(loader->width(), double(qRound(page->height() * 4 / 3)), 30000);
}

// "Disable video when disarmed": the vehicle arms and disarms; with the setting on the
// disarm turns the stream off (the receiver stops, "VIDEO DISABLED"); with it off the stream
// plays on.
void tst_FlyViewVideo::disarmDisablesVideo()
{
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    QVERIFY(vehicle);
    QQuickItem* label = _find(QStringLiteral("noVideoLabel"));
    QVERIFY(label);
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->streaming(), 30000);
    for (const bool disable : { false, true }) {
        _videoSettings()->disableWhenDisarmed()->setRawValue(disable);
        _peer->setHeartbeatBaseMode(MAV_MODE_FLAG_SAFETY_ARMED);
        QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 30000);
        QVERIFY(_videoSettings()->streamEnabled()->rawValue().toBool());
        _peer->setHeartbeatBaseMode(0);
        QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed(), 30000);
        if (!disable) {
            QTest::qWait(500);
            QVERIFY(_videoSettings()->streamEnabled()->rawValue().toBool());
            QVERIFY(_manager()->streaming());
        }
    }
    QVERIFY(!_videoSettings()->streamEnabled()->rawValue().toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!_manager()->streaming(), 30000);
    QCOMPARE(_manager()->videoUri(0), QString());
    QTRY_VERIFY_WITH_TIMEOUT(label->isVisible(), 30000);
    QCOMPARE(QQmlProperty::read(label, QStringLiteral("text")).toString(), QStringLiteral("VIDEO DISABLED"));
    saveShot(_window->grabWindow(), QStringLiteral("disabled-when-disarmed"));

    // Only while disarmed: the next arming turns the stream on again, and the picture comes
    // back without the operator going to the settings.
    _peer->setHeartbeatBaseMode(MAV_MODE_FLAG_SAFETY_ARMED);
    QTRY_VERIFY_WITH_TIMEOUT(vehicle->armed(), 30000);
    QVERIFY(_videoSettings()->streamEnabled()->rawValue().toBool());
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->streaming(), 30000);
    if (!_software()) {
        QTRY_VERIFY_WITH_TIMEOUT(_manager()->decoding(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!label->isVisible(), 30000);
    } else {
        QCOMPARE(QQmlProperty::read(label, QStringLiteral("text")).toString(), QStringLiteral("VIDEO IS NOT SHOWN WITHOUT OPENGL"));
    }
    saveShot(_window->grabWindow(), QStringLiteral("enabled-when-armed"));
    _peer->setHeartbeatBaseMode(0);
    QTRY_VERIFY_WITH_TIMEOUT(!vehicle->armed(), 30000);
    QVERIFY(!_videoSettings()->streamEnabled()->rawValue().toBool());
    QTRY_VERIFY_WITH_TIMEOUT(!_manager()->streaming(), 30000);

    _videoSettings()->disableWhenDisarmed()->setRawValue(false);
    _videoSettings()->streamEnabled()->setRawValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->streaming(), 30000);
    if (!_software()) {
        QTRY_VERIFY_WITH_TIMEOUT(_manager()->decoding(), 30000);
    }
}

// The camera widget of the fly view is told whether video streams: its shutter works on a
// streaming camera whatever its storage says.
void tst_FlyViewVideo::cameraWidgetFollowsTheStream()
{
    QQuickItem* widget = _find(QStringLiteral("photoVideoControl"));
    QVERIFY(widget);
    _videoSettings()->streamEnabled()->setRawValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->streaming(), 30000);
    QTRY_VERIFY(QQmlProperty::read(widget, QStringLiteral("videoStreaming")).toBool());
    _videoSettings()->streamEnabled()->setRawValue(false);
    QTRY_VERIFY_WITH_TIMEOUT(!_manager()->streaming(), 30000);
    QTRY_VERIFY(!QQmlProperty::read(widget, QStringLiteral("videoStreaming")).toBool());
    _videoSettings()->streamEnabled()->setRawValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->streaming(), 30000);
    QTRY_VERIFY(QQmlProperty::read(widget, QStringLiteral("videoStreaming")).toBool());
    if (!_software()) {
        QTRY_VERIFY_WITH_TIMEOUT(_manager()->decoding(), 30000);
    }
}

// The camera's stream set the video source over the operator's "No Video Available"; when
// the camera (its vehicle) goes, its address goes too: the video window hides instead of
// waiting for the old stream.
void tst_FlyViewVideo::cameraGoneClearsVideo()
{
    // The operator has no video of its own when the camera's stream comes.
    _streams.hasCurrent = false;
    _streams.changed();
    _videoSettings()->videoSource()->setRawValue(QString::fromLatin1(VideoSettings::videoSourceNoVideo));
    QTRY_VERIFY_WITH_TIMEOUT(!_video->isVisible(), 30000);
    _streams.hasCurrent = true;
    _streams.changed();
    QCOMPARE(_videoSettings()->videoSource()->rawValue().toString(), QString::fromLatin1(VideoSettings::videoSourceUDPH264));
    QTRY_VERIFY_WITH_TIMEOUT(_video->isVisible(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->streaming(), 30000);

    _streams.hasCurrent = false;
    _streams.changed();
    QTRY_VERIFY_WITH_TIMEOUT(!_video->isVisible(), 30000);
    QCOMPARE(_videoSettings()->videoSource()->rawValue().toString(), QString::fromLatin1(VideoSettings::videoSourceNoVideo));
    QCOMPARE(_manager()->videoUri(0), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!_manager()->streaming(), 30000);
    saveShot(_window->grabWindow(), QStringLiteral("camera-gone"));

    _videoSettings()->videoSource()->setRawValue(QString::fromLatin1(VideoSettings::videoSourceUDPH264));
    _streams.hasCurrent = true;
    _streams.changed();
    QTRY_VERIFY_WITH_TIMEOUT(_video->isVisible(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->streaming(), 30000);
    if (!_software()) {
        QTRY_VERIFY_WITH_TIMEOUT(_manager()->decoding(), 30000);
    }
}

// In the full-window state a double click toggles full screen; while full screen and hovered
// the exit hint shows and the map/video button hides; leaving the full-window state ends it.
void tst_FlyViewVideo::doubleClickTogglesFullScreen()
{
    QQuickItem* toggle = _find(QStringLiteral("videoWindowToggle"));
    QQuickItem* hint = _find(QStringLiteral("exitFullScreenLabel"));
    QVERIFY(toggle && hint);
    QVERIFY(!_manager()->fullScreen());
    QVERIFY(toggle->isVisible());
    // Over the video that fills the view, the button leaves the camera panel free.
    QQuickItem* camera = _find(QStringLiteral("photoVideoControl"));
    QVERIFY(camera && camera->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!toggle->mapRectToScene(toggle->boundingRect()).intersects(camera->mapRectToScene(camera->boundingRect())), 30000);
    saveShot(_window->grabWindow(), QStringLiteral("full-window-toggle"));
    const QPoint centre = _video->mapToScene(QPointF(_video->width() / 2, _video->height() / 2)).toPoint();
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QTest::mouseDClick(_window, Qt::LeftButton, Qt::NoModifier, centre);
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->fullScreen(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!toggle->isVisible(), 30000);
    QTest::mouseMove(_window, centre + QPoint(5, 5));
    QTRY_VERIFY_WITH_TIMEOUT(hint->isVisible(), 30000);
    QCOMPARE(QQmlProperty::read(hint, QStringLiteral("text")).toString(), QStringLiteral("Double-click to exit full screen"));
    saveShot(_window->grabWindow(), QStringLiteral("fullscreen"));

    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QTest::mouseDClick(_window, Qt::LeftButton, Qt::NoModifier, centre);
    QTRY_VERIFY_WITH_TIMEOUT(!_manager()->fullScreen(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(toggle->isVisible(), 30000);
    QVERIFY(!hint->isVisible());

    // Full screen ends with the full-window state.
    _manager()->setFullScreen(true);
    QVERIFY(_manager()->fullScreen());
    QQuickItem* flyView = _find(QStringLiteral("flyView"));
    QVERIFY(QQmlProperty::write(flyView, QStringLiteral("videoFullWindow"), false));
    QTRY_VERIFY_WITH_TIMEOUT(!_manager()->fullScreen(), 30000);
    // In the small window a double click does nothing.
    const QPoint small = _video->mapToScene(QPointF(_video->width() / 2, _video->height() / 2)).toPoint();
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    QTest::mouseDClick(_window, Qt::LeftButton, Qt::NoModifier, small);
    QTest::qWait(300);
    QVERIFY(!_manager()->fullScreen());
    QVERIFY(QQmlProperty::write(flyView, QStringLiteral("videoFullWindow"), true));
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
    _thermalSender.stop();

    // No frames: the label shows; the receiver, stopped for silence, listens again at once
    // each time (no growing delay), so that the picture comes back with the sender.
    QTRY_VERIFY_WITH_TIMEOUT(label->isVisible(), 30000);
    QCOMPARE(QQmlProperty::read(label, QStringLiteral("text")).toString(),
             software ? QStringLiteral("VIDEO IS NOT SHOWN WITHOUT OPENGL") : QStringLiteral("WAITING FOR VIDEO"));
    auto timeouts = std::make_shared<std::atomic<int>>(0);
    const QMetaObject::Connection counting = connect(manager->videoReceiver(), &VideoReceiver::timeout, manager,
                                                     [timeouts]() { ++*timeouts; }, Qt::DirectConnection);
    QTRY_VERIFY_WITH_TIMEOUT(*timeouts >= 2, 60000);
    disconnect(counting);
    QCOMPARE(manager->pendingRestartDelayMs(0), 1000);
    saveShot(_window->grabWindow(), QStringLiteral("waiting"));

    // Without frames a grab saves nothing.
    WindowTestSupport::clearCollectedMessages();
    manager->grabImage(QStringLiteral("no-frames.jpg"));
    QTRY_VERIFY_WITH_TIMEOUT(!WindowTestSupport::collectedMessages().isEmpty(), 30000);
    QVERIFY(!QFileInfo::exists(manager->imageFile()));

    const QStringList warnings = WindowTestSupport::collectedWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// Both streams play again; the program then closes as a user closes it (see main): the
// receivers stop before the window and its OpenGL context go.
void tst_FlyViewVideo::playsAgainUntilClosed()
{
    QVERIFY(_sender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("red")));
    QVERIFY(_thermalSender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("blue")));
    _streams.current.uri = QString::number(QUrl(_sender.uri()).port());
    _streams.thermal.uri = QString::number(QUrl(_thermalSender.uri()).port());
    _videoSettings()->udpPort()->setRawValue(QUrl(_sender.uri()).port());
    _streams.changed();
    QTRY_VERIFY_WITH_TIMEOUT(_manager()->streaming(), 60000);
    if (!_software()) {
        QTRY_VERIFY_WITH_TIMEOUT(_manager()->decoding(), 30000);
    }
}

int main(int argc, char* argv[])
{
    std::unique_ptr<QProcess> xvfb = startXvfb();
    if (!qEnvironmentVariableIsSet("LIBGL_ALWAYS_SOFTWARE")) {
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    }
    return WindowTestSupport::runWithVyrApplication(std::move(xvfb), argc, argv, [&](VyrApplication& app, const QString& folder) {
        app.toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(folder + QStringLiteral("/save"));
        tst_FlyViewVideo test(&app);
        const int result = QTest::qExec(&test, argc, argv);
        // Closing as the program does: its event loop ends (the tools hear aboutToQuit), then
        // the window goes, then the tools.
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        app.exec();
        return result;
    });
}

#include "tst_FlyViewVideo.moc"
