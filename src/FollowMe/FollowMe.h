#pragma once

#include "VyrToolbox.h"

#include <QTimer>

#include <cstdint>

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

/// Sends the ground station's position to vehicles that follow it.
class FollowMe : public VyrTool
{
    Q_OBJECT

public:
    FollowMe(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

private:
    QTimer _gcsMotionReportTimer;
};
