#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>

class FirmwareImage;

/// The client side of the serial bootloader of PX4-family boards (Pixhawk-class boards, the
/// PX4 Flow camera) and of SiK radios: synchronise, read the board's identity, erase, program,
/// verify and restart. A SiK radio that still runs its radio firmware is first spoken to in AT
/// command mode.
///
/// Every call blocks the calling thread (the upgrade worker thread) until the board answers or
/// its time-out passes; on false the reason is in errorString(). Time-outs and pauses go through
/// the installed ProtocolTimeSource.
class Bootloader : public QObject
{
    Q_OBJECT

public:
    explicit Bootloader(bool sikRadio, QObject* parent = nullptr);

    QString errorString() const { return _error; }

    bool open(const QString& portName);
    void close() { _port.close(); }
    bool getBoardInfo(uint32_t& bootloaderVersion, uint32_t& boardID, uint32_t& flashSize);
    bool erase();
    bool program(const FirmwareImage* image);
    /// Compares the board's flash with the image, then restarts the board.
    bool verify(const FirmwareImage* image);
    bool reboot();
    /// A SiK radio in AT command mode is switched into its bootloader; nothing for other boards.
    bool enterFlashMode();

    /// Protocol bytes.
    enum : uint8_t {
        PROTO_INSYNC            = 0x12,
        PROTO_OK                = 0x10,
        PROTO_FAILED            = 0x11,
        PROTO_INVALID           = 0x13,
        PROTO_BAD_SILICON_REV   = 0x14,
        PROTO_EOC               = 0x20,
        PROTO_GET_SYNC          = 0x21,
        PROTO_GET_DEVICE        = 0x22,
        PROTO_CHIP_ERASE        = 0x23,
        PROTO_CHIP_VERIFY       = 0x24,
        PROTO_LOAD_ADDRESS      = 0x24,
        PROTO_PROG_MULTI        = 0x27,
        PROTO_READ_MULTI        = 0x28,
        PROTO_GET_CRC           = 0x29,
        PROTO_BOOT              = 0x30,
    };
    /// PROTO_GET_DEVICE parameters.
    enum : uint8_t {
        INFO_BL_REV     = 1,
        INFO_BOARD_ID   = 2,
        INFO_FLASH_SIZE = 4,
    };
    static constexpr int PROG_MULTI_MAX = 64;   ///< bytes per programming packet
    static constexpr int READ_MULTI_MAX = 40;   ///< bytes per read request
    static constexpr uint32_t kBoardIdPX4FMUV2 = 9;
    static constexpr uint32_t kBoardIdPX4FMUV3 = 255;
    static constexpr uint32_t kFMUV2MaxFlashSize = 0xFC000;

signals:
    void updateProgress(int curr, int total);

private:
    bool    _write(const uint8_t* data, qint64 maxSize);
    bool    _write(uint8_t byte) { return _write(&byte, 1); }
    bool    _write(const char* text) { return _write(reinterpret_cast<const uint8_t*>(text), qstrlen(text)); }
    bool    _read(uint8_t* data, qint64 cBytesExpected, int readTimeout);
    QString _readLine();
    bool    _getCommandResponse(int responseTimeout);
    bool    _sendCommand(uint8_t cmd, int responseTimeout);
    bool    _getDeviceInfo(uint8_t param, uint32_t& value);
    bool    _sync();
    bool    _getBoardInfoRadio(uint32_t& bootloaderVersion, uint32_t& boardID, uint32_t& flashSize);
    bool    _binProgram(const FirmwareImage* image);
    bool    _ihxProgram(const FirmwareImage* image);
    bool    _binVerifyBytes(const FirmwareImage* image);
    bool    _ihxVerifyBytes(const FirmwareImage* image);
    bool    _verifyCRC();
    /// Up to msecs for more input; false at once when the port is in error.
    bool    _waitForInput(int msecs);
    void    _discardInput();

    static constexpr int kReadWaitMSecs         = 100;
    static constexpr int kResponseTimeoutMSecs  = 2000;
    static constexpr int kEraseTimeoutMSecs     = 20000;
    static constexpr int kCrcTimeoutMSecs       = 5000;
    static constexpr int kRebootPauseMSecs      = 1000;
    static constexpr int kRadioOpenPauseMSecs   = 1000;
    static constexpr int kFlashModeWaitMSecs    = 1500;

    QSerialPort _port;
    bool        _isRadio            = false;
    bool        _radioInBootloader  = false;
    uint32_t    _boardId            = 0;
    uint32_t    _flashSize          = 0;
    uint32_t    _revision           = 0;
    uint32_t    _imageCrc           = 0;
    QString     _error;
};
