/*
 * Sends the operator's position, id and flight description to the vehicle as Open Drone ID
 * messages and keeps the basic id and arm status it reports as facts. A repeating timer drives the
 * sending; its ticks also age the ground station position and the arm status, whose counters fresh
 * data sets back to zero. The enable setting gates both directions: it starts and stops the timer,
 * and while it is off incoming messages are ignored. Outgoing messages are built from current
 * values on the tick and go through _send, which drops them when there is no primary link.
 */
#include "VyrRemoteIdManager.h"

#include "Fact.h"
#include "FactMetaData.h"
#include "MultiVehicleManager.h"
#include "ProtocolTimer.h"
#include "RemoteIdSettings.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VyrLoggingCategory.h"
#include "VyrPositionManager.h"
#include "VyrToolbox.h"

#include <QQmlEngine>
#include <QtMath>

#include <cmath>
#include <cstring>
#include <limits>

VYR_LOGGING_CATEGORY(RemoteIdManagerLog, "RemoteIdManagerLog")

namespace {

// 2019-01-01 00:00:00 UTC, the epoch of the Open Drone ID timestamps.
constexpr qint64 kOpenDroneIdEpochMSecs = Q_INT64_C(1546300800000);

// Each entry's value is its position in the list, written as text, so the strings must stand in
// the order of the numbers the messages carry: a ua_type of 2 selects the third string. The
// metadata is a child of the fact, and the fact a child of parent.
Fact* makeEnumFact(const QString& name, const QStringList& enumStrings, int initial, QObject* parent)
{
    auto* fact = new Fact(0, name, FactMetaData::valueTypeInt32, parent);
    auto* metaData = new FactMetaData(FactMetaData::valueTypeInt32, name, fact);
    QVariantList values;
    for (int i = 0; i < enumStrings.count(); ++i) {
        values.append(QString::number(i));
    }
    metaData->setEnumInfo(enumStrings, values);
    fact->setMetaData(metaData);
    fact->setRawValue(initial);
    return fact;
}

Fact* makeStringFact(const QString& name, QObject* parent)
{
    auto* fact = new Fact(0, name, FactMetaData::valueTypeString, parent);
    fact->setMetaData(new FactMetaData(FactMetaData::valueTypeString, name, fact));
    fact->setRawValue(QString());
    return fact;
}

// Coordinates in degrees to the 1e-7 degree integers of the messages, truncated toward zero.
int32_t toDegE7(double degrees)
{
    // The range check keeps the cast below defined: 180 degrees becomes 1800000000, which still
    // fits an int32_t, while a much larger value would not. NaN and infinity also end up as 0.
    if (!std::isfinite(degrees) || qAbs(degrees) > 180.0) {
        return 0;
    }
    // For example 47.39774219 becomes 473977421, with the last digit cut off and not rounded.
    return static_cast<int32_t>(degrees * 1e7);
}

// A text field of a message: the bytes up to the first zero, all of them without one.
QString fixedFieldText(const char* field, int size)
{
    // The search is bounded by size because a full field has no terminator: a 20 byte id in a 20
    // byte field would make a plain string read run past its end.
    const void* zero = std::memchr(field, 0, static_cast<size_t>(size));
    const int length = zero ? static_cast<int>(static_cast<const char*>(zero) - field) : size;
    return QString::fromUtf8(field, length);
}

} // namespace

VyrRemoteIdManager::VyrRemoteIdManager(Vehicle* vehicle)
    : QObject(nullptr)
    , _vehicle(vehicle)
    , _sendTimer(new ProtocolTimer(this))
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);

    // Each part of the toolbox may be absent. The matching member then stays null, and the methods
    // that use it check for that before reading it.
    VyrToolbox* toolbox = vehicle ? vehicle->toolbox() : nullptr;
    _positionManager = toolbox ? toolbox->positionManager() : nullptr;
    _settings = (toolbox && toolbox->settingsManager()) ? toolbox->settingsManager()->remoteIdSettings() : nullptr;

    if (toolbox && toolbox->multiVehicleManager()) {
        connect(toolbox->multiVehicleManager(), &MultiVehicleManager::parameterReadyVehicleAvailableChanged,
                this, &VyrRemoteIdManager::_vehicleReady);
    }
    if (vehicle) {
        connect(vehicle, &Vehicle::mavlinkMessageReceived, this, &VyrRemoteIdManager::_mavlinkMessageReceived);
    }
    _sendTimer->setSingleShot(false);
    _sendTimer->setInterval(kIntervalMSecs);
    connect(_sendTimer, &ProtocolTimer::timeout, this, &VyrRemoteIdManager::_remoteIdTimerTimeout);
    if (_positionManager) {
        connect(_positionManager, &VyrPositionManager::gcsPositionUpdated, this, &VyrRemoteIdManager::_gcsPositionUpdated);
    }
    if (_settings) {
        connect(_settings, &RemoteIdSettings::flightDescriptionOptionsStrChanged, this, &VyrRemoteIdManager::populateFlightDescOptions);
        connect(_settings->enableRemoteID(), &Fact::rawValueChanged, this, &VyrRemoteIdManager::_enableRemoteIdChanged);
        // Read once here, since the change signal reports later changes only.
        _enabled = _settings->enableRemoteID()->rawValue().toBool();
    }
    if (_enabled) {
        _sendTimer->start();
    }

    _idTypeFact = makeEnumFact(QStringLiteral("id_type"),
                               { tr("None"), tr("Serial Number"), tr("CAA Registration ID"), tr("UTM Assigned UUID"),
                                 tr("Specific Session ID") },
                               0, this);
    _uaTypeFact = makeEnumFact(QStringLiteral("ua_type"),
                               { tr("None"), tr("Aeroplane"), tr("Helicopter or Multirotor"), tr("Gyroplane"),
                                 tr("Hybrid Lift"), tr("Ornithopter"), tr("Glider"), tr("Kite"), tr("Free Balloon"),
                                 tr("Captive Balloon"), tr("Airship"), tr("Free Fall Parachute"), tr("Rocket"),
                                 tr("Tethered Power Aircraft"), tr("Ground Obstacle"), tr("Other") },
                               0, this);
    _uasIdFact = makeStringFact(QStringLiteral("uas_id"), this);
    // Starts on the failing entry, so a vehicle that has not reported is not taken for ready.
    // armStatusFactStr gives no text until the first report.
    _armStatusFact = makeEnumFact(QStringLiteral("arm_status"), { tr("Good To Arm"), tr("Pre Arm Fail Generic") }, 1, this);
    _armStatusErrorFact = makeStringFact(QStringLiteral("arm_status_error"), this);

    // The first fill has to be made by hand; after that the settings signal repeats it whenever
    // the option text changes.
    populateFlightDescOptions();
    qCDebug(RemoteIdManagerLog) << "************RemoteId Manager Created ****************";
}

VyrRemoteIdManager::~VyrRemoteIdManager() = default;

bool VyrRemoteIdManager::sending() const
{
    return _sendTimer->isActive();
}

// Gives the longest UTF-8 start of text that fits maxBytes without splitting a character. The
// senders rely on this limit when they copy the result into fixed arrays.
QByteArray VyrRemoteIdManager::utf8Prefix(const QString& text, int maxBytes)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes) {
        return bytes;
    }
    // This index is the first byte to be cut, and it exists because the text is longer than
    // maxBytes. With a limit of 23 and 22 ASCII letters followed by a two-byte character, byte 23
    // is a continuation byte, so end moves back to 22 and the whole character is dropped.
    int end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the character that does
    // not fit whole.
    while (end > 0 && (static_cast<unsigned char>(bytes.at(end)) & 0xC0) == 0x80) {
        --end;
    }
    bytes.truncate(end);
    return bytes;
}

void VyrRemoteIdManager::populateFlightDescOptions()
{
    if (!_settings) {
        return;
    }
    Fact* selected = _settings->seletedDescriptionFromOptions();
    // Only what the broadcast carries as offered: trimmed, not blank, within its 23 bytes.
    const QStringList options = RemoteIdSettings::offeredFlightDescriptions(_settings->flightDescriptionOptionsStr());
    QVariantList values;
    values.reserve(options.size());
    for (const QString& option : options) {
        values.append(option);
    }
    // The options are replaced before the stored selection is checked against them. With an empty
    // list the selection is left as it is.
    selected->setEnumInfo(options, values);
    // Checked against the options themselves: asking the fact for its enum index would enter a
    // stored value that is not an option as an "Unknown" option of its own.
    if (!options.isEmpty() && !options.contains(selected->rawValue().toString())) {
        selected->setRawValue(options.first());
    }
}

QString VyrRemoteIdManager::armStatusFactStr() const
{
    if (!_armStatusReceived) {
        return QString();
    }
    return _armStatusFact->enumStringValue();
}

VyrRemoteIdManager::ArmStatusColorIndicator VyrRemoteIdManager::armStatusColorIndicator() const
{
    // The age counts timer ticks, not milliseconds, and the colour turns to timed out as soon as
    // the age equals kArmStatusAgeLimit. This is tested first, so an old good status no longer
    // shows as good.
    if (_armStatusAge > kArmStatusAgeLimit - 1) {
        return TimedOutColor;
    }
    // Only status 0 is good to arm; any other number counts as a failure, including one without an
    // entry in the fact's list.
    return _armStatusFact->rawValue().toInt() == 0 ? GoodToArmColor : FailedColor;
}

void VyrRemoteIdManager::_vehicleReady(bool ready)
{
    qCDebug(RemoteIdManagerLog) << "_vehicleReady(" << ready << ")";
}

// Called for both message types the vehicle may send. The signal goes out on the first one only,
// as the flag is not cleared here.
void VyrRemoteIdManager::_setAvailable()
{
    if (!_available) {
        _available = true;
        emit availableChanged();
    }
}

void VyrRemoteIdManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    // While remote id is disabled the facts keep their last values, because reports are not taken
    // in either.
    if (!_enabled || !_vehicle || message.sysid != _vehicle->id()) {
        return;
    }
    switch (message.msgid) {
    case MAVLINK_MSG_ID_OPEN_DRONE_ID_BASIC_ID: {
        mavlink_open_drone_id_basic_id_t basicId;
        mavlink_msg_open_drone_id_basic_id_decode(&message, &basicId);
        _idTypeFact->setRawValue(basicId.id_type);
        _uaTypeFact->setRawValue(basicId.ua_type);
        // The id is an array of unsigned bytes, hence the cast. Bytes that are not valid UTF-8
        // turn into replacement characters.
        _uasIdFact->setRawValue(fixedFieldText(reinterpret_cast<const char*>(basicId.uas_id), sizeof(basicId.uas_id)));
        _setAvailable();
        emit openDroneIdBasicIdMsgChanged();
        break;
    }
    case MAVLINK_MSG_ID_OPEN_DRONE_ID_ARM_STATUS: {
        mavlink_open_drone_id_arm_status_t armStatus;
        mavlink_msg_open_drone_id_arm_status_decode(&message, &armStatus);
        _armStatusFact->setRawValue(armStatus.status);
        _armStatusErrorFact->setRawValue(fixedFieldText(armStatus.error, sizeof(armStatus.error)));
        _armStatusReceived = true;
        _armStatusAge = 0;
        _setAvailable();
        emit openDroneIdArmStatusMsgChanged();
        // Emitted after both the status and the age are stored, because armStatusColorIndicator
        // works out the colour from the two of them.
        emit armStatusColorIndicatorChanged();
        break;
    }
    default:
        break;
    }
}

void VyrRemoteIdManager::_remoteIdTimerTimeout()
{
    // Counts 1 to 5 and then starts again from 0. The fifth tick sends the full system message and
    // the other four send the shorter update, so the rarely changing fields go out less often than
    // the position.
    ++_tickCounter;
    if (_tickCounter == 5) {
        _sendMsgOpenDroneIdSystem();
    } else {
        _sendMsgOpenDroneIdSystemUpdate();
    }
    // These two go out on every tick, whichever system message was chosen.
    _sendMsgOpenDroneIdOperatorId();
    _sendMsgOpenDroneIdSelfId();
    if (_tickCounter >= 5) {
        _tickCounter = 0;
    }
    // Stops at the limit, the age at which _operatorPosition no longer uses the ground station
    // position. Ageing comes after sending, so this tick still used the previous age.
    _positionAge = qMin(_positionAge + 1, kPositionAgeLimit);
    ++_armStatusAge;
    // Holding the age at the limit keeps the counter from growing without end. While no arm status
    // arrives, the colour signal is repeated on each tick that reaches this branch.
    if (_armStatusAge > kArmStatusAgeLimit) {
        _armStatusAge = kArmStatusAgeLimit;
        emit armStatusColorIndicatorChanged();
    }
}

void VyrRemoteIdManager::_gcsPositionUpdated(const QGeoCoordinate& newCoordinate)
{
    qCDebug(RemoteIdManagerLog) << "VyrRemoteIdManager::_gcsPositionUpdated, latitude =" << newCoordinate.latitude()
                                << " long = " << newCoordinate.longitude() << " alt = " << newCoordinate.altitude();
    // Only the freshness is noted. The coordinate itself is read from the position manager when a
    // message is built.
    _positionAge = 0;
}

void VyrRemoteIdManager::_enableRemoteIdChanged()
{
    _enabled = _settings && _settings->enableRemoteID()->rawValue().toBool();
    if (_enabled) {
        if (!_sendTimer->isActive()) {
            _sendTimer->start();
        }
        // Arm statuses were ignored while remote id was off, so the stored one may be old. Setting
        // the age to the limit shows it as timed out until the vehicle reports again.
        _armStatusAge = kArmStatusAgeLimit;
        emit armStatusColorIndicatorChanged();
    } else if (_sendTimer->isActive()) {
        _sendTimer->stop();
    }
}

// Picks the position both system messages carry. Location type 2 takes the fixed position from the
// settings, whatever the age of the ground station's; other types use the ground station position
// while it is fresh.
VyrRemoteIdManager::OperatorPosition VyrRemoteIdManager::_operatorPosition() const
{
    OperatorPosition position;
    if (_settings && _settings->operatorLocationType()->rawValue().toUInt() == 2) {
        // Rounded to the settings' decimals first: 12.345 m goes out as 12.35 m.
        const double latitude  = std::round(_settings->fixedOperatorPositionLatitude()->rawValue().toDouble() * 1e9) / 1e9;
        const double longitude = std::round(_settings->fixedOperatorPositionLongitude()->rawValue().toDouble() * 1e9) / 1e9;
        const double altitude  = std::round(_settings->fixedOperatorPositionAltitude()->rawValue().toDouble() * 100.0) / 100.0;
        // Latitude needs its own bound, since toDegE7 only rejects values beyond 180. A setting of
        // 95 goes out as 90 degrees, 900000000.
        position.latitude  = toDegE7(qBound(-90.0, latitude, 90.0));
        position.longitude = toDegE7(qBound(-180.0, longitude, 180.0));
        position.altitude  = std::isfinite(altitude) ? static_cast<float>(altitude) : -1000.0f;
        return position;
    }
    // The position manager may still hold its last coordinate after updates have stopped, so the
    // age decides whether it may be sent.
    if (_positionAge < kPositionAgeLimit && _positionManager) {
        const QGeoCoordinate gcs = _positionManager->gcsPosition();
        if (gcs.isValid()) {
            position.latitude  = toDegE7(gcs.latitude());
            position.longitude = toDegE7(gcs.longitude());
            // A coordinate without height is still valid and has NaN as its altitude; the position
            // is then sent with the altitude marked as unknown.
            position.altitude  = std::isnan(gcs.altitude()) ? -1000.0f : static_cast<float>(gcs.altitude());
        }
    }
    // An aged or missing position goes out as the "unknown" placeholder 0, 0, -1000.
    return position;
}

// Whole seconds since the Open Drone ID epoch, which is how the messages express time. A clock
// reading 100500 ms past the epoch gives 100. A clock set before the epoch gives 0, where a plain
// cast would wrap to a huge number.
uint32_t VyrRemoteIdManager::_timestamp() const
{
    const qint64 seconds = (ProtocolTimeSource::instance()->currentMSecsSinceEpoch() - kOpenDroneIdEpochMSecs) / 1000;
    if (seconds < 0) {
        return 0;
    }
    return static_cast<uint32_t>(qMin<qint64>(seconds, std::numeric_limits<uint32_t>::max()));
}

// Common path of the four senders: finds the primary link and lets pack fill the message for that
// link's channel. The result is false when there is no vehicle, link manager or link, and the
// senders then skip their log line. Nothing is queued; the next tick builds a new message.
bool VyrRemoteIdManager::_send(const char* caller, const std::function<void(uint8_t, uint8_t, uint8_t, mavlink_message_t*)>& pack)
{
    if (!_vehicle || !_vehicle->vehicleLinkManager()) {
        return false;
    }
    // Locking the weak pointer keeps the link alive until this call returns, even if the link
    // manager lets go of it meanwhile.
    SharedLinkInterfacePtr link = _vehicle->vehicleLinkManager()->primaryLink().lock();
    if (!link) {
        qCDebug(RemoteIdManagerLog) << caller << "no primary link";
        return false;
    }
    return _vehicle->packAndSendOnLink(link.get(), [&](uint8_t systemId, uint8_t /*componentId*/, uint8_t channel, mavlink_message_t* message) {
        // Replaces the component id offered by the vehicle with kComponentId, so the four messages
        // share one source component.
        pack(systemId, kComponentId, channel, message);
    });
}

void VyrRemoteIdManager::_sendMsgOpenDroneIdSystem()
{
    if (!_settings) {
        return;
    }
    const OperatorPosition position = _operatorPosition();
    const uint32_t timestamp = _timestamp();
    // The type comes from the same setting that _operatorPosition tests, so the receiver can tell
    // which kind of position it gets.
    const uint8_t locationType = static_cast<uint8_t>(_settings->operatorLocationType()->rawValue().toUInt());
    const uint8_t classification = static_cast<uint8_t>(_settings->openDroneIdClassificationType()->rawValue().toUInt());
    // Category and class have a meaning only under classification 1. Otherwise both are sent as 0,
    // so EU values left in the settings do not go out.
    const bool eu = classification == 1;
    const uint8_t categoryEu = eu ? static_cast<uint8_t>(_settings->openDroneIdCategoryEU()->rawValue().toUInt()) : 0;
    const uint8_t classEu = eu ? static_cast<uint8_t>(_settings->openDroneIdClassEU()->rawValue().toUInt()) : 0;
    const uint8_t idOrMac[20] = {};

    if (_send("_sendMsgOpenDroneIdSystem", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
            // The two zeros after message are the target system and component, which address
            // everyone. The area is a single aircraft with radius 0, and -1000 marks its ceiling
            // and floor as unknown.
            mavlink_msg_open_drone_id_system_pack_chan(systemId, componentId, channel, message, 0, 0, idOrMac, locationType,
                                                       classification, position.latitude, position.longitude, 1, 0, -1000,
                                                       -1000, categoryEu, classEu, position.altitude, timestamp);
        })) {
        qCDebug(RemoteIdManagerLog) << "VyrRemoteIdManager::OPEN_DRONE_ID_SYSTEM Msg sent " << "TS=" << timestamp
                                    << ",LocationType=" << locationType << ",lat=" << position.latitude
                                    << ",long=" << position.longitude << ",alt=" << position.altitude
                                    << ",ClassificatioType=" << classification << ",CategoryEU=" << categoryEu
                                    << ",ClassEU=" << classEu;
    }
}

// Carries just the operator position and time. It needs no settings check of its own because
// _operatorPosition copes with missing settings.
void VyrRemoteIdManager::_sendMsgOpenDroneIdSystemUpdate()
{
    const OperatorPosition position = _operatorPosition();
    const uint32_t timestamp = _timestamp();
    if (_send("_sendMsgOpenDroneIdSystemUpdate", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
            mavlink_msg_open_drone_id_system_update_pack_chan(systemId, componentId, channel, message, 0, 0, position.latitude,
                                                              position.longitude, position.altitude, timestamp);
        })) {
        qCDebug(RemoteIdManagerLog) << "VyrRemoteIdManager::OPEN_DRONE_ID_SYSTEM_UPDATE Msg sent " << "TS= " << timestamp
                                    << ", lat=" << position.latitude << ", long=" << position.longitude
                                    << ", alt=" << position.altitude;
    }
}

void VyrRemoteIdManager::_sendMsgOpenDroneIdSelfId()
{
    if (!_settings) {
        return;
    }
    const uint8_t descriptionType = static_cast<uint8_t>(_settings->descriptionType()->rawValue().toUInt());
    // The operator's own text wins when the custom switch is on; otherwise the text of the
    // selected option is sent.
    const QString text = _settings->isCustomDescription()->rawValue().toBool()
                         ? _settings->customDescription()->rawValue().toString()
                         : _settings->seletedDescriptionFromOptions()->enumStringValue();
    const QByteArray bytes = utf8Prefix(text, kDescriptionBytes);
    // Zero-filled first, so a short text is padded to the full field. A text of exactly
    // kDescriptionBytes fills the array and leaves no terminator, which is why the log below
    // prints bytes and not this array.
    char description[kDescriptionBytes] = {};
    // The copy cannot overrun the array, because utf8Prefix was given the array's own size as its
    // limit.
    std::memcpy(description, bytes.constData(), static_cast<size_t>(bytes.size()));
    const uint8_t idOrMac[20] = {};

    if (_send("_sendMsgOpenDroneIdSelfId", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
            mavlink_msg_open_drone_id_self_id_pack_chan(systemId, componentId, channel, message, 0, 0, idOrMac, descriptionType,
                                                        description);
        })) {
        qCDebug(RemoteIdManagerLog) << "VyrRemoteIdManager::OPEN_DRONE_ID_SELF_ID Msg sent " << "Desc Type = " << descriptionType
                                    << ", Desc = " << QString::fromUtf8(bytes);
    }
}

void VyrRemoteIdManager::_sendMsgOpenDroneIdOperatorId()
{
    if (!_settings) {
        return;
    }
    const QString operatorId = _settings->openDroneIdOperatorId()->cookedValueString();
    // Without an operator id there is nothing to announce: no made-up id goes out.
    if (operatorId.isEmpty()) {
        return;
    }
    const uint8_t idType = static_cast<uint8_t>(_settings->openDroneIdOperatorIdType()->rawValue().toUInt());
    // Cut on a character boundary like the description: an id that is too long is shortened and
    // still sent.
    const QByteArray bytes = utf8Prefix(operatorId, kOperatorIdBytes);
    char operatorIdField[kOperatorIdBytes] = {};
    // The remaining bytes stay zero. As with the description, a full field has no terminator and
    // must not be read as a C string.
    std::memcpy(operatorIdField, bytes.constData(), static_cast<size_t>(bytes.size()));
    const uint8_t idOrMac[20] = {};

    if (_send("_sendMsgOpenDroneIdOperatorId", [&](uint8_t systemId, uint8_t componentId, uint8_t channel, mavlink_message_t* message) {
            mavlink_msg_open_drone_id_operator_id_pack_chan(systemId, componentId, channel, message, 0, 0, idOrMac, idType,
                                                            operatorIdField);
        })) {
        qCDebug(RemoteIdManagerLog) << "VyrRemoteIdManager::OPEN_DRONE_ID_OPERATOR_ID Msg sent " << " Op Id Type = " << idType
                                    << ", Op OD = " << QString::fromUtf8(bytes);
    }
}
