// The PX4 airframe metadata reader: the file's structure rules, the table it fills, and the
// process-wide load from the cached copy beside the settings file.

#include "PX4AirframeLoader.h"
#include "SettingsTestEnvironment.h"
#include "VyrApplication.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/// "group|image|name:id,name:id" per group, in table order.
QStringList describe(const PX4AirframeLoader::AirframeTable& table)
{
    QStringList result;
    for (const PX4AirframeLoader::AirframeGroup& group : table) {
        QStringList airframes;
        for (const PX4AirframeLoader::Airframe& airframe : group.airframes) {
            airframes.append(QStringLiteral("%1:%2").arg(airframe.name).arg(airframe.autostartId));
        }
        result.append(QStringLiteral("%1|%2|%3").arg(group.name, group.imageResource, airframes.join(QLatin1Char(','))));
    }
    return result;
}

bool writeFile(const QString& fileName, const QByteArray& content)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

const QByteArray kHeader = "<?xml version=\"1.0\"?>\n<airframes>\n  <version>1</version>\n"
                           "  <airframe_version_major>1</airframe_version_major>\n"
                           "  <airframe_version_minor>1</airframe_version_minor>\n";

} // namespace

class TestPX4AirframeLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readRules_data();
    void readRules();
    void loadOncePerProcess();

private:
    SettingsTestEnvironment _settings;
    QTemporaryDir           _dir;
};

void TestPX4AirframeLoader::initTestCase()
{
    QVERIFY(_dir.isValid());
}

void TestPX4AirframeLoader::readRules_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QStringList>("table");

    const QString unknown = QStringLiteral("qrc:/qmlimages/Airframe/AirframeUnknown");
    QTest::newRow("groups in name order, children of an airframe ignored")
        << kHeader + "  <airframe_group name=\"Rover\" image=\"Rover\">\n"
                     "    <airframe name=\"Generic Ground Vehicle\" id=\"50000\">\n"
                     "      <class>Rover</class><type>Rover</type><maintainer>x</maintainer>\n"
                     "      <output name=\"MAIN1\">Steering</output>\n"
                     "    </airframe>\n"
                     "  </airframe_group>\n"
                     "  <airframe_group name=\"Airship\" image=\"Airship\">\n"
                     "    <airframe name=\"Cloudship\" id=\"2507\"/>\n"
                     "  </airframe_group>\n"
                     "  <airframe_group name=\"Rover\" image=\"Other\">\n"
                     "    <airframe name=\"Second\" id=\"50003\"/>\n"
                     "  </airframe_group>\n"
                     "</airframes>\n"
        << true
        << QStringList{ QStringLiteral("Airship|qrc:/qmlimages/Airframe/Airship|Cloudship:2507"),
                        QStringLiteral("Rover|qrc:/qmlimages/Airframe/Rover|Generic Ground Vehicle:50000,Second:50003") };
    QTest::newRow("id that is no number stops the read")
        << kHeader + "  <airframe_group name=\"Balloon\" image=\"Balloon\"><airframe name=\"A\" id=\"18001\"/>"
                     "<airframe name=\"B\" id=\"x1\"/></airframe_group>\n</airframes>\n"
        << false << QStringList{ QStringLiteral("Balloon|%1|A:18001").arg(unknown) };
    QTest::newRow("version 0")
        << QByteArray("<airframes><version>0</version><airframe_group name=\"G\" image=\"\"><airframe name=\"A\" id=\"1\"/></airframe_group></airframes>")
        << false << QStringList();
    QTest::newRow("version not a number")
        << QByteArray("<airframes><version>one</version><airframe_group name=\"G\" image=\"\"><airframe name=\"A\" id=\"1\"/></airframe_group></airframes>")
        << false << QStringList();
    QTest::newRow("group before the version")
        << QByteArray("<airframes><airframe_group name=\"G\" image=\"\"><airframe name=\"A\" id=\"1\"/></airframe_group><version>1</version></airframes>")
        << false << QStringList();
    QTest::newRow("airframe without id keeps what was read")
        << kHeader + "  <airframe_group name=\"Quadrotor x\" image=\"QuadRotorX\">\n"
                     "    <airframe name=\"Generic Quadcopter\" id=\"4001\"/>\n"
                     "    <airframe name=\"Broken\"/>\n"
                     "    <airframe name=\"After\" id=\"4003\"/>\n"
                     "  </airframe_group>\n</airframes>\n"
        << false << QStringList{ QStringLiteral("Quadrotor x|qrc:/qmlimages/Airframe/QuadRotorX|Generic Quadcopter:4001") };
    QTest::newRow("group without image")
        << kHeader + "  <airframe_group name=\"G\"><airframe name=\"A\" id=\"1\"/></airframe_group>\n</airframes>\n"
        << false << QStringList();
    QTest::newRow("other element outside an airframe")
        << kHeader + "  <airframe_group name=\"G\" image=\"\"><class>x</class></airframe_group>\n</airframes>\n"
        << false << QStringList();
    QTest::newRow("airframe outside a group")
        << kHeader + "  <airframe name=\"A\" id=\"1\"/>\n</airframes>\n" << false << QStringList();
    QTest::newRow("document cut off")
        << kHeader + "  <airframe_group name=\"G\" image=\"\"><airframe name=\"A\" id=\"1\"/>" << false
        << QStringList{ QStringLiteral("G|%1|A:1").arg(unknown) };
}

void TestPX4AirframeLoader::readRules()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, complete);
    QFETCH(QStringList, table);

    const QString fileName = _dir.filePath(QStringLiteral("airframes.xml"));
    QVERIFY(writeFile(fileName, xml));
    PX4AirframeLoader::AirframeTable result;
    QCOMPARE(PX4AirframeLoader::readAirframeFile(fileName, result), complete);
    QCOMPARE(describe(result), table);
}

void TestPX4AirframeLoader::loadOncePerProcess()
{
    const QString cached = VyrApplication::cachedAirframeMetaDataFile();
    QVERIFY(cached.startsWith(_settings.path()));
    QVERIFY(QDir().mkpath(QFileInfo(cached).absolutePath()));
    QFile::remove(cached);

    // Neither a cached copy nor a compiled-in file: nothing is loaded, and a later call tries again.
    if (!QFile::exists(QString::fromLatin1(PX4AirframeLoader::compiledInFile))) {
        PX4AirframeLoader::loadAirframeMetaData();
        QVERIFY(PX4AirframeLoader::airframeTable().isEmpty());
    }

    QVERIFY(writeFile(cached, kHeader + "  <airframe_group name=\"Quadrotor x\" image=\"QuadRotorX\">\n"
                                        "    <airframe name=\"Generic Quadcopter\" id=\"4001\"/>\n"
                                        "  </airframe_group>\n</airframes>\n"));
    PX4AirframeLoader::loadAirframeMetaData();
    const QStringList loaded = describe(PX4AirframeLoader::airframeTable());
    QCOMPARE(loaded, QStringList{QStringLiteral("Quadrotor x|qrc:/qmlimages/Airframe/QuadRotorX|Generic Quadcopter:4001")});

    // A newer cached file is read only by a later process.
    QVERIFY(writeFile(cached, kHeader + "  <airframe_group name=\"Rover\" image=\"Rover\"><airframe name=\"R\" id=\"50000\"/></airframe_group>\n</airframes>\n"));
    PX4AirframeLoader::loadAirframeMetaData();
    QCOMPARE(describe(PX4AirframeLoader::airframeTable()), loaded);
}

QTEST_GUILESS_MAIN(TestPX4AirframeLoader)
#include "tst_PX4AirframeLoader.moc"
