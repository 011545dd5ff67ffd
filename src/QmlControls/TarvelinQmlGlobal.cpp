/*
 * Gives QML a single object for reaching the toolbox's managers, stored settings, logging
 * switches, firmware queries, the flight map's view and a widget palette. The constructor restores
 * the map view from QSettings, and setToolbox() later fetches the managers, so the firmware
 * queries need that call first. Map position and zoom are static and thus shared by all instances,
 * but a change is signalled only by the instance it was made through. Much of the rest passes
 * straight to the vyrQml functions.
 */
#include "TarvelinQmlGlobal.h"

#include "VyrPalette.h"
#include "VyrQmlAppAccess.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLineF>
#include <QSettings>
#include <QtMath>

namespace {

const char* kFlightMapPositionGroup = "FlightMapPosition";
const char* kLatitudeKey            = "Latitude";
const char* kLongitudeKey           = "Longitude";
const char* kFlightMapZoomKey       = "FlightMapZoom";
const char* kQmlGlobalGroup         = "VyrQml";
const char* kDeleteAllSettingsKey   = "DeleteAllSettingsNextBoot";

// Firmware classes as the MAVLink autopilot enumeration numbers them.
constexpr int kFirmwareClassArduPilot = 3;
constexpr int kFirmwareClassPX4       = 12;

} // namespace

// These starting values also serve as the fallback when nothing has been stored: an empty settings
// store leaves the map at 0, 0 with zoom 2.0.
QGeoCoordinate TarvelinQmlGlobal::_flightMapPosition(0, 0);
double         TarvelinQmlGlobal::_flightMapZoom = 2.0;

TarvelinQmlGlobal::TarvelinQmlGlobal(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
    // Owned by the QML engine, not by the toolbox.
    setParent(nullptr);

    QSettings settings;
    settings.beginGroup(kFlightMapPositionGroup);
    // The current value is the default for each key, so a missing key leaves that part of the
    // shared view as it is instead of resetting it.
    _flightMapPosition.setLatitude(settings.value(kLatitudeKey, _flightMapPosition.latitude()).toDouble());
    _flightMapPosition.setLongitude(settings.value(kLongitudeKey, _flightMapPosition.longitude()).toDouble());
    _flightMapZoom = settings.value(kFlightMapZoomKey, _flightMapZoom).toDouble();
}

TarvelinQmlGlobal::~TarvelinQmlGlobal() = default;

void TarvelinQmlGlobal::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);

    _linkManager           = toolbox->linkManager();
    _multiVehicleManager   = toolbox->multiVehicleManager();
    _mapEngineManager      = toolbox->mapEngineManager();
    _positionManager       = toolbox->positionManager();
    _missionCommandTree    = toolbox->missionCommandTree();
    _videoManager          = toolbox->videoManager();
    _mavlinkLogManager     = toolbox->mavlinkLogManager();
    _audioOutput           = toolbox->audioOutput();
    _corePlugin            = toolbox->corePlugin();
    _firmwarePluginManager = toolbox->firmwarePluginManager();
    _settingsManager       = toolbox->settingsManager();
    _airspaceManager       = toolbox->airspaceManager();
    _adsbVehicleManager    = toolbox->adsbVehicleManager();
    // Obtained through the application, unlike the managers above, which come from the toolbox.
    _gpsRtkFactGroup       = vyrQmlGpsRtkFactGroup(_app);
    // A repeated call keeps the existing palette, so pointers to it stay valid; as a child it is
    // deleted with this object.
    if (!_globalPalette) {
        _globalPalette = new VyrPalette(this);
    }
}

QString TarvelinQmlGlobal::appName() const
{
    return QCoreApplication::applicationName();
}

QString TarvelinQmlGlobal::vyrVersion() const
{
    return QCoreApplication::applicationVersion();
}

void TarvelinQmlGlobal::saveGlobalSetting(const QString& key, const QString& value)
{
    // String and bool settings share this group, so the same key used with both pairs of methods
    // names one entry. The group keeps these keys apart from the map's own.
    QSettings settings;
    settings.beginGroup(kQmlGlobalGroup);
    settings.setValue(key, value);
}

QString TarvelinQmlGlobal::loadGlobalSetting(const QString& key, const QString& defaultValue)
{
    QSettings settings;
    settings.beginGroup(kQmlGlobalGroup);
    return settings.value(key, defaultValue).toString();
}

void TarvelinQmlGlobal::saveBoolGlobalSetting(const QString& key, bool value)
{
    QSettings settings;
    settings.beginGroup(kQmlGlobalGroup);
    settings.setValue(key, value);
}

bool TarvelinQmlGlobal::loadBoolGlobalSetting(const QString& key, bool defaultValue)
{
    QSettings settings;
    settings.beginGroup(kQmlGlobalGroup);
    // QVariant turns the text "false", "0" or an empty text into false and any other text into
    // true, which matters when the entry was saved as a string.
    return settings.value(key, defaultValue).toBool();
}

void TarvelinQmlGlobal::deleteAllSettingsNextBoot()
{
    // Only records the request; nothing is deleted here. No group is opened, so the key lies at
    // the top level, and clearDeleteAllSettingsNextBoot() must remove it from there too.
    QSettings().setValue(kDeleteAllSettingsKey, true);
}

void TarvelinQmlGlobal::clearDeleteAllSettingsNextBoot()
{
    QSettings().remove(kDeleteAllSettingsKey);
}

void TarvelinQmlGlobal::startPX4MockLink(bool) {}
void TarvelinQmlGlobal::startGenericMockLink(bool) {}
void TarvelinQmlGlobal::startAPMArduCopterMockLink(bool) {}
void TarvelinQmlGlobal::startAPMArduPlaneMockLink(bool) {}
void TarvelinQmlGlobal::startAPMArduSubMockLink(bool) {}
void TarvelinQmlGlobal::startAPMArduRoverMockLink(bool) {}
void TarvelinQmlGlobal::stopOneMockLink() {}

QStringList TarvelinQmlGlobal::loggingCategories()
{
    return vyrQmlLoggingCategories();
}

void TarvelinQmlGlobal::setCategoryLoggingOn(const QString& category, bool enable)
{
    vyrQmlSetCategoryLoggingOn(category, enable);
}

bool TarvelinQmlGlobal::categoryLoggingOn(const QString& category)
{
    return vyrQmlCategoryLoggingOn(category);
}

void TarvelinQmlGlobal::updateLoggingFilterRules()
{
    vyrQmlUpdateLoggingFilterRules();
}

// Each pair of arguments holds the two end points of one segment. The segments must really cross:
// (0,0)-(10,0) and (5,-5)-(5,5) meet at (5,0), which gives true. Meeting at an end of the first
// segment does not count, so (10,-5)-(10,5) gives false against the same line. Parallel segments
// give false as well.
bool TarvelinQmlGlobal::linesIntersect(QPointF xLine1, QPointF yLine1, QPointF xLine2, QPointF yLine2)
{
    QPointF intersectPoint;
    return QLineF(xLine1, yLine1).intersects(QLineF(xLine2, yLine2), &intersectPoint) == QLineF::BoundedIntersection
           && intersectPoint != xLine1 && intersectPoint != yLine1;
}

QString TarvelinQmlGlobal::altitudeModeExtraUnits(AltMode altMode)
{
    switch (altMode) {
    case AltitudeModeNone:
    case AltitudeModeRelative:
        return QString();
    case AltitudeModeAbsolute:
        return tr("(AMSL)");
    case AltitudeModeCalcAboveTerrain:
        return tr("(CalcT)");
    case AltitudeModeTerrainFrame:
        return tr("(TerrF)");
    // Mixed stands for several modes at once, so no single suffix fits; callers are expected to
    // handle it before asking.
    case AltitudeModeMixed:
        qWarning() << "Internal Error: TarvelinQmlGlobal::altitudeModeExtraUnits called with altMode == AltitudeModeMixed";
        return QString();
    }
    // Reached only by a value outside the listed modes. With no default case, a compiler can still
    // warn when a new mode is left out of the switch.
    return QString();
}

QString TarvelinQmlGlobal::altitudeModeShortDescription(AltMode altMode)
{
    switch (altMode) {
    case AltitudeModeMixed:
        return tr("Mixed Modes");
    case AltitudeModeRelative:
        return tr("Relative To Launch");
    case AltitudeModeAbsolute:
        return tr("AMSL");
    case AltitudeModeCalcAboveTerrain:
        return tr("Calc Above Terrain");
    case AltitudeModeTerrainFrame:
        return tr("Terrain Frame");
    case AltitudeModeNone:
        return QString();
    }
    return QString();
}

bool TarvelinQmlGlobal::singleFirmwareSupport() const
{
    return vyrQmlSupportedFirmwareClasses(_firmwarePluginManager).count() == 1;
}

bool TarvelinQmlGlobal::singleVehicleSupport() const
{
    const QList<int> firmwareClasses = vyrQmlSupportedFirmwareClasses(_firmwarePluginManager);
    // Several firmware classes already rule out a single vehicle type, and the check also
    // guarantees that first() below is not called on an empty list.
    if (firmwareClasses.count() != 1) {
        return false;
    }
    return vyrQmlSupportedVehicleClasses(_firmwarePluginManager, firmwareClasses.first()).count() == 1;
}

bool TarvelinQmlGlobal::px4ProFirmwareSupported() const
{
    return vyrQmlSupportedFirmwareClasses(_firmwarePluginManager).contains(kFirmwareClassPX4);
}

int TarvelinQmlGlobal::apmFirmwareSupported() const
{
    // The return type is int, so QML receives 1 or 0 rather than a bool.
    return vyrQmlSupportedFirmwareClasses(_firmwarePluginManager).contains(kFirmwareClassArduPilot) ? 1 : 0;
}

void TarvelinQmlGlobal::setFlightMapPosition(const QGeoCoordinate& coordinate)
{
    if (coordinate == _flightMapPosition) {
        return;
    }

    // Only latitude and longitude are taken over and stored, while the signal below passes on the
    // coordinate as it was given.
    _flightMapPosition.setLatitude(coordinate.latitude());
    _flightMapPosition.setLongitude(coordinate.longitude());

    QSettings settings;
    settings.beginGroup(kFlightMapPositionGroup);
    settings.setValue(kLatitudeKey, _flightMapPosition.latitude());
    settings.setValue(kLongitudeKey, _flightMapPosition.longitude());

    emit flightMapPositionChanged(coordinate);
}

void TarvelinQmlGlobal::setFlightMapZoom(double zoom)
{
    // Returning early spares a settings write and a signal when a binding hands back the value it
    // was just given. The comparison is exact, so even a tiny change is stored.
    if (zoom == _flightMapZoom) {
        return;
    }

    _flightMapZoom = zoom;

    QSettings settings;
    settings.beginGroup(kFlightMapPositionGroup);
    settings.setValue(kFlightMapZoomKey, _flightMapZoom);

    emit flightMapZoomChanged(zoom);
}

void TarvelinQmlGlobal::setSkipSetupPage(bool skip)
{
    if (skip != _skipSetupPage) {
        _skipSetupPage = skip;
        emit skipSetupPageChanged();
    }
}

bool TarvelinQmlGlobal::isVersionCheckEnabled() const
{
    return vyrQmlVersionCheckEnabled(_toolbox);
}

void TarvelinQmlGlobal::setIsVersionCheckEnabled(bool enable)
{
    // Forwards and signals on every call, without comparing with the current state first.
    vyrQmlEnableVersionCheck(_toolbox, enable);
    emit isVersionCheckEnabledChanged(enable);
}

int TarvelinQmlGlobal::mavlinkSystemID() const
{
    return vyrQmlSystemId(_toolbox);
}

void TarvelinQmlGlobal::setMavlinkSystemID(int id)
{
    vyrQmlSetSystemId(_toolbox, id);
    // Reports the requested id; it is not read back after the call above.
    emit mavlinkSystemIDChanged(id);
}

QPalette TarvelinQmlGlobal::windowPalette()
{
    // Two instances are needed because each one yields the colours of a single colour group; the
    // theme is global and applies to both.
    VyrPalette enabled;
    VyrPalette disabled;
    disabled.setColorGroupEnabled(false);
    const bool light = VyrPalette::globalTheme() == VyrPalette::Light;

    // Text of controls stands out from what the controls draw it on by this much, in either
    // scheme and colour group; a disabled control still looks disabled (its text keeps as much
    // of its greyed colour as that allows).
    constexpr double kReadable = 3.5;

    // The shades the controls draw behind their text: Dark behind checked buttons and unchecked
    // tabs, Mid for pressed and checked tool buttons, Light and Midlight behind highlighted and
    // pressed rows and menu entries. Each scheme has its own, in the order of its own light.
    // A disabled button of the dark scheme gets a darker face rather than a brighter text: its
    // marks stay dimmed beside an enabled button's, and read on it all the same.
    struct Shades {
        QColor dark, mid, midlight, light, shadow;
        QColor button = QColor();   ///< invalid: the palette's button colour
    };
    // The order of Light and Midlight flips with the scheme: in the light one Light (0xd9) is
    // darker than Midlight (0xe6), in the dark one it is brighter (0x66 against 0x5e). Sets that
    // list five colours leave button invalid; only the disabled dark set supplies a sixth.
    const Shades enabledShades = light
        ? Shades{ QColor(0xbd, 0xbd, 0xbd), QColor(0xa6, 0xa6, 0xa6), QColor(0xe6, 0xe6, 0xe6), QColor(0xd9, 0xd9, 0xd9), QColor(0x80, 0x80, 0x80) }
        : Shades{ QColor(0x11, 0x11, 0x11), QColor(0x55, 0x55, 0x55), QColor(0x5e, 0x5e, 0x5e), QColor(0x66, 0x66, 0x66), QColor(0x00, 0x00, 0x00) };
    const Shades disabledShades = light
        ? Shades{ QColor(0xd0, 0xd0, 0xd0), QColor(0xbd, 0xbd, 0xbd), QColor(0xee, 0xee, 0xee), QColor(0xe4, 0xe4, 0xe4), QColor(0x9d, 0x9d, 0x9d) }
        : Shades{ QColor(0x11, 0x11, 0x11), QColor(0x3a, 0x3a, 0x3a), QColor(0x40, 0x40, 0x40), QColor(0x44, 0x44, 0x44), QColor(0x00, 0x00, 0x00),
                  QColor(0x4a, 0x4a, 0x4a) };

    // Roles not set below, such as Link, keep whatever a default-constructed QPalette gives them.
    QPalette palette;
    // Taken from the disabled colours for all three groups, so hints look greyed in enabled fields
    // too.
    const QColor placeholder = disabled.text();
    // Fills one colour group. Backgrounds are settled first, because each text colour is then
    // adjusted against every background listed with it; changing a shade can therefore change text
    // colours as well.
    const auto group = [&palette, &placeholder](QPalette::ColorGroup colorGroup, const VyrPalette& colors, const Shades& shades) {
        const QColor window = colors.window();
        const QColor base = colors.windowShade();
        // The face chosen here is also the one ButtonText is measured against, so an overriding
        // shade and its text stay matched.
        const QColor button = shades.button.isValid() ? shades.button : colors.button();
        const QColor highlight = colors.buttonHighlight();
        palette.setColor(colorGroup, QPalette::Window, window);
        palette.setColor(colorGroup, QPalette::Base, base);
        palette.setColor(colorGroup, QPalette::AlternateBase, colors.windowShadeDark());
        palette.setColor(colorGroup, QPalette::Button, button);
        palette.setColor(colorGroup, QPalette::Highlight, highlight);
        palette.setColor(colorGroup, QPalette::Dark, shades.dark);
        palette.setColor(colorGroup, QPalette::Mid, shades.mid);
        palette.setColor(colorGroup, QPalette::Midlight, shades.midlight);
        palette.setColor(colorGroup, QPalette::Light, shades.light);
        palette.setColor(colorGroup, QPalette::Shadow, shades.shadow);
        // Window text is also drawn on highlighted menu entries (Light, Midlight) and on
        // checked tabs; button text on buttons and on checked tool buttons (Mid).
        palette.setColor(colorGroup, QPalette::WindowText,
                         VyrPalette::readableOn(colors.text(), { window, shades.light, shades.midlight }, kReadable));
        // Checked against both colours because such text may lie on a field's base or directly on
        // the window.
        palette.setColor(colorGroup, QPalette::Text, VyrPalette::readableOn(colors.text(), { base, window }, kReadable));
        palette.setColor(colorGroup, QPalette::ButtonText,
                         VyrPalette::readableOn(colors.buttonText(), { button, shades.mid }, kReadable));
        // Checked buttons and unchecked tabs: on Dark.
        palette.setColor(colorGroup, QPalette::BrightText, VyrPalette::readableOn(colors.text(), { shades.dark }, kReadable));
        // Selected rows (on Light) and selected text (on Highlight).
        palette.setColor(colorGroup, QPalette::HighlightedText,
                         VyrPalette::readableOn(colors.buttonHighlightText(), { highlight, shades.light }, kReadable));
        palette.setColor(colorGroup, QPalette::ToolTipBase, base);
        palette.setColor(colorGroup, QPalette::ToolTipText, VyrPalette::readableOn(colors.text(), { base }, kReadable));
        // The lower limit of 3.0, against 3.5 elsewhere, lets hints stay fainter than entered
        // text.
        palette.setColor(colorGroup, QPalette::PlaceholderText, VyrPalette::readableOn(placeholder, { base }, 3.0));
    };
    // Active and Inactive get identical colours, so a window looks the same when it loses focus.
    group(QPalette::Active, enabled, enabledShades);
    group(QPalette::Inactive, enabled, enabledShades);
    group(QPalette::Disabled, disabled, disabledShades);
    return palette;
}
