#pragma once

#include "VehicleLocalPositionFactGroup.h"

#include "MAVLinkLib.h"

/// The local position and velocity target from POSITION_TARGET_LOCAL_NED, whatever its type
/// mask and coordinate frame say.
class VehicleLocalPositionSetpointFactGroup : public VehicleLocalPositionFactGroup
{
    Q_OBJECT

public:
    explicit VehicleLocalPositionSetpointFactGroup(QObject* parent = nullptr)
        : VehicleLocalPositionFactGroup(QStringLiteral(":/json/Vehicle/LocalPositionSetpointFact.json"),
                                        MAVLINK_MSG_ID_POSITION_TARGET_LOCAL_NED, parent)
    {
    }
};
