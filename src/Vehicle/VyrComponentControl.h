#pragma once

#include "FactGroup.h"
#include "MAVLinkLib.h"
#include "ProtocolTimer.h"
#include "VyrCommandController.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QVector>

class FTPManager;
class QTemporaryDir;
class Vehicle;
class VyrFileDownload;

Q_DECLARE_LOGGING_CATEGORY(ComponentControlLog)

/// One MAVLink component of the vehicle that describes command buttons in a definition file named
/// by its COMPONENT_INFORMATION. It owns an FTP client of its own aimed at the component; the
/// component manager hands it the component's FTP replies.
///
/// The definition file comes over MAVLink FTP ("mftp://") or HTTP(S); a file whose CRC-16 differs
/// from the advertised one is never used nor cached. Good files are cached in the component
/// definition folder under a name made from the component id (never from the URL); without a
/// save folder nothing is cached. Four tries of 5 s each, then the cached copy when it still
/// matches. Downloads land in folders private to this process and are bounded in size, as is
/// the inflated form of a ".gz" file.
///
/// The definition hooks (URL, cache file name, check value, parsing) are virtual so that a camera
/// can reuse the download and cache machinery.
class VyrComponentControl : public FactGroup
{
    Q_OBJECT
    Q_PROPERTY(bool widegetMinimized READ widegetMinimized WRITE setWidegetMinimized NOTIFY widegetMinimizedChanged)
    Q_PROPERTY(VyrCommandController* commandController READ commandController NOTIFY commandControllerChanged)

public:
    /// info may be null: the record then stays zero.
    VyrComponentControl(const mavlink_component_information_t* info, Vehicle* vehicle, int compID, QObject* parent = nullptr);
    ~VyrComponentControl() override;

    int          compID() const     { return _compID; }
    Vehicle*     vehicle() const    { return _vehicle; }
    /// The control's own FTP client, aimed at the component; null without a vehicle.
    FTPManager*  ftpManager() const { return _ftpManager; }
    bool         infoValid() const  { return _infoValid; }
    const mavlink_component_information_t& info() const { return _info; }

    /// The largest definition file taken (downloaded, cached or inflated).
    static constexpr qint64 kMaxDefinitionFileBytes = 1024 * 1024;
    /// Definition downloads before the cached copy is tried.
    static constexpr int    kDownloadTries          = 4;
    /// Time each try is given.
    static constexpr int    kDownloadRetryMSecs     = 5000;

    VyrCommandController* commandController() const { return _commandController; }
    /// Full path of the cache file; empty without a save folder.
    QString cacheFile() const           { return _cacheFile; }
    bool    useFtp() const              { return _useFtp; }
    int     remainingDownloadRetryCount() const { return _remainingDownloadRetryCount; }
    ProtocolTimer* downloadRetryTimer() { return &_downloadRetryTimer; }
    /// True while a definition download (FTP or HTTP) is under way.
    bool    downloadInProgress() const;

    /// True for the commands a definition may send: none that fly, arm, stop or reconfigure the
    /// vehicle.
    static bool isCommandAllowed(int commandId);

    bool widegetMinimized() const { return _widegetMinimized; }
    /// Always notifies, also when the value does not change.
    void setWidegetMinimized(bool minimized);

    /// Called once by the creator right after construction.
    virtual void init();

    /// The definition file's URL: general_metadata_uri up to its first NUL (never past the
    /// field); empty when the field starts with NUL.
    virtual QString  getMetaDataURL();
    /// The cache file's name for a definition fetched over HTTP.
    virtual QString  cacheFileName();
    /// The advertised check value of the definition file.
    virtual uint32_t definitionVersion();

    /// CRC-16/MCRF4XX (initial 0xFFFF, reflected polynomial 0x1021, no final XOR) of data.
    static uint16_t crc16(const QByteArray& data, uint16_t crc = 0xFFFF);
    /// The same over a whole file, read in pieces (any size); false when it cannot be read.
    static bool     fileCrc16(const QString& path, uint16_t* crc);

    /// True when the file exists, reads and its CRC equals the low 16 bits of definitionVersion().
    virtual bool _doesFileCrcMatchWithRemoteCrc(const QString& path);

signals:
    void dataReady(QByteArray data);
    void widegetMinimizedChanged();
    void commandControllerChanged();

public slots:
    /// Sends one COMMAND_LONG (params: seven values) to compId, -1 for this component. The
    /// vehicle shows the user a failure, a refusal as duplicate or a missing answer.
    void sendCommand(int commandId, int compId, QVector<float> params);

protected slots:
    virtual void _initWhenReady();
    /// An HTTP download of the definition has ended.
    virtual void _downloadFinished(QString remoteFile, QString localFile, QString errorMsg);
    virtual void _dataReady(QByteArray data);

protected:
    virtual bool _loadDefinitionFile(QByteArray& data);

    void _fileDownloadRequest(const QString& url);
    bool _ftpRequest(const QString& url);
    void _httpRequest(const QString& url);
    void _ftpDownloadComplete(const QString& file, const QString& errorMsg);
    void _downloadRetryTimeout();
    void _onAllDownloadRequestRetriesTimeout();
    void _handleDefinitionFile(const QString& url);
    /// Builds the command buttons from data and caches served (data when null).
    bool _loadComponentCommandsFromDefinitionFile(QByteArray& data, const QByteArray* served = nullptr);
    /// A downloaded file that passed its CRC check: cached (when there is a cache) and read.
    void _useDownloadedFile(const QString& file);
    /// A definition file that could not be used: fetch again while tries remain, else go on.
    void _definitionFileFailed(const QString& url);
    /// The folder FTP downloads land in, private to this process; empty when none can be made.
    QString _ftpDownloadFolder();

    Vehicle*                        _vehicle;
    int                             _compID;
    VyrFileDownload*                _netManager = nullptr;
    mavlink_component_information_t _info;
    VyrCommandController*           _commandController = nullptr;
    bool                            _infoValid = false;
    QString                         _cacheFile;
    /// The file _handleDefinitionFile reads: the cache file, or without a cache the download.
    QString                         _definitionFile;
    bool                            _cachedLoad = false;
    bool                            _widegetMinimized = false;
    ProtocolTimer                   _downloadRetryTimer;
    FTPManager*                     _ftpManager = nullptr;
    int                             _remainingDownloadRetryCount = kDownloadTries;
    bool                            _useFtp = true;
    bool                            _httpBusy = false;
    bool                            _triesExhausted = false;
    QTemporaryDir*                  _ftpDir = nullptr;
};
