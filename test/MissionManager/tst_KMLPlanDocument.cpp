/*
 * Builds KML documents from small hand-made missions and compares the resulting XML, element order
 * included, with expected names and coordinates, then tries the export to disk. init() sets up the
 * fixture, installs a recording feedback object and creates a plan master; cleanup() undoes this
 * after each test. item() supplies the mission items, childNames() and childElements() read the
 * DOM back, and lines() splits coordinate text. The master's controller vehicle goes into
 * addMission(), because the flight path depends on the vehicle class.
 */
#include "AppSettings.h"
#include "KMLPlanDocument.h"
#include "MissionItem.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "UnitsSettings.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Collects the tags of the direct child elements in document order. Text nodes are skipped and
// repeated tags stay in the list, so comparing it with an expected list checks presence, order and
// number in one step.
QStringList childNames(const QDomElement& parent)
{
    QStringList names;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        names << e.tagName();
    }
    return names;
}

// Looks at direct children only. Asking the Document node for Placemark therefore leaves out the
// ones inside Folder, which have to be fetched from the folder itself.
QList<QDomElement> childElements(const QDomElement& parent, const QString& name)
{
    QList<QDomElement> result;
    for (QDomElement e = parent.firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name)) {
        result << e;
    }
    return result;
}

// KML coordinate text ends with a newline, which would give an empty last entry. Skipping empty
// parts makes two coordinates come out as exactly two strings.
QStringList lines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class TestKMLPlanDocument : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void styles();
    void homeOnly();
    void mission_data();
    void mission();
    void feetDescription();
    void saveToKml();

private:
    MissionItem* item(int seq, MAV_CMD command, MAV_FRAME frame, double lat, double lon, double alt);

    VehicleTestFixture                      _fixture;
    // Registered through a raw pointer in init(), so cleanup() has to take the registration back
    // before this object goes away.
    RecordingUserFeedback                   _feedback;
    std::unique_ptr<PlanMasterController>   _master;
    QObject                                 _itemParent;
};

void TestKMLPlanDocument::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    _feedback.clear();
    VehicleUserFeedback::setInstance(&_feedback);
    // Needs the toolbox, so it can only be built after the fixture is set up. For the same reason
    // cleanup() destroys it before tearing the fixture down.
    _master = std::make_unique<PlanMasterController>(_fixture.toolbox());
}

void TestKMLPlanDocument::cleanup()
{
    qDeleteAll(_itemParent.children());
    _master.reset();
    _fixture.tearDown();
    VehicleUserFeedback::setInstance(nullptr);
}

// Latitude, longitude and altitude go in as the last three of the seven command parameters, and
// the first four are zero. The two flags mean auto-continue on and not the current item.
MissionItem* TestKMLPlanDocument::item(int seq, MAV_CMD command, MAV_FRAME frame, double lat, double lon, double alt)
{
    return new MissionItem(seq, command, frame, 0, 0, 0, 0, lat, lon, alt, true, false, &_itemParent);
}

void TestKMLPlanDocument::styles()
{
    KMLPlanDocument doc(QStringLiteral("Test Plan KML"));
    const QDomElement document = doc.documentNode();
    // The order matters as well as the content. The three Style entries are indexed below: the
    // first is checked for its presence only, the second is the line style and the third the
    // polygon style.
    QCOMPARE(childNames(document), (QStringList{ "name", "open", "Style", "Style", "Style" }));
    const QList<QDomElement> styles = childElements(document, QStringLiteral("Style"));
    QCOMPARE(styles[1].attribute(QStringLiteral("id")), QStringLiteral("MissionLineStyle"));
    // KML writes colours as alpha, blue, green, red. Here ff is opaque and 1c, 78, be are blue,
    // green and red, so reading the value as RGB would swap red and blue.
    QCOMPARE(styles[1].firstChildElement(QStringLiteral("LineStyle")).firstChildElement(QStringLiteral("color")).text(),
             QStringLiteral("ff1c78be"));
    QCOMPARE(styles[1].firstChildElement(QStringLiteral("LineStyle")).firstChildElement(QStringLiteral("width")).text(),
             QStringLiteral("4"));
    QCOMPARE(styles[2].attribute(QStringLiteral("id")), QStringLiteral("SurveyPolygonStyle"));
    QCOMPARE(childNames(styles[2]), (QStringList{ "PolyStyle", "LineStyle" }));
    // Alpha 7f with green 80 and no blue or red: a half-transparent green, used for both the fill
    // and its outline.
    QCOMPARE(styles[2].firstChildElement(QStringLiteral("PolyStyle")).firstChildElement(QStringLiteral("color")).text(),
             QStringLiteral("7f008000"));
    QCOMPARE(styles[2].firstChildElement(QStringLiteral("LineStyle")).firstChildElement(QStringLiteral("color")).text(),
             QStringLiteral("7f008000"));

    // No items: nothing added.
    doc.addMission(_master->controllerVehicle(), {});
    QCOMPARE(childNames(doc.documentNode()).count(), 5);
}

// A mission holding only the home position still gives a folder with one placemark and a flight
// path of a single point.
void TestKMLPlanDocument::homeOnly()
{
    KMLPlanDocument doc(QStringLiteral("p"));
    doc.addMission(_master->controllerVehicle(), { item(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 47.1, 8.2, 400) });

    const QDomElement document = doc.documentNode();
    QCOMPARE(childNames(document), (QStringList{ "name", "open", "Style", "Style", "Style", "Folder", "Placemark" }));
    const QDomElement folder = document.firstChildElement(QStringLiteral("Folder"));
    QCOMPARE(folder.firstChildElement(QStringLiteral("name")).text(), QStringLiteral("Items"));
    const QList<QDomElement> placemarks = childElements(folder, QStringLiteral("Placemark"));
    QCOMPARE(placemarks.count(), 1);
    QCOMPARE(childNames(placemarks[0]), (QStringList{ "name", "styleUrl", "description", "Point" }));
    // The name is the index, a space and a command label. A plain waypoint adds no label, so the
    // trailing space stays, whereas a takeoff gives "1 Takeoff".
    QCOMPARE(placemarks[0].firstChildElement(QStringLiteral("name")).text(), QStringLiteral("0 "));
    QCOMPARE(placemarks[0].firstChildElement(QStringLiteral("styleUrl")).text(), QStringLiteral("#BalloonStyle"));
    // text() would return the same string for a plain text node, so the node type is checked by
    // itself.
    QVERIFY(placemarks[0].firstChildElement(QStringLiteral("description")).firstChild().isCDATASection());
    const QDomElement point = placemarks[0].firstChildElement(QStringLiteral("Point"));
    QCOMPARE(childNames(point), (QStringList{ "altitudeMode", "coordinates", "extrude" }));
    // KML puts longitude first, while item() takes latitude first: 47.1, 8.2, 400 comes out as
    // 8.2, 47.1, 400. Positions carry seven decimals and altitudes two.
    QCOMPARE(point.firstChildElement(QStringLiteral("coordinates")).text(), QStringLiteral("8.2000000,47.1000000,400.00"));

    // The flight path placemark sits directly under Document, after the folder, and so is found as
    // the last direct child.
    const QDomElement flightPath = document.lastChildElement(QStringLiteral("Placemark"));
    QCOMPARE(childNames(flightPath), (QStringList{ "styleUrl", "name", "visibility", "LookAt", "LineString" }));
    QCOMPARE(flightPath.firstChildElement(QStringLiteral("styleUrl")).text(), QStringLiteral("#MissionLineStyle"));
    QCOMPARE(flightPath.firstChildElement(QStringLiteral("name")).text(), QStringLiteral("Flight Path"));
    const QDomElement line = flightPath.firstChildElement(QStringLiteral("LineString"));
    QCOMPARE(childNames(line), (QStringList{ "extrude", "tessellate", "altitudeMode", "coordinates" }));
    QCOMPARE(line.firstChildElement(QStringLiteral("coordinates")).text(), QStringLiteral("8.2000000,47.1000000,400.00\n"));
}

void TestKMLPlanDocument::mission_data()
{
    QTest::addColumn<int>("vehicleClass");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("path");

    // Index 2, the region of interest, gets a placemark but no point in either path, because the
    // vehicle does not fly to it. With home at 400 m the takeoff height of 30 m becomes 430.
    const QStringList names{ "0 ", "1 Takeoff", "2 Region of interest (ROI)", "3 " };
    // Takeoff of a multirotor climbs straight up from home; a fixed-wing one flies to its point.
    QTest::newRow("multirotor") << 2 << names
        << QStringList{ "8.2000000,47.1000000,400.00", "8.2000000,47.1000000,430.00", "8.2100000,47.1100000,430.00",
                        "8.2300000,47.1300000,520.00" };
    QTest::newRow("fixed wing") << 1 << names
        << QStringList{ "8.2000000,47.1000000,400.00", "8.2100000,47.1100000,430.00", "8.2300000,47.1300000,520.00" };
}

void TestKMLPlanDocument::mission()
{
    QFETCH(int, vehicleClass);
    QFETCH(QStringList, names);
    QFETCH(QStringList, path);

    // The master already exists from init(), so the setting has to take effect on it afterwards.
    // The fixedWing() check confirms this first; otherwise a wrong path could be blamed on the KML
    // code.
    _fixture.toolbox()->settingsManager()->appSettings()->offlineEditingVehicleClass()->setRawValue(vehicleClass);
    Vehicle* vehicle = _master->controllerVehicle();
    QCOMPARE(vehicle->fixedWing(), vehicleClass == 1);

    KMLPlanDocument doc(QStringLiteral("p"));
    doc.addMission(vehicle, {
        item(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 47.1, 8.2, 400),
        item(1, MAV_CMD_NAV_TAKEOFF, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.11, 8.21, 30),
        item(2, MAV_CMD_DO_SET_ROI_LOCATION, MAV_FRAME_GLOBAL_RELATIVE_ALT, 47.12, 8.22, 0),
        // An absolute altitude keeps its value.
        item(3, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 47.13, 8.23, 520),
    });

    const QDomElement folder = doc.documentNode().firstChildElement(QStringLiteral("Folder"));
    QStringList actualNames;
    for (const QDomElement& placemark : childElements(folder, QStringLiteral("Placemark"))) {
        actualNames << placemark.firstChildElement(QStringLiteral("name")).text();
    }
    QCOMPARE(actualNames, names);

    const QDomElement flightPath = doc.documentNode().lastChildElement(QStringLiteral("Placemark"));
    QCOMPARE(lines(flightPath.firstChildElement(QStringLiteral("LineString")).firstChildElement(QStringLiteral("coordinates")).text()),
             path);

    const QString description = childElements(folder, QStringLiteral("Placemark"))[1]
                                    .firstChildElement(QStringLiteral("description")).text();
    // Item 1 is 30 m above a home at 400 m, so the two altitude lines must differ: 430 above sea
    // level and 30 relative.
    QCOMPARE(description, QStringLiteral("Index: 1\nTakeoff\nAlt AMSL: 430.00 m\nAlt Rel: 30.00 m\nLat: 47.1100000\nLon: 8.2100000\n"));
}

void TestKMLPlanDocument::feetDescription()
{
    Fact* units = _fixture.toolbox()->settingsManager()->unitsSettings()->horizontalDistanceUnits();
    const QVariant previous = units->rawValue();
    units->setRawValue(UnitsSettings::HorizontalDistanceUnitsFeet);

    KMLPlanDocument doc(QStringLiteral("p"));
    doc.addMission(_master->controllerVehicle(), { item(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL, 47.1, 8.2, 100) });
    const QString description = doc.documentNode().firstChildElement(QStringLiteral("Folder"))
                                    .firstChildElement(QStringLiteral("Placemark"))
                                    .firstChildElement(QStringLiteral("description")).text();
    // Restored before the checks, because a failing QVERIFY2 returns from the function at once and
    // would leave the setting on feet.
    units->setRawValue(previous);
    // 100 m divided by 0.3048 gives 328.08 ft. The only item is home itself, so its relative
    // altitude is 0 in any unit.
    QVERIFY2(description.contains(QStringLiteral("Alt AMSL: 328.08 ft\n")), qPrintable(description));
    QVERIFY2(description.contains(QStringLiteral("Alt Rel: 0.00 ft\n")), qPrintable(description));
}

void TestKMLPlanDocument::saveToKml()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The name is given without an extension; the export is expected to add ".kml", which is the
    // file opened next.
    _master->saveToKml(dir.filePath(QStringLiteral("export")));
    QFile file(dir.filePath(QStringLiteral("export.kml")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument readBack;
    QVERIFY(readBack.setContent(&file));
    QCOMPARE(readBack.documentElement().firstChildElement(QStringLiteral("Document")).firstChildElement(QStringLiteral("name")).text(),
             QStringLiteral("%1 Plan KML").arg(QCoreApplication::applicationName()));
    QVERIFY(_feedback.messages.isEmpty());

    // A folder that is a file cannot hold the export.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Already ends in .kml, so the path in the error message must equal this string unchanged.
    const QString target = blocker.fileName() + QStringLiteral("/x.kml");
    _master->saveToKml(target);
    QCOMPARE(_feedback.messages.count(), 1);
    // Only the start of the message is fixed, because the reason after the colon is not part of
    // what the test compares.
    QVERIFY2(_feedback.messages.first().startsWith(QStringLiteral("KML save error %1 : ").arg(target)),
             qPrintable(_feedback.messages.first()));
}

QTEST_MAIN(TestKMLPlanDocument)
#include "tst_KMLPlanDocument.moc"
