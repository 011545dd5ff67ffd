/*
 * Runs as a Qt Test program in which every test shares one application, one UDP link and one
 * scripted vehicle. Setup starts the user interface, connects the link and waits until the
 * vehicle's parameters have been loaded. Each data row then puts a fence state on the vehicle,
 * opens the page, clicks one box, and compares the writes the parameter server received and the
 * values it ends up holding. Teardown closes the page and drops the vehicle before the mock
 * objects are destroyed.
 */
#include "AppSettings.h"
#include "AutopilotVersionResponder.h"
#include "Fact.h"
#include "FakeSecretStore.h"
#include "LinkManager.h"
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

// The ArduPilot safety page in a window of its own on a real X server, with a scripted
// ArduCopter on loopback UDP: the geofence boxes are clicked and the PARAM_SETs checked. A type
// is added to an enabled fence, enables the fence alone otherwise, and unchecking one clears only
// its bit; the fence is switched off once no type is left.
class tst_APMSafetyPage : public QObject
{
    Q_OBJECT

public:
    explicit tst_APMSafetyPage(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void fenceBoxes_data();
    void fenceBoxes();
    // Stays the last test slot: Qt Test runs slots in declaration order, so the check covers the
    // warnings from all the fence rows.
    void noQmlWarnings();

private:
    bool        _openPage();
    void        _closePage();
    QQuickItem* _find(const QString& objectName) const;
    void        _click(QQuickItem* item);
    void        _grab(const QString& name);
    /// The value the vehicle holds for the parameter.
    float       _vehicleValue(const char* name) const;
    bool        _setOnVehicle(const QString& name, int value);
    /// The PARAM_SETs since index first, as name=value.
    QStringList _setsSince(int first) const;

    VyrApplication*                     _app;
    // Members are destroyed in reverse order, so the page goes before its window, and the three
    // responders below go before the peer whose raw pointer they were given.
    std::unique_ptr<QQuickWindow>       _window;
    std::unique_ptr<QQuickItem>         _page;
    std::unique_ptr<MockVehiclePeer>    _peer;
    std::unique_ptr<MockParamServer>    _params;
    std::unique_ptr<MockMissionServer>  _mission;
    std::unique_ptr<AutopilotVersionResponder> _version;
    QString                             _screenshotDir;
    FakeSecretStore                     _secrets;
    QTemporaryDir                       _mapCache;
};

void tst_APMSafetyPage::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("apm-safety-page"));
    QVERIFY(!_screenshotDir.isEmpty());
    // Collecting starts before the user interface does, so that warnings from loading it count
    // too.
    WindowTestSupport::collectWarnings();
    QVERIFY(_mapCache.isValid());
    QVERIFY(WindowTestSupport::startUserInterface(_app, &_secrets, _mapCache.path()));

    LinkManager* linkManager = _app->toolbox()->linkManager();
    UDPLink* udpLink = WindowTestSupport::connectUdpLink(linkManager, QStringLiteral("Safety test link"));
    QVERIFY(udpLink);
    _peer.reset(new MockVehiclePeer(udpLink->boundPort(), 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_ARDUPILOTMEGA,
                                    MAV_TYPE_QUADROTOR));
    QVERIFY(_peer->isValid());
    _peer->setMavlink2(true);
    // The version word packs major, minor, patch and release type into one byte each: 4, 3, 0 and
    // official (255) give 0x040300FF.
    _version.reset(new AutopilotVersionResponder(_peer.get(), 0, MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MAVLINK2,
                                                 (4u << 24) | (3u << 16) | (0u << 8) | FIRMWARE_VERSION_TYPE_OFFICIAL));
    _params.reset(new MockParamServer(_peer.get()));
    _params->setFloatValues(true);
    _params->addSetupCompleteParams();
    _params->addParam(QStringLiteral("FRAME_CLASS"), MAV_PARAM_TYPE_INT8, 1);
    _params->addParam(QStringLiteral("FENCE_ENABLE"), MAV_PARAM_TYPE_INT8, 0);
    _params->addParam(QStringLiteral("FENCE_TYPE"), MAV_PARAM_TYPE_INT8, 0);
    _params->addParam(QStringLiteral("FENCE_ACTION"), MAV_PARAM_TYPE_INT8, 1);
    _params->addParam(QStringLiteral("FENCE_RADIUS"), MAV_PARAM_TYPE_REAL32, 300);
    _params->addParam(QStringLiteral("FENCE_ALT_MAX"), MAV_PARAM_TYPE_REAL32, 100);
    _params->addParam(QStringLiteral("RTL_ALT"), MAV_PARAM_TYPE_INT32, 1500);
    _params->addParam(QStringLiteral("BATT_MONITOR"), MAV_PARAM_TYPE_INT8, 0);
    _mission.reset(new MockMissionServer(_peer.get()));
    // Heartbeats start last, because they make the vehicle known to the ground station; by then
    // the responders and the full parameter table are in place.
    _peer->startHeartbeats(500);

    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT(manager->activeVehicle(), 30000);
    // The vehicle appears before its parameters have arrived, and the tests look up facts by name,
    // so this second wait is needed.
    QTRY_VERIFY_WITH_TIMEOUT(manager->parameterReadyVehicleAvailable(), 60000);
    QVERIFY(manager->activeVehicle()->multiRotor());
}

void tst_APMSafetyPage::cleanupTestCase()
{
    // A failed check in fenceBoxes returns before its own _closePage, so a page may still be open
    // here.
    _closePage();
    // Qt Test runs this function even when initTestCase failed early, in which case there is no
    // peer yet.
    if (_peer) {
        _peer->stopHeartbeats();
    }
    _app->toolbox()->linkManager()->disconnectAll();
    // The mocks below are kept until the ground station has let go of the vehicle.
    QTRY_VERIFY_WITH_TIMEOUT(!_app->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
    _mission.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    WindowTestSupport::stopCollectingWarnings();
    SettingsSecrets::setStore(nullptr);
}

bool tst_APMSafetyPage::_openPage()
{
    return WindowTestSupport::showQmlItem(_app->qmlAppEngine(), QUrl(QStringLiteral("qrc:/qml/APMSafetyComponent.qml")), QSize(1280, 900), _window, _page);
}

void tst_APMSafetyPage::_closePage()
{
    _page.reset();
    _window.reset();
    // Objects released with deleteLater would otherwise wait for the next event loop; this deletes
    // them before the next page opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickItem* tst_APMSafetyPage::_find(const QString& objectName) const
{
    // Gives null while no visible item has the name, so callers poll it or check the result.
    return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_window.get()), objectName, WindowTestSupport::ItemMatch::FirstVisible);
}

void tst_APMSafetyPage::_click(QQuickItem* item)
{
    // A failure here marks the test as failed but returns only from this helper; the caller
    // carries on.
    QVERIFY(item);
    // Mouse events take window coordinates: an unscaled 40 by 20 item at (100, 50) is clicked at
    // (120, 60).
    const QPoint center = item->mapToScene(QPointF(item->width() / 2.0, item->height() / 2.0)).toPoint();
    QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, center);
}

void tst_APMSafetyPage::_grab(const QString& name)
{
    QTest::qWait(300);
    _window->grabWindow().save(QDir(_screenshotDir).filePath(name + QStringLiteral(".png")));
}

float tst_APMSafetyPage::_vehicleValue(const char* name) const
{
    const int index = _params->indexOf(QLatin1String(name));
    if (index < 0) {
        // No row expects a negative value, so a parameter the server lacks fails the comparison.
        return -1;
    }
    // Stored by type, as the vehicle keeps it.
    const MockParamServer::Param& param = _params->param(index);
    switch (param.type) {
    case MAV_PARAM_TYPE_REAL32: {
        float value;
        std::memcpy(&value, param.bytes, sizeof(value));
        return value;
    }
    case MAV_PARAM_TYPE_INT8:
        return float(int8_t(param.bytes[0]));
    default: {
        int32_t value;
        std::memcpy(&value, param.bytes, sizeof(value));
        return float(value);
    }
    }
}

// The vehicle changes a value on its own and announces it; the ground station follows.
bool tst_APMSafetyPage::_setOnVehicle(const QString& name, int value)
{
    _params->setParamValue(name, value);
    _params->sendParam(_params->indexOf(name));
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    Fact* fact = vehicle ? vehicle->parameterManager()->getParameter(-1, name) : nullptr;
    // Waiting for the fact to match keeps the page from opening on the previous row's values.
    // False means there was no vehicle or fact, or the value did not arrive within 30 s.
    return fact && QTest::qWaitFor([fact, value]() { return fact->rawValue().toInt() == value; }, 30000);
}

QStringList tst_APMSafetyPage::_setsSince(int first) const
{
    QStringList sets;
    for (const mavlink_param_set_t& set : _params->sets().mid(first)) {
        // A MAVLink param_id of the full 16 characters has no terminating null, hence the bounded
        // length. The value is printed as a plain number, so 3.0 becomes "3".
        sets.append(QStringLiteral("%1=%2").arg(QString::fromLatin1(set.param_id, int(strnlen(set.param_id, 16))))
                        .arg(double(set.param_value)));
    }
    return sets;
}

void tst_APMSafetyPage::fenceBoxes_data()
{
    // In the type column bit 1 is the altitude fence, bit 2 the circle and bit 4 another kind. The
    // expected writes are compared as a list, so their order counts.
    QTest::addColumn<int>("enable");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("enableAfter");
    QTest::addColumn<int>("typeAfter");

    QTest::newRow("circle added to an enabled altitude fence")
        << 1 << 1 << "circleFenceCheckBox" << QStringList{"FENCE_TYPE=3"} << 1 << 3;
    // The vehicle still holds type 1 while its fence is off. That leftover altitude bit must not
    // come back, so the result is 2 and not 1 | 2 = 3.
    QTest::newRow("circle enables a disabled fence alone")
        << 0 << 1 << "circleFenceCheckBox" << QStringList{"FENCE_ENABLE=1", "FENCE_TYPE=2"} << 1 << 2;
    QTest::newRow("unchecking altitude keeps the circle")
        << 1 << 3 << "altitudeFenceCheckBox" << QStringList{"FENCE_TYPE=2"} << 1 << 2;
    // Clearing bit 2 from 2 leaves 0, so a second write turns the fence off.
    QTest::newRow("unchecking the last type disables the fence")
        << 1 << 2 << "circleFenceCheckBox" << QStringList{"FENCE_TYPE=0", "FENCE_ENABLE=0"} << 0 << 0;
    // 6 is 4 + 2: clearing the circle leaves 4, a kind neither box of these rows stands for, and
    // the fence must stay on.
    QTest::newRow("unchecking keeps another kind of fence enabled")
        << 1 << 6 << "circleFenceCheckBox" << QStringList{"FENCE_TYPE=4"} << 1 << 4;
}

void tst_APMSafetyPage::fenceBoxes()
{
    QFETCH(int, enable);
    QFETCH(int, type);
    QFETCH(QString, box);
    QFETCH(QStringList, expected);
    QFETCH(int, enableAfter);
    QFETCH(int, typeAfter);

    QVERIFY(_setOnVehicle(QStringLiteral("FENCE_ENABLE"), enable));
    QVERIFY(_setOnVehicle(QStringLiteral("FENCE_TYPE"), type));
    QVERIFY(_openPage());
    QTRY_VERIFY_WITH_TIMEOUT(_find(box), 30000);
    QQuickItem* checkBox = _find(box);
    // The click aims at the item's centre, which means nothing until layout has given it a size.
    QTRY_VERIFY_WITH_TIMEOUT(checkBox->width() > 0, 30000);
    const bool wasChecked = QQmlProperty::read(checkBox, QStringLiteral("checked")).toBool();
    // A box shows checked only when the fence is enabled and its bit is set: type 3 gives 3 & 1 =
    // 1 for altitude, while enable 0 leaves any box unchecked.
    QCOMPARE(wasChecked, enable != 0 && (type & (box == QLatin1String("circleFenceCheckBox") ? 2 : 1)) != 0);
    // Opening the page writes nothing.
    QTest::qWait(200);
    const int setsBefore = _params->sets().count();
    _grab(QStringLiteral("fence-before-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));

    _click(checkBox);
    // Accepts more writes than expected, so that a surplus shows up in the exact comparison below
    // and not as a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(_setsSince(setsBefore).count() >= expected.count(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(int(_vehicleValue("FENCE_ENABLE")), enableAfter, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(int(_vehicleValue("FENCE_TYPE")), typeAfter, 30000);
    // Gives a late, unwanted write time to arrive before the lists are compared.
    QTest::qWait(300);
    QCOMPARE(_setsSince(setsBefore), expected);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(checkBox, QStringLiteral("checked")).toBool(), !wasChecked, 30000);
    _grab(QStringLiteral("fence-after-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    _closePage();
}

void tst_APMSafetyPage::noQmlWarnings()
{
    const QStringList warnings = WindowTestSupport::collectedWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    // The X server is started while the arguments are evaluated, before the call that provides the
    // application. The test object lives inside the callback and so never outlives the application
    // it points to.
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_APMSafetyPage test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_APMSafetyPage.moc"
