#include "TCPLink.h"

#include <QTcpSocket>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#endif

#include "UDPLink.h"
#include "VyrLoggingCategory.h"

VYR_LOGGING_CATEGORY(TCPLinkLog, "TCPLinkLog")

//-----------------------------------------------------------------------------
// TCPConfiguration

TCPConfiguration::TCPConfiguration(const QString& name)
    : LinkConfiguration(name)
{
}

TCPConfiguration::TCPConfiguration(TCPConfiguration* source)
    : LinkConfiguration(source)
    , _address(source->address())
    , _port(source->port())
    , _connectInBackground(source->connectInBackground())
{
}

void TCPConfiguration::copyFrom(LinkConfiguration* source)
{
    LinkConfiguration::copyFrom(source);
    auto* tcpSource = qobject_cast<TCPConfiguration*>(source);
    if (!tcpSource) {
        qWarning() << "Internal error";
        return;
    }
    _port = tcpSource->port();
    _address = tcpSource->address();
    _connectInBackground = tcpSource->connectInBackground();
}

void TCPConfiguration::setHost(const QString& host)
{
    const QString ip = hostToIPv4Address(host);
    if (ip.isEmpty()) {
        qWarning() << "TCP:" << "Could not resolve host:" << host;
        return;
    }
    _address = QHostAddress(ip);
}

void TCPConfiguration::saveSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    settings.setValue(QStringLiteral("port"), static_cast<int>(_port));
    settings.setValue(QStringLiteral("host"), _address.toString());
    settings.endGroup();
}

void TCPConfiguration::loadSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    _port = portSetting(settings, QStringLiteral("port"), 5760);
    _address = QHostAddress(settings.value(QStringLiteral("host"), _address.toString()).toString());
    settings.endGroup();
}

//-----------------------------------------------------------------------------
// TCPLink

TCPLink::TCPLink(const SharedLinkConfigurationPtr& config)
    : LinkInterface(config)
    , _tcpConfig(qobject_cast<TCPConfiguration*>(config.get()))
{
    if (!_tcpConfig) {
        qWarning() << "Internal error";
    }
    qRegisterMetaType<QAbstractSocket::SocketError>();
    _connectTimer.setSingleShot(true);
    QObject::connect(&_connectTimer, &QTimer::timeout, this, &TCPLink::_backgroundConnectTimedOut);
    _sendStallTimer.setSingleShot(true);
    _sendStallTimer.setInterval(kSendStallMs);
    QObject::connect(&_sendStallTimer, &ProtocolTimer::timeout, this, &TCPLink::_checkSendWait);
}

TCPLink::~TCPLink()
{
    disconnect();
}

bool TCPLink::_connect()
{
    if (_socket) {
        qCWarning(TCPLinkLog) << "connect called while already connected";
        return true;
    }
    return _hardwareConnect();
}

bool TCPLink::_hardwareConnect()
{
    if (!_tcpConfig) {
        return false;
    }
    _socket = new QTcpSocket();
    // Bounded: what the socket has not read stays with the system, which holds the peer back.
    _socket->setReadBufferSize(kReadBlockBytes);
    QObject::connect(_socket, &QTcpSocket::readyRead, this, &TCPLink::_readBytes);
    _pendingWrites.clear();
    _bytesWrittenTotal = 0;

    _errorCount = 0;
    QObject::connect(_socket, &QAbstractSocket::errorOccurred, this, &TCPLink::_socketError);

    if (_tcpConfig->connectInBackground() && !_tcpConfig->address().isNull()) {
        // The GUI thread does not wait: the socket's signals finish the connect, and a server
        // that neither accepts nor refuses is given up after connectTimeoutMs.
        QObject::connect(_socket, &QAbstractSocket::connected, this, &TCPLink::_socketConnected);
        _connectTimer.start(connectTimeoutMs);
        _socket->connectToHost(_tcpConfig->address(), _tcpConfig->port(), QIODevice::ReadWrite);
        return true;
    }

    _socket->connectToHost(_tcpConfig->address(), _tcpConfig->port(), QIODevice::ReadWrite);

    // Bounded wait: the GUI thread is blocked for at most connectTimeoutMs here.
    if (!_socket->waitForConnected(connectTimeoutMs)) {
        _reportConnectFailed();
        QTcpSocket* socket = _socket;
        _socket = nullptr;
        socket->QObject::disconnect(this);
        delete socket;
        return false;
    }

    _setConnected();
    return true;
}

void TCPLink::_setConnected()
{
    // A connection that the server drops later ends the link.
    QObject::connect(_socket, &QAbstractSocket::disconnected, this, &TCPLink::_socketDisconnected);
    // MAVLink messages are small and most are answered: each goes out as it is written, not
    // held back until the vehicle has acknowledged the one before (which it may delay).
    _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    _socketIsConnected = true;
    emit connected();
}

void TCPLink::_acknowledgeNow()
{
#ifdef Q_OS_LINUX
    // The system delays acknowledging what arrived until it has something to send back. A
    // vehicle that sends a message needing no answer (a heartbeat) then holds its next one (the
    // mission item asked for) until that acknowledgement comes, tens of milliseconds later.
    // The setting does not last: it is renewed after every read that nothing answered.
    const int socket = static_cast<int>(_socket->socketDescriptor());
    if (socket >= 0) {
        const int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof(on));
    }
#endif
}

void TCPLink::_reportConnectFailed()
{
    // A socket error during the attempt has already been reported: one message per attempt.
    if (_errorCount == 0) {
        emit communicationError(tr("Link Error"), tr("Error on link %1. Connection failed").arg(_config->name()));
    }
}

void TCPLink::_socketConnected()
{
    _connectTimer.stop();
    if (!_socket || _socketIsConnected) {
        return;
    }
    _setConnected();
}

void TCPLink::_backgroundConnectTimedOut()
{
    if (isConnecting()) {
        _reportConnectFailed();
        disconnect();
    }
}

void TCPLink::_socketError(QAbstractSocket::SocketError /*socketError*/)
{
    _errorCount++;
    const QString errorText = _socket ? _socket->errorString() : QString();
    emit communicationError(tr("Link Error"), tr("Error on link %1. Error on socket: %2.").arg(_config->name(), errorText));
    if (_socketIsConnected || (_socket && _connectTimer.isActive())) {
        // The connection is gone, or a connect in the background failed: the link must not go
        // on reporting itself connected, nor wait for a server that refused.
        disconnect();
    }
}

void TCPLink::_socketDisconnected()
{
    if (_socketIsConnected) {
        disconnect();
    }
}

void TCPLink::_readBytes()
{
    _readQueued = false;
    if (!_socket) {
        return;
    }
    // One block per call, the size of what the socket holds (at most its bounded buffer):
    // readAll() allocates a 16 KB block for every read and shrinks it again, and most reads are a
    // single message. A flood is handled block by block with the GUI thread's other events in
    // between, and the system holds the rest back.
    const qint64 available = _socket->bytesAvailable();
    if (available <= 0) {
        return;
    }
    _wroteDuringRead = false;
    QByteArray bytes(static_cast<int>(qMin(available, kReadBlockBytes)), Qt::Uninitialized);
    const qint64 length = _socket->read(bytes.data(), bytes.size());
    if (length <= 0) {
        return;
    }
    bytes.truncate(static_cast<int>(length));
    // A listener may disconnect the link while the block is handled.
    emit bytesReceived(this, bytes);
    if (!_socket) {
        return;
    }
    // Only when nothing was written while the messages were handled: an answer carries the
    // acknowledgement itself, and pushing one more after it only costs the next read time
    // (the system then acknowledges that read at once as well).
    if (!_wroteDuringRead) {
        _acknowledgeNow();
    }
    // What is left in the socket's buffer gets no notification of its own when nothing more
    // arrives: it is read at the next pass of the event loop.
    if (_socket->bytesAvailable() > 0 && !_readQueued) {
        _readQueued = true;
        QMetaObject::invokeMethod(this, &TCPLink::_readBytes, Qt::QueuedConnection);
    }
}

void TCPLink::_writeBytes(const QByteArray data)
{
    if (!_socket) {
        return;
    }
    // Out at once, not at the next pass of this thread's event loop: most messages are
    // answered, and the telemetry log's record of the write waits rather than the vehicle.
    const qint64 sentMSecs = ProtocolTimeSource::instance()->currentMSecsSinceEpoch();
    const qint64 sent = _sendDirect(data);
    if (sent < data.size()) {
        // The system takes no more for now. What waits, here and in the system's queue, is
        // bounded.
        if (_waitingSendBytes() + (data.size() - sent) > kMaxWaitingSendBytes) {
            _endLink(tr("More than %1 MB wait to be sent: the peer does not read.").arg(kMaxWaitingSendBytes / (1024 * 1024)));
            return;
        }
        _socket->write(data.constData() + sent, data.size() - sent);
        _socket->flush();
        if (!_socket) {
            return;
        }
    }
    if (!data.isEmpty()) {
        // Remembered until the peer has acknowledged it: the system takes a write into its
        // send queue (autotuned to megabytes) whether the peer reads or not, so neither the
        // socket's buffer nor the write's result tells how long a byte has been waiting.
        _bytesWrittenTotal += static_cast<quint64>(data.size());
        const qint64 now = ProtocolTimeSource::instance()->monotonicMSecs();
        if (!_pendingWrites.isEmpty() && _pendingWrites.last().writtenMSecs == now) {
            _pendingWrites.last().end = _bytesWrittenTotal;
        } else {
            _pendingWrites.append({ _bytesWrittenTotal, now });
        }
        if (!_sendStallTimer.isActive()) {
            _sendStallTimer.start(kSendStallMs + 1);
        } else if (_pendingWrites.count() > 4096) {
            // Many writes within the wait: the ones the peer has taken are let go now.
            _checkSendWait();
            if (!_socket) {
                return;
            }
        }
    }
    _wroteDuringRead = true;
    emit bytesSent(this, data, sentMSecs);
}

qint64 TCPLink::_waitingSendBytes() const
{
    if (!_socket) {
        return 0;
    }
    qint64 waiting = _socket->bytesToWrite();
#ifdef Q_OS_LINUX
    // The system's send queue: bytes not yet sent and bytes sent but not acknowledged.
    const int socket = static_cast<int>(_socket->socketDescriptor());
    int queued = 0;
    if (socket >= 0 && ::ioctl(socket, SIOCOUTQ, &queued) == 0 && queued > 0) {
        waiting += queued;
    }
#endif
    return waiting;
}

void TCPLink::_checkSendWait()
{
    if (!_socket) {
        _pendingWrites.clear();
        return;
    }
    // The oldest byte still waiting belongs to the first write whose end the peer has not
    // acknowledged; writes wholly acknowledged are let go.
    const quint64 waiting      = static_cast<quint64>(qMax<qint64>(0, _waitingSendBytes()));
    const quint64 acknowledged = waiting >= _bytesWrittenTotal ? 0 : _bytesWrittenTotal - waiting;
    int done = 0;
    while (done < _pendingWrites.count() && _pendingWrites.at(done).end <= acknowledged) {
        ++done;
    }
    _pendingWrites.erase(_pendingWrites.begin(), _pendingWrites.begin() + done);
    if (_pendingWrites.isEmpty()) {
        _sendStallTimer.stop();
        return;
    }
    const qint64 age = ProtocolTimeSource::instance()->monotonicMSecs() - _pendingWrites.first().writtenMSecs;
    if (age > kSendStallMs) {
        _endLink(tr("The peer has taken nothing sent for %1 seconds.").arg(kSendStallMs / 1000));
        return;
    }
    // Looked at again when that byte would be over age, or earlier with many writes.
    _sendStallTimer.start(static_cast<int>(kSendStallMs - age + 1));
}

void TCPLink::_endLink(const QString& reason)
{
    qCWarning(TCPLinkLog) << _config->name() << reason;
    emit communicationError(tr("Link Error"), tr("Error on link %1. %2").arg(_config->name(), reason));
    disconnect();
}

qint64 TCPLink::_sendDirect(const QByteArray& data)
{
#ifdef Q_OS_LINUX
    // Straight to the socket while nothing waits in the socket's own buffer (which would have
    // to go first). A write through that buffer also switches the socket's write notifier on
    // and off again, and each switch wakes this thread's event loop: two more system calls
    // before a message reaches the vehicle. What the system does not take now (a full send
    // buffer, an error) is left to the socket, which queues it or reports the error.
    if (_socket->state() != QAbstractSocket::ConnectedState || _socket->bytesToWrite() > 0) {
        return 0;
    }
    const int socket = static_cast<int>(_socket->socketDescriptor());
    if (socket < 0) {
        return 0;
    }
    qint64 sent = 0;
    while (sent < data.size()) {
        const ssize_t written = ::send(socket, data.constData() + sent, static_cast<size_t>(data.size() - sent),
                                       MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            sent += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return sent;
#else
    Q_UNUSED(data)
    return 0;
#endif
}

void TCPLink::disconnect()
{
    _connectTimer.stop();
    _sendStallTimer.stop();
    _pendingWrites.clear();
    if (!_socket) {
        return;
    }
    QTcpSocket* socket = _socket;
    _socket = nullptr;
    socket->QObject::disconnect(this);
    _socketIsConnected = false;
    socket->disconnectFromHost();
    socket->deleteLater();
    emit disconnected();
}
