#pragma once

#include "APMFirmwarePlugin.h"

/// ArduPlane: fixed wing and QuadPlane VTOL.
class ArduPlaneFirmwarePlugin : public APMFirmwarePlugin
{
    Q_OBJECT

public:
    explicit ArduPlaneFirmwarePlugin(QObject* parent = nullptr);

    QString pauseFlightMode         () const override { return QStringLiteral("Loiter"); }
    /// ArduPlane aborts an automatic landing and climbs out on MAV_CMD_DO_GO_AROUND; it has no
    /// guided land (the base answer: Land is not offered).
    bool    abortLandingSupported   (const Vehicle* /*vehicle*/) const override { return true; }

    const RemapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const override { return _remapParamName; }
    int     remapParamNameHighestMinorVersion(int majorVersion) const override;

    QString offlineEditingParamFile (Vehicle* vehicle) override;
    QString autoDisarmParameter     (Vehicle* vehicle) override;

private:
    static bool                             _remapParamNameIntialized;
    static RemapParamNameMajorVersionMap_t  _remapParamName;
};
