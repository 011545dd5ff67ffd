#include "ParameterManager.h"

#include "CompInfoParam.h"
#include "ComponentInformationManager.h"

#include "AutoPilotPlugin.h"
#include "FirmwarePlugin.h"
#include "LinkConfiguration.h"
#include "MAVLinkProtocol.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VehicleUserFeedback.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"

#include <QCoreApplication>
#include <mutex>
#include <QtEndian>

#include <cstring>

VYR_LOGGING_CATEGORY(ParameterManagerVerbose1Log,           "ParameterManagerVerbose1Log")
VYR_LOGGING_CATEGORY(ParameterManagerVerbose2Log,           "ParameterManagerVerbose2Log")
VYR_LOGGING_CATEGORY(ParameterManagerDebugCacheFailureLog,  "ParameterManagerDebugCacheFailureLog")

namespace {

constexpr const char* kHashCheckName = "_HASH_CHECK";

/// param_id of a request: UTF-8, cut to 16 bytes, zero padded (no terminator at 16).
void fillParamId(char paramId[MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN], const QString& name)
{
    std::memset(paramId, 0, MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN);
    const QByteArray utf8 = name.toUtf8();
    std::memcpy(paramId, utf8.constData(), static_cast<size_t>(qMin(utf8.size(), MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN)));
}

float bytesToFloat(const uint8_t bytes[4])
{
    float value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

QByteArray encodingKey(const ParameterManager::ParamSetEncoding& encoding)
{
    QByteArray key(reinterpret_cast<const char*>(encoding.bytes), 4);
    key.append(static_cast<char>(encoding.paramType));
    return key;
}

} // namespace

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
        return;
    }

    _mavlinkProtocol = _vehicle->toolbox() ? _vehicle->toolbox()->mavlinkProtocol() : nullptr;

    _initialRequestTimer.setSingleShot(true);
    _initialRequestTimer.setInterval(kInitialRequestTimeoutMSecs);
    connect(&_initialRequestTimer, &ProtocolTimer::timeout, this, &ParameterManager::_initialRequestTimeout);

    _waitingParamTimeoutTimer.setSingleShot(true);
    _waitingParamTimeoutTimer.setInterval(kWaitingParamTimeoutMSecs);
    connect(&_waitingParamTimeoutTimer, &ProtocolTimer::timeout, this, &ParameterManager::_waitingParamTimeout);
}

ParameterManager::~ParameterManager() = default;

//-----------------------------------------------------------------------------
// Helpers

SharedLinkInterfacePtr ParameterManager::_primaryLink() const
{
    VehicleLinkManager* linkManager = _vehicle->vehicleLinkManager();
    return linkManager ? linkManager->primaryLink().lock() : SharedLinkInterfacePtr();
}

uint8_t ParameterManager::_gcsSystemId() const
{
    return static_cast<uint8_t>(_mavlinkProtocol ? _mavlinkProtocol->systemId() : 255);
}

QString ParameterManager::_logPrefix(int componentId) const
{
    if (componentId == -1) {
        return QStringLiteral("V:%1").arg(_vehicle->id());
    }
    return QStringLiteral("V:%1 C:%2").arg(_vehicle->id()).arg(componentId);
}

void ParameterManager::_showAppMessage(const QString& text) const
{
    VehicleUserFeedback::instance()->showAppMessage(text);
}

QString ParameterManager::_dumpWaitingMap(const QMap<int, int>& map)
{
    QString text = QStringLiteral("QMap(");
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        text += QStringLiteral("(%1, %2)").arg(it.key()).arg(it.value());
    }
    return text + QLatin1Char(')');
}

QString ParameterManager::_dumpWaitingMap(const QMap<QString, int>& map)
{
    QString text = QStringLiteral("QMap(");
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        text += QStringLiteral("(%1, %2)").arg(it.key()).arg(it.value());
    }
    return text + QLatin1Char(')');
}

bool ParameterManager::pendingWrites() const
{
    for (const QMap<QString, int>& writes : _waitingWriteParamNameMap) {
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
    std::memset(encoding.bytes, 0, sizeof(encoding.bytes));
    encoding.paramType = factTypeToMavType(valueType);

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
    default:
        qCritical() << "Unsupported fact falue type" << static_cast<int>(valueType);
        put(static_cast<quint32>(rawValue.toInt()), 4);
        break;
    }
    return encoding;
}

QVariant ParameterManager::decodeParamValue(const uint8_t bytes[4], uint8_t paramType)
{
    switch (paramType) {
    case MAV_PARAM_TYPE_UINT8:
        return QVariant(static_cast<int>(bytes[0]));
    case MAV_PARAM_TYPE_INT8:
        return QVariant(static_cast<int>(static_cast<int8_t>(bytes[0])));
    case MAV_PARAM_TYPE_UINT16:
        return QVariant(static_cast<int>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8))));
    case MAV_PARAM_TYPE_INT16:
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
        return QVariant();
    }
}

QString ParameterManager::_remapParamNameToVersion(const QString& paramName) const
{
    if (!paramName.startsWith(QStringLiteral("r."))) {
        return paramName;
    }
    // The vehicle publishes its firmware version as properties once it knows it; until then the
    // version is unknown.
    const QVariant majorProperty = _vehicle->property("firmwareMajorVersion");
    const QVariant minorProperty = _vehicle->property("firmwareMinorVersion");
    const int majorVersion = majorProperty.isValid() ? majorProperty.toInt() : -1;
    const int minorVersion = minorProperty.isValid() ? minorProperty.toInt() : -1;

    qCDebug(ParameterManagerLog) << "_remapParamNameToVersion" << paramName << majorVersion << minorVersion;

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

    char nameBytes[MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN + 1];
    std::memcpy(nameBytes, paramValue.param_id, MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN);
    nameBytes[MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN] = '\0';
    const QString name = QString::fromUtf8(nameBytes, static_cast<int>(qstrnlen(nameBytes, MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN)));

    uint8_t valueBytes[4];
    std::memcpy(valueBytes, &paramValue.param_value, sizeof(valueBytes));
    const QVariant value = decodeParamValue(valueBytes, paramValue.param_type);

    _handleParamValue(message.compid, name, paramValue.param_count, paramValue.param_index,
                      static_cast<MAV_PARAM_TYPE>(paramValue.param_type), value);
}

void ParameterManager::_handleParamValue(int componentId, const QString& parameterName, int parameterCount,
                                         int parameterIndex, MAV_PARAM_TYPE mavType, const QVariant& value)
{
    qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "_parameterUpdate" << "name:" << parameterName
                                         << "count:" << parameterCount << "index:" << parameterIndex
                                         << "mavType:" << static_cast<int>(mavType) << "value:" << value;

    if (parameterIndex == 65535 && parameterName != QLatin1String(kHashCheckName) && _initialRequestTimer.isActive()) {
        qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId)
                                             << "Disregarding unrequested param prior to initial list response" << parameterName;
        return;
    }

    _initialRequestTimer.stop();

    if (_vehicle->px4Firmware() && parameterName == QLatin1String(kHashCheckName)) {
        // The parameter cache is not kept: a hash announcement is noted and dropped, and the
        // load goes on over the link.
        qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Ignoring _HASH_CHECK (no parameter cache)";
        return;
    }

    _initialRequestTimer.stop();
    _waitingParamTimeoutTimer.stop();

    if (!_componentParamCounts.contains(componentId)) {
        _componentParamCounts[componentId] = parameterCount;
        _expectedParamTotal += parameterCount;
    }

    if (!_waitingReadParamIndexMap.contains(componentId)) {
        QMap<int, int>& indices = _waitingReadParamIndexMap[componentId];
        for (int index = 0; index < parameterCount; ++index) {
            indices[index] = 0;
        }
        _waitingReadParamNameMap[componentId];
        _waitingWriteParamNameMap[componentId];
        qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Seeing component for first time - paramcount:" << parameterCount;
    }

    QMap<int, int>&     waitingIndices = _waitingReadParamIndexMap[componentId];
    QMap<QString, int>& waitingReads   = _waitingReadParamNameMap[componentId];
    QMap<QString, int>& waitingWrites  = _waitingWriteParamNameMap[componentId];

    if (!waitingIndices.contains(parameterIndex) && !waitingReads.contains(parameterName)
        && !waitingWrites.contains(parameterName)) {
        qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "Unrequested param update" << parameterName;
    }

    if (waitingIndices.contains(parameterIndex)) {
        waitingIndices.remove(parameterIndex);
        _indexBatchQueue.removeOne(parameterIndex);
        _fillIndexBatchQueue(false);
    }

    waitingReads.remove(parameterName);

    // An echo ends a write, unless it only repeats a value sent earlier in the same write while
    // a newer value is still on its way.
    bool applyValue = true;
    if (waitingWrites.contains(parameterName)) {
        if (_handleWriteEcho(componentId, parameterName, value)) {
            waitingWrites.remove(parameterName);
        } else {
            applyValue = false;
        }
    }

    if (ParameterManagerVerbose2Log().isDebugEnabled()) {
        if (!waitingIndices.isEmpty()) {
            qCDebug(ParameterManagerVerbose2Log) << _logPrefix(componentId) << "_waitingReadParamIndexMap:" << _dumpWaitingMap(waitingIndices);
        }
        if (!waitingReads.isEmpty()) {
            qCDebug(ParameterManagerVerbose2Log) << _logPrefix(componentId) << "_waitingReadParamNameMap" << _dumpWaitingMap(waitingReads);
        }
        if (!waitingWrites.isEmpty()) {
            qCDebug(ParameterManagerVerbose2Log) << _logPrefix(componentId) << "_waitingWriteParamNameMap" << _dumpWaitingMap(waitingWrites);
        }
    }

    int waitingReadParamIndexCount = 0;
    int waitingReadParamNameCount  = 0;
    int waitingWriteParamNameCount = 0;
    for (const QMap<int, int>& indices : _waitingReadParamIndexMap) {
        waitingReadParamIndexCount += indices.count();
    }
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
        _waitingParamTimeoutTimer.start();
    }

    _updateLoadProgress();

    Fact* fact = _factsByComponent.value(componentId).value(parameterName, nullptr);
    if (!fact) {
        qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "Adding new fact" << parameterName;
        fact = new Fact(componentId, parameterName, mavTypeToFactType(mavType), this);
        // Parameter metadata (descriptions, units, ranges) comes from the component's holder.
        if (ComponentInformationManager* compInfo = _vehicle->compInfoManager()) {
            fact->setMetaData(compInfo->compInfoParam(static_cast<uint8_t>(componentId))->metaDataForParameter(parameterName, fact->type()));
        }
        _factsByComponent[componentId][parameterName] = fact;
        connect(fact, &Fact::_containerRawValueChanged, this, &ParameterManager::_factRawValueUpdated);
        emit factAdded(componentId, fact);
    }

    _vehicleValues[componentId][parameterName] = value;
    if (applyValue) {
        fact->_containerSetRawValue(value);
    }

    _lastIndexWaitCount    = waitingReadParamIndexCount;
    _lastNameReadWaitCount = waitingReadParamNameCount;
    _lastWriteWaitCount    = waitingWriteParamNameCount;

    _checkInitialLoadComplete();

    qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "_parameterUpdate complete";
}

bool ParameterManager::_handleWriteEcho(int componentId, const QString& name, const QVariant& value)
{
    auto componentIt = _pendingWrites.find(componentId);
    if (componentIt == _pendingWrites.end() || !componentIt->contains(name)) {
        return true;
    }
    const PendingWrite pending = componentIt->value(name);
    Fact* fact = _factsByComponent.value(componentId).value(name, nullptr);
    if (!fact || pending.sentEncodings.isEmpty()) {
        componentIt->remove(name);
        return true;
    }

    const QByteArray echoed = encodingKey(encodeParamSetValue(fact->type(), value));
    const QByteArray latest = pending.sentEncodings.last();
    if (echoed != latest && pending.sentEncodings.indexOf(echoed) >= 0) {
        // The echo of an earlier value of this write: the latest value is still on its way.
        qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Echo of an earlier write value, still waiting" << name << value;
        return false;
    }

    componentIt->remove(name);
    // A value of a type that cannot be decoded cannot be compared either.
    if (value.isValid() && echoed != latest) {
        // The vehicle refused or changed the value: the fact takes the vehicle's value, and the user
        // is told that what was typed did not reach the vehicle.
        const QString sentText = pending.lastSentValue.toString();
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
    if (_initialLoadDone) {
        return;
    }
    for (const QMap<int, int>& indices : _waitingReadParamIndexMap) {
        if (!indices.isEmpty()) {
            return;
        }
    }
    if (!_factsByComponent.contains(_vehicle->defaultComponentId())) {
        return;
    }

    _initialLoadDone = true;
    _cacheCrcFailed.clear();

    qCDebug(ParameterManagerLog) << _logPrefix(-1) << "Initial load complete";

    QString indexList;
    for (auto it = _failedIndexReads.constBegin(); it != _failedIndexReads.constEnd(); ++it) {
        for (int index : it.value()) {
            if (!indexList.isEmpty()) {
                indexList += QStringLiteral(", ");
            }
            indexList += QStringLiteral("%1:%2").arg(it.key()).arg(index);
            qCDebug(ParameterManagerLog) << _logPrefix(-1) << "Gave up on initial load after max retries (paramIndex:" << index << ")";
        }
    }

    _missingParameters = false;
    if (!indexList.isEmpty()) {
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

    _parametersReady = true;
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
    if ((config && config->isHighLatency()) || _replayingLog) {
        _parametersReady = true;
        _missingParameters = true;
        _initialLoadDone = true;
        _defaultComponentGrace = false;
        emit parametersReadyChanged(true);
        emit missingParametersChanged(true);
    }

    if (!_initialLoadDone) {
        _initialRequestTimer.start();
    }

    for (auto it = _componentParamCounts.constBegin(); it != _componentParamCounts.constEnd(); ++it) {
        if (componentId != MAV_COMP_ID_ALL && componentId != it.key()) {
            continue;
        }
        QMap<int, int>& indices = _waitingReadParamIndexMap[it.key()];
        for (int index = 0; index < it.value(); ++index) {
            indices[index] = 0;
        }
    }

    mavlink_message_t message;
    {
        std::lock_guard<std::mutex> lock(Vehicle::mavlinkPackMutex());
        mavlink_msg_param_request_list_pack_chan(_gcsSystemId(), MAV_COMP_ID_MISSIONPLANNER, link->mavlinkChannel(), &message,
                                                 static_cast<uint8_t>(_vehicle->id()), componentId);
    }
    _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);

    const QString what = componentId == MAV_COMP_ID_ALL ? QStringLiteral("MAV_COMP_ID_ALL") : QString::number(componentId);
    qCDebug(ParameterManagerLog) << _logPrefix(-1) << "Request to refresh all parameters for component ID:" << what;
}

void ParameterManager::_sendParamRequestRead(int componentId, const QString& paramName, int paramIndex)
{
    SharedLinkInterfacePtr link = _primaryLink();
    if (!link) {
        return;
    }
    char paramId[MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN];
    fillParamId(paramId, paramName);

    mavlink_message_t message;
    {
        std::lock_guard<std::mutex> lock(Vehicle::mavlinkPackMutex());
        mavlink_msg_param_request_read_pack_chan(_gcsSystemId(), MAV_COMP_ID_MISSIONPLANNER, link->mavlinkChannel(), &message,
                                                 static_cast<uint8_t>(_vehicle->id()), static_cast<uint8_t>(componentId),
                                                 paramId, static_cast<int16_t>(paramIndex));
    }
    _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
}

void ParameterManager::_sendParamSetToVehicle(int componentId, const QString& paramName, FactMetaData::ValueType_t valueType,
                                              const QVariant& rawValue)
{
    SharedLinkInterfacePtr link = _primaryLink();
    if (!link) {
        return;
    }
    const ParamSetEncoding encoding = encodeParamSetValue(valueType, rawValue);
    float paramValue;
    std::memcpy(&paramValue, encoding.bytes, sizeof(paramValue));

    char paramId[MAVLINK_MSG_PARAM_VALUE_FIELD_PARAM_ID_LEN];
    fillParamId(paramId, paramName);

    mavlink_message_t message;
    {
        std::lock_guard<std::mutex> lock(Vehicle::mavlinkPackMutex());
        mavlink_msg_param_set_pack_chan(_gcsSystemId(), MAV_COMP_ID_MISSIONPLANNER, link->mavlinkChannel(), &message,
                                        static_cast<uint8_t>(_vehicle->id()), static_cast<uint8_t>(componentId),
                                        paramId, paramValue, static_cast<uint8_t>(encoding.paramType));
    }
    _vehicle->sendMessageOnLinkThreadSafe(link.get(), message);
}

//-----------------------------------------------------------------------------
// Lookups

int ParameterManager::_actualComponentId(int componentId) const
{
    if (componentId != -1) {
        return componentId;
    }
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
    return component->contains(_remapParamNameToVersion(paramName));
}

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
    return &_placeholderFact;
}

QStringList ParameterManager::parameterNames(int componentId) const
{
    const auto component = _factsByComponent.constFind(_actualComponentId(componentId));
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
    ++_listRequestRetries;
    if (_listRequestRetries <= kMaxListRequestRetries) {
        qCDebug(ParameterManagerLog) << _logPrefix(-1) << "Retrying initial parameter request list";
        refreshAllParameters(MAV_COMP_ID_ALL);
        _initialRequestTimer.start();
        return;
    }
    if (_vehicle->px4Firmware() || _vehicle->apmFirmware()) {
        const QString message = tr("Vehicle %1 did not respond to request for parameters. "
                                   "This will cause %2 to be unable to display its full user interface.")
                                    .arg(_vehicle->id()).arg(QCoreApplication::applicationName());
        qCDebug(ParameterManagerLog) << _logPrefix(-1) << message;
        _showAppMessage(message);
    }
}

void ParameterManager::_waitingParamTimeout()
{
    if (_replayingLog) {
        return;
    }
    qCDebug(ParameterManagerLog) << _logPrefix(-1) << "_waitingParamTimeout";

    _indexRetryActive = true;
    bool requested = _fillIndexBatchQueue(true);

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
        _checkInitialLoadComplete();
    } else {
        _defaultComponentGrace = false;
        _checkInitialLoadComplete();
    }

    if (!requested) {
        requested = _writeAndNameReadRetries();
    }

    if (requested) {
        qCDebug(ParameterManagerLog) << _logPrefix(-1) << "Restarting _waitingParamTimeoutTimer - re-request";
        _waitingParamTimeoutTimer.start();
    }
}

bool ParameterManager::_fillIndexBatchQueue(bool waitingParamTimeout)
{
    if (!_indexRetryActive) {
        return false;
    }

    if (!_primaryLink()) {
        // Nothing can be sent: the retries are kept for when a link is back.
        qCDebug(ParameterManagerLog) << _logPrefix(-1) << "No primary link: index re-requests deferred";
        for (const QMap<int, int>& indices : _waitingReadParamIndexMap) {
            if (!indices.isEmpty()) {
                return true;
            }
        }
        return !_indexBatchQueue.isEmpty();
    }

    if (waitingParamTimeout) {
        qCDebug(ParameterManagerLog) << _logPrefix(-1) << "Refilling index based batch queue due to timeout";
        _indexBatchQueue.clear();
    } else {
        qCDebug(ParameterManagerLog) << _logPrefix(-1) << "Refilling index based batch queue due to received parameter";
    }

    for (auto componentIt = _waitingReadParamIndexMap.begin(); componentIt != _waitingReadParamIndexMap.end(); ++componentIt) {
        const int componentId = componentIt.key();
        QMap<int, int>& indices = componentIt.value();
        if (!indices.isEmpty()) {
            qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "_waitingReadParamIndexMap count" << indices.count();
            qCDebug(ParameterManagerVerbose1Log) << _logPrefix(componentId) << "_waitingReadParamIndexMap" << _dumpWaitingMap(indices);
        }

        const QList<int> keys = indices.keys();
        for (int paramIndex : keys) {
            if (_indexBatchQueue.contains(paramIndex)) {
                continue;
            }
            if (_indexBatchQueue.count() > kMaxBatchSize) {
                break;
            }
            const int retryCount = ++indices[paramIndex];
            if (retryCount <= kMaxRetries) {
                _indexBatchQueue.append(paramIndex);
                _sendParamRequestRead(componentId, QString(), paramIndex);
                qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Read re-request for (paramIndex:" << paramIndex
                                             << "retryCount:" << retryCount << ")";
            } else {
                _failedIndexReads[componentId].append(paramIndex);
                qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Giving up on (paramIndex:" << paramIndex
                                             << "retryCount:" << retryCount << ")";
                indices.remove(paramIndex);
            }
        }
    }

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

    int resent = 0;

    for (auto componentIt = _waitingWriteParamNameMap.begin(); componentIt != _waitingWriteParamNameMap.end(); ++componentIt) {
        const int componentId = componentIt.key();
        QMap<QString, int>& writes = componentIt.value();
        if (writes.isEmpty()) {
            continue;
        }
        requested = true;
        const QStringList names = writes.keys();
        for (const QString& name : names) {
            const int retryCount = ++writes[name];
            if (retryCount <= kMaxRetries) {
                Fact* fact = getParameter(componentId, name);
                _sendParamSetToVehicle(componentId, name, fact->type(), fact->rawValue());
                PendingWrite& pending = _pendingWrites[componentId][name];
                pending.sentEncodings.append(encodingKey(encodeParamSetValue(fact->type(), fact->rawValue())));
                pending.lastSentValue = fact->rawValue();
                qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Write resend for (paramName:" << name
                                             << "retryCount:" << retryCount << ")";
                if (++resent > kMaxBatchSize) {
                    return requested;
                }
            } else {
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
        for (const QString& name : names) {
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
                const QString message = tr("Parameter read failed: veh:%1 comp:%2 param:%3")
                                            .arg(_vehicle->id()).arg(componentId).arg(name);
                qCDebug(ParameterManagerLog) << message;
                _showAppMessage(message);
            }
        }
    }

    return requested;
}

void ParameterManager::_setLoadProgress(double loadProgress)
{
    if (_loadProgress != loadProgress) {
        _loadProgress = loadProgress;
        emit loadProgressChanged(static_cast<float>(loadProgress));
    }
}

void ParameterManager::_updateLoadProgress()
{
    int indexReads = 0;
    int nameReads  = 0;
    int writes     = 0;
    for (const QMap<int, int>& indices : _waitingReadParamIndexMap) {
        indexReads += indices.count();
    }
    for (const QMap<QString, int>& reads : _waitingReadParamNameMap) {
        nameReads += reads.count();
    }
    for (const QMap<QString, int>& pending : _waitingWriteParamNameMap) {
        writes += pending.count();
    }

    if (indexReads > 0) {
        _indexProgressShown = true;
        _setLoadProgress(static_cast<double>(_expectedParamTotal - indexReads) / static_cast<double>(_expectedParamTotal));
    } else if (_indexProgressShown) {
        _indexProgressShown = false;
        _setLoadProgress(0.0);
    } else if (writes > 0) {
        _writeProgressShown = true;
        _setLoadProgress(static_cast<double>(qMax(_writeBatchSize - writes, 1)) / static_cast<double>(_writeBatchSize + 1));
        emit pendingWritesChanged(true);
    } else if (_writeProgressShown) {
        _writeProgressShown = false;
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
    if (_waitingWriteParamNameMap.contains(componentId)) {
        QMap<QString, int>& writes = _waitingWriteParamNameMap[componentId];
        if (writes.contains(name)) {
            writes.remove(name);
        } else {
            ++_writeBatchSize;
            _pendingWrites[componentId][name] = PendingWrite();
        }
        writes[name] = 0;
        PendingWrite& pending = _pendingWrites[componentId][name];
        pending.sentEncodings.append(encodingKey(encodeParamSetValue(valueType, rawValue)));
        pending.lastSentValue = rawValue;
        _updateLoadProgress();
        _waitingParamTimeoutTimer.start();
    } else {
        qWarning() << "Internal error ParameterManager::_factValueUpdateWorker: component id not found" << componentId;
    }

    _sendParamSetToVehicle(componentId, name, valueType, rawValue);
    qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "Update parameter (_waitingParamTimeoutTimer started) - compId:name:rawValue"
                                 << componentId << name << rawValue;
}

void ParameterManager::refreshParameter(int componentId, const QString& paramName)
{
    componentId = _actualComponentId(componentId);
    qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "refreshParameter - name:" << paramName << ")";

    if (_waitingReadParamNameMap.contains(componentId)) {
        const QString mappedName = _remapParamNameToVersion(paramName);
        QMap<QString, int>& reads = _waitingReadParamNameMap[componentId];
        if (reads.contains(mappedName)) {
            reads.remove(mappedName);
        } else {
            ++_nameReadBatchSize;
        }
        reads[mappedName] = 0;
        _updateLoadProgress();
        qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "restarting _waitingParamTimeout";
        _waitingParamTimeoutTimer.start();
    } else {
        qWarning() << "Internal error";
    }

    _sendParamRequestRead(componentId, paramName, -1);
}

void ParameterManager::refreshParametersPrefix(int componentId, const QString& namePrefix)
{
    componentId = _actualComponentId(componentId);
    qCDebug(ParameterManagerLog) << _logPrefix(componentId) << "refreshParametersPrefix - name:" << namePrefix << ")";

    const auto component = _factsByComponent.constFind(componentId);
    if (component == _factsByComponent.constEnd()) {
        return;
    }
    const QStringList names = component->keys();
    for (const QString& name : names) {
        if (name.startsWith(namePrefix)) {
            refreshParameter(componentId, name);
        }
    }
}
