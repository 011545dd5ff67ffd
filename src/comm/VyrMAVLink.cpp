/*
 * Turns raw MAVLink numbers into values and texts the program can show or branch on. The
 * conversions are static and need no instance: an integer from a message or a setting goes through
 * a range check first, and the resulting MAV_TYPE can then be mapped to a coarse vehicle class.
 * Input outside the known values gives a generic value or an "unknown" text, not an error. The
 * only state that changes is a mutex-guarded set of sensor values already warned about. QML uses
 * an instance made by the factory registered at the end.
 */
#include "VyrMAVLink.h"

#include <QDebug>
#include <QPair>
#include <QQmlEngine>
#include <QSet>

#include <mutex>


// Airship is not in the list although vehicleClass() can return it, so code that prepares
// something per listed class must still cope with a class it did not find here.
QList<VyrMAVLink::VehicleClass_t> VyrMAVLink::allVehicleClasses()
{
    // Built once; the initialisation of a local static is safe against concurrent first calls.
    static const QList<VehicleClass_t> classes = { FixedWing, RoverBoat, Sub, MultiRotor, VTOL, Generic };
    // Returned by value, but QList shares its data implicitly, so a call makes no deep copy.
    return classes;
}

MAV_AUTOPILOT VyrMAVLink::autopilotFromInt(int value)
{
    // MAV_AUTOPILOT_ENUM_END is one past the last value, so it counts as out of range: -1 and
    // MAV_AUTOPILOT_ENUM_END both give MAV_AUTOPILOT_GENERIC, while 0 passes.
    return value >= 0 && value < MAV_AUTOPILOT_ENUM_END ? static_cast<MAV_AUTOPILOT>(value) : MAV_AUTOPILOT_GENERIC;
}

MAV_TYPE VyrMAVLink::mavTypeFromInt(int value)
{
    // MAV_TYPE_GENERIC as the fallback fits vehicleClass(), whose default branch turns it into
    // Generic.
    return value >= 0 && value < MAV_TYPE_ENUM_END ? static_cast<MAV_TYPE>(value) : MAV_TYPE_GENERIC;
}

VyrMAVLink::VehicleClass_t VyrMAVLink::vehicleClass(MAV_TYPE mavType)
{
    // Switching on the int lets a value without a case of its own, named in the enum or not, end
    // in the default branch as Generic.
    switch (static_cast<int>(mavType)) {
    case MAV_TYPE_FIXED_WING:
        return FixedWing;
    case MAV_TYPE_QUADROTOR:
    case MAV_TYPE_COAXIAL:
    case MAV_TYPE_HELICOPTER:
    case MAV_TYPE_HEXAROTOR:
    case MAV_TYPE_OCTOROTOR:
    case MAV_TYPE_TRICOPTER:
        return MultiRotor;
    case MAV_TYPE_AIRSHIP:
        return Airship;
    case MAV_TYPE_GROUND_ROVER:
    case MAV_TYPE_SURFACE_BOAT:
        return RoverBoat;
    case MAV_TYPE_SUBMARINE:
        return Sub;
    // Tail-sitters, tilt-rotors and the other VTOL layouts share one class; callers that need the
    // layout must keep the MAV_TYPE, since the class cannot be mapped back.
    case MAV_TYPE_VTOL_TAILSITTER_DUOROTOR:
    case MAV_TYPE_VTOL_TAILSITTER_QUADROTOR:
    case MAV_TYPE_VTOL_TILTROTOR:
    case MAV_TYPE_VTOL_FIXEDROTOR:
    case MAV_TYPE_VTOL_TAILSITTER:
    case MAV_TYPE_VTOL_TILTWING:
    case MAV_TYPE_VTOL_RESERVED5:
        return VTOL;
    default:
        return Generic;
    }
}

QString VyrMAVLink::mavResultToString(MAV_RESULT result)
{
    switch (static_cast<int>(result)) {
    case MAV_RESULT_ACCEPTED:             return QStringLiteral("MAV_RESULT_ACCEPTED");
    case MAV_RESULT_TEMPORARILY_REJECTED: return QStringLiteral("MAV_RESULT_TEMPORARILY_REJECTED");
    case MAV_RESULT_DENIED:               return QStringLiteral("MAV_RESULT_DENIED");
    case MAV_RESULT_UNSUPPORTED:          return QStringLiteral("MAV_RESULT_UNSUPPORTED");
    case MAV_RESULT_FAILED:               return QStringLiteral("MAV_RESULT_FAILED");
    case MAV_RESULT_IN_PROGRESS:          return QStringLiteral("MAV_RESULT_IN_PROGRESS");
    default:
        // The number is kept in the text so that an unlisted result can still be identified: 42
        // gives "MAV_RESULT unknown 42".
        return QStringLiteral("MAV_RESULT unknown %1").arg(static_cast<int>(result));
    }
}

QString VyrMAVLink::mavSysStatusSensorToString(MAV_SYS_STATUS_SENSOR sensor)
{
    using SensorText = QPair<uint32_t, const char*>;
    // Each key is one bit of the SYS_STATUS sensor masks. The table is built on the first call and
    // then only read, so the search below needs no lock.
    static const QList<SensorText> sensorTexts = {
        { MAV_SYS_STATUS_SENSOR_3D_GYRO,                "Gyro" },
        { MAV_SYS_STATUS_SENSOR_3D_ACCEL,               "Accelerometer" },
        { MAV_SYS_STATUS_SENSOR_3D_MAG,                 "Magnetometer" },
        { MAV_SYS_STATUS_SENSOR_ABSOLUTE_PRESSURE,      "Absolute pressure" },
        { MAV_SYS_STATUS_SENSOR_DIFFERENTIAL_PRESSURE,  "Differential pressure" },
        { MAV_SYS_STATUS_SENSOR_GPS,                    "GPS" },
        { MAV_SYS_STATUS_SENSOR_OPTICAL_FLOW,           "Optical flow" },
        { MAV_SYS_STATUS_SENSOR_VISION_POSITION,        "Computer vision position" },
        { MAV_SYS_STATUS_SENSOR_LASER_POSITION,         "Laser based position" },
        { MAV_SYS_STATUS_SENSOR_EXTERNAL_GROUND_TRUTH,  "External ground truth" },
        { MAV_SYS_STATUS_SENSOR_ANGULAR_RATE_CONTROL,   "Angular rate control" },
        { MAV_SYS_STATUS_SENSOR_ATTITUDE_STABILIZATION, "Attitude stabilization" },
        { MAV_SYS_STATUS_SENSOR_YAW_POSITION,           "Yaw position" },
        { MAV_SYS_STATUS_SENSOR_Z_ALTITUDE_CONTROL,     "Z/altitude control" },
        { MAV_SYS_STATUS_SENSOR_XY_POSITION_CONTROL,    "X/Y position control" },
        { MAV_SYS_STATUS_SENSOR_MOTOR_OUTPUTS,          "Motor outputs / control" },
        { MAV_SYS_STATUS_SENSOR_RC_RECEIVER,            "RC receiver" },
        { MAV_SYS_STATUS_SENSOR_3D_GYRO2,               "Gyro 2" },
        { MAV_SYS_STATUS_SENSOR_3D_ACCEL2,              "Accelerometer 2" },
        { MAV_SYS_STATUS_SENSOR_3D_MAG2,                "Magnetometer 2" },
        { MAV_SYS_STATUS_GEOFENCE,                      "GeoFence" },
        { MAV_SYS_STATUS_AHRS,                          "AHRS" },
        { MAV_SYS_STATUS_TERRAIN,                       "Terrain" },
        { MAV_SYS_STATUS_REVERSE_MOTOR,                 "Motors reversed" },
        { MAV_SYS_STATUS_LOGGING,                       "Logging" },
        { MAV_SYS_STATUS_SENSOR_BATTERY,                "Battery" },
        { MAV_SYS_STATUS_SENSOR_PROXIMITY,              "Proximity" },
        { MAV_SYS_STATUS_SENSOR_SATCOM,                 "Satellite Communication" },
        { MAV_SYS_STATUS_PREARM_CHECK,                  "Pre-Arm Check" },
        { MAV_SYS_STATUS_OBSTACLE_AVOIDANCE,            "Avoidance/collision prevention" },
        { MAV_SYS_STATUS_SENSOR_PROPULSION,             "Propulsion" },
    };

    const uint32_t value = static_cast<uint32_t>(sensor);
    // The whole value is compared, not tested bit by bit. The gyro bit 1 finds "Gyro", but gyro
    // and accelerometer together, 1 | 2 = 3, match no entry; a caller holding a mask has to split
    // it first.
    for (const SensorText& entry : sensorTexts) {
        if (entry.first == value) {
            return QString::fromLatin1(entry.second);
        }
    }
    // The sensor lists are built again at every SYS_STATUS: one warning per value and run.
    static std::mutex       warnedMutex;
    static QSet<uint32_t>   warned;
    bool firstTime = false;
    {
        // The lock covers just the lookup and the insert, which must be one step: otherwise two
        // threads could both find the value absent and both warn.
        std::lock_guard<std::mutex> lock(warnedMutex);
        if (!warned.contains(value)) {
            warned.insert(value);
            firstTime = true;
        }
    }
    // Logging happens after the lock is released, because qWarning() may run an installed message
    // handler; one that came back into this function would otherwise block on the same mutex.
    if (firstTime) {
        qWarning() << "VyrMAVLink::mavSysStatusSensorToString: Unknown sensor" << value;
    }
    return QStringLiteral("Unknown sensor");
}

QString VyrMAVLink::ftpOpCodeToString(uint8_t opCode)
{
    // Requests are numbered from 0 to 15 and the two replies are 128 and 129; values between and
    // above them, such as 16 or 130, are answered as unknown.
    switch (opCode) {
    case 0:   return QStringLiteral("None");
    case 1:   return QStringLiteral("Terminate Session");
    case 2:   return QStringLiteral("Reset Sessions");
    case 3:   return QStringLiteral("List Directory");
    case 4:   return QStringLiteral("Open File RO");
    case 5:   return QStringLiteral("Read File");
    case 6:   return QStringLiteral("Create File");
    case 7:   return QStringLiteral("Write File");
    case 8:   return QStringLiteral("Remove File");
    case 9:   return QStringLiteral("Create Directory");
    case 10:  return QStringLiteral("Remove Directory");
    case 11:  return QStringLiteral("Open File WO");
    case 12:  return QStringLiteral("Truncate File");
    case 13:  return QStringLiteral("Rename");
    case 14:  return QStringLiteral("Calc File CRC32");
    case 15:  return QStringLiteral("Burst Read File");
    case 128: return QStringLiteral("Ack");
    case 129: return QStringLiteral("Nak");
    default:  return QStringLiteral("Unknown OpCode");
    }
}

void VyrMAVLink::registerQmlTypes()
{
    // The factory runs when a QML engine first needs the singleton, and that engine then owns the
    // object, hence no parent here. Registration must come before QML that imports the module is
    // loaded.
    qmlRegisterSingletonType<VyrMAVLink>("MAVLink", 1, 0, "MAVLink", [](QQmlEngine*, QJSEngine*) -> QObject* {
        return new VyrMAVLink();
    });
}
