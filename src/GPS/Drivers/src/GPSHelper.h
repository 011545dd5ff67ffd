#pragma once

#include "VyrLoggingCategory.h"

#include <cstdint>
#include <cstdio>
#include <string>

/// What a receiver driver asks of its owner through the one callback.
enum class GPSCallbackType : int {
    ReadDevice = 0,  ///< data: byte buffer, its first 4 bytes hold the read timeout (ms, unsigned) on entry; data1: buffer size; result: bytes read, 0 on timeout, < 0 on error
    WriteDevice,     ///< data: bytes to write; data1: count; result: count written, -1 on error
    SetBaud,         ///< data1: the new baud rate; result: 0 or -1
    RtcmFrame,       ///< data: one complete RTCM3 frame (preamble to CRC); data1: its length
    SurveyInUpdate,  ///< data: a SurveyInReport
    SetSystemClock,  ///< data: a timespec-like GPSTimeValue
};

/// The driver callback: (kind, data pointer, data1, the user pointer given to the driver).
using GPSCallbackPtr = int (*)(GPSCallbackType type, void* data, int data1, void* user);

/// GNSS systems to enable; 0 keeps the receiver's own choice.
enum GNSSSystemsMaskBits : uint8_t {
    GNSSSystemGPS     = 1 << 0,  ///< GPS and QZSS
    GNSSSystemSBAS    = 1 << 1,
    GNSSSystemGalileo = 1 << 2,
    GNSSSystemBeiDou  = 1 << 3,
    GNSSSystemGLONASS = 1 << 4,
};
using GNSSSystemsMask = uint8_t;

enum class GPSOutputMode : uint8_t {
    GPS         = 0,  ///< position output
    GPSAndRTCM  = 1,  ///< position and RTCM output
    RTCM        = 2,  ///< RTCM output as a base station
};

struct ReceiverConfig {
    GPSOutputMode   outputMode     = GPSOutputMode::GPS;
    GNSSSystemsMask gnssSystems    = 0;
};

struct GPSTimeValue {
    int64_t seconds     = 0;  ///< since 1970
    int64_t nanoseconds = 0;
};

/// Survey-in progress as the receiver reports it.
struct SurveyInReport {
    enum Flags : uint8_t { Valid = 1 << 0, Active = 1 << 1 };

    double   latitude     = 0;  ///< degrees, NaN when unknown
    double   longitude    = 0;  ///< degrees, NaN when unknown
    float    altitude     = 0;  ///< metres, NaN when unknown
    uint32_t meanAccuracy = 0;  ///< mm
    uint32_t duration     = 0;  ///< s
    uint8_t  flags        = 0;
};

/// A receiver's position report.
struct GPSPositionReport {
    uint64_t timestamp          = 0;  ///< µs, host time of the report
    uint64_t timeUtcUsec        = 0;  ///< µs since 1970, 0 when unknown
    int32_t  lat                = 0;  ///< 1e-7 degrees
    int32_t  lon                = 0;  ///< 1e-7 degrees
    int32_t  altMsl             = 0;  ///< mm above mean sea level
    int32_t  altEllipsoid       = 0;  ///< mm above the ellipsoid
    uint16_t automaticGainControl = 0;
    uint8_t  jammingState       = 0;
    float    speedAccuracy      = 0;  ///< m/s (or the largest velocity variance)
    float    courseAccuracy     = 0;  ///< rad
    float    horizontalAccuracy = 0;  ///< m
    float    verticalAccuracy   = 0;  ///< m
    float    hdop               = 0;
    float    vdop               = 0;
    int32_t  noisePerMs         = 0;
    int32_t  jammingIndicator   = 0;
    float    groundSpeed        = 0;  ///< m/s
    float    velNorth           = 0;  ///< m/s
    float    velEast            = 0;  ///< m/s
    float    velDown            = 0;  ///< m/s
    float    courseOverGround   = 0;  ///< rad
    int32_t  timestampTimeRelative = 0;  ///< µs, driver's last time stamp minus timestamp
    float    heading            = 0;  ///< rad, NaN when unknown
    uint8_t  fixType            = 0;  ///< 0-1 none, 2 2D, 3 3D, 4 DGNSS, 5 RTK float, 6 RTK fixed
    bool     velocityValid      = false;
    uint8_t  satellitesUsed     = 0;
};

/// A receiver's satellite record.
struct GPSSatelliteReport {
    static constexpr int kMaxSatellites = 20;

    uint64_t timestamp = 0;  ///< µs
    uint8_t  count     = 0;  ///< at most kMaxSatellites
    uint8_t  svid[kMaxSatellites]      = {};
    uint8_t  used[kMaxSatellites]      = {};
    uint8_t  elevation[kMaxSatellites] = {};  ///< degrees
    uint8_t  azimuth[kMaxSatellites]   = {};  ///< 0-255 for 0-360 degrees
    uint8_t  snr[kMaxSatellites]       = {};  ///< dB-Hz
    uint8_t  prn[kMaxSatellites]       = {};
};

/// A receiver driver: plain class, no Qt objects; every byte it reads or writes and every result
/// it reports goes through the one callback. It runs on the thread of its owner only.
class GPSHelper
{
public:
    enum class ResetKind : int { Hot = 1, Warm = 2, Cold = 3 };

    /// Bits of the receive() result.
    enum ReceiveBits : int {
        PositionUpdated  = 1 << 0,
        SatellitesUpdated = 1 << 1,
    };

    /// @p satelliteReport may be null: the driver then collects no satellites.
    GPSHelper(GPSCallbackPtr callback, void* callbackUser, GPSPositionReport* positionReport,
              GPSSatelliteReport* satelliteReport);
    virtual ~GPSHelper();

    GPSHelper(const GPSHelper&) = delete;
    GPSHelper& operator=(const GPSHelper&) = delete;

    /// 0 when the receiver is configured, -1 on failure. @p baudrate in: the rate to use, 0 to
    /// detect it; out: the rate the port is left at.
    virtual int configure(unsigned& baudrate, const ReceiverConfig& config) = 0;
    /// -1 on timeout or read error, else a set of ReceiveBits (0: bytes consumed, nothing decoded).
    virtual int receive(unsigned timeoutMs) = 0;
    /// 0 when the restart was sent, -2 when the kind is not supported or sending failed.
    virtual int reset(ResetKind kind) = 0;
    /// Whether corrections may be written to this receiver.
    virtual bool acceptsRtcmInput() const { return true; }

protected:
    /// Milliseconds (and microseconds) on the protocol time source's monotonic clock.
    static int64_t  nowMs();
    static uint64_t nowUs();

    /// printf into a string of whatever length the text needs.
    template <typename... Args>
    static std::string format(const char* pattern, Args... args)
    {
        const int length = std::snprintf(nullptr, 0, pattern, args...);
        if (length <= 0) {
            return std::string();
        }
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::snprintf(&text[0], text.size(), pattern, args...);
        text.resize(static_cast<size_t>(length));
        return text;
    }

    /// Reads into @p buffer (at least 4 bytes) with a timeout; bytes read, 0 on timeout, < 0 on error.
    int readDevice(uint8_t* buffer, int size, unsigned timeoutMs);
    /// Count written, -1 on error (including a short write).
    int writeDevice(const void* data, int count);
    int setBaudrate(unsigned baudrate);
    void reportRtcmFrame(const uint8_t* frame, int length);
    void reportSurveyIn(SurveyInReport& report);
    void reportSystemClock(GPSTimeValue& time);

    GPSCallbackPtr      _callback = nullptr;
    void*               _callbackUser = nullptr;
    GPSPositionReport*  _positionReport = nullptr;
    GPSSatelliteReport* _satelliteReport = nullptr;
};

/// A driver that can run its receiver as an RTK base: survey-in or a fixed position. The owner
/// sets the base settings before configure().
class GPSBaseStationSupport : public GPSHelper
{
public:
    enum class BaseType : uint8_t { SurveyIn = 0, FixedPosition = 1 };

    struct SurveyInSettings {
        uint32_t accuracyLimit = 0;    ///< 0.1 mm
        uint32_t minimumDuration = 0;  ///< s
    };
    struct FixedPositionSettings {
        double latitude = 0;           ///< degrees
        double longitude = 0;          ///< degrees
        float  altitude = 0;           ///< m above the WGS-84 ellipsoid
        float  positionAccuracy = 0;   ///< mm
    };
    struct BaseSettings {
        BaseType type = BaseType::SurveyIn;
        SurveyInSettings surveyIn;
        FixedPositionSettings fixedPosition;
    };

    using GPSHelper::GPSHelper;

    void setSurveyInSpecs(uint32_t accuracyLimit, uint32_t minimumDuration);
    void setBasePosition(double latitude, double longitude, float altitude, float positionAccuracy);
    const BaseSettings& baseSettings() const { return _baseSettings; }

protected:
    BaseSettings _baseSettings;
};
