#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

/// A small HTTP/1.1 server on the loopback interface for tests. Each path answers with a
/// scripted response: a status with a body, a redirect, or a body sent in several parts with
/// a pause between them (a slow server), or no answer at all (a stalled server). Unknown paths answer 404. Every connection is closed
/// after its response. A request body (sent with Content-Length) is read in full before the
/// answer; every request is kept with its method, headers and body (receivedRequests()).
/// LoopbackHttpsServer is the same server behind TLS.
///
///     LoopbackHttpServer server;
///     QVERIFY(server.start());
///     server.setFile("/data/file.json", "{}");
///     downloader.download(server.url("/data/file.json").toString());
class LoopbackHttpServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Response {
        int                                  status = 200;
        QByteArray                           body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int                                  parts          = 1;  ///< body split into this many writes
        int                                  partIntervalMs = 0;  ///< pause between the writes
        bool                                 silent         = false;  ///< read the request, never answer
        bool                                 drop           = false;  ///< read the request, close without an answer
    };

    struct Request {
        QByteArray                           method;
        QString                              target;  ///< path and query
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray                           body;
        /// The first header of that name (case-insensitive), empty when absent.
        QByteArray header(const QByteArray& name) const;
    };

    /// Largest request body read; a larger request is answered 413.
    static constexpr int maxRequestBody = 64 * 1024 * 1024;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    /// Listens on 127.0.0.1 on a free port.
    bool start();

    /// http://127.0.0.1:<port><pathAndQuery> (https: for LoopbackHttpsServer)
    QUrl url(const QString& pathAndQuery) const;

    void setResponse(const QString& path, const Response& response);
    void setFile(const QString& path, const QByteArray& body, const QByteArray& contentType = "application/octet-stream");
    void setStatus(const QString& path, int status, const QByteArray& body = QByteArray());
    /// @p location is sent as is (relative or absolute).
    void setRedirect(const QString& path, const QByteArray& location, int status = 302);
    void setSlowFile(const QString& path, const QByteArray& body, int parts, int partIntervalMs);
    /// The request is read and the connection held open without an answer (a stalled server).
    void setSilent(const QString& path);
    /// The request is read and the connection closed without an answer (a broken server).
    void setDropped(const QString& path);

    /// The request targets (path and query) received so far, in order.
    QStringList requests() const { return _requests; }
    /// The requests received so far, in full, in order.
    QList<Request> receivedRequests() const { return _receivedRequests; }

signals:
    void requestReceived(const QString& target);

protected:
    virtual QString scheme() const { return QStringLiteral("http"); }

private slots:
    void _newConnection();

private:
    void _readRequest(QTcpSocket* socket);
    void _respond(QTcpSocket* socket, const QString& target);
    void _sendPart(QPointer<QTcpSocket> socket, QByteArray body, int part, int parts, int intervalMs);

    QHash<QString, Response> _responses;
    QHash<QTcpSocket*, QByteArray> _pending;
    QStringList              _requests;
    QList<Request>           _receivedRequests;
};
