/*
 * Turns tile numbers into network requests and map areas into countable tile ranges, for the
 * common provider base and for the tile services that need no version lookup. getTileURL calls the
 * subclass's _buildTileUrl; an empty text from there becomes a request without URL, which is how a
 * missing host or token shows up. Hosts and tokens are read through the parent factory on each
 * call, whereas referrers are fixed at construction. tileRange goes from area to tiles: it bounds
 * the corners, converts them with the virtual longitude and latitude methods and counts the
 * result.
 */
#include "MapProvider.h"

#include "AppSettings.h"
#include "BingMapProvider.h"
#include "ElevationMapProvider.h"
#include "GenericMapProvider.h"
#include "MapProviderSettings.h"
#include "MapboxMapProvider.h"
#include "VyrMapUrlEngine.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QUrl>

#include <cmath>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(VyrMapUrlEngineLog)

namespace {

constexpr double kPi = 3.141592653589793;
/// The northern and southern limit of the square web map.
constexpr double kMercatorMaxLatitude = 85.05112877980659;

/// Makes a download area countable: both latitudes within +-maxLatitude (north above south),
/// longitudes within one turn. A view that wraps (its east edge west of its west edge once both
/// are brought into -180..180, or wider than the world) takes the whole width, which is what it
/// shows. False when a corner is not a number.
bool boundArea(double& west, double& north, double& east, double& south, double maxLatitude)
{
    if (!std::isfinite(west) || !std::isfinite(north) || !std::isfinite(east) || !std::isfinite(south)) {
        return false;
    }
    // Clamping comes before the conversion to rows, because the web map formula has no finite
    // value at the poles.
    north = qBound(-maxLatitude, north, maxLatitude);
    south = qBound(-maxLatitude, south, maxLatitude);
    if (north < south) {
        std::swap(north, south);
    }
    const auto wrap = [](double longitude) {
        // Values already in range stay untouched, so an east edge of exactly 180 does not turn
        // into -180 and make the area look wrapped.
        if (longitude >= -180.0 && longitude <= 180.0) {
            return longitude;
        }
        // 190 gives fmod(370, 360) = 10 and so -170.
        double wrapped = std::fmod(longitude + 180.0, 360.0);
        // fmod keeps the sign of its first operand: -190 gives -10, which becomes 350 and then
        // 170.
        if (wrapped < 0) {
            wrapped += 360.0;
        }
        return wrapped - 180.0;
    };
    // The width has to be tested before wrapping, which loses it: -200..200 would otherwise become
    // 160..-160.
    if (east - west >= 360.0) {
        west = -180.0;
        east = 180.0;
    } else {
        west = wrap(west);
        east = wrap(east);
        // An area of 170..190 has become 170..-170 here. One range cannot hold two separate
        // strips, so it is widened to the full turn.
        if (east < west) {
            west = -180.0;
            east = 180.0;
        }
    }
    return true;
}

/// The tile range of an area whose edges are already tile numbers, each kept within 0..count-1,
/// with the number of tiles it holds.
VyrTileRange countedRange(int x0, int x1, int y0, int y1, qint64 columns, qint64 rows, quint64 averageTileSize)
{
    VyrTileRange range;
    // Longitude 180 converts to the column just past the last one, for example 8 at zoom 3, and is
    // pulled back to 7 here. The same bounds catch rounding at the edges of the map.
    range.tileX0 = int(qBound<qint64>(0, x0, columns - 1));
    range.tileX1 = int(qBound<qint64>(0, x1, columns - 1));
    range.tileY0 = int(qBound<qint64>(0, y0, rows - 1));
    range.tileY1 = int(qBound<qint64>(0, y1, rows - 1));
    if (range.tileX1 < range.tileX0) {
        std::swap(range.tileX0, range.tileX1);
    }
    if (range.tileY1 < range.tileY0) {
        std::swap(range.tileY0, range.tileY1);
    }
    // Both ends are inclusive, hence the + 1: columns 2..4 and rows 1..2 make 3 * 2 = 6 tiles. The
    // 64-bit casts keep the product from overflowing int at high zoom levels.
    range.tileCount = quint64(qint64(range.tileY1) - range.tileY0 + 1) * quint64(qint64(range.tileX1) - range.tileX0 + 1);
    range.tileSize  = averageTileSize * range.tileCount;
    return range;
}

/// No tiles: the loops over the range run no time.
VyrTileRange emptyRange()
{
    // The start values stay 0, so an end of -1 makes a loop from first to last tile stop at once;
    // count and size stay 0 as well.
    VyrTileRange range;
    range.tileX1 = -1;
    range.tileY1 = -1;
    return range;
}

// Missing factory, missing settings and an empty setting look the same to the caller: an empty
// text.
QString _setting(UrlFactory* factory, Fact* (AppSettings::*accessor)())
{
    if (!factory || !factory->appSettings()) {
        return QString();
    }
    return UrlFactory::settingText((factory->appSettings()->*accessor)());
}

QString _host(UrlFactory* factory, Fact* (MapProviderSettings::*accessor)())
{
    if (!factory || !factory->hostSettings()) {
        return QString();
    }
    return UrlFactory::settingText((factory->hostSettings()->*accessor)());
}

/// A value from the settings placed into a URL path or query: characters that would end the
/// path segment or the query item are escaped.
QString _urlPart(const QString& value)
{
    // "a/b" becomes "a%2Fb". The encoded bytes are pure ASCII, so the Latin-1 conversion loses
    // nothing. Insert the result with the multi-argument arg(), because chained arg() calls could
    // take the "%2" for a marker.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}

MapProvider::MapProvider(const QString& referrer, const QString& imageFormat, quint32 averageTileSize,
                         VyrMapType::MapStyle mapStyle, QObject* parent)
    : QObject(parent)
    , _referrerUrl(referrer)
    , _defaultImageFormat(imageFormat)
    , _averageTileSize(averageTileSize)
    , _mapStyle(mapStyle)
{
    // Without a system language the tag stays empty, and the URLs are built with an empty language
    // item.
    const QStringList languages = QLocale::system().uiLanguages();
    if (!languages.isEmpty()) {
        _languageTag = languages.first();
    }
}

UrlFactory* MapProvider::_factory() const
{
    // Gives null when there is no parent or the parent is of another type. It works in the
    // constructor bodies of subclasses, since the QObject base already knows its parent there.
    return qobject_cast<UrlFactory*>(parent());
}

QNetworkRequest MapProvider::getTileURL(int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    const QString url = _buildTileUrl(x, y, zoom, networkManager);
    // Callers recognise a tile that cannot be served by the request's empty URL; no headers are
    // set in that case.
    if (url.isEmpty()) {
        return QNetworkRequest();
    }
    QNetworkRequest request;
    request.setUrl(QUrl(url));
    request.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("*/*"));
    request.setRawHeader(QByteArrayLiteral("Referrer"), _referrerUrl.toUtf8());
    // Empty: the header is cleared and the network layer's own user agent goes out.
    request.setRawHeader(QByteArrayLiteral("User-Agent"), _userAgentBytes);
    return request;
}

int MapProvider::longitudeToTileX(double longitude, int zoom) const
{
    // The share of the full turn times the 2^zoom columns: longitude 0 at zoom 3 gives 8 * 0.5 =
    // 4. floor rounds down for negative values too, where a plain cast would round towards zero.
    return static_cast<int>(std::floor(std::pow(2.0, zoom) * ((longitude + 180.0) / 360.0)));
}

int MapProvider::latitudeToTileY(double latitude, int zoom) const
{
    // Web Mercator rows, counted from the north: latitude 0 gives log(1) = 0 and so the middle,
    // row 4 at zoom 3. The latitude must stay short of the poles, which tileRange ensures by
    // clamping.
    const double phi = latitude * kPi / 180.0;
    return static_cast<int>(std::floor(std::pow(2.0, zoom) * (0.5 * (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / kPi))));
}

VyrTileRange MapProvider::tileRange(int zoom, double topleftLon, double topleftLat,
                                    double bottomRightLon, double bottomRightLat) const
{
    if (!boundArea(topleftLon, topleftLat, bottomRightLon, bottomRightLat, kMercatorMaxLatitude)) {
        return emptyRange();
    }
    // Bounding the zoom keeps the shift defined and the last tile number within int.
    const qint64 tilesPerSide = qint64(1) << qBound(0, zoom, 30);
    // The top left corner supplies the first column and the first row because rows grow southwards
    // here. The conversions are virtual, so a subclass with its own grid is counted by its own
    // numbering, but it has to supply its own tile counts.
    return countedRange(longitudeToTileX(topleftLon, zoom), longitudeToTileX(bottomRightLon, zoom),
                        latitudeToTileY(topleftLat, zoom), latitudeToTileY(bottomRightLat, zoom),
                        tilesPerSide, tilesPerSide, static_cast<quint64>(_averageTileSize));
}

QString MapProvider::getImageFormat(const QByteArray& image) const
{
    // Data this short yields an empty format rather than the default, so it can be told apart from
    // longer data whose signature is unknown.
    if (image.size() <= 2) {
        return QString();
    }
    const QString format = imageSignatureFormat(image);
    return format.isEmpty() ? _defaultImageFormat : format;
}

QString MapProvider::imageSignatureFormat(const QByteArray& image)
{
    static const QByteArray pngSignature = QByteArray::fromHex("89504e470d0a1a0a");
    static const QByteArray jpegSignature = QByteArray::fromHex("ffd8ff");
    if (image.size() <= 2) {
        return QString();
    }
    if (image.startsWith(pngSignature)) {
        return QStringLiteral("png");
    }
    if (image.startsWith(jpegSignature)) {
        return QStringLiteral("jpg");
    }
    // Four bytes are enough to cover both GIF87a and GIF89a.
    if (image.startsWith("GIF8")) {
        return QStringLiteral("gif");
    }
    return QString();
}

// Interleaves the bits of column and row, highest bit first, into one digit per zoom level: the
// column bit adds 1, the row bit adds 2. For x = 6 (110), y = 1 (001) and zoom 3 the digits are 1,
// 1 and 2, so the key is "112". Zoom 0 gives an empty key.
QString MapProvider::quadKey(int x, int y, int zoom)
{
    QString key;
    key.reserve(zoom > 0 ? zoom : 0);
    for (int i = zoom; i > 0; --i) {
        const int mask = 1 << (i - 1);
        char digit = '0';
        if (x & mask) {
            digit += 1;
        }
        if (y & mask) {
            digit += 2;
        }
        key.append(QLatin1Char(digit));
    }
    return key;
}

// Bing

BingMapProvider::BingMapProvider(const QString& imageFormat, quint32 averageTileSize,
                                 VyrMapType::MapStyle mapStyle, QObject* parent)
    : MapProvider(QString(), imageFormat, averageTileSize, mapStyle, parent)
    , _bingVersion(QStringLiteral("563"))
{
    // The site host can be read only now, when the base has its parent; the base was therefore
    // given an empty referrer.
    const QString site = _host(_factory(), &MapProviderSettings::bingSiteHost);
    _referrerUrl = site.isEmpty() ? QString() : QStringLiteral("https://%1/maps/").arg(site);
}

// Takes factory, version and language as arguments, so that the VWorld providers can use it for
// tiles outside their own area.
QString BingMapProvider::bingUrl(UrlFactory* factory, const QString& kind, const QString& extension,
                                 const QString& version, const QString& language, int x, int y, int zoom)
{
    QString host = _host(factory, &MapProviderSettings::bingTileHost);
    if (host.isEmpty()) {
        return QString();
    }
    // Picks one of four servers from the tile: x = 6, y = 1 gives 8 % 4 = 0. The same tile keeps
    // the same server, so its URL stays stable.
    host.replace(QLatin1String("%1"), QString::number((x + 2 * y) % 4));
    // The URL has no zoom item of its own, because the length of the quad key already tells the
    // level. The kind letter stands directly before the key, as in "r112".
    return QStringLiteral("http://%1/tiles/%2%3.%4?g=%5&mkt=%6")
        .arg(host, kind, quadKey(x, y, zoom), extension, version, language);
}

QString BingRoadMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager*)
{
    return bingUrl(_factory(), QStringLiteral("r"), QStringLiteral("png"), _bingVersion, _languageTag, x, y, zoom);
}

QString BingSatelliteMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager*)
{
    return bingUrl(_factory(), QStringLiteral("a"), QStringLiteral("jpeg"), _bingVersion, _languageTag, x, y, zoom);
}

QString BingHybridMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager*)
{
    return bingUrl(_factory(), QStringLiteral("h"), QStringLiteral("jpeg"), _bingVersion, _languageTag, x, y, zoom);
}

// GSI (Japan)

namespace {

// Common to the five Japan providers, which differ just in layer name and file extension. The path
// order is zoom, column, row.
QString _gsiUrl(UrlFactory* factory, const char* layer, const char* extension, int x, int y, int zoom)
{
    const QString host = _host(factory, &MapProviderSettings::gsiTileHost);
    if (host.isEmpty()) {
        return QString();
    }
    return QStringLiteral("https://%1/xyz/%2/%3/%4/%5.%6")
        .arg(host, QLatin1String(layer), QString::number(zoom), QString::number(x), QString::number(y), QLatin1String(extension));
}

}

QString JapanStdMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager*)
{
    return _gsiUrl(_factory(), "std", "png", x, y, zoom);
}

QString JapanSeamlessMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager*)
{
    return _gsiUrl(_factory(), "seamlessphoto", "jpg", x, y, zoom);
}

QString JapanAnaglyphMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager*)
{
    return _gsiUrl(_factory(), "anaglyphmap_color", "png", x, y, zoom);
}

QString JapanSlopeMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager*)
{
    return _gsiUrl(_factory(), "slopemap", "png", x, y, zoom);
}

QString JapanReliefMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager*)
{
    return _gsiUrl(_factory(), "relief", "png", x, y, zoom);
}

// LINZ, Statkart, Eniro

QString LINZBasemapMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager*)
{
    const QString host = _host(_factory(), &MapProviderSettings::linzTileHost);
    if (host.isEmpty()) {
        return QString();
    }
    // The token is escaped since it ends up in the query. If it is not set, the URL is still built
    // with an empty value, unlike the Mapbox providers, which then serve nothing.
    return QStringLiteral("https://%1/v1/tiles/aerial/EPSG:3857/%2/%3/%4.png?api=%5")
        .arg(host, QString::number(zoom), QString::number(x), QString::number(y),
             _urlPart(_setting(_factory(), &AppSettings::linzToken)));
}

QString StatkartMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager*)
{
    const QString host = _host(_factory(), &MapProviderSettings::statkartTileHost);
    if (host.isEmpty()) {
        return QString();
    }
    return QStringLiteral("http://%1/gatekeeper/gk/gk.open_gmaps?layers=topo4&zoom=%2&x=%3&y=%4")
        .arg(host, QString::number(zoom), QString::number(x), QString::number(y));
}

QString EniroMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager*)
{
    const QString host = _host(_factory(), &MapProviderSettings::eniroTileHost);
    if (host.isEmpty()) {
        return QString();
    }
    // This service counts rows from the south, so the row is mirrored: at zoom 3, y = 0 becomes 7
    // and y = 7 becomes 0. The shift needs a zoom that is not negative.
    const qint64 row = (qint64(1) << zoom) - 1 - y;
    return QStringLiteral("http://%1/geowebcache/service/tms1.0.0/map/%2/%3/%4.png")
        .arg(host, QString::number(zoom), QString::number(x), QString::number(row));
}

// Custom URL

QString CustomURLMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager*)
{
    QString url = _setting(_factory(), &AppSettings::customURL);
    if (url.isEmpty()) {
        return QString();
    }
    // Each placeholder is replaced wherever it occurs, and one that the user left out is simply
    // not filled. The zoom can be written as {zoom} or {z}.
    url.replace(QLatin1String("{x}"), QString::number(x));
    url.replace(QLatin1String("{y}"), QString::number(y));
    url.replace(QLatin1String("{zoom}"), QString::number(zoom));
    url.replace(QLatin1String("{z}"), QString::number(zoom));
    // Only web addresses: a file, data or other scheme would read from somewhere else.
    const QString scheme = QUrl(url).scheme().toLower();
    // Tested after the placeholders are filled in, on the very text that is returned. An address
    // without a scheme is refused as well.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        qCDebug(VyrMapUrlEngineLog) << "Custom map URL refused: only http and https addresses are used";
        return QString();
    }
    return url;
}

// VWorld

namespace {

QString _vworldUrl(UrlFactory* factory, const char* layer, const char* extension, int x, int y, int zoom)
{
    const QString host = _host(factory, &MapProviderSettings::vworldApiHost);
    if (host.isEmpty()) {
        return QString();
    }
    // Here the row comes before the column, the reverse of the Japan layers. The token is a path
    // segment, so a slash in it would shift the parts behind it if it were not escaped.
    return QStringLiteral("http://%1/req/wmts/1.0.0/%2/%3/%4/%5/%6.%7")
        .arg(host, _urlPart(_setting(factory, &AppSettings::vworldToken)), QLatin1String(layer),
             QString::number(zoom), QString::number(y), QString::number(x), QLatin1String(extension));
}

/// 0: VWorld tile; 1: outside Korea (use Bing); 2: no tile at all.
int _vworldCoverage(int x, int y, int zoom)
{
    // Tested first, so from zoom 20 on there is no tile either inside or outside Korea, and no
    // Bing tile in its place.
    if (zoom >= 20) {
        return 2;
    }
    if (zoom <= 5) {
        return 1;
    }
    // The zoom is 6..19 here. The box is given for zoom 6 and doubled per level, with f widening
    // its far edges: zoom 6 covers columns 53..54 and rows 22..25, zoom 7 covers columns 106..111
    // and rows 44..53.
    const double e = std::pow(2.0, zoom - 6);
    const int f = 2 * zoom - 13;
    const int minX = static_cast<int>(53 * e);
    const int maxX = static_cast<int>(55 * e + f);
    const int minY = static_cast<int>(22 * e);
    const int maxY = static_cast<int>(26 * e + f);
    if (x < minX || x > maxX || y < minY || y > maxY) {
        return 1;
    }
    return 0;
}

}

QString VWorldStreetMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager*)
{
    // Outside the box a Bing road tile fills in, so the map goes on beyond Korea; the same tile
    // numbers fit both services.
    switch (_vworldCoverage(x, y, zoom)) {
    case 0:
        return _vworldUrl(_factory(), "Base", "png", x, y, zoom);
    case 1:
        return BingMapProvider::bingUrl(_factory(), QStringLiteral("r"), QStringLiteral("png"), _bingVersion, _languageTag, x, y, zoom);
    default:
        return QString();
    }
}

QString VWorldSatMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager*)
{
    // The same choice as for the street map, with the Bing aerial kind "a" as the substitute.
    switch (_vworldCoverage(x, y, zoom)) {
    case 0:
        return _vworldUrl(_factory(), "Satellite", "jpeg", x, y, zoom);
    case 1:
        return BingMapProvider::bingUrl(_factory(), QStringLiteral("a"), QStringLiteral("jpeg"), _bingVersion, _languageTag, x, y, zoom);
    default:
        return QString();
    }
}

// Mapbox

MapboxMapProvider::MapboxMapProvider(const QString& styleId, quint32 averageTileSize,
                                     VyrMapType::MapStyle mapStyle, QObject* parent)
    : MapProvider(QString(), QStringLiteral("jpg"), averageTileSize, mapStyle, parent)
    , _styleId(styleId)
{
    const QString site = _host(_factory(), &MapProviderSettings::mapboxSiteHost);
    _referrerUrl = site.isEmpty() ? QString() : QStringLiteral("https://%1/").arg(site);
}

QString MapboxMapProvider::_buildTileUrl(int x, int y, int zoom, QNetworkAccessManager*)
{
    // Without a token nothing is built, so the tile request ends up without a URL.
    const QString token = _setting(_factory(), &AppSettings::mapboxToken);
    if (token.isEmpty()) {
        return QString();
    }
    const QString host = _host(_factory(), &MapProviderSettings::mapboxApiHost);
    if (host.isEmpty()) {
        return QString();
    }
    // The custom style takes account and style name from the settings, and both are escaped as
    // user input. The other styles live under the "mapbox" account and insert the id given at
    // construction as it is.
    if (_styleId == QLatin1String(customStyleId)) {
        return QStringLiteral("https://%1/styles/v1/%2/%3/tiles/256/%4/%5/%6?access_token=%7")
            .arg(host, _urlPart(_setting(_factory(), &AppSettings::mapboxAccount)),
                 _urlPart(_setting(_factory(), &AppSettings::mapboxStyle)), QString::number(zoom),
                 QString::number(x), QString::number(y), _urlPart(token));
    }
    return QStringLiteral("https://%1/styles/v1/mapbox/%2/tiles/%3/%4/%5?access_token=%6")
        .arg(host, _styleId, QString::number(zoom), QString::number(x), QString::number(y), _urlPart(token));
}

// AirMap elevation

int AirmapElevationProvider::longitudeToTileX(double longitude, int) const
{
    // The zoom is ignored: elevation tiles form one fixed grid in degrees, with column 0 starting
    // at longitude -180.
    return static_cast<int>(std::floor((longitude + 180.0) / tileSizeDegrees));
}

int AirmapElevationProvider::latitudeToTileY(double latitude, int) const
{
    // Row 0 starts at latitude -90 and rows grow northwards, opposite to the web map.
    return static_cast<int>(std::floor((latitude + 90.0) / tileSizeDegrees));
}

VyrTileRange AirmapElevationProvider::tileRange(int zoom, double topleftLon, double topleftLat,
                                                double bottomRightLon, double bottomRightLat) const
{
    // The degree grid reaches the poles, so the limit is 90 and not the Mercator latitude.
    if (!boundArea(topleftLon, topleftLat, bottomRightLon, bottomRightLat, 90.0)) {
        return emptyRange();
    }
    // Rounded, because dividing by a decimal fraction can end just below the whole number, and
    // truncation would then lose a column.
    const qint64 columns = qRound64(360.0 / tileSizeDegrees);
    const qint64 rows    = qRound64(180.0 / tileSizeDegrees);
    // Rows grow northwards.
    return countedRange(longitudeToTileX(topleftLon, zoom), longitudeToTileX(bottomRightLon, zoom),
                        latitudeToTileY(bottomRightLat, zoom), latitudeToTileY(topleftLat, zoom),
                        columns, rows, static_cast<quint64>(_averageTileSize));
}

QString AirmapElevationProvider::_buildTileUrl(int x, int y, int, QNetworkAccessManager*)
{
    const QString host = _host(_factory(), &MapProviderSettings::airmapApiHost);
    if (host.isEmpty()) {
        return QString();
    }
    // The inverse of the two conversions above: tile 0, 0 has its south-west corner at -90, -180.
    // The query lists south, west, north, east, so latitude comes first in both corners.
    const double south = y * tileSizeDegrees - 90.0;
    const double west  = x * tileSizeDegrees - 180.0;
    const double north = (y + 1) * tileSizeDegrees - 90.0;
    const double east  = (x + 1) * tileSizeDegrees - 180.0;
    return QStringLiteral("https://%1/elevation/v1/ele/carpet?points=%2,%3,%4,%5")
        .arg(host, QString::number(south, 'g', 6), QString::number(west, 'g', 6),
             QString::number(north, 'g', 6), QString::number(east, 'g', 6));
}
