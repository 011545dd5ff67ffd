/*
 * Records the ULog stream of the active PX4 vehicle into files, keeps a sorted list of them and
 * uploads selected ones as https form posts. Arming or a direct call starts a run: the file is
 * opened, the start command is sent, and each data packet then goes through the processor, which
 * puts messages back together and marks losses. Stopping closes the file and may select it for
 * upload. Uploads run one at a time, and the end of each starts the next selected entry. The list
 * owns the entries, while the processor and the current upload just point into it, so those
 * pointers must be dropped before an entry is deleted.
 */
#include "MAVLinkLogManager.h"

#include "AppSettings.h"
#include "Fact.h"
#include "MAVLinkLib.h"
#include "MultiVehicleManager.h"
#include "ProtocolTimeSource.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"

#include <QDir>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QSettings>
#include <QUrl>
#include <QtQml>

VYR_LOGGING_CATEGORY(MAVLinkLogManagerLog, "MAVLinkLogManagerLog")

namespace {

// These keys name values already stored on users' machines; renaming one makes its stored value
// fall back to the default.
constexpr const char* kEmailAddressKey     = "Email";
constexpr const char* kDescriptionsKey     = "Description";
constexpr const char* kPx4URLKey           = "LogURL";
constexpr const char* kVideoURLKey         = "VideoURL";
constexpr const char* kEnableAutoUploadKey = "EnableAutoUpload";
constexpr const char* kEnableAutoStartKey  = "EnableAutoStart";
constexpr const char* kEnableDeletetKey    = "EnableDelete";
constexpr const char* kWindSpeedKey        = "WindSpeed";
constexpr const char* kRateKey             = "RateKey";
constexpr const char* kPublicLogKey        = "PublicLog";
constexpr const char* kSidecarExtension    = ".uploaded";

QHttpPart makeFormPart(const QString& name, const QString& value)
{
    QHttpPart formPart;
    formPart.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"%1\"").arg(name));
    formPart.setBody(value.toUtf8());
    return formPart;
}

// Strict parsing rejects malformed text instead of repairing it. An http address fails on the
// scheme, and an https one without a host fails as well.
bool isHttpsUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

// ---- MAVLinkLogFiles ------------------------------------------------------------------------

MAVLinkLogFiles::MAVLinkLogFiles(MAVLinkLogManager* manager, const QString& filePath, bool newFile)
    : _manager(manager)
    , _filePath(filePath)
{
    const QFileInfo fi(filePath);
    // The name ends at the first dot, so a file called 007-run.ulg is listed as 007-run.
    _name = fi.fileName().section(QLatin1Char('.'), 0, 0);
    if (!newFile) {
        // The size is held in 32 bits, so a 5 GiB file shows as 4294967295 bytes instead of
        // wrapping round to 1 GiB.
        _size     = static_cast<quint32>(qBound<qint64>(0, fi.size(), UINT32_MAX));
        _uploaded = QFile::exists(markerPath());
    }
}

// The marker sits next to the log with the extension exchanged: a.ulg gives a.uploaded. Its
// existence alone records the upload across restarts, which is how the constructor finds it; a
// path without .ulg gets the marker extension appended.
QString MAVLinkLogFiles::markerPath() const
{
    const QString extension = QStringLiteral(".ulg");
    QString       base      = _filePath;
    if (base.endsWith(extension)) {
        base.chop(extension.size());
    }
    return base + QLatin1String(kSidecarExtension);
}

void MAVLinkLogFiles::setSelected(bool selected)
{
    _selected = selected;
    emit selectedChanged();
    // The count of selected entries belongs to the manager, so its signal is raised from here; an
    // entry without a manager just reports its own change.
    if (_manager) {
        emit _manager->selectedCountChanged();
    }
}

void MAVLinkLogFiles::setUploading(bool uploading)
{
    _uploading = uploading;
    emit uploadingChanged();
}

void MAVLinkLogFiles::setProgress(qreal progress)
{
    _progress = progress;
    emit progressChanged();
}

void MAVLinkLogFiles::setWriting(bool writing)
{
    _writing = writing;
    emit writingChanged();
}

void MAVLinkLogFiles::setUploaded(bool uploaded)
{
    _uploaded = uploaded;
    emit uploadedChanged();
}

void MAVLinkLogFiles::setSize(quint32 size)
{
    _size = size;
    emit sizeChanged();
}

// ---- MAVLinkLogProcessor --------------------------------------------------------------------

MAVLinkLogProcessor::~MAVLinkLogProcessor()
{
    // Closes the file and leaves the record alone, because the record lives on in the manager's
    // list.
    close();
}

void MAVLinkLogProcessor::close()
{
    if (_file.isOpen()) {
        _file.close();
    }
}

// Opens a new file and creates its list entry. The entry is created after the open has succeeded,
// so a failure leaves nothing to clean up; on success the caller has to put the record into the
// list.
bool MAVLinkLogProcessor::openLogFile(MAVLinkLogManager* manager, const QString& folder, uint8_t vehicleId)
{
    if (folder.isEmpty()) {
        return false;
    }
    const QString now = ProtocolTimeSource::instance()->currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss-zzz"));
    // The vehicle id is padded to three digits, so id 7 gives 007-, and the time runs from year to
    // millisecond. Sorting by name therefore groups the files by vehicle and orders them by time
    // within each.
    _fileName = folder + QString::asprintf("/%03d-", vehicleId) + now + manager->logExtension();
    _file.setFileName(_fileName);
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    _record = new MAVLinkLogFiles(manager, _fileName, true);
    _record->setWriting(true);
    // -1 stands for no packet seen yet, so the first packet is accepted whatever its number.
    _sequence = -1;
    return true;
}

// After one failed write the rest of the packet's writes are skipped, so nothing is appended
// behind a gap. The flag is what processStreamData() returns to the manager.
void MAVLinkLogProcessor::_writeData(const char* data, int length)
{
    if (_error || length <= 0) {
        return;
    }
    // A short write counts as an error too, since it would leave half a message in the file.
    if (_file.write(data, length) != length) {
        _error = true;
        qCDebug(MAVLinkLogManagerLog) << "File IO error:" << length << "bytes into" << _fileName;
        return;
    }
    _written += length;
    if (_record) {
        // The entry shows at most 4 GiB, as for a file listed from disk.
        _record->setSize(static_cast<quint32>(qMin<qint64>(_written, UINT32_MAX)));
    }
}

// Writes a ULog dropout message: a two-byte size of 2, the type 'O' and the duration in
// milliseconds, low byte first. Each lost packet counts as 10 ms up to a limit of 25 packets, so 3
// lost packets give 30 and 400 give 250.
void MAVLinkLogProcessor::_writeDropout(int lost)
{
    const uint16_t duration = static_cast<uint16_t>(qMin(lost, 25) * 10);
    const char     record[] = { 2, 0, 'O', static_cast<char>(duration & 0xFF), static_cast<char>(duration >> 8) };
    _writeData(record, static_cast<int>(sizeof(record)));
}

// Writes the whole messages at the front of the buffer, removes them and returns the incomplete
// rest. The size field leaves out its own two bytes and the type byte, hence the 3: a size of 5
// means 8 bytes in all, and of a 12-byte buffer 4 bytes stay for the next round.
QByteArray MAVLinkLogProcessor::_writeCompleteMessages(QByteArray& buffer)
{
    while (buffer.size() > 2) {
        // The casts keep bytes above 127 from being extended as negative numbers, which would give
        // a wrong size.
        const int messageSize = static_cast<uint8_t>(buffer[0]) | (static_cast<uint8_t>(buffer[1]) << 8);
        const int total       = messageSize + 3;
        if (buffer.size() < total) {
            break;
        }
        _writeData(buffer.constData(), total);
        buffer.remove(0, total);
    }
    return buffer;
}

// Takes one packet. firstMessage is the offset of the first message that starts in the payload, or
// 255 if none does. Bytes of an unfinished message wait in _ulogMessage, so the file ends on a
// message boundary between packets. Returns false on a write error or a short header, which ends
// the run; ignored packets return true.
bool MAVLinkLogProcessor::processStreamData(uint16_t sequence, uint8_t firstMessage, QByteArray data)
{
    _error   = false;
    int lost = 0;

    if (_sequence != -1) {
        const auto last = static_cast<uint16_t>(_sequence);
        if (sequence == last) {
            return true;  // a duplicate
        }
        // Sequence numbers wrap at 16 bits, so a jump of more than half the range is read as a
        // late packet from before the wrap: 65530 after 2 is old. A smaller jump counts the
        // numbers between: 13 after 10 means 2 lost.
        if (last < sequence) {
            const int d = sequence - last;
            if (d > 32768) {
                return true;  // an old one, late
            }
            lost = d - 1;
        } else {
            if (last - sequence <= 32768) {
                return true;  // an old one, late
            }
            // The counter has wrapped: 1 after 65534 gives 1 - 65534 + 65535 = 2, for the missing
            // numbers 65535 and 0.
            lost = sequence - last + 65535;
        }
    }
    _sequence = sequence;

    // The ULog file header carries no message size, so it must be written before the message
    // framing below sees the payload. It has to arrive whole in the first packet accepted.
    if (!_headerWritten) {
        if (data.size() < kHeaderSize) {
            qCWarning(MAVLinkLogManagerLog) << "Corrupt log header. Canceling log download.";
            return false;
        }
        _writeData(data.constData(), kHeaderSize);
        data.remove(0, kHeaderSize);
        _headerWritten = true;
    }

    // An offset that points past the payload cannot be trusted: the payload is lost.
    const bool offsetBeyond = firstMessage != 255 && firstMessage > data.size();
    if (offsetBeyond) {
        lost = qMax(lost, 1);
    }
    // A message longer than any ULog message can be is not one: the stream lost its framing.
    if (lost == 0 && firstMessage == 255 && !_ulogMessage.isEmpty() && _ulogMessage.size() + data.size() > kMaxMessageSize) {
        // Counting this as one lost packet takes the path below that clears _ulogMessage, so the
        // buffer cannot grow without limit while no message start arrives.
        lost = 1;
    }

    // The unfinished message can't be completed any more. The dropout mark is written first, then
    // whatever whole messages the buffer holds, and its rest is thrown away.
    if (lost > 0) {
        _writeDropout(lost);
        _writeCompleteMessages(_ulogMessage);
        _ulogMessage.clear();
        // Without a usable offset the payload holds no known message start, so all of it is
        // dropped and the next packet with a start takes over.
        if (firstMessage == 255 || offsetBeyond) {
            return !_error;
        }
        // The bytes before the offset are the tail of a lost message. Once they are removed the
        // next message starts at 0, and the offset is reset so that the steps below do not cut
        // again.
        data.remove(0, firstMessage);
        firstMessage = 0;
    } else if (firstMessage == 255 && !_ulogMessage.isEmpty()) {
        _ulogMessage.append(data);
        return !_error;
    }

    // The bytes before the offset complete the stored message: 40 bytes waiting and an offset of
    // 12 give a message of 52 bytes, and parsing goes on at byte 12.
    if (!_ulogMessage.isEmpty()) {
        _writeData(_ulogMessage.constData(), _ulogMessage.size());
        if (firstMessage != 255) {
            _writeData(data.constData(), firstMessage);
        }
        _ulogMessage.clear();
    }

    // No message starts here and none is waiting, so these bytes belong to a message whose
    // beginning was not kept.
    if (firstMessage == 255) {
        data.clear();
    } else {
        data.remove(0, firstMessage);
    }
    _ulogMessage = _writeCompleteMessages(data);
    return !_error;
}

// ---- MAVLinkLogManager ----------------------------------------------------------------------

const char* MAVLinkLogManager::kGroup = "MAVLinkLogGroup";

QString MAVLinkLogManager::defaultUploadURL()
{
    // No service is assumed: uploads stay off until the user enters an address.
    return QString();
}

QString MAVLinkLogManager::defaultDescription()
{
    return QStringLiteral("Tarvelin Session");
}

MAVLinkLogManager::MAVLinkLogManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
    , _logFiles(new QmlObjectListModel(this))
    , _ulogExtension(QStringLiteral(".ulg"))
{
    // All values are read before the first setter runs, because each setter writes its value
    // straight back to the same group. On a first start this also stores the defaults.
    QSettings settings;
    settings.beginGroup(kGroup);
    const QString email       = settings.value(kEmailAddressKey, QString()).toString();
    const QString description = settings.value(kDescriptionsKey, defaultDescription()).toString();
    const QString url         = settings.value(kPx4URLKey, defaultUploadURL()).toString();
    const QString video       = settings.value(kVideoURLKey, QString()).toString();
    const bool    autoUpload  = settings.value(kEnableAutoUploadKey, false).toBool();
    const bool    autoStart   = settings.value(kEnableAutoStartKey, false).toBool();
    const bool    deleteAfter = settings.value(kEnableDeletetKey, false).toBool();
    const int     windSpeed   = settings.value(kWindSpeedKey, -1).toInt();
    const QString rating      = settings.value(kRateKey, QStringLiteral("notset")).toString();
    const bool    publicLog   = settings.value(kPublicLogKey, false).toBool();
    settings.endGroup();

    setEmailAddress(email);
    setDescription(description);
    // An address stored by an older version that is not https is dropped.
    setUploadURL(url.isEmpty() || isHttpsUrl(url.trimmed()) ? url : QString());
    setVideoURL(video);
    setEnableAutoUpload(autoUpload);
    setEnableAutoStart(autoStart);
    setDeleteAfterUpload(deleteAfter);
    setWindSpeed(windSpeed);
    setRating(rating);
    setPublicLog(publicLog);
}

MAVLinkLogManager::~MAVLinkLogManager()
{
    // The processor goes first: it closes the open file while the record it points to still
    // exists.
    _logProcessor.reset();
    _logFiles->clearAndDeleteAll();
}

void MAVLinkLogManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
    // Keeps the QML engine from taking ownership of the manager and deleting it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    qmlRegisterUncreatableType<MAVLinkLogManager>("Tarvelin.MAVLinkLogManager", 1, 0, "MAVLinkLogManager",
                                                  QStringLiteral("Reference only"));

    _ulogExtension = QStringLiteral(".") + QStringLiteral("ulg");
    AppSettings* appSettings = toolbox && toolbox->settingsManager() ? toolbox->settingsManager()->appSettings() : nullptr;
    _logPath = appSettings ? appSettings->logSavePath() : QString();

    // Without a save folder nothing is written: never into "/" nor the working folder.
    if (_logPath.isEmpty()) {
        qCWarning(MAVLinkLogManagerLog) << "Could not create MAVLink log download path:" << "no save folder set";
        _loggingDisabled = true;
    } else if (!QDir(_logPath).exists() && !QDir().mkpath(_logPath)) {
        qCWarning(MAVLinkLogManagerLog) << "Could not create MAVLink log download path:" << _logPath;
        _loggingDisabled = true;
    }
    // From here on nothing is listed and the active vehicle is not followed, so _vehicle stays
    // null and canStartLog() stays false.
    if (_loggingDisabled) {
        return;
    }

    const QStringList names = QDir(_logPath).entryList({ QStringLiteral("*") + _ulogExtension },
                                                       QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        _insertLogFileSorted(new MAVLinkLogFiles(this, QDir(_logPath).filePath(name)));
    }
    qCDebug(MAVLinkLogManagerLog) << "MAVLink logs directory:" << _logPath;
    if (toolbox && toolbox->multiVehicleManager()) {
        connect(toolbox->multiVehicleManager(), &MultiVehicleManager::activeVehicleChanged, this,
                &MAVLinkLogManager::_activeVehicleChanged);
    }
}

void MAVLinkLogManager::_writeSetting(const char* key, const QVariant& value)
{
    QSettings settings;
    settings.beginGroup(kGroup);
    settings.setValue(key, value);
}

void MAVLinkLogManager::setEmailAddress(const QString& email)
{
    _emailAddress = email;
    _writeSetting(kEmailAddressKey, email);
    emit emailAddressChanged();
}

void MAVLinkLogManager::setDescription(const QString& description)
{
    _description = description;
    _writeSetting(kDescriptionsKey, description);
    emit descriptionChanged();
}

void MAVLinkLogManager::setUploadURL(QString url)
{
    url = url.trimmed();
    // The form holds the user's e-mail address and the whole flight log: an address that
    // would send it in the clear is refused as it is entered, and the one before stays.
    if (!url.isEmpty() && !isHttpsUrl(url)) {
        qCWarning(MAVLinkLogManagerLog) << "Upload URL refused, not an https address:" << url;
        emit uploadURLRefused(url);
        // The address has not changed, but the signal makes a bound input field read the kept
        // value again in place of the refused text.
        emit uploadURLChanged();
        return;
    }
    _uploadURL = url;
    _writeSetting(kPx4URLKey, url);
    emit uploadURLChanged();
}

// Unlike the other form values the feedback is not stored, so it is gone after a restart.
void MAVLinkLogManager::setFeedback(const QString& feedback)
{
    _feedback = feedback;
    emit feedbackChanged();
}

void MAVLinkLogManager::setVideoURL(const QString& url)
{
    _videoURL = url;
    _writeSetting(kVideoURLKey, url);
    emit videoURLChanged();
}

void MAVLinkLogManager::setEnableAutoUpload(bool enable)
{
    _enableAutoUpload = enable;
    _writeSetting(kEnableAutoUploadKey, enable);
    emit enableAutoUploadChanged();
}

void MAVLinkLogManager::setEnableAutoStart(bool enable)
{
    _enableAutoStart = enable;
    _writeSetting(kEnableAutoStartKey, enable);
    emit enableAutoStartChanged();
}

void MAVLinkLogManager::setDeleteAfterUpload(bool enable)
{
    _deleteAfterUpload = enable;
    _writeSetting(kEnableDeletetKey, enable);
    emit deleteAfterUploadChanged();
}

void MAVLinkLogManager::setWindSpeed(int speed)
{
    _windSpeed = speed;
    _writeSetting(kWindSpeedKey, speed);
    emit windSpeedChanged();
}

void MAVLinkLogManager::setRating(const QString& rate)
{
    _rating = rate;
    _writeSetting(kRateKey, rate);
    emit ratingChanged();
}

void MAVLinkLogManager::setPublicLog(bool publicLog)
{
    _publicLog = publicLog;
    _writeSetting(kPublicLogKey, publicLog);
    emit publicLogChanged();
}

// Only a PX4 vehicle is ever stored in _vehicle. A denial lasts until another vehicle becomes
// active.
bool MAVLinkLogManager::canStartLog() const
{
    return _vehicle != nullptr && !_loggingDenied;
}

MAVLinkLogFiles* MAVLinkLogManager::_entry(int index) const
{
    return qobject_cast<MAVLinkLogFiles*>(_logFiles->get(index));
}

// Inserts before the first entry with a greater name, so an equal name goes behind the one already
// there. The list must already be sorted.
void MAVLinkLogManager::_insertLogFileSorted(MAVLinkLogFiles* newLog)
{
    for (int i = 0; i < _logFiles->count(); ++i) {
        MAVLinkLogFiles* f = _entry(i);
        if (f && newLog->name() < f->name()) {
            _logFiles->insert(i, newLog);
            return;
        }
    }
    _logFiles->insert(_logFiles->count(), newLog);
}

// One step of the upload series: closes off the previous entry, then looks for the next selected
// one and starts its post. It returns with that post running; _uploadFinished() calls it again
// until no selected entry is left.
void MAVLinkLogManager::uploadLog()
{
    if (_currentLogfile) {
        _currentLogfile->setUploading(false);
    }
    for (int i = 0; i < _logFiles->count(); ++i) {
        MAVLinkLogFiles* log = _entry(i);
        if (!log) {
            qCWarning(MAVLinkLogManagerLog) << "Internal error";
            continue;
        }
        if (!log->selected()) {
            continue;
        }
        // Deselected before the checks, so that a skipped or failed entry is not met again by the
        // next call and the series comes to an end.
        log->setSelected(false);
        if (log->uploaded() || log->writing() || _emailAddress.isEmpty() || _uploadURL.isEmpty()) {
            continue;
        }
        _currentLogfile = log;
        _currentLogfile->setUploading(true);
        _currentLogfile->setProgress(0.0);
        if (_sendLog(log->filePath())) {
            emit uploadingChanged();
            return;
        }
        // The post could not start: this one failed, the series goes on.
        _currentLogfile->setUploading(false);
        _currentLogfile = nullptr;
        emit failed();
    }
    // Nothing is left to send. Dropping the pointer also lets deleteLog() remove the entry that
    // was uploaded last.
    _currentLogfile = nullptr;
    emit uploadingChanged();
}

int MAVLinkLogManager::_getFirstSelected() const
{
    for (int i = 0; i < _logFiles->count(); ++i) {
        MAVLinkLogFiles* f = _entry(i);
        if (!f) {
            qCWarning(MAVLinkLogManagerLog) << "Internal error";
            continue;
        }
        if (f->selected()) {
            return i;
        }
    }
    return -1;
}

void MAVLinkLogManager::deleteLog()
{
    int index;
    // The search starts afresh each time because a deletion shifts the indexes. Each pass either
    // deletes the entry or deselects it, so the loop ends.
    while ((index = _getFirstSelected()) >= 0) {
        MAVLinkLogFiles* log = _entry(index);
        if (log->writing() || log->uploading() || log == _currentLogfile) {
            // Its run or its reply holds the file.
            qCWarning(MAVLinkLogManagerLog) << "Not deleting a log file in use:" << log->filePath();
            log->setSelected(false);
            continue;
        }
        _deleteLog(log);
    }
}

// Removes the log, its marker and its list entry, and frees the entry, so callers must not use the
// pointer afterwards. If the file can't be removed the entry still goes, and the file is listed
// again at the next start.
void MAVLinkLogManager::_deleteLog(MAVLinkLogFiles* log)
{
    const QString path = log->filePath();
    if (QFile::exists(path) && !QFile::remove(path)) {
        qCWarning(MAVLinkLogManagerLog) << "Could not delete MAVLink log file:" << path;
    }
    const QString marker = log->markerPath();
    if (QFile::exists(marker)) {
        QFile::remove(marker);
    }
    _logFiles->removeOne(log);
    delete log;
    emit logFilesChanged();
}

void MAVLinkLogManager::cancelUpload()
{
    for (int i = 0; i < _logFiles->count(); ++i) {
        MAVLinkLogFiles* log = _entry(i);
        if (!log) {
            qCWarning(MAVLinkLogManagerLog) << "Internal error";
            continue;
        }
        // The waiting entries are deselected before the abort, because the aborted reply still
        // finishes and _uploadFinished() would start the next selected one.
        if (log->selected() && log != _currentLogfile) {
            log->setSelected(false);
        }
    }
    if (_currentLogfile) {
        emit abortUpload();
    }
}

// Starts the post of one file and returns true once it is running; its result comes later in
// _uploadFinished(). False means nothing was sent, and uploadLog() then goes on with the next
// entry.
bool MAVLinkLogManager::_sendLog(const QString& logFile)
{
    QString defaultDescription = _description;
    if (_description.isEmpty()) {
        qCWarning(MAVLinkLogManagerLog) << "Log description missing. Using defaults.";
        defaultDescription = MAVLinkLogManager::defaultDescription();
    }
    if (_emailAddress.isEmpty()) {
        qCWarning(MAVLinkLogManagerLog) << "User email missing.";
        return false;
    }
    if (_uploadURL.isEmpty()) {
        qCWarning(MAVLinkLogManagerLog) << "Upload URL missing.";
        return false;
    }
    // The form holds the user's e-mail address and the whole flight log: never in the clear.
    if (!isHttpsUrl(_uploadURL)) {
        qCWarning(MAVLinkLogManagerLog) << "Upload URL refused, not an https address:" << _uploadURL;
        return false;
    }
    const QFileInfo fi(logFile);
    if (!fi.exists()) {
        qCWarning(MAVLinkLogManagerLog) << "Log file missing:" << logFile;
        return false;
    }
    auto* file = new QFile(logFile);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        qCWarning(MAVLinkLogManagerLog) << "Could not open log file:" << logFile;
        return false;
    }
    if (!_nam) {
        _nam = new QNetworkAccessManager(this);
    }
    const QNetworkProxy savedProxy = _nam->proxy();
    // The default proxy is set just for this post, and the manager's own is put back right after
    // it.
    _nam->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));

    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multiPart->append(makeFormPart(QStringLiteral("email"), _emailAddress));
    multiPart->append(makeFormPart(QStringLiteral("description"), defaultDescription));
    multiPart->append(makeFormPart(QStringLiteral("source"), QStringLiteral("Tarvelin")));
    multiPart->append(makeFormPart(QStringLiteral("version"), QCoreApplication::applicationVersion()));
    multiPart->append(makeFormPart(QStringLiteral("type"), QStringLiteral("flightreport")));
    multiPart->append(makeFormPart(QStringLiteral("windSpeed"), QString::number(_windSpeed)));
    multiPart->append(makeFormPart(QStringLiteral("rating"), _rating));
    multiPart->append(makeFormPart(QStringLiteral("public"), _publicLog ? QStringLiteral("true") : QStringLiteral("false")));
    multiPart->append(makeFormPart(QStringLiteral("feedback"), _feedback.isEmpty() ? QStringLiteral("None Given") : _feedback));
    multiPart->append(makeFormPart(QStringLiteral("videoUrl"), _videoURL.isEmpty() ? QStringLiteral("None") : _videoURL));

    QHttpPart logPart;
    logPart.setHeader(QNetworkRequest::ContentTypeHeader, QVariant(QStringLiteral("application/octet-stream")));
    logPart.setHeader(QNetworkRequest::ContentDispositionHeader,
                      QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(QStringLiteral("filearg"), fi.fileName()));
    // The file is read while the upload runs, not loaded into memory, so it must stay open and
    // alive until the reply is done. It is owned by the multipart, and that later by the reply, so
    // deleting the reply frees all three.
    logPart.setBodyDevice(file);
    multiPart->append(logPart);
    file->setParent(multiPart);

    QNetworkRequest request{QUrl(_uploadURL)};
    // Redirects are followed unless they lead from https to http, so the form does not leave
    // encryption on the way.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = _nam->post(request, multiPart);
    _nam->setProxy(savedProxy);
    if (!reply) {
        delete multiPart;
        qCWarning(MAVLinkLogManagerLog) << "Could not start the upload of" << logFile;
        return false;
    }
    _currentReply = reply;
    connect(reply, &QNetworkReply::finished, this, &MAVLinkLogManager::_uploadFinished);
    connect(this, &MAVLinkLogManager::abortUpload, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::uploadProgress, this, &MAVLinkLogManager::_uploadProgress);
    multiPart->setParent(reply);
    qCDebug(MAVLinkLogManagerLog) << "Log" << fi.baseName() << "Uploading." << fi.size() << "bytes.";
    return true;
}

// Hands the body to listeners whatever the status. Exactly 200 counts as success; a 201 or 204 is
// treated as a failure.
bool MAVLinkLogManager::_processUploadResponse(int http_code, QByteArray& data)
{
    qCDebug(MAVLinkLogManagerLog) << "Uploaded response:" << QString::fromUtf8(data);
    emit readyRead(data);
    return http_code == 200;
}

void MAVLinkLogManager::_uploadFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        return;
    }
    // A reply that never got a status, after an abort or a lost connection, gives 0 here and so
    // counts as failed.
    const int  http_code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray data      = reply->readAll();
    if (_processUploadResponse(http_code, data) && reply->error() == QNetworkReply::NoError) {
        qCDebug(MAVLinkLogManagerLog) << "Log uploaded.";
        emit succeed();
        if (_currentLogfile) {
            if (_deleteAfterUpload) {
                MAVLinkLogFiles* done = _currentLogfile;
                // The pointer is cleared before the entry is deleted, since uploadLog() below
                // would otherwise touch a freed object.
                _currentLogfile       = nullptr;
                _deleteLog(done);
            } else {
                _currentLogfile->setUploaded(true);
                // An empty file is enough. If it can't be created, the entry shows as uploaded
                // until the list is next read from disk.
                QFile marker(_currentLogfile->markerPath());
                if (marker.open(QIODevice::WriteOnly)) {
                    marker.close();
                } else {
                    qCWarning(MAVLinkLogManagerLog) << "Could not write the upload marker:" << marker.fileName();
                }
            }
        }
    } else {
        qCWarning(MAVLinkLogManagerLog)
            << QStringLiteral("Log Upload Error: %1 status: %2")
                   .arg(reply->errorString(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString());
        emit failed();
    }
    // Deleted later and not at once, because this slot runs inside one of the reply's own signals.
    reply->deleteLater();
    uploadLog();
}

void MAVLinkLogManager::_uploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    // A total of 0 is skipped, as it can't give a ratio.
    if (bytesTotal && _currentLogfile) {
        _currentLogfile->setProgress(static_cast<qreal>(bytesSent) / static_cast<qreal>(bytesTotal));
    }
    qCDebug(MAVLinkLogManagerLog) << bytesSent << "of" << bytesTotal;
}

// ---- Streaming --------------------------------------------------------------------------------

void MAVLinkLogManager::_activeVehicleChanged(Vehicle* vehicle)
{
    if (_vehicle) {
        disconnect(_vehicle.data(), &Vehicle::armedChanged, this, &MAVLinkLogManager::_armedChanged);
        disconnect(_vehicle.data(), &Vehicle::mavlinkLogData, this, &MAVLinkLogManager::_mavlinkLogData);
        disconnect(_vehicle.data(), &Vehicle::mavCommandResult, this, &MAVLinkLogManager::_mavCommandResult);
        // With the pointer cleared first, stopLogging() closes the local file and sends no
        // command.
        _vehicle = nullptr;
        stopLogging();
        emit canStartLogChanged();
    } else if (_logProcessor) {
        // The vehicle went away before its change was announced.
        stopLogging();
    }
    if (vehicle && vehicle->firmwareType() == MAV_AUTOPILOT_PX4) {
        _vehicle       = vehicle;
        // A denial came from the vehicle before and says nothing about this one.
        _loggingDenied = false;
        connect(vehicle, &Vehicle::armedChanged, this, &MAVLinkLogManager::_armedChanged);
        connect(vehicle, &Vehicle::mavlinkLogData, this, &MAVLinkLogManager::_mavlinkLogData);
        connect(vehicle, &Vehicle::mavCommandResult, this, &MAVLinkLogManager::_mavCommandResult);
        emit canStartLogChanged();
    }
}

void MAVLinkLogManager::_mavlinkLogData(Vehicle* /*vehicle*/, uint8_t /*target_system*/, uint8_t /*target_component*/,
                                        uint16_t sequence, uint8_t first_message, QByteArray data, bool /*acked*/)
{
    if (_logProcessor && _logProcessor->valid()) {
        // On failure the run is ended here and the vehicle is told to stop streaming. The file
        // stays in the list with what was written so far, unlike in _discardLog().
        if (!_logProcessor->processStreamData(sequence, first_message, data)) {
            qCWarning(MAVLinkLogManagerLog) << "Error writing MAVLink log file:" << _logProcessor->fileName();
            _logProcessor->close();
            _logProcessor->record()->setWriting(false);
            _logProcessor.reset();
            _logRunning = false;
            if (_vehicle) {
                _vehicle->stopMavlinkLog();
            }
            emit logRunningChanged();
        }
    } else {
        qCWarning(MAVLinkLogManagerLog) << "MAVLink log data received when not expected.";
    }
}

void MAVLinkLogManager::_mavCommandResult(int /*vehicleId*/, int /*component*/, int command, int result, int /*failureCode*/)
{
    if (command != MAV_CMD_LOGGING_START && command != MAV_CMD_LOGGING_STOP) {
        return;
    }
    if (result == MAV_RESULT_ACCEPTED) {
        return;
    }
    // The local file does not depend on this answer, so a failed stop is just logged.
    if (command == MAV_CMD_LOGGING_STOP) {
        qCWarning(MAVLinkLogManagerLog) << "Stop MAVLink log command failed.";
        return;
    }
    // A denial blocks further starts for this vehicle; after another failure a new start can be
    // tried. Either way the file opened for the run is thrown away.
    if (result == MAV_RESULT_DENIED) {
        _loggingDenied = true;
        emit canStartLogChanged();
        qCWarning(MAVLinkLogManagerLog) << "Start MAVLink log command denied.";
    } else {
        qCWarning(MAVLinkLogManagerLog) << "Start MAVLink log command failed.";
    }
    _discardLog();
}

void MAVLinkLogManager::_discardLog()
{
    if (_logProcessor) {
        // Closed before the deletion, since Windows does not remove a file that is still open.
        _logProcessor->close();
        if (_logProcessor->record()) {
            MAVLinkLogFiles* record = _logProcessor->record();
            record->setWriting(false);
            _deleteLog(record);
        }
        _logProcessor.reset();
    }
    _logRunning = false;
    emit logRunningChanged();
}

void MAVLinkLogManager::_armedChanged(bool armed)
{
    if (!_vehicle) {
        return;
    }
    if (armed) {
        if (_enableAutoStart) {
            startLogging();
        }
    } else if (_logRunning && _enableAutoStart) {
        stopLogging();
    }
}

// Leaves _logProcessor set exactly when a file is open and listed, so other methods can take a
// non-null processor as a run in progress.
bool MAVLinkLogManager::_createNewLog()
{
    _logProcessor.reset(new MAVLinkLogProcessor);
    if (_vehicle && _logProcessor->openLogFile(this, _logPath, static_cast<uint8_t>(_vehicle->id()))) {
        _insertLogFileSorted(_logProcessor->record());
        emit logFilesChanged();
    } else {
        qCWarning(MAVLinkLogManagerLog) << "Could not create MAVLink log file:" << _logProcessor->fileName();
        _logProcessor.reset();
    }
    return _logProcessor != nullptr;
}

void MAVLinkLogManager::startLogging()
{
    AppSettings* appSettings = _toolbox && _toolbox->settingsManager() ? _toolbox->settingsManager()->appSettings() : nullptr;
    if (appSettings && appSettings->disableAllPersistence()->rawValue().toBool()) {
        return;
    }
    // One run at a time: a second start (arming again, say) leaves the open run alone.
    if (_logRunning || _logProcessor) {
        return;
    }
    // The file is created last, after the checks that could refuse the run, and before the command
    // is sent, so that the first packets already have a place to go.
    if (_vehicle && !_loggingDenied && !_loggingDisabled && _createNewLog()) {
        _vehicle->_sendMavCommandWorker(false, false, nullptr, nullptr, _vehicle->defaultComponentId(), MAV_CMD_LOGGING_START,
                                        MAV_FRAME_GLOBAL, 0, 0, 0, 0, 0, 0, 0);
        _logRunning = true;
        emit logRunningChanged();
    }
}

void MAVLinkLogManager::stopLogging()
{
    if (_vehicle) {
        _vehicle->stopMavlinkLog();
    }
    if (_logProcessor) {
        _logProcessor->close();
        MAVLinkLogFiles* record = _logProcessor->record();
        if (record) {
            // Must come before uploadLog(), which skips entries still being written.
            record->setWriting(false);
            if (_enableAutoUpload) {
                record->setSelected(true);
                // If another upload is running, the record just stays selected, and the end of
                // that upload picks it up.
                if (!uploading()) {
                    uploadLog();
                }
            }
        }
        _logProcessor.reset();
        _logRunning = false;
        emit logRunningChanged();
    }
}
