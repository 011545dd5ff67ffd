#pragma once

#include "APMFirmwarePlugin.h"

/// ArduPlane: fixed wing and QuadPlane VTOL.
class ArduPlaneFirmwarePlugin : public APMFirmwarePlugin
{
    Q_OBJECT

public:
    explicit ArduPlaneFirmwarePlugin(QObject* parent = nullptr);

    QString pauseFlightMode         () const override { return QStringLiteral("Loiter"); }
    /// ArduPlane aborts an automatic landing and climbs out on MAV_CMD_DO_GO_AROUND.
    bool    abortLandingSupported   (const Vehicle* /*vehicle*/) const override { return true; }
    /// A quadplane lands in QuadPlane Land; a plain plane has no guided land.
    bool    guidedModeLandSupported (const Vehicle* vehicle) const override;
    void    guidedModeLand          (Vehicle* vehicle) override;
    /// ArduPlane takes MAV_CMD_DO_VTOL_TRANSITION only in Auto: elsewhere the transition is a
    /// change into a fixed-wing or a quadplane mode.
    void    vtolTransition          (Vehicle* vehicle, bool forwardFlight) override;

    const RemapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const override { return _remapParamName; }
    int     remapParamNameHighestMinorVersion(int majorVersion) const override;

    QString offlineEditingParamFile (Vehicle* vehicle) override;
    QString autoDisarmParameter     (Vehicle* vehicle) override;

private:
    static bool                             _remapParamNameIntialized;
    static RemapParamNameMajorVersionMap_t  _remapParamName;
};
