/*
 * Holds the process's link configurations and live links, and carries a configuration through
 * building, channel reservation, wiring and connecting until its link disconnects.
 * createConnectedLink is the way into _liveLinks; _linkDisconnected, or the failure branch of the
 * same method, is the way out, and both free the channel and let go of the link only from the
 * event loop. Configurations are kept twice, as owning shared pointers in _listedConfigurations
 * and as raw pointers in _configurationModel, so the two must be changed together. setToolbox has
 * to run before links are made, because it supplies the protocol that receives their bytes and
 * starts the one-second automatic pass. That pass does nothing while _connectionHolds has an
 * entry.
 */
#include "LinkManager.h"

#include <atomic>

#include "MAVLinkChannel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSettings>
#include <QtQml>

#include "AutoConnectSettingsAccess.h"
#include "LinkSettingsAccess.h"
#include "LogReplayLink.h"
#include "LogReplayLinkConfiguration.h"
#include "MAVLinkLib.h"
#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "SerialLink.h"
#include "SettingsManager.h"
#include "SettingsStoreCheck.h"
#include "TCPLink.h"
#include "UDPLink.h"
#include "UdpIODevice.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"
#include "VyrNmeaDeviceDetector.h"

VYR_LOGGING_CATEGORY(LinkManagerLog, "LinkManagerLog")
VYR_LOGGING_CATEGORY(LinkManagerVerboseLog, "LinkManagerVerboseLog")

LinkManager* LinkManager::_instance = nullptr;

// Sets up only what needs no neighbouring tool. The protocol, the settings group and the timer
// wait for setToolbox, so no automatic pass can run before that call.
LinkManager::LinkManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
    , _nmeaBaudChoices({ "115200", "57600", "38400", "19200", "9600", "4800" })
{
    _instance = this;

    // The baud list goes to the detector here, so _nmeaBaudChoices has to be filled in the
    // initialiser list above.
    _nmeaFinder = new VyrNmeaDeviceDetector(_nmeaBaudChoices, this);
    connect(_nmeaFinder, &VyrNmeaDeviceDetector::nmeaPortsChanged, this, &LinkManager::nmeaPortsChanged);
    _nmeaUdpDevice = new UdpIODevice(this);

    // Uncreatable registration lets QML name these types, for instance to read their enums, while
    // creating an instance from QML is refused with the given text.
    qmlRegisterUncreatableType<LinkManager>         ("Tarvelin", 1, 0, "LinkManager",       QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<LinkConfiguration>   ("Tarvelin", 1, 0, "LinkConfiguration", QStringLiteral("Reference only"));
    qmlRegisterUncreatableType<LinkInterface>       ("Tarvelin", 1, 0, "LinkInterface",     QStringLiteral("Reference only"));
}

// Links are unwired first, so that a link which reports its end while _liveLinks is being cleared
// no longer calls _linkDisconnected on a half-destroyed manager.
LinkManager::~LinkManager()
{
    for (const SharedLinkInterfacePtr& link : _liveLinks) {
        _unwireLink(link.get());
    }
    // The model holds raw pointers and is emptied before _listedConfigurations, whose shared
    // pointers may be the last owners of the configurations.
    _configurationModel.clear();
    _destroyAutoConnectState();
    _liveLinks.clear();
    _listedConfigurations.clear();
    // Clears the pointer only if it still refers to this object; a manager constructed later has
    // already put itself there.
    if (_instance == this) {
        _instance = nullptr;
    }
}

LinkManager* LinkManager::_linkManagerForLinks()
{
    // The one link manager of the process; the toolbox creates it before any link exists.
    return _instance;
}

void LinkManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);

    // A missing toolbox or settings manager gives null here. _protocol may be null as well, which
    // is why each use of it in this file is either guarded or passes the pointer on as it is.
    _autoConnectGroup = (toolbox && toolbox->settingsManager()) ? toolbox->settingsManager()->autoConnectSettings() : nullptr;
    _protocol = toolbox ? toolbox->mavlinkProtocol() : nullptr;

    // The Bluetooth setting is read once at this point and handed to the detector, not on each
    // pass.
    _nmeaFinder->setSkipBluetooth(AutoConnectSettingsAccess::skipBluetoothInNmeaDetection());

    // Call setToolbox once per manager: a second call would add a second connection, and each tick
    // would then run the pass twice.
    connect(&_autoConnectTimer, &QTimer::timeout, this, &LinkManager::_updateAutoConnectLinks);
    _autoConnectTimer.start(1000);
}

quint64 LinkManager::newConnectionHolder()
{
    // The counter starts at 0 and the incremented value is returned, so the first key is 1.
    // shutdown relies on this when it takes 0 to mean that it has no key yet.
    static std::atomic<quint64> next{0};
    return ++next;
}

// A known holder keeps its place in the list. If A and then B hold and A changes its reason, B is
// still last and connectionsSuspendedReason still answers B's reason.
void LinkManager::setConnectionsSuspended(const QString& reason, quint64 holder)
{
    bool known = false;
    for (QPair<quint64, QString>& hold : _connectionHolds) {
        if (hold.first == holder) {
            hold.second = reason;
            known = true;
        }
    }
    if (!known) {
        _connectionHolds.append(qMakePair(holder, reason));
    }
    qCDebug(LinkManagerLog) << "Connections held:" << reason << "holders" << _connectionHolds.count();
    // Discovery would go on creating links from the services it reports.
    _stopZeroConfDiscovery();
}

void LinkManager::setConnectionsAllowed(quint64 holder)
{
    // One removal is enough, because setConnectionsSuspended never appends a second entry for the
    // same holder. Discovery is not restarted here; the next automatic pass does that once the
    // list is empty.
    for (int i = 0; i < _connectionHolds.count(); ++i) {
        if (_connectionHolds.at(i).first == holder) {
            _connectionHolds.removeAt(i);
            break;
        }
    }
    qCDebug(LinkManagerLog) << "Connections released, holders left" << _connectionHolds.count();
}

//-----------------------------------------------------------------------------
// Links

SharedLinkInterfacePtr LinkManager::_buildLink(SharedLinkConfigurationPtr& config, bool isPX4Flow)
{
    // TypeLast marks the end of the enum and is no kind of link, so it falls through to the null
    // result, which createConnectedLink turns into false.
    switch (config->type()) {
    case LinkConfiguration::TypeUdp:
        return SharedLinkInterfacePtr(new UDPLink(config));
    case LinkConfiguration::TypeTcp:
        return SharedLinkInterfacePtr(new TCPLink(config));
    case LinkConfiguration::TypeSerial:
        return SharedLinkInterfacePtr(new SerialLink(config, isPX4Flow));
    case LinkConfiguration::TypeLogReplay:
        return _buildLogReplayLink(config);
    case LinkConfiguration::TypeLast:
        break;
    }
    return nullptr;
}

// True means that the connect was started without failing, not that the link is up: a TCP link set
// to connect in the background may report later. On false the configuration stays wherever the
// caller listed it.
bool LinkManager::createConnectedLink(SharedLinkConfigurationPtr& config, bool isPX4Flow)
{
    if (!config) {
        return false;
    }
    SharedLinkInterfacePtr link = _buildLink(config, isPX4Flow);
    if (!link) {
        return false;
    }

    // The channel comes first, before the link is listed or wired. If none is free, the only
    // reference to the link ends here and nothing has to be undone.
    if (!link->_allocateMavlinkChannel()) {
        qCWarning(LinkManagerLog) << "Link failed to setup mavlink channels";
        return false;
    }

    // Listing and config->setLink come before _connect, because a disconnected signal sent during
    // the connect is handled by _linkDisconnected, which finds the link only if it is in
    // _liveLinks.
    _liveLinks.append(link);
    config->setLink(link);

    _connectCommunicationError(link.get());
    if (_protocol) {
        connect(link.get(), &LinkInterface::bytesReceived, _protocol, &MAVLinkProtocol::receiveBytes);
        connect(link.get(), &LinkInterface::bytesSent,     _protocol, &MAVLinkProtocol::logSentBytes);
    }
    // Qt calls directly connected slots in the order they were connected, so the configuration
    // drops its link before the manager starts to forget it.
    connect(link.get(), &LinkInterface::disconnected, config.get(), &LinkConfiguration::linkDisconnected);
    connect(link.get(), &LinkInterface::disconnected, this,         &LinkManager::_linkDisconnected);

    // Done before _connect, so that the statistics are reset before the first bytes can arrive and
    // not in the middle of a stream.
    _protocolLinkAdded(link.get());

    if (link->_connect()) {
        return true;
    }

    // The connect failed: the link never becomes usable, so it must not keep its channel or
    // stay listed (a later attempt, also an automatic one, starts afresh).
    if (_liveLinks.contains(link)) {
        // Reached only if the link is still listed. If it reported disconnected during _connect,
        // _linkDisconnected has already unwired it and freed its channel, and doing so again could
        // free a channel that was handed out anew.
        _unwireLink(link.get());
        link->_freeMavlinkChannel();
        _liveLinks.removeOne(link);
        // The configuration is cleared only if it still points at this link. If it has another
        // link by now, only the signal connection is cut, so that the failed link cannot later
        // clear the newer one.
        if (config->link() == link.get()) {
            config->linkDisconnected();
        } else {
            disconnect(link.get(), &LinkInterface::disconnected, config.get(), &LinkConfiguration::linkDisconnected);
        }
        qCDebug(LinkManagerLog) << "Link failed to connect, removed" << config->name();
    }
    // Covers both cases, the link removed just above and the one _linkDisconnected has already
    // removed; the local pointer has kept it alive until here.
    _releaseLinkLater(link);
    return false;
}

// Entry for QML, which has only the raw pointer. The owning shared pointer is looked up, since
// making a new one from the raw pointer would give the object a second owner and delete it twice.
// A configuration that is not listed is ignored.
void LinkManager::createConnectedLink(LinkConfiguration* config)
{
    for (SharedLinkConfigurationPtr& sharedConfig : _listedConfigurations) {
        if (sharedConfig.get() == config) {
            createConnectedLink(sharedConfig);
        }
    }
}

// Undoes the manager's own connections from createConnectedLink. The one from disconnected to the
// configuration stays, which is why the failure branch there deals with it separately.
void LinkManager::_unwireLink(LinkInterface* link)
{
    if (_app) {
        disconnect(link, &LinkInterface::communicationError, _app, &VyrApplication::criticalMessageBoxOnMainThread);
    }
    // A null method matches whatever this object has connected to the signal. It is needed because
    // the logging lambda has no name by which it could be disconnected.
    disconnect(link, &LinkInterface::communicationError, this, nullptr);
    if (_protocol) {
        disconnect(link, &LinkInterface::bytesReceived, _protocol, &MAVLinkProtocol::receiveBytes);
        disconnect(link, &LinkInterface::bytesSent,     _protocol, &MAVLinkProtocol::logSentBytes);
    }
    disconnect(link, &LinkInterface::disconnected, this, &LinkManager::_linkDisconnected);
}

void LinkManager::_releaseLinkLater(SharedLinkInterfacePtr link)
{
    // The link may be in the middle of emitting the signal that brought us here, and signals it
    // queued earlier (received bytes) may still be waiting for the GUI thread: let go of it only
    // after those have been delivered.
    QTimer::singleShot(0, this, [link]() mutable { link.reset(); });
}

void LinkManager::_linkDisconnected()
{
    // sender() is valid only while a signal is being delivered, so this slot cannot be called as a
    // plain function; it would return here.
    auto* link = qobject_cast<LinkInterface*>(sender());
    if (!link) {
        return;
    }
    // A link that reports its end twice is not found the second time, so its channel is freed
    // once. The local pointer also keeps the link alive after it has left _liveLinks.
    SharedLinkInterfacePtr sharedLink = sharedLinkInterfacePointerForLink(link, true);
    if (!sharedLink) {
        return;
    }

    _unwireLink(link);
    link->_freeMavlinkChannel();

    qCDebug(LinkManagerLog) << "LinkManager::_linkDisconnected"
                            << (link->linkConfiguration() ? link->linkConfiguration()->name() : QString())
                            << sharedLink.use_count();
    _liveLinks.removeOne(sharedLink);
    _releaseLinkLater(sharedLink);
}

// ignoreNull changes only whether a miss is logged; the answer is null either way. Callers for
// whom a forgotten link is normal, such as _linkDisconnected, pass true.
SharedLinkInterfacePtr LinkManager::sharedLinkInterfacePointerForLink(LinkInterface* link, bool ignoreNull)
{
    for (const SharedLinkInterfacePtr& sharedLink : _liveLinks) {
        if (sharedLink.get() == link) {
            return sharedLink;
        }
    }
    if (!ignoreNull) {
        qWarning() << "LinkManager::sharedLinkInterfaceForLink returning nullptr";
    }
    return nullptr;
}

SharedLinkInterfacePtr LinkManager::mavlinkForwardingLink()
{
    // Found by type and name. The text must stay equal to kForwardingLinkName in
    // LinkManagerAutoConnect.cpp, or the link made by the automatic pass is no longer recognised
    // here.
    for (const SharedLinkInterfacePtr& link : _liveLinks) {
        const SharedLinkConfigurationPtr config = link->linkConfiguration();
        if (config && config->type() == LinkConfiguration::TypeUdp && config->name() == QLatin1String("MAVLink Forwarding Link")) {
            return link;
        }
    }
    return nullptr;
}

void LinkManager::disconnectAll()
{
    // Works on a copy, because disconnecting a link can run _linkDisconnected at once, which
    // removes it from _liveLinks in the middle of the loop.
    const QList<SharedLinkInterfacePtr> links = _liveLinks;
    for (const SharedLinkInterfacePtr& link : links) {
        link->disconnect();
    }
}

void LinkManager::shutdown()
{
    // Held for good: nobody releases the shutdown's hold.
    if (_shutdownHolder == 0) {
        // The key is kept, so a repeated shutdown updates its existing hold instead of adding
        // another.
        _shutdownHolder = newConnectionHolder();
    }
    // The hold comes before the disconnects. The loop below processes events, timer ticks among
    // them, and without the hold the next pass would open new links.
    setConnectionsSuspended(tr("Shutdown"), _shutdownHolder);
    disconnectAll();
    while (_vehicleCount() > 0) {
        // processEvents does not reliably carry out deleteLater requests made at this loop level,
        // so they are sent explicitly. Otherwise the vehicle count might never reach zero.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Sleeps until an event arrives. The automatic-connection timer is still running and wakes
        // it at least once a second, so the count is checked again even when nothing else happens.
        // User input is left out.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
}

//-----------------------------------------------------------------------------
// Hooks into neighbouring tools

void LinkManager::_connectCommunicationError(LinkInterface* link)
{
    // A link's error report goes to the user through the application's critical message
    // display; without an application object (tools built on their own) it is logged.
    if (_app) {
        connect(link, &LinkInterface::communicationError, _app, &VyrApplication::criticalMessageBoxOnMainThread);
    } else {
        // The manager is given as the context object, so the connection ends with it and
        // _unwireLink can remove it.
        connect(link, &LinkInterface::communicationError, this, [](const QString& title, const QString& error) {
            qCWarning(LinkManagerLog) << title << error;
        });
    }
}

void LinkManager::_protocolLinkAdded(LinkInterface* link)
{
    // A new link starts with fresh statistics and the protocol's current outbound version.
    if (_protocol) {
        _protocol->resetLinkStatistics(link);
        _protocol->setVersion(static_cast<unsigned>(_protocol->currentVersion()));
    }
}

SharedLinkInterfacePtr LinkManager::_buildLogReplayLink(SharedLinkConfigurationPtr& config)
{
    // A playing replay suspends this manager's automatic connections and the protocol's
    // telemetry log.
    auto* link = new LogReplayLink(config);
    // Set before the link is handed out, so the targets are known when createConnectedLink
    // connects it. _protocol may be null here.
    link->setSuspensionTargets(this, _protocol);
    return SharedLinkInterfacePtr(link);
}

int LinkManager::_vehicleCount() const
{
    // Without a vehicle manager the count is 0, so shutdown does not wait.
    if (!_toolbox || !_toolbox->multiVehicleManager()) {
        return 0;
    }
    return _toolbox->multiVehicleManager()->vehicles()->count();
}

//-----------------------------------------------------------------------------
// MAVLink channels

uint8_t LinkManager::allocateMavlinkChannel()
{
    // Bit n of the mask stands for channel n, and the mask starts at 1, so channel 0 is taken from
    // the outset. The first caller gets 1 (mask 3), the second 2 (mask 7); after 1 is freed (mask
    // 5) the next caller gets 1 again. The lock keeps two threads from taking the same bit.
    std::lock_guard<std::mutex> lock(_channelMutex);
    for (uint8_t channel = 0; channel < MAVLINK_COMM_NUM_BUFFERS; channel++) {
        if (_usedChannelMask & (1u << channel)) {
            continue;
        }
        MAVLinkChannel::resetToMavlink1(channel);
        _usedChannelMask |= (1u << channel);
        qCDebug(LinkManagerLog) << "allocateMavlinkChannel" << channel;
        return channel;
    }
    qCWarning(LinkManagerLog) << "allocateMavlinkChannel: all channels reserved!";
    return LinkInterface::kNoChannel;
}

void LinkManager::freeMavlinkChannel(uint8_t channel)
{
    std::lock_guard<std::mutex> lock(_channelMutex);
    qCDebug(LinkManagerLog) << "freeMavlinkChannel" << channel;
    // Shifting a 32-bit value by 32 or more is undefined, so larger numbers are ignored. This also
    // lets the 255 of a failed allocation through without effect.
    if (channel < 32) {
        _usedChannelMask &= ~(1u << channel);
    }
}

//-----------------------------------------------------------------------------
// Configurations

SharedLinkConfigurationPtr LinkManager::addConfiguration(LinkConfiguration* config)
{
    // Takes ownership of config. Hand in each raw pointer once only: the shared pointer made below
    // would otherwise have a rival, and both would delete the object.
    _configurationModel.insert(_configurationModel.count(), config);
    SharedLinkConfigurationPtr sharedConfig(config);
    _listedConfigurations.append(sharedConfig);
    return sharedConfig;
}

bool LinkManager::_removeConfiguration(LinkConfiguration* config)
{
    for (int i = 0; i < _listedConfigurations.count(); i++) {
        if (_listedConfigurations[i].get() == config) {
            _listedConfigurations.removeAt(i);
            return true;
        }
    }
    qWarning() << "LinkManager::_removeConfiguration called with unknown config";
    return false;
}

void LinkManager::removeConfiguration(LinkConfiguration* config)
{
    if (!config) {
        qWarning() << "Internal error";
        return;
    }
    // The link is disconnected while its configuration is still listed and alive.
    if (LinkInterface* link = config->link()) {
        link->disconnect();
    }
    // The model lets go first, because _removeConfiguration may drop the last owner. After that
    // call config must not be used any more.
    _configurationModel.removeOne(config);
    _removeConfiguration(config);
    saveLinkConfigurationList();
}

// The result has no owner yet. It must reach addConfiguration or be deleted by the caller.
LinkConfiguration* LinkManager::_newConfiguration(LinkConfiguration::LinkType type, const QString& name)
{
    switch (type) {
    case LinkConfiguration::TypeUdp:
        return new UDPConfiguration(name);
    case LinkConfiguration::TypeTcp:
        return new TCPConfiguration(name);
    case LinkConfiguration::TypeLogReplay:
        return new LogReplayLinkConfiguration(name);
    case LinkConfiguration::TypeSerial:
        return new SerialConfiguration(name);
    case LinkConfiguration::TypeLast:
        break;
    }
    return nullptr;
}

LinkConfiguration* LinkManager::createConfiguration(int type, const QString& name)
{
    // Rereads the ports, so that the page for a new serial link offers what is plugged in now and
    // not the cached lists.
    if (type == LinkConfiguration::TypeSerial) {
        _updateSerialPorts();
    }
    // The number comes from QML as a plain int, so its range is checked before the cast to the
    // enum.
    if (type < 0 || type >= LinkConfiguration::TypeLast) {
        return nullptr;
    }
    return _newConfiguration(static_cast<LinkConfiguration::LinkType>(type), name);
}

LinkConfiguration* LinkManager::startConfigurationEditing(LinkConfiguration* config)
{
    if (!config) {
        qWarning() << "Internal error";
        return nullptr;
    }
    if (config->type() == LinkConfiguration::TypeSerial) {
        _updateSerialPorts();
    }
    // Editing works on a duplicate. The listed configuration keeps its values until
    // endConfigurationEditing copies them back.
    return LinkConfiguration::duplicateSettings(config);
}

void LinkManager::cancelConfigurationEditing(LinkConfiguration* config)
{
    // Meant for an unlisted object, from createConfiguration or startConfigurationEditing. A
    // listed one is owned by _listedConfigurations and would be deleted twice.
    delete config;
}

bool LinkManager::endConfigurationEditing(LinkConfiguration* config, LinkConfiguration* editedConfig)
{
    if (config && editedConfig) {
        // The values are copied into the existing object and the duplicate is deleted, so the
        // model, the list and a live link go on using the same configuration.
        config->copyFrom(editedConfig);
        saveLinkConfigurationList();
        emit config->nameChanged(config->name());
        delete editedConfig;
    } else {
        qWarning() << "Internal error";
    }
    return true;
}

bool LinkManager::endCreateConfiguration(LinkConfiguration* config)
{
    if (config) {
        addConfiguration(config);
        saveLinkConfigurationList();
    } else {
        qWarning() << "Internal error";
    }
    return true;
}

QStringList LinkManager::linkTypeStrings() const
{
    // Built on the first call and then kept, in the language of that moment. The check compares
    // only the number of entries, so a wrong order would go unnoticed.
    static QStringList list;
    if (list.isEmpty()) {
        list << tr("Serial") << tr("UDP") << tr("TCP") << tr("Log Replay");
        if (list.count() != LinkConfiguration::TypeLast) {
            qWarning() << "Internal error";
        }
    }
    return list;
}

QStringList LinkManager::serialBaudRates() const
{
    // The serial link's list of supported rates.
    static const QStringList rates = {
        "2400", "4800", "9600", "14400", "19200", "38400", "56000", "57600", "115200",
        "128000", "230400", "256000", "460800", "500000", "921600"
    };
    return rates;
}

void LinkManager::_updateSerialPorts()
{
    // The two lists are filled in step: entry i of both describes the same port. The Windows
    // device prefix is cut from the name, so \\.\COM3 is shown as COM3, while a path such as
    // /dev/ttyACM0 stays whole.
    _serialPortLocations.clear();
    _serialPortNames.clear();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString location = info.systemLocation().trimmed();
        _serialPortLocations.append(location);
        QString name = location;
        name.remove(QStringLiteral("\\\\.\\"), Qt::CaseSensitive);
        _serialPortNames.append(name);
    }
}

QStringList LinkManager::serialPortStrings()
{
    // Ports are read only if the cache is empty. A device plugged in later shows up after
    // createConfiguration or startConfigurationEditing for a serial link has refreshed the lists.
    if (_serialPortNames.isEmpty()) {
        _updateSerialPorts();
    }
    return _serialPortNames;
}

QStringList LinkManager::serialPorts()
{
    if (_serialPortLocations.isEmpty()) {
        _updateSerialPorts();
    }
    return _serialPortLocations;
}

QStringList LinkManager::nmeaPorts() const
{
    return _nmeaFinder->serialPortsWithConnectedNmeaDevices().keys();
}

int LinkManager::getConnectedBaudRateIndexForDevice(const QString& nmeaName)
{
    // Answers -1 for a port on which the detector has found no NMEA device.
    return _nmeaFinder->serialPortsWithConnectedNmeaDevices().value(nmeaName, -1);
}

LogReplayLink* LinkManager::startLogReplay(const QString& logFile)
{
    auto* config = new LogReplayLinkConfiguration(tr("Log Replay"));
    config->setFileName(logFile);
    // Replaces the general name by the file's own: /logs/flight7.tlog becomes flight7.tlog.
    config->setName(QFileInfo(logFile).fileName());

    SharedLinkConfigurationPtr sharedConfig = addConfiguration(config);
    if (createConnectedLink(sharedConfig)) {
        // The link belongs to _liveLinks. The caller gets a plain pointer that is good only until
        // the link has disconnected and been released.
        return qobject_cast<LogReplayLink*>(sharedConfig->link());
    }
    return nullptr;
}

//-----------------------------------------------------------------------------
// Persistence

void LinkManager::saveLinkConfigurationList()
{
    QSettings settings;
    // The old group is removed as a whole. Otherwise, after going from three configurations to
    // two, the third entry would stay in the store.
    settings.remove(LinkConfiguration::settingsRoot());

    int count = 0;
    for (const SharedLinkConfigurationPtr& config : _listedConfigurations) {
        if (!config) {
            qWarning() << "Internal error for link configuration in LinkManager";
            continue;
        }
        if (config->isDynamic()) {
            continue;
        }
        // The number advances only for entries that are written, so it has no gaps: with A, a
        // dynamic B and C listed, A becomes Link0 and C becomes Link1.
        const QString root = LinkConfiguration::settingsRoot() + QStringLiteral("/Link%1").arg(count++);
        settings.setValue(root + "/name",           config->name());
        settings.setValue(root + "/type",           static_cast<int>(config->type()));
        settings.setValue(root + "/auto",           config->isAutoConnect());
        settings.setValue(root + "/high_latency",   config->isHighLatency());
        config->saveSettings(settings, root);
    }
    settings.setValue(LinkConfiguration::settingsRoot() + "/count", count);
    SettingsStoreCheck::sync(settings);
}

void LinkManager::loadLinkConfigurationList()
{
    QSettings settings;
    const QString countKey = LinkConfiguration::settingsRoot() + "/count";
    // Nothing has been saved yet, so the list stays as it is.
    if (!settings.contains(countKey)) {
        return;
    }
    // Only the entries that exist are read, whatever the count says.
    const int count = settings.value(countKey).toInt();
    // The group is open only while the child groups are listed. The keys below carry the full
    // path, so they would be looked up in the wrong place if it were still open.
    settings.beginGroup(LinkConfiguration::settingsRoot());
    const QList<int> indices = LinkConfiguration::storedIndices(settings.childGroups(), QStringLiteral("Link"), count);
    settings.endGroup();
    for (const int i : indices) {
        const QString root = LinkConfiguration::settingsRoot() + QStringLiteral("/Link%1").arg(i);
        // A bad entry is skipped and the others still load. As it never gets listed, the next
        // save, which rewrites the group, leaves it out.
        if (!settings.contains(root + "/type")) {
            qWarning() << "Link Configuration" << root << "has no type.";
            continue;
        }
        const int type = settings.value(root + "/type").toInt();
        if (type >= LinkConfiguration::TypeLast) {
            qWarning() << "Link Configuration" << root << "an invalid type: " << type;
            continue;
        }
        if (!settings.contains(root + "/name")) {
            qWarning() << "Link Configuration" << root << "has no name.";
            continue;
        }
        const QString name = settings.value(root + "/name").toString();
        if (name.isEmpty()) {
            qWarning() << "Link Configuration" << root << "has an empty name.";
            continue;
        }
        const bool autoConnect = settings.value(root + "/auto").toBool();
        const bool highLatency = settings.value(root + "/high_latency").toBool();

        if (type < 0) {
            continue;
        }
        LinkConfiguration* config = _newConfiguration(static_cast<LinkConfiguration::LinkType>(type), name);
        if (!config) {
            continue;
        }
        // Values are filled in before addConfiguration, so the model receives a finished
        // configuration. Entries are added to those already listed, so loading twice would list
        // them twice.
        config->setAutoConnect(autoConnect);
        config->setHighLatency(highLatency);
        config->loadSettings(settings, root);
        addConfiguration(config);
    }
}
