#pragma once

#include <QGeoCodeReply>
#include <QNetworkReply>
#include <QPointer>

/// One geocoding request to the geocoding web service: reads the service's JSON answer into
/// QGeoLocation results.
class QGeoCodeReplyVyr : public QGeoCodeReply
{
    Q_OBJECT

public:
    explicit QGeoCodeReplyVyr(QNetworkReply* reply, QObject* parent = nullptr);
    ~QGeoCodeReplyVyr() override;

    void abort() override;

private slots:
    void networkReplyFinished();
    void networkReplyError(QNetworkReply::NetworkError error);

private:
    void _releaseNetworkReply();

    QPointer<QNetworkReply> _networkReply;  ///< belongs to the engine's network manager
};
