#pragma once

#include "SubtitleWriter.h"

#include <QPointer>

class MultiVehicleManager;
class VyrToolbox;

/// The subtitles' telemetry: the cells of the fly view's telemetry bar as the user laid them
/// out (the stored layout of the telemetry bar's value grid), read column by column when a
/// recording starts, and the tool box's active vehicle.
class TelemetryBarSubtitleSource : public SubtitleTelemetrySource
{
public:
    explicit TelemetryBarSubtitleSource(VyrToolbox* toolbox);

    QList<Fact*> telemetryFacts() override;
    bool hasActiveVehicle() override;

private:
    VyrToolbox*                     _toolbox;
    QPointer<MultiVehicleManager>   _vehicles;
};
