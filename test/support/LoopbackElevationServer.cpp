/*
 * Answers elevation tile requests from a local HTTP server with heights computed by a replaceable
 * function. A request for a cell is parsed as it arrives, its answer is built and stored in the
 * server, and cellRequested is emitted. startMapEngine() points the shared map engine at this
 * server and needs start() to have succeeded, because host() contains the server's port. The
 * nested network manager turns https requests for this server into plain http.
 */
#include "LoopbackElevationServer.h"

#include "MapProviderSettings.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"
#include "VyrTileCacheWorker.h"

#include <QJsonArray>
#include <QTest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <cmath>

namespace {

// One arc-second in degrees, the distance between neighbouring grid points.
constexpr double kSpacing   = 1.0 / 3600.0;
constexpr int    kGridPoints = 37;   // 36 arc-seconds per 0.01 degree cell, both edges included
const QString    kCarpetPath = QStringLiteral("/elevation/v1/ele/carpet");

} // namespace

LoopbackElevationServer::LoopbackElevationServer(QObject* parent)
    : QObject(parent)
    , _network(this)
{
    // The default terrain rises one unit per arc-second of latitude: 47.25 gives 100 + 3600 * 0.25
    // = 1000. Each grid row is thus one higher than the row south of it, and longitude has no
    // effect.
    heightAt = [](double latitude, double /*longitude*/) { return 100.0 + 3600.0 * (latitude - std::floor(latitude)); };
    // Runs before the server writes its answer, so the response of this very request is set.
    connect(&_http, &LoopbackHttpServer::requestReceived, this, &LoopbackElevationServer::_requestReceived);
}

bool LoopbackElevationServer::start()
{
    return _http.start();
}

QString LoopbackElevationServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(_http.serverPort());
}

bool LoopbackElevationServer::startMapEngine(const QString& cacheFolder)
{
    VyrMapEngine*        engine = VyrMapEngine::instance();
    MapProviderSettings* hosts  = engine->urlFactory()->hostSettings();
    // The hosts are set before init() and the internet test, so the engine's traffic goes to this
    // server from the start.
    hosts->airmapApiHost()->setRawValue(host());
    // The internet check only needs a TCP connection that is accepted.
    hosts->internetCheckHost()->setRawValue(QStringLiteral("127.0.0.1"));
    hosts->internetCheckPort()->setRawValue(port());
    engine->init(cacheFolder);
    // The worker becomes valid some time after init(), so events are processed until then; a
    // time-out here or in the internet test below gives false.
    if (!QTest::qWaitFor([engine] { return engine->worker()->isValid(); }, 5000)) {
        return false;
    }
    engine->testInternet();
    return QTest::qWaitFor([engine] { return engine->isInternetActive(); }, 5000);
}

double LoopbackElevationServer::gridHeight(double latitude, double longitude) const
{
    // Carpet heights are whole numbers, with halves rounded away from zero: 100.5 becomes 101.
    // Tests that compare against this function get the same rounding as the served data.
    return static_cast<double>(std::lround(heightAt(latitude, longitude)));
}

void LoopbackElevationServer::_requestReceived(const QString& target)
{
    const QUrl        url(target);
    const QStringList points = QUrlQuery(url).queryItemValue(QStringLiteral("points")).split(QLatin1Char(','));
    // Other paths and malformed point lists leave the stored responses and the request list
    // untouched.
    if (url.path() != kCarpetPath || points.count() != 4) {
        return;
    }
    // The points start with the south-west corner. The other two values are not used, as the grid
    // has a fixed size.
    const double south = points[0].toDouble();
    const double west  = points[1].toDouble();
    // Keeps the text of the request, so no digits change through conversion to double and back.
    _cellRequests.append(QStringLiteral("%1,%2").arg(points[0], points[1]));

    const Answer answer = answerFor ? answerFor(south, west) : Answer::Carpet;
    LoopbackHttpServer::Response response;
    response.headers.append({ QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json") });

    int rows = kGridPoints;
    switch (answer) {
    case Answer::HttpError:
        response.status = 500;
        response.body   = QByteArrayLiteral("{\"status\":\"error\"}");
        _http.setResponse(kCarpetPath, response);
        emit cellRequested(south, west);
        return;
    case Answer::EmptyCarpet:
        rows = 0;
        break;
    case Answer::Carpet:
        break;
    case Answer::Slow:
        // Slow serves the same full carpet, but in two parts 300 ms apart.
        response.parts          = 2;
        response.partIntervalMs = 300;
        break;
    }

    QJsonArray carpet;
    // Start values beyond any real terrain height, so the first grid point replaces both.
    double     minHeight = 1e9;
    double     maxHeight = -1e9;
    for (int r = 0; r < rows; r++) {
        QJsonArray row;
        for (int c = 0; c < rows; c++) {
            // Rows run from south to north and columns from west to east. For a cell at 47.00 the
            // last row is 36 steps up, at 47.01.
            const double h = gridHeight(south + r * kSpacing, west + c * kSpacing);
            minHeight = qMin(minHeight, h);
            maxHeight = qMax(maxHeight, h);
            row.append(h);
        }
        carpet.append(row);
    }
    const QJsonObject bounds{ { "sw", QJsonArray{ south, west } },
                              { "ne", QJsonArray{ south + (rows - 1) * kSpacing, west + (rows - 1) * kSpacing } } };
    // An empty carpet has no heights, so zeros replace the start values. The average is the
    // midpoint of the extremes, not the mean of all points: 100 and 136 give 118.
    const QJsonObject stats{ { "min", rows ? minHeight : 0 }, { "max", rows ? maxHeight : 0 }, { "avg", rows ? (minHeight + maxHeight) / 2 : 0 } };
    const QJsonObject data{ { "bounds", bounds }, { "stats", stats }, { "carpet", carpet } };
    response.body = QJsonDocument(QJsonObject{ { "status", "success" }, { "data", data } }).toJson(QJsonDocument::Compact);
    // All cells share one path, so each request overwrites the answer of the one before.
    _http.setResponse(kCarpetPath, response);
    emit cellRequested(south, west);
}

QNetworkReply* LoopbackElevationServer::LoopbackNetworkManager::createRequest(Operation op, const QNetworkRequest& request,
                                                                              QIODevice* outgoingData)
{
    QNetworkRequest plain(request);
    QUrl            url = request.url();
    // The authority includes the port, so only requests to this very server are changed; others
    // pass through as they are. The server speaks plain HTTP, and an https request would fail in
    // the TLS handshake.
    if (url.scheme() == QLatin1String("https") && url.authority() == _server->host()) {
        url.setScheme(QStringLiteral("http"));
        plain.setUrl(url);
    }
    return QNetworkAccessManager::createRequest(op, plain, outgoingData);
}
