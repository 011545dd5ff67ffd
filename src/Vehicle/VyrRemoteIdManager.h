#pragma once

#include "MAVLinkLib.h"

#include <QByteArray>
#include <QGeoCoordinate>
#include <QLoggingCategory>
#include <QObject>

#include <functional>

class Fact;
class ProtocolTimer;
class RemoteIdSettings;
class Vehicle;
class VyrPositionManager;

Q_DECLARE_LOGGING_CATEGORY(RemoteIdManagerLog)

/// Feeds a vehicle's Open Drone ID (Remote ID) transmitter with what only the ground station
/// knows (operator position, operator id, flight description), once a second, and shows what
/// the transmitter reports back (basic id, arm status). One per live vehicle, made through the
/// firmware plugin and destroyed with its vehicle.
class VyrRemoteIdManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Fact*   idTypeFact              READ idTypeFact              CONSTANT)
    Q_PROPERTY(Fact*   uaTypeFact              READ uaTypeFact              CONSTANT)
    Q_PROPERTY(Fact*   uasIdFact               READ uasIdFact               CONSTANT)
    Q_PROPERTY(Fact*   armStatusErrorFact      READ armStatusErrorFact      CONSTANT)
    Q_PROPERTY(QString armStatusFactStr        READ armStatusFactStr        NOTIFY openDroneIdArmStatusMsgChanged)
    Q_PROPERTY(ArmStatusColorIndicator armStatusColorIndicator READ armStatusColorIndicator NOTIFY armStatusColorIndicatorChanged)
    /// True once the vehicle sent an Open Drone ID message: it has a Remote ID transmitter.
    Q_PROPERTY(bool    available               READ available               NOTIFY availableChanged)

public:
    explicit VyrRemoteIdManager(Vehicle* vehicle);
    ~VyrRemoteIdManager() override;

    enum ArmStatusColorIndicator {
        GoodToArmColor = 0,
        FailedColor    = 1,
        TimedOutColor  = 2,
    };
    Q_ENUM(ArmStatusColorIndicator)

    /// Component id the messages are sent as.
    static constexpr uint8_t kComponentId = 190;
    /// Ticks without a ground position after which the live position is no longer sent.
    static constexpr int kPositionAgeLimit = 10;
    static constexpr int kArmStatusAgeLimit = 5;
    static constexpr int kIntervalMSecs = 1000;
    static constexpr int kOperatorIdBytes = 20;
    static constexpr int kDescriptionBytes = 23;

    Vehicle* vehicle() const { return _vehicle; }

    Fact* idTypeFact() const         { return _idTypeFact; }
    Fact* uaTypeFact() const         { return _uaTypeFact; }
    Fact* uasIdFact() const          { return _uasIdFact; }
    Fact* armStatusFact() const      { return _armStatusFact; }
    Fact* armStatusErrorFact() const { return _armStatusErrorFact; }
    QString armStatusFactStr() const;
    ArmStatusColorIndicator armStatusColorIndicator() const;
    bool available() const           { return _available; }
    bool sending() const;

    Q_INVOKABLE void populateFlightDescOptions();

    /// The UTF-8 text cut to at most maxBytes bytes, never inside a character.
    static QByteArray utf8Prefix(const QString& text, int maxBytes);

signals:
    void openDroneIdBasicIdMsgChanged();
    void openDroneIdArmStatusMsgChanged();
    void armStatusColorIndicatorChanged();
    void availableChanged();

public slots:
    virtual void _vehicleReady(bool ready);
    virtual void _mavlinkMessageReceived(const mavlink_message_t& message);
    virtual void _remoteIdTimerTimeout();
    virtual void _gcsPositionUpdated(const QGeoCoordinate& newCoordinate);
    virtual void _enableRemoteIdChanged();

private:
    struct OperatorPosition {
        int32_t latitude  = 0;
        int32_t longitude = 0;
        float   altitude  = -1000;
    };
    OperatorPosition _operatorPosition() const;
    uint32_t _timestamp() const;
    bool _send(const char* caller, const std::function<void(uint8_t, uint8_t, uint8_t, mavlink_message_t*)>& pack);
    void _setAvailable();

    void _sendMsgOpenDroneIdSystem();
    void _sendMsgOpenDroneIdSystemUpdate();
    void _sendMsgOpenDroneIdSelfId();
    void _sendMsgOpenDroneIdOperatorId();

    Vehicle*            _vehicle;
    Fact*               _idTypeFact         = nullptr;
    Fact*               _uaTypeFact         = nullptr;
    Fact*               _uasIdFact          = nullptr;
    Fact*               _armStatusFact      = nullptr;
    Fact*               _armStatusErrorFact = nullptr;
    ProtocolTimer*      _sendTimer          = nullptr;
    bool                _enabled            = false;
    int                 _positionAge        = kPositionAgeLimit;
    int                 _armStatusAge       = kArmStatusAgeLimit;
    RemoteIdSettings*   _settings           = nullptr;
    bool                _armStatusReceived  = false;
    int                 _tickCounter        = 0;
    VyrPositionManager* _positionManager    = nullptr;
    bool                _available          = false;
};
