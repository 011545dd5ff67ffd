/*
 * Declares the ArduCopter answers to the base plugin's virtual calls. Fixed answers are given
 * inline, and those that need the vehicle or the remap table are implemented in the source file.
 */
#pragma once

#include "APMFirmwarePlugin.h"

/// ArduCopter: multirotors and helicopters.
class ArduCopterFirmwarePlugin : public APMFirmwarePlugin
{
    Q_OBJECT

public:
    explicit ArduCopterFirmwarePlugin(QObject* parent = nullptr);

    // Brake, Land and Loiter repeat names from the constructor's mode table; renaming a mode there
    // means changing it here too.
    QString pauseFlightMode         () const override { return QStringLiteral("Brake"); }
    QString landFlightMode          () const override { return QStringLiteral("Land"); }
    QString takeControlFlightMode   () const override { return QStringLiteral("Loiter"); }
    QString followFlightMode        () const override { return QStringLiteral("Follow"); }
    bool    supportsSmartRTL        () const override { return true; }

    void    guidedModeLand          (Vehicle* vehicle) override;
    bool    guidedModeLandSupported (const Vehicle* /*vehicle*/) const override { return true; }

    // Returns a reference to the static table, which the constructor has filled before this can be
    // called on an object.
    const RemapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const override { return _remapParamName; }
    int     remapParamNameHighestMinorVersion(int majorVersion) const override;

    /// Whether the vehicle reported a coaxial frame (Y6, OCTA_QUAD, COAX) in its frame text.
    bool    coaxialMotors           (Vehicle* vehicle) override;
    bool    xConfigMotors           (Vehicle* vehicle) override;
    QString offlineEditingParamFile (Vehicle* vehicle) override;
    // Returns the parameter's name, not its value.
    QString autoDisarmParameter     (Vehicle* vehicle) override;

private:
    static bool                             _remapParamNameIntialized;
    static RemapParamNameMajorVersionMap_t  _remapParamName;
};
