#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "MAVLinkLib.h"

/// Pure helpers over the public MAVLink enumerations: vehicle classes and display texts for
/// command results, system-status sensor bits and MAVLink FTP operation codes. An object type
/// only so that it can carry two MAVLink enumerations to QML as the singleton "MAVLink" of the
/// module "MAVLink" (see registerQmlTypes()).
class VyrMAVLink : public QObject
{
    Q_OBJECT

public:
    explicit VyrMAVLink(QObject* parent = nullptr) : QObject(parent) {}

    /// Vehicle classes, with the integer values used in settings and metadata files.
    enum VehicleClass_t {
        Generic    = 0,
        FixedWing  = 1,
        MultiRotor = 2,
        Airship    = 7,
        RoverBoat  = 10,
        Sub        = 12,
        VTOL       = 20,
    };

    /// Firmware classes: the MAV_AUTOPILOT values of the firmware families.
    enum FirmwareClass_t {
        FirmwareClassGeneric   = MAV_AUTOPILOT_GENERIC,
        FirmwareClassArduPilot = MAV_AUTOPILOT_ARDUPILOTMEGA,
        FirmwareClassPX4       = MAV_AUTOPILOT_PX4,
    };

    // The MAVLink enumerations that QML reads through the singleton, with their standard values.
    enum MAV_BATTERY_FUNCTION {
        MAV_BATTERY_FUNCTION_UNKNOWN    = ::MAV_BATTERY_FUNCTION_UNKNOWN,
        MAV_BATTERY_FUNCTION_ALL        = ::MAV_BATTERY_FUNCTION_ALL,
        MAV_BATTERY_FUNCTION_PROPULSION = ::MAV_BATTERY_FUNCTION_PROPULSION,
        MAV_BATTERY_FUNCTION_AVIONICS   = ::MAV_BATTERY_FUNCTION_AVIONICS,
        MAV_BATTERY_TYPE_PAYLOAD        = ::MAV_BATTERY_FUNCTION_PAYLOAD,
    };
    Q_ENUM(MAV_BATTERY_FUNCTION)

    enum MAV_BATTERY_CHARGE_STATE {
        MAV_BATTERY_CHARGE_STATE_UNDEFINED = ::MAV_BATTERY_CHARGE_STATE_UNDEFINED,
        MAV_BATTERY_CHARGE_STATE_OK        = ::MAV_BATTERY_CHARGE_STATE_OK,
        MAV_BATTERY_CHARGE_STATE_LOW       = ::MAV_BATTERY_CHARGE_STATE_LOW,
        MAV_BATTERY_CHARGE_STATE_CRITICAL  = ::MAV_BATTERY_CHARGE_STATE_CRITICAL,
        MAV_BATTERY_CHARGE_STATE_EMERGENCY = ::MAV_BATTERY_CHARGE_STATE_EMERGENCY,
        MAV_BATTERY_CHARGE_STATE_FAILED    = ::MAV_BATTERY_CHARGE_STATE_FAILED,
        MAV_BATTERY_CHARGE_STATE_UNHEALTHY = ::MAV_BATTERY_CHARGE_STATE_UNHEALTHY,
        MAV_BATTERY_CHARGE_STATE_CHARGING  = ::MAV_BATTERY_CHARGE_STATE_CHARGING,
    };
    Q_ENUM(MAV_BATTERY_CHARGE_STATE)

    /// Fixed wing, rover/boat, sub, multi-rotor, VTOL, generic (never airship).
    static QList<VehicleClass_t> allVehicleClasses();
    static VehicleClass_t        vehicleClass(MAV_TYPE mavType);

    /// The autopilot a heartbeat or a setting names; a value MAV_AUTOPILOT does not hold is
    /// generic (it is never cast to the enum).
    static MAV_AUTOPILOT autopilotFromInt(int value);
    /// The vehicle type a heartbeat or a setting names; a value MAV_TYPE does not hold is generic.
    static MAV_TYPE      mavTypeFromInt(int value);

    static QString mavResultToString(MAV_RESULT result);
    /// @p sensor must be a single bit; anything else gives "Unknown sensor".
    static QString mavSysStatusSensorToString(MAV_SYS_STATUS_SENSOR sensor);
    static QString ftpOpCodeToString(uint8_t opCode);

    /// Registers the QML singleton "MAVLink" 1.0 of the module "MAVLink".
    static void registerQmlTypes();
};
