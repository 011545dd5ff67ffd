/*
 * Drives a UrlFactory, rebuilt for each test on test settings, and checks that a provider name or
 * numeric id plus a tile position gives the right grid cell, size estimate, image format and
 * network request. Table tests pair a _data() slot, which fills rows, with the slot of the same
 * name, which fetches one row and compares it with literal results. Tests change hosts and tokens
 * through the settings objects and then ask the same factory again, many of them with a null
 * network manager. Only the two Google version tests wait on the event loop, because they fetch a
 * script page from a loopback server.
 */
#include <QtTest>

#include "AppSettings.h"
#include "FakeSecretStore.h"
#include "GoogleMapProvider.h"
#include "LoopbackHttpServer.h"
#include "MapProvider.h"
#include "MapProviderSettings.h"
#include "MapTestSettings.h"
#include "SettingsSecretStore.h"
#include "SettingsTestEnvironment.h"
#include "VyrMapUrlEngine.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QSet>
#include <QUrlQuery>

#include <memory>

// Map providers and the URL factory: map ids, tile grids, area estimates, image formats and
// the request of every provider, with the hosts and tokens taken from the settings.
class TestMapProviders : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() and cleanupTestCase() once, but init() and cleanup() around
    // each test function and around each row of a table, so even two rows of one table never share
    // a factory.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Qt Test finds the table of a test by name: mapIds_data() runs first, then mapIds() once per
    // row. A QFETCH must repeat the column's name and type exactly, or the test aborts.
    void mapIds_data();
    void mapIds();
    void registryLookups();
    void quadKeys_data();
    void quadKeys();
    void webMercatorGrid_data();
    void webMercatorGrid();
    void elevationGridAndRange();
    void tileRanges();
    void worldInViewTileRanges_data();
    void worldInViewTileRanges();
    void imageFormats_data();
    void imageFormats();
    void tileUrls_data();
    void tileUrls();
    void requestHeaders();
    void providersWithoutTile_data();
    void providersWithoutTile();
    void customUrl_data();
    void customUrl();
    void linzKeyIsASetting();
    void hostsAreSettings();
    void tokensMaskedInLog();
    void googleVersionsFromScriptPage();
    void googleVersionPageFailureKeepsBuiltIns();

private:
    // Null until initTestCase() hands it to MapTestSettings. init() dereferences it, so it has to
    // be filled by then.
    std::unique_ptr<SettingsTestEnvironment> _env;
    FakeSecretStore                          _store;
    std::unique_ptr<AppSettings>             _app;
    std::unique_ptr<MapProviderSettings>     _hosts;
    // Works through plain pointers to *_app and *_hosts. Members are destroyed in reverse order of
    // declaration, so standing last keeps the settings alive for as long as the factory.
    std::unique_ptr<UrlFactory>              _factory;
};

void TestMapProviders::initTestCase()
{
    MapTestSettings::initTestCase(_env, _store);
}

void TestMapProviders::cleanupTestCase()
{
    MapTestSettings::cleanupTestCase();
}

void TestMapProviders::init()
{
    // Secrets left by the previous test go before the settings objects are rebuilt.
    // providersWithoutTile() depends on it: its Mapbox rows need a token that is not set.
    _store.secrets.clear();
    MapTestSettings::init(*_env, _app, _hosts);
    // A new factory also brings new provider objects. Each Google provider asks for its version
    // page once in its life, so a shared factory would make the second Google test see no request.
    _factory.reset(new UrlFactory(_app.get(), _hosts.get()));
}

void TestMapProviders::cleanup()
{
    // The factory goes first because it was given raw pointers to the two settings objects
    // released after it.
    _factory.reset();
    _hosts.reset();
    _app.reset();
}

void TestMapProviders::mapIds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");
    // The ids are literals, not results of mapIdOf(), so a changed computation fails here even if
    // both directions still agree with each other.
    QTest::newRow("Bing Hybrid")      << "Bing Hybrid"      << 440989934;
    QTest::newRow("Google Satellite") << "Google Satellite" << 93552138;
    QTest::newRow("Airmap Elevation") << "Airmap Elevation" << 690512839;
    QTest::newRow("Mapbox Streets")   << "Mapbox Streets"   << 64974415;
}

void TestMapProviders::mapIds()
{
    QFETCH(QString, name);
    QFETCH(int, id);
    QCOMPARE(UrlFactory::mapIdOf(name), id);
    // The way back from id to name needs the provider to be registered, whereas mapIdOf() is
    // static and works from the name alone.
    QCOMPARE(_factory->getTypeFromId(id), name);
}

void TestMapProviders::registryLookups()
{
    const QStringList names = _factory->providerNames();
    QCOMPARE(names.count(), 29);
    QVERIFY(names.contains("Airmap Elevation"));
    QVERIFY(names.contains("Google Labels"));
    QVERIFY(names.contains("CustomURL Custom"));
    // The names go through a set of their ids: two names sharing an id would leave fewer than 29
    // entries, and a lookup by id could then reach only one of them.
    QSet<int> ids;
    for (const QString& name : names) {
        ids.insert(UrlFactory::mapIdOf(name));
        // Every name needs a space that is not its first character, since it is read as provider
        // and type, as "Bing" and "Road" in "Bing Road".
        QVERIFY2(name.indexOf(' ') > 0, qPrintable(name));
    }
    QCOMPARE(ids.count(), 29);

    // Id 0 belongs to no provider and gives an empty name, not some default provider.
    QCOMPARE(_factory->getTypeFromId(0), QString());
    QVERIFY(_factory->isElevationMap(690512839));
    QVERIFY(!_factory->isElevationMap(UrlFactory::mapIdOf("Bing Road")));
    QVERIFY(_factory->providerByName("Bing Road")->isBingSource());
    QVERIFY(!_factory->providerByName("Google Hybrid")->isBingSource());

    // Names that are not registered.
    QNetworkAccessManager manager;
    // An unregistered name or id yields a request with an empty URL, which callers can test for.
    QVERIFY(_factory->getTileURL("Plain Map", 1, 2, 3, &manager).url().isEmpty());
    QVERIFY(_factory->getTileURL(0, 1, 2, 3, &manager).url().isEmpty());
    // An unknown name still gets an average size, the general 13652 bytes, while a registered one
    // such as Bing Road answers with its own 1297.
    QCOMPARE(_factory->averageSizeForType("Plain Map"), 13652u);
    QCOMPARE(_factory->averageSizeForType("Bing Road"), 1297u);
    // The bytes begin with a complete PNG signature, so the empty answer comes from the unknown
    // name and not from the data.
    QCOMPARE(_factory->getImageFormat("Plain Map", QByteArray::fromHex("89504e470d0a1a0a00")), QString());
    QCOMPARE(_factory->tileRange(3, 0, 10, 10, 0, "Plain Map").tileCount, 0u);
    QVERIFY(!_factory->providerByName("Plain Map"));
    // Counted again after the failed lookups: a lookup that inserted a missing name into the
    // registry would raise the number above 29.
    QCOMPARE(_factory->providerNames().count(), 29);

    // Styles the map plugin publishes.
    QCOMPARE(_factory->providerByName("Mapbox Light")->mapStyle(), VyrMapType::CustomMap);
    QCOMPARE(_factory->providerByName("Bing Hybrid")->mapStyle(), VyrMapType::HybridMap);
    QCOMPARE(_factory->providerByName("LINZ Basemap")->mapStyle(), VyrMapType::SatelliteMapDay);
}

void TestMapProviders::quadKeys_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QString>("key");
    // One digit per zoom level, highest bit first, each digit being the x bit plus twice the y
    // bit. For zoom 3, x = 3 is 011 and y = 5 is 101, which gives 0+2, 1+0 and 1+2, so "213".
    QTest::newRow("zoom 16") << 35210 << 21493 << 16 << "1202102332221212";
    QTest::newRow("zoom 3")  << 3 << 5 << 3 << "213";
    QTest::newRow("origin")  << 0 << 0 << 1 << "0";
    QTest::newRow("corner")  << 1 << 1 << 1 << "3";
    // Zoom 0 has no bits to read, so the key is empty whatever x and y hold.
    QTest::newRow("zoom 0")  << 7 << 9 << 0 << "";
}

void TestMapProviders::quadKeys()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, zoom);
    QFETCH(QString, key);
    QCOMPARE(MapProvider::quadKey(x, y, zoom), key);
}

void TestMapProviders::webMercatorGrid_data()
{
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    // Column by hand: (8.5417 + 180) / 360 * 1024 = 536.3, cut down to 536. Rows count from the
    // north.
    QTest::newRow("Zurich z10")        << 8.5417 << 47.3769 << 10 << 536 << 358;
    QTest::newRow("San Francisco z12") << -122.4194 << 37.7749 << 12 << 655 << 1583;
    // Longitude 180 gives column 8 although zoom 3 ends at column 7. The plain conversion does not
    // clamp; keeping to real tiles is left to tileRange().
    QTest::newRow("east edge")         << 180.0 << 0.0 << 3 << 8 << 4;
    QTest::newRow("west edge")         << -180.0 << 0.0 << 3 << 0 << 4;
    // Latitude 86 lies beyond the Mercator limit of about 85.05 and works out at roughly -0.14
    // rows. The expected -1 shows rounding down; cutting off the fraction would give 0.
    QTest::newRow("beyond north")      << 0.0 << 86.0 << 2 << 2 << -1;
}

void TestMapProviders::webMercatorGrid()
{
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(int, zoom);
    QFETCH(int, x);
    QFETCH(int, y);
    QCOMPARE(_factory->longitudeToTileX("Bing Road", lon, zoom), x);
    QCOMPARE(_factory->latitudeToTileY("Bing Road", lat, zoom), y);
}

void TestMapProviders::elevationGridAndRange()
{
    const QString name = QStringLiteral("Airmap Elevation");
    // Elevation cells are 0.01 degrees wide and counted from -180 and -90: (8.5417 + 180) * 100 =
    // 18854.17 gives 18854, and (47.3769 + 90) * 100 = 13737.69 gives 13737.
    QCOMPARE(_factory->longitudeToTileX(name, 8.5417, 1), 18854);
    QCOMPARE(_factory->latitudeToTileY(name, 47.3769, 1), 13737);
    QCOMPARE(_factory->longitudeToTileX(name, 8.5417, 17), 18854);  // zoom ignored

    // Rows run south to north: the south-east corner gives the first row.
    const VyrTileRange range = _factory->tileRange(12, 8.5417, 47.3969, 8.5617, 47.3769, name);
    // Both ends of a range are inclusive: columns 18854 to 18856 and rows 13737 to 13739 make 3 x
    // 3 = 9 tiles.
    QCOMPARE(range.tileX0, 18854);
    QCOMPARE(range.tileX1, 18856);
    QCOMPARE(range.tileY0, 13737);
    QCOMPARE(range.tileY1, 13739);
    QCOMPARE(range.tileCount, 9u);
    // The size is an estimate, count times the provider's average: 9 * 2786 = 25074 bytes.
    QCOMPARE(range.tileSize, 9u * 2786u);
    // The same box at zoom 3 instead of 12 still holds nine tiles, because the elevation grid has
    // one resolution.
    QCOMPARE(_factory->tileRange(3, 8.5417, 47.3969, 8.5617, 47.3769, name).tileCount, 9u);

    QNetworkAccessManager manager;
    // The address carries the cell's corners as south, west, north, east. Row 13737 is 13737 / 100
    // - 90 = 47.37 and column 18854 is 18854 / 100 - 180 = 8.54; the opposite corner lies 0.01
    // further on each axis.
    QCOMPARE(_factory->getTileURL(name, 18854, 13737, 1, &manager).url().toString(),
             QStringLiteral("https://api.airmap.com/elevation/v1/ele/carpet?points=47.37,8.54,47.38,8.55"));
}

void TestMapProviders::tileRanges()
{
    // One tile: the count 1 and the provider's average size.
    const VyrTileRange one = _factory->tileRange(10, 8.5417, 47.3769, 8.5418, 47.3768, "Google Satellite");
    // At zoom 10 a tile is 360 / 1024 = 0.35 degrees wide, so both corners of this 0.0001 degree
    // box fall into the same cell.
    QCOMPARE(one.tileX0, 536);
    QCOMPARE(one.tileX1, 536);
    QCOMPARE(one.tileY0, 358);
    QCOMPARE(one.tileY1, 358);
    QCOMPARE(one.tileCount, 1u);
    QCOMPARE(one.tileSize, 56887u);

    // 3 columns by 2 rows at zoom 3: tiles are 45 degrees wide.
    const VyrTileRange six = _factory->tileRange(3, 1.0, 40.0, 100.0, -10.0, "Bing Hybrid");
    // Columns: 181 / 45 = 4.02 and 280 / 45 = 6.2, so 4 to 6. Rows: latitude 40 falls into row 3
    // and latitude -10 into row 4.
    QCOMPARE(six.tileX1 - six.tileX0 + 1, 3);
    QCOMPARE(six.tileY1 - six.tileY0 + 1, 2);
    QCOMPARE(six.tileCount, 6u);
    // Six tiles at Bing Hybrid's average of 19597 bytes.
    QCOMPARE(six.tileSize, 117582u);

    // Large areas at high zoom need 64 bits.
    const VyrTileRange world = _factory->tileRange(23, -180.0, 85.0, 179.999, -85.0, "Bing Road");
    // Zoom 23 has 2^23 columns and as many rows, so nearly the whole world comes close to 2^46
    // tiles, far above what 32 bits hold.
    QVERIFY(world.tileCount > quint64(std::numeric_limits<quint32>::max()));
    QCOMPARE(world.tileSize, world.tileCount * 1297u);
}

void TestMapProviders::worldInViewTileRanges_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<double>("west");
    QTest::addColumn<double>("north");
    QTest::addColumn<double>("east");
    QTest::addColumn<double>("south");
    QTest::addColumn<quint64>("count");

    // Zoom 2: 4 x 4 tiles in the world.
    QTest::newRow("rows past 85 degrees") << "Google Satellite" << 2 << -180.0 << 89.9 << 179.99 << -89.9 << quint64(16);
    // West 100 to east -100 crosses the date line. The expected 16 is the full width of 4 columns
    // by 4 rows: such a view is counted as the whole row of tiles, not as two separate pieces.
    QTest::newRow("wrapped view") << "Google Satellite" << 2 << 100.0 << 85.0 << -100.0 << -85.0 << quint64(16);
    QTest::newRow("wider than the world") << "Google Satellite" << 2 << -250.0 << 85.0 << 250.0 << -85.0 << quint64(16);
    // Both longitudes exceed 180 and the two latitudes share row 1. The row asks for one valid
    // tile and leaves open which column it is.
    QTest::newRow("longitudes past 180") << "Google Satellite" << 2 << 190.0 << 40.0 << 200.0 << 30.0 << quint64(1);
    // North and south are exchanged. Put in order they cover columns 2 and 3 and rows 1 and 2,
    // which makes 4 tiles.
    QTest::newRow("corners swapped") << "Google Satellite" << 2 << 1.0 << -10.0 << 100.0 << 40.0 << quint64(4);
    // A NaN corner fails every comparison, so it needs handling of its own; the agreed result is
    // an empty range.
    QTest::newRow("not a number") << "Google Satellite" << 2 << qQNaN() << 40.0 << 100.0 << -10.0 << quint64(0);
    // Elevation tiles are 0.01 degrees square: 36000 x 18000 in the world.
    QTest::newRow("elevation world") << "Airmap Elevation" << 1 << -200.0 << 95.0 << 200.0 << -95.0 << quint64(36000) * 18000;
}

// A view of the whole world (it wraps, or reaches past the poles) gives a real count, never a
// negative one turned into a huge unsigned number.
void TestMapProviders::worldInViewTileRanges()
{
    QFETCH(QString, type);
    QFETCH(int, zoom);
    QFETCH(double, west);
    QFETCH(double, north);
    QFETCH(double, east);
    QFETCH(double, south);
    QFETCH(quint64, count);

    const VyrTileRange range = _factory->tileRange(zoom, west, north, east, south, type);
    QCOMPARE(range.tileCount, count);
    if (count == 0) {
        // An empty range must also end before it starts, so that a loop from tileX0 to tileX1
        // makes no pass.
        QVERIFY(range.tileX1 < range.tileX0);
        return;
    }
    // The download walks exactly the counted tiles.
    QCOMPARE(quint64(range.tileX1 - range.tileX0 + 1) * quint64(range.tileY1 - range.tileY0 + 1), count);
    // The count alone would accept a range shifted below zero, so the first column and row are
    // checked as well.
    QVERIFY(range.tileX0 >= 0 && range.tileY0 >= 0);
}

void TestMapProviders::imageFormats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format");
    const QByteArray png  = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a464946");
    const QByteArray json = QByteArrayLiteral("{\"status\":\"success\",\"data\":{}}");
    // One or two bytes are too few to recognise an image, and the answer is empty.
    QTest::newRow("one byte")         << "Bing Road" << QByteArray("\x89", 1) << "";
    QTest::newRow("two bytes")        << "Bing Road" << QByteArray::fromHex("ffd8") << "";
    QTest::newRow("png")              << "Google Satellite" << png << "png";
    QTest::newRow("jpeg")             << "Google Satellite" << jpeg << "jpg";
    // The length is given because the data ends in a zero byte, which would otherwise be taken for
    // the end of the string.
    QTest::newRow("gif")              << "Bing Road" << QByteArray("GIF89a\x01\x00", 8) << "gif";
    // JSON matches no image signature, so the elevation provider's own default "bin" is returned.
    // The next row shows that a recognised signature goes before that default.
    QTest::newRow("elevation json")   << "Airmap Elevation" << json << "bin";
    QTest::newRow("elevation png")    << "Airmap Elevation" << png << "png";
    // The same six unrecognisable bytes give "jpeg" here and nothing for the custom provider
    // below: the outcome depends on whether the provider has a default.
    QTest::newRow("unknown default")  << "VWorld Satellite Map" << QByteArray("abcdef") << "jpeg";
    QTest::newRow("custom no default")<< "CustomURL Custom" << QByteArray("abcdef") << "";
    // Seven of the eight signature bytes are not enough for PNG, so Bing Satellite's default "jpg"
    // applies.
    QTest::newRow("png prefix cut")   << "Bing Satellite" << png.left(7) << "jpg";
}

void TestMapProviders::imageFormats()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    QCOMPARE(_factory->getImageFormat(name, bytes), format);
    // The overload taking an id has to agree with the one taking a name, in every row.
    QCOMPARE(_factory->getImageFormat(UrlFactory::mapIdOf(name), bytes), format);
}

void TestMapProviders::tileUrls_data()
{
    // %L is the provider's language tag, which follows the machine's locale.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QString>("url");
    // All the Google rows fit two rules: the server number is (x + 2y) mod 4, and the final s=
    // holds the first (3x + y) mod 8 letters of a fixed word. Here 536 + 716 = 1252 gives mt0, and
    // 1608 + 358 = 1966 gives 6 letters, "Galile".
    QTest::newRow("Google street") << "Google Street Map" << 536 << 358 << 10
        << "http://mt0.google.com/vt/lyrs=m@354000000&hl=%L&x=536&y=358&z=10&s=Galile";
    // With the five-digit row 12345 an additional empty s= stands between x and y. The rest
    // follows the same rules: 24693 mod 4 = 1 and 12354 mod 8 = 2, "Ga".
    QTest::newRow("Google street s-parts") << "Google Street Map" << 3 << 12345 << 15
        << "http://mt1.google.com/vt/lyrs=m@354000000&hl=%L&x=3&s=&y=12345&z=15&s=Ga";
    QTest::newRow("Google satellite") << "Google Satellite" << 1 << 1 << 1
        << "http://khm3.google.com/kh/v=692&hl=%L&x=1&y=1&z=1&s=Gali";
    QTest::newRow("Google terrain") << "Google Terrain" << 2 << 0 << 2
        << "http://mt2.google.com/vt/v=t@354,r@354000000&hl=%L&x=2&y=0&z=2&s=Galile";
    QTest::newRow("Google labels") << "Google Labels" << 2 << 0 << 2
        << "http://mt2.google.com/vt/v=t@354,r@354000000&hl=%L&x=2&y=0&z=2&s=Galile";
    QTest::newRow("Google hybrid") << "Google Hybrid" << 0 << 1 << 1
        << "http://mt2.google.com/vt/lyrs=y&hl=%L&x=0&y=1&z=1&s=G";
    // Bing addresses a tile by its quad key, 213 for this position as in quadKeys_data(). The
    // server number is again (3 + 10) mod 4 = 1.
    QTest::newRow("Bing road") << "Bing Road" << 3 << 5 << 3
        << "http://ecn.t1.tiles.virtualearth.net/tiles/r213.png?g=563&mkt=%L";
    QTest::newRow("Bing satellite") << "Bing Satellite" << 3 << 5 << 3
        << "http://ecn.t1.tiles.virtualearth.net/tiles/a213.jpeg?g=563&mkt=%L";
    QTest::newRow("Bing hybrid") << "Bing Hybrid" << 1 << 1 << 1
        << "http://ecn.t3.tiles.virtualearth.net/tiles/h3.jpeg?g=563&mkt=%L";
    QTest::newRow("GSI contour") << "Japan-GSI Contour" << 7 << 8 << 9
        << "https://cyberjapandata.gsi.go.jp/xyz/std/9/7/8.png";
    QTest::newRow("GSI seamless") << "Japan-GSI Seamless" << 7 << 8 << 9
        << "https://cyberjapandata.gsi.go.jp/xyz/seamlessphoto/9/7/8.jpg";
    QTest::newRow("GSI anaglyph") << "Japan-GSI Anaglyph" << 7 << 8 << 9
        << "https://cyberjapandata.gsi.go.jp/xyz/anaglyphmap_color/9/7/8.png";
    QTest::newRow("GSI slope") << "Japan-GSI Slope" << 7 << 8 << 9
        << "https://cyberjapandata.gsi.go.jp/xyz/slopemap/9/7/8.png";
    QTest::newRow("GSI relief") << "Japan-GSI Relief" << 7 << 8 << 9
        << "https://cyberjapandata.gsi.go.jp/xyz/relief/9/7/8.png";
    QTest::newRow("Statkart") << "Statkart Topo" << 7 << 8 << 9
        << "http://opencache.statkart.no/gatekeeper/gk/gk.open_gmaps?layers=topo4&zoom=9&x=7&y=8";
    // This provider counts rows from the south, so row 0 at zoom 3 becomes 2^3 - 1 - 0 = 7.
    QTest::newRow("Eniro rows from the south") << "Eniro Topo" << 2 << 0 << 3
        << "http://map.eniro.com/geowebcache/service/tms1.0.0/map/3/2/7.png";
    // The path runs zoom, row, column, unlike the GSI and LINZ paths, where the column comes
    // before the row.
    QTest::newRow("VWorld street in Korea") << "VWorld Street Map" << 53 << 22 << 6
        << "http://api.vworld.kr/req/wmts/1.0.0/vw-key/Base/6/22/53.png";
    // One column further west the tile leaves the provider's box and the address is a Bing one. In
    // the expected string + binds tighter than <<, so the joined text enters the table as a single
    // value.
    QTest::newRow("VWorld street west of Korea") << "VWorld Street Map" << 52 << 22 << 6
        << "http://ecn.t0.tiles.virtualearth.net/tiles/r" + MapProvider::quadKey(52, 22, 6) + ".png?g=563&mkt=%L";
    QTest::newRow("VWorld street zoom 5") << "VWorld Street Map" << 26 << 11 << 5
        << "http://ecn.t0.tiles.virtualearth.net/tiles/r" + MapProvider::quadKey(26, 11, 5) + ".png?g=563&mkt=%L";
    QTest::newRow("VWorld satellite zoom 7 corner") << "VWorld Satellite Map" << 111 << 53 << 7
        << "http://api.vworld.kr/req/wmts/1.0.0/vw-key/Satellite/7/53/111.jpeg";
    // Column 111 in the previous row is still inside the box at zoom 7, and 112 is the first one
    // outside.
    QTest::newRow("VWorld satellite beyond box") << "VWorld Satellite Map" << 112 << 53 << 7
        << "http://ecn.t2.tiles.virtualearth.net/tiles/a" + MapProvider::quadKey(112, 53, 7) + ".jpeg?g=563&mkt=%L";
    QTest::newRow("VWorld zoom 19 box") << "VWorld Street Map" << 450585 << 213017 << 19
        << "http://api.vworld.kr/req/wmts/1.0.0/vw-key/Base/19/213017/450585.png";
    QTest::newRow("Mapbox streets") << "Mapbox Streets" << 1 << 2 << 3
        << "https://api.mapbox.com/styles/v1/mapbox/streets-v10/tiles/3/1/2?access_token=pk.mapbox-token";
    QTest::newRow("Mapbox hybrid") << "Mapbox Hybrid" << 1 << 2 << 3
        << "https://api.mapbox.com/styles/v1/mapbox/satellite-streets-v10/tiles/3/1/2?access_token=pk.mapbox-token";
    // The custom style puts the account and style from the settings into the path, and "256"
    // before the zoom, which the built-in styles do not have.
    QTest::newRow("Mapbox custom") << "Mapbox Custom" << 1 << 2 << 3
        << "https://api.mapbox.com/styles/v1/my-account/my-style/tiles/256/3/1/2?access_token=pk.mapbox-token";
    QTest::newRow("LINZ") << "LINZ Basemap" << 1 << 2 << 3
        << "https://basemaps.linz.govt.nz/v1/tiles/aerial/EPSG:3857/3/1/2.png?api=k7m2xpq9rhw4tzb3nfy8gsl5ejc";
}

void TestMapProviders::tileUrls()
{
    QFETCH(QString, name);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, zoom);
    QFETCH(QString, url);
    // All tokens are set for every row; a Mapbox or VWorld row without its token would get an
    // empty request instead of an address.
    _app->mapboxToken()->setRawValue("pk.mapbox-token");
    _app->mapboxAccount()->setRawValue("my-account");
    _app->mapboxStyle()->setRawValue("my-style");
    _app->vworldToken()->setRawValue("vw-key");

    MapProvider* provider = _factory->providerByName(name);
    QVERIFY(provider);
    // QFETCH made a local copy, so replacing the placeholder leaves the table untouched.
    url.replace("%L", provider->languageTag());
    // No network manager: the Google providers keep their built-in versions.
    QCOMPARE(_factory->getTileURL(name, x, y, zoom, nullptr).url().toString(), url);
    QCOMPARE(_factory->getTileURL(UrlFactory::mapIdOf(name), x, y, zoom, nullptr).url().toString(), url);
}

void TestMapProviders::requestHeaders()
{
    const QNetworkRequest bing = _factory->getTileURL("Bing Road", 1, 1, 1, nullptr);
    QCOMPARE(bing.rawHeader("Accept"), QByteArray("*/*"));
    QCOMPARE(bing.rawHeader("Referrer"), QByteArray("https://www.bing.com/maps/"));
    // The factory was given no user agent in this test, so the header is absent rather than
    // present and empty.
    QVERIFY(!bing.hasRawHeader("User-Agent"));
    // The full list is compared, so a header added later fails here even if the two known ones
    // stay right.
    QCOMPARE(bing.rawHeaderList(), QList<QByteArray>({ "Accept", "Referrer" }));

    QCOMPARE(_factory->getTileURL("Google Satellite", 1, 1, 1, nullptr).rawHeader("Referrer"),
             QByteArray("https://www.google.com/maps/preview"));
    QCOMPARE(_factory->getTileURL("Japan-GSI Relief", 1, 1, 1, nullptr).rawHeader("Referrer"),
             QByteArray("https://cyberjapandata.gsi.go.jp/xyz/relief"));
    QCOMPARE(_factory->getTileURL("VWorld Street Map", 1, 1, 1, nullptr).rawHeader("Referrer"),
             QByteArray("www.vworld.kr"));
    QCOMPARE(_factory->getTileURL("LINZ Basemap", 1, 1, 1, nullptr).rawHeader("Referrer"),
             QByteArray("https://basemaps.linz.govt.nz/v1/tiles/aerial"));
    // Without a token the Mapbox provider returns an empty request, which would carry no referrer
    // to check.
    _app->mapboxToken()->setRawValue("t");
    QCOMPARE(_factory->getTileURL("Mapbox Dark", 1, 1, 1, nullptr).rawHeader("Referrer"),
             QByteArray("https://www.mapbox.com/"));
    _app->customURL()->setRawValue("http://tiles.example/{z}/{x}/{y}.png");
    const QNetworkRequest custom = _factory->getTileURL("CustomURL Custom", 1, 1, 1, nullptr);
    // rawHeader() returns an empty array for a missing header, also on an empty request. A valid
    // URL shows first that a real request was built.
    QVERIFY(custom.url().isValid());
    QCOMPARE(custom.rawHeader("Referrer"), QByteArray());
}

void TestMapProviders::providersWithoutTile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("zoom");
    // These rows rely on init(): no token and no custom address is set yet.
    QTest::newRow("Mapbox without token")        << "Mapbox Satellite" << 3;
    QTest::newRow("Mapbox custom without token") << "Mapbox Custom" << 3;
    // At a low zoom this provider falls back to Bing outside its box; at zoom 20 it offers no tile
    // at all.
    QTest::newRow("VWorld zoom 20")              << "VWorld Street Map" << 20;
    QTest::newRow("VWorld satellite zoom 21")    << "VWorld Satellite Map" << 21;
    QTest::newRow("custom URL empty")            << "CustomURL Custom" << 3;
}

void TestMapProviders::providersWithoutTile()
{
    QFETCH(QString, name);
    QFETCH(int, zoom);
    const QNetworkRequest request = _factory->getTileURL(name, 1, 1, zoom, nullptr);
    QVERIFY(request.url().isEmpty());
    // A refused tile carries no headers either, so the request equals a default one.
    QVERIFY(request.rawHeaderList().isEmpty());
}

void TestMapProviders::customUrl_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("url");
    QTest::newRow("z")            << "http://tiles.example/{z}/{x}/{y}.png" << "http://tiles.example/5/3/4.png";
    // Each occurrence of a placeholder is replaced, in the path and in the query, and {zoom} means
    // the same as {z}.
    QTest::newRow("zoom twice")   << "https://t.example/{zoom}/{x}-{y}?z={zoom}&x={x}" << "https://t.example/5/3-4?z=5&x=3";
    // Placeholders are case sensitive: {Z} stays in the address while {x} and {y} are filled in.
    QTest::newRow("upper case Z") << "http://t.example/{Z}/{x}/{y}" << "http://t.example/{Z}/3/4";
    QTest::newRow("upper scheme") << "HTTPS://t.example/{z}/{x}/{y}" << "https://t.example/5/3/4";
    // Only http and https are accepted, in upper or lower case. This row and the three after it
    // expect an empty URL.
    QTest::newRow("file scheme")  << "file:///etc/{z}/{x}/{y}" << "";
    QTest::newRow("ftp scheme")   << "ftp://t.example/{z}/{x}/{y}" << "";
    QTest::newRow("data scheme")  << "data:text/plain,{x}" << "";
    QTest::newRow("no scheme")    << "t.example/{z}/{x}/{y}" << "";
}

void TestMapProviders::customUrl()
{
    QFETCH(QString, setting);
    QFETCH(QString, url);
    _app->customURL()->setRawValue(setting);
    // Both sides are compared as QUrl, which lowers the scheme and encodes braces in the same way.
    // An empty expectation stands for a default QUrl.
    QCOMPARE(_factory->getTileURL("CustomURL Custom", 3, 4, 5, nullptr).url(), url.isEmpty() ? QUrl() : QUrl(url));
}

void TestMapProviders::linzKeyIsASetting()
{
    QCOMPARE(_app->linzToken()->rawValue().toString(), QStringLiteral("k7m2xpq9rhw4tzb3nfy8gsl5ejc"));
    _app->linzToken()->setRawValue("otherkey123");
    // The key is read back out of the query, so the check does not depend on the rest of the
    // address.
    const QUrl url = _factory->getTileURL("LINZ Basemap", 1, 2, 3, nullptr).url();
    QCOMPARE(QUrlQuery(url).queryItemValue("api"), QStringLiteral("otherkey123"));
    // Read anew for every address.
    _app->linzToken()->setRawValue("third");
    QCOMPARE(QUrlQuery(_factory->getTileURL("LINZ Basemap", 1, 2, 3, nullptr).url()).queryItemValue("api"),
             QStringLiteral("third"));
}

void TestMapProviders::hostsAreSettings()
{
    _hosts->bingTileHost()->setRawValue("127.0.0.1:8123");
    // The Google setting is a pattern: %1 takes the server name and %2 the server number, (1 + 2)
    // mod 4 = 3, which makes "khm-3".
    _hosts->googleTileHost()->setRawValue("%1-%2.tiles.test");
    _hosts->airmapApiHost()->setRawValue("elevation.test");
    // An emptied host switches the provider off: it then returns an empty request instead of an
    // address without a host.
    _hosts->gsiTileHost()->setRawValue("");
    QCOMPARE(_factory->getTileURL("Bing Road", 3, 5, 3, nullptr).url().authority(), QStringLiteral("127.0.0.1:8123"));
    QCOMPARE(_factory->getTileURL("Google Satellite", 1, 1, 1, nullptr).url().host(), QStringLiteral("khm-3.tiles.test"));
    QCOMPARE(_factory->getTileURL("Airmap Elevation", 1, 1, 1, nullptr).url().host(), QStringLiteral("elevation.test"));
    QVERIFY(_factory->getTileURL("Japan-GSI Relief", 1, 1, 1, nullptr).url().isEmpty());

    // The site hosts of the referrers are read when the factory is built.
    _hosts->bingSiteHost()->setRawValue("maps.bing.test");
    // A second factory is needed to see the new referrer, because _factory took the old site host
    // when init() built it.
    UrlFactory other(_app.get(), _hosts.get());
    QCOMPARE(other.getTileURL("Bing Road", 1, 1, 1, nullptr).rawHeader("Referrer"), QByteArray("https://maps.bing.test/maps/"));

    // The internet check's host and port.
    QCOMPARE(_hosts->internetCheckHost()->rawValue().toString(), QStringLiteral("www.google.com"));
    QCOMPARE(_hosts->internetCheckPort()->rawValue().toUInt(), 80u);
}

namespace {

// A Qt message handler is a plain function pointer and cannot carry captured state, so the target
// list and the handler to restore live in these two variables. s_captured is null except while
// tokensMaskedInLog() is recording.
QStringList* s_captured = nullptr;
QtMessageHandler s_previousHandler = nullptr;

void _captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // context.category can be null, so it is tested before the comparison. Messages of other
    // categories are not recorded.
    if (s_captured && context.category && QByteArray(context.category) == "VyrMapUrlEngineLog") {
        s_captured->append(message);
    }
    // Messages are passed on as well, so the test framework still sees each one.
    if (s_previousHandler) {
        s_previousHandler(type, context, message);
    }
}

}

void TestMapProviders::tokensMaskedInLog()
{
    _app->mapboxToken()->setRawValue("pk.SECRETmapbox");
    _app->vworldToken()->setRawValue("VWSECRET42");
    _app->linzToken()->setRawValue("linzsecret9");

    QStringList captured;
    // The target is set before the handler is installed and cleared after the old handler is back,
    // so the handler never writes to a list that is gone.
    s_captured = &captured;
    s_previousHandler = qInstallMessageHandler(_captureMessage);
    QLoggingCategory::setFilterRules(QStringLiteral("VyrMapUrlEngineLog.debug=true"));
    _factory->getTileURL("Mapbox Streets", 1, 2, 3, nullptr);
    _factory->getTileURL("Mapbox Custom", 1, 2, 3, nullptr);
    // This tile lies inside the VWorld box, so its address contains the token. Outside the box the
    // address would go to Bing and there would be nothing to mask.
    _factory->getTileURL("VWorld Street Map", 53, 22, 6, nullptr);
    _factory->getTileURL("LINZ Basemap", 1, 2, 3, nullptr);
    QLoggingCategory::setFilterRules(QString());
    // Filter rules and handler are restored before the first check, since a failing check returns
    // from the function at once.
    qInstallMessageHandler(s_previousHandler);
    s_captured = nullptr;

    // One logged line per address built; without this count an empty log would pass the loop
    // below.
    QCOMPARE(captured.count(), 4);
    for (const QString& line : captured) {
        // Each test token contains "secret" in some case, so one search that ignores case covers
        // all of them.
        QVERIFY2(!line.contains("SECRET", Qt::CaseInsensitive), qPrintable(line));
        QVERIFY2(line.contains("***"), qPrintable(line));
    }
    // Also any text with a token-bearing query, such as a network error.
    QCOMPARE(_factory->maskTokens("Error transferring https://h/x?a=1&access_token=other&b=2 - server replied"),
             QStringLiteral("Error transferring https://h/x?a=1&access_token=***&b=2 - server replied"));
    // Masking works in two ways: above, "other" is no configured token and is hidden because of
    // its parameter name; here the token stands in the path and is recognised by its configured
    // value.
    QCOMPARE(_factory->maskTokens("http://h/req/wmts/1.0.0/VWSECRET42/Base/6/22/53.png"),
             QStringLiteral("http://h/req/wmts/1.0.0/***/Base/6/22/53.png"));
}

void TestMapProviders::googleVersionsFromScriptPage()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.setFile("/maps/api/js",
                   "var a=[\"https://mt0.google.com/vt?lyrs=m@412000000&hl=en\"];"
                   "var b=[\"https://khm1.googleapis.com/kh?v=901&hl=en\"];"
                   "var c=[\"https://mt1.google.com/vt?lyrs=t@231,r@412000001&hl=en\"];",
                   "text/javascript");
    // authority() keeps the port, which the loopback server needs.
    _hosts->googleMapsHost()->setRawValue(server.url("/").authority());
    _factory->setUserAgent("VyrTestAgent/1.0");

    // The casts are unchecked and hold because these names are registered with Google providers.
    // The pointers belong to the factory.
    auto* street    = static_cast<GoogleMapProvider*>(_factory->providerByName("Google Street Map"));
    auto* satellite = static_cast<GoogleMapProvider*>(_factory->providerByName("Google Satellite"));
    auto* terrain   = static_cast<GoogleMapProvider*>(_factory->providerByName("Google Terrain"));

    QNetworkAccessManager manager;
    QSignalSpy requests(&server, &LoopbackHttpServer::requestReceived);
    // The first address still carries the built-in version; the page is asked for once.
    QVERIFY(_factory->getTileURL("Google Street Map", 536, 358, 10, &manager).url().toString().contains("lyrs=m@354000000"));
    // This second call comes while the reply is still pending and must not send another request,
    // which the count of 1 below confirms.
    _factory->getTileURL("Google Street Map", 537, 358, 10, &manager);
    // The reply arrives through the event loop, so the check is repeated until the version has
    // changed.
    QTRY_COMPARE(street->streetVersion(), QStringLiteral("m@412000000"));
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.first().first().toString(), QStringLiteral("/maps/api/js?v=3.2&sensor=false"));
    QVERIFY(_factory->getTileURL("Google Street Map", 536, 358, 10, &manager).url().toString().contains("lyrs=m@412000000"));

    // Each provider object fetches its own copy.
    QCOMPARE(satellite->satelliteVersion(), QStringLiteral("692"));
    // The street provider's fetch did not touch this one; its own first address starts its own
    // request.
    _factory->getTileURL("Google Satellite", 1, 1, 1, &manager);
    _factory->getTileURL("Google Terrain", 1, 1, 1, &manager);
    QTRY_COMPARE(satellite->satelliteVersion(), QStringLiteral("901"));
    QTRY_COMPARE(terrain->terrainVersion(), QStringLiteral("t@231,r@412000001"));
    // One request each from the street, satellite and terrain providers.
    QCOMPARE(requests.count(), 3);
    QVERIFY(_factory->getTileURL("Google Satellite", 1, 1, 1, &manager).url().toString().contains("/kh/v=901&hl="));
}

void TestMapProviders::googleVersionPageFailureKeepsBuiltIns()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.setStatus("/maps/api/js", 500, "down");
    _hosts->googleMapsHost()->setRawValue(server.url("/").authority());
    auto* street = static_cast<GoogleMapProvider*>(_factory->providerByName("Google Street Map"));

    QNetworkAccessManager manager;
    QSignalSpy requests(&server, &LoopbackHttpServer::requestReceived);
    // The test fails if this warning does not appear, so the line also checks that the error is
    // reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not connect to google maps. Error: .*Error$"));
    _factory->getTileURL("Google Street Map", 1, 1, 1, &manager);
    QTRY_COMPARE(requests.count(), 1);
    // The server counts a request on arrival, before the client has handled the error reply. The
    // pause lets that happen before the version is compared.
    QTest::qWait(200);
    QCOMPARE(street->streetVersion(), QStringLiteral("m@354000000"));
    // The failed attempt counts as the provider's single try; the pause after this call gives a
    // repeated request time to show up.
    _factory->getTileURL("Google Street Map", 1, 1, 1, &manager);
    QTest::qWait(100);
    QCOMPARE(requests.count(), 1);  // never a second attempt
}

// Runs without a GUI application. The class with Q_OBJECT stands in a .cpp file, so the generated
// moc code has to be included below it.
QTEST_GUILESS_MAIN(TestMapProviders)
#include "tst_MapProviders.moc"
