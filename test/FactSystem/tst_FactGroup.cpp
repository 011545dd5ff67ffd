/*
 * Exercises FactGroup through a subclass that opens its protected members and a second one that is
 * fed by a MAVLink message. Facts live on the stack of a test and are handed to a group by
 * address, so lookups can be checked by comparing pointers. The update rate decides how a value
 * travels: with rate 0 a write emits valueChanged at once, while with a positive rate it is held
 * until the group's timer fires. Expected warnings are registered with QTest::ignoreMessage before
 * the call that logs them, because a registered message that never arrives fails the test.
 */
#include <QtTest>

#include "Fact.h"
#include "FactGroup.h"

#include "MAVLinkLib.h"

#include <QTemporaryDir>

// A group as a telemetry owner builds one: facts as members, added under their names.
class TestGroup : public FactGroup
{
public:
    TestGroup(int rate, QObject* parent = nullptr, bool ignoreCamelCase = false)
        : FactGroup(rate, parent, ignoreCamelCase)
    {
    }
    // The path names a JSON metadata file that supplies types, units and defaults for facts added
    // later under matching names.
    TestGroup(int rate, const QString& file)
        : FactGroup(rate, file)
    {
    }
    using FactGroup::_addFact;
    using FactGroup::_addFactGroup;
    using FactGroup::_setTelemetryAvailable;
    using FactGroup::_camelCase;
    // Runs one update pass by hand, so a test can use a long interval and still decide exactly
    // when held values go out.
    void tick() { _updateAllValues(); }
    QTimer& timer() { return _updateTimer; }
};

// A telemetry group fed by MAVLink messages.
class AttitudeGroup : public FactGroup
{
public:
    AttitudeGroup() : FactGroup(0)
    {
        // Taking the address here is valid although roll is declared last: members are built
        // before the constructor body runs.
        _addFact(&roll, QStringLiteral("roll"));
    }
    // Reacts to one message id and leaves the group untouched for others. The vehicle pointer is
    // not used, so null may be passed.
    void handleMessage(Vehicle* vehicle, mavlink_message_t& message) override
    {
        Q_UNUSED(vehicle)
        if (message.msgid == MAVLINK_MSG_ID_ATTITUDE) {
            mavlink_attitude_t attitude;
            mavlink_msg_attitude_decode(&message, &attitude);
            // Stores the value as one coming from the vehicle, not as a user edit. The float is
            // widened first, because the fact holds a double.
            roll._containerSetRawValue(static_cast<double>(attitude.roll));
            _setTelemetryAvailable(true);
        }
    }
    Fact roll { 0, QStringLiteral("roll"), FactMetaData::valueTypeDouble };
};

class TestFactGroup : public QObject
{
    Q_OBJECT

private slots:
    void lookupByName();
    void camelCaseFolding();
    void dottedLookup();
    void unknownNames();
    void duplicates();
    void namesInOrder();
    void rateZeroEmitsAtOnce();
    void rateLimitedEmitsLatestOncePerTick();
    void timerDrivesUpdates();
    void liveUpdates();
    void metaDataFromFile();
    void telemetryAvailable();
    void handleMessage();
};

void TestFactGroup::lookupByName()
{
    TestGroup group(0);
    Fact roll(0, QStringLiteral("roll"), FactMetaData::valueTypeDouble);
    group._addFact(&roll, QStringLiteral("roll"));
    QCOMPARE(group.getFact(QStringLiteral("roll")), &roll);
    QVERIFY(group.factExists(QStringLiteral("roll")));
}

void TestFactGroup::camelCaseFolding()
{
    // The third constructor argument keeps its default of false, so requested names are folded
    // before lookup: "Roll" becomes "roll" and matches.
    TestGroup folding(0);
    Fact roll(0, QStringLiteral("roll"), FactMetaData::valueTypeDouble);
    folding._addFact(&roll, QStringLiteral("roll"));
    QCOMPARE(folding.getFact(QStringLiteral("Roll")), &roll);
    // Folding lowers just the first letter; "GPS" does not become "gps".
    QCOMPARE(folding._camelCase(QStringLiteral("GPS")), QStringLiteral("gPS"));

    // Stored names are not folded: a capitalised name cannot be found while folding is on.
    Fact upper(0, QStringLiteral("Upper"), FactMetaData::valueTypeDouble);
    // The key is stored as "Upper", but a request for "Upper" is folded to "upper" and misses,
    // which is why the expected warning has a small letter.
    folding._addFact(&upper, QStringLiteral("Upper"));
    QTest::ignoreMessage(QtWarningMsg, "Unknown Fact \"upper\"");
    QVERIFY(!folding.getFact(QStringLiteral("Upper")));

    // With ignoreCamelCase set, names are compared as given. Parameter names such as CAM_MODE need
    // this, as folding would turn the request into "cAM_MODE".
    TestGroup exact(0, nullptr, true);
    Fact param(0, QStringLiteral("CAM_MODE"), FactMetaData::valueTypeInt32);
    exact._addFact(&param, QStringLiteral("CAM_MODE"));
    exact._addFact(&roll, QStringLiteral("roll"));
    QCOMPARE(exact.getFact(QStringLiteral("CAM_MODE")), &param);
    QTest::ignoreMessage(QtWarningMsg, "Unknown Fact \"Roll\"");
    QVERIFY(!exact.getFact(QStringLiteral("Roll")));
}

void TestFactGroup::dottedLookup()
{
    TestGroup vehicle(0);
    TestGroup gps(0);
    Fact lat(0, QStringLiteral("lat"), FactMetaData::valueTypeDouble);
    gps._addFact(&lat, QStringLiteral("lat"));
    vehicle._addFactGroup(&gps, QStringLiteral("gps"));

    // The part before the dot selects the child group and the rest the fact inside it, so the
    // result is the very object that was added to gps.
    QCOMPARE(vehicle.getFact(QStringLiteral("gps.lat")), &lat);
    QVERIFY(vehicle.factExists(QStringLiteral("gps.lat")));
    QCOMPARE(vehicle.getFactGroup(QStringLiteral("gps")), &gps);

    // Two dots mean two levels, which is refused before any name is looked up; factExists logs the
    // same warning as getFact.
    QTest::ignoreMessage(QtWarningMsg, "Only single level of hierarchy supported");
    QVERIFY(!vehicle.getFact(QStringLiteral("a.gps.lat")));
    QTest::ignoreMessage(QtWarningMsg, "Only single level of hierarchy supported");
    QVERIFY(!vehicle.factExists(QStringLiteral("a.gps.lat")));

    // One failed lookup logs this warning twice, and one ignoreMessage call absorbs one message,
    // hence the pair.
    QTest::ignoreMessage(QtWarningMsg, "Unknown FactGroup \"wind\"");
    QTest::ignoreMessage(QtWarningMsg, "Unknown FactGroup \"wind\"");
    QVERIFY(!vehicle.getFact(QStringLiteral("wind.speed")));
}

void TestFactGroup::unknownNames()
{
    TestGroup group(0);
    QTest::ignoreMessage(QtWarningMsg, "Unknown Fact \"nothing\"");
    QVERIFY(!group.getFact(QStringLiteral("nothing")));
    // A message handler is a plain function pointer, so the lambda cannot capture a local and has
    // to count in a static. The next line resets it because a static keeps its value between
    // calls.
    static int messages = 0;
    messages = 0;
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { ++messages; });
    // The result is kept and checked after the old handler is back: a failing QVERIFY returns at
    // once and would leave the counting handler installed.
    const bool exists = group.factExists(QStringLiteral("nothing"));
    qInstallMessageHandler(previous);
    QVERIFY(!exists);
    QCOMPARE(messages, 0);
    QTest::ignoreMessage(QtWarningMsg, "Unknown FactGroup \"none\"");
    QVERIFY(!group.getFactGroup(QStringLiteral("none")));
}

void TestFactGroup::duplicates()
{
    TestGroup group(0);
    Fact first(0, QStringLiteral("a"), FactMetaData::valueTypeInt32);
    Fact second(0, QStringLiteral("a"), FactMetaData::valueTypeInt32);
    group._addFact(&first, QStringLiteral("a"));
    QTest::ignoreMessage(QtWarningMsg, "Duplicate Fact \"a\"");
    group._addFact(&second, QStringLiteral("a"));
    // The first registration wins, and the refused one adds no second entry to the name list.
    QCOMPARE(group.getFact(QStringLiteral("a")), &first);
    QCOMPARE(group.factNames(), QStringList({ "a" }));

    TestGroup child1(0);
    TestGroup child2(0);
    group._addFactGroup(&child1, QStringLiteral("c"));
    QTest::ignoreMessage(QtWarningMsg, "Duplicate FactGroup \"c\"");
    group._addFactGroup(&child2, QStringLiteral("c"));
    QCOMPARE(group.getFactGroup(QStringLiteral("c")), &child1);
}

void TestFactGroup::namesInOrder()
{
    TestGroup group(0);
    QSignalSpy namesSpy(&group, &FactGroup::factNamesChanged);
    QSignalSpy groupNamesSpy(&group, &FactGroup::factGroupNamesChanged);
    Fact z(0, QStringLiteral("z"), FactMetaData::valueTypeInt32);
    Fact a(0, QStringLiteral("a"), FactMetaData::valueTypeInt32);
    group._addFact(&z, QStringLiteral("z"));
    group._addFact(&a, QStringLiteral("a"));
    // Fact names keep the order in which they were added, whereas group names, checked below, come
    // back sorted: wind is added first but battery is listed first.
    QCOMPARE(group.factNames(), QStringList({ "z", "a" }));
    QCOMPARE(namesSpy.count(), 2);
    TestGroup wind(0), battery(0);
    group._addFactGroup(&wind, QStringLiteral("wind"));
    group._addFactGroup(&battery, QStringLiteral("battery"));
    QCOMPARE(group.factGroupNames(), QStringList({ "battery", "wind" }));
    // Reading through the property system checks the name that QML bindings would use.
    QCOMPARE(group.property("factGroupNames").toStringList(), QStringList({ "battery", "wind" }));
    QCOMPARE(groupNamesSpy.count(), 2);
}

void TestFactGroup::rateZeroEmitsAtOnce()
{
    TestGroup group(0);
    Fact fact(0, QStringLiteral("a"), FactMetaData::valueTypeInt32);
    group._addFact(&fact, QStringLiteral("a"));
    QVERIFY(fact.sendValueChangedSignals());
    QVERIFY(!group.timer().isActive());
    QSignalSpy valueSpy(&fact, &Fact::valueChanged);
    fact.setRawValue(1);
    fact.setRawValue(2);
    QCOMPARE(valueSpy.count(), 2);

    QSignalSpy flagSpy(&fact, &Fact::sendValueChangedSignalsChanged);
    // With rate 0 there is no timer to restart and no emission to hold back, so turning live
    // updates off must leave the fact's flag alone and emit no flag change.
    group.setLiveUpdates(false);
    QVERIFY(fact.sendValueChangedSignals());
    QCOMPARE(flagSpy.count(), 0);
    QVERIFY(!group.timer().isActive());
}

void TestFactGroup::rateLimitedEmitsLatestOncePerTick()
{
    TestGroup group(1000);
    QVERIFY(group.timer().isActive());
    QCOMPARE(group.timer().interval(), 1000);
    Fact fact(0, QStringLiteral("a"), FactMetaData::valueTypeInt32);
    Fact quiet(0, QStringLiteral("b"), FactMetaData::valueTypeInt32);
    group._addFact(&fact, QStringLiteral("a"));
    group._addFact(&quiet, QStringLiteral("b"));
    // Joining a rate limited group switches off the fact's own emission; from then on the group
    // decides when valueChanged goes out.
    QVERIFY(!fact.sendValueChangedSignals());

    QSignalSpy valueSpy(&fact, &Fact::valueChanged);
    QSignalSpy rawSpy(&fact, &Fact::rawValueChanged);
    QSignalSpy quietSpy(&quiet, &Fact::valueChanged);
    // All five writes are reported by rawValueChanged, which is not rate limited, but valueChanged
    // stays silent until the tick and then carries just the last value, 5.
    for (int i = 1; i <= 5; i++) {
        fact.setRawValue(i);
    }
    QCOMPARE(rawSpy.count(), 5);
    QCOMPARE(valueSpy.count(), 0);

    group.tick();
    QCOMPARE(valueSpy.count(), 1);
    QCOMPARE(valueSpy.at(0).at(0), QVariant(5));
    // A fact that was not written since the last pass must not emit.
    QCOMPARE(quietSpy.count(), 0);

    group.tick();   // nothing pending
    QCOMPARE(valueSpy.count(), 1);

    fact._containerSetRawValue(6);   // values from the vehicle are rate limited too
    QCOMPARE(valueSpy.count(), 1);
    group.tick();
    QCOMPARE(valueSpy.count(), 2);
    QCOMPARE(valueSpy.at(1).at(0), QVariant(6));
}

void TestFactGroup::timerDrivesUpdates()
{
    TestGroup group(5);
    Fact fact(0, QStringLiteral("a"), FactMetaData::valueTypeInt32);
    group._addFact(&fact, QStringLiteral("a"));
    QSignalSpy valueSpy(&fact, &Fact::valueChanged);
    fact.setRawValue(3);
    // No event loop has run since the write, so the 5 ms timer cannot have fired yet.
    QCOMPARE(valueSpy.count(), 0);
    // This macro spins the event loop, which lets the timer fire. The 30 seconds are an upper
    // bound for slow machines, as the wait ends once the count is 1.
    QTRY_COMPARE_WITH_TIMEOUT(valueSpy.count(), 1, 30000);
    QCOMPARE(valueSpy.at(0).at(0), QVariant(3));
}

void TestFactGroup::liveUpdates()
{
    TestGroup group(1000);
    Fact a(0, QStringLiteral("a"), FactMetaData::valueTypeInt32);
    Fact b(0, QStringLiteral("b"), FactMetaData::valueTypeInt32);
    group._addFact(&a, QStringLiteral("a"));
    group._addFact(&b, QStringLiteral("b"));
    QSignalSpy flagA(&a, &Fact::sendValueChangedSignalsChanged);
    QSignalSpy flagB(&b, &Fact::sendValueChangedSignalsChanged);
    QSignalSpy valueSpy(&a, &Fact::valueChanged);

    a.setRawValue(1);   // pending when live updates start
    group.setLiveUpdates(true);
    QVERIFY(!group.timer().isActive());
    QCOMPARE(flagA.count(), 1);
    QCOMPARE(flagA.at(0).at(0), QVariant(true));
    QCOMPARE(flagB.count(), 1);
    // The switch itself does not send the held value 1; the next write does the reporting, and the
    // two writes below give two signals.
    QCOMPARE(valueSpy.count(), 0);
    a.setRawValue(2);
    a.setRawValue(3);
    QCOMPARE(valueSpy.count(), 2);
    QVERIFY(!a.deferredValueChangeSignal());

    // Turning live updates off restarts the timer and returns to held emission, so the write of 4
    // below adds no signal.
    group.setLiveUpdates(false);
    QVERIFY(group.timer().isActive());
    QVERIFY(!a.sendValueChangedSignals());
    a.setRawValue(4);
    QCOMPARE(valueSpy.count(), 2);
}

void TestFactGroup::metaDataFromFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Wind.FactMetaData.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({ "fileType": "FactMetaData", "version": 1, "Vyr.MetaData.Facts": [
        { "name": "speed", "shortDesc": "Wind Speed", "type": "Double", "units": "norm", "decimalPlaces": 1, "default": 0.25 }
    ]})");
    // Closing flushes the text to disk, which must happen before the group constructor reads the
    // path.
    file.close();

    // Declared before speed so that it is destroyed after it: the metadata that speed uses is a
    // child of the group.
    TestGroup group(0, path);
    Fact speed(0, QStringLiteral("speed"), FactMetaData::valueTypeInt32);
    QSignalSpy valueSpy(&speed, &Fact::valueChanged);
    group._addFact(&speed, QStringLiteral("speed"));
    // Adding the fact replaces its metadata by the file's entry of the same name, so Int32 becomes
    // Double and the value becomes the default.
    QCOMPARE(speed.type(), FactMetaData::valueTypeDouble);
    QCOMPARE(speed.rawValue(), QVariant(0.25));
    // The unit norm is shown as a percentage: 0.25 * 100 = 25, printed with one decimal place.
    QCOMPARE(speed.cookedValueString(), QStringLiteral("25.0"));
    QCOMPARE(speed.shortDescription(), QStringLiteral("Wind Speed"));
    QCOMPARE(speed.metaData()->parent(), &group);
    QVERIFY(valueSpy.count() >= 1);

    // A group whose file cannot be read keeps the facts' own metadata.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Internal Error: .*Unable to open file")));
    TestGroup missing(0, dir.filePath(QStringLiteral("missing.json")));
    Fact other(0, QStringLiteral("speed"), FactMetaData::valueTypeInt32);
    missing._addFact(&other, QStringLiteral("speed"));
    QCOMPARE(other.type(), FactMetaData::valueTypeInt32);
}

void TestFactGroup::telemetryAvailable()
{
    TestGroup group(0);
    QSignalSpy spy(&group, &FactGroup::telemetryAvailableChanged);
    QVERIFY(!group.telemetryAvailable());
    group._setTelemetryAvailable(true);
    // Setting the same state again must not emit, so the count stays at 1.
    group._setTelemetryAvailable(true);
    QCOMPARE(spy.count(), 1);
    QVERIFY(group.telemetryAvailable());
}

void TestFactGroup::handleMessage()
{
    AttitudeGroup group;
    // Calling through the base pointer checks that the override is reached by virtual dispatch.
    FactGroup* base = &group;
    mavlink_message_t message;
    // The roll of 0.5 has an exact binary form, so widening float to double gives exactly 0.5.
    mavlink_msg_attitude_pack_chan(1, 1, MAVLINK_COMM_1, &message, 1000, 0.5f, 0.1f, 0.2f, 0, 0, 0);
    base->handleMessage(nullptr, message);
    QCOMPARE(group.roll.rawValue(), QVariant(0.5));
    QVERIFY(group.telemetryAvailable());

    FactGroup plain(0);
    plain.handleMessage(nullptr, message);   // the base ignores every message
    QVERIFY(!plain.telemetryAvailable());
}

// The guiless main creates a QCoreApplication, which the timer test needs for its event loop. The
// moc include that follows is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestFactGroup)
#include "tst_FactGroup.moc"
