#pragma once

#include "VyrToolbox.h"

#include <QLoggingCategory>

#include <cstdint>

class ProtocolTimer;
class QGeoPositionInfo;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(FollowMeLog)

/// The ground station's position and motion as follow-me hands it to the vehicle's firmware
/// plugin (FirmwarePlugin::sendGCSMotionReport).
struct FollowMeMotionReport {
    int32_t lat_int     = 0;    ///< latitude in degrees * 1e7
    int32_t lon_int     = 0;    ///< longitude in degrees * 1e7
    double  altMetersAMSL = 0;  ///< altitude above mean sea level, metres
    double  headingDegrees = 0;
    double  vxMetersPerSec = 0; ///< north velocity
    double  vyMetersPerSec = 0; ///< east velocity
    double  vzMetersPerSec = 0; ///< vertical velocity
    double  pos_std_dev[3] = { 0, 0, 0 };   ///< position standard deviations, metres
};

/// Sends the ground station's position to vehicles that follow it, as the setting
/// "followTarget" says: never (0), always (1) or while a vehicle flies its follow mode (2).
class FollowMe : public VyrTool
{
    Q_OBJECT

public:
    FollowMe(VyrApplication* app, VyrToolbox* toolbox);

    enum { ModeNever = 0, ModeAlways = 1, ModeFollowFlightMode = 2 };

    /// Estimation capability bits of a report.
    enum { CapabilityPosition = 1 << 0, CapabilityVelocity = 1 << 1, CapabilityHeading = 1 << 4 };

    /// The longest and the shortest send interval, milliseconds.
    static constexpr int kMaxIntervalMSecs = 250;
    static constexpr int kMinIntervalMSecs = 50;

    void setToolbox(VyrToolbox* toolbox) override;

    /// The report and its capability bits for a ground position.
    static FollowMeMotionReport motionReport(const QGeoPositionInfo& info, uint8_t* estimationCapabilities);

    bool sending() const;
    int  sendInterval() const;

public slots:
    void _sendGCSMotionReport();
    void _settingsChanged();
    void _vehicleAdded(Vehicle* vehicle);
    void _vehicleRemoved(Vehicle* vehicle);
    void _enableIfVehicleInFollow();

private:
    void _startTimer();
    void _stopTimer();
    int  _intervalFor(int positionUpdateInterval) const;
    void _positionIntervalChanged(int updateInterval);
    QList<Vehicle*> _vehicles() const;
    static bool _inFollowMode(const Vehicle* vehicle);

    ProtocolTimer* _gcsMotionReportTimer = nullptr;
    uint           _currentMode = ModeNever;
};
