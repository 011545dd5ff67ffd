#pragma once

#include "MAVLinkLib.h"
#include "ProtocolTimeSource.h"
#include "ProtocolTimer.h"
#include "VyrDeviceDiscovery.h"

#include <QLoggingCategory>
#include <QMap>
#include <QStringList>
#include <QObject>
#include <QString>

class QmlObjectListModel;
class Vehicle;
class VyrComponentControl;

Q_DECLARE_LOGGING_CATEGORY(ComponentManagerLog)

/// The vehicle's MAVLink components other than its cameras (ids 100 to 105 belong to the camera
/// manager): notices each from its HEARTBEAT, asks it for COMPONENT_INFORMATION, creates one
/// VyrComponentControl per component through the firmware plugin, lists the controls for QML and
/// drops a control when its component falls silent. FTP replies of a component go to its
/// control's own FTP client. All timing runs on the protocol time source.
class VyrComponentManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* components READ components NOTIFY componentsChanged)

public:
    /// The discovery record of one component.
    using ComponentStruct = VyrDeviceDiscovery::Record;

    /// Milliseconds a component waits for its information before it is asked again.
    static constexpr int kInfoRequestRetryMSecs  = 10000;
    /// Repeated information requests before giving up.
    static constexpr int kMaxInfoRequestRetries  = VyrDeviceDiscovery::kMaxInfoRequestRetries;
    /// Silence after which an informed component is removed.
    static constexpr int kSilenceTimeoutMSecs    = VyrDeviceDiscovery::kSilenceTimeoutMSecs;
    /// Period of the silence check.
    static constexpr int kCheckIntervalMSecs     = VyrDeviceDiscovery::kCheckIntervalMSecs;

    explicit VyrComponentManager(Vehicle* vehicle);
    ~VyrComponentManager() override;

    Vehicle* vehicle() const { return _vehicle; }

    virtual QmlObjectListModel* components();
    Q_INVOKABLE VyrComponentControl* getComponentControl(int compID) { return _findComponent(compID); }

signals:
    void componentsChanged();

protected slots:
    virtual void _mavlinkMessageReceived(const mavlink_message_t& message);
    virtual void _componentTimeout();

protected:
    virtual void _handleHeartbeat(const mavlink_message_t& message);
    virtual void _handleComponentInfo(const mavlink_message_t& message);
    virtual void _handeFTPMessage(const mavlink_message_t& message);
    virtual void _requestComponentInfo(int compID);
    virtual VyrComponentControl* _findComponent(int compID);

    Vehicle*                            _vehicle;
    QmlObjectListModel*                 _components;
    ProtocolTimer                       _componentTimer;
    VyrDeviceDiscovery                  _componentInfoRequest;
};
