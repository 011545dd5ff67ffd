/*
 * Carries the driver's traffic with its owner through a single callback, with the request kind
 * telling the owner how to read the data pointer and the integer. Reads, writes and baud changes
 * turn a missing callback into -1, while the report functions then do nothing. The base station
 * setters only store settings for a later configuration. Time comes from the installed
 * ProtocolTimeSource.
 */
#include "GPSHelper.h"

#include "ProtocolTimeSource.h"

#include <cstring>

GPSHelper::GPSHelper(GPSCallbackPtr callback, void* callbackUser, GPSPositionReport* positionReport,
                     GPSSatelliteReport* satelliteReport)
    : _callback(callback)
    , _callbackUser(callbackUser)
    , _positionReport(positionReport)
    , _satelliteReport(satelliteReport)
{
}

GPSHelper::~GPSHelper() = default;

int GPSHelper::readDevice(uint8_t* buffer, int size, unsigned timeoutMs)
{
    // The timeout is copied into the buffer below, so a buffer smaller than an unsigned would be
    // overrun.
    if (!_callback || !buffer || size < static_cast<int>(sizeof(unsigned))) {
        return -1;
    }
    // The same memory carries the timeout in and the received bytes out, so its earlier contents
    // are lost even when nothing arrives.
    std::memcpy(buffer, &timeoutMs, sizeof(timeoutMs));
    const int read = _callback(GPSCallbackType::ReadDevice, buffer, size, _callbackUser);
    // A callback that claims more than the buffer holds is an error, not a licence to read past it.
    return read > size ? -1 : read;
}

int GPSHelper::writeDevice(const void* data, int count)
{
    if (!_callback || count < 0) {
        return -1;
    }
    const int written = _callback(GPSCallbackType::WriteDevice, const_cast<void*>(data), count, _callbackUser);
    return written == count ? written : -1;
}

int GPSHelper::setBaudrate(unsigned baudrate)
{
    if (!_callback) {
        return -1;
    }
    // Any nonzero callback result, positive ones included, becomes -1.
    return _callback(GPSCallbackType::SetBaud, nullptr, static_cast<int>(baudrate), _callbackUser) == 0 ? 0 : -1;
}

void GPSHelper::reportRtcmFrame(const uint8_t* frame, int length)
{
    if (_callback) {
        _callback(GPSCallbackType::RtcmFrame, const_cast<uint8_t*>(frame), length, _callbackUser);
    }
}

void GPSHelper::reportSurveyIn(SurveyInReport& report)
{
    if (_callback) {
        _callback(GPSCallbackType::SurveyInUpdate, &report, 0, _callbackUser);
    }
}

void GPSHelper::reportSystemClock(GPSTimeValue& time)
{
    if (_callback) {
        _callback(GPSCallbackType::SetSystemClock, &time, 0, _callbackUser);
    }
}

void GPSBaseStationSupport::setSurveyInSpecs(uint32_t accuracyLimit, uint32_t minimumDuration)
{
    // The type selects which settings apply; a fixed position stored earlier stays in place beside
    // the survey-in limits.
    _baseSettings.type = BaseType::SurveyIn;
    _baseSettings.surveyIn.accuracyLimit = accuracyLimit;
    _baseSettings.surveyIn.minimumDuration = minimumDuration;
}

void GPSBaseStationSupport::setBasePosition(double latitude, double longitude, float altitude, float positionAccuracy)
{
    _baseSettings.type = BaseType::FixedPosition;
    _baseSettings.fixedPosition.latitude = latitude;
    _baseSettings.fixedPosition.longitude = longitude;
    _baseSettings.fixedPosition.altitude = altitude;
    _baseSettings.fixedPosition.positionAccuracy = positionAccuracy;
}

int64_t GPSHelper::nowMs()
{
    return ProtocolTimeSource::instance()->monotonicMSecs();
}

uint64_t GPSHelper::nowUs()
{
    // The resolution stays at one millisecond: 1234 ms gives 1234000 µs, and the next possible
    // value is 1235000.
    return static_cast<uint64_t>(nowMs()) * 1000u;
}
