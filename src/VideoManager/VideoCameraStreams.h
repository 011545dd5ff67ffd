#pragma once

#include <QObject>
#include <QString>

#include <functional>

class Vehicle;

/// What the video manager reads of one stream a vehicle's camera announces.
struct VideoCameraStream
{
    QString uri;                ///< as announced (a port number for some stream types)
    int     type = 0;           ///< MAVLink VIDEO_STREAM_TYPE
    int     hResolution = 0;
    int     vResolution = 0;
    double  hfov = 0;           ///< degrees
};

/// The current and the thermal stream of a vehicle's cameras, as the video manager needs
/// them. The vehicle's camera manager provides one; without one a vehicle has no camera
/// stream.
class VideoCameraStreams : public QObject
{
    Q_OBJECT

public:
    explicit VideoCameraStreams(QObject* parent = nullptr) : QObject(parent) {}
    ~VideoCameraStreams() override = default;

    /// False when the current camera has no stream; stream is left alone then.
    virtual bool currentStream(VideoCameraStream& stream) const = 0;
    virtual bool thermalStream(VideoCameraStream& stream) const = 0;
    /// Tell the current camera to stop or resume its stream.
    virtual void stopStream() = 0;
    virtual void resumeStream() = 0;

signals:
    /// The current camera, or one of its streams, changed.
    void streamChanged();
    /// A status of the current or the thermal stream changed its picture values (size,
    /// field of view).
    void streamStatusChanged();

public:
    /// Finds the camera streams of a vehicle (not owned; they live with the vehicle). The
    /// default lookup finds none.
    using Lookup = std::function<VideoCameraStreams*(Vehicle*)>;
    static void setLookup(Lookup lookup);
    static VideoCameraStreams* forVehicle(Vehicle* vehicle);
};
