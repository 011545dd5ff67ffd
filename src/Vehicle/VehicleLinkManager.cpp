/*
 * Keeps the list of links a vehicle is heard on, chooses one as primary and watches the links for
 * silence. A message from an unlisted link adds it, a message from a listed one restarts its
 * silence clock, and a repeating timer marks links whose clock has run too long. Adding, losing,
 * regaining and releasing a link all lead to the same selection routine, which decides whether the
 * primary moves. The list holds strong pointers and is used without a lock, while the weak primary
 * pointer is read and written under a mutex. When the last link goes, a signal announces it for
 * the vehicle's closing down.
 */
#include "VehicleLinkManager.h"

#include "LinkConfiguration.h"
#include "LinkManager.h"
#include "SerialLink.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"

#include <mutex>

VYR_LOGGING_CATEGORY(VehicleLinkManagerLog, "VehicleLinkManagerLog")

VehicleLinkManager::VehicleLinkManager(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
{
    VyrToolbox* toolbox = vehicle->toolbox();
    // Without a toolbox there is no link manager, and then _addLink finds no shared pointer and
    // adds nothing.
    _linkMgr = toolbox ? toolbox->linkManager() : nullptr;

    // The status list runs parallel to the name list, so a change in the links must refresh both.
    connect(this, &VehicleLinkManager::linkNamesChanged, this, &VehicleLinkManager::linkStatusesChanged);

    _commLostCheckTimer.setSingleShot(false);
    _commLostCheckTimer.setInterval(kCommLostCheckMSecs);
    connect(&_commLostCheckTimer, &ProtocolTimer::timeout, this, &VehicleLinkManager::_commLostCheck);
}

VehicleLinkManager::~VehicleLinkManager()
{
    // A link still listed keeps no reference from a vehicle that is gone.
    for (const LinkInfo_t& info : qAsConst(_rgLinkInfo)) {
        if (info.link) {
            info.link->removeVehicleReference();
        }
    }
}

WeakLinkInterfacePtr VehicleLinkManager::primaryLink() const
{
    // Copying a weak pointer while another thread assigns it would be a data race, so both the
    // copy and the assignment hold the mutex.
    std::lock_guard<std::mutex> lock(_primaryLinkMutex);
    return _primaryLink;
}

// The single place where the primary is written. It emits nothing, so callers emit
// primaryLinkChanged themselves, after the lock is released; a slot that reads primaryLink() would
// otherwise deadlock on the mutex.
void VehicleLinkManager::_setPrimaryLink(const SharedLinkInterfacePtr& link)
{
    std::lock_guard<std::mutex> lock(_primaryLinkMutex);
    _primaryLink = link;
}

bool VehicleLinkManager::_isHighLatency(const SharedLinkInterfacePtr& link)
{
    if (!link) {
        return false;
    }
    std::shared_ptr<LinkConfiguration> config = link->linkConfiguration();
    return config && config->isHighLatency();
}

bool VehicleLinkManager::_isUsbDirectSerial(const SharedLinkInterfacePtr& link)
{
    if (!link) {
        return false;
    }
    std::shared_ptr<LinkConfiguration> config = link->linkConfiguration();
    // The cast gives null for a missing configuration and for a type other than serial, so both
    // count as not USB direct.
    const auto* serialConfig = qobject_cast<const SerialConfiguration*>(config.get());
    return serialConfig && serialConfig->usbDirect();
}

void VehicleLinkManager::mavlinkMessageReceived(LinkInterface* link, mavlink_message_t /*message*/)
{
    const int index = _containsLinkIndex(link);
    // The first message on a link is what adds it. _addLink starts the clock where one is needed,
    // so nothing else is left to do.
    if (index == -1) {
        _addLink(link);
        return;
    }
    LinkInfo_t& info = _rgLinkInfo[index];
    info.heartbeatElapsedTimer.start();
    if (info.commLost) {
        _commRegainedOnLink(link);
    }
}

// The index holds only until the list next changes; look it up again after an add or a remove.
int VehicleLinkManager::_containsLinkIndex(LinkInterface* link) const
{
    for (int i = 0; i < _rgLinkInfo.count(); ++i) {
        if (_rgLinkInfo[i].link.get() == link) {
            return i;
        }
    }
    return -1;
}

void VehicleLinkManager::_addLink(LinkInterface* link)
{
    if (containsLink(link)) {
        qCWarning(VehicleLinkManagerLog) << "_addLink call with link which is already in the list";
        return;
    }

    // The raw pointer may belong to a link that the manager has already let go. Only a shared
    // pointer from the manager can keep the link alive in the list.
    SharedLinkInterfacePtr sharedLink = _linkMgr ? _linkMgr->sharedLinkInterfacePointerForLink(link) : SharedLinkInterfacePtr();
    if (!sharedLink) {
        qCDebug(VehicleLinkManagerLog) << "_addLink stale link" << link;
        return;
    }

    std::shared_ptr<LinkConfiguration> config = sharedLink->linkConfiguration();
    qCDebug(VehicleLinkManagerLog) << "_addLink:" << (config ? config->name() : QString())
                                   << QStringLiteral("%1").arg(reinterpret_cast<quintptr>(link), 0, 16);

    // One reference per listed link, given back in _removeLink or in the destructor.
    sharedLink->addVehicleReference();

    LinkInfo_t info;
    info.link = sharedLink;
    // A high-latency link may be quiet for long stretches, so it is listed without a running
    // silence clock.
    if (!_isHighLatency(sharedLink)) {
        info.heartbeatElapsedTimer.start();
    }
    // The entry must be in the list before _updatePrimaryLink runs, because the selection looks
    // only at listed links.
    _rgLinkInfo.append(info);

    _updatePrimaryLink();

    connect(link, &LinkInterface::disconnected, this, &VehicleLinkManager::_linkDisconnected);

    emit linkNamesChanged();

    // The check timer runs while at least one link is listed: the first link starts it and
    // removing the last one stops it.
    if (_rgLinkInfo.count() == 1) {
        _commLostCheckTimer.start();
    }
}

// Takes one link out but chooses no new primary and does not announce an empty list; both are left
// to the caller.
void VehicleLinkManager::_removeLink(LinkInterface* link)
{
    const int index = _containsLinkIndex(link);
    if (index == -1) {
        qCWarning(VehicleLinkManagerLog) << "_removeLink call with link which is already in the list";
        return;
    }

    qCDebug(VehicleLinkManagerLog) << "_removeLink:" << QStringLiteral("%1").arg(reinterpret_cast<quintptr>(link), 0, 16);

    if (_primaryLinkShared().get() == link) {
        _setPrimaryLink(SharedLinkInterfacePtr());
        emit primaryLinkChanged();
    }

    disconnect(link, &LinkInterface::disconnected, this, &VehicleLinkManager::_linkDisconnected);
    link->removeVehicleReference();

    emit linkNamesChanged();

    // The shared pointer goes last: the link may be destroyed only now.
    _rgLinkInfo.removeAt(index);

    if (_rgLinkInfo.isEmpty()) {
        _commLostCheckTimer.stop();
    }
}

void VehicleLinkManager::_linkDisconnected()
{
    qCDebug(VehicleLog) << "_linkDisconnected linkCount" << _rgLinkInfo.count();

    // sender() is valid only while a signal is being delivered, so this slot must not be called
    // directly.
    if (auto* link = qobject_cast<LinkInterface*>(sender())) {
        releaseLink(link);
    }
}

void VehicleLinkManager::releaseLink(LinkInterface* link)
{
    if (!containsLink(link)) {
        return;
    }
    // Removal comes first so that the link that is leaving cannot be chosen again as primary.
    _removeLink(link);
    _updatePrimaryLink();
    if (_rgLinkInfo.isEmpty()) {
        qCDebug(VehicleLog) << "All links removed. Closing down Vehicle.";
        emit allLinksRemoved(_vehicle);
    }
}

qint64 VehicleLinkManager::silentMSecsOn(LinkInterface* link) const
{
    const int index = _containsLinkIndex(link);
    if (index == -1 || !_rgLinkInfo[index].heartbeatElapsedTimer.isValid()) {
        return -1;
    }
    return _rgLinkInfo[index].heartbeatElapsedTimer.elapsed();
}

// Goes through the tiers from best to worst and skips lost links in each. A link without a
// configuration fits no tier, so it is never returned. Null means that no listed link is usable.
SharedLinkInterfacePtr VehicleLinkManager::_bestActivePrimaryLink()
{
    // 1. A serial link straight to the vehicle's USB port.
    for (const LinkInfo_t& info : qAsConst(_rgLinkInfo)) {
        if (!info.commLost && _isUsbDirectSerial(info.link)) {
            return info.link;
        }
    }
    // 2. Any normal link.
    for (const LinkInfo_t& info : qAsConst(_rgLinkInfo)) {
        if (!info.commLost && info.link->linkConfiguration() && !_isHighLatency(info.link)) {
            return info.link;
        }
    }
    // 3. Stay on the high-latency primary link.
    SharedLinkInterfacePtr primary = _primaryLinkShared();
    // Without this tier, a vehicle on the second of two high-latency links would be moved to the
    // first, with a stop and a start command for no gain.
    if (primary && _isHighLatency(primary)) {
        const int index = _containsLinkIndex(primary.get());
        if (index != -1 && !_rgLinkInfo[index].commLost) {
            return primary;
        }
    }
    // 4. Any high-latency link.
    for (const LinkInfo_t& info : qAsConst(_rgLinkInfo)) {
        if (!info.commLost && _isHighLatency(info.link)) {
            return info.link;
        }
    }
    return SharedLinkInterfacePtr();
}

// Returns true only when the primary really changed, which callers use to announce a switch.
bool VehicleLinkManager::_updatePrimaryLink()
{
    SharedLinkInterfacePtr primary = _primaryLinkShared();
    const int primaryIndex = primary ? _containsLinkIndex(primary.get()) : -1;

    // A live normal primary is kept even when a better tier appears: plugging in USB while a
    // working network link is primary changes nothing. A high-latency primary goes on to the
    // search, so a normal link can replace it.
    if (primaryIndex != -1 && !_rgLinkInfo[primaryIndex].commLost && !_isHighLatency(primary)) {
        return false;
    }

    SharedLinkInterfacePtr best = _bestActivePrimaryLink();
    // With no live replacement, a lost primary that is still listed stays, and sending resumes on
    // it if it recovers.
    if (primaryIndex != -1 && !best) {
        return false;
    }
    if (best == primary) {
        return false;
    }

    // Commands go out on the primary link, so the stop must be sent before the switch, and the
    // start further down only after it.
    if (primary && _isHighLatency(primary)) {
        // Tell the vehicle to stop transmitting on the high-latency link it leaves.
        _sendHighLatencyControl(false);
    }

    _setPrimaryLink(best);
    emit primaryLinkChanged();

    if (best && _isHighLatency(best)) {
        _sendHighLatencyControl(true);
    }
    return true;
}

void VehicleLinkManager::_sendHighLatencyControl(bool start)
{
    _vehicle->sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_CONTROL_HIGH_LATENCY, true /* showError */, start ? 1.0f : 0.0f);
}

// Runs once a second. Marks silent links first, then moves the primary, then decides whether the
// whole vehicle is lost; each step relies on the flags set before it.
void VehicleLinkManager::_commLostCheck()
{
    // While the watch is off, this timer neither marks links as lost nor switches the primary.
    if (!_communicationLostEnabled) {
        return;
    }

    bool linkStatusChange = false;
    const SharedLinkInterfacePtr primary = _primaryLinkShared();
    for (LinkInfo_t& info : _rgLinkInfo) {
        // At the one-second interval, a link last heard 3400 ms ago passes this check and is
        // marked at the next one, at about 4400 ms. High-latency links are not marked here.
        if (!info.commLost && !_isHighLatency(info.link) && info.heartbeatElapsedTimer.elapsed() > kHeartbeatMaxElapsedMSecs) {
            info.commLost = true;
            linkStatusChange = true;
            // With a single link, the message for the whole vehicle further down says it instead.
            if (_rgLinkInfo.count() > 1) {
                _say(tr("%1Communication lost on %2 link.")
                         .arg(_vehicle->_vehicleIdForSpeech(),
                              info.link == primary ? tr("primary") : tr("secondary")));
            }
        }
    }
    if (linkStatusChange) {
        emit linkStatusesChanged();
    }

    if (_updatePrimaryLink()) {
        const QString text = tr("%1Switching communication to secondary link.").arg(_vehicle->_vehicleIdForSpeech());
        _say(text);
        _showAppMessage(text);
    }

    if (!_communicationLost) {
        // An empty list does not count as lost communication.
        bool totalCommLost = !_rgLinkInfo.isEmpty();
        for (const LinkInfo_t& info : qAsConst(_rgLinkInfo)) {
            if (!info.commLost) {
                totalCommLost = false;
                break;
            }
        }
        if (totalCommLost) {
            if (_autoDisconnect) {
                closeVehicle();
                // The links are gone and allLinksRemoved has been emitted, so nothing here may run
                // on as if the vehicle were still in use.
                return;
            }
            _say(tr("%1Communication lost").arg(_vehicle->_vehicleIdForSpeech()));
            _communicationLost = true;
            emit communicationLostChanged(true);
        }
    }
}

void VehicleLinkManager::_commRegainedOnLink(LinkInterface* link)
{
    const int index = _containsLinkIndex(link);
    if (index == -1) {
        return;
    }
    // Must be cleared before _updatePrimaryLink, which passes over lost links.
    _rgLinkInfo[index].commLost = false;

    QString commRegainedMessage;
    QString primarySwitchMessage;
    if (_rgLinkInfo.count() > 1) {
        // Worded before the primary is updated, so it names the role the link had when it came
        // back, not the one it may be about to get.
        commRegainedMessage = tr("%1Communication regained on %2 link")
                                  .arg(_vehicle->_vehicleIdForSpeech(),
                                       _primaryLinkShared().get() == link ? tr("primary") : tr("secondary"));
    } else {
        commRegainedMessage = tr("%1Communication regained").arg(_vehicle->_vehicleIdForSpeech());
    }

    if (_updatePrimaryLink()) {
        primarySwitchMessage = tr("%1Switching communication to new primary link").arg(_vehicle->_vehicleIdForSpeech());
    }

    _say(commRegainedMessage);
    if (!primarySwitchMessage.isEmpty()) {
        _say(primarySwitchMessage);
        _showAppMessage(primarySwitchMessage);
    }

    emit linkStatusesChanged();

    // Total loss needs every link lost, but the flag clears only when no listed link is lost. With
    // two lost links, the return of the first leaves it set until the second is heard too.
    if (_communicationLost) {
        bool noCommLost = true;
        for (const LinkInfo_t& info : qAsConst(_rgLinkInfo)) {
            if (info.commLost) {
                noCommLost = false;
                break;
            }
        }
        if (noCommLost) {
            _communicationLost = false;
            emit communicationLostChanged(false);
        }
    }
}

void VehicleLinkManager::closeVehicle()
{
    // The loop works on a copy because _removeLink shrinks the list, and the copy's shared
    // pointers keep the links alive meanwhile. Calling _removeLink rather than releaseLink avoids
    // choosing a new primary between removals and emits allLinksRemoved just once.
    const QList<LinkInfo_t> linkInfos = _rgLinkInfo;
    for (const LinkInfo_t& info : linkInfos) {
        _removeLink(info.link.get());
    }
    _rgLinkInfo.clear();
    emit allLinksRemoved(_vehicle);
}

bool VehicleLinkManager::primaryLinkIsPX4Flow() const
{
    SharedLinkInterfacePtr primary = _primaryLinkShared();
    return primary && primary->isPX4Flow();
}

QString VehicleLinkManager::primaryLinkName() const
{
    SharedLinkInterfacePtr primary = _primaryLinkShared();
    if (primary && primary->linkConfiguration()) {
        return primary->linkConfiguration()->name();
    }
    return QString();
}

// A name that matches no listed link leaves the primary as it is.
void VehicleLinkManager::setPrimaryLinkByName(const QString& name)
{
    for (const LinkInfo_t& info : qAsConst(_rgLinkInfo)) {
        std::shared_ptr<LinkConfiguration> config = info.link->linkConfiguration();
        if (config && config->name() == name) {
            _setPrimaryLink(info.link);
            emit primaryLinkChanged();
        }
    }
}

QStringList VehicleLinkManager::linkNames() const
{
    QStringList names;
    for (const LinkInfo_t& info : _rgLinkInfo) {
        std::shared_ptr<LinkConfiguration> config = info.link->linkConfiguration();
        // A link without a configuration gets an empty name rather than being left out, so
        // positions match those in linkStatuses.
        names.append(config ? config->name() : QString());
    }
    return names;
}

QStringList VehicleLinkManager::linkStatuses() const
{
    QStringList statuses;
    for (const LinkInfo_t& info : _rgLinkInfo) {
        statuses.append(info.commLost ? tr("Comm Lost") : QString());
    }
    return statuses;
}

void VehicleLinkManager::setCommunicationLostEnabled(bool communicationLostEnabled)
{
    if (_communicationLostEnabled != communicationLostEnabled) {
        _communicationLostEnabled = communicationLostEnabled;
        emit communicationLostEnabledChanged(communicationLostEnabled);
    }
}

void VehicleLinkManager::setAutoDisconnect(bool autoDisconnect)
{
    if (_autoDisconnect != autoDisconnect) {
        _autoDisconnect = autoDisconnect;
        emit autoDisconnectChanged(autoDisconnect);
    }
}

void VehicleLinkManager::_say(const QString& text)
{
    VehicleUserFeedback::instance()->say(text.toLower());
}

void VehicleLinkManager::_showAppMessage(const QString& text)
{
    VehicleUserFeedback::instance()->showAppMessage(text);
}
