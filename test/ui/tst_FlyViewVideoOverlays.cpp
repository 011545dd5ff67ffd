#include "AppSettings.h"
#include "AutopilotVersionResponder.h"
#include "Fact.h"
#include "FakeSecretStore.h"
#include "FlyViewSettings.h"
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
#include "VehicleObjectAvoidance.h"
#include "VideoManager.h"
#include "VyrApplication.h"
#include "VyrCameraControl.h"
#include "VyrCameraManager.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QLineF>
#include <QPointer>
#include <QProcess>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

// What the fly view draws over its video, in the main window at 1280x800 on a real X server: a
// scripted PX4 vehicle and its scripted camera (component 100) on loopback UDP, the camera
// announcing a live H.264 stream (red) and a thermal one (blue) sent on loopback. The thermal
// picture follows the "Thermal View Mode" and "Blend Opacity" chosen with the mouse in the
// camera's "Settings and Commands" dialog; the vehicle's OBSTACLE_DISTANCE is drawn around the
// picture's centre, front up, under the fly view's setting. Both renderers, with screenshots; the
// software renderer draws no video picture, so the picture's colours are checked with OpenGL only.
namespace {

constexpr uint8_t kCameraId = 100;

bool colorNear(QRgb pixel, QColor expected, int tolerance = 48)
{
    return WindowTestSupport::colorNear(pixel, expected, tolerance);
}

/// Whether a pixel of the colour lies within radius pixels of the point.
bool colorAround(const QImage& image, QPointF point, QColor expected, int radius)
{
    return WindowTestSupport::colorAround(image, point, expected, radius, 40);
}

const QColor kMiddle(0xff, 0x99, 0x00);
const QColor kFar(0xff, 0xe0, 0x00);

QString rowName()
{
    return QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
}

} // namespace

class tst_FlyViewVideoOverlays : public QObject
{
    Q_OBJECT

public:
    explicit tst_FlyViewVideoOverlays(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void thermalViewFromCameraSettings_data();
    void thermalViewFromCameraSettings();
    void obstacleOverlayOnVideo();

private:
    QQuickItem* _find(const QString& objectName) const
    {
        return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_window), objectName,
                                           WindowTestSupport::ItemMatch::PreferVisible);
    }
    bool        _software() const { return _window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software; }
    VideoManager* _videoManager() const { return _app->toolbox()->videoManager(); }
    VyrCameraControl* _control() const;
    QImage      _grab(const QString& name) { return WindowTestSupport::grabWindow(_window, 300, _shots, name); }
    /// Waits until the item is shown, laid out and has stayed in one place for a few frames,
    /// then clicks its middle (spaced from the last click, so that it never makes a double click).
    void        _clickWhenSettled(QQuickItem* item);
    /// Waits until the popup (a Popup object of the window) is open or closed.
    void        _waitPopupOpened(QObject* popup, bool opened);
    /// Chooses the entry of a combo box with the mouse: opens its list, waits for the entry's
    /// delegate and clicks it.
    void        _chooseInComboBox(QQuickItem* combo, int index);
    /// Opens the camera's "Settings and Commands" dialog with its widget's button.
    QObject*    _openCameraSettings();
    /// Waits until the pixel at the scene point is near the colour (OpenGL only).
    bool        _waitForPixel(const QPoint& p, QColor colour, const QString& shotName);

    VyrApplication*                     _app;
    QQuickWindow*                       _window = nullptr;
    Vehicle*                            _vehicle = nullptr;
    LoopbackVideoSender                 _sender;
    LoopbackVideoSender                 _thermalSender;
    std::unique_ptr<MockVehiclePeer>    _peer;
    std::unique_ptr<MockVehiclePeer>    _cameraPeer;
    std::unique_ptr<MockCameraResponder> _camera;
    std::unique_ptr<MockParamServer>    _params;
    std::unique_ptr<MockMissionServer>  _mission;
    std::unique_ptr<AutopilotVersionResponder> _version;
    QString                             _shots;
    FakeSecretStore                     _secrets;
    QTemporaryDir                       _mapCache;
};

void tst_FlyViewVideoOverlays::initTestCase()
{
    _shots = WindowTestSupport::screenshotDir(QStringLiteral("fly-view-video-overlays"));
    QVERIFY(!_shots.isEmpty());
    WindowTestSupport::collectWarnings();
    QVERIFY(_mapCache.isValid());
    // The camera's settings start at the program's defaults (blend at 85 %).
    QSettings().remove(QStringLiteral("ThermalMode"));
    QSettings().remove(QStringLiteral("ThermalOpacity"));

    QVERIFY(_sender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("red")));
    QVERIFY(_thermalSender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("blue")));

    _window = WindowTestSupport::showMainWindow(_app, &_secrets, _mapCache.path());
    QVERIFY(_window);
    QCOMPARE(_window->size(), QSize(1280, 800));

    UDPLink* udpLink = WindowTestSupport::connectUdpLink(_app->toolbox()->linkManager(), QStringLiteral("Video overlay test link"));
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
    _vehicle = vehicles->activeVehicle();
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->parameterManager()->parametersReady(), 30000);

    // The camera: a basic one (no definition file) with a 4:3 stream and a 2:1 thermal stream,
    // found by the vehicle's own camera manager.
    _cameraPeer.reset(new MockVehiclePeer(udpLink->boundPort(), 1, kCameraId, MAV_AUTOPILOT_INVALID, MAV_TYPE_CAMERA));
    QVERIFY(_cameraPeer->isValid());
    _cameraPeer->setMavlink2(true);
    _camera.reset(new MockCameraResponder(_cameraPeer.get()));
    _camera->setInfo(CAMERA_CAP_FLAGS_CAPTURE_IMAGE | CAMERA_CAP_FLAGS_CAPTURE_VIDEO | CAMERA_CAP_FLAGS_HAS_VIDEO_STREAM,
                     "Acme", "Thermal Two");
    _camera->addStream(1, "Day", QByteArray::number(QUrl(_sender.uri()).port()), VIDEO_STREAM_TYPE_RTPUDP,
                       VIDEO_STREAM_STATUS_FLAGS_RUNNING, 320, 240, 60);
    _camera->addStream(2, "IR", QByteArray::number(QUrl(_thermalSender.uri()).port()), VIDEO_STREAM_TYPE_RTPUDP,
                       VIDEO_STREAM_STATUS_FLAGS_RUNNING | VIDEO_STREAM_STATUS_FLAGS_THERMAL, 320, 160, 40);
    _cameraPeer->startHeartbeats(500);
    QTRY_VERIFY_WITH_TIMEOUT(_control() && _control()->paramComplete(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_control()->thermalStreamInstance(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_videoManager()->hasThermal(), 30000);
    QCOMPARE(_videoManager()->videoUri(1), QStringLiteral("udp://0.0.0.0:%1").arg(QUrl(_thermalSender.uri()).port()));
    QCOMPARE(_control()->thermalMode(), VyrCameraControl::THERMAL_BLEND);
    // The camera has reported all it reports at the start (its storage last): the settings
    // dialog has all its rows.
    QTRY_COMPARE_WITH_TIMEOUT(_control()->storageStatus(), VyrCameraControl::STORAGE_READY, 30000);

    // The operator makes the video fill the view with its button.
    QQuickItem* video = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((video = _find(QStringLiteral("flyViewVideo"))) && video->isVisible(), 30000);
    QQuickItem* toggle = _find(QStringLiteral("videoWindowToggle"));
    QVERIFY(toggle);
    _clickWhenSettled(toggle);
    QQuickItem* flyView = _find(QStringLiteral("flyView"));
    QVERIFY(flyView);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(video->width() - flyView->width()) < 1 && qAbs(video->height() - flyView->height()) < 1, 30000);
    if (!_software()) {
        QTRY_VERIFY_WITH_TIMEOUT(_videoManager()->decoding(), 30000);
    }
}

void tst_FlyViewVideoOverlays::cleanupTestCase()
{
    // The senders go on until the program has closed: it closes while the video plays.
    if (_cameraPeer) {
        _cameraPeer->stopHeartbeats();
    }
    if (_peer) {
        _peer->stopHeartbeats();
    }
    _app->toolbox()->linkManager()->disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!_app->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
    _camera.reset();
    _cameraPeer.reset();
    _mission.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    WindowTestSupport::stopCollectingWarnings();
    SettingsSecrets::setStore(nullptr);
}

void tst_FlyViewVideoOverlays::cleanup()
{
    const QStringList warnings = WindowTestSupport::takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

VyrCameraControl* tst_FlyViewVideoOverlays::_control() const
{
    return _vehicle ? _vehicle->cameraManager()->currentCameraInstance() : nullptr;
}

void tst_FlyViewVideoOverlays::_clickWhenSettled(QQuickItem* item)
{
    QVERIFY(item);
    const QPointer<QQuickItem> guard(item);
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 10;
    // Shown and laid out, and in the same place over several frames and still there after a
    // double-click interval (so that the click never joins the last one): an item that a layout
    // or an anchor is still moving would take the click somewhere else.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QPointF last(-1, -1);
        int still = 0;
        QTRY_VERIFY_WITH_TIMEOUT([&]() {
            if (!guard) {
                return false;
            }
            const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            const bool ready = item->isVisible() && item->isEnabled() && item->width() > 0 && item->height() > 0
                               && item->opacity() > 0.99 && QRectF(QPointF(0, 0), _window->size()).contains(at);
            still = ready && at == last ? still + 1 : 0;
            last = at;
            return still >= 3;
        }(), 30000);
        QTest::qWait(interval);
        QTest::lastMouseTimestamp += interval;
        QVERIFY(guard);
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        if (at == last && item->isVisible()) {
            QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, at.toPoint());
            return;
        }
    }
    QFAIL("the item never stayed in place");
}

void tst_FlyViewVideoOverlays::_waitPopupOpened(QObject* popup, bool opened)
{
    QVERIFY(popup);
    // "opened" turns true only after the popup's enter transition has finished.
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(popup, QStringLiteral("opened")).toBool(), opened, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(popup, QStringLiteral("visible")).toBool(), opened, 30000);
}

void tst_FlyViewVideoOverlays::_chooseInComboBox(QQuickItem* combo, int index)
{
    QVERIFY(combo);
    QObject* popup = QQmlProperty::read(combo, QStringLiteral("popup")).value<QObject*>();
    QVERIFY(popup);
    _clickWhenSettled(combo);
    _waitPopupOpened(popup, true);
    // The list makes its delegates once the popup is shown: wait for the entry's own.
    QQuickItem* list = QQmlProperty::read(popup, QStringLiteral("contentItem")).value<QQuickItem*>();
    QVERIFY(list);
    const QString wanted = QQmlProperty::read(combo, QStringLiteral("model")).toStringList().value(index);
    QVERIFY(!wanted.isEmpty());
    QQuickItem* entry = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT([&]() {
        entry = nullptr;
        QList<QQuickItem*> pending{list};
        while (!pending.isEmpty() && !entry) {
            QQuickItem* item = pending.takeFirst();
            if (item->inherits("QQuickAbstractButton") && item->isVisible() && item->width() > 0
                && QQmlProperty::read(item, QStringLiteral("text")).toString() == wanted) {
                entry = item;
            }
            pending.append(item->childItems());
        }
        return entry != nullptr;
    }(), 30000);
    _clickWhenSettled(entry);
    _waitPopupOpened(popup, false);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(combo, QStringLiteral("currentIndex")).toInt(), index, 30000);
}

QObject* tst_FlyViewVideoOverlays::_openCameraSettings()
{
    QQuickItem* widget = _find(QStringLiteral("photoVideoControl"));
    if (!widget) {
        return nullptr;
    }
    QQuickItem* button = WindowTestSupport::findItem(widget, QStringLiteral("cameraSettingsButton"));
    QObject* dialog = _find(QStringLiteral("cameraSettingsDialog"));
    if (!dialog) {
        // The dialog is a Popup, not an item: found by the widget's children.
        dialog = widget->findChild<QObject*>(QStringLiteral("cameraSettingsDialog"));
    }
    if (!button || !dialog) {
        return nullptr;
    }
    _clickWhenSettled(button);
    _waitPopupOpened(dialog, true);
    return dialog;
}

bool tst_FlyViewVideoOverlays::_waitForPixel(const QPoint& p, QColor colour, const QString& shotName)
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
    if (!_shots.isEmpty()) {
        shot.save(QDir(_shots).filePath(shotName + QStringLiteral(".png")));
    }
    if (!colorNear(shot.pixel(p), colour)) {
        qWarning() << "pixel" << p << QColor(shot.pixel(p)).name() << "expected" << colour.name();
        return false;
    }
    return true;
}

// Each mode chosen with the mouse in the camera's settings dialog; in blend mode the opacity is
// moved with the slider. The thermal picture follows: hidden; blended, 0.85 of the video's
// height, centred; full height, centred; 12 font heights at the top left.
void tst_FlyViewVideoOverlays::thermalViewFromCameraSettings_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("sliderShare");    // where the opacity slider is clicked; < 0: not
    QTest::addColumn<bool>("visible");
    QTest::addColumn<double>("heightShare");    // of the video; 0: picture in picture
    // Every row chooses another mode than the one before (the camera starts in blend).
    QTest::newRow("full")               << int(VyrCameraControl::THERMAL_FULL)  << -1.0 << true  << 1.0;
    QTest::newRow("picture in picture") << int(VyrCameraControl::THERMAL_PIP)   << -1.0 << true  << 0.0;
    QTest::newRow("blend")              << int(VyrCameraControl::THERMAL_BLEND) << 0.4  << true  << 0.85;
    QTest::newRow("off")                << int(VyrCameraControl::THERMAL_OFF)   << -1.0 << false << 0.85;
}

void tst_FlyViewVideoOverlays::thermalViewFromCameraSettings()
{
    QFETCH(int, mode);
    QFETCH(double, sliderShare);
    QFETCH(bool, visible);
    QFETCH(double, heightShare);
    VyrCameraControl* camera = _control();
    QVERIFY(camera);
    QVERIFY(camera->thermalMode() != mode);

    QObject* dialog = _openCameraSettings();
    QVERIFY(dialog);
    QQuickItem* modes = _find(QStringLiteral("cameraThermalMode"));
    QVERIFY(modes);
    QCOMPARE(QQmlProperty::read(modes, QStringLiteral("model")).toStringList(),
             (QStringList{QStringLiteral("Off"), QStringLiteral("Blend"), QStringLiteral("Full"), QStringLiteral("Picture In Picture")}));
    QVERIFY(WindowTestSupport::findText(WindowTestSupport::windowRootItem(_window), QStringLiteral("Thermal View Mode")));
    QCOMPARE(QQmlProperty::read(modes, QStringLiteral("currentIndex")).toInt(), int(camera->thermalMode()));
    _chooseInComboBox(modes, mode);
    QTRY_COMPARE_WITH_TIMEOUT(int(camera->thermalMode()), mode, 30000);

    QQuickItem* slider = _find(QStringLiteral("cameraThermalOpacity"));
    QVERIFY(slider);
    // The opacity is offered in blend mode only.
    QTRY_COMPARE_WITH_TIMEOUT(slider->isVisible(), mode == VyrCameraControl::THERMAL_BLEND, 30000);
    QCOMPARE(bool(WindowTestSupport::findText(WindowTestSupport::windowRootItem(_window), QStringLiteral("Blend Opacity"))),
             mode == VyrCameraControl::THERMAL_BLEND);
    if (sliderShare >= 0) {
        QCOMPARE(QQmlProperty::read(slider, QStringLiteral("value")).toDouble(), camera->thermalOpacity());
        // A press on the slider's groove moves the value there (the handle's middle runs from
        // half a handle inside the left padding to half a handle inside the right one).
        _clickWhenSettled(slider);     // settles the layout; the middle is 50 %
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(camera->thermalOpacity() - 50) <= 2, 30000);
        // Spaced from the last click, then the place read.
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 10;
        QTest::qWait(interval);
        QTest::lastMouseTimestamp += interval;
        QQuickItem* handle = QQmlProperty::read(slider, QStringLiteral("handle")).value<QQuickItem*>();
        const double handleWidth = handle ? handle->width() : 0;
        const double left = QQmlProperty::read(slider, QStringLiteral("leftPadding")).toDouble() + handleWidth / 2;
        const double extent = QQmlProperty::read(slider, QStringLiteral("availableWidth")).toDouble() - handleWidth;
        const QPoint at = slider->mapToScene(QPointF(left + extent * sliderShare, slider->height() / 2)).toPoint();
        QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(camera->thermalOpacity() - sliderShare * 100) <= 2, 30000);
        QCOMPARE(QSettings().value(QStringLiteral("ThermalOpacity")).toDouble(), camera->thermalOpacity());
    }
    QCOMPARE(QSettings().value(QStringLiteral("ThermalMode")).toInt(), mode);
    _grab(QStringLiteral("thermal-settings-%1").arg(rowName()));

    // Closed with its button.
    QQuickItem* footer = QQmlProperty::read(dialog, QStringLiteral("footer")).value<QQuickItem*>();
    QVERIFY(footer);
    QQuickItem* close = WindowTestSupport::findButton(footer, QStringLiteral("Close"));
    QVERIFY(close);
    _clickWhenSettled(close);
    _waitPopupOpened(dialog, false);

    QQuickItem* page = _find(QStringLiteral("gstreamerVideo"));
    QQuickItem* thermal = _find(QStringLiteral("thermalLoader"));
    QVERIFY(page && thermal);
    QTRY_COMPARE_WITH_TIMEOUT(thermal->isVisible(), visible, 30000);
    const double opacity = mode == VyrCameraControl::THERMAL_BLEND ? camera->thermalOpacity() / 100 : 1.0;
    QTRY_COMPARE_WITH_TIMEOUT(thermal->opacity(), opacity, 30000);
    double height = page->height() * heightShare;
    if (heightShare == 0) {
        QQmlExpression font(qmlContext(thermal), thermal, QStringLiteral("ScreenTools.defaultFontPixelHeight * 12"));
        height = font.evaluate().toDouble();
        QVERIFY(height > 0);
        QTRY_VERIFY_WITH_TIMEOUT(thermal->x() > 0 && thermal->x() < 30 && thermal->y() > 0 && thermal->y() < 30, 30000);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT([&]() {
            const QPointF centre = thermal->mapToItem(page, QPointF(thermal->width() / 2, thermal->height() / 2));
            return qAbs(centre.x() - page->width() / 2) <= 1 && qAbs(centre.y() - page->height() / 2) <= 1;
        }(), 30000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(thermal->height(), height, 30000);
    QCOMPARE(thermal->width(), height * 2.0);   // the thermal stream's 2:1
    _grab(QStringLiteral("thermal-%1").arg(rowName()));
    if (_software()) {
        return;
    }
    // By the picture: blue in full and picture in picture, blue blended into red, or red alone.
    QTRY_VERIFY_WITH_TIMEOUT(_videoManager()->decoding(), 30000);
    const QPoint centre = thermal->mapToScene(QPointF(thermal->width() / 2, thermal->height() / 2)).toPoint();
    QColor expected(0, 0, 255);
    if (mode == VyrCameraControl::THERMAL_OFF) {
        expected = QColor(255, 0, 0);
    } else if (mode == VyrCameraControl::THERMAL_BLEND) {
        const double a = camera->thermalOpacity() / 100;
        expected = QColor(qRound(255 * (1 - a)), 0, qRound(255 * a));
    }
    QVERIFY(_waitForPixel(centre, expected, QStringLiteral("thermal-picture-%1").arg(rowName())));
}

// OBSTACLE_DISTANCE over the video: around the picture's centre with the vehicle's front up,
// whatever its heading; nothing while the fly view's setting is off.
void tst_FlyViewVideoOverlays::obstacleOverlayOnVideo()
{
    // The thermal picture is off, as the last row above left it.
    VyrCameraControl* camera = _control();
    QVERIFY(camera);
    camera->setThermalMode(VyrCameraControl::THERMAL_OFF);
    QQuickItem* overlay = _find(QStringLiteral("obstacleDistanceVideoOverlay"));
    QQuickItem* page = _find(QStringLiteral("gstreamerVideo"));
    QVERIFY(overlay && page);
    Fact* setting = _app->toolbox()->settingsManager()->flyViewSettings()->showObstacleDistanceOverlay();
    setting->setRawValue(false);

    // A 20 m sensor: 15 m ahead (sector 0 of 5 degrees), 10 m to the right (sector 18); the
    // vehicle heading east.
    QVector<uint16_t> distances(72, UINT16_MAX);
    distances[0]  = 1500;
    distances[18] = 1000;
    distances[54] = 2001;   // beyond the range: nothing seen
    mavlink_message_t attitude;
    mavlink_msg_attitude_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &attitude, 0, 0, 0, float(M_PI / 2), 0, 0, 0);
    _peer->sendMessage(attitude);
    _peer->sendObstacleDistance(distances, 5, 0, 20, 2000, 0);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->objectAvoidance()->available(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(_vehicle->heading()->rawValue().toDouble() - 90) < 1, 30000);
    QTest::qWait(400);      // more than one repaint period
    QVERIFY(!overlay->isVisible());
    QImage image = _grab(QStringLiteral("obstacles-video-off"));

    setting->setRawValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(overlay->isVisible(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(overlay, QStringLiteral("drawnSectors")).toInt(), 2, 30000);
    // Over the whole video, centred on it.
    QCOMPARE(overlay->mapRectToScene(QRectF(0, 0, overlay->width(), overlay->height())),
             page->mapRectToScene(QRectF(0, 0, page->width(), page->height())));
    const QPointF centre = page->mapToScene(QPointF(page->width() / 2, page->height() / 2));
    QVERIFY(QLineF(overlay->mapToScene(QQmlProperty::read(overlay, QStringLiteral("_centre")).toPointF()), centre).length() < 1);
    const double scale = QQmlProperty::read(overlay, QStringLiteral("_pixelsPerMeter")).toDouble();
    QVERIFY(qAbs(scale * 20 - qMin(page->width(), page->height()) * 0.4) < 0.5);
    QQuickItem* rangeLabel = WindowTestSupport::findItem(overlay, QStringLiteral("obstacleRangeLabel"));
    QVERIFY(rangeLabel && rangeLabel->isVisible());
    QCOMPARE(QQmlProperty::read(rangeLabel, QStringLiteral("text")).toString(), QStringLiteral("20.0 m"));
    // Under the ring, inside the video, clear of the value panel over the top of the video.
    const QRectF labelBox = rangeLabel->mapRectToScene(QRectF(0, 0, rangeLabel->width(), rangeLabel->height()));
    QVERIFY(qAbs(labelBox.top() - (centre.y() + 20 * scale)) < 3);
    QVERIFY(page->mapRectToScene(QRectF(0, 0, page->width(), page->height())).contains(labelBox));
    QQuickItem* values = _find(QStringLiteral("instrumentValueGrid"));
    QVERIFY(values && values->isVisible());
    QVERIFY(!values->mapRectToScene(QRectF(0, 0, values->width(), values->height())).intersects(labelBox));

    // Front up though the vehicle heads east: the far obstacle above the centre, the middle one
    // right of it, nothing to the left or below.
    QTest::qWait(400);
    image = _grab(QStringLiteral("obstacles-video"));
    QVERIFY2(colorAround(image, centre + QPointF(0, -15 * scale), kFar, 3), "no far obstacle ahead");
    QVERIFY2(colorAround(image, centre + QPointF(10 * scale, 0), kMiddle, 3), "no obstacle to the right");
    QVERIFY(!colorAround(image, centre + QPointF(-10 * scale, 0), kMiddle, 3));
    QVERIFY(!colorAround(image, centre + QPointF(0, 15 * scale), kFar, 3));

    // Off again: gone.
    setting->setRawValue(false);
    QTRY_VERIFY_WITH_TIMEOUT(!overlay->isVisible(), 30000);
    QTest::qWait(400);
    image = _grab(QStringLiteral("obstacles-video-off-again"));
    QVERIFY(!colorAround(image, centre + QPointF(0, -15 * scale), kFar, 3));
}

int main(int argc, char* argv[])
{
    std::unique_ptr<QProcess> xvfb = startXvfb();
    if (!qEnvironmentVariableIsSet("LIBGL_ALWAYS_SOFTWARE")) {
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    }
    return WindowTestSupport::runWithVyrApplication(std::move(xvfb), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_FlyViewVideoOverlays test(&app);
        const int result = QTest::qExec(&test, argc, argv);
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        app.exec();
        return result;
    });
}

#include "tst_FlyViewVideoOverlays.moc"
