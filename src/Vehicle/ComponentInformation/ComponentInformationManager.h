#pragma once

#include "CompInfo.h"
#include "MAVLinkLib.h"
#include "ParameterManager.h"
#include "StateMachine.h"
#include "VyrLZMA.h"
#include "Vehicle.h"
#include "ProtocolTimeSource.h"

#include <QLoggingCategory>
#include <QMap>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(ComponentInformationManagerLog)

class CompInfoGeneral;
class CompInfoParam;
class ComponentInformationCache;
class ComponentInformationManager;
class VyrFileDownload;

/// Fetches the files of one metadata type: COMPONENT_INFORMATION for the general type, then the
/// metadata file (or its fallback) and the translation file, each from the cache or over MAVLink
/// FTP or HTTP(S). A file whose CRC the vehicle announced is checked against it and cached.
class RequestMetaDataTypeStateMachine : public StateMachine
{
    Q_OBJECT

public:
    explicit RequestMetaDataTypeStateMachine(ComponentInformationManager* manager);

    void request(CompInfo* compInfo);
    QString typeToString() const;
    CompInfo* compInfo() const { return _compInfo; }

    int             stateCount() const override;
    const StateFn*  stateTable() const override;
    void            statesCompleted() override;

    /// The projected length of an FTP download (elapsed whole seconds over the fraction done) above
    /// which it is given up, and the time it may run before that is judged.
    static constexpr double kSlowDownloadProjectedSecs = 40.0;
    static constexpr int    kSlowDownloadGraceSecs     = 10;
    /// The largest metadata file taken over FTP (as the vehicle sends it, compressed or not).
    static constexpr quint32 kMaxMetadataFileBytes     = 16u * 1024u * 1024u;
    /// The largest metadata file used, plain or once inflated: metadata files are a few hundred
    /// kilobytes, and a larger one (an inflated bomb) is refused before anything parses it.
    static constexpr qint64  kMaxMetadataJsonBytes     = VyrLZMA::kMaxOutputBytes;

    /// The cache tag of a file: CRC, metadata type, 0 for a metadata file or 1 for a translation.
    static QString cacheTag(uint32_t crc, COMP_METADATA_TYPE type, bool translation);
    /// The CRC-32 of the file's bytes; false when it cannot be read.
    static bool fileCrc32(const QString& fileName, uint32_t& crc);

private slots:
    void _ftpDownloadComplete(const QString& file, const QString& errorMsg);
    void _ftpDownloadProgress(float progress);
    void _httpDownloadComplete(QString remoteFile, QString localFile, QString errorMsg);
    QString _downloadCompleteJsonWorker(const QString& jsonFileName);
    void _parameterJsonLoaded();

private:
    enum Target { TargetNone, TargetMetaData, TargetTranslation };

    static void _stateRequestCompInfo               (StateMachine* stateMachine);
    static void _stateRequestMetaDataJson           (StateMachine* stateMachine);
    static void _stateRequestMetaDataJsonFallback   (StateMachine* stateMachine);
    static void _stateRequestTranslationJson        (StateMachine* stateMachine);
    static void _stateRequestComplete               (StateMachine* stateMachine);
    static void _requestMessageResultHandler(void* resultHandlerData, MAV_RESULT result,
                                             Vehicle::RequestMessageResultHandlerFailureCode_t failureCode,
                                             const mavlink_message_t& message);

    void     _requestFile(const QString& cacheTag, bool crcValid, uint32_t crc, const QString& uri, Target target);
    QString& _targetFileName();
    /// Removes the files that are not in the cache and goes on.
    void     _finishRequest();
    /// The private folder downloads and inflated files go to.
    QString  _workFolder() const;

    static const StateFn _rgStates[];

    ComponentInformationManager*    _manager;
    CompInfo*                       _compInfo           = nullptr;
    QString                         _metaDataFileName;
    bool                            _metaDataCrcValid   = false;
    QString                         _translationFileName;
    bool                            _translationCrcValid = false;
    Target                          _currentTarget      = TargetNone;
    QString                         _currentCacheTag;
    bool                            _currentCrcValid    = false;
    uint32_t                        _currentCrc         = 0;
    ProtocolElapsedTimer            _downloadTimer;
    QMetaObject::Connection         _ftpCompleteConnection;
    QMetaObject::Connection         _ftpProgressConnection;
    QMetaObject::Connection         _jsonLoadedConnection;
};

/// Each vehicle's fetch of the autopilot's component metadata (general, then parameter, events
/// and actuators) and the owner of the metadata holders. The parameter manager gets every
/// parameter's metadata through compInfoParam().
class ComponentInformationManager : public StateMachine, public ParameterMetaDataSource
{
    Q_OBJECT

public:
    typedef void (*RequestAllCompleteFn)(void* requestAllCompleteFnData);

    explicit ComponentInformationManager(Vehicle* vehicle);
    ~ComponentInformationManager() override;

    /// Runs the fetch once; completionFn (never null) is called exactly once at its end.
    void requestAll(RequestAllCompleteFn completionFn, void* completionFnData);

    /// The component's parameter metadata holder, made on first use.
    CompInfoParam*  compInfoParam(uint8_t compId);
    CompInfoGeneral* compInfoGeneral();
    /// The parameter manager's metadata: the component's holder's (never null).
    FactMetaData*   metaDataForParameter(int componentId, const QString& name, FactMetaData::ValueType_t type) override;
    CompInfo*       compInfo(uint8_t compId, COMP_METADATA_TYPE type) const;
    Vehicle*        vehicle() const { return _vehicle; }

    /// Where events and actuators metadata go (the null receiver until one is set; not owned).
    void setMetadataReceiver(CompInfoMetadataReceiver* receiver);

    /// An HTTP metadata download that receives nothing for this long fails, and the fetch goes
    /// on with the fallback address or the next step.
    void setHttpTransferTimeout(int milliseconds) { _httpTransferTimeoutMs = milliseconds; }
    int  httpTransferTimeout() const { return _httpTransferTimeoutMs; }

    /// The process-wide cache; the first manager creates it.
    static ComponentInformationCache& cache();
    /// The cache folder: the writable cache location with "/VyrCompInfoCache".
    static QString cacheFolder();
    static constexpr int kMaxCacheEntries = 50;

    int             stateCount() const override;
    const StateFn*  stateTable() const override;
    void            advance() override;

    bool _isTypeSupported(COMP_METADATA_TYPE type);

signals:
    void progressUpdate(float progress);

private:
    friend class RequestMetaDataTypeStateMachine;

    static void _stateRequestCompInfoGeneral    (StateMachine* stateMachine);
    static void _stateUpdateUris                (StateMachine* stateMachine);
    static void _stateRequestCompInfoParam      (StateMachine* stateMachine);
    static void _stateRequestCompInfoEvents     (StateMachine* stateMachine);
    static void _stateRequestCompInfoActuators  (StateMachine* stateMachine);
    static void _stateRequestsComplete          (StateMachine* stateMachine);

    void  _copyUrisFromGeneral();
    float _progress() const;

    static const StateFn _rgStates[];

    Vehicle*                            _vehicle;
    RequestMetaDataTypeStateMachine     _typeRequestMachine;
    RequestAllCompleteFn                _completionFn       = nullptr;
    void*                               _completionData     = nullptr;
    ComponentInformationCache&          _cache;
    QMap<uint8_t, QMap<COMP_METADATA_TYPE, CompInfo*>> _compInfoByComponent;
    int                                 _httpTransferTimeoutMs;
};
