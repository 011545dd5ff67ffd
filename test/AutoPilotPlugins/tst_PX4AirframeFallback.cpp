// The process-wide PX4 airframe load when the cached copy beside the settings file is broken:
// the compiled-in file is read instead and nothing of the broken copy remains.

#include "PX4AirframeLoader.h"
#include "SettingsTestEnvironment.h"
#include "VyrApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

class TestPX4AirframeFallback : public QObject
{
    Q_OBJECT

private slots:
    void brokenCacheFallsBackToCompiledIn();

private:
    SettingsTestEnvironment _settings;
};

void TestPX4AirframeFallback::brokenCacheFallsBackToCompiledIn()
{
    const QString cached = VyrApplication::cachedAirframeMetaDataFile();
    QVERIFY(cached.startsWith(_settings.path()));
    QVERIFY(QDir().mkpath(QFileInfo(cached).absolutePath()));
    QFile file(cached);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Reads one airframe, then stops on an airframe without id.
    file.write("<airframes><version>1</version><airframe_group name=\"Broken group\" image=\"QuadRotorX\">"
               "<airframe name=\"Kept?\" id=\"4001\"/><airframe name=\"No id\"/></airframe_group></airframes>");
    file.close();

    PX4AirframeLoader::loadAirframeMetaData();
    const PX4AirframeLoader::AirframeTable& table = PX4AirframeLoader::airframeTable();
    QVERIFY(!table.contains(QStringLiteral("Broken group")));
    QCOMPARE(table.count(), 35);
    int airframes = 0;
    for (const PX4AirframeLoader::AirframeGroup& group : table) {
        airframes += group.airframes.count();
    }
    QCOMPARE(airframes, 94);
    QCOMPARE(table.firstKey(), QStringLiteral("Airship"));
    QCOMPARE(table.value(QStringLiteral("Quadrotor x")).airframes.first().autostartId, 4001);
    QCOMPARE(table.value(QStringLiteral("Quadrotor x")).imageResource, QStringLiteral("qrc:/qmlimages/Airframe/QuadRotorX"));
    QCOMPARE(table.value(QStringLiteral("Underwater Robot")).imageResource, QStringLiteral("qrc:/qmlimages/Airframe/AirframeUnknown"));
}

QTEST_GUILESS_MAIN(TestPX4AirframeFallback)
#include "tst_PX4AirframeFallback.moc"
