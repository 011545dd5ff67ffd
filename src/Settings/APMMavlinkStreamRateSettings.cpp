/*
 * Passes changes of the stream rate settings on as requests for telemetry streams. The constructor
 * ties each rate fact to a slot of its own, the slot adds the stream id, and _updateStreamRate
 * filters the value and calls the installed requester. That requester is shared by the whole
 * process and is independent of any settings object. A change made while none is installed is
 * dropped, not queued.
 */
#include "APMMavlinkStreamRateSettings.h"

#include <QtQml>

namespace {

// Empty until setStreamRequester is called.
APMMavlinkStreamRateSettings::StreamRequester s_streamRequester;

// MAV_DATA_STREAM ids of the seven streams.
constexpr int kStreamRawSensors     = 1;
constexpr int kStreamExtendedStatus = 2;
constexpr int kStreamRCChannels     = 3;
constexpr int kStreamPosition       = 6;
constexpr int kStreamExtra1         = 10;
constexpr int kStreamExtra2         = 11;
constexpr int kStreamExtra3         = 12;

} // namespace

APMMavlinkStreamRateSettings::APMMavlinkStreamRateSettings(QObject* parent)
    : SettingsGroup(QString::fromLatin1(groupName), QString::fromLatin1(settingsGroupName), parent)
{
    qmlRegisterUncreatableType<APMMavlinkStreamRateSettings>("Tarvelin.SettingsManager", 1, 0, "APMMavlinkStreamRateSettings", QStringLiteral("Reference only"));

    // Only later changes reach the slots; the constructor itself requests nothing for rates
    // already stored.
    connect(streamRateRawSensors(),     &Fact::rawValueChanged, this, &APMMavlinkStreamRateSettings::_updateStreamRateRawSensors);
    connect(streamRateExtendedStatus(), &Fact::rawValueChanged, this, &APMMavlinkStreamRateSettings::_updateStreamRateExtendedStatus);
    connect(streamRateRCChannels(),     &Fact::rawValueChanged, this, &APMMavlinkStreamRateSettings::_updateStreamRateRCChannels);
    connect(streamRatePosition(),       &Fact::rawValueChanged, this, &APMMavlinkStreamRateSettings::_updateStreamRatePosition);
    connect(streamRateExtra1(),         &Fact::rawValueChanged, this, &APMMavlinkStreamRateSettings::_updateStreamRateExtra1);
    connect(streamRateExtra2(),         &Fact::rawValueChanged, this, &APMMavlinkStreamRateSettings::_updateStreamRateExtra2);
    connect(streamRateExtra3(),         &Fact::rawValueChanged, this, &APMMavlinkStreamRateSettings::_updateStreamRateExtra3);
}

DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateRawSensors)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateExtendedStatus)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateRCChannels)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRatePosition)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateExtra1)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateExtra2)
DECLARE_SETTINGSFACT(APMMavlinkStreamRateSettings, streamRateExtra3)

void APMMavlinkStreamRateSettings::setStreamRequester(StreamRequester requester)
{
    // Replaces any earlier requester; passing an empty function turns the forwarding off.
    s_streamRequester = std::move(requester);
}

void APMMavlinkStreamRateSettings::_updateStreamRate(int streamId, const QVariant& value)
{
    const int rate = value.toInt();
    // A rate of 0 is still passed on, while -1 stops here. The second test matters because calling
    // an empty std::function throws.
    if (rate >= 0 && s_streamRequester) {
        s_streamRequester(streamId, rate);
    }
}

// The signal carries only the new value, not which fact changed, hence one slot per stream. A
// position rate set to 4 ends as s_streamRequester(6, 4).
void APMMavlinkStreamRateSettings::_updateStreamRateRawSensors(QVariant value)     { _updateStreamRate(kStreamRawSensors, value); }
void APMMavlinkStreamRateSettings::_updateStreamRateExtendedStatus(QVariant value) { _updateStreamRate(kStreamExtendedStatus, value); }
void APMMavlinkStreamRateSettings::_updateStreamRateRCChannels(QVariant value)     { _updateStreamRate(kStreamRCChannels, value); }
void APMMavlinkStreamRateSettings::_updateStreamRatePosition(QVariant value)       { _updateStreamRate(kStreamPosition, value); }
void APMMavlinkStreamRateSettings::_updateStreamRateExtra1(QVariant value)         { _updateStreamRate(kStreamExtra1, value); }
void APMMavlinkStreamRateSettings::_updateStreamRateExtra2(QVariant value)         { _updateStreamRate(kStreamExtra2, value); }
void APMMavlinkStreamRateSettings::_updateStreamRateExtra3(QVariant value)         { _updateStreamRate(kStreamExtra3, value); }
