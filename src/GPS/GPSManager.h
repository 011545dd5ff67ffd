#pragma once

#include <QString>

#include "GPSMessages.h"
#include "VyrToolbox.h"

#include <QList>
#include <QPointer>

#include <atomic>
#include <memory>

class GPSProvider;
class RTCMMavlink;

/// The RTK GPS base station tool. The link manager's automatic connection hands it an RTK
/// receiver's port (connectGPS) and takes it back when the receiver is unplugged
/// (disconnectGPS). Each connection runs a provider thread that owns the port and the receiver
/// driver, and an RTCM forwarder that sends the corrections to the vehicles.
class GPSManager : public VyrTool
{
    Q_OBJECT

public:
    /// How long disconnectGPS waits for the provider thread.
    static constexpr unsigned long kStopWaitMs = 2000;
    /// How long the destructor waits for threads that were still running after their stop wait.
    static constexpr unsigned long kRetiredWaitMs = 10000;

    GPSManager(VyrApplication* app, VyrToolbox* toolbox);
    ~GPSManager() override;

    void setToolbox(VyrToolbox* toolbox) override;

    /// Starts serving the receiver on the port with the given system location; a running
    /// receiver is stopped first. @p boardName is the board name of the USB board table; it
    /// selects the driver.
    void connectGPS(const QString& device, const QString& boardName);
    /// Stops the receiver; harmless when nothing is connected.
    void disconnectGPS();
    /// True while a provider thread runs.
    bool connected() const;
    /// The receiver driver for a board name: Trimble or Septentrio when the name says so
    /// (any case), u-blox otherwise.
    static int receiverTypeForBoard(const QString& boardName);

    QString connectedDevice() const { return _device; }
    QString connectedType() const { return _gpsType; }

    void GPSPositionUpdate(GPSPositionMessage msg);
    void GPSSatelliteUpdate(GPSSatelliteMessage msg);

signals:
    void onConnect();
    void onDisconnect();
    void surveyInStatus(float duration, float accuracyMM, double latitude, double longitude, float altitude, bool valid, bool active);
    void satelliteUpdate(int numSats);

private:
    GPSProvider*     _gpsProvider = nullptr;
    RTCMMavlink*     _rtcmMavlink = nullptr;
    /// The stop flag of the current connection; every connection gets its own, so that a thread
    /// that did not stop in time is never started again by the next connection's flag.
    std::shared_ptr<std::atomic_bool> _requestGpsStop;
    /// Threads that had not ended within the stop wait; they delete themselves when they end.
    QList<QPointer<GPSProvider>> _retiredProviders;
    /// Counts connections, so that the end of an earlier connection's thread is not taken for
    /// the end of the current one.
    quint64          _generation = 0;
    bool             _endReported = true;
    QString          _device;
    QString          _gpsType;
};
