#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QSet>

class QUdpSocket;

Q_DECLARE_LOGGING_CATEGORY(VyrMdnsBrowserLog)

/// One service found by zero-configuration discovery.
struct VyrMdnsService {
    QByteArray                  type;       ///< e.g. "_mavlink._udp.local."
    QByteArray                  name;       ///< the instance name, e.g. "Vehicle 1"
    QByteArray                  hostname;   ///< the SRV target, e.g. "vehicle.local."
    quint16                     port = 0;
    QMap<QByteArray, QByteArray> attributes;  ///< the TXT record's key=value entries
    QHostAddress                address;    ///< the host's IPv4 address when an A record for it came; else null
};
Q_DECLARE_METATYPE(VyrMdnsService)

/// A small mDNS/DNS-SD browser over multicast UDP (RFC 6762/6763). It asks once, at
/// construction, for the services of the browse type — with the type enumeration
/// "_services._dns-sd._udp.local." for every service of every type — follows the answers
/// (types, instances, SRV and TXT records) and reports each complete service once with
/// serviceAdded. Unsolicited announcements are taken in the same way. Destroying the browser
/// stops it at once.
///
/// Queries go from the mDNS port when it can be shared, otherwise from an ephemeral port
/// (one-shot queries, answered by unicast).
class VyrMdnsBrowser : public QObject
{
    Q_OBJECT

public:
    explicit VyrMdnsBrowser(const QByteArray& browseType, QObject* parent = nullptr);
    ~VyrMdnsBrowser() override;

    static constexpr quint16 kMdnsPort = 5353;
    static QHostAddress mdnsGroup() { return QHostAddress(QStringLiteral("224.0.0.251")); }

    /// The port that browsers made from now on use in place of the mDNS port, so that a test's
    /// responder and browsers stay among themselves; 0 restores the mDNS port. For tests only.
    static void setPortForTesting(quint16 port);
    static quint16 port();

    /// Destination of queries; tests may point it elsewhere (e.g. another port).
    void setQueryDestination(const QHostAddress& address, quint16 port);
    /// Sends the query for the browse type (done once at construction).
    void query();

signals:
    void serviceAdded(const VyrMdnsService& service);

private slots:
    void _readDatagrams();

private:
    struct Srv { QByteArray target; quint16 port = 0; };

    void _handleMessage(const QByteArray& message);
    void _sendQuery(const QList<QPair<QByteArray, quint16>>& questions);
    void _reportComplete();

    QUdpSocket*                         _socket = nullptr;
    QByteArray                          _browseType;
    bool                                _enumerating = false;
    QHostAddress                        _queryAddress;
    quint16                             _queryPort = kMdnsPort;
    quint16                             _mdnsPort = kMdnsPort;
    QSet<QByteArray>                    _types;
    QMap<QByteArray, QByteArray>        _instanceTypes;     ///< instance name (lower) -> type
    QMap<QByteArray, QByteArray>        _instanceNames;     ///< instance name (lower) -> as received
    QMap<QByteArray, Srv>               _srv;
    QMap<QByteArray, QMap<QByteArray, QByteArray>> _txt;
    QMap<QByteArray, QHostAddress>      _addresses;     ///< A records heard, by host name
    QSet<QByteArray>                    _reported;
};
