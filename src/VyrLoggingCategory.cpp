/*
 * Keeps the list of logging category names and turns it into Qt filter rules. Static objects made
 * by the macros register names before main() runs. Switches are stored in QSettings, and
 * setFilterRulesFromSettings() later reads them back, has buildFilterRules() compose the text and
 * installs it. Changing a switch only stores it; the rules change at the next
 * setFilterRulesFromSettings().
 */
#include "VyrLoggingCategory.h"

#include <QSettings>

#include "SettingsStoreCheck.h"

VYR_LOGGING_CATEGORY(FirmwareUpgradeLog,        "FirmwareUpgradeLog")
VYR_LOGGING_CATEGORY(FirmwareUpgradeVerboseLog, "FirmwareUpgradeVerboseLog")
VYR_LOGGING_CATEGORY(MissionCommandsLog,        "MissionCommandsLog")
VYR_LOGGING_CATEGORY(ParameterManagerLog,       "ParameterManagerLog")
VYR_LOGGING_CATEGORY(GeotaggingLog,             "GeotaggingLog")
VYR_LOGGING_CATEGORY(RTKGPSLog,                 "RTKGPSLog")
VYR_LOGGING_CATEGORY(ADSBVehicleManagerLog,     "ADSBVehicleManagerLog")
VYR_LOGGING_CATEGORY(LocalizationLog,           "LocalizationLog")

// Names whose categories are made elsewhere on first use, and the video switch.
VYR_LOGGING_CATEGORY_NAME(MissionItemLog,             "MissionItemLog");
VYR_LOGGING_CATEGORY_NAME(GuidedActionsControllerLog, "GuidedActionsControllerLog");
// Has no category object here: buildFilterRules() expands this name into the video categories.
VYR_LOGGING_CATEGORY_NAME(VideoAllLog,                "VideoAllLog");

VyrLoggingCategoryRegister* VyrLoggingCategoryRegister::instance()
{
    // First called during static initialisation, before any thread exists.
    static VyrLoggingCategoryRegister* const _instance = new VyrLoggingCategoryRegister();
    // Created on first call, so registration works whichever source file is initialised first. The
    // object is never deleted and stays valid during static destruction.
    return _instance;
}

void VyrLoggingCategoryRegister::registerCategory(const char* category)
{
    // A category made on first use in one file may also be named by the file that declares its
    // accessor: both are the same category to Qt, and the logging page lists it once.
    const QString name = QString::fromUtf8(category);
    if (!_registeredCategories.contains(name)) {
        _registeredCategories << name;
    }
}

QStringList VyrLoggingCategoryRegister::registeredCategories()
{
    // This also changes the order in which setFilterRulesFromSettings() later lists the enabled
    // names.
    _registeredCategories.sort(Qt::CaseSensitive);
    return _registeredCategories;
}

void VyrLoggingCategoryRegister::setCategoryLoggingOn(const QString& category, bool enable)
{
    QSettings settings;
    settings.beginGroup(filterRulesListKey);
    settings.setValue(category, enable);
    SettingsStoreCheck::sync(settings);
}

bool VyrLoggingCategoryRegister::categoryLoggingOn(const QString& category)
{
    QSettings settings;
    settings.beginGroup(filterRulesListKey);
    return settings.value(category, false).toBool();
}

// In Qt a later matching rule overrides an earlier one, so the order matters: everything off
// first, then the exceptions. With "GeotaggingLog" enabled, "*Log.debug=false" is followed by
// "GeotaggingLog.debug=true", and only that category gains debug output.
QString VyrLoggingCategoryRegister::buildFilterRules(const QStringList& enabledCategories,
                                                     const QString& commandLineLoggingOptions)
{
    QString rules = QStringLiteral("*Log.debug=false\n");
    const QString ruleFormat = QStringLiteral("%1.debug=true\n");
    bool videoAll = false;

    for (const QString& category : enabledCategories) {
        rules += ruleFormat.arg(category);
        if (category == QLatin1String(videoAllLogName)) {
            videoAll = true;
        }
    }

    if (!commandLineLoggingOptions.isEmpty()) {
        const QStringList parts = commandLineLoggingOptions.split(QLatin1Char(','));
        // "full" counts only as the first entry. Its wildcard already covers the video categories,
        // whose names end in "Log"; further entries serve names that do not.
        if (parts.first() == QLatin1String("full")) {
            rules += QStringLiteral("*Log.debug=true\n");
            for (int i = 1; i < parts.count(); i++) {
                rules += ruleFormat.arg(parts[i]);
            }
        } else {
            for (const QString& part : parts) {
                rules += ruleFormat.arg(part);
                if (part == QLatin1String(videoAllLogName)) {
                    videoAll = true;
                }
            }
        }
    }

    if (videoAll) {
        rules += ruleFormat.arg(QStringLiteral("VideoManagerLog"));
        rules += ruleFormat.arg(QStringLiteral("VideoReceiverLog"));
        rules += ruleFormat.arg(QStringLiteral("GStreamerLog"));
    }

    // GStreamer's own debug output is routed into this category and is always wanted.
    rules += ruleFormat.arg(QStringLiteral("GStreamerAPILog"));
    // Names no message type, so it silences every level of this category.
    rules += QStringLiteral("qt.qml.connections=false");
    return rules;
}

void VyrLoggingCategoryRegister::setFilterRulesFromSettings(const QString& commandLineLoggingOptions)
{
    if (!commandLineLoggingOptions.isEmpty()) {
        _commandLineLoggingOptions = commandLineLoggingOptions;
    }

    QStringList enabled;
    QSettings settings;
    settings.beginGroup(filterRulesListKey);
    // Only registered names are looked up; a stored switch for an unknown name has no effect.
    for (const QString& category : qAsConst(_registeredCategories)) {
        if (settings.value(category, false).toBool()) {
            enabled << category;
        }
    }

    const QString rules = buildFilterRules(enabled, _commandLineLoggingOptions);
    qDebug() << "Filter rules" << rules;
    // Replaces the rules set by an earlier call, so the text must be complete each time.
    QLoggingCategory::setFilterRules(rules);
}
