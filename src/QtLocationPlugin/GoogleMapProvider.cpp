/*
 * Builds the tile URLs of four Google map layers and refreshes the version strings that go into
 * them. A layer's _buildTileUrl first gives the version request its chance to start, then copies
 * its version under the mutex and hands it to _googleUrl. The request is asynchronous, so tiles
 * built before the answer carry the versions set in the constructor. The version strings are
 * guarded by one non-recursive mutex, so a method that holds it must not call another one that
 * locks it.
 */
#include "GoogleMapProvider.h"

#include "MapProviderSettings.h"
#include "VyrMapUrlEngine.h"

#include <QLoggingCategory>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRegularExpression>

Q_DECLARE_LOGGING_CATEGORY(VyrMapUrlEngineLog)

namespace {

// The member pointer lets one null check of the factory and its settings serve the site, tile and
// maps hosts alike. Callers take an empty result to mean that there is no host to use.
QString _hostSetting(UrlFactory* factory, Fact* (MapProviderSettings::*accessor)())
{
    if (!factory || !factory->hostSettings()) {
        return QString();
    }
    return UrlFactory::settingText((factory->hostSettings()->*accessor)());
}

}

GoogleMapProvider::GoogleMapProvider(const QString& imageFormat, quint32 averageTileSize,
                                     VyrMapType::MapStyle mapStyle, QObject* parent)
    : MapProvider(QString(), imageFormat, averageTileSize, mapStyle, parent)
    , _streetVersion(QStringLiteral("m@354000000"))
    , _satelliteVersion(QStringLiteral("692"))
    , _terrainVersion(QStringLiteral("t@354,r@354000000"))
    , _hybridVersion(QStringLiteral("y"))
    , _sWord(QStringLiteral("Galileo"))
{
    // The factory is found through parent(), which is set once the QObject base is built. The base
    // therefore gets an empty referrer first, and the real one is filled in here.
    const QString site = _hostSetting(_factory(), &MapProviderSettings::googleSiteHost);
    _referrerUrl = site.isEmpty() ? QString() : QStringLiteral("https://%1/maps/preview").arg(site);
}

// The slots lock _versionMutex, which is destroyed before the QObject base would drop the
// connections by itself.
GoogleMapProvider::~GoogleMapProvider()
{
    if (_versionReply) {
        // The reply belongs to the network manager; only stop listening to it.
        disconnect(_versionReply, nullptr, this, nullptr);
    }
}

// Returns a copy made under the lock, because the finished version request may replace the string.
QString GoogleMapProvider::streetVersion() const
{
    QMutexLocker lock(&_versionMutex);
    return _streetVersion;
}

QString GoogleMapProvider::satelliteVersion() const
{
    QMutexLocker lock(&_versionMutex);
    return _satelliteVersion;
}

QString GoogleMapProvider::terrainVersion() const
{
    QMutexLocker lock(&_versionMutex);
    return _terrainVersion;
}

void GoogleMapProvider::_getSecGoogleWords(int x, int y, QString& sec1, QString& sec2)
{
    // Five-digit rows get an extra empty item between x and y: x = 5, y = 12345 gives
    // "&x=5&s=&y=12345" in the URL.
    sec1 = (y >= 10000 && y < 100000) ? QStringLiteral("&s=") : QString();
    // The length of the word depends on the tile: x = 5, y = 3 gives 18 % 8 = 2, hence "Ga". A
    // remainder of 7 gives the whole word, 0 an empty one.
    const int seclen = ((x * 3) + y) % 8;
    sec2 = QStringLiteral("Galileo").left(seclen);
}

QString GoogleMapProvider::_googleUrl(const QString& serverPrefix, const QString& request, const QString& layer,
                                      int x, int y, int zoom) const
{
    QString host = _hostSetting(_factory(), &MapProviderSettings::googleTileHost);
    if (host.isEmpty()) {
        return QString();
    }
    host.replace(QLatin1String("%1"), serverPrefix);
    // Spreads neighbouring tiles over the server numbers 0 to 3: x = 5, y = 3 gives 11 % 4 = 3.
    host.replace(QLatin1String("%2"), QString::number((x + 2 * y) % 4));
    QString sec1;
    QString sec2;
    _getSecGoogleWords(x, y, sec1, sec2);
    return QStringLiteral("http://%1/%2/%3&hl=%4&x=%5%6&y=%7&z=%8&s=%9")
        .arg(host, request, layer, _languageTag, QString::number(x), sec1, QString::number(y),
             QString::number(zoom), sec2);
}

void GoogleMapProvider::_tryCorrectGoogleVersions(QNetworkAccessManager* networkManager)
{
    QMutexLocker lock(&_versionMutex);
    if (_versionsFetched) {
        return;
    }
    // Set under the lock and ahead of the checks below, so concurrent callers start at most one
    // request and a missing host uses up the single attempt too.
    _versionsFetched = true;
    if (!networkManager) {
        return;
    }
    const QString host = _hostSetting(_factory(), &MapProviderSettings::googleMapsHost);
    if (host.isEmpty()) {
        return;
    }
    QNetworkRequest request;
    request.setUrl(QUrl(QStringLiteral("http://%1/maps/api/js?v=3.2&sensor=false").arg(host)));
    UrlFactory* factory = _factory();
    request.setRawHeader(QByteArrayLiteral("User-Agent"), (factory ? factory->userAgent() : QString()).toLatin1());

    // The manager comes from the caller, so its own proxy is put back as soon as the request has
    // been issued with the default one.
    const QNetworkProxy savedProxy = networkManager->proxy();
    QNetworkProxy defaultProxy;
    defaultProxy.setType(QNetworkProxy::DefaultProxy);
    networkManager->setProxy(defaultProxy);
    _versionReply = networkManager->get(request);
    networkManager->setProxy(savedProxy);

    connect(_versionReply, &QNetworkReply::finished, this, &GoogleMapProvider::_googleVersionCompleted);
    connect(_versionReply, &QObject::destroyed, this, &GoogleMapProvider::_replyDestroyed);
    connect(_versionReply, &QNetworkReply::errorOccurred, this, &GoogleMapProvider::_networkReplyError);
}

void GoogleMapProvider::_networkReplyError(QNetworkReply::NetworkError error)
{
    qWarning() << "Could not connect to google maps. Error:"
               << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    // errorOccurred is emitted before finished, so clearing the pointer here makes
    // _googleVersionCompleted stop at its null check. Deletion has to be deferred: an immediate
    // delete would emit destroyed and run _replyDestroyed, which waits for the mutex held here.
    QMutexLocker lock(&_versionMutex);
    if (_versionReply) {
        _versionReply->deleteLater();
        _versionReply = nullptr;
    }
}

// Covers a reply that goes away before it has finished, for example together with its manager, so
// that no dangling pointer is left for the destructor.
void GoogleMapProvider::_replyDestroyed()
{
    QMutexLocker lock(&_versionMutex);
    _versionReply = nullptr;
}

void GoogleMapProvider::_googleVersionCompleted()
{
    QMutexLocker lock(&_versionMutex);
    if (!_versionReply || _versionReply->error() != QNetworkReply::NoError) {
        qCDebug(VyrMapUrlEngineLog) << "Error collecting Google maps version info";
        return;
    }
    const QString html = QString::fromUtf8(_versionReply->readAll());

    static const QRegularExpression streetExpression(
        QStringLiteral("\"?https?://mt\\D?\\d..*/vt\\?lyrs=m@(\\d*)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression satelliteExpression(
        QStringLiteral("\"?https?://khm\\D?\\d.googleapis\\.com/kh\\?v=(\\d*)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression terrainExpression(
        QStringLiteral("\"?https?://mt\\D?\\d..*/vt\\?lyrs=t@(\\d*),r@(\\d*)"), QRegularExpression::CaseInsensitiveOption);

    // The three searches are independent: a pattern that is not found leaves its version at the
    // previous value.
    QRegularExpressionMatch match = streetExpression.match(html);
    if (match.hasMatch()) {
        _streetVersion = QStringLiteral("m@") + match.captured(1);
    }
    match = satelliteExpression.match(html);
    if (match.hasMatch()) {
        // Stored as bare digits, unlike the street version with its "m@", because the satellite
        // layer puts just "v=" in front.
        _satelliteVersion = match.captured(1);
    }
    match = terrainExpression.match(html);
    if (match.hasMatch()) {
        _terrainVersion = QStringLiteral("t@") + match.captured(1) + QStringLiteral(",r@") + match.captured(2);
    }
    _versionReply->deleteLater();
    _versionReply = nullptr;
}

QString GoogleStreetMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    _tryCorrectGoogleVersions(networkManager);
    return _googleUrl(QStringLiteral("mt"), QStringLiteral("vt"), QStringLiteral("lyrs=") + streetVersion(), x, y, zoom);
}

QString GoogleSatelliteMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    _tryCorrectGoogleVersions(networkManager);
    return _googleUrl(QStringLiteral("khm"), QStringLiteral("kh"), QStringLiteral("v=") + satelliteVersion(), x, y, zoom);
}

QString GoogleTerrainMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    _tryCorrectGoogleVersions(networkManager);
    return _googleUrl(QStringLiteral("mt"), QStringLiteral("vt"), QStringLiteral("v=") + terrainVersion(), x, y, zoom);
}

QString GoogleHybridMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    _tryCorrectGoogleVersions(networkManager);
    QString hybrid;
    {
        // The version reply does not touch this string. The inner scope frees the mutex before the
        // URL is built, and it must open after _tryCorrectGoogleVersions, which locks the same
        // mutex.
        QMutexLocker lock(&_versionMutex);
        hybrid = _hybridVersion;
    }
    return _googleUrl(QStringLiteral("mt"), QStringLiteral("vt"), QStringLiteral("lyrs=") + hybrid, x, y, zoom);
}
