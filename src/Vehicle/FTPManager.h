#pragma once

#include "MAVLinkLib.h"
#include "MavlinkFTP.h"
#include "ProtocolTimer.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(FTPManagerLog)

/// Downloads one file at a time from a vehicle component over the MAVLink file transfer protocol:
/// opens it, reads it with burst reads, fills any gaps with single reads and resets the vehicle's
/// sessions. Files are named by "mftp://[;comp=N]/path" URIs. The result (the local file and an
/// error text, empty on success) comes through downloadComplete().
///
/// A download is a fixed table of steps, each with a function that starts it, a handler for the
/// vehicle's reply and a handler for the ack timer. The timer runs on ProtocolTimer, so tests move
/// through retries and time-outs without waiting.
class FTPManager : public QObject
{
    Q_OBJECT

public:
    /// parent and vehicle are the vehicle; requests go to component 1 until told otherwise.
    explicit FTPManager(Vehicle* vehicle);
    ~FTPManager() override;

    /// Starts the download of the vehicle file named by fromURI into the folder toDir. True when
    /// it started (downloadComplete follows once); false when refused (busy or a bad URI; no
    /// signal follows). A file the vehicle announces as larger than maxBytes fails at once,
    /// before anything is written.
    bool download(const QString& fromURI, const QString& toDir, quint32 maxBytes = kDefaultMaxFileBytes);

    /// Gives up the running download: the vehicle's session is terminated and downloadComplete
    /// reports "Aborted". Does nothing before the vehicle acknowledged the open, or when idle.
    void abortDownload();

    /// Every message of the vehicle goes through here; only FILE_TRANSFER_PROTOCOL is taken.
    void _mavlinkMessageReceived(const mavlink_message_t& message);

    /// The component requests go to (and replies must come from).
    uint8_t targetComponentId() const       { return _targetCompId; }
    void    setTargetComponentId(uint8_t compId) { _targetCompId = compId; }

    bool    isIdle() const                  { return _currentStep == -1; }


    static constexpr int kAckTimeoutMSecs   = 1000;
    static constexpr int kUnitTestAckTimeoutMSecs = 20;     ///< while the application runs its unit tests
    static constexpr int kMaxRetries        = 10;
    /// The largest file a caller that names no bound of its own takes.
    static constexpr quint32 kDefaultMaxFileBytes = 64u * 1024u * 1024u;

    /// Splits a URI into the vehicle path and, when it names one, the component. False for another
    /// scheme or a bad component number. Public for tests.
    static bool _parseURI(const QString& uri, QString& path, uint8_t& compId);
    /// The local file name for a vehicle path: the text after the last '/' or '\'. Empty when that
    /// would not name a file inside the target folder ("", "." or "..").
    static QString _localFileName(const QString& vehiclePath);

    /// Text of a Nak's error code (and errno), for the log.
    static QString _nakErrorText(const MavlinkFTP::Request* nak);

signals:
    /// file: absolute local path; errorMsg empty on success. On failure the partial file is gone.
    void downloadComplete(const QString& file, const QString& errorMsg);
    /// Fraction of the file written, after each data packet (only while the file size is known).
    void commandProgress(float value);

private slots:
    void _ackOrNakTimeout();

private:
    typedef void (FTPManager::*StepBeginFn)();
    typedef void (FTPManager::*StepAckOrNakFn)(const MavlinkFTP::Request* ackOrNak);
    typedef void (FTPManager::*StepTimeoutFn)();

    struct StepFunctions {
        StepBeginFn     begin;
        StepAckOrNakFn  ackOrNak;
        StepTimeoutFn   timeout;
    };

    struct MissingData {
        uint32_t offset;
        uint32_t cBytesMissing;
    };

    struct DownloadState {
        uint8_t             sessionId       = 0;
        uint32_t            expectedOffset  = 0;
        uint32_t            bytesWritten    = 0;
        QList<MissingData>  missingData;
        QString             fullPathOnVehicle;
        QDir                toDir;
        QString             fileName;
        uint32_t            fileSize        = 0;
        uint32_t            maxFileSize     = 0;
        QFile               file;
        int                 retryCount      = 0;
        int                 emptyAckCount   = 0;    ///< data acks in a row that carried nothing

        void reset();
    };

    void _advanceToNextStep();
    void _downloadComplete(const QString& errorMsg);
    void _sendRequestExpectAck(MavlinkFTP::Request* request);
    /// Writes a data packet at its offset; false (and the download failed) when the write fell short.
    bool _writeData(const MavlinkFTP::Request* ack);
    /// Counts a data ack that carried no bytes; false (and the download failed) once more came
    /// in a row than the retries allow.
    bool _countEmptyAck(const MavlinkFTP::Request* ack);
    void _emitProgress();

    void _openFileROBegin();
    void _openFileROAckOrNak(const MavlinkFTP::Request* ackOrNak);
    void _openFileROTimeout();

    void _burstReadFileBegin();
    void _burstReadFileWorker(bool firstRequest);
    void _burstReadFileAckOrNak(const MavlinkFTP::Request* ackOrNak);
    void _burstReadFileTimeout();

    void _fillMissingBlocksBegin();
    void _fillMissingBlocksWorker(bool firstRequest);
    void _fillMissingBlocksAckOrNak(const MavlinkFTP::Request* ackOrNak);
    void _fillMissingBlocksTimeout();

    void _resetSessionsBegin();
    void _resetSessionsAckOrNak(const MavlinkFTP::Request* ackOrNak);
    void _resetSessionsTimeout();

    void _downloadCompleteNoError();

    void _terminateSessionBegin();
    void _terminateSessionAckOrNak(const MavlinkFTP::Request* ackOrNak);
    void _terminateSessionTimeout();

    void _abortComplete();

    static const StepFunctions _downloadSteps[];
    static const StepFunctions _abortSteps[];

    Vehicle*                _vehicle;
    uint8_t                 _targetCompId       = MAV_COMP_ID_AUTOPILOT1;
    QList<StepFunctions>    _steps;
    DownloadState           _downloadState;
    ProtocolTimer           _ackTimer;
    int                     _currentStep        = -1;
    uint16_t                _expectedSeqNumber  = 0;
    uint8_t                 _fillRequestSize    = 0;    ///< bytes asked by the running ReadFile
};
