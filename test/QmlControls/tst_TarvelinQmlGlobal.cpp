/*
 * Checks the global object offered to QML: its constants, the managers it passes on, the map
 * position and other values it keeps in QSettings, and small helpers such as line intersection.
 * One toolbox and one temporary settings store, both prepared in initTestCase(), serve all slots,
 * while _make() builds a fresh object over them for each test. The store carries over from slot to
 * slot, so order matters: firstRunDefaults() has to run before anything writes a key. Tests that
 * change the shared protocol or logging state set it again before they end.
 */
#include "TarvelinQmlGlobal.h"
#include "FirmwarePluginManager.h"
#include "MAVLinkProtocol.h"
#include "VyrLoggingCategory.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_TarvelinQmlGlobal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstRunDefaults();
    void constants();
    void toolsFromToolbox();
    void zoomWrittenOncePerChange();
    void zoomNaNCountsAsChange();
    void positionKeptWithoutAltitude();
    void positionRestoredByNextInstance();
    void skipSetupPage();
    void globalSettings();
    void boolGlobalSettings();
    void deleteAllSettingsNextBoot();
    void linesIntersect_data();
    void linesIntersect();
    void altitudeModeTexts_data();
    void altitudeModeTexts();
    void altitudeModeMixedWarns();
    void loggingCategories();
    void protocolIdentity();
    void firmwareSupport();

private:
    std::unique_ptr<TarvelinQmlGlobal> _make();

    // Members are destroyed in reverse order, so the toolbox goes while the settings directory
    // still exists.
    QTemporaryDir               _settingsDir;
    std::unique_ptr<VyrToolbox> _toolbox;
};

void tst_TarvelinQmlGlobal::initTestCase()
{
    QVERIFY(_settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("TarvelinTest"));
    QCoreApplication::setApplicationName(QStringLiteral("TarvelinQmlGlobalTest"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir.path());
    // Created last, because the toolbox already writes settings while starting and those have to
    // land in the temporary directory.
    _toolbox.reset(new VyrToolbox(nullptr));
}

// Returns an object owned by the caller alone; the toolbox stays with the test class. A new object
// picks up what is in the settings at that moment, which lets a test play the next program start
// simply by calling this again.
std::unique_ptr<TarvelinQmlGlobal> tst_TarvelinQmlGlobal::_make()
{
    std::unique_ptr<TarvelinQmlGlobal> global(new TarvelinQmlGlobal(nullptr, _toolbox.get()));
    global->setToolbox(_toolbox.get());
    return global;
}

void tst_TarvelinQmlGlobal::firstRunDefaults()
{
    // The log manager of the toolbox writes its own group at start; nothing else is there yet.
    QStringList keys = QSettings().allKeys();
    // The negative lookahead keeps the keys that do not begin with the log manager's group.
    // Anything left over is printed in the failure message of the check below.
    keys = keys.filter(QRegularExpression(QStringLiteral("^(?!MAVLinkLogGroup/)")));
    QVERIFY2(keys.isEmpty(), qPrintable(keys.join(QLatin1Char(','))));
    auto global = _make();
    QVERIFY(global->parent() == nullptr);
    QCOMPARE(global->flightMapPosition(), QGeoCoordinate(0, 0));
    // The current zoom on first run is 2, separate from the fixed initial zoom of 17 read through
    // the next property.
    QCOMPARE(global->flightMapZoom(), 2.0);
    QCOMPARE(global->property("flightMapInitialZoom").toDouble(), 17.0);
    QVERIFY(!global->skipSetupPage());
}

void tst_TarvelinQmlGlobal::constants()
{
    auto global = _make();
    // Values are read by property name, as QML does. A renamed property would yield an invalid
    // QVariant, which converts to an empty string or zero and fails the text and number
    // comparisons.
    QCOMPARE(global->property("parameterFileExtension").toString(), QStringLiteral("params"));
    QCOMPARE(global->property("missionFileExtension").toString(), QStringLiteral("mission"));
    QCOMPARE(global->property("telemetryFileExtension").toString(), QStringLiteral("tlog"));
    QCOMPARE(global->property("zOrderTopMost").toDouble(), 1000.0);
    // Only the ordering matters on the map: vehicles at 49 are drawn above waypoint lines at 47,
    // and both lie far below the topmost level of 1000.
    QCOMPARE(global->property("zOrderVehicles").toDouble(), 49.0);
    QCOMPARE(global->property("zOrderWaypointLines").toDouble(), 47.0);
    // The name is the one given to QCoreApplication in initTestCase().
    QCOMPARE(global->property("appName").toString(), QStringLiteral("TarvelinQmlGlobalTest"));
    QCOMPARE(global->property("hasAPMSupport").toBool(), true);
    QCOMPARE(global->property("taisyncSupported").toBool(), false);
    QVERIFY(global->property("taisyncManager").value<QObject*>() == nullptr);

    auto* units = global->property("unitsConversion").value<QmlUnitsConversion*>();
    QVERIFY(units);
    // No parent, so neither the global object nor another QObject deletes it through the parent
    // chain.
    QVERIFY(units->parent() == nullptr);
    QCOMPARE(units->radiansToDegrees(M_PI), 180.0);
}

void tst_TarvelinQmlGlobal::toolsFromToolbox()
{
    auto global = _make();
    // Pointer comparison: the object must pass on the toolbox's own instances and not create
    // others.
    QCOMPARE(global->linkManager(), _toolbox->linkManager());
    QCOMPARE(global->multiVehicleManager(), _toolbox->multiVehicleManager());
    QCOMPARE(global->vyrPositionManger(), _toolbox->positionManager());
    QCOMPARE(global->settingsManager(), _toolbox->settingsManager());
    QCOMPARE(global->corePlugin(), _toolbox->corePlugin());
    QCOMPARE(global->adsbVehicleManager(), _toolbox->adsbVehicleManager());
    // QCOMPARE needs both sides to have the same type, hence the cast to QObject.
    QCOMPARE(global->property("linkManager").value<QObject*>(), static_cast<QObject*>(_toolbox->linkManager()));
    // Its palette: its own child, in the enabled colour group.
    VyrPalette* palette = global->globalPalette();
    QVERIFY(palette);
    QCOMPARE(palette->parent(), global.get());
    QVERIFY(palette->colorGroupEnabled());
    QCOMPARE(global->property("globalPalette").value<QObject*>(), static_cast<QObject*>(palette));
}

void tst_TarvelinQmlGlobal::zoomWrittenOncePerChange()
{
    auto global = _make();
    QSignalSpy spy(global.get(), &TarvelinQmlGlobal::flightMapZoomChanged);

    global->setFlightMapZoom(14.5);
    // Removing the key behind the object's back makes a second write visible: if the equal value
    // were stored again, the key would reappear. The sequence 14.5, 14.5, 15.0 thus gives two
    // signals and two writes.
    QSettings().remove(QStringLiteral("FlightMapPosition/FlightMapZoom"));
    global->setFlightMapZoom(14.5);

    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toDouble(), 14.5);
    // The second, equal write did not touch the store again.
    QVERIFY(!QSettings().contains(QStringLiteral("FlightMapPosition/FlightMapZoom")));

    global->setFlightMapZoom(15.0);
    QCOMPARE(QSettings().value(QStringLiteral("FlightMapPosition/FlightMapZoom")).toDouble(), 15.0);
    QCOMPARE(spy.count(), 2);
}

void tst_TarvelinQmlGlobal::zoomNaNCountsAsChange()
{
    auto global = _make();
    // NaN differs from itself, so a plain inequality check reports a change on every call. The spy
    // is attached after the first NaN and therefore counts only the second one.
    global->setFlightMapZoom(qQNaN());
    QSignalSpy spy(global.get(), &TarvelinQmlGlobal::flightMapZoomChanged);
    global->setFlightMapZoom(qQNaN());
    QCOMPARE(spy.count(), 1);
    // The zoom is persisted and later instances read it, so a real number replaces the NaN in the
    // shared store.
    global->setFlightMapZoom(3.0);
}

void tst_TarvelinQmlGlobal::positionKeptWithoutAltitude()
{
    auto global = _make();
    QSignalSpy spy(global.get(), &TarvelinQmlGlobal::flightMapPositionChanged);

    const QGeoCoordinate withAltitude(47.5, 8.25, 500.0);
    global->setFlightMapPosition(withAltitude);
    QCOMPARE(spy.count(), 1);
    // The signal carries the coordinate as it was passed in, altitude included, while the getter
    // returns only latitude and longitude. A receiver can therefore see a different coordinate
    // than a later read gives.
    QCOMPARE(spy.at(0).at(0).value<QGeoCoordinate>(), withAltitude);
    QCOMPARE(global->flightMapPosition(), QGeoCoordinate(47.5, 8.25));
    // A QGeoCoordinate without altitude reports NaN, and its equality operator treats two missing
    // altitudes as equal. That is why the two-dimensional comparisons in this test hold.
    QVERIFY(qIsNaN(global->flightMapPosition().altitude()));

    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("FlightMapPosition/Latitude")).toDouble(), 47.5);
    QCOMPARE(settings.value(QStringLiteral("FlightMapPosition/Longitude")).toDouble(), 8.25);

    // The stored position has no altitude, so the same coordinate with altitude is a change.
    global->setFlightMapPosition(withAltitude);
    QCOMPARE(spy.count(), 2);

    // Without an altitude the coordinate equals the stored one, so no third signal follows.
    global->setFlightMapPosition(QGeoCoordinate(47.5, 8.25));
    QCOMPARE(spy.count(), 2);
}

void tst_TarvelinQmlGlobal::positionRestoredByNextInstance()
{
    {
        // The keys are written by hand instead of through the setters, which fixes the group and
        // key names as a storage format: renaming one would lose the position users have saved.
        // The inner scope finishes the writer before the new instance reads.
        QSettings settings;
        settings.beginGroup(QStringLiteral("FlightMapPosition"));
        settings.setValue(QStringLiteral("Latitude"), -35.25);
        settings.setValue(QStringLiteral("Longitude"), 149.125);
        settings.setValue(QStringLiteral("FlightMapZoom"), 11.0);
    }
    auto global = _make();
    QCOMPARE(global->flightMapPosition(), QGeoCoordinate(-35.25, 149.125));
    QCOMPARE(global->flightMapZoom(), 11.0);
}

void tst_TarvelinQmlGlobal::skipSetupPage()
{
    auto global = _make();
    QSignalSpy spy(global.get(), &TarvelinQmlGlobal::skipSetupPageChanged);
    // False is already the current value, so this emits nothing. Of the two calls with true below,
    // only the first is a change.
    global->setSkipSetupPage(false);
    QCOMPARE(spy.count(), 0);
    global->setSkipSetupPage(true);
    global->setSkipSetupPage(true);
    QCOMPARE(spy.count(), 1);
    QVERIFY(global->skipSetupPage());
}

void tst_TarvelinQmlGlobal::globalSettings()
{
    auto global = _make();
    // Nothing is stored under this name yet, so the caller's default comes back. After the save
    // the stored text wins over the same default.
    QCOMPARE(global->loadGlobalSetting(QStringLiteral("lastTab"), QStringLiteral("fly")), QStringLiteral("fly"));
    global->saveGlobalSetting(QStringLiteral("lastTab"), QStringLiteral("plan"));
    QCOMPARE(global->loadGlobalSetting(QStringLiteral("lastTab"), QStringLiteral("fly")), QStringLiteral("plan"));
    // Names from QML are placed under the VyrQml group, so a page's key cannot collide with a
    // top-level key of the same name.
    QCOMPARE(QSettings().value(QStringLiteral("VyrQml/lastTab")).toString(), QStringLiteral("plan"));
    QVERIFY(!QSettings().contains(QStringLiteral("lastTab")));
}

void tst_TarvelinQmlGlobal::boolGlobalSettings()
{
    auto global = _make();
    QCOMPARE(global->loadBoolGlobalSetting(QStringLiteral("shown"), true), true);
    global->saveBoolGlobalSetting(QStringLiteral("shown"), false);
    // The stored false has to win over a default of true; a default of false could not tell a
    // stored value from a missing one.
    QCOMPARE(global->loadBoolGlobalSetting(QStringLiteral("shown"), true), false);
    QVERIFY(QSettings().contains(QStringLiteral("VyrQml/shown")));
}

void tst_TarvelinQmlGlobal::deleteAllSettingsNextBoot()
{
    auto global = _make();
    // This only leaves a marker in the settings. Withdrawing the request removes the key
    // altogether instead of storing false.
    global->deleteAllSettingsNextBoot();
    QCOMPARE(QSettings().value(QStringLiteral("DeleteAllSettingsNextBoot")).toBool(), true);
    global->clearDeleteAllSettingsNextBoot();
    QVERIFY(!QSettings().contains(QStringLiteral("DeleteAllSettingsNextBoot")));
}

void tst_TarvelinQmlGlobal::linesIntersect_data()
{
    QTest::addColumn<QPointF>("a1");
    QTest::addColumn<QPointF>("a2");
    QTest::addColumn<QPointF>("b1");
    QTest::addColumn<QPointF>("b2");
    QTest::addColumn<bool>("expected");

    // The diagonals cross at (5, 5), inside both segments.
    QTest::newRow("crossing")              << QPointF(0, 0) << QPointF(10, 10) << QPointF(0, 10) << QPointF(10, 0) << true;
    QTest::newRow("meets line 1 start")    << QPointF(0, 0) << QPointF(10, 0) << QPointF(0, 0) << QPointF(0, 10) << false;
    QTest::newRow("meets line 1 end")      << QPointF(0, 0) << QPointF(10, 0) << QPointF(10, -5) << QPointF(10, 5) << false;
    QTest::newRow("touches line 2 end")    << QPointF(0, 0) << QPointF(10, 0) << QPointF(5, 0) << QPointF(5, 5) << true;
    QTest::newRow("parallel")              << QPointF(0, 0) << QPointF(10, 0) << QPointF(0, 1) << QPointF(10, 1) << false;
    QTest::newRow("beyond segments")       << QPointF(0, 0) << QPointF(1, 1) << QPointF(5, 0) << QPointF(6, -1) << false;
}

void tst_TarvelinQmlGlobal::linesIntersect()
{
    QFETCH(QPointF, a1);
    QFETCH(QPointF, a2);
    QFETCH(QPointF, b1);
    QFETCH(QPointF, b2);
    QFETCH(bool, expected);

    auto global = _make();
    QCOMPARE(global->linesIntersect(a1, a2, b1, b2), expected);
}

void tst_TarvelinQmlGlobal::altitudeModeTexts_data()
{
    // The mode travels as an int so that the table can also hold 42, which matches no mode. That
    // row must give empty texts, just like the mode for none.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("extraUnits");
    QTest::addColumn<QString>("shortDescription");

    QTest::newRow("relative") << int(TarvelinQmlGlobal::AltitudeModeRelative) << "" << "Relative To Launch";
    QTest::newRow("absolute") << int(TarvelinQmlGlobal::AltitudeModeAbsolute) << "(AMSL)" << "AMSL";
    QTest::newRow("calc")     << int(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain) << "(CalcT)" << "Calc Above Terrain";
    QTest::newRow("terrain")  << int(TarvelinQmlGlobal::AltitudeModeTerrainFrame) << "(TerrF)" << "Terrain Frame";
    QTest::newRow("none")     << int(TarvelinQmlGlobal::AltitudeModeNone) << "" << "";
    QTest::newRow("out of range") << 42 << "" << "";
}

void tst_TarvelinQmlGlobal::altitudeModeTexts()
{
    QFETCH(int, mode);
    QFETCH(QString, extraUnits);
    QFETCH(QString, shortDescription);

    auto global = _make();
    QCOMPARE(global->altitudeModeExtraUnits(TarvelinQmlGlobal::AltMode(mode)), extraUnits);
    QCOMPARE(global->altitudeModeShortDescription(TarvelinQmlGlobal::AltMode(mode)), shortDescription);
}

void tst_TarvelinQmlGlobal::altitudeModeMixedWarns()
{
    auto global = _make();
    // The expected warning has to be registered before the call. The text must match exactly, and
    // the test fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg,
        "Internal Error: TarvelinQmlGlobal::altitudeModeExtraUnits called with altMode == AltitudeModeMixed");
    QCOMPARE(global->altitudeModeExtraUnits(TarvelinQmlGlobal::AltitudeModeMixed), QString());
    // Unlike the unit suffix, the short description has a real text for mixed modes.
    QCOMPARE(global->altitudeModeShortDescription(TarvelinQmlGlobal::AltitudeModeMixed), QStringLiteral("Mixed Modes"));
}

void tst_TarvelinQmlGlobal::loggingCategories()
{
    auto global = _make();
    const QStringList categories = global->loggingCategories();
    QVERIFY(categories.contains(QStringLiteral("ParameterManagerLog")));
    // Sorting a copy and comparing shows that the list is already delivered in order, so a page
    // can display it as it is.
    QStringList sorted = categories;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(categories, sorted);

    global->setCategoryLoggingOn(QStringLiteral("ParameterManagerLog"), true);
    QVERIFY(global->categoryLoggingOn(QStringLiteral("ParameterManagerLog")));
    // The category object itself is checked only after the filter rules have been rebuilt; a
    // caller that switches a category on has to follow up with this call for the change to take
    // effect.
    global->updateLoggingFilterRules();
    QVERIFY(ParameterManagerLog().isDebugEnabled());

    global->setCategoryLoggingOn(QStringLiteral("ParameterManagerLog"), false);
    QVERIFY(!global->categoryLoggingOn(QStringLiteral("ParameterManagerLog")));
    global->updateLoggingFilterRules();
    QVERIFY(!ParameterManagerLog().isDebugEnabled());
}

void tst_TarvelinQmlGlobal::protocolIdentity()
{
    auto global = _make();
    MAVLinkProtocol* protocol = _toolbox->mavlinkProtocol();
    QCOMPARE(global->isVersionCheckEnabled(), protocol->versionCheckEnabled());

    QSignalSpy globalCheck(global.get(), &TarvelinQmlGlobal::isVersionCheckEnabledChanged);
    QSignalSpy protocolCheck(protocol, &MAVLinkProtocol::versionCheckChanged);
    // Written as a QML binding would do it. The value must reach the protocol object, whose change
    // signal comes back through the global object exactly once and with the new value.
    global->setProperty("isVersionCheckEnabled", false);
    QVERIFY(!protocol->versionCheckEnabled());
    QCOMPARE(protocolCheck.count(), 1);
    QCOMPARE(globalCheck.count(), 1);
    QCOMPARE(globalCheck.at(0).at(0).toBool(), false);
    // The protocol belongs to the toolbox shared by all slots, so the check is not left switched
    // off.
    global->setIsVersionCheckEnabled(true);
    QVERIFY(global->isVersionCheckEnabled());

    QSignalSpy globalId(global.get(), &TarvelinQmlGlobal::mavlinkSystemIDChanged);
    global->setProperty("mavlinkSystemID", 201);
    QCOMPARE(protocol->systemId(), 201);
    QCOMPARE(global->mavlinkSystemID(), 201);
    QCOMPARE(globalId.count(), 1);
    QCOMPARE(globalId.at(0).at(0).toInt(), 201);
    // The shared protocol does not keep the id 201 used for this test.
    global->setMavlinkSystemID(255);
}

void tst_TarvelinQmlGlobal::firmwareSupport()
{
    // The firmware plugin manager's own answer: ArduPilot and PX4 besides the generic class.
    auto global = _make();
    FirmwarePluginManager* manager = _toolbox->firmwarePluginManager();
    QVERIFY(manager);
    const QList<FirmwareClass_t> classes = manager->supportedFirmwareClasses();
    QVERIFY(classes.contains(FirmwareClassArduPilot));
    QVERIFY(classes.contains(FirmwareClassPX4));
    QVERIFY(classes.contains(FirmwareClassGeneric));
    // With several firmware classes supported, the shortcut for a single firmware must be off.
    QCOMPARE(global->property("singleFirmwareSupport").toBool(), false);
    QCOMPARE(global->property("singleVehicleSupport").toBool(), false);
    QCOMPARE(global->property("px4ProFirmwareSupported").toBool(), true);
    QCOMPARE(global->property("apmFirmwareSupported").toInt(), 1);
}

QTEST_MAIN(tst_TarvelinQmlGlobal)
#include "tst_TarvelinQmlGlobal.moc"
