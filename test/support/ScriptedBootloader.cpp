/*
 * Plays the device side of the upgrade protocol on a background thread. _run() collects bytes from
 * the terminal and passes them to the AT handler or the bootloader handler, which takes one
 * complete command off the front and answers with a reply, a delay or silence. Script settings,
 * flash contents and counters are shared with the test's thread under one mutex, while stop and
 * unplug requests travel through atomics. The handlers release the mutex before a delay is waited
 * out or a reply written, so the test can query the device meanwhile.
 */
#include "ScriptedBootloader.h"

#include "ProtocolTimeSource.h"
#include "VyrCrc32.h"

#include <chrono>

namespace {

constexpr uint8_t kInSync   = 0x12;
constexpr uint8_t kOk       = 0x10;
constexpr uint8_t kInvalid  = 0x13;
constexpr uint8_t kEoc      = 0x20;
constexpr int     kStallStepMSecs = 100;

void pause(int msecs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(msecs));
}

} // namespace

ScriptedBootloader::ScriptedBootloader(Kind kind, ManualProtocolTimeSource* clock)
    : _clock(clock)
    , _kind(kind)
{
    _flash = QByteArray(64 * 1024, static_cast<char>(0xFF));
    // Started in the body, when the members are all initialised, because _run() uses them at once.
    // Without a valid terminal there is no thread, hence the joinable() checks elsewhere.
    if (_pty.isValid()) {
        _thread = std::thread([this] { _run(); });
    }
}

ScriptedBootloader::~ScriptedBootloader()
{
    // Must be set before the join: both _run() and a clocked _wait() leave their loops on it.
    _stop = true;
    if (_thread.joinable()) {
        _thread.join();
    }
}

void ScriptedBootloader::setFlashSize(uint32_t flashSize)
{
    QMutexLocker locker(&_mutex);
    _flash = QByteArray(static_cast<int>(flashSize), static_cast<char>(0xFF));
}

int ScriptedBootloader::commandCount(uint8_t cmd) const
{
    QMutexLocker locker(&_mutex);
    int count = 0;
    for (const Command& command : _commands) {
        count += command.cmd == cmd ? 1 : 0;
    }
    return count;
}

uint32_t ScriptedBootloader::flashCrc() const
{
    QMutexLocker locker(&_mutex);
    return VyrCrc32::of(_flash) + _crcOffset;
}

void ScriptedBootloader::unplug()
{
    // The flag works as a handshake: _run() clears it after closing the terminal. Without a thread
    // the loop below ends at once.
    _unplug = true;
    // The device thread closes the terminal; wait until it has.
    while (_unplug && _thread.joinable()) {
        pause(1);
    }
}

void ScriptedBootloader::_wait(int msecs)
{
    if (!_clock) {
        pause(msecs);
        return;
    }
    // 250 ms pass as stalls of 100, 100 and 50, with a real millisecond after each one for other
    // threads to run.
    for (int waited = 0; waited < msecs && !_stop; waited += kStallStepMSecs) {
        _clock->stall(qMin(kStallStepMSecs, msecs - waited));
        pause(1);
    }
}

void ScriptedBootloader::_run()
{
    QByteArray input;
    bool withholding = false;
    bool unplugged = false;
    while (!_stop) {
        if (_unplug) {
            _pty.unplug();
            unplugged = true;
            _unplug = false;
        }
        // The thread stays alive after the unplugging but no longer touches the terminal.
        if (unplugged) {
            pause(2);
            continue;
        }
        if (_pty.waitForReadyRead(2)) {
            input.append(_pty.readAll());
            // New bytes mean that the client has moved on, so the clock is no longer pushed.
            withholding = false;
        } else {
            // Nobody reads the other side, or the client waits for an answer kept back.
            if (withholding && _clock) {
                _clock->stall(kStallStepMSecs);
            }
            pause(1);
        }

        // One read can bring several commands; they are answered in order until the buffer is
        // empty or ends in a partial command.
        while (!input.isEmpty()) {
            QByteArray reply;
            int delayMSecs = 0;
            bool silent = false;
            bool atMode = false;
            {
                QMutexLocker locker(&_mutex);
                // Looked up again for each command, since AT&UPDATE and the boot command change
                // which handler gets the bytes that follow.
                atMode = _kind == SiKRadio && !_radioInBootloader;
            }
            const bool handled = atMode ? _handleAtMode(input, reply, silent)
                                        : _handleBootloader(input, reply, delayMSecs, silent);
            if (!handled) {
                // The partial command stays in input, and the next read is appended to it.
                break;
            }
            if (silent) {
                withholding = true;
                continue;
            }
            if (delayMSecs > 0) {
                _wait(delayMSecs);
            }
            if (!reply.isEmpty()) {
                _pty.write(reply);
            }
        }
    }
}

bool ScriptedBootloader::_handleBootloader(QByteArray& input, QByteArray& reply, int& delayMSecs, bool& silent)
{
    QMutexLocker locker(&_mutex);
    const uint8_t cmd = static_cast<uint8_t>(input[0]);
    const bool radio = _kind == SiKRadio;

    // The length counts the command byte and the closing 0x20. A 0x27 frame also has a count byte,
    // so 64 data bytes make 67.
    int length = 0;
    switch (cmd) {
    case 0x21: case 0x23: case 0x29: case 0x30:
        length = 2;
        break;
    case 0x22:
        length = radio ? 2 : 3;
        break;
    case 0x24:
        length = radio ? 4 : 2;
        break;
    case 0x27:
        if (input.size() < 2) {
            return false;
        }
        length = static_cast<uint8_t>(input[1]) + 3;
        break;
    case 0x28:
        length = 3;
        break;
    default:
        // Not a command: dropped.
        input.remove(0, 1);
        silent = true;
        return true;
    }
    // Nothing is consumed or recorded before the frame is whole, so a command split over two reads
    // counts once.
    if (input.size() < length) {
        return false;
    }
    const QByteArray frame = input.left(length);
    input.remove(0, length);

    Command command;
    command.cmd = cmd;
    command.baud = _pty.baudRate();
    if (length >= 3) {
        command.operand = static_cast<uint8_t>(frame[1]);
    }
    // The address comes low byte first: 0x34 0x12 gives 0x1234.
    if (cmd == 0x24 && radio) {
        command.operand = static_cast<uint8_t>(frame[1]) | (static_cast<uint32_t>(static_cast<uint8_t>(frame[2])) << 8);
    }
    // Recorded ahead of the speed and silence checks, so tests also see commands that got no
    // answer.
    _commands.append(command);

    // A radio's bootloader runs at 115200 baud: anything else is line noise to it.
    if (radio && command.baud != 115200) {
        silent = true;
        return true;
    }
    // A silenced command has no effect either: flash, address and counters stay as they were.
    if (_silent.value(cmd, false)) {
        silent = true;
        return true;
    }

    uint8_t status = kOk;
    if (static_cast<uint8_t>(frame[length - 1]) != kEoc) {
        status = kInvalid;
    } else {
        switch (cmd) {
        case 0x22:
            if (radio) {
                reply.append(static_cast<char>(_boardId & 0xFF));
                reply.append(static_cast<char>(0x01));
            } else {
                uint32_t value = 0;
                switch (command.operand) {
                case 1: value = _revision; break;
                case 2: value = _boardId; break;
                case 4: value = static_cast<uint32_t>(_flash.size()); break;
                default: status = kInvalid; break;
                }
                if (status == kOk) {
                    // Sent low byte first: board 50 goes out as 50, 0, 0, 0.
                    for (int i = 0; i < 4; i++) {
                        reply.append(static_cast<char>((value >> (8 * i)) & 0xFF));
                    }
                }
            }
            break;
        case 0x23:
            _flash.fill(static_cast<char>(0xFF));
            _programmedEnd = 0;
            _address = 0;
            _eraseCount++;
            delayMSecs = _eraseDelay;
            break;
        case 0x24:
            _address = radio ? command.operand : 0;
            break;
        case 0x27: {
            const int n = static_cast<uint8_t>(frame[1]);
            // A block must fit whole: at address 65500 of 65536, 64 bytes would end at 65564 and
            // are refused, leaving flash and address alone.
            if (n == 0 || n > 64 || _address + static_cast<uint32_t>(n) > static_cast<uint32_t>(_flash.size())) {
                status = 0x11;
                break;
            }
            _flash.replace(static_cast<int>(_address), n, frame.mid(2, n));
            _address += static_cast<uint32_t>(n);
            _programmedEnd = qMax(_programmedEnd, _address);
            break;
        }
        case 0x28: {
            const int n = static_cast<uint8_t>(frame[1]);
            if (n == 0 || _address + static_cast<uint32_t>(n) > static_cast<uint32_t>(_flash.size())) {
                status = 0x11;
                break;
            }
            // Reading continues from the address that programming advanced, so a client has to
            // send 0x24 before reading back from the start.
            QByteArray bytes = _flash.mid(static_cast<int>(_address), n);
            for (int i = 0; i < n; i++) {
                const auto corrupt = _corrupt.constFind(_address + static_cast<uint32_t>(i));
                if (corrupt != _corrupt.constEnd()) {
                    // Changed in the copy alone, so flash() and the CRC still see the programmed
                    // byte.
                    bytes[i] = static_cast<char>(corrupt.value());
                }
            }
            reply.append(bytes);
            _address += static_cast<uint32_t>(n);
            break;
        }
        case 0x29: {
            // Computed here and not through flashCrc(), which would lock the mutex this method
            // already holds and hang.
            const uint32_t crc = VyrCrc32::of(_flash) + _crcOffset;
            for (int i = 0; i < 4; i++) {
                reply.append(static_cast<char>((crc >> (8 * i)) & 0xFF));
            }
            break;
        }
        case 0x30:
            _bootCount++;
            if (radio) {
                // The radio firmware starts again.
                _radioInBootloader = false;
                _radioCommandMode = false;
            }
            return true;    // no answer
        default:
            break;
        }
    }

    // The command has already taken effect here; a scripted status changes what is reported, not
    // what was done.
    status = _replyStatus.value(cmd, status);
    if (_rawReply.contains(cmd)) {
        reply.append(_rawReply.value(cmd));
    } else {
        reply.append(static_cast<char>(kInSync));
        reply.append(static_cast<char>(status));
    }
    return true;
}

bool ScriptedBootloader::_handleAtMode(QByteArray& input, QByteArray& reply, bool& silent)
{
    QMutexLocker locker(&_mutex);
    const int baud = _pty.baudRate();

    // One or two plus signs may be the start of "+++", so they wait for a third byte.
    if (input.startsWith('+')) {
        if (input.size() < 3) {
            return false;
        }
        if (input.startsWith("+++")) {
            input.remove(0, 3);
            _atCommands.append(QStringLiteral("+++"));
            if (_radioAnswersPlus && baud == 57600) {
                _radioCommandMode = true;
                reply = "OK\r\n";
            } else {
                silent = true;
            }
            return true;
        }
    }
    if (!_radioCommandMode) {
        // The radio firmware passes everything else over the air: nothing comes back.
        input.clear();
        silent = true;
        return true;
    }

    // A command is complete at its line feed; trimming removes the carriage return.
    const int end = input.indexOf('\n');
    if (end < 0) {
        return false;
    }
    const QString line = QString::fromLatin1(input.left(end)).trimmed();
    input.remove(0, end + 1);
    _atCommands.append(line);
    if (baud != 57600) {
        silent = true;
        return true;
    }
    if (line == QLatin1String("ATI2")) {
        reply = "ATI2\r\n" + _radioBoardLine + "\r\n";
    } else if (line == QLatin1String("AT&UPDATE")) {
        if (!_radioAnswersUpdate) {
            silent = true;
            return true;
        }
        reply = "AT&UPDATE\r\n";
        // From the next command on, _run() uses the bootloader handler.
        _radioInBootloader = true;
        _radioCommandMode = false;
    } else if (line == QLatin1String("ATZ")) {
        reply = "ATZ\r\n";
        _radioCommandMode = false;
        _bootCount++;
    } else {
        reply = line.toLatin1() + "\r\nERROR\r\n";
    }
    return true;
}
