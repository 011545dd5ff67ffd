#include "LogDownloadController.h"

#include "AppSettings.h"
#include "Fact.h"
#include "MAVLinkLib.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "ProtocolTimer.h"
#include "SettingsManager.h"
#include "UASInterface.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VyrLoggingCategory.h"
#include "VyrMapEngine.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"
#include "UAS.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlEngine>
#include <QStorageInfo>

#include <cerrno>
#include <cmath>

VYR_LOGGING_CATEGORY(LogDownloadLog, "LogDownloadLog")

namespace {

constexpr int kFirstListRequestEnd = 49;
constexpr int kRateIntervalMs      = 16;   ///< the rate text is rebuilt when more time has passed

QString durationText(qint64 seconds)
{
    if (seconds < 60) {
        return LogDownloadController::tr("%1 s").arg(seconds);
    }
    if (seconds < 3600) {
        return LogDownloadController::tr("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    }
    return LogDownloadController::tr("%1 h %2 min").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

} // namespace

// ---- VyrLogEntry --------------------------------------------------------------------------

VyrLogEntry::VyrLogEntry(uint logId, const QDateTime& dateTime, uint logSize, bool received, uint vehicleIdOffset)
    : _logID(logId)
    , _vehicleIdOffset(vehicleIdOffset)
    , _logSize(logSize)
    , _logTimeUTC(dateTime)
    , _received(received)
    , _status(tr("Pending"))
{
}

QString VyrLogEntry::sizeStr() const
{
    return VyrMapEngine::formatByteSize(_logSize);
}

void VyrLogEntry::setId(uint id)
{
    _logID = id;
    emit idChanged();
}

void VyrLogEntry::setTime(const QDateTime& time)
{
    _logTimeUTC = time;
    emit timeChanged();
}

void VyrLogEntry::setSize(uint size)
{
    _logSize = size;
    emit sizeChanged();
}

void VyrLogEntry::setReceived(bool received)
{
    _received = received;
    emit receivedChanged();
}

void VyrLogEntry::setSelected(bool selected)
{
    _selected = selected;
    emit selectedChanged();
}

void VyrLogEntry::setStatus(const QString& status)
{
    _status = status;
    emit statusChanged();
}

// ---- VyrLogModel --------------------------------------------------------------------------

VyrLogModel::VyrLogModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

VyrLogEntry* VyrLogModel::get(int index) const
{
    if (index < 0 || index >= _entries.count()) {
        return nullptr;
    }
    return _entries[index];
}

void VyrLogModel::append(VyrLogEntry* entry)
{
    beginInsertRows(QModelIndex(), _entries.count(), _entries.count());
    QQmlEngine::setObjectOwnership(entry, QQmlEngine::CppOwnership);
    _entries.append(entry);
    endInsertRows();
    emit countChanged();
}

void VyrLogModel::append(const QList<VyrLogEntry*>& entries)
{
    if (entries.isEmpty()) {
        return;
    }
    beginInsertRows(QModelIndex(), _entries.count(), _entries.count() + entries.count() - 1);
    for (VyrLogEntry* entry : entries) {
        QQmlEngine::setObjectOwnership(entry, QQmlEngine::CppOwnership);
        _entries.append(entry);
    }
    endInsertRows();
    emit countChanged();
}

void VyrLogModel::clear()
{
    if (_entries.isEmpty()) {
        return;
    }
    beginRemoveRows(QModelIndex(), 0, _entries.count() - 1);
    while (!_entries.isEmpty()) {
        _entries.takeLast()->deleteLater();
    }
    endRemoveRows();
    emit countChanged();
}

int VyrLogModel::rowCount(const QModelIndex& /*parent*/) const
{
    return _entries.count();
}

QVariant VyrLogModel::data(const QModelIndex& index, int role) const
{
    if (role != ObjectRole || index.row() < 0 || index.row() >= _entries.count()) {
        return QVariant();
    }
    return QVariant::fromValue(_entries[index.row()]);
}

QHash<int, QByteArray> VyrLogModel::roleNames() const
{
    return { { ObjectRole, "logEntry" } };
}

// ---- LogDownloadJob -----------------------------------------------------------------------

LogDownloadJob::LogDownloadJob(VyrLogEntry* logEntry)
    : entry(logEntry)
    , id(static_cast<uint16_t>(logEntry->id()))
    , size(logEntry->size())
    , listedSize(logEntry->size())
{
}

LogDownloadJob::~LogDownloadJob()
{
    file.close();
}

uint32_t LogDownloadJob::binsInChunk() const
{
    // Unsigned on purpose: past the end this wraps to a large value and gives a full chunk.
    const uint32_t left = size - current_chunk * kChunkSize;
    const uint32_t bins = left / kBinSize + ((left % kBinSize) ? 1 : 0);
    return qMin(kChunkBins, bins);
}

uint32_t LogDownloadJob::chunkCount() const
{
    return size / kChunkSize + ((size % kChunkSize) ? 1 : 0);
}

uint32_t LogDownloadJob::contiguousBytes() const
{
    int first = 0;
    while (first < chunk_table.size() && chunk_table.testBit(first)) {
        ++first;
    }
    const uint64_t bytes = static_cast<uint64_t>(current_chunk) * kChunkSize + static_cast<uint64_t>(first) * kBinSize;
    return static_cast<uint32_t>(qMin<uint64_t>(bytes, size));
}

uint64_t LogDownloadJob::writtenEnd() const
{
    // Every chunk before the current one is complete.
    int last = chunk_table.size() - 1;
    while (last >= 0 && !chunk_table.testBit(last)) {
        --last;
    }
    return static_cast<uint64_t>(current_chunk) * kChunkSize + static_cast<uint64_t>(last + 1) * kBinSize;
}

uint64_t LogDownloadJob::growthLimit() const
{
    return qMin<uint64_t>(kMaxGrownSize, static_cast<uint64_t>(listedSize) + qMax<uint64_t>(listedSize, kMinGrowthBytes));
}

void LogDownloadJob::nextChunk()
{
    ++current_chunk;
    if (growing) {
        // The end is not known: the whole chunk is asked for.
        size = static_cast<uint32_t>(qMin<uint64_t>((static_cast<uint64_t>(current_chunk) + 1) * kChunkSize, kMaxGrownSize));
    }
    chunk_table = QBitArray(static_cast<int>(binsInChunk()), false);
}

void LogDownloadJob::growPastListedSize()
{
    growing = true;
    size    = static_cast<uint32_t>(qMin<uint64_t>((static_cast<uint64_t>(current_chunk) + 1) * kChunkSize, kMaxGrownSize));
    chunk_table.resize(static_cast<int>(binsInChunk()));
}

void LogDownloadJob::endAt(uint32_t end)
{
    growing = false;
    size    = end;
    chunk_table.resize(static_cast<int>(binsInChunk()));
}

// ---- LogDownloadController ----------------------------------------------------------------

LogDownloadController::LogDownloadController()
    : LogDownloadController(vyrQmlToolbox() ? vyrQmlToolbox()->multiVehicleManager() : nullptr,
                            vyrQmlToolbox() && vyrQmlToolbox()->settingsManager()
                                ? vyrQmlToolbox()->settingsManager()->appSettings() : nullptr)
{
}

LogDownloadController::LogDownloadController(MultiVehicleManager* multiVehicleManager, AppSettings* appSettings)
    : _multiVehicleManager(multiVehicleManager)
    , _appSettings(appSettings)
    , _timer(new ProtocolTimer(this))
{
    setFreeSpaceQuery(nullptr);
    _timer->setSingleShot(false);
    connect(_timer, &ProtocolTimer::timeout, this, &LogDownloadController::_processDownload);
    if (_multiVehicleManager) {
        connect(_multiVehicleManager, &MultiVehicleManager::activeVehicleChanged, this,
                &LogDownloadController::_setActiveVehicle);
        _setActiveVehicle(_multiVehicleManager->activeVehicle());
    }
}

LogDownloadController::~LogDownloadController()
{
    // A listing or download ends as cancel() ends it: what arrived stays in its file and the
    // vehicle's communication-lost check is on again.
    cancel();
    _clearEntries();
}

void LogDownloadController::setFreeSpaceQuery(FreeSpaceQuery query)
{
    if (!query) {
        query = [](const QString& folder) -> qint64 {
            const QStorageInfo storage(folder);
            return storage.isValid() ? storage.bytesAvailable() : -1;
        };
    }
    _freeSpace = std::move(query);
}

void LogDownloadController::WaitEstimate::add(double sample)
{
    if (!measured()) {
        mean      = sample;
        deviation = sample / 2.0;
    } else {
        deviation = 0.75 * deviation + 0.25 * qAbs(mean - sample);
        mean      = 0.875 * mean + 0.125 * sample;
    }
}

int LogDownloadController::dataTimeoutMs() const
{
    // A few waits of about the measured time (its mean plus four deviations, as TCP waits),
    // then the full wait, so that a lost reply costs little and a silent vehicle is not flooded.
    const bool          reply    = _awaitingFirstData || !_gapWait.measured();
    const WaitEstimate& estimate = reply ? _replyWait : _gapWait;
    if (!estimate.measured() || _retryCount >= kFastRetries) {
        return kDataTimeoutMs;
    }
    const double floor = reply ? kMinDataTimeoutMs : kMinGapTimeoutMs;
    return static_cast<int>(qBound(floor, estimate.wait(), static_cast<double>(kDataTimeoutMs)));
}

void LogDownloadController::_restartDataTimer()
{
    _timer->start(dataTimeoutMs());
}

void LogDownloadController::_setActiveVehicle(Vehicle* vehicle)
{
    if (vehicle == _vehicle && _uas && vehicle && _uas == vehicle->uas()) {
        return;
    }
    // What runs on the old vehicle ends (its check switched back on while it is still there).
    if (_requestingLogEntries || _downloadingLogs || _downloadData) {
        cancel();
    }
    // The list is the old vehicle's, also when that vehicle is already gone.
    _clearEntries();
    if (_uas) {
        disconnect(_uas, &UASInterface::logEntry, this, &LogDownloadController::_logEntry);
        disconnect(_uas, &UASInterface::logData, this, &LogDownloadController::_logData);
        _uas = nullptr;
    }
    if (_vehicle) {
        disconnect(_vehicle, &QObject::destroyed, this, nullptr);
    }
    _vehicle = vehicle;
    // Another vehicle, another link: the waits are measured anew.
    _replyWait = WaitEstimate();
    _gapWait   = WaitEstimate();
    if (_vehicle) {
        // A vehicle deleted before the change is announced ends the work all the same.
        connect(_vehicle, &QObject::destroyed, this, [this]() { _setActiveVehicle(nullptr); });
    }
    if (_vehicle && _vehicle->uas()) {
        _uas = _vehicle->uas();
        connect(_uas, &UASInterface::logEntry, this, &LogDownloadController::_logEntry, Qt::DirectConnection);
        connect(_uas, &UASInterface::logData, this, &LogDownloadController::_logData, Qt::DirectConnection);
    }
}

bool LogDownloadController::_entriesComplete() const
{
    // Counted as entries arrive: a list of tens of thousands is not walked at every LOG_ENTRY.
    return _receivedEntries >= _logEntriesModel.count();
}

void LogDownloadController::_logEntry(UASInterface* uas, uint32_t time_utc, uint32_t size, uint16_t id,
                                      uint16_t num_logs, uint16_t /*last_log_num*/)
{
    if (!_uas || uas != _uas || !_requestingLogEntries) {
        return;
    }
    if (num_logs > 0) {
        if (_logEntriesModel.count() == 0) {
            _entryIdOffset = (_vehicle && _vehicle->firmwareType() == MAV_AUTOPILOT_ARDUPILOTMEGA) ? 1 : 0;
            QList<VyrLogEntry*> entries;
            entries.reserve(num_logs);
            for (int i = 0; i < num_logs; ++i) {
                entries.append(new VyrLogEntry(static_cast<uint>(i), QDateTime(), 0, false, static_cast<uint>(_entryIdOffset)));
            }
            _logEntriesModel.append(entries);
        }
        const bool apmListing = _vehicle && _vehicle->firmwareType() == MAV_AUTOPILOT_ARDUPILOTMEGA && size == 0;
        if (!apmListing) {
            const int row = static_cast<uint16_t>(id - _entryIdOffset);
            if (row < _logEntriesModel.count()) {
                VyrLogEntry* entry = _logEntriesModel[row];
                if (!entry->received()) {
                    ++_receivedEntries;
                }
                entry->setSize(size);
                entry->setTime(QDateTime::fromSecsSinceEpoch(time_utc));
                entry->setReceived(true);
                entry->setStatus(tr("Available"));
            } else {
                qWarning() << "Received log entry for out-of-bound index:" << row;
            }
        }
    } else {
        _timer->stop();
        _setRequestingList(false);
    }
    _retryCount = 0;
    if (_entriesComplete()) {
        _timer->stop();
        _setRequestingList(false);
    } else {
        _timer->start(kDataTimeoutMs);
    }
}

void LogDownloadController::_processDownload()
{
    if (_requestingLogEntries) {
        _findMissingEntries();
    } else if (_downloadingLogs && _downloadData) {
        _requestEnded(true);
    }
}

void LogDownloadController::_findMissingEntries()
{
    int start = -1;
    int end   = -1;
    for (int i = 0; i < _logEntriesModel.count(); ++i) {
        if (!_logEntriesModel[i]->received()) {
            if (start < 0) {
                start = i;
            }
            end = i;
        } else if (start >= 0) {
            break;
        }
    }
    if (start < 0) {
        _timer->stop();
        _setRequestingList(false);
        return;
    }
    if (_retryCount < kListRetries) {
        ++_retryCount;
        _requestLogList(static_cast<unsigned>(start + _entryIdOffset), static_cast<unsigned>(end + _entryIdOffset));
        return;
    }
    ++_retryCount;
    for (int i = 0; i < _logEntriesModel.count(); ++i) {
        if (!_logEntriesModel[i]->received()) {
            _logEntriesModel[i]->setStatus(tr("Error: the vehicle did not list this log"));
        }
    }
    _timer->stop();
    _setRequestingList(false);
    qWarning() << "Too many errors retreiving log list. Giving up.";
}

void LogDownloadController::_logData(UASInterface* uas, uint32_t ofs, uint16_t id, uint8_t count, const uint8_t* data)
{
    if (!_uas || uas != _uas || !_downloadData || !_downloadData->entry) {
        return;
    }
    LogDownloadJob& job = *_downloadData;

    if (static_cast<uint16_t>(id - _entryIdOffset) != job.id) {
        qWarning() << "Received log data for wrong log";
        return;
    }
    if (ofs % LogDownloadJob::kBinSize != 0) {
        qWarning() << "Ignored misaligned incoming packet @" << ofs;
        return;
    }
    if (ofs >= job.size) {
        if (job.growing) {
            // A reply to an earlier request, of a chunk still to come.
            qCDebug(LogDownloadLog) << "Ignored log data past the chunk being read @" << ofs;
            return;
        }
        // Nothing of it lies within the log as far as it is known.
        qWarning() << "Received log offset greater than expected" << ofs << "for a log of" << job.size << "bytes";
        job.lastProblem = tr("data at offset %1, past the log's %2 bytes").arg(ofs).arg(job.size);
        return;
    }
    // The data field holds 90 bytes; a count above that is never read nor written.
    if (count > LogDownloadJob::kBinSize) {
        qWarning() << "Refused log data: count" << count << "at offset" << ofs << "for a log of" << job.size << "bytes";
        job.lastProblem = tr("a data block claiming %1 bytes at offset %2 (90 at most)").arg(count).arg(ofs);
        return;
    }
    const uint32_t chunk = ofs / LogDownloadJob::kChunkSize;
    if (chunk != job.current_chunk) {
        // Replies to a request of the chunk before still on their way once it is complete: the
        // usual case, so not a warning; counted and told once per log.
        if (job.outOfOrderPackets++ == 0) {
            qCDebug(LogDownloadLog) << "Ignored packet for out of order chunk actual:expected" << chunk << job.current_chunk;
        }
        return;
    }
    const uint32_t bin = (ofs - chunk * LogDownloadJob::kChunkSize) / LogDownloadJob::kBinSize;
    if (bin >= static_cast<uint32_t>(job.chunk_table.size())) {
        qWarning() << "Out of range bin received" << bin;
        return;
    }
    if (count == 0 && job.growing
        && (ofs < job.listedSize || static_cast<uint64_t>(ofs) < job.writtenEnd())) {
        // No log ends below its listed size nor below what is already in the file.
        qWarning() << "Ignored log data without data at offset" << ofs << "below what the log holds";
        job.lastProblem = tr("a data block without data at offset %1").arg(ofs);
        return;
    }
    if (count == 0 && job.growing) {
        // The end of a log that grew after it was listed.
        qCDebug(LogDownloadLog) << "Log" << job.id << "ends at" << ofs << "bytes, listed with" << job.listedSize;
        job.endAt(ofs);
        job.request_fresh = true;
        // The request ended here.
        _dataComplete(bin, false, true);
        return;
    }
    if (count == 0) {
        // The vehicle has nothing where its list says the log goes on: asking again will not help.
        qWarning() << "Error while writing log file chunk: no data at offset" << ofs;
        _failDownload(tr("the vehicle has no data at offset %1 of the listed %2 bytes").arg(ofs).arg(job.size));
        return;
    }
    // A bin holds 90 bytes unless it ends the log. A log still being written is listed with its
    // size at the time, and the vehicle serves what it has since: when its last bin brings more
    // than the list said, the log is read on to the end the vehicle gives (a short bin, or no
    // data at an offset).
    uint32_t wanted = qMin<uint32_t>(LogDownloadJob::kBinSize, job.size - ofs);
    QString  growthRefused;
    if (!job.growing && count > wanted) {
        const uint64_t grownSize = qMin<uint64_t>((static_cast<uint64_t>(job.current_chunk) + 1) * LogDownloadJob::kChunkSize,
                                                  LogDownloadJob::kMaxGrownSize);
        growthRefused = _growthRefusal(grownSize);
        if (growthRefused.isEmpty()) {
            qCDebug(LogDownloadLog) << "Log data past the listed size:" << count << "bytes at offset" << ofs
                                    << "of a log listed with" << job.listedSize << "bytes: reading on";
            job.growPastListedSize();
            wanted = qMin<uint32_t>(LogDownloadJob::kBinSize, job.size - ofs);
        }
        // Otherwise the listed part of the bin is still written before the download ends.
    }
    bool ended = false;
    if (job.growing && count < wanted) {
        // The end of a log that grew, but never below its listed size nor below what is already
        // in the file: such a short copy is a stray one, and the bin is asked for again.
        const uint64_t end = static_cast<uint64_t>(ofs) + count;
        if (end < job.listedSize || end < job.writtenEnd()) {
            qWarning() << "Ignored short log data: count" << count << "at offset" << ofs << "below what the log holds";
            job.lastProblem = tr("a short data block of %1 bytes at offset %2").arg(count).arg(ofs);
            return;
        }
        job.endAt(ofs + count);
        wanted = count;
        ended  = true;
    }
    if (count < wanted) {
        qWarning() << "Ignored short log data: count" << count << "at offset" << ofs;
        job.lastProblem = tr("a short data block of %1 bytes at offset %2").arg(count).arg(ofs);
        return;
    }
    // How long this one took, from the request or from the LOG_DATA before it.
    (_awaitingFirstData ? _replyWait : _gapWait).add(static_cast<double>(_sinceLast.elapsed()));
    _awaitingFirstData = false;
    _sinceLast.start();
    if (job.file.pos() != ofs && !job.file.seek(ofs)) {
        qWarning() << "Error while seeking log file offset";
        _failDownload(tr("cannot write %1: %2").arg(job.file.fileName(), job.file.errorString()));
        return;
    }
    errno = 0;
    if (job.file.write(reinterpret_cast<const char*>(data), wanted) != static_cast<qint64>(wanted)) {
        const int error = errno;
        qWarning() << "Error while writing log file chunk" << job.file.errorString();
        const qint64 freeBytes = _freeSpace(_downloadPath);
        if (error == ENOSPC || error == EDQUOT || (freeBytes >= 0 && freeBytes < static_cast<qint64>(wanted))) {
            _failDownload(tr("disk full: cannot write %1").arg(job.file.fileName()));
        } else {
            _failDownload(tr("cannot write %1: %2").arg(job.file.fileName(), job.file.errorString()));
        }
        return;
    }
    // A bin counts once it is in the file; only a new one shows the vehicle is getting on.
    const bool fresh = !job.chunk_table.testBit(static_cast<int>(bin));
    if (fresh) {
        job.chunk_table.setBit(static_cast<int>(bin));
        job.written += wanted;
        job.rate_bytes += wanted;
        job.request_fresh = true;
        _restartDataTimer();
    }
    _updateTransferRate();
    if (!growthRefused.isEmpty()) {
        _failDownload(growthRefused);
        return;
    }
    _dataComplete(bin, fresh, ended);
}

void LogDownloadController::_dataComplete(uint32_t bin, bool fresh, bool requestEnded)
{
    LogDownloadJob& job   = *_downloadData;
    VyrLogEntry*    entry = job.entry;
    if (_logFilled()) {
        // A log that grew is as long as the vehicle's, not as its list said.
        if (job.size != job.listedSize && job.file.size() != job.size && !job.file.resize(job.size)) {
            qWarning() << "Error while writing log file chunk" << job.file.errorString();
            _failDownload(tr("cannot write %1: %2").arg(job.file.fileName(), job.file.errorString()));
            return;
        }
        if (!job.file.flush()) {
            qWarning() << "Error while writing log file chunk" << job.file.errorString();
            _failDownload(tr("cannot write %1: %2").arg(job.file.fileName(), job.file.errorString()));
            return;
        }
        if (job.outOfOrderPackets > 1) {
            qCDebug(LogDownloadLog) << "Ignored" << job.outOfOrderPackets << "packets for out of order chunks of log" << job.id;
        }
        if (job.size != job.listedSize) {
            entry->setSize(job.size);
        }
        entry->setStatus(tr("Downloaded"));
        _startNextDownload();
    } else if (_chunkFilled()) {
        if (!_nextChunk()) {
            return;
        }
        _retryCount = 0;
        _requestChunk();
    } else if (requestEnded || bin + 1 == job.request_end
               || (fresh && bin + 1 < static_cast<uint32_t>(job.chunk_table.size())
                   && job.chunk_table.testBit(static_cast<int>(bin + 1)))) {
        // The last bin of the request came (or a gap closed up to bins already here, or the log
        // ended before the request did): what is still missing was lost.
        _requestEnded(false);
    }
}

QString LogDownloadController::_growthRefusal(uint64_t newSize) const
{
    const LogDownloadJob& job = *_downloadData;
    // A vehicle that serves data at every offset asked for would otherwise be read on to 4 GiB.
    if (newSize > job.growthLimit()) {
        qWarning() << "Log" << job.id << "grew past" << job.growthLimit() << "bytes, listed with" << job.listedSize;
        return tr("the log grew after it was listed with %1 bytes; it is read to %2 bytes at most")
            .arg(job.listedSize).arg(job.growthLimit());
    }
    // Checked as the log grows: the free space checked at the start covered the listed size only.
    const qint64 freeBytes = _freeSpace(_downloadPath);
    if (freeBytes >= 0) {
        const uint64_t toWrite = newSize > job.written ? newSize - job.written : 0;
        if (static_cast<uint64_t>(freeBytes) < toWrite + static_cast<uint64_t>(kTelemetryLogReserveBytes)) {
            qWarning() << "Log" << job.id << "grew past its listed size: not enough free space to read on," << freeBytes << "free";
            return tr("disk full: %1 free in %2, and %3 stay free for the telemetry log; the log grew past the %4 bytes "
                      "it was listed with")
                .arg(VyrMapEngine::formatByteSize(static_cast<quint64>(freeBytes)), QDir::toNativeSeparators(_downloadPath),
                     VyrMapEngine::formatByteSize(static_cast<quint64>(kTelemetryLogReserveBytes)))
                .arg(job.listedSize);
        }
    }
    return QString();
}

bool LogDownloadController::_nextChunk()
{
    LogDownloadJob& job = *_downloadData;
    if (job.growing) {
        const QString refusal = _growthRefusal((static_cast<uint64_t>(job.current_chunk) + 2) * LogDownloadJob::kChunkSize);
        if (!refusal.isEmpty()) {
            _failDownload(refusal);
            return false;
        }
    }
    job.nextChunk();
    return true;
}

void LogDownloadController::_requestChunk()
{
    _requestBins(0, static_cast<uint32_t>(_downloadData->chunk_table.size()));
}

void LogDownloadController::_requestBins(uint32_t first, uint32_t end, int retryCount)
{
    LogDownloadJob& job = *_downloadData;
    job.request_end     = end;
    job.request_fresh   = false;
    job.request_counted = false;
    if (!job.started.isValid()) {
        job.started.start();
    }
    _requestLogData(job.id, job.current_chunk * LogDownloadJob::kChunkSize + first * LogDownloadJob::kBinSize,
                    (end - first) * LogDownloadJob::kBinSize, retryCount);
    _restartDataTimer();
}

bool LogDownloadController::_chunkFilled() const
{
    return _downloadData && _downloadData->chunk_table.count(true) == _downloadData->chunk_table.size();
}

bool LogDownloadController::_logFilled() const
{
    // A log that grew and ended at a chunk's end is complete in the (empty) chunk after it.
    return _downloadData && !_downloadData->growing && _chunkFilled()
           && _downloadData->current_chunk + 1 >= _downloadData->chunkCount();
}

void LogDownloadController::_requestMissingBins()
{
    if (!_downloadData) {
        return;
    }
    if (_logFilled()) {
        _startNextDownload();
        return;
    }
    if (_chunkFilled() && !_nextChunk()) {
        return;
    }
    _updateTransferRate();

    const QBitArray& table = _downloadData->chunk_table;
    int              first = 0;
    while (first < table.size() && table.testBit(first)) {
        ++first;
    }
    int last = first;
    while (last < table.size() && !table.testBit(last)) {
        ++last;
    }
    // The gap is asked for with the received bin that ends it, when the chunk has one. That bin
    // comes back after the gap's own, so a gap bin lost again shows as soon as it arrives, with
    // no wait; only when both are lost does the time-out tell.
    const int end = last < table.size() ? last + 1 : last;
    _requestBins(static_cast<uint32_t>(first), static_cast<uint32_t>(end), _retryCount);
}

void LogDownloadController::_requestEnded(bool timedOut)
{
    if (!_downloadData) {
        return;
    }
    LogDownloadJob& job = *_downloadData;
    // Each request counts once: a request that brought a new bin starts the count afresh, one
    // that brought nothing new (a vehicle that never sends some bin, or only repeats what is
    // here) is a retry.
    if (!job.request_counted) {
        job.request_counted = true;
        _retryCount         = job.request_fresh ? 0 : _retryCount + 1;
    }
    if (_retryCount > kFastRetries + kDataRetries) {
        qWarning() << "Log download: no new data after" << _retryCount << "requests. Giving up.";
        const QString reason = job.growing
                                   ? tr("the log grew after it was listed with %1 bytes, and the vehicle sent nothing past %2 bytes")
                                         .arg(job.listedSize).arg(job.contiguousBytes())
                               : job.lastProblem.isEmpty()
                                   ? tr("%1 requests in a row brought no new data from the vehicle").arg(_retryCount)
                                   : tr("%1 requests in a row brought no new data from the vehicle (last problem: %2)")
                                         .arg(_retryCount).arg(job.lastProblem);
        _failDownload(reason);
        return;
    }
    if (timedOut || job.request_fresh || _retryCount <= kFastRetries) {
        _requestMissingBins();
    }
    // Otherwise the running wait asks again: the vehicle is paced, not flooded.
}

void LogDownloadController::_failDownload(const QString& reason)
{
    if (!_downloadData) {
        return;
    }
    qWarning() << "Log download failed:" << reason;
    QPointer<VyrLogEntry> entry = _downloadData->entry;
    _keepPartialJob();
    if (entry) {
        entry->setStatus(tr("Error: %1").arg(reason));
    }
    _startNextDownload();
}

void LogDownloadController::_keepPartialJob()
{
    if (!_downloadData) {
        return;
    }
    LogDownloadJob& job   = *_downloadData;
    const uint32_t  bytes = job.contiguousBytes();
    const QString   path  = job.file.fileName();
    job.file.close();
    if (bytes == 0) {
        if (!path.isEmpty() && QFile::exists(path)) {
            QFile::remove(path);
        }
    } else {
        // The file was made as long as the whole log: it keeps only what arrived without a gap,
        // so that its length tells how much of the log it holds.
        if (!QFile::resize(path, bytes)) {
            qWarning() << "Failed to shorten the partial log file:" << path;
        }
        if (!_keptPartialFiles.contains(path)) {
            _keptPartialFiles.append(path);
            emit keptPartialFilesChanged();
        }
        qCDebug(LogDownloadLog) << "Partial log kept:" << path << bytes << "bytes";
    }
    _downloadData.reset();
}

void LogDownloadController::deletePartialFiles()
{
    if (_keptPartialFiles.isEmpty()) {
        return;
    }
    // Not the file of a download in progress: it is not on the list until that download ends.
    for (const QString& path : qAsConst(_keptPartialFiles)) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            qWarning() << "Failed to delete the partial log file:" << path;
        }
    }
    _keptPartialFiles.clear();
    emit keptPartialFilesChanged();
}

void LogDownloadController::_updateTransferRate()
{
    if (!_downloadData || !_downloadData->entry || !_downloadData->elapsed.hasExpired(kRateIntervalMs)) {
        return;
    }
    LogDownloadJob& job     = *_downloadData;
    const double    seconds = job.elapsed.elapsed() / 1000.0;
    const double    rate    = job.rate_bytes / seconds;
    job.rate_avg            = job.rate_avg * 0.95 + rate * 0.05;
    job.rate_bytes          = 0;
    const uint32_t size     = job.size;
    const int      percent  = size > 0 ? static_cast<int>(static_cast<quint64>(job.written) * 100 / size) : 0;
    QString        text     = tr("%1 % of %2, %3/s").arg(percent)
                           .arg(VyrMapEngine::formatByteSize(size),
                                VyrMapEngine::formatByteSize(static_cast<quint64>(job.rate_avg)));
    // The time left from the whole download's pace: the smoothed rate starts at nothing.
    const qint64 runningMs = job.started.elapsed();
    if (job.written > 0 && runningMs > 0) {
        const double  overall = job.written / (runningMs / 1000.0);
        const qint64  left    = static_cast<qint64>(std::ceil((qMax<uint32_t>(size, job.written) - job.written) / overall));
        text += tr(", %1 left").arg(durationText(left));
    }
    job.entry->setStatus(text);
    job.elapsed.start();
}

void LogDownloadController::_clearEntries()
{
    _logEntriesModel.clear();
    _receivedEntries = 0;
}

void LogDownloadController::refresh()
{
    _clearEntries();
    _requestLogList(0, kFirstListRequestEnd);
}

void LogDownloadController::_requestLogList(unsigned int start, unsigned int end)
{
    if (!_vehicle || !_uas) {
        return;
    }
    qCDebug(LogDownloadLog) << "Request log entry list (" << start << "through" << end << ")";
    _setRequestingList(true);
    SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
    if (link) {
        const auto target    = static_cast<uint8_t>(_vehicle->id());
        const auto component = static_cast<uint8_t>(_vehicle->defaultComponentId());
        _vehicle->packAndSendOnLink(link.get(), [&](uint8_t systemId, uint8_t, uint8_t channel, mavlink_message_t* message) {
            mavlink_msg_log_request_list_pack_chan(systemId, MAV_COMP_ID_MISSIONPLANNER, channel, message, target, component,
                                                   static_cast<uint16_t>(start), static_cast<uint16_t>(end));
        });
    }
    _timer->start(kListTimeoutMs);
}

void LogDownloadController::_requestLogData(unsigned short id, unsigned int offset, unsigned int count, int retryCount)
{
    if (!_vehicle) {
        return;
    }
    id = static_cast<unsigned short>(id + _entryIdOffset);
    qCDebug(LogDownloadLog) << "Request log data (id:" << id << "offset:" << offset << "size:" << count
                            << "retryCount" << retryCount << ")";
    SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
    if (!link) {
        return;
    }
    _sinceLast.start();
    _awaitingFirstData = true;
    const auto target    = static_cast<uint8_t>(_vehicle->id());
    const auto component = static_cast<uint8_t>(_vehicle->defaultComponentId());
    _vehicle->packAndSendOnLink(link.get(), [&](uint8_t systemId, uint8_t, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_log_request_data_pack_chan(systemId, MAV_COMP_ID_MISSIONPLANNER, channel, message, target, component,
                                               id, offset, count);
    });
}

void LogDownloadController::download(QString path)
{
    const QString folder = path.isEmpty() && _appSettings ? _appSettings->logSavePath() : path;
    _downloadToFolder(folder);
}

void LogDownloadController::_downloadToFolder(const QString& folder)
{
    _timer->stop();
    _setRequestingList(false);
    _keepPartialJob();

    _downloadPath = folder;
    if (_downloadPath.isEmpty()) {
        return;
    }
    if (!_downloadPath.endsWith(QDir::separator())) {
        _downloadPath += QDir::separator();
    }
    for (int i = 0; i < _logEntriesModel.count(); ++i) {
        VyrLogEntry* entry = _logEntriesModel[i];
        if (entry->selected()) {
            entry->setStatus(tr("Waiting"));
        }
    }
    _setDownloadingLogs(true);
    _startNextDownload();
}

void LogDownloadController::_startNextDownload()
{
    _timer->stop();
    // A log of size 0 is complete as soon as its (empty) file exists.
    while (_prepareLogDownload()) {
        if (_downloadData->entry->size() > 0) {
            _requestChunk();
            return;
        }
        if (_downloadData->file.flush()) {
            _downloadData->entry->setStatus(tr("Downloaded"));
        } else {
            _downloadData->entry->setStatus(tr("Error: cannot write %1: %2")
                                                .arg(_downloadData->file.fileName(), _downloadData->file.errorString()));
        }
        _dropJob(false);
    }
    _clearSelection(false);
    _setDownloadingLogs(false);
}

bool LogDownloadController::_prepareLogDownload()
{
    _dropJob(false);
    _retryCount = 0;

    VyrLogEntry* entry = nullptr;
    for (int i = 0; i < _logEntriesModel.count(); ++i) {
        if (_logEntriesModel[i]->selected()) {
            entry = _logEntriesModel[i];
            break;
        }
    }
    if (!entry) {
        return false;
    }
    entry->setSelected(false);
    emit selectionChanged();

    const QString dateText = entry->time().date().year() > 2009 ? entry->time().toString(QStringLiteral("yyyy-M-d-hh-mm-ss"))
                                                               : tr("UnknownDate");
    _downloadData.reset(new LogDownloadJob(entry));
    QString extension = QStringLiteral(".bin");
    if (_vehicle && _vehicle->firmwareType() == MAV_AUTOPILOT_PX4) {
        extension = QStringLiteral(".ulg");
        ParameterManager* params = _vehicle->parameterManager();
        const QString     logger = QStringLiteral("SYS_LOGGER");
        if (params && params->parameterExists(_vehicle->defaultComponentId(), logger)
            && params->getParameter(_vehicle->defaultComponentId(), logger)->rawValue().toInt() == 0) {
            extension = QStringLiteral(".px4log");
        }
    }
    // Named with the number the vehicle gives the log, as the list shows it.
    _downloadData->fileName = QStringLiteral("log_") + QString::number(entry->vehicleId()) + QLatin1Char('_') + dateText + extension;

    QString path = _downloadPath + _downloadData->fileName;
    if (QFile::exists(path)) {
        const QStringList parts = _downloadData->fileName.split(QLatin1Char('.'));
        for (uint n = 1;; ++n) {
            path = _downloadPath + QStringLiteral("%1_%2.%3").arg(parts.value(0)).arg(n).arg(parts.value(1));
            if (!QFile::exists(path)) {
                break;
            }
        }
    }

    // A kept partial file whose name is free again (the operator removed it) is no longer the
    // partial one: this download's file takes its place and must not be deleted as it.
    const QString taken = QFileInfo(path).absoluteFilePath();
    for (int i = _keptPartialFiles.count() - 1; i >= 0; --i) {
        if (QFileInfo(_keptPartialFiles.at(i)).absoluteFilePath() == taken) {
            _keptPartialFiles.removeAt(i);
            emit keptPartialFilesChanged();
        }
    }

    bool    ok = false;
    QString reason;
    // The whole log must fit into the folder before anything is allocated.
    const qint64 freeBytes = _freeSpace(_downloadPath);
    if (freeBytes >= 0 && static_cast<quint64>(freeBytes) < entry->size()) {
        qWarning() << "Not enough free space for log file:" << _downloadData->fileName << entry->size() << "bytes,"
                   << freeBytes << "free";
        reason = tr("not enough free space in %1 (%2 needed, %3 free)")
                     .arg(QDir::toNativeSeparators(_downloadPath), VyrMapEngine::formatByteSize(entry->size()),
                          VyrMapEngine::formatByteSize(static_cast<quint64>(freeBytes)));
    } else {
        _downloadData->file.setFileName(path);
        // Unbuffered: a failed write shows at once, and a bin counts only once it is on disk.
        if (!_downloadData->file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            qWarning() << "Failed to create log file:" << _downloadData->fileName;
            reason = tr("cannot create %1: %2").arg(path, _downloadData->file.errorString());
        } else if (!_downloadData->file.resize(entry->size())) {
            qWarning() << "Failed to allocate space for log file:" << _downloadData->fileName;
            reason = tr("cannot make room for %1: %2").arg(path, _downloadData->file.errorString());
        } else {
            ok = true;
        }
    }
    if (!ok) {
        if (_downloadData->file.exists()) {
            _downloadData->file.close();
            _downloadData->file.remove();
        }
        entry->setStatus(tr("Error: %1").arg(reason));
        _downloadData.reset();
        return false;
    }
    _downloadData->current_chunk = 0;
    _downloadData->chunk_table   = QBitArray(static_cast<int>(_downloadData->binsInChunk()), false);
    _downloadData->elapsed.start();
    return true;
}

void LogDownloadController::_dropJob(bool removeFile)
{
    if (!_downloadData) {
        return;
    }
    _downloadData->file.close();
    if (removeFile && _downloadData->file.exists()) {
        _downloadData->file.remove();
    }
    _downloadData.reset();
}

void LogDownloadController::eraseAll()
{
    if (!_vehicle || !_uas || !_multiVehicleManager) {
        return;
    }
    Vehicle* vehicle = _multiVehicleManager->activeVehicle();
    if (vehicle) {
        SharedLinkInterfacePtr link = vehicle->vehicleLinkManager()->primaryLink().lock();
        if (link) {
            const auto target    = static_cast<uint8_t>(vehicle->id());
            const auto component = static_cast<uint8_t>(vehicle->defaultComponentId());
            vehicle->packAndSendOnLink(link.get(), [&](uint8_t systemId, uint8_t, uint8_t channel, mavlink_message_t* message) {
                mavlink_msg_log_erase_pack_chan(systemId, MAV_COMP_ID_MISSIONPLANNER, channel, message, target, component);
            });
        }
    }
    refresh();
}

void LogDownloadController::cancel()
{
    _timer->stop();
    _setRequestingList(false);
    if (_downloadData) {
        if (_downloadData->entry) {
            _downloadData->entry->setStatus(tr("Canceled"));
        }
        // What arrived stays, until the operator deletes it.
        _keepPartialJob();
    }
    _clearSelection(true);
    _setDownloadingLogs(false);
}

void LogDownloadController::_clearSelection(bool canceled)
{
    for (int i = 0; i < _logEntriesModel.count(); ++i) {
        VyrLogEntry* entry = _logEntriesModel[i];
        if (entry->selected()) {
            if (canceled) {
                entry->setStatus(tr("Canceled"));
            }
            entry->setSelected(false);
        }
    }
    emit selectionChanged();
}

void LogDownloadController::_setRequestingList(bool active)
{
    if (_requestingLogEntries == active) {
        return;
    }
    _requestingLogEntries = active;
    if (_vehicle) {
        _vehicle->vehicleLinkManager()->setCommunicationLostEnabled(!(_requestingLogEntries || _downloadingLogs));
    }
    emit requestingListChanged();
}

void LogDownloadController::_setDownloadingLogs(bool active)
{
    if (_downloadingLogs == active) {
        return;
    }
    _downloadingLogs = active;
    if (_vehicle) {
        _vehicle->vehicleLinkManager()->setCommunicationLostEnabled(!(_requestingLogEntries || _downloadingLogs));
    }
    emit downloadingLogsChanged();
}
