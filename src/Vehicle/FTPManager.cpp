/*
 * Downloads one file at a time from a component of the vehicle over the MAVLink file transfer
 * protocol, as a list of steps: open, burst read, gap fill, session reset, done. _currentStep
 * picks the row of _steps whose begin function sends a request; the answer or the ack timer then
 * calls that row's other two functions, which repeat the request, move to the next step or end the
 * operation. The steps share _downloadState for offsets, gaps and retries, and _expectedSeqNumber
 * for pairing answers with requests. An abort swaps in a shorter list that closes the session.
 * Failures, aborts and successes all end in _downloadComplete(), which returns the object to idle
 * and emits the result.
 */
#include "FTPManager.h"

#include "MAVLinkProtocol.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"
#include "VyrMAVLink.h"
#include "VyrToolbox.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>

VYR_LOGGING_CATEGORY(FTPManagerLog, "FTPManagerLog")

using namespace MavlinkFTP;

// Rows run from top to bottom, each holding begin, answer and timeout functions. The last row
// waits for nothing, so its other two are null and both dispatchers test for that; begin is called
// without a test and must be set. Gap fill has to follow the burst, which collects the gaps, and
// the session reset has to follow both, because they read through the open session.
const FTPManager::StepFunctions FTPManager::_downloadSteps[] = {
    { &FTPManager::_openFileROBegin,         &FTPManager::_openFileROAckOrNak,        &FTPManager::_openFileROTimeout },
    { &FTPManager::_burstReadFileBegin,      &FTPManager::_burstReadFileAckOrNak,     &FTPManager::_burstReadFileTimeout },
    { &FTPManager::_fillMissingBlocksBegin,  &FTPManager::_fillMissingBlocksAckOrNak, &FTPManager::_fillMissingBlocksTimeout },
    { &FTPManager::_resetSessionsBegin,      &FTPManager::_resetSessionsAckOrNak,     &FTPManager::_resetSessionsTimeout },
    { &FTPManager::_downloadCompleteNoError, nullptr,                                 nullptr },
};

// Replaces the download rows when the user gives up. The final row reports the abort and thereby
// clears the list.
const FTPManager::StepFunctions FTPManager::_abortSteps[] = {
    { &FTPManager::_terminateSessionBegin,   &FTPManager::_terminateSessionAckOrNak,  &FTPManager::_terminateSessionTimeout },
    { &FTPManager::_abortComplete,           nullptr,                                 nullptr },
};

// Prepares the state for a new download. It must run before download() fills in the path, name and
// size bound, since it clears them; toDir is left alone because download() sets it right after. An
// open file is closed here but not deleted, deletion being the work of _downloadComplete() and the
// destructor.
void FTPManager::DownloadState::reset()
{
    sessionId       = 0;
    expectedOffset  = 0;
    bytesWritten    = 0;
    retryCount      = 0;
    emptyAckCount   = 0;
    fileSize        = 0;
    maxFileSize     = 0;
    fullPathOnVehicle.clear();
    fileName.clear();
    missingData.clear();
    if (file.isOpen()) {
        file.close();
    }
}

FTPManager::FTPManager(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _ackTimer(this)
{
    _ackTimer.setSingleShot(true);
    // One interval serves all steps; unit tests use their own value. The timer is single shot, so
    // it has to be started again for each wait, which _sendRequestExpectAck() does for requests
    // and the burst handler does between data packets.
    _ackTimer.setInterval(VyrApplication::runningUnitTests() ? kUnitTestAckTimeoutMSecs : kAckTimeoutMSecs);
    connect(&_ackTimer, &ProtocolTimer::timeout, this, &FTPManager::_ackOrNakTimeout);
}

FTPManager::~FTPManager()
{
    // No downloadComplete signal is emitted from here, even if a download was running.
    _ackTimer.stop();
    if (_downloadState.file.isOpen()) {
        // A download that never finished leaves nothing behind.
        _downloadState.file.close();
        _downloadState.file.remove();
    }
}

//-----------------------------------------------------------------------------
// URIs

bool FTPManager::_parseURI(const QString& uri, QString& path, uint8_t& compId)
{
    path = uri;

    const QString prefix = QStringLiteral("%1://").arg(QStringLiteral("mftp"));
    if (path.startsWith(prefix, Qt::CaseInsensitive)) {
        // Keep the prefix's last slash: mftp://a/b is the vehicle path /a/b.
        path = path.mid(prefix.length() - 1);
    }
    if (path.contains(QStringLiteral("://"))) {
        qCWarning(FTPManagerLog) << "Incorrect uri scheme or format" << uri;
        return false;
    }

    // Matches at the start of the path only, with or without the slash that the prefix handling
    // keeps.
    static const QRegularExpression selector(QStringLiteral("^/??\\[\\;comp\\=(\\d+)\\]"));
    const QRegularExpressionMatch match = selector.match(path);
    if (match.hasMatch()) {
        bool ok = false;
        const uint value = match.captured(1).toUInt(&ok, 10);
        // The pattern admits digits only, so the conversion fails when the number does not fit an
        // unsigned int, as with 99999999999.
        if (!ok) {
            qCWarning(FTPManagerLog) << "Incorrect format for component id" << uri;
            return false;
        }
        compId = static_cast<uint8_t>(value & 0xff);
        static const QRegularExpression anySelector(QStringLiteral("\\[\\;comp\\=\\d+\\]"));
        path.remove(anySelector);
    }
    return true;
}

// Takes what follows the last slash or backslash, so /logs/a.bin and logs\a.bin both give a.bin.
// Without a separator both searches return -1 and the whole string is the name. An empty result
// tells download() to refuse the path.
QString FTPManager::_localFileName(const QString& vehiclePath)
{
    const int lastSeparator = qMax(vehiclePath.lastIndexOf(QLatin1Char('/')), vehiclePath.lastIndexOf(QLatin1Char('\\')));
    const QString name = vehiclePath.mid(lastSeparator + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return QString();
    }
    return name;
}

// Turns the error bytes of a Nak into text for the log. The code in the first byte decides the
// expected length: kErrFailErrno carries a second byte with the errno, the others stand alone.
// Other combinations are reported as a bad format before the switch looks at the code.
QString FTPManager::_nakErrorText(const Request* nak)
{
    if (nak->hdr.size == 2 && nak->data[0] == kErrFailErrno) {
        return tr("errno %1").arg(nak->data[1]);
    }
    if (nak->hdr.size != 1 || nak->data[0] == kErrFailErrno) {
        return tr("Invalid Nak format");
    }
    switch (nak->data[0]) {
    case kErrNone:                  return QStringLiteral("None");
    case kErrFail:                  return QStringLiteral("Fail");
    case kErrFailErrno:             return QStringLiteral("Fail Errorno");
    case kErrInvalidDataSize:       return QStringLiteral("Invalid Data Size");
    case kErrInvalidSession:        return QStringLiteral("Invalid Session");
    case kErrNoSessionsAvailable:   return QStringLiteral("No Sessions Available");
    case kErrEOF:                   return QStringLiteral("EOF");
    case kErrUnknownCommand:        return QStringLiteral("Unknown Command");
    case kErrFailFileExists:        return QStringLiteral("File Already Exists");
    case kErrFailFileProtected:     return QStringLiteral("File Protected");
    case kErrFailFileNotFound:      return QStringLiteral("File Not Found");
    default:                        return QStringLiteral("Unknown Error");
    }
}

//-----------------------------------------------------------------------------
// Operations

bool FTPManager::download(const QString& fromURI, const QString& toDir, quint32 maxBytes)
{
    // A non-empty step list is the busy mark; _downloadComplete() clears it.
    if (!_steps.isEmpty()) {
        qCDebug(FTPManagerLog) << "Cannot download. Already in another operation";
        return false;
    }

    qCDebug(FTPManagerLog) << "download from component:" << _targetCompId << " fromURI:" << fromURI << " to:" << toDir;

    QString path;
    uint8_t compId = _targetCompId;
    if (!_parseURI(fromURI, path, compId)) {
        qCWarning(FTPManagerLog) << "_parseURI failed";
        return false;
    }
    const QString fileName = _localFileName(path);
    if (fileName.isEmpty()) {
        // The local file must lie inside toDir: a path ending in a separator, "." or ".." names none.
        qCWarning(FTPManagerLog) << "_parseURI failed" << "no file name in" << fromURI;
        return false;
    }

    for (const StepFunctions& step : _downloadSteps) {
        _steps.append(step);
    }
    _downloadState.reset();
    _downloadState.toDir.setPath(toDir);
    _downloadState.fullPathOnVehicle = path;
    _downloadState.fileName = fileName;
    _downloadState.maxFileSize = maxBytes;
    _targetCompId = compId;

    qCDebug(FTPManagerLog) << "_downloadState.fullPathOnVehicle:_downloadState.fileName"
                           << _downloadState.fullPathOnVehicle << _downloadState.fileName;

    // The first request therefore goes out with number 1 and its answer is expected with number 2.
    _expectedSeqNumber = 0;
    _currentStep = 0;
    (this->*_steps[0].begin)();
    return true;
}

// Gives up a running download by replacing its steps with the abort steps. The download state is
// kept, because the terminate request needs the session id and _downloadComplete() needs the open
// file to delete it. The signal comes later, once the vehicle has answered or the retries are used
// up.
void FTPManager::abortDownload()
{
    if (_currentStep == -1 || _downloadState.fileSize == 0) {
        // Idle, or the vehicle has not acknowledged the open yet.
        return;
    }
    if (!_steps.isEmpty() && _steps[0].begin == &FTPManager::_terminateSessionBegin) {
        // Already giving up.
        return;
    }

    // The pending timeout belongs to the step being dropped; left running, it would call the
    // timeout function of the new list.
    _ackTimer.stop();
    _steps.clear();
    for (const StepFunctions& step : _abortSteps) {
        _steps.append(step);
    }
    _downloadState.retryCount = 0;
    // Numbering starts again at 1 for the request and 2 for the answer. Burst packets still under
    // way may carry higher numbers and pass the age check on receipt, but
    // _terminateSessionAckOrNak() drops them by their request opcode.
    _expectedSeqNumber = 0;
    _currentStep = 0;
    (this->*_steps[0].begin)();
}

// Starts the next row at once, on the caller's stack. That begin function may end the whole
// operation and clear _steps, so callers should not rely on the step state after this call.
void FTPManager::_advanceToNextStep()
{
    ++_currentStep;
    if (_currentStep < _steps.count()) {
        (this->*_steps[_currentStep].begin)();
    }
}

// The single exit of an operation: an empty errorMsg means success. The path is emitted on failure
// as well, when there may be no file behind it.
void FTPManager::_downloadComplete(const QString& errorMsg)
{
    const QString downloadFilePath = _downloadState.toDir.absoluteFilePath(_downloadState.fileName);
    qCDebug(FTPManagerLog) << QStringLiteral("_downloadComplete: errorMsg(%1)").arg(errorMsg)
                           << " from compid: " << _targetCompId << " downloadFilePath: " << downloadFilePath;

    _ackTimer.stop();
    // The object is idle before the signal is emitted, so a slot that runs directly may already
    // call download() again. It also means that callers have to return without using the download
    // state any further.
    _steps.clear();
    _currentStep = -1;
    // The file is open only after the vehicle accepted the open request and the local file was
    // created. A failure before that point deletes nothing, so an older file of the same name
    // survives it.
    if (_downloadState.file.isOpen()) {
        _downloadState.file.close();
        if (!errorMsg.isEmpty()) {
            _downloadState.file.remove();
        }
    }
    emit downloadComplete(downloadFilePath, errorMsg);
}

void FTPManager::_ackOrNakTimeout()
{
    // Guards against a timeout that finds the object idle, and against rows without a timeout
    // function.
    if (_currentStep < 0 || _currentStep >= _steps.count() || !_steps[_currentStep].timeout) {
        return;
    }
    (this->*_steps[_currentStep].timeout)();
}

//-----------------------------------------------------------------------------
// Sending and receiving

void FTPManager::_sendRequestExpectAck(Request* request)
{
    // Started before the link is looked up, so that a missing link ends in the step's timeout
    // function instead of leaving the operation waiting forever.
    _ackTimer.start();

    SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
    MAVLinkProtocol* mavlink = _vehicle->toolbox() ? _vehicle->toolbox()->mavlinkProtocol() : nullptr;
    if (!link || !mavlink) {
        qCDebug(FTPManagerLog) << "_sendRequestExpectAck No primary link. Allowing timeout to fail sequence.";
        return;
    }

    request->hdr.seqNumber = static_cast<uint16_t>(_expectedSeqNumber + 1);
    _expectedSeqNumber = static_cast<uint16_t>(_expectedSeqNumber + 2);

    _vehicle->packAndSendOnLink(link.get(), [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_file_transfer_protocol_pack_chan(systemId, componentId, channel, message,
                                                     0,
                                                     static_cast<uint8_t>(_vehicle->id()),
                                                     _targetCompId,
                                                     reinterpret_cast<const uint8_t*>(request));
    });
}

// Filters incoming messages down to answers for the running operation and hands them to the
// current step. This check is only a coarse one on age; the step still compares opcode, and where
// it matters the exact number and session.
void FTPManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    if (message.msgid != MAVLINK_MSG_ID_FILE_TRANSFER_PROTOCOL || message.compid != _targetCompId) {
        return;
    }
    // While idle, late answers to a finished operation are dropped here, before _steps is looked
    // at.
    if (_currentStep == -1) {
        return;
    }

    mavlink_file_transfer_protocol_t data;
    mavlink_msg_file_transfer_protocol_decode(&message, &data);

    MAVLinkProtocol* mavlink = _vehicle->toolbox() ? _vehicle->toolbox()->mavlinkProtocol() : nullptr;
    // Several ground stations may talk to the same vehicle, so answers addressed to another system
    // id are ignored.
    if (!mavlink || data.target_system != mavlink->systemId()) {
        return;
    }

    Request request;
    static_assert(sizeof(request) == sizeof(data.payload), "FTP payload size");
    std::memcpy(&request, data.payload, sizeof(request));

    // The age is the distance modulo 65536. With 4 expected, number 3 gives 1 and is old, while 6
    // gives 65534 and passes as newer, which happens when burst packets 4 and 5 were lost. With 1
    // expected, 65535 gives 2 and is still recognised as old across the wrap.
    const uint16_t distance = static_cast<uint16_t>(_expectedSeqNumber - request.hdr.seqNumber);
    if (distance >= 1 && distance <= 32767) {
        qCDebug(FTPManagerLog) << "_mavlinkMessageReceived: Received old packet seqNum expected:actual"
                               << _expectedSeqNumber << request.hdr.seqNumber
                               << "hdr.opcode:hdr.req_opcode"
                               << VyrMAVLink::ftpOpCodeToString(request.hdr.opcode)
                               << VyrMAVLink::ftpOpCodeToString(request.hdr.req_opcode);
        return;
    }

    qCDebug(FTPManagerLog) << "_mavlinkMessageReceived: hdr.opcode:hdr.req_opcode:seqNumber"
                           << VyrMAVLink::ftpOpCodeToString(request.hdr.opcode)
                           << VyrMAVLink::ftpOpCodeToString(request.hdr.req_opcode)
                           << request.hdr.seqNumber;

    // The handler may finish the operation and clear _steps, so nothing here uses the list after
    // the call.
    if (_currentStep < _steps.count() && _steps[_currentStep].ackOrNak) {
        (this->*_steps[_currentStep].ackOrNak)(&request);
    }
}

// Stores one block at its own offset, which may lie past the current end of the file when earlier
// packets were lost. On failure it has already ended the operation, so the caller must return.
// Callers check size and range beforehand and must not pass a range twice: bytesWritten simply
// adds up the sizes, and the gap fill compares it with fileSize to decide whether the file is
// whole.
bool FTPManager::_writeData(const Request* ack)
{
    if (!_downloadState.file.seek(ack->hdr.offset)
        || _downloadState.file.write(reinterpret_cast<const char*>(ack->data), ack->hdr.size) != ack->hdr.size) {
        _downloadComplete(tr("Download failed: Error saving file"));
        return false;
    }
    _downloadState.bytesWritten += ack->hdr.size;
    return true;
}

// Limits data answers that carry no data. The count covers answers in a row, as any block with
// data sets it back to zero; if kMaxRetries were 3, the fourth empty answer would end the
// download. It is separate from retryCount, which a fresh request resets. On false the operation
// is already over.
bool FTPManager::_countEmptyAck(const Request* ack)
{
    if (ack->hdr.size != 0) {
        _downloadState.emptyAckCount = 0;
        return true;
    }
    if (++_downloadState.emptyAckCount > kMaxRetries) {
        qCWarning(FTPManagerLog) << "Data acks without data, giving up at offset" << ack->hdr.offset;
        _downloadComplete(tr("Download failed"));
        return false;
    }
    return true;
}

void FTPManager::_emitProgress()
{
    // An empty file has no ratio to report, and the test avoids dividing by zero.
    if (_downloadState.fileSize != 0) {
        emit commandProgress(static_cast<float>(_downloadState.bytesWritten) / static_cast<float>(_downloadState.fileSize));
    }
}

//-----------------------------------------------------------------------------
// OpenFileRO

void FTPManager::_openFileROBegin()
{
    Request request;
    std::memset(&request, 0, sizeof(request));
    request.hdr.session = 0;
    request.hdr.opcode  = kCmdOpenFileRO;
    request.hdr.offset  = 0;
    // The length is cut in UTF-8 bytes, not characters, because the data field and hdr.size count
    // bytes. This keeps the copy below inside request.data.
    const QByteArray path = _downloadState.fullPathOnVehicle.toUtf8().left(kDataLength);
    std::memcpy(request.data, path.constData(), static_cast<size_t>(path.size()));
    request.hdr.size = static_cast<uint8_t>(path.size());
    _sendRequestExpectAck(&request);
}

// Checks the announced size, remembers the session and creates the local file. The order matters:
// the file is truncated on opening, so that happens after the vehicle has accepted the request and
// the size is within the bound. The session id stored here is what the read and terminate requests
// send.
void FTPManager::_openFileROAckOrNak(const Request* ackOrNak)
{
    if (ackOrNak->hdr.req_opcode != kCmdOpenFileRO) {
        qCDebug(FTPManagerLog) << "_openFileROAckOrNak: Disregarding due to incorrect req_opcode"
                               << VyrMAVLink::ftpOpCodeToString(ackOrNak->hdr.req_opcode);
        return;
    }
    // One request has one answer here, so the number must match exactly, unlike in the burst.
    // Mismatches return with the timer still running.
    if (ackOrNak->hdr.seqNumber != _expectedSeqNumber) {
        qCDebug(FTPManagerLog) << "_openFileROAckOrNak: Disregarding due to incorrect sequence actual:expected"
                               << ackOrNak->hdr.seqNumber << _expectedSeqNumber;
        return;
    }

    _ackTimer.stop();

    if (ackOrNak->hdr.opcode == kRspAck) {
        if (ackOrNak->hdr.size != sizeof(uint32_t)) {
            qCDebug(FTPManagerLog) << "_openFileROAckOrNak: Ack ack->hdr.size != sizeof(uint32_t)"
                                   << ackOrNak->hdr.size << sizeof(uint32_t);
            _downloadComplete(tr("Download failed"));
            return;
        }
        uint32_t fileSize;
        std::memcpy(&fileSize, ackOrNak->data, sizeof(fileSize));
        if (fileSize > _downloadState.maxFileSize) {
            // Checked before the file exists: a vehicle that announces gigabytes gets no sparse
            // file and no gap fill over them.
            qCWarning(FTPManagerLog) << "_openFileROAckOrNak: announced size" << fileSize << "above the bound of"
                                     << _downloadState.maxFileSize << "for" << _downloadState.fullPathOnVehicle;
            _downloadComplete(tr("Download failed: the file is larger than %1 bytes").arg(_downloadState.maxFileSize));
            return;
        }
        _downloadState.sessionId      = ackOrNak->hdr.session;
        _downloadState.fileSize       = fileSize;
        _downloadState.expectedOffset = 0;

        _downloadState.file.setFileName(_downloadState.toDir.filePath(_downloadState.fileName));
        if (_downloadState.file.open(QFile::WriteOnly | QFile::Truncate)) {
            _advanceToNextStep();
        } else {
            qCDebug(FTPManagerLog) << "_openFileROAckOrNak: Ack _downloadState.file open failed"
                                   << _downloadState.file.errorString();
            _downloadComplete(tr("Download failed"));
        }
    } else if (ackOrNak->hdr.opcode == kRspNak) {
        qCDebug(FTPManagerLog) << "_handlOpenFileROAck: Nak -" << _nakErrorText(ackOrNak);
        _downloadComplete(tr("Download failed"));
    } else {
        qCDebug(FTPManagerLog) << "_openFileROAckOrNak: neither Ack nor Nak" << ackOrNak->hdr.opcode;
        _downloadComplete(tr("Download failed"));
    }
}

// The open request is not repeated; one missed answer ends the download. No local file exists yet
// from this attempt.
void FTPManager::_openFileROTimeout()
{
    qCDebug(FTPManagerLog) << "_openFileROTimeout";
    _downloadComplete(tr("Download failed"));
}

//-----------------------------------------------------------------------------
// Burst read

void FTPManager::_burstReadFileBegin()
{
    _burstReadFileWorker(true /* firstRequest */);
}

// Asks for a stream of packets from expectedOffset onwards. A first request starts a new retry
// budget, while a repeated one keeps the count so that the limit can be reached.
void FTPManager::_burstReadFileWorker(bool firstRequest)
{
    qCDebug(FTPManagerLog) << "_burstReadFileWorker: starting burst at offset:firstRequest:retryCount"
                           << _downloadState.expectedOffset << firstRequest << _downloadState.retryCount;

    Request request;
    std::memset(&request, 0, sizeof(request));
    request.hdr.session = _downloadState.sessionId;
    request.hdr.opcode  = kCmdBurstReadFile;
    request.hdr.offset  = _downloadState.expectedOffset;
    request.hdr.size    = kDataLength;

    // A repeat steps back by 2 and _sendRequestExpectAck() adds 2 again. With 6 expected, the
    // number goes to 4, the request gets 5 and 6 is expected as before.
    if (firstRequest) {
        _downloadState.retryCount = 0;
    } else {
        // The repeated request keeps the sequence number its answer is expected with.
        _expectedSeqNumber = static_cast<uint16_t>(_expectedSeqNumber - 2);
    }
    _sendRequestExpectAck(&request);
}

// One request brings many answers, so newer numbers are accepted and the lost ranges are noted for
// the gap fill instead of being asked for at once. Writing moves forward only, which keeps a range
// from being counted twice. The step ends with the EOF Nak, not with the last byte: after a
// complete burst another one is requested, even at the end of the file.
void FTPManager::_burstReadFileAckOrNak(const Request* ackOrNak)
{
    if (ackOrNak->hdr.req_opcode != kCmdBurstReadFile) {
        qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak: Disregarding due to incorrect req_opcode"
                               << VyrMAVLink::ftpOpCodeToString(ackOrNak->hdr.req_opcode);
        return;
    }
    if (ackOrNak->hdr.session != _downloadState.sessionId) {
        qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak: Disregarding due to incorrect session id actual:expected"
                               << ackOrNak->hdr.session << _downloadState.sessionId;
        return;
    }

    // An answer for this session pays back one timeout, so scattered losses in a long transfer do
    // not add up to the retry limit.
    if (_downloadState.retryCount > 0) {
        --_downloadState.retryCount;
    }

    if (ackOrNak->hdr.opcode == kRspAck) {
        // Sequence numbers wrap within a long burst: "older" is measured modulo 65536, as on receipt.
        const uint16_t behind = static_cast<uint16_t>(_expectedSeqNumber - ackOrNak->hdr.seqNumber);
        if (behind >= 1 && behind <= 32767) {
            qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak: Disregarding Ack due to incorrect sequence actual:expected"
                                   << ackOrNak->hdr.seqNumber << _expectedSeqNumber;
            return;
        }

        _ackTimer.stop();

        qCDebug(FTPManagerLog) << QStringLiteral("_burstReadFileAckOrNak: Ack offset(%1) size(%2) burstComplete(%3)")
                                  .arg(ackOrNak->hdr.offset).arg(ackOrNak->hdr.size).arg(ackOrNak->hdr.burstComplete);

        // This range was already written or noted as a gap, for instance when a repeated request
        // restarts the stream. It is skipped, but the vehicle is evidently sending, so the wait
        // starts anew.
        if (ackOrNak->hdr.offset < _downloadState.expectedOffset) {
            _ackTimer.start();
            qCDebug(FTPManagerLog) << "_handleBurstReadFileAck: received offset less than expected offset received:expected"
                                   << ackOrNak->hdr.offset << _downloadState.expectedOffset;
            return;
        }

        // Never write past the size the vehicle announced, nor read past the data field.
        const quint64 end = static_cast<quint64>(ackOrNak->hdr.offset) + ackOrNak->hdr.size;
        // The sum is 64 bits wide so that it cannot wrap: in 32 bits, offset 4294967290 plus 10
        // would give 4 and pass the test.
        if (ackOrNak->hdr.size > kDataLength || end > _downloadState.fileSize) {
            qCWarning(FTPManagerLog) << "_burstReadFileAckOrNak: data beyond the file size, offset:size:fileSize"
                                     << ackOrNak->hdr.offset << ackOrNak->hdr.size << _downloadState.fileSize;
            _downloadComplete(tr("Download failed"));
            return;
        }

        if (!_countEmptyAck(ackOrNak)) {
            return;
        }

        // With 400 expected and a block of 200 bytes arriving at 600, the gap is offset 400 with
        // 200 bytes, and the next expected offset becomes 800.
        if (ackOrNak->hdr.offset > _downloadState.expectedOffset) {
            const MissingData missing{ _downloadState.expectedOffset, ackOrNak->hdr.offset - _downloadState.expectedOffset };
            qCDebug(FTPManagerLog) << "_handleBurstReadFileAck: adding missing data offset:cBytesMissing"
                                   << missing.offset << missing.cBytesMissing;
            _downloadState.missingData.append(missing);
        }

        if (!_writeData(ackOrNak)) {
            return;
        }
        _downloadState.expectedOffset = ackOrNak->hdr.offset + ackOrNak->hdr.size;

        // After a complete burst, the next request continues from the number just received: 9
        // leads to request 10 and answer 11. Within a burst the vehicle sends on unasked, so after
        // 9 the next packet is expected as 10 and the timer is started here, as no request does
        // it.
        if (ackOrNak->hdr.burstComplete) {
            _expectedSeqNumber = ackOrNak->hdr.seqNumber;
            _burstReadFileWorker(true /* firstRequest */);
        } else {
            _expectedSeqNumber = static_cast<uint16_t>(ackOrNak->hdr.seqNumber + 1);
            _ackTimer.start();
        }
        _emitProgress();
    } else if (ackOrNak->hdr.opcode == kRspNak) {
        _ackTimer.stop();
        // EOF is the normal end of this step. The size test makes sure that the error byte is part
        // of the answer.
        if (ackOrNak->hdr.size >= 1 && ackOrNak->data[0] == kErrEOF) {
            qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak EOF";
            _expectedSeqNumber = ackOrNak->hdr.seqNumber;
            // Packets lost at the very end are not followed by a later block that would reveal
            // them. With 1000 bytes announced and 800 reached, the last 200 are noted here.
            if (_downloadState.expectedOffset < _downloadState.fileSize) {
                const MissingData missing{ _downloadState.expectedOffset, _downloadState.fileSize - _downloadState.expectedOffset };
                _downloadState.missingData.append(missing);
            }
            _advanceToNextStep();
        } else {
            qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak: Nak -" << _nakErrorText(ackOrNak);
            _downloadComplete(tr("Download failed"));
        }
    } else {
        _ackTimer.stop();
        qCDebug(FTPManagerLog) << "_burstReadFileAckOrNak: neither Ack nor Nak" << ackOrNak->hdr.opcode;
        _downloadComplete(tr("Download failed"));
    }
}

// Repeats from expectedOffset, so data already received is not requested again.
void FTPManager::_burstReadFileTimeout()
{
    if (++_downloadState.retryCount > kMaxRetries) {
        qCDebug(FTPManagerLog) << "_burstReadFileTimeout retries exceeded";
        _downloadComplete(tr("Download failed"));
    } else {
        qCDebug(FTPManagerLog) << QStringLiteral("_burstReadFileTimeout: retrying - retryCount(%1) offset(%2)")
                                  .arg(_downloadState.retryCount).arg(_downloadState.expectedOffset);
        _burstReadFileWorker(false /* firstRequest */);
    }
}

//-----------------------------------------------------------------------------
// Gap fill

void FTPManager::_fillMissingBlocksBegin()
{
    _fillMissingBlocksWorker(true /* firstRequest */);
}

// Requests the head of the first gap, or ends the step when the list is empty. It is called again
// after each stored block until no gap is left. An empty file passes straight through, with 0
// bytes written of 0.
void FTPManager::_fillMissingBlocksWorker(bool firstRequest)
{
    if (_downloadState.missingData.isEmpty()) {
        if (_downloadState.bytesWritten == _downloadState.fileSize) {
            _advanceToNextStep();
        } else {
            qCDebug(FTPManagerLog) << "_fillMissingBlocksWorker: no missing blocks but file still incomplete - bytesWritten:fileSize"
                                   << _downloadState.bytesWritten << _downloadState.fileSize;
            _downloadComplete(tr("Download failed"));
        }
        return;
    }

    const MissingData& missing = _downloadState.missingData.first();
    // A gap can be longer than one data field and then takes several requests. The bound also lets
    // the length fit the 8-bit size field.
    const uint32_t cBytesToRead = qMin<uint32_t>(missing.cBytesMissing, kDataLength);
    qCDebug(FTPManagerLog) << "_fillMissingBlocksBegin: offset:cBytesToRead" << missing.offset << cBytesToRead;

    Request request;
    std::memset(&request, 0, sizeof(request));
    request.hdr.session = _downloadState.sessionId;
    request.hdr.opcode  = kCmdReadFile;
    request.hdr.offset  = missing.offset;
    request.hdr.size    = static_cast<uint8_t>(cBytesToRead);
    // Kept so that the answer handler can refuse more data than was asked for. expectedOffset
    // changes its role in this step: it is the offset the answer must carry, not the end of the
    // received data.
    _fillRequestSize    = static_cast<uint8_t>(cBytesToRead);
    _downloadState.expectedOffset = missing.offset;

    if (firstRequest) {
        _downloadState.retryCount = 0;
    } else {
        _expectedSeqNumber = static_cast<uint16_t>(_expectedSeqNumber - 2);
    }
    _sendRequestExpectAck(&request);
}

// Handles one block of a gap. Each request has a single answer, so opcode, number and session must
// all match; anything else is ignored while the timer keeps running.
void FTPManager::_fillMissingBlocksAckOrNak(const Request* ackOrNak)
{
    if (ackOrNak->hdr.req_opcode != kCmdReadFile) {
        qCDebug(FTPManagerLog) << "_fillMissingBlocksAckOrNak: Disregarding due to incorrect req_opcode"
                               << VyrMAVLink::ftpOpCodeToString(ackOrNak->hdr.req_opcode);
        return;
    }
    if (ackOrNak->hdr.seqNumber != _expectedSeqNumber) {
        qCDebug(FTPManagerLog) << "_fillMissingBlocksAckOrNak: Disregarding due to incorrect sequence actual:expected"
                               << ackOrNak->hdr.seqNumber << _expectedSeqNumber;
        return;
    }
    if (ackOrNak->hdr.session != _downloadState.sessionId) {
        qCDebug(FTPManagerLog) << "_fillMissingBlocksAckOrNak: Disregarding due to incorrect session id actual:expected"
                               << ackOrNak->hdr.session << _downloadState.sessionId;
        return;
    }

    _ackTimer.stop();

    if (ackOrNak->hdr.opcode == kRspAck) {
        qCDebug(FTPManagerLog) << "_fillMissingBlocksAckOrNak: Ack offset:size" << ackOrNak->hdr.offset << ackOrNak->hdr.size;

        if (ackOrNak->hdr.offset == _downloadState.expectedOffset) {
            // The answer may be shorter than asked, never longer: more would run past the gap
            // (and possibly past the announced file size).
            if (ackOrNak->hdr.size > _fillRequestSize) {
                qCWarning(FTPManagerLog) << "_fillMissingBlocksAckOrNak: more data than requested, size:requested"
                                         << ackOrNak->hdr.size << _fillRequestSize;
                _downloadComplete(tr("Download failed"));
                return;
            }
            // An empty answer moves nothing: it counts against the retries instead of starting
            // the same request afresh without end.
            if (!_countEmptyAck(ackOrNak)) {
                return;
            }
            if (!_writeData(ackOrNak)) {
                return;
            }
            MissingData& missing = _downloadState.missingData.first();
            // A short answer shrinks the gap from the front: 120 bytes for offset 400 with 200
            // missing leave offset 520 with 80 missing, which the next request asks for.
            if (ackOrNak->hdr.size >= missing.cBytesMissing) {
                _downloadState.missingData.removeFirst();
            } else {
                missing.offset        += ackOrNak->hdr.size;
                missing.cBytesMissing -= ackOrNak->hdr.size;
            }
            _fillMissingBlocksWorker(true /* firstRequest */);
            _emitProgress();
        } else {
            // A block from another offset is not stored. The same request is repeated, and this
            // counts against the same limit as timeouts.
            if (++_downloadState.retryCount > kMaxRetries) {
                qCDebug(FTPManagerLog) << "_fillMissingBlocksAckOrNak: offset mismatch, retries exceeded";
                _downloadComplete(tr("Download failed"));
            } else {
                qCDebug(FTPManagerLog) << QStringLiteral("_fillMissingBlocksAckOrNak: Ack offset mismatch retry, retryCount(%1) offset(%2)")
                                          .arg(_downloadState.retryCount).arg(_downloadState.expectedOffset);
                _fillMissingBlocksWorker(false /* firstRequest */);
            }
        }
    } else if (ackOrNak->hdr.opcode == kRspNak) {
        // EOF while bytes are still missing means that the gap cannot be filled, so it fails like
        // other Naks.
        if (ackOrNak->hdr.size >= 1 && ackOrNak->data[0] == kErrEOF && _downloadState.bytesWritten == _downloadState.fileSize) {
            qCDebug(FTPManagerLog) << "_fillMissingBlocksAckOrNak EOF";
            _advanceToNextStep();
        } else {
            qCDebug(FTPManagerLog) << "_fillMissingBlocksAckOrNak: Nak -" << _nakErrorText(ackOrNak);
            _downloadComplete(tr("Download failed"));
        }
    } else {
        qCDebug(FTPManagerLog) << "_fillMissingBlocksAckOrNak: neither Ack nor Nak" << ackOrNak->hdr.opcode;
        _downloadComplete(tr("Download failed"));
    }
}

// The first gap is still unchanged in the list, so the repeat asks for the same range.
void FTPManager::_fillMissingBlocksTimeout()
{
    if (++_downloadState.retryCount > kMaxRetries) {
        qCDebug(FTPManagerLog) << "_fillMissingBlocksTimeout retries exceeded";
        _downloadComplete(tr("Download failed"));
    } else {
        qCDebug(FTPManagerLog) << QStringLiteral("_fillMissingBlocksTimeout: retrying - retryCount(%1) offset(%2)")
                                  .arg(_downloadState.retryCount).arg(_downloadState.expectedOffset);
        _fillMissingBlocksWorker(false /* firstRequest */);
    }
}

//-----------------------------------------------------------------------------
// Reset sessions and the end

void FTPManager::_resetSessionsBegin()
{
    Request request;
    std::memset(&request, 0, sizeof(request));
    request.hdr.opcode  = kCmdResetSessions;
    request.hdr.session = 0;
    request.hdr.size    = 0;
    _sendRequestExpectAck(&request);
}

void FTPManager::_resetSessionsAckOrNak(const Request* ackOrNak)
{
    if (ackOrNak->hdr.req_opcode != kCmdResetSessions) {
        qCDebug(FTPManagerLog) << "_resetSessionsAckOrNak: Disregarding due to incorrect req_opcode"
                               << VyrMAVLink::ftpOpCodeToString(ackOrNak->hdr.req_opcode);
        return;
    }
    if (ackOrNak->hdr.seqNumber != _expectedSeqNumber) {
        qCDebug(FTPManagerLog) << "_resetSessionsAckOrNak: Disregarding due to incorrect sequence actual:expected"
                               << ackOrNak->hdr.seqNumber << _expectedSeqNumber;
        return;
    }

    _ackTimer.stop();

    if (ackOrNak->hdr.opcode == kRspAck) {
        qCDebug(FTPManagerLog) << "_resetSessionsAckOrNak: Ack";
        _advanceToNextStep();
    } else {
        qCDebug(FTPManagerLog) << "_resetSessionsAckOrNak: Nak -" << _nakErrorText(ackOrNak);
        _downloadComplete(QString());
    }
}

void FTPManager::_resetSessionsTimeout()
{
    qCDebug(FTPManagerLog) << "_resetSessionsTimeout";
    _downloadComplete(QString());
}

// Last row of the download list; clearing the list inside its own begin function is what ends the
// sequence.
void FTPManager::_downloadCompleteNoError()
{
    _downloadComplete(QString());
}

//-----------------------------------------------------------------------------
// Abort

void FTPManager::_terminateSessionBegin()
{
    Request request;
    std::memset(&request, 0, sizeof(request));
    request.hdr.opcode  = kCmdTerminateSession;
    request.hdr.session = _downloadState.sessionId;
    _sendRequestExpectAck(&request);
}

// Ack and Nak are treated alike, since the download is given up either way.
void FTPManager::_terminateSessionAckOrNak(const Request* ackOrNak)
{
    if (ackOrNak->hdr.req_opcode != kCmdTerminateSession) {
        qCDebug(FTPManagerLog) << "_terminateSessionAckOrNak: Disregarding due to incorrect req_opcode"
                               << VyrMAVLink::ftpOpCodeToString(ackOrNak->hdr.req_opcode);
        return;
    }
    if (ackOrNak->hdr.seqNumber != _expectedSeqNumber) {
        qCDebug(FTPManagerLog) << "_terminateSessionAckOrNak: Disregarding due to incorrect sequence actual:expected"
                               << ackOrNak->hdr.seqNumber << _expectedSeqNumber;
        return;
    }

    _ackTimer.stop();
    _advanceToNextStep();
}

// When the retries run out, the operation ends with the general failure text instead of the abort
// text; the partial file is deleted in both cases.
void FTPManager::_terminateSessionTimeout()
{
    if (++_downloadState.retryCount > kMaxRetries) {
        qCDebug(FTPManagerLog) << "_terminateSessionTimeout retries exceeded";
        _downloadComplete(tr("Download failed"));
    } else {
        qCDebug(FTPManagerLog) << QStringLiteral("_terminateSessionTimeout: retrying - retryCount(%1)").arg(_downloadState.retryCount);
        _terminateSessionBegin();
    }
}

// The text is not empty, so _downloadComplete() treats the abort as a failure and deletes the
// partial file.
void FTPManager::_abortComplete()
{
    _downloadComplete(QStringLiteral("Aborted"));
}
