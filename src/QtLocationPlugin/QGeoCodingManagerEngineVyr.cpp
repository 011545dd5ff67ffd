/*
 * Turns geocoding calls from Qt into GET requests to a configurable web service and relays the
 * outcome. The geocode() and reverseGeocode() methods only build the query; _request() composes
 * the URL, starts the request and wraps the network reply in a QGeoCodeReplyVyr. That object
 * parses the answer later, and its signals come back through replyFinished() and replyError(),
 * which pass them on as the engine's own signals with the reply attached.
 */
#include "QGeoCodingManagerEngineVyr.h"

#include "MapProviderSettings.h"
#include "QGeoCodeReplyVyr.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"

#include <QGeoAddress>
#include <QGeoCoordinate>
#include <QGeoRectangle>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

namespace {

/// The geocoding service's host; it may carry a port ("127.0.0.1:8080").
QString geocodingHost()
{
    MapProviderSettings* hosts = VyrMapEngine::instance()->urlFactory()->hostSettings();
    return hosts ? UrlFactory::settingText(hosts->googleGeocodeHost()) : QString();
}

// Six significant digits, not six decimals: 47.376912 becomes "47.3769" and -122.419416 becomes
// "-122.419".
QString number6(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

// Both error and errorString are written without a test, so neither may be null.
QGeoCodingManagerEngineVyr::QGeoCodingManagerEngineVyr(const QVariantMap& parameters, QGeoServiceProvider::Error* error,
                                                       QString* errorString)
    : QGeoCodingManagerEngine(parameters)
    , _network(new QNetworkAccessManager(this))
{
    if (parameters.contains(QStringLiteral("useragent"))) {
        _userAgentBytes = parameters.value(QStringLiteral("useragent")).toString().toLatin1();
    } else {
        _userAgentBytes = "Qt Location based application";
    }
    *error = QGeoServiceProvider::NoError;
    errorString->clear();
}

QGeoCodingManagerEngineVyr::~QGeoCodingManagerEngineVyr() = default;

// An address with only street "Main 1", city "Bern" and country "CH" gives "Main 1, , Bern, , CH".
QString QGeoCodingManagerEngineVyr::addressText(const QGeoAddress& address)
{
    return QStringList{address.street(), address.district(), address.city(), address.state(), address.country()}
        .join(QStringLiteral(", "));
}

QGeoCodeReply* QGeoCodingManagerEngineVyr::geocode(const QGeoAddress& address, const QGeoShape& bounds)
{
    return geocode(addressText(address), -1, -1, bounds);
}

QGeoCodeReply* QGeoCodingManagerEngineVyr::geocode(const QString& address, int /*limit*/, int /*offset*/,
                                                   const QGeoShape& bounds)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sensor"), QStringLiteral("false"));
    // Keeps only the language part of the locale name: "de_CH" gives "de".
    query.addQueryItem(QStringLiteral("language"), locale().name().left(2));
    query.addQueryItem(QStringLiteral("address"), address);
    if (bounds.type() == QGeoShape::RectangleType) {
        const QGeoRectangle box(bounds);
        query.addQueryItem(QStringLiteral("bounds"), QStringList{number6(box.topLeft().longitude()),
                                                                 number6(box.topLeft().latitude()),
                                                                 number6(box.bottomRight().longitude()),
                                                                 number6(box.bottomRight().latitude())}
                                                         .join(QLatin1Char(',')));
    }
    return _request(query);
}

QGeoCodeReply* QGeoCodingManagerEngineVyr::reverseGeocode(const QGeoCoordinate& coordinate, const QGeoShape& /*bounds*/)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("sensor"), QStringLiteral("false"));
    query.addQueryItem(QStringLiteral("language"), locale().name().left(2));
    query.addQueryItem(QStringLiteral("latlng"), number6(coordinate.latitude()) + QLatin1Char(',') + number6(coordinate.longitude()));
    return _request(query);
}

QGeoCodeReply* QGeoCodingManagerEngineVyr::_request(const QUrlQuery& query)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    const QString host = geocodingHost();
    // The host may carry a port ("127.0.0.1:8080").
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && !host.contains(QLatin1Char(']'), Qt::CaseSensitive)) {
        url.setHost(host.left(colon));
        url.setPort(host.mid(colon + 1).toInt());
    } else {
        url.setHost(host);
    }
    url.setPath(QStringLiteral("/maps/api/geocode/json"));
    url.setQuery(query);

    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", _userAgentBytes);
    QNetworkReply* networkReply = _network->get(request);

    // Has no parent, so the receiver of the reply has to free it, while the network reply inside
    // belongs to _network and goes with this engine at the latest.
    auto* reply = new QGeoCodeReplyVyr(networkReply);
    connect(reply, &QGeoCodeReply::finished, this, &QGeoCodingManagerEngineVyr::replyFinished);
    connect(reply, qOverload<QGeoCodeReply::Error, const QString&>(&QGeoCodeReply::error), this,
            &QGeoCodingManagerEngineVyr::replyError);
    return reply;
}

// sender() tells which of the replies under way has finished, so this works only as the receiver
// of a signal. Failed replies arrive here as well, after replyError(), because setError() also
// finishes the reply.
void QGeoCodingManagerEngineVyr::replyFinished()
{
    if (auto* reply = qobject_cast<QGeoCodeReply*>(sender())) {
        emit finished(reply);
    }
}

void QGeoCodingManagerEngineVyr::replyError(QGeoCodeReply::Error errorCode, const QString& errorString)
{
    if (auto* reply = qobject_cast<QGeoCodeReply*>(sender())) {
        emit error(reply, errorCode, errorString);
    }
}
