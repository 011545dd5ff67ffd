#pragma once

#include <QAbstractSocket>
#include <QHostAddress>

#include "LinkConfiguration.h"
#include "LinkInterface.h"

class QTcpSocket;

Q_DECLARE_LOGGING_CATEGORY(TCPLinkLog)

/// The settings record of a TCP link: the server address and port.
class TCPConfiguration : public LinkConfiguration
{
    Q_OBJECT

public:
    explicit TCPConfiguration(const QString& name);
    explicit TCPConfiguration(TCPConfiguration* source);

    Q_PROPERTY(quint16 port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY hostChanged)

    quint16             port() const                    { return _port; }
    void                setPort(quint16 port)           { _port = port; }
    QString             host() const                    { return _address.toString(); }
    /// Resolves @p host to an IPv4 address; a name that does not resolve keeps the old address.
    void                setHost(const QString& host);
    const QHostAddress& address() const                 { return _address; }
    void                setAddress(const QHostAddress& address) { _address = address; }

    LinkType    type            () const override { return LinkConfiguration::TypeTcp; }
    void        loadSettings    (QSettings& settings, const QString& root) override;
    void        saveSettings    (QSettings& settings, const QString& root) override;
    QString     settingsURL     () override { return QStringLiteral("TcpSettings.qml"); }
    QString     settingsTitle   () override { return tr("TCP Link Settings"); }
    void        copyFrom        (LinkConfiguration* source) override;

signals:
    void portChanged();
    void hostChanged();

private:
    QHostAddress    _address    = QHostAddress::Any;
    quint16         _port       = 5760;
};

/// A MAVLink link over a TCP client connection. It lives on the GUI thread.
class TCPLink : public LinkInterface
{
    Q_OBJECT

    friend class LinkManager;

public:
    ~TCPLink() override;

    void disconnect() override;
    bool isConnected() const override { return _socketIsConnected; }

    /// Upper bound of the wait for the server in _connect.
    static constexpr int connectTimeoutMs = 1000;

private slots:
    void _writeBytes(const QByteArray data) override;
    void _readBytes();
    void _socketError(QAbstractSocket::SocketError socketError);
    void _socketDisconnected();

private:
    explicit TCPLink(const SharedLinkConfigurationPtr& config);

    bool _connect() override;
    bool _hardwareConnect();

    TCPConfiguration*   _tcpConfig          = nullptr;
    QTcpSocket*         _socket             = nullptr;
    bool                _socketIsConnected  = false;
    int                 _errorCount         = 0;
};
