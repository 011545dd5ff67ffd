#include "Bootloader.h"

#include "FirmwareImage.h"
#include "ProtocolDeviceWait.h"
#include "ProtocolTimeSource.h"
#include "VyrCrc32.h"
#include "VyrLoggingCategory.h"

#include <QFile>

#include <climits>
#include <cstring>

namespace {

QString hex(qint64 value, int width)
{
    return QString::number(value, 16).rightJustified(width, QLatin1Char('0'));
}

/// The CRC register after count bytes of erased flash (0xFF).
uint32_t foldErasedBytes(uint32_t crc, qint64 count)
{
    static const QByteArray erased(4096, static_cast<char>(0xFF));
    while (count > 0) {
        const qint64 n = qMin<qint64>(count, erased.size());
        crc = VyrCrc32::update(crc, erased.constData(), n);
        count -= n;
    }
    return crc;
}

} // namespace

Bootloader::Bootloader(bool sikRadio, QObject* parent)
    : QObject(parent)
    , _isRadio(sikRadio)
{
}

bool Bootloader::open(const QString& portName)
{
    _port.setPortName(portName);
    _port.setBaudRate(QSerialPort::Baud115200);
    _port.setDataBits(QSerialPort::Data8);
    _port.setParity(QSerialPort::NoParity);
    _port.setStopBits(QSerialPort::OneStop);
    _port.setFlowControl(QSerialPort::NoFlowControl);

    if (!_port.open(QIODevice::ReadWrite)) {
        _error = tr("Open failed on port %1: %2").arg(portName, _port.errorString());
        return false;
    }
    if (_isRadio) {
        // The radio needs a moment after its port opened.
        protocolSleep(kRadioOpenPauseMSecs);
    }
    return true;
}

bool Bootloader::_waitForInput(int msecs)
{
    const QSerialPort::SerialPortError error = _port.error();
    if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
        return false;
    }
    return protocolWaitForReadyRead(_port, msecs);
}

void Bootloader::_discardInput()
{
    _port.clear(QSerialPort::Input);
    _port.readAll();
}

bool Bootloader::_write(const uint8_t* data, qint64 maxSize)
{
    const qint64 bytesWritten = _port.write(reinterpret_cast<const char*>(data), maxSize);
    if (bytesWritten == -1) {
        _error = tr("Write failed: %1").arg(_port.errorString());
        qCWarning(FirmwareUpgradeLog) << _error;
        return false;
    }
    if (bytesWritten != maxSize) {
        _error = tr("Incorrect number of bytes returned for write: actual(%1) expected(%2)").arg(bytesWritten).arg(maxSize);
        qCWarning(FirmwareUpgradeLog) << _error;
        return false;
    }
    return true;
}

bool Bootloader::_read(uint8_t* data, qint64 cBytesExpected, int readTimeout)
{
    ProtocolElapsedTimer timer;
    timer.start();
    while (_port.bytesAvailable() < cBytesExpected) {
        const QSerialPort::SerialPortError error = _port.error();
        if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
            // The device went away: no use waiting for it.
            _error = tr("Read failed: error: %1").arg(_port.errorString());
            return false;
        }
        if (timer.elapsed() > readTimeout) {
            _error = tr("Timeout waiting for bytes to be available");
            return false;
        }
        _waitForInput(kReadWaitMSecs);
    }
    const qint64 bytesRead = _port.read(reinterpret_cast<char*>(data), cBytesExpected);
    if (bytesRead != cBytesExpected) {
        _error = tr("Read failed: error: %1").arg(_port.errorString());
        return false;
    }
    return true;
}

QString Bootloader::_readLine()
{
    QString line;
    bool carriageReturn = false;
    ProtocolElapsedTimer timer;
    timer.start();
    while (timer.elapsed() <= kResponseTimeoutMSecs) {
        if (_port.bytesAvailable() == 0 && !_waitForInput(kReadWaitMSecs)) {
            const QSerialPort::SerialPortError error = _port.error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
                return QString();
            }
            continue;
        }
        char c = 0;
        if (!_port.getChar(&c)) {
            continue;
        }
        if (c == '\r') {
            carriageReturn = true;
            continue;
        }
        if (c == '\n' && carriageReturn) {
            return line;
        }
        line.append(QLatin1Char(c));
    }
    return QString();
}

bool Bootloader::_getCommandResponse(int responseTimeout)
{
    uint8_t response[2];
    if (!_read(response, 2, responseTimeout)) {
        _error.prepend(tr("Get Command Response: "));
        return false;
    }
    if (response[0] != PROTO_INSYNC) {
        _error = tr("Invalid sync response: 0x%1 0x%2").arg(hex(response[0], 2), hex(response[1], 2));
        return false;
    }
    if (response[1] == PROTO_BAD_SILICON_REV) {
        _error = tr("This board is using a microcontroller with faulty silicon and an incorrect configuration and should be put out of service.");
        return false;
    }
    if (response[1] != PROTO_OK) {
        QString responseCode = tr("Unknown response code");
        if (response[1] == PROTO_FAILED) {
            responseCode = QStringLiteral("PROTO_FAILED");
        } else if (response[1] == PROTO_INVALID) {
            responseCode = QStringLiteral("PROTO_INVALID");
        }
        _error = tr("Command failed: 0x%1 (%2)").arg(hex(response[1], 2), responseCode);
        return false;
    }
    return true;
}

bool Bootloader::_sendCommand(uint8_t cmd, int responseTimeout)
{
    const uint8_t buf[2] = { cmd, PROTO_EOC };
    if (!_write(buf, 2)) {
        _error.prepend(tr("Send Command: "));
        return false;
    }
    _port.flush();
    if (!_getCommandResponse(responseTimeout)) {
        _error.prepend(tr("Send Command: "));
        return false;
    }
    return true;
}

bool Bootloader::_getDeviceInfo(uint8_t param, uint32_t& value)
{
    const uint8_t buf[3] = { PROTO_GET_DEVICE, param, PROTO_EOC };
    uint8_t bytes[4];
    if (!_write(buf, sizeof(buf)) || !_read(bytes, sizeof(bytes), kResponseTimeoutMSecs)
        || !_getCommandResponse(kResponseTimeoutMSecs)) {
        _error.prepend(tr("Get Device: "));
        return false;
    }
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
            | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

bool Bootloader::_sync()
{
    _discardInput();
    for (int i = 0; i < 3; i++) {
        if (_sendCommand(PROTO_GET_SYNC, kResponseTimeoutMSecs)) {
            _radioInBootloader = true;
            return true;
        }
        _error.prepend(QStringLiteral("Sync: "));
    }
    _radioInBootloader = false;
    return false;
}

bool Bootloader::getBoardInfo(uint32_t& bootloaderVersion, uint32_t& boardID, uint32_t& flashSize)
{
    bool ok = false;
    if (_isRadio) {
        ok = _getBoardInfoRadio(bootloaderVersion, boardID, flashSize);
    } else if (!_sync()) {
        ok = false;
    } else if (!_getDeviceInfo(INFO_BL_REV, _revision)) {
        ok = false;
    } else if (_revision < 2 || _revision > 5) {
        _error = tr("Found unsupported bootloader version: %1").arg(_revision);
    } else if (!_getDeviceInfo(INFO_BOARD_ID, _boardId)) {
        ok = false;
    } else if (!_getDeviceInfo(INFO_FLASH_SIZE, _flashSize)) {
        qCWarning(FirmwareUpgradeLog) << _error;
    } else {
        // Older boards report board id 9 even when they carry the larger flash of the next one.
        if (_boardId == kBoardIdPX4FMUV2 && _revision >= 5 && _flashSize > kFMUV2MaxFlashSize) {
            _boardId = kBoardIdPX4FMUV3;
        }
        bootloaderVersion = _revision;
        boardID = _boardId;
        flashSize = _flashSize;
        ok = true;
    }
    if (!ok) {
        qCDebug(FirmwareUpgradeLog) << "getBoardInfo failed:" << _error;
        _error.prepend(tr("Get Board Info: "));
    }
    return ok;
}

bool Bootloader::_getBoardInfoRadio(uint32_t& bootloaderVersion, uint32_t& boardID, uint32_t& flashSize)
{
    // Only decides which mode the radio is in.
    _sync();

    if (_radioInBootloader) {
        qCDebug(FirmwareUpgradeLog) << "Radio in bootloader mode already";
        const uint8_t buf[2] = { PROTO_GET_DEVICE, PROTO_EOC };
        uint8_t bytes[2];
        if (!_write(buf, sizeof(buf))) {
            _error.prepend(tr("Get Board Id: "));
            return false;
        }
        _port.flush();
        if (!_read(bytes, sizeof(bytes), kResponseTimeoutMSecs) || !_getCommandResponse(kResponseTimeoutMSecs)) {
            _error.prepend(tr("Get Board Id: "));
            return false;
        }
        // The second byte is not used.
        _boardId = bytes[0];
        _flashSize = 0;
        _revision = 0;
        bootloaderVersion = 0;
        boardID = _boardId;
        flashSize = 0;
        return true;
    }

    qCDebug(FirmwareUpgradeLog) << "Radio in normal mode";
    _discardInput();
    _port.setBaudRate(QSerialPort::Baud57600);
    if (!_write("+++")) {
        return false;
    }
    _port.flush();

    // The radio answers "OK" after its guard time.
    ProtocolElapsedTimer timer;
    timer.start();
    QByteArray answer;
    while (!answer.contains("OK") && timer.elapsed() <= kResponseTimeoutMSecs) {
        if (_port.bytesAvailable() > 0 || _waitForInput(kReadWaitMSecs)) {
            answer.append(_port.readAll());
        } else {
            const QSerialPort::SerialPortError error = _port.error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
                break;
            }
        }
    }
    if (answer.isEmpty()) {
        _error = tr("Unable to put radio into command mode +++");
        return false;
    }
    if (!answer.contains("OK")) {
        _error = tr("Radio did not respond to command mode");
        return false;
    }

    if (!_write("ATI2\r\n")) {
        return false;
    }
    _port.flush();
    const QString echo = _readLine();
    if (echo.isEmpty() || echo != QLatin1String("ATI2")) {
        _error = tr("Radio did not respond to ATI2 command");
        return false;
    }
    const QString boardIdLine = _readLine();
    bool ok = false;
    const uint boardId = boardIdLine.toUInt(&ok, 10);
    if (boardIdLine.isEmpty() || !ok) {
        _error = tr("Radio did not return board id");
        return false;
    }
    _boardId = boardId;
    bootloaderVersion = 0;
    boardID = _boardId;
    flashSize = 0;
    return true;
}

bool Bootloader::erase()
{
    if (!_sendCommand(PROTO_CHIP_ERASE, kEraseTimeoutMSecs)) {
        _error = tr("Erase failed: %1").arg(_error);
        return false;
    }
    return true;
}

bool Bootloader::program(const FirmwareImage* image)
{
    return image->imageIsBinFormat() ? _binProgram(image) : _ihxProgram(image);
}

bool Bootloader::_binProgram(const FirmwareImage* image)
{
    QFile firmwareFile(image->binFilename());
    if (!firmwareFile.open(QIODevice::ReadOnly)) {
        _error = tr("Unable to open firmware file %1: %2").arg(image->binFilename(), firmwareFile.errorString());
        return false;
    }
    const qint64 imageSize = firmwareFile.size();
    const int progressTotal = static_cast<int>(qMin<qint64>(imageSize, INT_MAX));
    // The file programmed is the image loaded, padded to whole words at most: a file that
    // changed since (emptied, cut short, replaced) is not programmed.
    const qint64 loadedSize = static_cast<qint64>(image->imageSize());
    if (loadedSize == 0 || imageSize < loadedSize || imageSize > loadedSize + 3) {
        _error = tr("Firmware file %1 holds %2 bytes, the image loaded %3").arg(image->binFilename()).arg(imageSize).arg(loadedSize);
        return false;
    }

    uint8_t packet[PROG_MULTI_MAX + 3];
    qint64 bytesSent = 0;
    _imageCrc = 0;

    while (bytesSent < imageSize) {
        const qint64 bytesToSend = qMin<qint64>(imageSize - bytesSent, PROG_MULTI_MAX);
        const qint64 bytesRead = firmwareFile.read(reinterpret_cast<char*>(packet + 2), bytesToSend);
        if (bytesRead != bytesToSend) {
            _error = tr("Firmware file read failed: %1").arg(firmwareFile.errorString());
            return false;
        }
        packet[0] = PROTO_PROG_MULTI;
        packet[1] = static_cast<uint8_t>(bytesToSend);
        packet[2 + bytesToSend] = PROTO_EOC;
        if (!_write(packet, bytesToSend + 3) || !_getCommandResponse(kResponseTimeoutMSecs)) {
            _error = tr("Flash failed: %1 at address 0x%2").arg(_error, hex(bytesSent, 8));
            return false;
        }
        _imageCrc = VyrCrc32::update(_imageCrc, reinterpret_cast<const char*>(packet + 2), bytesToSend);
        bytesSent += bytesToSend;
        emit updateProgress(static_cast<int>(qMin<qint64>(bytesSent, INT_MAX)), progressTotal);
    }
    firmwareFile.close();

    // The board's CRC runs over the whole flash, erased bytes included.
    if (static_cast<quint64>(imageSize) < static_cast<quint64>(_flashSize)) {
        _imageCrc = foldErasedBytes(_imageCrc, static_cast<qint64>(_flashSize) - imageSize);
    }
    return true;
}

bool Bootloader::_ihxProgram(const FirmwareImage* image)
{
    // The blocks hold every byte of the image, or nothing is programmed.
    qint64 blockBytes = 0;
    for (int index = 0; index < image->hexBlockCount(); index++) {
        HexBlock block;
        if (image->hexBlock(index, block)) {
            blockBytes += block.bytes.size();
        }
    }
    if (blockBytes == 0 || blockBytes != static_cast<qint64>(image->imageSize())) {
        _error = tr("Firmware image blocks hold %1 bytes, the image %2").arg(blockBytes).arg(image->imageSize());
        return false;
    }

    uint32_t bytesSent = 0;
    for (int index = 0; index < image->hexBlockCount(); index++) {
        HexBlock block;
        if (!image->hexBlock(index, block)) {
            _error = tr("Unable to retrieve block from ihx: index %1").arg(index);
            return false;
        }
        qCDebug(FirmwareUpgradeVerboseLog) << QStringLiteral("Bootloader::_ihxProgram - address:0x%1 size:%2 block:%3")
                                              .arg(hex(block.address, 4)).arg(block.bytes.size()).arg(index);

        const uint8_t loadAddress[4] = { PROTO_LOAD_ADDRESS, static_cast<uint8_t>(block.address & 0xFF),
                                         static_cast<uint8_t>((block.address >> 8) & 0xFF), PROTO_EOC };
        if (!_write(loadAddress, sizeof(loadAddress))) {
            _error = tr("Unable to set flash start address: 0x%2").arg(hex(block.address, 8));
            return false;
        }
        _port.flush();
        if (!_getCommandResponse(kResponseTimeoutMSecs)) {
            _error = tr("Unable to set flash start address: 0x%2").arg(hex(block.address, 8));
            return false;
        }

        int offset = 0;
        while (offset < block.bytes.size()) {
            const int bytesToSend = qMin(block.bytes.size() - offset, PROG_MULTI_MAX);
            uint8_t packet[PROG_MULTI_MAX + 3];
            packet[0] = PROTO_PROG_MULTI;
            packet[1] = static_cast<uint8_t>(bytesToSend);
            memcpy(packet + 2, block.bytes.constData() + offset, static_cast<size_t>(bytesToSend));
            packet[2 + bytesToSend] = PROTO_EOC;
            bool ok = _write(packet, bytesToSend + 3);
            if (ok) {
                _port.flush();
                ok = _getCommandResponse(kResponseTimeoutMSecs);
            }
            if (!ok) {
                _error = tr("Flash failed: %1 at address 0x%2").arg(_error, hex(block.address, 8));
                return false;
            }
            offset += bytesToSend;
            bytesSent += static_cast<uint32_t>(bytesToSend);
            emit updateProgress(static_cast<int>(bytesSent), static_cast<int>(image->imageSize()));
        }
    }
    return true;
}

bool Bootloader::verify(const FirmwareImage* image)
{
    bool ok = false;
    if (image->imageIsBinFormat() && _revision > 2) {
        ok = _verifyCRC();
    } else if (image->imageIsBinFormat()) {
        ok = _binVerifyBytes(image);
    } else {
        ok = _ihxVerifyBytes(image);
    }
    reboot();
    return ok;
}

bool Bootloader::_binVerifyBytes(const FirmwareImage* image)
{
    QFile firmwareFile(image->binFilename());
    if (!firmwareFile.open(QIODevice::ReadOnly)) {
        _error = tr("Unable to open firmware file %1: %2").arg(image->binFilename(), firmwareFile.errorString());
        return false;
    }
    const qint64 imageSize = firmwareFile.size();
    const int progressTotal = static_cast<int>(qMin<qint64>(imageSize, INT_MAX));

    if (!_sendCommand(PROTO_CHIP_VERIFY, kResponseTimeoutMSecs)) {
        return false;
    }

    qint64 bytesVerified = 0;
    while (bytesVerified < imageSize) {
        const qint64 bytesToRead = qMin<qint64>(imageSize - bytesVerified, READ_MULTI_MAX);
        uint8_t fileBuf[READ_MULTI_MAX];
        uint8_t flashBuf[READ_MULTI_MAX];
        if (firmwareFile.read(reinterpret_cast<char*>(fileBuf), bytesToRead) != bytesToRead) {
            _error = tr("Firmware file read failed: %1").arg(firmwareFile.errorString());
            return false;
        }
        const uint8_t request[3] = { PROTO_READ_MULTI, static_cast<uint8_t>(bytesToRead), PROTO_EOC };
        bool ok = _write(request, sizeof(request));
        if (ok) {
            _port.flush();
            ok = _read(flashBuf, bytesToRead, kResponseTimeoutMSecs) && _getCommandResponse(kResponseTimeoutMSecs);
        }
        if (!ok) {
            _error = tr("Read failed: %1 at address: 0x%2").arg(_error, hex(bytesVerified, 8));
            return false;
        }
        for (qint64 i = 0; i < bytesToRead; i++) {
            if (fileBuf[i] != flashBuf[i]) {
                _error = tr("Compare failed: expected(0x%1) actual(0x%2) at address: 0x%3")
                         .arg(hex(fileBuf[i], 2), hex(flashBuf[i], 2), hex(bytesVerified + i, 8));
                return false;
            }
        }
        bytesVerified += bytesToRead;
        emit updateProgress(static_cast<int>(qMin<qint64>(bytesVerified, INT_MAX)), progressTotal);
    }
    firmwareFile.close();
    return true;
}

bool Bootloader::_ihxVerifyBytes(const FirmwareImage* image)
{
    uint32_t bytesVerified = 0;
    for (int index = 0; index < image->hexBlockCount(); index++) {
        HexBlock block;
        if (!image->hexBlock(index, block)) {
            _error = tr("Unable to retrieve block from ihx: index %1").arg(index);
            return false;
        }
        qCDebug(FirmwareUpgradeLog) << QStringLiteral("Bootloader::_ihxVerifyBytes - address:0x%1 size:%2 block:%3")
                                       .arg(hex(block.address, 4)).arg(block.bytes.size()).arg(index);

        const uint8_t loadAddress[4] = { PROTO_LOAD_ADDRESS, static_cast<uint8_t>(block.address & 0xFF),
                                         static_cast<uint8_t>((block.address >> 8) & 0xFF), PROTO_EOC };
        bool ok = _write(loadAddress, sizeof(loadAddress));
        if (ok) {
            _port.flush();
            ok = _getCommandResponse(kResponseTimeoutMSecs);
        }
        if (!ok) {
            _error = tr("Unable to set read start address: 0x%2").arg(hex(block.address, 8));
            return false;
        }

        int offset = 0;
        while (offset < block.bytes.size()) {
            const int bytesToRead = qMin(block.bytes.size() - offset, READ_MULTI_MAX);
            uint8_t flashBuf[READ_MULTI_MAX];
            const uint8_t request[3] = { PROTO_READ_MULTI, static_cast<uint8_t>(bytesToRead), PROTO_EOC };
            ok = _write(request, sizeof(request));
            if (ok) {
                _port.flush();
                ok = _read(flashBuf, bytesToRead, kResponseTimeoutMSecs) && _getCommandResponse(kResponseTimeoutMSecs);
            }
            if (!ok) {
                _error = tr("Read failed: %1 at address: 0x%2").arg(_error, hex(block.address, 8));
                return false;
            }
            for (int i = 0; i < bytesToRead; i++) {
                const uint8_t expected = static_cast<uint8_t>(block.bytes[offset + i]);
                if (expected != flashBuf[i]) {
                    _error = tr("Compare failed: expected(0x%1) actual(0x%2) at address: 0x%3")
                             .arg(hex(expected, 2), hex(flashBuf[i], 2), hex(block.address + offset + i, 8));
                    return false;
                }
            }
            offset += bytesToRead;
            bytesVerified += static_cast<uint32_t>(bytesToRead);
            emit updateProgress(static_cast<int>(bytesVerified), static_cast<int>(image->imageSize()));
        }
    }
    // Verifying fewer bytes than the image has proves nothing.
    if (bytesVerified == 0 || bytesVerified != image->imageSize()) {
        _error = tr("Verified %1 bytes of an image of %2").arg(bytesVerified).arg(image->imageSize());
        return false;
    }
    return true;
}

bool Bootloader::_verifyCRC()
{
    const uint8_t buf[2] = { PROTO_GET_CRC, PROTO_EOC };
    uint8_t bytes[4];
    if (!_write(buf, sizeof(buf))) {
        return false;
    }
    _port.flush();
    if (!_read(bytes, sizeof(bytes), kCrcTimeoutMSecs) || !_getCommandResponse(kResponseTimeoutMSecs)) {
        return false;
    }
    const uint32_t flashCrc = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
                              | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    if (flashCrc != _imageCrc) {
        _error = tr("CRC mismatch: board(0x%1) file(0x%2)").arg(hex(flashCrc, 4), hex(_imageCrc, 4));
        return false;
    }
    return true;
}

bool Bootloader::reboot()
{
    if (!_isRadio || _radioInBootloader) {
        qCDebug(FirmwareUpgradeLog) << "reboot";
        const bool ok = _write(PROTO_BOOT) && _write(PROTO_EOC);
        _port.flush();
        if (ok) {
            protocolSleep(kRebootPauseMSecs);
        }
        return ok;
    }
    qCDebug(FirmwareUpgradeLog) << "reboot ATZ";
    _discardInput();
    const bool ok = _write("ATZ\r\n");
    _port.flush();
    if (ok) {
        protocolSleep(kRebootPauseMSecs);
    }
    return ok;
}

bool Bootloader::enterFlashMode()
{
    if (!_isRadio || _radioInBootloader) {
        return true;
    }
    if (!_write("AT&UPDATE\r\n")) {
        return false;
    }
    _port.flush();
    ProtocolElapsedTimer timer;
    timer.start();
    bool answered = _port.bytesAvailable() > 0;
    while (!answered && timer.elapsed() <= kFlashModeWaitMSecs) {
        answered = _waitForInput(kReadWaitMSecs) || _port.bytesAvailable() > 0;
        const QSerialPort::SerialPortError error = _port.error();
        if (!answered && error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
            break;
        }
    }
    if (!answered) {
        _error = tr("Unable to reboot radio (ready read)");
        return false;
    }
    _port.setBaudRate(QSerialPort::Baud115200);
    return _sync();
}
