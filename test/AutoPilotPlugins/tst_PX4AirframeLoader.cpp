// The PX4 airframe metadata reader: the file's structure rules, the table it fills, and the
// process-wide load from the cached copy beside the settings file.

#include "PX4AirframeLoader.h"
#include "SettingsTestEnvironment.h"
#include "VyrApplication.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/// "group|image|name:id,name:id" per group, in table order.
QStringList describe(const PX4AirframeLoader::AirframeTable& table)
{
    // A table without groups gives an empty list, which the rows of readRules_data expect as
    // QStringList(). A group without airframes would still give a line ending in "|", so that
    // empty list also shows that no empty group was left behind.
    QStringList result;
    for (const PX4AirframeLoader::AirframeGroup& group : table) {
        QStringList airframes;
        for (const PX4AirframeLoader::Airframe& airframe : group.airframes) {
            airframes.append(QStringLiteral("%1:%2").arg(airframe.name).arg(airframe.autostartId));
        }
        // The arg overload with three strings fills the places in one pass, so a percent sign
        // inside a group name or an airframe list is not taken for another place marker.
        result.append(QStringLiteral("%1|%2|%3").arg(group.name, group.imageResource, airframes.join(QLatin1Char(','))));
    }
    return result;
}

// Returns true only when the file opens and write takes the whole content. Truncate matters
// because tests write to the same path repeatedly, and a shorter document must not keep the tail
// of a longer one. The QFile closes on return, so the loader can then read the content from disk.
bool writeFile(const QString& fileName, const QByteArray& content)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// Leaves the airframes element open: a row appends its groups and the closing tag itself, or omits
// the tag to get a cut-off document. Rows about the version or its position write their own root
// element instead.
const QByteArray kHeader = "<?xml version=\"1.0\"?>\n<airframes>\n  <version>1</version>\n"
                           "  <airframe_version_major>1</airframe_version_major>\n"
                           "  <airframe_version_minor>1</airframe_version_minor>\n";

} // namespace

// Qt Test runs the slots in the order declared here. Only loadOncePerProcess touches the loader's
// process-wide table; the other tests read into tables of their own, so they do not depend on what
// that load left behind.
class TestPX4AirframeLoader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readRules_data();
    void readRules();
    void loadOncePerProcess();
    void compiledInGroups_data();
    void compiledInGroups();
    void compiledInHoldsNoOtherAirframe();

private:
    // Holds the directory in which the cached airframe file must lie, which loadOncePerProcess
    // checks before it changes that file.
    SettingsTestEnvironment _settings;
    // Scratch directory for the documents of readRules, removed together with the test object.
    QTemporaryDir           _dir;
};

void TestPX4AirframeLoader::initTestCase()
{
    // Creating the directory can fail. A failure here makes Qt Test skip the remaining tests
    // instead of letting each row of readRules fail on its write.
    QVERIFY(_dir.isValid());
}

void TestPX4AirframeLoader::readRules_data()
{
    QTest::addColumn<QByteArray>("xml");
    // The expected return value of readAirframeFile. It is separate from the table column because
    // a read that returns false can still leave airframes in the table.
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QStringList>("table");

    // Expected when the image is empty or names a picture that the resources lack.
    const QString unknown = QStringLiteral("qrc:/qmlimages/Airframe/AirframeUnknown");
    // Rover comes first in the file but second in the table, which is sorted by name. The second
    // Rover element joins the first: its airframe 50003 is appended after 50000, and its image
    // "Other" is ignored.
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
    // Airframe A stays with 18001, while "x1" ends the read before B is added.
    QTest::newRow("id that is no number stops the read")
        << kHeader + "  <airframe_group name=\"Balloon\" image=\"Balloon\"><airframe name=\"A\" id=\"18001\"/>"
                     "<airframe name=\"B\" id=\"x1\"/></airframe_group>\n</airframes>\n"
        << false << QStringList{ QStringLiteral("Balloon|%1|A:18001").arg(unknown) };
    // The group is well formed, yet the table stays empty: the version is judged before any group
    // is taken.
    QTest::newRow("version 0")
        << QByteArray("<airframes><version>0</version><airframe_group name=\"G\" image=\"\"><airframe name=\"A\" id=\"1\"/></airframe_group></airframes>")
        << false << QStringList();
    QTest::newRow("version not a number")
        << QByteArray("<airframes><version>one</version><airframe_group name=\"G\" image=\"\"><airframe name=\"A\" id=\"1\"/></airframe_group></airframes>")
        << false << QStringList();
    // A valid version later in the file does not help, since the read has already stopped at the
    // group.
    QTest::newRow("group before the version")
        << QByteArray("<airframes><airframe_group name=\"G\" image=\"\"><airframe name=\"A\" id=\"1\"/></airframe_group><version>1</version></airframes>")
        << false << QStringList();
    // The read stops at the broken airframe and does not skip it, so the valid 4003 after it is
    // missing from the expected table.
    QTest::newRow("airframe without id keeps what was read")
        << kHeader + "  <airframe_group name=\"Quadrotor x\" image=\"QuadRotorX\">\n"
                     "    <airframe name=\"Generic Quadcopter\" id=\"4001\"/>\n"
                     "    <airframe name=\"Broken\"/>\n"
                     "    <airframe name=\"After\" id=\"4003\"/>\n"
                     "  </airframe_group>\n</airframes>\n"
        << false << QStringList{ QStringLiteral("Quadrotor x|qrc:/qmlimages/Airframe/QuadRotorX|Generic Quadcopter:4001") };
    // A missing image attribute is an error, whereas an empty one, as in the cut-off row below, is
    // accepted and gives the unknown picture.
    QTest::newRow("group without image")
        << kHeader + "  <airframe_group name=\"G\"><airframe name=\"A\" id=\"1\"/></airframe_group>\n</airframes>\n"
        << false << QStringList();
    // The same class element is ignored inside an airframe, as the first row shows, but refused
    // directly under a group.
    QTest::newRow("other element outside an airframe")
        << kHeader + "  <airframe_group name=\"G\" image=\"\"><class>x</class></airframe_group>\n</airframes>\n"
        << false << QStringList();
    QTest::newRow("airframe outside a group")
        << kHeader + "  <airframe name=\"A\" id=\"1\"/>\n</airframes>\n" << false << QStringList();
    // Airframe A was complete before the text ended, so it stays in the table; the missing closing
    // tags alone make the result false.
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
    // A new table for each row, so airframes kept from a failed read cannot reach the next one.
    PX4AirframeLoader::AirframeTable result;
    QCOMPARE(PX4AirframeLoader::readAirframeFile(fileName, result), complete);
    QCOMPARE(describe(result), table);
}

void TestPX4AirframeLoader::loadOncePerProcess()
{
    const QString cached = VyrApplication::cachedAirframeMetaDataFile();
    // Must come before the remove and the writes below: a failed check leaves the test, so a file
    // outside the test's settings directory is never touched.
    QVERIFY(cached.startsWith(_settings.path()));
    QVERIFY(QDir().mkpath(QFileInfo(cached).absolutePath()));
    // The result is not checked, because a file that was not there is just as good.
    QFile::remove(cached);

    // Neither a cached copy nor a compiled-in file: nothing is loaded, and a later call tries again.
    if (!QFile::exists(QString::fromLatin1(PX4AirframeLoader::compiledInFile))) {
        // Runs only when the compiled-in file is absent from this program. Otherwise this call
        // would fill the table from it, and the load of the cached file below would have no
        // effect.
        PX4AirframeLoader::loadAirframeMetaData();
        QVERIFY(PX4AirframeLoader::airframeTable().isEmpty());
    }

    QVERIFY(writeFile(cached, kHeader + "  <airframe_group name=\"Quadrotor x\" image=\"QuadRotorX\">\n"
                                        "    <airframe name=\"Generic Quadcopter\" id=\"4001\"/>\n"
                                        "  </airframe_group>\n</airframes>\n"));
    PX4AirframeLoader::loadAirframeMetaData();
    // Kept as text, so the comparison after the second load does not depend on the loader's own
    // table.
    const QStringList loaded = describe(PX4AirframeLoader::airframeTable());
    QCOMPARE(loaded, QStringList{QStringLiteral("Quadrotor x|qrc:/qmlimages/Airframe/QuadRotorX|Generic Quadcopter:4001")});

    // A newer cached file is read only by a later process.
    QVERIFY(writeFile(cached, kHeader + "  <airframe_group name=\"Rover\" image=\"Rover\"><airframe name=\"R\" id=\"50000\"/></airframe_group>\n</airframes>\n"));
    // The file now holds only Rover, so a second read would show up as a changed description.
    PX4AirframeLoader::loadAirframeMetaData();
    QCOMPARE(describe(PX4AirframeLoader::airframeTable()), loaded);
}

void TestPX4AirframeLoader::compiledInGroups_data()
{
    // The list PX4 firmware images carry: every group with its picture and its airframes' ids
    // in file order. A picture the resources lack shows the unknown frame.
    QTest::addColumn<QString>("group");
    // The picture's name without its resource path; compiledInGroups builds the path and checks
    // whether the picture exists.
    QTest::addColumn<QString>("image");
    QTest::addColumn<QList<int>>("ids");
    QTest::newRow("Airship") << "Airship" << "Airship" << QList<int>{ 2507 };
    QTest::newRow("Autogyro") << "Autogyro" << "Autogyro" << QList<int>{ 17002, 17003 };
    QTest::newRow("Balloon") << "Balloon" << "Balloon" << QList<int>{ 18001 };
    QTest::newRow("Coaxial Helicopter") << "Coaxial Helicopter" << "HelicopterCoaxial" << QList<int>{ 15001 };
    QTest::newRow("Dodecarotor cox") << "Dodecarotor cox" << "DodecaRotorXCoaxial" << QList<int>{ 24001 };
    QTest::newRow("Flying Wing") << "Flying Wing" << "FlyingWing" << QList<int>{ 3000, 3030, 3031, 3032, 3033, 3034, 3035, 3036, 3037, 3100 };
    QTest::newRow("Helicopter") << "Helicopter" << "Helicopter" << QList<int>{ 16001 };
    QTest::newRow("Hexarotor +") << "Hexarotor +" << "HexaRotorPlus" << QList<int>{ 7001 };
    QTest::newRow("Hexarotor Coaxial") << "Hexarotor Coaxial" << "Y6B" << QList<int>{ 11001 };
    QTest::newRow("Hexarotor x") << "Hexarotor x" << "HexaRotorX" << QList<int>{ 6001, 6002, 6003 };
    QTest::newRow("Octo Coax Wide") << "Octo Coax Wide" << "OctoRotorXCoaxial" << QList<int>{ 12002 };
    QTest::newRow("Octorotor +") << "Octorotor +" << "OctoRotorPlus" << QList<int>{ 9001 };
    QTest::newRow("Octorotor Coaxial") << "Octorotor Coaxial" << "OctoRotorXCoaxial" << QList<int>{ 12001 };
    QTest::newRow("Octorotor x") << "Octorotor x" << "OctoRotorX" << QList<int>{ 8001 };
    QTest::newRow("Plane A-Tail") << "Plane A-Tail" << "PlaneATail" << QList<int>{ 2106 };
    QTest::newRow("Plane V-Tail") << "Plane V-Tail" << "PlaneVTail" << QList<int>{ 2200 };
    QTest::newRow("Quadrotor +") << "Quadrotor +" << "QuadRotorPlus" << QList<int>{ 5001 };
    QTest::newRow("Quadrotor H") << "Quadrotor H" << "QuadRotorH" << QList<int>{ 4040, 4041 };
    QTest::newRow("Quadrotor Wide") << "Quadrotor Wide" << "QuadRotorWide" << QList<int>{ 10015, 10016, 10017, 10018 };
    // With AirframeUnknown as the picture, both outcomes of the existence check in
    // compiledInGroups give the same expected text.
    QTest::newRow("Quadrotor asymmetric") << "Quadrotor asymmetric" << "AirframeUnknown" << QList<int>{ 4051 };
    QTest::newRow("Quadrotor x") << "Quadrotor x" << "QuadRotorX" << QList<int>{ 4001, 4003, 4009, 4010, 4011, 4014, 4015, 4016, 4017, 4018, 4030, 4031, 4050, 4052, 4053, 4060, 4061, 4071, 4072, 4073, 4080, 4090, 4500, 4900, 4901 };
    QTest::newRow("Rover") << "Rover" << "Rover" << QList<int>{ 50000, 50003, 50004 };
    QTest::newRow("Simulation (Copter)") << "Simulation (Copter)" << "AirframeUnknown" << QList<int>{ 1001, 1100 };
    QTest::newRow("Simulation (Plane)") << "Simulation (Plane)" << "AirframeUnknown" << QList<int>{ 1000, 1101 };
    QTest::newRow("Standard Plane") << "Standard Plane" << "Plane" << QList<int>{ 2100, 2105 };
    // Ids do not follow the group by range: 1002 belongs here, while 1000, 1001, 1100 and 1101 are
    // in the simulation groups.
    QTest::newRow("Standard VTOL") << "Standard VTOL" << "VTOLPlane" << QList<int>{ 1002, 13000, 13005, 13006, 13007, 13008, 13009, 13013, 13014 };
    QTest::newRow("Tilt-Quad") << "Tilt-Quad" << "AirframeUnknown" << QList<int>{ 4100 };
    QTest::newRow("Tricopter Y+") << "Tricopter Y+" << "YPlus" << QList<int>{ 14001 };
    QTest::newRow("Tricopter Y-") << "Tricopter Y-" << "YMinus" << QList<int>{ 14002 };
    QTest::newRow("Underwater Robot") << "Underwater Robot" << "AirframeUnknown" << QList<int>{ 60000, 60001 };
    QTest::newRow("VTOL Duo Tailsitter") << "VTOL Duo Tailsitter" << "VTOLDuoRotorTailSitter" << QList<int>{ 13001, 13200 };
    QTest::newRow("VTOL Octoplane") << "VTOL Octoplane" << "VTOLPlaneOcto" << QList<int>{ 13050 };
    QTest::newRow("VTOL Quad Tailsitter") << "VTOL Quad Tailsitter" << "VTOLQuadRotorTailSitter" << QList<int>{ 13003, 13004 };
    QTest::newRow("VTOL Tiltrotor") << "VTOL Tiltrotor" << "VTOLTiltRotor" << QList<int>{ 13002, 13010, 13012, 13030 };
    QTest::newRow("Vectored 6 DOF UUV") << "Vectored 6 DOF UUV" << "Vectored6DofUUV" << QList<int>{ 60002 };
}

void TestPX4AirframeLoader::compiledInGroups()
{
    QFETCH(QString, group);
    QFETCH(QString, image);
    QFETCH(QList<int>, ids);

    PX4AirframeLoader::AirframeTable table;
    QVERIFY(PX4AirframeLoader::readAirframeFile(QString::fromLatin1(PX4AirframeLoader::compiledInFile), table));
    // Checked first because value() returns an empty group for a missing name, and the picture
    // comparison would then fail without telling the real cause.
    QVERIFY2(table.contains(group), qPrintable(group));
    const PX4AirframeLoader::AirframeGroup& found = table.value(group);
    // QFile takes the ":/" form and the table holds the "qrc:/" form, so putting "qrc" in front
    // converts one to the other: ":/qmlimages/Airframe/Airship" becomes
    // "qrc:/qmlimages/Airframe/Airship".
    const QString picture = QStringLiteral(":/qmlimages/Airframe/") + image;
    QCOMPARE(found.imageResource, QFile::exists(picture) ? QStringLiteral("qrc") + picture
                                                         : QStringLiteral("qrc:/qmlimages/Airframe/AirframeUnknown"));
    QList<int> actual;
    for (const PX4AirframeLoader::Airframe& airframe : found.airframes) {
        QVERIFY2(!airframe.name.isEmpty(), qPrintable(QString::number(airframe.autostartId)));
        actual.append(airframe.autostartId);
    }
    // Compares length and order too, so an extra, missing or moved airframe fails the row.
    QCOMPARE(actual, ids);
}

// Completes compiledInGroups, which cannot notice a group that has no row. The numbers are the
// totals of those rows, 35 groups with 94 ids, so a change to the rows must be carried over here.
void TestPX4AirframeLoader::compiledInHoldsNoOtherAirframe()
{
    PX4AirframeLoader::AirframeTable table;
    QVERIFY(PX4AirframeLoader::readAirframeFile(QString::fromLatin1(PX4AirframeLoader::compiledInFile), table));
    QCOMPARE(table.count(), 35);
    QSet<int> ids;
    int airframes = 0;
    for (const PX4AirframeLoader::AirframeGroup& group : qAsConst(table)) {
        for (const PX4AirframeLoader::Airframe& airframe : group.airframes) {
            ids.insert(airframe.autostartId);
            ++airframes;
        }
    }
    QCOMPARE(airframes, 94);
    // The set drops duplicates: an id used twice would leave 94 airframes but only 93 ids.
    QCOMPARE(ids.count(), 94);
}

QTEST_GUILESS_MAIN(TestPX4AirframeLoader)
#include "tst_PX4AirframeLoader.moc"
