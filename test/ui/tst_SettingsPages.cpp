/*
 * Drives the QML settings pages, the comm links page, the replay bar and the map in a real window,
 * then checks the outcome both in the controls and in the C++ objects behind them. One toolbox and
 * one QML engine are built for the whole run, while each test gets its own window and loads its
 * own root item. Settings therefore carry over from test to test, so a test first sets the values
 * it depends on. A test loads its QML, looks up controls by object name in the visual tree, sends
 * mouse and key events to the window and waits for the result. Teardown runs from the loaded item
 * to the window, and at the end from the engine to the toolbox.
 */
#include "AppSettings.h"
#include "FakeSecretStore.h"
#include "FlightMapSettings.h"
#include "FlyViewSettings.h"
#include "LinkConfiguration.h"
#include "LogReplayLink.h"
#include "LogReplayLinkController.h"
#include "MAVLinkTestFrames.h"
#include "MultiVehicleManager.h"
#include "ReplayLogWriter.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "ToolboxTestFixture.h"
#include "UDPLink.h"
#include "UnitsSettings.h"
#include "VyrCorePlugin.h"
#include "VyrMapEngine.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QtTest>

#include <memory>

// The settings pages driven as the user drives them, offscreen: each setting gets the control
// its metadata calls for and is written in its raw units; link configurations are added,
// connected, disconnected, edited and deleted through the comm links page.
class tst_SettingsPages : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the first two once around the whole run, and init() and cleanup() around each
    // test function, including each data row of controlFromMetaData().
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void controlFromMetaData_data();
    void controlFromMetaData();
    void enumChoiceWritesValue();
    void textInUserUnits();
    void refusedTextKeepsValue();
    void hiddenAndSecretSettings();
    void checklistSettings();
    void streamRatesFollowTheVehicleSwitch();
    void protocolVersionCheckBox();
    void unchosenFontSizeShowsTheSizeInUse();
    void linkConfigurationLifecycle();
    void logReplayBar();
    void mapFallsBackWithoutProgramPlugin();
    void mapProviderAndTypeFromThePlugin();

private:
    // Both loaders return the root item, or null with the errors logged. The item belongs to
    // _object, so the pointer is good until the next load or cleanup().
    QQuickItem* _load(const QByteArray& qml);
    QQuickItem* _loadUrl(const QUrl& url);
    QQuickItem* _find(QQuickItem* root, const QString& objectName, const QByteArray& typeName = QByteArray()) const;
    // Unlike _find(), this needs a root that is not null.
    QList<QQuickItem*> _findAll(QQuickItem* root, const QByteArray& typeName) const;
    void        _click(QQuickItem* item);
    // The keys go to the window, so the field to fill must already have the focus.
    void        _type(const QString& text);

    // Members are destroyed in reverse order, so the secret store outlives the fixture, and the
    // loaded item goes before the window and the engine.
    FakeSecretStore                         _secrets;
    ToolboxTestFixture                      _fixture;
    std::unique_ptr<QQmlApplicationEngine>  _engine;
    std::unique_ptr<QQuickWindow>           _window;
    std::unique_ptr<QObject>                _object;
};

void tst_SettingsPages::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("SettingsPagesTest"));
    // The store is replaced before the toolbox is created, so the settings are built with the fake
    // one already in place.
    SettingsSecrets::setStore(&_secrets);
    QVERIFY(_fixture.create());
    // Distances in feet. The units of a group's settings are fixed when the group reads its
    // metadata, so the choice is made before the next start.
    _fixture.toolbox()->settingsManager()->unitsSettings()->horizontalDistanceUnits()->setRawValue(
        UnitsSettings::HorizontalDistanceUnitsFeet);
    // This replaces the toolbox and its settings. Pointers taken from the old one must not be
    // kept, which is why the tests fetch their settings from the toolbox again.
    _fixture.rebuildToolbox();
    // The types are registered with the toolbox pointer, so this has to follow the rebuild and
    // come before any QML is loaded.
    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
    _engine.reset(_fixture.toolbox()->corePlugin()->makeQmlEngine(nullptr));
}

void tst_SettingsPages::cleanupTestCase()
{
    // The engine goes first because its QML refers to objects of the toolbox that destroy() takes
    // down.
    _engine.reset();
    _fixture.destroy();
    // The store is detached last, after the toolbox that used it, and before the _secrets member
    // itself is destroyed.
    SettingsSecrets::setStore(nullptr);
}

void tst_SettingsPages::init()
{
    _window.reset(new QQuickWindow);
    _window->resize(1024, 768);
    _window->show();
    // Clicks and keys need a window that is on screen. If this fails in init(), Qt Test skips the
    // test function.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void tst_SettingsPages::cleanup()
{
    // The root item sits in the window's content item, so it is destroyed while the window still
    // exists.
    _object.reset();
    _window.reset();
    // Objects handed to deleteLater() are destroyed now, so they do not linger into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Creates an item from a snippet in two stages, so that it is already in the window when its
// bindings are completed and its Component.onCompleted handlers run.
QQuickItem* tst_SettingsPages::_load(const QByteArray& qml)
{
    QQmlComponent component(_engine.get());
    // The imports are put in front here, so callers pass just the element, such as
    // "MapProviderChoice { }".
    component.setData("import QtQuick 2.15\nimport Tarvelin 1.0\nimport Tarvelin.Controls 1.0\n" + qml, QUrl());
    _object.reset(component.beginCreate(_engine->rootContext()));
    auto* item = qobject_cast<QQuickItem*>(_object.get());
    // The cast gives null both when the QML did not compile and when its root is not a visual
    // item.
    if (!item) {
        qWarning() << component.errorString();
        return nullptr;
    }
    item->setParentItem(_window->contentItem());
    component.completeCreate();
    // The size is set after completion, so it replaces a width or height that the QML gave its
    // root.
    item->setSize(QSizeF(1000, 700));
    return item;
}

// The same two stages as _load(), for a page from the resources. Such a URL is loaded
// synchronously, so the component is ready for beginCreate() at once.
QQuickItem* tst_SettingsPages::_loadUrl(const QUrl& url)
{
    QQmlComponent component(_engine.get(), url);
    _object.reset(component.beginCreate(_engine->rootContext()));
    auto* item = qobject_cast<QQuickItem*>(_object.get());
    if (!item) {
        qWarning() << component.errorString();
        return nullptr;
    }
    item->setParentItem(_window->contentItem());
    component.completeCreate();
    item->setSize(QSizeF(1000, 700));
    return item;
}

// Through the visual tree (and popups, which hang below the window's overlay).
QQuickItem* tst_SettingsPages::_find(QQuickItem* root, const QString& objectName, const QByteArray& typeName) const
{
    // The search goes level by level, so of two items with the same name the one nearer the root
    // is returned. Visibility plays no part: hidden items are found too, and callers check
    // isVisible() themselves.
    QList<QQuickItem*> pending{root ? root : _window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == objectName && (typeName.isEmpty() || item->inherits(typeName))) {
            return item;
        }
        pending.append(item->childItems());
    }
    return nullptr;
}

QList<QQuickItem*> tst_SettingsPages::_findAll(QQuickItem* root, const QByteArray& typeName) const
{
    QList<QQuickItem*> found;
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        // A type written in QML has a generated suffix in its class name, such as
        // "FactEditRow_QMLTYPE_12", so the start of the name is compared. For the same reason
        // "Button" does not match the C++ class "QQuickButton".
        if (QByteArray(item->metaObject()->className()).startsWith(typeName)) {
            found.append(item);
        }
        pending.append(item->childItems());
    }
    return found;
}

void tst_SettingsPages::_click(QQuickItem* item)
{
    // A failed check returns from this helper and marks the test as failed, but the calling test
    // goes on with its next line.
    QVERIFY(item);
    // Scene coordinates are the window's coordinates. An item 100 wide and 40 high at (20, 60) is
    // clicked at (70, 80). The centre must lie inside the window, so an item further down a page
    // has to be scrolled into view first.
    const QPoint center = item->mapToScene(QPointF(item->width() / 2.0, item->height() / 2.0)).toPoint();
    QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, center);
}

void tst_SettingsPages::_type(const QString& text)
{
    for (const QChar c : text) {
        // One key press and release for each character. The text has to be Latin-1, since
        // toLatin1() gives 0 for anything else.
        QTest::keyClick(_window.get(), c.toLatin1());
    }
}

void tst_SettingsPages::controlFromMetaData_data()
{
    // The path is appended to "Tarvelin.settingsManager." in the QML, and the second column names
    // the one control that should be visible for that setting.
    QTest::addColumn<QString>("factPath");
    QTest::addColumn<QString>("control");
    QTest::newRow("bool as check box")   << "appSettings.audioMuted"                   << "factCheckBox";
    QTest::newRow("enum as combo box")   << "unitsSettings.horizontalDistanceUnits"    << "factComboBox";
    QTest::newRow("number as text")      << "flyViewSettings.guidedMinimumAltitude"    << "factTextField";
    QTest::newRow("string as text")      << "autoConnectSettings.udpTargetHostIP"      << "factTextField";
}

void tst_SettingsPages::controlFromMetaData()
{
    QFETCH(QString, factPath);
    QFETCH(QString, control);
    QQuickItem* row = _load("FactEditRow { fact: Tarvelin.settingsManager." + factPath.toLatin1() + " }");
    QVERIFY(row);
    const QStringList controls = {QStringLiteral("factCheckBox"), QStringLiteral("factComboBox"), QStringLiteral("factTextField")};
    for (const QString& name : controls) {
        QQuickItem* item = _find(row, name);
        // The row holds all three controls whatever the setting, so a hidden one must still be
        // found. Visibility alone tells which was chosen.
        QVERIFY2(item, qPrintable(name));
        QCOMPARE(item->isVisible(), name == control);
    }
}

void tst_SettingsPages::enumChoiceWritesValue()
{
    Fact* units = _fixture.toolbox()->settingsManager()->unitsSettings()->verticalDistanceUnits();
    // A known start, different from the value picked below, so that the final check proves a
    // change. It is set before the row is loaded.
    units->setRawValue(UnitsSettings::VerticalDistanceUnitsMeters);
    QQuickItem* row = _load("FactEditRow { fact: Tarvelin.settingsManager.unitsSettings.verticalDistanceUnits }");
    QQuickItem* combo = _find(row, QStringLiteral("factComboBox"));
    QVERIFY(combo);
    QCOMPARE(QQmlProperty::read(combo, QStringLiteral("model")).toStringList(), units->enumStrings());
    QCOMPARE(QQmlProperty::read(combo, QStringLiteral("currentIndex")).toInt(), units->enumIndex());

    // Open the list and pick "Feet" with the keyboard, as a user would.
    const int feetIndex = units->enumStrings().indexOf(QStringLiteral("Feet"));
    // Without this check a missing entry would give -1 and send the keys towards a choice that
    // does not exist.
    QVERIFY(feetIndex >= 0);
    combo->forceActiveFocus();
    // The sign gives the direction and the size the number of keys. With "Feet" at 0 and the
    // current entry at 1, steps is -1 and a single Up key is sent.
    const int steps = feetIndex - units->enumIndex();
    for (int i = 0; i < qAbs(steps); i++) {
        QTest::keyClick(_window.get(), steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    }
    // The raw value is compared, not the index: the setting stores the enum's value, which need
    // not equal its place in the list.
    QCOMPARE(units->rawValue().toUInt(), uint(UnitsSettings::VerticalDistanceUnitsFeet));
    // The settings are shared by all tests, so the choice is put back.
    units->setRawValue(UnitsSettings::VerticalDistanceUnitsMeters);
}

void tst_SettingsPages::textInUserUnits()
{
    Fact* minimum = _fixture.toolbox()->settingsManager()->flyViewSettings()->guidedMinimumAltitude();
    // The raw value is in metres whatever unit the user has chosen.
    minimum->setRawValue(15.0);

    QQuickItem* row = _load("FactEditRow { fact: Tarvelin.settingsManager.flyViewSettings.guidedMinimumAltitude }");
    QQuickItem* field = _find(row, QStringLiteral("factTextField"));
    QVERIFY(field);
    // 15 m shown in feet.
    QCOMPARE(QQmlProperty::read(field, QStringLiteral("text")).toString(), minimum->cookedValueString());
    // 15 / 0.3048 is 49.21, and the margin of 0.5 leaves room for the rounding of the shown text.
    QVERIFY2(qAbs(QQmlProperty::read(field, QStringLiteral("text")).toDouble() - 49.2) < 0.5, qPrintable(QQmlProperty::read(field, QStringLiteral("text")).toString()));
    QCOMPARE(minimum->cookedUnits(), QStringLiteral("ft"));

    // 100 ft typed: 30.48 m stored.
    _click(field);
    // Select all, so that the typed digits replace the shown text instead of being inserted into
    // it.
    QTest::keyClick(_window.get(), Qt::Key_A, Qt::ControlModifier);
    _type(QStringLiteral("100"));
    // Return ends the edit, which is when the typed text is expected to reach the setting.
    QTest::keyClick(_window.get(), Qt::Key_Return);
    QVERIFY(qAbs(minimum->rawValue().toDouble() - 30.48) < 0.01);
}

void tst_SettingsPages::refusedTextKeepsValue()
{
    Fact* maximum = _fixture.toolbox()->settingsManager()->flyViewSettings()->maxGoToLocationDistance();
    // A value well inside the range, so that a refused entry can be told from an accepted one.
    maximum->setRawValue(1000.0);
    QQuickItem* row = _load("FactEditRow { fact: Tarvelin.settingsManager.flyViewSettings.maxGoToLocationDistance }");
    QQuickItem* field = _find(row, QStringLiteral("factTextField"));
    QVERIFY(field);
    _click(field);
    QTest::keyClick(_window.get(), Qt::Key_A, Qt::ControlModifier);
    // Below the metadata's minimum of 1 m (3.28 ft).
    _type(QStringLiteral("2"));
    // 2 ft is 0.61 m, below the minimum once converted. Taken as metres, 2 would have been
    // accepted, so this also shows that the limit is checked after the conversion.
    QTest::keyClick(_window.get(), Qt::Key_Return);
    // An exact comparison is right here: a refused entry must not touch the raw value, so there is
    // no conversion to round it.
    QCOMPARE(maximum->rawValue().toDouble(), 1000.0);
    QVERIFY(!QQmlProperty::read(field, QStringLiteral("validationError")).toString().isEmpty());
    // A good value afterwards is taken and clears the error.
    QTest::keyClick(_window.get(), Qt::Key_A, Qt::ControlModifier);
    _type(QStringLiteral("250"));
    QTest::keyClick(_window.get(), Qt::Key_Return);
    QVERIFY(qAbs(maximum->rawValue().toDouble() - 76.2) < 0.01);   // 250 ft
    QVERIFY(QQmlProperty::read(field, QStringLiteral("validationError")).toString().isEmpty());
}

void tst_SettingsPages::hiddenAndSecretSettings()
{
    QQuickItem* page = _loadUrl(QUrl(QStringLiteral("qrc:/qml/GeneralSettings.qml")));
    QVERIFY(page);
    // Gives the page a moment in the event loop to finish its layout and any delayed work before
    // its rows are examined.
    QTest::qWait(50);
    Fact* usePairing = _fixture.toolbox()->settingsManager()->appSettings()->usePairing();
    Fact* token = _fixture.toolbox()->settingsManager()->appSettings()->mapboxToken();
    bool pairingRowSeen = false;
    bool tokenSeen = false;
    for (QQuickItem* item : _findAll(page, "FactEditRow")) {
        const QVariant fact = QQmlProperty::read(item, QStringLiteral("fact"));
        // QML hands out the same Fact object that C++ holds, so comparing pointers identifies the
        // row without relying on its label.
        if (fact.value<QObject*>() == usePairing) {
            pairingRowSeen = true;
            QVERIFY(!item->isVisible());
        } else if (fact.value<QObject*>() == token) {
            tokenSeen = true;
            QQuickItem* field = _find(item, QStringLiteral("factTextField"));
            QCOMPARE(QQmlProperty::read(field, QStringLiteral("echoMode")).toInt(), 2 /* TextInput.Password */);
        }
    }
    // The checks in the loop run only for rows that were found. Without these two flags a page
    // lacking either row would pass.
    QVERIFY(pairingRowSeen);
    QVERIFY(tokenSeen);
}

// A font size never chosen is stored as 0: the page shows (and stores) the size in use, not
// "0 pt".
void tst_SettingsPages::unchosenFontSizeShowsTheSizeInUse()
{
    Fact* fontSize = _fixture.toolbox()->settingsManager()->appSettings()->appFontPointSize();
    // This has to come before the page is loaded, since loading it is what replaces the 0.
    fontSize->setRawValue(0);
    QQuickItem* page = _loadUrl(QUrl(QStringLiteral("qrc:/qml/GeneralSettings.qml")));
    QVERIFY(page);
    // Read back after loading: the raw value itself must have changed, and a 0 left in place would
    // fail the lower bound of 6.
    const int size = fontSize->rawValue().toInt();
    QVERIFY2(size >= 6 && size <= 48, qPrintable(QString::number(size)));
    bool rowSeen = false;
    for (QQuickItem* item : _findAll(page, "FactEditRow")) {
        if (QQmlProperty::read(item, QStringLiteral("fact")).value<QObject*>() == fontSize) {
            rowSeen = true;
            QQuickItem* field = _find(item, QStringLiteral("factTextField"));
            QVERIFY(field);
            QCOMPARE(QQmlProperty::read(field, QStringLiteral("text")).toString(), QString::number(size));
        }
    }
    QVERIFY(rowSeen);
}

void tst_SettingsPages::checklistSettings()
{
    // Enforcing the pre-flight checklist can be chosen only while it is used.
    AppSettings* appSettings = _fixture.toolbox()->settingsManager()->appSettings();
    // Set before loading so that the page starts with the enforce box disabled. The switch is then
    // changed from C++ while the page is open, to show that the box follows it.
    appSettings->useChecklist()->setRawValue(false);
    QQuickItem* page = _loadUrl(QUrl(QStringLiteral("qrc:/qml/GeneralSettings.qml")));
    QVERIFY(page);
    QQuickItem* use = _find(page, QStringLiteral("useChecklistCheckBox"));
    QQuickItem* enforce = _find(page, QStringLiteral("enforceChecklistCheckBox"));
    QVERIFY(use && enforce);
    QVERIFY(use->isVisible() && enforce->isVisible());
    QVERIFY(use->isEnabled());
    QVERIFY(!enforce->isEnabled());
    appSettings->useChecklist()->setRawValue(true);
    QTRY_VERIFY(enforce->isEnabled());
    QVERIFY(QQmlProperty::read(use, QStringLiteral("checked")).toBool());
    // Left off for the tests that follow.
    appSettings->useChecklist()->setRawValue(false);
}

// The ArduPilot stream rates: the box says whether the vehicle's own settings hold, and while they
// do, the seven rates are not offered.
void tst_SettingsPages::streamRatesFollowTheVehicleSwitch()
{
    Fact* startStreams = _fixture.toolbox()->settingsManager()->appSettings()->apmStartMavlinkStreams();
    // The box shows the opposite of this setting: true means that the program starts the streams,
    // so the box is unchecked and the rates can be chosen.
    startStreams->setRawValue(true);
    QQuickItem* page = _loadUrl(QUrl(QStringLiteral("qrc:/qml/MavlinkSettings.qml")));
    QVERIFY(page);
    QQuickItem* section = _find(page, QStringLiteral("streamRatesSection"));
    QVERIFY(section && section->isVisible());
    QQuickItem* box = _find(section, QStringLiteral("streamsControlledByVehicle"));
    QVERIFY(box);
    QCOMPARE(QQmlProperty::read(box, QStringLiteral("text")).toString(), QStringLiteral("All Streams Controlled By Vehicle Settings"));
    const QStringList rates = { "streamRateRawSensors", "streamRateExtendedStatus", "streamRateRCChannels", "streamRatePosition",
                                "streamRateExtra1", "streamRateExtra2", "streamRateExtra3" };
    // True only if each of the seven combo boxes exists and is in the wanted state. A missing one
    // gives false for either argument, so it cannot pass as disabled.
    auto combosEnabled = [&](bool enabled) {
        for (const QString& rate : rates) {
            QQuickItem* combo = _find(section, rate + QStringLiteral("Combo"));
            if (!combo || combo->isEnabled() != enabled) {
                return false;
            }
        }
        return true;
    };
    QVERIFY(!QQmlProperty::read(box, QStringLiteral("checked")).toBool());
    QVERIFY(combosEnabled(true));

    // Scrolled into view and clicked as the user does.
    QQmlProperty::write(page, QStringLiteral("contentY"), box->mapToItem(page, QPointF(0, 0)).y()
                                                           + QQmlProperty::read(page, QStringLiteral("contentY")).toReal() - 100);
    // The new contentY puts the box 100 pixels below the top of the page. If it was at 900 with
    // contentY 0, contentY becomes 800 and the box is at 100, where _click() can reach it.
    _click(box);
    QTRY_VERIFY(!startStreams->rawValue().toBool());
    QVERIFY(QQmlProperty::read(box, QStringLiteral("checked")).toBool());
    QVERIFY(combosEnabled(false));
    // The second click checks the way back and also leaves the setting at true, as it was.
    _click(box);
    QTRY_VERIFY(startStreams->rawValue().toBool());
    QVERIFY(combosEnabled(true));
}

// The protocol's version check is a box of the MAVLink page; it is kept across starts.
void tst_SettingsPages::protocolVersionCheckBox()
{
    MAVLinkProtocol* protocol = _fixture.toolbox()->mavlinkProtocol();
    // Starts from a known state, so that the first click switches the check off and the second on
    // again.
    protocol->enableVersionCheck(true);
    QQuickItem* page = _loadUrl(QUrl(QStringLiteral("qrc:/qml/MavlinkSettings.qml")));
    QVERIFY(page);
    QQuickItem* box = _find(page, QStringLiteral("versionCheckBox"));
    QVERIFY(box && box->isVisible());
    QCOMPARE(QQmlProperty::read(box, QStringLiteral("text")).toString(), QStringLiteral("Only accept MAVs with same protocol version"));
    QVERIFY(QQmlProperty::read(box, QStringLiteral("checked")).toBool());
    _click(box);
    QTRY_VERIFY(!protocol->versionCheckEnabled());
    // The default passed here is the opposite of what is expected, so a key that was never written
    // fails the check. The same holds for the default of false further down.
    QVERIFY(!QSettings().value(QStringLiteral("Vyr_MAVLINK_PROTOCOL/VERSION_CHECK_ENABLED"), true).toBool());
    _click(box);
    QTRY_VERIFY(protocol->versionCheckEnabled());
    QVERIFY(QSettings().value(QStringLiteral("Vyr_MAVLINK_PROTOCOL/VERSION_CHECK_ENABLED"), false).toBool());
}

void tst_SettingsPages::linkConfigurationLifecycle()
{
    LinkManager* linkManager = _fixture.linkManager();
    QmlObjectListModel* configurations = linkManager->linkConfigurations();
    // Counts are compared with this number, so configurations that already exist do not disturb
    // the test.
    const int before = configurations->count();
    QQuickItem* page = _loadUrl(QUrl(QStringLiteral("qrc:/qml/LinkSettings.qml")));
    QVERIFY(page);

    // Add: a UDP link named by the user, listening on a port the system picks.
    _click(_find(page, QStringLiteral("linkAdd")));
    // The editor's fields are searched from the window (null root), not from the page, because a
    // popup is not among the page's child items.
    QQuickItem* typeCombo = nullptr;
    QTRY_VERIFY((typeCombo = _find(nullptr, QStringLiteral("linkTypeCombo"))) && typeCombo->isVisible());
    typeCombo->forceActiveFocus();
    // Steps towards the UDP entry from whichever side the current one is on. This relies on the
    // combo box listing the types in the order of the LinkConfiguration enum.
    while (QQmlProperty::read(typeCombo, QStringLiteral("currentIndex")).toInt() != LinkConfiguration::TypeUdp) {
        QTest::keyClick(_window.get(), QQmlProperty::read(typeCombo, QStringLiteral("currentIndex")).toInt() < LinkConfiguration::TypeUdp
                                           ? Qt::Key_Down : Qt::Key_Up);
    }
    QQuickItem* nameField = _find(nullptr, QStringLiteral("linkNameField"));
    _click(nameField);
    _type(QStringLiteral("Bench UDP"));
    QQuickItem* portField = nullptr;
    // Looked up repeatedly, as the port field may appear only after the UDP type has been chosen.
    QTRY_VERIFY((portField = _find(nullptr, QStringLiteral("udpPortField"))));
    _click(portField);
    QTest::keyClick(_window.get(), Qt::Key_A, Qt::ControlModifier);
    _type(QStringLiteral("0"));
    // The editor is found through the QObject tree, and its accept() is invoked directly instead
    // of clicking an OK button.
    QObject* editor = _object->findChild<QObject*>(QStringLiteral("linkEditor"));
    QVERIFY(editor);
    QVERIFY(QMetaObject::invokeMethod(editor, "accept"));
    QTRY_COMPARE(configurations->count(), before + 1);
    // The new configuration is expected at the end of the list: with 2 configurations before, it
    // is at index 2.
    auto* config = qobject_cast<UDPConfiguration*>(configurations->get(before));
    QVERIFY(config);
    QCOMPARE(config->name(), QStringLiteral("Bench UDP"));
    QCOMPARE(config->localPort(), quint16(0));
    QVERIFY(!config->isDynamic());

    // Connect and disconnect the selected configuration.
    QList<QQuickItem*> rows;
    QTRY_VERIFY(!(rows = _findAll(_find(page, QStringLiteral("linkConfigurationList")), "Button")).isEmpty());
    QQuickItem* row = nullptr;
    for (QQuickItem* item : rows) {
        // Just the beginning is compared, so the button may show more than the name.
        if (QQmlProperty::read(item, QStringLiteral("text")).toString().startsWith(QStringLiteral("Bench UDP"))) {
            row = item;
        }
    }
    QVERIFY(row);
    // Connect, edit and delete act on the selected configuration, so its row is clicked first.
    _click(row);
    _click(_find(page, QStringLiteral("linkConnect")));
    QTRY_VERIFY(config->link());
    QTRY_VERIFY(_find(page, QStringLiteral("linkDisconnect"))->isEnabled());
    _click(_find(page, QStringLiteral("linkDisconnect")));
    // Waits far longer than the default five seconds, since closing a link may take a while on a
    // busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(!config->link(), 30000);

    // Edit: the original takes the new name only on OK.
    QTRY_VERIFY(_find(page, QStringLiteral("linkEdit"))->isEnabled());
    _click(_find(page, QStringLiteral("linkEdit")));
    nameField = _find(nullptr, QStringLiteral("linkNameField"));
    QTRY_VERIFY(nameField->isVisible());
    _click(nameField);
    QTest::keyClick(_window.get(), Qt::Key_A, Qt::ControlModifier);
    _type(QStringLiteral("Renamed"));
    QVERIFY(QMetaObject::invokeMethod(editor, "reject"));
    // After reject() the name must be the old one, which shows that typing in the editor does not
    // write to the configuration itself.
    QCOMPARE(config->name(), QStringLiteral("Bench UDP"));
    _click(_find(page, QStringLiteral("linkEdit")));
    QTRY_VERIFY(nameField->isVisible());
    _click(nameField);
    QTest::keyClick(_window.get(), Qt::Key_A, Qt::ControlModifier);
    _type(QStringLiteral("Renamed"));
    QVERIFY(QMetaObject::invokeMethod(editor, "accept"));
    QTRY_COMPARE(config->name(), QStringLiteral("Renamed"));
    // An accepted edit changes the existing entry and does not add a second one.
    QCOMPARE(configurations->count(), before + 1);

    // Delete, after the question.
    _click(_find(page, QStringLiteral("linkDelete")));
    QObject* question = _object->findChild<QObject*>(QStringLiteral("linkDeleteDialog"));
    QVERIFY(question);
    QTRY_VERIFY(QQmlProperty::read(question, QStringLiteral("visible")).toBool());
    QVERIFY(QMetaObject::invokeMethod(question, "accept"));
    // The count is back where it started, so nothing is left behind for other tests.
    QTRY_COMPARE(configurations->count(), before);
}

// The replay bar plays, pauses, changes speed and position of a telemetry log, and closes it.
void tst_SettingsPages::logReplayBar()
{
    // Ten seconds of a vehicle's heartbeats, one a second.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("flight.tlog"));
    QList<ReplayLogWriter::Record> records;
    // Timestamps are in microseconds, hence the factor of a million. The product does not fit in
    // 32 bits, so the constants are unsigned 64-bit.
    const quint64 start = 1700000000ULL * 1000000ULL;
    // Eleven records, 0 to 10, are needed to span ten seconds: the length is the last timestamp
    // minus the first.
    for (int i = 0; i <= 10; i++) {
        records.append({start + quint64(i) * 1000000ULL,
                        MAVLinkTestFrames::heartbeat(1, 1, uint8_t(i), true, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR)});
    }
    QVERIFY(!ReplayLogWriter::write(path, records).isEmpty());
    Fact* showBar = _fixture.toolbox()->settingsManager()->flyViewSettings()->showLogReplayStatusBar();
    // Switched on first, so that the check after closing the bar can see it switched off.
    showBar->setRawValue(true);

    QQuickItem* bar = _load("LogReplayStatusBar { }");
    QVERIFY(bar);
    QObject* controller = QQmlProperty::read(bar, QStringLiteral("controller")).value<QObject*>();
    QVERIFY(controller);
    QQuickItem* play = _find(bar, QStringLiteral("logReplayPlayPause"));
    // With no link there is nothing to play, so the button is disabled and the load button is
    // offered instead.
    QVERIFY(!play->isEnabled());
    QVERIFY(_find(bar, QStringLiteral("logReplayLoad"))->isVisible());

    LogReplayLink* link = _fixture.linkManager()->startLogReplay(path);
    QVERIFY(link);
    // The link has read its file (and told so) before the bar follows it: the bar still shows
    // the log's length.
    QTRY_VERIFY_WITH_TIMEOUT(link->logDurationSecs() == 10, 30000);
    // Delivers the notices already queued by the link while the controller does not yet follow it.
    // The controller must then take the length from the link itself.
    QCoreApplication::processEvents();
    QVERIFY(QQmlProperty::write(controller, QStringLiteral("link"), QVariant::fromValue(link)));
    QTRY_VERIFY_WITH_TIMEOUT(play->isEnabled(), 30000);
    QVERIFY(!_find(bar, QStringLiteral("logReplayLoad"))->isVisible());
    QCOMPARE(QQmlProperty::read(controller, QStringLiteral("totalTime")).toString(), QStringLiteral("00m:10s"));

    // Speed from the list: "5x".
    QQuickItem* speed = _find(bar, QStringLiteral("logReplaySpeed"));
    speed->forceActiveFocus();
    // Two steps down from the entry selected at the start lead to "5x".
    QTest::keyClick(_window.get(), Qt::Key_Down);
    QTest::keyClick(_window.get(), Qt::Key_Down);
    QCOMPARE(QQmlProperty::read(controller, QStringLiteral("playbackSpeed")).toDouble(), 5.0);

    // The ten seconds at 5x last two: on a loaded machine this thread may see the start and the
    // end of the playback in one go, so the start is taken from the signal, not the state.
    auto* replayController = qobject_cast<LogReplayLinkController*>(controller);
    QVERIFY(replayController);
    QSignalSpy playing(replayController, &LogReplayLinkController::isPlayingChanged);
    _click(play);
    // The first emission's argument must be true. It stays recorded in the spy even if playback
    // has already ended.
    QTRY_VERIFY_WITH_TIMEOUT(!playing.isEmpty() && playing.first().first().toBool(), 30000);
    if (replayController->isPlaying()) {
        QCOMPARE(QQmlProperty::read(play, QStringLiteral("text")).toString(), QStringLiteral("Pause"));
    }
    // The replayed heartbeats make a vehicle.
    QTRY_VERIFY_WITH_TIMEOUT(_fixture.toolbox()->multiVehicleManager()->activeVehicle(), 30000);
    // Clicked only while still playing: if the log has run out, the same button would start it
    // again.
    if (replayController->isPlaying()) {
        _click(play);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!replayController->isPlaying(), 30000);
    QCOMPARE(QQmlProperty::read(play, QStringLiteral("text")).toString(), QStringLiteral("Play"));

    // The handle dragged back to a quarter of the position slider moves the replay there.
    QQuickItem* position = _find(bar, QStringLiteral("logReplayPosition"));
    // The handle sits at the slider's position along its groove, once the bar is laid out (on a
    // busy machine that can take longer than a fixed pause).
    QTRY_VERIFY_WITH_TIMEOUT(position->isVisible() && QQmlProperty::read(position, QStringLiteral("availableWidth")).toDouble() > 50, 30000);
    // The row is laid out again when it is next drawn (the load button has gone, the labels
    // change), which on a busy machine may be in the middle of the drag: each point of the drag
    // is taken on the slider where it is at that moment.
    auto alongGroove = [position](double fraction) {
        // The padding and width are read at each call, so a changed layout is taken into account.
        // With a padding of 6 and a groove of 200, a fraction of 0.25 lies 56 pixels from the
        // slider's left edge.
        const double leftPadding = QQmlProperty::read(position, QStringLiteral("leftPadding")).toDouble();
        const double groove = QQmlProperty::read(position, QStringLiteral("availableWidth")).toDouble();
        return position->mapToScene(QPointF(leftPadding + fraction * groove, position->height() / 2.0)).toPoint();
    };
    // The drag has to begin on the handle, wherever the playback has left it.
    const double at = QQmlProperty::read(position, QStringLiteral("visualPosition")).toDouble();
    QTest::mousePress(_window.get(), Qt::LeftButton, Qt::NoModifier, alongGroove(at));
    for (int i = 1; i <= 20; i++) {
        // Twenty equal steps from the handle to a quarter. Starting at 1.0, step 10 is at 0.625
        // and step 20 at 0.25. The 10 ms between them let the slider follow the mouse.
        QTest::mouseMove(_window.get(), alongGroove(at + (0.25 - at) * i / 20.0), 10);
    }
    QTest::mouseRelease(_window.get(), Qt::LeftButton, Qt::NoModifier, alongGroove(0.25), 10);
    // Anything between 10 and 40 percent passes: with one heartbeat a second the replay cannot be
    // placed exactly, and the pixels are rounded.
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(QQmlProperty::read(controller, QStringLiteral("percentComplete")).toDouble() - 25.0) < 15.0,
                 qPrintable(QStringLiteral("slider %1, replay at %2 %")
                            .arg(QQmlProperty::read(position, QStringLiteral("value")).toDouble())
                            .arg(QQmlProperty::read(controller, QStringLiteral("percentComplete")).toDouble())),
                 30000);

    // Close: the replayed vehicle goes and the bar is switched off.
    _click(_find(bar, QStringLiteral("logReplayClose")));
    QCOMPARE(showBar->rawValue().toBool(), false);
    QTRY_VERIFY_WITH_TIMEOUT(!_fixture.toolbox()->multiVehicleManager()->activeVehicle(), 30000);
    _fixture.linkManager()->disconnectAll();
    // Waits until the controller has let go of the link, before the temporary folder with the log
    // is removed at the end of this function.
    QTRY_VERIFY_WITH_TIMEOUT(!QQmlProperty::read(controller, QStringLiteral("link")).value<QObject*>(), 30000);
}

namespace {
// These are globals because Qt's message handler is a plain function and cannot carry any state of
// its own.
QStringList      gWarnings;
QtMessageHandler gPrevious = nullptr;
void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Warnings and anything more severe are kept for the test. Each message, recorded or not, is
    // still passed on to the previous handler.
    if (type != QtDebugMsg && type != QtInfoMsg) {
        gWarnings.append(message);
    }
    gPrevious(type, context, message);
}
} // namespace

// This program does not import the program's geo-service plugin: the fly view's map falls
// back to Qt's item overlay, quietly.
void tst_SettingsPages::mapFallsBackWithoutProgramPlugin()
{
    gWarnings.clear();
    gPrevious = qInstallMessageHandler(recordWarnings);
    QQuickItem* map = _loadUrl(QUrl(QStringLiteral("qrc:/qml/Tarvelin/FlightMap/FlightMap.qml")));
    // Leaves time for warnings that come after loading, while the handler is still recording.
    QTest::qWait(100);
    // The previous handler is put back before the first check, because a failing QVERIFY returns
    // at once and would leave the recording one installed.
    qInstallMessageHandler(gPrevious);
    QVERIFY(map);
    QVERIFY(!QQmlProperty::read(map, QStringLiteral("usingTiles")).toBool());
    QObject* plugin = QQmlProperty::read(map, QStringLiteral("plugin")).value<QObject*>();
    QCOMPARE(QQmlProperty::read(plugin, QStringLiteral("name")).toString(), QStringLiteral("itemsoverlay"));
    QVERIFY2(gWarnings.isEmpty(), qPrintable(gWarnings.join(QLatin1Char('\n'))));
}

void tst_SettingsPages::mapProviderAndTypeFromThePlugin()
{
    FlightMapSettings* settings = _fixture.toolbox()->settingsManager()->flightMapSettings();
    // Provider and type are set as a valid pair before the panel is created, so it has a known
    // choice to show.
    settings->mapProvider()->setRawValue(QStringLiteral("Statkart"));
    settings->mapType()->setRawValue(QStringLiteral("Topo"));
    const QStringList maps = VyrMapEngine::instance()->getMapNameList();
    // Map names consist of the provider, a space and the type. The checks below split and join
    // names on that basis.
    QVERIFY(maps.contains(QStringLiteral("Statkart Topo")));

    QQuickItem* panel = _load("MapProviderChoice { }");
    QVERIFY(panel);
    QQuickItem* providerCombo = _find(panel, QStringLiteral("mapProviderCombo"));
    QQuickItem* typeCombo = _find(panel, QStringLiteral("mapTypeCombo"));
    QVERIFY(providerCombo && typeCombo);
    // Choices only, no free text.
    QVERIFY(!QQmlProperty::read(providerCombo, QStringLiteral("editable")).toBool());
    QVERIFY(!QQmlProperty::read(typeCombo, QStringLiteral("editable")).toBool());

    // Every provider of the plugin once; the types are those of the current provider.
    const QStringList providers = QQmlProperty::read(providerCombo, QStringLiteral("model")).toStringList();
    QStringList expectedProviders;
    for (const QString& map : maps) {
        // The part before the first space: "Statkart Topo" gives "Statkart".
        const QString provider = map.section(QLatin1Char(' '), 0, 0);
        if (!expectedProviders.contains(provider)) {
            expectedProviders.append(provider);
        }
    }
    // The lists are compared in order, so the combo box must keep the order in which the providers
    // first appear among the map names.
    QCOMPARE(providers, expectedProviders);
    QCOMPARE(QQmlProperty::read(providerCombo, QStringLiteral("currentText")).toString(), QStringLiteral("Statkart"));
    // Reads the model anew at each call, since the list changes with the provider.
    const auto typesShown = [typeCombo]() { return QQmlProperty::read(typeCombo, QStringLiteral("model")).toStringList(); };
    QVERIFY(!typesShown().isEmpty());
    for (const QString& type : typesShown()) {
        QVERIFY2(maps.contains(QStringLiteral("Statkart ") + type), qPrintable(type));
    }
    QCOMPARE(QQmlProperty::read(typeCombo, QStringLiteral("currentText")).toString(), QStringLiteral("Topo"));

    // Another provider picked with the keyboard: its types are offered and one of them is set.
    providerCombo->forceActiveFocus();
    const int current = providers.indexOf(QStringLiteral("Statkart"));
    // Takes the next provider, or the one before if the current is last. With three providers and
    // the current at index 2, the Up key is sent and index 1 is expected. There must be at least
    // two providers.
    QTest::keyClick(_window.get(), current + 1 < providers.count() ? Qt::Key_Down : Qt::Key_Up);
    const QString picked = providers[current + 1 < providers.count() ? current + 1 : current - 1];
    QTRY_COMPARE(settings->mapProvider()->rawValue().toString(), picked);
    // The old type may not exist for the new provider, so the stored pair must again be the name
    // of a known map.
    QVERIFY2(maps.contains(picked + QLatin1Char(' ') + settings->mapType()->rawValue().toString()),
             qPrintable(settings->mapType()->rawValue().toString()));
    QVERIFY(!typesShown().isEmpty());
    for (const QString& type : typesShown()) {
        QVERIFY2(maps.contains(picked + QLatin1Char(' ') + type), qPrintable(type));
    }
}

int main(int argc, char* argv[])
{
    // The software renderer needs no graphics hardware. The backend has to be chosen before the
    // first window is created.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    // Declared after the application, so it is destroyed first, while the application object its
    // Qt members need still exists.
    tst_SettingsPages test;
    // The exit code is 0 when all tests pass, and otherwise reflects the number of failures.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SettingsPages.moc"
