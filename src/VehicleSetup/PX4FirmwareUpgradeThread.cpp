/*
 * Finds a flight controller or radio on the serial ports and flashes it on a separate thread. The
 * controller emits signals that reach the worker's slots through the worker thread's event queue,
 * and the worker's result signals come back the same way to be emitted again by the controller. A
 * search pass runs, re-arms a single-shot timer and repeats until a board appears after the first
 * pass, when the bootloader is opened and the search ends. That bootloader object is the state
 * shared by _flash, _reboot and _cancel, which do nothing while it is null. _init must run before
 * a search, as it makes the timer.
 */
#include "PX4FirmwareUpgradeThread.h"

#include "Bootloader.h"
#include "FirmwareImage.h"
#include "VyrLoggingCategory.h"

#include <QMetaType>
#include <QThread>
#include <QTimer>

PX4FirmwareUpgradeThreadWorker::PX4FirmwareUpgradeThreadWorker(PX4FirmwareUpgradeThreadController* controller)
    : _controller(controller)
{
    // These are automatic connections, which choose direct or queued delivery when the signal is
    // emitted. They are made while the worker still belongs to the creating thread, yet the slots
    // run on the worker thread once the controller has moved it there.
    connect(_controller, &PX4FirmwareUpgradeThreadController::_initThreadWorker,            this, &PX4FirmwareUpgradeThreadWorker::_init);
    connect(_controller, &PX4FirmwareUpgradeThreadController::_startFindBoardLoopOnThread,  this, &PX4FirmwareUpgradeThreadWorker::_startFindBoardLoop);
    connect(_controller, &PX4FirmwareUpgradeThreadController::_flashOnThread,               this, &PX4FirmwareUpgradeThreadWorker::_flash);
    connect(_controller, &PX4FirmwareUpgradeThreadController::_rebootOnThread,              this, &PX4FirmwareUpgradeThreadWorker::_reboot);
    connect(_controller, &PX4FirmwareUpgradeThreadController::_cancel,                      this, &PX4FirmwareUpgradeThreadWorker::_cancel);
}

PX4FirmwareUpgradeThreadWorker::~PX4FirmwareUpgradeThreadWorker() = default;

void PX4FirmwareUpgradeThreadWorker::_init()
{
    // Made here so that the timer belongs to the worker thread.
    _searchTimer = new QTimer(this);
    // Single shot, because each pass re-arms the timer itself at its end. Passes therefore cannot
    // pile up when listing ports is slow, and a pass that returns early ends the search.
    _searchTimer->setSingleShot(true);
    _searchTimer->setInterval(kSearchIntervalMSecs);
    connect(_searchTimer, &QTimer::timeout, this, &PX4FirmwareUpgradeThreadWorker::_findBoardOnce);
}

void PX4FirmwareUpgradeThreadWorker::_startFindBoardLoop()
{
    // Forgets the result of an earlier search, so a board that is still attached is reported again
    // and counts as a first-pass find.
    _boardPresent = false;
    _firstAttempt = true;
    _findBoardOnce();
}

// One pass of the search, which reports changes only. For example, with a board attached from the
// start, pass 1 emits foundBoard with true and does not connect. Unplugging it makes a later pass
// emit boardGone, and plugging it in again emits foundBoard with false and opens the bootloader. A
// board that stays attached between passes causes no further signal.
void PX4FirmwareUpgradeThreadWorker::_findBoardOnce()
{
    qCDebug(FirmwareUpgradeVerboseLog) << "_findBoardOnce";

    VyrSerialPortInfo portInfo;
    VyrSerialPortInfo::BoardType_t boardType = VyrSerialPortInfo::BoardTypeUnknown;
    QString boardName;

    if (_findBoardFromPorts(portInfo, boardType, boardName)) {
        if (!_boardPresent) {
            _boardPresent = true;
            _boardPort = portInfo;
            emit foundBoard(_firstAttempt, portInfo, boardType, boardName);
            if (!_firstAttempt) {
                // Plugged in after the search started: its bootloader is running now.
                _bootloader = new Bootloader(boardType == VyrSerialPortInfo::BoardTypeSiKRadio, this);
                // The bootloader is made here, on the worker thread, as a child of the worker. Its
                // progress goes out through the worker's own signal, so the controller needs no
                // connection to an object that comes and goes.
                connect(_bootloader, &Bootloader::updateProgress, this, &PX4FirmwareUpgradeThreadWorker::_updateProgress);

                if (_bootloader->open(portInfo.portName())) {
                    uint32_t bootloaderVersion = 0;
                    uint32_t boardId = 0;
                    uint32_t flashSize = 0;
                    // The three values are filled in by the call and sent on only when it
                    // succeeds. The bootloader then stays open, waiting for _flash or _cancel.
                    if (_bootloader->getBoardInfo(bootloaderVersion, boardId, flashSize)) {
                        emit foundBoardInfo(static_cast<int>(bootloaderVersion), static_cast<int>(boardId),
                                            static_cast<int>(flashSize));
                    } else {
                        emit error(_bootloader->errorString());
                    }
                } else {
                    emit error(_bootloader->errorString());
                }
                // Connected (or failed to): the search ends here.
                return;
            }
        }
    } else if (_boardPresent) {
        _boardPresent = false;
        qCDebug(FirmwareUpgradeLog) << "Board gone";
        emit boardGone();
    } else if (_firstAttempt) {
        // Reached on the first pass only; later passes without a board stay silent, so the
        // listener hears this at most once per search.
        emit noBoardFound();
    }

    // From here on, a newly seen board counts as plugged in during the search, which is the
    // condition for connecting to it.
    _firstAttempt = false;
    _searchTimer->start();
}

// Takes the first port in list order whose board is recognised and of one of the three accepted
// types; further boards are ignored. The output arguments are written only when it returns true.
bool PX4FirmwareUpgradeThreadWorker::_findBoardFromPorts(VyrSerialPortInfo& portInfo,
                                                         VyrSerialPortInfo::BoardType_t& type, QString& name)
{
    const QList<VyrSerialPortInfo> ports = VyrSerialPortInfo::availablePorts();
    for (const VyrSerialPortInfo& info : ports) {
        VyrSerialPortInfo::BoardType_t boardType = VyrSerialPortInfo::BoardTypeUnknown;
        QString boardName;
        const bool known = info.lookupBoardInfo(boardType, boardName);

        qCDebug(FirmwareUpgradeVerboseLog) << "Serial Port --------------";
        qCDebug(FirmwareUpgradeVerboseLog) << "\tboard type" << boardType;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tboard name" << boardName;
        qCDebug(FirmwareUpgradeVerboseLog) << "\tmanufacturer:" << info.manufacturer();
        qCDebug(FirmwareUpgradeVerboseLog) << "\tport name:" << info.portName();
        qCDebug(FirmwareUpgradeVerboseLog) << "\tdescription:" << info.description();
        qCDebug(FirmwareUpgradeVerboseLog) << "\tsystem location:" << info.systemLocation();
        qCDebug(FirmwareUpgradeVerboseLog) << "\tvendor ID:" << info.vendorIdentifier();
        qCDebug(FirmwareUpgradeVerboseLog) << "\tproduct ID:" << info.productIdentifier();

        if (known && (boardType == VyrSerialPortInfo::BoardTypePixhawk || boardType == VyrSerialPortInfo::BoardTypeSiKRadio
                      || boardType == VyrSerialPortInfo::BoardTypePX4Flow)) {
            portInfo = info;
            type = boardType;
            name = boardName;
            return true;
        }
    }
    return false;
}

// Needs a bootloader, so callers check for null first. The reboot request goes out before the port
// is closed, and clearing the pointer turns later _reboot, _flash and _cancel calls into no-ops
// until a search connects again.
void PX4FirmwareUpgradeThreadWorker::_releaseBootloader()
{
    _bootloader->reboot();
    _bootloader->close();
    _bootloader->deleteLater();
    _bootloader = nullptr;
}

void PX4FirmwareUpgradeThreadWorker::_reboot()
{
    if (_bootloader) {
        _bootloader->reboot();
    }
}

// Runs the whole upgrade in one slot call: check the image, enter flash mode, erase, program,
// verify, reboot. Requests queued by the controller meanwhile wait until control returns to the
// worker's event loop. A failed step stops the sequence, so nothing is programmed after a failed
// erase and flashComplete is never emitted after a failed verify.
void PX4FirmwareUpgradeThreadWorker::_flash()
{
    qCDebug(FirmwareUpgradeLog) << "PX4FirmwareUpgradeThreadWorker::_flash";
    if (!_bootloader) {
        return;
    }
    // The controller stores the pointer before it emits the signal that leads here, so this reads
    // the image meant for this request.
    const FirmwareImage* image = _controller->image();
    if (!image) {
        emit error(tr("No firmware image to flash"));
        _releaseBootloader();
        return;
    }
    // An image with nothing in it would leave the board erased: refused before the erase.
    if (image->imageSize() == 0 || (!image->imageIsBinFormat() && image->hexBlockCount() == 0)) {
        // The block count matters only for images not in bin format: a bin image of 4096 bytes
        // passes whatever its block count, while another format with a nonzero size but no blocks
        // ends here.
        emit error(tr("The firmware image is empty"));
        _releaseBootloader();
        return;
    }

    if (!_bootloader->enterFlashMode()) {
        emit error(_bootloader->errorString());
        return;
    }

    // _erase has already emitted the error text, so emitting one here would report the same
    // failure twice.
    if (!_erase()) {
        _releaseBootloader();
        return;
    }

    emit status(tr("Programming new version..."));
    if (!_bootloader->program(image)) {
        qCDebug(FirmwareUpgradeLog) << "Program failed:" << _bootloader->errorString();
        emit error(_bootloader->errorString());
        _releaseBootloader();
        return;
    }
    qCDebug(FirmwareUpgradeLog) << "Program complete";
    emit status(QStringLiteral("Program complete"));

    emit status(tr("Verifying program..."));
    if (!_bootloader->verify(image)) {
        qCDebug(FirmwareUpgradeLog) << "Verify failed:" << _bootloader->errorString();
        emit error(_bootloader->errorString());
        _releaseBootloader();
        return;
    }
    qCDebug(FirmwareUpgradeLog) << "Verify complete";
    emit status(tr("Verify complete"));

    emit status(tr("Rebooting board"));
    // Released before flashComplete, so the port has been closed and the bootloader dropped by the
    // time the controller hears of success.
    _releaseBootloader();
    emit flashComplete();
}

// Returns whether the erase worked. eraseStarted is emitted in either case, but eraseComplete only
// on success; a failure is announced by error instead.
bool PX4FirmwareUpgradeThreadWorker::_erase()
{
    qCDebug(FirmwareUpgradeLog) << "PX4FirmwareUpgradeThreadWorker::_erase";
    emit eraseStarted();
    emit status(tr("Erasing previous program..."));
    if (_bootloader->erase()) {
        qCDebug(FirmwareUpgradeLog) << "Erase complete";
        emit status(tr("Erase complete"));
        emit eraseComplete();
        return true;
    }
    qCDebug(FirmwareUpgradeLog) << "Erase failed:" << _bootloader->errorString();
    emit error(_bootloader->errorString());
    return false;
}

void PX4FirmwareUpgradeThreadWorker::_cancel()
{
    qCDebug(FirmwareUpgradeLog) << "_cancel";
    if (_bootloader) {
        _releaseBootloader();
    }
}

//-----------------------------------------------------------------------------

PX4FirmwareUpgradeThreadController::PX4FirmwareUpgradeThreadController(QObject* parent)
    : QObject(parent)
{
    // Both cross the thread boundary in queued signals.
    qRegisterMetaType<VyrSerialPortInfo>();
    qRegisterMetaType<QSerialPortInfo>();

    // The worker gets no QObject parent, because moveToThread refuses an object that has one. Its
    // lifetime is tied to the thread's finished signal instead.
    _worker = new PX4FirmwareUpgradeThreadWorker(this);
    _workerThread = new QThread(this);
    _workerThread->setObjectName(QStringLiteral("FirmwareUpgrade"));
    _worker->moveToThread(_workerThread);
    // The worker and what it made go with the end of their thread, on that thread.
    connect(_workerThread, &QThread::finished, _worker, &QObject::deleteLater);

    // The worker's signals end in slots of the controller, which lives on another thread, so
    // listeners of the controller are called on the controller's thread and never on the worker's.
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::updateProgress, this, &PX4FirmwareUpgradeThreadController::updateProgress);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::foundBoard,     this, &PX4FirmwareUpgradeThreadController::_foundBoard);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::noBoardFound,   this, &PX4FirmwareUpgradeThreadController::_noBoardFound);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::boardGone,      this, &PX4FirmwareUpgradeThreadController::_boardGone);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::foundBoardInfo, this, &PX4FirmwareUpgradeThreadController::_foundBoardInfo);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::error,          this, &PX4FirmwareUpgradeThreadController::_error);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::status,         this, &PX4FirmwareUpgradeThreadController::_status);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::eraseStarted,   this, &PX4FirmwareUpgradeThreadController::_eraseStarted);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::eraseComplete,  this, &PX4FirmwareUpgradeThreadController::_eraseComplete);
    connect(_worker, &PX4FirmwareUpgradeThreadWorker::flashComplete,  this, &PX4FirmwareUpgradeThreadController::_flashComplete);

    _workerThread->start(QThread::InheritPriority);
    // Queued events for one receiver are delivered in posting order, so _init runs before any
    // search requested later and the timer exists by the first pass.
    emit _initThreadWorker();
}

PX4FirmwareUpgradeThreadController::~PX4FirmwareUpgradeThreadController()
{
    // quit takes effect once the running slot has returned to the event loop, and wait has no time
    // limit, so destroying the controller during a flash blocks until _flash is done. The wait is
    // needed because the worker reads the image through the controller, and because a QThread must
    // not be deleted while it runs.
    _workerThread->quit();
    _workerThread->wait();
    delete _workerThread;
}

void PX4FirmwareUpgradeThreadController::startFindBoardLoop()
{
    qCDebug(FirmwareUpgradeLog) << "PX4FirmwareUpgradeThreadController::findBoard";
    emit _startFindBoardLoopOnThread();
}

void PX4FirmwareUpgradeThreadController::cancel()
{
    qCDebug(FirmwareUpgradeLog) << "PX4FirmwareUpgradeThreadController::cancel";
    emit _cancel();
}

void PX4FirmwareUpgradeThreadController::flash(const FirmwareImage* image)
{
    // Stored before the signal is emitted, since the signal carries no image and the worker
    // fetches it through image().
    _flashImage = image;
    emit _flashOnThread();
}
