#pragma once

#include "ProtocolTimeSource.h"

#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QString>

/// How the device managers of a vehicle (components, cameras) find their devices: the first
/// HEARTBEAT of a component id creates a discovery record and asks for the device's information;
/// without an answer a later heartbeat asks again once the retry time has run (counted from the
/// record's creation), at most kMaxInfoRequestRetries times, then a "Giving up" warning follows
/// once. An informed device's heartbeats keep it alive; one silent for more than
/// kSilenceTimeoutMSecs is picked by the manager's kCheckIntervalMSecs check. Records are keyed
/// by the component id as decimal text. All time is on the protocol time source.
class VyrDeviceDiscovery
{
public:
    /// The discovery record of one device.
    class Record : public QObject
    {
    public:
        explicit Record(QObject* parent) : QObject(parent) {}

        ProtocolElapsedTimer    lastHeartbeat;
        bool                    infoReceived = false;
        bool                    gaveUp       = false;
        int                     tryCount     = 0;
        uint8_t                 compID       = 0;
    };

    /// Repeated information requests before giving up.
    static constexpr int kMaxInfoRequestRetries = 4;
    /// Silence after which an informed device is removed.
    static constexpr int kSilenceTimeoutMSecs   = 5000;
    /// Period of the managers' silence check.
    static constexpr int kCheckIntervalMSecs    = 500;

    using Category = const QLoggingCategory& (*)();

    /// Records are children of owner. mapName and deviceKind name the records and the devices
    /// in the warnings ("_cameraInfoRequest", "camera").
    VyrDeviceDiscovery(QObject* owner, Category category, int retryMSecs, const char* mapName, const char* deviceKind);

    /// Takes a heartbeat of compId: true when the device's information is to be requested now
    /// (a new device, or a repeat that is due).
    bool heartbeat(uint8_t compId, int vehicleId);
    /// The record of compId, null when none.
    Record* record(int compId) const { return _records.value(QString::number(compId)); }
    /// The first informed record, in key order, silent for more than kSilenceTimeoutMSecs; null
    /// when none is.
    Record* firstSilent() const;
    /// Drops and deletes a record (a returning device is discovered afresh).
    void remove(Record* record);

    int retryMSecs() const { return _retryMSecs; }

private:
    QObject*                _owner;
    Category                _category;
    int                     _retryMSecs;
    const char*             _mapName;
    const char*             _deviceKind;
    QMap<QString, Record*>  _records;
};
