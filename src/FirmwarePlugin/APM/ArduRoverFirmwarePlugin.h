/*
 * Declares the rover's differences from the common ArduPilot plugin: a pause means Hold, Smart RTL
 * and negative thrust are available, and altitude changes are not.
 */
#pragma once

#include "APMFirmwarePlugin.h"

/// ArduRover: ground rovers and surface boats.
class ArduRoverFirmwarePlugin : public APMFirmwarePlugin
{
    Q_OBJECT

public:
    explicit ArduRoverFirmwarePlugin(QObject* parent = nullptr);

    QString pauseFlightMode         () const override { return QStringLiteral("Hold"); }
    QString followFlightMode        () const override { return QStringLiteral("Follow"); }
    bool    supportsSmartRTL        () const override { return true; }

    /// A rover has no altitude to change: tells the user so and sends nothing.
    void    guidedModeChangeAltitude(Vehicle* vehicle, double altitudeChange, bool pauseVehicle) override;
    // Goes together with guidedModeChangeAltitude, which only shows a message; the two have to
    // change together.
    bool    changeAltitudeSupported (const Vehicle* /*vehicle*/) const override { return false; }
    bool    supportsNegativeThrust  (Vehicle* vehicle) override;

    const RemapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const override { return _remapParamName; }
    int     remapParamNameHighestMinorVersion(int majorVersion) const override;

    QString offlineEditingParamFile (Vehicle* vehicle) override;

private:
    // Guards the one-time fill of _remapParamName, which all objects of this class share; the
    // constructor sets it after the last entry is in.
    static bool                             _remapParamNameIntialized;
    static RemapParamNameMajorVersionMap_t  _remapParamName;
};
