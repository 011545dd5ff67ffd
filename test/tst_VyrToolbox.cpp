#include <QtTest>

#include "AutoConnectIsolation.h"
#include "VyrToolbox.h"
#include "LinkManager.h"
#include "SettingsManager.h"
#include "ADSBVehicleManager.h"

class TestVyrToolbox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void toolsExistAndAreWired();
    void toolsCreatedInFixedOrder();
    void deletingToolboxDeletesEveryToolOnce();

private:
    QTemporaryDir _dir;
};

void TestVyrToolbox::initTestCase()
{
    // Some tools read top-level settings while they are constructed.
    QVERIFY(_dir.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.path());
    AutoConnectIsolation::switchOff();
}

void TestVyrToolbox::toolsExistAndAreWired()
{
    VyrToolbox toolbox(nullptr);
    QVERIFY(toolbox.settingsManager());
    QVERIFY(toolbox.linkManager());
    QVERIFY(toolbox.adsbVehicleManager());
    // Every tool is a child of the toolbox.
    const auto tools = toolbox.findChildren<VyrTool*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(tools.count(), 20);
    toolbox.setChildToolboxes();
}

void TestVyrToolbox::toolsCreatedInFixedOrder()
{
    // Children keep their creation order, which is also the order in which they are deleted.
    VyrToolbox toolbox(nullptr);
    QStringList classes;
    for (QObject* child : toolbox.children()) {
        classes << QString::fromLatin1(child->metaObject()->className());
    }
    const QStringList expected{
        "SettingsManager", "VyrCorePlugin", "AudioOutput", "FactSystem", "FirmwarePluginManager",
        "GPSManager", "VyrImageProvider", "JoystickManager", "LinkManager", "MAVLinkProtocol",
        "MissionCommandTree", "MultiVehicleManager", "VyrMapEngineManager", "UASMessageHandler",
        "VyrPositionManager", "FollowMe", "VideoManager", "MAVLinkLogManager", "ADSBVehicleManager",
        "AirspaceManager"};
    // Tools may own children of their own, but those are not the toolbox's children.
    QCOMPARE(classes, expected);
}

void TestVyrToolbox::deletingToolboxDeletesEveryToolOnce()
{
    auto* toolbox = new VyrToolbox(nullptr);
    int destroyed = 0;
    for (VyrTool* tool : toolbox->findChildren<VyrTool*>(QString(), Qt::FindDirectChildrenOnly)) {
        connect(tool, &QObject::destroyed, this, [&destroyed]() { ++destroyed; });
    }
    delete toolbox;
    QCOMPARE(destroyed, 20);
}

QTEST_GUILESS_MAIN(TestVyrToolbox)
#include "tst_VyrToolbox.moc"
