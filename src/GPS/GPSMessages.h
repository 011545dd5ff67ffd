#pragma once

#include "GPSHelper.h"

#include <QMetaType>

/// A receiver's position report on its way from the provider thread to the GUI thread.
struct GPSPositionMessage {
    GPSPositionReport positionData;
};

/// A receiver's satellite record on its way from the provider thread to the GUI thread.
struct GPSSatelliteMessage {
    GPSSatelliteReport satelliteData;
};

Q_DECLARE_METATYPE(GPSPositionMessage)
Q_DECLARE_METATYPE(GPSSatelliteMessage)
