#pragma once

#include "CaptureRecord.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class VyrTemporaryFile;

/// The file work of geotagging on its own thread: loading a flight log's camera captures,
/// loading the photos of a folder with their EXIF times, and writing "GeoTags.csv" and tagged
/// copies of the photos. One action per start. The GUI thread sets the paths and the action
/// only while the thread is not running and reads the loaded lists only then; the counts are
/// mirrored in atomics that it may read at any time.
class GeoTagWorker : public QThread
{
    Q_OBJECT

public:
    enum TagMode {
        TagImagesOnly       = 1,
        CsvOnly             = 2,
        CsvAndTaggedImages  = 3,
    };

    enum Action {
        NoAction    = 0,
        LoadImages  = 1,
        LoadLog     = 2,
        Tag         = 3,
    };

    explicit GeoTagWorker(QObject* parent = nullptr);
    ~GeoTagWorker() override;

    // Set only while the thread is not running.
    void setLogFile(const QString& path) { _logFile = path; }
    void setImageDirectory(const QString& path) { _imageDirectory = path; }
    void setSaveDirectory(const QString& path) { _saveDirectory = path; }
    void setAction(int action) { _action = action; }
    void setTagImages(bool tagImages) { _tagImages = tagImages; }
    QString logFile() const { return _logFile; }
    QString imageDirectory() const { return _imageDirectory; }
    QString saveDirectory() const { return _saveDirectory; }

    /// Set by the GUI thread at any time; cleared by it before each start (so that a cancel
    /// right after a start is never lost).
    void cancel() { _cancel = true; }
    void clearCancel() { _cancel = false; }

    // Any thread, any time.
    int imageCount() const { return _imageCountShown.loadAcquire(); }
    int geoTagCount() const { return _recordCountShown.loadAcquire(); }

    // Only while the thread is not running: the first and last time of the loaded lists in
    // milliseconds since 1970; false when the list is empty.
    bool imageTimeRange(qint64& first, qint64& last) const;
    bool recordTimeRange(qint64& first, qint64& last) const;

    /// The folder of the CSV and the tagged copies: the save folder, else "TAGGED" in the
    /// image folder.
    QString outputDirectory() const;
    /// Names of the files that a run may write into the output folder besides the CSV.
    static bool isTemporaryOutputName(const QString& fileName);
    static constexpr const char* kCsvFileName = "GeoTags.csv";
    static constexpr const char* kTaggedFolder = "TAGGED";

    bool loadImages();
    bool loadGeoTagFile();
    void startCSVCreationAndTagging(const TagMode& mode);

    /// The largest log that is read (its bytes are held in memory at once).
    static constexpr qint64 kMaxLogSize = 0x7FF00000;
    /// The bytes of an image read for its creation time (the whole file when they do not
    /// hold the EXIF data).
    static constexpr qint64 kImageHeadSize = 256 * 1024;

signals:
    void error(QString errorMsg);
    void progressChanged(double progress);
    void imageCountChanged();
    void imageModifiedTimeStartChanged();
    void imageModifiedTimeEndChanged();
    void geoTagCountChanged();
    void geoTagTimeStartChanged();
    void geoTagTimeEndChanged();

protected:
    void run() override;

private:
    void _insertImage(const QFileInfo& image, qint64 time);
    void _buildRecordMap();
    bool _openCsvFile(const TagMode& mode);
    bool _closeCsvFile();
    void _discardCsvFile();
    bool _writeCsvLine(const QFileInfo& image, const CaptureRecord& record);
    bool _tagImage(const QFileInfo& image, const CaptureRecord& record);
    void _checkCounts();
    void _clearRecords();
    bool _writeFileAtomically(const QString& targetPath, const QByteArray& bytes);
    /// Gives the finished temporary file its name; in a save folder the user chose, an
    /// existing file of that name is never replaced.
    bool _moveIntoPlace(const QString& temporary, const QString& target) const;

    std::atomic<bool>                       _cancel{false};
    QString                                 _logFile;
    QString                                 _imageDirectory;
    QString                                 _saveDirectory;
    QList<QFileInfo>                        _imageList;
    QList<CaptureRecord*>                   _captureRecords;
    QMap<qint64, QList<QFileInfo>>          _imagesByTime;
    QMap<quint64, QList<CaptureRecord*>>    _recordsByUtcSecond;
    int                                     _action = NoAction;
    int                                     _imageCount = 0;
    QAtomicInt                              _imageCountShown = 0;
    QAtomicInt                              _recordCountShown = 0;
    std::unique_ptr<VyrTemporaryFile>       _csvFile;
    QString                                 _csvPath;
    bool                                    _csvFailed = false;
    bool                                    _tagImages = false;
};

/// The geotag page's controller: pairs the photos of a folder with the camera captures of a
/// flight log, writes "GeoTags.csv" and, optionally, tagged copies of the photos. All file work
/// runs on the worker thread; the controller reports through its properties.
class GeoTagController : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString  logFile                 READ logFile                WRITE setLogFile            NOTIFY logFileChanged)
    Q_PROPERTY(QString  imageDirectory          READ imageDirectory         WRITE setImageDirectory     NOTIFY imageDirectoryChanged)
    Q_PROPERTY(QString  saveDirectory           READ saveDirectory          WRITE setSaveDirectory      NOTIFY saveDirectoryChanged)
    Q_PROPERTY(QString  errorMessage            READ errorMessage                                       NOTIFY errorMessageChanged)
    Q_PROPERTY(double   progress                READ progress                                           NOTIFY progressChanged)
    Q_PROPERTY(bool     inProgress              READ inProgress                                         NOTIFY inProgressChanged)
    Q_PROPERTY(int      imageCount              READ imageCount                                         NOTIFY imageCountChanged)
    Q_PROPERTY(QString  imageModifiedTimeStart  READ imageModifiedTimeStart                             NOTIFY imageModifiedTimeStartChanged)
    Q_PROPERTY(QString  imageModifiedTimeEnd    READ imageModifiedTimeEnd                               NOTIFY imageModifiedTimeEndChanged)
    Q_PROPERTY(int      geoTagCount             READ geoTagCount                                        NOTIFY geoTagCountChanged)
    Q_PROPERTY(QString  geoTagTimeStart         READ geoTagTimeStart                                    NOTIFY geoTagTimeStartChanged)
    Q_PROPERTY(QString  geoTagTimeEnd           READ geoTagTimeEnd                                      NOTIFY geoTagTimeEndChanged)

public:
    explicit GeoTagController(QObject* parent = nullptr);
    /// Cancels a running action and waits for the worker to end.
    ~GeoTagController() override;

    Q_INVOKABLE void startCSVCreationAndTagging(bool tagImages);
    Q_INVOKABLE void cancelTagging();
    Q_INVOKABLE void processImageFile();
    Q_INVOKABLE void processGeoTagFile();

    QString logFile() const { return _worker.logFile(); }
    QString imageDirectory() const { return _worker.imageDirectory(); }
    QString saveDirectory() const { return _worker.saveDirectory(); }
    QString errorMessage() const { return _errorMessage; }
    double  progress() const { return _progress; }
    bool    inProgress() const { return _running; }
    int     imageCount() const { return _worker.imageCount(); }
    QString imageModifiedTimeStart() const;
    QString imageModifiedTimeEnd() const;
    int     geoTagCount() const { return _worker.geoTagCount(); }
    QString geoTagTimeStart() const;
    QString geoTagTimeEnd() const;

    /// Paths or file URLs, as the page's dialogs give them. Ignored while the worker runs.
    void setLogFile(const QString& file);
    void setImageDirectory(const QString& dir);
    void setSaveDirectory(const QString& dir);

    static QString formatTime(qint64 msecsSinceEpoch);

    /// For tests: waits until the running action has ended.
    bool waitForWorker(unsigned long msecs) { return _worker.wait(msecs); }

public slots:
    void _workerProgressChanged(double progress);
    void _workerError(QString errorMsg);
    void _setErrorMessage(QString error);

signals:
    void logFileChanged(QString logFile);
    void imageDirectoryChanged(QString imageDirectory);
    void saveDirectoryChanged(QString saveDirectory);
    void progressChanged(double progress);
    void inProgressChanged();
    void errorMessageChanged(QString errorMessage);
    void imageCountChanged();
    void imageModifiedTimeStartChanged();
    void imageModifiedTimeEndChanged();
    void geoTagCountChanged();
    void geoTagTimeStartChanged();
    void geoTagTimeEndChanged();

private:
    void _clearError() { _setErrorMessage(QString()); }
    void _start(int action);
    void _workerFinished();
    bool _clearTaggedFolder(const QString& tagged);

    QString         _errorMessage;
    double          _progress = 0;
    bool            _running = false;
    GeoTagWorker    _worker;
};
