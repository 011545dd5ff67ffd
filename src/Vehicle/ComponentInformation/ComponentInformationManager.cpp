/*
 * Fetches a vehicle's component metadata with two nested state machines. The manager steps through
 * the metadata types; for each one it starts the single RequestMetaDataTypeStateMachine, which
 * finds, downloads, checks and loads that type's files and then advances the manager. The general
 * type must come first, because its file names the URIs of the others, which are copied to their
 * holders before they are requested. States that wait for a message, a download or a background
 * load return without advancing, and the matching handler advances later. Files with a known CRC
 * go through a cache shared by all managers.
 */
#include "ComponentInformationManager.h"

#include "CompInfoGeneral.h"
#include "CompInfoParam.h"
#include "ComponentInformationCache.h"
#include "FTPManager.h"
#include "LinkConfiguration.h"
#include "VehicleLinkManager.h"
#include "VyrCrc32.h"
#include "VyrFileDownload.h"
#include "VyrLZMA.h"
#include "VyrLoggingCategory.h"
#include "VyrMAVLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedPointer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstring>

VYR_LOGGING_CATEGORY(ComponentInformationManagerLog, "ComponentInformationManagerLog")

namespace {

/// This process's own folder for downloads and inflated files, made on first use (readable by
/// the owner only) and removed with its contents when the process ends. Empty when none could be made.
QString privateWorkRoot()
{
    static QScopedPointer<QTemporaryDir> s_root;
    if (!s_root) {
        QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        if (base.isEmpty()) {
            base = QDir::tempPath();
        }
        QScopedPointer<QTemporaryDir> root(new QTemporaryDir(base + QStringLiteral("/VyrCompInfo-XXXXXX")));
        // s_root is set only once a folder is valid, so a failed attempt is repeated at the next
        // call instead of being remembered.
        if (!root->isValid()) {
            qCWarning(ComponentInformationManagerLog) << "No private download folder" << root->errorString();
            return QString();
        }
        s_root.swap(root);
    }
    return s_root->path();
}

bool isMavlinkFtpUri(const QString& uri)
{
    return uri.startsWith(QStringLiteral("mftp://"), Qt::CaseInsensitive);
}

bool isHttpUri(const QString& uri)
{
    return uri.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
        || uri.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

} // namespace

//=============================================================================
// RequestMetaDataTypeStateMachine

const StateMachine::StateFn RequestMetaDataTypeStateMachine::_rgStates[] = {
    RequestMetaDataTypeStateMachine::_stateRequestCompInfo,
    RequestMetaDataTypeStateMachine::_stateRequestMetaDataJson,
    RequestMetaDataTypeStateMachine::_stateRequestMetaDataJsonFallback,
    RequestMetaDataTypeStateMachine::_stateRequestTranslationJson,
    RequestMetaDataTypeStateMachine::_stateRequestComplete,
};

// Only stores the pointer. The manager builds this machine in its own initializer list, when its
// remaining members do not exist yet, so nothing may be called on it here.
RequestMetaDataTypeStateMachine::RequestMetaDataTypeStateMachine(ComponentInformationManager* manager)
    : StateMachine(nullptr)
    , _manager(manager)
{
}

// Derived from the table, so a state added to _rgStates is counted without a change here.
int RequestMetaDataTypeStateMachine::stateCount() const
{
    return static_cast<int>(sizeof(_rgStates) / sizeof(_rgStates[0]));
}

const StateMachine::StateFn* RequestMetaDataTypeStateMachine::stateTable() const
{
    return _rgStates;
}

// Hands control back to the manager. A manager state that called request() must therefore not
// advance by itself, or a type would be skipped.
void RequestMetaDataTypeStateMachine::statesCompleted()
{
    _manager->advance();
}

// One machine serves all types in turn, so the index goes back to before the first state and the
// previous type's file names are dropped. compInfo must not be null, since the states use it
// unchecked, and the previous request must have finished.
void RequestMetaDataTypeStateMachine::request(CompInfo* compInfo)
{
    _compInfo   = compInfo;
    _stateIndex = -1;
    _metaDataFileName.clear();
    _translationFileName.clear();
    start();
}

QString RequestMetaDataTypeStateMachine::typeToString() const
{
    // Before the first request there is no holder; the end value then leads to the default,
    // "Unknown".
    switch (_compInfo ? _compInfo->type : COMP_METADATA_TYPE_ENUM_END) {
    case COMP_METADATA_TYPE_GENERAL:     return QStringLiteral("COMP_METADATA_TYPE_GENERAL");
    case COMP_METADATA_TYPE_PARAMETER:   return QStringLiteral("COMP_METADATA_TYPE_PARAMETER");
    case COMP_METADATA_TYPE_COMMANDS:    return QStringLiteral("COMP_METADATA_TYPE_COMMANDS");
    case COMP_METADATA_TYPE_PERIPHERALS: return QStringLiteral("COMP_METADATA_TYPE_PERIPHERALS");
    case COMP_METADATA_TYPE_EVENTS:      return QStringLiteral("COMP_METADATA_TYPE_EVENTS");
    case COMP_METADATA_TYPE_ACTUATORS:   return QStringLiteral("COMP_METADATA_TYPE_ACTUATORS");
    default:                             return QStringLiteral("Unknown");
    }
}

// The tag is the CRC as eight hex digits, the type as two digits and 1 for a translation. CRC
// 0x1a2b with type value 1 and no translation gives "00001a2b_01_0". As the CRC is part of it, a
// changed file gets a new tag and never hits the old cache entry.
QString RequestMetaDataTypeStateMachine::cacheTag(uint32_t crc, COMP_METADATA_TYPE type, bool translation)
{
    return QString::asprintf("%08x_%02i_%i", crc, static_cast<int>(type), translation ? 1 : 0);
}

// crc is written only on success; on failure the caller's value stays as it was.
bool RequestMetaDataTypeStateMachine::fileCrc32(const QString& fileName, uint32_t& crc)
{
    quint32 value = 0;
    if (!VyrCrc32::ofFile(fileName, value)) {
        return false;
    }
    crc = value;
    return true;
}

// An empty result means no folder could be made; _requestFile() then gives up the mftp download
// and moves on.
QString RequestMetaDataTypeStateMachine::_workFolder() const
{
    // One fresh folder per fetch, so that two vehicles' files of the same name never meet.
    const QString root = privateWorkRoot();
    if (root.isEmpty()) {
        return QString();
    }
    QTemporaryDir folder(root + QStringLiteral("/XXXXXX"));
    if (!folder.isValid()) {
        return QString();
    }
    folder.setAutoRemove(false);  // the root goes, with everything in it, at exit
    return folder.path();
}

// Returns a reference so that callers can both clear and assign the name. TargetNone also ends up
// at the metadata name, which is why the download handlers test for it before they assign.
QString& RequestMetaDataTypeStateMachine::_targetFileName()
{
    return _currentTarget == TargetTranslation ? _translationFileName : _metaDataFileName;
}

void RequestMetaDataTypeStateMachine::_stateRequestCompInfo(StateMachine* stateMachine)
{
    auto* machine = static_cast<RequestMetaDataTypeStateMachine*>(stateMachine);
    Vehicle* vehicle = machine->_manager->vehicle();

    // Only the general type asks the vehicle for the COMPONENT_INFORMATION message. The other
    // holders already got their URIs from the general metadata in _stateUpdateUris.
    if (machine->_compInfo->type != COMP_METADATA_TYPE_GENERAL) {
        machine->advance();
        return;
    }

    // The locked pointer keeps the link alive while its properties are checked below.
    SharedLinkInterfacePtr link = vehicle->vehicleLinkManager()->primaryLink().lock();
    if (!link) {
        qCDebug(ComponentInformationManagerLog)
            << QStringLiteral("_stateRequestCompInfo Skipping component information %1 request due to no primary link").arg(machine->typeToString());
        machine->advance();
        return;
    }
    std::shared_ptr<LinkConfiguration> config = link->linkConfiguration();
    // Skipping the request leaves the holder's URIs unset. The file states then find nothing to
    // download and fall through, and the holder is still given its (empty) file names at the end.
    if ((config && config->isHighLatency()) || link->isPX4Flow() || link->isLogReplay()) {
        qCDebug(ComponentInformationManagerLog)
            << QStringLiteral("_stateRequestCompInfo Skipping component information %1 request due to link type").arg(machine->typeToString());
        machine->advance();
        return;
    }

    qCDebug(ComponentInformationManagerLog) << "Requesting component information" << machine->typeToString();
    // The answer comes through the static handler, which gets the machine as its data pointer and
    // advances it, so this state must not advance here.
    vehicle->requestMessage(_requestMessageResultHandler, machine, MAV_COMP_ID_AUTOPILOT1, MAVLINK_MSG_ID_COMPONENT_INFORMATION,
                            0, 0, 0, 0, 0);
}

// Every outcome ends in the one advance() at the bottom. Without it on a failure, the whole
// sequence would stop at this type and the manager's completion function would never run.
void RequestMetaDataTypeStateMachine::_requestMessageResultHandler(void* resultHandlerData, MAV_RESULT result,
                                                                   Vehicle::RequestMessageResultHandlerFailureCode_t failureCode,
                                                                   const mavlink_message_t& message)
{
    auto* machine = static_cast<RequestMetaDataTypeStateMachine*>(resultHandlerData);
    CompInfo* compInfo = machine->_compInfo;

    if (result == MAV_RESULT_ACCEPTED) {
        mavlink_component_information_t info;
        std::memset(&info, 0, sizeof(info));
        mavlink_msg_component_information_decode(&message, &info);
        // A URI that fills the whole field has no terminating zero, so its length is bounded by
        // the field size.
        const int length = static_cast<int>(strnlen(info.general_metadata_uri, sizeof(info.general_metadata_uri)));
        compInfo->uris.uri          = QString::fromUtf8(info.general_metadata_uri, length);
        compInfo->uris.fileCrc      = info.general_metadata_file_crc;
        compInfo->uris.fileCrcValid = true;
    } else {
        // The failure cases only differ in what is logged: the URIs stay untouched, so the states
        // that follow skip their downloads.
        switch (failureCode) {
        case Vehicle::RequestMessageCommandFailed:
            qCDebug(ComponentInformationManagerLog)
                << QStringLiteral("MAV_CMD_REQUEST_MESSAGE COMPONENT_INFORMATION %1 error(%2)")
                   .arg(machine->typeToString(), VyrMAVLink::mavResultToString(result));
            break;
        case Vehicle::RequestMessageCommandNoAnswer:
            qCDebug(ComponentInformationManagerLog)
                << QStringLiteral("MAV_CMD_REQUEST_MESSAGE COMPONENT_INFORMATION %1 no response to command from vehicle").arg(machine->typeToString());
            break;
        case Vehicle::RequestMessageNotReceived:
            qCDebug(ComponentInformationManagerLog)
                << QStringLiteral("MAV_CMD_REQUEST_MESSAGE COMPONENT_INFORMATION %1 vehicle did not send requested message").arg(machine->typeToString());
            break;
        default:
            break;
        }
    }
    machine->advance();
}

void RequestMetaDataTypeStateMachine::_stateRequestMetaDataJson(StateMachine* stateMachine)
{
    auto* machine = static_cast<RequestMetaDataTypeStateMachine*>(stateMachine);
    const CompInfoUris& uris = machine->_compInfo->uris;
    // Remembered apart from _currentCrcValid, which the translation request overwrites before
    // _finishRequest() has to decide whether the metadata file may be deleted.
    machine->_metaDataCrcValid = uris.fileCrcValid;
    machine->_requestFile(cacheTag(uris.fileCrc, machine->_compInfo->type, false), uris.fileCrcValid, uris.fileCrc,
                          uris.uri, TargetMetaData);
}

void RequestMetaDataTypeStateMachine::_stateRequestMetaDataJsonFallback(StateMachine* stateMachine)
{
    auto* machine = static_cast<RequestMetaDataTypeStateMachine*>(stateMachine);
    // A name is set only when the first attempt gave a usable file. A failed download, a CRC
    // mismatch and a failed inflation all leave it empty and lead to the fallback.
    if (!machine->_metaDataFileName.isEmpty()) {
        machine->advance();
        return;
    }
    qCDebug(ComponentInformationManagerLog) << "RequestMetaDataTypeStateMachine::_stateRequestMetaDataJsonFallback: trying fallback download";
    const CompInfoUris& uris = machine->_compInfo->uris;
    // Replaces the value of the first attempt, since the file that may be loaded now is the
    // fallback's.
    machine->_metaDataCrcValid = uris.fileCrcFallbackValid;
    machine->_requestFile(cacheTag(uris.fileCrcFallback, machine->_compInfo->type, false), uris.fileCrcFallbackValid,
                          uris.fileCrcFallback, uris.uriFallback, TargetMetaData);
}

// Runs whether or not a metadata file was found. The translation has its own CRC and a tag ending
// in 1, so it cannot collide with the metadata file in the cache.
void RequestMetaDataTypeStateMachine::_stateRequestTranslationJson(StateMachine* stateMachine)
{
    auto* machine = static_cast<RequestMetaDataTypeStateMachine*>(stateMachine);
    const CompInfoUris& uris = machine->_compInfo->uris;
    machine->_translationCrcValid = uris.translationFileCrcValid;
    machine->_requestFile(cacheTag(uris.translationFileCrc, machine->_compInfo->type, true), uris.translationFileCrcValid,
                          uris.translationFileCrc, uris.translationUri, TargetTranslation);
}

void RequestMetaDataTypeStateMachine::_stateRequestComplete(StateMachine* stateMachine)
{
    auto* machine = static_cast<RequestMetaDataTypeStateMachine*>(stateMachine);
    if (machine->_compInfo->type == COMP_METADATA_TYPE_PARAMETER && !machine->_metaDataFileName.isEmpty()) {
        // The parameter metadata is the large one: it is read and checked off the GUI thread,
        // and the fetch goes on once its tables are filled (before any parameter asks for them).
        auto* param = static_cast<CompInfoParam*>(machine->_compInfo);
        // Connected before the load starts so that the signal cannot be missed. The connection is
        // kept so that it can be cut after one use.
        machine->_jsonLoadedConnection = connect(param, &CompInfoParam::jsonLoaded, machine,
                                                 &RequestMetaDataTypeStateMachine::_parameterJsonLoaded);
        param->setJsonInBackground(machine->_metaDataFileName, machine->_translationFileName);
        // The request is not finished yet: _finishRequest() may delete the file, which has to stay
        // until the background load is done. _parameterJsonLoaded() calls it then.
        return;
    }
    // The other types, and a parameter holder without a file, are loaded at once on this thread.
    // Either name may be empty here, which tells the holder that there is no such file.
    machine->_compInfo->setJson(machine->_metaDataFileName, machine->_translationFileName);
    machine->_finishRequest();
}

void RequestMetaDataTypeStateMachine::_parameterJsonLoaded()
{
    // A later jsonLoaded() from the same holder would otherwise advance the machine while it is
    // working on another type.
    disconnect(_jsonLoadedConnection);
    _finishRequest();
}

// Files without a valid CRC were never put in the cache and are of no use once loaded, so they are
// deleted. With a valid CRC the name points into the cache, where the file must stay for later
// runs. Call it only after the holder has read the files.
void RequestMetaDataTypeStateMachine::_finishRequest()
{
    if (!_metaDataCrcValid && !_metaDataFileName.isEmpty()) {
        QFile::remove(_metaDataFileName);
    }
    if (!_translationCrcValid && !_translationFileName.isEmpty()) {
        QFile::remove(_translationFileName);
    }
    advance();
}

// Fetches one file from the cache or by download and leaves its local path in the target's name,
// empty on failure. Tag, CRC and target are kept in members because the download handlers need
// them later; that works only with one fetch at a time. The machine advances once per call: here
// when there is nothing to wait for, otherwise in the handler.
void RequestMetaDataTypeStateMachine::_requestFile(const QString& tag, bool crcValid, uint32_t crc, const QString& uri, Target target)
{
    _currentCacheTag = tag;
    _currentTarget   = target;
    _currentCrcValid = crcValid;
    _currentCrc      = crc;
    _targetFileName().clear();

    // The main URI is tested as well as the one asked for: without a main URI neither the fallback
    // nor the translation is tried.
    if (_compInfo->uris.uri.isEmpty() || uri.isEmpty()) {
        qCDebug(ComponentInformationManagerLog) << "Skipping download. Component information not available for" << tag;
        advance();
        return;
    }

    // Without a valid CRC the tag says nothing about the file's content, so the cache is not
    // consulted and the file is downloaded each time.
    if (crcValid) {
        const QString cachedFile = _manager->_cache.access(tag);
        if (!cachedFile.isEmpty()) {
            qCDebug(ComponentInformationManagerLog) << "Using cached file" << cachedFile;
            _targetFileName() = cachedFile;
            advance();
            return;
        }
    }

    qCDebug(ComponentInformationManagerLog) << "Downloading json" << uri;
    Vehicle* vehicle = _manager->vehicle();
    if (isMavlinkFtpUri(uri)) {
        FTPManager* ftp = vehicle->ftpManager();
        const QString folder = _workFolder();
        // Connected before the download starts, so that an early completion is not lost. If the
        // start fails, the connection is cut again; otherwise a later download by the same
        // FTPManager would end up in this handler.
        _ftpCompleteConnection = connect(ftp, &FTPManager::downloadComplete, this, &RequestMetaDataTypeStateMachine::_ftpDownloadComplete);
        if (!folder.isEmpty() && ftp->download(uri, folder, kMaxMetadataFileBytes)) {
            _downloadTimer.start();
            _ftpProgressConnection = connect(ftp, &FTPManager::commandProgress, this, &RequestMetaDataTypeStateMachine::_ftpDownloadProgress);
        } else {
            qCWarning(ComponentInformationManagerLog) << "RequestMetaDataTypeStateMachine::_requestFile FTPManager::download returned failure";
            disconnect(_ftpCompleteConnection);
            advance();
        }
    } else if (isHttpUri(uri)) {
        // Each http download has its own object. It is released in _httpDownloadComplete(), or
        // below when the download does not start.
        auto* download = new VyrFileDownload(this);
        download->setTransferTimeout(_manager->httpTransferTimeout());
        connect(download, &VyrFileDownload::downloadComplete, this, &RequestMetaDataTypeStateMachine::_httpDownloadComplete);
        if (download->download(uri)) {
            _downloadTimer.start();
        } else {
            qCWarning(ComponentInformationManagerLog) << "RequestMetaDataTypeStateMachine::_requestFile VyrFileDownload::download returned failure";
            // Cut first, so that a signal from the failed object cannot advance the machine a
            // second time.
            disconnect(download, nullptr, this, nullptr);
            download->deleteLater();
            advance();
        }
    } else {
        // A vehicle names its files by mftp, http or https only: anything else (a local path,
        // file:, ...) is never opened.
        qCWarning(ComponentInformationManagerLog) << "RequestMetaDataTypeStateMachine::_requestFile unsupported uri scheme" << uri;
        advance();
    }
}

void RequestMetaDataTypeStateMachine::_ftpDownloadComplete(const QString& file, const QString& errorMsg)
{
    qCDebug(ComponentInformationManagerLog) << "RequestMetaDataTypeStateMachine::_ftpDownloadComplete fileName:errorMsg" << file << errorMsg;

    // The FTPManager belongs to the vehicle and outlives this fetch, so both connections end with
    // it.
    disconnect(_ftpCompleteConnection);
    disconnect(_ftpProgressConnection);

    // After an error the target name stays empty, as _requestFile() left it, and the next state
    // sees that there is no file.
    if (errorMsg.isEmpty() && _currentTarget != TargetNone) {
        _targetFileName() = _downloadCompleteJsonWorker(file);
    }
    advance();
}

// Estimates the total time from the share done so far: 30 seconds at progress 0.25 project to 120
// seconds. Nothing is judged during the grace period, when the estimate is still rough, and a
// download that is at least half done is left to finish. The test for progress above zero also
// prevents a division by zero.
void RequestMetaDataTypeStateMachine::_ftpDownloadProgress(float progress)
{
    const qint64 elapsedSecs = _downloadTimer.elapsed() / 1000;
    if (elapsedSecs > kSlowDownloadGraceSecs && progress < 0.5f && progress > 0.0f) {
        const double projectedSecs = static_cast<double>(elapsedSecs) / static_cast<double>(progress);
        if (projectedSecs > kSlowDownloadProjectedSecs) {
            qCDebug(ComponentInformationManagerLog) << "Slow download, aborting. Total time (s):" << projectedSecs;
            // Only aborts; the machine is advanced by _ftpDownloadComplete(), not here.
            _manager->vehicle()->ftpManager()->abortDownload();
        }
    }
}

void RequestMetaDataTypeStateMachine::_httpDownloadComplete(QString remoteFile, QString localFile, QString errorMsg)
{
    qCDebug(ComponentInformationManagerLog) << "RequestMetaDataTypeStateMachine::_httpDownloadComplete remoteFile:localFile:errorMsg"
                                            << remoteFile << localFile << errorMsg;

    // sender() is the download object whose signal is being handled, so it is released with
    // deleteLater() and not deleted on the spot.
    if (QObject* download = sender()) {
        disconnect(download, nullptr, this, nullptr);
        download->deleteLater();
    }
    if (errorMsg.isEmpty() && _currentTarget != TargetNone) {
        _targetFileName() = _downloadCompleteJsonWorker(localFile);
    }
    advance();
}

// Turns a downloaded file into the one to load: CRC check, inflation or size check, then the move
// into the cache. Returns its final path, or an empty string after deleting the file that was
// turned down. The CRC is checked first because it covers the file as served, that is, still
// compressed.
QString RequestMetaDataTypeStateMachine::_downloadCompleteJsonWorker(const QString& jsonFileName)
{
    // The vehicle announced the CRC of the file it serves: a file that does not match it is
    // neither used nor cached.
    if (_currentCrcValid) {
        uint32_t crc = 0;
        // A file that cannot be read for its CRC is treated like one with the wrong CRC.
        if (!fileCrc32(jsonFileName, crc) || crc != _currentCrc) {
            qCWarning(ComponentInformationManagerLog) << "Downloaded file CRC mismatch" << _currentCacheTag
                                                      << "expected" << Qt::hex << _currentCrc << "actual" << crc;
            QFile::remove(jsonFileName);
            return QString();
        }
    }

    QString outputFileName = jsonFileName;
    // The suffix alone decides whether the file is inflated. The output goes into the same folder,
    // named by the cache tag without a suffix.
    if (jsonFileName.endsWith(QStringLiteral(".lzma"), Qt::CaseInsensitive) || jsonFileName.endsWith(QStringLiteral(".xz"), Qt::CaseInsensitive)) {
        const QString folder = QFileInfo(jsonFileName).absolutePath();
        outputFileName = QDir(folder).absoluteFilePath(_currentCacheTag);
        // The limit applies to the inflated size, as a small compressed file can grow very large.
        // On failure the output is deleted along with the input, since it may be incomplete.
        if (VyrLZMA::inflateLZMAFile(jsonFileName, outputFileName, kMaxMetadataJsonBytes)) {
            QFile::remove(jsonFileName);
        } else {
            qCWarning(ComponentInformationManagerLog) << "Inflate of compressed json failed" << _currentCacheTag
                                                      << "(corrupt, or larger than" << kMaxMetadataJsonBytes << "bytes inflated): not loaded";
            QFile::remove(jsonFileName);
            QFile::remove(outputFileName);
            outputFileName.clear();
        }
    } else if (QFileInfo(jsonFileName).size() > kMaxMetadataJsonBytes) {
        qCWarning(ComponentInformationManagerLog) << "Metadata file" << _currentCacheTag << "is larger than"
                                                  << kMaxMetadataJsonBytes << "bytes: not loaded";
        QFile::remove(jsonFileName);
        outputFileName.clear();
    }

    // The cache receives the inflated file, so a later hit needs no inflation, although the tag
    // carries the CRC of the file as served. insert() moves the file, so the old path is no longer
    // valid and its result must be used; it is empty when the move failed.
    if (_currentCrcValid && !outputFileName.isEmpty()) {
        outputFileName = _manager->_cache.insert(_currentCacheTag, outputFileName);
    }
    return outputFileName;
}

//=============================================================================
// ComponentInformationManager

const StateMachine::StateFn ComponentInformationManager::_rgStates[] = {
    ComponentInformationManager::_stateRequestCompInfoGeneral,
    ComponentInformationManager::_stateUpdateUris,
    ComponentInformationManager::_stateRequestCompInfoParam,
    ComponentInformationManager::_stateRequestCompInfoEvents,
    ComponentInformationManager::_stateRequestCompInfoActuators,
    ComponentInformationManager::_stateRequestsComplete,
};

QString ComponentInformationManager::cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/VyrCompInfoCache");
}

// One cache for the managers of all vehicles, created at the first call and never deleted. Its
// folder is scanned only then, inside the static's initializer, which runs once.
ComponentInformationCache& ComponentInformationManager::cache()
{
    static ComponentInformationCache* s_cache = [] {
        auto* cache = new ComponentInformationCache(QDir(cacheFolder()), kMaxCacheEntries);
        cache->initializeDirectory();
        return cache;
    }();
    return *s_cache;
}

ComponentInformationManager::ComponentInformationManager(Vehicle* vehicle)
    : StateMachine(nullptr)
    , _vehicle(vehicle)
    , _typeRequestMachine(this)
    , _cache(cache())
    , _httpTransferTimeoutMs(VyrFileDownload::defaultTransferTimeoutMs)
{
    // The autopilot's holders exist from the start: setMetadataReceiver() and the request states
    // fetch them without a null check. They are children of the manager and are deleted with it.
    auto& component = _compInfoByComponent[MAV_COMP_ID_AUTOPILOT1];
    component[COMP_METADATA_TYPE_GENERAL]   = new CompInfoGeneral  (MAV_COMP_ID_AUTOPILOT1, vehicle, this);
    component[COMP_METADATA_TYPE_PARAMETER] = new CompInfoParam    (MAV_COMP_ID_AUTOPILOT1, vehicle, this);
    component[COMP_METADATA_TYPE_EVENTS]    = new CompInfoEvents   (MAV_COMP_ID_AUTOPILOT1, vehicle, this);
    component[COMP_METADATA_TYPE_ACTUATORS] = new CompInfoActuators(MAV_COMP_ID_AUTOPILOT1, vehicle, this);
}

ComponentInformationManager::~ComponentInformationManager() = default;

int ComponentInformationManager::stateCount() const
{
    return static_cast<int>(sizeof(_rgStates) / sizeof(_rgStates[0]));
}

const StateMachine::StateFn* ComponentInformationManager::stateTable() const
{
    return _rgStates;
}

// The share of states passed: with six states, index 3 gives 0.5. When the machine is not active,
// before the start as well as after the end, it is 1. The casts avoid an integer division, which
// would give 0 throughout.
float ComponentInformationManager::_progress() const
{
    return _active ? static_cast<float>(_stateIndex) / static_cast<float>(stateCount()) : 1.0f;
}

// The signal comes after the base class has moved on, so it reports the new position.
void ComponentInformationManager::advance()
{
    StateMachine::advance();
    emit progressUpdate(_progress());
}

void ComponentInformationManager::requestAll(RequestAllCompleteFn completionFn, void* completionFnData)
{
    // A repeated call, or one without a completion function, is ignored, and the function passed
    // is not called.
    if (_active || _stateIndex != -1 || !completionFn) {
        // Runs once per vehicle.
        return;
    }
    // Set before start(), because states with nothing to fetch advance at once and the last one
    // may need the function before start() returns.
    _completionFn   = completionFn;
    _completionData = completionFnData;
    start();
    emit progressUpdate(_progress());
}

// Null for an unknown component or type; value() looks up without adding an entry, so the method
// can be const.
CompInfo* ComponentInformationManager::compInfo(uint8_t compId, COMP_METADATA_TYPE type) const
{
    return _compInfoByComponent.value(compId).value(type, nullptr);
}

CompInfoGeneral* ComponentInformationManager::compInfoGeneral()
{
    return static_cast<CompInfoGeneral*>(compInfo(MAV_COMP_ID_AUTOPILOT1, COMP_METADATA_TYPE_GENERAL));
}

// Creates the holder at the first call for a component, so the result is never null. The request
// states fetch files for the autopilot only, so a holder made here for another component is not
// given a file by them.
CompInfoParam* ComponentInformationManager::compInfoParam(uint8_t compId)
{
    auto& component = _compInfoByComponent[compId];
    if (!component.contains(COMP_METADATA_TYPE_PARAMETER)) {
        component[COMP_METADATA_TYPE_PARAMETER] = new CompInfoParam(compId, _vehicle, this);
    }
    return static_cast<CompInfoParam*>(component[COMP_METADATA_TYPE_PARAMETER]);
}

// componentId should lie within 0 to 255: the cast keeps only the low eight bits, so 257 would
// address component 1.
FactMetaData* ComponentInformationManager::metaDataForParameter(int componentId, const QString& name, FactMetaData::ValueType_t type)
{
    return compInfoParam(static_cast<uint8_t>(componentId))->metaDataForParameter(name, type);
}

void ComponentInformationManager::setMetadataReceiver(CompInfoMetadataReceiver* receiver)
{
    // Null stands for "no receiver" and is replaced by the null receiver, so the holders are not
    // handed a null pointer from here.
    if (!receiver) {
        receiver = CompInfoMetadataReceiver::nullReceiver();
    }
    static_cast<CompInfoEvents*>(compInfo(MAV_COMP_ID_AUTOPILOT1, COMP_METADATA_TYPE_EVENTS))->setReceiver(receiver);
    static_cast<CompInfoActuators*>(compInfo(MAV_COMP_ID_AUTOPILOT1, COMP_METADATA_TYPE_ACTUATORS))->setReceiver(receiver);
}

// Answers from the general metadata, so it is meaningful only after the first state has loaded
// that.
bool ComponentInformationManager::_isTypeSupported(COMP_METADATA_TYPE type)
{
    return compInfoGeneral()->isTypeSupported(type);
}

void ComponentInformationManager::_copyUrisFromGeneral()
{
    CompInfoGeneral* general = compInfoGeneral();
    // Each holder is overwritten, also when the general metadata has no entry for its type: it
    // then gets empty URIs and its download is skipped. The general holder is included, which does
    // no harm as its own fetch is over by then.
    for (CompInfo* holder : _compInfoByComponent[MAV_COMP_ID_AUTOPILOT1]) {
        const auto entry = general->_typeUris.constFind(holder->type);
        holder->uris = entry != general->_typeUris.constEnd() ? entry.value() : CompInfoUris();
    }
}

void ComponentInformationManager::_stateRequestCompInfoGeneral(StateMachine* stateMachine)
{
    auto* manager = static_cast<ComponentInformationManager*>(stateMachine);
    // No advance here: the type machine advances the manager when it is through, whether or not it
    // found a file.
    manager->_typeRequestMachine.request(manager->compInfoGeneral());
}

void ComponentInformationManager::_stateUpdateUris(StateMachine* stateMachine)
{
    auto* manager = static_cast<ComponentInformationManager*>(stateMachine);
    manager->_copyUrisFromGeneral();
    manager->advance();
}

void ComponentInformationManager::_stateRequestCompInfoParam(StateMachine* stateMachine)
{
    auto* manager = static_cast<ComponentInformationManager*>(stateMachine);
    // An unsupported type must advance by itself, since no type machine is started that would do
    // it.
    if (manager->_isTypeSupported(COMP_METADATA_TYPE_PARAMETER)) {
        manager->_typeRequestMachine.request(manager->compInfo(MAV_COMP_ID_AUTOPILOT1, COMP_METADATA_TYPE_PARAMETER));
    } else {
        qCDebug(ComponentInformationManagerLog) << "_stateRequestCompInfoParam skipping, not supported";
        manager->advance();
    }
}

void ComponentInformationManager::_stateRequestCompInfoEvents(StateMachine* stateMachine)
{
    // The parameter request has fully ended by now, background load included. This matters because
    // the same type machine, with its single set of names and flags, is used again.
    auto* manager = static_cast<ComponentInformationManager*>(stateMachine);
    if (manager->_isTypeSupported(COMP_METADATA_TYPE_EVENTS)) {
        manager->_typeRequestMachine.request(manager->compInfo(MAV_COMP_ID_AUTOPILOT1, COMP_METADATA_TYPE_EVENTS));
    } else {
        qCDebug(ComponentInformationManagerLog) << "_stateRequestCompInfoEvents skipping, not supported";
        manager->advance();
    }
}

void ComponentInformationManager::_stateRequestCompInfoActuators(StateMachine* stateMachine)
{
    auto* manager = static_cast<ComponentInformationManager*>(stateMachine);
    if (manager->_isTypeSupported(COMP_METADATA_TYPE_ACTUATORS)) {
        // The last fetch of the sequence; its end leads to the completion state.
        manager->_typeRequestMachine.request(manager->compInfo(MAV_COMP_ID_AUTOPILOT1, COMP_METADATA_TYPE_ACTUATORS));
    } else {
        qCDebug(ComponentInformationManagerLog) << "_stateRequestCompInfoActuators skipping, not supported";
        manager->advance();
    }
}

void ComponentInformationManager::_stateRequestsComplete(StateMachine* stateMachine)
{
    auto* manager = static_cast<ComponentInformationManager*>(stateMachine);
    // The function and its data are copied and the members cleared before the call, so it cannot
    // be called twice. The call comes last, and nothing of the manager is used here after it.
    RequestAllCompleteFn completionFn = manager->_completionFn;
    void* completionData = manager->_completionData;
    manager->_completionFn   = nullptr;
    manager->_completionData = nullptr;
    if (completionFn) {
        (*completionFn)(completionData);
    }
}
