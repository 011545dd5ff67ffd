#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QTimer>

#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "ProtocolTimer.h"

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

    /// A link made for this configuration does not wait for the server: its connect answers
    /// at once and the connection completes, or fails and disconnects the link, later on.
    /// For links the system makes on its own (discovered services); not stored.
    bool                connectInBackground() const     { return _connectInBackground; }
    void                setConnectInBackground(bool background) { _connectInBackground = background; }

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
    bool            _connectInBackground = false;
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

    /// Upper bound of the wait for the server in _connect (and of a connect in the background).
    static constexpr int connectTimeoutMs = 1000;

    /// True while a connect in the background is under way.
    bool isConnecting() const { return _socket && !_socketIsConnected; }

    /// Largest block handed on from one read notification, and the most the socket reads ahead
    /// of it: a peer that sends faster than the messages are handled is held back by the system,
    /// and the GUI thread handles one block between its other events.
    static constexpr qint64 kReadBlockBytes = 64 * 1024;
    /// A byte sent that the peer has not taken (acknowledged) after this long, or more than
    /// kMaxWaitingSendBytes waiting, ends the link. What waits is counted in the socket's own
    /// buffer and in the system's send queue.
    static constexpr int    kSendStallMs = 10000;
    static constexpr qint64 kMaxWaitingSendBytes = 8 * 1024 * 1024;

private slots:
    void _writeBytes(const QByteArray data) override;
    void _readBytes();
    void _socketError(QAbstractSocket::SocketError socketError);
    void _socketDisconnected();
    void _socketConnected();
    void _backgroundConnectTimedOut();
    void _checkSendWait();

private:
    explicit TCPLink(const SharedLinkConfigurationPtr& config);

    bool _connect() override;
    bool _hardwareConnect();
    void _reportConnectFailed();
    void _setConnected();
    void _acknowledgeNow();
    qint64 _sendDirect(const QByteArray& data);
    /// Bytes written by the link that the peer has not acknowledged yet.
    qint64 _waitingSendBytes() const;
    /// Ends the link with the message "Error on link <name>. <reason>".
    void _endLink(const QString& reason);

    TCPConfiguration*   _tcpConfig          = nullptr;
    QTcpSocket*         _socket             = nullptr;
    bool                _socketIsConnected  = false;
    bool                _wroteDuringRead    = false;
    bool                _readQueued         = false;
    int                 _errorCount         = 0;
    QTimer              _connectTimer;
    ProtocolTimer       _sendStallTimer;
    /// Each write still (partly) waiting: the running total of bytes written up to its end, and
    /// when it was written (monotonic protocol time).
    struct PendingWrite {
        quint64 end;
        qint64  writtenMSecs;
    };
    QList<PendingWrite> _pendingWrites;
    quint64             _bytesWrittenTotal  = 0;
};
