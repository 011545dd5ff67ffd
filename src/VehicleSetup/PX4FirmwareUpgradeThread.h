#pragma once

#include "VyrSerialPortInfo.h"

#include <QMetaType>
#include <QObject>
#include <QSerialPortInfo>
#include <QString>

class Bootloader;
class FirmwareImage;
class QTimer;
class PX4FirmwareUpgradeThreadController;
class QThread;

/// Does the serial work of a firmware upgrade on a thread of its own: searches the ports for a
/// board every 500 ms, connects to the bootloader of a board plugged in after the search
/// started, and erases, programs, verifies and restarts it. Reached only through queued
/// signals of its PX4FirmwareUpgradeThreadController.
class PX4FirmwareUpgradeThreadWorker : public QObject
{
    Q_OBJECT

public:
    explicit PX4FirmwareUpgradeThreadWorker(PX4FirmwareUpgradeThreadController* controller);
    ~PX4FirmwareUpgradeThreadWorker() override;

    static constexpr int kSearchIntervalMSecs = 500;

signals:
    void updateProgress(int curr, int total);
    void foundBoard(bool firstAttempt, const VyrSerialPortInfo& portInfo, int type, QString boardName);
    void noBoardFound();
    void boardGone();
    void foundBoardInfo(int bootloaderVersion, int boardID, int flashSize);
    void error(const QString& errorString);
    void status(const QString& statusText);
    void eraseStarted();
    void eraseComplete();
    void flashComplete();

private slots:
    void _init();
    void _startFindBoardLoop();
    void _reboot();
    void _flash();
    void _findBoardOnce();
    void _updateProgress(int curr, int total) { emit updateProgress(curr, total); }
    void _cancel();

private:
    bool _findBoardFromPorts(VyrSerialPortInfo& portInfo, VyrSerialPortInfo::BoardType_t& type, QString& name);
    bool _erase();
    /// Reboots the board, closes its port and lets the bootloader go.
    void _releaseBootloader();

    PX4FirmwareUpgradeThreadController* _controller;
    Bootloader*         _bootloader = nullptr;
    QTimer*             _searchTimer = nullptr;
    bool                _boardPresent = false;
    bool                _firstAttempt = true;
    VyrSerialPortInfo   _boardPort;
};

/// The GUI thread's side of the upgrade worker: owns the worker thread, turns calls into queued
/// signals to the worker and repeats the worker's results on the GUI thread.
class PX4FirmwareUpgradeThreadController : public QObject
{
    Q_OBJECT

public:
    explicit PX4FirmwareUpgradeThreadController(QObject* parent = nullptr);
    ~PX4FirmwareUpgradeThreadController() override;

    /// Starts the search for a board from its first pass.
    void startFindBoardLoop();
    void cancel();
    /// Flashes image (not owned); it must stay unchanged until flashComplete or error.
    void flash(const FirmwareImage* image);
    void reboot() { emit _rebootOnThread(); }

    const FirmwareImage* image() const { return _flashImage; }

signals:
    void foundBoard(bool firstAttempt, const VyrSerialPortInfo& portInfo, int boardType, QString boardName);
    void noBoardFound();
    void boardGone();
    void foundBoardInfo(int bootloaderVersion, int boardID, int flashSize);
    void error(const QString& errorString);
    void status(const QString& status);
    void eraseStarted();
    void eraseComplete();
    void flashComplete();
    void updateProgress(int curr, int total);

    void _initThreadWorker();
    void _startFindBoardLoopOnThread();
    void _rebootOnThread();
    void _flashOnThread();
    void _cancel();

private slots:
    void _foundBoard(bool firstAttempt, const VyrSerialPortInfo& portInfo, int type, QString boardName) { emit foundBoard(firstAttempt, portInfo, type, boardName); }
    void _noBoardFound() { emit noBoardFound(); }
    void _boardGone() { emit boardGone(); }
    void _foundBoardInfo(int bootloaderVersion, int boardID, int flashSize) { emit foundBoardInfo(bootloaderVersion, boardID, flashSize); }
    void _error(const QString& errorString) { emit error(errorString); }
    void _status(const QString& statusText) { emit status(statusText); }
    void _eraseStarted() { emit eraseStarted(); }
    void _eraseComplete() { emit eraseComplete(); }
    void _flashComplete() { emit flashComplete(); }

private:
    PX4FirmwareUpgradeThreadWorker* _worker = nullptr;
    QThread*                        _workerThread = nullptr;
    const FirmwareImage*            _flashImage = nullptr;
};

Q_DECLARE_METATYPE(QSerialPortInfo)
