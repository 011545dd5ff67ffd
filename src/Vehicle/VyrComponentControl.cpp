/*
 * Fetches the command-button definition of one vehicle component, checks it against the advertised
 * CRC, caches it and builds a VyrCommandController from it. init() picks the transport from the
 * URL and either reads a matching cache file (FTP URLs) or starts a download, with a single-shot
 * timer armed beside each request to drive the retries. Both transports meet in
 * _useDownloadedFile(), which hands over to _handleDefinitionFile(); its dataReady signal leads to
 * _dataReady(), where the buttons are built. The try counter, _definitionFile and _triesExhausted
 * carry the state between these steps, and _initWhenReady() closes successful and failed runs
 * alike. sendCommand() is separate from the download and forwards checked commands to the vehicle.
 */
#include "VyrComponentControl.h"

#include "AppSettings.h"
#include "FTPManager.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"
#include "VyrCommandController.h"
#include "VyrFileDownload.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"
#include "VyrZlib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstring>

VYR_LOGGING_CATEGORY(ComponentControlLog, "ComponentControlLog")

VyrComponentControl::VyrComponentControl(const mavlink_component_information_t* info, Vehicle* vehicle, int compID,
                                         QObject* parent)
    : FactGroup(0, parent)
    , _vehicle(vehicle)
    , _compID(compID)
    , _downloadRetryTimer(this)
{
    // QML can reach this object through its properties; without explicit C++ ownership the engine
    // could garbage-collect a control that C++ code still uses.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // With a null info the zeroed record yields an empty URL, so init() ends without a download.
    std::memset(&_info, 0, sizeof(_info));
    if (info) {
        _info      = *info;
        _infoValid = true;
    }
    if (vehicle) {
        _ftpManager = new FTPManager(vehicle);
        _ftpManager->setTargetComponentId(static_cast<uint8_t>(compID));
    }
    // Single shot: each request or wait arms the timer again itself, so no tick arrives after a
    // run has ended.
    _downloadRetryTimer.setSingleShot(true);
    _downloadRetryTimer.setInterval(kDownloadRetryMSecs);
    connect(&_downloadRetryTimer, &ProtocolTimer::timeout, this, &VyrComponentControl::_downloadRetryTimeout);
}

VyrComponentControl::~VyrComponentControl()
{
    _downloadRetryTimer.stop();
    delete _netManager;
    delete _commandController;
    if (_ftpManager) {
        // deleteLater() leaves the client alive until the event loop runs, so its signals are cut
        // first and cannot reach a control that is half destroyed.
        disconnect(_ftpManager, nullptr, this, nullptr);
        _ftpManager->deleteLater();
    }
    // Deleting the QTemporaryDir also removes the folder with the downloads left in it.
    delete _ftpDir;
}

void VyrComponentControl::setWidegetMinimized(bool minimized)
{
    _widegetMinimized = minimized;
    emit widegetMinimizedChanged();
}

void VyrComponentControl::init()
{
    // Qt::UniqueConnection keeps a repeated init() from connecting the slot twice, which would
    // build the buttons twice for one file.
    connect(this, &VyrComponentControl::dataReady, this, &VyrComponentControl::_dataReady, Qt::UniqueConnection);
    _remainingDownloadRetryCount = kDownloadTries;
    _triesExhausted              = false;

    const QString url = getMetaDataURL();
    const QString formWarning = QStringLiteral("url received in component info msg should be of the form : "
                                               "mftp://<xml_file_name> or http(s)://<host>/<xml_file_name>");
    bool schemeAllowed = true;
    if (!url.isEmpty()) {
        const QStringList parts = url.split(QStringLiteral("://"));
        if (parts.count() == 2) {
            _useFtp = parts.at(0) == QLatin1String("mftp");
            // Only MAVLink FTP from the component itself, or the web: never a local file or
            // another protocol a vehicle could name.
            schemeAllowed = _useFtp || parts.at(0) == QLatin1String("http") || parts.at(0) == QLatin1String("https");
        } else {
            qCWarning(ComponentControlLog) << formWarning;
            if (parts.count() > 2) {
                schemeAllowed = false;
            }
        }
    }

    // The cache name is made here, from the component id; the URL's path only fetches. A
    // compressed file keeps its ".gz" so that it is inflated when read.
    QString fileName = cacheFileName();
    const QString urlPath = url.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    if (urlPath.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive)
        && !fileName.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive)) {
        fileName += QStringLiteral(".gz");
    }
    QString cacheFolder;
    if (_vehicle && _vehicle->toolbox() && _vehicle->toolbox()->settingsManager()) {
        cacheFolder = _vehicle->toolbox()->settingsManager()->appSettings()->componentDefXMLSavePath();
    }
    _cacheFile      = cacheFolder.isEmpty() ? QString() : cacheFolder + QLatin1Char('/') + fileName;
    _definitionFile = _cacheFile;

    // No URL means no definition: nothing is fetched, dataReady is not emitted and the command
    // controller stays null.
    if (url.isEmpty()) {
        _initWhenReady();
        return;
    }
    if (!schemeAllowed) {
        qCWarning(ComponentControlLog) << "Component definition URL refused (only mftp://, http:// and https://):" << url
                                       << "component" << _compID;
        _initWhenReady();
        return;
    }

    // The order of the tests matters: HTTP definitions are fetched on each init() without looking
    // at the cache, and an empty cache path never reaches the CRC check. Only an FTP definition
    // whose cached copy matches skips the download.
    const bool downloadNeeded = !_useFtp || _cacheFile.isEmpty() || !_doesFileCrcMatchWithRemoteCrc(_cacheFile);
    if (downloadNeeded) {
        qCDebug(ComponentControlLog).noquote() << "Attempting to download the file " << _cacheFile
                                               << (_useFtp ? " as CRC did not match" : "");
        _fileDownloadRequest(url);
    } else {
        qCDebug(ComponentControlLog).noquote() << "Loading the existing cached file " << _cacheFile << " as CRC matched";
        _handleDefinitionFile(url);
    }
}

bool VyrComponentControl::isCommandAllowed(int commandId)
{
    return VyrComponentCommand::isPayloadCommand(commandId);
}

// The HTTP side is tracked by a flag of this class, the FTP side by asking the client, so any
// transfer of that client counts as in progress.
bool VyrComponentControl::downloadInProgress() const
{
    return _httpBusy || (_ftpManager && !_ftpManager->isIdle());
}

// Starts one try, or ends the run when none is left. With four tries the counter goes 4, 3, 2, 1,
// 0, and the fifth call takes the exhausted path.
void VyrComponentControl::_fileDownloadRequest(const QString& url)
{
    if (_remainingDownloadRetryCount < 1) {
        _onAllDownloadRequestRetriesTimeout();
        return;
    }
    if (!_useFtp) {
        // An HTTP download that cannot be started still spends a try, unlike a refused FTP
        // request, because _httpRequest() reports nothing back.
        _httpRequest(url);
    } else if (!_ftpRequest(url)) {
        // Refused (busy): asked again later, no try spent.
        _downloadRetryTimer.start();
        return;
    }
    qCDebug(ComponentControlLog) << "making mavftp download request made for component definition file: "
                                    "current _remainingDownloadRetryCount = " << _remainingDownloadRetryCount;
    _remainingDownloadRetryCount--;
    // The timer runs alongside the transfer and serves as both its timeout and the pause before
    // the next try. Failure handlers may therefore just return; success has to stop it, which
    // _useDownloadedFile() does.
    _downloadRetryTimer.start();
}

void VyrComponentControl::_downloadRetryTimeout()
{
    const QString url = getMetaDataURL();
    _downloadRetryTimer.stop();
    // An URL that has become empty ends the retry cycle, as the timer is not armed again.
    if (!url.isEmpty()) {
        _fileDownloadRequest(url);
    }
}

QString VyrComponentControl::_ftpDownloadFolder()
{
    // One folder serves all tries of this control. A folder that could not be made is attempted
    // anew at the next request.
    if (!_ftpDir || !_ftpDir->isValid()) {
        delete _ftpDir;
        // Made with owner-only access, removed with the control.
        _ftpDir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/VyrComponentDef-XXXXXX"));
    }
    return _ftpDir->isValid() ? _ftpDir->path() : QString();
}

bool VyrComponentControl::_ftpRequest(const QString& url)
{
    if (!_ftpManager) {
        return false;
    }
    const QString folder = _ftpDownloadFolder();
    if (folder.isEmpty()) {
        qCWarning(ComponentControlLog) << "No private folder for the component definition download";
        return false;
    }
    // Connected before the download starts so that an early completion is not missed.
    connect(_ftpManager, &FTPManager::downloadComplete, this, &VyrComponentControl::_ftpDownloadComplete,
            Qt::UniqueConnection);
    qCDebug(ComponentControlLog) << "Calling _ftpManager->download with URL: " << url << " from component: " << _compID;
    // A stale copy of an earlier try goes first.
    const QString localName = FTPManager::_localFileName(url.mid(url.indexOf(QStringLiteral("://")) + 1));
    if (!localName.isEmpty()) {
        QFile::remove(folder + QLatin1Char('/') + localName);
    }
    const bool started = _ftpManager->download(url, folder, static_cast<quint32>(kMaxDefinitionFileBytes));
    if (!started) {
        disconnect(_ftpManager, &FTPManager::downloadComplete, this, &VyrComponentControl::_ftpDownloadComplete);
    }
    return started;
}

void VyrComponentControl::_ftpDownloadComplete(const QString& file, const QString& errorMsg)
{
    qCDebug(ComponentControlLog) << "VyrComponentControl::_ftpDownloadComplete notified for file = " << file
                                 << " , error = " << errorMsg;
    // The connection lasts for one download; _ftpRequest() makes it again for the next.
    disconnect(_ftpManager, &FTPManager::downloadComplete, this, &VyrComponentControl::_ftpDownloadComplete);
    if (!errorMsg.isEmpty()) {
        qCDebug(ComponentControlLog) << "FTP Download Error " << errorMsg;
        return;     // the retry timer brings the next try
    }
    // A transfer that ended without an error may still hold wrong bytes, so the advertised CRC
    // decides whether the file is used. On a mismatch the file goes and the timer, still running,
    // brings the next try.
    if (_doesFileCrcMatchWithRemoteCrc(file)) {
        qCDebug(ComponentControlLog) << "CRC of downloaded file matches with the advertized CRC => No transmission errors";
        _useDownloadedFile(file);
    } else {
        qCWarning(ComponentControlLog) << "CRC of downloaded file mis-mismatch with the advertised CRC - transmission error - Download failed "
                                       << "component" << _compID;
        QFile::remove(file);
    }
}

void VyrComponentControl::_httpRequest(const QString& url)
{
    qCDebug(ComponentControlLog) << "Request component definition:" << url;
    // Each try gets a fresh downloader. The old one is disconnected before its deferred deletion,
    // so its late result cannot be taken for that of the new try.
    if (_netManager) {
        // An earlier try that has not ended is given up.
        disconnect(_netManager, nullptr, this, nullptr);
        _netManager->deleteLater();
    }
    _netManager = new VyrFileDownload(this);
    _netManager->setMaxBytes(kMaxDefinitionFileBytes);
    connect(_netManager, &VyrFileDownload::downloadComplete, this, &VyrComponentControl::_downloadFinished);
    // Set from the return value, so a download that did not start does not leave
    // downloadInProgress() true and hold up the end of the run.
    _httpBusy = _netManager->download(url);
    if (!_httpBusy) {
        qCWarning(ComponentControlLog) << "Component Definition (" << url << ") download could not be started";
    }
}

void VyrComponentControl::_downloadFinished(QString remoteFile, QString localFile, QString errorMsg)
{
    if (!_netManager || sender() != _netManager) {
        return;     // an earlier try, given up
    }
    _httpBusy = false;
    if (!errorMsg.isEmpty() || localFile.isEmpty()) {
        qCWarning(ComponentControlLog).noquote()
            << QStringLiteral("Component Definition (%1) download error: %2").arg(remoteFile, errorMsg);
        if (!localFile.isEmpty()) {
            QFile::remove(localFile);
        }
        // Restarting gives a full interval from the moment of failure, not just the remainder of
        // the one armed at the request.
        _downloadRetryTimer.start();
        return;
    }
    if (!_doesFileCrcMatchWithRemoteCrc(localFile)) {
        qCWarning(ComponentControlLog) << "CRC of downloaded file mis-mismatch with the advertised CRC - transmission error - Download failed "
                                       << remoteFile;
        QFile::remove(localFile);
        return;     // the retry timer brings the next try
    }
    _useDownloadedFile(localFile);
}

// Takes over a file that has passed the CRC check, whichever transport brought it, and starts
// reading it.
void VyrComponentControl::_useDownloadedFile(const QString& file)
{
    // Stopped before the file is read, because a definition that fails there may request another
    // download and arm the timer again.
    _downloadRetryTimer.stop();
    if (_cacheFile.isEmpty()) {
        // No save folder: the private download is read, nothing is cached.
        _definitionFile = file;
    } else {
        QDir().mkpath(QFileInfo(_cacheFile).absolutePath());
        // QFile::copy() does not overwrite, so an older cache file has to go first or the copy
        // would fail.
        QFile::remove(_cacheFile);
        if (QFile::copy(file, _cacheFile)) {
            QFile::remove(file);
            _definitionFile = _cacheFile;
        } else {
            qCWarning(ComponentControlLog).noquote()
                << QStringLiteral("Could not save cache file %1. Error: %2").arg(_cacheFile, QStringLiteral("copy failed"));
            // A failed copy costs just the cache: the definition is still read from the download
            // folder.
            _definitionFile = file;
        }
    }
    const QString url = getMetaDataURL();
    if (!url.isEmpty()) {
        qCDebug(ComponentControlLog) << " _handleDefinitionFile callded for component:" << _compID << " URL:" << url;
        _handleDefinitionFile(url);
    }
}

// Reached when a request finds the counter at zero. While a transfer is running it keeps waiting,
// one timer interval at a time; otherwise the cached copy is the last resort.
void VyrComponentControl::_onAllDownloadRequestRetriesTimeout()
{
    if (downloadInProgress()) {
        // The last try is still under way.
        _downloadRetryTimer.start();
        return;
    }
    const QString url = getMetaDataURL();
    if (_useFtp && _ftpManager) {
        disconnect(_ftpManager, &FTPManager::downloadComplete, this, &VyrComponentControl::_ftpDownloadComplete);
    }
    _downloadRetryTimer.stop();
    // Set before the cached copy is read: if that read fails, _definitionFileFailed() must finish
    // the run instead of requesting again.
    _triesExhausted = true;

    // The cache is named after the component id alone: a copy that does not match the
    // advertised CRC may be another vehicle's, or an older definition, and is not used.
    if (!_definitionFile.isEmpty() && QFile::exists(_definitionFile) && _doesFileCrcMatchWithRemoteCrc(_definitionFile)) {
        qCDebug(ComponentControlLog) << "download request retry count exhausted for compId: " << _compID << " URL: " << url
                                     << " Using the Cached XML file " << _definitionFile;
        _handleDefinitionFile(url);
        return;
    }
    qCWarning(ComponentControlLog) << "No component definition for component" << _compID << "after" << kDownloadTries
                                   << "tries:" << url;
    _initWhenReady();
}

void VyrComponentControl::_definitionFileFailed(const QString& url)
{
    // Without this branch an unreadable cached copy would loop: the request finds no tries left,
    // falls back to the same file and fails again.
    if (_triesExhausted) {
        _initWhenReady();
    } else {
        _fileDownloadRequest(url);
    }
}

// Reads _definitionFile, inflates it if needed, checks that it is well-formed XML and emits its
// content. Each failure goes through _definitionFileFailed(), which decides between another try
// and giving up.
void VyrComponentControl::_handleDefinitionFile(const QString& url)
{
    if (_definitionFile.isEmpty() || !QFile::exists(_definitionFile)) {
        qCDebug(ComponentControlLog) << "No component definition file cached";
        _definitionFileFailed(url);
        return;
    }
    QFile cached(_definitionFile);
    // Checks the file as stored, so an oversized one is turned away before it is inflated or
    // loaded into memory.
    if (!cached.open(QIODevice::ReadOnly) || cached.size() > kMaxDefinitionFileBytes) {
        qCWarning(ComponentControlLog) << "Could not read cached component definition file:" << _definitionFile;
        _definitionFileFailed(url);
        return;
    }
    cached.close();

    QString readPath = _definitionFile;
    if (_definitionFile.right(3).toLower() == QLatin1String(".gz")) {
        // The inflated file lands beside the compressed one: "component_def_file_25.xml.gz" is
        // written out as "component_def_file_25.xml".
        readPath = _definitionFile.left(_definitionFile.length() - 3);
        if (!VyrZlib::inflateGzipFile(_definitionFile, readPath, kMaxDefinitionFileBytes)) {
            qCWarning(ComponentControlLog) << "Inflate of compressed manifest failed" << _definitionFile;
            // A failed inflate can leave partial output, which must not stay behind under the
            // plain name.
            QFile::remove(readPath);
            _definitionFileFailed(url);
            return;
        }
    }

    QFile file(readPath);
    // The size is tested again because a small compressed file can inflate to a large one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxDefinitionFileBytes) {
        qCWarning(ComponentControlLog) << "Could not read cached component definition file:" << readPath;
        _definitionFileFailed(url);
        return;
    }
    // One byte more than the limit is requested so that excess shows: a result of 1048577 bytes
    // exceeds 1048576 and is refused below.
    const QByteArray content = file.read(kMaxDefinitionFileBytes + 1);
    file.close();
    // An empty file skips the XML check, which would report an error, and is passed on as empty
    // data; _dataReady() then builds no buttons.
    if (!content.isEmpty()) {
        QXmlStreamReader reader(content);
        // Reads through the whole document, since an error may sit in its last element. atEnd()
        // also turns true on an error, so the loop stops there.
        while (!reader.atEnd()) {
            reader.readNext();
        }
        if (reader.hasError() || content.size() > kMaxDefinitionFileBytes) {
            qCWarning(ComponentControlLog) << "Could not parse cached component definition file:" << readPath;
            // A malformed file can still match the CRC; left in the cache, it would be picked
            // again at the next start.
            QFile::remove(_definitionFile);
            _definitionFileFailed(url);
            return;
        }
    }
    qCDebug(ComponentControlLog) << "Using cached component definition file:" << readPath;
    // Set before the signal, because the slot uses it to decide whether to write the cache. The
    // content is on disk already, and for a ".gz" cache a write would put inflated bytes under the
    // compressed name.
    _cachedLoad = true;
    emit dataReady(content);
}

// The common end of a run. The base version just releases the HTTP downloader.
void VyrComponentControl::_initWhenReady()
{
    if (_netManager) {
        disconnect(_netManager, nullptr, this, nullptr);
        // This can run inside the downloader's own downloadComplete signal, so the object may not
        // be deleted at once.
        _netManager->deleteLater();
        _netManager = nullptr;
    }
    _httpBusy = false;
}

void VyrComponentControl::_dataReady(QByteArray data)
{
    if (data.isEmpty()) {
        qCDebug(ComponentControlLog) << "No component definition data";
    } else {
        // The parser may localise its copy; the cache keeps the file as the component served it.
        const QByteArray served = data;
        // The definition hook runs first and may change data in place; the command buttons are
        // then parsed from the changed copy, while served keeps the original bytes.
        _loadDefinitionFile(data);
        _loadComponentCommandsFromDefinitionFile(data, &served);
    }
    _initWhenReady();
}

bool VyrComponentControl::_loadDefinitionFile(QByteArray& data)
{
    Q_UNUSED(data)
    return true;
}

// Replaces the controller with one built from data. The return value is true even when parsing
// fails; the outcome is held in the controller's commandsLoaded.
bool VyrComponentControl::_loadComponentCommandsFromDefinitionFile(QByteArray& data, const QByteArray* served)
{
    const QByteArray& cacheBytes = served ? *served : data;
    if (_commandController) {
        // QML may still hold it until it has seen commandControllerChanged.
        _commandController->deleteLater();
    }
    _commandController = new VyrCommandController(this);
    _commandController->setCommandsLoaded(_commandController->_loadCommandButtonsFromXML(data));
    for (const QString& refused : _commandController->refusedButtons()) {
        // The file came from the vehicle: a button that would fly, stop or re-plan it is
        // dropped, and the user learns which one.
        VehicleUserFeedback::instance()->showAppMessage(
            tr("Component %1: the button %2 was dropped, a component's command buttons may only send payload commands.")
                .arg(_compID).arg(refused));
    }

    if (!_cachedLoad && !_cacheFile.isEmpty()) {
        qCDebug(ComponentControlLog) << "Saving component definition file" << _cacheFile;
        QDir().mkpath(QFileInfo(_cacheFile).absolutePath());
        QFile file(_cacheFile);
        // A short write counts as a failure too, which is why the byte count is compared. Failing
        // to save is logged and does not affect the buttons.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(cacheBytes) != cacheBytes.size()) {
            qCWarning(ComponentControlLog).noquote()
                << QStringLiteral("Could not save cache file %1. Error: %2").arg(_cacheFile, file.errorString());
        }
    }
    // Emitted after the new controller is filled, so that listeners read its final state.
    emit commandControllerChanged();
    return true;
}

// Checks the command, the target and the parameter count before anything reaches the vehicle.
void VyrComponentControl::sendCommand(int commandId, int compId, QVector<float> params)
{
    const int target = compId == -1 ? _compID : compId;
    // Checked here as well as at load, because this is a public slot and can be called with an id
    // that did not come from a loaded button.
    if (!isCommandAllowed(commandId)) {
        qCWarning(ComponentControlLog) << "Command" << commandId << "refused: a component definition may only send payload commands";
        VehicleUserFeedback::instance()->showAppMessage(
            tr("Command %1 of component %2 was not sent: a component's command buttons may only send payload commands.")
                .arg(commandId).arg(_compID));
        return;
    }
    // Target 0 would address all components in MAVLink, and the id has to fit one byte. The count
    // must be seven because params[0] to params[6] are read below.
    if (target < 1 || target > 255 || params.size() != 7) {
        qCWarning(ComponentControlLog) << "Command" << commandId << "refused: target component" << target
                                       << "or parameter count" << params.size() << "out of range";
        return;
    }

    QString values;
    for (const float value : params) {
        values += QString::number(static_cast<double>(value), 'g', 6) + QStringLiteral(" : ");
    }
    qDebug().noquote() << "VyrComponentControl::sendCommand _comp = " << target << " command id = " << commandId
                       << " params = " << values << " from component " << _compID;
    qCDebug(ComponentControlLog).noquote() << "VyrComponentControl::sendCommand _comp = " << target << " command id = "
                                           << commandId << " params = " << values << " from component " << _compID;
    // Without a vehicle the command is logged but not sent.
    if (!_vehicle) {
        return;
    }
    // Shown errors: the user learns of a failure, a refused duplicate or a missing answer.
    _vehicle->_sendMavCommandWorker(false, true /* showError */, nullptr, nullptr, target, static_cast<MAV_CMD>(commandId),
                                    MAV_FRAME_GLOBAL, params[0], params[1], params[2], params[3], params[4], params[5],
                                    params[6]);
}

QString VyrComponentControl::getMetaDataURL()
{
    const char* uri = _info.general_metadata_uri;
    // A MAVLink text that fills its field carries no terminating NUL; the bound stops the scan at
    // the end of the field, where strlen() would read on into other memory.
    const size_t length = strnlen(uri, sizeof(_info.general_metadata_uri));
    return QString::fromUtf8(uri, static_cast<int>(length));
}

QString VyrComponentControl::cacheFileName()
{
    return QStringLiteral("component_def_file_%1.xml").arg(_compID);
}

uint32_t VyrComponentControl::definitionVersion()
{
    return _info.general_metadata_file_crc;
}

// The result can be fed back as the start value, so a long input may be given in pieces: crc16(b,
// crc16(a)) equals the checksum of a followed by b.
uint16_t VyrComponentControl::crc16(const QByteArray& data, uint16_t crc)
{
    // The MAVLink frame checksum, byte by byte: the library's one-call form stops at 64 KB.
    for (const char byte : data) {
        crc_accumulate(static_cast<uint8_t>(byte), &crc);
    }
    return crc;
}

bool VyrComponentControl::fileCrc16(const QString& path, uint16_t* crc)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The starting value is also the result for an empty file: 0xFFFF.
    uint16_t value = 0xFFFF;
    // Reading in pieces keeps memory use flat. A file of 150000 bytes is taken as 65536, 65536 and
    // 18928 bytes, each continuing the previous checksum.
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(64 * 1024);
        // An empty piece with an error set means the read failed; leaving here avoids reporting
        // the checksum of a partial file. On each false return *crc stays as it was.
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError) {
            return false;
        }
        value = crc16(chunk, value);
    }
    *crc = value;
    return true;
}

bool VyrComponentControl::_doesFileCrcMatchWithRemoteCrc(const QString& path)
{
    uint16_t crc = 0;
    // A missing or unreadable file counts as a mismatch, so callers fetch the definition again or
    // pass over the copy.
    if (!fileCrc16(path, &crc)) {
        qCDebug(ComponentControlLog) << "CRC calculation - File doesn't exist or couldn't be opened: File Name " << path;
        return false;
    }
    // The advertised value is 32 bits wide while the checksum has 16, so the upper half is
    // dropped: 0x0001ABCD is compared as 0xABCD.
    const uint16_t remote = static_cast<uint16_t>(definitionVersion() & 0xFFFFu);
    const bool match = crc == remote;
    qCDebug(ComponentControlLog) << (match ? "CRC Matched " : "CRC Not Matched ") << "for file " << path
                                 << " calculated CRC=" << crc << ": remote file CRC=" << remote;
    return match;
}
