/*
 * Provides the application-wide settings and carries out what some of them imply: switching the
 * palette, creating the save folders and changing the language. The constructor applies the colour
 * scheme, moves values from old keys to new ones and then settles the save folder, in that order.
 * Accessors written out here create their fact on first use and connect its change signal at most
 * once. Palette and language changes leave through process-wide hooks, with fallbacks while none
 * are installed. The early language lookup reads QSettings directly and needs no fact.
 */
#include "AppSettings.h"

#include "FactMetaData.h"
#include "VyrApplication.h"
#include "VyrMAVLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QtQml>


namespace {

// The two palette hooks are installed together by setPaletteThemeHooks; while they are empty,
// s_fallbackPaletteTheme stands in for the palette.
std::function<int()>        s_paletteGlobalTheme;
std::function<void(int)>    s_paletteSetGlobalTheme;
int                         s_fallbackPaletteTheme = 1;     // dark until a scheme is applied
std::function<void()>       s_languageChangeHandler;

// Language choices that are fully and partly translated, as QLocale::Language numbers.
const QList<int> kFullyTranslated   = { 0, 25, 31, 66, 12 };
// Together with the list above, this decides the order and suffix of the language choices. A
// language in neither list is offered as "Test only".
const QList<int> kPartlyTranslated  = { 42, 125 };

// Old "language" values were indexes into this table.
const int kOldLanguageTable[] = { 0, 20, 25, 30, 31, 36, 37, 42, 43, 48, 58, 59, 66, 85, 90, 91, 96, 111, 114, 125, 15 };

} // namespace

AppSettings::AppSettings(QObject* parent)
    : SettingsGroup(QString::fromLatin1(groupName), QString::fromLatin1(settingsGroupName), parent)
{
    qmlRegisterUncreatableType<AppSettings>("Tarvelin.SettingsManager", 1, 0, "AppSettings", QStringLiteral("Reference only"));

    // The font size's minimum is applied after its default of 0 ("none chosen yet"), which
    // lies below it on purpose: a reader that checks the default against the limits would
    // otherwise raise it to the minimum.
    if (FactMetaData* fontSize = _nameToMetaDataMap.value(QStringLiteral("appFontPointSize"))) {
        fontSize->setRawMin(QVariant::fromValue(6u));
    }

    // Colour scheme first, so the palette is right before anything is shown.
    indoorPalette();
    // Called by hand because the stored value raises no change signal; the slot would otherwise
    // wait for the first edit.
    _indoorPaletteChanged();

    // Done inside the constructor, so no user of the finished object can ask for a renamed setting
    // before its value has moved.
    _migrateOldKeys();

    // Save folder: on the first start it becomes the documents folder joined with the
    // application name.
    Fact* savePathFact = savePath();
    // A non-empty default counts as a chosen folder, so the documents folder is used only when
    // value and default are both empty.
    if (savePathFact->rawValue().toString().isEmpty() && savePathFact->rawDefaultValue().toString().isEmpty()) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        savePathFact->setRawValue(QDir(documents).filePath(QCoreApplication::applicationName()));
    }
    // Connected after the first-start value is set, so that assignment neither emits
    // savePathsChanged nor runs the folder check a second time.
    connect(savePathFact, &Fact::rawValueChanged, this, &AppSettings::savePathsChanged);
    connect(savePathFact, &Fact::rawValueChanged, this, &AppSettings::_checkSavePathDirectories);
    // Covers a path that was already stored, for which no change signal comes.
    _checkSavePathDirectories();
}

void AppSettings::_migrateOldKeys()
{
    QSettings settings;

    const QString firmwareTypeKey = QStringLiteral("offlineEditingFirmwareType");
    if (settings.contains(firmwareTypeKey)) {
        const int firmwareType = settings.value(firmwareTypeKey).toInt();
        // 12 and 3 are kept and anything else becomes 0, so a stored 4 turns into 0. The result
        // goes back under the old key, and the rename loop below then moves it.
        const int firmwareClass = (firmwareType == 12 || firmwareType == 3) ? firmwareType : 0;
        settings.setValue(firmwareTypeKey, firmwareClass);
    }
    const QString vehicleTypeKey = QStringLiteral("offlineEditingVehicleType");
    if (settings.contains(vehicleTypeKey)) {
        // The stored MAV_TYPE is reduced to its vehicle class while still under the old key, so
        // this too must come before the renames.
        settings.setValue(vehicleTypeKey, static_cast<int>(VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(settings.value(vehicleTypeKey).toInt()))));
    }

    static const char* const renames[][2] = {
        { "virtualJoystickCentralized",  "virtualJoystickAutoCenterThrottle" },
        { "offlineEditingFirmwareType",  "offlineEditingFirmwareClass" },
        { "offlineEditingVehicleType",   "offlineEditingVehicleClass" },
    };
    // A value under the old key overwrites one already under the new key. Removing the old key
    // makes the migration happen once: on later starts neither the conversions nor the renames
    // find anything to do.
    for (const auto& rename : renames) {
        const QString oldKey = QString::fromLatin1(rename[0]);
        if (settings.contains(oldKey)) {
            settings.setValue(QString::fromLatin1(rename[1]), settings.value(oldKey));
            settings.remove(oldKey);
        }
    }
}

// indoorPalette, savePath and qLocaleLanguage are absent from this list because their accessors
// are written out below.
DECLARE_SETTINGSFACT(AppSettings, offlineEditingFirmwareClass)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingVehicleClass)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingCruiseSpeed)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingHoverSpeed)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingAscentSpeed)
DECLARE_SETTINGSFACT(AppSettings, offlineEditingDescentSpeed)
DECLARE_SETTINGSFACT(AppSettings, batteryPercentRemainingAnnounce)
DECLARE_SETTINGSFACT(AppSettings, defaultMissionItemAltitude)
DECLARE_SETTINGSFACT(AppSettings, telemetrySave)
DECLARE_SETTINGSFACT(AppSettings, telemetrySaveNotArmed)
DECLARE_SETTINGSFACT(AppSettings, audioMuted)
DECLARE_SETTINGSFACT(AppSettings, checkInternet)
DECLARE_SETTINGSFACT(AppSettings, virtualJoystick)
DECLARE_SETTINGSFACT(AppSettings, virtualJoystickAutoCenterThrottle)
DECLARE_SETTINGSFACT(AppSettings, appFontPointSize)
DECLARE_SETTINGSFACT(AppSettings, showLargeCompass)
DECLARE_SETTINGSFACT(AppSettings, useChecklist)
DECLARE_SETTINGSFACT(AppSettings, enforceChecklist)
DECLARE_SETTINGSFACT(AppSettings, mapboxToken)
DECLARE_SETTINGSFACT(AppSettings, mapboxAccount)
DECLARE_SETTINGSFACT(AppSettings, mapboxStyle)
DECLARE_SETTINGSFACT(AppSettings, esriToken)
DECLARE_SETTINGSFACT(AppSettings, customURL)
DECLARE_SETTINGSFACT(AppSettings, vworldToken)
DECLARE_SETTINGSFACT(AppSettings, defaultFirmwareType)
DECLARE_SETTINGSFACT(AppSettings, gstDebugLevel)
DECLARE_SETTINGSFACT(AppSettings, followTarget)
DECLARE_SETTINGSFACT(AppSettings, enableTaisync)
DECLARE_SETTINGSFACT(AppSettings, enableTaisyncVideo)
DECLARE_SETTINGSFACT(AppSettings, enableMicrohard)
DECLARE_SETTINGSFACT(AppSettings, disableAllPersistence)
DECLARE_SETTINGSFACT(AppSettings, usePairing)
DECLARE_SETTINGSFACT(AppSettings, saveCsvTelemetry)
DECLARE_SETTINGSFACT(AppSettings, firstRunPromptIdsShown)
DECLARE_SETTINGSFACT(AppSettings, forwardMavlink)
DECLARE_SETTINGSFACT(AppSettings, forwardMavlinkHostName)
DECLARE_SETTINGSFACT(AppSettings, apmStartMavlinkStreams)
DECLARE_SETTINGSFACT(AppSettings, linzToken)

Fact* AppSettings::indoorPalette()
{
    if (!_indoorPaletteFact) {
        _indoorPaletteFact = _createSettingsFact(QStringLiteral("indoorPalette"));
        // Connected inside the creation branch, since a second connection would run the slot twice
        // per change.
        connect(_indoorPaletteFact, &Fact::rawValueChanged, this, &AppSettings::_indoorPaletteChanged);
    }
    return _indoorPaletteFact;
}

Fact* AppSettings::savePath()
{
    if (!_savePathFact) {
        _savePathFact = _createSettingsFact(QStringLiteral("savePath"));
    }
    return _savePathFact;
}

Fact* AppSettings::qLocaleLanguage()
{
    if (!_qLocaleLanguageFact) {
        _qLocaleLanguageFact = _createSettingsFact(QStringLiteral("qLocaleLanguage"));
        connect(_qLocaleLanguageFact, &Fact::rawValueChanged, this, &AppSettings::_qLocaleLanguageChanged);

        // Order the choices: fully translated, then partly translated, then the rest.
        FactMetaData* metaData = _qLocaleLanguageFact->metaData();
        // Reordering belongs to the one-time creation: running it again would append the suffixes
        // to names that already carry them.
        const QStringList strings = metaData->enumStrings();
        const QVariantList values = metaData->enumValues();
        QStringList fullStrings, partialStrings, testStrings;
        QVariantList fullValues, partialValues, testValues;
        // Names and values are parallel lists, matched by index; the shorter one sets the limit.
        for (int i = 0; i < strings.count() && i < values.count(); i++) {
            const int language = values[i].toInt();
            if (kFullyTranslated.contains(language)) {
                fullStrings.append(strings[i]);
                fullValues.append(values[i]);
            } else if (kPartlyTranslated.contains(language)) {
                partialStrings.append(strings[i] + tr(" (Partial)"));
                partialValues.append(values[i]);
            } else {
                testStrings.append(strings[i] + tr(" (Test only)"));
                testValues.append(values[i]);
            }
        }
        // Both lists are joined in the same group order, which keeps each name at the index of its
        // value.
        metaData->setEnumInfo(fullStrings + partialStrings + testStrings, fullValues + partialValues + testValues);
    }
    return _qLocaleLanguageFact;
}

QString AppSettings::_childSavePath(const char* directory)
{
    const QString path = savePath()->rawValue().toString();
    // Gives an empty string when no save folder is set or it does not exist. The subfolder itself
    // is not checked, so callers can receive a path that is not there yet.
    if (!path.isEmpty() && QDir(path).exists()) {
        return QDir(path).filePath(QString::fromLatin1(directory));
    }
    return QString();
}

QString AppSettings::missionSavePath()          { return _childSavePath(missionDirectory); }
QString AppSettings::parameterSavePath()        { return _childSavePath(parameterDirectory); }
QString AppSettings::telemetrySavePath()        { return _childSavePath(telemetryDirectory); }
QString AppSettings::logSavePath()              { return _childSavePath(logDirectory); }
QString AppSettings::videoSavePath()            { return _childSavePath(videoDirectory); }
QString AppSettings::photoSavePath()            { return _childSavePath(photoDirectory); }
QString AppSettings::crashSavePath()            { return _childSavePath(crashDirectory); }
QString AppSettings::componentDefXMLSavePath()  { return _childSavePath(componentDefXMLDirectory); }

void AppSettings::_checkSavePathDirectories()
{
    const QString path = savePath()->rawValue().toString();
    if (path.isEmpty()) {
        return;
    }
    QDir saveDir(path);
    if (!saveDir.exists()) {
        // mkpath creates missing parent folders as well. It can fail, which is why existence is
        // tested again before any subfolder is attempted.
        saveDir.mkpath(QStringLiteral("."));
    }
    if (saveDir.exists()) {
        for (const char* directory : { parameterDirectory, telemetryDirectory, missionDirectory, logDirectory,
                                       videoDirectory, photoDirectory, crashDirectory, componentDefXMLDirectory }) {
            // For a folder that already exists mkdir just returns false, so repeating this on each
            // path change does no harm.
            saveDir.mkdir(QString::fromLatin1(directory));
        }
        // Has to follow the loop, because mkdir does not create the parent folder.
        QDir(saveDir.filePath(QString::fromLatin1(componentDefXMLDirectory))).mkdir(QStringLiteral("tmp"));
    }
}

void AppSettings::_indoorPaletteChanged()
{
    const int theme = indoorPalette()->rawValue().toBool() ? 1 : 0;
    // Skips the setter when the theme already matches. With no hooks and the initial fallback of
    // 1, switching indoorPalette off gives 0, which differs and is stored as the new fallback.
    if (theme != paletteGlobalTheme()) {
        if (s_paletteSetGlobalTheme) {
            s_paletteSetGlobalTheme(theme);
        } else {
            s_fallbackPaletteTheme = theme;
        }
    }
}

void AppSettings::_qLocaleLanguageChanged()
{
    // An installed handler replaces the application's own setLanguage; with neither a handler nor
    // an application object, nothing happens.
    if (s_languageChangeHandler) {
        s_languageChangeHandler();
    } else if (VyrApplication* app = VyrApplication::instance()) {
        app->setLanguage();
    }
}

void AppSettings::setPaletteThemeHooks(std::function<int()> globalTheme, std::function<void(int)> setGlobalThemeAndSignal)
{
    // Installing the hooks does not pass on a theme already applied. To receive the one the
    // constructor sets, they must be in place before an AppSettings is created.
    s_paletteGlobalTheme = std::move(globalTheme);
    s_paletteSetGlobalTheme = std::move(setGlobalThemeAndSignal);
}

int AppSettings::paletteGlobalTheme()
{
    return s_paletteGlobalTheme ? s_paletteGlobalTheme() : s_fallbackPaletteTheme;
}

void AppSettings::setLanguageChangeHandler(std::function<void()> handler)
{
    s_languageChangeHandler = std::move(handler);
}

QList<int> AppSettings::firstRunPromptsIdsVariantToList(const QVariant& firstRunPromptIds)
{
    QList<int> ids;
    // Empty parts are skipped, so "1,,3" gives 1 and 3, and an unset value gives an empty list.
    const QStringList parts = firstRunPromptIds.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        ids.append(part.toInt());
    }
    return ids;
}

void AppSettings::firstRunPromptIdsMarkIdAsShown(int id)
{
    QList<int> ids = firstRunPromptsIdsVariantToList(firstRunPromptIdsShown()->rawValue());
    // Keeps ids unique and avoids rewriting the setting for a prompt already marked. Otherwise
    // "1,3" with id 5 is stored as "1,3,5".
    if (ids.contains(id)) {
        return;
    }
    ids.append(id);
    QStringList parts;
    for (int shownId : ids) {
        parts.append(QString::number(shownId));
    }
    firstRunPromptIdsShown()->setRawValue(parts.join(QLatin1Char(',')));
}

QLocale::Language AppSettings::_qLocaleLanguageEarlyAccess()
{
    // Works on the stored keys alone, so the language can be read before any settings fact exists.
    // An old table index is first converted to a language number.
    QSettings settings;
    const QString oldKey = QStringLiteral("language");
    const QString newKey = QStringLiteral("qLocaleLanguage");
    // childKeys() is case-sensitive, unlike contains() on some platforms.
    if (settings.childKeys().contains(oldKey)) {
        bool ok = false;
        const int index = settings.value(oldKey).toInt(&ok);
        const int count = int(sizeof(kOldLanguageTable) / sizeof(kOldLanguageTable[0]));
        // An index outside the table has no language to migrate to; it is left alone.
        if (ok && index >= 0 && index < count) {
            // Index 2, for example, becomes 25, replacing any value under the new key. The table
            // has 21 entries, so 20 is the last index accepted.
            settings.setValue(newKey, kOldLanguageTable[index]);
            settings.remove(oldKey);
        }
    }
    // With nothing stored this gives 0, which is QLocale::AnyLanguage.
    return static_cast<QLocale::Language>(settings.value(newKey, 0).toInt());
}
