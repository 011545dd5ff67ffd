/*
 * Pairs the photos of a folder with the camera captures of a flight log and writes tagged copies,
 * a CSV, or both. The worker's thread runs one action at a time: load the images, load the log, or
 * tag. Tagging needs both loads done first, because it walks the two time-sorted maps side by side
 * and matches entries by rank, not by comparing times. The controller checks folders, starts the
 * thread and relays its signals. The worker's lists have no lock: `_running` keeps the
 * controller's time getters and path setters away from them until the thread has finished.
 */
#include "GeoTagController.h"

#include "ExifParser.h"
#include "Px4LogReader.h"
#include "ULogParser.h"
#include "VyrLoggingCategory.h"
#include "VyrTemporaryFile.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <limits>

#include <stdio.h>

namespace {

// The log is read in pieces of 16 MiB so that a cancel is noticed between two reads: a 40 MiB log
// takes three.
constexpr qint64 kLogReadChunk = 16 * 1024 * 1024;
// isTemporaryOutputName() recognises left-over files by this prefix, suffix and length; change
// them together, or clean-up misses the files.
QString temporaryTemplate() { return QStringLiteral(".GeoTagXXXXXX.tmp"); }

QString localPath(const QString& fileOrUrl)
{
    if (fileOrUrl.startsWith(QLatin1String("file:"))) {
        return QUrl(fileOrUrl).toLocalFile();
    }
    return fileOrUrl;
}

// Shared by loading, the checks before a run and the clean-up, so that they agree on what counts
// as an image. A name ending in ".jpeg" does not match.
QStringList jpegFilter()
{
    return { QStringLiteral("*.jpg"), QStringLiteral("*.JPG") };
}

// Links and files without read or write permission are not listed, so they do not count as images
// when the number of images is compared with the number of records.
constexpr QDir::Filters kImageFilters = QDir::Files | QDir::NoSymLinks | QDir::Readable | QDir::Writable;

// Whole seconds of a capture time, bounded to the key's range.
quint64 secondKey(double utcSeconds)
{
    // Written as a negation so that NaN, for which every comparison is false, also ends up at 0
    // together with the negative times.
    if (!(utcSeconds >= 0)) {
        return 0;
    }
    // 2^64 is about 1.845e19, and converting a double beyond the integer's range is undefined, so
    // the bound sits just below it.
    if (utcSeconds >= 1.8e19) {
        return std::numeric_limits<quint64>::max();
    }
    // The fraction is cut off: 1500000000.2 and 1500000000.9 share the key 1500000000.
    return static_cast<quint64>(utcSeconds);
}

}

// --- GeoTagWorker ---------------------------------------------------------------------------

GeoTagWorker::GeoTagWorker(QObject* parent)
    : QThread(parent)
{
}

// A QThread must not be destroyed while it runs, and run() uses the records: the flag is raised,
// the thread awaited, and only then are the records deleted.
GeoTagWorker::~GeoTagWorker()
{
    _cancel = true;
    wait();
    _clearRecords();
}

// An empty save directory selects the tagged folder inside the image folder. The same test decides
// in _moveIntoPlace() whether existing files may be replaced.
QString GeoTagWorker::outputDirectory() const
{
    if (_saveDirectory.isEmpty()) {
        return _imageDirectory + QLatin1Char('/') + QLatin1String(kTaggedFolder);
    }
    return _saveDirectory;
}

// The length check keeps the match narrow, since matching files get deleted: ".GeoTagAb12Cd.tmp"
// has the template's 17 characters and matches, ".GeoTag.tmp" does not.
bool GeoTagWorker::isTemporaryOutputName(const QString& fileName)
{
    return fileName.startsWith(QLatin1String(".GeoTag")) && fileName.endsWith(QLatin1String(".tmp"))
           && fileName.size() == temporaryTemplate().size();
}

// The map is sorted by key, so its ends are the range; an empty map has no first key and returns
// false with both arguments untouched. Images without a readable time sit under -1, which then is
// `first`.
bool GeoTagWorker::imageTimeRange(qint64& first, qint64& last) const
{
    if (_imagesByTime.isEmpty()) {
        return false;
    }
    first = _imagesByTime.firstKey();
    last = _imagesByTime.lastKey();
    return true;
}

bool GeoTagWorker::recordTimeRange(qint64& first, qint64& last) const
{
    if (_recordsByUtcSecond.isEmpty()) {
        return false;
    }
    // Keys beyond what milliseconds hold show as the largest time.
    auto msecs = [](quint64 seconds) {
        // The limit is divided instead of the seconds multiplied, so the test itself cannot
        // overflow. 1500000000 becomes 1500000000000; the largest key secondKey() gives becomes
        // the largest qint64.
        return seconds > quint64(std::numeric_limits<qint64>::max() / 1000) ? std::numeric_limits<qint64>::max() : qint64(seconds) * 1000;
    };
    first = msecs(_recordsByUtcSecond.firstKey());
    last = msecs(_recordsByUtcSecond.lastKey());
    return true;
}

// Runs in the worker's thread. The action, the paths and the tagging choice are read without a
// lock, so they have to be set before start().
void GeoTagWorker::run()
{
    switch (_action) {
    case LoadImages:
        loadImages();
        _checkCounts();
        break;
    case LoadLog:
        loadGeoTagFile();
        _checkCounts();
        break;
    case Tag:
        startCSVCreationAndTagging(_tagImages ? CsvAndTaggedImages : CsvOnly);
        break;
    default:
        break;
    }
}

// Only reports: the loaded lists stay as they are. The check that stops a run is made in
// startCSVCreationAndTagging().
void GeoTagWorker::_checkCounts()
{
    if (_captureRecords.count() != _imageCount) {
        emit error(tr("Please make sure Image and GeoTag counts match"));
    }
}

// `_captureRecords` owns the records and the map only borrows the pointers, so the map is emptied
// first and never holds a deleted record.
void GeoTagWorker::_clearRecords()
{
    _recordsByUtcSecond.clear();
    qDeleteAll(_captureRecords);
    _captureRecords.clear();
    _recordCountShown.storeRelease(0);
}

// Everything from the previous load is dropped first, so an empty folder leaves no old images
// behind. If an image cannot be opened, `_imageList` still names all files while `_imageCount`
// covers only those read, for example 10 against 4; tagging compares the two and refuses.
bool GeoTagWorker::loadImages()
{
    emit progressChanged(1);

    _imageList.clear();
    _imagesByTime.clear();
    _imageCount = 0;
    _imageCountShown.storeRelease(0);

    QDir imageDir(_imageDirectory);
    imageDir.setFilter(kImageFilters);
    imageDir.setSorting(QDir::Name);
    imageDir.setNameFilters(jpegFilter());
    _imageList = imageDir.entryInfoList();
    if (_imageList.isEmpty()) {
        emit error(tr("The image directory doesn't contain images, make sure your images are of the JPG format"));
        emit imageCountChanged();
        emit imageModifiedTimeStartChanged();
        emit imageModifiedTimeEndChanged();
        return false;
    }
    emit progressChanged(50);
    emit imageCountChanged();
    emit imageModifiedTimeStartChanged();
    emit imageModifiedTimeEndChanged();

    const int total = _imageList.size();
    for (int i = 0; i < total; i++) {
        const QFileInfo& info = _imageList[i];
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            emit error(tr("Geotagging failed. Couldn't open an image."));
            return false;
        }
        // The EXIF data sit at the head of the file: the rest is read only when they do not.
        QByteArray bytes = file.read(kImageHeadSize);
        qint64 time = ExifParser::readTime(bytes);
        // The second read continues where the first stopped, so `bytes` then holds the whole file
        // from its start. If the time is still -1, the image is kept under that key and sorts
        // before every image with a time from 1970 on.
        if (time < 0 && file.size() > bytes.size()) {
            bytes += file.readAll();
            time = ExifParser::readTime(bytes);
        }
        file.close();
        _insertImage(info, time);

        // The listing took the first half of the scale. The factor 50.0 comes first to keep the
        // division in floating point: i = 3 of 4 gives 87.5.
        emit progressChanged(50.0 + 50.0 * i / total);
        emit imageCountChanged();
        if (_cancel) {
            qCDebug(GeotaggingLog) << "Loading Images cancelled";
            emit error(tr("Loading Images cancelled"));
            return false;
        }
    }
    emit progressChanged(100);
    emit imageModifiedTimeStartChanged();
    emit imageModifiedTimeEndChanged();
    return true;
}

// Images with the same time are ordered by name without regard to case, so "A.jpg" comes before
// "b.jpg". This order decides which record each one gets. With `<=` an equal name goes behind
// those already there.
void GeoTagWorker::_insertImage(const QFileInfo& image, qint64 time)
{
    QList<QFileInfo>& list = _imagesByTime[time];
    int at = 0;
    while (at < list.size() && list[at].fileName().compare(image.fileName(), Qt::CaseInsensitive) <= 0) {
        at++;
    }
    list.insert(at, image);
    _imageCount++;
    _imageCountShown.storeRelease(_imageCount);
}

// The old records go before the file is opened, so a log that cannot be opened or read leaves none
// rather than those of the previous flight.
bool GeoTagWorker::loadGeoTagFile()
{
    emit progressChanged(1);
    _clearRecords();
    emit geoTagCountChanged();
    emit geoTagTimeStartChanged();
    emit geoTagTimeEndChanged();

    // The comparison is case-sensitive; a file with any other ending goes to Px4LogReader.
    const bool ulog = _logFile.endsWith(QLatin1String(".ulg"));
    QFile file(_logFile);
    if (!file.open(QIODevice::ReadOnly)) {
        emit error(tr("Geotagging failed. Couldn't open log file."));
        return false;
    }
    const qint64 size = file.size();
    // Must come before the resize below, which narrows the size to int; kMaxLogSize therefore has
    // to fit in an int.
    if (size > kMaxLogSize) {
        emit error(tr("Geotagging failed. The log file is too large."));
        return false;
    }
    QByteArray bytes;
    bytes.resize(static_cast<int>(size));
    qint64 done = 0;
    // A read error (-1), an early end (0) and a cancel all leave `done` below `size`, which is how
    // the code after the loop tells an incomplete read.
    while (done < size && !_cancel) {
        const qint64 got = file.read(bytes.data() + done, qMin(kLogReadChunk, size - done));
        if (got <= 0) {
            break;
        }
        done += got;
    }
    file.close();

    bool ok = false;
    QString message;
    if (done != size) {
        message = _cancel ? QString() : tr("Couldn't read the whole log file");
    } else if (ulog) {
        ULogParser parser;
        ok = parser.readCaptureRecords(bytes, _captureRecords, message);
    } else {
        ok = Px4LogReader().readCaptureRecords(bytes, _captureRecords);
    }
    _recordCountShown.storeRelease(_captureRecords.count());

    // The parsers are not handed the cancel flag, so a cancel raised while one runs takes effect
    // here, before the map is built.
    if (ok && !_cancel) {
        _buildRecordMap();
        emit geoTagCountChanged();
        emit geoTagTimeStartChanged();
        emit geoTagTimeEndChanged();
        emit progressChanged(100);
        return true;
    }
    if (_cancel) {
        qCDebug(GeotaggingLog) << "Loading geotag log file cancelled";
        emit error(tr("Loading geotag log file cancelled"));
    } else {
        qCDebug(GeotaggingLog) << "Log parsing failed";
        emit error(tr("%1 - Loading geotag log file cancelled").arg(message.isEmpty() ? tr("Log parsing failed") : message));
    }
    emit geoTagCountChanged();
    return false;
}

void GeoTagWorker::_buildRecordMap()
{
    _recordsByUtcSecond.clear();
    for (CaptureRecord* record : qAsConst(_captureRecords)) {
        QList<CaptureRecord*>& list = _recordsByUtcSecond[secondKey(record->utcSeconds)];
        int at = 0;
        while (at < list.size() && list[at]->sequence <= record->sequence) {
            at++;
        }
        list.insert(at, record);
    }
}

// For a mode without CSV this succeeds and leaves `_csvFile` null, which closing and discarding
// take as nothing to do. Only the worker's own folder is created here; a folder the user chose has
// to exist.
bool GeoTagWorker::_openCsvFile(const TagMode& mode)
{
    _csvFailed = false;
    if (mode != CsvOnly && mode != CsvAndTaggedImages) {
        return true;
    }
    const QString folder = outputDirectory();
    if (_saveDirectory.isEmpty() && !QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
        return false;
    }
    _csvPath = folder + QLatin1Char('/') + QLatin1String(kCsvFileName);
    _csvFile.reset(new VyrTemporaryFile(temporaryTemplate()));
    // The temporary file lies in the target folder so that the final move is a rename within one
    // file system, and no half-written CSV appears under the final name.
    _csvFile->setFolder(folder);
    if (!_csvFile->open(QIODevice::WriteOnly)) {
        _csvFile.reset();
        return false;
    }
    const QByteArray header = "image_file_name,image index,latitude,longitude,altitude,capture_epoch_gmt\n";
    if (_csvFile->write(header) != header.size()) {
        _csvFile->remove();
        _csvFile.reset();
        return false;
    }
    return true;
}

// Gives the CSV its final name only if every write, the flush and the close succeeded. The path is
// taken before the object is released because the rename, or the removal after a failure, still
// needs it.
bool GeoTagWorker::_closeCsvFile()
{
    if (!_csvFile) {
        return true;
    }
    bool ok = !_csvFailed && _csvFile->flush();
    const QString temporary = _csvFile->fileName();
    _csvFile->close();
    ok = ok && _csvFile->error() == QFileDevice::NoError;
    _csvFile.reset();
    if (ok && !_moveIntoPlace(temporary, _csvPath)) {
        ok = false;
    }
    if (!ok) {
        QFile::remove(temporary);
        emit error(tr("CSV file creation failed. Couldn't write csv file"));
    }
    return ok;
}

void GeoTagWorker::_discardCsvFile()
{
    if (!_csvFile) {
        return;
    }
    _csvFile->close();
    _csvFile->remove();
    _csvFile.reset();
}

// False means the image has no line, and the caller counts it as failed. After a failed write
// `_csvFailed` makes later calls return at once, so the error is reported once and not for each
// remaining image.
bool GeoTagWorker::_writeCsvLine(const QFileInfo& image, const CaptureRecord& record)
{
    if (!_csvFile || _csvFailed) {
        return false;
    }
    // A position the tags could not hold is no line of the CSV either (a latitude of 1e300
    // would be a hundred digits, NaN "nan").
    if (!record.positionInRange()) {
        qCDebug(GeotaggingLog) << "Position out of range, no CSV line for" << image.fileName();
        return false;
    }
    char latitude[100];
    char longitude[100];
    char altitude[100];
    char sequence[100];
    snprintf(sequence, sizeof(sequence), "%d", record.sequence);
    // Seven decimals of a degree are about one centimetre on the ground.
    snprintf(latitude, sizeof(latitude), "%0.7f", record.latitude);
    snprintf(longitude, sizeof(longitude), "%0.7f", record.longitude);
    snprintf(altitude, sizeof(altitude), "%0.3f", static_cast<double>(record.altitude));
    QByteArray line = image.fileName().toUtf8();
    // The order has to match the header written in _openCsvFile(): a line reads
    // "a.jpg,7,47.3977420,8.5455940,488.100,1500000000".
    for (const char* field : { sequence, latitude, longitude, altitude }) {
        line.append(',').append(field);
    }
    line.append(',').append(QByteArray::number(secondKey(record.utcSeconds))).append('\n');
    if (_csvFile->write(line) != line.size()) {
        _csvFailed = true;
        emit error(tr("CSV file creation failed. Couldn't write csv file"));
        return false;
    }
    return true;
}

// Writes beside the target and renames at the end, so a full disk or a failed write leaves the
// target as it was. The temporary file is removed on every failure after it was opened.
bool GeoTagWorker::_writeFileAtomically(const QString& targetPath, const QByteArray& bytes)
{
    VyrTemporaryFile temporary(temporaryTemplate());
    temporary.setFolder(QFileInfo(targetPath).absolutePath());
    if (!temporary.open(QIODevice::WriteOnly)) {
        return false;
    }
    bool ok = temporary.write(bytes) == bytes.size() && temporary.flush();
    temporary.close();
    ok = ok && temporary.error() == QFileDevice::NoError;
    if (ok && !_moveIntoPlace(temporary.fileName(), targetPath)) {
        ok = false;
    }
    if (!ok) {
        temporary.remove();
    }
    return ok;
}

// Both paths have to be in the same folder, as the callers arrange: a plain rename() cannot cross
// file systems. If the target name is taken, the move fails in a chosen folder and replaces the
// file in the worker's own.
bool GeoTagWorker::_moveIntoPlace(const QString& temporary, const QString& target) const
{
    if (!_saveDirectory.isEmpty()) {
        // A folder the user chose may hold other files under the same names: those stay.
        // QFile::rename never replaces an existing file.
        return QFile::rename(temporary, target);
    }
    // The run's own TAGGED folder: rename() replaces the name itself, so a link under that
    // name is replaced, never followed.
    return ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0;
}

// The photo itself is opened for reading only; the tags go into the bytes in memory and from there
// into a new file.
bool GeoTagWorker::_tagImage(const QFileInfo& image, const CaptureRecord& record)
{
    QFile file(image.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        emit error(tr("Geotagging failed. Couldn't open an image."));
        return false;
    }
    QByteArray bytes = file.readAll();
    file.close();
    if (!ExifParser::writeGpsTags(bytes, record)) {
        emit error(tr("Geotagging failed. Couldn't write to image."));
        return false;
    }
    // The file name is the listed one (no folder part): the copy stays in the output folder.
    const QString target = outputDirectory() + QLatin1Char('/') + image.fileName();
    // Canonical paths resolve links, so this catches a target that is the source photo under
    // another path. A target that does not exist yet has an empty canonical path and passes.
    if (QFileInfo(target).canonicalFilePath() == image.canonicalFilePath() || !_writeFileAtomically(target, bytes)) {
        emit error(tr("Geotagging failed. Couldn't write to an image."));
        return false;
    }
    return true;
}

// Runs in the worker's thread after both loads. A failed image is counted and the run goes on;
// only a cancel ends the loop early.
void GeoTagWorker::startCSVCreationAndTagging(const TagMode& mode)
{
    // Relies on TagImagesOnly being the first and CsvAndTaggedImages the last value of the enum.
    if (mode < TagImagesOnly || mode > CsvAndTaggedImages) {
        return;
    }
    // The copies never go into the image folder itself.
    const QString output = QFileInfo(outputDirectory()).canonicalFilePath();
    const QString imageFolder = QFileInfo(_imageDirectory).canonicalFilePath();
    // An empty canonical path means that the folder does not exist. That is an error only for a
    // chosen folder, since _openCsvFile() can create the other one.
    if (!_saveDirectory.isEmpty() && (output.isEmpty() || output == imageFolder)) {
        emit error(tr("The save folder must not be the image folder."));
        return;
    }
    if (!_openCsvFile(mode)) {
        emit error(tr("CSV file creation failed. Couldn't open csv file"));
        return;
    }

    const int images = _imageList.count();
    // Pairing by rank makes sense only if every listed image was read and has one record: a single
    // missing record would shift all later positions to the wrong photos.
    if (_captureRecords.count() != images || _imageCount != images) {
        emit error(tr("Geotagging failed - image count(%1) != geotag record count(%2)").arg(_imageCount).arg(_captureRecords.count()));
        _discardCsvFile();
        return;
    }

    emit progressChanged(1);
    int failed = 0;
    int k = 0;
    // `recordKey` and `recordIndex` walk the map of lists as one sequence. With images x at -1 and
    // a, b at 1000, and records r1, r2 in second 5 and r3 in second 6, the pairs are x-r1, a-r2,
    // b-r3. A constant offset between the camera's clock and the log's therefore does not matter.
    auto recordKey = _recordsByUtcSecond.cbegin();
    int recordIndex = 0;
    bool cancelled = false;
    for (auto imageKey = _imagesByTime.cbegin(); imageKey != _imagesByTime.cend() && !cancelled; ++imageKey) {
        for (const QFileInfo& image : imageKey.value()) {
            while (recordKey != _recordsByUtcSecond.cend() && recordIndex >= recordKey.value().size()) {
                ++recordKey;
                recordIndex = 0;
            }
            // Keeps the dereference below from going past the last record.
            if (recordKey == _recordsByUtcSecond.cend()) {
                break;
            }
            const CaptureRecord& record = *recordKey.value()[recordIndex++];
            k++;
            bool ok = true;
            if (mode == TagImagesOnly || mode == CsvAndTaggedImages) {
                ok = _tagImage(image, record);
            }
            if (mode == CsvOnly || mode == CsvAndTaggedImages) {
                // The call stands left of `&&` on purpose: the other way round, a photo that could
                // not be tagged would also lose its CSV line.
                ok = _writeCsvLine(image, record) && ok;
            }
            // An image counts once, even if both its copy and its CSV line failed.
            if (!ok) {
                failed++;
            }
            emit progressChanged(50.0 + 50.0 * k / images);
            // Tested after an image is finished, so a cancel does not cut a copy short; the copies
            // made so far stay in the folder.
            if (_cancel) {
                qCDebug(GeotaggingLog) << "Tagging cancelled";
                emit error(tr("Tagging cancelled"));
                cancelled = true;
                break;
            }
        }
    }
    if (cancelled) {
        // A cancelled run leaves no CSV behind: its first lines would pass for a finished file.
        _discardCsvFile();
        return;
    }
    const bool csvWritten = _closeCsvFile();
    emit progressChanged(100);
    // A failed CSV has already been reported, and the controller keeps only the latest message,
    // which this summary would replace.
    if (failed > 0 && csvWritten) {
        emit error(tr("Geotagging failed for %1 of %2 images").arg(failed).arg(images));
    }
}

// --- GeoTagController -----------------------------------------------------------------------

GeoTagController::GeoTagController(QObject* parent)
    : QObject(parent)
{
    // The worker emits from its own thread while this object lives in another, so Qt queues these
    // signals and the slots run in the controller's thread. That is why `_progress` and
    // `_errorMessage` need no lock.
    connect(&_worker, &GeoTagWorker::progressChanged, this, &GeoTagController::_workerProgressChanged);
    connect(&_worker, &GeoTagWorker::error, this, &GeoTagController::_workerError);
    connect(&_worker, &QThread::finished, this, &GeoTagController::_workerFinished);
    connect(&_worker, &GeoTagWorker::imageCountChanged, this, &GeoTagController::imageCountChanged);
    connect(&_worker, &GeoTagWorker::imageModifiedTimeStartChanged, this, &GeoTagController::imageModifiedTimeStartChanged);
    connect(&_worker, &GeoTagWorker::imageModifiedTimeEndChanged, this, &GeoTagController::imageModifiedTimeEndChanged);
    connect(&_worker, &GeoTagWorker::geoTagCountChanged, this, &GeoTagController::geoTagCountChanged);
    connect(&_worker, &GeoTagWorker::geoTagTimeStartChanged, this, &GeoTagController::geoTagTimeStartChanged);
    connect(&_worker, &GeoTagWorker::geoTagTimeEndChanged, this, &GeoTagController::geoTagTimeEndChanged);
}

GeoTagController::~GeoTagController()
{
    _worker.cancel();
    _worker.wait();
}

void GeoTagController::_workerProgressChanged(double progress)
{
    _progress = progress;
    emit progressChanged(progress);
}

void GeoTagController::_workerError(QString errorMsg)
{
    _setErrorMessage(errorMsg);
}

// There is one message at a time; a new one replaces the last.
void GeoTagController::_setErrorMessage(QString error)
{
    _errorMessage = error;
    emit errorMessageChanged(error);
}

// Shows the time in UTC with the day and month names of the default locale: in English, 0 gives
// "Thursday 1 January 1970 00:00:00".
QString GeoTagController::formatTime(qint64 msecsSinceEpoch)
{
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC),
                              QStringLiteral("dddd d MMMM yyyy hh:mm:ss"));
}

// `_running` is tested first so that the map is not touched while the worker may be filling it;
// the text is empty until the run ends. The other three time getters work the same way.
QString GeoTagController::imageModifiedTimeStart() const
{
    qint64 first, last;
    return !_running && _worker.imageTimeRange(first, last) ? formatTime(first) : QString();
}

QString GeoTagController::imageModifiedTimeEnd() const
{
    qint64 first, last;
    return !_running && _worker.imageTimeRange(first, last) ? formatTime(last) : QString();
}

QString GeoTagController::geoTagTimeStart() const
{
    qint64 first, last;
    return !_running && _worker.recordTimeRange(first, last) ? formatTime(first) : QString();
}

QString GeoTagController::geoTagTimeEnd() const
{
    qint64 first, last;
    return !_running && _worker.recordTimeRange(first, last) ? formatTime(last) : QString();
}

// Only stores the path, and not during a run, since the worker reads it from its thread.
// processGeoTagFile() does the loading.
void GeoTagController::setLogFile(const QString& file)
{
    const QString path = localPath(file);
    if (_running || path.isEmpty()) {
        return;
    }
    _worker.setLogFile(path);
    emit logFileChanged(path);
}

void GeoTagController::setImageDirectory(const QString& dir)
{
    const QString path = localPath(dir);
    if (_running) {
        return;
    }
    if (!path.isEmpty()) {
        _worker.setImageDirectory(path);
        emit imageDirectoryChanged(path);
        // Matters only without a save folder, because only then does the output go to the tagged
        // folder. The early return keeps _clearError() from wiping the notice.
        if (_worker.saveDirectory().isEmpty() && QFileInfo::exists(path + QLatin1Char('/') + QLatin1String(GeoTagWorker::kTaggedFolder))) {
            _setErrorMessage(tr("Images already tagged / CSV file already created . Existing files will be removed."));
            return;
        }
    }
    _clearError();
}

// Images already in the folder give a notice but do not block the choice;
// startCSVCreationAndTagging() refuses later if a name it would write is taken. An empty path
// leaves the earlier folder in place.
void GeoTagController::setSaveDirectory(const QString& dir)
{
    const QString path = localPath(dir);
    if (_running) {
        return;
    }
    if (!path.isEmpty()) {
        _worker.setSaveDirectory(path);
        emit saveDirectoryChanged(path);
        QDir saveDir(path);
        saveDir.setFilter(kImageFilters);
        saveDir.setNameFilters(jpegFilter());
        if (!saveDir.entryList().isEmpty()) {
            _setErrorMessage(tr("The save folder already contains images."));
            return;
        }
    }
    _clearError();
}

void GeoTagController::_start(int action)
{
    if (_running) {
        return;
    }
    // The last run has ended (its finish was delivered); make sure its thread is gone too.
    _worker.wait();
    // Set only after the wait: clearing the flag while the old thread still ran could make it miss
    // its cancel.
    _worker.setAction(action);
    _worker.clearCancel();
    // Has to be true before the signals go out, so that whoever re-reads the times in response
    // gets empty texts instead of reaching into the worker's maps.
    _running = true;
    emit inProgressChanged();
    emit imageModifiedTimeStartChanged();
    emit imageModifiedTimeEndChanged();
    emit geoTagTimeStartChanged();
    emit geoTagTimeEndChanged();
    _worker.start(QThread::InheritPriority);
}

void GeoTagController::_workerFinished()
{
    // Cleared before the signals, because the time getters they trigger return nothing while it is
    // set.
    _running = false;
    emit inProgressChanged();
    // The lists could not be shown while the worker had them.
    emit imageCountChanged();
    emit geoTagCountChanged();
    emit imageModifiedTimeStartChanged();
    emit imageModifiedTimeEndChanged();
    emit geoTagTimeStartChanged();
    emit geoTagTimeEndChanged();
}

void GeoTagController::processImageFile()
{
    _start(GeoTagWorker::LoadImages);
}

void GeoTagController::processGeoTagFile()
{
    _start(GeoTagWorker::LoadLog);
}

// Raises the flag and returns at once, whichever action is running; `_running` stays true until
// the thread's finished signal arrives.
void GeoTagController::cancelTagging()
{
    _worker.cancel();
}

// Returns true when the folder exists, is a real one and holds no output of an earlier run. Files
// under other names stay.
bool GeoTagController::_clearTaggedFolder(const QString& tagged)
{
    const QFileInfo info(tagged);
    // exists() follows links and is false for a broken one, so the link test is needed to keep
    // that case from reaching mkdir().
    if (!info.exists() && !info.isSymLink()) {
        return QDir().mkdir(tagged);
    }
    // Only a real sub-folder: a link could lead anywhere, the image folder too.
    if (info.isSymLink() || !info.isDir()) {
        return false;
    }
    // Only what a run writes goes: the CSV, copies under the names of the folder's images and
    // left-over temporary files.
    QDir imageDir(_worker.imageDirectory());
    // Wider than kImageFilters: a photo that has since become read-only still has its old copy
    // removed.
    imageDir.setFilter(QDir::Files);
    imageDir.setNameFilters(jpegFilter());
    QStringList names = imageDir.entryList();
    names.append(QLatin1String(GeoTagWorker::kCsvFileName));
    QDir taggedDir(tagged);
    // The names of the temporary files start with a dot, so on Unix they are listed only with
    // QDir::Hidden.
    for (const QFileInfo& entry : taggedDir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (names.contains(entry.fileName()) || GeoTagWorker::isTemporaryOutputName(entry.fileName())) {
            if (!taggedDir.remove(entry.fileName())) {
                return false;
            }
        }
    }
    return true;
}

// Makes the folder checks in the caller's thread, so that a refused run never starts the worker
// and its lists stay as loaded.
void GeoTagController::startCSVCreationAndTagging(bool tagImages)
{
    if (_running) {
        return;
    }
    _clearError();
    const QString imageDirectory = _worker.imageDirectory();
    if (imageDirectory.isEmpty() || !QFileInfo(imageDirectory).isDir()) {
        _setErrorMessage(tr("Cannot find the image directory."));
        return;
    }
    const QString saveDirectory = _worker.saveDirectory();
    if (saveDirectory.isEmpty()) {
        if (!_clearTaggedFolder(imageDirectory + QLatin1Char('/') + QLatin1String(GeoTagWorker::kTaggedFolder))) {
            _setErrorMessage(tr("Couldn't replace the previously tagged images"));
            return;
        }
    } else {
        if (!QFileInfo(saveDirectory).isDir()) {
            _setErrorMessage(tr("Cannot find the save directory."));
            return;
        }
        if (QFileInfo(saveDirectory).canonicalFilePath() == QFileInfo(imageDirectory).canonicalFilePath()) {
            _setErrorMessage(tr("The save folder must not be the image folder."));
            return;
        }
        // Nothing of another flight is replaced: the run does not start while a file it would
        // write is there already.
        QStringList targets = { QLatin1String(GeoTagWorker::kCsvFileName) };
        // Without tagging only the CSV is written, so photos already in the save folder are then
        // no obstacle.
        if (tagImages) {
            QDir imageDir(imageDirectory);
            imageDir.setFilter(kImageFilters);
            imageDir.setNameFilters(jpegFilter());
            targets.append(imageDir.entryList());
        }
        QStringList existing;
        for (const QString& name : qAsConst(targets)) {
            const QFileInfo target(QDir(saveDirectory).filePath(name));
            // The link test comes first because exists() is false for a broken link, whose name is
            // taken all the same.
            if (target.isSymLink() || (target.exists() && !target.isDir())) {
                existing.append(name);
            }
        }
        if (!existing.isEmpty()) {
            const int shown = 3;
            // With five files in the way the text has three names followed by " and 2 more".
            QString names = QStringList(existing.mid(0, shown)).join(QStringLiteral(", "));
            if (existing.count() > shown) {
                names += tr(" and %1 more").arg(existing.count() - shown);
            }
            _setErrorMessage(tr("The save folder already holds files that tagging would replace (%1). Choose another save folder.")
                             .arg(names));
            return;
        }
    }
    // Has to precede _start(), since run() reads the choice to pick the mode.
    _worker.setTagImages(tagImages);
    _start(GeoTagWorker::Tag);
}
