/*
 * Checks the flight-mode controller against a parameter table built by hand instead of a connected
 * vehicle. A test adds parameters to the FakeVehicleAccess from init() and then constructs the
 * controller, so that the names, the mode channel and the masks are in place when the controller
 * first looks for them. Channel values enter through _feed(), or through the controller's channel
 * slot directly. Results are read back as properties, as recorded signals, or from the Fact
 * objects that addParameter() returned.
 */
#include "APMFlightModesComponent.h"
#include "APMFlightModesComponentController.h"
#include "Fact.h"
#include "FakeVehicleAccess.h"

#include <QtTest>

#include <memory>

// The ArduPilot flight-mode page's controller on a scripted parameter table: the slot bands of
// the mode channel, the switch-option channels and the simple-mode bitmasks.
namespace {
// Builds the list form in which the controller returns its check boxes, so that a whole row of
// boxes fits in one comparison: flags(6, true) is a list of six true values.
QVariantList flags(int count, bool value)
{
    QVariantList list;
    for (int i = 0; i < count; i++) {
        list.append(value);
    }
    return list;
}
} // namespace

class tst_APMFlightModesComponentController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void page();
    void bands_data();
    void bands();
    void modeChannel_data();
    void modeChannel();
    void channelOptions();
    void modeNames();
    void missingModeParameters();
    void simpleModeFromMasks_data();
    void simpleModeFromMasks();
    void simpleModeChoiceWritesMasks();
    void slotBits_data();
    void slotBits();

private:
    void _addModes(const QString& prefix);
    void _feed(APMFlightModesComponentController& controller, int count, int channel, int pwm);

    // Lives from init() to cleanup(). Qt Test runs both around each data row, so parameters added
    // for one row are gone before the next one starts.
    std::unique_ptr<FakeVehicleAccess> _access;
};

void tst_APMFlightModesComponentController::init()
{
    _access.reset(new FakeVehicleAccess);
}

void tst_APMFlightModesComponentController::cleanup()
{
    // The controllers are locals of the test functions, so they are already destroyed when the
    // access object goes.
    _access.reset();
}

// Adds slots 1 to 6 to component 1, each holding its own number: the prefix "FLTMODE" gives
// FLTMODE1 = 1 up to FLTMODE6 = 6. The full six are needed for a working controller;
// missingModeParameters() shows what happens with five.
void tst_APMFlightModesComponentController::_addModes(const QString& prefix)
{
    for (int slot = 1; slot <= 6; slot++) {
        _access->addParameter(1, prefix + QString::number(slot))->setRawValue(slot);
    }
}

// Hands one channel update straight to the controller, with pwm on the given channel and a neutral
// value on the others. The channel counts from 1 and must lie in 1 to 18, since it indexes the
// array below without a check.
void tst_APMFlightModesComponentController::_feed(APMFlightModesComponentController& controller, int count, int channel, int pwm)
{
    // The array has 18 entries whatever count says. A row of modeChannel_data() passes 255, so the
    // controller has to limit itself to 18 channels and not trust the count.
    int values[18];
    for (int& value : values) {
        // 1500 falls in the band of slot 4 (1491 to 1620). Where a test expects slot 6, reading
        // the wrong channel therefore shows up as 4. It is also too low to switch an option
        // channel on.
        value = 1500;
    }
    values[channel - 1] = pwm;
    controller._rcChannelsChanged(count, values);
}

void tst_APMFlightModesComponentController::page()
{
    // The expected warning has to be announced before the constructor runs, because the page is
    // built here without a vehicle or a plugin. Qt Test fails the test if the announced message
    // does not come.
    QTest::ignoreMessage(QtWarningMsg, "Internal error");
    APMFlightModesComponent page(nullptr, nullptr);
    QCOMPARE(page.name(), QStringLiteral("Flight Modes"));
    QVERIFY(page.requiresSetup());
    QVERIFY(page.setupComplete());
    QVERIFY(!page.allowSetupWhileArmed());
    QVERIFY(!page.allowSetupWhileFlying());
    // path() drops the scheme of the resource URL, and QFile finds a resource by a leading colon:
    // "qrc:/a/b.qml" becomes ":/a/b.qml". The check catches a page that names a file not built
    // into the program.
    QVERIFY(QFile::exists(QLatin1Char(':') + page.setupSource().path()));
    QVERIFY(QFile::exists(QLatin1Char(':') + page.summaryQmlSource().path()));
    QVERIFY(QFile::exists(QLatin1Char(':') + page.iconResource()));
}

void tst_APMFlightModesComponentController::bands_data()
{
    QTest::addColumn<int>("pwm");
    QTest::addColumn<int>("slot");
    // The rows stand on both sides of each border, for example 1230 for slot 1 and 1231 for slot
    // 2. The bands of slots 2 to 4 are 130 wide, but slot 5 ends at 1749 and so is 129 wide (1621
    // to 1749).
    QTest::newRow("1000") << 1000 << 1;
    QTest::newRow("1230") << 1230 << 1;
    QTest::newRow("1231") << 1231 << 2;
    QTest::newRow("1360") << 1360 << 2;
    QTest::newRow("1361") << 1361 << 3;
    QTest::newRow("1490") << 1490 << 3;
    QTest::newRow("1491") << 1491 << 4;
    QTest::newRow("1620") << 1620 << 4;
    QTest::newRow("1621") << 1621 << 5;
    QTest::newRow("1749") << 1749 << 5;
    QTest::newRow("1750") << 1750 << 6;
    // A channel value of -1 means that there is no reading, and the controller then reports mode
    // 0, which is no slot.
    QTest::newRow("no value") << -1 << 0;
}

void tst_APMFlightModesComponentController::bands()
{
    QFETCH(int, pwm);
    QFETCH(int, slot);
    _addModes(QStringLiteral("FLTMODE"));
    _access->addParameter(1, QStringLiteral("FLTMODE_CH"))->setRawValue(5);
    APMFlightModesComponentController controller;
    QSignalSpy changed(&controller, &APMFlightModesComponentController::activeFlightModeChanged);
    // This update makes slot 1 active first, so the "no value" row has something to clear: 1, then
    // 0. The count of 2 below also holds for pwm 1000 and 1230, where the slot stays 1, so the
    // signal comes per update and not per change.
    _feed(controller, 8, 5, 1000);
    _feed(controller, 8, 5, pwm);
    QCOMPARE(controller.activeFlightMode(), slot);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().first().toInt(), slot);
}

void tst_APMFlightModesComponentController::modeChannel_data()
{
    QTest::addColumn<int>("modeChannel");   // -1: no mode channel parameter
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pwmChannel");
    QTest::addColumn<int>("slot");          // -1: the update is ignored
    // Mode channel 0 stands for no channel. Channel 1 carries 1900 here, so an index that slipped
    // to the first channel would show up as slot 6.
    QTest::newRow("not assigned") << 0 << 8 << 1 << -1;
    // Channel 9 does hold 1900 in the array, but the update declares just 8 channels, so the
    // controller must not use it.
    QTest::newRow("above the count") << 9 << 8 << 9 << -1;
    QTest::newRow("channel 8 of 8") << 8 << 8 << 8 << 6;
    // The count goes past the 18 channels of the array, yet the update is still used and channel
    // 18 is read.
    QTest::newRow("count 255") << 18 << 255 << 18 << 6;
    QTest::newRow("no parameter: channel 5") << -1 << 8 << 5 << 6;
}

void tst_APMFlightModesComponentController::modeChannel()
{
    QFETCH(int, modeChannel);
    QFETCH(int, count);
    QFETCH(int, pwmChannel);
    QFETCH(int, slot);

    _addModes(QStringLiteral("FLTMODE"));
    // A negative value leaves FLTMODE_CH out of the table altogether. That differs from adding it
    // with 0: without the parameter the controller falls back to channel 5, with 0 it ignores the
    // update.
    if (modeChannel >= 0) {
        _access->addParameter(1, QStringLiteral("FLTMODE_CH"))->setRawValue(modeChannel);
    }
    APMFlightModesComponentController controller;
    QSignalSpy changed(&controller, &APMFlightModesComponentController::activeFlightModeChanged);
    QSignalSpy options(&controller, &APMFlightModesComponentController::channelOptionEnabledChanged);
    // 1900 is above 1749 and thus gives slot 6 when the right channel is read; the other channels
    // would give slot 4.
    _feed(controller, count, pwmChannel, 1900);
    if (slot < 0) {
        QCOMPARE(changed.count(), 0);
        // An ignored update is dropped as a whole: the switch options are not refreshed either,
        // although they do not depend on the mode channel.
        QCOMPARE(options.count(), 0);
        QCOMPARE(controller.activeFlightMode(), 0);
    } else {
        QCOMPARE(controller.activeFlightMode(), slot);
        QCOMPARE(options.count(), 1);
    }
}

void tst_APMFlightModesComponentController::channelOptions()
{
    _addModes(QStringLiteral("FLTMODE"));
    APMFlightModesComponentController controller;
    // The 11 entries are channels 6 to 16 in order, so the index is the channel minus 6: channel 7
    // is at index 1 and channel 16 at index 10.
    QCOMPARE(controller.channelOptionEnabled().count(), 11);
    int values[18];
    for (int& value : values) {
        value = 1000;
    }
    // 1800 and 1801 stand on both sides of the limit: an option counts as on above 1800, not at
    // it.
    values[5] = 1800;       // channel 6
    values[6] = 1801;       // channel 7
    values[15] = 2000;      // channel 16
    values[16] = 2000;      // channel 17: not an option channel
    controller._rcChannelsChanged(18, values);
    const QVariantList enabled = controller.channelOptionEnabled();
    QCOMPARE(enabled.at(0).toBool(), false);
    QCOMPARE(enabled.at(1).toBool(), true);
    QCOMPARE(enabled.at(10).toBool(), true);
    // Indexes 2 to 9 are channels 8 to 15, which were left at 1000. With the three checks above
    // this covers the 11 entries.
    QCOMPARE(enabled.mid(2, 8), flags(8, false));
}

void tst_APMFlightModesComponentController::modeNames()
{
    // The table has no FLTMODE names, so the controller has to settle on the MODE prefix and
    // derive the channel parameter's name from it.
    _addModes(QStringLiteral("MODE"));
    APMFlightModesComponentController controller;
    QCOMPARE(controller.modeParamPrefix(), QStringLiteral("MODE"));
    QCOMPARE(controller.modeChannelParam(), QStringLiteral("MODE_CH"));
    QVERIFY(!controller.simpleModesSupported());
    // Without the simple-mode masks the list still has six entries, so a page can index it by slot
    // without asking first.
    QCOMPARE(controller.simpleModeEnabled().count(), 6);
}

void tst_APMFlightModesComponentController::missingModeParameters()
{
    // Five slots are enough to choose the FLTMODE prefix, but the sixth is then reported as
    // missing.
    for (int slot = 1; slot <= 5; slot++) {
        _access->addParameter(1, QStringLiteral("FLTMODE%1").arg(slot));
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Missing parameter:.*FLTMODE6")));
    APMFlightModesComponentController controller;
    QCOMPARE(controller.modeParamPrefix(), QStringLiteral("FLTMODE"));
    QCOMPARE(_access->missing, (QList<QPair<int, QString>>{{1, QStringLiteral("FLTMODE6")}}));
    // With a slot parameter missing the option list stays empty, where a complete set gives 11
    // entries.
    QVERIFY(controller.channelOptionEnabled().isEmpty());
}

void tst_APMFlightModesComponentController::simpleModeFromMasks_data()
{
    QTest::addColumn<int>("simple");
    QTest::addColumn<int>("superSimple");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVariantList>("simpleSlots");
    // In both masks bit n - 1 stands for slot n, so 63 (binary 111111) covers the six slots. One
    // full mask with the other at 0 has a mode of its own; other combinations of set bits count as
    // Custom.
    const QVariantList none = flags(6, false);
    QTest::newRow("off") << 0 << 0 << int(APMFlightModesComponentController::SimpleModeStandard) << none;
    QTest::newRow("simple") << 63 << 0 << int(APMFlightModesComponentController::SimpleModeSimple) << flags(6, true);
    // The check-box list compared here follows the SIMPLE mask alone, so it stays off although the
    // super-simple mask is full.
    QTest::newRow("super simple") << 0 << 63 << int(APMFlightModesComponentController::SimpleModeSuperSimple) << none;
    QTest::newRow("both") << 63 << 63 << int(APMFlightModesComponentController::SimpleModeCustom) << flags(6, true);
    // 5 is binary 101: the bits of slots 1 and 3.
    QTest::newRow("slots 1 and 3") << 5 << 0 << int(APMFlightModesComponentController::SimpleModeCustom)
                                   << QVariantList{true, false, true, false, false, false};
    // 256 has just bit 8 set. The low byte is 0, so the controller sees no slot and reports
    // Standard.
    QTest::newRow("low byte 0") << 256 << 0 << int(APMFlightModesComponentController::SimpleModeStandard) << none;
}

void tst_APMFlightModesComponentController::simpleModeFromMasks()
{
    QFETCH(int, simple);
    QFETCH(int, superSimple);
    QFETCH(int, mode);
    QFETCH(QVariantList, simpleSlots);

    _addModes(QStringLiteral("FLTMODE"));
    _access->addParameter(1, QStringLiteral("SIMPLE"))->setRawValue(simple);
    _access->addParameter(1, QStringLiteral("SUPER_SIMPLE"))->setRawValue(superSimple);
    APMFlightModesComponentController controller;
    QVERIFY(controller.simpleModesSupported());
    QCOMPARE(controller.simpleMode(), mode);
    QCOMPARE(controller.simpleModeEnabled(), simpleSlots);
}

void tst_APMFlightModesComponentController::simpleModeChoiceWritesMasks()
{
    _addModes(QStringLiteral("FLTMODE"));
    Fact* simple = _access->addParameter(1, QStringLiteral("SIMPLE"));
    Fact* superSimple = _access->addParameter(1, QStringLiteral("SUPER_SIMPLE"));
    // 5 is neither empty nor full, which makes the starting mode Custom and gives the first choice
    // below a mask to clear.
    simple->setRawValue(5);
    APMFlightModesComponentController controller;
    QCOMPARE(controller.simpleMode(), int(APMFlightModesComponentController::SimpleModeCustom));

    controller.setSimpleModeValue(APMFlightModesComponentController::SimpleModeSuperSimple);
    // Choosing one mode has to clear the other mask as well, because two full masks read back as
    // Custom.
    QCOMPARE(simple->rawValue().toInt(), 0);
    QCOMPARE(superSimple->rawValue().toInt(), 63);
    controller.setSimpleModeValue(APMFlightModesComponentController::SimpleModeSimple);
    QCOMPARE(simple->rawValue().toInt(), 63);
    QCOMPARE(superSimple->rawValue().toInt(), 0);
    // Custom clears both masks, and the check boxes.
    QSignalSpy boxes(&controller, &APMFlightModesComponentController::simpleModeEnabledChanged);
    controller.setSimpleModeValue(APMFlightModesComponentController::SimpleModeCustom);
    QCOMPARE(simple->rawValue().toInt(), 0);
    QCOMPARE(superSimple->rawValue().toInt(), 0);
    // The spy was made just before this choice, so the one signal belongs to it. The boxes were on
    // until then, from the Simple choice that wrote 63.
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(controller.simpleModeEnabled(), flags(6, false));
}

void tst_APMFlightModesComponentController::slotBits_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("after");
    // The slot argument counts from 0, unlike the slot numbers in the row names. Index 2 is bit
    // value 4, so 1 becomes 1 + 4 = 5.
    QTest::newRow("set slot 3") << 1 << 2 << true << 5;
    QTest::newRow("clear slot 1") << 5 << 0 << false << 4;
    // Valid indexes are 0 to 5. With 6 or -1 the call leaves the mask as it was.
    QTest::newRow("slot 7: nothing") << 1 << 6 << true << 1;
    QTest::newRow("negative: nothing") << 1 << -1 << true << 1;
    // 257 is 256 + 1. The controller keeps the low byte, 1, and sets bit 1, which gives 3; the 256
    // is not written back.
    QTest::newRow("high byte dropped") << 257 << 1 << true << 3;
}

void tst_APMFlightModesComponentController::slotBits()
{
    QFETCH(int, before);
    QFETCH(int, slot);
    QFETCH(bool, enabled);
    QFETCH(int, after);

    _addModes(QStringLiteral("FLTMODE"));
    Fact* simple = _access->addParameter(1, QStringLiteral("SIMPLE"));
    Fact* superSimple = _access->addParameter(1, QStringLiteral("SUPER_SIMPLE"));
    simple->setRawValue(before);
    superSimple->setRawValue(before);
    APMFlightModesComponentController controller;
    // Both masks start from the same value and must end at the same value. In the rows that change
    // a mask, a setter working on the wrong parameter would leave the other one at its old value.
    controller.setSimpleMode(slot, enabled);
    controller.setSuperSimpleMode(slot, enabled);
    QCOMPARE(simple->rawValue().toInt(), after);
    QCOMPARE(superSimple->rawValue().toInt(), after);
}

// The controller runs without a window or a cursor, so an application object without the GUI part
// is enough.
QTEST_GUILESS_MAIN(tst_APMFlightModesComponentController)
#include "tst_APMFlightModesComponentController.moc"
