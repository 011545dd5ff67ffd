#pragma once

#include <QString>

/// Where a camera's photo asks for a still of the current video picture. The video manager
/// installs itself here when it can grab frames; with none installed no frame is grabbed.
class VyrCameraFrameGrabber
{
public:
    virtual ~VyrCameraFrameGrabber() = default;

    /// Saves the current video frame to fileName; an empty name takes the grabber's own default
    /// photo name.
    virtual void grabImage(const QString& fileName) = 0;

    /// The installed grabber, null when none.
    static VyrCameraFrameGrabber* instance() { return _instance; }
    /// Installs grabber (not owned); nullptr removes it.
    static void setInstance(VyrCameraFrameGrabber* grabber) { _instance = grabber; }

private:
    static inline VyrCameraFrameGrabber* _instance = nullptr;
};
