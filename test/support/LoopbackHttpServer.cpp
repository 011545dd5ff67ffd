/*
 * Accepts connections, collects each request's bytes per socket until headers and body are
 * complete, then answers from a table of responses keyed by path. The setters only fill that
 * table, so they can be called before or after start(), and the last one for a path wins. Control
 * runs from _newConnection() to _readRequest(), _respond() and _sendPart(), all driven by the
 * event loop of the server's thread. A test that blocks this loop gets no answer.
 */
#include "LoopbackHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

// The phrase is cosmetic, since clients go by the number; a status not listed still gives a
// well-formed status line.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    default:  return "Status";
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(QObject* parent)
    : QTcpServer(parent)
{
    connect(this, &QTcpServer::newConnection, this, &LoopbackHttpServer::_newConnection);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    close();
}

bool LoopbackHttpServer::start()
{
    // Port 0 lets the system choose, so serverPort() and url() are meaningful only after this
    // succeeded.
    return listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackHttpServer::url(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme()).arg(serverPort()).arg(pathAndQuery));
}

QByteArray LoopbackHttpServer::Request::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return QByteArray();
}

void LoopbackHttpServer::setResponse(const QString& path, const Response& response)
{
    _responses.insert(path, response);
}

void LoopbackHttpServer::setFile(const QString& path, const QByteArray& body, const QByteArray& contentType)
{
    Response response;
    response.body = body;
    response.headers << qMakePair(QByteArray("Content-Type"), contentType);
    setResponse(path, response);
}

void LoopbackHttpServer::setStatus(const QString& path, int status, const QByteArray& body)
{
    Response response;
    response.status = status;
    response.body   = body;
    setResponse(path, response);
}

void LoopbackHttpServer::setRedirect(const QString& path, const QByteArray& location, int status)
{
    Response response;
    response.status = status;
    response.headers << qMakePair(QByteArray("Location"), location);
    setResponse(path, response);
}

void LoopbackHttpServer::setSlowFile(const QString& path, const QByteArray& body, int parts, int partIntervalMs)
{
    Response response;
    response.body           = body;
    // At least one part, because _sendPart() derives the part size from this count.
    response.parts          = qMax(1, parts);
    response.partIntervalMs = partIntervalMs;
    setResponse(path, response);
}

void LoopbackHttpServer::setSilent(const QString& path)
{
    Response response;
    response.silent = true;
    setResponse(path, response);
}

void LoopbackHttpServer::setDropped(const QString& path)
{
    Response response;
    response.drop = true;
    setResponse(path, response);
}

void LoopbackHttpServer::_newConnection()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied
    // here.
    while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { _readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() {
            // Drops a half-read request along with its socket. deleteLater() is needed because
            // this runs inside a signal of that socket.
            _pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::_readRequest(QTcpSocket* socket)
{
    // A request may arrive in several pieces; the bytes stay here between readyRead signals, and
    // parsing starts over from the first byte each time.
    QByteArray& buffer = _pending[socket];
    buffer += socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // Request line: METHOD SP target SP version
    const QList<QByteArray> parts = lines.value(0).trimmed().split(' ');
    request.method = parts.value(0);
    request.target = parts.size() >= 2 ? QString::fromLatin1(parts[1]) : QString();
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line  = lines[i].trimmed();
        const int        colon = line.indexOf(':');
        if (colon > 0) {
            request.headers << qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
    }
    // A missing Content-Length counts as an empty body; one that is not a number clears lengthOk
    // and is refused below.
    bool            lengthOk = true;
    const qlonglong length   = request.header("Content-Length").isEmpty() ? 0 : request.header("Content-Length").toLongLong(&lengthOk);
    if (!lengthOk || length < 0 || length > maxRequestBody) {
        // Stops reading first, so that body bytes still arriving are not parsed as a new request.
        // The buffer is cleared before the disconnect, whose handler removes it from _pending.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        buffer.clear();
        socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    // The 4 is the blank line's "\r\n\r\n". With headerEnd 50 and a length of 10, the request is
    // complete at 64 bytes.
    if (buffer.size() - (headerEnd + 4) < length) {
        return;  // the rest of the body is on its way
    }
    request.body = buffer.mid(headerEnd + 4, static_cast<int>(length));
    buffer.clear();
    // One request per connection: anything the client sends after it is ignored.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    const QString target = request.target;
    // Recorded before the signal, so a slot already finds the request in requests(). The response
    // is looked up after the signal, so a directly connected slot can still set it.
    _requests.append(target);
    _receivedRequests.append(request);
    emit requestReceived(target);
    _respond(socket, target);
}

void LoopbackHttpServer::_respond(QTcpSocket* socket, const QString& target)
{
    // The query plays no part in the lookup: "/a?x=1" and "/a" get the same response, while
    // requests() keeps the full target.
    const QString path = target.section(QLatin1Char('?'), 0, 0);
    Response      response;
    if (_responses.contains(path)) {
        response = _responses.value(path);
    } else {
        response.status = 404;
        response.body   = "not found";
    }
    if (response.silent) {
        // The socket stays open until the client gives up or the server is destroyed.
        return;
    }
    if (response.drop) {
        // abort() closes at once without sending anything, and the disconnected handler then
        // cleans up.
        socket->abort();
        return;
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    for (const auto& header : qAsConst(response.headers)) {
        head += header.first + ": " + header.second + "\r\n";
    }
    // The full body size is announced even when the body goes out in parts, so the client knows
    // that more is to come.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    _sendPart(socket, response.body, 0, response.parts, response.partIntervalMs);
}

void LoopbackHttpServer::_sendPart(QPointer<QTcpSocket> socket, QByteArray body, int part, int parts, int intervalMs)
{
    // The client may have left during the pause; the QPointer is null once the socket has been
    // deleted.
    if (!socket) {
        return;
    }
    // Rounded up so that the parts cover the whole body: 10 bytes in 3 parts give 4, 4 and 2. Past
    // the end, mid() yields nothing, so surplus parts are empty.
    const int partSize = (body.size() + parts - 1) / qMax(1, parts);
    socket->write(body.mid(part * partSize, partSize));
    if (part + 1 < parts) {
        // Pushes this part out now, so the pause falls between the parts on the wire.
        socket->flush();
        QTimer::singleShot(intervalMs, this, [this, socket, body, part, parts, intervalMs]() {
            _sendPart(socket, body, part + 1, parts, intervalMs);
        });
        return;
    }
    // Closes only after the bytes still queued have been written.
    socket->disconnectFromHost();
}
