#pragma once

#include <QString>

#include "VyrToolbox.h"

/// The RTK GPS base station tool. The link manager's automatic connection hands it an RTK
/// receiver's port (connectGPS) and takes it back when the receiver is unplugged
/// (disconnectGPS). The receiver drivers and the correction forwarder land with the
/// ground-side devices; until then the hand-over is recorded.
class GPSManager : public VyrTool
{
    Q_OBJECT

public:
    GPSManager(VyrApplication* app, VyrToolbox* toolbox);
    ~GPSManager() override;

    void setToolbox(VyrToolbox* toolbox) override;

    /// Starts serving the receiver on the port with the given system location; a running
    /// receiver is stopped first. @p gpsType is the board name of the USB board table.
    void connectGPS(const QString& device, const QString& gpsType);
    /// Stops the receiver; harmless when nothing is connected.
    void disconnectGPS();
    /// True while a receiver is connected.
    bool connected() const { return _connected; }

    QString connectedDevice() const { return _device; }
    QString connectedType() const { return _gpsType; }

signals:
    void onConnect();
    void onDisconnect();
    void surveyInStatus(float duration, float accuracyMM, double latitude, double longitude, float altitude, bool valid, bool active);
    void satelliteUpdate(int numSats);

private:
    bool    _connected = false;
    QString _device;
    QString _gpsType;
};
