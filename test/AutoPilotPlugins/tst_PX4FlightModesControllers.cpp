/*
 * Checks the simple and the advanced PX4 flight-mode controllers without a vehicle or a link. Each
 * test fills a FakeVehicleAccess with parameters through _addSimple or _addAdvanced, adjusts
 * single values with _set, and only then builds the controller. Receiver input is given by calling
 * _rcChannelsChanged directly with a channel count and an 18-entry PWM array, in which channel n
 * sits at index n - 1. Results are read back from the controller's getters, or from the parameters
 * themselves through _value.
 */
#include "Fact.h"
#include "FactMetaData.h"
#include "FakeVehicleAccess.h"
#include "PX4AdvancedFlightModesController.h"
#include "PX4SimpleFlightModesController.h"

#include <QtTest>

#include <memory>

// The PX4 flight-mode controllers on a scripted parameter table: the single-channel slot
// formula, and the multi-channel switches (channel list, checks, selection, row order and
// generated thresholds).
namespace {
using Adv = PX4AdvancedFlightModesController;
} // namespace

// _access supplies the parameters and _facts remembers them by name, so a test can change or read
// one it has already added. Both start empty for each test.
class tst_PX4FlightModesControllers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void slotFormula_data();
    void slotFormula();
    void noDivisionByZero();
    void simpleModeChannel_data();
    void simpleModeChannel();

    void channelList();
    void channelCountParameter_data();
    void channelCountParameter();
    void configurationChecks();
    void checksFollowEdits();
    void liveValues();
    void selection_data();
    void selection();
    void rowOrder_data();
    void rowOrder();
    void generatedThresholds_data();
    void generatedThresholds();

private:
    Fact* _set(const QString& name, const QVariant& value, int type = FactMetaData::valueTypeInt32);
    void  _addSimple(int modeChannel);
    // The arguments are channel numbers in the order main, acro, position, loiter, return,
    // offboard, and 0 means not assigned. The data tables list their switches in this same order.
    void  _addAdvanced(int modeSw, int acro = 0, int posCtl = 0, int loiter = 0, int ret = 0, int offboard = 0);
    float _value(const QString& name) const;

    std::unique_ptr<FakeVehicleAccess> _access;
    QMap<QString, Fact*>               _facts;
};

void tst_PX4FlightModesControllers::init()
{
    _access.reset(new FakeVehicleAccess);
    // The stored pointers came from the access object that has just been replaced, so they must
    // not be reused.
    _facts.clear();
}

void tst_PX4FlightModesControllers::cleanup()
{
    _access.reset();
}

// Adds the parameter on first use and afterwards only changes its value. The type counts on the
// first call alone, so a later call with another type leaves the type as it was. This lets a test
// call _addAdvanced first and then override one entry.
Fact* tst_PX4FlightModesControllers::_set(const QString& name, const QVariant& value, int type)
{
    Fact* fact = _facts.value(name);
    if (!fact) {
        fact = _access->addParameter(1, name, type);
        _facts[name] = fact;
    }
    fact->setRawValue(value);
    return fact;
}

// The name must have gone through _set before, as the lookup result is used without a null check.
float tst_PX4FlightModesControllers::_value(const QString& name) const
{
    return _facts.value(name)->rawValue().toFloat();
}

void tst_PX4FlightModesControllers::_addSimple(int modeChannel)
{
    for (int slot = 1; slot <= 6; slot++) {
        // Slot n holds mode value n, so the six slots stay distinguishable.
        _set(QStringLiteral("COM_FLTMODE%1").arg(slot), slot);
    }
    _set(QStringLiteral("RC_MAP_FLTMODE"), modeChannel);
    // All 18 channels get the same calibration, 1000 to 2000 around 1500 with a dead zone of 10,
    // so a test may map the mode switch to any of them.
    for (int n = 1; n <= 18; n++) {
        _set(QStringLiteral("RC%1_MIN").arg(n), 1000, FactMetaData::valueTypeFloat);
        _set(QStringLiteral("RC%1_MAX").arg(n), 2000, FactMetaData::valueTypeFloat);
        _set(QStringLiteral("RC%1_TRIM").arg(n), 1500, FactMetaData::valueTypeFloat);
        _set(QStringLiteral("RC%1_DZ").arg(n), 10, FactMetaData::valueTypeFloat);
        _set(QStringLiteral("RC%1_REV").arg(n), 1.0, FactMetaData::valueTypeFloat);
    }
}

void tst_PX4FlightModesControllers::_addAdvanced(int modeSw, int acro, int posCtl, int loiter, int ret, int offboard)
{
    // The four stick channels take 1 to 4, which leaves 5 and up for switches. A switch put on 1
    // to 4 is a conflict, and configurationChecks uses that on purpose.
    _set(QStringLiteral("RC_MAP_ROLL"), 1);
    _set(QStringLiteral("RC_MAP_PITCH"), 2);
    _set(QStringLiteral("RC_MAP_THROTTLE"), 3);
    _set(QStringLiteral("RC_MAP_YAW"), 4);
    _set(QStringLiteral("RC_MAP_FLAPS"), 0);
    _set(QStringLiteral("RC_MAP_AUX1"), 0);
    _set(QStringLiteral("RC_MAP_AUX2"), 0);
    _set(QStringLiteral("RC_MAP_MODE_SW"), modeSw);
    _set(QStringLiteral("RC_MAP_ACRO_SW"), acro);
    _set(QStringLiteral("RC_MAP_POSCTL_SW"), posCtl);
    _set(QStringLiteral("RC_MAP_LOITER_SW"), loiter);
    _set(QStringLiteral("RC_MAP_RETURN_SW"), ret);
    _set(QStringLiteral("RC_MAP_OFFB_SW"), offboard);
    for (const char* name : {"RC_ASSIST_TH", "RC_AUTO_TH", "RC_ACRO_TH", "RC_POSCTL_TH", "RC_LOITER_TH", "RC_RETURN_TH", "RC_OFFB_TH"}) {
        // Thresholds start at 0.5, the middle of the 0.0 to 1.0 range. No row of
        // generatedThresholds expects 0.5 except for RC_AUTO_TH, so for the others a threshold
        // left unwritten shows up.
        _set(QLatin1String(name), 0.5, FactMetaData::valueTypeFloat);
    }
    for (int n = 1; n <= 18; n++) {
        _set(QStringLiteral("RC%1_MIN").arg(n), 1000, FactMetaData::valueTypeFloat);
        _set(QStringLiteral("RC%1_MAX").arg(n), 2000, FactMetaData::valueTypeFloat);
        _set(QStringLiteral("RC%1_REV").arg(n), 1.0, FactMetaData::valueTypeFloat);
    }
}

//-----------------------------------------------------------------------------
// Single channel

void tst_PX4FlightModesControllers::slotFormula_data()
{
    QTest::addColumn<int>("pwm");
    QTest::addColumn<int>("slot");          // REV 1
    QTest::addColumn<int>("reversedSlot");  // REV -1
    QTest::newRow("1000") << 1000 << 1 << 6;
    QTest::newRow("1100") << 1100 << 1 << 6;
    QTest::newRow("1200") << 1200 << 2 << 5;
    // The reversed slot is not always 7 minus the normal one. It is for 1200 (2 and 5), but at
    // 1300 the pair is 3 and 5, and at 1700 it is 5 and 3, so both columns are needed.
    QTest::newRow("1300") << 1300 << 3 << 5;
    QTest::newRow("1400") << 1400 << 3 << 4;
    // At trim the stick is inside the dead zone, so the direction makes no difference and both
    // columns give 4.
    QTest::newRow("1500") << 1500 << 4 << 4;
    QTest::newRow("1600") << 1600 << 4 << 3;
    QTest::newRow("1700") << 1700 << 5 << 3;
    QTest::newRow("1800") << 1800 << 5 << 2;
    QTest::newRow("1900") << 1900 << 6 << 1;
    QTest::newRow("2000") << 2000 << 6 << 1;
}

void tst_PX4FlightModesControllers::slotFormula()
{
    QFETCH(int, pwm);
    QFETCH(int, slot);
    QFETCH(int, reversedSlot);
    QCOMPARE(PX4SimpleFlightModesController::slotForPwm(pwm, 1.0f, 1000, 2000, 1500, 10), slot);
    QCOMPARE(PX4SimpleFlightModesController::slotForPwm(pwm, -1.0f, 1000, 2000, 1500, 10), reversedSlot);

    // The same through the controller, on channel 6.
    _addSimple(6);
    PX4SimpleFlightModesController controller;
    int values[18];
    // The other channels rest at trim, which is slot 4. Reading the wrong channel would therefore
    // fail in the rows that expect another slot.
    for (int& value : values) {
        value = 1500;
    }
    // Channel 6 is at index 5.
    values[5] = pwm;
    controller._rcChannelsChanged(8, values);
    QCOMPARE(controller.activeFlightMode(), slot);
}

void tst_PX4FlightModesControllers::noDivisionByZero()
{
    // No room above or below the dead zone: no slot, never a slot from inf or NaN.
    QCOMPARE(PX4SimpleFlightModesController::slotForPwm(1900, 1.0f, 1000, 1510, 1500, 10), 0);
    // The room below is trim minus dead zone minus minimum: 1500 - 10 - 1490 = 0. The line above
    // has the same on the upper side, with 1510 - 1500 - 10 = 0.
    QCOMPARE(PX4SimpleFlightModesController::slotForPwm(1100, 1.0f, 1490, 2000, 1500, 10), 0);
    // Here the range is empty too, but the input equals trim, so there is nothing to scale and the
    // centre slot 4 is still the answer.
    QCOMPARE(PX4SimpleFlightModesController::slotForPwm(1500, 1.0f, 1500, 1500, 1500, 0), 4);

    _addAdvanced(5);
    // Overrides the 2000 from _addAdvanced. With maximum and minimum both 1000 the channel has no
    // span to scale by, and the live value is expected to be 0.0.
    _set(QStringLiteral("RC5_MAX"), 1000, FactMetaData::valueTypeFloat);     // MAX = MIN
    Adv controller;
    int values[18];
    for (int& value : values) {
        value = 1500;
    }
    controller._rcChannelsChanged(8, values);
    QCOMPARE(controller.manualModeRcValue(), 0.0);
}

void tst_PX4FlightModesControllers::simpleModeChannel_data()
{
    QTest::addColumn<int>("modeChannel");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pwm");
    QTest::addColumn<int>("slot");      // -1: unchanged
    QTest::newRow("not assigned") << 0 << 8 << 2000 << 0;
    QTest::newRow("no value") << 6 << 8 << -1 << 0;
    // Channel 8 is the last one covered by a count of 8, so its 2000 is used and gives slot 6.
    // Channel 9 in the next row lies just outside and keeps the earlier slot.
    QTest::newRow("last received") << 8 << 8 << 2000 << 6;
    QTest::newRow("one past the count") << 9 << 8 << 2000 << -1;
    // The count may exceed the array. Only 18 entries exist, so 255 has to be cut down before
    // reading, and channel 18 must still work.
    QTest::newRow("count 255") << 18 << 255 << 2000 << 6;
}

void tst_PX4FlightModesControllers::simpleModeChannel()
{
    QFETCH(int, modeChannel);
    QFETCH(int, count);
    QFETCH(int, pwm);
    QFETCH(int, slot);

    _addSimple(modeChannel);
    PX4SimpleFlightModesController controller;
    int values[18];
    for (int& value : values) {
        value = 1000;
    }
    controller._rcChannelsChanged(8, values);     // slot 1 where a channel is mapped
    // Taken after a first update, so the row with -1 can compare against a known state instead of
    // a fixed slot.
    const int before = controller.activeFlightMode();
    // Channel 0 means unassigned and has no array entry; without this check the index would be -1.
    if (modeChannel >= 1) {
        values[modeChannel - 1] = pwm;
    }
    controller._rcChannelsChanged(count, values);
    QCOMPARE(controller.activeFlightMode(), slot < 0 ? before : slot);
    // The published list is limited in the same way: a count of 8 gives 8 values, and 255 gives
    // 18.
    QCOMPARE(controller.rcChannelValues().count(), qMin(count, 18));
}

//-----------------------------------------------------------------------------
// Multi channel

void tst_PX4FlightModesControllers::channelList()
{
    _addAdvanced(5);
    // With 8 channels and 1 to 4 taken by the sticks, 5 to 8 remain, after the leading "Disabled"
    // entry.
    _set(QStringLiteral("RC_CHAN_CNT"), 8);
    Adv controller;
    QCOMPARE(controller.channelCount(), 8);
    // In the order throttle, yaw, pitch, roll.
    QCOMPARE(controller.reservedChannels(), QStringLiteral("3, 4, 2, 1"));
    QCOMPARE(controller.channelListModel(), (QStringList{QStringLiteral("Disabled"), QStringLiteral("Channel 5"),
                                                        QStringLiteral("Channel 6"), QStringLiteral("Channel 7"),
                                                        QStringLiteral("Channel 8")}));
    // Indexes refer to the filtered list, not to channel numbers: channel 5 is the first entry
    // after "Disabled", so 1.
    QCOMPARE(controller.manualModeChannelIndex(), 1);
    QCOMPARE(controller.acroModeChannelIndex(), 0);       // unassigned: "Disabled"
    QVERIFY(controller.validConfiguration());
}

void tst_PX4FlightModesControllers::channelCountParameter_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("count");
    // 0 and 25 are no usable channel counts, and both fall back to the full 18. A value within
    // range, such as 12, is taken as it is.
    QTest::newRow("0") << 0 << 18;
    QTest::newRow("25") << 25 << 18;
    QTest::newRow("12") << 12 << 12;
}

void tst_PX4FlightModesControllers::channelCountParameter()
{
    QFETCH(int, value);
    QFETCH(int, count);
    _addAdvanced(5);
    _set(QStringLiteral("RC_CHAN_CNT"), value);
    Adv controller;
    QCOMPARE(controller.channelCount(), count);
}

void tst_PX4FlightModesControllers::configurationChecks()
{
    // Acro is put on channel 3, where throttle already is. With the two values set below, the
    // configuration has three separate errors, and the text must report all of them, not just the
    // first.
    _addAdvanced(5, 3);
    _set(QStringLiteral("RC_AUTO_TH"), 1.5, FactMetaData::valueTypeFloat);
    // Channels end at 18, so 20 is a mapping out of range.
    _set(QStringLiteral("RC_MAP_OFFB_SW"), 20);
    Adv controller;
    QVERIFY(!controller.validConfiguration());
    const QString errors = controller.configurationErrors();
    QVERIFY2(errors.contains(QStringLiteral("RC_MAP_ACRO_SW is set to same channel as RC_MAP_THROTTLE.\n")), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("RC_AUTO_TH is set to 1.5. Threshold must between 0.0 and 1.0 (inclusive).\n")), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("RC_MAP_OFFB_SW is set to 20. Mapping must between 0 and 18 (inclusive).\n")), qPrintable(errors));
}

void tst_PX4FlightModesControllers::checksFollowEdits()
{
    _addAdvanced(5, 3);
    Adv controller;
    QVERIFY(!controller.validConfiguration());
    QSignalSpy changed(&controller, &Adv::configurationChanged);
    // Acro moved off the throttle channel: the error goes away.
    controller.setAcroModeChannelIndex(controller.channelListModel().indexOf(QStringLiteral("Channel 6")));
    QCOMPARE(_value(QStringLiteral("RC_MAP_ACRO_SW")), 6.0f);
    QVERIFY(controller.validConfiguration());
    QCOMPARE(controller.configurationErrors(), QString());
    // One edit gives one notification, even though the error text and the valid flag both change.
    QCOMPARE(changed.count(), 1);
    // The setter does not reject the value; 1.5 gets through and the check then marks the
    // configuration invalid.
    controller.setAutoModeThreshold(1.5);
    QVERIFY(!controller.validConfiguration());
}

void tst_PX4FlightModesControllers::liveValues()
{
    _addAdvanced(5);
    // Set before the controller is built, like the other calibration values in these tests.
    _set(QStringLiteral("RC5_REV"), -1.0, FactMetaData::valueTypeFloat);
    Adv controller;
    int values[18];
    for (int& value : values) {
        value = 1500;
    }
    values[4] = 900;        // below the minimum: clamped; reversed: 1.0
    // The count of 255 also shows that this controller stays within the 18 entries.
    controller._rcChannelsChanged(255, values);
    QCOMPARE(controller.manualModeRcValue(), 1.0);
    // The value 1.0 lies above the default RC_AUTO_TH of 0.5, so the main switch selects auto.
    QVERIFY(controller.autoModeSelected());
}

void tst_PX4FlightModesControllers::selection_data()
{
    QTest::addColumn<int>("mode");          // channel 5 PWM
    QTest::addColumn<int>("ret");           // channel 6 PWM (return switch)
    QTest::addColumn<int>("offboard");      // channel 7 PWM
    QTest::addColumn<QString>("selected");
    QTest::newRow("manual") << 1000 << 1000 << 1000 << QStringLiteral("manual");
    // With a range of 1000 to 2000, 1400 becomes 0.4, which is between the assist threshold 0.3
    // and the auto threshold 0.7. In the same way 1000 gives 0.0 for manual and 1800 gives 0.8 for
    // auto.
    QTest::newRow("assist: altitude") << 1400 << 1000 << 1000 << QStringLiteral("assist altCtl");
    QTest::newRow("auto: mission") << 1800 << 1000 << 1000 << QStringLiteral("auto mission");
    // Return replaces the main switch's result completely: neither auto nor mission may stay
    // selected. Offboard in turn wins over return.
    QTest::newRow("return over auto") << 1800 << 2000 << 1000 << QStringLiteral("return");
    QTest::newRow("offboard over return") << 1000 << 2000 << 2000 << QStringLiteral("offboard");
}

void tst_PX4FlightModesControllers::selection()
{
    QFETCH(int, mode);
    QFETCH(int, ret);
    QFETCH(int, offboard);
    QFETCH(QString, selected);

    _addAdvanced(5, 0, 0, 0, 6, 7);
    _set(QStringLiteral("RC_ASSIST_TH"), 0.3, FactMetaData::valueTypeFloat);
    _set(QStringLiteral("RC_AUTO_TH"), 0.7, FactMetaData::valueTypeFloat);
    Adv controller;
    int values[18];
    for (int& value : values) {
        value = 1500;
    }
    values[4] = mode;
    values[5] = ret;
    values[6] = offboard;
    controller._rcChannelsChanged(8, values);
    // Collects the name of each selected flag in a fixed order. Comparing the joined text also
    // catches a flag that should be off, which testing only the expected ones would miss.
    QStringList actual;
    if (controller.manualModeSelected()) actual << QStringLiteral("manual");
    if (controller.assistModeSelected()) actual << QStringLiteral("assist");
    if (controller.autoModeSelected()) actual << QStringLiteral("auto");
    if (controller.acroModeSelected()) actual << QStringLiteral("acro");
    if (controller.altCtlModeSelected()) actual << QStringLiteral("altCtl");
    if (controller.posCtlModeSelected()) actual << QStringLiteral("posCtl");
    if (controller.missionModeSelected()) actual << QStringLiteral("mission");
    if (controller.loiterModeSelected()) actual << QStringLiteral("loiter");
    if (controller.returnModeSelected()) actual << QStringLiteral("return");
    if (controller.offboardModeSelected()) actual << QStringLiteral("offboard");
    QCOMPARE(actual.join(QLatin1Char(' ')), selected);
}

void tst_PX4FlightModesControllers::rowOrder_data()
{
    QTest::addColumn<QList<int>>("switches");   // M, A, P, L, R, O
    // Rows of: assist, auto, acro, altCtl, posCtl, loiter, mission, return, offboard
    QTest::addColumn<QList<int>>("rows");
    // Each list is a permutation of 0 to 8, since two modes may not share a row. Return and
    // offboard keep rows 7 and 8 in all cases.
    QTest::newRow("nothing assigned") << QList<int>{0, 0, 0, 0, 0, 0} << QList<int>{1, 2, 0, 3, 4, 5, 6, 7, 8};
    // Read by row, this gives assist, altitude, auto, mission, acro, position, loiter, return,
    // offboard: modes reachable from the main switch move up, and unassigned ones follow.
    QTest::newRow("only the main switch") << QList<int>{5, 0, 0, 0, 0, 0} << QList<int>{0, 2, 4, 1, 5, 6, 3, 7, 8};
    QTest::newRow("position on the main switch") << QList<int>{5, 0, 5, 0, 0, 0} << QList<int>{0, 3, 5, 1, 2, 6, 4, 7, 8};
    QTest::newRow("own switches") << QList<int>{5, 6, 7, 8, 9, 10} << QList<int>{0, 1, 2, 3, 4, 6, 5, 7, 8};
}

void tst_PX4FlightModesControllers::rowOrder()
{
    QFETCH(QList<int>, switches);
    QFETCH(QList<int>, rows);
    _addAdvanced(switches[0], switches[1], switches[2], switches[3], switches[4], switches[5]);
    Adv controller;
    const QList<int> actual{controller.assistModeRow(), controller.autoModeRow(), controller.acroModeRow(),
                            controller.altCtlModeRow(), controller.posCtlModeRow(), controller.loiterModeRow(),
                            controller.missionModeRow(), controller.returnModeRow(), controller.offboardModeRow()};
    QCOMPARE(actual, rows);
    // True only for the last case, where position is on 7 and the main switch on 5. With position
    // unassigned or on the main channel the assist row is hidden.
    QCOMPARE(controller.assistModeVisible(), switches[2] != 0 && switches[2] != switches[0]);
}

void tst_PX4FlightModesControllers::generatedThresholds_data()
{
    QTest::addColumn<QList<int>>("switches");   // M, A, P, L, R, O
    // Thresholds: assist, auto, acro, posCtl, loiter, return, offboard
    QTest::addColumn<QList<float>>("thresholds");
    // The main switch carries three ranges here, so its thresholds are 1/3 and 2/3. Switches that
    // are not assigned get 0.
    QTest::newRow("only the main switch") << QList<int>{5, 0, 0, 0, 0, 0}
                                          << QList<float>{1.0f / 3, 2.0f / 3, 0, 0, 0, 0, 0};
    // Seven thresholds share one channel and cut it into eight equal parts of 0.125. Sorted by
    // value the order is acro, assist, position, auto, loiter, return, offboard.
    QTest::newRow("all on the main switch") << QList<int>{5, 5, 5, 5, 5, 5}
                                            << QList<float>{0.25f, 0.5f, 0.125f, 0.375f, 0.625f, 0.75f, 0.875f};
    // Position on its own channel no longer takes part in dividing the main switch, so assist and
    // auto stay at thirds while position gets 0.25.
    QTest::newRow("position on its own") << QList<int>{5, 0, 6, 0, 0, 0}
                                         << QList<float>{1.0f / 3, 2.0f / 3, 0, 0.25f, 0, 0, 0};
}

void tst_PX4FlightModesControllers::generatedThresholds()
{
    QFETCH(QList<int>, switches);
    QFETCH(QList<float>, thresholds);
    _addAdvanced(switches[0], switches[1], switches[2], switches[3], switches[4], switches[5]);
    Adv controller;
    QSignalSpy changed(&controller, &Adv::thresholdsChanged);
    controller.generateThresholds();
    // Several parameters are written, but listeners must be told once, not once per threshold.
    QCOMPARE(changed.count(), 1);
    int i = 0;
    // The names are in the same order as the thresholds column, because i pairs them by position.
    for (const char* name : {"RC_ASSIST_TH", "RC_AUTO_TH", "RC_ACRO_TH", "RC_POSCTL_TH", "RC_LOITER_TH", "RC_RETURN_TH", "RC_OFFB_TH"}) {
        // A tolerance is needed since 1/3 and 2/3 have no exact float form. The name is passed as
        // the message so a failure tells which threshold was off.
        QVERIFY2(qAbs(_value(QLatin1String(name)) - thresholds[i]) < 1e-6f, name);
        i++;
    }
}

// Nothing here needs a window or a cursor, so the test runs on a plain core application.
QTEST_GUILESS_MAIN(tst_PX4FlightModesControllers)
#include "tst_PX4FlightModesControllers.moc"
