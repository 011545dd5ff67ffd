/*
 * Builds the application object in phases and serves as the meeting point between back-end objects
 * and the QML window. The constructor fixes where settings are stored, applies the reset rules,
 * loads translations and then creates the toolbox. _initCommon prepares QML types and fonts, and
 * _initUserInterface creates the engine, since nearly everything later finds the window through
 * _rootObject. User notices funnel into showAppMessage, which holds them back until a root object
 * exists. The remaining parts copy GPS state into facts, save telemetry logs and keep the set of
 * signals that compressEvent consults.
 */
#include "VyrApplication.h"


#include "AppSettings.h"
#include "CmdLineOptParser.h"
#include "Fact.h"
#include "GPSManager.h"
#include "GPSRTKFactGroup.h"
#include "GStreamer.h"
#include "JoystickManager.h"
#include "LinkConfiguration.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "MainWindowState.h"
#include "ParameterManager.h"
#include "ScreenToolsController.h"
#include "SettingsManager.h"
#include "UASMessageHandler.h"
#include "VideoManager.h"
#include "VyrCorePlugin.h"
#include "VyrImageProvider.h"
#include "VyrLoggingCategory.h"
#include "VyrMapEngine.h"
#include "VyrOptions.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

#include <atomic>

#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QNetworkProxyFactory>

#include <csignal>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRunnable>
#include <QSettings>

#include <iterator>

// Zero means the start time was not taken; _initUserInterface then leaves out its start-up timing
// message.
qint64 bootTimeMsecs = 0;

namespace {
// Atomic, so the flag can be read in one thread while another sets it, without a lock.
std::atomic<bool> runningUnitTestsFlag{false};
}

bool VyrApplication::runningUnitTests()
{
    return runningUnitTestsFlag.load();
}

void VyrApplication::setRunningUnitTests(bool running)
{
    runningUnitTestsFlag.store(running);
}

// Set at the top of the constructor and reset in the destructor, so instance() returns null
// outside that span.
VyrApplication* VyrApplication::_app = nullptr;

namespace {

/// Runs the video manager's set-up on the scene-graph render thread.
class FinishVideoInitialization : public QRunnable
{
public:
    explicit FinishVideoInitialization(VideoManager* manager) : _videoManager(manager) {}
    void run() override { _videoManager->_initVideo(); }

private:
    // Borrowed from the toolbox; the job never deletes it, so the manager has to outlive the job.
    VideoManager* _videoManager;
};

constexpr int _missingParamsDelayMsecs = 1000;
constexpr int _delayedMessageRetryMsecs = 200;
constexpr int _rebootMessageThrottleMsecs = 120000;

// Derives the folder from the path of the current settings file. The result is therefore right
// only after the constructor has set the names, the INI format and any custom path, and the cached
// metadata files follow the settings when settingsFolder is given.
QString _settingsFolder()
{
    return QFileInfo(QSettings().fileName()).dir().absolutePath();
}

}

VyrApplication::VyrApplication(int& argc, char* argv[], const QString& settingsFolder)
    : QApplication(argc, argv)
{
    // Done before anything else is built, so code reached from the rest of the constructor can
    // already use instance().
    _app = this;

    // Under a file size limit (ulimit -f) a write past it would end the program at once with
    // SIGXFSZ, the flight's telemetry log unsaved and nothing said. Ignored, the write fails
    // instead, and the writer reports it and keeps what was written.
    std::signal(SIGXFSZ, SIG_IGN);

    QNetworkProxyFactory::setUseSystemConfiguration(true);

    // Command line; Qt's own options have already been taken out of argv.
    bool clearSettingsOption = false;
    bool clearCacheOption = false;
    bool loggingOption = false;
    QString loggingOptions;
    // Each row ties an option to the flag it sets and, for --logging, to the string that receives
    // its value. Clear and logging options matter only during construction and are locals; the
    // other two go to members because accessors expose them later.
    CmdLineOpt_t rgCmdLineOptions[] = {
        { "--clear-settings", &clearSettingsOption, nullptr },
        { "--clear-cache",    &clearCacheOption,    nullptr },
        { "--logging",        &loggingOption,       &loggingOptions },
        { "--fake-mobile",    &_fakeMobile,         nullptr },
        { "--log-output",     &_logOutput,          nullptr },
    };
    parseCommandLineOptions(argc, argv, rgCmdLineOptions, std::size(rgCmdLineOptions));

    // Single shot with a stored interval: noteMissingParameter only has to call start(), which
    // also restarts a countdown already running.
    _missingParamsDelayedDisplayTimer.setSingleShot(true);
    _missingParamsDelayedDisplayTimer.setInterval(_missingParamsDelayMsecs);
    connect(&_missingParamsDelayedDisplayTimer, &QTimer::timeout, this, &VyrApplication::_missingParamsDisplay);

    // QSettings builds its file name from the organization and application names, so these must be
    // set before the first QSettings object below. Changing either one moves the store, and
    // existing settings would no longer be found.
    setApplicationName(QStringLiteral("%1 Daily").arg(QStringLiteral("Ostrevane")));
    setOrganizationName(QStringLiteral("Brenvaldt"));
    setOrganizationDomain(QStringLiteral("org.brenvaldt"));
    setApplicationVersion(QStringLiteral(OSTREVANE_VERSION));

    // From here on every QSettings() reads and writes the one INI file of the user's scope.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    if (!settingsFolder.isEmpty()) {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder);
    }

    {
        QSettings settings;
        qDebug() << "Settings location" << settings.fileName() << "Is writable?:" << settings.isWritable();
    }

    // Must come after the format and path are set, or the wrong store would be reset, and before
    // the settings reads below, or they would see values about to be cleared. The result is kept
    // because the user can be told only once the window exists.
    _settingsUpgraded = applySettingsResetRules(clearSettingsOption, clearCacheOption);

    VyrLoggingCategoryRegister::instance()->setFilterRulesFromSettings(loggingOptions);

    {
        QSettings settings;
        GStreamer::initialize(argc, argv, settings.value(QStringLiteral("gstDebugLevel"), 0).toInt());
    }

    // Installed before the toolbox is built, so texts translated during its construction already
    // come out in the chosen language. No QML engine exists yet, so this first call skips the
    // retranslation step.
    setLanguage();

    // The pointer is stored before setChildToolboxes runs, so toolbox() is already valid for code
    // called during that second step.
    _toolbox = new VyrToolbox(this);
    _toolbox->setChildToolboxes();

    // Created after the toolbox so that, as a later child of the application, it is deleted
    // after it.
    _gpsRtkFactGroup = new GPSRTKFactGroup(this);

    // The GPS manager can be null; the facts then exist but receive no updates.
    if (GPSManager* gpsManager = _toolbox->gpsManager()) {
        connect(gpsManager, &GPSManager::onConnect, this, &VyrApplication::_onGPSConnect);
        connect(gpsManager, &GPSManager::onDisconnect, this, &VyrApplication::_onGPSDisconnect);
        connect(gpsManager, &GPSManager::surveyInStatus, this, &VyrApplication::_gpsSurveyInStatus);
        connect(gpsManager, &GPSManager::satelliteUpdate, this, &VyrApplication::_gpsNumSatellites);
    }
}

void VyrApplication::_onGPSConnect()
{
    _gpsRtkFactGroup->connected()->setRawValue(true);
}

void VyrApplication::_onGPSDisconnect()
{
    _gpsRtkFactGroup->connected()->setRawValue(false);
}

void VyrApplication::_gpsSurveyInStatus(float duration, float accuracyMM, double latitude, double longitude,
                                        float altitude, bool valid, bool active)
{
    _gpsRtkFactGroup->currentDuration()->setRawValue(duration);
    // The accuracy arrives in millimetres and the fact takes metres: 1500 becomes 1.5. The other
    // values are passed on unscaled.
    _gpsRtkFactGroup->currentAccuracy()->setRawValue(accuracyMM / 1000.0);
    _gpsRtkFactGroup->currentLatitude()->setRawValue(latitude);
    _gpsRtkFactGroup->currentLongitude()->setRawValue(longitude);
    _gpsRtkFactGroup->currentAltitude()->setRawValue(altitude);
    _gpsRtkFactGroup->valid()->setRawValue(valid);
    _gpsRtkFactGroup->active()->setRawValue(active);
}

void VyrApplication::_gpsNumSatellites(int numSatellites)
{
    _gpsRtkFactGroup->numSatellites()->setRawValue(numSatellites);
}

VyrApplication::~VyrApplication()
{
    // The handler installed by _initCommon captures this object, so it has to go before the object
    // does. The toolbox, a child, is deleted later by the QObject destructor; during that time
    // instance() already returns null and this class's own members are gone.
    Fact::setRebootMessageHandler(nullptr);
    _app = nullptr;
}

// A stored version of 8 against the current 9 clears the store and returns true. A store without a
// version key is treated as new: nothing is cleared and the result is false. A requested clear
// also returns false, as the user needs no notice of it.
bool VyrApplication::applySettingsResetRules(bool clearSettings, bool clearCache)
{
    bool settingsUpgraded = false;
    QSettings settings;

    if (clearSettings || settings.contains(QString::fromLatin1(deleteAllSettingsKey))) {
        // This also removes the delete-on-next-boot key, so a requested reset happens once and not
        // at every start.
        settings.clear();
        QDir paramDir(ParameterManager::parameterCacheDir());
        paramDir.removeRecursively();
        // The folder is created again at once, so the parameter cache starts out empty but
        // present.
        paramDir.mkpath(paramDir.absolutePath());
    } else if (settings.contains(QString::fromLatin1(settingsVersionKey))) {
        // A value that is not a number reads as 0 and so counts as a different version.
        if (settings.value(QString::fromLatin1(settingsVersionKey)).toInt() != settingsVersion) {
            settings.clear();
            settingsUpgraded = true;
        }
    }
    // Written on every path, after any clear(), so the next start finds a matching version and
    // leaves the settings alone.
    settings.setValue(QString::fromLatin1(settingsVersionKey), settingsVersion);
    settings.sync();

    if (clearCache) {
        QDir dir(ParameterManager::parameterCacheDir());
        dir.removeRecursively();
        QFile::remove(cachedAirframeMetaDataFile());
        QFile::remove(cachedParameterMetaDataFile());
    }

    return settingsUpgraded;
}

QString VyrApplication::cachedParameterMetaDataFile()
{
    return QDir(_settingsFolder()).filePath(QStringLiteral("ParameterFactMetaData.xml"));
}

QString VyrApplication::cachedAirframeMetaDataFile()
{
    return QDir(_settingsFolder()).filePath(QStringLiteral("PX4AirframeFactMetaData.xml"));
}

// Returns null while the toolbox or its settings manager does not exist yet; the save path getters
// turn that into an empty string.
AppSettings* VyrApplication::_appSettings() const
{
    if (_toolbox && _toolbox->settingsManager()) {
        return _toolbox->settingsManager()->appSettings();
    }
    return nullptr;
}

QString VyrApplication::telemetrySavePath() const
{
    AppSettings* appSettings = _appSettings();
    return appSettings ? appSettings->telemetrySavePath() : QString();
}

QString VyrApplication::crashSavePath() const
{
    AppSettings* appSettings = _appSettings();
    return appSettings ? appSettings->crashSavePath() : QString();
}

void VyrApplication::setLanguage()
{
    // Starts again from the system locale on each call, so going back from a chosen language to
    // the system default works.
    _locale = QLocale::system();
    const QStringList uiLanguages = _locale.uiLanguages();
    qDebug() << "System reported locale:" << _locale << "; Name" << _locale.name()
             << "; Preffered (used in maps): " << (uiLanguages.isEmpty() ? QStringLiteral("None") : uiLanguages.first());

    // Runs before the settings groups exist (and again when the language setting changes).
    const QLocale::Language possibleLanguage = AppSettings::_qLocaleLanguageEarlyAccess();
    // AnyLanguage stands for no explicit choice and leaves the system locale in place.
    if (possibleLanguage != QLocale::AnyLanguage) {
        _locale = QLocale(possibleLanguage);
    }

    if (_locale == QLocale(QLocale::Korean)) {
        qCDebug(LocalizationLog) << "Loading Korean fonts" << _locale.name();
        if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/NanumGothic-Regular")) < 0) {
            qWarning() << "Could not load /fonts/NanumGothic-Regular font";
        }
        if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/NanumGothic-Bold")) < 0) {
            qWarning() << "Could not load /fonts/NanumGothic-Bold font";
        }
    }

    qCDebug(LocalizationLog) << "Loading localizations for" << _locale.name();
    // On a repeated call the translators still hold the previous language. They are taken out
    // first, so a catalogue that fails to load below does not leave the old one installed.
    // Removing one that was never installed does nothing.
    removeTranslator(&_vyrTranslatorQtLibs);
    removeTranslator(&_vyrTranslatorSourceCode);
    removeTranslator(&_jsonTranslator);

    // The source texts serve as the en_US texts, so that locale needs no catalogue. For others the
    // three catalogues are independent: one that is missing only logs a warning and the rest are
    // still installed.
    if (_locale.name() != QLatin1String("en_US")) {
        QLocale::setDefault(_locale);
        if (_vyrTranslatorQtLibs.load(QStringLiteral("qt_") + _locale.name(),
                                      QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
            installTranslator(&_vyrTranslatorQtLibs);
        } else {
            qWarning() << "Qt lib localization for" << _locale.name() << "is not present";
        }
        if (_vyrTranslatorSourceCode.load(_locale, QStringLiteral("vyr_source_"), QString(), QStringLiteral(":/i18n"))) {
            installTranslator(&_vyrTranslatorSourceCode);
        } else {
            qWarning() << "Error loading source localization for" << _locale.name();
        }
        if (_jsonTranslator.load(_locale, QStringLiteral("vyr_json_"), QString(), QStringLiteral(":/i18n"))) {
            installTranslator(&_jsonTranslator);
        } else {
            qWarning() << "Error loading json localization for" << _locale.name();
        }
    }

    // Bindings that use translated strings are evaluated again. This must follow the installation
    // of the new translators, or they would pick up the old texts.
    if (_qmlAppEngine) {
        _qmlAppEngine->retranslate();
    }

    // Sent last, so receivers find the translators and the QML texts already switched.
    emit languageChanged(_locale);
}

void VyrApplication::_initCommon()
{
    QSettings settings;
    Q_UNUSED(settings)

    vyrRegisterQmlTypes(this, _toolbox);

    // Facts whose change needs a vehicle reboot or an application restart tell the user here.
    Fact::setRebootMessageHandler([this](const QString& message) { showRebootAppMessage(message); });

    // addApplicationFont returns -1 on failure. A missing font is only logged, and start-up goes
    // on with whatever the font system substitutes.
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/opensans")) < 0) {
        qWarning() << "Could not load /fonts/opensans font";
    }
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/opensans-demibold")) < 0) {
        qWarning() << "Could not load /fonts/opensans-demibold font";
    }
    // Every control of the interface inherits the application font: make it the interface's own.
    QFont font = QApplication::font();
    // Only the family is replaced in a copy of the current font; size and weight stay. The bundled
    // fonts are added first, so that a family they supply can be found.
    font.setFamily(ScreenToolsController::interfaceFontFamily());
    QApplication::setFont(font);
}

bool VyrApplication::_initUserInterface()
{
    VyrCorePlugin* corePlugin = _toolbox->corePlugin();
    // The engine is stored before the window is loaded because _rootObject, and through it
    // mainRootWindow and showAppMessage, look it up in this member.
    _qmlAppEngine = corePlugin->makeQmlEngine(this);
    corePlugin->loadRootWindow(_qmlAppEngine);

    // The engine takes the image provider over and deletes it before the toolbox goes.
    _qmlAppEngine->addImageProvider(QStringLiteral("VyrImages"), _toolbox->imageProvider());

    // Null when loading produced no root object or one that is not a window. Position saving,
    // video set-up and the timing message are then skipped, while the rest of the start-up
    // continues.
    if (QQuickWindow* rootWindow = mainRootWindow()) {
        if (corePlugin->options()->enableSaveMainWindowPosition()) {
            MainWindowState::follow(rootWindow);
        }
        // The window takes ownership of the job. Queued for the stage before synchronizing, it
        // runs when the scene graph next renders a frame, not during this call.
        rootWindow->scheduleRenderJob(new FinishVideoInitialization(_toolbox->videoManager()),
                                      QQuickWindow::BeforeSynchronizingStage);
        if (bootTimeMsecs) {
            qInfo() << "Root window ready" << QDateTime::currentMSecsSinceEpoch() - bootTimeMsecs << "ms after start";
        }
    }

    _toolbox->uasMessageHandler()->enableCriticalMessageForwarding();

    // Connected right before the signal is emitted; emitted any earlier, the check would reach
    // nobody.
    connect(this, &VyrApplication::checkForLostLogFiles, _toolbox->mavlinkProtocol(), &MAVLinkProtocol::checkForLostLogFiles);
    emit checkForLostLogFiles();

    LinkManager* linkManager = _toolbox->linkManager();
    // The list has to be loaded before the auto-connect loop further down, which walks these
    // configurations.
    linkManager->loadLinkConfigurationList();

    _toolbox->joystickManager()->init();

    if (_settingsUpgraded) {
        showAppMessage(tr("The format for %1 saved settings has been modified. "
                          "Your saved settings have been reset to defaults.").arg(applicationName()));
    }

    // Links marked for auto-connect, in list order.
    for (SharedLinkConfigurationPtr config : linkManager->configurations()) {
        // Null entries are skipped. The loop variable is its own shared pointer, so the
        // configuration stays alive while its link is being created.
        if (config && config->isAutoConnect()) {
            linkManager->createConnectedLink(config);
        }
    }

    if (VyrMapEngine::instance()->wasCacheReset()) {
        showAppMessage(tr("The Offline Map Cache database has been upgraded. "
                          "Your old map cache sets have been reset."));
    }

    QSettings().sync();
    return true;
}

// Returns null before the engine is created and also when the QML failed to load, so each caller
// has to handle a missing root.
QObject* VyrApplication::_rootObject() const
{
    if (_qmlAppEngine && !_qmlAppEngine->rootObjects().isEmpty()) {
        return _qmlAppEngine->rootObjects().first();
    }
    return nullptr;
}

QQuickWindow* VyrApplication::mainRootWindow()
{
    // Looked up on first use and then cached. If the window is deleted the QPointer becomes null,
    // and the next call searches again instead of returning a dangling pointer.
    if (!_mainRootWindow) {
        _mainRootWindow = qobject_cast<QQuickWindow*>(_rootObject());
    }
    return _mainRootWindow;
}

// Quitting can take two rounds. The first Quit event finds _forceClose false, asks the window to
// close and is swallowed, so the event loop keeps running. Once the window has set _forceClose, a
// later Quit event reaches the base class and ends the loop. Without a root window the event goes
// straight through.
bool VyrApplication::event(QEvent* e)
{
    if (e->type() == QEvent::Quit) {
        if (QQuickWindow* rootWindow = mainRootWindow()) {
            // A window without this property yields an invalid variant, which reads as false, so
            // the quit is then held back as well.
            const bool forceClose = rootWindow->property("_forceClose").toBool();
            qDebug() << "Quit event" << forceClose;
            if (!forceClose) {
                // The window's close handling asks about unsaved work, then closes for good.
                rootWindow->close();
                e->ignore();
                return true;
            }
        }
    }
    return QApplication::event(e);
}

void VyrApplication::showSetupView()
{
    // The QML function is called by name, so renaming it in the QML breaks this at run time, not
    // at compile time. Without a root object the request is dropped.
    if (QObject* root = _rootObject()) {
        QMetaObject::invokeMethod(root, "showSetupTool");
    }
}

void VyrApplication::qmlAttemptWindowClose()
{
    if (QObject* root = _rootObject()) {
        QMetaObject::invokeMethod(root, "attemptWindowClose");
    }
}

// ---- Application messages ----

void VyrApplication::showAppMessage(const QString& message, const QString& title)
{
    const QString dialogTitle = title.isEmpty() ? applicationName() : title;

    if (QObject* root = _rootObject()) {
        // Untyped QML function parameters and results are QVariant to the meta-object system;
        // other types in these macros would keep the call from matching.
        QVariant varReturn;
        QMetaObject::invokeMethod(root, "showMessageDialog", Q_RETURN_ARG(QVariant, varReturn),
                                  Q_ARG(QVariant, dialogTitle), Q_ARG(QVariant, message));
    } else {
        // Stored as title first, message second. Each waiting message starts its own timer; the
        // first to fire after the root appears shows the whole list, and the others then find it
        // empty.
        _delayedAppMessages.append(qMakePair(dialogTitle, message));
        QTimer::singleShot(_delayedMessageRetryMsecs, this, &VyrApplication::_showDelayedAppMessages);
    }
}

void VyrApplication::_showDelayedAppMessages()
{
    if (_rootObject()) {
        // Works on a copy and clears the member first, because showAppMessage appends to that same
        // list if the root is gone again.
        const auto messages = _delayedAppMessages;
        _delayedAppMessages.clear();
        for (const auto& pair : messages) {
            showAppMessage(pair.second, pair.first);
        }
    } else {
        QTimer::singleShot(_delayedMessageRetryMsecs, this, &VyrApplication::_showDelayedAppMessages);
    }
}

void VyrApplication::showCriticalVehicleMessage(const QString& message)
{
    // Pre-arm and pre-flight check texts are shown by the health and arming checks instead.
    if (message.startsWith(QLatin1String("PreArm")) || message.startsWith(QLatin1String("preflight"), Qt::CaseInsensitive)) {
        // The first prefix is matched with exact case, the second in any case: "Preflight Fail" is
        // dropped, while "PREARM" is still shown.
        return;
    }

    if (QObject* root = _rootObject()) {
        QVariant varReturn;
        QMetaObject::invokeMethod(root, "showCriticalVehicleMessage", Q_RETURN_ARG(QVariant, varReturn),
                                  Q_ARG(QVariant, message));
    } else {
        // Unlike showAppMessage, nothing is queued here: a text that arrives without a root object
        // is not shown later.
        qWarning() << "Internal error";
    }
}

void VyrApplication::showRebootAppMessage(const QString& message, const QString& title)
{
    // Measured on the monotonic clock: the time of day goes back at midnight and the wall clock
    // may be set back, neither of which may swallow a notice.
    const bool throttled = _lastRebootMessage.isValid() && !_lastRebootMessage.hasExpired(_rebootMessageThrottleMsecs - 1);
    // Restarted for suppressed notices too, so the quiet period counts from the last attempt. With
    // notices at 0, 60 and 150 seconds only the first is shown, since the third comes just 90
    // seconds after the second.
    _lastRebootMessage.start();
    if (throttled) {
        return;
    }
    showAppMessage(message, title);
}

void VyrApplication::informationMessageBoxOnMainThread(const QString& /*title*/, const QString& msg)
{
    // The title is dropped here and in the two slots below, so these dialogs carry the application
    // name.
    showAppMessage(msg);
}

void VyrApplication::warningMessageBoxOnMainThread(const QString& /*title*/, const QString& msg)
{
    showAppMessage(msg);
}

void VyrApplication::criticalMessageBoxOnMainThread(const QString& /*title*/, const QString& msg)
{
    showAppMessage(msg);
}

void VyrApplication::noteMissingParameter(int componentId, const QString& name)
{
    const QPair<int, QString> missingParam(componentId, name);
    // A parameter is listed once per component; the same name from another component is a separate
    // entry.
    if (!_missingParams.contains(missingParam)) {
        _missingParams.append(missingParam);
    }
    // Restarted even for a duplicate, so a burst ends in one dialog. Notes at 0, 600 and 1200 ms
    // lead to a single message at about 2200 ms.
    _missingParamsDelayedDisplayTimer.start();
}

void VyrApplication::_missingParamsDisplay()
{
    if (_missingParams.isEmpty()) {
        return;
    }
    QString params;
    for (const auto& missingParam : qAsConst(_missingParams)) {
        // Builds entries such as "1:NAME", which are joined as "1:NAME, 2:OTHER".
        const QString param = QStringLiteral("%1:%2").arg(missingParam.first).arg(missingParam.second);
        if (params.isEmpty()) {
            params += param;
        } else {
            params += QStringLiteral(", %1").arg(param);
        }
    }
    // Emptied once the text is built, so a parameter noted again later is reported again.
    _missingParams.clear();

    showAppMessage(tr("Parameters are missing from firmware. You may be running a version of firmware which "
                      "is not fully supported or your firmware has a bug in it. Missing params: %1").arg(params));
}

bool VyrApplication::checkTelemetrySavePathOnMainThread()
{
    const QString error = _telemetrySavePathError();
    if (!error.isEmpty()) {
        showAppMessage(error);
        return false;
    }
    return true;
}

// An empty result means the folder is set and exists. Write access is not tested here; a failure
// of that kind shows up when the log is copied.
QString VyrApplication::_telemetrySavePathError() const
{
    const QString saveDirPath = telemetrySavePath();
    if (saveDirPath.isEmpty()) {
        return tr("Unable to save telemetry log. Application save directory is not set.");
    }
    if (!QDir(saveDirPath).exists()) {
        return tr("Unable to save telemetry log. Telemetry save directory \"%1\" does not exist.").arg(saveDirPath);
    }
    return QString();
}

void VyrApplication::saveTelemetryLogOnMainThread(const QString tempLogfile)
{
    // The temporary log is removed only once it is saved: when the save folder cannot be used
    // it stays where it is (the next start offers it again) and the user is told where.
    const QString keptMessage = tr("The telemetry log has been kept at \"%1\".").arg(tempLogfile);

    const QString error = _telemetrySavePathError();
    if (!error.isEmpty()) {
        showAppMessage(error + QLatin1Char(' ') + keptMessage);
        return;
    }

    const QDir saveDir(telemetrySavePath());
    const QString nameFormat = QStringLiteral("%1%2.%3");
    const QString dateFormat = QStringLiteral("yyyy-MM-dd hh-mm-ss");
    const QString extension = QStringLiteral("tlog");

    int tryIndex = 1;
    QString saveFileName = nameFormat.arg(_now().toString(dateFormat), QString(), extension);
    // Looks for a free name: if "T.tlog" exists, it tries "T.1.tlog", then "T.2.tlog", where T is
    // the time stamp. The clock is read again for each try, so T may move on while the number
    // keeps counting.
    while (saveDir.exists(saveFileName)) {
        saveFileName = nameFormat.arg(_now().toString(dateFormat), QStringLiteral(".%1").arg(tryIndex++), extension);
    }
    const QString saveFilePath = saveDir.absoluteFilePath(saveFileName);

    QFile tempFile(tempLogfile);
    if (!tempFile.exists()) {
        // Nothing is kept anywhere: no path is named as if it were.
        showAppMessage(tr("Unable to save telemetry log. Its temporary file \"%1\" no longer exists.").arg(tempLogfile));
        return;
    }
    // QFile::copy does not overwrite, so if a file of that name appears after the search above,
    // the copy fails and the existing log is kept.
    if (!tempFile.copy(saveFilePath)) {
        showAppMessage(tr("Unable to save telemetry log. Error copying telemetry to '%1': '%2'.")
                           .arg(saveFilePath, tempFile.errorString()) + QLatin1Char(' ') + keptMessage);
        return;
    }
    // Reached only after a successful copy; every failure path above returns before this.
    QFile::remove(tempLogfile);
}

// ---- Compressed signals ----

int VyrApplication::CompressedSignalList::_signalIndex(const QMetaMethod& method)
{
    if (method.methodType() != QMetaMethod::Signal) {
        qWarning() << "Internal error: VyrApplication::CompressedSignalList::_signalIndex not a signal" << method.methodType();
        return -1;
    }
    // Counts the signals among methods 0 to methodIndex, inherited ones first. If those methods
    // are signal, signal, signal, slot, slot, signal, method index 5 gives signal index 3.
    int index = -1;
    const QMetaObject* metaObject = method.enclosingMetaObject();
    for (int i = 0; i <= method.methodIndex(); i++) {
        if (metaObject->method(i).methodType() == QMetaMethod::Signal) {
            index++;
        }
    }
    return index;
}

void VyrApplication::CompressedSignalList::add(const QMetaMethod& method)
{
    // Computed before the lock is taken, so posting threads wait only for the insertion itself.
    const int index = _signalIndex(method);
    if (index == -1) {
        return;
    }
    QWriteLocker locker(&_lock);
    // Filed under the class that declares the signal, not the sender's own class, which is why
    // compressEvent walks up the superclasses. Registering a signal twice changes nothing.
    _signalMap[method.enclosingMetaObject()].insert(index);
}

bool VyrApplication::CompressedSignalList::contains(const QMetaObject* metaObject, int signalIndex) const
{
    QReadLocker locker(&_lock);
    // constFind never inserts. Using operator[] on the map could add an entry, which must not
    // happen under a lock shared with other readers.
    const auto it = _signalMap.constFind(metaObject);
    return it != _signalMap.constEnd() && it->contains(signalIndex);
}

void VyrApplication::registerCompressedSignal(QMetaMethod method)
{
    // A method that is not a signal is dropped with a warning. Registration affects only
    // deliveries posted afterwards; calls already queued stay as they are.
    _compressedSignals.add(method);
}
