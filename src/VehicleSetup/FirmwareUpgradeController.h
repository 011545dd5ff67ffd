#pragma once

#include "ProtocolTimer.h"
#include "VyrSerialPortInfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class Fact;
class FirmwareImage;
class PX4FirmwareUpgradeThreadController;
class VyrFileDownload;
class VyrToolbox;

/// The controller of the firmware upgrade page: starts the board search on the upgrade worker
/// thread, holds back automatic link connections meanwhile, picks the firmware for the user's
/// choice (fixed tables for PX4, SiK radios and PX4 Flow; the ArduPilot manifest; a file or URL
/// the user gives and confirms), downloads it over HTTPS from the configured firmware hosts,
/// loads it, checks it against the board and hands it to the worker. Its reports are lines of
/// rich text (statusLogAppended) and a progress value from 0 to 1.
class FirmwareUpgradeController : public QObject
{
    Q_OBJECT

public:
    enum AutoPilotStackType_t {
        AutoPilotStackPX4,
        AutoPilotStackAPM,
        PX4FlowPX4,
        PX4FlowAPM,
        SiKRadio,
        SingleFirmwareMode
    };
    Q_ENUM(AutoPilotStackType_t)

    enum FirmwareBuildType_t {
        StableFirmware,
        BetaFirmware,
        DeveloperFirmware,
        CustomFirmware
    };
    Q_ENUM(FirmwareBuildType_t)

    enum FirmwareVehicleType_t {
        CopterFirmware,
        HeliFirmware,
        PlaneFirmware,
        RoverFirmware,
        SubFirmware,
        DefaultVehicleFirmware
    };
    Q_ENUM(FirmwareVehicleType_t)

    struct FirmwareChoice {
        AutoPilotStackType_t    stack;
        FirmwareBuildType_t     build;
        FirmwareVehicleType_t   vehicle;
        bool operator==(const FirmwareChoice& other) const
        {
            return stack == other.stack && build == other.build && vehicle == other.vehicle;
        }
    };
    using FirmwareTable = QHash<FirmwareChoice, QString>;

    struct ApmManifestEntry {
        int                     boardId = 0;
        FirmwareBuildType_t     buildType = CustomFirmware;
        FirmwareVehicleType_t   vehicleType = DefaultVehicleFirmware;
        QString                 url;
        QString                 version;
        QStringList             bootloaderPortNames;
        QString                 friendlyName;
        bool                    chibios = false;
        bool                    fmuv2 = false;
        QString                 sha256;     ///< lower-case hex; empty when the manifest gives none
    };

    Q_PROPERTY(bool         downloadingFirmwareList     READ downloadingFirmwareList    WRITE setDownloadingFirmwareList    NOTIFY downloadingFirmwareListChanged)
    Q_PROPERTY(QString      boardPort                   READ boardPort                                                      NOTIFY boardFound)
    Q_PROPERTY(QString      boardDescription            READ boardDescription                                               NOTIFY boardFound)
    Q_PROPERTY(QString      boardType                   READ boardType                  WRITE setBoardType                  NOTIFY boardFound)
    Q_PROPERTY(bool         pixhawkBoard                READ pixhawkBoard                                                   NOTIFY boardFound)
    Q_PROPERTY(bool         px4FlowBoard                READ px4FlowBoard                                                   NOTIFY boardFound)
    Q_PROPERTY(FirmwareBuildType_t selectedFirmwareBuildType READ selectedFirmwareBuildType WRITE setSelectedFirmwareBuildType NOTIFY selectedFirmwareBuildTypeChanged)
    Q_PROPERTY(QStringList  apmFirmwareNames            READ apmFirmwareNames           WRITE setApmFirmwareNames           NOTIFY apmFirmwareNamesChanged)
    Q_PROPERTY(int          apmFirmwareNamesBestIndex   READ apmFirmwareNamesBestIndex  WRITE setApmFirmwareNamesBestIndex  NOTIFY apmFirmwareNamesChanged)
    Q_PROPERTY(QStringList  apmFirmwareUrls             READ apmFirmwareUrls            WRITE setApmFirmwareUrls            NOTIFY apmFirmwareNamesChanged)
    Q_PROPERTY(QString      px4StableVersion            READ px4StableVersion                                               NOTIFY px4StableVersionChanged)
    Q_PROPERTY(QString      px4BetaVersion              READ px4BetaVersion                                                 NOTIFY px4BetaVersionChanged)
    /// The page's progress bar value, 0 to 1 (the erase estimate may pass 1).
    Q_PROPERTY(double       progress                    READ progress                                                       NOTIFY progressChanged)
    /// Every status line so far, as rich text lines joined with "<br>".
    Q_PROPERTY(QString      statusText                  READ statusText                                                     NOTIFY statusLogAppended)
    Q_PROPERTY(bool         singleFirmwareMode          READ singleFirmwareMode                                             CONSTANT)
    /// The worker erases, programs and verifies a board: from the hand-over of the image until
    /// flashComplete or an error. The page keeps the user on it meanwhile.
    Q_PROPERTY(bool         flashInProgress             READ flashInProgress                                                NOTIFY flashInProgressChanged)

    /// For QML: the application's toolbox.
    explicit FirmwareUpgradeController(QObject* parent = nullptr);
    explicit FirmwareUpgradeController(VyrToolbox* toolbox, QObject* parent = nullptr);
    ~FirmwareUpgradeController() override;

    Q_INVOKABLE void startBoardSearch();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void flash(AutoPilotStackType_t stackType, FirmwareBuildType_t firmwareType = StableFirmware,
                           FirmwareVehicleType_t vehicleType = DefaultVehicleFirmware);
    /// A location from the ArduPilot list, or a file or URL the user gave: the latter is flashed
    /// only once confirmFirmwareLocation(true) answered the confirmFirmwareLocationRequested that
    /// names it.
    Q_INVOKABLE void flashFirmwareUrl(const QString& firmwareUrl);
    Q_INVOKABLE void confirmFirmwareLocation(bool confirmed);
    Q_INVOKABLE void flashSingleFirmwareMode(FirmwareBuildType_t firmwareType);
    Q_INVOKABLE FirmwareVehicleType_t vehicleTypeFromFirmwareSelectionIndex(int index);
    Q_INVOKABLE QStringList availableBoardsName();

    bool        downloadingFirmwareList() const { return _downloadingList; }
    void        setDownloadingFirmwareList(bool downloading);
    QString     boardPort() const           { return _portInfo.portName(); }
    QString     boardDescription() const    { return _portInfo.description(); }
    QString     boardType() const           { return _boardName; }
    void        setBoardType(const QString& boardType);
    bool        pixhawkBoard() const        { return _boardClass == VyrSerialPortInfo::BoardTypePixhawk; }
    bool        px4FlowBoard() const        { return _boardClass == VyrSerialPortInfo::BoardTypePX4Flow; }
    FirmwareBuildType_t selectedFirmwareBuildType() const { return _buildType; }
    void        setSelectedFirmwareBuildType(FirmwareBuildType_t firmwareType);
    QStringList apmFirmwareNames() const    { return _apmNames; }
    void        setApmFirmwareNames(const QStringList& names);
    int         apmFirmwareNamesBestIndex() const { return _apmBestIndex; }
    void        setApmFirmwareNamesBestIndex(int index);
    QStringList apmFirmwareUrls() const     { return _apmUrls; }
    void        setApmFirmwareUrls(const QStringList& urls);
    QString     px4StableVersion() const    { return _px4Stable; }
    QString     px4BetaVersion() const      { return _px4Beta; }
    double      progress() const            { return _progress; }
    QString     statusText() const          { return _statusLines.join(QStringLiteral("<br>")); }
    bool        singleFirmwareMode() const  { return _singleFirmwareMode; }
    bool        flashInProgress() const     { return _flashInProgress; }

    /// The usable entries of the ArduPilot manifest read so far.
    QList<ApmManifestEntry> manifestEntries() const { return _manifestEntries; }

    static constexpr int kEraseTickMSecs = 500;
    static constexpr int kEraseEstimateMSecs = 15000;

signals:
    void boardFound();
    void showFirmwareSelectDlg();
    void noBoardFound();
    void boardGone();
    void flashComplete();
    void flashCancelled();
    void error();
    void selectedFirmwareBuildTypeChanged(FirmwareBuildType_t firmwareType);
    void apmFirmwareNamesChanged();
    void px4StableVersionChanged(const QString& px4StableVersion);
    void px4BetaVersionChanged(const QString& px4BetaVersion);
    void downloadingFirmwareListChanged(bool downloadingFirmwareList);
    /// One more status line (rich text; outside text in it is escaped).
    void statusLogAppended(const QString& line);
    void progressChanged(double progress);
    void flashInProgressChanged(bool flashInProgress);
    /// The user is asked whether to flash the file or URL named.
    void confirmFirmwareLocationRequested(const QString& location);

private slots:
    void _firmwareDownloadProgress(qlonglong curr, qlonglong total);
    void _firmwareDownloadComplete(const QString& remoteFile, const QString& localFile, const QString& errorMsg);
    void _foundBoard(bool firstAttempt, const VyrSerialPortInfo& portInfo, int boardType, const QString& boardName);
    void _noBoardFound() { emit noBoardFound(); }
    void _boardGone() { emit boardGone(); }
    void _foundBoardInfo(int bootloaderVersion, int boardID, int flashSize);
    void _error(const QString& errorString);
    void _status(const QString& statusString) { _appendStatusLog(statusString); }
    void _bootloaderSyncFailed();
    void _flashComplete();
    void _updateProgress(int curr, int total);
    void _eraseStarted();
    void _eraseComplete() { _eraseTimer.stop(); }
    void _eraseProgressTick();
    void _px4ReleasesGithubDownloadComplete(const QString& remoteFile, const QString& localFile, const QString& errorMsg);
    void _ardupilotManifestDownloadComplete(const QString& remoteFile, const QString& localFile, const QString& errorMsg);
    void _buildAPMFirmwareNames();

private:
    void    _getFirmwareFile(const FirmwareChoice& choice);
    void    _downloadFirmware();
    void    _firmwareTableForBoard(uint32_t boardId);
    void    _errorCancel(const QString& msg);
    void    _appendStatusLog(const QString& text, bool highlighted = false);
    void    _setProgress(double progress);
    void    _determinePX4StableVersion();
    void    _downloadArduPilotManifest();
    void    _allowConnections();
    void    _setFlashInProgress(bool flashInProgress);
    /// The configured host address (scheme, host and port) of a FirmwareUpgrade setting.
    QString _server(Fact* fact) const;
    /// An HTTPS location on one of the configured firmware hosts.
    bool    _isFirmwareHostLocation(const QString& location) const;
    QString _expectedSha256(const QString& location) const;

    VyrToolbox*             _toolbox = nullptr;
    QString                 _singleFirmwareUrl;
    bool                    _singleFirmwareMode = false;
    bool                    _downloadingList = false;
    FirmwareTable           _flowTable;
    FirmwareTable           _firmwareTable;
    QList<FirmwareVehicleType_t> _apmVehicleTypes;
    bool                    _blSeen = false;
    uint32_t                _blRevision = 0;
    uint32_t                _blBoardId = 0;
    uint32_t                _blFlashSize = 0;
    bool                    _pendingFlash = false;
    FirmwareChoice          _pendingChoice { AutoPilotStackPX4, StableFirmware, DefaultVehicleFirmware };
    QString                 _firmwareLocation;
    bool                    _userLocation = false;          ///< the location came from the user
    QString                 _confirmationPending;           ///< a user location waiting for its answer
    QString                 _confirmedLocation;             ///< the user location confirmed
    PX4FirmwareUpgradeThreadController* _threadController = nullptr;
    int                     _eraseTicks = 0;
    ProtocolTimer           _eraseTimer { this };
    QStringList             _statusLines;
    double                  _progress = 0;
    VyrSerialPortInfo       _portInfo;
    int                     _boardClass = VyrSerialPortInfo::BoardTypeUnknown;
    QString                 _boardName;
    FirmwareBuildType_t     _buildType = StableFirmware;
    FirmwareImage*          _image = nullptr;
    QPointer<VyrFileDownload> _firmwareDownload;
    QString                 _px4Stable;
    QString                 _px4Beta;
    QList<ApmManifestEntry> _manifestEntries;
    QHash<QString, FirmwareBuildType_t>   _buildTypeByName;
    QHash<QString, FirmwareVehicleType_t> _vehicleTypeByName;
    QStringList             _apmNames;
    int                     _apmBestIndex = 0;
    QStringList             _apmUrls;
    Fact*                   _chibiosSetting = nullptr;
    Fact*                   _vehicleTypeSetting = nullptr;
    bool                    _connectionsSuspended = false;
    /// This page's own hold on the link manager's connections (set in the constructor).
    quint64                 _connectionHolder = 0;
    bool                    _flashInProgress = false;
};

inline uint qHash(const FirmwareUpgradeController::FirmwareChoice& choice, uint seed = 0)
{
    return ::qHash(static_cast<uint>(choice.stack) + static_cast<uint>(choice.build) * 256u
                   + static_cast<uint>(choice.vehicle) * 65536u, seed);
}
