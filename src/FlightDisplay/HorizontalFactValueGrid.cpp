/*
 * Defines the telemetry bar's two settings group names and passes construction on to
 * FactValueGrid; the constructors do not assign the groups, so the grid's user must.
 */
#include "HorizontalFactValueGrid.h"

const QString HorizontalFactValueGrid::telemetryBarDefaultSettingsGroup = QStringLiteral("TelemetryBarDefaultSettings");
const QString HorizontalFactValueGrid::telemetryBarUserSettingsGroup    = QStringLiteral("TelemetryBarUserSettings");

HorizontalFactValueGrid::HorizontalFactValueGrid(QQuickItem* parent)
    : FactValueGrid(parent)
{
}

HorizontalFactValueGrid::HorizontalFactValueGrid(VyrToolbox* toolbox, QQuickItem* parent)
    : FactValueGrid(toolbox, parent)
{
}
