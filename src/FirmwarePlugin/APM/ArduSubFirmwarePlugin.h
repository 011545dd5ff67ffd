/*
 * Declares a submarine's value group and the plugin that fills it. The plugin creates one group
 * for each vehicle, decodes the vehicle's messages and writes the results through the group's
 * accessors, while QML reads the same facts as properties. Everything else in the plugin overrides
 * an answer of the common ArduPilot plugin, mostly to switch off radio features and favour the
 * joystick.
 */
#pragma once

#include "APMFirmwarePlugin.h"
#include "FactGroup.h"

/// A submarine's own values: camera tilt, tether turns, lights, pilot gain, input hold, the
/// roll/pitch toggle (from NAMED_VALUE_FLOAT) and the rangefinder distance (RANGEFINDER). The
/// Sub plugin feeds it; one group per vehicle.
class APMSubmarineFactGroup : public FactGroup
{
    Q_OBJECT

public:
    // The parent owns the group; the plugin passes the vehicle, which ties their lifetimes
    // together.
    explicit APMSubmarineFactGroup(QObject* parent = nullptr);

    // CONSTANT refers to the pointer: each property returns the same Fact for the group's whole
    // life, and changes of the value are announced by the Fact itself.
    Q_PROPERTY(Fact* camTilt             READ camTilt             CONSTANT)
    Q_PROPERTY(Fact* tetherTurns         READ tetherTurns         CONSTANT)
    Q_PROPERTY(Fact* lightsLevel1        READ lightsLevel1        CONSTANT)
    Q_PROPERTY(Fact* lightsLevel2        READ lightsLevel2        CONSTANT)
    Q_PROPERTY(Fact* pilotGain           READ pilotGain           CONSTANT)
    Q_PROPERTY(Fact* inputHold           READ inputHold           CONSTANT)
    Q_PROPERTY(Fact* rangefinderDistance READ rangefinderDistance CONSTANT)

    Fact* camTilt()             { return &_camTiltFact; }
    Fact* tetherTurns()         { return &_tetherTurnsFact; }
    Fact* lightsLevel1()        { return &_lightsLevel1Fact; }
    Fact* lightsLevel2()        { return &_lightsLevel2Fact; }
    Fact* pilotGain()           { return &_pilotGainFact; }
    Fact* inputHold()           { return &_inputHoldFact; }
    Fact* rollPitchToggle()     { return &_rollPitchToggleFact; }
    Fact* rangefinderDistance() { return &_rangefinderDistanceFact; }

    /// The plugin feeds the group; its own per-message step does nothing.
    void handleMessage(Vehicle* /*vehicle*/, mavlink_message_t& /*message*/) override {}

private:
    // The string is the name under which the constructor adds the fact to the group. It can differ
    // from the accessor, as with cameraTilt and camTilt, or lights1 and lightsLevel1, so a lookup
    // by name needs this spelling. Renaming one changes that lookup but not the property.
    Fact _camTiltFact               {0, QStringLiteral("cameraTilt"),          FactMetaData::valueTypeDouble};
    Fact _tetherTurnsFact           {0, QStringLiteral("tetherTurns"),         FactMetaData::valueTypeDouble};
    Fact _lightsLevel1Fact          {0, QStringLiteral("lights1"),             FactMetaData::valueTypeDouble};
    Fact _lightsLevel2Fact          {0, QStringLiteral("lights2"),             FactMetaData::valueTypeDouble};
    Fact _pilotGainFact             {0, QStringLiteral("pilotGain"),           FactMetaData::valueTypeDouble};
    Fact _inputHoldFact             {0, QStringLiteral("inputHold"),           FactMetaData::valueTypeDouble};
    Fact _rollPitchToggleFact       {0, QStringLiteral("rollPitchToggle"),     FactMetaData::valueTypeDouble};
    Fact _rangefinderDistanceFact   {0, QStringLiteral("rangefinderDistance"), FactMetaData::valueTypeDouble};
};

/// ArduSub: submarines, flown with a joystick.
class ArduSubFirmwarePlugin : public APMFirmwarePlugin
{
    Q_OBJECT

public:
    explicit ArduSubFirmwarePlugin(QObject* parent = nullptr);

    // Setting a flight mode and pausing are the only capabilities reported as available.
    bool    isCapable                       (const Vehicle* vehicle, FirmwareCapabilities capabilities) override;
    int     defaultJoystickTXMode           () override { return 3; }
    bool    supportsThrottleModeCenterZero  () override { return false; }
    bool    supportsNegativeThrust          (Vehicle* /*vehicle*/) override { return false; }
    bool    supportsRadio                   () override { return false; }
    bool    supportsJSButton                () override { return true; }
    bool    supportsMotorInterference       () override { return false; }
    bool    adjustIncomingMavlinkMessage    (Vehicle* vehicle, mavlink_message_t* message) override;

    const RemapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const override { return _remapParamName; }
    int     remapParamNameHighestMinorVersion(int majorVersion) const override;

    QString brandImageIndoor                (const Vehicle* vehicle) const override;
    QString brandImageOutdoor               (const Vehicle* vehicle) const override;
    QString vehicleImageOpaque              (const Vehicle* vehicle) const override;
    QString vehicleImageOutline             (const Vehicle* vehicle) const override;
    const QVariantList& toolIndicators      (const Vehicle* vehicle) override;
    const QVariantList& modeIndicators      (const Vehicle* vehicle) override;
    /// The sub's values are one vehicle's: each sub gets its own "apmSubInfo" group.
    QMap<QString, FactGroup*> vehicleFactGroups(Vehicle* vehicle) override;
    // Replaces only the short description; name, units and limits stay as they were.
    void    adjustMetaData                  (MAV_TYPE vehicleType, FactMetaData* metaData) override;

    void    initializeStreamRates           (Vehicle* vehicle) override;

    /// The vehicle's submarine values, or null when it has none.
    static APMSubmarineFactGroup* infoFactGroup(const Vehicle* vehicle);

private:
    // Both handlers write through group without a test, so callers must pass a group that exists;
    // adjustIncomingMavlinkMessage checks this first.
    void _handleNamedValueFloat (APMSubmarineFactGroup* group, mavlink_message_t* message);
    void _handleRangefinder     (APMSubmarineFactGroup* group, mavlink_message_t* message);

    // From a metadata name to the description shown for a sub; filled in the constructor and only
    // read afterwards.
    QMap<QString, QString>  _factRenameMap;

    // Static, like the table below it, because the renames depend on the firmware version and not
    // on a particular plugin object or vehicle.
    static bool                             _remapParamNameIntialized;
    static RemapParamNameMajorVersionMap_t  _remapParamName;
};
