#include <QtTest>

#include "VyrToolbox.h"
#include "LinkManager.h"
#include "SettingsManager.h"
#include "ADSBVehicleManager.h"

class TestVyrToolbox : public QObject
{
    Q_OBJECT

private slots:
    void toolsExistAndAreWired();
    void deletingToolboxDeletesEveryToolOnce();
};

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
