#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>

class QUdpSocket;

/// A minimal mDNS/DNS-SD responder for tests (multicast UDP, RFC 6762/6763): it publishes
/// services and answers the type enumeration and the PTR question of each type it serves
/// with PTR, SRV and TXT records. Replies go to the sender when the query came from another
/// port than 5353 (one-shot queries), else to the multicast group.
class MdnsTestResponder : public QObject
{
    Q_OBJECT

public:
    struct Service {
        QByteArray instance;    ///< e.g. "Vehicle 1"
        QByteArray type;        ///< e.g. "_mavlink._udp.local."
        QByteArray host;        ///< SRV target, e.g. "localhost."
        quint16    port = 0;
        QList<QByteArray> txt;  ///< "key=value" entries
    };

    /// Listens on @p port (the mDNS port by default; tests use a port of their own, see
    /// testPort, so that parallel test processes do not hear each other).
    explicit MdnsTestResponder(quint16 port = 5353, QObject* parent = nullptr);
    /// A port for this test process: derived from the process id.
    static quint16 testPort();
    bool start();
    void addService(const Service& service) { _services.append(service); }
    /// Answers an A record of @p ipv4 (dotted) for @p host beside each SRV record naming it.
    void setHostAddress(const QByteArray& host, const QByteArray& ipv4) { _hostAddresses.insert(host, ipv4); }
    int  queriesAnswered() const { return _answered; }

private slots:
    void _readQueries();

private:
    QByteArray _answerFor(const QByteArray& question, quint16 type) const;

    QUdpSocket*     _socket = nullptr;
    quint16         _port = 5353;
    QList<Service>  _services;
    QMap<QByteArray, QByteArray> _hostAddresses;
    int             _answered = 0;
};
