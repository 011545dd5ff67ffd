#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QStringList>
#include <QTimer>

#include <mutex>

#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "QmlObjectListModel.h"
#include "VyrSerialPortInfo.h"
#include "VyrToolbox.h"

class AutoConnectSettings;
class QHostAddress;
class LogReplayLink;
class MAVLinkProtocol;
class QSerialPort;
class UdpIODevice;
class VyrMdnsBrowser;
class VyrNmeaDeviceDetector;
struct VyrMdnsService;

Q_DECLARE_LOGGING_CATEGORY(LinkManagerLog)
Q_DECLARE_LOGGING_CATEGORY(LinkManagerVerboseLog)

/// Owns every link configuration and every live link: builds and connects links, hands out
/// their MAVLink channels, wires them to the MAVLink protocol, forgets them when they
/// disconnect, and keeps the configurations for QML and for the settings store.
class LinkManager : public VyrTool
{
    Q_OBJECT

    friend class LinkInterface;

public:
    LinkManager(VyrApplication* app, VyrToolbox* toolbox);
    ~LinkManager() override;

    Q_PROPERTY(bool                 isBluetoothAvailable    READ isBluetoothAvailable   CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  linkConfigurations      READ linkConfigurations     CONSTANT)
    Q_PROPERTY(QStringList          linkTypeStrings         READ linkTypeStrings        CONSTANT)
    Q_PROPERTY(QStringList          serialBaudRates         READ serialBaudRates        CONSTANT)
    Q_PROPERTY(QStringList          serialPortStrings       READ serialPortStrings      NOTIFY commPortStringsChanged)
    Q_PROPERTY(QStringList          serialPorts             READ serialPorts            NOTIFY commPortsChanged)
    Q_PROPERTY(QStringList          nmeaPorts               READ nmeaPorts              NOTIFY nmeaPortsChanged)
    Q_PROPERTY(QStringList          nmeaBaudRates           READ nmeaBaudRates          CONSTANT)

    // Editing protocol of the link settings page.
    Q_INVOKABLE LinkConfiguration*  createConfiguration         (int type, const QString& name);
    Q_INVOKABLE LinkConfiguration*  startConfigurationEditing   (LinkConfiguration* config);
    Q_INVOKABLE void                cancelConfigurationEditing  (LinkConfiguration* config);
    Q_INVOKABLE bool                endConfigurationEditing     (LinkConfiguration* config, LinkConfiguration* editedConfig);
    Q_INVOKABLE bool                endCreateConfiguration      (LinkConfiguration* config);
    Q_INVOKABLE void                removeConfiguration         (LinkConfiguration* config);
    Q_INVOKABLE int                 getConnectedBaudRateIndexForDevice(const QString& nmeaName);
    /// Suspends automatic connections for good, disconnects every link and processes events
    /// until no vehicle is left.
    Q_INVOKABLE void                shutdown                    ();
    Q_INVOKABLE LogReplayLink*      startLogReplay              (const QString& logFile);
    Q_INVOKABLE void                createConnectedLink         (LinkConfiguration* config);

    bool                isBluetoothAvailable() const { return false; }
    QmlObjectListModel* linkConfigurations() { return &_configurationModel; }
    QStringList linkTypeStrings() const;
    QStringList serialBaudRates() const;
    QStringList serialPortStrings();
    QStringList serialPorts();
    QStringList nmeaPorts() const;
    QStringList nmeaBaudRates() const { return _nmeaBaudChoices; }

    void setToolbox(VyrToolbox* toolbox) override;

    /// Builds the link for @p config, gives it a channel, wires it and connects it. A link
    /// whose connect fails is unregistered again and its channel freed.
    bool createConnectedLink(SharedLinkConfigurationPtr& config, bool isPX4Flow = false);

    SharedLinkConfigurationPtr addConfiguration(LinkConfiguration* config);

    QList<SharedLinkInterfacePtr>       links()                 { return _liveLinks; }
    QList<SharedLinkConfigurationPtr>   configurations()        { return _listedConfigurations; }
    SharedLinkInterfacePtr              sharedLinkInterfacePointerForLink(LinkInterface* link, bool ignoreNull = false);
    SharedLinkInterfacePtr              mavlinkForwardingLink();

    void disconnectAll();

    /// Reserves the lowest free MAVLink channel (never 0), or answers 255.
    uint8_t allocateMavlinkChannel();
    void    freeMavlinkChannel(uint8_t channel);

    void saveLinkConfigurationList();
    void loadLinkConfigurationList();

    VyrNmeaDeviceDetector* nmeaDeviceDetector() const { return _nmeaFinder; }

    /// A key of its own for one holder of the connections (a page, a replay): never 0, never
    /// handed out twice. Safe from any thread.
    static quint64 newConnectionHolder();
    /// Holds automatic connections (and stops discovery) for the holder until it releases them
    /// with setConnectionsAllowed. A holder that holds already only changes its reason.
    void setConnectionsSuspended(const QString& reason, quint64 holder);
    /// The holder's hold ends; a holder that holds nothing changes nothing. Connections are
    /// allowed again once no holder is left.
    void setConnectionsAllowed(quint64 holder);
    bool connectionsSuspended() const { return !_connectionHolds.isEmpty(); }
    int  connectionHolderCount() const { return _connectionHolds.count(); }
    /// The reason of the latest hold still held.
    QString connectionsSuspendedReason() const
    {
        return _connectionHolds.isEmpty() ? QString() : _connectionHolds.last().second;
    }

signals:
    void commPortStringsChanged();
    void commPortsChanged();
    void nmeaPortsChanged();

private slots:
    void _linkDisconnected();
    /// The automatic-connection pass, run by _autoConnectTimer (LinkManagerAutoConnect.cpp).
    void _updateAutoConnectLinks();

private:
    // Steps of the automatic-connection pass (LinkManagerAutoConnect.cpp).
    void _addUDPAutoConnectLink();
    void _addMAVLinkForwardingLink();
    void _addZeroConfAutoConnectLink();
    void _zeroConfServiceAdded(const VyrMdnsService& service);
    void _connectZeroConfTcp(const QHostAddress& address, quint16 port);
    void _updateNmeaUdpSource();
    void _scanSerialPorts(const QList<VyrSerialPortInfo>& portList);
    void _checkRtkPort(const QList<VyrSerialPortInfo>& portList);
    bool _portAlreadyConnected(const QString& portName);
    void _destroyAutoConnectState();
    void _stopZeroConfDiscovery();
    void _dropStaleDynamicConfigurations(LinkConfiguration::LinkType type, const QString& name);
    bool _liveLinkNamed(LinkConfiguration::LinkType type, const QString& name);
    void _updateSerialPorts();
    bool _removeConfiguration(LinkConfiguration* config);
    LinkConfiguration* _newConfiguration(LinkConfiguration::LinkType type, const QString& name);
    SharedLinkInterfacePtr _buildLink(SharedLinkConfigurationPtr& config, bool isPX4Flow);
    void _unwireLink(LinkInterface* link);
    void _releaseLinkLater(SharedLinkInterfacePtr link);

    // Hooks into neighbouring tools (see the .cpp for what each one stands for).
    void _connectCommunicationError(LinkInterface* link);
    void _protocolLinkAdded(LinkInterface* link);
    SharedLinkInterfacePtr _buildLogReplayLink(SharedLinkConfigurationPtr& config);
    int  _vehicleCount() const;

    /// The link manager that links reserve their channels from.
    static LinkManager* _linkManagerForLinks();

    /// The holders of the connections (key, reason), the latest hold last. The automatic
    /// connections wait while any is left.
    QList<QPair<quint64, QString>>      _connectionHolds;
    quint64                             _shutdownHolder = 0;
    QTimer                              _autoConnectTimer;
    uint32_t                            _usedChannelMask = 1;
    std::mutex                          _channelMutex;
    AutoConnectSettings*                _autoConnectGroup = nullptr;
    MAVLinkProtocol*                    _protocol = nullptr;
    QList<SharedLinkInterfacePtr>       _liveLinks;
    QList<SharedLinkConfigurationPtr>   _listedConfigurations;
    QmlObjectListModel                  _configurationModel;
    QStringList                         _serialPortLocations;
    QStringList                         _serialPortNames;
    QStringList                         _nmeaBaudChoices;

    // Automatic connection.
    QString                             _rtkPortLocation;
    QMap<QString, int>                  _portWaitCounts;
    QString                             _nmeaSourceName;
    QSerialPort*                        _nmeaSerialPort = nullptr;
    uint32_t                            _nmeaSerialBaud = 0;
    UdpIODevice*                        _nmeaUdpDevice = nullptr;
    VyrNmeaDeviceDetector*              _nmeaFinder = nullptr;
    VyrMdnsBrowser*                     _zeroConfBrowser = nullptr;
    /// Discovered TCP services ("host:port") whose last connect failed: not tried again
    /// before the pass numbered notBeforePass; the wait doubles with each failure.
    struct ServiceRetry {
        int failures      = 0;
        int notBeforePass = 0;
    };
    QMap<QString, ServiceRetry>         _zeroConfRetries;
    /// An RTK receiver port whose connection ended by itself (it could not be opened, or failed
    /// while read): not tried again before notBeforePass, the wait doubling up to a minute,
    /// until the port goes away or RTK auto-connection is switched off.
    QString                             _rtkFailedLocation;
    ServiceRetry                        _rtkRetry;
    int                                 _rtkConnectedPass = 0;
    int                                 _autoConnectPass = 0;

    static LinkManager*                 _instance;
};
