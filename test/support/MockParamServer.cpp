/*
 * Answers MAVLink parameter requests from an ordered list in which a parameter's position is the
 * index it is reported under. Each entry holds its name, its type and the four bytes of the value
 * as they travel, so storing, hashing and sending work on the same bytes. List, read and set
 * requests come in through handlers chained onto the peer, and the values leave through _send(),
 * which applies the never-send set and the random loss. The hash check message takes its own path,
 * and reads can be queued until answerHeldReads() releases them. Handlers emit requestHandled()
 * for each request they take, answered or not.
 */
#include "MockParamServer.h"

#include "MockVehiclePeer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

// With several servers on one peer, every handler runs for each message, the earliest registered
// first, and _forMe() picks the ones concerned. A list request to all components is therefore
// answered by each server.
MockParamServer::MockParamServer(MockVehiclePeer* peer, uint8_t componentId, QObject* parent)
    : QObject(parent)
    , _peer(peer)
    , _componentId(componentId)
{
    // Servers of other components on the same peer keep their handlers: each is chained.
    auto chain = [this](uint32_t messageId, void (MockParamServer::*handle)(const mavlink_message_t&)) {
        const std::function<void(const mavlink_message_t&)> previous = _peer->messageHandler(messageId);
        _peer->setMessageHandler(messageId, [this, previous, handle](const mavlink_message_t& m) {
            if (previous) {
                previous(m);
            }
            (this->*handle)(m);
        });
    };
    chain(MAVLINK_MSG_ID_PARAM_REQUEST_LIST, &MockParamServer::_handleRequestList);
    chain(MAVLINK_MSG_ID_PARAM_REQUEST_READ, &MockParamServer::_handleRequestRead);
    chain(MAVLINK_MSG_ID_PARAM_SET,          &MockParamServer::_handleSet);
}

namespace {

/// param_value as on the wire: the value in the first bytes by type, little-endian, the rest zero.
void encodeValue(MAV_PARAM_TYPE type, const QVariant& value, uint8_t bytes[4])
{
    // All four bytes are copied into the message whatever the type, so the ones a short type
    // leaves unused must be set.
    std::memset(bytes, 0, 4);
    switch (type) {
    case MAV_PARAM_TYPE_REAL32: {
        const float f = value.toFloat();
        std::memcpy(bytes, &f, sizeof(f));
        break;
    }
    case MAV_PARAM_TYPE_UINT8:
    case MAV_PARAM_TYPE_INT8:
        // Two's complement survives the mask: -1 becomes FF 00 00 00.
        bytes[0] = static_cast<uint8_t>(value.toInt() & 0xFF);
        break;
    case MAV_PARAM_TYPE_UINT16:
    case MAV_PARAM_TYPE_INT16: {
        // Least significant byte first: -4500 is 0xEE6C in 16 bits and is stored as 6C EE 00 00.
        const quint32 v = static_cast<quint32>(value.toInt());
        bytes[0] = static_cast<uint8_t>(v & 0xFF);
        bytes[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        break;
    }
    default: {
        // UINT32 is read as unsigned because its upper half does not fit an int. As an example of
        // the byte order, 4001 is 0x0FA1 and is stored as A1 0F 00 00.
        const quint32 v = type == MAV_PARAM_TYPE_UINT32 ? value.toUInt() : static_cast<quint32>(value.toInt());
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
        }
        break;
    }
    }
}

// How many of the four bytes carry the value. parameterHash() uses it to keep the padding of short
// types out of the hash.
int wireSize(MAV_PARAM_TYPE type)
{
    switch (type) {
    case MAV_PARAM_TYPE_UINT8:
    case MAV_PARAM_TYPE_INT8:
        return 1;
    case MAV_PARAM_TYPE_UINT16:
    case MAV_PARAM_TYPE_INT16:
        return 2;
    default:
        return 4;
    }
}

/// The number that the wire bytes of the type stand for.
double decodeValue(MAV_PARAM_TYPE type, const uint8_t bytes[4])
{
    int8_t   i8;
    uint16_t u16;
    int16_t  i16;
    uint32_t u32;
    int32_t  i32;
    float    f;
    // Copying into a variable of the exact type brings the sign back: the byte FF reads as 255 for
    // UINT8 and as -1 for INT8.
    switch (type) {
    case MAV_PARAM_TYPE_UINT8:  return bytes[0];
    case MAV_PARAM_TYPE_INT8:   std::memcpy(&i8, bytes, 1);  return i8;
    case MAV_PARAM_TYPE_UINT16: std::memcpy(&u16, bytes, 2); return u16;
    case MAV_PARAM_TYPE_INT16:  std::memcpy(&i16, bytes, 2); return i16;
    case MAV_PARAM_TYPE_UINT32: std::memcpy(&u32, bytes, 4); return u32;
    case MAV_PARAM_TYPE_INT32:  std::memcpy(&i32, bytes, 4); return i32;
    default:                    std::memcpy(&f, bytes, 4);   return f;
    }
}

} // namespace

// The new parameter takes the next index and raises the count reported with every value. Names are
// not checked for duplicates; lookups by name find the first one, and a later one is reached by
// index alone.
void MockParamServer::addParam(const QString& name, MAV_PARAM_TYPE type, const QVariant& value)
{
    Param param;
    param.name = name;
    param.type = type;
    encodeValue(type, value, param.bytes);
    _params.append(param);
}

// Changes the value without telling the station, as if it had changed on board. The type stays the
// same, and an unknown name is ignored.
void MockParamServer::setParamValue(const QString& name, const QVariant& value)
{
    const int index = indexOf(name);
    if (index >= 0) {
        encodeValue(_params[index].type, value, _params[index].bytes);
    }
}

// Every parameter behind a removed one moves down: taking out index 1 of 4 turns index 2 into 1
// and the reported count into 3. Look indexes up again after this call. Unknown names are skipped.
void MockParamServer::removeParams(const QStringList& names)
{
    for (const QString& name : names) {
        const int index = indexOf(name);
        if (index >= 0) {
            _params.removeAt(index);
        }
    }
}

// The volatile names are left out of the hash only; their parameters are still listed and counted.
void MockParamServer::setHashCheck(HashCheckMode mode, const QSet<QString>& volatileNames)
{
    _hashCheck = mode;
    _volatileNames = volatileNames;
}

quint32 MockParamServer::parameterHash() const
{
    // Sorts a copy, since the order of _params defines the indexes. Sorting by name bytes makes
    // the hash independent of the order in which parameters were added.
    QList<Param> sorted = _params;
    std::sort(sorted.begin(), sorted.end(), [](const Param& a, const Param& b) { return a.name.toLatin1() < b.name.toLatin1(); });
    // zlib's crc32 inverts the register on entry and exit; undoing both gives the bare register.
    uLong crc = 0;
    // One CRC runs through all entries, the name without a terminator and then the value. It stays
    // 0 when there is nothing to hash.
    for (const Param& param : qAsConst(sorted)) {
        if (_volatileNames.contains(param.name)) {
            continue;
        }
        const QByteArray name = param.name.toLatin1();
        crc = ::crc32(crc ^ 0xFFFFFFFFUL, reinterpret_cast<const Bytef*>(name.constData()), static_cast<uInt>(name.size())) ^ 0xFFFFFFFFUL;
        // Only the bytes that belong to the type go in: one for INT8, two for INT16, four for
        // INT32 and REAL32.
        crc = ::crc32(crc ^ 0xFFFFFFFFUL, param.bytes, static_cast<uInt>(wireSize(param.type))) ^ 0xFFFFFFFFUL;
    }
    return static_cast<quint32>(crc);
}

// _handleSet() records writes before it looks the name up, so these are found although no
// parameter of that name needs to exist.
QList<mavlink_param_set_t> MockParamServer::hashCheckEchoes() const
{
    QList<mavlink_param_set_t> echoes;
    for (const mavlink_param_set_t& set : _sets) {
        // A param_id that fills its whole field has no terminating zero, so the length has to be
        // bounded.
        if (QByteArray(set.param_id, qstrnlen(set.param_id, MAVLINK_MSG_PARAM_SET_FIELD_PARAM_ID_LEN)) == "_HASH_CHECK") {
            echoes.append(set);
        }
    }
    return echoes;
}

void MockParamServer::_sendHashCheck()
{
    // Eleven characters are given and the rest of the array is zero, which ends the name.
    char paramId[MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN] = {'_', 'H', 'A', 'S', 'H', '_', 'C', 'H', 'E', 'C', 'K'};
    const quint32 hash = parameterHash();
    float value;
    // The hash travels as raw bits in the float field. A numeric conversion would round it, as a
    // float holds 24 significant bits.
    std::memcpy(&value, &hash, sizeof(value));
    mavlink_message_t message;
    // Sent with index 65535, not a position in the list, and the count covers the list alone. The
    // message is not subject to the drop rate, though it does add to _valuesSent.
    mavlink_msg_param_value_pack_chan(_peer->systemId(), _componentId, MockVehiclePeer::kPackChannel, &message,
                                      paramId, value, MAV_PARAM_TYPE_UINT32, static_cast<uint16_t>(_params.count()), 65535);
    const uint8_t peerComponent = _peer->componentId();
    _peer->setComponentId(_componentId);
    _peer->sendMessage(message);
    _peer->setComponentId(peerComponent);
    ++_valuesSent;
}

// Number 7 becomes P0007 with value 7, so a value that arrives under the wrong name is easy to
// spot. Four digits is the minimum width: 10000 gives P10000. Numbering starts at 0 on each call.
void MockParamServer::addNumberedParams(int count)
{
    for (int i = 0; i < count; ++i) {
        addParam(QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')), MAV_PARAM_TYPE_INT32, i);
    }
}

// Chooses by the autopilot the peer reports at the time of the call, so that has to be set first.
// For other autopilots nothing is added.
void MockParamServer::addSetupCompleteParams()
{
    switch (_peer->autopilot()) {
    case MAV_AUTOPILOT_PX4: {
        addParam(QStringLiteral("SYS_AUTOSTART"), MAV_PARAM_TYPE_INT32, 4001);
        addParam(QStringLiteral("SYS_AUTOCONFIG"), MAV_PARAM_TYPE_INT32, 0);
        addParam(QStringLiteral("COM_RC_IN_MODE"), MAV_PARAM_TYPE_INT32, 1);
        addParam(QStringLiteral("CAL_GYRO0_ID"), MAV_PARAM_TYPE_INT32, 1);
        addParam(QStringLiteral("CAL_ACC0_ID"), MAV_PARAM_TYPE_INT32, 2);
        addParam(QStringLiteral("CAL_MAG0_ID"), MAV_PARAM_TYPE_INT32, 3);
        // Numbered batteries, as current firmware has them.
        addParam(QStringLiteral("BAT1_V_CHARGED"), MAV_PARAM_TYPE_REAL32, 4.2);
        addParam(QStringLiteral("BAT1_V_EMPTY"), MAV_PARAM_TYPE_REAL32, 3.5);
        addParam(QStringLiteral("BAT1_N_CELLS"), MAV_PARAM_TYPE_INT32, 4);
        // Airspeed-sensing vehicles: the airspeed check is switched off.
        addParam(QStringLiteral("CBRK_AIRSPD_CHK"), MAV_PARAM_TYPE_INT32, 162128);
        break;
    }
    case MAV_AUTOPILOT_ARDUPILOTMEGA: {
        const char* const radio[] = {"RCMAP_ROLL", "RCMAP_PITCH", "RCMAP_THROTTLE", "RCMAP_YAW"};
        // Maps the four sticks to channels 1 to 4 in array order: roll 1, pitch 2, throttle 3, yaw
        // 4.
        for (int channel = 0; channel < 4; ++channel) {
            addParam(QLatin1String(radio[channel]), MAV_PARAM_TYPE_INT8, channel + 1);
        }
        addParam(QStringLiteral("RC1_MIN"), MAV_PARAM_TYPE_INT16, 1000);
        addParam(QStringLiteral("RC1_MAX"), MAV_PARAM_TYPE_INT16, 2000);
        addParam(QStringLiteral("RC1_TRIM"), MAV_PARAM_TYPE_INT16, 1500);
        addParam(QStringLiteral("INS_ACCOFFS_X"), MAV_PARAM_TYPE_REAL32, 0.05);
        addParam(QStringLiteral("INS_ACCOFFS_Y"), MAV_PARAM_TYPE_REAL32, -0.02);
        addParam(QStringLiteral("INS_ACCOFFS_Z"), MAV_PARAM_TYPE_REAL32, 0.1);
        break;
    }
    default:
        break;
    }
}

// Added whatever autopilot the peer reports. Whole numbers given for float parameters are
// converted by encodeValue(), so 60 is stored as 60.0.
void MockParamServer::addPx4SafetyParams()
{
    const auto i = MAV_PARAM_TYPE_INT32;
    const auto f = MAV_PARAM_TYPE_REAL32;
    addParam(QStringLiteral("COM_LOW_BAT_ACT"), i, 0);
    addParam(QStringLiteral("BAT_LOW_THR"), f, 0.15);
    addParam(QStringLiteral("BAT_CRIT_THR"), f, 0.07);
    addParam(QStringLiteral("BAT_EMERGEN_THR"), f, 0.05);
    addParam(QStringLiteral("CP_DIST"), f, -1);
    addParam(QStringLiteral("COM_OBS_AVOID"), i, 0);
    addParam(QStringLiteral("NAV_RCL_ACT"), i, 2);
    addParam(QStringLiteral("COM_RC_LOSS_T"), f, 0.5);
    addParam(QStringLiteral("NAV_DLL_ACT"), i, 0);
    addParam(QStringLiteral("COM_DL_LOSS_T"), i, 10);
    addParam(QStringLiteral("GF_ACTION"), i, 1);
    addParam(QStringLiteral("GF_MAX_HOR_DIST"), f, 0);
    addParam(QStringLiteral("GF_MAX_VER_DIST"), f, 0);
    addParam(QStringLiteral("RTL_RETURN_ALT"), f, 60);
    addParam(QStringLiteral("RTL_LAND_DELAY"), f, 0);
    addParam(QStringLiteral("RTL_DESCEND_ALT"), f, 30);
    addParam(QStringLiteral("COM_DISARM_LAND"), f, 2);
    addParam(QStringLiteral("MPC_LAND_SPEED"), f, 0.7);
    addParam(QStringLiteral("SDLOG_MODE"), i, 0);
}

// Adds 25 parameters. The frame type is stored in one signed byte, so it has to lie within -128 to
// 127.
void MockParamServer::addArduCopterPageParams(int frameType)
{
    addParam(QStringLiteral("FRAME_CLASS"), MAV_PARAM_TYPE_INT8, 1);
    addParam(QStringLiteral("FRAME_TYPE"), MAV_PARAM_TYPE_INT8, frameType);
    addParam(QStringLiteral("FLTMODE_CH"), MAV_PARAM_TYPE_INT8, 5);
    for (int slot = 1; slot <= 6; ++slot) {
        addParam(QStringLiteral("FLTMODE%1").arg(slot), MAV_PARAM_TYPE_INT8, 0);
    }
    addParam(QStringLiteral("SIMPLE"), MAV_PARAM_TYPE_INT8, 0);
    addParam(QStringLiteral("SUPER_SIMPLE"), MAV_PARAM_TYPE_INT8, 0);
    for (const char* name : { "COMPASS_DEV_ID", "COMPASS_DEV_ID2", "COMPASS_DEV_ID3" }) {
        addParam(QLatin1String(name), MAV_PARAM_TYPE_INT32, 0);
    }
    // Channels 6 to 16 make 11 parameters, RC6_OPTION to RC16_OPTION.
    for (int channel = 6; channel <= 16; ++channel) {
        addParam(QStringLiteral("RC%1_OPTION").arg(channel), MAV_PARAM_TYPE_INT16, 0);
    }
}

void MockParamServer::addArduPilotGimbalParams()
{
    addParam(QStringLiteral("BRD_PWM_COUNT"), MAV_PARAM_TYPE_INT8, 6);
    addParam(QStringLiteral("RC5_REVERSED"), MAV_PARAM_TYPE_INT8, 0);
    for (int channel = 5; channel <= 14; ++channel) {
        // From channel 10 on this name has 16 characters, such as SERVO10_FUNCTION, and fills the
        // id field exactly, so it travels without a terminator.
        addParam(QStringLiteral("SERVO%1_FUNCTION").arg(channel), MAV_PARAM_TYPE_INT16, 0);
        addParam(QStringLiteral("SERVO%1_MIN").arg(channel), MAV_PARAM_TYPE_INT16, 1100);
        addParam(QStringLiteral("SERVO%1_MAX").arg(channel), MAV_PARAM_TYPE_INT16, 1900);
        addParam(QStringLiteral("SERVO%1_REVERSED").arg(channel), MAV_PARAM_TYPE_INT8, 0);
    }
    for (const char* axis : {"TILT", "ROLL", "PAN"}) {
        addParam(QStringLiteral("MNT_RC_IN_%1").arg(QLatin1String(axis)), MAV_PARAM_TYPE_INT8, 0);
        addParam(QStringLiteral("MNT_STAB_%1").arg(QLatin1String(axis)), MAV_PARAM_TYPE_INT8, 0);
    }
    // The angle limits use three-letter axis names, unlike the parameters above, so the two loops
    // cannot share one list.
    for (const char* axis : {"TIL", "ROL", "PAN"}) {
        addParam(QStringLiteral("MNT_ANGMIN_%1").arg(QLatin1String(axis)), MAV_PARAM_TYPE_INT16, -4500);
        addParam(QStringLiteral("MNT_ANGMAX_%1").arg(QLatin1String(axis)), MAV_PARAM_TYPE_INT16, 4500);
    }
    addParam(QStringLiteral("MNT_TYPE"), MAV_PARAM_TYPE_INT8, 1);
    addParam(QStringLiteral("MNT_DEFLT_MODE"), MAV_PARAM_TYPE_INT8, 3);
}

// Case-sensitive, first match. The -1 for an unknown name may be handed on to _send(), which
// ignores it.
int MockParamServer::indexOf(const QString& name) const
{
    for (int i = 0; i < _params.count(); ++i) {
        if (_params[i].name == name) {
            return i;
        }
    }
    return -1;
}

// Applies to the values going out; incoming requests are not lost. The same seed and the same
// traffic repeat the same pattern.
void MockParamServer::setDropRate(double dropRate, quint32 seed)
{
    _dropRate = dropRate;
    _random.seed(seed);
}

// Lets requests to all components through. The read and set handlers turn those away themselves,
// so in effect only the list request can be broadcast.
bool MockParamServer::_forMe(uint8_t targetSystem, uint8_t targetComponent) const
{
    return targetSystem == _peer->systemId() && (targetComponent == MAV_COMP_ID_ALL || targetComponent == _componentId);
}

void MockParamServer::_send(int index, int reportedIndex)
{
    // An unknown name arrives here as -1 and gets no reply. Parameters held back by _neverSend
    // leave before the draw, so they neither count as dropped nor shift the random sequence.
    if (index < 0 || index >= _params.count() || _neverSend.contains(index)) {
        return;
    }
    if (_dropRate > 0.0 && _uniform(_random) < _dropRate) {
        ++_valuesDropped;
        return;
    }
    const Param& param = _params[index];
    // Starts zeroed so that a short name ends in zeros. A longer name is cut to the field size,
    // and one of exactly that size has no terminator.
    char paramId[MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN] = {};
    const QByteArray name = param.name.toUtf8();
    std::memcpy(paramId, name.constData(), static_cast<size_t>(qMin(name.size(), MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN)));
    // By default the bytes pass unchanged through the float field: an INT32 of 1 travels as 01 00
    // 00 00, not as 1.0.
    float value;
    std::memcpy(&value, param.bytes, sizeof(value));
    // In this mode the number itself is sent, so an INT32 of 1 goes out as 1.0. Integers beyond
    // 2^24 are rounded: 16777217 arrives as 16777216.
    if (_floatValues) {
        value = static_cast<float>(decodeValue(param.type, param.bytes));
    }

    mavlink_message_t message;
    mavlink_msg_param_value_pack_chan(_peer->systemId(), _componentId, MockVehiclePeer::kPackChannel, &message,
                                      paramId, value, static_cast<uint8_t>(param.type),
                                      static_cast<uint16_t>(_params.count()),
                                      static_cast<uint16_t>(reportedIndex < 0 ? index : reportedIndex));
    // The peer sends as its own component: serve as this one for the frame.
    const uint8_t peerComponent = _peer->componentId();
    _peer->setComponentId(_componentId);
    _peer->sendMessage(message);
    // Put back right after the frame is sent, as other senders share the peer and its component
    // id.
    _peer->setComponentId(peerComponent);
    ++_valuesSent;
}

// Sends a value past the random loss and the never-send set, both of which are restored
// afterwards. With the rate at 0 no random number is drawn, so the seeded pattern goes on as if
// this call had not happened. An index outside the list still sends nothing, and a reportedIndex
// below 0 means the real one.
void MockParamServer::sendParam(int index, int reportedIndex)
{
    const double dropRate = _dropRate;
    _dropRate = 0.0;
    const QSet<int> neverSend = _neverSend;
    _neverSend.clear();
    _send(index, reportedIndex);
    _neverSend = neverSend;
    _dropRate = dropRate;
}

void MockParamServer::_handleRequestList(const mavlink_message_t& message)
{
    mavlink_param_request_list_t request;
    mavlink_msg_param_request_list_decode(&message, &request);
    if (!_forMe(request.target_system, request.target_component)) {
        return;
    }
    ++_listRequests;
    if (_answerList) {
        // The hash goes out ahead of the values, so the station has it before the first of them.
        // In the HashCheckOnly mode nothing follows.
        if (_hashCheck != NoHashCheck) {
            _sendHashCheck();
        }
        if (_hashCheck != HashCheckOnly) {
            // The whole list is sent within this one call, in index order.
            for (int i = 0; i < _params.count(); ++i) {
                _send(i, -1);
            }
        }
    }
    emit requestHandled();
}

void MockParamServer::_handleRequestRead(const mavlink_message_t& message)
{
    mavlink_param_request_read_t request;
    mavlink_msg_param_request_read_decode(&message, &request);
    // A read has to name this component: an index means something only within one component's
    // list.
    if (!_forMe(request.target_system, request.target_component) || request.target_component == MAV_COMP_ID_ALL) {
        return;
    }
    ++_readRequests;
    _reads.append(request);
    if (_answerReads) {
        int index = request.param_index;
        // An index of -1 asks by name; otherwise the name in the request is not looked at.
        if (index == -1) {
            // One byte longer than the field, so that a name filling it completely is still
            // terminated.
            char name[MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN + 1] = {};
            std::memcpy(name, request.param_id, MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN);
            index = indexOf(QString::fromUtf8(name));
        }
        // With a capacity set, reads wait for answerHeldReads(). At capacity 2 a third read is
        // dropped and counted. An unknown name takes up a place too, although no answer will come
        // of it.
        if (_heldReadCapacity > 0) {
            if (_heldReads.count() >= _heldReadCapacity) {
                ++_readsDropped;
            } else {
                _heldReads.append(index);
                // Keeps the highest number of reads that were waiting at the same time.
                _maxReadsInFlight = std::max(_maxReadsInFlight, int(_heldReads.count()));
            }
        } else {
            _send(index, -1);
        }
    }
    emit requestHandled();
}

// Releases the oldest reads first and returns how many left the queue, fewer than count if it runs
// empty. A read counts as answered even if _send() then loses or withholds the value, and the
// value sent is the current one, not that at the time of the request.
int MockParamServer::answerHeldReads(int count)
{
    int answered = 0;
    while (answered < count && !_heldReads.isEmpty()) {
        _send(_heldReads.takeFirst(), -1);
        ++answered;
    }
    return answered;
}

void MockParamServer::_handleSet(const mavlink_message_t& message)
{
    mavlink_param_set_t set;
    mavlink_msg_param_set_decode(&message, &set);
    if (!_forMe(set.target_system, set.target_component) || set.target_component == MAV_COMP_ID_ALL) {
        return;
    }
    // Recorded before the lookup, so writes to unknown names are kept as well.
    _sets.append(set);
    char name[MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN + 1] = {};
    std::memcpy(name, set.param_id, MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN);
    const int index = indexOf(QString::fromUtf8(name));
    if (index >= 0) {
        uint8_t bytes[4];
        // The field is taken as raw bytes. The stored type decides what they mean; the type named
        // in the message is not consulted.
        std::memcpy(bytes, &set.param_value, sizeof(bytes));
        // Here the field holds the number itself, so it is encoded afresh: 3.0 for an INT8
        // parameter becomes 03 00 00 00.
        if (_floatValues) {
            encodeValue(_params[index].type, QVariant(static_cast<double>(set.param_value)), bytes);
        }
        // Runs before the store, so the filter gets the parameter with its old value next to the
        // incoming bytes.
        if (_writeFilter) {
            _writeFilter(_params[index], bytes);
        }
        std::memcpy(_params[index].bytes, bytes, sizeof(bytes));
        // The echo carries what was stored, which need not be what the station sent. It can be
        // lost like any other value although the write has taken effect.
        if (_echoWrites) {
            _send(index, -1);
        }
    }
    emit requestHandled();
}
