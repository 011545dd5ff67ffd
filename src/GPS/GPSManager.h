#pragma once

#include "VyrToolbox.h"

/// The RTK GPS base station tool. The receiver drivers and the correction forwarder land
/// with the ground-side devices; until then no receiver is ever connected.
class GPSManager : public VyrTool
{
    Q_OBJECT

public:
    GPSManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

    /// True while a receiver thread exists and runs.
    bool connected() const { return false; }

signals:
    void onConnect();
    void onDisconnect();
    void surveyInStatus(float duration, float accuracyMM, double latitude, double longitude, float altitude, bool valid, bool active);
    void satelliteUpdate(int numSats);
};
