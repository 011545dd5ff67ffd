#pragma once

#include "VyrToolbox.h"

/// Drives the primary and thermal video receivers.
class VideoManager : public VyrTool
{
    Q_OBJECT

public:
    VideoManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

    /// Runs once, on the scene-graph render thread, when the root window prepares its first
    /// frame (scheduled by the second boot phase).
    void _initVideo();
};
