#pragma once

#include <QHostAddress>
#include <QList>
#include <QStringList>

#include <atomic>
#include <mutex>

#include "LinkConfiguration.h"
#include "LinkInterface.h"

class QUdpSocket;

Q_DECLARE_LOGGING_CATEGORY(UDPLinkLog)

/// One UDP peer. Two records denote the same peer when address and port are equal.
class UDPCLient
{
public:
    UDPCLient() = default;
    UDPCLient(const QHostAddress& address_, quint16 port_) : address(address_), port(port_) {}

    bool operator==(const UDPCLient& other) const { return address == other.address && port == other.port; }

    QHostAddress    address;
    quint16         port = 0;
};

/// Resolves @p text to an IPv4 address text: a dotted quad or "::1" is answered as an address,
/// a host name by the first IPv4 address of its lookup; anything else (a text that is neither,
/// an unknown name) gives an empty string. The lookup is bounded by hostLookupTimeoutMs so that
/// the caller (the GUI thread) never waits longer than that for a slow name server.
QString hostToIPv4Address(const QString& text);

/// Why @p text names no peer (a sentence for the operator), or an empty text when it is an
/// address or has the form of a host name. Asks no name server.
QString hostProblem(const QString& text);

/// Upper bound of the host-name lookup in hostToIPv4Address.
constexpr int hostLookupTimeoutMs = 1000;

/// The settings record of a UDP link: the local port and the configured target hosts.
class UDPConfiguration : public LinkConfiguration
{
    Q_OBJECT

public:
    explicit UDPConfiguration(const QString& name);
    explicit UDPConfiguration(UDPConfiguration* source);
    ~UDPConfiguration() override;

    Q_PROPERTY(quint16      localPort   READ localPort  WRITE setLocalPort  NOTIFY localPortChanged)
    Q_PROPERTY(QStringList  hostList    READ hostList                       NOTIFY hostListChanged)

    quint16     localPort() const               { return _localPort; }
    void        setLocalPort(quint16 port)      { _localPort = port; }
    QStringList hostList() const                { return _hostList; }

    /// Target hosts read from the settings at most.
    static constexpr int kMaxTargetHosts = 64;

    /// A host, a colon and a port (1 to 65535), or a bare host (which gets the local port).
    /// Answers why nothing was added (a sentence for the operator), or an empty text when the
    /// target is listed.
    Q_INVOKABLE QString addHost (const QString& host);
    QString             addHost (const QString& host, quint16 port);
    /// Removes the target named by a host, a colon and a port.
    Q_INVOKABLE void removeHost (const QString& host);

    /// A copy of the configured targets; safe to call from the link thread while the GUI
    /// thread edits the configuration.
    QList<UDPCLient> targetHosts() const;

    LinkType    type            () const override { return LinkConfiguration::TypeUdp; }
    void        loadSettings    (QSettings& settings, const QString& root) override;
    void        saveSettings    (QSettings& settings, const QString& root) override;
    QString     settingsURL     () override { return QStringLiteral("UdpSettings.qml"); }
    QString     settingsTitle   () override { return tr("UDP Link Settings"); }
    void        copyFrom        (LinkConfiguration* source) override;

signals:
    void localPortChanged   ();
    void hostListChanged    ();

private:
    void _updateHostList    ();
    void _copyFrom          (LinkConfiguration* source);
    void _clearTargetHosts  ();

    mutable std::mutex  _targetHostsMutex;
    QList<UDPCLient>    _targetHosts;
    QStringList         _hostList;
    quint16             _localPort = 0;
};

/// A MAVLink link over UDP. The socket lives in the link's own thread; every received
/// datagram's sender becomes a target of every later write.
class UDPLink : public LinkInterface
{
    Q_OBJECT

    friend class LinkManager;

public:
    ~UDPLink() override;

    void disconnect() override;
    bool isConnected() const override { return _connectState; }

    /// Peers learned from received datagrams, in the order they were learned.
    QList<UDPCLient> learnedTargets() const;

    /// The local port the socket is bound to (the one the system chose when the configuration
    /// asks for port 0); 0 while the link is not connected.
    quint16 boundPort() const { return _boundPort; }

    /// At most this many learned peers are kept: a new sender beyond it replaces the one
    /// heard from longest ago. The configured hosts do not count and are always kept.
    static constexpr int maxLearnedTargets = 256;
    /// A learned peer that has sent nothing for this long is dropped.
    static constexpr qint64 learnedTargetExpiryMs = 30000;

public slots:
    void readBytes();

protected:
    void run() override;

private slots:
    void _writeBytes(const QByteArray data) override;

private:
    explicit UDPLink(const SharedLinkConfigurationPtr& config);

    bool _connect() override;
    bool _hardwareConnect();
    void _writeDataGram(const QByteArray& data, const UDPCLient& target);
    void _learnTarget(const UDPCLient& target, qint64 nowMs);
    void _expireTargets(qint64 nowMs);

    struct LearnedTarget {
        UDPCLient   target;
        qint64      lastHeardMs = 0;
    };

    UDPConfiguration*   _udpConfig  = nullptr;
    QUdpSocket*         _socket     = nullptr;
    std::atomic<bool>   _running    {false};
    std::atomic<bool>   _connectState {false};
    std::atomic<bool>   _hadSocket  {false};
    quint16             _bindPort   = 0;    ///< the configuration's port, taken when connecting
    std::atomic<quint16> _boundPort {0};

    mutable std::mutex  _sessionTargetsMutex;
    QList<LearnedTarget> _sessionTargets;
    qint64              _lastExpiryMs = 0;
    QList<QHostAddress> _localAddresses;
};
