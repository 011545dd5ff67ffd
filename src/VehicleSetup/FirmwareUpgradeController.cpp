#include "FirmwareUpgradeController.h"

#include "Fact.h"
#include "FirmwareImage.h"
#include "FirmwareUpgradeSettings.h"
#include "JsonHelper.h"
#include "LinkManager.h"
#include "MultiVehicleManager.h"
#include "PX4FirmwarePlugin.h"
#include "PX4FirmwareUpgradeThread.h"
#include "SettingsManager.h"
#include "VyrCorePlugin.h"
#include "VyrFileDownload.h"
#include "VyrLoggingCategory.h"
#include "VyrOptions.h"
#include "VyrQmlTypes.h"
#include "VyrTemporaryFile.h"
#include "VyrToolbox.h"
#include "VyrZlib.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QUrl>

namespace {

const char* const kSeparator = "------------------------------------------";

/// The largest release list or manifest read (after inflation for the manifest).
constexpr qint64 kMaxCatalogueBytes = 64ll * 1024 * 1024;

template <typename E>
const char* enumName(E value)
{
    return QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value));
}

} // namespace

FirmwareUpgradeController::FirmwareUpgradeController(QObject* parent)
    : FirmwareUpgradeController(vyrQmlToolbox(), parent)
{
}

FirmwareUpgradeController::FirmwareUpgradeController(VyrToolbox* toolbox, QObject* parent)
    : QObject(parent)
    , _toolbox(toolbox)
    , _connectionHolder(LinkManager::newConnectionHolder())
{
    // Signal arguments of these types reach QML and signal spies.
    qRegisterMetaType<FirmwareBuildType_t>("FirmwareBuildType_t");
    qRegisterMetaType<AutoPilotStackType_t>("AutoPilotStackType_t");
    qRegisterMetaType<FirmwareVehicleType_t>("FirmwareVehicleType_t");
    if (_toolbox && _toolbox->corePlugin() && _toolbox->corePlugin()->options()) {
        _singleFirmwareUrl = _toolbox->corePlugin()->options()->firmwareUpgradeSingleURL();
    }
    _singleFirmwareMode = !_singleFirmwareUrl.isEmpty();

    FirmwareUpgradeSettings* settings = _toolbox && _toolbox->settingsManager()
                                        ? _toolbox->settingsManager()->firmwareUpgradeSettings() : nullptr;
    if (settings) {
        _chibiosSetting = settings->apmChibiOS();
        _vehicleTypeSetting = settings->apmVehicleType();
    }

    _buildTypeByName = {
        { QStringLiteral("OFFICIAL"), StableFirmware },
        { QStringLiteral("BETA"),     BetaFirmware },
        { QStringLiteral("DEV"),      DeveloperFirmware },
    };
    _vehicleTypeByName = {
        { QStringLiteral("Copter"),       CopterFirmware },
        { QStringLiteral("HELICOPTER"),   HeliFirmware },
        { QStringLiteral("FIXED_WING"),   PlaneFirmware },
        { QStringLiteral("GROUND_ROVER"), RoverFirmware },
        { QStringLiteral("SUBMARINE"),    SubFirmware },
    };

    _threadController = new PX4FirmwareUpgradeThreadController(this);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::foundBoard,     this, &FirmwareUpgradeController::_foundBoard);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::noBoardFound,   this, &FirmwareUpgradeController::_noBoardFound);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::boardGone,      this, &FirmwareUpgradeController::_boardGone);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::foundBoardInfo, this, &FirmwareUpgradeController::_foundBoardInfo);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::error,          this, &FirmwareUpgradeController::_error);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::updateProgress, this, &FirmwareUpgradeController::_updateProgress);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::status,         this, &FirmwareUpgradeController::_status);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::eraseStarted,   this, &FirmwareUpgradeController::_eraseStarted);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::eraseComplete,  this, &FirmwareUpgradeController::_eraseComplete);
    connect(_threadController, &PX4FirmwareUpgradeThreadController::flashComplete,  this, &FirmwareUpgradeController::_flashComplete);

    _eraseTimer.setSingleShot(false);
    _eraseTimer.setInterval(kEraseTickMSecs);
    connect(&_eraseTimer, &ProtocolTimer::timeout, this, &FirmwareUpgradeController::_eraseProgressTick);
    if (_chibiosSetting) {
        connect(_chibiosSetting, &Fact::rawValueChanged, this, &FirmwareUpgradeController::_buildAPMFirmwareNames);
    }
    if (_vehicleTypeSetting) {
        connect(_vehicleTypeSetting, &Fact::rawValueChanged, this, &FirmwareUpgradeController::_buildAPMFirmwareNames);
    }

    if (_flowTable.isEmpty()) {
        const QString px4Server = settings ? _server(settings->px4FirmwareServer()) : QString();
        const QString apmServer = settings ? _server(settings->apmFirmwareServer()) : QString();
        if (!px4Server.isEmpty()) {
            _flowTable.insert({ PX4FlowPX4, StableFirmware, DefaultVehicleFirmware }, px4Server + QStringLiteral("/Flow/master/px4flow.px4"));
        }
        if (!apmServer.isEmpty()) {
            _flowTable.insert({ PX4FlowAPM, StableFirmware, DefaultVehicleFirmware }, apmServer + QStringLiteral("/Tools/PX4Flow/px4flow-klt-latest.px4"));
        }
    }

    _determinePX4StableVersion();
    _downloadArduPilotManifest();
}

FirmwareUpgradeController::~FirmwareUpgradeController()
{
    if (_flashInProgress && _threadController) {
        // The worker is in the middle of a flash and cannot be interrupted: waiting for it here
        // would block the GUI thread until it ends. The thread controller lives on with the
        // image it reads, and goes (allowing link connections again) when the flash has ended.
        PX4FirmwareUpgradeThreadController* thread = _threadController;
        disconnect(thread, nullptr, this, nullptr);
        thread->setParent(nullptr);
        if (_image) {
            _image->setParent(thread);
            _image = nullptr;
        }
        QPointer<LinkManager> linkManager = _connectionsSuspended && _toolbox ? _toolbox->linkManager() : nullptr;
        const bool    suspended = _connectionsSuspended;
        const quint64 holder    = _connectionHolder;
        auto finished = [thread, linkManager, suspended, holder]() {
            qCDebug(FirmwareUpgradeLog) << "Flash ended after its page went away";
            if (suspended && linkManager) {
                // Only this page's hold ends: another firmware page may still hold the links.
                linkManager->setConnectionsAllowed(holder);
            }
            thread->deleteLater();
        };
        connect(thread, &PX4FirmwareUpgradeThreadController::flashComplete, thread, finished);
        connect(thread, &PX4FirmwareUpgradeThreadController::error, thread, finished);
        _threadController = nullptr;
        _connectionsSuspended = false;
        return;
    }
    _allowConnections();
}

void FirmwareUpgradeController::_setFlashInProgress(bool flashInProgress)
{
    if (flashInProgress != _flashInProgress) {
        _flashInProgress = flashInProgress;
        emit flashInProgressChanged(_flashInProgress);
    }
}

QString FirmwareUpgradeController::_server(Fact* fact) const
{
    QString server = fact ? fact->rawValue().toString().trimmed() : QString();
    while (server.endsWith(QLatin1Char('/'))) {
        server.chop(1);
    }
    return server;
}

bool FirmwareUpgradeController::_isFirmwareHostLocation(const QString& location) const
{
    const QUrl url(location);
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        return false;
    }
    FirmwareUpgradeSettings* settings = _toolbox && _toolbox->settingsManager()
                                        ? _toolbox->settingsManager()->firmwareUpgradeSettings() : nullptr;
    if (!settings) {
        return false;
    }
    for (Fact* fact : { settings->px4FirmwareServer(), settings->apmFirmwareServer(), settings->px4ReleaseServer() }) {
        const QUrl server(_server(fact));
        if (server.scheme() == QLatin1String("https") && !server.host().isEmpty()
            && server.host().compare(url.host(), Qt::CaseInsensitive) == 0 && server.port(443) == url.port(443)) {
            return true;
        }
    }
    return false;
}

QString FirmwareUpgradeController::_expectedSha256(const QString& location) const
{
    for (const ApmManifestEntry& entry : _manifestEntries) {
        if (entry.url == location && !entry.sha256.isEmpty()) {
            return entry.sha256;
        }
    }
    return QString();
}

void FirmwareUpgradeController::_allowConnections()
{
    if (_connectionsSuspended && _toolbox && _toolbox->linkManager()) {
        _toolbox->linkManager()->setConnectionsAllowed(_connectionHolder);
    }
    _connectionsSuspended = false;
}

void FirmwareUpgradeController::startBoardSearch()
{
    LinkManager* linkManager = _toolbox ? _toolbox->linkManager() : nullptr;
    if (linkManager) {
        linkManager->setConnectionsSuspended(tr("Connect not allowed during Firmware Upgrade."), _connectionHolder);
        _connectionsSuspended = true;
        MultiVehicleManager* vehicles = _toolbox->multiVehicleManager();
        if (!vehicles || !vehicles->activeVehicle()) {
            linkManager->disconnectAll();
        }
    }
    _blSeen = false;
    _pendingFlash = false;
    _threadController->startFindBoardLoop();
}

void FirmwareUpgradeController::cancel()
{
    _eraseTimer.stop();
    _threadController->cancel();
    if (_flashInProgress) {
        // The worker's flash runs to its end before the cancel reaches it: the links stay
        // suspended until it reports back.
        return;
    }
    // Nothing is flashed any more: the links may connect again.
    _allowConnections();
}

void FirmwareUpgradeController::_foundBoard(bool firstAttempt, const VyrSerialPortInfo& portInfo, int boardType,
                                            const QString& boardName)
{
    _portInfo = portInfo;
    _boardClass = boardType;
    _boardName = boardName;
    qCDebug(FirmwareUpgradeLog) << "Manufacturer:" << _portInfo.manufacturer() << "Description:" << _portInfo.description();

    _pendingFlash = false;
    if (boardType == VyrSerialPortInfo::BoardTypeSiKRadio && !firstAttempt) {
        // A radio is flashed with its stable firmware without asking.
        _pendingFlash = true;
        _pendingChoice = { SiKRadio, StableFirmware, DefaultVehicleFirmware };
    }
    qCDebug(FirmwareUpgradeLog) << "Board class:" << boardType << "name:" << boardName;
    emit boardFound();
}

void FirmwareUpgradeController::_foundBoardInfo(int bootloaderVersion, int boardID, int flashSize)
{
    _blSeen = true;
    _blRevision = static_cast<uint32_t>(bootloaderVersion);
    _blBoardId = static_cast<uint32_t>(boardID);
    _blFlashSize = static_cast<uint32_t>(flashSize);

    _appendStatusLog(tr("Connected to bootloader:"));
    _appendStatusLog(tr("  Version: %1").arg(bootloaderVersion));
    _appendStatusLog(tr("  Board ID: %1").arg(boardID));
    _appendStatusLog(tr("  Flash size: %1").arg(flashSize));

    if (_pendingFlash) {
        _pendingFlash = false;
        if (_userLocation && !_firmwareLocation.isEmpty()) {
            // The file or address the user gave (and confirmed), not a table entry.
            _downloadFirmware();
        } else {
            flash(_pendingChoice.stack, _pendingChoice.build, _pendingChoice.vehicle);
        }
        return;
    }
    if (!_manifestEntries.isEmpty()) {
        _buildAPMFirmwareNames();
    }
    emit showFirmwareSelectDlg();
}

void FirmwareUpgradeController::flash(AutoPilotStackType_t stackType, FirmwareBuildType_t firmwareType,
                                      FirmwareVehicleType_t vehicleType)
{
    qCDebug(FirmwareUpgradeLog) << "FirmwareUpgradeController::flash stackType:firmwareType:vehicleType"
                                << enumName(stackType) << enumName(firmwareType) << enumName(vehicleType);
    const FirmwareChoice choice { stackType, firmwareType, vehicleType };
    _userLocation = false;
    if (_blSeen) {
        _getFirmwareFile(choice);
    } else {
        _pendingFlash = true;
        _pendingChoice = choice;
        _firmwareLocation.clear();
    }
}

void FirmwareUpgradeController::flashSingleFirmwareMode(FirmwareBuildType_t firmwareType)
{
    flash(SingleFirmwareMode, firmwareType, DefaultVehicleFirmware);
}

void FirmwareUpgradeController::flashFirmwareUrl(const QString& firmwareUrl)
{
    const bool fromCatalogue = !firmwareUrl.isEmpty() && _apmUrls.contains(firmwareUrl);
    if (!fromCatalogue && firmwareUrl != _confirmedLocation) {
        // A file or address of the user's own: flashed only once the user confirmed it by name.
        _confirmationPending = firmwareUrl;
        emit confirmFirmwareLocationRequested(firmwareUrl);
        return;
    }
    // A confirmation covers this one flash.
    _confirmedLocation.clear();
    _firmwareLocation = firmwareUrl;
    _userLocation = !fromCatalogue;
    if (_blSeen) {
        _downloadFirmware();
    } else {
        _pendingFlash = true;
    }
}

void FirmwareUpgradeController::confirmFirmwareLocation(bool confirmed)
{
    const QString location = _confirmationPending;
    _confirmationPending.clear();
    if (location.isEmpty()) {
        return;
    }
    if (!confirmed) {
        _errorCancel(tr("Firmware file not confirmed"));
        return;
    }
    _confirmedLocation = location;
    flashFirmwareUrl(location);
}

void FirmwareUpgradeController::_getFirmwareFile(const FirmwareChoice& choice)
{
    _firmwareTableForBoard(_blBoardId);
    if (choice.build == CustomFirmware) {
        _firmwareLocation.clear();
        _errorCancel(tr("Custom firmware selected but no filename given."));
        return;
    }
    const auto entry = _firmwareTable.constFind(choice);
    if (entry == _firmwareTable.constEnd()) {
        _errorCancel(tr("Unable to find specified firmware for board type"));
        return;
    }
    _firmwareLocation = entry.value();
    if (_firmwareLocation.isEmpty()) {
        _errorCancel(tr("No firmware file selected"));
        return;
    }
    _downloadFirmware();
}

void FirmwareUpgradeController::_firmwareTableForBoard(uint32_t boardId)
{
    _firmwareTable.clear();
    FirmwareUpgradeSettings* settings = _toolbox && _toolbox->settingsManager()
                                        ? _toolbox->settingsManager()->firmwareUpgradeSettings() : nullptr;
    const QString px4Server = settings ? _server(settings->px4FirmwareServer()) : QString();

    if (boardId == 6) {
        _firmwareTable = _flowTable;
        return;
    }
    if (px4Server.isEmpty()) {
        return;
    }
    if (boardId == 78) {
        _firmwareTable.insert({ SiKRadio, StableFirmware, DefaultVehicleFirmware }, px4Server + QStringLiteral("/SiK/stable/radio~hm_trp.ihx"));
        return;
    }
    if (boardId == 80) {
        _firmwareTable.insert({ SiKRadio, StableFirmware, DefaultVehicleFirmware }, px4Server + QStringLiteral("/SiK/stable/radio~hb1060.ihx"));
        return;
    }
    const QMap<int, QString>& targets = PX4FirmwarePlugin::px4BoardBuildTargets();
    const auto target = targets.constFind(static_cast<int>(boardId));
    if (target == targets.constEnd()) {
        return;
    }
    const QString path = px4Server + QStringLiteral("/Firmware/%1/%2.px4");
    _firmwareTable.insert({ AutoPilotStackPX4, StableFirmware,    DefaultVehicleFirmware }, path.arg(QStringLiteral("stable"), target.value()));
    _firmwareTable.insert({ AutoPilotStackPX4, BetaFirmware,      DefaultVehicleFirmware }, path.arg(QStringLiteral("beta"), target.value()));
    _firmwareTable.insert({ AutoPilotStackPX4, DeveloperFirmware, DefaultVehicleFirmware }, path.arg(QStringLiteral("master"), target.value()));
}

void FirmwareUpgradeController::_downloadFirmware()
{
    _appendStatusLog(tr("Downloading firmware..."));
    _appendStatusLog(tr(" From: %1").arg(_firmwareLocation));

    const QUrl url(_firmwareLocation);
    const bool network = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    if (network && url.scheme() != QLatin1String("https")) {
        _errorCancel(tr("Firmware is only downloaded over HTTPS: %1").arg(_firmwareLocation));
        return;
    }
    // What comes from a table or catalogue must come from the configured firmware hosts.
    if (!_userLocation && !_isFirmwareHostLocation(_firmwareLocation)) {
        _errorCancel(tr("Firmware location is not on a configured firmware server: %1").arg(_firmwareLocation));
        return;
    }

    VyrFileDownload* download = new VyrFileDownload(this);
    _firmwareDownload = download;
    // A file the user chose is copied into the downloader's private folder like any download.
    download->setLocalFileAllowed(_userLocation && !network);
    connect(download, &VyrFileDownload::downloadProgress, this, &FirmwareUpgradeController::_firmwareDownloadProgress);
    connect(download, &VyrFileDownload::downloadComplete, this, &FirmwareUpgradeController::_firmwareDownloadComplete);
    if (!download->download(_firmwareLocation)) {
        download->deleteLater();
        _errorCancel(tr("Unable to start the download of %1").arg(_firmwareLocation));
    }
}

void FirmwareUpgradeController::_firmwareDownloadProgress(qlonglong curr, qlonglong total)
{
    if (total > 0) {
        _setProgress(static_cast<double>(curr) / static_cast<double>(total));
    }
}

void FirmwareUpgradeController::_firmwareDownloadComplete(const QString& remoteFile, const QString& localFile,
                                                          const QString& errorMsg)
{
    Q_UNUSED(remoteFile)
    if (sender()) {
        sender()->deleteLater();
    }
    if (!errorMsg.isEmpty()) {
        // Nothing is loaded from a failed download.
        _errorCancel(errorMsg);
        return;
    }

    _appendStatusLog(tr("Download complete"));

    const QString expected = _userLocation ? QString() : _expectedSha256(_firmwareLocation);
    if (!expected.isEmpty()) {
        QFile file(localFile);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)
            || QString::fromLatin1(hash.result().toHex()) != expected) {
            _errorCancel(tr("Firmware file does not match the checksum of the firmware list"));
            return;
        }
    }

    FirmwareImage* image = new FirmwareImage(this);
    connect(image, &FirmwareImage::statusMessage, this, &FirmwareUpgradeController::_status);
    connect(image, &FirmwareImage::errorMessage, this, &FirmwareUpgradeController::_error);

    if (!image->load(localFile, _blBoardId)) {
        delete image;
        _errorCancel(tr("Image load failed"));
        return;
    }
    if (!_blSeen) {
        delete image;
        _errorCancel(tr("Bootloader not found"));
        return;
    }
    if (_blFlashSize != 0 && image->imageSize() > _blFlashSize) {
        const uint32_t imageSize = image->imageSize();
        delete image;
        _errorCancel(tr("Image size of %1 is too large for board flash size %2").arg(imageSize).arg(_blFlashSize));
        return;
    }
    delete _image;
    _image = image;
    _setFlashInProgress(true);
    _threadController->flash(_image);
}

void FirmwareUpgradeController::_error(const QString& errorString)
{
    // An error of the worker ends its flash.
    _setFlashInProgress(false);
    delete _image;
    _image = nullptr;
    _errorCancel(QStringLiteral("Error: %1").arg(errorString));
}

void FirmwareUpgradeController::_bootloaderSyncFailed()
{
    _errorCancel(QStringLiteral("Unable to sync with bootloader."));
}

void FirmwareUpgradeController::_flashComplete()
{
    _setFlashInProgress(false);
    delete _image;
    _image = nullptr;
    _appendStatusLog(tr("Upgrade complete"), true);
    _appendStatusLog(QString::fromLatin1(kSeparator));
    emit flashComplete();
    _allowConnections();
}

void FirmwareUpgradeController::_errorCancel(const QString& msg)
{
    _appendStatusLog(msg);
    _appendStatusLog(tr("Upgrade cancelled"), true);
    _appendStatusLog(QString::fromLatin1(kSeparator));
    emit error();
    cancel();
    _allowConnections();
}

void FirmwareUpgradeController::_updateProgress(int curr, int total)
{
    if (total > 0) {
        _setProgress(static_cast<double>(curr) / static_cast<double>(total));
    }
}

void FirmwareUpgradeController::_eraseStarted()
{
    _eraseTicks = 0;
    _eraseTimer.start(kEraseTickMSecs);
}

void FirmwareUpgradeController::_eraseProgressTick()
{
    _eraseTicks++;
    _setProgress(static_cast<double>(_eraseTicks * kEraseTickMSecs) / kEraseEstimateMSecs);
}

void FirmwareUpgradeController::_setProgress(double progress)
{
    if (!qFuzzyCompare(progress + 1, _progress + 1)) {
        _progress = progress;
        emit progressChanged(_progress);
    }
}

void FirmwareUpgradeController::_appendStatusLog(const QString& text, bool highlighted)
{
    // Texts from outside (file names, download errors, loader and board reports) are plain text.
    QString line = text.toHtmlEscaped();
    if (highlighted) {
        line = QStringLiteral("<font color=\"yellow\">%1</font>").arg(line);
    }
    _statusLines.append(line);
    emit statusLogAppended(line);
}

FirmwareUpgradeController::FirmwareVehicleType_t FirmwareUpgradeController::vehicleTypeFromFirmwareSelectionIndex(int index)
{
    if (index < 0 || index >= _apmVehicleTypes.count()) {
        qWarning() << "Invalid index, index:count" << index << _apmVehicleTypes.count();
        return CopterFirmware;
    }
    return _apmVehicleTypes[index];
}

QStringList FirmwareUpgradeController::availableBoardsName()
{
    QStringList names;
    for (const VyrSerialPortInfo& info : VyrSerialPortInfo::availablePorts()) {
        VyrSerialPortInfo::BoardType_t boardType = VyrSerialPortInfo::BoardTypeUnknown;
        QString boardName;
        if (info.lookupBoardInfo(boardType, boardName)
            && (boardType == VyrSerialPortInfo::BoardTypePixhawk || boardType == VyrSerialPortInfo::BoardTypeSiKRadio
                || boardType == VyrSerialPortInfo::BoardTypePX4Flow)) {
            names.append(boardName);
        }
    }
    return names;
}

void FirmwareUpgradeController::setDownloadingFirmwareList(bool downloading)
{
    if (downloading != _downloadingList) {
        _downloadingList = downloading;
        emit downloadingFirmwareListChanged(_downloadingList);
    }
}

void FirmwareUpgradeController::setBoardType(const QString& boardType)
{
    if (boardType != _boardName) {
        _boardName = boardType;
        emit boardFound();
    }
}

void FirmwareUpgradeController::setSelectedFirmwareBuildType(FirmwareBuildType_t firmwareType)
{
    _buildType = firmwareType;
    emit selectedFirmwareBuildTypeChanged(_buildType);
    _buildAPMFirmwareNames();
}

void FirmwareUpgradeController::setApmFirmwareNames(const QStringList& names)
{
    if (names != _apmNames) {
        _apmNames = names;
        emit apmFirmwareNamesChanged();
    }
}

void FirmwareUpgradeController::setApmFirmwareNamesBestIndex(int index)
{
    if (index != _apmBestIndex) {
        _apmBestIndex = index;
        emit apmFirmwareNamesChanged();
    }
}

void FirmwareUpgradeController::setApmFirmwareUrls(const QStringList& urls)
{
    if (urls != _apmUrls) {
        _apmUrls = urls;
        emit apmFirmwareNamesChanged();
    }
}

//-----------------------------------------------------------------------------
// Firmware catalogues

void FirmwareUpgradeController::_determinePX4StableVersion()
{
    FirmwareUpgradeSettings* settings = _toolbox && _toolbox->settingsManager()
                                        ? _toolbox->settingsManager()->firmwareUpgradeSettings() : nullptr;
    const QString server = settings ? _server(settings->px4ReleaseServer()) : QString();
    const QString location = server + QStringLiteral("/repos/PX4/Firmware/releases");
    if (server.isEmpty()) {
        qCDebug(FirmwareUpgradeLog) << "No PX4 release list server configured";
        return;
    }
    if (!_isFirmwareHostLocation(location)) {
        qCWarning(FirmwareUpgradeLog) << "PX4 releases are only read over HTTPS from the configured server:" << location;
        return;
    }
    VyrFileDownload* download = new VyrFileDownload(this);
    connect(download, &VyrFileDownload::downloadComplete, this, &FirmwareUpgradeController::_px4ReleasesGithubDownloadComplete);
    if (!download->download(location)) {
        download->deleteLater();
    }
}

void FirmwareUpgradeController::_px4ReleasesGithubDownloadComplete(const QString& remoteFile, const QString& localFile,
                                                                   const QString& errorMsg)
{
    Q_UNUSED(remoteFile)
    if (sender()) {
        sender()->deleteLater();
    }
    if (!errorMsg.isEmpty()) {
        qCWarning(FirmwareUpgradeLog) << "PX4 releases github download failed" << errorMsg;
        return;
    }
    QFile jsonFile(localFile);
    if (!jsonFile.open(QIODevice::ReadOnly)) {
        qCWarning(FirmwareUpgradeLog) << "Unable to open github px4 releases json file" << localFile << jsonFile.errorString();
        return;
    }
    if (jsonFile.size() > kMaxCatalogueBytes) {
        qCWarning(FirmwareUpgradeLog) << "px4 releases json document is too large" << localFile;
        return;
    }
    const QByteArray bytes = jsonFile.readAll();
    jsonFile.close();

    QJsonParseError jsonParseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &jsonParseError);
    if (jsonParseError.error != QJsonParseError::NoError) {
        qCWarning(FirmwareUpgradeLog) << "Unable to open px4 releases json document" << localFile << jsonParseError.errorString();
        return;
    }
    if (!doc.isArray()) {
        qCWarning(FirmwareUpgradeLog) << "px4 releases json document is not an array" << localFile;
        return;
    }

    const QJsonArray releases = doc.array();
    bool foundStable = false;
    bool foundBeta = false;
    for (const QJsonValue& value : releases) {
        if (foundStable && foundBeta) {
            break;
        }
        const QJsonObject release = value.toObject();
        const bool prerelease = release[QStringLiteral("prerelease")].toBool();
        const QString name = release[QStringLiteral("name")].toString();
        if (!foundStable && !prerelease) {
            foundStable = true;
            _px4Stable = name;
            qCDebug(FirmwareUpgradeLog) << "Found px4 stable version" << _px4Stable;
            emit px4StableVersionChanged(_px4Stable);
        } else if (!foundBeta && prerelease) {
            foundBeta = true;
            _px4Beta = name;
            qCDebug(FirmwareUpgradeLog) << "Found px4 beta version" << _px4Beta;
            emit px4BetaVersionChanged(_px4Beta);
        }
    }
    if (!foundStable) {
        qCDebug(FirmwareUpgradeLog) << "Unable to find px4 stable version" << localFile;
    }
    if (!foundBeta) {
        qCDebug(FirmwareUpgradeLog) << "Unable to find px4 beta version" << localFile;
    }
}

void FirmwareUpgradeController::_downloadArduPilotManifest()
{
    setDownloadingFirmwareList(true);
    FirmwareUpgradeSettings* settings = _toolbox && _toolbox->settingsManager()
                                        ? _toolbox->settingsManager()->firmwareUpgradeSettings() : nullptr;
    const QString server = settings ? _server(settings->apmFirmwareServer()) : QString();
    const QString location = server + QStringLiteral("/manifest.json.gz");
    if (server.isEmpty()) {
        qCDebug(FirmwareUpgradeLog) << "No ArduPilot firmware server configured";
        setDownloadingFirmwareList(false);
        return;
    }
    if (!_isFirmwareHostLocation(location)) {
        qCWarning(FirmwareUpgradeLog) << "The ArduPilot manifest is only read over HTTPS from the configured server:" << location;
        setDownloadingFirmwareList(false);
        return;
    }
    VyrFileDownload* download = new VyrFileDownload(this);
    connect(download, &VyrFileDownload::downloadComplete, this, &FirmwareUpgradeController::_ardupilotManifestDownloadComplete);
    if (!download->download(location)) {
        download->deleteLater();
        setDownloadingFirmwareList(false);
    }
}

void FirmwareUpgradeController::_ardupilotManifestDownloadComplete(const QString& remoteFile, const QString& localFile,
                                                                   const QString& errorMsg)
{
    if (sender()) {
        sender()->deleteLater();
    }
    if (!errorMsg.isEmpty()) {
        qCWarning(FirmwareUpgradeLog) << "ArduPilot Manifest download failed" << errorMsg;
        setDownloadingFirmwareList(false);
        return;
    }
    qCDebug(FirmwareUpgradeLog) << "_ardupilotManifestDownloadFinished" << remoteFile << localFile;

    // A private file of its own, not a fixed name in the shared temporary folder.
    VyrTemporaryFile jsonFile(QStringLiteral("ArduPilot.Manifest-XXXXXX.json"));
    if (!jsonFile.open(QIODevice::WriteOnly)) {
        qCWarning(FirmwareUpgradeLog) << "Unable to create the manifest file" << jsonFile.errorString();
        setDownloadingFirmwareList(false);
        return;
    }
    jsonFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString jsonFileName = jsonFile.fileName();
    jsonFile.close();

    QJsonDocument doc;
    QString errorString;
    const bool inflated = VyrZlib::inflateGzipFile(localFile, jsonFileName, kMaxCatalogueBytes);
    const bool read = inflated && JsonHelper::readJsonFile(jsonFileName, doc, errorString);
    QFile::remove(jsonFileName);
    if (!inflated) {
        qCWarning(FirmwareUpgradeLog) << "Inflate of compressed manifest failed" << localFile;
        setDownloadingFirmwareList(false);
        return;
    }
    if (!read) {
        qCWarning(FirmwareUpgradeLog) << "Json file read failed" << errorString;
        setDownloadingFirmwareList(false);
        return;
    }

    const QJsonArray firmwareArray = doc.object()[QStringLiteral("firmware")].toArray();
    for (const QJsonValue& value : firmwareArray) {
        const QJsonObject firmwareJson = value.toObject();
        const QString mavType = firmwareJson[QStringLiteral("mav-type")].toString();
        const QString versionType = firmwareJson[QStringLiteral("mav-firmware-version-type")].toString();
        const QString format = firmwareJson[QStringLiteral("format")].toString();
        const QString platform = firmwareJson[QStringLiteral("platform")].toString();

        const FirmwareVehicleType_t vehicleType = _vehicleTypeByName.value(mavType, DefaultVehicleFirmware);
        const FirmwareBuildType_t buildType = _buildTypeByName.value(versionType, CustomFirmware);
        if (vehicleType == DefaultVehicleFirmware || buildType == CustomFirmware
            || (format != QLatin1String("apj") && format != QLatin1String("px4"))) {
            continue;
        }
        if (platform.contains(QLatin1String("-heli")) && vehicleType != HeliFirmware) {
            continue;
        }

        ApmManifestEntry entry;
        entry.boardId = firmwareJson[QStringLiteral("board_id")].toInt(0);
        entry.buildType = buildType;
        entry.vehicleType = vehicleType;
        entry.url = firmwareJson[QStringLiteral("url")].toString();
        entry.version = firmwareJson[QStringLiteral("mav-firmware-version")].toString();
        entry.chibios = format == QLatin1String("apj");
        entry.fmuv2 = platform.contains(QLatin1String("fmuv2"));
        for (const QJsonValue& name : firmwareJson[QStringLiteral("bootloader_str")].toArray()) {
            entry.bootloaderPortNames.append(name.toString());
        }
        const QString brandName = firmwareJson[QStringLiteral("brand_name")].toString();
        entry.friendlyName = QStringLiteral("%1 - %2").arg(brandName.isEmpty() ? platform : brandName, entry.version);
        entry.sha256 = firmwareJson[QStringLiteral("sha256")].toString().toLower();
        _manifestEntries.append(entry);
    }

    if (_blSeen) {
        _buildAPMFirmwareNames();
    }
    setDownloadingFirmwareList(false);
}

void FirmwareUpgradeController::_buildAPMFirmwareNames()
{
    const bool chibios = _chibiosSetting ? _chibiosSetting->rawValue().toInt() == 0 : true;
    const int vehicleType = _vehicleTypeSetting ? _vehicleTypeSetting->rawValue().toInt() : 0;
    const QString portDescription = _portInfo.description();
    const int boardId = _blBoardId == 255 ? 9 : static_cast<int>(_blBoardId);

    if (_boardClass == VyrSerialPortInfo::BoardTypePX4Flow) {
        return;
    }
    const quint16 vid = _portInfo.vendorIdentifier();
    const quint16 pid = _portInfo.productIdentifier();
    qCDebug(FirmwareUpgradeLog) << QStringLiteral("_buildAPMFirmwareNames description(%1) vid(%2/0x%3) pid(%4/0x%5)")
                                   .arg(portDescription).arg(vid).arg(vid, 1, 16).arg(pid).arg(pid, 1, 16);

    _apmNames.clear();
    _apmUrls.clear();
    _apmBestIndex = -1;
    const bool bootloaderPort = portDescription.endsWith(QLatin1String("-BL"));

    for (const ApmManifestEntry& entry : qAsConst(_manifestEntries)) {
        if (entry.buildType != _buildType || entry.chibios != chibios || entry.vehicleType != vehicleType
            || entry.boardId != boardId) {
            continue;
        }
        if (entry.fmuv2 && _blBoardId == 255) {
            qCDebug(FirmwareUpgradeLog) << "Skipping fmuv2 manifest entry for fmuv3 board:" << entry.friendlyName;
            continue;
        }
        qCDebug(FirmwareUpgradeLog) << "Board id match:" << entry.friendlyName << portDescription << entry.bootloaderPortNames;
        if (bootloaderPort && _apmBestIndex == -1 && entry.bootloaderPortNames.contains(portDescription)) {
            _apmBestIndex = _apmNames.count();
            qCDebug(FirmwareUpgradeLog) << "Bootloader best match:" << entry.friendlyName;
        }
        _apmNames.append(entry.friendlyName);
        _apmUrls.append(entry.url);
    }

    if (_apmBestIndex == -1) {
        _apmBestIndex = 0;
        if (_apmNames.count() > 1) {
            _apmNames.prepend(tr("Choose board type"));
            _apmUrls.prepend(QString());
        }
    }
    emit apmFirmwareNamesChanged();
}
