/*
 * Collects a vehicle's log stream into ULog files on disk and uploads chosen ones to a review
 * service. Stream packets reach the manager through its _mavlinkLogData slot, whose sequence,
 * first-message and data arguments match those of the processor that builds the file. The file is
 * tied to an entry object, and the manager's model of such entries is what QML shows. The manager
 * holds one processor and tracks one upload at a time, so its state for both is single-valued. An
 * upload is asynchronous: it starts in _sendLog and its outcome comes back through the reply
 * slots.
 */
#pragma once

#include "VyrToolbox.h"

#include <QByteArray>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

// Only declares the category; exactly one source file has to define it with Q_LOGGING_CATEGORY, or
// linking fails.
Q_DECLARE_LOGGING_CATEGORY(MAVLinkLogManagerLog)

class MAVLinkLogManager;
class QNetworkAccessManager;
class QNetworkReply;
class QmlObjectListModel;
class Vehicle;

/// One streamed ULog file in the manager's list.
class MAVLinkLogFiles : public QObject
{
    Q_OBJECT

public:
    /// @p filePath is kept: every action on the entry acts on that very file. The name shown
    /// is the part of the file name before its first dot.
    MAVLinkLogFiles(MAVLinkLogManager* manager, const QString& filePath, bool newFile = false);

    // CONSTANT means QML reads the name once and never again, so it must be settled in the
    // constructor. The other properties have a notify signal, and a binding refreshes only when
    // that signal is emitted.
    Q_PROPERTY(QString name      READ name      CONSTANT)
    Q_PROPERTY(quint32 size      READ size      NOTIFY sizeChanged)
    Q_PROPERTY(bool    selected  READ selected  WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool    uploading READ uploading NOTIFY uploadingChanged)
    Q_PROPERTY(qreal   progress  READ progress  NOTIFY progressChanged)
    Q_PROPERTY(bool    writing   READ writing   NOTIFY writingChanged)
    Q_PROPERTY(bool    uploaded  READ uploaded  NOTIFY uploadedChanged)

    QString name() const      { return _name; }
    quint32 size() const      { return _size; }
    bool    selected() const  { return _selected; }
    bool    uploading() const { return _uploading; }
    qreal   progress() const  { return _progress; }
    bool    writing() const   { return _writing; }
    bool    uploaded() const  { return _uploaded; }
    QString filePath() const  { return _filePath; }
    /// The marker beside the file: its path with ".ulg" replaced by ".uploaded".
    QString markerPath() const;

    // The only setter here that QML can reach, through the WRITE of its property. The others
    // belong to C++ code, which reports the state of the file and its upload.
    void setSelected(bool selected);
    void setUploading(bool uploading);
    void setProgress(qreal progress);
    void setWriting(bool writing);
    void setUploaded(bool uploaded);
    void setSize(quint32 size);

signals:
    void sizeChanged();
    void selectedChanged();
    void uploadingChanged();
    void progressChanged();
    void writingChanged();
    void uploadedChanged();

private:
    MAVLinkLogManager* _manager;
    QString            _name;
    QString            _filePath;
    // Unsigned 32 bits reach 4,294,967,295, so a log past 2 GiB still shows a positive size where
    // an int would turn negative.
    quint32            _size      = 0;
    bool               _selected  = false;
    bool               _uploading = false;
    qreal              _progress  = 0;
    bool               _writing   = false;
    bool               _uploaded  = false;
};

/// Turns a LOGGING_DATA stream into one ULog file: the 16-byte header of the first payload,
/// then whole ULog messages; a dropout record ('O') where packets were lost.
class MAVLinkLogProcessor
{
public:
    /// Largest ULog message: a 16-bit body length and the 3-byte message header.
    static constexpr int kMaxMessageSize = 0xFFFF + 3;
    static constexpr int kHeaderSize     = 16;

    // A fresh processor has no open file and no record, so valid() is false until openLogFile()
    // has done its work.
    MAVLinkLogProcessor() = default;
    ~MAVLinkLogProcessor();
    // Two copies would write the same file and share one record; QFile cannot be copied either.
    MAVLinkLogProcessor(const MAVLinkLogProcessor&) = delete;
    MAVLinkLogProcessor& operator=(const MAVLinkLogProcessor&) = delete;

    void             close();
    // Both halves count: an open file without a list entry is not a usable log. The _error flag is
    // not consulted here.
    bool             valid() const   { return _file.isOpen() && _record; }
    MAVLinkLogFiles* record() const  { return _record; }
    QString          fileName() const { return _fileName; }
    qint64           written() const { return _written; }

    bool openLogFile(MAVLinkLogManager* manager, const QString& folder, uint8_t vehicleId);
    // The sequence number wraps at 16 bits: packet 1 after packet 65534 means two were lost, 65535
    // and 0. firstMessage is the offset in data where the first new ULog message begins, or 255 if
    // none begins there; after a loss it is the point where reading can resume. Since data is
    // passed by value, trimming it leaves the caller's bytes alone.
    bool processStreamData(uint16_t sequence, uint8_t firstMessage, QByteArray data);

private:
    void       _writeData(const char* data, int length);
    // A dropout record has to stand between whole messages; placed inside a half-written one, it
    // would be read as part of that message's body.
    void       _writeDropout(int lost);
    // Messages are not aligned to packets. One of the maximum 65,538 bytes (65,535 + 3) needs at
    // least 264 packets, as LOGGING_DATA carries up to 249 bytes, so an incomplete tail must wait
    // for more data.
    QByteArray _writeCompleteMessages(QByteArray& buffer);

    QFile            _file;
    qint64           _written        = 0;     ///< a long flight's log passes 2 GiB
    // Wider than the 16-bit number it is compared with, so -1 can stand outside the range 0 to
    // 65535 before a packet has been seen.
    int32_t          _sequence       = -1;
    // The file header has no length field and cannot be split off like a message, hence a separate
    // state for it.
    bool             _headerWritten  = false;
    bool             _error          = false;
    QByteArray       _ulogMessage;
    QString          _fileName;
    // A plain pointer, unlike the manager's _currentLogfile: it does not become null when the
    // entry is deleted, so the entry must outlive its use here.
    MAVLinkLogFiles* _record         = nullptr;
};

/// Streams PX4 flight logs into ULog files in the log folder, keeps the list of those files and
/// uploads selected ones, with the user's flight report, to a log review service over HTTPS.
class MAVLinkLogManager : public VyrTool
{
    Q_OBJECT

public:
    MAVLinkLogManager(VyrApplication* app, VyrToolbox* toolbox);
    ~MAVLinkLogManager() override;

    // uploading, logRunning, canStartLog and logFiles have no WRITE: QML watches them and acts
    // through the invokable methods below.
    Q_PROPERTY(QString              emailAddress        READ emailAddress       WRITE setEmailAddress       NOTIFY emailAddressChanged)
    Q_PROPERTY(QString              description         READ description        WRITE setDescription        NOTIFY descriptionChanged)
    Q_PROPERTY(QString              uploadURL           READ uploadURL          WRITE setUploadURL          NOTIFY uploadURLChanged)
    Q_PROPERTY(QString              feedback            READ feedback           WRITE setFeedback           NOTIFY feedbackChanged)
    Q_PROPERTY(QString              videoURL            READ videoURL           WRITE setVideoURL           NOTIFY videoURLChanged)
    Q_PROPERTY(bool                 enableAutoUpload    READ enableAutoUpload   WRITE setEnableAutoUpload   NOTIFY enableAutoUploadChanged)
    Q_PROPERTY(bool                 enableAutoStart     READ enableAutoStart    WRITE setEnableAutoStart    NOTIFY enableAutoStartChanged)
    Q_PROPERTY(bool                 deleteAfterUpload   READ deleteAfterUpload  WRITE setDeleteAfterUpload  NOTIFY deleteAfterUploadChanged)
    Q_PROPERTY(bool                 publicLog           READ publicLog          WRITE setPublicLog          NOTIFY publicLogChanged)
    Q_PROPERTY(bool                 uploading           READ uploading                                      NOTIFY uploadingChanged)
    Q_PROPERTY(bool                 logRunning          READ logRunning                                     NOTIFY logRunningChanged)
    Q_PROPERTY(bool                 canStartLog         READ canStartLog                                    NOTIFY canStartLogChanged)
    Q_PROPERTY(QmlObjectListModel*  logFiles            READ logFiles                                       CONSTANT)
    Q_PROPERTY(int                  windSpeed           READ windSpeed          WRITE setWindSpeed          NOTIFY windSpeedChanged)
    Q_PROPERTY(QString              rating              READ rating             WRITE setRating             NOTIFY ratingChanged)

    Q_INVOKABLE void uploadLog();
    Q_INVOKABLE void deleteLog();
    Q_INVOKABLE void cancelUpload();
    Q_INVOKABLE void startLogging();
    Q_INVOKABLE void stopLogging();

    QString             emailAddress() const        { return _emailAddress; }
    QString             description() const         { return _description; }
    QString             uploadURL() const           { return _uploadURL; }
    QString             feedback() const            { return _feedback; }
    QString             videoURL() const            { return _videoURL; }
    bool                enableAutoUpload() const    { return _enableAutoUpload; }
    bool                enableAutoStart() const     { return _enableAutoStart; }
    // Derived from the guarded pointer, so it also turns false if the entry is destroyed. That
    // happens without uploadingChanged, which has to be emitted separately.
    bool                uploading() const           { return _currentLogfile != nullptr; }
    bool                logRunning() const          { return _logRunning; }
    bool                canStartLog() const;
    bool                deleteAfterUpload() const   { return _deleteAfterUpload; }
    bool                publicLog() const           { return _publicLog; }
    int                 windSpeed() const           { return _windSpeed; }
    QString             rating() const              { return _rating; }
    // The property is CONSTANT, so change the contents of this model rather than replacing the
    // object once QML has read it.
    QmlObjectListModel* logFiles()                  { return _logFiles; }
    QString             logExtension() const        { return _ulogExtension; }
    QString             logFolder() const           { return _logPath; }
    bool                loggingDisabled() const     { return _loggingDisabled; }

    void setEmailAddress(const QString& email);
    void setDescription(const QString& description);
    // A refused address leaves the old value in place, so a bound text field learns of it through
    // uploadURLRefused, not uploadURLChanged.
    void setUploadURL(QString url);
    void setFeedback(const QString& feedback);
    void setVideoURL(const QString& url);
    void setEnableAutoUpload(bool enable);
    void setEnableAutoStart(bool enable);
    void setDeleteAfterUpload(bool enable);
    void setPublicLog(bool publicLog);
    void setWindSpeed(int speed);
    void setRating(const QString& rate);

    void setToolbox(VyrToolbox* toolbox) override;

    static const char* kGroup;
    static QString     defaultUploadURL();
    static QString     defaultDescription();
    /// A reply that shows no progress for this long is aborted.
    static constexpr int kTransferTimeoutMs = 30000;

signals:
    void emailAddressChanged();
    void descriptionChanged();
    void uploadURLChanged();
    /// A non-https address was entered and not taken.
    void uploadURLRefused(const QString& url);
    void feedbackChanged();
    void enableAutoUploadChanged();
    void enableAutoStartChanged();
    void logFilesChanged();
    void selectedCountChanged();
    void uploadingChanged();
    void readyRead(QByteArray data);
    void failed();
    void succeed();
    // A signal, so emitting it acts only through its connections; cancelUpload() is the method QML
    // can call.
    void abortUpload();
    void logRunningChanged();
    void canStartLogChanged();
    void deleteAfterUploadChanged();
    void windSpeedChanged();
    void ratingChanged();
    void videoURLChanged();
    void publicLogChanged();

private slots:
    void _uploadFinished();
    // Qt passes -1 as bytesTotal when the size is unknown, so a ratio makes sense only for a
    // positive total: 512 of 2048 bytes is a quarter.
    void _uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void _activeVehicleChanged(Vehicle* vehicle);
    // acked marks data sent as LOGGING_DATA_ACKED: the vehicle waits for a LOGGING_ACK with the
    // same sequence and resends without one, so a packet can arrive twice.
    void _mavlinkLogData(Vehicle* vehicle, uint8_t target_system, uint8_t target_component, uint16_t sequence,
                         uint8_t first_message, QByteArray data, bool acked);
    void _armedChanged(bool armed);
    void _mavCommandResult(int vehicleId, int component, int command, int result, int failureCode);

public:
    // For the log folder's set-up and the stream (also reached by the processor).
    void _insertLogFileSorted(MAVLinkLogFiles* newLog);

private:
    // The request runs asynchronously, so the return value cannot tell whether the server accepted
    // the log; that is known only in _uploadFinished().
    bool _sendLog(const QString& logFile);
    bool _processUploadResponse(int http_code, QByteArray& data);
    bool _createNewLog();
    int  _getFirstSelected() const;
    void _deleteLog(MAVLinkLogFiles* log);
    void _discardLog();
    void _endUpload(bool succeeded);
    void _writeSetting(const char* key, const QVariant& value);
    // Inserting or deleting entries shifts positions, so an index, such as one from
    // _getFirstSelected(), should not be kept across a list change.
    MAVLinkLogFiles* _entry(int index) const;

    QString                 _description;
    QString                 _emailAddress;
    QString                 _uploadURL;
    QString                 _feedback;
    QString                 _logPath;
    QString                 _videoURL;
    bool                    _enableAutoUpload = false;
    bool                    _enableAutoStart  = false;
    QNetworkAccessManager*  _nam              = nullptr;
    QmlObjectListModel*     _logFiles         = nullptr;
    QPointer<MAVLinkLogFiles> _currentLogfile;
    // Guarded because a network reply is usually freed by deleteLater(); the pointer then reads as
    // null instead of dangling.
    QPointer<QNetworkReply> _currentReply;
    // Becomes null when the vehicle object is destroyed, so it needs a test before each use.
    QPointer<Vehicle>       _vehicle;
    bool                    _logRunning       = false;
    bool                    _loggingDisabled  = false;
    // Resetting or replacing it runs the processor's destructor. On shutdown members go before the
    // QObject base deletes its children, so the processor is gone before any child object is.
    std::unique_ptr<MAVLinkLogProcessor> _logProcessor;
    bool                    _deleteAfterUpload = false;
    // Starts negative, which no real speed can be, so it stays distinct from 0 for calm air.
    int                     _windSpeed        = -1;
    QString                 _rating;
    bool                    _publicLog        = false;
    QString                 _ulogExtension;
    bool                    _loggingDenied    = false;
};
