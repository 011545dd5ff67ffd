/*
 * Runs one motor identification from end to end against a simulated PX4 quad. Setup starts the
 * user interface, gives the vehicle its parameters and responders, waits until it is connected
 * with its parameters loaded, and reads actuator metadata from a file. The test then clicks
 * through the page, taking the motor positions from the image provider, and finds the result in
 * the writes recorded by the parameter server. Vehicle and responders are shared by the slots, and
 * cleanup removes the responders before the peer they use.
 */
#include "ActuatorComponent.h"
#include "Actuators.h"
#include "AppSettings.h"
#include "AutopilotVersionResponder.h"
#include "FakeSecretStore.h"
#include "GeometryImage.h"
#include "LinkManager.h"
#include "MockCommandResponder.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrMapEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <cstring>
#include <memory>

// The PX4 actuator page in a window on a real X server with a scripted quad: the airframe
// image is drawn by the "actuators" provider, and motor identification is run by clicking the
// motors on that image; the channels' function parameters reach the vehicle as PARAM_SETs.
namespace {

// Position x, position y and the sign of CA_ROTORn_KM; the row number is the rotor number. With
// PX4's axes, x forward and y to the right, rotor 0 is front right, 1 rear left, 2 front left and
// 3 rear right. Rotors on the same diagonal share a sign.
const float kRotors[4][3] = {{0.25f, 0.25f, 1.f}, {-0.25f, -0.25f, 1.f}, {0.25f, -0.25f, -1.f}, {-0.25f, 0.25f, -1.f}};

} // namespace

class tst_ActuatorPage : public QObject
{
    Q_OBJECT

public:
    explicit tst_ActuatorPage(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void identifyMotorsByClicks();
    void noQmlWarnings();

private:
    bool        _openPage();
    void        _closePage();
    QQuickItem* _find(const QString& objectName) const;
    QQuickItem* _findText(const QString& text) const;
    void        _click(QQuickItem* item, const QPointF& at = QPointF(-1, -1));
    void        _grab(const QString& name);
    int         _lastSet(const QString& name) const;

    VyrApplication*                     _app;
    std::unique_ptr<QQuickWindow>       _window;
    std::unique_ptr<QQuickItem>         _page;
    // The responders below are built on this peer. They are declared after it and are therefore
    // destroyed before it.
    std::unique_ptr<MockVehiclePeer>    _peer;
    std::unique_ptr<MockParamServer>    _params;
    std::unique_ptr<MockMissionServer>  _mission;
    std::unique_ptr<MockCommandResponder> _commands;
    std::unique_ptr<AutopilotVersionResponder> _version;
    // Borrowed from the vehicle manager, and cleared before the link is closed.
    Vehicle*                            _vehicle = nullptr;
    QString                             _screenshotDir;
    FakeSecretStore                     _secrets;
    QTemporaryDir                       _mapCache;
};

void tst_ActuatorPage::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("actuator-page"));
    QVERIFY(!_screenshotDir.isEmpty());
    // Collection begins before the user interface starts, so that warnings from loading it count
    // as well.
    WindowTestSupport::collectWarnings();
    QVERIFY(_mapCache.isValid());
    QVERIFY(WindowTestSupport::startUserInterface(_app, &_secrets, _mapCache.path()));

    LinkManager* linkManager = _app->toolbox()->linkManager();
    UDPLink* udpLink = WindowTestSupport::connectUdpLink(linkManager, QStringLiteral("Actuator test link"));
    QVERIFY(udpLink);
    _peer.reset(new MockVehiclePeer(udpLink->boundPort(), 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    QVERIFY(_peer->isValid());
    _peer->setMavlink2(true);
    _version.reset(new AutopilotVersionResponder(_peer.get(), 0, MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MAVLINK2,
                                                 0x010E00FF /* 1.14.0 release */));
    _params.reset(new MockParamServer(_peer.get()));
    _params->addParam(QStringLiteral("CA_AIRFRAME"), MAV_PARAM_TYPE_INT32, 0);
    _params->addParam(QStringLiteral("CA_ROTOR_COUNT"), MAV_PARAM_TYPE_INT32, 4);
    for (int i = 0; i < 4; ++i) {
        _params->addParam(QStringLiteral("CA_ROTOR%1_PX").arg(i), MAV_PARAM_TYPE_REAL32, kRotors[i][0]);
        _params->addParam(QStringLiteral("CA_ROTOR%1_PY").arg(i), MAV_PARAM_TYPE_REAL32, kRotors[i][1]);
        _params->addParam(QStringLiteral("CA_ROTOR%1_PZ").arg(i), MAV_PARAM_TYPE_REAL32, 0.0);
        _params->addParam(QStringLiteral("CA_ROTOR%1_KM").arg(i), MAV_PARAM_TYPE_REAL32, 0.05 * kRotors[i][2]);
        // Outputs count from 1 and motors from 0, and motor i has function 101 + i. Output 1
        // starts with 101 and output 4 with 104, an order that the identification later changes.
        _params->addParam(QStringLiteral("PWM_MAIN_FUNC%1").arg(i + 1), MAV_PARAM_TYPE_INT32, 101 + i);
        _params->addParam(QStringLiteral("PWM_MAIN_DIS%1").arg(i + 1), MAV_PARAM_TYPE_INT32, 900);
    }
    _params->addParam(QStringLiteral("PWM_MAIN_REV"), MAV_PARAM_TYPE_INT32, 0);
    _params->addParam(QStringLiteral("PWM_MAIN_TIM0"), MAV_PARAM_TYPE_INT32, 400);
    _mission.reset(new MockMissionServer(_peer.get()));
    _commands.reset(new MockCommandResponder(_peer.get()));
    _commands->answer(MAV_CMD_ACTUATOR_TEST, MAV_RESULT_ACCEPTED);
    // Heartbeats come last: they make the application discover the vehicle and start asking it
    // questions, and by then the responders are in place.
    _peer->startHeartbeats(500);

    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(manager->activeVehicle(), 30000);
    // A vehicle becomes active before its parameters have arrived, hence the second, longer wait.
    // The actuators are set up only after it, when the CA_ and PWM_MAIN_ values are available.
    QTRY_VERIFY_WITH_TIMEOUT(manager->parameterReadyVehicleAvailable(), 60000);
    _vehicle = manager->activeVehicle();

    QFile file(QStringLiteral(OSTREVANE_SOURCE_DIR "/test/AutoPilotPlugins/actuators/quad.json"));
    QVERIFY(file.open(QFile::ReadOnly));
    _vehicle->setActuatorsMetadata(QJsonDocument::fromJson(file.readAll()));
    QVERIFY(_vehicle->actuators());
    _vehicle->actuators()->init();
    QVERIFY(_vehicle->actuators()->isInitialized());
    // The page component registers the image provider on the application's engine.
    ActuatorComponent page(_vehicle, nullptr);
    QVERIFY(ActuatorComponent::imageProviderRegistered());
    // The provider has to outlast the local page component above, because the QML page opened
    // later gets its image through this engine.
    QVERIFY(_app->qmlAppEngine()->imageProvider(QStringLiteral("actuators")));
}

void tst_ActuatorPage::cleanupTestCase()
{
    _closePage();
    // The peer is null when setup stopped before creating it; cleanup runs even then.
    if (_peer) {
        _peer->stopHeartbeats();
    }
    _vehicle = nullptr;
    _app->toolbox()->linkManager()->disconnectAll();
    // Polling keeps the event loop running until the vehicle has been removed. Only then are the
    // responders deleted.
    QTRY_VERIFY_WITH_TIMEOUT(!_app->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
    _commands.reset();
    _mission.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    WindowTestSupport::stopCollectingWarnings();
    // The secret store is a member of this test and goes away with it, so the settings must let go
    // of it while the application lives on.
    SettingsSecrets::setStore(nullptr);
}

bool tst_ActuatorPage::_openPage()
{
    return WindowTestSupport::showQmlItem(_app->qmlAppEngine(), QUrl(QStringLiteral("qrc:/qml/ActuatorComponent.qml")), QSize(1280, 1000), _window, _page);
}

void tst_ActuatorPage::_closePage()
{
    // The page is deleted before the window that shows it. Resetting empty pointers does nothing,
    // so cleanup can call this again after the test has closed the page.
    _page.reset();
    _window.reset();
    // Objects released with deleteLater() would otherwise wait for the event loop; they are
    // deleted now, before the caller goes on to take down the vehicle.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickItem* tst_ActuatorPage::_find(const QString& objectName) const
{
    return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_window.get()), objectName, WindowTestSupport::ItemMatch::FirstVisible);
}

// Searches breadth-first for a visible button with exactly this text and returns null if there is
// none, so it can be polled until a dialog appears. The button class is matched by name because it
// is not part of Qt's public C++ API.
QQuickItem* tst_ActuatorPage::_findText(const QString& text) const
{
    // Starts one level above the content item when it has a parent, so that items placed beside it
    // are searched too.
    QList<QQuickItem*> pending{_window->contentItem()->parentItem() ? _window->contentItem()->parentItem() : _window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->isVisible() && item->inherits("QQuickAbstractButton")
            && QQmlProperty::read(item, QStringLiteral("text")).toString() == text) {
            return item;
        }
        pending.append(item->childItems());
    }
    return nullptr;
}

void tst_ActuatorPage::_click(QQuickItem* item, const QPointF& at)
{
    QVERIFY(item);
    // A negative x, the default, means the middle of the item: (50, 20) for one of 100 by 40.
    // Other positions are in the item's own coordinates and are mapped to the window for the
    // click.
    const QPointF local = at.x() < 0 ? QPointF(item->width() / 2.0, item->height() / 2.0) : at;
    QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, item->mapToScene(local).toPoint());
}

void tst_ActuatorPage::_grab(const QString& name)
{
    // Gives animations and repaints time to finish before the picture is taken.
    QTest::qWait(300);
    _window->grabWindow().save(QDir(_screenshotDir).filePath(name + QStringLiteral(".png")));
}

// Goes through the recorded writes from first to last, so a later write replaces an earlier one.
// The result is -1 when the parameter was not written.
int tst_ActuatorPage::_lastSet(const QString& name) const
{
    int value = -1;
    for (const mavlink_param_set_t& set : _params->sets()) {
        // A name that fills the whole param_id field has no terminating zero, so the length is
        // bounded by the field size.
        if (QString::fromLatin1(set.param_id, int(strnlen(set.param_id, sizeof(set.param_id)))) == name) {
            // PX4 sends an INT32 parameter as its raw bytes inside the float field, so the bytes
            // are copied. Converting the float would lose the number: the bytes of 103 read as a
            // float are about 1.4e-43.
            std::memcpy(&value, &set.param_value, sizeof(value));
        }
    }
    return value;
}

void tst_ActuatorPage::identifyMotorsByClicks()
{
    QVERIFY(_openPage());
    Actuators* actuators = _vehicle->actuators();
    QQuickItem* image = nullptr;
    // The lookup is repeated until the item exists, and the assignment keeps the item found by the
    // last attempt.
    QTRY_VERIFY_WITH_TIMEOUT((image = _find(QStringLiteral("geometryImage"))) != nullptr, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(image, QStringLiteral("status")).toInt(), 1 /* Image.Ready */, 30000);
    _grab(QStringLiteral("actuators"));
    // The drawn image shows the four motors' discs (green or blue) at their places.
    const QImage shot = _window->grabWindow();
    int discPixels = 0;
    // Scene coordinates are used directly as pixel positions in the grabbed picture, which holds
    // at a device pixel ratio of 1.
    const QPointF origin = image->mapToScene(QPointF(0, 0));
    for (int y = 0; y < int(image->height()); y += 3) {
        for (int x = 0; x < int(image->width()); x += 3) {
            const QColor c = shot.pixelColor(int(origin.x()) + x, int(origin.y()) + y);
            discPixels += (c.green() > 120 && c.red() < 120) ? 1 : 0;
        }
    }
    // One pixel in nine is sampled, so more than 50 hits stand for roughly 450 matching pixels or
    // more. An image that loaded but stayed blank fails here.
    QVERIFY2(discPixels > 50, qPrintable(QString::number(discPixels)));

    _click(_find(QStringLiteral("identifyMotorsButton")));
    QTRY_VERIFY_WITH_TIMEOUT(_findText(QStringLiteral("Yes")), 30000);
    _grab(QStringLiteral("assignment-dialog"));
    _click(_findText(QStringLiteral("Yes")));
    QTRY_VERIFY_WITH_TIMEOUT(actuators->motorAssignmentActive(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_commands->commandCount(MAV_CMD_ACTUATOR_TEST) >= 1, 30000);
    _grab(QStringLiteral("assignment-running"));

    auto* provider = GeometryImage::VehicleGeometryImageProvider::instance();
    // The motors clicked for outputs 1 to 4 in turn. The order differs from 0, 1, 2, 3 at each
    // place, so that every output must receive a new function.
    for (int motor : {2, 0, 3, 1}) {
        QPointF centre(-1, -1);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]() {
                for (const auto& marker : provider->markers(_vehicle->id())) {
                    if (marker.index == motor) {
                        centre = marker.position;
                        return true;
                    }
                }
                return false;
            }(), 30000);
        // The marker position is in the image's own coordinates, as _click() expects. The wait
        // that follows lets the clicked motor's marker disappear before the next motor is looked
        // up, so that each click answers for one output.
        _click(image, centre);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]() {
                for (const auto& marker : provider->markers(_vehicle->id())) {
                    if (marker.index == motor) {
                        return false;
                    }
                }
                return true;
            }(), 30000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!actuators->motorAssignmentActive(), 30000);
    // The function is 101 plus the motor clicked: 101 + 2 = 103 for output 1, then 101 + 0, 101 +
    // 3 and 101 + 1. None equals its starting value.
    QTRY_COMPARE_WITH_TIMEOUT(_lastSet(QStringLiteral("PWM_MAIN_FUNC1")), 103, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_lastSet(QStringLiteral("PWM_MAIN_FUNC2")), 101, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_lastSet(QStringLiteral("PWM_MAIN_FUNC3")), 104, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_lastSet(QStringLiteral("PWM_MAIN_FUNC4")), 102, 30000);
    _grab(QStringLiteral("assignment-done"));
    _closePage();
}

// Runs after the page test, as slots run in declaration order, and covers everything collected
// since setup began.
void tst_ActuatorPage::noQmlWarnings()
{
    const QStringList warnings = WindowTestSupport::collectedWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// The test object is created once the application exists and is destroyed when the callback
// returns, which also removes its temporary map cache directory.
int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_ActuatorPage test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_ActuatorPage.moc"
