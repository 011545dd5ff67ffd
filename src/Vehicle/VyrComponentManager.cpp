/*
 * Tracks a vehicle's non-camera components from first heartbeat to silence. Messages enter through
 * _mavlinkMessageReceived, which filters out other systems, cameras and the autopilot before
 * handing heartbeats, FTP replies and component information to their handlers. A heartbeat opens a
 * discovery record, the information that answers it marks the record as informed and yields a
 * control, and a periodic check removes both once heartbeats stop. The record and the control are
 * linked only by component id, so the two collections have to be kept in step here.
 */
#include "VyrComponentManager.h"

#include "FTPManager.h"
#include "FirmwarePlugin.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VyrComponentControl.h"
#include "VyrLoggingCategory.h"

#include <QQmlEngine>

#include <cstring>

VYR_LOGGING_CATEGORY(ComponentManagerLog, "ComponentManagerLog")

namespace {

/// Component ids the camera manager owns.
bool isCameraComponent(int compId)
{
    // Both ends count: 100 and 105 are cameras, 99 and 106 are not.
    return compId >= 100 && compId <= 105;
}

} // namespace

VyrComponentManager::VyrComponentManager(Vehicle* vehicle)
    : QObject(nullptr)
    , _vehicle(vehicle)
    , _components(new QmlObjectListModel(this))
    , _componentTimer(this)
    , _componentInfoRequest(this, &ComponentManagerLog, kInfoRequestRetryMSecs, "_componentInfoRequest", "component")
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // Without a vehicle no message signal is connected, and _mavlinkMessageReceived checks the
    // pointer again before it calls the handlers, which use it unchecked.
    if (_vehicle) {
        connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, &VyrComponentManager::_mavlinkMessageReceived);
    }
    _componentTimer.setSingleShot(false);
    _componentTimer.setInterval(kCheckIntervalMSecs);
    connect(&_componentTimer, &ProtocolTimer::timeout, this, &VyrComponentManager::_componentTimeout);
    _componentTimer.start();
    qCDebug(ComponentManagerLog) << "VyrComponentManager Created";
}

VyrComponentManager::~VyrComponentManager()
{
    _componentTimer.stop();
}

QmlObjectListModel* VyrComponentManager::components()
{
    return _components;
}

void VyrComponentManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    if (!_vehicle || message.sysid != _vehicle->id() || isCameraComponent(message.compid)) {
        return;
    }
    // The autopilot's COMPONENT_INFORMATION names its component metadata, which the component
    // information manager fetches over the vehicle's own FTP session. A second client here would
    // open a session of its own on the same server alongside it and take the metadata file for a
    // definition file.
    if (message.compid == _vehicle->defaultComponentId() || message.compid == MAV_COMP_ID_AUTOPILOT1) {
        return;
    }
    switch (message.msgid) {
    case MAVLINK_MSG_ID_HEARTBEAT:
        _handleHeartbeat(message);
        break;
    case MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL:
        _handeFTPMessage(message);
        break;
    case MAVLINK_MSG_ID_COMPONENT_INFORMATION:
        _handleComponentInfo(message);
        break;
    default:
        break;
    }
}

void VyrComponentManager::_handleHeartbeat(const mavlink_message_t& message)
{
    // True covers both a new component and a repeat that is due, so the request is sent the same
    // way in both cases.
    if (_componentInfoRequest.heartbeat(message.compid, _vehicle->id())) {
        _requestComponentInfo(message.compid);
    }
}

void VyrComponentManager::_handleComponentInfo(const mavlink_message_t& message)
{
    ComponentStruct* record = _componentInfoRequest.record(message.compid);
    // Information from a component that has sent no heartbeat yet is dropped. A second answer, for
    // instance to a repeated request, is ignored too, so a component never gets two controls.
    if (!record || record->infoReceived) {
        return;
    }
    // Set before the plugin is asked, so a component for which no control is made is not asked
    // again. It also puts the record under the silence check, which looks at informed records
    // only.
    record->infoReceived = true;

    // The decoder copies at most the payload that came (a truncated MAVLink 2 payload is zero at
    // its end) and leaves the rest of the zero-filled record alone.
    mavlink_component_information_t info;
    std::memset(&info, 0, sizeof(info));
    mavlink_msg_component_information_decode(&message, &info);

    qCDebug(ComponentManagerLog) << "_handleComponentInfo:" << "Comp ID:" << message.compid;

    FirmwarePlugin* plugin = _vehicle->firmwarePlugin();
    VyrComponentControl* control = plugin ? plugin->createComponentControl(&info, _vehicle, message.compid, this) : nullptr;
    if (!control) {
        return;
    }
    // The control is initialised and given C++ ownership before the list shows it to QML;
    // otherwise the QML engine could see it half set up or claim it for garbage collection.
    control->init();
    QQmlEngine::setObjectOwnership(control, QQmlEngine::CppOwnership);
    _components->insert(_components->count(), control);
    emit componentsChanged();
}

void VyrComponentManager::_handeFTPMessage(const mavlink_message_t& message)
{
    VyrComponentControl* control = _findComponent(message.compid);
    // FTP replies that arrive before the component has a control are dropped.
    if (control && control->ftpManager()) {
        control->ftpManager()->_mavlinkMessageReceived(message);
    }
}

void VyrComponentManager::_requestComponentInfo(int compID)
{
    qCDebug(ComponentManagerLog) << "_requestComponentInfo(" << compID << ")";
    // The first command parameter carries the id of the wanted message. Nothing waits for the
    // answer here: it arrives as an ordinary message, and a missing one is asked for again on a
    // later heartbeat.
    _vehicle->_sendMavCommandWorker(false, false, nullptr, nullptr, compID, MAV_CMD_REQUEST_MESSAGE, MAV_FRAME_GLOBAL,
                                    static_cast<float>(MAVLINK_MSG_ID_COMPONENT_INFORMATION), 0, 0, 0, 0, 0, 0);
}

void VyrComponentManager::_componentTimeout()
{
    ComponentStruct* record = _componentInfoRequest.firstSilent();
    if (!record) {
        return;
    }
    if (VyrComponentControl* control = _findComponent(record->compID)) {
        qCWarning(ComponentManagerLog) << "Component" << record->compID << "stopped transmitting. Removing from list.";
        // Taken off the list first, so that _findComponent no longer returns a control that is
        // waiting for deleteLater.
        _components->removeOne(control);
        control->deleteLater();
    }
    // Done even when the component had no control, and done last because it deletes the record
    // whose compID is used above. Three components falling silent together are cleared over three
    // ticks.
    _componentInfoRequest.remove(record);     // one per tick
}

VyrComponentControl* VyrComponentManager::_findComponent(int compID)
{
    for (int i = 0; i < _components->count(); i++) {
        auto* control = qobject_cast<VyrComponentControl*>(_components->get(i));
        if (!control) {
            qCCritical(ComponentManagerLog) << "Null VyrComponentControl instance";
            continue;
        }
        if (control->compID() == compID) {
            return control;
        }
    }
    return nullptr;
}
