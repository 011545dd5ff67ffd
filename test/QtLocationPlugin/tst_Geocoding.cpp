/*
 * Runs the geocoding engine against a loopback HTTP server and checks both the request it sends
 * and the reply it builds. initTestCase points the geocode host setting at the server, and init
 * makes a new engine before each test function and each data row. A test first stores a canned
 * answer under kPath, then starts a request and passes the reply through _waitFor, and only then
 * looks at the reply or, through _lastQuery, at what the server was asked.
 */
#include "LoopbackHttpServer.h"
#include "QGeoCodingManagerEngineVyr.h"
#include "MapProviderSettings.h"
#include "SettingsTestEnvironment.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"

#include <QGeoAddress>
#include <QGeoCircle>
#include <QGeoCodeReply>
#include <QGeoLocation>
#include <QGeoRectangle>
#include <QSettings>
#include <QUrlQuery>
#include <QtTest>

namespace {

// Answers are stored under the path alone; the query part varies by request and is checked
// separately.
const char* kPath = "/maps/api/geocode/json";

// Both arguments are pasted in unescaped, so results must already be JSON array text: answer("[]",
// "ZERO_RESULTS") gives {"status":"ZERO_RESULTS","results":[]}.
QByteArray answer(const QByteArray& results, const QByteArray& status = "OK")
{
    return "{\"status\":\"" + status + "\",\"results\":" + results + "}";
}

} // namespace

class GeocodingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void addressComponents_data();
    void addressComponents();
    void geometryAndSkippedResults();
    void failures_data();
    void failures();
    void forwardRequest_data();
    void forwardRequest();
    void reverseRequestRoundsToSixDigits();
    void structuredAddressText();

    void cleanupTestCase();

private:
    QGeoCodeReply* _waitFor(QGeoCodeReply* reply);
    QUrlQuery      _lastQuery() const;

    SettingsTestEnvironment                     _env;
    LoopbackHttpServer                          _server;
    // Replaced by init. The replies are held by scoped pointers inside the tests, so they're
    // deleted before the engine that made them is replaced.
    QScopedPointer<QGeoCodingManagerEngineVyr> _engine;
};

void GeocodingTest::initTestCase()
{
    // The server has to be started first, because its port goes into the host setting.
    QVERIFY(_server.start());
    VyrMapEngine::instance()->urlFactory()->hostSettings()->googleGeocodeHost()->setRawValue(
        QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()));
}

void GeocodingTest::cleanupTestCase()
{
    VyrMapEngine::deleteInstance();
}

void GeocodingTest::init()
{
    // Both values start out different from what success reports, so the checks below pass only if
    // the constructor really writes NoError and an empty text.
    QGeoServiceProvider::Error error = QGeoServiceProvider::NotSupportedError;
    QString                    errorString = QStringLiteral("x");
    _engine.reset(new QGeoCodingManagerEngineVyr(QVariantMap{{"useragent", "VyrTest/1"}}, &error, &errorString));
    QCOMPARE(error, QGeoServiceProvider::NoError);
    QVERIFY(errorString.isEmpty());
    // forwardRequest depends on this locale: of German (Switzerland) only the language, "de", is
    // sent.
    _engine->setLocale(QLocale(QLocale::German, QLocale::Switzerland));
}

// Returns the pointer it was given, so that a test can wrap the request call in it. A signal for
// any reply ends the wait, so only one request may be under way at a time.
QGeoCodeReply* GeocodingTest::_waitFor(QGeoCodeReply* reply)
{
    // The request has already started when the spies connect. That works as long as its outcome
    // arrives through the event loop, which runs only inside the wait below.
    QSignalSpy finished(_engine.data(), &QGeoCodingManagerEngine::finished);
    QSignalSpy failed(_engine.data(), &QGeoCodingManagerEngine::error);
    // On failure QTRY_VERIFY_WITH_TIMEOUT executes a bare return, which wouldn't compile in a
    // function that returns a pointer; hence the void lambda. After a timeout the failure is
    // recorded, but the caller still gets its reply and goes on.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(finished.count() + failed.count() > 0, 30000); }();
    return reply;
}

QUrlQuery GeocodingTest::_lastQuery() const
{
    // Needs at least one request, since constLast() must not be called on an empty list.
    // Everything after the first '?' is the query: "/maps/api/geocode/json?sensor=false" gives
    // "sensor=false".
    const QString target = _server.requests().constLast();
    return QUrlQuery(target.section(QLatin1Char('?'), 1));
}

void GeocodingTest::addressComponents_data()
{
    QTest::addColumn<QByteArray>("components");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("street");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("countryCode");

    QTest::newRow("locality and political set the city")
        << QByteArray(R"([{"types":["locality","political"],"long_name":"Zurich","short_name":"ZH"}])")
        << "Zurich" << "" << "" << "";
    QTest::newRow("route sets the street, street number changes nothing")
        << QByteArray(R"([{"types":["route"],"long_name":"Bahnhofstrasse","short_name":"B"},
                         {"types":["street_number"],"long_name":"42","short_name":"42"}])")
        << "" << "Bahnhofstrasse" << "" << "";
    // A component carrying both types counts only as the country, so the city stays empty. This is
    // also the row where short_name matters: it becomes the country code.
    QTest::newRow("country wins over locality")
        << QByteArray(R"([{"types":["locality","country"],"long_name":"Switzerland","short_name":"CH"}])")
        << "" << "" << "Switzerland" << "CH";
    // The second locality replaces "A" with "B", and the component without types is passed over
    // instead of clearing or replacing the city.
    QTest::newRow("later component overwrites")
        << QByteArray(R"([{"types":["locality"],"long_name":"A","short_name":"a"},
                         {"types":["locality"],"long_name":"B","short_name":"b"},
                         {"long_name":"no types","short_name":"x"}])")
        << "B" << "" << "" << "";
}

void GeocodingTest::addressComponents()
{
    QFETCH(QByteArray, components);
    QFETCH(QString, city);
    QFETCH(QString, street);
    QFETCH(QString, country);
    QFETCH(QString, countryCode);
    _server.setFile(kPath, answer("[{\"formatted_address\":\"Somewhere 1\",\"address_components\":" + components + "}]"),
                    "application/json");

    QScopedPointer<QGeoCodeReply> reply(_waitFor(_engine->geocode(QStringLiteral("Somewhere"), 5, 2, QGeoShape())));
    QCOMPARE(reply->error(), QGeoCodeReply::NoError);
    QVERIFY(reply->isFinished());
    // The request asked for 5 results from offset 2, but the reply doesn't echo those numbers:
    // with one location found it reports limit 1 and offset 0.
    QCOMPARE(reply->limit(), 1);
    QCOMPARE(reply->offset(), 0);
    QCOMPARE(reply->locations().count(), 1);
    const QGeoAddress address = reply->locations().first().address();
    QCOMPARE(address.text(), QStringLiteral("Somewhere 1"));
    QCOMPARE(address.city(), city);
    QCOMPARE(address.street(), street);
    QCOMPARE(address.country(), country);
    QCOMPARE(address.countryCode(), countryCode);
}

void GeocodingTest::geometryAndSkippedResults()
{
    // Of the three entries, the bare 7 isn't an object and is dropped, while the one without
    // geometry is kept with an invalid coordinate and box. That leaves two locations.
    _server.setFile(kPath, answer(R"([7, {"geometry":{"location":{"lat":47.5,"lng":8.25},
                                         "bounds":{"northeast":{"lat":47.6,"lng":8.4},
                                                   "southwest":{"lat":47.4,"lng":8.1}}}},
                                     {"formatted_address":"no geometry"}])"),
                    "application/json");
    QScopedPointer<QGeoCodeReply> reply(_waitFor(_engine->reverseGeocode(QGeoCoordinate(47.5, 8.25), QGeoShape())));
    QCOMPARE(reply->error(), QGeoCodeReply::NoError);
    const QList<QGeoLocation> locations = reply->locations();
    QCOMPARE(locations.count(), 2);
    QCOMPARE(locations[0].coordinate(), QGeoCoordinate(47.5, 8.25));
    QCOMPARE(locations[0].boundingBox().topRight(), QGeoCoordinate(47.6, 8.4));
    QCOMPARE(locations[0].boundingBox().bottomLeft(), QGeoCoordinate(47.4, 8.1));
    QVERIFY(!locations[1].coordinate().isValid());
    QVERIFY(!locations[1].boundingBox().isValid());
}

// An errorText of "*" accepts any non-empty text, for the case where the wording isn't fixed;
// other values must match exactly, including the empty one for a body that isn't JSON.
void GeocodingTest::failures_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("errorText");
    QTest::newRow("no results is an error") << 200 << answer("[]", "ZERO_RESULTS") << "ZERO_RESULTS";
    QTest::newRow("not json") << 200 << QByteArray("<html>") << "";
    QTest::newRow("server error") << 500 << QByteArray("boom") << "*";
}

void GeocodingTest::failures()
{
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    QFETCH(QString, errorText);
    _server.setStatus(kPath, httpStatus, body);
    // A spy of its own, made before the request, because those in _waitFor are gone when it
    // returns. It shows that the engine reports the failure exactly once and with this very reply.
    QSignalSpy                    engineErrors(_engine.data(), &QGeoCodingManagerEngine::error);
    QScopedPointer<QGeoCodeReply> reply(_waitFor(_engine->geocode(QStringLiteral("x"), -1, -1, QGeoShape())));
    QCOMPARE(reply->error(), QGeoCodeReply::CommunicationError);
    QVERIFY(reply->locations().isEmpty());
    if (errorText == QLatin1String("*")) {
        QVERIFY(!reply->errorString().isEmpty());
    } else {
        QCOMPARE(reply->errorString(), errorText);
    }
    QCOMPARE(engineErrors.count(), 1);
    QCOMPARE(engineErrors.first().at(0).value<QGeoCodeReply*>(), reply.data());
}

void GeocodingTest::forwardRequest_data()
{
    QTest::addColumn<QGeoShape>("bounds");
    QTest::addColumn<QString>("boundsItem");
    // The corners are top left and bottom right, and the item lists left, top, right, bottom.
    // Numbers keep six significant digits, so 47.1234567 becomes 47.1235 and 8.7654321 becomes
    // 8.76543.
    QTest::newRow("rectangle") << QGeoShape(QGeoRectangle(QGeoCoordinate(47.1234567, 8.7654321), QGeoCoordinate(46.5, 9.25)))
                               << "8.76543,47.1235,9.25,46.5";
    QTest::newRow("circle sends no bounds") << QGeoShape(QGeoCircle(QGeoCoordinate(47, 8), 1000)) << QString();
}

void GeocodingTest::forwardRequest()
{
    QFETCH(QGeoShape, bounds);
    QFETCH(QString, boundsItem);
    _server.setFile(kPath, answer("[]"), "application/json");
    QScopedPointer<QGeoCodeReply> reply(_waitFor(_engine->geocode(QStringLiteral("Bahnhofstrasse 1, Zürich"), 3, 1, bounds)));
    const QUrlQuery query = _lastQuery();
    QStringList     keys;
    for (const auto& item : query.queryItems()) {
        keys << item.first;
    }
    QStringList expectedKeys{"sensor", "language", "address"};
    if (!boundsItem.isEmpty()) {
        expectedKeys << "bounds";
    }
    // Compares the order as well as the names, and also shows that the limit 3 and offset 1 are
    // not sent.
    QCOMPARE(keys, expectedKeys);
    QCOMPARE(query.queryItemValue("sensor"), QStringLiteral("false"));
    QCOMPARE(query.queryItemValue("language"), QStringLiteral("de"));
    QCOMPARE(query.queryItemValue("address", QUrl::FullyDecoded), QStringLiteral("Bahnhofstrasse 1, Zürich"));
    QCOMPARE(query.queryItemValue("bounds", QUrl::FullyDecoded), boundsItem);
    QVERIFY(_server.requests().constLast().startsWith(QLatin1String(kPath)));
}

void GeocodingTest::reverseRequestRoundsToSixDigits()
{
    _server.setFile(kPath, answer("[]"), "application/json");
    QScopedPointer<QGeoCodeReply> first(_waitFor(_engine->reverseGeocode(QGeoCoordinate(47.397742, 8.545594), QGeoShape())));
    const QString firstTarget = _server.requests().constLast();
    // Six significant digits, not six decimals: 47.397742 keeps four decimals and 8.545594 keeps
    // five. The second point, 47.397701 and 8.545588, rounds to the same pair and so to the same
    // request target.
    QCOMPARE(_lastQuery().queryItemValue("latlng", QUrl::FullyDecoded), QStringLiteral("47.3977,8.54559"));
    QScopedPointer<QGeoCodeReply> second(_waitFor(_engine->reverseGeocode(QGeoCoordinate(47.397701, 8.545588), QGeoShape())));
    QCOMPARE(_server.requests().constLast(), firstTarget);
}

void GeocodingTest::structuredAddressText()
{
    QGeoAddress address;
    address.setCity(QStringLiteral("Zurich"));
    // Five parts are joined with ", " and empty ones are kept, so a city alone lands in third
    // place between bare separators. The request below must carry this same text.
    QCOMPARE(QGeoCodingManagerEngineVyr::addressText(address), QStringLiteral(", , Zurich, , "));
    _server.setFile(kPath, answer("[]"), "application/json");
    QScopedPointer<QGeoCodeReply> reply(_waitFor(_engine->geocode(address, QGeoShape())));
    QCOMPARE(_lastQuery().queryItemValue("address", QUrl::FullyDecoded), QStringLiteral(", , Zurich, , "));
}

// Uses a QCoreApplication, so the test needs no display, yet still has the event loop that network
// replies depend on.
QTEST_GUILESS_MAIN(GeocodingTest)
#include "tst_Geocoding.moc"
