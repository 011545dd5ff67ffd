#pragma once

#include "Fact.h"
#include "FactMetaData.h"
#include "LinkInterface.h"
#include "MAVLinkLib.h"
#include "ProtocolTimer.h"

#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class MAVLinkProtocol;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(ParameterManagerVerbose1Log)
Q_DECLARE_LOGGING_CATEGORY(ParameterManagerVerbose2Log)
Q_DECLARE_LOGGING_CATEGORY(ParameterManagerDebugCacheFailureLog)

/// Every parameter of every MAVLink component of one vehicle, as facts keyed by component id and
/// name. Loads them over the MAVLink parameter protocol (PARAM_REQUEST_LIST, re-requests of lost
/// indices), writes changed facts back with PARAM_SET and waits for the echo, and reads single
/// parameters again by name. Everything runs on the GUI thread.
class ParameterManager : public QObject
{
    Q_OBJECT

public:
    explicit ParameterManager(Vehicle* vehicle);
    ~ParameterManager() override;

    Q_PROPERTY(bool   parametersReady   READ parametersReady   NOTIFY parametersReadyChanged)
    Q_PROPERTY(bool   missingParameters READ missingParameters NOTIFY missingParametersChanged)
    Q_PROPERTY(double loadProgress      READ loadProgress      NOTIFY loadProgressChanged)
    Q_PROPERTY(bool   pendingWrites     READ pendingWrites     NOTIFY pendingWritesChanged)

    Vehicle* vehicle() const            { return _vehicle; }
    bool     parametersReady() const    { return _parametersReady; }
    bool     missingParameters() const  { return _missingParameters; }
    double   loadProgress() const       { return _loadProgress; }
    bool     pendingWrites() const;

    /// Hands a message of the vehicle to the manager; only PARAM_VALUE is acted on.
    void mavlinkMessageReceived(const mavlink_message_t& message);

    /// The parameter's fact, never null: a parameter that does not exist gives the shared
    /// placeholder fact and is reported to the application's missing-parameter list. Component
    /// -1 is the vehicle's default component.
    Fact* getParameter(int componentId, const QString& paramName);
    bool  parameterExists(int componentId, const QString& paramName) const;
    /// The names of the component's parameters in ascending order.
    QStringList parameterNames(int componentId) const;

    /// Requests the full parameter list of the component (MAV_COMP_ID_ALL: every component).
    void refreshAllParameters(uint8_t componentId = MAV_COMP_ID_ALL);
    /// Reads one parameter again by name.
    void refreshParameter(int componentId, const QString& paramName);
    /// Reads again every known parameter of the component whose name begins with namePrefix.
    void refreshParametersPrefix(int componentId, const QString& namePrefix);

    /// Sends a value to the vehicle and waits for the echo; also used without a fact.
    void _factRawValueUpdateWorker(int componentId, const QString& name, FactMetaData::ValueType_t valueType,
                                   const QVariant& rawValue);

    /// The name in the spelling of the connected vehicle's firmware version ("r." prefix).
    QString _remapParamNameToVersion(const QString& paramName) const;

    static MAV_PARAM_TYPE             factTypeToMavType(FactMetaData::ValueType_t factType);
    static FactMetaData::ValueType_t  mavTypeToFactType(MAV_PARAM_TYPE mavType);

    /// The PARAM_SET encoding of a value: the four bytes of param_value (little-endian, value in the
    /// first bytes, the rest zero) and the param_type they carry.
    struct ParamSetEncoding {
        uint8_t         bytes[4];
        MAV_PARAM_TYPE  paramType;
    };
    static ParamSetEncoding encodeParamSetValue(FactMetaData::ValueType_t valueType, const QVariant& rawValue);
    /// The value of PARAM_VALUE's param_value bytes by param_type; invalid for unsupported types.
    static QVariant decodeParamValue(const uint8_t bytes[4], uint8_t paramType);

    static constexpr int kInitialRequestTimeoutMSecs   = 5000;
    static constexpr int kWaitingParamTimeoutMSecs     = 3000;
    static constexpr int kMaxListRequestRetries        = 4;
    static constexpr int kMaxRetries                   = 5;
    static constexpr int kMaxBatchSize                 = 10;   ///< a batch of more than 10 is full (11 entries)

    /// The two timers, for tests.
    ProtocolTimer* initialRequestTimerForTesting()  { return &_initialRequestTimer; }
    ProtocolTimer* waitingParamTimerForTesting()    { return &_waitingParamTimeoutTimer; }

signals:
    void parametersReadyChanged(bool parametersReady);
    void missingParametersChanged(bool missingParameters);
    void loadProgressChanged(float value);
    void pendingWritesChanged(bool pendingWrites);
    void factAdded(int componentId, Fact* fact);

public slots:
    void _factRawValueUpdated(const QVariant& rawValue);

private slots:
    void _initialRequestTimeout();
    void _waitingParamTimeout();

private:
    /// What a write in progress needs beyond its retry count.
    struct PendingWrite {
        QList<QByteArray>   sentEncodings;      ///< every value sent for this write, in order
        QVariant            lastSentValue;      ///< the value sent last
    };

    void    _handleParamValue(int componentId, const QString& parameterName, int parameterCount, int parameterIndex,
                              MAV_PARAM_TYPE mavType, const QVariant& value);
    void    _checkInitialLoadComplete();
    int     _actualComponentId(int componentId) const;
    void    _sendParamRequestRead(int componentId, const QString& paramName, int paramIndex);
    void    _sendParamSetToVehicle(int componentId, const QString& paramName, FactMetaData::ValueType_t valueType,
                                   const QVariant& rawValue);
    QString _logPrefix(int componentId) const;
    bool    _fillIndexBatchQueue(bool waitingParamTimeout);
    void    _updateLoadProgress();
    void    _setLoadProgress(double loadProgress);
    bool    _writeAndNameReadRetries();
    SharedLinkInterfacePtr _primaryLink() const;
    uint8_t _gcsSystemId() const;
    /// Decides what an echo of a write in progress means; true when it ends the write.
    bool    _handleWriteEcho(int componentId, const QString& name, const QVariant& value);
    void    _showAppMessage(const QString& text) const;
    static  QString _dumpWaitingMap(const QMap<int, int>& map);
    static  QString _dumpWaitingMap(const QMap<QString, int>& map);

    Vehicle*            _vehicle;
    MAVLinkProtocol*    _mavlinkProtocol = nullptr;
    QMap<int, QMap<QString, Fact*>> _factsByComponent;
    double              _loadProgress = 0.0;
    bool                _parametersReady = false;
    bool                _missingParameters = false;
    bool                _initialLoadDone = false;
    bool                _defaultComponentGrace = false;
    bool                _replayingLog = false;

    QMap<int, bool>                         _cacheCrcFailed;
    QMap<int, QMap<QString, QVariant>>      _failedCacheMap;
    QMap<int, QMap<QString, bool>>          _cachedParamSeen;

    int                 _lastIndexWaitCount = 0;
    int                 _lastNameReadWaitCount = 0;
    int                 _lastWriteWaitCount = 0;
    bool                _indexProgressShown = false;
    bool                _nameReadProgressShown = false;
    bool                _writeProgressShown = false;
    int                 _listRequestRetries = 0;
    bool                _indexRetryActive = false;
    QList<int>          _indexBatchQueue;

    QMap<int, int>                          _componentParamCounts;
    QMap<int, QMap<int, int>>               _waitingReadParamIndexMap;
    QMap<int, QMap<QString, int>>           _waitingReadParamNameMap;
    QMap<int, QMap<QString, int>>           _waitingWriteParamNameMap;
    QMap<int, QList<int>>                   _failedIndexReads;
    int                 _expectedParamTotal = 0;
    int                 _writeBatchSize = 0;
    int                 _nameReadBatchSize = 0;

    ProtocolTimer       _initialRequestTimer;
    ProtocolTimer       _waitingParamTimeoutTimer;
    Fact                _placeholderFact;
    QSet<QString>       _whiteListedParams;

    /// The last value the vehicle reported for each parameter, and the writes in progress.
    QMap<int, QMap<QString, QVariant>>      _vehicleValues;
    QMap<int, QMap<QString, PendingWrite>>  _pendingWrites;
};
