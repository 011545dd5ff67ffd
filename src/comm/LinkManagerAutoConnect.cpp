// The link manager's automatic-connection pass: run once a second by _autoConnectTimer.

#include "LinkManager.h"

#include <QHostInfo>

#include <QSerialPort>

#include "AutoConnectSettingsAccess.h"
#include "GPSManager.h"
#include "SerialLink.h"
#include "TCPLink.h"
#include "UDPLink.h"
#include "UdpIODevice.h"
#include "VyrMdnsBrowser.h"
#include "VyrNmeaDeviceDetector.h"
#include "VyrPositionManager.h"
#include "VyrSerialPortInfo.h"

namespace {

// These names identify the automatic links: _liveLinkNamed uses them to tell whether one is up,
// and _dropStaleDynamicConfigurations to find its leftovers. Two kinds of link of the same type
// must not share a name.
const char* const kAutoConnectUdpName       = "UDP Link (AutoConnect)";
const char* const kForwardingLinkName       = "MAVLink Forwarding Link";
const char* const kZeroConfUdpName          = "ZeroConf UDP";
const char* const kZeroConfTcpName          = "ZeroConf TCP";
const char* const kNmeaUdpPortChoice        = "UDP Port";
// The standard DNS-SD name for asking which service types exist. The answers are not limited to
// MAVLink, so _zeroConfServiceAdded filters them.
const char* const kZeroConfBrowseType       = "_services._dns-sd._udp.local.";
// Turns passes into time and must agree with the interval given to _autoConnectTimer in
// setToolbox.
const int         kAutoConnectPeriodMs      = 1000;
// How long a board must stay listed before its port is opened; _scanSerialPorts counts this in
// passes.
const int         kBoardConnectDelayMs      = 6000;
// Waits before an RTK receiver port that failed is tried again, in passes: 2, 4, 8 ... 60.
const int         kRtkRetryPasses           = 2;
const int         kRtkRetryMaxPasses        = 60;
// Passes a discovered TCP service that failed to connect waits before the next attempt:
// doubled with each further failure, up to the maximum.
const int         kServiceRetryPasses       = 5;
const int         kServiceRetryMaxPasses    = 60;

/// The passes to wait after the failures-th failure in a row: first, doubled with each further
/// failure, up to max.
int retryWaitPasses(int failures, int first, int max)
{
    // With first 5 and max 60, failures 1 to 5 give 5, 10, 20, 40 and 60 (80 cut down). The shift
    // stops at 8, so a long run of failures cannot overflow it. failures must be at least 1, as a
    // negative shift is undefined.
    return qMin(first << qMin(failures - 1, 8), max);
}

} // namespace

void LinkManager::_stopZeroConfDiscovery()
{
    // Deleting null does nothing, so this can be called whether or not a browser is running.
    delete _zeroConfBrowser;
    _zeroConfBrowser = nullptr;
}

void LinkManager::_destroyAutoConnectState()
{
    // Pointers are reset after each delete. The finder is a child of the manager, and deleting it
    // here also takes it off the parent's list, so it is not deleted again.
    _stopZeroConfDiscovery();
    delete _nmeaSerialPort;
    _nmeaSerialPort = nullptr;
    delete _nmeaFinder;
    _nmeaFinder = nullptr;
}

bool LinkManager::_liveLinkNamed(LinkConfiguration::LinkType type, const QString& name)
{
    for (const SharedLinkInterfacePtr& link : _liveLinks) {
        // The configuration is held by a shared pointer during the comparison. A link without one
        // counts as no match.
        const SharedLinkConfigurationPtr config = link->linkConfiguration();
        if (config && config->type() == type && config->name() == name) {
            return true;
        }
    }
    return false;
}

void LinkManager::_dropStaleDynamicConfigurations(LinkConfiguration::LinkType type, const QString& name)
{
    // The pass makes a fresh configuration whenever the link of its name is gone (it
    // disconnected, or its connect failed). The earlier one, which no link uses any more, is
    // dropped, so that the list does not grow by one configuration a second.
    for (int i = _listedConfigurations.count() - 1; i >= 0; i--) {
        // Runs backwards, so that removing entry i does not move the entries still to be visited.
        // Configurations of the user are kept even under the same name, because they are not
        // dynamic, and so is one that still has a link.
        LinkConfiguration* config = _listedConfigurations[i].get();
        if (config && config->isDynamic() && config->type() == type && config->name() == name && !config->link()) {
            // Model first: removing the list entry may delete the configuration that the model
            // points to.
            _configurationModel.removeOne(config);
            _listedConfigurations.removeAt(i);
        }
    }
}

bool LinkManager::_portAlreadyConnected(const QString& portName)
{
    const QString searchPort = portName.trimmed();
    for (const SharedLinkInterfacePtr& link : _liveLinks) {
        // The cast gives null for links that are not serial, and these are passed over.
        auto* serialConfig = qobject_cast<SerialConfiguration*>(link->linkConfiguration().get());
        if (serialConfig && serialConfig->portName() == searchPort) {
            return true;
        }
    }
    return false;
}

void LinkManager::_addUDPAutoConnectLink()
{
    // The setting is read on each pass and decides only about making a link. Switching it off does
    // not close one that is already up.
    if (!AutoConnectSettingsAccess::autoConnectUDP()) {
        return;
    }
    const QString name = QString::fromLatin1(kAutoConnectUdpName);
    if (_liveLinkNamed(LinkConfiguration::TypeUdp, name)) {
        return;
    }
    qCDebug(LinkManagerLog) << "New auto-connect UDP port added";
    // Must come before addConfiguration. It also clears away the configuration of an attempt that
    // failed in an earlier pass.
    _dropStaleDynamicConfigurations(LinkConfiguration::TypeUdp, name);
    auto* udpConfig = new UDPConfiguration(name);
    // Dynamic keeps the configuration out of the saved settings and allows
    // _dropStaleDynamicConfigurations to remove it.
    udpConfig->setDynamic(true);
    SharedLinkConfigurationPtr config = addConfiguration(udpConfig);
    // The result is not needed: after a failure no live link has this name, so the next pass
    // simply tries again.
    createConnectedLink(config);
}

void LinkManager::_addMAVLinkForwardingLink()
{
    if (!AutoConnectSettingsAccess::forwardMavlink()) {
        return;
    }
    const QString name = QString::fromLatin1(kForwardingLinkName);
    // Also true while the link runs with an older host setting, so a changed host name takes
    // effect only when the link is made anew.
    if (_liveLinkNamed(LinkConfiguration::TypeUdp, name)) {
        return;
    }
    qCDebug(LinkManagerLog) << "New MAVLink forwarding port added";
    _dropStaleDynamicConfigurations(LinkConfiguration::TypeUdp, name);
    auto* udpConfig = new UDPConfiguration(name);
    udpConfig->setDynamic(true);
    udpConfig->addHost(AutoConnectSettingsAccess::forwardMavlinkHostName());
    // The link only sends: on the listening port it would share the automatic UDP link's
    // port, and the system hands each datagram to one socket only, the last one bound.
    udpConfig->setLocalPort(0);
    SharedLinkConfigurationPtr config = addConfiguration(udpConfig);
    createConnectedLink(config);
}

void LinkManager::_addZeroConfAutoConnectLink()
{
    // Switched off: no browser may go on reporting services.
    _stopZeroConfDiscovery();
    // Checked after the old browser is gone, so switching the setting off ends discovery at the
    // next pass.
    if (!AutoConnectSettingsAccess::autoConnectZeroConf()) {
        return;
    }
    _zeroConfBrowser = new VyrMdnsBrowser(QByteArray(kZeroConfBrowseType), this);
    connect(_zeroConfBrowser, &VyrMdnsBrowser::serviceAdded, this, &LinkManager::_zeroConfServiceAdded);
}

void LinkManager::_zeroConfServiceAdded(const VyrMdnsService& service)
{
    qCDebug(LinkManagerVerboseLog) << "Found Zero-Conf:" << service.type << service.name << service.hostname
                                   << service.port << service.attributes;

    // Reports arrive outside the pass, so its check for holds does not cover them and is repeated
    // here.
    if (!service.type.startsWith("_mavlink") || connectionsSuspended()) {
        return;
    }
    QString hostname = QString::fromUtf8(service.hostname);
    // DNS names may end in a dot for the root: drone.local. becomes drone.local.
    if (hostname.endsWith(QLatin1Char('.'))) {
        hostname.chop(1);
    }

    if (service.type.startsWith("_mavlink._udp")) {
        const QString name = QString::fromLatin1(kZeroConfUdpName);
        // The link's name is fixed, so one discovered UDP service is connected at a time. Others
        // are ignored until that link is gone.
        if (_liveLinkNamed(LinkConfiguration::TypeUdp, name)) {
            return;
        }
        _dropStaleDynamicConfigurations(LinkConfiguration::TypeUdp, name);
        auto* udpConfig = new UDPConfiguration(name);
        udpConfig->addHost(hostname, service.port);
        udpConfig->setLocalPort(0);     // talks to the service, not on the listening port
        udpConfig->setAutoConnect(true);
        udpConfig->setDynamic(true);
        SharedLinkConfigurationPtr config = addConfiguration(udpConfig);
        createConnectedLink(config);
    } else if (service.type.startsWith("_mavlink._tcp")) {
        const QString name = QString::fromLatin1(kZeroConfTcpName);
        if (_liveLinkNamed(LinkConfiguration::TypeTcp, name)) {
            return;
        }
        // The host's address: the service's own address record, a numeric host, or else the
        // name looked up (without blocking). A service whose host has no address is skipped.
        if (!service.address.isNull()) {
            // An address that came with the service is used first, as it needs no lookup.
            _connectZeroConfTcp(service.address, service.port);
            return;
        }
        // Built from text that is not a numeric address, QHostAddress is null, and the lookup
        // below takes over.
        const QHostAddress numeric(hostname);
        if (!numeric.isNull()) {
            _connectZeroConfTcp(numeric, service.port);
            return;
        }
        // Copied, because service is only a reference and may be gone when the lookup answers.
        // Passing this as the context drops the answer if the manager is destroyed first.
        const quint16 port = service.port;
        QHostInfo::lookupHost(hostname, this, [this, hostname, port](const QHostInfo& info) {
            for (const QHostAddress& address : info.addresses()) {
                // The first IPv4 or IPv6 address is the one tried; the rest of the answer is not
                // used, even if that connect fails.
                if (address.protocol() == QAbstractSocket::IPv4Protocol || address.protocol() == QAbstractSocket::IPv6Protocol) {
                    _connectZeroConfTcp(address, port);
                    return;
                }
            }
            qCDebug(LinkManagerLog) << "Discovered TCP service skipped: no address for" << hostname << info.errorString();
        });
    }
}

void LinkManager::_connectZeroConfTcp(const QHostAddress& address, quint16 port)
{
    const QString name = QString::fromLatin1(kZeroConfTcpName);
    // Asked again because a lookup may have taken a while: a hold may have begun since, or another
    // service may have taken the link's name.
    if (connectionsSuspended() || _liveLinkNamed(LinkConfiguration::TypeTcp, name)) {
        return;
    }
    const QString serviceKey = address.toString() + QLatin1Char(':') + QString::number(port);
    // Indexing creates an empty entry for a service not seen before. Its notBeforePass is 0, so
    // the first attempt goes ahead.
    ServiceRetry& retry = _zeroConfRetries[serviceKey];
    if (_autoConnectPass < retry.notBeforePass) {
        qCDebug(LinkManagerVerboseLog) << "Discovered service failed before, waiting" << serviceKey;
        return;
    }
    // Counted as failed until it connects.
    retry.failures++;
    // Written before the attempt, so a connect that fails later in the background needs no
    // handling of its own. A first failure at pass 100 blocks the service until pass 105; a second
    // one at 105 blocks it until 115.
    retry.notBeforePass = _autoConnectPass + retryWaitPasses(retry.failures, kServiceRetryPasses, kServiceRetryMaxPasses);

    _dropStaleDynamicConfigurations(LinkConfiguration::TypeTcp, name);
    auto* tcpConfig = new TCPConfiguration(name);
    tcpConfig->setAddress(address);
    tcpConfig->setPort(port);
    tcpConfig->setAutoConnect(true);
    tcpConfig->setDynamic(true);
    tcpConfig->setConnectInBackground(true);            // the GUI thread does not wait for it
    SharedLinkConfigurationPtr config = addConfiguration(tcpConfig);
    if (createConnectedLink(config) && config->link()) {
        // A link may already be up when createConnectedLink returns. Its connected signal would
        // then have passed unseen, so the entry is removed directly; otherwise that waits for the
        // signal.
        if (config->link()->isConnected()) {
            _zeroConfRetries.remove(serviceKey);
        } else {
            // Once connected, the history is forgotten, so a later loss of the link starts again
            // with the shortest wait. If the signal never comes, the entry stays and the wait
            // holds.
            connect(config->link(), &LinkInterface::connected, this, [this, serviceKey]() {
                _zeroConfRetries.remove(serviceKey);
            });
        }
    }
}

void LinkManager::_updateNmeaUdpSource()
{
    if (AutoConnectSettingsAccess::autoConnectNmeaPort() == QLatin1String(kNmeaUdpPortChoice)) {
        const quint16 port = AutoConnectSettingsAccess::nmeaUdpPort();
        // Rebinds only after a change of port or if the socket is not bound. A bind that failed is
        // therefore tried again at the next pass.
        if (_nmeaUdpDevice->localPort() != port || _nmeaUdpDevice->state() != QAbstractSocket::BoundState) {
            qCDebug(LinkManagerLog) << "Changing port for UDP NMEA stream";
            _nmeaUdpDevice->close();
            _nmeaUdpDevice->bind(QHostAddress::AnyIPv4, port);
            if (_toolbox && _toolbox->positionManager()) {
                _toolbox->positionManager()->setNmeaSourceDevice(_nmeaUdpDevice);
            }
        }
        // The serial port goes only after the position manager has been given the UDP device. It
        // must be gone before _scanSerialPorts runs, whose clean-up would otherwise set the source
        // to null and undo the change.
        if (_nmeaSerialPort) {
            _nmeaSerialPort->close();
            delete _nmeaSerialPort;
            _nmeaSerialPort = nullptr;
            _nmeaSourceName.clear();
        }
    } else {
        // Closing also ends the bound state, so choosing UDP again later binds the socket and
        // hands it to the position manager afresh.
        _nmeaUdpDevice->close();
    }
}

void LinkManager::_updateAutoConnectLinks()
{
    // Returns before the pass is counted. Waits measured in passes therefore stand still during a
    // hold instead of running out.
    if (connectionsSuspended()) {
        return;
    }
    _autoConnectPass++;

    _addUDPAutoConnectLink();
    _addMAVLinkForwardingLink();
    _addZeroConfAutoConnectLink();
    _updateNmeaUdpSource();

    const QList<VyrSerialPortInfo> portList = VyrSerialPortInfo::availablePorts();
    // Comes before the scan, which asks the detector which ports carry NMEA or are still being
    // probed.
    _nmeaFinder->detectNmeaDevices(portList);
    // The ports being probed for NMEA wait for their probe; the others are scanned meanwhile.
    _scanSerialPorts(portList);

    // Runs after the scan, so a receiver connected in this pass is already checked here and an
    // immediate failure is noted at once.
    _checkRtkPort(portList);
}

void LinkManager::_checkRtkPort(const QList<VyrSerialPortInfo>& portList)
{
    // Compares the untrimmed location, the form in which _rtkPortLocation and _rtkFailedLocation
    // are stored.
    auto present = [&portList](const QString& location) {
        for (const VyrSerialPortInfo& port : portList) {
            if (port.systemLocation() == location) {
                return true;
            }
        }
        return false;
    };
    GPSManager* gpsManager = _toolbox ? _toolbox->gpsManager() : nullptr;

    // A port that failed is tried afresh once it has changed (gone and back) or the user has
    // switched RTK auto-connection off and on.
    if (!_rtkFailedLocation.isEmpty() && (!present(_rtkFailedLocation) || !AutoConnectSettingsAccess::autoConnectRTKGPS())) {
        // Both are reset together. While the location is remembered, its failures go on counting,
        // even across a short connection in between.
        _rtkFailedLocation.clear();
        _rtkRetry = ServiceRetry();
    }

    if (_rtkPortLocation.isEmpty()) {
        return;
    }
    // An RTK receiver that was unplugged.
    if (!present(_rtkPortLocation)) {
        // Unplugging is not counted as a failure: this branch returns before the retry
        // bookkeeping, so a receiver that comes back has only the usual board delay.
        qCDebug(LinkManagerLog) << "RTK GPS disconnected" << _rtkPortLocation;
        if (gpsManager) {
            gpsManager->disconnectGPS();
        }
        _rtkPortLocation.clear();
        return;
    }
    // Still listed, but its connection ended: the port could not be opened (no permission, held
    // elsewhere) or failed. Wait before trying it again, longer after each failure.
    if (gpsManager && !gpsManager->connected()) {
        // A connection that lasted more than 60 passes counts as having worked, so its end is
        // treated as a first failure. One that broke sooner adds to the count, and the wait
        // doubles.
        if (_rtkFailedLocation != _rtkPortLocation || _autoConnectPass - _rtkConnectedPass > kRtkRetryMaxPasses) {
            _rtkRetry = ServiceRetry();     // a new port, or one that ran for a while
        }
        _rtkFailedLocation = _rtkPortLocation;
        _rtkRetry.failures++;
        const int wait = retryWaitPasses(_rtkRetry.failures, kRtkRetryPasses, kRtkRetryMaxPasses);
        // For example, the fourth failure in a row gives 2 << 3 = 16 passes, so one noted at pass
        // 100 allows the next attempt at pass 116.
        _rtkRetry.notBeforePass = _autoConnectPass + wait;
        qWarning() << "RTK GPS on" << _rtkPortLocation << "could not be used; trying again in" << wait * kAutoConnectPeriodMs / 1000 << "s";
        // Clearing the location lets _scanSerialPorts consider the port again; it skips the port
        // stored here as already in use.
        _rtkPortLocation.clear();
    }
}

void LinkManager::_scanSerialPorts(const QList<VyrSerialPortInfo>& portList)
{
    const QString nmeaPortSetting = AutoConnectSettingsAccess::autoConnectNmeaPort();
    const QMap<QString, int>& nmeaDevices = _nmeaFinder->serialPortsWithConnectedNmeaDevices();
    VyrPositionManager* positionManager = _toolbox ? _toolbox->positionManager() : nullptr;
    GPSManager* gpsManager = _toolbox ? _toolbox->gpsManager() : nullptr;

    bool foundNmeaPort = false;
    QSet<QString> seenLocations;

    for (const VyrSerialPortInfo& portInfo : portList) {
        qCDebug(LinkManagerVerboseLog) << "-----------------------------------------------------";
        qCDebug(LinkManagerVerboseLog) << "portName:          " << portInfo.portName();
        qCDebug(LinkManagerVerboseLog) << "systemLocation:    " << portInfo.systemLocation();
        qCDebug(LinkManagerVerboseLog) << "description:       " << portInfo.description();
        qCDebug(LinkManagerVerboseLog) << "manufacturer:      " << portInfo.manufacturer();
        qCDebug(LinkManagerVerboseLog) << "serialNumber:      " << portInfo.serialNumber();
        qCDebug(LinkManagerVerboseLog) << "vendorIdentifier:  " << portInfo.vendorIdentifier();
        qCDebug(LinkManagerVerboseLog) << "productIdentifier: " << portInfo.productIdentifier();

        const QString location = portInfo.systemLocation();
        // The trimmed form is used for the setting and the detector, the untrimmed one for opening
        // the port and as the key of the wait counts.
        const QString key = location.trimmed();
        seenLocations.insert(location);

        if (key == nmeaPortSetting) {
            // Set even if the detector has not confirmed a device yet. The port merely has to be
            // listed for an existing source to survive the clean-up at the end.
            foundNmeaPort = true;
            if (nmeaDevices.contains(key)) {
                const uint32_t baud = AutoConnectSettingsAccess::autoConnectNmeaBaud();
                // Only a different port leads to a new QSerialPort. A new baud rate alone is
                // applied to the open one below, without changing the source.
                if (location != _nmeaSourceName) {
                    qCDebug(LinkManagerLog) << " Setting new nmea device to PositionManager new device = " << location
                                            << " old device = " << _nmeaSourceName;
                    _nmeaSourceName = location;
                    qCDebug(LinkManagerLog) << "Configuring nmea port" << location;
                    auto* newPort = new QSerialPort();
                    newPort->setPortName(location);
                    _nmeaSerialBaud = baud;
                    newPort->setBaudRate(static_cast<qint32>(baud));
                    qCDebug(LinkManagerLog) << "Configuring nmea baudrate" << baud;
                    // The position manager gets the new device before the old one is deleted, so
                    // it is not left with a source that has just gone. The new port has no parent;
                    // _nmeaSerialPort owns it.
                    if (positionManager) {
                        positionManager->setNmeaSourceDevice(newPort);
                    }
                    delete _nmeaSerialPort;
                    _nmeaSerialPort = newPort;
                } else if (baud != _nmeaSerialBaud && _nmeaSerialPort) {
                    _nmeaSerialBaud = baud;
                    _nmeaSerialPort->setBaudRate(static_cast<qint32>(baud));
                    qCDebug(LinkManagerLog) << "Configuring nmea baudrate" << baud;
                }
            }
            // The port chosen for NMEA never goes on to the board check, so it is not opened as a
            // vehicle link even while no NMEA device has been found on it.
            continue;
        }

        VyrSerialPortInfo::BoardType_t boardType;
        QString boardName;
        // Passes over ports that match no known board, and those that deliver NMEA or are being
        // probed, so that a link and the detector do not compete for the same port.
        if (!portInfo.lookupBoardInfo(boardType, boardName) || nmeaDevices.contains(key) || _nmeaFinder->isProbing(key)) {
            continue;
        }

        // Such a port is left before its wait is counted, so the delay does not advance while the
        // description still contains BL.
        if (boardType == VyrSerialPortInfo::BoardTypePixhawk && portInfo.description().contains(QLatin1String("BL"))) {
            qCDebug(LinkManagerLog) << "Waiting for bootloader to finish" << location;
            continue;
        }
        // Serial links are found through _liveLinks. The RTK receiver has no link there, so its
        // location is compared separately.
        if (_portAlreadyConnected(location) || location == _rtkPortLocation) {
            qCDebug(LinkManagerVerboseLog) << "Skipping existing autoconnect" << location;
            continue;
        }
        // The first sighting counts as 1 and opens nothing.
        if (!_portWaitCounts.contains(location)) {
            qCDebug(LinkManagerLog) << "Waiting for next autoconnect pass" << location;
            _portWaitCounts[location] = 1;
            continue;
        }
        // At 6000 ms and 1000 ms a pass, counts 2 to 6 still wait, as 6 * 1000 is not above 6000.
        // The seventh pass that counts the port goes on.
        if (++_portWaitCounts[location] * kAutoConnectPeriodMs <= kBoardConnectDelayMs) {
            continue;
        }
        // The count is dropped whatever happens next. If the connect fails or the board's setting
        // is off, the port goes through the full wait again.
        _portWaitCounts.remove(location);

        SerialConfiguration* serialConfig = nullptr;
        // A board whose setting is off leaves serialConfig null, and nothing is opened for it.
        switch (boardType) {
        case VyrSerialPortInfo::BoardTypePixhawk:
            if (AutoConnectSettingsAccess::autoConnectPixhawk()) {
                serialConfig = new SerialConfiguration(tr("%1 on %2 (AutoConnect)").arg(boardName, portInfo.portName().trimmed()));
                serialConfig->setUsbDirect(true);
            }
            break;
        case VyrSerialPortInfo::BoardTypeSiKRadio:
            if (AutoConnectSettingsAccess::autoConnectSiKRadio()) {
                serialConfig = new SerialConfiguration(tr("%1 on %2 (AutoConnect)").arg(boardName, portInfo.portName().trimmed()));
            }
            break;
        case VyrSerialPortInfo::BoardTypePX4Flow:
            if (AutoConnectSettingsAccess::autoConnectPX4Flow()) {
                serialConfig = new SerialConfiguration(tr("%1 on %2 (AutoConnect)").arg(boardName, portInfo.portName().trimmed()));
            }
            break;
        case VyrSerialPortInfo::BoardTypeOpenPilot:
            if (AutoConnectSettingsAccess::autoConnectLibrePilot()) {
                serialConfig = new SerialConfiguration(tr("%1 on %2 (AutoConnect)").arg(boardName, portInfo.portName().trimmed()));
            }
            break;
        case VyrSerialPortInfo::BoardTypeRTKGPS:
            // The count is put back to 6, so the next pass raises it to 7 and arrives here again.
            // The back-off is thus checked on each pass without another full board delay.
            if (location == _rtkFailedLocation && _autoConnectPass < _rtkRetry.notBeforePass) {
                // Keeps its place in the wait: tried again at the first pass the back-off allows.
                _portWaitCounts[location] = kBoardConnectDelayMs / kAutoConnectPeriodMs;
                break;
            }
            // A receiver goes to the GPS manager and gets no link. While one is connected, a
            // second receiver is left alone.
            if (AutoConnectSettingsAccess::autoConnectRTKGPS() && gpsManager && !gpsManager->connected()) {
                qCDebug(LinkManagerLog) << "RTK GPS auto-connected" << portInfo.portName().trimmed();
                _rtkPortLocation = location;
                // Remembered so that _checkRtkPort can tell a connection that ran for a while from
                // one that ended soon.
                _rtkConnectedPass = _autoConnectPass;
                gpsManager->connectGPS(location, boardName);
            }
            break;
        default:
            qWarning() << "Internal error";
            continue;
        }

        if (serialConfig) {
            qCDebug(LinkManagerLog) << "New auto-connect port added: " << serialConfig->name() << location;
            // SiK radios are opened at 57600 baud, the other boards at 115200.
            serialConfig->setBaud(boardType == VyrSerialPortInfo::BoardTypeSiKRadio ? 57600 : 115200);
            serialConfig->setDynamic(true);
            serialConfig->setPortName(location);
            serialConfig->setAutoConnect(true);
            // Not passed to addConfiguration, so automatic serial links do not appear among the
            // listed configurations and need no stale clean-up. _portAlreadyConnected recognises
            // them by their port instead.
            SharedLinkConfigurationPtr sharedConfig(serialConfig);
            createConnectedLink(sharedConfig, boardType == VyrSerialPortInfo::BoardTypePX4Flow);
        }
    }

    // A board that went away while waiting starts its wait afresh when it comes back.
    for (auto it = _portWaitCounts.begin(); it != _portWaitCounts.end();) {
        if (!seenLocations.contains(it.key())) {
            // erase returns the following entry, so the iterator is advanced by hand only when
            // nothing is removed.
            it = _portWaitCounts.erase(it);
        } else {
            ++it;
        }
    }

    if (!foundNmeaPort) {
        // The name is forgotten, so the same port is set up as new when it returns or is chosen
        // again.
        _nmeaSourceName.clear();
        // After a switch to UDP this is already null, so the UDP source stays in place. Otherwise
        // the source is taken away from the position manager before its port is deleted.
        if (_nmeaSerialPort) {
            if (positionManager) {
                positionManager->setNmeaSourceDevice(nullptr);
            }
            delete _nmeaSerialPort;
            _nmeaSerialPort = nullptr;
            qCDebug(LinkManagerLog) << "Nmea device disabled by user Hence deleting the nmea port";
        }
    }
}
