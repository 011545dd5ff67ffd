// The plugin is linked into the program: its metadata and instance function are those of a
// static plugin (the program imports it with Q_IMPORT_PLUGIN).
#define QT_STATICPLUGIN
#include "QGeoServiceProviderPluginVyr.h"

#include "QGeoCodingManagerEngineVyr.h"
#include "QGeoTiledMappingManagerEngineVyr.h"

QGeoCodingManagerEngine* QGeoServiceProviderFactoryVyr::createGeocodingManagerEngine(
    const QVariantMap& parameters, QGeoServiceProvider::Error* error, QString* errorString) const
{
    return new QGeoCodingManagerEngineVyr(parameters, error, errorString);
}

QGeoMappingManagerEngine* QGeoServiceProviderFactoryVyr::createMappingManagerEngine(
    const QVariantMap& parameters, QGeoServiceProvider::Error* error, QString* errorString) const
{
    return new QGeoTiledMappingManagerEngineVyr(parameters, error, errorString);
}

QGeoRoutingManagerEngine* QGeoServiceProviderFactoryVyr::createRoutingManagerEngine(
    const QVariantMap& /*parameters*/, QGeoServiceProvider::Error* /*error*/, QString* /*errorString*/) const
{
    return nullptr;
}

QPlaceManagerEngine* QGeoServiceProviderFactoryVyr::createPlaceManagerEngine(
    const QVariantMap& /*parameters*/, QGeoServiceProvider::Error* /*error*/, QString* /*errorString*/) const
{
    return nullptr;
}

#include "moc_QGeoServiceProviderPluginVyr.cpp"
