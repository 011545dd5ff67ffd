#pragma once

#include "GPSHelper.h"
#include "RtcmFrameAssembler.h"

#include <cstdint>
#include <memory>
#include <string>

/// Sets a Septentrio receiver up as an RTK base through its plain-text command interface, reads
/// its SBF blocks (PVTGeodetic, VelCovGeodetic, DOP) into the position report and hands every
/// RTCM3 frame it emits to the callback. No survey-in is run: with the survey-in setting the
/// receiver keeps its own base behaviour; a fixed base position is sent to the receiver.
///
/// Waiting is done through the callback's reads; elapsed time comes from the installed
/// ProtocolTimeSource.
class GPSDriverSBF : public GPSBaseStationSupport
{
public:
    static constexpr unsigned kBaudrate       = 115200;
    static constexpr int      kReplyTimeoutMs = 500;
    static constexpr uint16_t kBlockBufferSize = 110;

    static constexpr uint16_t kBlockPVTGeodetic   = 4007;
    static constexpr uint16_t kBlockDOP           = 4001;
    static constexpr uint16_t kBlockVelCovGeodetic = 5908;

    GPSDriverSBF(GPSCallbackPtr callback, void* callbackUser, GPSPositionReport* positionReport,
                 GPSSatelliteReport* satelliteReport, uint8_t dynamicModel = 5);
    ~GPSDriverSBF() override;

    int  configure(unsigned& baudrate, const ReceiverConfig& config) override;
    int  receive(unsigned timeoutMs) override;
    int  reset(ResetKind kind) override;
    bool acceptsRtcmInput() const override { return true; }

    bool configured() const { return _configured; }
    const RtcmFrameAssembler* rtcmAssembler() const { return _rtcm.get(); }

    /// CRC-16-CCITT (polynomial 0x1021, initial value 0, not reflected).
    static uint16_t crc16(const uint8_t* data, size_t length);

private:
    enum class ParseState { Idle, Sync1, ReadingBlock, Rtcm };
    enum Marks : uint8_t { MarkPVTGeodetic = 1 << 0, MarkVelCovGeodetic = 1 << 1, MarkDOP = 1 << 2 };

    /// Writes the whole text and reads for 500 ms; true when "$R: " appeared.
    bool sendMessageAndWaitForAck(const std::string& text, int timeoutMs);
    int  parseChar(uint8_t byte);
    int  parseOne(uint8_t byte);
    int  payloadRxDone(uint16_t received);
    void resetParser();
    /// Reads and drops what arrives for @p ms (the wait before configuration).
    void drain(unsigned ms);

    GPSSatelliteReport* _satellites = nullptr;
    uint8_t  _dynamicModel = 5;
    uint64_t _lastTimestampUs = 0;
    uint8_t  _receivedMarks = 0;
    bool     _configured = false;
    ParseState _state = ParseState::Idle;
    uint16_t _count = 0;
    uint8_t  _buffer[kBlockBufferSize] = {};
    GPSOutputMode _outputMode = GPSOutputMode::GPS;
    std::unique_ptr<RtcmFrameAssembler> _rtcm;
    ParserByteQueue _queue;
};
