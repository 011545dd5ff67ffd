#pragma once

#include "FactValueGrid.h"

/// The fly view's telemetry bar: a value grid stored under the telemetry bar's two groups.
class HorizontalFactValueGrid : public FactValueGrid
{
    Q_OBJECT

public:
    explicit HorizontalFactValueGrid(QQuickItem* parent = nullptr);
    HorizontalFactValueGrid(VyrToolbox* toolbox, QQuickItem* parent);

    Q_PROPERTY(QString telemetryBarDefaultSettingsGroup MEMBER _telemetryBarDefaultSettingsGroup CONSTANT)
    Q_PROPERTY(QString telemetryBarUserSettingsGroup    MEMBER _telemetryBarUserSettingsGroup    CONSTANT)

    static const QString telemetryBarDefaultSettingsGroup;
    static const QString telemetryBarUserSettingsGroup;

private:
    QString _telemetryBarDefaultSettingsGroup = telemetryBarDefaultSettingsGroup;
    QString _telemetryBarUserSettingsGroup    = telemetryBarUserSettingsGroup;
};
