/*
 * Answers DNS-SD queries over UDP from a list of registered services. Once start has bound the
 * socket and joined the multicast group, _readQueries splits each query into questions, _answerFor
 * turns a question into a block of records, and the blocks are joined into one reply packet. The
 * put helpers write names and numbers in DNS wire form, without name compression. Services and
 * host addresses are looked up when a query comes, so they can also be added after start.
 */
#include "MdnsTestResponder.h"

#include <QHostAddress>

#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {

// Writes each label behind its length byte, then a zero byte that ends the name: "localhost."
// becomes 9, the nine letters, 0. The empty label that split gives after the last dot is skipped,
// as its zero length would itself read as the end. Every dot splits, so a label cannot contain
// one.
void putName(QByteArray& out, const QByteArray& name)
{
    for (const QByteArray& label : name.split('.')) {
        if (!label.isEmpty()) {
            out.append(char(label.size()));
            out.append(label);
        }
    }
    out.append('\0');
}

// High byte first, as DNS wants it: put32 of 120 gives 0, 0, 0, 120.
void put16(QByteArray& out, quint16 v) { out.append(char(v >> 8)); out.append(char(v & 0xFF)); }
void put32(QByteArray& out, quint32 v) { put16(out, quint16(v >> 16)); put16(out, quint16(v & 0xFFFF)); }

void putRecord(QByteArray& out, const QByteArray& name, quint16 type, const QByteArray& rdata)
{
    putName(out, name);
    put16(out, type);
    put16(out, 0x8001);     // IN, cache flush
    // Time to live, in seconds.
    put32(out, 120);
    put16(out, quint16(rdata.size()));
    out.append(rdata);
}

} // namespace

MdnsTestResponder::MdnsTestResponder(quint16 port, QObject* parent)
    : QObject(parent)
    , _socket(new QUdpSocket(this))
    , _port(port)
{
}

quint16 MdnsTestResponder::testPort()
{
    // Gives 20000 to 39999: process id 45678 leaves 5678 and so port 25678. Processes whose ids
    // differ by a multiple of 20000 get the same port.
    return quint16(20000 + QCoreApplication::applicationPid() % 20000);
}

bool MdnsTestResponder::start()
{
    // The share flags let another socket on this machine, such as the one under test, bind the
    // same port.
    if (!_socket->bind(QHostAddress(QHostAddress::AnyIPv4), _port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        return false;
    }
    if (!_socket->joinMulticastGroup(QHostAddress(QStringLiteral("224.0.0.251")))) {
        return false;
    }
    // Connected only after both steps succeeded, so no query is answered after a false return.
    connect(_socket, &QUdpSocket::readyRead, this, &MdnsTestResponder::_readQueries);
    return true;
}

void MdnsTestResponder::_readQueries()
{
    // The socket does not signal again for datagrams left unread, so all pending ones are taken
    // here.
    while (_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _socket->receiveDatagram();
        const QByteArray msg = datagram.data();
        // The DNS header has 12 bytes, and the top bit of byte 2 marks a response. Replies sent to
        // the group can come back to this socket and are dropped here.
        if (msg.size() < 12 || (quint8(msg.at(2)) & 0x80)) {
            continue;   // too short, or a response
        }
        const int questions = (quint8(msg.at(4)) << 8) | quint8(msg.at(5));
        int pos = 12;
        QByteArray records;
        for (int q = 0; q < questions; q++) {
            QByteArray name;
            while (pos < msg.size() && msg.at(pos) != 0) {
                const int len = quint8(msg.at(pos));
                // Compression pointers (top two bits set) are not followed. Moving pos to the end
                // makes the size check below leave the question loop; answers to earlier questions
                // are still sent.
                if ((len & 0xC0) || pos + 1 + len > msg.size()) {
                    pos = msg.size();
                    break;
                }
                name += msg.mid(pos + 1, len) + '.';
                pos += 1 + len;
            }
            pos += 1;
            if (pos + 4 > msg.size()) {
                break;
            }
            const quint16 type = quint16((quint8(msg.at(pos)) << 8) | quint8(msg.at(pos + 1)));
            // Steps over type and class; the class is not looked at.
            pos += 4;
            const QByteArray answer = _answerFor(name.toLower(), type);
            if (!answer.isEmpty()) {
                records += answer;
            }
        }
        if (records.isEmpty()) {
            continue;
        }
        QByteArray body;
        int count = 0;
        int p = 0;
        // Blocks lie end to end: one with 3 records in 100 bytes takes 103 bytes, adds 3 to the
        // count and moves p on to the next block.
        while (p < records.size()) {
            const int n = quint8(records.at(p));
            const int len = (quint8(records.at(p + 1)) << 8) | quint8(records.at(p + 2));
            count += n;
            body += records.mid(p + 3, len);
            p += 3 + len;
        }
        QByteArray out;
        // Transaction id 0 and no question section; all records, also SRV, TXT and A, are counted
        // as answers.
        put16(out, 0);
        put16(out, 0x8400);     // response, authoritative
        put16(out, 0);
        put16(out, quint16(count));
        put16(out, 0);
        put16(out, 0);
        out += body;
        _answered++;
        if (datagram.senderPort() != _port) {
            _socket->writeDatagram(out, datagram.senderAddress(), quint16(datagram.senderPort()));
        } else {
            _socket->writeDatagram(out, QHostAddress(QStringLiteral("224.0.0.251")), _port);
        }
    }
}

// The question must come in lower case with its final dot. Stored names are lowered for the
// comparison only; the records carry them as they were added. An empty result means there is
// nothing to answer.
QByteArray MdnsTestResponder::_answerFor(const QByteArray& question, quint16 type) const
{
    // Each block: record count (1 byte), length (2 bytes), records.
    QByteArray records;
    int count = 0;
    if (type == 12 && question == "_services._dns-sd._udp.local.") {
        QList<QByteArray> types;
        for (const Service& s : _services) {
            // Services that share a type give one enumeration record.
            if (!types.contains(s.type)) {
                types.append(s.type);
                QByteArray rdata;
                putName(rdata, s.type);
                putRecord(records, question, 12, rdata);
                count++;
            }
        }
    }
    for (const Service& s : _services) {
        const QByteArray fullName = s.instance + '.' + s.type;
        // Type 12 (PTR) asks for a service type and matches all its instances. 33 (SRV) and 16
        // (TXT) ask for one instance, and either of them gets both records.
        const bool ptr = type == 12 && question == s.type.toLower();
        const bool srv = (type == 33 || type == 16) && question == fullName.toLower();
        if (!ptr && !srv) {
            continue;
        }
        if (ptr) {
            QByteArray rdata;
            putName(rdata, fullName);
            putRecord(records, s.type, 12, rdata);
            count++;
        }
        QByteArray srvData;
        // Priority and weight.
        put16(srvData, 0);
        put16(srvData, 0);
        put16(srvData, s.port);
        putName(srvData, s.host);
        putRecord(records, fullName, 33, srvData);
        QByteArray txtData;
        for (const QByteArray& entry : s.txt) {
            txtData.append(char(entry.size()));
            txtData.append(entry);
        }
        // TXT data may not be empty: a single zero-length string stands for no entries.
        if (txtData.isEmpty()) {
            txtData.append('\0');
        }
        putRecord(records, fullName, 16, txtData);
        count += 2;
        // The host must be spelled as in setHostAddress, final dot included. A host without an
        // entry gives no IPv4 address and so no A record.
        const QHostAddress address(QString::fromLatin1(_hostAddresses.value(s.host)));
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            QByteArray aData;
            put32(aData, address.toIPv4Address());
            putRecord(records, s.host, 1, aData);
            count++;
        }
    }
    if (count == 0) {
        return QByteArray();
    }
    QByteArray block;
    // The count has one byte and the length two, so a block can describe up to 255 records and
    // 65535 bytes.
    block.append(char(count));
    put16(block, quint16(records.size()));
    return block + records;
}
