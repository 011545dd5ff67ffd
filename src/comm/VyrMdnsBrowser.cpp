/*
 * Browses for DNS-SD services over multicast DNS and emits serviceAdded once per instance. A PTR
 * question goes out on construction and on each query(); arriving datagrams are parsed into tables
 * of instances, SRV, TXT and address records, and questions for missing records are sent as
 * follow-ups. Records may come in different messages and in a different order, so the tables
 * outlive a message and are checked for reportable instances after each one that parses to its
 * end. Table keys are normalised names, while the names as received are kept for display and for
 * questions.
 */
#include "VyrMdnsBrowser.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

#include <atomic>

#include "VyrLoggingCategory.h"

VYR_LOGGING_CATEGORY(VyrMdnsBrowserLog, "VyrMdnsBrowserLog")

namespace {

constexpr quint16 kTypeA   = 1;
constexpr quint16 kTypePtr = 12;
// Host addresses kept at the most: a noisy network cannot grow the table without end.
constexpr int kMaxAddresses = 256;
constexpr quint16 kTypeTxt = 16;
constexpr quint16 kTypeSrv = 33;
constexpr quint16 kClassIn = 1;
constexpr int     kMaxNameLength = 255;
constexpr int     kMaxPointerJumps = 32;

// Zero means no override, so port() falls back to kMdnsPort. The constructor reads the port, so a
// test has to set it before creating a browser.
std::atomic<quint16> s_testPort{0};

/// Reads a possibly compressed name at @p offset; advances @p offset past it. False for a
/// malformed name (out of bounds, too long, pointer loop).
bool readName(const QByteArray& msg, int& offset, QByteArray& name)
{
    // Labels are collected with a dot after each one: the bytes 3 'f' 'o' 'o' 0 give "foo." and
    // move the offset by 5. The offset is changed only where the name's end or its first pointer
    // is reached.
    name.clear();
    int pos = offset;
    bool jumped = false;
    int jumps = 0;
    while (true) {
        if (pos >= msg.size()) {
            return false;
        }
        const quint8 len = static_cast<quint8>(msg.at(pos));
        if ((len & 0xC0) == 0xC0) {
            // A pointer may lead back to itself or to an earlier pointer, so the number of jumps
            // is capped; without the cap such a message would keep this loop running forever.
            if (pos + 1 >= msg.size() || ++jumps > kMaxPointerJumps) {
                return false;
            }
            // The lower 14 bits are a position counted from the start of the message: the bytes
            // 0xC0 0x0C point to 12, the first byte after the header. That is why the whole
            // message is passed in, not just the record.
            const int target = ((len & 0x3F) << 8) | static_cast<quint8>(msg.at(pos + 1));
            // In the record itself the name ends after its first pointer, two bytes long. Later
            // jumps read elsewhere in the message and must not move the caller's offset.
            if (!jumped) {
                offset = pos + 2;
            }
            jumped = true;
            pos = target;
            continue;
        }
        // The two top bits set singly mark label types other than plain text or a pointer, so the
        // length cannot be trusted as one.
        if (len & 0xC0) {
            return false;
        }
        if (len == 0) {
            if (!jumped) {
                offset = pos + 1;
            }
            if (name.isEmpty()) {
                name = ".";
            }
            return true;
        }
        if (pos + 1 + len > msg.size() || name.size() + len + 1 > kMaxNameLength) {
            return false;
        }
        name.append(msg.constData() + pos + 1, len);
        name.append('.');
        pos += 1 + len;
    }
}

bool readU16(const QByteArray& msg, int offset, quint16& value)
{
    if (offset + 2 > msg.size()) {
        return false;
    }
    value = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(msg.constData() + offset));
    return true;
}

void writeName(QByteArray& out, const QByteArray& name)
{
    for (const QByteArray& label : name.split('.')) {
        // The dot at the end of a full name yields an empty last label. Written out, it would be a
        // zero length byte, which ends the name, followed by a second one from below.
        if (label.isEmpty()) {
            continue;
        }
        out.append(static_cast<char>(qMin(label.size(), 63)));
        out.append(label.left(63));
    }
    out.append('\0');
}

void writeU16(QByteArray& out, quint16 value)
{
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xFF));
}

QByteArray normalised(const QByteArray& name)
{
    // DNS names compare without regard to case, so every table key goes through here:
    // "_HTTP._tcp.local" and "_http._tcp.local." become the same key.
    QByteArray lower = name.toLower();
    if (!lower.endsWith('.')) {
        lower.append('.');
    }
    return lower;
}

} // namespace

void VyrMdnsBrowser::setPortForTesting(quint16 port)
{
    s_testPort = port;
}

quint16 VyrMdnsBrowser::port()
{
    const quint16 testPort = s_testPort;
    return testPort ? testPort : kMdnsPort;
}

VyrMdnsBrowser::VyrMdnsBrowser(const QByteArray& browseType, QObject* parent)
    : QObject(parent)
    , _socket(new QUdpSocket(this))
    , _browseType(normalised(browseType))
    , _queryAddress(mdnsGroup())
    , _queryPort(port())
    , _mdnsPort(port())
{
    qRegisterMetaType<VyrMdnsService>();
    // For this special name the PTR answers list service types instead of instances. _types then
    // starts empty and is filled from the answers.
    _enumerating = _browseType == "_services._dns-sd._udp.local.";
    if (!_enumerating) {
        _types.insert(_browseType);
    }

    // Sharing the address lets other mDNS programs on the same host hold the port as well.
    if (_socket->bind(QHostAddress::AnyIPv4, _mdnsPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        if (!_socket->joinMulticastGroup(mdnsGroup())) {
            qCDebug(VyrMdnsBrowserLog) << "joining the mDNS group failed:" << _socket->errorString();
        }
    } else {
        qCDebug(VyrMdnsBrowserLog) << "mDNS port not available, using one-shot queries:" << _socket->errorString();
        // With port 0 the system picks a free port. Responders answer a query from a port other
        // than the mDNS one directly to its sender, so no group membership is needed.
        _socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
    }
    _socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
    connect(_socket, &QUdpSocket::readyRead, this, &VyrMdnsBrowser::_readDatagrams);

    query();
}

VyrMdnsBrowser::~VyrMdnsBrowser() = default;

// Applies to queries sent from now on; the first one has already left in the constructor.
void VyrMdnsBrowser::setQueryDestination(const QHostAddress& address, quint16 port)
{
    _queryAddress = address;
    _queryPort = port;
}

void VyrMdnsBrowser::query()
{
    _sendQuery({ qMakePair(_browseType, kTypePtr) });
}

void VyrMdnsBrowser::_sendQuery(const QList<QPair<QByteArray, quint16>>& questions)
{
    QByteArray out;
    writeU16(out, 0);                   // id
    writeU16(out, 0);                   // flags: standard query
    writeU16(out, static_cast<quint16>(questions.count()));
    writeU16(out, 0);
    writeU16(out, 0);
    writeU16(out, 0);
    for (const auto& question : questions) {
        writeName(out, question.first);
        writeU16(out, question.second);
        writeU16(out, kClassIn);
    }
    _socket->writeDatagram(out, _queryAddress, _queryPort);
}

void VyrMdnsBrowser::_readDatagrams()
{
    // Read until nothing is pending, since QUdpSocket does not signal readyRead again while a
    // datagram is left unread.
    while (_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _socket->receiveDatagram();
        _handleMessage(datagram.data());
    }
}

void VyrMdnsBrowser::_handleMessage(const QByteArray& msg)
{
    quint16 flags = 0, qdCount = 0, anCount = 0, nsCount = 0, arCount = 0;
    if (!readU16(msg, 2, flags) || !readU16(msg, 4, qdCount) || !readU16(msg, 6, anCount)
            || !readU16(msg, 8, nsCount) || !readU16(msg, 10, arCount)) {
        return;
    }
    if (!(flags & 0x8000)) {
        return;     // a query, not a response
    }
    int offset = 12;
    for (int i = 0; i < qdCount; i++) {
        QByteArray name;
        if (!readName(msg, offset, name)) {
            return;
        }
        // Skips the question's type and class, two bytes each.
        offset += 4;
    }

    QList<QPair<QByteArray, quint16>> followUps;
    QList<QByteArray> newInstances;
    // Answer, authority and additional records share one layout and are read alike, because
    // responders often put the SRV, TXT and A records belonging to a PTR answer in the additional
    // section.
    const int records = anCount + nsCount + arCount;
    for (int i = 0; i < records; i++) {
        QByteArray name;
        quint16 type = 0, rrClass = 0, rdLength = 0;
        if (!readName(msg, offset, name) || !readU16(msg, offset, type) || !readU16(msg, offset + 2, rrClass)
                || !readU16(msg, offset + 8, rdLength)) {
            return;
        }
        // Type, class, a four-byte time to live and the data length make up these 10 bytes.
        offset += 10;
        const int rdata = offset;
        if (rdata + rdLength > msg.size()) {
            return;
        }
        // Moved past the data before it is parsed, so that any continue below goes on at the next
        // record, whatever its type.
        offset += rdLength;
        // In mDNS the top bit of the class is the cache-flush flag: 0x8001 is still class 1.
        if ((rrClass & 0x7FFF) != kClassIn) {
            continue;
        }
        const QByteArray key = normalised(name);

        if (type == kTypePtr) {
            int pos = rdata;
            QByteArray target;
            if (!readName(msg, pos, target)) {
                continue;
            }
            if (_enumerating && key == _browseType) {
                const QByteArray serviceType = normalised(target);
                // Each type is asked for once; the answers to that question then carry a key found
                // in _types and take the branch below.
                if (!_types.contains(serviceType)) {
                    _types.insert(serviceType);
                    followUps.append(qMakePair(serviceType, kTypePtr));
                }
            } else if (_types.contains(key)) {
                const QByteArray instance = normalised(target);
                if (!_instanceTypes.contains(instance)) {
                    newInstances.append(instance);
                }
                _instanceTypes.insert(instance, key);
                _instanceNames.insert(instance, target);
            }
        } else if (type == kTypeSrv) {
            quint16 port = 0;
            int pos = rdata + 6;
            QByteArray target;
            // Priority and weight take bytes 0 to 3, the port bytes 4 and 5, and the target name
            // starts at 6. Even the shortest name needs one byte, hence at least 7.
            if (rdLength < 7 || !readU16(msg, rdata + 4, port) || !readName(msg, pos, target)) {
                continue;
            }
            _srv.insert(key, Srv{ target, port });
        } else if (type == kTypeA) {
            // A full table still accepts a new address for a host it already holds.
            if (rdLength == 4 && (_addresses.contains(key) || _addresses.count() < kMaxAddresses)) {
                // The casts to quint8 keep bytes from 0x80 up from being sign-extended into the
                // higher ones. The bytes 192, 168, 1, 7 give 0xC0A80107.
                const quint32 ipv4 = (quint32(quint8(msg.at(rdata))) << 24) | (quint32(quint8(msg.at(rdata + 1))) << 16)
                                   | (quint32(quint8(msg.at(rdata + 2))) << 8) | quint32(quint8(msg.at(rdata + 3)));
                _addresses.insert(key, QHostAddress(ipv4));
            }
        } else if (type == kTypeTxt) {
            QMap<QByteArray, QByteArray> attributes;
            int pos = rdata;
            while (pos < rdata + rdLength) {
                const int len = static_cast<quint8>(msg.at(pos));
                if (pos + 1 + len > rdata + rdLength) {
                    break;
                }
                const QByteArray entry = msg.mid(pos + 1, len);
                pos += 1 + len;
                if (entry.isEmpty()) {
                    continue;
                }
                const int eq = entry.indexOf('=');
                // "path=/a" is stored as path with the value /a; an entry without an equals sign
                // becomes a key with an empty value.
                attributes.insert(eq < 0 ? entry : entry.left(eq), eq < 0 ? QByteArray() : entry.mid(eq + 1));
            }
            _txt.insert(key, attributes);
        }
    }

    // Ask once for what is still missing of the instances first seen in this message.
    for (const QByteArray& instance : newInstances) {
        // Checked only after all records are read, since the SRV record may follow its PTR record
        // in the same message.
        if (!_srv.contains(instance)) {
            followUps.append(qMakePair(_instanceNames.value(instance), kTypeSrv));
            followUps.append(qMakePair(_instanceNames.value(instance), kTypeTxt));
        }
    }
    if (!followUps.isEmpty()) {
        _sendQuery(followUps);
    }
    _reportComplete();
}

void VyrMdnsBrowser::_reportComplete()
{
    for (auto it = _instanceTypes.cbegin(); it != _instanceTypes.cend(); ++it) {
        const QByteArray& instance = it.key();
        // An SRV record is enough to report an instance; attributes and address are filled with
        // what has arrived by then. Without one the instance waits for a later message.
        if (_reported.contains(instance) || !_srv.contains(instance)) {
            continue;
        }
        _reported.insert(instance);

        const QByteArray& type = it.value();
        const QByteArray fullName = _instanceNames.value(instance);
        VyrMdnsService service;
        service.type = type;
        // Removes the type and the dot before it: "Foo._http._tcp.local." has 21 characters and
        // its type 17, so the first 21 - 17 - 1 = 3 remain, "Foo".
        service.name = fullName.left(qMax(0, fullName.size() - type.size() - 1));
        service.hostname = _srv.value(instance).target;
        service.port = _srv.value(instance).port;
        service.attributes = _txt.value(instance);
        service.address = _addresses.value(normalised(service.hostname));
        qCDebug(VyrMdnsBrowserLog) << "service" << service.type << service.name << service.hostname << service.port;
        emit serviceAdded(service);
    }
}
