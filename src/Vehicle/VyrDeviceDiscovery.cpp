/*
 * Decides when a device has to be asked for its information and when it counts as gone. Both
 * answers come from one record per component id: heartbeat creates and updates it, the manager
 * sets infoReceived on it, and firstSilent and remove end its life.
 */
#include "VyrDeviceDiscovery.h"

VyrDeviceDiscovery::VyrDeviceDiscovery(QObject* owner, Category category, int retryMSecs, const char* mapName,
                                       const char* deviceKind)
    : _owner(owner)
    , _category(category)
    , _retryMSecs(retryMSecs)
    , _mapName(mapName)
    , _deviceKind(deviceKind)
{
}

bool VyrDeviceDiscovery::heartbeat(uint8_t compId, int vehicleId)
{
    const QString key = QString::number(compId);
    auto it = _records.constFind(key);
    if (it == _records.constEnd()) {
        qCDebug(_category) << "Hearbeat from " << compId;
        auto* record = new Record(_owner);
        record->compID = compId;
        record->lastHeartbeat.start();
        _records.insert(key, record);
        return true;
    }
    Record* record = it.value();
    if (!record) {
        qCWarning(_category).noquote() << QStringLiteral("%1[").arg(QLatin1String(_mapName)) << key << "] is null";
        return false;
    }
    if (record->infoReceived) {
        // Restarting the clock is what keeps an informed device out of firstSilent.
        record->lastHeartbeat.start();
        return false;
    }
    // Still waiting: the clock runs from the record's creation.
    if (record->lastHeartbeat.elapsed() <= _retryMSecs) {
        return false;
    }
    if (record->tryCount < kMaxInfoRequestRetries) {
        // The clock is not restarted by a repeat. With a retry time of 10000 ms and a heartbeat
        // every second, the repeats go out on four successive heartbeats after the tenth second.
        record->tryCount++;
        return true;
    }
    if (!record->gaveUp) {
        record->gaveUp = true;
        qCWarning(_category).noquote() << QStringLiteral("Giving up requesting %1 info from").arg(QLatin1String(_deviceKind))
                                       << vehicleId << record->compID;
    }
    return false;
}

VyrDeviceDiscovery::Record* VyrDeviceDiscovery::firstSilent() const
{
    for (auto it = _records.cbegin(); it != _records.cend(); ++it) {
        Record* record = it.value();
        // An unanswered record does not expire, so a device given up on keeps its record and is
        // not asked again.
        if (record && record->infoReceived && record->lastHeartbeat.hasExpired(kSilenceTimeoutMSecs)) {
            return record;
        }
    }
    return nullptr;
}

void VyrDeviceDiscovery::remove(Record* record)
{
    if (!record) {
        return;
    }
    _records.remove(QString::number(record->compID));
    delete record;
}
