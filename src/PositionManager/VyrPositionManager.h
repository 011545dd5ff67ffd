#pragma once

#include <QGeoPositionInfoSource>
#include <QIODevice>

#include "VyrToolbox.h"

class VyrNmeaPositionInfoSource;

/// The ground station's own position. The link manager's automatic connection hands it the
/// NMEA device (a serial port or the UDP NMEA socket) to read the position from.
class VyrPositionManager : public VyrTool
{
    Q_OBJECT

public:
    VyrPositionManager(VyrApplication* app, VyrToolbox* toolbox);
    ~VyrPositionManager() override;

    void setToolbox(VyrToolbox* toolbox) override;

    /// Drops the current NMEA source, if any; with a device, makes a new NMEA source reading
    /// from it the current source. The device stays the caller's.
    void setNmeaSourceDevice(QIODevice* device);

    QGeoPositionInfoSource*     currentSource() const { return _currentSource; }
    VyrNmeaPositionInfoSource*  nmeaSource() const    { return _nmeaSource; }

private:
    QGeoPositionInfoSource*     _currentSource = nullptr;
    VyrNmeaPositionInfoSource*  _nmeaSource = nullptr;
};
