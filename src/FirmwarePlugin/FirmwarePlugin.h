#pragma once

#include "FactMetaData.h"
#include "MAVLinkLib.h"
#include "VyrMAVLink.h"

#include <QGeoCoordinate>
#include <QDebug>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>

class AutoPilotPlugin;
class Autotune;
class FactGroup;
class LinkInterface;
struct FollowMeMotionReport;
class Vehicle;
class VyrCameraControl;
class VyrCameraManager;
class VyrComponentManager;
class VyrComponentControl;
class VyrRemoteIdManager;

Q_DECLARE_LOGGING_CATEGORY(FirmwarePluginLog)

/// Firmware classes, as VyrMAVLink defines them; the short names are kept for existing callers.
using FirmwareClass_t = VyrMAVLink::FirmwareClass_t;
constexpr FirmwareClass_t FirmwareClassGeneric   = VyrMAVLink::FirmwareClassGeneric;
constexpr FirmwareClass_t FirmwareClassArduPilot = VyrMAVLink::FirmwareClassArduPilot;
constexpr FirmwareClass_t FirmwareClassPX4       = VyrMAVLink::FirmwareClassPX4;

/// Everything that depends on the autopilot firmware a vehicle runs. This class itself is the
/// plugin of a generic MAVLink autopilot; the families derive from it. One instance per kind
/// serves every vehicle of that kind, so per-vehicle state lives in the object the plugin
/// attaches to the vehicle (Vehicle::setFirmwarePluginData).
class FirmwarePlugin : public QObject
{
    Q_OBJECT

public:
    explicit FirmwarePlugin(QObject* parent = nullptr);
    ~FirmwarePlugin() override;

    enum FirmwareCapabilities {
        SetFlightModeCapability  = 1 << 0,
        PauseVehicleCapability   = 1 << 1,
        GuidedModeCapability     = 1 << 2,
        OrbitModeCapability      = 1 << 3,
        TakeoffVehicleCapability = 1 << 4,
        ROIModeCapability        = 1 << 5,
    };

    using RemapParamNameMap_t               = QMap<QString, QString>;
    using RemapParamNameMinorVersionRemapMap_t = QMap<int, RemapParamNameMap_t>;
    using RemapParamNameMajorVersionMap_t   = QMap<int, RemapParamNameMinorVersionRemapMap_t>;

    // Vehicle set-up
    virtual AutoPilotPlugin*    autopilotPlugin             (Vehicle* vehicle);
    virtual void                initializeVehicle           (Vehicle* vehicle);
    virtual bool                isCapable                   (const Vehicle* vehicle, FirmwareCapabilities capabilities);
    virtual QList<int>          reservedListHook            () { return {}; }
    virtual QStringList         flightModes                 (Vehicle* vehicle);
    virtual QStringList         extraJoystickFlightModes    (Vehicle* vehicle);

    // Flight modes
    virtual QString flightMode              (uint8_t baseMode, uint32_t customMode) const;
    virtual bool    setFlightMode           (const QString& flightMode, uint8_t* baseMode, uint32_t* customMode);
    virtual QString pauseFlightMode         () const { return QString(); }
    virtual QString missionFlightMode       () const { return QString(); }
    virtual QString rtlFlightMode           () const { return QString(); }
    virtual QString smartRTLFlightMode      () const { return QString(); }
    virtual bool    supportsSmartRTL        () const { return false; }
    virtual QString landFlightMode          () const { return QString(); }
    virtual QString takeControlFlightMode   () const { return QString(); }
    virtual bool    isGuidedMode            (const Vehicle* vehicle) const;
    virtual QString gotoFlightMode          () const { return QString(); }
    virtual QString followFlightMode        () const { return QString(); }

    // Guided actions
    virtual void    setGuidedMode               (Vehicle* vehicle, bool guidedMode);
    virtual void    pauseVehicle                (Vehicle* vehicle);
    virtual void    guidedModeRTL               (Vehicle* vehicle, bool smartRTL);
    virtual void    guidedModeLand              (Vehicle* vehicle);
    virtual void    guidedModeTakeoff           (Vehicle* vehicle, double altitudeRelative);
    virtual double  minimumTakeoffAltitude      (Vehicle* vehicle);
    virtual void    startMission                (Vehicle* vehicle);
    virtual void    guidedModeGotoLocation      (Vehicle* vehicle, const QGeoCoordinate& gotoCoord);
    virtual void    guidedModeChangeAltitude    (Vehicle* vehicle, double altitudeChange, bool pauseVehicle);
    /// Whether guidedModeLand lands this vehicle (the base one only says guided mode is not
    /// supported): the fly view offers Land only then.
    virtual bool    guidedModeLandSupported     (const Vehicle* /*vehicle*/) const { return false; }
    /// Whether the vehicle takes MAV_CMD_DO_GO_AROUND while it lands (Vehicle::abortLanding).
    virtual bool    abortLandingSupported       (const Vehicle* /*vehicle*/) const { return false; }
    /// Whether pauseVehicle can pause this vehicle (it has a mode or command to hold in).
    virtual bool    pauseVehicleSupported       (const Vehicle* /*vehicle*/) const { return true; }
    /// Whether guidedModeChangeAltitude can change this vehicle's altitude.
    virtual bool    changeAltitudeSupported     (const Vehicle* /*vehicle*/) const { return true; }
    /// Transitions a VTOL vehicle into forward (fixed-wing) flight or back into hover.
    virtual void    vtolTransition              (Vehicle* vehicle, bool forwardFlight);

    // Vehicle properties and joystick
    virtual int     defaultJoystickTXMode           () { return 2; }
    virtual bool    supportsThrottleModeCenterZero  () { return true; }
    virtual bool    supportsNegativeThrust          (Vehicle* vehicle);
    virtual bool    supportsRadio                   () { return true; }
    virtual bool    supportsJSButton                () { return false; }
    virtual bool    supportsMotorInterference       () { return true; }

    // Message hooks
    /// May rewrite the message and the vehicle's state; false drops the message.
    virtual bool    adjustIncomingMavlinkMessage    (Vehicle* vehicle, mavlink_message_t* message);
    /// Runs on the sending thread (any thread): an override that keeps state must lock it.
    virtual void    adjustOutgoingMavlinkMessage    (Vehicle* vehicle, LinkInterface* outgoingLink, mavlink_message_t* message);
    virtual bool    sendHomePositionToVehicle       () { return false; }

    // Parameter metadata
    virtual void            getParameterMetaDataVersionInfo (const QString& metaDataFile, int& majorVersion, int& minorVersion);
    virtual QString         internalParameterMetaDataFile   (Vehicle* vehicle);
    virtual QObject*        loadParameterMetaData           (const QString& metaDataFile);
    virtual FactMetaData*   _getMetaDataForFact             (QObject* parameterMetaData, const QString& name, FactMetaData::ValueType_t type, MAV_TYPE vehicleType);

    // Mission commands
    virtual QList<MAV_CMD>  supportedMissionCommands    (VyrMAVLink::VehicleClass_t vehicleClass);
    virtual QString         missionCommandOverrides     (VyrMAVLink::VehicleClass_t vehicleClass) const;

    // Parameter renames
    virtual const RemapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const;
    virtual int     remapParamNameHighestMinorVersion   (int majorVersion) const;

    // Vehicle shape and images
    virtual bool    coaxialMotors           (Vehicle* vehicle);
    virtual bool    xConfigMotors           (Vehicle* vehicle);
    virtual QString offlineEditingParamFile (Vehicle* vehicle);
    virtual QString brandImageIndoor        (const Vehicle* vehicle) const;
    virtual QString brandImageOutdoor       (const Vehicle* vehicle) const;
    virtual QString vehicleImageOpaque      (const Vehicle* vehicle) const;
    virtual QString vehicleImageOutline     (const Vehicle* vehicle) const;
    virtual QString vehicleImageCompass     (const Vehicle* vehicle) const;

    // Indicators and cameras
    virtual const QVariantList& toolIndicators      (const Vehicle* vehicle);
    virtual const QVariant&     remoteIdIndicator   (const Vehicle* vehicle);
    virtual const QVariantList& modeIndicators      (const Vehicle* vehicle);
    /// The built-in survey cameras (CameraMetaData objects), one list for the whole process.
    virtual const QVariantList& cameraList          (const Vehicle* vehicle);

    // Per-vehicle service objects, owned by the caller
    virtual VyrCameraManager*       createCameraManager     (Vehicle* vehicle);
    virtual VyrComponentManager*    createComponentManager  (Vehicle* vehicle);
    /// One control for a component that sent its COMPONENT_INFORMATION (info is copied).
    virtual VyrComponentControl*    createComponentControl  (const mavlink_component_information_t* info, Vehicle* vehicle,
                                                             int compID, QObject* parent);
    /// One control for a camera that sent its CAMERA_INFORMATION (info is copied).
    virtual VyrCameraControl*       createCameraControl     (const mavlink_camera_information_t* info, Vehicle* vehicle,
                                                             int compID, QObject* parent);
    virtual VyrRemoteIdManager*     createRemoteIdManager   (Vehicle* vehicle);
    virtual Autotune*               createAutotune          (Vehicle* vehicle);

    // Remaining operations
    virtual QMap<QString, FactGroup*>* factGroups           () { return nullptr; }
    /// The extra fact groups that a new vehicle adds to its own; by default those of
    /// factGroups(). A plugin whose groups hold one vehicle's values makes them per vehicle here.
    virtual QMap<QString, FactGroup*>  vehicleFactGroups    (Vehicle* vehicle);
    virtual void        batteryConsumptionData              (Vehicle* vehicle, int& mAhBattery, double& hoverAmps, double& cruiseAmps) const;
    virtual QString     autoDisarmParameter                 (Vehicle* vehicle);
    virtual bool        hasGimbal                           (Vehicle* vehicle, bool& rollSupported, bool& pitchSupported, bool& yawSupported);
    virtual uint32_t    highLatencyCustomModeTo32Bits       (uint16_t hlCustomMode);
    /// Starts the one-time check whether the vehicle runs the latest stable release of its
    /// firmware; a vehicle on an older official release gets a message. Skipped in unit-test mode.
    virtual void        checkIfIsLatestStable               (Vehicle* vehicle);
    virtual void        adjustMetaData                      (MAV_TYPE vehicleType, FactMetaData* metaData);
    /// Sends the ground station's position and motion to the vehicle as FOLLOW_TARGET.
    virtual void        sendGCSMotionReport                 (Vehicle* vehicle, FollowMeMotionReport& motionReport, uint8_t estimationCapabilities);
    virtual QString     getHobbsMeter                       (Vehicle* vehicle);
    /// Address of the file that names the latest stable release; empty when there is none.
    virtual QString     _getLatestVersionFileUrl            (Vehicle* vehicle);
    /// Reads the latest stable version from the downloaded file and warns about an older one.
    virtual void        _versionFileDownloadFinished        (QString& remoteFile, QString& localFile, Vehicle* vehicle);
    /// Expression whose first capture in the version file is the latest stable version.
    virtual QString     _versionRegex                       ();

    /// Compares the vehicle's firmware version with "major.minor.patch": -1 when the vehicle's
    /// is older, 0 when equal, 1 when newer. A text of another form gives -1 with a warning.
    int versionCompare(Vehicle* vehicle, QString& compare);

    /// Arms the vehicle and waits (up to three seconds, processing events without user input)
    /// until it accepts the command or reports armed. True when it is armed on return.
    /// With `refused` given, it tells whether the vehicle answered the arm command with a
    /// refusal (its reason is then shown by the vehicle, as for any arm the operator asks for).
    bool _armVehicleAndValidate     (Vehicle* vehicle, bool* refused = nullptr);
    /// Sets the flight mode (up to three SET_MODE) and waits until the vehicle reports it. True
    /// when the vehicle is in that mode on return.
    bool _setFlightModeAndValidate  (Vehicle* vehicle, const QString& flightMode);
    /// Makes the vehicle's mission item seq (the vehicle's own numbering) its current item (up
    /// to three MISSION_SET_CURRENT) and waits until its MISSION_CURRENT reports it. True when
    /// that item is current on return.
    bool _setCurrentMissionItemAndValidate(Vehicle* vehicle, int seq);

    /// The pause between two checks of the validation waits. Tests install a function that
    /// moves their clock instead; nullptr goes back to waiting on the protocol clock.
    using ValidationPause = std::function<void(int msecs)>;
    static void setValidationPauseForTesting(ValidationPause pause);

    /// The text shown by the guided actions of a plugin without guided mode.
    static QString guidedModeNotSupportedText();

signals:
    void toolIndicatorsChanged();
    void modeIndicatorsChanged();

protected:
    /// ":/json/<filePrefix>MavCmdInfo<class>.json" for the vehicle class; an empty text, with a warning
    /// naming pluginName, for a class without one.
    static QString _missionCommandOverridesFile(const char* filePrefix, VyrMAVLink::VehicleClass_t vehicleClass,
                                                const char* pluginName);

    /// A new metadata object of type MetaData, loaded from metaDataFile unless that is empty.
    template <class MetaData>
    static QObject* _loadParameterMetaDataOfType(const QString& metaDataFile)
    {
        auto* metaData = new MetaData();
        if (!metaDataFile.isEmpty()) {
            metaData->loadParameterFactMetaDataFile(metaDataFile);
        }
        return metaData;
    }

    /// The metadata of a fact from a metadata object of type MetaData; nullptr, with wrongTypeWarning
    /// logged, when parameterMetaData is of another type.
    template <class MetaData>
    static FactMetaData* _getMetaDataForFactOfType(QObject* parameterMetaData, const QString& name,
                                                   FactMetaData::ValueType_t type, MAV_TYPE vehicleType,
                                                   const char* wrongTypeWarning)
    {
        auto* metaData = qobject_cast<MetaData*>(parameterMetaData);
        if (!metaData) {
            qWarning() << wrongTypeWarning;
            return nullptr;
        }
        return metaData->getMetaDataForFact(name, vehicleType, type);
    }

    QVariantList    _toolIndicators;
    QVariantList    _modeIndicators;
    QVariant        _remoteIdIndicatorUrl;
};
