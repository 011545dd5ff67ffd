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
/// after its response.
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
    };

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    /// Listens on 127.0.0.1 on a free port.
    bool start();

    /// http://127.0.0.1:<port><pathAndQuery>
    QUrl url(const QString& pathAndQuery) const;

    void setResponse(const QString& path, const Response& response);
    void setFile(const QString& path, const QByteArray& body, const QByteArray& contentType = "application/octet-stream");
    void setStatus(const QString& path, int status, const QByteArray& body = QByteArray());
    /// @p location is sent as is (relative or absolute).
    void setRedirect(const QString& path, const QByteArray& location, int status = 302);
    void setSlowFile(const QString& path, const QByteArray& body, int parts, int partIntervalMs);
    /// The request is read and the connection held open without an answer (a stalled server).
    void setSilent(const QString& path);

    /// The request targets (path and query) received so far, in order.
    QStringList requests() const { return _requests; }

signals:
    void requestReceived(const QString& target);

private slots:
    void _newConnection();

private:
    void _readRequest(QTcpSocket* socket);
    void _respond(QTcpSocket* socket, const QString& target);
    void _sendPart(QPointer<QTcpSocket> socket, QByteArray body, int part, int parts, int intervalMs);

    QHash<QString, Response> _responses;
    QHash<QTcpSocket*, QByteArray> _pending;
    QStringList              _requests;
};
