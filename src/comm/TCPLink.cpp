#include "TCPLink.h"

#include <QTcpSocket>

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
    _port = static_cast<quint16>(settings.value(QStringLiteral("port"), 5760).toUInt());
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
    QObject::connect(_socket, &QTcpSocket::readyRead, this, &TCPLink::_readBytes);

    _errorCount = 0;
    QObject::connect(_socket, &QAbstractSocket::errorOccurred, this, &TCPLink::_socketError);

    _socket->connectToHost(_tcpConfig->address(), _tcpConfig->port(), QIODevice::ReadWrite);

    // Bounded wait: the GUI thread is blocked for at most connectTimeoutMs here.
    if (!_socket->waitForConnected(connectTimeoutMs)) {
        if (_errorCount == 0) {
            emit communicationError(tr("Link Error"), tr("Error on link %1. Connection failed").arg(_config->name()));
        }
        QTcpSocket* socket = _socket;
        _socket = nullptr;
        socket->QObject::disconnect(this);
        delete socket;
        return false;
    }

    // A connection that the server drops later ends the link.
    QObject::connect(_socket, &QAbstractSocket::disconnected, this, &TCPLink::_socketDisconnected);
    _socketIsConnected = true;
    emit connected();
    return true;
}

void TCPLink::_socketError(QAbstractSocket::SocketError /*socketError*/)
{
    _errorCount++;
    const QString errorText = _socket ? _socket->errorString() : QString();
    emit communicationError(tr("Link Error"), tr("Error on link %1. Error on socket: %2.").arg(_config->name(), errorText));
    if (_socketIsConnected) {
        // The connection is gone: the link must not go on reporting itself connected.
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
    if (!_socket) {
        return;
    }
    const QByteArray bytes = _socket->readAll();
    if (!bytes.isEmpty()) {
        emit bytesReceived(this, bytes);
    }
}

void TCPLink::_writeBytes(const QByteArray data)
{
    if (!_socket) {
        return;
    }
    _socket->write(data);
    emit bytesSent(this, data);
}

void TCPLink::disconnect()
{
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
