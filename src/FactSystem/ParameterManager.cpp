/*
 * Loads a vehicle's parameters over MAVLink into Fact objects, sends changed facts back and, for
 * PX4, keeps a cache file that can replace the download. refreshAllParameters requests the list;
 * the PARAM_VALUE answers pass through mavlinkMessageReceived to _handleParamValue, which ticks
 * them off the per-component wait lists and creates or updates the facts. A fact's change goes out
 * as PARAM_SET and waits for the vehicle's echo. When answers stop, _waitingParamTimeout
 * re-requests what is outstanding or gives it up. _checkInitialLoadComplete ends the first load
 * once, and cached values take the same path as received ones.
 */
#include "ParameterManager.h"

#include "AppSettings.h"
#include "AutoPilotPlugin.h"
#include "FirmwarePlugin.h"
#include "LinkConfiguration.h"
#include "MAVLinkProtocol.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"
#include "VyrApplication.h"
#include "VyrCrc32.h"
#include "VyrLoggingCategory.h"
#include "VyrMAVLink.h"
#include "VyrToolbox.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTextStream>
#include <QTimer>
#include <QVariantAnimation>
#include <QtEndian>

#include <array>

#include <cfloat>
#include <cmath>
#include <cstring>

VYR_LOGGING_CATEGORY(ParameterManagerVerbose1Log,           "ParameterManagerVerbose1Log")
VYR_LOGGING_CATEGORY(ParameterManagerVerbose2Log,           "ParameterManagerVerbose2Log")
VYR_LOGGING_CATEGORY(ParameterManagerDebugCacheFailureLog,  "ParameterManagerDebugCacheFailureLog")

namespace {

// Reserved parameter name under which PX4 announces the hash of its parameter set. For PX4,
// _handleParamValue keeps it away from the facts; _sendHashCheckEcho answers under the same name.
constexpr const char* kHashCheckName = "_HASH_CHECK";

/// param_id of a request: UTF-8, cut to 16 bytes, zero padded (no terminator at 16).
void fillParamId(char paramId[MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN], const QString& name)
{
    // The field has a fixed width: without the zeros, whatever the caller's buffer held before
    // would become part of a short name.
    std::memset(paramId, 0, MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN);
    const QByteArray utf8 = name.toUtf8();
    // The limit counts bytes, not characters: a name of 20 bytes keeps its first 16, a name of 3
    // bytes is followed by 13 zeros.
    std::memcpy(paramId, utf8.constData(), static_cast<size_t>(qMin(utf8.size(), MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN)));
}

// Reinterprets the four bytes in host order. The copy replaces a pointer cast, which would break
// the language's aliasing and alignment rules.
float bytesToFloat(const uint8_t bytes[4])
{
    float value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// Five bytes that identify a value as it was sent. The type is part of the key because UINT8 1 and
// INT32 1 have the same four value bytes. _handleWriteEcho compares such keys instead of
// QVariants.
QByteArray encodingKey(const ParameterManager::ParamSetEncoding& encoding)
{
    QByteArray key(reinterpret_cast<const char*>(encoding.bytes), 4);
    key.append(static_cast<char>(encoding.paramType));
    return key;
}

} // namespace

NullParameterMetaDataSource* NullParameterMetaDataSource::instance()
{
    // Created on the first call and shared from then on. setMetaDataSource falls back on it for a
    // null argument, so that _createParameterFact and _isVolatile can call the source without a
    // null check.
    static NullParameterMetaDataSource source;
    return &source;
}

//-----------------------------------------------------------------------------
// Construction

ParameterManager::ParameterManager(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _initialRequestTimer(this)
    , _waitingParamTimeoutTimer(this)
    , _placeholderFact(-1, QString(), FactMetaData::valueTypeInt32)
{
    SharedLinkInterfacePtr link = _primaryLink();
    _replayingLog = link ? link->isLogReplay() : false;

    if (_vehicle->isOfflineEditingVehicle()) {
        // The offline-editing vehicle never talks to a vehicle; it has no timers running.
        _loadOfflineEditingParams();
        return;
    }

    _mavlinkProtocol = _vehicle->toolbox() ? _vehicle->toolbox()->mavlinkProtocol() : nullptr;

    // Both timers fire once per start. Whether another round follows is decided in the timeout
    // handlers, which must restart the timer themselves.
    _initialRequestTimer.setSingleShot(true);
    _initialRequestTimer.setInterval(kInitialRequestTimeoutMSecs);
    connect(&_initialRequestTimer, &ProtocolTimer::timeout, this, &ParameterManager::_initialRequestTimeout);

    _waitingParamTimeoutTimer.setSingleShot(true);
    _waitingParamTimeoutTimer.setInterval(kWaitingParamTimeoutMSecs);
    connect(&_waitingParamTimeoutTimer, &ProtocolTimer::timeout, this, &ParameterManager::_waitingParamTimeout);

    // QSaveFile does not create folders, so this one has to exist before _writeParameterCache
    // runs. mkdir also answers false when the folder is already there, which is why the result is
    // not looked at.
    QDir().mkdir(parameterCacheDir());
    _loadWhiteListedParams();
}

ParameterManager::~ParameterManager() = default;

//-----------------------------------------------------------------------------
// Helpers

SharedLinkInterfacePtr ParameterManager::_primaryLink() const
{
    VehicleLinkManager* linkManager = _vehicle->vehicleLinkManager();
    // The locked pointer keeps the link alive for as long as the caller holds it. It is null when
    // there is no link, and callers must test for that.
    return linkManager ? linkManager->primaryLink().lock() : SharedLinkInterfacePtr();
}

QString ParameterManager::_logPrefix(int componentId) const
{
    // -1 stands for the vehicle as a whole, so the component is left out: "V:1" instead of "V:1
    // C:1".
    if (componentId == -1) {
        return QStringLiteral("V:%1").arg(_vehicle->id());
    }
    return QStringLiteral("V:%1 C:%2").arg(_vehicle->id()).arg(componentId);
}

void ParameterManager::_showAppMessage(const QString& text) const
{
    VehicleUserFeedback::instance()->showAppMessage(text);
}

QString ParameterManager::_dumpWaitingMap(const QMap<QString, int>& map)
{
    QString text = QStringLiteral("QMap(");
    int shown = 0;
    for (auto it = map.constBegin(); it != map.constEnd() && shown < kMaxListedEntries; ++it, ++shown) {
        text += QStringLiteral("(%1, %2)").arg(it.key()).arg(it.value());
    }
    if (map.count() > shown) {
        text += QStringLiteral("... %1 more").arg(map.count() - shown);
    }
    return text + QLatin1Char(')');
}

int ParameterManager::_waitingIndexCount() const
{
    // The per-component lists keep their own counts, so this costs one addition per component and
    // not one step per index. _handleParamValue relies on that, since it asks for the sum at each
    // parameter.
    int count = 0;
    for (const ParamIndexWaitList& indices : _waitingReadParamIndexMap) {
        count += indices.count();
    }
    return count;
}

void ParameterManager::_addFailedIndex(int componentId, int index)
{
    // Stores runs instead of single indices: 3, 4, 5 and then 9 become {3,5} and {9,9}. A run
    // grows only when the index directly follows the last one, so callers go through the indices
    // upwards; an index out of order gets a range of its own.
    QVector<IndexRange>& ranges = _failedIndexReads[componentId];
    if (!ranges.isEmpty() && ranges.last().last + 1 == index) {
        ranges.last().last = index;
    } else {
        ranges.append(IndexRange{index, index});
    }
}

void ParameterManager::_giveUpComponentIndices(int componentId, int unansweredRounds)
{
    ParamIndexWaitList& indices = _waitingReadParamIndexMap[componentId];
    // Read before clear(), because the log line below needs the number given up.
    const int count = indices.count();
    // Moving the indices to the failed list leaves none waiting for this component, so it no
    // longer holds up _checkInitialLoadComplete, which reports them as lost.
    for (int index = indices.nextWaiting(0); index >= 0; index = indices.nextWaiting(index + 1)) {
        _addFailedIndex(componentId, index);
    }
    indices.clear();
    qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Giving up on" << count
                                 << "remaining indices: no answer to" << unansweredRounds << "re-request rounds in a row";
}

void ParameterManager::setMetaDataSource(ParameterMetaDataSource* source)
{
    _metaDataSource = source ? source : NullParameterMetaDataSource::instance();
}

Fact* ParameterManager::_createParameterFact(int componentId, const QString& name, FactMetaData::ValueType_t valueType)
{
    // The manager is the fact's parent and deletes it with itself. The fact is not connected to
    // _factRawValueUpdated here; _handleParamValue does that, while facts of the offline file stay
    // unconnected and are not sent anywhere.
    Fact* fact = new Fact(componentId, name, valueType, this);
    if (FactMetaData* metaData = _metaDataSource->metaDataForParameter(componentId, name, valueType)) {
        // No default value is applied. The value keeps the type the vehicle reports: a write
        // goes out in that type, and metadata of another type (a file for other firmware, a
        // mistake in it) would have the vehicle read the value's bytes as something else.
        if (metaData->type() != valueType) {
            qCWarning(ParameterManagerLog) << _logPrefix(componentId) << "Metadata of" << name << "is of type"
                                           << int(metaData->type()) << "but the vehicle reports"
                                           << int(valueType) << "- the vehicle's type is kept";
            metaData = metaData->copyForType(valueType, fact);
        }
        fact->setMetaData(metaData, false);
    }
    // An older fact of the same name would drop out of the map but stay alive as a child of the
    // manager. Callers therefore make sure that the name is free.
    _factsByComponent[componentId][name] = fact;
    return fact;
}

bool ParameterManager::_isVolatile(const QString& name, FactMetaData::ValueType_t valueType) const
{
    // The volatile flag is the autopilot component's, whatever the component of the parameter.
    const FactMetaData* metaData = _metaDataSource->metaDataForParameter(MAV_COMP_ID_AUTOPILOT1, name, valueType);
    // A parameter without metadata counts as not volatile. cacheMapHash and _tryCacheHashLoad both
    // ask here, so a parameter left out of the hash is the same one that is read afresh.
    return metaData && metaData->volatileValue();
}

bool ParameterManager::pendingWrites() const
{
    for (const QMap<QString, int>& writes : _waitingWriteParamNameMap) {
        // A component keeps its entry after its last write has ended, so the outer map being
        // filled says nothing; the inner maps have to be looked at.
        if (!writes.isEmpty()) {
            return true;
        }
    }
    return false;
}

//-----------------------------------------------------------------------------
// Type conversions and value encodings

MAV_PARAM_TYPE ParameterManager::factTypeToMavType(FactMetaData::ValueType_t factType)
{
    // Inverse of mavTypeToFactType for the ten types listed. An unknown type is logged and treated
    // as INT32 in both directions, so the caller gets a usable type in any case.
    switch (factType) {
    case FactMetaData::valueTypeUint8:  return MAV_PARAM_TYPE_UINT8;
    case FactMetaData::valueTypeInt8:   return MAV_PARAM_TYPE_INT8;
    case FactMetaData::valueTypeUint16: return MAV_PARAM_TYPE_UINT16;
    case FactMetaData::valueTypeInt16:  return MAV_PARAM_TYPE_INT16;
    case FactMetaData::valueTypeUint32: return MAV_PARAM_TYPE_UINT32;
    case FactMetaData::valueTypeInt32:  return MAV_PARAM_TYPE_INT32;
    case FactMetaData::valueTypeUint64: return MAV_PARAM_TYPE_UINT64;
    case FactMetaData::valueTypeInt64:  return MAV_PARAM_TYPE_INT64;
    case FactMetaData::valueTypeFloat:  return MAV_PARAM_TYPE_REAL32;
    case FactMetaData::valueTypeDouble: return MAV_PARAM_TYPE_REAL64;
    default:
        qWarning() << "Unsupported fact type" << static_cast<int>(factType);
        return MAV_PARAM_TYPE_INT32;
    }
}

FactMetaData::ValueType_t ParameterManager::mavTypeToFactType(MAV_PARAM_TYPE mavType)
{
    switch (mavType) {
    case MAV_PARAM_TYPE_UINT8:  return FactMetaData::valueTypeUint8;
    case MAV_PARAM_TYPE_INT8:   return FactMetaData::valueTypeInt8;
    case MAV_PARAM_TYPE_UINT16: return FactMetaData::valueTypeUint16;
    case MAV_PARAM_TYPE_INT16:  return FactMetaData::valueTypeInt16;
    case MAV_PARAM_TYPE_UINT32: return FactMetaData::valueTypeUint32;
    case MAV_PARAM_TYPE_INT32:  return FactMetaData::valueTypeInt32;
    case MAV_PARAM_TYPE_UINT64: return FactMetaData::valueTypeUint64;
    case MAV_PARAM_TYPE_INT64:  return FactMetaData::valueTypeInt64;
    case MAV_PARAM_TYPE_REAL32: return FactMetaData::valueTypeFloat;
    case MAV_PARAM_TYPE_REAL64: return FactMetaData::valueTypeDouble;
    default:
        qWarning() << "Unsupported mav param type" << static_cast<int>(mavType);
        return FactMetaData::valueTypeInt32;
    }
}

ParameterManager::ParamSetEncoding ParameterManager::encodeParamSetValue(FactMetaData::ValueType_t valueType,
                                                                         const QVariant& rawValue)
{
    ParamSetEncoding encoding;
    // Short types fill one or two bytes only. The rest must be zero, because encodingKey takes in
    // all four and equal values have to give equal keys.
    std::memset(encoding.bytes, 0, sizeof(encoding.bytes));
    encoding.paramType = factTypeToMavType(valueType);

    // Writes the low bytes in little-endian order whatever the host's order: 300 as UINT16 is
    // 0x012C and becomes 2C 01 00 00.
    auto put = [&encoding](quint32 value, int byteCount) {
        for (int i = 0; i < byteCount; ++i) {
            encoding.bytes[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
        }
    };

    switch (valueType) {
    case FactMetaData::valueTypeUint8:
        put(rawValue.toUInt() & 0xFF, 1);
        break;
    case FactMetaData::valueTypeInt8:
        // The conversion to unsigned is modulo 2^32, so -2 becomes 0xFFFFFFFE and the mask leaves
        // FE, the INT8 form of -2. decodeParamValue turns that byte back into -2.
        put(static_cast<quint32>(rawValue.toInt()) & 0xFF, 1);
        break;
    case FactMetaData::valueTypeUint16:
        put(rawValue.toUInt() & 0xFFFF, 2);
        break;
    case FactMetaData::valueTypeInt16:
        put(static_cast<quint32>(rawValue.toInt()) & 0xFFFF, 2);
        break;
    case FactMetaData::valueTypeUint32:
        put(rawValue.toUInt(), 4);
        break;
    case FactMetaData::valueTypeInt32:
        put(static_cast<quint32>(rawValue.toInt()), 4);
        break;
    case FactMetaData::valueTypeFloat: {
        const float value = rawValue.toFloat();
        std::memcpy(encoding.bytes, &value, sizeof(value));
        break;
    }
    case FactMetaData::valueTypeDouble: {
        // The value field has room for four bytes only: a Double goes out as an IEEE single and
        // says so in its param_type, so the vehicle reads the bytes it was sent.
        const float value = rawValue.toFloat();
        std::memcpy(encoding.bytes, &value, sizeof(value));
        encoding.paramType = MAV_PARAM_TYPE_REAL32;
        break;
    }
    // The two 64-bit types end up here as well, since four bytes cannot hold them.
    // _factRawValueUpdateWorker turns such values away before a write is started.
    default:
        qCritical() << "Unsupported fact falue type" << static_cast<int>(valueType);
        put(static_cast<quint32>(rawValue.toInt()), 4);
        break;
    }
    return encoding;
}

QVariant ParameterManager::decodeParamValue(const uint8_t bytes[4], uint8_t paramType)
{
    // Counterpart of encodeParamSetValue. The 8- and 16-bit types come back as int, so the
    // QVariant's type does not tell the parameter's width; that is known from param_type or from
    // the fact.
    switch (paramType) {
    case MAV_PARAM_TYPE_UINT8:
        return QVariant(static_cast<int>(bytes[0]));
    case MAV_PARAM_TYPE_INT8:
        return QVariant(static_cast<int>(static_cast<int8_t>(bytes[0])));
    case MAV_PARAM_TYPE_UINT16:
        return QVariant(static_cast<int>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8))));
    case MAV_PARAM_TYPE_INT16:
        // The bytes are joined as unsigned first and then made signed, which extends the sign: FF
        // FF is 65535 and then -1, where UINT16 above stays at 65535.
        return QVariant(static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)))));
    case MAV_PARAM_TYPE_UINT32: {
        quint32 value;
        std::memcpy(&value, bytes, sizeof(value));
        return QVariant(static_cast<uint>(qFromLittleEndian(value)));
    }
    case MAV_PARAM_TYPE_INT32: {
        quint32 value;
        std::memcpy(&value, bytes, sizeof(value));
        return QVariant(static_cast<int>(qFromLittleEndian(value)));
    }
    case MAV_PARAM_TYPE_REAL32:
        return QVariant(bytesToFloat(bytes));
    default:
        qCritical() << "ParameterManager::_handleParamValue - unsupported MAV_PARAM_TYPE" << paramType;
        // The invalid QVariant marks a value that could not be read. The message still counts as
        // the answer to its index or name, and _handleWriteEcho tests isValid() before it
        // compares.
        return QVariant();
    }
}

QString ParameterManager::_remapParamNameToVersion(const QString& paramName) const
{
    if (!paramName.startsWith(QStringLiteral("r."))) {
        return paramName;
    }
    // -1 until the vehicle's AUTOPILOT_VERSION has been received.
    const int majorVersion = _vehicle->firmwareMajorVersion();
    const int minorVersion = _vehicle->firmwareMinorVersion();

    qCDebug(ParameterManagerLog) << "_remapParamNameToVersion" << paramName << majorVersion << minorVersion;

    // From here on the "r." mark is gone, so a name without a matching table is looked up in its
    // plain form.
    QString mappedName = paramName.mid(2);
    if (majorVersion == -1) {
        return mappedName;
    }
    FirmwarePlugin* plugin = _vehicle->firmwarePlugin();
    if (!plugin) {
        return mappedName;
    }
    const FirmwarePlugin::RemapParamNameMajorVersionMap_t& majorVersionMap = plugin->paramNameRemapMajorVersionMap();
    if (!majorVersionMap.contains(majorVersion)) {
        qCDebug(ParameterManagerLog) << "_remapParamNameToVersion: no major version mapping";
        return mappedName;
    }
    const FirmwarePlugin::RemapParamNameMinorVersionRemapMap_t& minorVersionMap = majorVersionMap[majorVersion];
    // Goes from the newest minor version with a table down to the one just above the vehicle's,
    // and feeds each result into the next step. For a vehicle at minor 3 and a highest table of 6,
    // the tables 6, 5 and 4 are used: A to B in 6 and B to C in 4 give C. A vehicle at 6 or later
    // keeps the name.
    for (int currentMinor = plugin->remapParamNameHighestMinorVersion(majorVersion); currentMinor > minorVersion; --currentMinor) {
        const auto minorIt = minorVersionMap.constFind(currentMinor);
        if (minorIt == minorVersionMap.constEnd()) {
            continue;
        }
        const auto nameIt = minorIt->constFind(mappedName);
        if (nameIt != minorIt->constEnd()) {
            qCDebug(ParameterManagerLog) << "_remapParamNameToVersion: remapped currentMinor:from:to"
                                         << currentMinor << mappedName << nameIt.value();
            mappedName = nameIt.value();
        }
    }
    return mappedName;
}

//-----------------------------------------------------------------------------
// Receiving

void ParameterManager::mavlinkMessageReceived(const mavlink_message_t& message)
{
    if (message.msgid != MAVLINK_MSG_ID_PARAM_VALUE) {
        return;
    }

    // Decoded into a zero-filled record: fields MAVLink 2 trimmed from the end read as zero.
    mavlink_param_value_t paramValue;
    std::memset(&paramValue, 0, sizeof(paramValue));
    mavlink_msg_param_value_decode(&message, &paramValue);

    // One byte more than the field, because a name of 16 bytes arrives without a terminator.
    char nameBytes[MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN + 1];
    std::memcpy(nameBytes, paramValue.param_id, MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN);
    nameBytes[MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN] = '\0';
    const QString name = QString::fromUtf8(nameBytes, static_cast<int>(qstrnlen(nameBytes, MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN)));

    uint8_t valueBytes[4];
    // The float field is a container for the bytes of whatever type param_type names. They are
    // copied as they are; converting the float to an integer would give another value.
    std::memcpy(valueBytes, &paramValue.param_value, sizeof(valueBytes));
    const QVariant value = decodeParamValue(valueBytes, paramValue.param_type);

    // The component is the sender named in the message header; PARAM_VALUE itself has no field for
    // it.
    _handleParamValue(message.compid, name, paramValue.param_count, paramValue.param_index,
                      static_cast<MAV_PARAM_TYPE>(paramValue.param_type), value);
}

// Takes one parameter value, received or read from the cache, through the whole bookkeeping. The
// order matters: the waits are cleared first, then the timer and the progress follow what is left,
// then the fact is set, and only after that can the cache be written and the load be declared
// complete.
void ParameterManager::_handleParamValue(int componentId, const QString& parameterName, int parameterCount,
                                         int parameterIndex, MAV_PARAM_TYPE mavType, const QVariant& value)
{
    qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "_parameterUpdate" << "name:" << parameterName
                                         << "count:" << parameterCount << "index:" << parameterIndex
                                         << "mavType:" << static_cast<int>(mavType) << "value:" << _loggableValue(parameterName, value);

    // Index 65535 marks a value that is not part of the list, such as the reply to a single read.
    // Taken before the list starts, it would stop _initialRequestTimer and a lost list request
    // would no longer be repeated. The hash is let through because the next test deals with it.
    if (parameterIndex == 65535 && parameterName != QLatin1String(kHashCheckName) && _initialRequestTimer.isActive()) {
        qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId)
                                             << "Disregarding unrequested param prior to initial list response" << parameterName;
        return;
    }

    if (_vehicle->px4Firmware() && parameterName == QLatin1String(kHashCheckName)) {
        // The hash alone is no answer to the list request: unless the cache completes the load,
        // the list request stays guarded (and is repeated) until the parameters themselves come.
        if (!_initialLoadDone && !_replayingLog) {
            _tryCacheHashLoad(_vehicle->id(), componentId, value);
        }
        return;
    }

    // Any other parameter shows that the list request got through, so it need not be repeated.
    _initialRequestTimer.stop();

    if (!_initialLoadDone && !_replayingLog) {
        // Has to come before the fact is updated and the load can finish, because the completion
        // reports the cached names that were not seen by then.
        _cacheFailureDiagnostics(componentId, parameterName, value);
    }

    _initialRequestTimer.stop();
    // Started again further down if something is still outstanding, so the timeout measures the
    // silence since the last parameter and not the length of the load.
    _waitingParamTimeoutTimer.stop();
    // Any value counts as a sign of life, whether or not it was asked for. _fillIndexBatchQueue
    // uses this at the next timeout to tell a slow component from a silent one.
    _componentsHeardSinceTimeout.insert(componentId);

    // The first count announced stands for this component; a different param_count in a later
    // message changes nothing. The sum over the components is the divisor of the load progress.
    if (!_componentParamCounts.contains(componentId)) {
        _componentParamCounts[componentId] = parameterCount;
        _expectedParamTotal += parameterCount;
    }

    // A component may add a few parameters after it announced its count, but not without end:
    // names past the announced count and a margin are dropped (warned once per component).
    const auto componentFacts = _factsByComponent.constFind(componentId);
    // Names that already have a fact pass at any count, so updates go on. With 100 announced, new
    // names are taken until the component has 100 + kExtraParameterNames facts.
    if (componentFacts != _factsByComponent.constEnd() && !componentFacts->contains(parameterName)
        && componentFacts->count() >= _componentParamCounts.value(componentId) + kExtraParameterNames) {
        if (!_parameterCapWarned.contains(componentId)) {
            _parameterCapWarned.insert(componentId);
            qCWarning(ParameterManagerLog) << _logPrefix(componentId) << "more parameter names than the announced"
                                           << _componentParamCounts.value(componentId) << "and" << kExtraParameterNames
                                           << "more: further new names are ignored";
        }
        return;
    }

    if (!_waitingReadParamIndexMap.contains(componentId)) {
        // Marks 0 to parameterCount - 1 as waiting, including the index of this very message,
        // which is taken off again below.
        _waitingReadParamIndexMap[componentId].arm(parameterCount);
        // The bare subscripts create empty entries. refreshParameter and _factRawValueUpdateWorker
        // test for these keys to learn whether the component is known.
        _waitingReadParamNameMap[componentId];
        _waitingWriteParamNameMap[componentId];
        qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Seeing component for first time - paramcount:" << parameterCount;
    }

    ParamIndexWaitList& waitingIndices = _waitingReadParamIndexMap[componentId];
    QMap<QString, int>& waitingReads   = _waitingReadParamNameMap[componentId];
    QMap<QString, int>& waitingWrites  = _waitingWriteParamNameMap[componentId];

    // This is only logged. The value is still taken over below, as for a parameter changed on the
    // vehicle by someone else.
    if (!waitingIndices.contains(parameterIndex) && !waitingReads.contains(parameterName)
        && !waitingWrites.contains(parameterName)) {
        qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "Unrequested param update" << parameterName;
    }

    // A count is at most 65535, so the highest index is 65534. Replies with index 65535 therefore
    // take nothing off this list.
    if (waitingIndices.remove(parameterIndex)) {
        // The answer frees a place in the batch, which is filled at once without waiting for a
        // timeout. Before the first timeout the call below returns without sending, as the list is
        // still streaming in.
        _indexBatchQueue.removeOne(parameterIndex);
        _fillIndexBatchQueue(false);
    }

    if (waitingReads.remove(parameterName)) {
        // Also answers a read still waiting for its turn; either way a place may have come free.
        auto queued = _queuedNameReads.find(componentId);
        if (queued != _queuedNameReads.end()) {
            queued->remove(parameterName);
        }
        // Called after the name has left both maps, since the number of reads in flight is worked
        // out from them.
        _sendQueuedNameReads();
    }

    // An echo ends a write, unless it only repeats a value sent earlier in the same write while
    // a newer value is still on its way.
    bool applyValue = true;
    if (waitingWrites.contains(parameterName)) {
        // False leaves the write waiting with its retry count, and the fact keeps the newer value
        // that the user entered.
        if (_handleWriteEcho(componentId, parameterName, value)) {
            waitingWrites.remove(parameterName);
        } else {
            applyValue = false;
        }
    }

    if (ParameterManagerVerbose2Log().isDebugEnabled()) {
        // Each list is shown in part: a component may announce 65535 parameters.
        if (!waitingIndices.isEmpty()) {
            qCDebug(ParameterManagerVerbose2Log) << _logPrefix(componentId) << "_waitingReadParamIndexMap:"
                                                 << waitingIndices.dump(kMaxListedEntries);
        }
        if (!waitingReads.isEmpty()) {
            qCDebug(ParameterManagerVerbose2Log) << _logPrefix(componentId) << "_waitingReadParamNameMap" << _dumpWaitingMap(waitingReads);
        }
        if (!waitingWrites.isEmpty()) {
            qCDebug(ParameterManagerVerbose2Log) << _logPrefix(componentId) << "_waitingWriteParamNameMap" << _dumpWaitingMap(waitingWrites);
        }
    }

    // These three sums cover all components, not just the sender, because one timer serves them
    // all and may rest only when nothing is outstanding anywhere.
    const int waitingReadParamIndexCount = _waitingIndexCount();
    int waitingReadParamNameCount  = 0;
    int waitingWriteParamNameCount = 0;
    for (const QMap<QString, int>& reads : _waitingReadParamNameMap) {
        waitingReadParamNameCount += reads.count();
    }
    for (const QMap<QString, int>& writes : _waitingWriteParamNameMap) {
        waitingWriteParamNameCount += writes.count();
    }
    if (waitingReadParamIndexCount) {
        qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "waitingReadParamIndexCount:" << waitingReadParamIndexCount;
    }
    if (waitingReadParamNameCount) {
        qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "waitingReadParamNameCount:" << waitingReadParamNameCount;
    }
    if (waitingWriteParamNameCount) {
        qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "waitingWriteParamNameCount:" << waitingWriteParamNameCount;
    }

    const int totalWaitingParamCount = waitingReadParamIndexCount + waitingReadParamNameCount + waitingWriteParamNameCount;
    if (totalWaitingParamCount) {
        _waitingParamTimeoutTimer.start();
        qCDebug(ParameterManagerVerbose1Log) << _logPrefix(-1) << "Restarting _waitingParamTimeoutTimer: totalWaitingParamCount:"
                                             << totalWaitingParamCount;
    } else if (_factsByComponent.contains(_vehicle->defaultComponentId())) {
        qCDebug(ParameterManagerVerbose1Log) << _logPrefix(-1) << "Not restarting _waitingParamTimeoutTimer (all requests satisfied)";
    } else {
        qCDebug(ParameterManagerLog) << _logPrefix(-1)
                                     << "Restarting _waitingParamTimeoutTimer (still waiting for default component params)";
        // The load cannot complete without the default component. If another component was the
        // first to finish, this start is what leads to _waitingParamTimeout and a further wait.
        _waitingParamTimeoutTimer.start();
    }

    _updateLoadProgress();

    // value() is used instead of the subscript operator, so that looking up an unknown component
    // or name does not add an entry.
    Fact* fact = _factsByComponent.value(componentId).value(parameterName, nullptr);
    if (!fact) {
        qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "Adding new fact" << parameterName;
        // The type is fixed by the first message for this name; the mavType of later ones is not
        // looked at for an existing fact.
        fact = _createParameterFact(componentId, parameterName, mavTypeToFactType(mavType));
        // This connection is what turns a change of the fact into a PARAM_SET.
        connect(fact, &Fact::_containerRawValueChanged, this, &ParameterManager::_factRawValueUpdated);
        // Emitted before the value is set below: a directly connected listener gets the fact
        // without the value of this message.
        emit factAdded(componentId, fact);
    }

    // Recorded even when the fact does not take the value. _writeAndNameReadRetries goes back to
    // it when a write is given up.
    _vehicleValues[componentId][parameterName] = value;
    if (applyValue) {
        fact->_containerSetRawValue(value);
    }

    auto volatileIt = _volatileReadsPending.find(componentId);
    if (volatileIt != _volatileReadsPending.end()) {
        // Once the last of these names is gone, a load from the cache is free to complete.
        volatileIt->remove(parameterName);
    }

    // The cache is written when the last outstanding read is answered.
    if (!_replayingLog && _vehicle->px4Firmware() && (_lastIndexWaitCount + _lastNameReadWaitCount) != 0
        && (waitingReadParamIndexCount + waitingReadParamNameCount) == 0) {
        // Must follow the update of the fact, because the file is written from the facts. The
        // condition holds on the step from some reads waiting to none: 1 before and 0 now writes
        // the file, 0 before and 0 now does not, so unrequested updates cause no writing.
        _writeParameterCache(_vehicle->id(), componentId);
    }

    // Kept for the comparison above when the next parameter arrives.
    _lastIndexWaitCount    = waitingReadParamIndexCount;
    _lastNameReadWaitCount = waitingReadParamNameCount;
    _lastWriteWaitCount    = waitingWriteParamNameCount;

    // Comes last, so that the fact and its value are in place when listeners are told that the
    // parameters are ready.
    _checkInitialLoadComplete();

    qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "_parameterUpdate complete";
}

bool ParameterManager::_handleWriteEcho(int componentId, const QString& name, const QVariant& value)
{
    auto componentIt = _pendingWrites.find(componentId);
    if (componentIt == _pendingWrites.end() || !componentIt->contains(name)) {
        // Without a record of what was sent there is nothing to compare, and the write counts as
        // ended.
        return true;
    }
    // A copy, since the entry is removed further down while the sent values are still needed for
    // the message.
    const PendingWrite pending = componentIt->value(name);
    Fact* fact = _factsByComponent.value(componentId).value(name, nullptr);
    if (!fact || pending.sentEncodings.isEmpty()) {
        componentIt->remove(name);
        return true;
    }

    // The echo is encoded in the fact's type, just as the sent value was. A Double of 0.1 is thus
    // compared as a float on both sides, and the precision lost on the way is not taken for a
    // change by the vehicle.
    const QByteArray echoed = encodingKey(encodeParamSetValue(fact->type(), value));
    // After writing 5 and then 7, the list is 5, 7. An echo of 5 is an earlier value and the wait
    // goes on; 7 ends the write; 6 matches neither, so the vehicle has changed the value and the
    // user is told.
    const QByteArray latest = pending.sentEncodings.last();
    if (echoed != latest && pending.sentEncodings.indexOf(echoed) >= 0) {
        // The echo of an earlier value of this write: the latest value is still on its way.
        qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Echo of an earlier write value, still waiting" << name << _loggableValue(name, value);
        return false;
    }

    componentIt->remove(name);
    // A value of a type that cannot be decoded cannot be compared either.
    if (value.isValid() && echoed != latest) {
        // The vehicle refused or changed the value: the fact takes the vehicle's value, and the user
        // is told that what was typed did not reach the vehicle.
        const QString sentText = pending.lastSentValue.toString();
        // The three texts go in with a single arg() call. One after another, a "%5" inside a name
        // or value would be taken for a place marker.
        const QString message = tr("Parameter write not accepted as sent: veh:%1 comp:%2 param:%3 sent:%4 vehicle value:%5")
                                    .arg(_vehicle->id()).arg(componentId).arg(name, sentText, value.toString());
        qCDebug(ParameterManagerLog) << message;
        _showAppMessage(message);
    }
    return true;
}

//-----------------------------------------------------------------------------
// Completion

void ParameterManager::_checkInitialLoadComplete()
{
    // Completion happens once. Later refreshes run through the same code but do not announce the
    // parameters as ready again.
    if (_initialLoadDone) {
        return;
    }
    // Three things hold up the load: indices still waiting, volatile reads of a cache load, and a
    // default component without facts. Other reads by name and writes do not. An index that was
    // given up no longer waits, so a lossy load ends too.
    if (_waitingIndexCount() > 0) {
        return;
    }
    for (const QSet<QString>& pending : _volatileReadsPending) {
        if (!pending.isEmpty()) {
            return;
        }
    }
    if (!_factsByComponent.contains(_vehicle->defaultComponentId())) {
        return;
    }

    // Set before the signals go out, so that a slot which leads back into this method returns at
    // the first test.
    _initialLoadDone = true;
    // Has to run before the clear() below, because it reports only components still marked as
    // failed.
    _reportCacheFailureDiagnostics();
    _cacheCrcFailed.clear();

    qCDebug(ParameterManagerLog) << _logPrefix(-1) << "Initial load complete";

    // A component may have announced far more parameters than it has: the list and the log show
    // the first of the lost indices and how many more there are.
    QString indexList;
    int lostCount = 0;
    for (auto it = _failedIndexReads.constBegin(); it != _failedIndexReads.constEnd(); ++it) {
        for (const IndexRange& range : it.value()) {
            for (int index = range.first; index <= range.last; ++index, ++lostCount) {
                // Continues instead of leaving the loop, as lostCount must reach the full total:
                // five more than the limit end as "and 5 more".
                if (lostCount >= kMaxListedEntries) {
                    continue;
                }
                if (!indexList.isEmpty()) {
                    indexList += QStringLiteral(", ");
                }
                indexList += QStringLiteral("%1:%2").arg(it.key()).arg(index);
                qCDebug(ParameterManagerLog) << _logPrefix(-1) << "Gave up on initial load after max retries (paramIndex:" << index << ")";
            }
        }
    }
    if (lostCount > kMaxListedEntries) {
        indexList += QStringLiteral(" and %1 more").arg(lostCount - kMaxListedEntries);
    }

    _missingParameters = false;
    // Losing a single index is enough for the warning, whichever component it belongs to.
    if (lostCount > 0) {
        _missingParameters = true;
        const QString appName = QCoreApplication::applicationName();
        const QString errorMsg = tr("%1 was unable to retrieve the full set of parameters from vehicle %2. "
                                    "This will cause %1 to be unable to display its full user interface. "
                                    "If you are using modified firmware, you may need to resolve any vehicle startup errors to resolve the issue. "
                                    "If you are using standard firmware, you may need to upgrade to a newer version to resolve the issue.")
                                     .arg(appName).arg(_vehicle->id());
        qCDebug(ParameterManagerLog) << errorMsg;
        _showAppMessage(errorMsg);
        qCWarning(ParameterManagerLog) << _logPrefix(-1)
                                       << "The following parameter indices could not be loaded after the maximum number of retries: "
                                       << indexList;
    }

    // Ready means that the load is over, not that it is complete; listeners have to look at
    // missingParameters for that. It is set before the autopilot's checks, which may ask for it.
    _parametersReady = true;
    // Runs before the signals, so the plugin has done its part when listeners react to them.
    if (AutoPilotPlugin* autopilot = _vehicle->autopilotPlugin()) {
        autopilot->parametersReadyPreChecks();
    }
    emit parametersReadyChanged(true);
    emit missingParametersChanged(_missingParameters);
}

//-----------------------------------------------------------------------------
// Requests

void ParameterManager::refreshAllParameters(uint8_t componentId)
{
    // Without a link nothing is sent, armed or timed, and the state stays as it was.
    SharedLinkInterfacePtr link = _primaryLink();
    if (!link) {
        return;
    }

    // The primary link is first known here (the manager is built before the vehicle's first link
    // is added), so whether it replays a log is taken again.
    if (link->isLogReplay()) {
        _replayingLog = true;
    }

    std::shared_ptr<LinkConfiguration> config = link->linkConfiguration();
    // No full download is expected on such a link. The load is declared over at once, with
    // parameters missing, so that whatever waits for it can go on. The list request is still sent
    // below.
    if ((config && config->isHighLatency()) || _replayingLog) {
        _parametersReady = true;
        _missingParameters = true;
        _initialLoadDone = true;
        _defaultComponentGrace = false;
        emit parametersReadyChanged(true);
        emit missingParametersChanged(true);
    }

    // The list request is guarded by the timer during the first load only. The block above has
    // ended that load for slow and replayed links, so they do not start it.
    if (!_initialLoadDone) {
        _initialRequestTimer.start();
    }

    // Known components wait for their whole list again, with the retry counts reset. A component
    // not heard from yet has no count; its list is armed by its first PARAM_VALUE.
    for (auto it = _componentParamCounts.constBegin(); it != _componentParamCounts.constEnd(); ++it) {
        if (componentId != MAV_COMP_ID_ALL && componentId != it.key()) {
            continue;
        }
        _waitingReadParamIndexMap[it.key()].arm(it.value());
    }

    _vehicle->packAndSendOnLink(link.get(), [&](uint8_t systemId, uint8_t gcsComponentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_param_request_list_pack_chan(systemId, gcsComponentId, channel, message,
                                                 static_cast<uint8_t>(_vehicle->id()), componentId);
    });

    const QString what = componentId == MAV_COMP_ID_ALL ? QStringLiteral("MAV_COMP_ID_ALL") : QString::number(componentId);
    qCDebug(ParameterManagerLog) << _logPrefix(-1) << "Request to refresh all parameters for component ID:" << what;
}

// Reads by index when the name is empty, or by name when paramIndex is -1, the MAVLink value for
// using the name field. It sends once; keeping count of the answer and of retries is up to the
// callers.
void ParameterManager::_sendParamRequestRead(int componentId, const QString& paramName, int paramIndex)
{
    SharedLinkInterfacePtr link = _primaryLink();
    if (!link) {
        return;
    }
    char paramId[MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN];
    fillParamId(paramId, paramName);

    _vehicle->packAndSendOnLink(link.get(), [&](uint8_t systemId, uint8_t gcsComponentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_param_request_read_pack_chan(systemId, gcsComponentId, channel, message,
                                                 static_cast<uint8_t>(_vehicle->id()), static_cast<uint8_t>(componentId),
                                                 paramId, static_cast<int16_t>(paramIndex));
    });
}

void ParameterManager::_sendParamSetToVehicle(int componentId, const QString& paramName, FactMetaData::ValueType_t valueType,
                                              const QVariant& rawValue)
{
    SharedLinkInterfacePtr link = _primaryLink();
    if (!link) {
        // The value is dropped here without a link. A write entered in the wait map is sent again
        // by _writeAndNameReadRetries once a link is there.
        return;
    }
    const ParamSetEncoding encoding = encodeParamSetValue(valueType, rawValue);
    float paramValue;
    // The field is declared as float but carries the encoded bytes. UINT32 1 must go out as 01 00
    // 00 00; assigning the number would send 00 00 80 3F, the bytes of 1.0.
    std::memcpy(&paramValue, encoding.bytes, sizeof(paramValue));

    char paramId[MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN];
    fillParamId(paramId, paramName);

    _vehicle->packAndSendOnLink(link.get(), [&](uint8_t systemId, uint8_t gcsComponentId, uint8_t channel, mavlink_message_t* message) {
        mavlink_msg_param_set_pack_chan(systemId, gcsComponentId, channel, message,
                                        static_cast<uint8_t>(_vehicle->id()), static_cast<uint8_t>(componentId),
                                        paramId, paramValue, static_cast<uint8_t>(encoding.paramType));
    });
}

//-----------------------------------------------------------------------------
// Lookups

int ParameterManager::_actualComponentId(int componentId) const
{
    if (componentId != -1) {
        return componentId;
    }
    // If the vehicle has no default component yet, -1 comes back after the warning, and lookups
    // with it find no facts.
    const int defaultComponentId = _vehicle->defaultComponentId();
    if (defaultComponentId == -1) {
        qWarning() << _logPrefix(-1) << "Default component id not set";
    }
    return defaultComponentId;
}

bool ParameterManager::parameterExists(int componentId, const QString& paramName) const
{
    const auto component = _factsByComponent.constFind(_actualComponentId(componentId));
    if (component == _factsByComponent.constEnd()) {
        return false;
    }
    // A name with the "r." mark is translated to the vehicle's firmware version; other names are
    // looked up as they are. getParameter does the same, so the two agree on what exists.
    return component->contains(_remapParamNameToVersion(paramName));
}

// Does not return null: a missing parameter is noted and answered with the placeholder. Callers
// that must tell the difference ask parameterExists first.
Fact* ParameterManager::getParameter(int componentId, const QString& paramName)
{
    const int     actualComponentId = _actualComponentId(componentId);
    const QString mappedName        = _remapParamNameToVersion(paramName);
    const auto    component         = _factsByComponent.constFind(actualComponentId);
    if (component != _factsByComponent.constEnd()) {
        if (Fact* fact = component->value(mappedName, nullptr)) {
            return fact;
        }
    }
    if (VyrApplication* app = VyrApplication::instance()) {
        app->noteMissingParameter(actualComponentId, mappedName);
    }
    // One object serves every missing parameter, with component -1 and an empty name. It is not
    // connected to _factRawValueUpdated, so a value set on it is not sent to the vehicle.
    return &_placeholderFact;
}

QStringList ParameterManager::parameterNames(int componentId) const
{
    const auto component = _factsByComponent.constFind(_actualComponentId(componentId));
    // The names come in ascending order, as they are the keys of a QMap. An unknown component
    // gives an empty list.
    return component == _factsByComponent.constEnd() ? QStringList() : component->keys();
}

//-----------------------------------------------------------------------------
// Retries and progress

void ParameterManager::_initialRequestTimeout()
{
    if (!_primaryLink()) {
        // Nothing could be sent: wait for a link without using up a retry.
        qCDebug(ParameterManagerLog) << _logPrefix(-1) << "No primary link: parameter list request deferred";
        _initialRequestTimer.start();
        return;
    }
    // Counts the repeats, not the first request: the list is requested once and then repeated up
    // to kMaxListRequestRetries times, and the timeout after that ends the load.
    ++_listRequestRetries;
    if (_listRequestRetries <= kMaxListRequestRetries) {
        qCDebug(ParameterManagerLog) << _logPrefix(-1) << "Retrying initial parameter request list";
        refreshAllParameters(MAV_COMP_ID_ALL);
        _initialRequestTimer.start();
        return;
    }
    // Every autopilot's user is told; the load then ends as failed, so that the connect
    // sequence goes on (plan download, connect complete) instead of waiting for ever.
    const QString message = tr("Vehicle %1 did not respond to request for parameters. "
                               "This will cause %2 to be unable to display its full user interface.")
                                .arg(_vehicle->id()).arg(QCoreApplication::applicationName());
    qCDebug(ParameterManagerLog) << _logPrefix(-1) << message;
    _showAppMessage(message);
    // Guards against announcing the end twice if the load was completed in another way.
    if (!_initialLoadDone) {
        _initialLoadDone       = true;
        _defaultComponentGrace = false;
        _missingParameters     = true;
        _parametersReady       = true;
        emit parametersReadyChanged(true);
        emit missingParametersChanged(true);
    }
}

void ParameterManager::_waitingParamTimeout()
{
    // A replayed log has no vehicle behind it that could answer a request.
    if (_replayingLog) {
        return;
    }
    qCDebug(ParameterManagerLog) << _logPrefix(-1) << "_waitingParamTimeout";

    // Until the first timeout the vehicle is streaming the list by itself, and single requests
    // would only add traffic. From now on each index received lets _fillIndexBatchQueue request
    // another.
    _indexRetryActive = true;
    bool requested = _fillIndexBatchQueue(true);

    // With no index left to request, the default component may still be missing. It gets one extra
    // period: the first timeout sets the flag and returns, the next one clears it and goes on to
    // the retries below.
    if (!requested && !_defaultComponentGrace) {
        if (!_factsByComponent.contains(_vehicle->defaultComponentId())) {
            qCDebug(ParameterManagerLog) << _logPrefix(-1)
                                         << "Restarting _waitingParamTimeoutTimer - still don't have default component params"
                                         << _vehicle->defaultComponentId();
            _waitingParamTimeoutTimer.start();
            _defaultComponentGrace = true;
            return;
        }
        _defaultComponentGrace = false;
        // The batch refill above may have given up the last waiting index without any parameter
        // arriving, so the check cannot be left to _handleParamValue.
        _checkInitialLoadComplete();
    } else {
        _defaultComponentGrace = false;
        _checkInitialLoadComplete();
    }

    // Writes and reads by name are retried only when no index request is out, so they do not
    // compete with the list for the link.
    if (!requested) {
        requested = _writeAndNameReadRetries();
        // A volatile parameter of a cache load given up just now may have been the last one.
        _checkInitialLoadComplete();
    }

    if (requested) {
        qCDebug(ParameterManagerLog) << _logPrefix(-1) << "Restarting _waitingParamTimeoutTimer - re-request";
        // Not restarted when nothing was requested; the next read, write or received parameter
        // starts it again.
        _waitingParamTimeoutTimer.start();
    }
}

bool ParameterManager::_fillIndexBatchQueue(bool waitingParamTimeout)
{
    // Returns true while there is something to wait for, which makes _waitingParamTimeout start
    // its timer again. The argument tells a timeout, which begins a new round, from a received
    // parameter, which only fills the freed place.
    if (!_indexRetryActive) {
        return false;
    }

    if (!_primaryLink()) {
        // Nothing can be sent: the retries are kept for when a link is back.
        qCDebug(ParameterManagerLog) << _logPrefix(-1) << "No primary link: index re-requests deferred";
        // Waiting indices count as requested although nothing was sent, so that the timer keeps
        // running until a link is back.
        return _waitingIndexCount() > 0 || !_indexBatchQueue.isEmpty();
    }

    if (waitingParamTimeout) {
        qCDebug(ParameterManagerLog) << _logPrefix(-1) << "Refilling index based batch queue due to timeout";
        // What is still queued has had no answer. The loop below skips indices in the queue, so
        // without this they would not be asked for again.
        _indexBatchQueue.clear();

        // The announced count is the component's own word: a component that answers none of its
        // re-requests for as many rounds as an index may be retried has its remaining indices
        // given up together, so that a false count cannot hold the load for hours.
        for (int componentId : qAsConst(_componentsAskedSinceTimeout)) {
            // Judges the round that has just ended. A component that was asked and sent any
            // parameter starts again at zero; one that was asked and stayed silent gets one more.
            // Components that were not asked keep their number.
            if (_componentsHeardSinceTimeout.contains(componentId)) {
                _unansweredRounds.remove(componentId);
            } else {
                ++_unansweredRounds[componentId];
            }
        }
        // Cleared after the judgement and before the new requests, so that both sets describe one
        // round.
        _componentsAskedSinceTimeout.clear();
        _componentsHeardSinceTimeout.clear();
        for (auto it = _unansweredRounds.begin(); it != _unansweredRounds.end();) {
            if (it.value() >= kMaxRetries) {
                _giveUpComponentIndices(it.key(), it.value());
                // erase returns the next entry, so the iterator must not be advanced in this
                // branch.
                it = _unansweredRounds.erase(it);
            } else {
                ++it;
            }
        }
    } else {
        qCDebug(ParameterManagerLog) << _logPrefix(-1) << "Refilling index based batch queue due to received parameter";
    }

    for (auto componentIt = _waitingReadParamIndexMap.begin(); componentIt != _waitingReadParamIndexMap.end(); ++componentIt) {
        const int componentId = componentIt.key();
        ParamIndexWaitList& indices = componentIt.value();
        if (!indices.isEmpty()) {
            qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "_waitingReadParamIndexMap count" << indices.count();
            qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "_waitingReadParamIndexMap"
                                                 << indices.dump(kMaxListedEntries);
        }

        int paramIndex = indices.nextWaiting(0);
        while (paramIndex >= 0) {
            const int next = indices.nextWaiting(paramIndex + 1);
            // Already requested and not yet answered. Asking again would use up a retry before the
            // answer had time to arrive.
            if (_indexBatchQueue.contains(paramIndex)) {
                paramIndex = next;
                continue;
            }
            // Tested before the append, so the queue can reach kMaxBatchSize + 1 entries. What
            // does not fit stays in the wait list with its retry count untouched.
            if (_indexBatchQueue.count() > kMaxBatchSize) {
                break;
            }
            // The count goes up before it is compared: the first request carries 1, an index is
            // requested kMaxRetries times, and the turn after that gives it up.
            const int retryCount = indices.incrementRetry(paramIndex);
            if (retryCount <= kMaxRetries) {
                _indexBatchQueue.append(paramIndex);
                _componentsAskedSinceTimeout.insert(componentId);
                _sendParamRequestRead(componentId, QString(), paramIndex);
                qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Read re-request for (paramIndex:" << paramIndex
                                             << "retryCount:" << retryCount << ")";
            } else {
                // Indices are visited in ascending order here, which lets neighbouring losses
                // share a range.
                _addFailedIndex(componentId, paramIndex);
                qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Giving up on (paramIndex:" << paramIndex
                                             << "retryCount:" << retryCount << ")";
                indices.remove(paramIndex);
            }
            paramIndex = next;
        }
    }

    // False when nothing is queued, including the case where the last indices have just been given
    // up.
    return !_indexBatchQueue.isEmpty();
}

bool ParameterManager::_writeAndNameReadRetries()
{
    bool requested = false;

    if (!_primaryLink()) {
        // Nothing can be sent: keep waiting without using up the retries.
        for (const QMap<QString, int>& writes : _waitingWriteParamNameMap) {
            requested |= !writes.isEmpty();
        }
        for (const QMap<QString, int>& reads : _waitingReadParamNameMap) {
            requested |= !reads.isEmpty();
        }
        if (requested) {
            qCDebug(ParameterManagerLog) << _logPrefix(-1) << "No primary link: write and read retries deferred";
        }
        return requested;
    }

    // Shared by the writes and the reads below, so that one timeout sends one limited batch in
    // total.
    int resent = 0;
    bool gaveUpRead = false;

    for (auto componentIt = _waitingWriteParamNameMap.begin(); componentIt != _waitingWriteParamNameMap.end(); ++componentIt) {
        const int componentId = componentIt.key();
        QMap<QString, int>& writes = componentIt.value();
        if (writes.isEmpty()) {
            continue;
        }
        requested = true;
        // The names are copied because an entry given up is removed from the map inside the loop.
        const QStringList names = writes.keys();
        for (const QString& name : names) {
            const int retryCount = ++writes[name];
            if (retryCount <= kMaxRetries) {
                Fact* fact = getParameter(componentId, name);
                // Sends the fact's current value, which is the newest one if it was changed
                // several times while the write was waiting.
                _sendParamSetToVehicle(componentId, name, fact->type(), fact->rawValue());
                PendingWrite& pending = _pendingWrites[componentId][name];
                // A resend is recorded like a first send. The last entry must be the value sent
                // last, since _handleWriteEcho ends the write on an echo of that one.
                pending.sentEncodings.append(encodingKey(encodeParamSetValue(fact->type(), fact->rawValue())));
                pending.lastSentValue = fact->rawValue();
                qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Write resend for (paramName:" << name
                                             << "retryCount:" << retryCount << ")";
                // The rest follows at the next timeout. Tested after the send, so one call sends
                // at most kMaxBatchSize + 1 messages.
                if (++resent > kMaxBatchSize) {
                    return requested;
                }
            } else {
                // Both records go together. A leftover in _pendingWrites would have the next write
                // of this name compared with old values.
                writes.remove(name);
                _pendingWrites[componentId].remove(name);
                const QString message = tr("Parameter write failed: veh:%1 comp:%2 param:%3")
                                            .arg(_vehicle->id()).arg(componentId).arg(name);
                qCDebug(ParameterManagerLog) << message;
                _showAppMessage(message);
                // The vehicle never confirmed the value: the fact goes back to what the vehicle
                // reported last, so the screen does not show a value the vehicle may not have.
                Fact* fact = _factsByComponent.value(componentId).value(name, nullptr);
                const QVariant vehicleValue = _vehicleValues.value(componentId).value(name);
                if (fact && vehicleValue.isValid()) {
                    fact->_containerSetRawValue(vehicleValue);
                }
            }
        }
    }

    // Reads have to wait until no write is left. This is also true when the writes were all given
    // up just now: the caller starts the timer once more, and that timeout comes to the reads.
    if (requested) {
        return requested;
    }

    for (auto componentIt = _waitingReadParamNameMap.begin(); componentIt != _waitingReadParamNameMap.end(); ++componentIt) {
        const int componentId = componentIt.key();
        QMap<QString, int>& reads = componentIt.value();
        if (reads.isEmpty()) {
            continue;
        }
        requested = true;
        const QStringList names = reads.keys();
        const QMap<QString, QString> queued = _queuedNameReads.value(componentId);
        for (const QString& name : names) {
            if (queued.contains(name)) {
                // Not sent yet: it goes out in its turn, with its retries intact.
                continue;
            }
            // A read sent by refreshParameter starts at 0, so it goes out once there and up to
            // kMaxRetries times from here.
            const int retryCount = ++reads[name];
            if (retryCount <= kMaxRetries) {
                _sendParamRequestRead(componentId, name, -1);
                qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Read re-request for (paramName:" << name
                                             << "retryCount:" << retryCount << ")";
                if (++resent > kMaxBatchSize) {
                    return requested;
                }
            } else {
                reads.remove(name);
                // The load from the cache must not wait for a value that has been given up.
                _volatileReadsPending[componentId].remove(name);
                gaveUpRead = true;
                const QString message = tr("Parameter read failed: veh:%1 comp:%2 param:%3")
                                            .arg(_vehicle->id()).arg(componentId).arg(name);
                qCDebug(ParameterManagerLog) << message;
                _showAppMessage(message);
            }
        }
    }

    // Reads given up leave room for those still waiting their turn, and no longer count in the
    // progress (which otherwise stays up until the next parameter arrives).
    _sendQueuedNameReads();
    if (gaveUpRead) {
        _updateLoadProgress();
    }
    return requested;
}

void ParameterManager::_setLoadProgress(double loadProgress)
{
    // The signal goes out on a real change only, so repeated calls with the same state cost
    // listeners nothing.
    if (_loadProgress != loadProgress) {
        _loadProgress = loadProgress;
        emit loadProgressChanged(static_cast<float>(loadProgress));
    }
}

void ParameterManager::_updateLoadProgress()
{
    // Index reads, writes and reads by name share one progress value, in that order of precedence.
    // Each call takes one branch, and the flags remember that a phase was shown, so that its end
    // sets the value back to 0 once.
    const int indexReads = _waitingIndexCount();
    int nameReads  = 0;
    int writes     = 0;
    for (const QMap<QString, int>& reads : _waitingReadParamNameMap) {
        nameReads += reads.count();
    }
    for (const QMap<QString, int>& pending : _waitingWriteParamNameMap) {
        writes += pending.count();
    }

    if (indexReads > 0) {
        _indexProgressShown = true;
        // With 200 parameters expected and 50 still waiting this gives 0.75. The divisor cannot be
        // 0, because an index waits only after its component's count was added to the total.
        _setLoadProgress(static_cast<double>(_expectedParamTotal - indexReads) / static_cast<double>(_expectedParamTotal));
    } else if (_indexProgressShown) {
        // This call only resets the value. Writes or reads by name that are waiting as well show
        // up from the next call on.
        _indexProgressShown = false;
        _setLoadProgress(0.0);
    } else if (writes > 0) {
        _writeProgressShown = true;
        // For a batch of 4, four waiting writes give 1/5 and one waiting write gives 3/5. The
        // lower limit of 1 makes the bar visible from the start, and the + 1 keeps it below full
        // until the last echo.
        _setLoadProgress(static_cast<double>(qMax(_writeBatchSize - writes, 1)) / static_cast<double>(_writeBatchSize + 1));
        // Emitted on each call while writes wait, not just on the first, so listeners must accept
        // repeats.
        emit pendingWritesChanged(true);
    } else if (_writeProgressShown) {
        _writeProgressShown = false;
        // The next write starts a new batch; otherwise its progress would be measured against
        // writes finished long ago.
        _writeBatchSize = 0;
        _setLoadProgress(0.0);
        emit pendingWritesChanged(false);
    } else if (nameReads > 0) {
        _nameReadProgressShown = true;
        _setLoadProgress(static_cast<double>(qMax(_nameReadBatchSize - nameReads, 1)) / static_cast<double>(_nameReadBatchSize + 1));
    } else if (_nameReadProgressShown) {
        _nameReadProgressShown = false;
        _nameReadBatchSize = 0;
        _setLoadProgress(0.0);
    }
}

//-----------------------------------------------------------------------------
// Writes and reads by name

void ParameterManager::_factRawValueUpdated(const QVariant& rawValue)
{
    // sender() is valid only while the slot runs from a signal. A direct call finds null here and
    // ends at the warning, so code that has the values at hand has to use the worker.
    Fact* fact = qobject_cast<Fact*>(sender());
    if (!fact) {
        qWarning() << "Internal error";
        return;
    }
    _factRawValueUpdateWorker(fact->componentId(), fact->name(), fact->type(), rawValue);
}

void ParameterManager::_factRawValueUpdateWorker(int componentId, const QString& name, FactMetaData::ValueType_t valueType,
                                                 const QVariant& rawValue)
{
    // The PARAM_SET value field holds the type's bytes: a value the type cannot hold would
    // reach the vehicle wrapped (a Double beyond the float range as infinity), and the four
    // bytes cannot carry a 64-bit value at all.
    const bool doubleOverflows = valueType == FactMetaData::valueTypeDouble && std::isfinite(rawValue.toDouble())
                                 && std::fabs(rawValue.toDouble()) > static_cast<double>(FLT_MAX);
    const bool sixtyFourBits = valueType == FactMetaData::valueTypeUint64 || valueType == FactMetaData::valueTypeInt64;
    if (!FactMetaData::valueFitsType(valueType, rawValue) || doubleOverflows || sixtyFourBits) {
        qCWarning(ParameterManagerLog) << _logPrefix(componentId) << "Not sent: the value of" << name
                                       << "does not fit its type" << int(valueType);
        // Nothing is recorded either, so the value is not retried later.
        return;
    }
    if (_waitingWriteParamNameMap.contains(componentId)) {
        QMap<QString, int>& writes = _waitingWriteParamNameMap[componentId];
        // A second change during a running write keeps the list of sent values, so that the echo
        // of the first can be recognised. A new write starts with an empty list and enlarges the
        // batch by one.
        if (writes.contains(name)) {
            writes.remove(name);
        } else {
            ++_writeBatchSize;
            _pendingWrites[componentId][name] = PendingWrite();
        }
        // The newest value gets the full number of retries, whatever the earlier one had used up.
        writes[name] = 0;
        PendingWrite& pending = _pendingWrites[componentId][name];
        // Recorded before the message goes out, so that an echo finds its value in the list.
        pending.sentEncodings.append(encodingKey(encodeParamSetValue(valueType, rawValue)));
        pending.lastSentValue = rawValue;
        _updateLoadProgress();
        _waitingParamTimeoutTimer.start();
    } else {
        qWarning() << "Internal error ParameterManager::_factValueUpdateWorker: component id not found" << componentId;
    }

    _sendParamSetToVehicle(componentId, name, valueType, rawValue);
    qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Update parameter (_waitingParamTimeoutTimer started) - compId:name:rawValue"
                                 << componentId << name << _loggableValue(name, rawValue);
}

void ParameterManager::refreshParameter(int componentId, const QString& paramName)
{
    componentId = _actualComponentId(componentId);
    qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "refreshParameter - name:" << paramName << ")";

    if (_waitingReadParamNameMap.contains(componentId)) {
        // The wait is kept under the vehicle's own name, since that is the name PARAM_VALUE
        // carries and _handleParamValue removes.
        const QString mappedName = _remapParamNameToVersion(paramName);
        QMap<QString, int>& reads = _waitingReadParamNameMap[componentId];
        const bool wasWaiting = reads.contains(mappedName);
        const bool wasQueued  = _queuedNameReads.value(componentId).contains(mappedName);
        // A repeated request resets the retries but is not counted again, otherwise the progress
        // would be measured against more reads than there are.
        if (wasWaiting) {
            reads.remove(mappedName);
        } else {
            ++_nameReadBatchSize;
        }
        reads[mappedName] = 0;
        _updateLoadProgress();
        qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "restarting _waitingParamTimeout";
        _waitingParamTimeoutTimer.start();
        // The request is still waiting for its turn and will be sent then; sending it now would
        // pass by the limit.
        if (wasQueued) {
            return;
        }
        // The read was added to the map above, so it is included in the number. At a limit of 10,
        // the tenth read gives 10 and is sent, and the eleventh gives 11 and is queued. A repeat
        // of a read already sent goes out again at once.
        if (!wasWaiting && _nameReadsInFlight() > kMaxNameReadsInFlight) {
            // As many reads are out as the vehicle is sure to take: this one waits its turn.
            _queuedNameReads[componentId].insert(mappedName, paramName);
            qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "read by name queued:" << mappedName;
            return;
        }
    } else {
        qWarning() << "Internal error";
    }

    _sendParamRequestRead(componentId, paramName, -1);
}

int ParameterManager::_nameReadsInFlight() const
{
    // Queued names are in the wait map too, so they are subtracted: 8 waiting with 3 of them
    // queued means 5 sent and unanswered. This needs a name to leave the queue whenever it leaves
    // the wait map.
    int inFlight = 0;
    for (const QMap<QString, int>& reads : _waitingReadParamNameMap) {
        inFlight += reads.count();
    }
    for (const QMap<QString, QString>& queued : _queuedNameReads) {
        inFlight -= queued.count();
    }
    return inFlight;
}

void ParameterManager::_sendQueuedNameReads()
{
    // Taken once and counted up in the loop, which matches what a fresh count would give after
    // each name is taken from the queue.
    int inFlight = _nameReadsInFlight();
    for (auto componentIt = _queuedNameReads.begin(); componentIt != _queuedNameReads.end() && inFlight < kMaxNameReadsInFlight;
         ++componentIt) {
        const int componentId = componentIt.key();
        QMap<QString, QString>& queued = componentIt.value();
        while (!queued.isEmpty() && inFlight < kMaxNameReadsInFlight) {
            // Copied before the erase, which would leave a reference to the entry dangling.
            const QString callerName = queued.first();
            queued.erase(queued.begin());
            ++inFlight;
            _sendParamRequestRead(componentId, callerName, -1);
        }
    }
}

void ParameterManager::refreshParametersPrefix(int componentId, const QString& namePrefix)
{
    componentId = _actualComponentId(componentId);
    qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "refreshParametersPrefix - name:" << namePrefix << ")";

    const auto component = _factsByComponent.constFind(componentId);
    if (component == _factsByComponent.constEnd()) {
        return;
    }
    // Covers just the parameters that already have a fact. "RC1_" picks names such as RC1_MIN, and
    // an empty prefix picks them all; refreshParameter queues what exceeds the limit.
    const QStringList names = component->keys();
    for (const QString& name : names) {
        if (name.startsWith(namePrefix)) {
            refreshParameter(componentId, name);
        }
    }
}

//-----------------------------------------------------------------------------
// Parameter files

bool ParameterManager::isSecretParameter(const QString& name)
{
    // Compared by prefix, so numbered names such as WIFI_PASSWORD1 match as well. The log helper
    // below and writeParametersToStream both depend on this list.
    return name.startsWith(QLatin1String("WIFI_PASSWORD")) || name.startsWith(QLatin1String("WIFI_PWDSTA"));
}

QVariant ParameterManager::_loggableValue(const QString& name, const QVariant& value)
{
    return isSecretParameter(name) ? QVariant(QStringLiteral("<secret>")) : value;
}

void ParameterManager::writeParametersToStream(QTextStream& stream) const
{
    QString stack;
    switch (_vehicle->firmwareType()) {
    case MAV_AUTOPILOT_PX4:
        stack = QStringLiteral("PX4 Pro");
        break;
    case MAV_AUTOPILOT_ARDUPILOTMEGA:
        stack = QStringLiteral("ArduPilot");
        break;
    default:
        stack = tr("MAVLink Generic");
        break;
    }

    QString vehicleClass;
    switch (VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(_vehicle->vehicleType()))) {
    case VyrMAVLink::FixedWing:   vehicleClass = tr("Fixed Wing");  break;
    case VyrMAVLink::MultiRotor:  vehicleClass = tr("Multi-Rotor"); break;
    case VyrMAVLink::Airship:     vehicleClass = tr("Airship");     break;
    case VyrMAVLink::RoverBoat:   vehicleClass = tr("Rover");       break;
    case VyrMAVLink::Sub:         vehicleClass = tr("Sub");         break;
    case VyrMAVLink::VTOL:        vehicleClass = tr("VTOL");        break;
    default:                      vehicleClass = tr("Unknown");     break;
    }

    QString versionType;
    switch (_vehicle->firmwareVersionType()) {
    case FIRMWARE_VERSION_TYPE_DEV:   versionType = QStringLiteral("dev");   break;
    case FIRMWARE_VERSION_TYPE_ALPHA: versionType = QStringLiteral("alpha"); break;
    case FIRMWARE_VERSION_TYPE_BETA:  versionType = QStringLiteral("beta");  break;
    case FIRMWARE_VERSION_TYPE_RC:    versionType = QStringLiteral("rc");    break;
    // The text stays empty for other types, an official release among them, and the version line
    // then ends with the number and a space.
    default:                                                                 break;
    }

    stream << "# Onboard parameters for Vehicle " << _vehicle->id() << "\n";
    stream << "#\n";
    stream << "# Stack: " << stack << "\n";
    stream << "# Vehicle: " << vehicleClass << "\n";
    stream << "# Version: " << _vehicle->firmwareMajorVersion() << "." << _vehicle->firmwareMinorVersion() << "."
           << _vehicle->firmwarePatchVersion() << " " << versionType << "\n";
    stream << "# Git Revision: " << _vehicle->gitHash() << "\n";
    stream << "#\n";
    stream << "# Vehicle-Id Component-Id Name Value Type\n";

    // Five fields separated by tabs, in the order that _loadOfflineEditingParams reads: vehicle,
    // component, name, value and type. The type is the MAVLink number, not the fact's, and a
    // change here has to be made there as well.
    for (auto componentIt = _factsByComponent.constBegin(); componentIt != _factsByComponent.constEnd(); ++componentIt) {
        const int componentId = componentIt.key();
        for (auto it = componentIt->constBegin(); it != componentIt->constEnd(); ++it) {
            const Fact* fact = it.value();
            if (!fact) {
                qWarning() << "Internal error: missing fact";
                continue;
            }
            if (isSecretParameter(it.key())) {
                continue;
            }
            stream << _vehicle->id() << "\t" << componentId << "\t" << it.key() << "\t"
                   << fact->_variantToString(fact->rawValue(), 18) << "\t"
                   << static_cast<int>(factTypeToMavType(fact->type())) << "\n";
        }
    }
    // QTextStream buffers its output. Flushing hands it to the device, so the caller can then
    // check the device for write errors.
    stream.flush();
}

void ParameterManager::_loadOfflineEditingParams()
{
    FirmwarePlugin* plugin = _vehicle->firmwarePlugin();
    const QString fileName = plugin ? plugin->offlineEditingParamFile(_vehicle) : QString();
    if (fileName.isEmpty()) {
        return;
    }

    QFile file(fileName);
    if (!file.open(QFile::ReadOnly)) {
        qCWarning(ParameterManagerLog) << "Unable to open offline editing params file" << fileName;
    } else {
        QTextStream stream(&file);
        int lineNumber = 0;
        while (!stream.atEnd()) {
            const QString line = stream.readLine();
            ++lineNumber;
            if (line.startsWith(QLatin1Char('#'))) {
                continue;
            }
            // Empty fields are kept by the split, so a missing entry does not move the later
            // columns.
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.count() < 5) {
                // A damaged or hand-edited line: skipped, never read past its last field.
                if (!line.trimmed().isEmpty()) {
                    qCWarning(ParameterManagerLog) << "Offline editing params file" << fileName << "line" << lineNumber
                                                   << "has fewer than five fields, skipped";
                }
                continue;
            }

            bool componentOk = false;
            // The vehicle id in the first field is not used: the values are loaded into this
            // vehicle whichever one they were saved from.
            const int     componentId = fields.at(1).toInt(&componentOk);
            const QString name        = fields.at(2);
            const QString valueText   = fields.at(3).trimmed();
            const int     mavType     = fields.at(4).toInt();
            const auto skip = [&](const char* why) {
                qCWarning(ParameterManagerLog) << "Offline editing params file" << fileName << "line" << lineNumber << why
                                               << "- skipped";
            };
            // MAVLink carries component ids in one byte. toInt gives 0 for text, which is a valid
            // id, so componentOk has to be tested as well.
            if (!componentOk || componentId < 0 || componentId > 255) {
                skip("has no component id from 0 to 255");
                continue;
            }
            // Measured in UTF-8 bytes, as param_id is: a name of 16 characters with an umlaut has
            // 17 bytes and is skipped.
            if (name.isEmpty() || name.toUtf8().size() > MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN) {
                skip("has no parameter name of 1 to 16 characters");
                continue;
            }

            // A value that does not convert, or does not fit its type, is not taken as some other
            // value (300 as a byte was 44, "abc" was 0).
            bool ok = false;
            QVariant value;
            switch (mavType) {
            case MAV_PARAM_TYPE_UINT8: {
                const uint v = valueText.toUInt(&ok);
                ok = ok && v <= 255;
                value = QVariant(static_cast<int>(v));
                break;
            }
            case MAV_PARAM_TYPE_INT8: {
                // -128 to 127, or the byte as stored unsigned (255 is -1).
                const int v = valueText.toInt(&ok);
                ok = ok && v >= -128 && v <= 255;
                // Both spellings of a byte end up the same: 255 and -1 are 0xFF as a byte and give
                // -1.
                value = QVariant(static_cast<int>(static_cast<qint8>(static_cast<quint8>(v))));
                break;
            }
            case MAV_PARAM_TYPE_UINT16: {
                const uint v = valueText.toUInt(&ok);
                ok = ok && v <= 65535;
                value = QVariant(static_cast<int>(v));
                break;
            }
            case MAV_PARAM_TYPE_INT16: {
                const int v = valueText.toInt(&ok);
                ok = ok && v >= -32768 && v <= 32767;
                value = QVariant(v);
                break;
            }
            case MAV_PARAM_TYPE_UINT32:
                // toUInt itself fails on negative numbers and on anything above 32 bits, so no
                // range test is needed here or for INT32 below.
                value = QVariant(valueText.toUInt(&ok));
                break;
            case MAV_PARAM_TYPE_INT32:
                value = QVariant(valueText.toInt(&ok));
                break;
            case MAV_PARAM_TYPE_REAL32: {
                const float v = valueText.toFloat(&ok);
                // toFloat accepts "nan" and "inf" as numbers, so they have to be turned away
                // separately.
                ok = ok && std::isfinite(v);
                value = QVariant(v);
                break;
            }
            default:
                qCritical() << "Unknown type" << mavType;
                value = QVariant(valueText.toInt(&ok));
                break;
            }
            if (!ok) {
                skip("has a value that does not fit its type");
                continue;
            }
            // Reached by accepted lines only, so a damaged line cannot change the default
            // component. With several components in the file, the last accepted line is the last
            // to set it.
            _vehicle->setOfflineEditingDefaultComponentId(componentId);

            Fact* fact = _factsByComponent.value(componentId).value(name, nullptr);
            if (fact) {
                // A later line of the same name replaces the earlier one.
                _factsByComponent[componentId].remove(name);
                // Taken out of the map first, so that the map does not hold a pointer to a deleted
                // fact.
                delete fact;
            }
            fact = _createParameterFact(componentId, name, mavTypeToFactType(static_cast<MAV_PARAM_TYPE>(mavType)));
            // The fact is not connected to _factRawValueUpdated, so later edits stay local and no
            // PARAM_SET is attempted.
            fact->_containerSetRawValue(value);
        }
    }

    // Set without signals: this runs inside the constructor, when nobody can be connected yet.
    // Owners read the state after construction.
    _parametersReady = true;
    _initialLoadDone = true;
    _cacheCrcFailed.clear();
}

//-----------------------------------------------------------------------------
// White-list

void ParameterManager::_loadWhiteListedParams()
{
    QString userFile;
    SettingsManager* settings = _vehicle->toolbox() ? _vehicle->toolbox()->settingsManager() : nullptr;
    const QString parameterFolder = settings ? settings->appSettings()->parameterSavePath() : QString();
    if (parameterFolder.isEmpty()) {
        // No save folder: there is no user file (and none is created at the root of the drive).
        qCDebug(ParameterManagerLog) << "No parameter save folder: user white listed params file skipped";
    } else {
        userFile = parameterFolder + QStringLiteral("/white_listed_params.txt");
        if (QFileInfo::exists(userFile)) {
            qCWarning(ParameterManagerLog) << "White listed paramsfile: " << userFile << " already found";
        } else {
            qCWarning(ParameterManagerLog) << "White listed params file: " << userFile << " not found hence creating an empty file";
            QDir folder(parameterFolder);
            if (!folder.exists()) {
                // The folder has to come first, since opening a QFile creates the file but not the
                // folders above it.
                folder.mkpath(parameterFolder);
                qCDebug(ParameterManagerLog) << "Path created " << parameterFolder;
            }
            // Opening for reading and writing creates the file; closing it at once leaves it empty
            // for the user to fill. A failure is not reported here, but the attempt to read the
            // file below logs it.
            QFile file(userFile);
            if (file.open(QFile::ReadWrite | QFile::Text)) {
                file.close();
            }
        }
    }

    // The built-in list is read first and the user's file adds to it. Nothing can be taken off the
    // built-in list by the user's file.
    _populateWhiteListedParamsFromFile(QStringLiteral(":/res/configs/white_listed_params.txt"));
    if (!userFile.isEmpty()) {
        _populateWhiteListedParamsFromFile(userFile);
    }
}

void ParameterManager::_populateWhiteListedParamsFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QFile::ReadOnly | QFile::Text)) {
        qCWarning(ParameterManagerLog) << "Unable to open white listed params file - " << fileName;
        return;
    }
    QTextStream stream(&file);
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        if (line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        // The line is entered as it stands, without trimming: one name per line, and a space at
        // its end would make it a different name.
        _whiteListedParams.insert(line);
        qCDebug(ParameterManagerLog) << "white listed param inserted " << line;
    }
}

//-----------------------------------------------------------------------------
// Parameter cache

QString ParameterManager::parameterCacheDir()
{
    // The cache lies beside the settings file, so it follows the settings of the application and
    // the user.
    const QString settingsFolder = QFileInfo(QSettings().fileName()).dir().absolutePath();
    return settingsFolder + QDir::separator() + QStringLiteral("ParamCache");
}

QString ParameterManager::parameterCacheFile(int vehicleId, int componentId)
{
    // One file per vehicle id and component: vehicle 1 with component 1 uses "1_1.v2". Two
    // vehicles that share an id also share the file, and the hash decides whether its values
    // apply.
    return QDir(parameterCacheDir()).filePath(QStringLiteral("%1_%2.v2").arg(vehicleId).arg(componentId));
}

QByteArray ParameterManager::serializeCacheMap(const CacheMap& cacheMap)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The format is pinned, as the default changes with the Qt version. deserializeCacheMap must
    // use the same one, or files already written can no longer be read properly.
    stream.setVersion(QDataStream::Qt_5_15);
    stream << cacheMap;
    return bytes;
}

ParameterManager::CacheMap ParameterManager::deserializeCacheMap(const QByteArray& bytes)
{
    CacheMap cacheMap;
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_15);
    stream >> cacheMap;
    if (stream.status() != QDataStream::Ok) {
        // A short or damaged file leaves the entries read up to the error in the map; they are
        // dropped so that half a set is not used.
        cacheMap.clear();
    }
    return cacheMap;
}

quint32 ParameterManager::crc32(const QByteArray& bytes, quint32 crc)
{
    return VyrCrc32::of(bytes, crc);
}

QByteArray ParameterManager::hashValueBytes(int valueType, const QVariant& rawValue)
{
    if (valueType < FactMetaData::valueTypeUint8 || valueType > FactMetaData::valueTypeDouble) {
        // Not a parameter type (a damaged file): the value adds nothing.
        return QByteArray();
    }
    const auto type = static_cast<FactMetaData::ValueType_t>(valueType);
    // Room for the widest type. Each case fills four or eight bytes, and the cut at the end leaves
    // the type's own size.
    QByteArray bytes(8, '\0');
    switch (type) {
    case FactMetaData::valueTypeUint32:
        qToLittleEndian<quint32>(rawValue.toUInt(), bytes.data());
        break;
    case FactMetaData::valueTypeFloat: {
        const float value = rawValue.toFloat();
        quint32 bits;
        // The bit pattern is hashed, not the number converted to an integer; 1.0 gives 00 00 80
        // 3F.
        std::memcpy(&bits, &value, sizeof(bits));
        qToLittleEndian<quint32>(bits, bytes.data());
        break;
    }
    case FactMetaData::valueTypeDouble: {
        const double value = rawValue.toDouble();
        quint64 bits;
        std::memcpy(&bits, &value, sizeof(bits));
        qToLittleEndian<quint64>(bits, bytes.data());
        break;
    }
    case FactMetaData::valueTypeUint64:
        qToLittleEndian<quint64>(rawValue.toULongLong(), bytes.data());
        break;
    case FactMetaData::valueTypeInt64:
        qToLittleEndian<qint64>(rawValue.toLongLong(), bytes.data());
        break;
    default:
        // The 8-, 16- and 32-bit types are held as 32-bit integers: their low-order bytes.
        qToLittleEndian<qint32>(rawValue.toInt(), bytes.data());
        break;
    }
    // Little-endian order puts the significant bytes first, so the cut keeps the right ones: INT16
    // -2 is written as FE FF FF FF and becomes FE FF.
    bytes.truncate(FactMetaData::typeToSize(type));
    return bytes;
}

quint32 ParameterManager::cacheMapHash(const CacheMap& cacheMap) const
{
    // Each step continues from the previous result, so the hash depends on the order of the
    // entries and equals the vehicle's only if both go through the parameters in the same order.
    quint32 crc = 0;
    for (auto it = cacheMap.constBegin(); it != cacheMap.constEnd(); ++it) {
        const int valueType = it.value().first;
        if (valueType >= FactMetaData::valueTypeUint8 && valueType <= FactMetaData::valueTypeDouble
            && _isVolatile(it.key(), static_cast<FactMetaData::ValueType_t>(valueType))) {
            qCDebug(ParameterManagerLog) << "Volatile parameter" << it.key();
            // The vehicle's hash leaves volatile parameters out. Counting one here would make the
            // comparison fail each time its value changed.
            continue;
        }
        // The name goes in before the value, without a terminator, and the type is not hashed. Any
        // change to these bytes makes the hash differ from the vehicle's, and every connection
        // then loads the full list.
        crc = crc32(it.key().toLocal8Bit(), crc);
        crc = crc32(hashValueBytes(valueType, it.value().second), crc);
    }
    return crc;
}

void ParameterManager::_writeParameterCache(int vehicleId, int componentId)
{
    CacheMap cacheMap;
    const QMap<QString, Fact*> facts = _factsByComponent.value(componentId);
    for (auto it = facts.constBegin(); it != facts.constEnd(); ++it) {
        // Takes the facts as they are now, volatile ones included; those are sorted out when the
        // file is used. If a value changes on the vehicle later, its hash no longer matches, which
        // costs a full load but does not bring back old values.
        cacheMap[it.key()] = qMakePair(static_cast<int>(it.value()->type()), it.value()->rawValue());
    }

    // Written through a temporary file: an interrupted write leaves the previous cache whole.
    QSaveFile file(parameterCacheFile(vehicleId, componentId));
    if (!file.open(QIODevice::WriteOnly)) {
        // Failing to write is not an error for the user: without a matching cache, the next
        // connection loads the list.
        return;
    }
    file.write(serializeCacheMap(cacheMap));
    // Only commit() puts the temporary file in the place of the old one. It fails if a write
    // before it failed, and the old file then stays.
    file.commit();
}

// Compares the vehicle's hash with that of the cached set and, on a match, feeds the cached values
// through _handleParamValue as if the list had been received. On each failure it simply returns:
// the caller left the list request running, so the normal download follows.
void ParameterManager::_tryCacheHashLoad(int vehicleId, int componentId, const QVariant& hashValue)
{
    qCInfo(ParameterManagerLog) << "Attemping load from cache";

    QFile file(parameterCacheFile(vehicleId, componentId));
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCInfo(ParameterManagerLog) << "Parameters cache match failed" << QFileInfo(file).absoluteFilePath();
        return;
    }
    const CacheMap cacheMap = deserializeCacheMap(file.readAll());
    file.close();

    const quint32 crc = cacheMapHash(cacheMap);
    quint32 vehicleHash;
    // The hash is 32 bits in the value field. If it was announced as a float, its bytes are taken
    // over unchanged; converting the number would destroy them.
    if (hashValue.userType() == QMetaType::Float) {
        const float value = hashValue.toFloat();
        std::memcpy(&vehicleHash, &value, sizeof(vehicleHash));
    } else {
        vehicleHash = hashValue.toUInt();
    }

    if (crc != vehicleHash) {
        qCInfo(ParameterManagerLog) << "Parameters cache match failed" << QFileInfo(file).absoluteFilePath();
        if (ParameterManagerDebugCacheFailureLog().isDebugEnabled()) {
            // Kept for the comparison with the values that arrive during the full load. It is
            // skipped unless this log category is on, so normally no copy of the map is held.
            _cacheCrcFailed[componentId] = true;
            _failedCacheMap[componentId] = cacheMap;
            QMap<QString, bool>& seen = _cachedParamSeen[componentId];
            for (auto it = cacheMap.constBegin(); it != cacheMap.constEnd(); ++it) {
                // Set to true as the names arrive; those still false at the end are in the cache
                // but not on the vehicle.
                seen[it.key()] = false;
            }
            _showAppMessage(tr("Parameter cache CRC match failed"));
        }
        return;
    }

    qCInfo(ParameterManagerLog) << "Parameters loaded from cache" << QFileInfo(file).absoluteFilePath();

    // A volatile parameter's value is not covered by the hash, so the cached one may be stale: it
    // is read from the vehicle, and the load completes once it has arrived (or been given up).
    CacheMap cachedValues;
    QStringList volatileNames;
    for (auto it = cacheMap.constBegin(); it != cacheMap.constEnd(); ++it) {
        const int valueType = it.value().first;
        if (valueType >= FactMetaData::valueTypeUint8 && valueType <= FactMetaData::valueTypeDouble
            && _isVolatile(it.key(), static_cast<FactMetaData::ValueType_t>(valueType))) {
            volatileNames.append(it.key());
        } else {
            cachedValues.insert(it.key(), it.value());
        }
    }

    // Has to come before the cached values. The last of those leaves no index waiting, and
    // _checkInitialLoadComplete would then end the load without the volatile values if their names
    // were not entered yet.
    if (!volatileNames.isEmpty()) {
        QMap<QString, int>& reads = _waitingReadParamNameMap[componentId];
        for (const QString& name : qAsConst(volatileNames)) {
            // Counted into the batch only if the name was not waiting, which keeps the progress
            // right when the hash arrives a second time.
            if (!reads.contains(name)) {
                ++_nameReadBatchSize;
            }
            reads[name] = 0;
            _volatileReadsPending[componentId].insert(name);
            _sendParamRequestRead(componentId, name, -1);
            qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Volatile parameter read from the vehicle" << name;
        }
    }

    // Counts and numbers the values as a list of its own, without the volatile ones. For three
    // values the first call arms indices 0 to 2, and each call takes off its own, so nothing is
    // left waiting and nothing is requested.
    const int count = cachedValues.count();
    int index = 0;
    for (auto it = cachedValues.constBegin(); it != cachedValues.constEnd(); ++it, ++index) {
        const auto valueType = static_cast<FactMetaData::ValueType_t>(it.value().first);
        // The first of these calls also stops the timer that guards the list request, so the list
        // is not requested again.
        _handleParamValue(componentId, it.key(), count, index, factTypeToMavType(valueType), it.value().second);
    }
    if (count == 0) {
        // Nothing but volatile parameters: the component is known from now on all the same.
        _waitingParamTimeoutTimer.start();
    }

    // At this point crc equals the vehicle's hash. Sending it back tells PX4 that the cached set
    // is in use, and it stops sending the list.
    _sendHashCheckEcho(componentId, crc);
    _startHashLoadAnimation();
}

void ParameterManager::_sendHashCheckEcho(int componentId, quint32 hash)
{
    // The hash's 32 bits go unchanged into param_value, announced as UINT32.
    _sendParamSetToVehicle(componentId, QLatin1String(kHashCheckName), FactMetaData::valueTypeUint32, QVariant(hash));
}

void ParameterManager::_startHashLoadAnimation()
{
    // The values above arrive in one go, so this progress is for show and does not follow any real
    // work.
    auto* animation = new QVariantAnimation(this);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(kHashAnimationMSecs);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _setLoadProgress(value.toDouble());
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        // The value stays at 1 for kHashAnimationResetMSecs and then goes back to 0. Passing this
        // as context cancels the call if the manager is deleted before that.
        QTimer::singleShot(kHashAnimationResetMSecs, this, [this] { _setLoadProgress(0.0); });
    });
    // The animation deletes itself when it ends; being a child of the manager, it also goes with
    // the manager if that is deleted first.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ParameterManager::_cacheFailureDiagnostics(int componentId, const QString& name, const QVariant& value)
{
    // Set by _tryCacheHashLoad only while its debug category is on, so in normal use each
    // parameter costs just this lookup.
    if (!_cacheCrcFailed.value(componentId, false)) {
        return;
    }
    const CacheMap& failedMap = _failedCacheMap[componentId];
    const auto cached = failedMap.constFind(name);
    if (cached == failedMap.constEnd()) {
        qDebug() << "Parameter missing from cache" << name;
        // Returns before the name is marked, so the map of seen names holds cached names only.
        return;
    }
    const int valueType = cached->first;
    const QByteArray cachedBytes = hashValueBytes(valueType, cached->second);
    // The vehicle's value is encoded in the cached type, the form that went into the hash. A
    // difference shown here is therefore one that changed the hash.
    const QByteArray actualBytes = hashValueBytes(valueType, value);
    if (cachedBytes != actualBytes) {
        qDebug() << "Cache/Vehicle values differ for name:cache:actual" << name << _loggableValue(name, cached->second)
                 << _loggableValue(name, value);
    }
    // Marked as seen even if the value differs, because the final report is about names that did
    // not arrive at all.
    _cachedParamSeen[componentId][name] = true;
}

void ParameterManager::_reportCacheFailureDiagnostics()
{
    if (_replayingLog) {
        return;
    }
    // Runs once the load is over, when a name still unmarked has had its chance to arrive. A name
    // whose index was given up is listed as well, although the vehicle may have it.
    for (auto it = _cachedParamSeen.constBegin(); it != _cachedParamSeen.constEnd(); ++it) {
        if (!_cacheCrcFailed.value(it.key(), false)) {
            continue;
        }
        for (auto seen = it->constBegin(); seen != it->constEnd(); ++seen) {
            if (!seen.value()) {
                qDebug() << "Parameter in cache but not on vehicle componentId:Name" << it.key() << seen.key();
            }
        }
    }
}
