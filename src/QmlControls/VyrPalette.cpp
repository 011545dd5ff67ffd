/*
 * Fills a class-wide table of colours by theme, colour group and name, and answers the lookups of
 * each palette from it. The first constructor or theme call links the class to AppSettings, and
 * the first constructor also builds the table, so it exists before an instance reads it. Theme and
 * colour changes are written first and then announced to all live palettes, while a colour group
 * change is announced by its own palette alone. The contrast helpers and the map text colours work
 * without the table.
 */
#include "VyrPalette.h"

#include "AppSettings.h"
#include "VyrCorePlugin.h"

#include <QLoggingCategory>
#include <QPointer>

#include <cmath>

VyrPalette::Theme                                       VyrPalette::_theme = VyrPalette::Dark;
// Keyed by theme, then colour group, then colour name.
QMap<int, QMap<int, QMap<QString, QColor>>>             VyrPalette::_colorTable;
QStringList                                             VyrPalette::_colorNames;
// Plain pointers to the live palettes: the constructor adds each one and the destructor removes
// it, so none outlives its object here.
QList<VyrPalette*>                                      VyrPalette::_palettes;

namespace {

// The enabled column comes before the disabled one, whereas ColorGroup counts disabled as 0.
// _buildMap() therefore assigns the fields by name; a new row must keep this column order.
struct ColorRow {
    const char* name;
    const char* lightEnabled;
    const char* lightDisabled;
    const char* darkEnabled;
    const char* darkDisabled;
};

// Build order, which is also the order of the colors property.
const ColorRow kColorRows[] = {
    { "window",                         "#ffffff", "#ffffff", "#222222", "#222222" },
    { "windowShadeLight",               "#828282", "#909090", "#626262", "#707070" },
    { "windowShade",                    "#d9d9d9", "#d9d9d9", "#333333", "#333333" },
    { "windowShadeDark",                "#bdbdbd", "#bdbdbd", "#282828", "#282828" },
    { "text",                           "#000000", "#9d9d9d", "#ffffff", "#707070" },
    { "warningText",                    "#cc0808", "#cc0808", "#f85761", "#f85761" },
    { "button",                         "#ffffff", "#ffffff", "#626270", "#707070" },
    { "buttonText",                     "#000000", "#9d9d9d", "#ffffff", "#A6A6A6" },
    { "buttonHighlight",                "#946120", "#e4e4e4", "#fff291", "#3a3a3a" },
    { "buttonHighlightText",            "#ffffff", "#2c2c2c", "#000000", "#2c2c2c" },
    { "primaryButton",                  "#8cb3be", "#585858", "#8cb3be", "#585858" },
    { "primaryButtonText",              "#000000", "#2c2c2c", "#000000", "#2c2c2c" },
    { "textField",                      "#ffffff", "#ffffff", "#ffffff", "#707070" },
    { "textFieldText",                  "#000000", "#808080", "#000000", "#000000" },
    { "mapButton",                      "#000000", "#585858", "#000000", "#585858" },
    { "mapButtonHighlight",             "#be781c", "#585858", "#be781c", "#585858" },
    { "mapIndicator",                   "#be781c", "#585858", "#be781c", "#585858" },
    { "mapIndicatorChild",              "#766043", "#585858", "#766043", "#585858" },
    { "colorGreen",                     "#009431", "#009431", "#00e04b", "#00e04b" },
    { "colorOrange",                    "#b95604", "#b95604", "#de8500", "#de8500" },
    { "colorRed",                       "#ed3939", "#ed3939", "#f32836", "#f32836" },
    { "colorGrey",                      "#808080", "#808080", "#bfbfbf", "#bfbfbf" },
    { "colorBlue",                      "#1a72ff", "#1a72ff", "#536dff", "#536dff" },
    { "alertBackground",                "#eecc44", "#eecc44", "#eecc44", "#eecc44" },
    { "alertBorder",                    "#808080", "#808080", "#808080", "#808080" },
    { "alertText",                      "#000000", "#000000", "#000000", "#000000" },
    { "missionItemEditor",              "#dbfef8", "#585858", "#585d83", "#585858" },
    { "toolStripHoverColor",            "#9D9D9D", "#585858", "#585d83", "#585858" },
    { "statusFailedText",               "#000000", "#9d9d9d", "#ffffff", "#707070" },
    { "statusPassedText",               "#000000", "#9d9d9d", "#ffffff", "#707070" },
    { "statusPendingText",              "#000000", "#9d9d9d", "#ffffff", "#707070" },
    { "toolbarBackground",              "#ffffff", "#ffffff", "#222222", "#222222" },
    { "brandingPurple",                 "#4A2C6D", "#4A2C6D", "#4A2C6D", "#4A2C6D" },
    { "brandingBlue",                   "#6045c5", "#48D6FF", "#6045c5", "#48D6FF" },
    { "toolStripFGColor",               "#ffffff", "#707070", "#ffffff", "#707070" },
    { "mapWidgetBorderLight",           "#ffffff", "#ffffff", "#ffffff", "#ffffff" },
    { "mapWidgetBorderDark",            "#000000", "#000000", "#000000", "#000000" },
    { "mapMissionTrajectory",           "#be781c", "#be781c", "#be781c", "#be781c" },
    { "surveyPolygonInterior",          "green",   "green",   "green",   "green"   },
    { "surveyPolygonTerrainCollision",  "red",     "red",     "red",     "red"     },
};

Q_LOGGING_CATEGORY(VyrPaletteLog, "VyrPaletteLog")

bool s_themeHooksInstalled = false;

} // namespace

VyrPalette::VyrPalette(QObject* parent)
    : QObject(parent)
{
    _installThemeHooks();
    if (_colorTable.isEmpty()) {
        _buildMap();
    }
    _palettes.append(this);
}

VyrPalette::~VyrPalette()
{
    if (!_palettes.removeOne(this)) {
        qCWarning(VyrPaletteLog) << "Internal error";
    }
}

void VyrPalette::_installThemeHooks()
{
    if (s_themeHooksInstalled) {
        return;
    }
    // Set before the calls to AppSettings, so that a call coming back through globalTheme() or
    // setGlobalTheme() meanwhile returns here at once.
    s_themeHooksInstalled = true;
    // The settings may have applied the colour scheme before any palette existed: the theme
    // they kept meanwhile is the one to start with.
    _theme = AppSettings::paletteGlobalTheme() == Light ? Light : Dark;
    // The theme crosses this boundary as an int; any value other than Light becomes Dark.
    AppSettings::setPaletteThemeHooks([] { return static_cast<int>(_theme); },
                                      [](int theme) { setGlobalTheme(theme == Light ? Light : Dark); });
}

void VyrPalette::_buildMap()
{
    // Without a plugin the table keeps the built-in colours for good, because the constructor
    // builds it only while it is empty.
    VyrCorePlugin* plugin = VyrCorePlugin::instance();
    if (!plugin) {
        qCWarning(VyrPaletteLog) << "Colour table built before the core plugin exists: no palette override applied";
    }
    for (const ColorRow& row : kColorRows) {
        const QString name = QString::fromLatin1(row.name);
        PaletteColorInfo colorInfo;
        colorInfo[Light][ColorGroupDisabled] = QColor(QLatin1String(row.lightDisabled));
        colorInfo[Light][ColorGroupEnabled]  = QColor(QLatin1String(row.lightEnabled));
        colorInfo[Dark][ColorGroupDisabled]  = QColor(QLatin1String(row.darkDisabled));
        colorInfo[Dark][ColorGroupEnabled]   = QColor(QLatin1String(row.darkEnabled));
        if (plugin) {
            // The plugin works on the four values of this row before they are copied into the
            // shared table, so an override is in place before the first lookup.
            plugin->paletteOverride(name, colorInfo);
        }
        _colorTable[Light][ColorGroupEnabled][name]  = colorInfo[Light][ColorGroupEnabled];
        _colorTable[Light][ColorGroupDisabled][name] = colorInfo[Light][ColorGroupDisabled];
        _colorTable[Dark][ColorGroupEnabled][name]   = colorInfo[Dark][ColorGroupEnabled];
        _colorTable[Dark][ColorGroupDisabled][name]  = colorInfo[Dark][ColorGroupDisabled];
        // QMap iterates in sorted key order, so the row order survives only in this separate list.
        _colorNames.append(name);
    }
}

VyrPalette::Theme VyrPalette::globalTheme()
{
    // A read before the first palette exists must still give the theme that the settings kept.
    _installThemeHooks();
    return _theme;
}

void VyrPalette::setGlobalTheme(Theme theme)
{
    // Has to come before the comparison: the first installation overwrites _theme with the
    // settings' theme, which would undo a value assigned earlier.
    _installThemeHooks();
    if (theme == _theme) {
        return;
    }
    // Assigned before the signal, so that bindings re-evaluated by it already read the new
    // colours.
    _theme = theme;
    _signalPaletteChangeToAll();
}

void VyrPalette::setColorGroupEnabled(bool enabled)
{
    _colorGroupEnabled = enabled;
    emit paletteChanged();
}

QColor VyrPalette::_color(const QString& name) const
{
    // Names passed in must match a row of kColorRows: operator[] answers an unknown one with an
    // invalid QColor and adds it to the table.
    return _colorTable[_theme][_colorGroupEnabled ? ColorGroupEnabled : ColorGroupDisabled][name];
}

QStringList VyrPalette::_colorList(const QString& name) const
{
    // name() writes "#rrggbb" without alpha, so a colour given as "green" is listed as "#008000".
    return {
        _colorTable[Light][ColorGroupEnabled][name].name(),
        _colorTable[Light][ColorGroupDisabled][name].name(),
        _colorTable[Dark][ColorGroupEnabled][name].name(),
        _colorTable[Dark][ColorGroupDisabled][name].name(),
    };
}

void VyrPalette::_setColor(const QString& name, const QColor& color)
{
    // Changes one of the four values, the one for the current theme and this palette's group. The
    // table is shared, so the other palettes have to be told too.
    _colorTable[_theme][_colorGroupEnabled ? ColorGroupEnabled : ColorGroupDisabled][name] = color;
    _signalPaletteChangeToAll();
}

void VyrPalette::_signalPaletteChangeToAll()
{
    // Those live now are told; one that goes away meanwhile is passed over.
    QList<QPointer<VyrPalette>> palettes;
    // A slot may create or destroy palettes, which changes _palettes; walking that list while
    // emitting could invalidate the iteration. The QPointer entries become null when their palette
    // is destroyed.
    palettes.reserve(_palettes.count());
    for (VyrPalette* palette : qAsConst(_palettes)) {
        palettes.append(palette);
    }
    for (const QPointer<VyrPalette>& palette : qAsConst(palettes)) {
        if (palette) {
            emit palette->paletteChanged();
        }
    }
}

// Index 0 serves light colours and index 1 dark ones, in both arrays. Each outline is the opposite
// of its text at alpha 192 of 255, about 75 percent opaque.
const QColor VyrMapPalette::_text[2]        = { QColor(255, 255, 255), QColor(0, 0, 0) };
const QColor VyrMapPalette::_textOutline[2] = { QColor(0, 0, 0, 192), QColor(255, 255, 255, 192) };

VyrMapPalette::VyrMapPalette(QObject* parent)
    : QObject(parent)
{
}

void VyrMapPalette::setLightColors(bool lightColors)
{
    // Setting the same value again stays silent, unlike VyrPalette::setColorGroupEnabled().
    if (lightColors == _lightColors) {
        return;
    }
    _lightColors = lightColors;
    emit paletteChanged();
}

namespace {

// Relative luminance as WCAG defines it, from 0 for black to 1 for white; the three weights add up
// to 1. Alpha is ignored.
double relativeLuminance(const QColor& color)
{
    // Undoes the sRGB gamma curve, since the weights apply to linear light: a channel of 0.5
    // counts as about 0.214.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// Mixes linearly per channel: from 0.2 to 1.0 with share 0.25 gives 0.4. The result is opaque,
// whatever the alpha of the inputs.
QColor blended(const QColor& from, const QColor& to, double share)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * share, a.greenF() + (b.greenF() - a.greenF()) * share,
                            a.blueF() + (b.blueF() - a.blueF()) * share);
}

} // namespace

double VyrPalette::contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The order of the arguments does not matter. The 0.05 keeps the divisor above zero: white and
    // black give 1.05 / 0.05 = 21.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor VyrPalette::readableOn(const QColor& foreground, const QList<QColor>& backgrounds, double minimumRatio)
{
    const auto worst = [&backgrounds](const QColor& color) {
        // 21 is the highest ratio possible, so the first background can only lower it. The least
        // readable background decides.
        double ratio = 21.0;
        for (const QColor& background : backgrounds) {
            ratio = qMin(ratio, contrastRatio(color, background));
        }
        return ratio;
    };
    if (backgrounds.isEmpty() || worst(foreground) >= minimumRatio) {
        return foreground;
    }
    // Towards the end that stands out more from the backgrounds, in small steps: the colour
    // keeps as much of its own look as it can.
    const QColor target = worst(QColor(Qt::black)) >= worst(QColor(Qt::white)) ? QColor(Qt::black) : QColor(Qt::white);
    QColor color = foreground;
    // Each step blends from the original foreground, not from the previous result, so step 50
    // lands exactly on the target. A ratio that the target itself misses ends there: against
    // #808080 black reaches only about 5.3, so a minimum of 7 returns plain black.
    for (int step = 1; step <= 50 && worst(color) < minimumRatio; ++step) {
        color = blended(foreground, target, step / 50.0);
    }
    return color;
}
