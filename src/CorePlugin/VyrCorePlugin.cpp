/*
 * Supplies the application's default behaviour: page lists, options, setting adjustments, the QML
 * engine, video objects and first-run prompts. Most operations are virtual, so a derived plugin
 * replaces single answers while the rest keep working. Page lists, options and toolbar indicators
 * are built on first request and then kept, partly in a private object that the destructor
 * deletes. The constructor also registers the plugin as the current instance, through which facts
 * reach its metadata adjustments. When starting the interface, makeQmlEngine() must come before
 * loadRootWindow(), which loads into the engine it is given.
 */
#include "VyrCorePlugin.h"

#include "AppLogModel.h"
#include "AppSettings.h"
#include "Fact.h"
#include "FactMetaData.h"
#include "InstrumentIconProvider.h"
#include "JoystickManager.h"
#include "QmlComponentInfo.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "VideoManager.h"
#include "VyrOptions.h"
#include "VyrVideoFactory.h"

#include "VyrLoggingCategory.h"

#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <QtQml>


VYR_LOGGING_CATEGORY(VyrCorePluginLog, "VyrCorePluginLog")

namespace {

// Set by the constructor and cleared by the destructor of the same object; if several plugins
// exist, the one constructed last is current.
VyrCorePlugin* s_instance = nullptr;

// The category is a function-local static, so it is created on the first call and the same object
// serves later calls.
const QLoggingCategory& guidedActionsControllerLog()
{
    static const QLoggingCategory category("GuidedActionsControllerLog");
    return category;
}

const QLoggingCategory& gstreamerLog()
{
    static const QLoggingCategory category("GStreamerLog");
    return category;
}

} // namespace

// Owns the page objects and the default options. The two QVariantLists hold plain pointers to
// those pages and delete nothing themselves.
class VyrCorePluginPrivate
{
public:
    ~VyrCorePluginPrivate()
    {
        // Pages that were never requested are still null, and deleting null does nothing.
        delete pGeneral;
        delete pCommLinks;
        delete pOfflineMaps;
        delete pMAVLink;
        delete pConsole;
        delete pHelp;
        qDeleteAll(analyzePages);
        delete defaultOptions;
    }

    QmlComponentInfo*   pGeneral        = nullptr;
    QmlComponentInfo*   pCommLinks      = nullptr;
    QmlComponentInfo*   pOfflineMaps    = nullptr;
    QmlComponentInfo*   pMAVLink        = nullptr;
    QmlComponentInfo*   pConsole        = nullptr;
    QmlComponentInfo*   pHelp           = nullptr;
    VyrOptions*         defaultOptions  = nullptr;
    QVariantList        settingsList;
    QVariantList        analyzeList;
    QList<QmlComponentInfo*> analyzePages;
    QmlObjectListModel  emptyCustomMapItems;
};

VyrCorePlugin::VyrCorePlugin(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
    , _p(new VyrCorePluginPrivate)
{
    // Keeps the QML engine from garbage-collecting the plugin when scripts hold it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    s_instance = this;
    // Plain facts built from a settings group's metadata are amended like settings facts.
    Fact::setSettingMetaDataAmender([](const QString& settingsGroup, FactMetaData& metaData) {
        // The plugin is looked up at each call rather than captured, so the hook does nothing once
        // no instance is registered, and the virtual call reaches a derived plugin's override. The
        // visibility answer is not used here; only the metadata changes matter.
        if (VyrCorePlugin* plugin = VyrCorePlugin::instance()) {
            plugin->amendSettingMetaData(settingsGroup, metaData);
        }
    });
}

VyrCorePlugin::~VyrCorePlugin()
{
    // A plugin that is no longer the current one must not remove the registration or the hook of
    // its successor.
    if (s_instance == this) {
        s_instance = nullptr;
        Fact::setSettingMetaDataAmender(Fact::SettingMetaDataAmender());
    }
    delete _p;
}

VyrCorePlugin* VyrCorePlugin::instance()
{
    return s_instance;
}

void VyrCorePlugin::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);

    const QString reason = QStringLiteral("Reference only");
    // Uncreatable registration lets QML name these types while refusing to instantiate them; the
    // reason is the error text it shows.
    qmlRegisterUncreatableType<VyrCorePlugin>("Tarvelin", 1, 0, "VyrCorePlugin", reason);
    qmlRegisterUncreatableType<VyrOptions>("Tarvelin", 1, 0, "VyrOptions", reason);
    qmlRegisterUncreatableType<VyrFlyViewOptions>("Tarvelin", 1, 0, "VyrFlyViewOptions", reason);
}

bool VyrCorePlugin::guidedActionsControllerLogging() const
{
    return guidedActionsControllerLog().isDebugEnabled();
}

// pGeneral doubles as the marker that the list has been built. The reference leads to the stored
// list, so whatever a caller appends stays for later calls. Titles are translated at the first
// call and keep that language afterwards.
QVariantList& VyrCorePlugin::settingsPages()
{
    if (!_p->pGeneral) {
        _p->pGeneral = new QmlComponentInfo(tr("General"),
                                            QUrl::fromUserInput(QStringLiteral("qrc:/qml/GeneralSettings.qml")),
                                            QUrl::fromUserInput(QStringLiteral("qrc:/res/gear-white.svg")));
        _p->pCommLinks = new QmlComponentInfo(tr("Comm Links"),
                                              QUrl::fromUserInput(QStringLiteral("qrc:/qml/LinkSettings.qml")),
                                              QUrl::fromUserInput(QStringLiteral("qrc:/res/waves.svg")));
        _p->pOfflineMaps = new QmlComponentInfo(tr("Offline Maps"),
                                                QUrl::fromUserInput(QStringLiteral("qrc:/qml/OfflineMap.qml")),
                                                QUrl::fromUserInput(QStringLiteral("qrc:/res/waves.svg")));
        _p->pMAVLink = new QmlComponentInfo(tr("MAVLink"),
                                            QUrl::fromUserInput(QStringLiteral("qrc:/qml/MavlinkSettings.qml")),
                                            QUrl::fromUserInput(QStringLiteral("qrc:/res/waves.svg")));
        // Console and Help pass no icon, so theirs is the constructor's default, an empty QUrl.
        _p->pConsole = new QmlComponentInfo(tr("Console"),
                                            QUrl::fromUserInput(QStringLiteral("qrc:/qml/Tarvelin/Controls/AppMessages.qml")));
        _p->pHelp = new QmlComponentInfo(tr("Help"),
                                         QUrl::fromUserInput(QStringLiteral("qrc:/qml/HelpSettings.qml")));
        // The pages have no parent and are deleted by the private object, so QML must not take
        // ownership and delete them as well. The order here is the order in the list.
        for (QmlComponentInfo* page : { _p->pGeneral, _p->pCommLinks, _p->pOfflineMaps, _p->pMAVLink, _p->pConsole, _p->pHelp }) {
            QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
            _p->settingsList.append(QVariant::fromValue(page));
        }
    }
    return _p->settingsList;
}

// Here the list's own emptiness is the marker. A caller that clears the returned list makes the
// next call create the pages again; the earlier ones remain in the owning list until the plugin is
// destroyed.
QVariantList& VyrCorePlugin::analyzePages()
{
    if (_p->analyzeList.isEmpty()) {
        struct Page { const char* title; const char* url; const char* icon; };
        // QT_TR_NOOP only marks the titles for the translation tools; the lookup happens in the
        // tr() call of the loop below.
        static const Page pages[] = {
            { QT_TR_NOOP("Log Download"),      "qrc:/qml/LogDownloadPage.qml",      "qrc:/qmlimages/LogDownloadIcon" },
            { QT_TR_NOOP("GeoTag Images"),     "qrc:/qml/GeoTagPage.qml",           "qrc:/qmlimages/GeoTagIcon" },
            { QT_TR_NOOP("MAVLink Console"),   "qrc:/qml/MavlinkConsolePage.qml",   "qrc:/qmlimages/MavlinkConsoleIcon" },
            { QT_TR_NOOP("MAVLink Inspector"), "qrc:/qml/MAVLinkInspectorPage.qml", "qrc:/qmlimages/MAVLinkInspector" },
            { QT_TR_NOOP("Vibration"),         "qrc:/qml/VibrationPage.qml",        "qrc:/qmlimages/VibrationPageIcon" },
        };
        for (const Page& page : pages) {
            auto info = new QmlComponentInfo(tr(page.title),
                                             QUrl::fromUserInput(QString::fromLatin1(page.url)),
                                             QUrl::fromUserInput(QString::fromLatin1(page.icon)));
            QQmlEngine::setObjectOwnership(info, QQmlEngine::CppOwnership);
            _p->analyzePages.append(info);
            _p->analyzeList.append(QVariant::fromValue(info));
        }
    }
    return _p->analyzeList;
}

void VyrCorePlugin::paletteOverride(QString /*colorName*/, PaletteColorInfo& /*colorInfo*/)
{
}

// Created once and then returned unchanged, which the CONSTANT property relies on.
VyrOptions* VyrCorePlugin::options()
{
    if (!_p->defaultOptions) {
        _p->defaultOptions = new VyrOptions(this);
    }
    return _p->defaultOptions;
}

bool VyrCorePlugin::isSettingsGroupVisible(const QString& /*settingsGroup*/)
{
    return true;
}

bool VyrCorePlugin::amendSettingMetaData(const QString& settingsGroup, FactMetaData& metaData)
{
    // Only the settings of the application group (its QSettings group is empty) are amended.
    if (settingsGroup != QLatin1String(AppSettings::settingsGroupName)) {
        // Settings of other groups stay visible and unchanged, even if one is also named
        // "usePairing".
        return true;
    }
    // Returning false hides the setting, and a hidden setting holds its default, so the value is
    // fixed at false.
    if (metaData.name() == QLatin1String("usePairing")) {
        metaData.setRawDefaultValue(false);
        return false;
    }
    // Only the default changes here; the setting stays visible.
    if (metaData.name() == QLatin1String("indoorPalette")) {
        metaData.setRawDefaultValue(1);
        return true;
    }
    return true;
}

QString VyrCorePlugin::showAdvancedUIMessage() const
{
    return tr("WARNING: You are about to enter Advanced Mode. "
              "If used incorrectly, this may cause your vehicle to malfunction thus voiding your warranty. "
              "You should do so only if instructed by customer support. "
              "Are you sure you want to enable Advanced Mode?");
}

// Null means that the plugin supplies no position source of its own.
QGeoPositionInfoSource* VyrCorePlugin::makePositionSource(VyrPositionManager* /*positionManager*/)
{
    return nullptr;
}

QQmlApplicationEngine* VyrCorePlugin::makeQmlEngine(QObject* parent)
{
    auto engine = new QQmlApplicationEngine(parent);
    engine->addImportPath(QStringLiteral("qrc:/qml"));
    // Without a toolbox the context property is still defined, with a null value, so QML can test
    // joystickManager instead of meeting an undefined name.
    QObject* joystickManager = _toolbox ? static_cast<QObject*>(_toolbox->joystickManager()) : nullptr;
    engine->rootContext()->setContextProperty(QStringLiteral("joystickManager"), joystickManager);
    engine->rootContext()->setContextProperty(QStringLiteral("debugMessageModel"), AppLogModel::instance());
    // The engine takes ownership of the image provider, so it is not deleted here.
    engine->addImageProvider(QString::fromLatin1(InstrumentIconProvider::providerName), new InstrumentIconProvider);
    return engine;
}

// Loading is separate from creating the engine, so the context properties, import path and image
// provider are in place before the root QML is evaluated.
void VyrCorePlugin::loadRootWindow(QQmlApplicationEngine* engine)
{
    engine->load(QUrl(QStringLiteral("qrc:/qml/MainRootWindow.qml")));
}

VideoManager* VyrCorePlugin::makeVideoManager(VyrApplication* app, VyrToolbox* toolbox)
{
    return new VideoManager(app, toolbox);
}

// The receiver comes from a registered factory, and null is a regular answer when none is
// registered. The parent is not passed on, so it does not come to own the receiver.
VideoReceiver* VyrCorePlugin::makeVideoReceiver(QObject* /*parent*/)
{
    VyrVideoFactory::ReceiverFactory factory = VyrVideoFactory::receiverFactory();
    if (!factory) {
        qCWarning(VyrCorePluginLog) << "No video receiver available in this build";
        return nullptr;
    }
    return factory();
}

void* VyrCorePlugin::makeVideoSink(QObject* /*parent*/, QQuickItem* widget)
{
    VyrVideoFactory::SinkFactory factory = VyrVideoFactory::sinkFactory();
    // A missing factory and a factory that returns null take the same path: an error is logged and
    // the caller gets null.
    void* sink = factory ? factory(widget) : nullptr;
    if (!sink) {
        qCCritical(gstreamerLog) << "gst_element_factory_make('vyrvideosinkbin') failed";
    }
    return sink;
}

// The counterpart of makeVideoSink(): the sink is an opaque pointer that only the registered
// release function can dispose of. A null sink, or no release function, makes this a no-op.
void VyrCorePlugin::dropVideoSink(void* videoSink)
{
    if (videoSink) {
        if (VyrVideoFactory::SinkRelease release = VyrVideoFactory::sinkRelease()) {
            release(videoSink);
        }
    }
}

// The base plugin lets every message through; an override can return false.
bool VyrCorePlugin::acceptIncomingMessage(Vehicle* /*vehicle*/, LinkInterface* /*link*/, const mavlink_message_t& /*message*/)
{
    return true;
}

// The model is a member of the private object, so the pointer is valid only as long as the plugin
// lives and must not be deleted by the caller.
QmlObjectListModel* VyrCorePlugin::customMapItems()
{
    return &_p->emptyCustomMapItems;
}

// These hooks do nothing in the base. The save hooks receive a modifiable JSON object and may add
// to it, while the load hooks can only read theirs.
void VyrCorePlugin::beforePlanSave(PlanMasterController*, QJsonObject&) {}
void VyrCorePlugin::afterPlanSave(PlanMasterController*, QJsonObject&) {}
void VyrCorePlugin::beforeMissionSave(PlanMasterController*, QJsonObject&) {}
void VyrCorePlugin::afterMissionSave(PlanMasterController*, QJsonObject&) {}
void VyrCorePlugin::beforePlanLoad(PlanMasterController*, const QJsonObject&) {}
void VyrCorePlugin::afterPlanLoad(PlanMasterController*, const QJsonObject&) {}

QString VyrCorePlugin::latestVersionFileUrl() const
{
    return QStringLiteral("https://ostrevane.org/latest/stable_version.txt");
}

QString VyrCorePlugin::downloadPageLocation() const
{
    return QStringLiteral("ostrevane.org");
}

QStringList VyrCorePlugin::filterComplexItemNames(Vehicle* /*vehicle*/, const QStringList& complexItemNames)
{
    return complexItemNames;
}

QList<int> VyrCorePlugin::standardFirstRunPromptIds()
{
    return { unitsFirstRunPromptId, offlineVehicleFirstRunPromptId };
}

// Ids added by an override should differ from the standard ones, because firstRunPromptResource()
// selects the dialog by id alone.
QList<int> VyrCorePlugin::customFirstRunPromptIds()
{
    return {};
}

QString VyrCorePlugin::firstRunPromptResource(int id)
{
    switch (id) {
    case unitsFirstRunPromptId:
        return QStringLiteral("/FirstRunPromptDialogs/UnitsFirstRunPrompt.qml");
    case offlineVehicleFirstRunPromptId:
        return QStringLiteral("/FirstRunPromptDialogs/OfflineVehicleFirstRunPrompt.qml");
    // An unknown id gives a null string, so a plugin with custom ids must override this method as
    // well.
    default:
        return QString();
    }
}

// Joins the standard and custom ids in that order and drops those already shown: with standard ids
// 1 and 2, no custom ids and 1 recorded as shown, the result holds only 2. Nothing is recorded as
// shown here.
QVariantList VyrCorePlugin::firstRunPromptsToShow()
{
    QList<int> ids = standardFirstRunPromptIds();
    ids.append(customFirstRunPromptIds());

    // Without a toolbox or settings there is no record to consult, so all prompts are returned.
    SettingsManager* settingsManager = _toolbox ? _toolbox->settingsManager() : nullptr;
    if (settingsManager && settingsManager->appSettings()) {
        const QList<int> shown = AppSettings::firstRunPromptsIdsVariantToList(
            settingsManager->appSettings()->firstRunPromptIdsShown()->rawValue());
        for (int id : shown) {
            ids.removeOne(id);
        }
    }

    QVariantList result;
    for (int id : ids) {
        result.append(id);
    }
    return result;
}

// The default indicator is added only to an empty list, so a derived plugin that fills the
// protected list beforehand replaces it.
QVariantList& VyrCorePlugin::toolBarIndicators()
{
    if (_toolBarIndicatorList.isEmpty()) {
        _toolBarIndicatorList.append(QVariant::fromValue(QUrl::fromUserInput(QStringLiteral("qrc:/toolbar/GPSRTKIndicator.qml"))));
    }
    return _toolBarIndicatorList;
}

void VyrCorePlugin::setShowTouchAreas(bool show)
{
    // Setting the current value again emits nothing, which keeps two-way QML bindings from
    // triggering each other endlessly. The member is stored first, so handlers read the new value.
    if (show != _showTouchAreas) {
        _showTouchAreas = show;
        emit showTouchAreasChanged(show);
    }
}

void VyrCorePlugin::setShowAdvancedUI(bool show)
{
    // The flag starts as true, so a first call with true emits no signal.
    if (show != _showAdvancedUI) {
        _showAdvancedUI = show;
        emit showAdvancedUIChanged(show);
    }
}

QStringList VyrCorePlugin::complexMissionItemNames(Vehicle* /*vehicle*/, const QStringList& complexMissionItemNames)
{
    return complexMissionItemNames;
}
