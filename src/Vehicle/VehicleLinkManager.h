#pragma once

#include "LinkInterface.h"
#include "MAVLinkLib.h"
#include "ProtocolTimer.h"

#include <QList>
#include <QLoggingCategory>
#include <mutex>
#include <QObject>
#include <QStringList>
#include <QTimer>

class LinkManager;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(VehicleLinkManagerLog)

/// The links one vehicle is heard on, the primary link everything it sends goes out on, and
/// the watch for links that fall silent. Lives on the GUI thread; other threads only read the
/// primary link (primaryLink() is safe from any thread).
class VehicleLinkManager : public QObject
{
    Q_OBJECT

    friend class Vehicle;

public:
    explicit VehicleLinkManager(Vehicle* vehicle);
    ~VehicleLinkManager() override;

    Q_PROPERTY(bool         primaryLinkIsPX4Flow     READ primaryLinkIsPX4Flow                                  NOTIFY primaryLinkChanged)
    Q_PROPERTY(QString      primaryLinkName          READ primaryLinkName          WRITE setPrimaryLinkByName   NOTIFY primaryLinkChanged)
    Q_PROPERTY(QStringList  linkNames                READ linkNames                                             NOTIFY linkNamesChanged)
    Q_PROPERTY(QStringList  linkStatuses             READ linkStatuses                                          NOTIFY linkStatusesChanged)
    Q_PROPERTY(bool         communicationLost        READ communicationLost                                     NOTIFY communicationLostChanged)
    Q_PROPERTY(bool         communicationLostEnabled READ communicationLostEnabled WRITE setCommunicationLostEnabled NOTIFY communicationLostEnabledChanged)
    Q_PROPERTY(bool         autoDisconnect           READ autoDisconnect           WRITE setAutoDisconnect      NOTIFY autoDisconnectChanged)

    /// Safe from any thread. Lock it for the duration of a use; empty without a primary link.
    WeakLinkInterfacePtr primaryLink() const;

    bool        primaryLinkIsPX4Flow() const;
    QString     primaryLinkName() const;
    QStringList linkNames() const;
    QStringList linkStatuses() const;
    bool        communicationLost() const           { return _communicationLost; }
    bool        communicationLostEnabled() const    { return _communicationLostEnabled; }
    bool        autoDisconnect() const              { return _autoDisconnect; }

    void setPrimaryLinkByName       (const QString& name);
    void setCommunicationLostEnabled(bool communicationLostEnabled);
    void setAutoDisconnect          (bool autoDisconnect);

    bool containsLink(LinkInterface* link) const { return _containsLinkIndex(link) != -1; }
    /// Milliseconds since the vehicle was last heard on link; -1 when it does not use link or
    /// the link is not watched for silence (high latency).
    qint64 silentMSecsOn(LinkInterface* link) const;
    /// The vehicle stops using link, as when the link goes away; with its last link the vehicle
    /// goes too (allLinksRemoved). Nothing happens when the vehicle does not use link.
    void releaseLink(LinkInterface* link);

    /// Bookkeeping for every message of the vehicle except RADIO_STATUS.
    void mavlinkMessageReceived(LinkInterface* link, mavlink_message_t message);

    /// Removes every link and announces that none is left.
    void closeVehicle();

    static constexpr int kCommLostCheckMSecs = 1000;
    static constexpr int kHeartbeatMaxElapsedMSecs = 3500;


signals:
    void primaryLinkChanged();
    void allLinksRemoved(Vehicle* vehicle);
    void communicationLostChanged(bool communicationLost);
    void communicationLostEnabledChanged(bool communicationLostEnabled);
    void linkNamesChanged();
    void linkStatusesChanged();
    void autoDisconnectChanged(bool autoDisconnect);

private slots:
    void _commLostCheck();
    void _linkDisconnected();

private:
    struct LinkInfo_t {
        SharedLinkInterfacePtr  link;
        bool                    commLost = false;
        ProtocolElapsedTimer    heartbeatElapsedTimer;
    };

    int                     _containsLinkIndex      (LinkInterface* link) const;
    void                    _addLink                (LinkInterface* link);
    void                    _removeLink             (LinkInterface* link);
    void                    _commRegainedOnLink     (LinkInterface* link);
    bool                    _updatePrimaryLink      ();
    SharedLinkInterfacePtr  _bestActivePrimaryLink  ();
    SharedLinkInterfacePtr  _primaryLinkShared      () const { return primaryLink().lock(); }
    void                    _setPrimaryLink         (const SharedLinkInterfacePtr& link);
    void                    _sendHighLatencyControl (bool start);
    void                    _say                    (const QString& text);
    void                    _showAppMessage         (const QString& text);

    static bool _isHighLatency   (const SharedLinkInterfacePtr& link);
    static bool _isUsbDirectSerial(const SharedLinkInterfacePtr& link);

    Vehicle*                _vehicle                    = nullptr;
    LinkManager*            _linkMgr                    = nullptr;
    ProtocolTimer           _commLostCheckTimer;
    QList<LinkInfo_t>       _rgLinkInfo;
    mutable std::mutex      _primaryLinkMutex;          ///< guards _primaryLink against other threads' reads
    WeakLinkInterfacePtr    _primaryLink;
    bool                    _communicationLost          = false;
    bool                    _communicationLostEnabled   = true;
    bool                    _autoDisconnect             = false;
};
