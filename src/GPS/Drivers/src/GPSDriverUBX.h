#pragma once

#include "GPSHelper.h"
#include "UbxFrameParser.h"

#include <cstdint>

/// Runs a u-blox receiver as an RTK base station: generations 5 to 8 through the legacy
/// configuration messages, generation 9 through the configuration-key interface (CFG-VALSET).
///
/// configure() finds the receiver's baud rate, switches the port to UBX output, sets the
/// navigation and message rates and starts a survey-in or loads a fixed base position; the RTCM3
/// output is switched on once the base position is known. receive() then fills the position and
/// satellite records, reports the survey-in progress and hands every RTCM3 frame to the callback.
///
/// All waiting is done through the callback's reads; elapsed time is taken from the installed
/// ProtocolTimeSource.
class GPSDriverUBX : public GPSBaseStationSupport, private UbxFrameParser::Handler
{
public:
    enum class Interface : uint8_t { Uart = 0, Spi = 1 };
    enum class Mode : uint8_t { Normal = 0, RoverWithMovingBase = 1, MovingBase = 2 };
    enum class Board : uint8_t {
        Unknown = 0,
        U5 = 5,         ///< hardware "00040005"
        U6 = 6,         ///< "00040007"
        U7 = 7,         ///< "00070000"
        U8 = 8,         ///< "00080000"
        U9 = 9,         ///< "00190000"
        U9F9P = 10,     ///< generation 9 with "MOD=" and "F9P" in an extension text
    };

    static constexpr unsigned kConfigTimeoutMs       = 250;
    static constexpr uint64_t kDisableIntervalUs     = 1000000;
    static constexpr unsigned kReadyReadTimeoutMs    = 2;
    static constexpr unsigned kFlushMs               = 20;
    static constexpr uint8_t  kDynamicModelAirborne  = 7;
    static constexpr uint8_t  kDynamicModelStationary = 2;
    /// INF texts are cut to this many bytes.
    static constexpr uint16_t kInfTextLength         = 91;

    GPSDriverUBX(GPSCallbackPtr callback, void* callbackUser, GPSPositionReport* positionReport,
                 GPSSatelliteReport* satelliteReport, uint8_t dynamicModel = kDynamicModelAirborne);
    ~GPSDriverUBX() override;

    int  configure(unsigned& baudrate, const ReceiverConfig& config) override;
    int  receive(unsigned timeoutMs) override;
    int  reset(ResetKind kind) override;
    bool acceptsRtcmInput() const override { return _mode != Mode::RoverWithMovingBase; }

    Board   board() const { return _board; }
    bool    configured() const { return _configured; }
    bool    usesConfigurationKeys() const { return _useConfigurationKeys; }
    bool    usesNavPvt() const { return _useNavPvt; }
    uint8_t dynamicModel() const { return _dynamicModel; }
    /// Null until the parser was first reset in an RTCM output mode.
    const RtcmFrameAssembler* rtcmAssembler() const { return _parser.rtcmAssembler(); }

private:
    enum class AckState : uint8_t { Idle, Waiting, GotAck, GotNak };

    // UbxFrameParser::Handler
    UbxFrameParser::Handling messageStart(uint16_t messageId, uint16_t payloadLength) override;
    void payloadByte(uint16_t messageId, uint16_t index, uint8_t byte) override;
    int  messageDone(uint16_t messageId, uint16_t payloadLength, UbxFrameParser::Handling handling) override;
    void rtcmFrame(const uint8_t* frame, int length) override;

    UbxFrameParser::Handling payloadRxInit(uint16_t messageId, uint16_t payloadLength);
    void payloadRxAddMonVer(uint16_t index, uint8_t byte);
    void payloadRxAddSatellites(uint16_t messageId, uint16_t index, uint8_t byte);
    int  payloadRxDone(uint16_t messageId, uint16_t payloadLength);
    int  handleSurveyIn();
    void takeUtcTime(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                     uint8_t second, int32_t nanoseconds);

    bool sendUbxMessage(uint16_t messageId, const uint8_t* payload, uint16_t length);
    bool configureMessageRate(uint16_t messageId, uint8_t rate);
    bool configureMessageRateAndAck(uint16_t messageId, uint8_t rate);
    int  awaitAcknowledgement(uint16_t messageId);
    void switchMessageOff(uint16_t messageId);

    bool sendPortConfiguration(unsigned baudrate);
    bool sendRate(uint16_t measurementMs);
    /// CFG-TMODE3 with @p flags; with the base settings' position or survey-in limits, or all zeros.
    bool sendTimeMode3(uint16_t flags, bool withBaseSettings);
    int  configureDevice(GNSSSystemsMask systems);
    int  configureDevicePreV27(GNSSSystemsMask systems);
    int  restartBaseStation();
    int  restartSurveyInPreV27();
    int  enableRtcmOutput(bool reduceUpdateRate);

    void resetParser();
    /// Reads and drops what the receiver sends for @p ms.
    void flushInput(unsigned ms);

    Interface _interface = Interface::Uart;
    uint64_t  _disableRequestUs = 0;

    UbxFrameParser _parser;
    /// Payload of the message being handled, as far as it fits; the largest accepted layout is
    /// the 92-byte NAV-PVT. INF texts use _infText.
    static constexpr uint16_t kPayloadBufferSize = 100;
    uint8_t _payload[kPayloadBufferSize] = {};
    char    _infText[kInfTextLength + 1] = {};
    /// MON-VER: the 10-byte hardware text, then each 30-byte extension text.
    char    _monVerHardware[10] = {};
    char    _monVerExtension[30] = {};
    /// NAV-SVINFO / NAV-SAT: the 12-byte block being collected.
    uint8_t _satelliteBlock[12] = {};
    uint8_t _satelliteChannels = 0;

    AckState _ackState = AckState::Idle;
    uint16_t _ackWaitingId = 0;

    bool _configured = false;
    bool _gotPosition = false;
    bool _gotVelocity = false;
    bool _useConfigurationKeys = false;
    bool _useNavPvt = false;

    uint8_t  _dynamicModel = kDynamicModelAirborne;
    Board    _board = Board::Unknown;
    GPSOutputMode _outputMode = GPSOutputMode::GPS;
    uint64_t _lastTimestampUs = 0;
    Mode     _mode = Mode::Normal;
    float    _headingOffset = 0;

    /// Bytes read but not yet parsed: an acknowledgement wait that starts while a read is being
    /// parsed (the RTCM start after a survey-in) goes on from here before it reads more.
    uint8_t _rxBuffer[1024] = {};
    int     _rxLength = 0;
    int     _rxPosition = 0;
    bool    _rtcmStartPending = false;
    bool    _rtcmStarting = false;
    int     _receiveDepth = 0;
    /// What nested receives decoded, for the receive that started the RTCM output.
    int     _carriedResult = 0;
};
