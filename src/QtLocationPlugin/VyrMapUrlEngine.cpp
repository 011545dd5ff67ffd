/*
 * Builds a table of map providers keyed by map name and answers questions about a map by passing
 * them to its provider. The constructor settles which settings groups to use and then registers
 * the providers, because host settings go into their URL prefixes at that moment. Callers name a
 * map by its text or by a numeric id computed from that text; the tile cache database stores the
 * id, and id calls scan the table to find the map again. An unregistered map gives an empty or
 * default answer, not an error.
 */
#include "VyrMapUrlEngine.h"

#include "TerrainTile.h"

#include "AppSettings.h"
#include "BingMapProvider.h"
#include "ElevationMapProvider.h"
#include "Fact.h"
#include "GenericMapProvider.h"
#include "GoogleMapProvider.h"
#include "MapProviderSettings.h"
#include "MapboxMapProvider.h"
#include "SettingsManager.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"

#include <QRegularExpression>

VYR_LOGGING_CATEGORY(VyrMapUrlEngineLog, "VyrMapUrlEngineLog")

UrlFactory::UrlFactory(AppSettings* appSettings, MapProviderSettings* hostSettings)
    : QObject(nullptr)
    , _appSettings(appSettings)
    , _hostSettings(hostSettings)
    , _userAgent(QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:31.0) Gecko/20130401 Firefox/31.0"))
{
    SettingsManager* manager = nullptr;
    if (VyrApplication* app = VyrApplication::instance()) {
        if (app->toolbox()) {
            manager = app->toolbox()->settingsManager();
        }
    }
    // A group passed in wins over the manager's. One created here has the factory as its parent
    // and goes away with it, while a group from the manager or the caller is merely referenced.
    if (!_appSettings) {
        _appSettings = (manager && manager->appSettings()) ? manager->appSettings() : new AppSettings(this);
    }
    if (!_hostSettings) {
        _hostSettings = (manager && manager->mapProviderSettings()) ? manager->mapProviderSettings() : new MapProviderSettings(this);
    }
    // Must stay last: registration reads the hosts through _hostSettings, which is settled just
    // above.
    _registerProviders();
}

// Nothing is deleted by hand: the providers, and a settings group made in the constructor, are
// children of the factory and QObject deletes them with it.
UrlFactory::~UrlFactory()
{
}

void UrlFactory::_registerProviders()
{
    // Turns a host setting into a URL prefix. An unset host gives an empty prefix instead of a URL
    // without a host name. The prefixes are built once, here, so a host changed later does not
    // reach these strings.
    const auto site = [this](Fact* fact, const char* form) {
        const QString host = settingText(fact);
        return host.isEmpty() ? QString() : QString::fromLatin1(form).arg(host);
    };
    MapProviderSettings* hosts = _hostSettings.data();
    const QString statkart = site(hosts->statkartSiteHost(), "https://%1/");
    const QString eniro    = site(hosts->eniroSiteHost(), "https://%1/");
    const QString vworld   = settingText(hosts->vworldSiteHost());
    const QString airmap   = site(hosts->airmapApiHost(), "https://%1/");
    const QString gsi      = site(hosts->gsiTileHost(), "https://%1/xyz/");
    const QString linz     = site(hosts->linzTileHost(), "https://%1/v1/tiles/aerial");

    const auto add = [this](const char* name, MapProvider* provider) {
        _providers.insert(QString::fromLatin1(name), provider);
    };

    // The names below are more than labels. mapIdOf() turns them into the ids that the tile cache
    // writes into its type columns, so a changed spelling makes tiles and sets stored under the
    // old id resolve to an empty type.
    add("Google Street Map",    new GoogleStreetMapProvider(this));
    add("Google Satellite",     new GoogleSatelliteMapProvider(this));
    add("Google Terrain",       new GoogleTerrainMapProvider(this));
    add("Google Hybrid",        new GoogleHybridMapProvider(this));
    add("Google Labels",        new GoogleTerrainMapProvider(this));
    add("Bing Road",            new BingRoadMapProvider(this));
    add("Bing Satellite",       new BingSatelliteMapProvider(this));
    add("Bing Hybrid",          new BingHybridMapProvider(this));
    add("Statkart Topo",        new StatkartMapProvider(statkart, QStringLiteral("png"), 13652, VyrMapType::StreetMap, this));
    add("Eniro Topo",           new EniroMapProvider(eniro, QStringLiteral("png"), 13652, VyrMapType::StreetMap, this));
    add("Mapbox Streets",       new MapboxStreetMapProvider(QStringLiteral("streets-v10"), 5648, VyrMapType::StreetMap, this));
    add("Mapbox Light",         new MapboxLightMapProvider(QStringLiteral("light-v9"), 13652, VyrMapType::CustomMap, this));
    add("Mapbox Dark",          new MapboxDarkMapProvider(QStringLiteral("dark-v9"), 13652, VyrMapType::CustomMap, this));
    add("Mapbox Satellite",     new MapboxSatelliteMapProvider(QStringLiteral("satellite-v9"), 15739, VyrMapType::SatelliteMapDay, this));
    add("Mapbox Hybrid",        new MapboxHybridMapProvider(QStringLiteral("satellite-streets-v10"), 15739, VyrMapType::HybridMap, this));
    add("Mapbox StreetsBasic",  new MapboxStreetsBasicMapProvider(QStringLiteral("basic-v9"), 13652, VyrMapType::StreetMap, this));
    add("Mapbox Outdoors",      new MapboxOutdoorsMapProvider(QStringLiteral("outdoors-v10"), 13652, VyrMapType::CustomMap, this));
    add("Mapbox Bright",        new MapboxBrightMapProvider(QStringLiteral("bright-v9"), 13652, VyrMapType::CustomMap, this));
    add("Mapbox Custom",        new MapboxCustomMapProvider(QString::fromLatin1(MapboxMapProvider::customStyleId), 13652, VyrMapType::CustomMap, this));
    add("VWorld Street Map",    new VWorldStreetMapProvider(vworld, QStringLiteral("png"), 13652, VyrMapType::StreetMap, this));
    add("VWorld Satellite Map", new VWorldSatMapProvider(vworld, QStringLiteral("jpeg"), 13652, VyrMapType::SatelliteMapDay, this));
    add("Airmap Elevation",     new AirmapElevationProvider(airmap, QStringLiteral("bin"), 2786, VyrMapType::StreetMap, this));
    add("Japan-GSI Contour",    new JapanStdMapProvider(gsi + QStringLiteral("std"), QStringLiteral("png"), 13652, VyrMapType::StreetMap, this));
    add("Japan-GSI Seamless",   new JapanSeamlessMapProvider(gsi + QStringLiteral("seamlessphoto"), QStringLiteral("jpg"), 13652, VyrMapType::StreetMap, this));
    add("Japan-GSI Anaglyph",   new JapanAnaglyphMapProvider(gsi + QStringLiteral("anaglyphmap_color"), QStringLiteral("png"), 13652, VyrMapType::StreetMap, this));
    add("Japan-GSI Slope",      new JapanSlopeMapProvider(gsi + QStringLiteral("slopemap"), QStringLiteral("png"), 13652, VyrMapType::StreetMap, this));
    add("Japan-GSI Relief",     new JapanReliefMapProvider(gsi + QStringLiteral("relief"), QStringLiteral("png"), 13652, VyrMapType::StreetMap, this));
    add("LINZ Basemap",         new LINZBasemapMapProvider(linz, QStringLiteral("png"), 13652, VyrMapType::SatelliteMapDay, this));
    add("CustomURL Custom",     new CustomURLMapProvider(QString(), QString(), 13652, VyrMapType::CustomMap, this));
}

QString UrlFactory::settingText(Fact* fact)
{
    return fact ? fact->rawValue().toString() : QString();
}

int UrlFactory::mapIdOf(const QString& name)
{
    // Unsigned arithmetic wraps at 2^32 by definition, and the shift then clears the sign bit for
    // the int. For "ab": 97, then 31 * 97 + 98 = 3105, shifted to 1552. The shift drops the lowest
    // bit, so names whose hashes differ just there, such as "@" (64) and "A" (65), share the id
    // 32; a new map name needs an id that no registered name has.
    quint32 h = 0;
    for (const QChar c : name) {
        h = 31u * h + c.unicode();
    }
    return static_cast<int>(h >> 1);
}

QString UrlFactory::getTypeFromId(int id) const
{
    // There is no reverse table: the ids of the registered names are computed until one matches.
    // QHash has no defined order, which is why those ids have to differ.
    for (auto it = _providers.constBegin(); it != _providers.constEnd(); ++it) {
        if (mapIdOf(it.key()) == id) {
            return it.key();
        }
    }
    qCDebug(VyrMapUrlEngineLog) << "getTypeFromId : id not found" << id;
    return QString();
}

QStringList UrlFactory::providerNames() const
{
    // In the hash table's order, which is arbitrary; a caller that shows the names has to sort
    // them.
    return _providers.keys();
}

MapProvider* UrlFactory::providerByName(const QString& name) const
{
    return _providers.value(name, nullptr);
}

MapProvider* UrlFactory::providerById(int id) const
{
    for (auto it = _providers.constBegin(); it != _providers.constEnd(); ++it) {
        if (mapIdOf(it.key()) == id) {
            return it.value();
        }
    }
    return nullptr;
}

QNetworkRequest UrlFactory::getTileURL(int id, int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    return getTileURL(getTypeFromId(id), x, y, zoom, networkManager);
}

QNetworkRequest UrlFactory::getTileURL(const QString& name, int x, int y, int zoom, QNetworkAccessManager* networkManager)
{
    MapProvider* provider = providerByName(name);
    if (!provider) {
        qCDebug(VyrMapUrlEngineLog) << "getTileURL : map not registered :" << name;
        return QNetworkRequest(QUrl());
    }
    QNetworkRequest request = provider->getTileURL(x, y, zoom, networkManager);
    // The URL may hold an access token, so it is logged masked. Masking takes several replacements
    // and is done just when the debug line will be written.
    if (VyrMapUrlEngineLog().isDebugEnabled()) {
        qCDebug(VyrMapUrlEngineLog) << "getTileURL :" << name << x << y << zoom
                                    << maskTokens(request.url().toString());
    }
    return request;
}

QString UrlFactory::getImageFormat(int id, const QByteArray& image) const
{
    return getImageFormat(getTypeFromId(id), image);
}

QString UrlFactory::getImageFormat(const QString& name, const QByteArray& image) const
{
    MapProvider* provider = providerByName(name);
    if (!provider) {
        qCDebug(VyrMapUrlEngineLog) << "getImageFormat : Map not registered :" << name;
        return QString();
    }
    return provider->getImageFormat(image);
}

QString UrlFactory::storableTileFormat(const QString& name, const QByteArray& bytes) const
{
    MapProvider* provider = providerByName(name);
    if (!provider) {
        return QString();
    }
    // The two kinds of map are checked differently. Terrain data has no image signature, so it
    // must parse as a TerrainTile before the provider is asked for the format. For other maps the
    // bytes alone decide, so an error page sent in place of a tile gives an empty format.
    if (provider->isElevationSource()) {
        return TerrainTile(bytes).isValid() ? provider->getImageFormat(bytes) : QString();
    }
    return MapProvider::imageSignatureFormat(bytes);
}

quint32 UrlFactory::averageSizeForType(const QString& name) const
{
    MapProvider* provider = providerByName(name);
    if (!provider) {
        qCDebug(VyrMapUrlEngineLog).noquote() << "UrlFactory::averageSizeForType " << name << " Not registered";
        return defaultAverageTileSize;
    }
    return provider->averageTileSize();
}

int UrlFactory::longitudeToTileX(const QString& name, double longitude, int zoom) const
{
    MapProvider* provider = providerByName(name);
    // 0 is also a valid column, so the result does not reveal an unknown map; a caller that must
    // know checks providerByName() first. The same holds for the row below.
    return provider ? provider->longitudeToTileX(longitude, zoom) : 0;
}

int UrlFactory::latitudeToTileY(const QString& name, double latitude, int zoom) const
{
    MapProvider* provider = providerByName(name);
    return provider ? provider->latitudeToTileY(latitude, zoom) : 0;
}

VyrTileRange UrlFactory::tileRange(int zoom, double topleftLon, double topleftLat, double bottomRightLon,
                                   double bottomRightLat, const QString& name) const
{
    MapProvider* provider = providerByName(name);
    if (!provider) {
        return VyrTileRange();
    }
    return provider->tileRange(zoom, topleftLon, topleftLat, bottomRightLon, bottomRightLat);
}

bool UrlFactory::isElevationMap(int id) const
{
    MapProvider* provider = providerById(id);
    return provider && provider->isElevationSource();
}

QString UrlFactory::userAgent() const
{
    return _userAgent;
}

void UrlFactory::setUserAgent(const QString& userAgent)
{
    _userAgent = userAgent;
}

QString UrlFactory::maskTokens(const QString& text) const
{
    static const QString mask = QStringLiteral("***");
    QString masked = text;
    if (_appSettings) {
        const QList<Fact*> tokens = { _appSettings->mapboxToken(), _appSettings->vworldToken(), _appSettings->linzToken() };
        for (Fact* fact : tokens) {
            const QString value = settingText(fact);
            // Replacing an empty string would put the mask between all the characters of the text.
            if (value.isEmpty()) {
                continue;
            }
            masked.replace(value, mask);
            // Inside a URL a token can stand percent-encoded, which the plain search misses: "a+b"
            // appears as "a%2Bb". The encoded form is searched for when it differs.
            const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
            if (encoded != value) {
                masked.replace(encoded, mask);
            }
        }
    }
    // Catches tokens that are in no setting. The item's name is captured and put back, and the
    // value ends at the next &, #, blank or quote: "?key=abc&z=3" becomes "?key=***&z=3".
    static const QRegularExpression queryToken(
        QStringLiteral("([?&](?:access_token|api|key|token)=)[^&#\\s\"']*"), QRegularExpression::CaseInsensitiveOption);
    masked.replace(queryToken, QStringLiteral("\\1") + mask);
    return masked;
}
