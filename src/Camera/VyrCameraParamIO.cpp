/*
 * Runs two retry loops for one Fact, each on its own single-shot timer. A write starts in
 * _containerRawValueChanged and goes out through _sendParameter; a read starts in paramRequest and
 * goes out through _sendRequest. An expired timer sends again until the retries are used up, while
 * handleParamAck and handleParamValue stop it when the camera answers. The loops meet in
 * _writeFailed, which closes the write and begins a forced read. _writePending marks an open write
 * and _forceUIUpdate an open forced read, and both decide how late or repeated events are treated.
 */
#include "VyrCameraParamIO.h"

#include "Fact.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"
#include "VyrCameraControl.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"

#include <QtEndian>

#include <cstring>

VYR_LOGGING_CATEGORY(CameraIOLog, "CameraIOLog")
VYR_LOGGING_CATEGORY(CameraIOLogVerbose, "CameraIOLogVerbose")

VyrCameraParamIO::VyrCameraParamIO(VyrCameraControl* control, Fact* fact, Vehicle* vehicle)
    : QObject(control)
    , _paramWriteTimer(this)
    , _paramRequestTimer(this)
    , _control(control)
    , _fact(fact)
    , _vehicle(vehicle)
{
    // Single-shot, because each expiry decides anew whether to send again or give up; a repeating
    // timer would go on firing after the last retry.
    _paramWriteTimer.setSingleShot(true);
    _paramWriteTimer.setInterval(kWriteRetryMSecs);
    _paramRequestTimer.setSingleShot(true);
    _paramRequestTimer.setInterval(kReadRetryMSecs);
    if (_vehicle && _vehicle->toolbox()) {
        _pMavlink = _vehicle->toolbox()->mavlinkProtocol();
    }
    // The fact is used here without a null check, so it must exist; the vehicle may be null, in
    // which case nothing is sent.
    _mavParamType = mavTypeFor(_fact->type(), &_typeSupported);
    if (!_typeSupported) {
        qWarning() << "Unsupported fact type" << _fact->type() << "for" << _fact->name();
    }
    // The two signals have separate jobs: rawValueChanged only informs the camera control, while
    // _containerRawValueChanged starts a write to the camera.
    connect(_fact, &Fact::rawValueChanged, this, &VyrCameraParamIO::_factChanged);
    connect(_fact, &Fact::_containerRawValueChanged, this, &VyrCameraParamIO::_containerRawValueChanged);
    connect(&_paramWriteTimer, &ProtocolTimer::timeout, this, &VyrCameraParamIO::_paramWriteTimeout);
    if (!_fact->writeOnly()) {
        connect(&_paramRequestTimer, &ProtocolTimer::timeout, this, &VyrCameraParamIO::_paramRequestTimeout);
    } else {
        // A write-only setting has nothing to read, so it counts as done from the start. _markDone
        // then finds _done set and does not call _paramDone for it.
        _done = true;
    }
}

int VyrCameraParamIO::mavTypeFor(FactMetaData::ValueType_t type, bool* ok)
{
    if (ok) {
        *ok = true;
    }
    switch (type) {
    case FactMetaData::valueTypeUint8:
    case FactMetaData::valueTypeBool:   return MAV_PARAM_EXT_TYPE_UINT8;
    case FactMetaData::valueTypeInt8:   return MAV_PARAM_EXT_TYPE_INT8;
    case FactMetaData::valueTypeUint16: return MAV_PARAM_EXT_TYPE_UINT16;
    case FactMetaData::valueTypeInt16:  return MAV_PARAM_EXT_TYPE_INT16;
    case FactMetaData::valueTypeUint32: return MAV_PARAM_EXT_TYPE_UINT32;
    case FactMetaData::valueTypeInt32:  return MAV_PARAM_EXT_TYPE_INT32;
    case FactMetaData::valueTypeUint64: return MAV_PARAM_EXT_TYPE_UINT64;
    case FactMetaData::valueTypeInt64:  return MAV_PARAM_EXT_TYPE_INT64;
    case FactMetaData::valueTypeFloat:  return MAV_PARAM_EXT_TYPE_REAL32;
    case FactMetaData::valueTypeDouble: return MAV_PARAM_EXT_TYPE_REAL64;
    case FactMetaData::valueTypeString:
    case FactMetaData::valueTypeCustom: return MAV_PARAM_EXT_TYPE_CUSTOM;
    default:
        if (ok) {
            *ok = false;
        }
        return MAV_PARAM_EXT_TYPE_INT32;
    }
}

namespace {
template <typename T>
void putLE(QByteArray& out, T value)
{
    qToLittleEndian<T>(value, out.data());
}
template <typename T>
T getLE(const char* bytes)
{
    return qFromLittleEndian<T>(bytes);
}
}

// The result has kValueBytes bytes whatever the type, since _sendParameter copies the whole field
// from it. Only the leading bytes carry the number: 300 as UINT16 is 0x012C and gives 2C 01
// followed by 126 zeros. An unknown type gives all zeros.
QByteArray VyrCameraParamIO::encodeValue(const QVariant& value, int mavParamType)
{
    QByteArray out(kValueBytes, '\0');
    switch (mavParamType) {
    case MAV_PARAM_EXT_TYPE_UINT8:  putLE<quint8>(out, static_cast<quint8>(value.toUInt())); break;
    case MAV_PARAM_EXT_TYPE_INT8:   putLE<qint8>(out, static_cast<qint8>(value.toInt())); break;
    case MAV_PARAM_EXT_TYPE_UINT16: putLE<quint16>(out, static_cast<quint16>(value.toUInt())); break;
    case MAV_PARAM_EXT_TYPE_INT16:  putLE<qint16>(out, static_cast<qint16>(value.toInt())); break;
    case MAV_PARAM_EXT_TYPE_UINT32: putLE<quint32>(out, value.toUInt()); break;
    case MAV_PARAM_EXT_TYPE_INT32:  putLE<qint32>(out, value.toInt()); break;
    case MAV_PARAM_EXT_TYPE_UINT64: putLE<quint64>(out, value.toULongLong()); break;
    case MAV_PARAM_EXT_TYPE_INT64:  putLE<qint64>(out, value.toLongLong()); break;
    case MAV_PARAM_EXT_TYPE_REAL32: {
        // The bits go through an integer of the same size so that the byte-order conversion
        // applies to them: 1.0 is 0x3F800000 and goes out as 00 00 80 3F.
        const float f = value.toFloat();
        quint32 bits;
        std::memcpy(&bits, &f, sizeof(bits));
        putLE<quint32>(out, bits);
        break;
    }
    case MAV_PARAM_EXT_TYPE_REAL64: {
        const double d = value.toDouble();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof(bits));
        putLE<quint64>(out, bits);
        break;
    }
    case MAV_PARAM_EXT_TYPE_CUSTOM: {
        // Longer text is cut to 128 bytes. Text of exactly 128 bytes fills the field and has no
        // terminating NUL, which decodeValue allows for.
        const QByteArray bytes = value.toByteArray().left(kValueBytes);
        std::memcpy(out.data(), bytes.constData(), size_t(bytes.size()));
        break;
    }
    default:
        break;
    }
    return out;
}

// Reads up to kValueBytes bytes for CUSTOM, so the caller must pass the full field. Types of 8 and
// 16 bits come back as int, and callers have to test isValid() before using the result.
QVariant VyrCameraParamIO::decodeValue(const char* bytes, int mavParamType)
{
    switch (mavParamType) {
    case MAV_PARAM_EXT_TYPE_UINT8:  return QVariant(int(getLE<quint8>(bytes)));
    case MAV_PARAM_EXT_TYPE_INT8:   return QVariant(int(getLE<qint8>(bytes)));
    case MAV_PARAM_EXT_TYPE_UINT16: return QVariant(int(getLE<quint16>(bytes)));
    case MAV_PARAM_EXT_TYPE_INT16:  return QVariant(int(getLE<qint16>(bytes)));
    case MAV_PARAM_EXT_TYPE_UINT32: return QVariant(uint(getLE<quint32>(bytes)));
    case MAV_PARAM_EXT_TYPE_INT32:  return QVariant(int(getLE<qint32>(bytes)));
    case MAV_PARAM_EXT_TYPE_UINT64: return QVariant(qulonglong(getLE<quint64>(bytes)));
    case MAV_PARAM_EXT_TYPE_INT64:  return QVariant(qlonglong(getLE<qint64>(bytes)));
    case MAV_PARAM_EXT_TYPE_REAL32: {
        const quint32 bits = getLE<quint32>(bytes);
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return QVariant(f);
    }
    case MAV_PARAM_EXT_TYPE_REAL64: {
        const quint64 bits = getLE<quint64>(bytes);
        double d;
        std::memcpy(&d, &bits, sizeof(d));
        return QVariant(d);
    }
    case MAV_PARAM_EXT_TYPE_CUSTOM: {
        // The search is bounded by the field, as a full one holds no NUL; the length is then 128.
        const char* end = static_cast<const char*>(std::memchr(bytes, 0, kValueBytes));
        const int length = end ? int(end - bytes) : kValueBytes;
        return QVariant(QByteArray(bytes, length));
    }
    default:
        qWarning() << "Invalid param_type used for camera setting:" << mavParamType;
        return QVariant();
    }
}

// Begins a new write. A change made while an earlier write is still open restarts both the retry
// count and the time limit, and later sends carry the newer value because _sendParameter reads the
// Fact each time.
void VyrCameraParamIO::_containerRawValueChanged(const QVariant& /*value*/)
{
    if (_fact->readOnly()) {
        return;
    }
    qCDebug(CameraIOLog) << "Update Fact from camera" << _fact->name();
    _sentRetries  = 0;
    _writePending = true;
    _writeStarted.start();
    _sendParameter();
}

void VyrCameraParamIO::_factChanged(QVariant value)
{
    // During a forced read the Fact's signals are raised only to refresh the display, so they are
    // not passed on to the control as changes.
    if (_forceUIUpdate) {
        return;
    }
    qCDebug(CameraIOLog) << "UI Fact" << _fact->name() << "changed to" << value;
    _control->factChanged(_fact);
}

void VyrCameraParamIO::_sendParameter()
{
    if (!_typeSupported) {
        qCritical() << "Unsupported fact type" << _fact->type() << "for" << _fact->name();
    }
    SharedLinkInterfacePtr link = _vehicle ? _vehicle->vehicleLinkManager()->primaryLink().lock() : SharedLinkInterfacePtr();
    if (link && link->mavlinkChannelIsSet()) {
        // From the structure: the value bytes are binary and may hold NULs anywhere.
        const QByteArray value = encodeValue(_fact->rawValue(), _mavParamType);
        mavlink_param_ext_set_t set;
        // Zeroing first pads a short name with NULs. A name that fills param_id completely is sent
        // without a terminator, and a longer one is cut.
        std::memset(&set, 0, sizeof(set));
        set.target_system    = static_cast<uint8_t>(_vehicle->id());
        set.target_component = static_cast<uint8_t>(_control->compID());
        const QByteArray name = _fact->name().toUtf8();
        std::memcpy(set.param_id, name.constData(), size_t(qMin(name.size(), int(sizeof(set.param_id)))));
        std::memcpy(set.param_value, value.constData(), sizeof(set.param_value));
        set.param_type = static_cast<uint8_t>(_mavParamType);
        mavlink_message_t message;
        mavlink_msg_param_ext_set_encode_chan(static_cast<uint8_t>(_pMavlink ? _pMavlink->systemId() : 255),
                                              MAV_COMP_ID_MISSIONPLANNER, link->mavlinkChannel(), &message, &set);
        _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
    }
    // Armed even when there was no link to send on, so a missing link uses up retries like a
    // silent camera and the write still comes to an end. The interval is passed each time because
    // handleParamAck may have used a shorter one.
    _paramWriteTimer.start(kWriteRetryMSecs);
}

// Closes the write before starting the read, so that a late IN_PROGRESS or FAILED acknowledgement
// finds _writePending false and cannot revive it.
void VyrCameraParamIO::_writeFailed(const QString& why)
{
    _paramWriteTimer.stop();
    _writePending = false;
    qCWarning(CameraIOLog) << why << _fact->name();
    VehicleUserFeedback::instance()->showAppMessage(
        tr("The camera did not take the new value of %1; its current value is read back.").arg(_fact->name()));
    paramRequest(true);
}

void VyrCameraParamIO::_paramWriteTimeout()
{
    // With kMaxRetries at 3 the first send is followed by three repeats; the fourth expiry makes
    // the count 4 and gives up, 12 seconds after the first send if the camera stays silent.
    if (++_sentRetries > kMaxRetries) {
        _writeFailed(QStringLiteral("No response for param set:"));
        return;
    }
    qCDebug(CameraIOLog) << "Param set retry:" << _fact->name() << _sentRetries;
    _sendParameter();
}

void VyrCameraParamIO::handleParamAck(const mavlink_param_ext_ack_t& ack)
{
    // Stopped for every result, so a branch that keeps the write open has to arm the timer again;
    // otherwise nothing would end the write if the camera then fell silent.
    _paramWriteTimer.stop();
    const QVariant value = decodeValue(ack.param_value, ack.param_type);
    switch (ack.param_result) {
    case PARAM_ACK_ACCEPTED:
        _writePending = false;
        // The camera's value wins if it differs from the one requested. An undecodable value is
        // ignored, but the write still counts as accepted.
        if (value.isValid() && value != _fact->rawValue()) {
            _fact->_containerSetRawValue(value);
        }
        break;
    case PARAM_ACK_IN_PROGRESS:
        qCDebug(CameraIOLogVerbose) << "Param set in progress:" << _fact->name();
        if (!_writePending) {
            return;     // a late report of a write that has ended
        }
        if (_writeStarted.isValid()) {
            // The camera may keep a write open, but not for ever: what remains of the limit at most.
            const qint64 left = kMaxWriteMSecs - _writeStarted.elapsed();
            if (left <= 0) {
                _writeFailed(QStringLiteral("Param set still in progress after the time limit:"));
                return;
            }
            // After 28000 ms, 2000 remain, so the timer runs for 2000 instead of 3000 and the
            // count is set to 3; the expiry makes it 4 and ends the write. After 10000 ms, 20000
            // remain and the normal wait applies.
            if (left <= kWriteRetryMSecs) {
                _sentRetries = kMaxRetries;   // its expiry gives up instead of sending again
                _paramWriteTimer.start(int(left));
                return;
            }
        }
        _paramWriteTimer.start(kWriteRetryMSecs);
        break;
    case PARAM_ACK_FAILED:
        if (!_writePending) {
            return;
        }
        // The count rises here and again when the timer expires. Without earlier retries, the
        // first refusal makes it 1, the expiry makes it 2 and sends again, and a second refusal
        // makes it 3 and gives up.
        if (++_sentRetries >= kMaxRetries) {
            _writeFailed(QStringLiteral("Param set failed:"));
            return;
        }
        qCWarning(CameraIOLog) << "Param set failed:" << _fact->name() << _sentRetries;
        _paramWriteTimer.start(kWriteRetryMSecs);
        break;
    case PARAM_ACK_VALUE_UNSUPPORTED:
    default:
        // Ends the write without a resend; unknown result codes are handled the same way. A
        // differing value in the acknowledgement reaches the Fact only if the control validates
        // it.
        _writePending = false;
        if (ack.param_result == PARAM_ACK_VALUE_UNSUPPORTED) {
            qCWarning(CameraIOLog) << "Param set unsuported:" << _fact->name();
        }
        if (value.isValid() && value != _fact->rawValue()) {
            QVariant camera = value;
            if (_control->validateParameter(_fact, camera)) {
                _fact->_containerSetRawValue(camera);
            }
        }
        break;
    }
}

// Reports to the control at most once, as _done is not cleared again; later reads of the same
// setting do not call _paramDone a second time.
void VyrCameraParamIO::_markDone()
{
    if (!_done) {
        _done = true;
        _control->_paramDone();
    }
}

void VyrCameraParamIO::paramRequest(bool reset)
{
    if (_fact->writeOnly()) {
        _markDone();
        return;
    }
    // Only a fresh request resets the count. The retry path passes false, since resetting there
    // would repeat the request without end.
    if (reset) {
        _requestRetries = 0;
        _forceUIUpdate  = true;
    }
    qCDebug(CameraIOLog) << "Request parameter:" << _fact->name();
    _sendRequest();
    _paramRequestTimer.start();
}

void VyrCameraParamIO::_sendRequest()
{
    SharedLinkInterfacePtr link = _vehicle ? _vehicle->vehicleLinkManager()->primaryLink().lock() : SharedLinkInterfacePtr();
    if (!link || !link->mavlinkChannelIsSet()) {
        return;
    }
    // The extra byte keeps the name NUL-terminated even when it fills the whole field.
    char paramId[MAVLINK_MSG_PARAM_EXT_REQUEST_READ_FIELD_PARAM_ID_LEN + 1] = {};
    const QByteArray name = _fact->name().toUtf8();
    std::memcpy(paramId, name.constData(), size_t(qMin(name.size(), int(MAVLINK_MSG_PARAM_EXT_REQUEST_READ_FIELD_PARAM_ID_LEN))));
    mavlink_message_t message;
    mavlink_msg_param_ext_request_read_pack_chan(static_cast<uint8_t>(_pMavlink ? _pMavlink->systemId() : 255),
                                                 MAV_COMP_ID_MISSIONPLANNER, link->mavlinkChannel(), &message,
                                                 static_cast<uint8_t>(_vehicle->id()), static_cast<uint8_t>(_control->compID()),
                                                 paramId, -1);
    // The index of -1 packed above makes the camera look the parameter up by its name.
    _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
}

void VyrCameraParamIO::_paramRequestTimeout()
{
    if (++_requestRetries > kMaxRetries) {
        qCWarning(CameraIOLog) << "No response for param request:" << _fact->name();
        // Cleared on giving up too, or later user changes would keep being held back from the
        // control in _factChanged.
        _forceUIUpdate = false;
        // Done means the read has ended, not that it succeeded; _paramRequestReceived stays false
        // if no value has ever arrived.
        _markDone();
        return;
    }
    qCDebug(CameraIOLog) << "Param request retry:" << _fact->name();
    paramRequest(false);
}

void VyrCameraParamIO::handleParamValue(const mavlink_param_ext_value_t& value)
{
    _paramRequestTimer.stop();
    QVariant decoded = decodeValue(value.param_value, value.param_type);
    // The control has the last word on a decoded value; if it declines, the Fact keeps what it
    // had, yet the read still completes below.
    if (decoded.isValid() && _control->incomingParameter(_fact, decoded)) {
        _fact->_containerSetRawValue(decoded);
    }
    _paramRequestReceived = true;
    if (_forceUIUpdate) {
        // Emitted even if the value is unchanged, so that a display still showing a rejected entry
        // reads the Fact again. The flag is cleared only afterwards, which keeps _factChanged from
        // passing these signals on.
        emit _fact->rawValueChanged(_fact->rawValue());
        emit _fact->valueChanged(_fact->rawValue());
        _forceUIUpdate = false;
    }
    _markDone();
    qCDebug(CameraIOLog) << QStringLiteral("handleParamValue() %1 %2").arg(_fact->name(), _fact->rawValue().toString());
}
