#pragma once

#include "Fact.h"
#include "FactMetaData.h"
#include "LinkInterface.h"
#include "MAVLinkLib.h"
#include "ParamIndexWaitList.h"
#include "ProtocolTimer.h"

#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QTextStream;

class MAVLinkProtocol;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(ParameterManagerVerbose1Log)
Q_DECLARE_LOGGING_CATEGORY(ParameterManagerVerbose2Log)
Q_DECLARE_LOGGING_CATEGORY(ParameterManagerDebugCacheFailureLog)

/// Where parameter facts get their metadata (descriptions, units, ranges, the volatile flag):
/// the vehicle's component information. Until a source is set the manager uses the null source,
/// which knows no parameter, and facts keep the plain metadata of their value type.
class ParameterMetaDataSource
{
public:
    virtual ~ParameterMetaDataSource() = default;
    /// The metadata of the component's parameter, or null when none is known; owned by the source.
    virtual FactMetaData* metaDataForParameter(int componentId, const QString& name, FactMetaData::ValueType_t type) = 0;
};

/// The source that knows no parameter.
class NullParameterMetaDataSource : public ParameterMetaDataSource
{
public:
    static NullParameterMetaDataSource* instance();
    FactMetaData* metaDataForParameter(int, const QString&, FactMetaData::ValueType_t) override { return nullptr; }
};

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
    /// The components whose parameters are held, ascending.
    QList<int>  componentIds() const { return _factsByComponent.keys(); }

    /// Parameters that hold a secret (the WiFi bridge's passwords): left out of saved parameter
    /// files, their values never logged.
    static bool isSecretParameter(const QString& name);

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

    /// Writes every parameter of every component as ".params" text and flushes the stream.
    void writeParametersToStream(QTextStream& stream) const;

    /// The names the parameter editor shows while its advanced mode is off.
    const QSet<QString>& whiteListedParams() const { return _whiteListedParams; }

    /// The metadata source for new parameter facts and the volatile check; null restores the
    /// null source. Not owned; the caller keeps it alive while it is set.
    void setMetaDataSource(ParameterMetaDataSource* source);

    // Parameter cache
    /// Parameter name to (FactMetaData::ValueType_t, raw value), as stored in a cache file.
    using CacheMap = QMap<QString, QPair<int, QVariant>>;
    /// The folder "ParamCache" beside the settings file.
    static QString  parameterCacheDir();
    /// "<vehicle id>_<component id>.v2" in parameterCacheDir().
    static QString  parameterCacheFile(int vehicleId, int componentId);
    /// The cache file's bytes: one QDataStream (Qt 5.15 defaults) of the map.
    static QByteArray serializeCacheMap(const CacheMap& cacheMap);
    /// The map of a cache file's bytes; empty at the first stream error.
    static CacheMap deserializeCacheMap(const QByteArray& bytes);
    /// The parameter hash's CRC-32: reflected polynomial 0xEDB88320, register starting at crc,
    /// no final inversion.
    static quint32  crc32(const QByteArray& bytes, quint32 crc = 0);
    /// The first FactMetaData::typeToSize(valueType) bytes of the value's little-endian form.
    static QByteArray hashValueBytes(int valueType, const QVariant& rawValue);
    /// The hash of a cache map as the vehicle computes it over its parameters ("_HASH_CHECK"):
    /// names and values in ascending name order, volatile parameters left out.
    quint32 cacheMapHash(const CacheMap& cacheMap) const;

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
    /// Reads by name sent and not yet answered, at most (as many as the index re-request batch);
    /// further reads wait their turn, so that a vehicle's small request queue is never overrun.
    static constexpr int kMaxNameReadsInFlight         = kMaxBatchSize + 1;
    /// Entries shown of a waiting list or a list of lost indices in one log line or message.
    static constexpr int kMaxListedEntries             = 32;
    /// New parameter names a component may send beyond the count it announced.
    static constexpr int kExtraParameterNames          = 1000;
    static constexpr int kHashAnimationMSecs           = 750;
    static constexpr int kHashAnimationResetMSecs      = 500;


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

    struct IndexRange {
        int first;
        int last;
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
    /// Decides what an echo of a write in progress means; true when it ends the write.
    bool    _handleWriteEcho(int componentId, const QString& name, const QVariant& value);
    void    _showAppMessage(const QString& text) const;
    /// The value as a log may show it: secrets are masked.
    static  QVariant _loggableValue(const QString& name, const QVariant& value);
    static  QString _dumpWaitingMap(const QMap<QString, int>& map);
    int     _waitingIndexCount() const;
    /// Reads by name sent to the vehicle and not yet answered or given up.
    int     _nameReadsInFlight() const;
    /// Sends waiting reads by name in their turn, while fewer than kMaxNameReadsInFlight are out.
    void    _sendQueuedNameReads();
    void    _addFailedIndex(int componentId, int index);
    /// Gives up every index still waiting for the component.
    void    _giveUpComponentIndices(int componentId, int unansweredRounds);

    Fact*   _createParameterFact(int componentId, const QString& name, FactMetaData::ValueType_t valueType);
    bool    _isVolatile(const QString& name, FactMetaData::ValueType_t valueType) const;
    void    _writeParameterCache(int vehicleId, int componentId);
    void    _tryCacheHashLoad(int vehicleId, int componentId, const QVariant& hashValue);
    void    _sendHashCheckEcho(int componentId, quint32 hash);
    void    _startHashLoadAnimation();
    void    _cacheFailureDiagnostics(int componentId, const QString& name, const QVariant& value);
    void    _reportCacheFailureDiagnostics();
    void    _loadOfflineEditingParams();
    void    _loadWhiteListedParams();
    void    _populateWhiteListedParamsFromFile(const QString& fileName);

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
    QMap<int, QMap<QString, QPair<int, QVariant>>> _failedCacheMap;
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
    QSet<int>                               _parameterCapWarned;    ///< components warned about too many names
    QMap<int, ParamIndexWaitList>           _waitingReadParamIndexMap;
    QMap<int, QMap<QString, int>>           _waitingReadParamNameMap;
    /// Reads by name entered in _waitingReadParamNameMap but not sent yet: component id, the
    /// name as waited for, the name as the caller gave it (sent in the first request).
    QMap<int, QMap<QString, QString>>       _queuedNameReads;
    QMap<int, QMap<QString, int>>           _waitingWriteParamNameMap;
    /// Indices given up, in the order given up; consecutive indices share one range.
    QMap<int, QVector<IndexRange>>          _failedIndexReads;
    /// Components sent an index re-request since the last waiting timeout, those heard from
    /// since, and per component the timeouts in a row whose re-requests got no answer.
    QSet<int>                               _componentsAskedSinceTimeout;
    QSet<int>                               _componentsHeardSinceTimeout;
    QMap<int, int>                          _unansweredRounds;
    /// Volatile parameters a cache load left to the vehicle: the load completes once each has
    /// been answered or given up.
    QMap<int, QSet<QString>>                _volatileReadsPending;
    int                 _expectedParamTotal = 0;
    int                 _writeBatchSize = 0;
    int                 _nameReadBatchSize = 0;

    ProtocolTimer       _initialRequestTimer;
    ProtocolTimer       _waitingParamTimeoutTimer;
    Fact                _placeholderFact;
    QSet<QString>       _whiteListedParams;
    ParameterMetaDataSource* _metaDataSource = NullParameterMetaDataSource::instance();

    /// The last value the vehicle reported for each parameter, and the writes in progress.
    QMap<int, QMap<QString, QVariant>>      _vehicleValues;
    QMap<int, QMap<QString, PendingWrite>>  _pendingWrites;
};
