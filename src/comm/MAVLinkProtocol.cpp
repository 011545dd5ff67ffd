#include "MAVLinkProtocol.h"

#include "VyrLoggingCategory.h"
#include "AppSettings.h"
#include "Fact.h"
#include "LinkInterface.h"
#include "LinkManager.h"
#include "MAVLinkChannel.h"
#include "MultiVehicleManager.h"
#include "ProtocolTimeSource.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "TelemetryLog.h"
#include "Vehicle.h"
#include "VyrApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaType>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

VYR_LOGGING_CATEGORY(MAVLinkProtocolLog, "MAVLinkProtocolLog")

namespace {
const char* const kSettingsGroup          = "Vyr_MAVLINK_PROTOCOL";
const char* const kVersionCheckEnabledKey = "VERSION_CHECK_ENABLED";
const char* const kGcsSystemIdKey         = "GCS_SYSTEM_ID";

bool validSystemId(int id)
{
    return id >= 1 && id <= 255;
}
} // namespace

MAVLinkProtocol::MAVLinkProtocol(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
    , _tempLogFile(TelemetryLog::runningLogNameTemplate())
{
    std::memset(&_message, 0, sizeof(_message));
}

MAVLinkProtocol::~MAVLinkProtocol()
{
    storeSettings();
    // A non-empty log stays in the temporary folder; the next start offers it.
    _closeLogFile();
}

void MAVLinkProtocol::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);

    _linkMgr             = toolbox ? toolbox->linkManager() : nullptr;
    _multiVehicleManager = toolbox ? toolbox->multiVehicleManager() : nullptr;

    qRegisterMetaType<mavlink_message_t>("mavlink_message_t");
    qRegisterMetaType<uint64_t>("uint64_t");

    loadSettings();

    _connectApplication();

    if (_multiVehicleManager) {
        connect(_multiVehicleManager, &MultiVehicleManager::vehicleAdded,   this, &MAVLinkProtocol::_vehicleCountChanged);
        connect(_multiVehicleManager, &MultiVehicleManager::vehicleRemoved, this, &MAVLinkProtocol::_vehicleCountChanged);
    }

    emit versionCheckChanged(_enableVersionCheck);
}

void MAVLinkProtocol::_connectApplication()
{
    // The application object shows protocol failures and saves finished logs.
    VyrApplication* app = VyrApplication::instance();
    if (!app) {
        return;
    }
    connect(this, &MAVLinkProtocol::protocolStatusMessage,  app, &VyrApplication::criticalMessageBoxOnMainThread);
    connect(this, &MAVLinkProtocol::saveTelemetryLog,       app, &VyrApplication::saveTelemetryLogOnMainThread);
    connect(this, &MAVLinkProtocol::checkTelemetrySavePath, app, &VyrApplication::checkTelemetrySavePathOnMainThread);
}

// ---------------------------------------------------------------------------------------------
// Identity and settings

void MAVLinkProtocol::setSystemId(int id)
{
    if (!validSystemId(id)) {
        qCWarning(MAVLinkProtocolLog) << "setSystemId: system id out of range 1..255, ignored:" << id;
        return;
    }
    _systemId = id;
    // Written at once, so that a crash does not lose the change.
    storeSettings();
}

void MAVLinkProtocol::enableVersionCheck(bool enabled)
{
    _enableVersionCheck = enabled;
    // Checked again: a system refused earlier is told again.
    _versionRefusedSystems.clear();
    storeSettings();
    emit versionCheckChanged(enabled);
}

void MAVLinkProtocol::loadSettings()
{
    QSettings settings;
    settings.beginGroup(kSettingsGroup);
    const bool versionCheck = settings.value(kVersionCheckEnabledKey, _enableVersionCheck).toBool();
    bool ok = false;
    const int id = settings.value(kGcsSystemIdKey, _systemId).toInt(&ok);
    settings.endGroup();

    _enableVersionCheck = versionCheck;
    emit versionCheckChanged(versionCheck);
    if (ok && validSystemId(id)) {
        _systemId = id;
    } else {
        qCWarning(MAVLinkProtocolLog) << "Stored system id out of range 1..255, ignored:" << settings.value(QStringLiteral("%1/%2").arg(kSettingsGroup, kGcsSystemIdKey));
    }
}

void MAVLinkProtocol::storeSettings()
{
    QSettings settings;
    settings.beginGroup(kSettingsGroup);
    settings.setValue(kVersionCheckEnabledKey, _enableVersionCheck);
    settings.setValue(kGcsSystemIdKey, _systemId);
}

// ---------------------------------------------------------------------------------------------
// Outbound version and statistics

void MAVLinkProtocol::setVersion(unsigned version)
{
    if (_linkMgr) {
        const auto links = _linkMgr->links();
        for (const auto& link : links) {
            if (!link->mavlinkChannelIsSet()) {
                continue;
            }
            MAVLinkChannel::setOutgoingMavlink1(link->mavlinkChannel(), version < 200);
        }
    }
    _currentVersion = version;
}

void MAVLinkProtocol::resetLinkStatistics(LinkInterface* link)
{
    if (!link || !link->mavlinkChannelIsSet()) {
        return;
    }
    const uint8_t channel = link->mavlinkChannel();
    _lossCounter.resetChannel(channel);
    link->setFirstFrameDecoded(false);
}

// ---------------------------------------------------------------------------------------------
// Receive path

bool MAVLinkProtocol::_acceptHeartbeatVersion(uint8_t systemId, uint8_t componentId, const mavlink_heartbeat_t& heartbeat)
{
    // The heartbeat's own version field names the protocol version its sender speaks; with the
    // check on, an autopilot of another version makes no vehicle. Its messages still reach the
    // listeners (the inspector shows them), and the operator is told once per system. A field
    // left at 0 states no version (a trimmed MAVLink 2 payload reads so): such a sender is taken.
    // Other components (a gimbal, a camera, another ground station) make no vehicle either way
    // and speak dialects of their own: they are not checked.
    const uint8_t mavlinkVersion = heartbeat.mavlink_version;
    if (!_enableVersionCheck || componentId != MAV_COMP_ID_AUTOPILOT1 || heartbeat.type == MAV_TYPE_GCS
        || mavlinkVersion == 0 || mavlinkVersion == MAVLINK_VERSION) {
        return true;
    }
    if (!_versionRefusedSystems.contains(systemId)) {
        _versionRefusedSystems.insert(systemId);
        qCWarning(MAVLinkProtocolLog) << "Heartbeat of system" << systemId << "refused: MAVLink version" << mavlinkVersion
                                      << "differs from" << MAVLINK_VERSION;
        emit protocolStatusMessage(tr("MAVLink Protocol"),
                                   tr("Vehicle %1 speaks MAVLink version %2, this ground station version %3: it is not "
                                      "connected. Clear \"Only accept MAVs with same protocol version\" in the MAVLink "
                                      "settings to connect it.")
                                       .arg(systemId).arg(mavlinkVersion).arg(MAVLINK_VERSION));
    }
    return false;
}

void MAVLinkProtocol::receiveBytes(LinkInterface* link, QByteArray bytes)
{
    // Keeps the link alive while its messages are delivered.
    SharedLinkInterfacePtr linkPtr = _linkMgr ? _linkMgr->sharedLinkInterfacePointerForLink(link, true) : SharedLinkInterfacePtr();
    if (!linkPtr) {
        qCDebug(MAVLinkProtocolLog) << "receiveBytes: link gone!" << bytes.size() << " bytes arrived too late";
        return;
    }

    if (!link->mavlinkChannelIsSet()) {
        return;
    }
    const uint8_t channel = link->mavlinkChannel();

    // The log's records of these bytes and of the answers sent while they are handled reach
    // the file together once they are all handled, not ahead of each answer.
    struct ReceiveScope {
        MAVLinkProtocol* protocol;
        explicit ReceiveScope(MAVLinkProtocol* p) : protocol(p) { protocol->_receiveDepth++; }
        ~ReceiveScope()
        {
            if (--protocol->_receiveDepth == 0) {
                protocol->_flushLog();
            }
        }
    } receiveScope(this);

    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    std::size_t position = 0;
    // The channel's parse state is shared with the senders' packing (MAVLinkChannel).
    // No copy of the parse status is asked for: it would be made at every byte.
    while (MAVLinkChannel::parseNextFrame(channel, data, size, &position, &_message, nullptr)) {
        // The first frame of a link decides whether the ground station switches to MAVLink 2.
        if (!link->firstFrameDecoded()) {
            link->setFirstFrameDecoded(true);
            if (MAVLinkChannel::switchToMavlink2ForIncoming(channel)) {
                qCDebug(MAVLinkProtocolLog) << "Switching outbound to mavlink 2.0 due to incoming mavlink 2.0 packet:" << channel;
                setVersion(200);
            }
        }

        const uint8_t systemId    = _message.sysid;
        const uint8_t componentId = _message.compid;
        _lossCounter.messageReceived(channel, systemId, componentId, _message.seq);

        if (_forwardingEnabled() && _linkMgr) {
            SharedLinkInterfacePtr forwardingLink = _linkMgr->mavlinkForwardingLink();
            // Never back to where it came from: two stations forwarding to each other
            // would otherwise bounce every message between them for ever.
            if (forwardingLink && forwardingLink.get() != link) {
                uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
                const uint16_t length = mavlink_msg_to_send_buffer(buffer, &_message);
                forwardingLink->writeFromAnyThread(reinterpret_cast<const char*>(buffer), length);
            }
        }

        _recordReceivedFrame(_message);

        switch (_message.msgid) {
        case MAVLINK_MSG_ID_HEARTBEAT: {
            _startLogging();
            mavlink_heartbeat_t heartbeat;
            mavlink_msg_heartbeat_decode(&_message, &heartbeat);
            if (_acceptHeartbeatVersion(systemId, componentId, heartbeat)) {
                emit vehicleHeartbeatInfo(link, systemId, componentId, heartbeat.autopilot, heartbeat.type);
            }
            break;
        }
        case MAVLINK_MSG_ID_HIGH_LATENCY:
            _startLogging();
            emit vehicleHeartbeatInfo(link, systemId, componentId, MAV_AUTOPILOT_GENERIC, MAV_TYPE_GENERIC);
            break;
        case MAVLINK_MSG_ID_HIGH_LATENCY2: {
            _startLogging();
            mavlink_high_latency2_t highLatency2;
            mavlink_msg_high_latency2_decode(&_message, &highLatency2);
            emit vehicleHeartbeatInfo(link, systemId, componentId, highLatency2.autopilot, highLatency2.type);
            break;
        }
        default:
            break;
        }

        const uint64_t received = _lossCounter.receivedCount(channel);
        if (received % 32 == 0) {
            const uint64_t loss = _lossCounter.lossCount(channel);
            emit mavlinkMessageStatus(systemId, received + loss, received, loss, _lossCounter.lossPercent(channel));
        }

        emit messageReceived(link, _message);

        if (linkPtr.use_count() == 1 || !link->mavlinkChannelIsSet()) {
            // A listener let go of the link or disconnected it (its channel is released and
            // may go to another link): the rest of its bytes is dropped.
            break;
        }

        std::memset(&_message, 0, sizeof(_message));
    }
}

// ---------------------------------------------------------------------------------------------
// Telemetry log

QString MAVLinkProtocol::runningLogFileName() const
{
    return _tempLogFile.isOpen() ? _tempLogFile.fileName() : QString();
}

QString MAVLinkProtocol::_tempFolder()
{
    // A folder of this user's own in the temporary folder; empty when there is none.
    return TelemetryLog::runningLogFolder();
}

bool MAVLinkProtocol::_openTempLogFile(const QString& logFolder)
{
    // Every opening picks a new unique name and creates the file exclusively. Buffered, but
    // flushed after each block of received bytes has been handled and after each write made
    // outside of that: a crash loses at most the block in hand, and a failing write (disk
    // full) is seen within it. Without a temporary folder the name would resolve against the
    // working folder.
    const QString folder = logFolder.isEmpty() ? _tempFolder() : logFolder;
    if (folder.isEmpty()) {
        return false;
    }
    _tempLogFile.setFolder(folder);
    if (!_tempLogFile.open(QIODevice::ReadWrite)) {
        return false;
    }
    // Flight data is for this user only; the lock tells the lost-log check of another
    // instance that this file is still being written.
    _tempLogFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!TelemetryLog::lockRunningLog(_tempLogFile.handle())) {
        qCWarning(MAVLinkProtocolLog) << "Could not lock the running log" << _tempLogFile.fileName();
    }
    return true;
}

void MAVLinkProtocol::_startLogging()
{
    if (_persistenceDisabled()) {
        return;
    }
    // After a failed write logging stays off until the next connection: a new file on a full
    // disk fails again at once, and each failure would be one more message and empty file.
    if (_tempLogFile.isOpen() || _logSuspendReplay.load() || _logSuspendError) {
        return;
    }

    if (_openTempLogFile()) {
        qCDebug(MAVLinkProtocolLog) << "Temp log" << _tempLogFile.fileName();
        _logRecords.reset();
        _logWriteFailed = false;
        emit checkTelemetrySavePath();
        _logOpenFailureReported = false;
    } else {
        // Tried again at the next heartbeat, but told once until an open succeeds.
        if (!_logOpenFailureReported) {
            _logOpenFailureReported = true;
            emit protocolStatusMessage(tr("MAVLink Protocol"),
                                       tr("Opening Flight Data file for writing failed. "
                                          "Unable to write to %1. Please choose a different file location.").arg(_tempLogFile.fileName()));
        }
        _closeLogFile();
    }
}

void MAVLinkProtocol::_logFailed()
{
    _logWriteFailed = true;
    emit protocolStatusMessage(tr("MAVLink Protocol"),
                               tr("MAVLink Logging failed. Could not write to file %1, logging disabled.").arg(_tempLogFile.fileName()));
    // What reached the file before the failure is kept and offered as any finished log is.
    _stopLogging();
    _logSuspendError = true;
}

void MAVLinkProtocol::_flushLog()
{
    if (_logSuspendError || !_tempLogFile.isOpen()) {
        return;
    }
    if (!_tempLogFile.flush()) {
        _logFailed();
        return;
    }
    _logRecords.flushed();
    // Whether the file is still there is asked once a second, not at every flush (one more
    // system call for every message answered).
    const qint64 now = ProtocolTimeSource::instance()->monotonicMSecs();
    if (now - _lastUnlinkCheckMSecs >= kUnlinkCheckIntervalMSecs) {
        _lastUnlinkCheckMSecs = now;
        if (_logFileUnlinked()) {
            _moveUnlinkedLog();
        }
    }
}

bool MAVLinkProtocol::_logFileUnlinked() const
{
    struct stat info {};
    return _tempLogFile.isOpen() && ::fstat(_tempLogFile.handle(), &info) == 0 && info.st_nlink == 0;
}

void MAVLinkProtocol::_moveUnlinkedLog()
{
    // Someone removed the file (or its folder, which a temporary-folder cleaner may do) while it
    // was being written: what it holds is still readable through the open file, but would be
    // lost at its closing. It is copied into a new running log, which goes on from there.
    const QString removedName = _tempLogFile.fileName();
    const int removed = ::dup(_tempLogFile.handle());
    _tempLogFile.close();
    // When the folder's name now leads elsewhere (a link put in its place), nothing is written
    // through it: the records go on in a new folder of this user's own.
    if (removed >= 0 && !_openTempLogFile()) {
        const QString fallback = TelemetryLog::makeFallbackRunningLogFolder();
        if (!fallback.isEmpty() && !_openTempLogFile(fallback)) {
            ::rmdir(QFile::encodeName(fallback).constData());
        }
    }
    if (removed < 0 || !_tempLogFile.isOpen()) {
        if (removed >= 0) {
            ::close(removed);
        }
        emit protocolStatusMessage(tr("MAVLink Protocol"),
                                   tr("MAVLink Logging failed. The file %1 was removed while it was being written "
                                      "and no new file could be opened, logging disabled.").arg(removedName));
        _logSuspendError = true;
        _vehicleWasArmed = false;
        return;
    }
    char buffer[64 * 1024];
    off_t offset = 0;
    bool copied = true;
    for (;;) {
        const ssize_t length = ::pread(removed, buffer, sizeof(buffer), offset);
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length < 0) {
            copied = false;
            break;
        }
        if (length == 0) {
            break;
        }
        if (_tempLogFile.write(buffer, length) != length) {
            copied = false;
            break;
        }
        offset += length;
    }
    ::close(removed);
    if (!copied || !_tempLogFile.flush()) {
        _logFailed();
        return;
    }
    qCWarning(MAVLinkProtocolLog) << "Running log" << removedName << "was removed; its records went on in" << _tempLogFile.fileName();
    emit protocolStatusMessage(tr("MAVLink Protocol"),
                               tr("The telemetry log file %1 was removed while it was being written. "
                                  "Its records have been copied to %2, where logging goes on.").arg(removedName, _tempLogFile.fileName()));
}

bool MAVLinkProtocol::_logWritable() const
{
    return !_logSuspendError && !_logSuspendReplay.load() && _tempLogFile.isOpen();
}

bool MAVLinkProtocol::_writeLogRecord(const char* data, qint64 length, qint64 msecsSinceEpoch)
{
    if (!_logWritable()) {
        return false;
    }
    // Written in two parts into the file's buffer, with no record put together on the heap:
    // this runs for every message received and sent.
    char timestamp[TelemetryLog::kTimestampSize];
    TelemetryLog::writeTimestamp(TelemetryLog::timestampForMSecs(_logRecords.orderedStamp(msecsSinceEpoch)), timestamp);
    if (_tempLogFile.write(timestamp, sizeof(timestamp)) != qint64(sizeof(timestamp)) || _tempLogFile.write(data, length) != length) {
        _logFailed();
        return false;
    }
    _logRecords.recordWritten(qint64(sizeof(timestamp)) + length);
    return true;
}

void MAVLinkProtocol::_recordReceivedFrame(const mavlink_message_t& message)
{
    if (_logWritable()) {
        uint8_t frame[MAVLINK_MAX_PACKET_LEN];
        const uint16_t length = mavlink_msg_to_send_buffer(frame, &message);
        _writeLogRecord(reinterpret_cast<const char*>(frame), length, ProtocolTimeSource::instance()->currentMSecsSinceEpoch());
    }

    if (!_vehicleWasArmed && message.msgid == MAVLINK_MSG_ID_HEARTBEAT) {
        mavlink_heartbeat_t heartbeat;
        mavlink_msg_heartbeat_decode(&message, &heartbeat);
        if (heartbeat.base_mode & MAV_MODE_FLAG_SAFETY_ARMED) {
            _vehicleWasArmed = true;
        }
    }
}

void MAVLinkProtocol::logSentBytes(LinkInterface* /*link*/, QByteArray bytes, qint64 sentMSecsSinceEpoch)
{
    // Stamped with the time the link wrote the bytes, not the time this thread got to them.
    const qint64 stamp = sentMSecsSinceEpoch >= 0 ? sentMSecsSinceEpoch : ProtocolTimeSource::instance()->currentMSecsSinceEpoch();
    if (_writeLogRecord(bytes.constData(), bytes.size(), stamp) && _receiveDepth == 0) {
        _flushLog();
    }
}

bool MAVLinkProtocol::_closeLogFile()
{
    if (!_tempLogFile.isOpen()) {
        return false;
    }
    // The size on disk once the buffer is out, as far as it goes: QFile answers 0 while its
    // buffer cannot be written out (a full disk), although everything before that is in the file.
    _tempLogFile.flush();
    if (_logWriteFailed) {
        // After a failed write (a full disk) the file may end in part of a record: it is handed
        // on with its whole records only. Cut once it is closed, since the closing writes out
        // what it can of the buffer.
        const int fd = ::dup(_tempLogFile.handle());
        _tempLogFile.close();
        const qint64 kept = TelemetryLog::cutToWholeRecords(fd, _logRecords);
        if (fd >= 0) {
            ::close(fd);
        }
        if (kept == 0) {
            QFile::remove(_tempLogFile.fileName());
            return false;
        }
        return true;
    }
    struct stat info {};
    const qint64 size = ::fstat(_tempLogFile.handle(), &info) == 0 ? qint64(info.st_size) : _tempLogFile.size();
    if (size == 0) {
        _tempLogFile.remove();
        return false;
    }
    _tempLogFile.close();
    return true;
}

void MAVLinkProtocol::_stopLogging()
{
    if (!_logSuspendError && _logFileUnlinked()) {
        _moveUnlinkedLog();
    }
    if (_tempLogFile.isOpen() && _closeLogFile()) {
        if ((_vehicleWasArmed || _telemetrySaveNotArmed()) && _telemetrySave() && !_persistenceDisabled()) {
            emit saveTelemetryLog(_tempLogFile.fileName());
        } else {
            QFile::remove(_tempLogFile.fileName());
        }
        // A folder of its own made for a log that had to move goes once its log is saved
        // (only an empty folder is removed).
        const QString folder = QFileInfo(_tempLogFile.fileName()).absolutePath();
        if (folder != _tempFolder()) {
            ::rmdir(QFile::encodeName(folder).constData());
        }
    }
    _vehicleWasArmed = false;
}

void MAVLinkProtocol::_vehicleCountChanged()
{
    if (_vehicleCount() == 0) {
        _stopLogging();
        // The next connection may log again, and be told again when that fails.
        _logSuspendError = false;
        _logOpenFailureReported = false;
    }
}

void MAVLinkProtocol::checkForLostLogFiles()
{
    const QString folder = _tempFolder();
    if (folder.isEmpty()) {
        return;
    }
    const QString openLog = runningLogFileName();
    const QStringList files = TelemetryLog::runningLogFiles(folder);
    for (const QString& path : files) {
        if (path == openLog || TelemetryLog::isRunningLogHeld(path)) {
            continue;   // still being written, here or by another instance
        }
        const QFileInfo info(path);
        qCDebug(MAVLinkProtocolLog) << "Orphaned log file" << path << info.size();
        if (info.size() == 0) {
            QFile::remove(path);
            continue;
        }
        emit saveTelemetryLog(path);
    }
}

void MAVLinkProtocol::deleteTempLogFiles()
{
    const QString folder = _tempFolder();
    if (folder.isEmpty()) {
        return;
    }
    const QString openLog = runningLogFileName();
    const QStringList files = TelemetryLog::runningLogFiles(folder);
    for (const QString& path : files) {
        if (path != openLog && !TelemetryLog::isRunningLogHeld(path)) {
            QFile::remove(path);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Application settings and vehicles

AppSettings* MAVLinkProtocol::_appSettings() const
{
    SettingsManager* settingsManager = _toolbox ? _toolbox->settingsManager() : nullptr;
    return settingsManager ? settingsManager->appSettings() : nullptr;
}

bool MAVLinkProtocol::_forwardingEnabled() const
{
    AppSettings* appSettings = _appSettings();
    return appSettings && appSettings->forwardMavlink()->rawValue().toBool();
}

bool MAVLinkProtocol::_persistenceDisabled() const
{
    AppSettings* appSettings = _appSettings();
    return appSettings && appSettings->disableAllPersistence()->rawValue().toBool();
}

bool MAVLinkProtocol::_telemetrySave() const
{
    AppSettings* appSettings = _appSettings();
    return !appSettings || appSettings->telemetrySave()->rawValue().toBool();
}

bool MAVLinkProtocol::_telemetrySaveNotArmed() const
{
    AppSettings* appSettings = _appSettings();
    return appSettings && appSettings->telemetrySaveNotArmed()->rawValue().toBool();
}

int MAVLinkProtocol::_vehicleCount() const
{
    if (!_multiVehicleManager) {
        return 0;
    }
    return _multiVehicleManager->vehicles()->count();
}
