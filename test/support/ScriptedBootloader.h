#pragma once

#include "PseudoTerminal.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <atomic>
#include <thread>

class ManualProtocolTimeSource;

/// A board's serial bootloader played on a pseudo-terminal, on a thread of its own, for the
/// firmware upgrade tests: a PX4-family bootloader (sync, device values, erase, programming,
/// read-back, CRC of the whole flash, boot) or a SiK radio, which starts in AT command mode
/// (57600 baud: "+++", "ATI2", "AT&UPDATE", "ATZ") and has a bootloader of its own (16-bit load
/// addresses, no CRC).
///
/// Answers come at once unless the script keeps them back. With a ManualProtocolTimeSource
/// given, the device moves that clock forward while it keeps an answer back (a silent command,
/// a slow erase), so that the client's time-outs pass without real waiting and never where the
/// device answers.
class ScriptedBootloader
{
public:
    enum Kind { PX4Bootloader, SiKRadio };

    explicit ScriptedBootloader(Kind kind = PX4Bootloader, ManualProtocolTimeSource* clock = nullptr);
    ~ScriptedBootloader();

    bool    isValid() const { return _pty.isValid(); }
    /// The device path the client opens.
    QString portPath() const { return _pty.slavePath(); }

    // Script; set before the client talks to the device (or between steps).
    void setRevision(uint32_t revision)         { QMutexLocker l(&_mutex); _revision = revision; }
    void setBoardId(uint32_t boardId)           { QMutexLocker l(&_mutex); _boardId = boardId; }
    /// Flash size in bytes; the flash is erased (0xFF).
    void setFlashSize(uint32_t flashSize);
    /// The reply status to cmd (instead of PROTO_OK), e.g. 0x11; value bytes are still sent.
    void setReplyStatus(uint8_t cmd, uint8_t status)    { QMutexLocker l(&_mutex); _replyStatus[cmd] = status; }
    /// Two bytes sent in place of the reply to cmd.
    void setRawReply(uint8_t cmd, const QByteArray& reply) { QMutexLocker l(&_mutex); _rawReply[cmd] = reply; }
    /// cmd gets no answer at all.
    void setSilent(uint8_t cmd)                 { QMutexLocker l(&_mutex); _silent[cmd] = true; }
    /// The erase answers after msecs (protocol time with a clock given, real time without).
    void setEraseDelay(int msecs)               { QMutexLocker l(&_mutex); _eraseDelay = msecs; }
    /// Reads of flash at offset answer value (the programmed byte stays as it was).
    void corruptReadBack(uint32_t offset, uint8_t value) { QMutexLocker l(&_mutex); _corrupt[offset] = value; }
    /// Added to the CRC the board reports.
    void setCrcOffset(uint32_t offset)          { QMutexLocker l(&_mutex); _crcOffset = offset; }
    /// SiK radio: the radio firmware answers "+++" (true by default).
    void setRadioAnswersCommandMode(bool answers) { QMutexLocker l(&_mutex); _radioAnswersPlus = answers; }
    /// SiK radio: the line ATI2 answers after its echo.
    void setRadioBoardLine(const QByteArray& line) { QMutexLocker l(&_mutex); _radioBoardLine = line; }
    /// SiK radio: starts in its bootloader instead of AT mode.
    void setRadioInBootloader(bool inBootloader) { QMutexLocker l(&_mutex); _radioInBootloader = inBootloader; }
    /// "AT&UPDATE" is echoed (true by default); false leaves the radio silent.
    void setRadioAnswersUpdate(bool answers)    { QMutexLocker l(&_mutex); _radioAnswersUpdate = answers; }

    /// One command as the device received it: the command byte, its operand (parameter, byte
    /// count or 16-bit address) and the line speed at the time.
    struct Command {
        uint8_t     cmd = 0;
        uint32_t    operand = 0;
        int         baud = 0;
    };
    QList<Command>  commands() const            { QMutexLocker l(&_mutex); return _commands; }
    int             commandCount(uint8_t cmd) const;
    /// The AT command lines received ("+++" included), in order.
    QStringList     atCommands() const          { QMutexLocker l(&_mutex); return _atCommands; }
    /// Flash contents (programmed bytes, 0xFF elsewhere).
    QByteArray      flash() const               { QMutexLocker l(&_mutex); return _flash; }
    int             bootCount() const           { QMutexLocker l(&_mutex); return _bootCount; }
    int             eraseCount() const          { QMutexLocker l(&_mutex); return _eraseCount; }
    /// Highest address programmed + 1.
    uint32_t        programmedEnd() const       { QMutexLocker l(&_mutex); return _programmedEnd; }
    /// The CRC the board reports: over the whole flash, initial 0, no final inversion.
    uint32_t        flashCrc() const;
    /// True while the device plays its bootloader (a radio after AT&UPDATE).
    bool            inBootloader() const        { QMutexLocker l(&_mutex); return _kind == PX4Bootloader || _radioInBootloader; }

    /// The board goes away (the terminal closes).
    void unplug();

private:
    void _run();
    /// Handles what is complete at the start of input; false when more bytes are needed.
    bool _handleBootloader(QByteArray& input, QByteArray& reply, int& delayMSecs, bool& silent);
    bool _handleAtMode(QByteArray& input, QByteArray& reply, bool& silent);
    void _wait(int msecs);

    PseudoTerminal              _pty;
    ManualProtocolTimeSource*   _clock;
    mutable QMutex              _mutex;
    std::thread                 _thread;
    std::atomic<bool>           _stop{false};
    std::atomic<bool>           _unplug{false};

    Kind                    _kind;
    uint32_t                _revision = 5;
    uint32_t                _boardId = 50;
    QByteArray              _flash;
    uint32_t                _address = 0;
    uint32_t                _programmedEnd = 0;
    QMap<uint8_t, uint8_t>  _replyStatus;
    QMap<uint8_t, QByteArray> _rawReply;
    QMap<uint8_t, bool>     _silent;
    QMap<uint32_t, uint8_t> _corrupt;
    int                     _eraseDelay = 0;
    uint32_t                _crcOffset = 0;
    bool                    _radioAnswersPlus = true;
    bool                    _radioAnswersUpdate = true;
    bool                    _radioInBootloader = false;
    bool                    _radioCommandMode = false;
    QByteArray              _radioBoardLine = "78";
    QList<Command>          _commands;
    QStringList             _atCommands;
    int                     _bootCount = 0;
    int                     _eraseCount = 0;
};
