/*
 * Implements what the transports share: handing writes to the link's thread, counting the vehicles
 * that use the link, and holding a MAVLink channel. Writes pass through a private signal to the
 * derived class's _writeBytes. Channels come from the link manager and must go back to it through
 * _freeMavlinkChannel, as the destructor here doesn't return them.
 */
#include "LinkInterface.h"

#include <QQmlEngine>

#include "LinkConfiguration.h"
#include "LinkManager.h"
#include "VyrLoggingCategory.h"

VYR_LOGGING_CATEGORY(LinkInterfaceLog, "LinkInterfaceLog")

LinkInterface::LinkInterface(const std::shared_ptr<LinkConfiguration>& config, bool isPX4Flow)
    : QThread(nullptr)
    , _config(config)
    , _isPX4Flow(isPX4Flow)
{
    // Links belong to shared pointers, so the QML engine's garbage collector must not delete one
    // that has no parent.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // Lets the pointer travel as an argument of queued signals such as bytesReceived.
    qRegisterMetaType<LinkInterface*>("LinkInterface*");
    // The automatic connection type calls the slot directly in the link object's thread and queues
    // it from others. The slot is virtual, so the derived version runs.
    QObject::connect(this, &LinkInterface::_invokeWriteBytes, this, &LinkInterface::_writeBytes);
}

LinkInterface::~LinkInterface()
{
    if (_vehicleUseCount != 0) {
        qCWarning(LinkInterfaceLog) << "~LinkInterface still have vehicle references:" << _vehicleUseCount;
    }
    _config.reset();
}

uint8_t LinkInterface::mavlinkChannel() const
{
    if (!mavlinkChannelIsSet()) {
        qCWarning(LinkInterfaceLog) << "mavlinkChannel isSet() == false";
    }
    return _mavlinkChannel;
}

void LinkInterface::writeFromAnyThread(const char* bytes, int length)
{
    // QByteArray copies the bytes, so the caller may reuse its buffer at once.
    emit _invokeWriteBytes(QByteArray(bytes, length));
}

void LinkInterface::flushWrites()
{
    if (QThread::currentThread() == thread()) {
        _flushWrites();
    }
}

void LinkInterface::addVehicleReference()
{
    ++_vehicleUseCount;
}

void LinkInterface::removeVehicleReference()
{
    if (_vehicleUseCount > 0) {
        // Going from 2 to 1 keeps the link open; going from 1 to 0 closes it.
        if (--_vehicleUseCount == 0) {
            disconnect();
        }
    } else {
        qCWarning(LinkInterfaceLog) << "removeVehicleReference called with no vehicle references";
    }
}

bool LinkInterface::_allocateMavlinkChannel()
{
    // An existing channel is kept and counts as success, so a repeated call doesn't reserve a
    // second one.
    if (mavlinkChannelIsSet()) {
        qCWarning(LinkInterfaceLog) << "_allocateMavlinkChannel already have " << _mavlinkChannel;
        return true;
    }
    LinkManager* manager = LinkManager::_linkManagerForLinks();
    // Without a manager the result is kNoChannel, which the next test treats as a failure.
    _mavlinkChannel = manager ? manager->allocateMavlinkChannel() : kNoChannel;
    if (!mavlinkChannelIsSet()) {
        qCWarning(LinkInterfaceLog) << "_allocateMavlinkChannel failed";
        return false;
    }
    qCDebug(LinkInterfaceLog) << "_allocateMavlinkChannel" << _mavlinkChannel;
    return true;
}

void LinkInterface::_freeMavlinkChannel()
{
    qCDebug(LinkInterfaceLog) << "_freeMavlinkChannel" << _mavlinkChannel;
    if (!mavlinkChannelIsSet()) {
        return;
    }
    if (LinkManager* manager = LinkManager::_linkManagerForLinks()) {
        manager->freeMavlinkChannel(_mavlinkChannel);
    }
    // Forgetting the number makes a second call return early, so a channel is not given back
    // twice.
    _mavlinkChannel = kNoChannel;
}
