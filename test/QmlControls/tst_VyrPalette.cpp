/*
 * Tests the colour table that all VyrPalette objects share, and the separate map palette. The
 * table and the theme are static and outlive each test, while the enabled or disabled group
 * belongs to one palette object. That makes order important: the environment, the recording plugin
 * and the settings must exist before the first palette, because creating it fills the table
 * through the plugin's hook. Later tests read that same table, so a test that writes a colour has
 * to put it back, and the theme is reset before each test.
 */
#include "AppSettings.h"
#include "SettingsTestEnvironment.h"
#include "VyrCorePlugin.h"
#include "VyrPalette.h"
#include "VyrQmlTypes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

/// A customised core plugin: records every call of the palette hook and gives the dark,
/// enabled window colour a value of its own.
class HookCorePlugin : public VyrCorePlugin
{
public:
    HookCorePlugin() : VyrCorePlugin(nullptr, nullptr) {}

    void paletteOverride(QString colorName, PaletteColorInfo& colorInfo) override
    {
        // Called once per colour, so this list ends up with the colour names in table order.
        names.append(colorName);
        if (colorName == QLatin1String("text")) {
            for (int theme = 0; theme < 2; theme++) {
                for (int group = 0; group < 2; group++) {
                    receivedText[theme][group] = colorInfo[theme][group];
                }
            }
        }
        if (colorName == QLatin1String("window")) {
            // colorInfo is a reference, so this assignment changes what goes into the table. The
            // other three window values stay as they were.
            colorInfo[VyrPalette::Dark][VyrPalette::ColorGroupEnabled] = QColor(QStringLiteral("#123456"));
        }
    }

    QStringList names;
    QColor      receivedText[2][2];
};

} // namespace

// The shared colour table: built once through the core plugin's hook, read per theme and
// colour group, written and broadcast to every live palette; the theme follows the colour
// scheme setting.
class tst_VyrPalette : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void tableBuiltOnceThroughHook();
    void themeTakenFromSettingsBeforeFirstPalette();
    void colorRead_data();
    void colorRead();
    void colorLists_data();
    void colorLists();
    void disabledGroupDiffers();
    void globalThemeBroadcast();
    void colorGroupWriteSignalsOnlyItself();
    void colorWriteSharedPerThemeAndGroup();
    void broadcastSkipsPaletteDestroyedMeanwhile();
    void themeFollowsSetting();
    void qmlPaletteFollowsEnabled();
    void mapPalette_data();
    void mapPalette();

private:
    // Members are destroyed in reverse order, so the environment outlives the plugin and the
    // settings declared below it.
    std::unique_ptr<SettingsTestEnvironment>    _env;
    std::unique_ptr<HookCorePlugin>             _plugin;
    std::unique_ptr<AppSettings>                _settings;
    // Starts as Dark, the opposite of the expected Light, so the theme test cannot pass on the
    // initial value.
    VyrPalette::Theme                           _themeAtFirstPalette = VyrPalette::Dark;
    QStringList                                 _colorsOfFirstPalette;
};

void tst_VyrPalette::initTestCase()
{
    _env.reset(new SettingsTestEnvironment);
    _plugin.reset(new HookCorePlugin);
    // The hook is reached through the current plugin, so ours must be in place before the first
    // palette is created.
    QCOMPARE(VyrCorePlugin::instance(), _plugin.get());

    // The scheme "Outdoor" is applied while no palette exists yet.
    QSettings().setValue(QStringLiteral("indoorPalette"), 0);
    // AppSettings has to come after the stored value, since it takes the theme from it: 0 selects
    // Light, 1 selects Dark.
    _settings.reset(new AppSettings);

    VyrPalette first;
    // Kept here because init() sets Dark before the first test function runs, which would hide the
    // theme taken from the settings.
    _themeAtFirstPalette = first.globalTheme();
    _colorsOfFirstPalette = first.colors();
    vyrRegisterQmlTypes(nullptr, nullptr);
}

void tst_VyrPalette::init()
{
    // The theme is static, so without this a test would start with whatever the previous one left.
    VyrPalette::setGlobalTheme(VyrPalette::Dark);
}

void tst_VyrPalette::cleanupTestCase()
{
    _settings.reset();
    _plugin.reset();
}

void tst_VyrPalette::tableBuiltOnceThroughHook()
{
    // One call per colour, not per theme or group. Adding a colour to the table changes this 40
    // here and in the other tests that count colours or calls.
    QCOMPARE(_plugin->names.count(), 40);
    QCOMPARE(_plugin->names, _colorsOfFirstPalette);
    QCOMPARE(_colorsOfFirstPalette.first(), QStringLiteral("window"));
    QCOMPARE(_colorsOfFirstPalette.last(), QStringLiteral("surveyPolygonTerrainCollision"));

    // The hook gets the values indexed by theme, then colour group.
    QCOMPARE(_plugin->receivedText[VyrPalette::Light][VyrPalette::ColorGroupDisabled], QColor("#9d9d9d"));
    QCOMPARE(_plugin->receivedText[VyrPalette::Light][VyrPalette::ColorGroupEnabled], QColor("#000000"));
    QCOMPARE(_plugin->receivedText[VyrPalette::Dark][VyrPalette::ColorGroupDisabled], QColor("#707070"));
    QCOMPARE(_plugin->receivedText[VyrPalette::Dark][VyrPalette::ColorGroupEnabled], QColor("#ffffff"));

    // What it changed is what the table holds.
    VyrPalette palette;
    QCOMPARE(palette.window(), QColor("#123456"));
    // The list runs light enabled, light disabled, dark enabled, dark disabled, so the hook's
    // value is third.
    QCOMPARE(palette.windowColors(), QStringList({ "#ffffff", "#ffffff", "#123456", "#222222" }));

    // Later palettes neither rebuild nor call the hook again.
    VyrPalette another;
    QCOMPARE(_plugin->names.count(), 40);
    QCOMPARE(another.colors().count(), 40);
}

void tst_VyrPalette::themeTakenFromSettingsBeforeFirstPalette()
{
    QCOMPARE(_themeAtFirstPalette, VyrPalette::Light);
}

void tst_VyrPalette::colorRead_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("light enabled text")     << int(VyrPalette::Light) << true  << "text" << "#000000";
    QTest::newRow("light disabled text")    << int(VyrPalette::Light) << false << "text" << "#9d9d9d";
    QTest::newRow("dark enabled text")      << int(VyrPalette::Dark)  << true  << "text" << "#ffffff";
    QTest::newRow("dark disabled text")     << int(VyrPalette::Dark)  << false << "text" << "#707070";
    QTest::newRow("dark disabled button")   << int(VyrPalette::Dark)  << false << "buttonText" << "#a6a6a6";
    QTest::newRow("light window")           << int(VyrPalette::Light) << true  << "window" << "#ffffff";
    // The SVG keyword "green" is #008000, whereas Qt::green is #00ff00; a table entry must not be
    // swapped for the Qt constant.
    QTest::newRow("svg keyword")            << int(VyrPalette::Light) << false << "surveyPolygonInterior" << "#008000";
    QTest::newRow("light orange")           << int(VyrPalette::Light) << true  << "colorOrange" << "#b95604";
    QTest::newRow("dark red")               << int(VyrPalette::Dark)  << true  << "colorRed" << "#f32836";
    QTest::newRow("dark hover")             << int(VyrPalette::Dark)  << true  << "toolStripHoverColor" << "#585d83";
}

void tst_VyrPalette::colorRead()
{
    QFETCH(int, theme);
    QFETCH(bool, enabled);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    // The theme is set for all palettes, the group only for this one. Together they pick one of
    // the four values of a colour.
    VyrPalette::setGlobalTheme(static_cast<VyrPalette::Theme>(theme));
    VyrPalette palette;
    palette.setColorGroupEnabled(enabled);
    const QColor color = palette.property(qPrintable(name)).value<QColor>();
    QCOMPARE(color.name(), expected);
    // QColor::name() leaves out alpha by default, so a translucent colour would slip past the
    // comparison above.
    QCOMPARE(color.alpha(), 255);
}

void tst_VyrPalette::colorLists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("keyword green")  << "surveyPolygonInterior" << QStringList({ "#008000", "#008000", "#008000", "#008000" });
    QTest::newRow("keyword red")    << "surveyPolygonTerrainCollision" << QStringList({ "#ff0000", "#ff0000", "#ff0000", "#ff0000" });
    QTest::newRow("lower case")     << "buttonText" << QStringList({ "#000000", "#9d9d9d", "#ffffff", "#a6a6a6" });
    // Shows the order within a theme: #946120 is the light enabled value and #e4e4e4 the light
    // disabled one.
    QTest::newRow("enabled first")  << "buttonHighlight" << QStringList({ "#946120", "#e4e4e4", "#fff291", "#3a3a3a" });
}

void tst_VyrPalette::colorLists()
{
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    VyrPalette palette;
    // The list property is the colour's name plus "Colors", for example buttonTextColors.
    QCOMPARE(palette.property(qPrintable(name + QStringLiteral("Colors"))).toStringList(), expected);
}

// A control bound to its enabled state must look different when disabled, in both themes.
void tst_VyrPalette::disabledGroupDiffers()
{
    for (VyrPalette::Theme theme : { VyrPalette::Light, VyrPalette::Dark }) {
        VyrPalette::setGlobalTheme(theme);
        // A new palette starts in the enabled group, so this one needs no further setup.
        VyrPalette enabled;
        VyrPalette disabled;
        disabled.setColorGroupEnabled(false);
        // The window colour is left out on purpose: in the light theme it is #ffffff in both
        // groups.
        QVERIFY(enabled.text() != disabled.text());
        QVERIFY(enabled.buttonText() != disabled.buttonText());
        QVERIFY(enabled.buttonHighlight() != disabled.buttonHighlight());
    }
}

void tst_VyrPalette::globalThemeBroadcast()
{
    // init() left the theme at Dark. Starting from Light makes the write below a real change;
    // otherwise no palette would signal.
    VyrPalette::setGlobalTheme(VyrPalette::Light);
    VyrPalette a, b, c;
    QSignalSpy spyA(&a, &VyrPalette::paletteChanged), spyB(&b, &VyrPalette::paletteChanged), spyC(&c, &VyrPalette::paletteChanged);

    // Written through one palette, but the theme is shared, so each of the three signals once, the
    // writer included.
    QVERIFY(b.setProperty("globalTheme", QVariant::fromValue(VyrPalette::Dark)));
    QCOMPARE(spyA.count(), 1);
    QCOMPARE(spyB.count(), 1);
    QCOMPARE(spyC.count(), 1);
    QCOMPARE(VyrPalette::globalTheme(), VyrPalette::Dark);
    QCOMPARE(c.window(), QColor("#123456"));        // the hook's dark window
    c.setColorGroupEnabled(false);
    QCOMPARE(c.window(), QColor("#222222"));

    // The same theme again: nothing.
    a.setGlobalTheme(VyrPalette::Dark);
    QCOMPARE(spyA.count(), 1);
    QCOMPARE(spyB.count(), 1);
}

void tst_VyrPalette::colorGroupWriteSignalsOnlyItself()
{
    VyrPalette a, b;
    QSignalSpy spyA(&a, &VyrPalette::paletteChanged), spyB(&b, &VyrPalette::paletteChanged);
    // Unlike the theme setter, this one signals even when the value stays the same. The group is
    // per object, so b hears nothing.
    a.setColorGroupEnabled(true);           // unchanged, still told
    QCOMPARE(spyA.count(), 1);
    QCOMPARE(spyB.count(), 0);
}

void tst_VyrPalette::colorWriteSharedPerThemeAndGroup()
{
    VyrPalette writer, enabled, disabled;
    disabled.setColorGroupEnabled(false);
    QSignalSpy spyWriter(&writer, &VyrPalette::paletteChanged), spyEnabled(&enabled, &VyrPalette::paletteChanged),
               spyDisabled(&disabled, &VyrPalette::paletteChanged);
    // The table lives on after this test, so the colour is saved here and written back at the end.
    const QColor original = writer.text();

    // The write lands in the slot of the writer's own state, dark and enabled. The dark disabled
    // value stays #707070.
    QVERIFY(writer.setProperty("text", QColor("#abcdef")));
    QCOMPARE(enabled.text(), QColor("#abcdef"));
    QCOMPARE(disabled.text(), QColor("#707070"));
    QCOMPARE(enabled.textColors(), QStringList({ "#000000", "#9d9d9d", "#abcdef", "#707070" }));
    QCOMPARE(spyWriter.count(), 1);
    QCOMPARE(spyEnabled.count(), 1);
    // This palette is told although its own colour did not change: the broadcast does not sort
    // palettes by group.
    QCOMPARE(spyDisabled.count(), 1);

    // A palette made afterwards keeps the written colour; the hook does not run again.
    VyrPalette later;
    QCOMPARE(later.text(), QColor("#abcdef"));
    QCOMPARE(_plugin->names.count(), 40);
    VyrPalette::setGlobalTheme(VyrPalette::Light);
    QCOMPARE(later.text(), QColor("#000000"));

    // set_text writes to the current theme's slot. Restoring while still in Light would overwrite
    // the light text colour and leave #abcdef in the dark one.
    VyrPalette::setGlobalTheme(VyrPalette::Dark);
    writer.set_text(original);
    QCOMPARE(later.text(), QColor("#ffffff"));
}

void tst_VyrPalette::broadcastSkipsPaletteDestroyedMeanwhile()
{
    // Creation order matters: first has to be told before doomed, so that doomed is gone by the
    // time its turn would come.
    auto* first = new VyrPalette;
    auto* doomed = new VyrPalette;
    VyrPalette* madeMeanwhile = nullptr;
    QSignalSpy doomedSpy(doomed, &VyrPalette::paletteChanged);
    // The slot runs in the middle of the broadcast and both removes and adds a palette, so the
    // loop must cope with its list of live palettes changing under it.
    connect(first, &VyrPalette::paletteChanged, this, [&] {
        delete doomed;
        doomed = nullptr;
        madeMeanwhile = new VyrPalette;
    });

    VyrPalette::setGlobalTheme(VyrPalette::Light);
    QVERIFY(!doomed);
    QCOMPARE(doomedSpy.count(), 0);
    QVERIFY(madeMeanwhile);
    QCOMPARE(madeMeanwhile->window(), QColor("#ffffff"));   // not told, but reads the new theme

    // The lambda refers to local variables of this function, so first must not live on to receive
    // a later theme change.
    delete first;
    delete madeMeanwhile;
}

void tst_VyrPalette::themeFollowsSetting()
{
    VyrPalette palette;
    QSignalSpy spy(&palette, &VyrPalette::paletteChanged);
    // Puts the setting at 1 so that the later write of 0 is a real change. The theme is then set
    // to Light directly, leaving setting and theme apart, and the spy is cleared of the signal
    // this causes.
    _settings->indoorPalette()->setRawValue(1u);        // "Indoor"
    VyrPalette::setGlobalTheme(VyrPalette::Light);
    spy.clear();

    _settings->indoorPalette()->setRawValue(0u);        // already light: nothing
    // From 0 to 1 switches Light to Dark, the first signal; going back to 0 gives the second.
    _settings->indoorPalette()->setRawValue(1u);
    QCOMPARE(VyrPalette::globalTheme(), VyrPalette::Dark);
    QCOMPARE(spy.count(), 1);
    _settings->indoorPalette()->setRawValue(0u);
    QCOMPARE(VyrPalette::globalTheme(), VyrPalette::Light);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(AppSettings::paletteGlobalTheme(), int(VyrPalette::Light));
}

void tst_VyrPalette::qmlPaletteFollowsEnabled()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The group is bound to the item's enabled state and textColor to the palette's text, so a
    // change on either side must reach textColor through the bindings and paletteChanged.
    component.setData("import QtQuick 2.15\n"
                      "import Tarvelin.Palette 1.0\n"
                      "Item {\n"
                      "    id: root\n"
                      "    property color textColor: pal.text\n"
                      "    property bool dark: pal.globalTheme === VyrPalette.Dark\n"
                      "    property int colorCount: pal.colors.length\n"
                      "    VyrPalette { id: pal; colorGroupEnabled: root.enabled }\n"
                      "}\n", QUrl(QStringLiteral("qrc:/palette-test.qml")));
    std::unique_ptr<QObject> item(component.create());
    QVERIFY2(item, qPrintable(component.errorString()));
    // init() chose Dark and an Item starts enabled, which gives the dark enabled text.
    QCOMPARE(item->property("textColor").value<QColor>(), QColor("#ffffff"));
    QCOMPARE(item->property("dark").toBool(), true);
    QCOMPARE(item->property("colorCount").toInt(), 40);

    // Disabling the item moves the palette to the disabled group. The switch to Light afterwards
    // keeps that group, so the text goes from #707070 to #9d9d9d.
    item->setProperty("enabled", false);
    QCOMPARE(item->property("textColor").value<QColor>(), QColor("#707070"));
    VyrPalette::setGlobalTheme(VyrPalette::Light);
    QCOMPARE(item->property("textColor").value<QColor>(), QColor("#9d9d9d"));
    QCOMPARE(item->property("dark").toBool(), false);
}

void tst_VyrPalette::mapPalette_data()
{
    QTest::addColumn<bool>("lightColors");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("outline");
    // Light colours mean white text with a black outline, dark colours the reverse. Alpha 192 of
    // 255 leaves the outline about three quarters opaque.
    QTest::newRow("light")  << true  << QColor(255, 255, 255) << QColor(0, 0, 0, 192);
    QTest::newRow("dark")   << false << QColor(0, 0, 0)       << QColor(255, 255, 255, 192);
}

void tst_VyrPalette::mapPalette()
{
    QFETCH(bool, lightColors);
    QFETCH(QColor, text);
    QFETCH(QColor, outline);

    VyrMapPalette palette;
    QSignalSpy spy(&palette, &VyrMapPalette::paletteChanged);
    palette.setLightColors(lightColors);
    QCOMPARE(spy.count(), lightColors ? 1 : 0);     // false is the start value
    // Repeating the value must be silent, unlike setColorGroupEnabled of VyrPalette.
    palette.setLightColors(lightColors);
    QCOMPARE(spy.count(), lightColors ? 1 : 0);
    QCOMPARE(palette.text(), text);
    QCOMPARE(palette.textOutline(), outline);

    // A real change, since init() set Dark; the map palette must neither signal nor alter its
    // colours.
    VyrPalette::setGlobalTheme(VyrPalette::Light);  // the theme is not the map's business
    QCOMPARE(spy.count(), lightColors ? 1 : 0);
    QCOMPARE(palette.text(), text);
}

QTEST_MAIN(tst_VyrPalette)
#include "tst_VyrPalette.moc"
