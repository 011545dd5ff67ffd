/*
 * Runs the map plugin's tile replies, mapping engine and tile fetcher against a loopback HTTP
 * server and a tile cache in a temporary directory. Most tests put a file or status on the server,
 * create a reply for one tile, wait in the event loop for it to finish or emit terrainDone, and
 * then compare the result, the server's request count or the cache content. Picture tiles report
 * through the reply's finished state, elevation tiles through terrainDone. The tests share one
 * VyrMapEngine instance, which initTestCase must start first, along with its settings, its cache
 * and the server's request log, so a test that changes a setting puts it back.
 */
#include "LoopbackHttpServer.h"
#include "QGeoMapReplyVyr.h"
#include "QGeoServiceProviderPluginVyr.h"
#include "QGeoTileFetcherVyr.h"
#include "QGeoTiledMappingManagerEngineVyr.h"
#include "SettingsTestEnvironment.h"
#include "TerrainTile.h"
#include "AppSettings.h"
#include "MapProviderSettings.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"

#include <QGeoServiceProvider>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPluginLoader>
#include <QtLocation/private/qgeotilespec_p.h>
#include <QtTest>

// The plugin is linked statically, so without this import Qt would not list it among its static
// plugins and the lookup by provider name would fail.
Q_IMPORT_PLUGIN(QGeoServiceProviderFactoryVyr)

namespace {

// One arc second in degrees, the distance between neighbouring samples of a carpet.
constexpr double kSpacing = 1.0 / 3600.0;

// Returns an encoded single-colour tile of 256 by 256 pixels, the tile size the mapping engine
// reports. The bytes are kept by the callers to compare with what a reply delivers.
QByteArray pngTile(QRgb color)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer    buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds a successful elevation answer whose samples can be computed by hand: the value at row r
// and column c is 400 + r + c. The stats agree with that, from 400 at the first sample to 400 + 36
// + 36 = 472 at the last, with 436 as the mean.
QByteArray carpetJson(double swLat, double swLon)
{
    QJsonArray carpet;
    for (int r = 0; r < 37; ++r) {
        QJsonArray row;
        for (int c = 0; c < 37; ++c) {
            row.append(400 + r + c);
        }
        carpet.append(row);
    }
    // 37 samples have 36 gaps between them, so the north-east corner lies 36 steps away, which is
    // 0.01 degrees: a south-west latitude of 47.01 gives 47.02.
    QJsonObject data{{"bounds", QJsonObject{{"sw", QJsonArray{swLat, swLon}},
                                            {"ne", QJsonArray{swLat + 36 * kSpacing, swLon + 36 * kSpacing}}}},
                     {"stats", QJsonObject{{"min", 400}, {"max", 472}, {"avg", 436}}},
                     {"carpet", carpet}};
    return QJsonDocument(QJsonObject{{"status", "success"}, {"data", data}}).toJson(QJsonDocument::Compact);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, between initTestCase and
// cleanupTestCase. Cached tiles outlive the test that fetched them, so a test that expects a
// download or a miss needs tile coordinates no earlier test has stored.
class GeoTiledMapReplyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pluginIsRegistered();
    void mapTypesAndCache();
    void memoryCacheParameter_data();
    void memoryCacheParameter();
    void memoryCacheFollowsTheLimit();
    void fetchedTileIsStoredThenServedFromCache();
    void noInternetFailsAtOnce();
    void bingPlaceholderIsNotStored();
    void networkErrorIsReported();
    void elevationTileIsConvertedAndStored();
    void unconvertibleElevationIsNotStored();
    void tileWithoutRequest();
    void silentServerTimesOut();
    void fetcherFreesCancelledAndPendingReplies();

private:
    QGeoTileSpec  _spec(const QString& mapName, int x, int y, int zoom) const;
    QUrl          _url(const QString& path) const { return _server.url(path); }
    void          _setInternet(bool on);
    bool          _waitForCachedTile(const QString& hash);

    // Members are constructed in this order and destroyed in reverse, so the settings environment
    // exists before the server, the network manager and the cache directory, and goes after them.
    SettingsTestEnvironment _env;
    LoopbackHttpServer      _server;
    QNetworkAccessManager   _network;
    QTemporaryDir           _cacheDir;
};

void GeoTiledMapReplyTest::initTestCase()
{
    QVERIFY(_server.start());
    QVERIFY(_cacheDir.isValid());
    // The internet check of the cache worker asks the loopback server.
    MapProviderSettings* hosts = VyrMapEngine::instance()->urlFactory()->hostSettings();
    // Host and port are set before init(), so that a check made as soon as the engine starts
    // already goes to the loopback server.
    hosts->internetCheckHost()->setRawValue(QStringLiteral("127.0.0.1"));
    hosts->internetCheckPort()->setRawValue(_server.serverPort());
    VyrMapEngine::instance()->init(_cacheDir.path());
    // The worker becomes valid some time after init() returns, and the tests need it for both
    // lookups and saves.
    QTRY_VERIFY(VyrMapEngine::instance()->worker()->isValid());
    _setInternet(true);
}

void GeoTiledMapReplyTest::cleanupTestCase()
{
    // The engine goes here, while the test object still holds the temporary directory, so the
    // cache is closed before its files are removed.
    VyrMapEngine::deleteInstance();
}

// Switches the engine between online and offline by moving the port its check connects to, and
// returns once the engine reports the wanted state.
void GeoTiledMapReplyTest::_setInternet(bool on)
{
    // The internet check connects to the loopback server, or to a port where nothing listens.
    quint16 port = _server.serverPort();
    if (!on) {
        // Listening without a port number makes the system pick a free one. After close() nothing
        // listens there, so a connection is refused quickly instead of waiting for a timeout.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
        closed.close();
    }
    VyrMapEngine::instance()->urlFactory()->hostSettings()->internetCheckPort()->setRawValue(port);
    VyrMapEngine::instance()->testInternet();
    // The result of the check arrives through the event loop, so the state is polled instead of
    // being read once.
    QTRY_COMPARE(VyrMapEngine::instance()->isInternetActive(), on);
}

// Takes x, y and zoom in the order getTileHash does, whereas QGeoTileSpec wants the zoom before x
// and y. The map id comes from the name, so a spec and a hash made from the same name and numbers
// mean the same tile.
QGeoTileSpec GeoTiledMapReplyTest::_spec(const QString& mapName, int x, int y, int zoom) const
{
    return QGeoTileSpec(QStringLiteral("Tarvelin"), UrlFactory::mapIdOf(mapName), zoom, x, y);
}

// Returns true once the tile is in the cache. A miss is retried after 20 ms, up to 100 times,
// which leaves a pending save at least two seconds; a lookup that gets no answer within 5 seconds
// ends the wait with false at once.
bool GeoTiledMapReplyTest::_waitForCachedTile(const QString& hash)
{
    // Ask the cache the way a map view does, until the save task has run.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto*      task = new VyrFetchTileTask(hash);
        // Both spies are connected before the task is queued, so that a quick answer cannot be
        // missed. Each attempt needs a new task, as a task stands for one lookup.
        QSignalSpy found(task, &VyrFetchTileTask::tileFetched);
        QSignalSpy missing(task, &VyrMapTask::error);
        VyrMapEngine::instance()->addTask(task);
        if (!QTest::qWaitFor([&] { return found.count() + missing.count() > 0; }, 5000)) {
            return false;
        }
        if (found.count()) {
            // The signal carries a plain pointer to the tile, and the receiver has to delete it.
            delete found.first().at(0).value<VyrCacheTile*>();
            return true;
        }

        QTest::qWait(20);
    }
    return false;
}

void GeoTiledMapReplyTest::pluginIsRegistered()
{
    QJsonObject metaData;
    // If no plugin has this class name, metaData stays empty and the IID comparison below fails.
    for (const QStaticPlugin& plugin : QPluginLoader::staticPlugins()) {
        if (plugin.metaData().value("className").toString() == QLatin1String("QGeoServiceProviderFactoryVyr")) {
            metaData = plugin.metaData();
        }
    }
    QCOMPARE(metaData.value("IID").toString(), QStringLiteral("org.qt-project.qt.geoservice.serviceproviderfactory/5.0"));
    const QJsonObject meta = metaData.value("MetaData").toObject();
    QCOMPARE(meta.value("Provider").toString(), QStringLiteral("Tarvelin"));
    QCOMPARE(meta.value("Keys").toArray(), QJsonArray{"vyr-maps"});
    QCOMPARE(meta.value("Version").toInt(), 101);
    // The default of true makes a missing key fail here, just as a wrong value would.
    QCOMPARE(meta.value("Experimental").toBool(true), false);
    QCOMPARE(meta.value("Features").toArray(),
             (QJsonArray{"OnlineMappingFeature", "OnlineGeocodingFeature", "ReverseGeocodingFeature"}));

    QVERIFY(QGeoServiceProvider::availableServiceProviders().contains(QStringLiteral("Tarvelin")));
    // Creating the provider by name goes through Qt's own plugin lookup, so this covers the
    // metadata key as well as the factory behind it.
    QGeoServiceProvider provider(QStringLiteral("Tarvelin"));
    QCOMPARE(provider.error(), QGeoServiceProvider::NoError);
    QVERIFY(provider.geocodingManager());
    QVERIFY(!provider.routingManager());
    QCOMPARE(provider.mappingFeatures(), QGeoServiceProvider::OnlineMappingFeature);
}

void GeoTiledMapReplyTest::mapTypesAndCache()
{
    // Error and text start with values that a successful construction must overwrite, so the
    // checks below show that the constructor sets both.
    QGeoServiceProvider::Error error = QGeoServiceProvider::NotSupportedError;
    QString                    text  = QStringLiteral("x");
    const QString              qtCache = _cacheDir.path() + QStringLiteral("/qt-tiles");
    QGeoTiledMappingManagerEngineVyr engine(QVariantMap{{"mapping.cache.directory", qtCache}}, &error, &text);
    QCOMPARE(error, QGeoServiceProvider::NoError);
    QVERIFY(text.isEmpty());
    QVERIFY(QDir(qtCache).exists());

    const QList<QGeoMapType> types = engine.supportedMapTypes();
    // The count has to change whenever a map type is added or removed. The elevation map is left
    // out of the list, although UrlFactory still has an id for it that the elevation tests use.
    QCOMPARE(types.count(), 28);
    QStringList names;
    for (const QGeoMapType& type : types) {
        names << type.name();
        // The id the map view gets from the type must be the one UrlFactory uses, since tile specs
        // carry that id and not the name.
        QCOMPARE(type.mapId(), UrlFactory::mapIdOf(type.name()));
        QCOMPARE(type.pluginName(), QByteArray("Tarvelin"));
    }
    QVERIFY(!names.contains(QStringLiteral("Airmap Elevation")));
    QVERIFY(names.contains(QStringLiteral("Bing Hybrid")));
    QCOMPARE(engine.tileSize(), QSize(256, 256));
    QCOMPARE(engine.cameraCapabilities().minimumZoomLevel(), 2.0);
    QCOMPARE(engine.cameraCapabilities().maximumZoomLevel(), 23.0);
    QCOMPARE(engine.tileCache()->maxDiskUsage(), 102400);
}

// Covers how the memory size parameter is turned into bytes. Missing, zero and unreadable values
// fall back to the engine's limit, so zero is not raised to the minimum. Other values are clamped:
// 2048 becomes 1 MiB (1048576), and 5000000000, which does not fit a 32-bit integer, becomes 1 GiB
// (1073741824).
void GeoTiledMapReplyTest::memoryCacheParameter_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");
    // The engine holds its limit in MiB while the cache counts bytes. The product fits an int up
    // to 2047 MiB.
    const int engineLimit = int(VyrMapEngine::instance()->getMaxMemCache()) * 1024 * 1024;
    QTest::newRow("missing") << QVariant() << engineLimit;
    QTest::newRow("zero") << QVariant("0") << engineLimit;
    QTest::newRow("not a number") << QVariant("abc") << engineLimit;
    QTest::newRow("below the minimum") << QVariant("2048") << 1048576;
    QTest::newRow("in range") << QVariant("5000000") << 5000000;
    QTest::newRow("above 1 GiB") << QVariant("5000000000") << 1073741824;
}

void GeoTiledMapReplyTest::memoryCacheParameter()
{
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    QVariantMap parameters;
    // An invalid QVariant stands for a parameter that was not given, so the key is left out of the
    // map altogether.
    if (value.isValid()) {
        parameters.insert(QStringLiteral("mapping.cache.memory.size"), value);
    }
    QCOMPARE(QGeoTiledMappingManagerEngineVyr::memoryCacheBytes(parameters), expected);
}

// The memory limit set while the map runs applies to its cache, unless the map was given a
// size of its own.
void GeoTiledMapReplyTest::memoryCacheFollowsTheLimit()
{
    VyrMapEngine* mapEngine = VyrMapEngine::instance();
    const quint32 before = mapEngine->getMaxMemCache();
    QGeoServiceProvider::Error error = QGeoServiceProvider::NotSupportedError;
    QString                    text;
    const QString              qtCache = _cacheDir.path() + QStringLiteral("/qt-tiles-limit");
    // Two engines are alive at the same time, so that one change of the limit shows both
    // behaviours: this one was given no size, the next one has its own.
    QGeoTiledMappingManagerEngineVyr following(QVariantMap{{"mapping.cache.directory", qtCache}}, &error, &text);
    QCOMPARE(error, QGeoServiceProvider::NoError);
    QGeoTiledMappingManagerEngineVyr ownSize(QVariantMap{{"mapping.cache.directory", qtCache},
                                                         {"mapping.cache.memory.size", "5000000"}},
                                             &error, &text);
    QCOMPARE(error, QGeoServiceProvider::NoError);
    QCOMPARE(following.tileCache()->maxMemoryUsage(), int(before) * 1048576);

    // The new limit must differ from the current one, or the comparison below would pass without
    // any update: 300 becomes 301, anything else becomes 300.
    mapEngine->setMaxMemCache(before == 300 ? 301 : 300);
    const int expected = int(mapEngine->getMaxMemCache()) * 1048576;
    QCOMPARE(following.tileCache()->maxMemoryUsage(), expected);
    QCOMPARE(ownSize.tileCache()->maxMemoryUsage(), 5000000);
    // Later tests share this limit. Setting it back also shows that the cache follows a second
    // change.
    mapEngine->setMaxMemCache(before);
    QCOMPARE(following.tileCache()->maxMemoryUsage(), int(before) * 1048576);
}

void GeoTiledMapReplyTest::fetchedTileIsStoredThenServedFromCache()
{
    const QByteArray tile = pngTile(qRgb(10, 200, 30));
    _server.setFile("/tiles/a.png", tile, "image/png");
    // The server's log runs on through all tests, so requests are counted as a difference from
    // this point.
    const int before = _server.requests().count();

    const QGeoTileSpec spec = _spec(QStringLiteral("Statkart Topo"), 101, 202, 9);
    QScopedPointer<QGeoTiledMapReplyVyr> first(
        new QGeoTiledMapReplyVyr(&_network, QNetworkRequest(_url("/tiles/a.png")), spec));
    QTRY_VERIFY_WITH_TIMEOUT(first->isFinished(), 30000);
    QCOMPARE(first->error(), QGeoTiledMapReply::NoError);
    QVERIFY(!first->isCached());
    QCOMPARE(first->mapImageData(), tile);
    QCOMPARE(first->mapImageFormat(), QStringLiteral("png"));
    QCOMPARE(_server.requests().count(), before + 1);

    // The reply finishes before its tile is necessarily saved. Without this wait the second reply
    // could miss the cache and go to the server.
    QVERIFY(_waitForCachedTile(VyrMapEngine::getTileHash(QStringLiteral("Statkart Topo"), 101, 202, 9)));
    QScopedPointer<QGeoTiledMapReplyVyr> second(
        new QGeoTiledMapReplyVyr(&_network, QNetworkRequest(_url("/tiles/a.png")), spec));
    QTRY_VERIFY_WITH_TIMEOUT(second->isFinished(), 30000);
    QVERIFY(second->isCached());
    QCOMPARE(second->mapImageData(), tile);
    // The second reply had the same valid address, so an unchanged count shows that the picture
    // came from the cache.
    QCOMPARE(_server.requests().count(), before + 1);
}

void GeoTiledMapReplyTest::noInternetFailsAtOnce()
{
    _setInternet(false);
    const int before = _server.requests().count();
    // This tile has not been fetched before, so the cache cannot answer in place of the network.
    QScopedPointer<QGeoTiledMapReplyVyr> image(new QGeoTiledMapReplyVyr(
        &_network, QNetworkRequest(_url("/tiles/a.png")), _spec(QStringLiteral("Statkart Topo"), 7, 7, 7)));
    QTRY_VERIFY_WITH_TIMEOUT(image->isFinished(), 30000);
    QCOMPARE(image->error(), QGeoTiledMapReply::CommunicationError);
    QCOMPARE(image->errorString(), QStringLiteral("Network not available"));

    QScopedPointer<QGeoTiledMapReplyVyr> elevation(new QGeoTiledMapReplyVyr(
        &_network, QNetworkRequest(_url("/carpet")), _spec(QStringLiteral("Airmap Elevation"), 8, 8, 1)));
    // The spy can be attached only after the constructor has returned. That is early enough
    // because the outcome arrives through the event loop, so nothing that runs the loop may come
    // between the two statements.
    QSignalSpy terrain(elevation.data(), &QGeoTiledMapReplyVyr::terrainDone);
    QTRY_COMPARE_WITH_TIMEOUT(terrain.count(), 1, 30000);
    // For elevation a failure is an empty byte array together with the error code, not the reply's
    // own error state.
    QVERIFY(terrain.first().at(0).toByteArray().isEmpty());
    QCOMPARE(terrain.first().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::NetworkSessionFailedError);
    QCOMPARE(_server.requests().count(), before);
    // The tests that follow need the engine online again.
    _setInternet(true);
}

void GeoTiledMapReplyTest::bingPlaceholderIsNotStored()
{
    // The server hands out the exact bytes of the placeholder resource with a normal answer, so
    // the reply has to recognise the content itself to report an error.
    QFile placeholder(QStringLiteral(":/res/BingNoTileBytes.dat"));
    QVERIFY(placeholder.open(QIODevice::ReadOnly));
    _server.setFile("/bing/none.png", placeholder.readAll(), "image/png");
    const QGeoTileSpec spec = _spec(QStringLiteral("Bing Road"), 3, 4, 19);
    QScopedPointer<QGeoTiledMapReplyVyr> reply(new QGeoTiledMapReplyVyr(&_network, QNetworkRequest(_url("/bing/none.png")), spec));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
    QCOMPARE(reply->error(), QGeoTiledMapReply::CommunicationError);
    QCOMPARE(reply->errorString(), QStringLiteral("Bing tile above zoom level"));

    // A real Bing tile of the same kind is stored; the placeholder was not.
    _server.setFile("/bing/real.png", pngTile(qRgb(1, 2, 3)), "image/png");
    const QGeoTileSpec other = _spec(QStringLiteral("Bing Road"), 5, 6, 19);
    QScopedPointer<QGeoTiledMapReplyVyr> real(new QGeoTiledMapReplyVyr(&_network, QNetworkRequest(_url("/bing/real.png")), other));
    QTRY_VERIFY_WITH_TIMEOUT(real->isFinished(), 30000);
    // Waiting for the later tile first gives a save of the placeholder time to show up, which
    // makes the miss checked below meaningful.
    QVERIFY(_waitForCachedTile(VyrMapEngine::getTileHash(QStringLiteral("Bing Road"), 5, 6, 19)));
    auto*      task = new VyrFetchTileTask(VyrMapEngine::getTileHash(QStringLiteral("Bing Road"), 3, 4, 19));
    // A lookup that finds nothing answers with the error signal, so one error here means the tile
    // is not in the cache.
    QSignalSpy missing(task, &VyrMapTask::error);
    VyrMapEngine::instance()->addTask(task);
    QTRY_COMPARE(missing.count(), 1);
}

void GeoTiledMapReplyTest::networkErrorIsReported()
{
    _server.setStatus("/tiles/missing.png", 404, "gone");
    QScopedPointer<QGeoTiledMapReplyVyr> reply(new QGeoTiledMapReplyVyr(
        &_network, QNetworkRequest(_url("/tiles/missing.png")), _spec(QStringLiteral("Statkart Topo"), 1, 2, 3)));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
    QCOMPARE(reply->error(), QGeoTiledMapReply::CommunicationError);
    // The wording of a network error comes from elsewhere, so it must merely not be empty.
    QVERIFY(!reply->errorString().isEmpty());
}

void GeoTiledMapReplyTest::elevationTileIsConvertedAndStored()
{
    // The file is registered under the bare path, while the requests below add a query string as
    // the real elevation service expects.
    _server.setFile("/elevation/v1/ele/carpet", carpetJson(47.01, 8.02), "application/json");
    const QGeoTileSpec spec = _spec(QStringLiteral("Airmap Elevation"), 900, 901, 1);
    QScopedPointer<QGeoTiledMapReplyVyr> reply(new QGeoTiledMapReplyVyr(
        &_network, QNetworkRequest(_url("/elevation/v1/ele/carpet?points=1,2,3,4")), spec));
    QSignalSpy terrain(reply.data(), &QGeoTiledMapReplyVyr::terrainDone);
    QTRY_COMPARE_WITH_TIMEOUT(terrain.count(), 1, 30000);
    const QByteArray bytes = terrain.first().at(0).toByteArray();
    QCOMPARE(terrain.first().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::NoError);
    TerrainTile tile(bytes);
    QVERIFY(tile.isValid());
    // Two steps north and three steps east of the corner is the sample 400 + 2 + 3 = 405, so this
    // checks the conversion as well as the position of the grid.
    QCOMPARE(tile.elevation(QGeoCoordinate(47.01 + 2 * kSpacing, 8.02 + 3 * kSpacing)), 405.0);
    // An elevation reply hands over its data through terrainDone and does not become finished, so
    // waiting for isFinished() here would run into the timeout.
    QVERIFY(!reply->isFinished());

    // The second reply gets the converted tile from the cache, not from the server.
    const QString hash = VyrMapEngine::getTileHash(QStringLiteral("Airmap Elevation"), 900, 901, 1);
    QVERIFY(_waitForCachedTile(hash));
    const int before = _server.requests().count();
    QScopedPointer<QGeoTiledMapReplyVyr> again(new QGeoTiledMapReplyVyr(
        &_network, QNetworkRequest(_url("/elevation/v1/ele/carpet?points=1,2,3,4")), spec));
    QSignalSpy cached(again.data(), &QGeoTiledMapReplyVyr::terrainDone);
    QTRY_COMPARE_WITH_TIMEOUT(cached.count(), 1, 30000);
    // The cache holds the converted form and not the JSON, so both replies must deliver identical
    // bytes.
    QCOMPARE(cached.first().at(0).toByteArray(), bytes);
    QCOMPARE(_server.requests().count(), before);
}

void GeoTiledMapReplyTest::unconvertibleElevationIsNotStored()
{
    // The transfer itself succeeds but the answer has no carpet. The signal therefore carries
    // NoError with empty bytes, and a receiver has to look at the bytes too, not just at the code.
    _server.setFile("/elevation/bad", "{\"status\":\"error\"}", "application/json");
    const QGeoTileSpec spec = _spec(QStringLiteral("Airmap Elevation"), 5, 5, 1);
    QScopedPointer<QGeoTiledMapReplyVyr> reply(new QGeoTiledMapReplyVyr(&_network, QNetworkRequest(_url("/elevation/bad")), spec));
    QSignalSpy terrain(reply.data(), &QGeoTiledMapReplyVyr::terrainDone);
    QTRY_COMPARE_WITH_TIMEOUT(terrain.count(), 1, 30000);
    QVERIFY(terrain.first().at(0).toByteArray().isEmpty());
    QCOMPARE(terrain.first().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::NoError);
    auto*      task = new VyrFetchTileTask(VyrMapEngine::getTileHash(QStringLiteral("Airmap Elevation"), 5, 5, 1));
    QSignalSpy missing(task, &VyrMapTask::error);
    VyrMapEngine::instance()->addTask(task);
    QTRY_COMPARE(missing.count(), 1);
}

void GeoTiledMapReplyTest::tileWithoutRequest()
{
    // A default request has no address. The reply must already be finished when the constructor
    // returns, as nothing here runs the event loop, and it carries a readable PNG in place of a
    // tile.
    QGeoTiledMapReplyVyr reply(&_network, QNetworkRequest(), _spec(QStringLiteral("Mapbox Streets"), 1, 1, 1));
    QVERIFY(reply.isFinished());
    QVERIFY(!reply.isCached());
    QCOMPARE(reply.mapImageFormat(), QStringLiteral("png"));
    QVERIFY(!QImage::fromData(reply.mapImageData(), "PNG").isNull());
}

void GeoTiledMapReplyTest::silentServerTimesOut()
{
    // A server that accepts the connection and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QScopedPointer<QGeoTiledMapReplyVyr> reply(new QGeoTiledMapReplyVyr(
        &_network, QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/t.png").arg(silent.serverPort()))),
        _spec(QStringLiteral("Statkart Topo"), 50, 60, 7)));
    QSignalSpy aborted(reply.data(), &QGeoTiledMapReply::aborted);
    // The limit of 30 seconds has to stay above the reply's own timeout, which is what ends the
    // request here.
    QTRY_VERIFY_WITH_TIMEOUT(aborted.count() >= 1, 30000);
    // A failed tile, not an empty one that the map would take as the tile.
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->error(), QGeoTiledMapReply::CommunicationError);
    QCOMPARE(reply->errorString(), QStringLiteral("Tile fetch timed out"));
}

void GeoTiledMapReplyTest::fetcherFreesCancelledAndPendingReplies()
{
    // Tiles from a server that accepts the connection and never answers stay under way.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    MapProviderSettings* hosts   = VyrMapEngine::instance()->urlFactory()->hostSettings();
    // The host setting is shared by all users of the engine, so the old value is kept and written
    // back at the end.
    const QVariant       oldHost = hosts->statkartTileHost()->rawValue();
    // Here the fetcher builds the tile address itself, so the silent server is reached through the
    // host setting, port included, and not through a request passed in.
    hosts->statkartTileHost()->setRawValue(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));

    QGeoServiceProvider::Error error = QGeoServiceProvider::NotSupportedError;
    QString                    text;
    // Allocated on the heap because the test deletes the engine itself while a reply is still
    // under way.
    auto* engine = new QGeoTiledMappingManagerEngineVyr(
        QVariantMap{{"mapping.cache.directory", _cacheDir.path() + QStringLiteral("/qt-fetcher")}}, &error, &text);
    QCOMPARE(error, QGeoServiceProvider::NoError);
    auto* fetcher = engine->findChild<QGeoTileFetcherVyr*>();
    QVERIFY(fetcher);
    // Replies are children of the fetcher, so its child list shows which ones still exist. The
    // lambda holds a plain pointer and must not be called once the engine is deleted.
    auto underWay = [fetcher] { return fetcher->findChildren<QGeoTiledMapReplyVyr*>(); };

    // A tile the map no longer needs: the cancelled reply is freed and asks nothing more.
    const QGeoTileSpec cancelled = _spec(QStringLiteral("Statkart Topo"), 11, 12, 8);
    fetcher->updateTileRequests({cancelled}, {});
    QTRY_COMPARE_WITH_TIMEOUT(underWay().count(), 1, 30000);
    QPointer<QGeoTiledMapReplyVyr> first = underWay().first();
    // The cancellation must hit a request that has reached the server, not one that is still to be
    // sent.
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 30000);
    // Taking the connection out of the queue lets the next hasPendingConnections() stand for the
    // second tile. Holding the socket keeps the server side open, so the reply is not ended from
    // there.
    std::unique_ptr<QTcpSocket> firstConnection(silent.nextPendingConnection());
    fetcher->updateTileRequests({}, {cancelled});
    // A cancelled reply may go a little later through the event loop, so this waits, and the
    // QPointer turns null when the object is destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 30000);

    // A reply still under way when the map goes is freed with the fetcher.
    fetcher->updateTileRequests({_spec(QStringLiteral("Statkart Topo"), 13, 14, 8)}, {});
    QTRY_COMPARE_WITH_TIMEOUT(underWay().count(), 1, 30000);
    QPointer<QGeoTiledMapReplyVyr> pending = underWay().first();
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 30000);
    delete engine;
    // No waiting here: deleting the engine destroys the fetcher and its child replies before
    // delete returns.
    QVERIFY(pending.isNull());
    hosts->statkartTileHost()->setRawValue(oldHost);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// below for its slots and meta object to be compiled in.
QTEST_MAIN(GeoTiledMapReplyTest)
#include "tst_QGeoTiledMapReply.moc"
