#pragma once

#include <QGeoServiceProviderFactory>
#include <QObject>

/// The geo-service plugin "vyr-maps" (provider "Tarvelin"), linked in statically: map views get
/// their tiles from the tile cache and the map providers through it, and geocoding from the
/// geocoding service.
class QGeoServiceProviderFactoryVyr : public QObject, public QGeoServiceProviderFactory
{
    Q_OBJECT
    Q_INTERFACES(QGeoServiceProviderFactory)
    Q_PLUGIN_METADATA(IID "org.qt-project.qt.geoservice.serviceproviderfactory/5.0" FILE "vyr_maps_plugin.json")

public:
    QGeoCodingManagerEngine*  createGeocodingManagerEngine(const QVariantMap& parameters, QGeoServiceProvider::Error* error,
                                                           QString* errorString) const override;
    QGeoMappingManagerEngine* createMappingManagerEngine(const QVariantMap& parameters, QGeoServiceProvider::Error* error,
                                                         QString* errorString) const override;
    QGeoRoutingManagerEngine* createRoutingManagerEngine(const QVariantMap& parameters, QGeoServiceProvider::Error* error,
                                                         QString* errorString) const override;
    QPlaceManagerEngine*      createPlaceManagerEngine(const QVariantMap& parameters, QGeoServiceProvider::Error* error,
                                                       QString* errorString) const override;
};
