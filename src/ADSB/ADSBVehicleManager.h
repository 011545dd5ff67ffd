#pragma once

#include "ADSBVehicle.h"
#include "VyrToolbox.h"

#include <QMap>

class ADSBTCPLink;
class ProtocolTimer;
class QmlObjectListModel;

/// Air traffic from an ADS-B receiver (SBS-1 over TCP) and from vehicles that relay it: one
/// ADSBVehicle per ICAO address, dropped after two minutes of silence.
class ADSBVehicleManager : public VyrTool
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* adsbVehicles READ adsbVehicles CONSTANT)

public:
    ADSBVehicleManager(VyrApplication* app, VyrToolbox* toolbox);
    ~ADSBVehicleManager() override;

    void setToolbox(VyrToolbox* toolbox) override;

    QmlObjectListModel* adsbVehicles() const { return _adsbVehicles; }
    /// The target with that address; null when there is none.
    ADSBVehicle* adsbVehicle(uint32_t icaoAddress) const { return _adsbICAOMap.value(icaoAddress, nullptr); }

    /// The known target with that address; false when there is none.
    bool adsbVehicleInfo(uint32_t icaoAddress, ADSBVehicle::VehicleInfo_t* vehicleInfo) const;
    int  adsbVehicleCount() const { return _adsbICAOMap.count(); }
    /// The SBS-1 reader; null unless the server connection is enabled.
    ADSBTCPLink* tcpLink() const { return _tcpLink; }

    /// Most targets kept at once; reports for further new addresses are dropped.
    static constexpr int kMaxAdsbVehicles = 2000;
    /// A target silent for longer than this is dropped.
    static constexpr int kExpiryMSecs = 120000;
    static constexpr int kCleanupIntervalMSecs = 1000;

public slots:
    /// Updates the target with the report's ICAO address from the fields the report carries;
    /// a report for an unknown address creates the target only when it carries a location.
    void adsbVehicleUpdate(const ADSBVehicle::VehicleInfo_t& vehicleInfo);
    void _tcpError(const QString& errorMsg);
    void _cleanupStaleVehicles();

private:
    QmlObjectListModel*         _adsbVehicles = nullptr;
    QMap<uint32_t, ADSBVehicle*> _adsbICAOMap;
    ProtocolTimer*              _adsbVehicleCleanupTimer = nullptr;
    ADSBTCPLink*                _tcpLink = nullptr;
    bool                        _limitLogged = false;
};
