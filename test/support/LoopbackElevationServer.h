#pragma once

#include "LoopbackHttpServer.h"

#include <QGeoCoordinate>
#include <QNetworkAccessManager>

#include <functional>

/// An elevation service on the loopback interface: it answers the height carpet request of one
/// 0.01 degree cell ("/elevation/v1/ele/carpet?points=south,west,north,east") with a carpet of
/// one-arc-second heights taken from heightAt. Single cells can be made to fail with an HTTP
/// error or to answer an empty carpet.
///
/// The elevation provider asks for https; networkAccessManager() is a network manager that sends
/// requests for this server's host and port over plain HTTP, so that the fetch reaches the
/// loopback server as is otherwise. Point the elevation host setting at host().
class LoopbackElevationServer : public QObject
{
    Q_OBJECT

public:
    /// Slow: the carpet in two parts 300 ms apart.
    enum class Answer { Carpet, HttpError, EmptyCarpet, Slow };

    using HeightFunction = std::function<double(double latitude, double longitude)>;
    using AnswerFunction = std::function<Answer(double south, double west)>;

    explicit LoopbackElevationServer(QObject* parent = nullptr);

    bool start();
    /// "127.0.0.1:<port>", the value for the elevation host setting.
    QString host() const;
    quint16 port() const { return _http.serverPort(); }
    QNetworkAccessManager* networkAccessManager() { return &_network; }

    /// Creates the map engine on a tile database in cacheFolder, with this server as its
    /// elevation host and its internet check, and waits until the engine counts the internet as
    /// up (elevation tiles are only fetched then). The caller deletes the engine
    /// (VyrMapEngine::deleteInstance()).
    bool startMapEngine(const QString& cacheFolder);

    /// Height in metres of the grid point at latitude, longitude (default 100 + 3600 * (lat - floor lat):
    /// one metre per arc-second northwards, so the tile's interpolation is exact everywhere).
    HeightFunction heightAt;
    /// How the cell with the given south-west corner is answered (default: a carpet).
    AnswerFunction answerFor;

    /// The carpet requests received so far, as "south,west".
    QStringList cellRequests() const { return _cellRequests; }
    void clearRequests() { _cellRequests.clear(); }

    /// The height the manager reads at a grid point (the carpet holds whole metres, rounded).
    double gridHeight(double latitude, double longitude) const;

signals:
    void cellRequested(double south, double west);

private:
    void _requestReceived(const QString& target);

    class LoopbackNetworkManager : public QNetworkAccessManager
    {
    public:
        explicit LoopbackNetworkManager(LoopbackElevationServer* server) : _server(server) {}
    protected:
        QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;
    private:
        LoopbackElevationServer* _server;
    };

    LoopbackHttpServer      _http;
    LoopbackNetworkManager  _network;
    QStringList             _cellRequests;
};
