#pragma once

#include <QByteArray>
#include <QGeoCodeReply>
#include <QGeoCodingManagerEngine>
#include <QGeoServiceProvider>
#include <QUrlQuery>
#include <QVariantMap>

class QNetworkAccessManager;

/// Geocoding and reverse geocoding of the "Tarvelin" geo-service plugin: each Qt request becomes
/// one HTTP request to the geocoding web service, whose host is the map provider setting
/// "googleGeocodeHost" (it may carry a port).
class QGeoCodingManagerEngineVyr : public QGeoCodingManagerEngine
{
    Q_OBJECT

public:
    QGeoCodingManagerEngineVyr(const QVariantMap& parameters, QGeoServiceProvider::Error* error,
                               QString* errorString);
    ~QGeoCodingManagerEngineVyr() override;

    QGeoCodeReply* geocode(const QString& address, int limit, int offset, const QGeoShape& bounds) override;
    QGeoCodeReply* geocode(const QGeoAddress& address, const QGeoShape& bounds) override;
    QGeoCodeReply* reverseGeocode(const QGeoCoordinate& coordinate, const QGeoShape& bounds) override;

    /// "street, district, city, state, country"; empty parts keep their separators.
    static QString addressText(const QGeoAddress& address);

private slots:
    void replyFinished();
    void replyError(QGeoCodeReply::Error errorCode, const QString& errorString);

private:
    QGeoCodeReply* _request(const QUrlQuery& query);

    QNetworkAccessManager* _network = nullptr;
    QByteArray             _userAgentBytes;
};
