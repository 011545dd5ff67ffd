#include "FakeSecretStore.h"
#include "FirmwareUpgradeSettings.h"
#include "SettingsManager.h"
#include "FirmwarePluginManager.h"
#include "GStreamer.h"
#include "MapProviderSettings.h"
#include "ToolboxTestFixture.h"
#include "QmlComponentInfo.h"
#include "VyrCorePlugin.h"
#include "VyrQmlTypes.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QDirIterator>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

#include <memory>

// The program's own geo-service plugin, as the program imports it: the maps load with it.
Q_IMPORT_PLUGIN(QGeoServiceProviderFactoryVyr)

// Every QML file of the resources is created offscreen with the software renderer, shown and
// drawn once; any warning (a failed import, a binding on a null object, a missing file) fails
// its row.
namespace {

QMutex          gMessagesMutex;
QStringList     gMessages;
QtMessageHandler gPreviousHandler = nullptr;

void collectingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&gMessagesMutex);
        gMessages.append(qFormatLogMessage(type, context, message));
    }
    if (gPreviousHandler) {
        gPreviousHandler(type, context, message);
    }
}

QStringList takeMessages()
{
    QMutexLocker lock(&gMessagesMutex);
    QStringList messages = gMessages;
    gMessages.clear();
    return messages;
}

/// Files that are not components of their own: singletons are created by their imports.
bool isSingleton(const QString& resourcePath)
{
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return file.readAll().contains("pragma Singleton");
}

} // namespace

class tst_QmlResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyFileListed();
    void flightMapUsesProgramPlugin();
    void loadsWithoutWarnings_data();
    void loadsWithoutWarnings();

private:
    FakeSecretStore                         _secrets;
    ToolboxTestFixture                      _fixture;
    QTemporaryDir                           _mapCache;
    std::unique_ptr<QQmlApplicationEngine>  _engine;
};

void tst_QmlResources::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("QmlResourcesTest"));
    // The video pages import GStreamer's QML video item, which GStreamer registers as it starts.
    char arg0[] = "tst_QmlResources";
    char* argv[] = { arg0, nullptr };
    GStreamer::initialize(1, argv, 0);
    // Map service tokens are read from a credential store of the test's own.
    SettingsSecrets::setStore(&_secrets);
    QVERIFY(_fixture.create());
    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
    // The firmware plugins register the setup pages' controllers as they are made.
    for (MAV_AUTOPILOT autopilot : {MAV_AUTOPILOT_GENERIC, MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_AUTOPILOT_PX4}) {
        QVERIFY(_fixture.toolbox()->firmwarePluginManager()->firmwarePluginForAutopilot(autopilot, MAV_TYPE_QUADROTOR));
    }
    // No firmware catalogue is fetched by the firmware page.
    FirmwareUpgradeSettings* firmware = _fixture.toolbox()->settingsManager()->firmwareUpgradeSettings();
    for (Fact* server : { firmware->px4ReleaseServer(), firmware->apmFirmwareServer(), firmware->px4FirmwareServer() }) {
        server->setRawValue(QString());
    }
    // No map service is reached: its hosts are a loopback port that nobody listens on, so
    // the maps draw from the (empty) tile cache.
    const quint16 deadPort = WindowTestSupport::keepMapServicesOffline();
    QVERIFY(deadPort != 0);
    MapProviderSettings* hosts = VyrMapEngine::instance()->urlFactory()->hostSettings();
    const QString deadHost = QStringLiteral("127.0.0.1:%1").arg(deadPort);
    hosts->bingTileHost()->setRawValue(deadHost);
    hosts->bingSiteHost()->setRawValue(deadHost);
    QVERIFY(_mapCache.isValid());
    VyrMapEngine::instance()->init(_mapCache.path());
    _engine.reset(_fixture.toolbox()->corePlugin()->makeQmlEngine(nullptr));
    QCOMPARE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
    gPreviousHandler = qInstallMessageHandler(collectingHandler);
}

void tst_QmlResources::cleanupTestCase()
{
    qInstallMessageHandler(gPreviousHandler);
    _engine.reset();
    VyrMapEngine::deleteInstance();
    _fixture.destroy();
    SettingsSecrets::setStore(nullptr);
}

// The check below is only as good as its list: the views, pages and indicators that the
// interface loads by URL must all be there.
void tst_QmlResources::everyFileListed()
{
    const QStringList required = {
        QStringLiteral(":/qml/MainRootWindow.qml"),       QStringLiteral(":/qml/GeneralSettings.qml"),
        QStringLiteral(":/qml/LinkSettings.qml"),         QStringLiteral(":/qml/UdpSettings.qml"),
        QStringLiteral(":/qml/TcpSettings.qml"),          QStringLiteral(":/qml/SerialSettings.qml"),
        QStringLiteral(":/qml/LogReplaySettings.qml"),    QStringLiteral(":/qml/MavlinkSettings.qml"),
        QStringLiteral(":/qml/OfflineMap.qml"),           QStringLiteral(":/qml/HelpSettings.qml"),
        QStringLiteral(":/qml/Tarvelin/Controls/AppMessages.qml"),
        QStringLiteral(":/qml/FirstRunPromptDialogs/UnitsFirstRunPrompt.qml"),
        QStringLiteral(":/qml/FirstRunPromptDialogs/OfflineVehicleFirstRunPrompt.qml"),
        QStringLiteral(":/toolbar/MessageIndicator.qml"), QStringLiteral(":/toolbar/GPSIndicator.qml"),
        QStringLiteral(":/toolbar/TelemetryRSSIIndicator.qml"), QStringLiteral(":/toolbar/RCRSSIIndicator.qml"),
        QStringLiteral(":/toolbar/BatteryIndicator.qml"), QStringLiteral(":/toolbar/ROIIndicator.qml"),
        QStringLiteral(":/toolbar/MultiVehicleSelector.qml"), QStringLiteral(":/toolbar/LinkIndicator.qml"),
        QStringLiteral(":/toolbar/ModeIndicator.qml"),    QStringLiteral(":/toolbar/ArmedIndicator.qml"),
        QStringLiteral(":/toolbar/RemoteIdIndicator.qml"), QStringLiteral(":/toolbar/JoystickIndicator.qml"),
        QStringLiteral(":/toolbar/GPSRTKIndicator.qml"),
        // The setup view and the pages it loads by URL.
        QStringLiteral(":/qml/SetupView.qml"),            QStringLiteral(":/qml/VehicleSummary.qml"),
        QStringLiteral(":/qml/FirmwareUpgrade.qml"),      QStringLiteral(":/qml/PX4FlowSensor.qml"),
        QStringLiteral(":/qml/JoystickConfig.qml"),       QStringLiteral(":/qml/SetupParameterEditor.qml"),
        QStringLiteral(":/qml/Tarvelin/Controls/ParameterEditor.qml"),
        QStringLiteral(":/qml/VehicleComponentSummaryButton.qml"),
        QStringLiteral(":/qml/RadioComponent.qml"),
    };
    for (const QString& path : required) {
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }
    // Each settings page of the core plugin and the vehicle's indicator lists point at files.
    for (const QVariant& page : _fixture.toolbox()->corePlugin()->settingsPages()) {
        const QUrl url = page.value<QmlComponentInfo*>()->url();
        QVERIFY2(QFile::exists(QLatin1Char(':') + url.path()), qPrintable(url.toString()));
    }
    for (const QVariant& indicator : _fixture.toolbox()->corePlugin()->toolBarIndicators()) {
        const QUrl url = indicator.toUrl();
        QVERIFY2(QFile::exists(QLatin1Char(':') + url.path()), qPrintable(url.toString()));
    }
}

void tst_QmlResources::flightMapUsesProgramPlugin()
{
    QQmlComponent component(_engine.get(), QUrl(QStringLiteral("qrc:/qml/Tarvelin/FlightMap/FlightMap.qml")));
    QQuickWindow window;
    std::unique_ptr<QObject> map(component.beginCreate(_engine->rootContext()));
    QVERIFY2(map, qPrintable(component.errorString()));
    qobject_cast<QQuickItem*>(map.get())->setParentItem(window.contentItem());
    component.completeCreate();
    QVERIFY(QQmlProperty::read(map.get(), QStringLiteral("usingTiles")).toBool());
}

void tst_QmlResources::loadsWithoutWarnings_data()
{
    QTest::addColumn<QString>("resource");
    QStringList files;
    QDirIterator it(QStringLiteral(":/"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Qt's own resources (controls styles and the like) are not ours to check.
        if (path.startsWith(QStringLiteral(":/qt-project.org")) || path.startsWith(QStringLiteral(":/qt/"))) {
            continue;
        }
        // GStreamer's OpenGL video item alone in a software-rendered window crashes in its
        // destructor; it is created inside the video pages, which load here.
        if (path.endsWith(QStringLiteral("/VyrVideoBackground.qml"))) {
            continue;
        }
        if (!isSingleton(path)) {
            files.append(path);
        }
    }
    files.sort();
    QVERIFY(files.count() >= 40);
    for (const QString& path : files) {
        QTest::newRow(qPrintable(path)) << path;
    }
}

void tst_QmlResources::loadsWithoutWarnings()
{
    QFETCH(QString, resource);
    takeMessages();

    const QUrl url(QStringLiteral("qrc") + resource);
    QQmlComponent component(_engine.get(), url);
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // Items and popups are made inside a window of their own, as a loader makes them;
    // windows show themselves. The window goes last: the object is destroyed first.
    std::unique_ptr<QQuickWindow> window(new QQuickWindow);
    window->resize(1024, 768);
    std::unique_ptr<QObject> object(component.beginCreate(_engine->rootContext()));
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* item = qobject_cast<QQuickItem*>(object.get());
    const bool popup = object->inherits("QQuickPopup");
    if (item) {
        item->setParentItem(window->contentItem());
    } else if (popup) {
        QVERIFY(QQmlProperty::write(object.get(), QStringLiteral("parent"), QVariant::fromValue(window->contentItem())));
    }
    component.completeCreate();
    QVERIFY2(component.errors().isEmpty(), qPrintable(component.errorString()));

    QQuickWindow* shown = qobject_cast<QQuickWindow*>(object.get());
    if (item || popup) {
        if (item && (item->width() <= 0 || item->height() <= 0)) {
            item->setSize(QSizeF(1024, 768));
        }
        shown = window.get();
    }
    if (popup) {
        window->show();
        QVERIFY(QMetaObject::invokeMethod(object.get(), "open"));
    }
    if (shown) {
        QSignalSpy frames(shown, &QQuickWindow::frameSwapped);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        shown->update();
        QTRY_VERIFY2(frames.count() > 0, "nothing drawn");
        QTest::qWait(50);
    } else {
        QTest::qWait(50);
    }

    object.reset();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QStringList messages = takeMessages();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    tst_QmlResources test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_QmlResources.moc"
