/*
 * Supplies the subtitle writer with the facts of the telemetry bar and tells it whether a vehicle
 * is active. Without a toolbox it gives an empty list and no vehicle.
 */
#include "TelemetryBarSubtitleSource.h"

#include "FactValueGrid.h"
#include "HorizontalFactValueGrid.h"
#include "InstrumentValueData.h"
#include "MultiVehicleManager.h"
#include "VyrToolbox.h"

TelemetryBarSubtitleSource::TelemetryBarSubtitleSource(VyrToolbox* toolbox)
    : _toolbox(toolbox)
    , _vehicles(toolbox ? toolbox->multiVehicleManager() : nullptr)
{
}

QList<Fact*> TelemetryBarSubtitleSource::telemetryFacts()
{
    QList<Fact*> facts;
    if (!_toolbox) {
        return facts;
    }
    // A grid of its own on the telemetry bar's stored layout: the same cells the fly view shows.
    auto* grid = new FactValueGrid(_toolbox, nullptr);
    grid->setUserSettingsGroup(HorizontalFactValueGrid::telemetryBarUserSettingsGroup);
    grid->setDefaultSettingsGroup(HorizontalFactValueGrid::telemetryBarDefaultSettingsGroup);
    grid->_loadSettings();
    const QList<InstrumentValueData*> cells = grid->cells();
    for (InstrumentValueData* cell : cells) {
        if (Fact* fact = cell->fact()) {
            facts.append(fact);
        }
    }
    grid->deleteLater();
    return facts;
}

bool TelemetryBarSubtitleSource::hasActiveVehicle()
{
    return _vehicles && _vehicles->activeVehicle();
}
