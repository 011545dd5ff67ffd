/*
 * Writes small shapefiles and KML files into a temporary directory and checks what the import code
 * makes of them: vertex lists, shape types, projection data and exact error texts. Test functions
 * with a table run once per row, and the anonymous namespace supplies the file writers, the test
 * geometry and a vertex comparison in metres. Points are held as (x, y), so longitude or easting
 * comes first, and are swapped where a QGeoCoordinate is built, because that takes latitude first.
 * Many failure tests start with a filled vertex list to show that a failed load empties it. The
 * last two tests cover the KML writer, first its text formats and then a document read back
 * through the KML reader.
 */
#include "KMLDocument.h"
#include "KMLHelper.h"
#include "SHPFileHelper.h"
#include "ShapeFileHelper.h"
#include "VyrGeo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <shapefil.h>

#include <cmath>

namespace {

using Part = QList<QPointF>; // x (longitude or easting), y (latitude or northing)

// Goes with vertices stored in degrees. The reader is expected to report zone 0 for it, which
// tells it apart from a UTM projection.
const char* const kPrjGeographic =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// The zone text goes in unchecked, so a test can also build a bad projection line: "32N" gives
// WGS_1984_UTM_Zone_32N, while "61N" or a bare "32" gives a name the reader must refuse.
QString utmPrj(const QString& zone)
{
    return QStringLiteral("PROJCS[\"WGS_1984_UTM_Zone_%1\",GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\"]]]").arg(zone);
}

/// Writes "<name>.shp/.shx" with shapelib's own writer and a one-line "<name>.prj" beside it.
/// Each entity is a list of parts.
QString writeShapefile(const QTemporaryDir& dir, const QString& name, const QString& prjLine,
                       const QList<QList<Part>>& entities, int shapeType = SHPT_POLYGON)
{
    // Returns the .shp path, or a null string when a file can't be created, which callers check
    // with isEmpty(). The path depends only on the directory and the name, so a second call with
    // the same name replaces the first file.
    const QString shpPath = dir.filePath(name + QStringLiteral(".shp"));
    SHPHandle     handle  = SHPCreate(shpPath.toUtf8().constData(), shapeType);
    if (!handle) {
        return QString();
    }
    for (const QList<Part>& parts : entities) {
        QVector<int>    partStarts;
        QVector<double> x, y;
        for (const Part& part : parts) {
            // Taken before the part's points are added, so it is the index of the part's first
            // vertex in the shared x and y arrays. A part of four points followed by one of three
            // gives the starts 0 and 4.
            partStarts.append(x.count());
            for (const QPointF& point : part) {
                x.append(point.x());
                y.append(point.y());
            }
        }
        // Shapelib copies the arrays into the object, so the vectors may go out of scope
        // afterwards. The null arguments leave the part types at plain rings and the Z and M
        // values at zero.
        SHPObject* object = SHPCreateObject(shapeType, -1, partStarts.count(), partStarts.constData(), nullptr,
                                            x.count(), x.constData(), y.constData(), nullptr, nullptr);
        // An entity number of -1 appends a new record, so the entities end up in the file in list
        // order. The twoEntities test relies on that.
        SHPWriteObject(handle, -1, object);
        // The object belongs to the caller and isn't released by writing it, so it is freed on
        // each pass of the loop.
        SHPDestroyObject(object);
    }
    // Closing writes the final header and index, so it has to happen before a test opens,
    // truncates or removes the files.
    SHPClose(handle);

    // Tests for null, not for empty: QString() means that no .prj is wanted, whereas an empty but
    // non-null string would still create a file holding just a newline.
    if (!prjLine.isNull()) {
        QFile prj(dir.filePath(name + QStringLiteral(".prj")));
        if (!prj.open(QIODevice::WriteOnly | QIODevice::Text)) {
            return QString();
        }
        prj.write(prjLine.toUtf8() + "\n");
    }
    return shpPath;
}

// Contents are written byte for byte, without newline translation. The QFile closes as the
// function returns, so the data is on disk before the caller hands the path to a reader. A null
// string means that the file could not be opened.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& contents)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    file.write(contents);
    return file.fileName();
}

// The coordinate text is inserted as given, so rows can pass blank, malformed or out-of-range
// tuples and still get well-formed XML around them.
QString kmlPolygonFile(const QString& coordinates)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><Placemark><Polygon>"
                          "<outerBoundaryIs><LinearRing><coordinates>%1</coordinates></LinearRing></outerBoundaryIs>"
                          "</Polygon></Placemark></Document></kml>\n").arg(coordinates);
}

/// A point at a distance and azimuth from a start point, as (longitude, latitude).
QPointF offsetPoint(const QPointF& start, double distance, double azimuth)
{
    // The azimuth is in degrees clockwise from north, so 0 moves north and 90 moves east. The
    // result is swapped back to (longitude, latitude) to match the other points here.
    const QGeoCoordinate c = QGeoCoordinate(start.y(), start.x()).atDistanceAndAzimuth(distance, azimuth);
    return QPointF(c.longitude(), c.latitude());
}

// Keeps the order and the count, closing vertex included. Expected lists must therefore be given
// without the closing repeat that the loaders drop.
QList<QGeoCoordinate> toCoordinates(const Part& part)
{
    QList<QGeoCoordinate> result;
    for (const QPointF& point : part) {
        result.append(QGeoCoordinate(point.y(), point.x()));
    }
    return result;
}

// Compares position by position, so the same ring starting at another vertex fails. Counts are
// checked first because the loop indexes both lists. Altitude plays no part, since distanceTo()
// measures over the surface only. The warnings name the first mismatch, which a bare QVERIFY on
// the result would not show.
bool sameVertices(const QList<QGeoCoordinate>& actual, const QList<QGeoCoordinate>& expected, double toleranceMeters = 0.01)
{
    if (actual.count() != expected.count()) {
        qWarning() << "vertex count" << actual.count() << "expected" << expected.count();
        return false;
    }
    for (int i = 0; i < actual.count(); i++) {
        if (actual[i].distanceTo(expected[i]) > toleranceMeters) {
            qWarning() << "vertex" << i << actual[i] << "expected" << expected[i];
            return false;
        }
    }
    return true;
}

// A clockwise square of 100 m sides in Zurich, as (longitude, latitude).
const QPointF kSW(8.5400, 47.3700);
// Runs south-west, north-west, north-east, south-east, and leaves the ring open. Tests that want a
// closed ring append the first point themselves.
Part clockwiseSquare()
{
    const QPointF nw = offsetPoint(kSW, 100, 0);
    const QPointF ne = offsetPoint(nw, 100, 90);
    const QPointF se = offsetPoint(kSW, 100, 90);
    return Part{ kSW, nw, ne, se };
}

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name without that ending. Apart from the directory, the tests share no state, so
// they can run singly or in another order.
class TestShapeFileImport : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this by name before each test function, and again before each row of a table,
    // so it must keep this name and remain a slot.
    void init();

    void isKmlFile_data();
    void isKmlFile();
    void fileDialogFilters();
    void projectionFile_data();
    void projectionFile();
    void polygonFilters_data();
    void polygonFilters();
    void utmVerticesConverted_data();
    void utmVerticesConverted();
    void counterClockwiseShapefileMadeClockwise();
    void shapefileErrors_data();
    void shapefileErrors();
    void twoEntities();
    void unreadableEntity();
    void determineShapeTypeFront_data();
    void determineShapeTypeFront();

    void kmlShapeType_data();
    void kmlShapeType();
    void kmlPolygon_data();
    void kmlPolygon();
    void kmlPolyline();
    void kmlDocumentErrors_data();
    void kmlDocumentErrors();
    void kmlWriterTexts();
    void kmlWriterStructure();

private:
    // Owns the directory of the current row. Replacing or destroying it also deletes the files
    // inside, so no path from one row may be used in the next.
    QScopedPointer<QTemporaryDir> _dir;
};

void TestShapeFileImport::init()
{
    // A new directory per row matters because rows reuse file names. In projectionFile, an
    // area.prj left by an earlier row would make the "missing" row find a projection file.
    _dir.reset(new QTemporaryDir);
    // A failed check here makes QtTest skip the test function, so the tests may use the directory
    // without checking it again.
    QVERIFY(_dir->isValid());
}

void TestShapeFileImport::isKmlFile_data()
{
    // The order of the columns is the order in which each row streams its values, and the names
    // must match the QFETCH variables in the test.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("kml");
    QTest::addColumn<bool>("error");

    QTest::newRow("kml")            << "/data/area.kml" << true  << false;
    QTest::newRow("shp")            << "/data/area.shp" << false << false;
    // The suffix check is case-sensitive for .shp. The result for an unsupported name is true
    // together with an error, so the return value alone doesn't prove that a file is KML.
    QTest::newRow("upper-case SHP") << "/data/area.SHP" << true  << true;
    QTest::newRow("other")          << "/data/area.txt" << true  << true;
}

void TestShapeFileImport::isKmlFile()
{
    QFETCH(QString, file);
    QFETCH(bool, kml);
    QFETCH(bool, error);

    // Starts with text so that the success rows show the call clearing an old message instead of
    // just leaving the string alone.
    QString errorString = QStringLiteral("stale");
    QCOMPARE(ShapeFileHelper::isKmlFile(file, errorString), kml);
    if (error) {
        QCOMPARE(errorString, QStringLiteral("Shape file load failed. Unsupported file type. Only .kml and .shp are supported."));
        // For an unsupported name the load must fail with an emptied list, so a caller that
        // ignores the result can't carry on with the old vertices.
        QList<QGeoCoordinate> vertices{ QGeoCoordinate(1, 1) };
        QVERIFY(!ShapeFileHelper::loadPolygonFromFile(file, vertices, errorString));
        QVERIFY(vertices.isEmpty());
    } else {
        QVERIFY(errorString.isEmpty());
    }
}

void TestShapeFileImport::fileDialogFilters()
{
    ShapeFileHelper helper;
    QCOMPARE(helper.fileDialogKMLFilters(), QStringList{ QStringLiteral("KML Files (*.kml)") });
    QCOMPARE(helper.fileDialogKMLOrSHPFilters(), QStringList{ QStringLiteral("KML/SHP Files (*.kml *.shp)") });
}

void TestShapeFileImport::projectionFile_data()
{
    QTest::addColumn<QString>("prjLine");     // null: no .prj written
    QTest::addColumn<int>("zone");
    QTest::addColumn<bool>("southern");
    // The path is filled in by the test because this function runs before the row's directory has
    // been created.
    QTest::addColumn<QString>("error");       // %1 is the .prj path

    const QString utmFormat = QStringLiteral("SHP file load failed. UTM projection is not in supported format. "
                                             "Must be PROJCS[\"WGS_1984_UTM_Zone_##N/S");
    QTest::newRow("UTM 32N")    << utmPrj("32N") << 32 << false << QString();
    QTest::newRow("UTM 33S")    << utmPrj("33S") << 33 << true  << QString();
    // UTM zones run from 1 to 60, so this row and the next lie just outside either end. Refused
    // lines must leave the zone at 0 and the hemisphere flag false.
    QTest::newRow("UTM 61N")    << utmPrj("61N") << 0  << false << utmFormat;
    QTest::newRow("UTM 0N")     << utmPrj("0N")  << 0  << false << utmFormat;
    QTest::newRow("UTM no hemisphere") << utmPrj("32") << 0 << false << utmFormat;
    // Zone 0 without an error means that the vertices are already degrees. With an error, zone 0
    // carries no such meaning, so the error has to be looked at first.
    QTest::newRow("geographic") << QString::fromLatin1(kPrjGeographic) << 0 << false << QString();
    QTest::newRow("other")      << QStringLiteral("PROJCS[\"NAD_1983_StatePlane_California_I\",GEOGCS[\"GCS_North_American_1983\"]]")
                                << 0 << false << QStringLiteral("SHP file load failed. Only WGS84 or UTM projections are supported.");
    QTest::newRow("missing")    << QString() << 0 << false << QStringLiteral("SHP file load failed. File not found: %1");
}

void TestShapeFileImport::projectionFile()
{
    QFETCH(QString, prjLine);
    QFETCH(int, zone);
    QFETCH(bool, southern);
    QFETCH(QString, error);

    // The outer braces list the entities and the inner ones the parts of an entity, so this is one
    // entity with a single part.
    const QString shp = writeShapefile(*_dir, QStringLiteral("area"), prjLine, { { clockwiseSquare() } });
    QVERIFY(!shp.isEmpty());
    const QString prjPath = _dir->filePath(QStringLiteral("area.prj"));

    // Both outputs start at values that no row expects for them, so the comparisons below pass
    // only if the call sets them, on its failure paths too.
    int     utmZone = -1;
    bool    utmSouthern = !southern;
    QString errorString;
    QCOMPARE(SHPFileHelper::validateShapeFiles(shp, utmZone, utmSouthern, errorString), error.isEmpty());
    // Only the "missing" row has a place marker. The other texts are compared as they stand,
    // because arg() on a string without a marker prints a warning.
    QCOMPARE(errorString, error.contains(QLatin1String("%1")) ? error.arg(prjPath) : error);
    QCOMPARE(utmZone, zone);
    QCOMPARE(utmSouthern, southern);

    // The open stops at the same check; the handle is null then.
    SHPHandle handle = SHPFileHelper::openShapeFile(shp, utmZone, utmSouthern, errorString);
    QCOMPARE(handle != nullptr, error.isEmpty());
    // A successful open hands the handle to the caller, who has to close it.
    if (handle) {
        SHPClose(handle);
    }
}

void TestShapeFileImport::polygonFilters_data()
{
    QTest::addColumn<Part>("stored");
    QTest::addColumn<Part>("expected");

    // The square is clockwise already, so the loader doesn't reverse it and the expected lists
    // keep the stored order, starting at a.
    const Part    square = clockwiseSquare();
    const QPointF a = square[0], b = square[1], c = square[2], d = square[3];

    QTest::newRow("closed ring of five") << Part{ a, b, c, d, a } << Part{ a, b, c, d };
    QTest::newRow("triangle of four")    << Part{ a, b, c, a }    << Part{ a, b, c };
    QTest::newRow("open ring kept")      << Part{ a, b, c, d }    << Part{ a, b, c, d };
    // Closing filter never goes below three vertices.
    QTest::newRow("three stay three")    << Part{ a, b, a }       << Part{ a, b, a };
    // More than one trailing vertex can go: the final a repeats the start, and the point before it
    // lies only 3 m from a, so both are dropped and four remain.
    QTest::newRow("last near first")     << Part{ a, b, c, d, offsetPoint(a, 3, 45), a } << Part{ a, b, c, d };

    const QPointF b3 = offsetPoint(b, 3, 90);
    // Slightly more than 5 m, so that rounding in the conversion to degrees and back to a distance
    // can't bring the gap below 5 m.
    const QPointF b5 = offsetPoint(b, 5.05, 90);
    QTest::newRow("3 m apart dropped")   << Part{ a, b, b3, c, d, a } << Part{ a, b, c, d };
    QTest::newRow("5 m apart kept")      << Part{ a, b, b5, c, d, a } << Part{ a, b, b5, c, d };
    // Each candidate is compared with the vertex kept before it, not with the one dropped.
    const QPointF b2 = offsetPoint(b, 2, 90);
    const QPointF b4 = offsetPoint(b, 4, 90);
    const QPointF b6 = offsetPoint(b, 6, 90);
    // Seen from b, the points lie 2 m and 4 m away, so both are dropped. The next vertex kept is
    // c, 100 m on.
    QTest::newRow("run of close ones")   << Part{ a, b, b2, b4, c, d, a } << Part{ a, b, c, d };
    // Here b3 is 3 m from b and goes. b6 is only 3 m from b3 but 6 m from b, the last vertex kept,
    // so it stays. A comparison with the direct neighbour would lose b6 as well.
    QTest::newRow("chain 3 m steps")     << Part{ a, b, b3, b6, c, d, a } << Part{ a, b, b6, c, d };
    // The last vertex is never compared with the one before it.
    const QPointF d3 = offsetPoint(d, 3, 0);
    // d3 is 97 m from c and so is kept. d then follows 3 m later and survives too, although the
    // same gap in the middle of the ring would remove it.
    QTest::newRow("last two close")      << Part{ a, b, c, d3, d } << Part{ a, b, c, d3, d };
}

void TestShapeFileImport::polygonFilters()
{
    QFETCH(Part, stored);
    QFETCH(Part, expected);

    const QString shp = writeShapefile(*_dir, QStringLiteral("area"), QString::fromLatin1(kPrjGeographic), { { stored } });
    QVERIFY(!shp.isEmpty());

    QList<QGeoCoordinate> vertices;
    QString               errorString;
    QVERIFY2(SHPFileHelper::loadPolygonFromFile(shp, vertices, errorString), qPrintable(errorString));
    QVERIFY(errorString.isEmpty());
    // The file stores degrees as doubles and no projection is involved, so a millionth of a metre
    // is enough tolerance.
    QVERIFY(sameVertices(vertices, toCoordinates(expected), 1e-6));

    // The front routes a ".shp" name to the same reader.
    QList<QGeoCoordinate> viaFront;
    QVERIFY(ShapeFileHelper::loadPolygonFromFile(shp, viaFront, errorString));
    QCOMPARE(viaFront, vertices);
}

// One row for each hemisphere, since southern northings carry an offset of 10,000,000 m and a
// reader that ignored the S would place the points wrongly. The zone follows from the longitude:
// (8.54 + 180) / 6 is 31.4, which gives zone 32, and (15 + 180) / 6 is 32.5, which gives zone 33.
void TestShapeFileImport::utmVerticesConverted_data()
{
    QTest::addColumn<QString>("zoneText");
    QTest::addColumn<int>("zone");
    QTest::addColumn<QPointF>("origin"); // longitude, latitude

    QTest::newRow("32N Zurich")  << "32N" << 32 << QPointF(8.54, 47.37);
    QTest::newRow("33S Namibia") << "33S" << 33 << QPointF(15.0, -22.5);
}

void TestShapeFileImport::utmVerticesConverted()
{
    QFETCH(QString, zoneText);
    QFETCH(int, zone);
    QFETCH(QPointF, origin);

    // Clockwise square of 200 m, stored as eastings and northings.
    const Part geographic{ origin, offsetPoint(origin, 200, 0), offsetPoint(offsetPoint(origin, 200, 0), 200, 90),
                           offsetPoint(origin, 200, 90) };
    Part utm;
    for (const QPointF& point : geographic) {
        double easting = 0, northing = 0;
        // Checks that the origin really lies in the zone named in the projection line. Otherwise
        // the eastings would refer to another zone and the later comparison would fail for a
        // misleading reason.
        QCOMPARE(geoToUtm(QGeoCoordinate(point.y(), point.x()), easting, northing), zone);
        utm.append(QPointF(easting, northing));
    }
    // Closes the ring by repeating the stored eastings and northings exactly. The loader drops
    // this vertex again, so the expected list has four points.
    utm.append(utm.first());

    const QString shp = writeShapefile(*_dir, QStringLiteral("utm"), utmPrj(zoneText), { { utm } });
    QList<QGeoCoordinate> vertices;
    QString               errorString;
    QVERIFY2(SHPFileHelper::loadPolygonFromFile(shp, vertices, errorString), qPrintable(errorString));
    // A millimetre here, wider than in the tests with degrees, because each vertex goes through a
    // projection and back.
    QVERIFY(sameVertices(vertices, toCoordinates(geographic), 0.001));
}

void TestShapeFileImport::counterClockwiseShapefileMadeClockwise()
{
    const Part square = clockwiseSquare();
    // The ring as stored is SW, SE, NE, NW, SW. Without the closing SW and reversed it becomes NW,
    // NE, SE, SW, which is the order expected below. Reversing before dropping the repeat would
    // start the list at SW instead, so the order of these two steps shows in the result.
    const Part counterClockwise{ square[0], square[3], square[2], square[1], square[0] };
    const QString shp = writeShapefile(*_dir, QStringLiteral("ccw"), QString::fromLatin1(kPrjGeographic), { { counterClockwise } });

    QList<QGeoCoordinate> vertices;
    QString               errorString;
    QVERIFY2(SHPFileHelper::loadPolygonFromFile(shp, vertices, errorString), qPrintable(errorString));
    // Reversed: the same ring in clockwise order, starting from the last vertex read.
    QVERIFY(sameVertices(vertices, toCoordinates(Part{ square[1], square[2], square[3], square[0] }), 1e-6));
}

// Each row has two expected errors because the type check and the load look at different things.
// The type check can accept a file as a polygon that the load then refuses for its parts or
// vertices.
void TestShapeFileImport::shapefileErrors_data()
{
    QTest::addColumn<QString>("prjLine");
    QTest::addColumn<QList<QList<Part>>>("entities");
    QTest::addColumn<int>("shapeType");
    QTest::addColumn<QString>("typeError");   // SHPFileHelper::determineShapeType
    QTest::addColumn<QString>("loadError");   // SHPFileHelper::loadPolygonFromFile

    const QString geographic = QString::fromLatin1(kPrjGeographic);
    const Part    square = clockwiseSquare();
    // A triangle inside the square: its corners lie 30 m and 50 m from the south-west corner, on
    // bearings between 30 and 60 degrees.
    const Part    inner{ offsetPoint(kSW, 30, 45), offsetPoint(kSW, 50, 30), offsetPoint(kSW, 50, 60) };

    QTest::newRow("multi-part") << geographic << QList<QList<Part>>{ { square, inner } } << int(SHPT_POLYGON)
                                << QString()
                                << QStringLiteral("SHP file load failed. Only single part polygons are supported.");
    QTest::newRow("no entity")  << geographic << QList<QList<Part>>{} << int(SHPT_POLYGON)
                                << QStringLiteral("SHP file load failed. No entities found.")
                                << QStringLiteral("SHP file load failed. No entities found.");
    // The same square stored as a line. The two functions word the refusal differently, so a
    // change to one text must not be carried over to the other.
    QTest::newRow("line file")  << geographic << QList<QList<Part>>{ { square } } << int(SHPT_ARC)
                                << QStringLiteral("SHP file load failed. No supported types found.")
                                << QStringLiteral("SHP file load failed. File does not contain a polygon.");
    // Eastings and northings under a geographic projection file are not degrees.
    QTest::newRow("degrees out of range") << geographic
                                << QList<QList<Part>>{ { Part{ { 465000, 5246000 }, { 465000, 5246100 }, { 465100, 5246100 } } } }
                                << int(SHPT_POLYGON) << QString()
                                << QStringLiteral("SHP file load failed. Vertex 1 is not a valid latitude and longitude.");
    QTest::newRow("two vertices") << geographic << QList<QList<Part>>{ { Part{ square[0], square[1] } } } << int(SHPT_POLYGON)
                                << QString()
                                << QStringLiteral("SHP file load failed. The polygon needs at least 3 vertices; it has 2.");
    // Messages number vertices from 1. The first point converts, and the easting of 9e9 m at list
    // index 1 is reported as vertex 2.
    QTest::newRow("UTM not convertible") << utmPrj("32N")
                                << QList<QList<Part>>{ { Part{ { 465000, 5246000 }, { 9e9, 5246100 }, { 465100, 5246100 } } } }
                                << int(SHPT_POLYGON) << QString()
                                << QStringLiteral("SHP file load failed. UTM coordinate of vertex 2 could not be converted.");
}

void TestShapeFileImport::shapefileErrors()
{
    QFETCH(QString, prjLine);
    QFETCH(QList<QList<Part>>, entities);
    QFETCH(int, shapeType);
    QFETCH(QString, typeError);
    QFETCH(QString, loadError);

    const QString shp = writeShapefile(*_dir, QStringLiteral("bad"), prjLine, entities, shapeType);
    QVERIFY(!shp.isEmpty());

    QString errorString;
    const ShapeFileHelper::ShapeType type = SHPFileHelper::determineShapeType(shp, errorString);
    QCOMPARE(errorString, typeError);
    // An empty expected type error stands for the type Polygon, so a row for a file of some other
    // accepted type would need a column of its own.
    QCOMPARE(type, typeError.isEmpty() ? ShapeFileHelper::Polygon : ShapeFileHelper::Error);

    // The string still holds the outcome of the type check, so the load has to replace it as well
    // as empty the list.
    QList<QGeoCoordinate> vertices{ QGeoCoordinate(1, 2) };
    QVERIFY(!SHPFileHelper::loadPolygonFromFile(shp, vertices, errorString));
    QCOMPARE(errorString, loadError);
    QVERIFY(vertices.isEmpty());
}

void TestShapeFileImport::twoEntities()
{
    const Part square = clockwiseSquare();
    // Lies about a kilometre east of the square and has three corners instead of four, so loading
    // the wrong entity can't pass the comparison.
    const Part other{ offsetPoint(kSW, 1000, 90), offsetPoint(kSW, 1100, 80), offsetPoint(kSW, 1100, 100) };
    const QString shp = writeShapefile(*_dir, QStringLiteral("two"), QString::fromLatin1(kPrjGeographic),
                                       { { square }, { other } });

    QString errorString;
    // The type check refuses a file that the load accepts, so code that asks for the type first
    // will not reach the load for such a file.
    QCOMPARE(SHPFileHelper::determineShapeType(shp, errorString), ShapeFileHelper::Error);
    QCOMPARE(errorString, QStringLiteral("SHP file load failed. More than one entity found."));

    // The load imports the first entity.
    QList<QGeoCoordinate> vertices;
    QVERIFY2(SHPFileHelper::loadPolygonFromFile(shp, vertices, errorString), qPrintable(errorString));
    QVERIFY(sameVertices(vertices, toCoordinates(square), 1e-6));
}

void TestShapeFileImport::unreadableEntity()
{
    // The index names a record that the truncated main file no longer holds.
    const QString shp = writeShapefile(*_dir, QStringLiteral("cut"), QString::fromLatin1(kPrjGeographic), { { clockwiseSquare() } });
    QFile file(shp);
    // A shapefile starts with a 100-byte header, and each record with an 8-byte one. The untouched
    // .shx still lists one record, so opening and counting work and the failure comes only when
    // the shape is read.
    QVERIFY(file.resize(100 + 8)); // header and a record header only

    QString               errorString;
    QList<QGeoCoordinate> vertices;
    QVERIFY(!SHPFileHelper::loadPolygonFromFile(shp, vertices, errorString));
    QCOMPARE(errorString, QStringLiteral("SHP file load failed. Unable to read the polygon from the file."));
    QVERIFY(vertices.isEmpty());

    // Without the index shapelib cannot open the file at all.
    const QString shp2 = writeShapefile(*_dir, QStringLiteral("noindex"), QString::fromLatin1(kPrjGeographic), { { clockwiseSquare() } });
    // Checked because, with the index still in place, the load below would succeed and the test
    // would fail for the wrong reason.
    QVERIFY(QFile::remove(_dir->filePath(QStringLiteral("noindex.shx"))));
    QVERIFY(!SHPFileHelper::loadPolygonFromFile(shp2, vertices, errorString));
    QCOMPARE(errorString, QStringLiteral("SHP file load failed. SHPOpen failed."));
}

void TestShapeFileImport::determineShapeTypeFront_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("contents");   // empty: a shapefile is written
    // An int column, so rows cast the enum: a streamed value must have exactly the type of its
    // column.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("error");

    // Closed, this ring has only two distinct vertices, too few for a load. The type is still
    // Polygon, since finding the type doesn't validate the coordinates.
    QTest::newRow("kml polygon")  << "a.kml" << kmlPolygonFile("8,47 8.1,47 8,47").toUtf8() << int(ShapeFileHelper::Polygon) << QString();
    QTest::newRow("shp polygon")  << "area.shp" << QByteArray() << int(ShapeFileHelper::Polygon) << QString();
    // The file exists, so the error comes from its suffix and not from a failed open.
    QTest::newRow("wrong suffix") << "a.gpx" << QByteArray("x") << int(ShapeFileHelper::Error)
                                  << QStringLiteral("Shape file load failed. Unsupported file type. Only .kml and .shp are supported.");
}

void TestShapeFileImport::determineShapeTypeFront()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, contents);
    QFETCH(int, type);
    QFETCH(QString, error);

    // With empty contents the row's file name is not used, and the shapefile is written as "area".
    const QString path = contents.isEmpty()
        ? writeShapefile(*_dir, QStringLiteral("area"), QString::fromLatin1(kPrjGeographic), { { clockwiseSquare() } })
        : writeFile(*_dir, fileName, contents);

    ShapeFileHelper    helper;
    const QVariantList result = helper.determineShapeType(path);
    // Checked first because the lines below index both entries, and a failed QCOMPARE leaves the
    // function.
    QCOMPARE(result.count(), 2);
    // The variant must hold the enum's own type. The comparison of numbers on the next line
    // doesn't establish that.
    QCOMPARE(result[0].userType(), qMetaTypeId<ShapeFileHelper::ShapeType>());
    QCOMPARE(int(result[0].value<ShapeFileHelper::ShapeType>()), type);
    QCOMPARE(result[1].toString(), error);
}

void TestShapeFileImport::kmlShapeType_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("type");

    QTest::newRow("polygon")         << QByteArray("<Placemark><Polygon/></Placemark>") << int(ShapeFileHelper::Polygon);
    QTest::newRow("line")            << QByteArray("<Placemark><LineString/></Placemark>") << int(ShapeFileHelper::Polyline);
    // Together with the next row this shows that a polygon wins over a line whichever comes first
    // in the document. Empty elements are enough, because only their presence decides.
    QTest::newRow("line then polygon") << QByteArray("<Placemark><LineString/></Placemark><Placemark><Polygon/></Placemark>")
                                     << int(ShapeFileHelper::Polygon);
    QTest::newRow("polygon then line") << QByteArray("<Placemark><Polygon/></Placemark><Placemark><LineString/></Placemark>")
                                     << int(ShapeFileHelper::Polygon);
    QTest::newRow("point only")      << QByteArray("<Placemark><Point/></Placemark>") << int(ShapeFileHelper::Error);
}

void TestShapeFileImport::kmlShapeType()
{
    QFETCH(QByteArray, body);
    QFETCH(int, type);

    // Has neither an XML declaration nor a namespace, so the reader must find elements by their
    // plain names.
    const QString path = writeFile(*_dir, QStringLiteral("shape.kml"), "<kml><Document>" + body + "</Document></kml>");
    QString errorString;
    QCOMPARE(int(KMLHelper::determineShapeType(path, errorString)), type);
    QCOMPARE(errorString, type == ShapeFileHelper::Error
                              ? QStringLiteral("KML file load failed. No supported type found in KML file.") : QString());
}

void TestShapeFileImport::kmlPolygon_data()
{
    QTest::addColumn<QString>("coordinates");
    QTest::addColumn<QList<QGeoCoordinate>>("expected");
    QTest::addColumn<QString>("error");

    // Coordinates here are latitude first, whereas the KML tuples in the rows are longitude first:
    // the tuple 8,47.1 becomes QGeoCoordinate(47.1, 8.0).
    const QList<QGeoCoordinate> clockwise{ QGeoCoordinate(47.0, 8.0), QGeoCoordinate(47.1, 8.0), QGeoCoordinate(47.1, 8.1),
                                           QGeoCoordinate(47.0, 8.1) };
    QTest::newRow("clockwise kept")
        << "8,47,0 8,47.1,0 8.1,47.1,0 8.1,47,0 8,47,0" << clockwise << QString();
    // The tuples run SW, SE, NE, NW, SW. Dropping the repeat and reversing gives NW, NE, SE, SW,
    // the same result as for a counter-clockwise shapefile. The tuples also show that the altitude
    // may be left out.
    QTest::newRow("counter-clockwise reversed")
        << "8,47 8.1,47 8.1,47.1 8,47.1 8,47"
        << QList<QGeoCoordinate>{ QGeoCoordinate(47.1, 8.0), QGeoCoordinate(47.1, 8.1), QGeoCoordinate(47.0, 8.1),
                                  QGeoCoordinate(47.0, 8.0) }
        << QString();
    // Newlines, tabs and runs of spaces all separate tuples, and blanks at either end must not
    // yield an empty tuple, which would be an invalid coordinate.
    QTest::newRow("spread over lines")
        << "\n      8,47,0\n\t8,47.1,0   8.1,47.1,0\n  8.1,47,0\n 8,47,0\n   " << clockwise << QString();
    QTest::newRow("empty")        << "" << QList<QGeoCoordinate>{}
                                  << QStringLiteral("KML file load failed. The polygon needs at least 3 vertices; it has 0.");
    // The count in the message is taken after the closing tuple is dropped. A lone tuple therefore
    // counts as 0, and the three tuples of the next row, with the last repeating the first, count
    // as 2.
    QTest::newRow("single tuple") << "8,47" << QList<QGeoCoordinate>{}
                                  << QStringLiteral("KML file load failed. The polygon needs at least 3 vertices; it has 0.");
    QTest::newRow("two vertices closed") << "8,47 8,47.1 8,47" << QList<QGeoCoordinate>{}
                                  << QStringLiteral("KML file load failed. The polygon needs at least 3 vertices; it has 2.");
    // A ring whose last tuple does not repeat the first keeps that vertex.
    QTest::newRow("unclosed ring") << "8,47 8,47.1 8.1,47.1 8.1,47" << clockwise << QString();
    // One bad tuple fails the whole load rather than being skipped, and the message quotes just
    // that tuple. The next two rows do the same for text that isn't a number and for a latitude
    // beyond 90.
    QTest::newRow("no latitude")  << "8,47 8 8.1,47.1 8,47" << QList<QGeoCoordinate>{}
                                  << QStringLiteral("KML file load failed. Invalid coordinate in KML file: 8");
    QTest::newRow("not a number") << "8,47 8,abc 8.1,47.1 8,47" << QList<QGeoCoordinate>{}
                                  << QStringLiteral("KML file load failed. Invalid coordinate in KML file: 8,abc");
    QTest::newRow("latitude out of range") << "8,47 8,147 8.1,47.1 8,47" << QList<QGeoCoordinate>{}
                                  << QStringLiteral("KML file load failed. Invalid coordinate in KML file: 8,147");
}

void TestShapeFileImport::kmlPolygon()
{
    QFETCH(QString, coordinates);
    QFETCH(QList<QGeoCoordinate>, expected);
    QFETCH(QString, error);

    const QString path = writeFile(*_dir, QStringLiteral("area.kml"), kmlPolygonFile(coordinates).toUtf8());
    QList<QGeoCoordinate> vertices{ QGeoCoordinate(1, 1) };
    QString               errorString;
    QCOMPARE(KMLHelper::loadPolygon(path, vertices, errorString), error.isEmpty());
    QCOMPARE(errorString, error);
    QVERIFY(sameVertices(vertices, expected, 1e-6));

    // The front reads ".kml" names through the same reader.
    QList<QGeoCoordinate> viaFront;
    QCOMPARE(ShapeFileHelper::loadPolygonFromFile(path, viaFront, errorString), error.isEmpty());
    // Holds on failure as well, where both lists must be empty.
    QCOMPARE(viaFront, vertices);
}

void TestShapeFileImport::kmlPolyline()
{
    // Mixes tuples with and without an altitude, which must not shift the values of the tuples
    // that follow.
    const QString path = writeFile(*_dir, QStringLiteral("line.kml"),
        "<kml><Document><Placemark><LineString><coordinates>8,47,10 8.1,47.05 8.2,47.1,30</coordinates>"
        "</LineString></Placemark></Document></kml>");
    QList<QGeoCoordinate> coords;
    QString               errorString;
    QVERIFY2(KMLHelper::loadPolyline(path, coords, errorString), qPrintable(errorString));
    QVERIFY(sameVertices(coords, { QGeoCoordinate(47, 8), QGeoCoordinate(47.05, 8.1), QGeoCoordinate(47.1, 8.2) }, 1e-6));
    // The first tuple has an altitude of 10, but the reader drops it, and a coordinate without
    // altitude reports NaN. This needs its own check because sameVertices() doesn't look at
    // altitude.
    QVERIFY(std::isnan(coords[0].altitude()));

    // A polygon file has no line.
    const QString polygonPath = writeFile(*_dir, QStringLiteral("area.kml"), kmlPolygonFile("8,47 8,47.1 8.1,47 8,47").toUtf8());
    // coords still holds the three points of the first load, so the check below shows that the
    // failure clears them.
    QVERIFY(!KMLHelper::loadPolyline(polygonPath, coords, errorString));
    QCOMPARE(errorString, QStringLiteral("KML file load failed. Unable to find LineString node in KML"));
    QVERIFY(coords.isEmpty());

    // One point is no line.
    const QString pointPath = writeFile(*_dir, QStringLiteral("point.kml"),
        "<kml><Document><Placemark><LineString><coordinates>8,47</coordinates></LineString></Placemark></Document></kml>");
    QVERIFY(!KMLHelper::loadPolyline(pointPath, coords, errorString));
    QCOMPARE(errorString, QStringLiteral("KML file load failed. The line needs at least 2 points; it has 1."));
    QVERIFY(coords.isEmpty());
}

void TestShapeFileImport::kmlDocumentErrors_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("contents"); // empty: no file
    // Only the start of the message is given, since the parse error goes on with the XML parser's
    // own text, which may differ between Qt versions.
    QTest::addColumn<QString>("errorStart");  // %1: the path

    QTest::newRow("missing")     << "none.kml" << QByteArray() << "KML file load failed. File not found: %1";
    QTest::newRow("not xml")     << "bad.kml" << QByteArray("<kml><Document>") << "KML file load failed. Unable to parse KML file: %1 error: ";
    QTest::newRow("no polygon")  << "line.kml" << QByteArray("<kml><LineString/></kml>")
                                 << "KML file load failed. Unable to find Polygon node in KML";
    // A polygon with a boundary element but no ring inside it gets a different message from a file
    // with no polygon at all.
    QTest::newRow("no ring")     << "open.kml" << QByteArray("<kml><Polygon><outerBoundaryIs/></Polygon></kml>")
                                 << "KML file load failed. Internal error: Unable to find coordinates node in KML";
    // Deep nesting is refused before the document parser, which recurses per level, sees it.
    QTest::newRow("nested 50000 deep") << "deep.kml" << (QByteArray("<kml>") + QByteArray("<a>").repeated(50000)
                                                        + QByteArray("</a>").repeated(50000) + "</kml>")
                                 << "KML file load failed. Elements in %1 are nested more than 256 levels deep.";
    QByteArray manyPoints;
    // The loop includes the limit and so writes one point too many. Steps of 1e-5 degrees printed
    // with five decimals keep the points distinct, from 8.00000 to 8.10000. The message below
    // spells out 10001 and 10000, so it has to change along with the constant.
    for (int i = 0; i <= KMLHelper::kMaxVertices; i++) {
        manyPoints += QByteArray::number(8.0 + i * 1e-5, 'f', 5) + ",47 ";
    }
    QTest::newRow("too many points") << "many.kml" << kmlPolygonFile(QString::fromLatin1(manyPoints)).toUtf8()
                                 << "KML file load failed. The shape has 10001 points; at most 10000 are read.";
}

void TestShapeFileImport::kmlDocumentErrors()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, contents);
    QFETCH(QString, errorStart);

    // For the "missing" row only the path is formed and nothing is written.
    const QString path = contents.isEmpty() ? _dir->filePath(fileName) : writeFile(*_dir, fileName, contents);
    QList<QGeoCoordinate> vertices{ QGeoCoordinate(1, 1) };
    QString               errorString;
    QVERIFY(!KMLHelper::loadPolygon(path, vertices, errorString));
    QVERIFY2(errorString.startsWith(errorStart.contains(QLatin1String("%1")) ? errorStart.arg(path) : errorStart),
             qPrintable(errorString));
    QVERIFY(vertices.isEmpty());
    if (fileName == QLatin1String("bad.kml")) {
        QVERIFY2(errorString.contains(QLatin1String(" line: 1")), qPrintable(errorString));
    }
}

void TestShapeFileImport::kmlWriterTexts()
{
    // Longitude comes first, with seven decimals, then latitude, then altitude with two. A
    // coordinate without altitude is written as 0.00, so the NaN that Qt reports for it doesn't
    // reach the file.
    QCOMPARE(KMLDocument::coordinateText(QGeoCoordinate(47.3977419, 8.5455938)), QStringLiteral("8.5455938,47.3977419,0.00"));
    QCOMPARE(KMLDocument::coordinateText(QGeoCoordinate(-35.5, 149.25, 584.126)), QStringLiteral("149.2500000,-35.5000000,584.13"));
    // KML colours are written as alpha, blue, green, red, so opaque red is ff 00 00 ff.
    QCOMPARE(KMLDocument::colorText(QColor(255, 0, 0), 1.0), QStringLiteral("ff0000ff"));
    // Half opacity is 127.5 of 255 and is cut to 127, or 7f. Rounding up would give 80.
    QCOMPARE(KMLDocument::colorText(QColor(255, 0, 0), 0.5), QStringLiteral("7f0000ff"));
    // Three different components show the reversed order: 12, 34, 56 becomes 56, 34, 12 after the
    // alpha. A pure red could not show where green goes.
    QCOMPARE(KMLDocument::colorText(QColor(0x12, 0x34, 0x56), 0.0), QStringLiteral("00563412"));
}

void TestShapeFileImport::kmlWriterStructure()
{
    KMLDocument doc(QStringLiteral("Test Plan"));
    // The returned element is already part of the document, so the test doesn't append it, and
    // what is added to it afterwards shows up in xmlText().
    QDomElement placemark = doc.createPlacemark(QStringLiteral("Spot"));
    doc.appendLookAt(placemark, QGeoCoordinate(47.5, 8.25, 400));

    // Written out and read back as a KML file: the writer's output is valid XML.
    const QString path = writeFile(*_dir, QStringLiteral("doc.kml"), doc.xmlText().toUtf8());
    QString       errorString;
    // A failed load shows in the error string, which is checked before the elements are used.
    QDomDocument  readBack = KMLHelper::loadDocument(path, errorString);
    QVERIFY2(errorString.isEmpty(), qPrintable(errorString));
    QVERIFY(doc.xmlText().startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")));

    const QDomElement kml = readBack.documentElement();
    QCOMPARE(kml.tagName(), QStringLiteral("kml"));
    QCOMPARE(kml.attribute(QStringLiteral("xmlns")), QStringLiteral("http://www.opengis.net/kml/2.2"));
    const QDomElement document = kml.firstChildElement();
    QCOMPARE(document.tagName(), QStringLiteral("Document"));

    QStringList children;
    for (QDomElement e = document.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        children << e.tagName();
    }
    // The inner parentheses keep the commas of the list from being read as separate arguments of
    // the macro. The order of the children is part of the check.
    QCOMPARE(children, (QStringList{ "name", "open", "Style", "Placemark" }));
    QCOMPARE(document.firstChildElement(QStringLiteral("name")).text(), QStringLiteral("Test Plan"));
    QCOMPARE(document.firstChildElement(QStringLiteral("open")).text(), QStringLiteral("1"));
    const QDomElement style = document.firstChildElement(QStringLiteral("Style"));
    QCOMPARE(style.attribute(QStringLiteral("id")), QStringLiteral("BalloonStyle"));
    // The name BalloonStyle occurs twice, as the id of the style and as the element inside it.
    QCOMPARE(style.firstChildElement(QStringLiteral("BalloonStyle")).firstChildElement(QStringLiteral("text")).text(),
             QStringLiteral("$[description]"));

    const QDomElement mark = document.firstChildElement(QStringLiteral("Placemark"));
    QStringList markChildren;
    for (QDomElement e = mark.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // text() would run the texts of the nested elements together, so LookAt is left blank here
        // and its children are compared one by one below.
        markChildren << e.tagName() + QLatin1Char('=') + (e.tagName() == QLatin1String("LookAt") ? QString() : e.text());
    }
    QCOMPARE(markChildren, (QStringList{ "name=Spot", "visibility=1", "LookAt=" }));
    QStringList lookAt;
    for (QDomElement e = mark.firstChildElement(QStringLiteral("LookAt")).firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        lookAt << e.tagName() + QLatin1Char('=') + e.text();
    }
    // Only the position and altitude come from the test. Heading, tilt and range are fixed by the
    // writer, so changing them there means changing them here.
    QCOMPARE(lookAt, (QStringList{ "latitude=47.5000000", "longitude=8.2500000", "altitude=400.00", "heading=-100",
                                   "tilt=45", "range=2500" }));
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestShapeFileImport)
#include "tst_ShapeFileImport.moc"
