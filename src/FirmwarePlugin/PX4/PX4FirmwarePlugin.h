/*
 * Adapts the general vehicle interface of FirmwarePlugin to PX4. One plugin object is shared by
 * the PX4 vehicles, so actions are handed the Vehicle they concern, and a flag that belongs to a
 * single vehicle lives in the instance data object instead of the plugin. Flight modes travel as
 * name strings: flightMode() turns mode numbers into a name, setFlightMode() goes the other way,
 * and small inline getters return the names held in the plugin's fields. Changing altitude after a
 * pause takes two steps, with a struct carrying the request from the command to its result
 * handler.
 */
#pragma once

#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"

#include <QMap>

#include "Vehicle.h"

/// Per-vehicle state of the PX4 plugin, a child of its vehicle.
class PX4FirmwarePluginInstanceData : public QObject
{
    Q_OBJECT

public:
    // Qt deletes a child with its parent, so the parent passed here decides how long the flag
    // below is remembered.
    explicit PX4FirmwarePluginInstanceData(QObject* parent = nullptr) : QObject(parent) {}

    /// The too-old-firmware message has been shown for this vehicle.
    bool versionWarningShown = false;
};

/// The behaviour of every PX4 vehicle: PX4's flight modes as main and sub mode in custom_mode,
/// the guided actions as PX4 commands, PX4's metadata and mission commands.
class PX4FirmwarePlugin : public FirmwarePlugin
{
    Q_OBJECT

public:
    explicit PX4FirmwarePlugin(QObject* parent = nullptr);
    ~PX4FirmwarePlugin() override;

    /// One PX4 flight mode.
    struct PX4FlightModeRecord {
        // customMode() puts this value in bits 16 to 23 and subMode in bits 24 to 31, leaving the
        // low 16 bits zero. Main mode 4 with sub mode 3 gives 0x03040000.
        uint8_t         mainMode;
        uint8_t         subMode;
        // Points to the name and holds no copy, so the string must outlive the record, and a later
        // change to the string shows through the record.
        const QString*  modeName;
        bool            settable;       ///< offered by flightModes()
        // Independent of forMultirotor: a record can be marked for both kinds of vehicle, for one
        // or for neither.
        bool            forFixedWing;
        bool            forMultirotor;
    };

    /// custom_mode of a main and sub mode.
    static uint32_t customMode(uint8_t mainMode, uint8_t subMode) { return (uint32_t(mainMode) << 16) | (uint32_t(subMode) << 24); }

    // FirmwarePlugin
    AutoPilotPlugin*    autopilotPlugin             (Vehicle* vehicle) override;
    void                initializeVehicle           (Vehicle* vehicle) override;
    bool                isCapable                   (const Vehicle* vehicle, FirmwareCapabilities capabilities) override;
    QStringList         flightModes                 (Vehicle* vehicle) override;
    // Inside the body the customMode parameter hides the static function of the same name, so
    // packing a mode there needs the class name in front. The same holds for setFlightMode().
    QString             flightMode                  (uint8_t baseMode, uint32_t customMode) const override;
    // There is no Vehicle argument here; the resulting numbers go back to the caller through the
    // two pointers.
    bool                setFlightMode               (const QString& flightMode, uint8_t* baseMode, uint32_t* customMode) override;
    QString             pauseFlightMode             () const override { return _holdFlightMode; }
    QString             missionFlightMode           () const override { return _missionFlightMode; }
    QString             rtlFlightMode               () const override { return _rtlFlightMode; }
    QString             landFlightMode              () const override { return _landingFlightMode; }
    QString             takeControlFlightMode       () const override { return _manualFlightMode; }
    bool                isGuidedMode                (const Vehicle* vehicle) const override;
    QString             gotoFlightMode              () const override { return _holdFlightMode; }
    QString             followFlightMode            () const override { return _followMeFlightMode; }
    void                setGuidedMode               (Vehicle* vehicle, bool guidedMode) override;
    void                pauseVehicle                (Vehicle* vehicle) override;
    void                guidedModeRTL               (Vehicle* vehicle, bool smartRTL) override;
    void                guidedModeLand              (Vehicle* vehicle) override;
    bool                guidedModeLandSupported     (const Vehicle* /*vehicle*/) const override { return true; }
    /// Fixed-wing landings (also a VTOL's in forward flight) can be aborted.
    bool                abortLandingSupported       (const Vehicle* vehicle) const override;
    void                guidedModeTakeoff           (Vehicle* vehicle, double altitudeRelative) override;
    void                startMission                (Vehicle* vehicle) override;
    void                guidedModeGotoLocation      (Vehicle* vehicle, const QGeoCoordinate& gotoCoord) override;
    void                guidedModeChangeAltitude    (Vehicle* vehicle, double altitudeChange, bool pauseVehicle) override;
    bool                supportsNegativeThrust      (Vehicle* vehicle) override;
    bool                adjustIncomingMavlinkMessage(Vehicle* vehicle, mavlink_message_t* message) override;
    void                getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion) override;
    QString             internalParameterMetaDataFile(Vehicle* vehicle) override;
    QObject*            loadParameterMetaData       (const QString& metaDataFile) override;
    // The value type comes before the vehicle type here, while
    // PX4ParameterMetaData::getMetaDataForFact takes the vehicle type first.
    FactMetaData*       _getMetaDataForFact         (QObject* parameterMetaData, const QString& name, FactMetaData::ValueType_t type, MAV_TYPE vehicleType) override;
    QList<MAV_CMD>      supportedMissionCommands    (VyrMAVLink::VehicleClass_t vehicleClass) override;
    QString             missionCommandOverrides     (VyrMAVLink::VehicleClass_t vehicleClass) const override;
    QString             offlineEditingParamFile     (Vehicle* vehicle) override;
    QString             brandImageIndoor            (const Vehicle* vehicle) const override;
    QString             brandImageOutdoor           (const Vehicle* vehicle) const override;
    QString             autoDisarmParameter         (Vehicle* vehicle) override;
    uint32_t            highLatencyCustomModeTo32Bits(uint16_t hlCustomMode) override;
    QString             getHobbsMeter               (Vehicle* vehicle) override;
    QString             _getLatestVersionFileUrl    (Vehicle* vehicle) override;
    QString             _versionRegex               () override;

    /// Board id of the PX4 bootloader -> name of the PX4 build target for that board.
    static const QMap<int, QString>& px4BoardBuildTargets();

private slots:
    /// Arms the vehicle once it has accepted the takeoff command.
    void _mavCommandResult(int vehicleId, int component, int command, int result, int failureCode);

private:
    // Carries the request across the wait for the pause command's result. Both pointers are plain,
    // so the struct keeps neither object alive.
    struct PauseVehicleThenChangeAltData {
        PX4FirmwarePlugin*  plugin;
        Vehicle*            vehicle;
        double              newAMSLAlt;
    };

    // Static, so it has no plugin object of its own; the plugin has to be reached through
    // resultHandlerData.
    static void _pauseVehicleThenChangeAltResultHandler(void* resultHandlerData, int compId, MAV_RESULT commandResult,
                                                        uint8_t progress, Vehicle::MavCmdResultFailureCode_t failureCode);
    void _changeAltAfterPause(PauseVehicleThenChangeAltData* data, bool pauseSucceeded);
    void _handleAutopilotVersion(Vehicle* vehicle, mavlink_message_t* message);

    QString _manualFlightMode;
    QString _acroFlightMode;
    QString _stabilizedFlightMode;
    QString _rattitudeFlightMode;
    QString _altCtlFlightMode;
    QString _posCtlFlightMode;
    QString _offboardFlightMode;
    QString _readyFlightMode;
    QString _takeoffFlightMode;
    // Returned by both pauseFlightMode() and gotoFlightMode(), so a new value here affects both.
    QString _holdFlightMode;
    QString _missionFlightMode;
    QString _rtlFlightMode;
    QString _landingFlightMode;
    QString _preclandFlightMode;
    QString _rtgsFlightMode;
    QString _followMeFlightMode;
    QString _simpleFlightMode;
    QString _orbitFlightMode;

    // Shared by vehicles of different types, which is why each record carries its own vehicle
    // flags. Members are destroyed in reverse order, so the list goes before the name strings
    // declared above it.
    QList<PX4FlightModeRecord> _flightModeRecords;
};

/// Hands out the one PX4 plugin for every PX4 vehicle, whatever its type.
class PX4FirmwarePluginFactory : public FirmwarePluginFactory
{
    Q_OBJECT

public:
    FirmwarePlugin*         firmwarePluginForAutopilot  (MAV_AUTOPILOT autopilotType, MAV_TYPE vehicleType) override;
    QList<FirmwareClass_t>  supportedFirmwareClasses    () const override;

private:
    // Keeping the pointer is what lets repeated requests get the same plugin and not a second one.
    PX4FirmwarePlugin* _px4Plugin = nullptr;
};
