/*
 * Plugs SDL virtual joysticks in and out and checks which Joystick objects the manager keeps,
 * which one is active and what lands in QSettings. Devices or settings that a test wants found at
 * startup are put in place before it calls manager()->init(); later changes are picked up through
 * scan(). Tests that need a polling run start it with setCalibrating(true), which works on a
 * separate thread, so they wait for its effects and for its end.
 */
#include "Joystick.h"
#include "JoystickManager.h"
#include "JoystickPassLog.h"
#include "JoystickSDL.h"
#include "VehicleTestFixture.h"
#include "VirtualJoystick.h"
#include "VyrToolbox.h"

#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

/// Discovery through SDL virtual joysticks: the active choice and its setting, repeated names,
/// game controllers, and the device's life around a polling run.
class TestJoystickManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void attachAndDetach();
    void storedActiveNameRestored();
    void repeatedNames();
    void replacedRepeatedNameReleasesOldObject();
    void gameControllerCalibratedAtOnce_data();
    void gameControllerCalibratedAtOnce();
    void mappingDatabaseMakesGameController();
    void deviceClosedAfterRun();

private:
    // Looked up through the fixture on each call, because some tests tear the fixture down and set
    // it up again halfway.
    JoystickManager* manager() const { return _fixture.toolbox()->joystickManager(); }
    // The caller has to keep the returned pointer for as long as the device is needed, even if it
    // is not used again. The default type is one that SDL does not treat as a game controller.
    std::unique_ptr<VirtualJoystick> attach(const QString& name, SDL_JoystickType type = SDL_JOYSTICK_TYPE_ARCADE_STICK,
                                            quint16 vendor = 0, quint16 product = 0);
    /// Lets the manager take SDL's pending device events, then the deferred deletions run.
    void scan();
    QString storedActiveName() const;

    VehicleTestFixture _fixture;
};

void TestJoystickManager::initTestCase()
{
    // Runs once, before the first init() and so before any fixture is set up.
    VirtualJoystick::prepareEnvironment();
}

void TestJoystickManager::init()
{
    _fixture.setUp();
}

void TestJoystickManager::cleanup()
{
    _fixture.tearDown();
}

std::unique_ptr<VirtualJoystick> TestJoystickManager::attach(const QString& name, SDL_JoystickType type,
                                                             quint16 vendor, quint16 product)
{
    VirtualJoystick::Description description;
    description.name = name;
    description.type = type;
    // Six axes are enough for the four flight functions and the two gimbal functions checked for
    // game controllers.
    description.axes = 6;
    description.buttons = 8;
    description.hats = 1;
    description.vendorId = vendor;
    description.productId = product;
    auto stick = std::make_unique<VirtualJoystick>(description);
    return stick;
}

void TestJoystickManager::scan()
{
    // Called directly instead of waiting for the 1000 ms scan timer.
    manager()->_updateAvailableJoysticks();
    // Objects given to deleteLater() are otherwise freed when control returns to the event loop,
    // which does not happen inside a test function. Without this, the QPointer checks after a scan
    // would still see the old objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString TestJoystickManager::storedActiveName() const
{
    return QSettings().value(QStringLiteral("JoystickManager/ActiveJoystick")).toString();
}

void TestJoystickManager::attachAndDetach()
{
    manager()->init();
    QVERIFY(manager()->scanTimer()->isActive());
    QCOMPARE(manager()->scanTimer()->interval(), 1000);
    QVERIFY(manager()->joystickNames().isEmpty());
    QCOMPARE(manager()->activeJoystickName(), QString());

    // Created after init(), so it counts just the change caused by plugging in the first device.
    QSignalSpy activeSpy(manager(), &JoystickManager::activeJoystickChanged);
    auto beta = attach(QStringLiteral("Stick Beta"));
    QVERIFY(beta->isAttached());
    scan();
    QCOMPARE(manager()->joystickNames(), QStringList{QStringLiteral("Stick Beta")});
    QCOMPARE(manager()->activeJoystickName(), QStringLiteral("Stick Beta"));
    QCOMPARE(storedActiveName(), QStringLiteral("Stick Beta"));
    QCOMPARE(activeSpy.count(), 1);
    // A QPointer turns null when its object is destroyed, so it shows both that a known joystick
    // kept its object and, later, that it was released.
    QPointer<Joystick> betaObject = manager()->activeJoystick();

    // A second device: listed in name order; the known one keeps its object and stays active.
    auto alpha = attach(QStringLiteral("Stick Alpha"));
    scan();
    QCOMPARE(manager()->joystickNames(), (QStringList{QStringLiteral("Stick Alpha"), QStringLiteral("Stick Beta")}));
    QCOMPARE(manager()->joysticks().count(), 2);
    QCOMPARE(manager()->joysticks().first().value<Joystick*>()->name(), QStringLiteral("Stick Alpha"));
    QCOMPARE(manager()->activeJoystick(), betaObject.data());

    manager()->setActiveJoystickName(QStringLiteral("Stick Alpha"));
    QCOMPARE(manager()->activeJoystickName(), QStringLiteral("Stick Alpha"));
    QCOMPARE(storedActiveName(), QStringLiteral("Stick Alpha"));
    // Has to be set before the call that logs. It also makes the warning required: the test fails
    // if no such message comes. The unknown name leaves the active joystick as it was.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Set active not in map.*Nope")));
    manager()->setActiveJoystickName(QStringLiteral("Nope"));
    QCOMPARE(manager()->activeJoystickName(), QStringLiteral("Stick Alpha"));

    // Unplugging the active one: released, the first remaining becomes active and is stored.
    QPointer<Joystick> alphaObject = manager()->activeJoystick();
    alpha->detach();
    scan();
    QVERIFY(alphaObject.isNull());
    QCOMPARE(manager()->joystickNames(), QStringList{QStringLiteral("Stick Beta")});
    QCOMPARE(manager()->activeJoystick(), betaObject.data());
    QCOMPARE(storedActiveName(), QStringLiteral("Stick Beta"));

    // With the last device gone there is nothing to fall back on: the active name is empty and the
    // active joystick is null.
    beta->detach();
    scan();
    QVERIFY(betaObject.isNull());
    QVERIFY(manager()->joystickNames().isEmpty());
    QCOMPARE(manager()->activeJoystickName(), QString());
    QVERIFY(!manager()->activeJoystick());
}

void TestJoystickManager::storedActiveNameRestored()
{
    // Beta is stored because Alpha comes first by name; Beta becoming active therefore shows that
    // the setting was read and not the fallback.
    QSettings().setValue(QStringLiteral("JoystickManager/ActiveJoystick"), QStringLiteral("Stick Beta"));
    auto alpha = attach(QStringLiteral("Stick Alpha"));
    auto beta = attach(QStringLiteral("Stick Beta"));
    manager()->init();
    QCOMPARE(manager()->activeJoystickName(), QStringLiteral("Stick Beta"));

    // A stored name that is gone: the first by name, and it replaces the stored one.
    _fixture.tearDown();
    _fixture.setUp();
    QSettings().setValue(QStringLiteral("JoystickManager/ActiveJoystick"), QStringLiteral("Stick Gone"));
    manager()->init();
    QCOMPARE(manager()->activeJoystickName(), QStringLiteral("Stick Alpha"));
    QCOMPARE(storedActiveName(), QStringLiteral("Stick Alpha"));
}

void TestJoystickManager::repeatedNames()
{
    auto first = attach(QStringLiteral("Twin Pad"));
    auto second = attach(QStringLiteral("Twin Pad"));
    manager()->init();
    // The second device of the same name gets a number appended, starting at 1. The name is also
    // the settings group, so the two do not share a calibration.
    QCOMPARE(manager()->joystickNames(), (QStringList{QStringLiteral("Twin Pad"), QStringLiteral("Twin Pad 1")}));

    // Each keeps its own settings group.
    manager()->setActiveJoystickName(QStringLiteral("Twin Pad 1"));
    // -0.25 has an exact binary form, so the float survives the trip through the settings and
    // compares equal as a double.
    manager()->activeJoystick()->setExponential(-0.25f);
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("Joysticks/Twin Pad 1/Exponential")).toDouble(), -0.25);
    QVERIFY(!settings.contains(QStringLiteral("Joysticks/Twin Pad/Exponential")));
}

void TestJoystickManager::replacedRepeatedNameReleasesOldObject()
{
    auto first = attach(QStringLiteral("Twin Pad"));
    auto second = attach(QStringLiteral("Twin Pad"));
    manager()->init();
    manager()->setActiveJoystickName(QStringLiteral("Twin Pad 1"));
    QPointer<Joystick> oldRepeated = manager()->activeJoystick();
    // Starts the polling thread, so the object has to be released while its run is still going on.
    oldRepeated->setCalibrating(true);
    QTRY_VERIFY_WITH_TIMEOUT(oldRepeated->isRunning(), 30000);

    // The first device goes and a new one of the same name comes before the next scan: the
    // remaining device takes "Twin Pad", the newcomer "Twin Pad 1" with a new object.
    first->detach();
    auto third = attach(QStringLiteral("Twin Pad"));
    // Before the scan, first was "Twin Pad" and second "Twin Pad 1". Now second is "Twin Pad" and
    // third "Twin Pad 1". The list of names is the same as before, so a comparison of names alone
    // would miss the change and leave the old object tied to the wrong device.
    scan();
    QCOMPARE(manager()->joystickNames(), (QStringList{QStringLiteral("Twin Pad"), QStringLiteral("Twin Pad 1")}));
    // The old object can go only after its thread has ended, which may be later than the scan,
    // hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(oldRepeated.isNull(), 30000);
    Joystick* active = manager()->activeJoystick();
    QVERIFY(active);
    QCOMPARE(active->name(), QStringLiteral("Twin Pad 1"));
    // The newcomer takes over the active name but not the calibrating run of the object it
    // replaced.
    QVERIFY(!active->isRunning());
}

void TestJoystickManager::gameControllerCalibratedAtOnce_data()
{
    // Passed as int because the SDL enum is not registered as a Qt meta type, which a data column
    // needs.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("gameController");
    QTest::newRow("game controller") << int(SDL_JOYSTICK_TYPE_GAMECONTROLLER) << true;
    QTest::newRow("plain joystick")  << int(SDL_JOYSTICK_TYPE_ARCADE_STICK)   << false;
}

void TestJoystickManager::gameControllerCalibratedAtOnce()
{
    QFETCH(int, type);
    QFETCH(bool, gameController);
    auto stick = attach(QStringLiteral("First Seen"), static_cast<SDL_JoystickType>(type));
    manager()->init();
    auto* joystick = qobject_cast<JoystickSDL*>(manager()->activeJoystick());
    QVERIFY(joystick);
    QCOMPARE(joystick->isGameController(), gameController);
    QCOMPARE(joystick->calibrated(), gameController);
    // For the plain joystick a missing key and a stored false both read as false, so this check
    // accepts either.
    QCOMPARE(QSettings().value(QStringLiteral("Joysticks/First Seen/Calibrated4")).toBool(), gameController);
    if (!gameController) {
        return;
    }
    // SDL numbers the controller axes left x 0, left y 1, right x 2, right y 3, then the two
    // triggers 4 and 5. Roll and pitch are thus on the right stick, yaw and throttle on the left.
    QCOMPARE(joystick->functionAxisIndex(Joystick::functionRoll), 2);
    QCOMPARE(joystick->functionAxisIndex(Joystick::functionPitch), 3);
    QCOMPARE(joystick->functionAxisIndex(Joystick::functionYaw), 0);
    QCOMPARE(joystick->functionAxisIndex(Joystick::functionThrottle), 1);
    QCOMPARE(joystick->functionAxisIndex(Joystick::functionGimbalPitch), 4);
    QCOMPARE(joystick->functionAxisIndex(Joystick::functionGimbalYaw), 5);
    for (int axis = 0; axis < joystick->axisCount(); axis++) {
        // Axes 1 and 3 are the vertical ones. SDL reports down as positive there, so they are
        // reversed to make up positive.
        QCOMPARE(joystick->axisCalibration(axis).reversed, axis == 1 || axis == 3);
        QCOMPARE(joystick->axisCalibration(axis).min, -32767);
    }
    QCOMPARE(joystick->throttleMode(), int(Joystick::throttleDownZero));

    // Seen again: the stored calibration is read, not the defaults.
    _fixture.tearDown();
    _fixture.setUp();
    // Each stored value differs from the game controller default it is checked against: throttle
    // mode 0 against throttleDownZero, and roll on axis 0 against axis 2.
    QSettings().setValue(QStringLiteral("Joysticks/First Seen/ThrottleMode"), 0);
    QSettings().setValue(QStringLiteral("Joysticks/First Seen/Calibrated4"), true);
    for (int function = 0; function < 4; function++) {
        static const char* keys[] = { "RollAxis", "PitchAxis", "YawAxis", "ThrottleAxis" };
        QSettings().setValue(QStringLiteral("Joysticks/First Seen/%1").arg(QLatin1String(keys[function])), function);
    }
    manager()->init();
    QCOMPARE(manager()->activeJoystick()->throttleMode(), int(Joystick::throttleCenterZero));
    QCOMPARE(manager()->activeJoystick()->functionAxisIndex(Joystick::functionRoll), 0);
}

void TestJoystickManager::mappingDatabaseMakesGameController()
{
    // Only the compiled-in mapping database knows this device as a game controller; its right
    // stick's raw axes 2 and 3 are the controller's right y and right x.
    auto stick = attach(QStringLiteral("Ostrevane Virtual Pad"), SDL_JOYSTICK_TYPE_ARCADE_STICK, 0x1209, 0x0001);
    manager()->init();
    auto* joystick = qobject_cast<JoystickSDL*>(manager()->activeJoystick());
    QVERIFY(joystick);
    QVERIFY(joystick->isGameController());
    QVERIFY(joystick->calibrated());

    // Set before the run starts, so the value is there from its first pass. Raw axis 3 has to be
    // reported as controller axis SDL_CONTROLLER_AXIS_RIGHTX, which is 2; without the mapping it
    // would show up as axis 3.
    QVERIFY(stick->setAxis(3, 12345));
    JoystickPassLog log(joystick);
    joystick->setCalibrating(true);
    const QPair<int, int> rightX(SDL_CONTROLLER_AXIS_RIGHTX, 12345);
    // The condition itself moves the manual clock by 100 on each check, since nothing else
    // advances it during the wait.
    QVERIFY(JoystickPassLog::waitFor([&]() { _fixture.clock.advance(100); return log.axisValues().contains(rightX); }));
    joystick->setCalibrating(false);
    // setCalibrating(false) does not wait for the thread. Joining it here ends the run before the
    // log, a local object, is destroyed.
    QVERIFY(joystick->wait(30000));
}

void TestJoystickManager::deviceClosedAfterRun()
{
    auto stick = attach(QStringLiteral("Closing Stick"));
    manager()->init();
    Joystick* joystick = manager()->activeJoystick();
    QVERIFY(joystick);
    // Discovery alone does not keep the device open; that is left to a polling run.
    QVERIFY(!stick->isOpenAnywhere());

    // The second round shows that a device closed after one run can be opened again for the next.
    for (int run = 0; run < 2; run++) {
        JoystickPassLog log(joystick);
        joystick->setCalibrating(true);
        QVERIFY(JoystickPassLog::waitFor([&]() { _fixture.clock.advance(100); return log.axisPasses() > 0; }));
        QVERIFY(stick->isOpenAnywhere());
        joystick->setCalibrating(false);
        QVERIFY(joystick->wait(30000));
        // Checked after wait() has returned, because the device may stay open until the thread has
        // finished.
        QVERIFY2(!stick->isOpenAnywhere(), "the run left the device open");
    }
}

QTEST_MAIN(TestJoystickManager)
#include "tst_JoystickManager.moc"
