/*
 * Carries a link's bytes over one UDP socket and works out which peers to send to. Host texts are
 * checked and resolved first, and the configuration keeps the resulting addresses under its own
 * mutex. The link runs its own thread: _connect copies the port and starts it, run binds the
 * socket, serves the event loop and deletes the socket at the end. A received datagram teaches the
 * link its sender as a peer, and a write goes to the configured hosts and the learned peers. The
 * learned list has a second mutex, and peers silent for too long drop out of it.
 */
#include "UDPLink.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSet>
#include <QUdpSocket>

#include <condition_variable>
#include <thread>

#include "LinkSettingsAccess.h"
#include "ProtocolTimeSource.h"
#include "VyrLoggingCategory.h"

VYR_LOGGING_CATEGORY(UDPLinkLog, "UDPLinkLog")

namespace {

/// A host-name lookup run on a worker thread, so the caller can give up after a time-out
/// while the lookup finishes (and is discarded) in the background.
struct HostLookup
{
    std::mutex              mutex;
    std::condition_variable done;
    bool                    finished = false;
    QHostInfo               info;
};

QHostInfo lookupHostBounded(const QString& name, int timeoutMs, bool* timedOut)
{
    // Caller and worker share ownership: after a time-out the caller returns, and the worker still
    // has a valid object to write its late result to.
    auto lookup = std::make_shared<HostLookup>();
    std::thread([lookup, name]() {
        QHostInfo info = QHostInfo::fromName(name);
        std::lock_guard<std::mutex> lock(lookup->mutex);
        lookup->info = info;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();

    // The wait checks finished itself, so a lookup that ends before the wait begins is not missed
    // and a spurious wake-up is not taken for a result.
    std::unique_lock<std::mutex> lock(lookup->mutex);
    *timedOut = !lookup->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&lookup]() { return lookup->finished; });
    return *timedOut ? QHostInfo() : lookup->info;
}

constexpr int kMaxReceiveChunk = 10 * 1024;

} // namespace

namespace {

/// Whether the text starts like a dotted IPv4 address ("10.0.0.5x", "300.1.1.1", "1.2.3"): such
/// a text is an address or nothing, and is never looked up as a host name.
bool looksLikeIPv4(const QString& text)
{
    static const QRegularExpression numeric(QStringLiteral("^[0-9]+(\\.[0-9]*)*$"));
    static const QRegularExpression quadPrefix(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"));
    return numeric.match(text).hasMatch() || quadPrefix.match(text).hasMatch();
}

/// The address of a strict dotted quad (four decimal numbers of 0 to 255), else an empty text.
QString dottedQuad(const QString& text)
{
    static const QRegularExpression quad(QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch match = quad.match(text);
    if (!match.hasMatch()) {
        return QString();
    }
    QStringList parts;
    for (int i = 1; i <= 4; i++) {
        const int value = match.captured(i).toInt();
        if (value > 255) {
            return QString();
        }
        parts << QString::number(value);
    }
    return parts.join(QLatin1Char('.'));
}

/// Host-name syntax: dot-separated labels of letters, digits, hyphens (not at either end of a
/// label) and underscores (which some local and discovered names carry), at most 63 characters
/// each and 253 in all.
bool isHostNameSyntax(const QString& text)
{
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?$"));
    QString name = text;
    // One closing dot is allowed. With two, as in "host..", an empty label is left after the split
    // and fails the pattern.
    if (name.endsWith(QLatin1Char('.'))) {
        name.chop(1);
    }
    if (name.isEmpty() || name.size() > 253) {
        return false;
    }
    for (const QString& part : name.split(QLatin1Char('.'))) {
        if (!label.match(part).hasMatch()) {
            return false;
        }
    }
    return true;
}

/// Names under "invalid" never exist: they are refused at once, without asking a name server.
bool isReservedInvalidName(const QString& text)
{
    QString name = text.toLower();
    if (name.endsWith(QLatin1Char('.'))) {
        name.chop(1);
    }
    return name == QLatin1String("invalid") || name.endsWith(QLatin1String(".invalid"));
}

} // namespace

// Checks the form only, without a lookup, and answers a text for the user, or an empty one when
// the form is good. A well-formed name may still fail to resolve in hostToIPv4Address.
QString hostProblem(const QString& text)
{
    if (text.isEmpty()) {
        return QCoreApplication::translate("UDPConfiguration", "Enter an address or a host name.");
    }
    if (text == QLatin1String("::1")) {
        return QString();
    }
    if (looksLikeIPv4(text)) {
        return dottedQuad(text).isEmpty()
            ? QCoreApplication::translate("UDPConfiguration", "\"%1\" is not an IPv4 address.").arg(text)
            : QString();
    }
    if (!isHostNameSyntax(text)) {
        return QCoreApplication::translate("UDPConfiguration", "\"%1\" is neither an IPv4 address nor a host name.").arg(text);
    }
    return QString();
}

// Answers the address as text, or an empty text when there is none. A host name can block the
// caller for up to hostLookupTimeoutMs; addresses are answered at once.
QString hostToIPv4Address(const QString& text)
{
    if (text == QLatin1String("::1")) {
        return text;
    }
    if (looksLikeIPv4(text)) {
        return dottedQuad(text);
    }
    if (!isHostNameSyntax(text) || isReservedInvalidName(text)) {
        return QString();
    }

    bool timedOut = false;
    const QHostInfo info = lookupHostBounded(text, hostLookupTimeoutMs, &timedOut);
    if (timedOut) {
        qCWarning(UDPLinkLog) << "Host lookup timed out:" << text;
        return QString();
    }
    if (info.error() == QHostInfo::NoError) {
        // Takes the first address without a colon, which is the first IPv4 one; a name with IPv6
        // addresses only counts as unresolved.
        for (const QHostAddress& address : info.addresses()) {
            const QString addressText = address.toString();
            if (!addressText.contains(QLatin1Char(':'))) {
                return addressText;
            }
        }
    }
    return QString();
}

//-----------------------------------------------------------------------------
// UDPConfiguration

UDPConfiguration::UDPConfiguration(const QString& name)
    : LinkConfiguration(name)
{
    _localPort = LinkSettingsAccess::udpListenPort();
    const QString targetHost = LinkSettingsAccess::udpTargetHostIP();
    if (!targetHost.isEmpty()) {
        addHost(targetHost, LinkSettingsAccess::udpTargetHostPort());
    }
}

UDPConfiguration::UDPConfiguration(UDPConfiguration* source)
    : LinkConfiguration(source)
{
    _copyFrom(source);
}

UDPConfiguration::~UDPConfiguration()
{
    _clearTargetHosts();
}

void UDPConfiguration::copyFrom(LinkConfiguration* source)
{
    LinkConfiguration::copyFrom(source);
    _copyFrom(source);
}

void UDPConfiguration::_copyFrom(LinkConfiguration* source)
{
    auto* udpSource = qobject_cast<UDPConfiguration*>(source);
    if (!udpSource) {
        qWarning() << "Internal error";
        return;
    }
    _localPort = udpSource->localPort();
    _clearTargetHosts();
    // targetHosts() hands out a copy made under the source's lock, so the two objects' mutexes are
    // not held together.
    for (const UDPCLient& target : udpSource->targetHosts()) {
        {
            std::lock_guard<std::mutex> lock(_targetHostsMutex);
            if (_targetHosts.contains(target)) {
                continue;
            }
            _targetHosts.append(target);
        }
        _updateHostList();
    }
}

void UDPConfiguration::_clearTargetHosts()
{
    std::lock_guard<std::mutex> lock(_targetHostsMutex);
    _targetHosts.clear();
}

QList<UDPCLient> UDPConfiguration::targetHosts() const
{
    std::lock_guard<std::mutex> lock(_targetHostsMutex);
    return _targetHosts;
}

QString UDPConfiguration::addHost(const QString& host)
{
    if (host.contains(QLatin1Char(':'))) {
        const QStringList parts = host.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        bool ok = false;
        const uint port = parts.last().trimmed().toUInt(&ok);
        // The range is checked before the cast to 16 bits, where 65536 would turn into 0.
        if (!ok || port < 1 || port > 65535) {
            qWarning() << "UDP:" << "Not a port:" << parts.last() << "in" << host;
            return tr("\"%1\" is not a port: enter a number from 1 to 65535 after the colon.").arg(parts.last().trimmed());
        }
        return addHost(parts.first().trimmed(), static_cast<quint16>(port));
    }
    return addHost(host.trimmed(), _localPort);
}

QString UDPConfiguration::addHost(const QString& host, quint16 port)
{
    const QString problem = hostProblem(host);
    if (!problem.isEmpty()) {
        qWarning() << "UDP:" << "Not an address:" << host << "port:" << port;
        return problem;
    }
    // Resolved before the mutex is taken, so a slow lookup does not hold up a write that asks for
    // targetHosts(). The list stores the address and not the name.
    const QString ip = hostToIPv4Address(host);
    if (ip.isEmpty()) {
        qWarning() << "UDP:" << "Could not resolve host:" << host << "port:" << port;
        return tr("Could not resolve host \"%1\".").arg(host);
    }
    const UDPCLient target(QHostAddress(ip), port);
    {
        std::lock_guard<std::mutex> lock(_targetHostsMutex);
        if (_targetHosts.contains(target)) {
            return QString();
        }
        _targetHosts.append(target);
    }
    _updateHostList();
    return QString();
}

void UDPConfiguration::removeHost(const QString& host)
{
    if (host.contains(QLatin1Char(':'))) {
        const QStringList parts = host.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        // A host name is resolved again here and matches only when it still gives the stored
        // address.
        const UDPCLient target(QHostAddress(hostToIPv4Address(parts.first().trimmed())),
                               static_cast<quint16>(parts.last().toUInt()));
        bool removed = false;
        {
            std::lock_guard<std::mutex> lock(_targetHostsMutex);
            removed = _targetHosts.removeOne(target);
        }
        if (removed) {
            _updateHostList();
            return;
        }
    }
    qWarning() << "UDP:" << "Could not remove unknown host:" << host;
    _updateHostList();
}

// Call it without _targetHostsMutex held: targetHosts() locks that mutex, which is not recursive.
void UDPConfiguration::_updateHostList()
{
    _hostList.clear();
    for (const UDPCLient& target : targetHosts()) {
        _hostList.append(target.address.toString() + QLatin1Char(':') + QString::number(target.port));
    }
    emit hostListChanged();
}

void UDPConfiguration::saveSettings(QSettings& settings, const QString& root)
{
    // One snapshot serves the count and the entries, so they agree even if a host is added
    // meanwhile.
    const QList<UDPCLient> targets = targetHosts();
    settings.beginGroup(root);
    settings.setValue(QStringLiteral("port"), static_cast<int>(_localPort));
    settings.setValue(QStringLiteral("hostCount"), targets.count());
    for (int i = 0; i < targets.count(); i++) {
        settings.setValue(QStringLiteral("host%1").arg(i), targets[i].address.toString());
        settings.setValue(QStringLiteral("port%1").arg(i), static_cast<int>(targets[i].port));
    }
    settings.endGroup();
}

void UDPConfiguration::loadSettings(QSettings& settings, const QString& root)
{
    _clearTargetHosts();
    settings.beginGroup(root);
    _localPort = portSetting(settings, QStringLiteral("port"), LinkSettingsAccess::udpListenPort());
    // Only the hosts that exist are read, whatever the count says, and no more than a link
    // sends to.
    const int count = settings.value(QStringLiteral("hostCount"), 0).toInt();
    const QList<int> indices = storedIndices(settings.childKeys(), QStringLiteral("host"), count);
    int added = 0;
    for (const int i : indices) {
        const QString hostKey = QStringLiteral("host%1").arg(i);
        const QString portKey = QStringLiteral("port%1").arg(i);
        if (!settings.contains(portKey)) {
            continue;
        }
        // Counts each entry that has a port, also one that addHost then refuses. With a limit of N
        // the first N pass and the next one ends the loop.
        if (added++ == kMaxTargetHosts) {
            qWarning() << "UDP:" << "more than" << kMaxTargetHosts << "target hosts stored; the rest are not read";
            break;
        }
        addHost(settings.value(hostKey).toString(), portSetting(settings, portKey, LinkSettingsAccess::udpTargetHostPort()));
    }
    settings.endGroup();
    // When no host was added above, this is the only call that empties the shown list and signals
    // the change.
    _updateHostList();
}

//-----------------------------------------------------------------------------
// UDPLink

UDPLink::UDPLink(const SharedLinkConfigurationPtr& config)
    : LinkInterface(config)
    , _udpConfig(qobject_cast<UDPConfiguration*>(config.get()))
    , _localAddresses(QNetworkInterface::allAddresses())
{
    if (!_udpConfig) {
        qWarning() << "Internal error";
    }
    // The object moves into the thread it runs, so that its queued slots execute in run()'s event
    // loop, on the thread that owns the socket.
    moveToThread(this);
}

UDPLink::~UDPLink()
{
    // This is the class's own disconnect(), not QObject's: it waits for the thread, which must
    // have ended before the members go.
    disconnect();
    _running = false;
    quit();
    wait();
    std::lock_guard<std::mutex> lock(_sessionTargetsMutex);
    _sessionTargets.clear();
}

bool UDPLink::_connect()
{
    if (isRunning() || _running) {
        _running = false;
        quit();
        wait();
    }
    // Taken here, on the configuration's thread, so the link thread never reads the setting
    // while the user edits it.
    _bindPort = _udpConfig ? _udpConfig->localPort() : 0;
    // Set before start(), because run() enters its event loop only while this is true. The true
    // answer below means that the thread was started; whether the port was bound is told by
    // connected() or communicationError().
    _running = true;
    start(NormalPriority);
    return true;
}

void UDPLink::run()
{
    // A stop request during the bind clears _running, and the loop is then skipped.
    if (_hardwareConnect() && _running) {
        exec();
    }
    // The socket belongs to this thread: close and delete it here, before the thread ends.
    if (_socket) {
        QObject::disconnect(_socket, &QUdpSocket::readyRead, this, &UDPLink::readBytes);
        _socket->close();
        delete _socket;
        _socket = nullptr;
    }
    _boundPort = 0;
    _connectState = false;
}

namespace {

/// Whether a socket of another program (or another link) listens on the port already.
bool udpPortTaken(quint16 port)
{
    QUdpSocket probe;
    probe.setProxy(QNetworkProxy::NoProxy);
    if (probe.bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress)) {
        probe.close();
        return false;
    }
    // Other failures, such as a missing permission, do not count as taken; the real bind reports
    // them.
    return probe.error() == QAbstractSocket::AddressInUseError;
}

/// True the first time it is asked for a port in this run: the user hears of a shared port once.
bool firstSharedPortNotice(quint16 port)
{
    static std::mutex mutex;
    static QSet<quint16> told;
    std::lock_guard<std::mutex> lock(mutex);
    if (told.contains(port)) {
        return false;
    }
    told.insert(port);
    return true;
}

} // namespace

bool UDPLink::_hardwareConnect()
{
    delete _socket;
    _socket = new QUdpSocket(this);
    // Set before the bind, so disconnect() reports disconnected() even for a link that never got
    // its port.
    _hadSocket = true;
    _socket->setProxy(QNetworkProxy::NoProxy);

    // A given port is shared with other programs listening on it; port 0 asks the system for a
    // port of this link's own, which must not be shared, or the system may hand out one that
    // another sharing socket holds already.
    const QAbstractSocket::BindMode mode = _bindPort == 0
        ? QAbstractSocket::DontShareAddress
        : QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    // Must run before the bind below, or the probe would meet this link's own socket.
    const bool portTaken = _bindPort != 0 && udpPortTaken(_bindPort);
    const bool bound = _socket->bind(QHostAddress::AnyIPv4, _bindPort, mode);
    if (bound) {
        _boundPort = _socket->localPort();    // before the link reads as connected
    }
    _connectState = bound;
    if (_connectState) {
        _socket->joinMulticastGroup(QHostAddress(QStringLiteral("224.0.0.1")));
        _socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 256 * 1024);
        _socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 512 * 1024);
        QObject::connect(_socket, &QUdpSocket::readyRead, this, &UDPLink::readBytes);
        emit connected();
        // The port stays shared, as other tools expect; but a program that listens on it too
        // gets part of the vehicle's datagrams, and this one misses them.
        if (portTaken && firstSharedPortNotice(_bindPort)) {
            emit communicationError(tr("UDP Link"),
                                    tr("UDP port %1 is already in use by another program. The vehicle's messages are shared "
                                       "with it, so some of them may not arrive here. Close the other program or choose "
                                       "another port.").arg(_bindPort));
        }
    } else {
        emit communicationError(tr("UDP Link Error"), tr("Error binding UDP port: %1").arg(_socket->errorString()));
    }
    return _connectState;
}

void UDPLink::readBytes()
{
    if (!_socket) {
        return;
    }
    QByteArray buffer;
    // Silence is measured on the monotonic clock: a change of the wall clock neither drops a
    // live peer nor keeps a dead one.
    const qint64 nowMs = ProtocolTimeSource::instance()->monotonicMSecs();
    while (_socket->hasPendingDatagrams()) {
        QByteArray datagram;
        datagram.resize(static_cast<int>(_socket->pendingDatagramSize()));
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = _socket->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        if (read < 0) {
            break;
        }
        datagram.resize(static_cast<int>(read));
        // Datagrams are joined here, so one bytesReceived may carry several and their borders are
        // lost; a consumer has to parse a byte stream.
        buffer.append(datagram);
        // The size is tested after appending: with 1200-byte datagrams eight make 9600 bytes and
        // wait, and the ninth makes 10800, over the limit of 10240, and sends the lot.
        if (buffer.size() > kMaxReceiveChunk) {
            emit bytesReceived(this, buffer);
            buffer.clear();
        }

        QHostAddress peer = sender;
        // A sender on this machine can show up under any of its interface addresses; mapping them
        // to loopback keeps one program from being learned as several peers.
        for (const QHostAddress& local : _localAddresses) {
            if (local.isEqual(sender)) {
                peer = QHostAddress(QStringLiteral("127.0.0.1"));
                break;
            }
        }
        _learnTarget(UDPCLient(peer, senderPort), nowMs);
    }
    if (!buffer.isEmpty()) {
        emit bytesReceived(this, buffer);
    }
}

void UDPLink::_writeBytes(const QByteArray data)
{
    if (!_socket) {
        return;
    }
    // Announced once per write, whatever the number of targets, and before the mutex is taken, so
    // a receiver may call learnedTargets().
    emit bytesSent(this, data, ProtocolTimeSource::instance()->currentMSecsSinceEpoch());

    const QList<UDPCLient> configured = _udpConfig ? _udpConfig->targetHosts() : QList<UDPCLient>();
    std::lock_guard<std::mutex> lock(_sessionTargetsMutex);
    _expireTargets(ProtocolTimeSource::instance()->monotonicMSecs());
    for (const UDPCLient& target : configured) {
        bool learned = false;
        // A configured host that is also a learned peer is left to the second loop. With A and B
        // configured and B and C learned, the first loop sends to A and the second to B and C.
        for (const LearnedTarget& entry : qAsConst(_sessionTargets)) {
            if (entry.target == target) {
                learned = true;
                break;
            }
        }
        if (!learned) {
            _writeDataGram(data, target);
        }
    }
    for (const LearnedTarget& entry : qAsConst(_sessionTargets)) {
        _writeDataGram(data, entry.target);
    }
}

void UDPLink::_learnTarget(const UDPCLient& target, qint64 nowMs)
{
    std::lock_guard<std::mutex> lock(_sessionTargetsMutex);
    _expireTargets(nowMs);
    // The search for the target also notes the entry heard from longest ago, which gives way when
    // the list is full.
    int oldest = -1;
    for (int i = 0; i < _sessionTargets.count(); i++) {
        LearnedTarget& entry = _sessionTargets[i];
        if (entry.target == target) {
            entry.lastHeardMs = nowMs;
            return;
        }
        if (oldest < 0 || entry.lastHeardMs < _sessionTargets[oldest].lastHeardMs) {
            oldest = i;
        }
    }
    if (_sessionTargets.count() >= maxLearnedTargets) {
        qCDebug(UDPLinkLog) << "Too many peers, dropping the one heard from longest ago" << _sessionTargets[oldest].target.address
                            << _sessionTargets[oldest].target.port;
        _sessionTargets.removeAt(oldest);
    }
    qCDebug(UDPLinkLog) << "Adding target" << target.address << target.port;
    _sessionTargets.append({ target, nowMs });
}

void UDPLink::_expireTargets(qint64 nowMs)
{
    // Called with _sessionTargetsMutex held. At most once a second: the list is short, but a
    // write or a burst of datagrams should not walk it every time.
    if (nowMs >= _lastExpiryMs && nowMs - _lastExpiryMs < 1000) {
        return;
    }
    // Reached also when the time given lies before the last sweep, so an earlier reading cannot
    // block expiry. Sweeps happen on reads and writes alone, so a peer can stay listed past its
    // limit while the link is idle.
    _lastExpiryMs = nowMs;
    // Backwards, so that removing an entry does not shift those still to be checked.
    for (int i = _sessionTargets.count() - 1; i >= 0; i--) {
        const qint64 silentMs = nowMs - _sessionTargets[i].lastHeardMs;
        if (silentMs > learnedTargetExpiryMs) {
            qCDebug(UDPLinkLog) << "Dropping silent target" << _sessionTargets[i].target.address << _sessionTargets[i].target.port;
            _sessionTargets.removeAt(i);
        }
    }
}

void UDPLink::_writeDataGram(const QByteArray& data, const UDPCLient& target)
{
    // _socket must not be null here; _writeBytes checks it. A failure is logged and not passed on,
    // so the remaining targets still get the data.
    if (_socket->writeDatagram(data, target.address, target.port) < 0) {
        qWarning() << "Error writing to" << target.address << target.port;
    }
}

void UDPLink::disconnect()
{
    // wait() blocks until run() has deleted the socket, so call this from a thread other than the
    // link's own.
    _running = false;
    quit();
    wait();
    _connectState = false;
    // Lets a second call, such as the destructor's, pass without another signal.
    if (_hadSocket) {
        _hadSocket = false;
        emit disconnected();
    }
}

QList<UDPCLient> UDPLink::learnedTargets() const
{
    // The copy is taken without expiring entries, so a peer gone silent can still be in it.
    std::lock_guard<std::mutex> lock(_sessionTargetsMutex);
    QList<UDPCLient> targets;
    targets.reserve(_sessionTargets.count());
    for (const LearnedTarget& entry : _sessionTargets) {
        targets.append(entry.target);
    }
    return targets;
}
