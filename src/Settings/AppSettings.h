#pragma once

#include "SettingsGroup.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <functional>

/// The application-wide settings group "App". Its QSettings group is empty, so its settings
/// are top-level keys of the store. It also owns the save folder and its sub-folders, the
/// file extensions, the migration of old keys, the first-run prompt list, the order of the
/// language choices and the hand-over of the colour scheme to the palette.
class AppSettings : public SettingsGroup
{
    Q_OBJECT

public:
    explicit AppSettings(QObject* parent = nullptr);

    static constexpr const char* groupName         = "App";
    static constexpr const char* settingsGroupName = "";

    DEFINE_SETTINGFACT(offlineEditingFirmwareClass)
    DEFINE_SETTINGFACT(offlineEditingVehicleClass)
    DEFINE_SETTINGFACT(offlineEditingCruiseSpeed)
    DEFINE_SETTINGFACT(offlineEditingHoverSpeed)
    DEFINE_SETTINGFACT(offlineEditingAscentSpeed)
    DEFINE_SETTINGFACT(offlineEditingDescentSpeed)
    DEFINE_SETTINGFACT(batteryPercentRemainingAnnounce)
    DEFINE_SETTINGFACT(defaultMissionItemAltitude)
    DEFINE_SETTINGFACT(telemetrySave)
    DEFINE_SETTINGFACT(telemetrySaveNotArmed)
    DEFINE_SETTINGFACT(audioMuted)
    DEFINE_SETTINGFACT(checkInternet)
    DEFINE_SETTINGFACT(virtualJoystick)
    DEFINE_SETTINGFACT(virtualJoystickAutoCenterThrottle)
    DEFINE_SETTINGFACT(appFontPointSize)
    DEFINE_SETTINGFACT(indoorPalette)
    DEFINE_SETTINGFACT(showLargeCompass)
    DEFINE_SETTINGFACT(savePath)
    DEFINE_SETTINGFACT(useChecklist)
    DEFINE_SETTINGFACT(enforceChecklist)
    DEFINE_SETTINGFACT(mapboxToken)
    DEFINE_SETTINGFACT(mapboxAccount)
    DEFINE_SETTINGFACT(mapboxStyle)
    DEFINE_SETTINGFACT(esriToken)
    DEFINE_SETTINGFACT(customURL)
    DEFINE_SETTINGFACT(vworldToken)
    DEFINE_SETTINGFACT(defaultFirmwareType)
    DEFINE_SETTINGFACT(gstDebugLevel)
    DEFINE_SETTINGFACT(followTarget)
    DEFINE_SETTINGFACT(enableTaisync)
    DEFINE_SETTINGFACT(enableTaisyncVideo)
    DEFINE_SETTINGFACT(enableMicrohard)
    DEFINE_SETTINGFACT(qLocaleLanguage)
    DEFINE_SETTINGFACT(disableAllPersistence)
    DEFINE_SETTINGFACT(usePairing)
    DEFINE_SETTINGFACT(saveCsvTelemetry)
    DEFINE_SETTINGFACT(firstRunPromptIdsShown)
    DEFINE_SETTINGFACT(forwardMavlink)
    DEFINE_SETTINGFACT(forwardMavlinkHostName)
    DEFINE_SETTINGFACT(apmStartMavlinkStreams)

    Q_PROPERTY(QString missionSavePath      READ missionSavePath    NOTIFY savePathsChanged)
    Q_PROPERTY(QString parameterSavePath    READ parameterSavePath  NOTIFY savePathsChanged)
    Q_PROPERTY(QString telemetrySavePath    READ telemetrySavePath  NOTIFY savePathsChanged)
    Q_PROPERTY(QString logSavePath          READ logSavePath        NOTIFY savePathsChanged)
    Q_PROPERTY(QString videoSavePath        READ videoSavePath      NOTIFY savePathsChanged)
    Q_PROPERTY(QString photoSavePath        READ photoSavePath      NOTIFY savePathsChanged)
    Q_PROPERTY(QString crashSavePath        READ crashSavePath      NOTIFY savePathsChanged)

    Q_PROPERTY(QString planFileExtension        READ _planFileExtension         CONSTANT)
    Q_PROPERTY(QString missionFileExtension     READ _missionFileExtension      CONSTANT)
    Q_PROPERTY(QString waypointsFileExtension   READ _waypointsFileExtension    CONSTANT)
    Q_PROPERTY(QString parameterFileExtension   READ _parameterFileExtension    CONSTANT)
    Q_PROPERTY(QString telemetryFileExtension   READ _telemetryFileExtension    CONSTANT)
    Q_PROPERTY(QString kmlFileExtension         READ _kmlFileExtension          CONSTANT)
    Q_PROPERTY(QString shpFileExtension         READ _shpFileExtension          CONSTANT)
    Q_PROPERTY(QString logFileExtension         READ _logFileExtension          CONSTANT)

    /// API key of the LINZ map provider's tile addresses.
    DEFINE_SETTINGFACT(linzToken)

    QString missionSavePath();
    QString parameterSavePath();
    QString telemetrySavePath();
    QString logSavePath();
    QString videoSavePath();
    QString photoSavePath();
    QString crashSavePath();
    QString componentDefXMLSavePath();

    Q_INVOKABLE void firstRunPromptIdsMarkIdAsShown(int id);

    /// The prompt ids stored in a firstRunPromptIdsShown value, in stored order.
    static QList<int> firstRunPromptsIdsVariantToList(const QVariant& firstRunPromptIds);
    /// The stored language, usable before the settings manager exists.
    static QLocale::Language _qLocaleLanguageEarlyAccess();

    /// Hand-over of the colour scheme to the palette: the palette's global theme (0 light,
    /// 1 dark) and the operation that stores a new global theme and tells every palette.
    /// Until the palette installs its own, a process-wide value stands in for the theme.
    static void setPaletteThemeHooks(std::function<int()> globalTheme, std::function<void(int theme)> setGlobalThemeAndSignal);
    static int paletteGlobalTheme();
    /// Replaces the application's language set-up, which runs when the language setting
    /// changes (tests; null returns to the application's).
    static void setLanguageChangeHandler(std::function<void()> handler);

    static constexpr const char* parameterFileExtension   = "params";
    static constexpr const char* planFileExtension        = "plan";
    static constexpr const char* missionFileExtension     = "mission";
    static constexpr const char* waypointsFileExtension   = "waypoints";
    static constexpr const char* telemetryFileExtension   = "tlog";
    static constexpr const char* kmlFileExtension         = "kml";
    static constexpr const char* shpFileExtension         = "shp";
    static constexpr const char* logFileExtension         = "ulg";

    static constexpr const char* parameterDirectory       = "Parameters";
    static constexpr const char* telemetryDirectory       = "Telemetry";
    static constexpr const char* missionDirectory         = "Missions";
    static constexpr const char* logDirectory             = "Logs";
    static constexpr const char* videoDirectory           = "Video";
    static constexpr const char* photoDirectory           = "Photo";
    static constexpr const char* crashDirectory           = "CrashLogs";
    static constexpr const char* componentDefXMLDirectory = "ComponentDefXMLs";

signals:
    void savePathsChanged();

public slots:
    void _indoorPaletteChanged();
    void _checkSavePathDirectories();
    void _qLocaleLanguageChanged();

private:
    QString _childSavePath(const char* directory);
    void _migrateOldKeys();

    QString _planFileExtension() const      { return QString::fromLatin1(planFileExtension); }
    QString _missionFileExtension() const   { return QString::fromLatin1(missionFileExtension); }
    QString _waypointsFileExtension() const { return QString::fromLatin1(waypointsFileExtension); }
    QString _parameterFileExtension() const { return QString::fromLatin1(parameterFileExtension); }
    QString _telemetryFileExtension() const { return QString::fromLatin1(telemetryFileExtension); }
    QString _kmlFileExtension() const       { return QString::fromLatin1(kmlFileExtension); }
    QString _shpFileExtension() const       { return QString::fromLatin1(shpFileExtension); }
    QString _logFileExtension() const       { return QString::fromLatin1(logFileExtension); }
};
