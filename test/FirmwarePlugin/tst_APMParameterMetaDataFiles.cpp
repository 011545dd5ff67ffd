// The compiled-in ArduPilot parameter metadata, as the firmware plugin picks and reads it for a
// vehicle: every parameter that an ArduPilot setup page, page summary, completion rule or guided
// action reads has metadata for its vehicle kind, every one a page offers as a list has choices
// (or bits), and the flight-mode choices carry the autopilot's own mode numbers.

#include "APMParameterMetaData.h"
#include "FactMetaData.h"
#include "FirmwarePlugin.h"
#include "QmlWarningCapture.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QFile>
#include <QLoggingCategory>
#include <QtTest>

#include <memory>

namespace {

/// How a page uses a parameter: a list of choices, a list of bits, or a plain value.
enum Use { Plain, Choices, Bits };

// One expectation about a parameter. The builder functions below fill lists of these for a vehicle
// kind, and pageParametersHaveMetadata() walks such a list and checks each entry against the file
// the plugin picked.
struct PageParameter {
    QString name;
    // Decides which extra check is made. Choices needs a non-empty enumStrings(), Bits a non-empty
    // bitmaskStrings(), and Plain is content with a name and a description.
    Use     use;
    // The value type the plugin is asked to build the metadata for. It is an input of the lookup
    // only; the type of the returned metadata is not compared with it.
    FactMetaData::ValueType_t type;
};

using PageParameters = QList<PageParameter>;

/// Choice (or bit) numbers of a parameter, each with its text, in file order.
using ChoiceList = QList<QPair<int, QString>>;

// Appends one entry per name, all with the same use and type, so a list is grouped by use and type
// and not by page. Duplicates are kept: a name added twice is simply looked up twice.
void add(PageParameters& list, Use use, FactMetaData::ValueType_t type, const QStringList& names)
{
    for (const QString& name : names) {
        list << PageParameter{ name, use, type };
    }
}

// Puts each number from first to last, both included, in place of %1, without padding. "RC%1_MIN"
// with 1 and 16 gives the sixteen names RC1_MIN to RC16_MIN. If first is greater than last the
// list is empty.
QStringList numbered(const QString& pattern, int first, int last)
{
    QStringList names;
    for (int n = first; n <= last; ++n) {
        names << pattern.arg(n);
    }
    return names;
}

// The two types that nearly all lists ask for. The RC options are the exception and ask for a
// 16-bit integer.
constexpr auto kInt   = FactMetaData::valueTypeInt32;
constexpr auto kFloat = FactMetaData::valueTypeFloat;

/// What every ArduPilot vehicle's pages read: radio and sensor completion, power, battery
/// failsafes, arming checks, camera and gimbal, board.
PageParameters commonParameters(bool v41)
{
    // v41 tells which metadata file the list is meant for. The data rows pass true with minor 3
    // and false with minor 0, and the flag must agree with the row's version, or the 4.0 file
    // would be asked for names that are listed for the later file only.
    PageParameters list;
    add(list, Plain, kInt, { "RCMAP_ROLL", "RCMAP_PITCH", "RCMAP_YAW", "RCMAP_THROTTLE" });
    // Four groups of sixteen channels, 64 names in all. A channel that lacks any one of its
    // limits, trim or reversal in the file shows up as a separate problem.
    add(list, Plain, kInt, numbered(QStringLiteral("RC%1_MIN"), 1, 16) + numbered(QStringLiteral("RC%1_MAX"), 1, 16)
                           + numbered(QStringLiteral("RC%1_TRIM"), 1, 16) + numbered(QStringLiteral("RC%1_REVERSED"), 1, 16));
    add(list, Plain, kInt, { "COMPASS_DEV_ID", "COMPASS_DEV_ID2", "COMPASS_DEV_ID3", "COMPASS_USE", "COMPASS_USE2", "COMPASS_USE3" });
    add(list, Plain, kFloat, { "COMPASS_OFS_X", "COMPASS_OFS_Y", "COMPASS_OFS_Z", "COMPASS_OFS2_X", "COMPASS_OFS2_Y",
                               "COMPASS_OFS2_Z", "COMPASS_OFS3_X", "COMPASS_OFS3_Y", "COMPASS_OFS3_Z",
                               "INS_ACCOFFS_X", "INS_ACCOFFS_Y", "INS_ACCOFFS_Z", "COMPASS_DEC", "COMPASS_CAL_FIT" });
    add(list, Choices, kInt, { "AHRS_ORIENTATION", "COMPASS_ORIENT", "COMPASS_LEARN" });
    // Names asked of the later file only. The older MNT_ and CAM_ names further down stand outside
    // this block, so the 4.1 file has to carry both generations side by side.
    if (v41) {
        add(list, Plain, kInt, { "COMPASS_PRIO1_ID", "COMPASS_PRIO2_ID", "COMPASS_PRIO3_ID" });
        // The first gimbal and camera of ArduPilot 4.3 and later.
        add(list, Choices, kInt, { "MNT1_TYPE", "MNT1_DEFLT_MODE", "CAM1_TYPE" });
        add(list, Plain, kFloat, { "MNT1_PITCH_MIN", "MNT1_PITCH_MAX", "MNT1_ROLL_MIN", "MNT1_ROLL_MAX", "MNT1_YAW_MIN",
                                   "MNT1_YAW_MAX", "MNT1_RC_RATE" });
    }
    // The prefix holds its own underscore, so the same suffixes serve both batteries: "BATT_" +
    // "MONITOR" gives BATT_MONITOR and "BATT2_" + "MONITOR" gives BATT2_MONITOR.
    for (const QString& battery : { QStringLiteral("BATT_"), QStringLiteral("BATT2_") }) {
        add(list, Choices, kInt, { battery + "MONITOR", battery + "FS_LOW_ACT", battery + "FS_CRT_ACT" });
        add(list, Plain, kInt, { battery + "CAPACITY", battery + "VOLT_PIN", battery + "CURR_PIN", battery + "LOW_MAH",
                                 battery + "CRT_MAH" });
        add(list, Plain, kFloat, { battery + "ARM_VOLT", battery + "VOLT_MULT", battery + "AMP_PERVLT", battery + "AMP_OFFSET",
                                   battery + "LOW_VOLT", battery + "CRT_VOLT" });
    }
    // These are combined from flags, so they need bits in the file. An entry that only had a plain
    // value list would be reported as "no bits".
    add(list, Bits, kInt, { "ARMING_CHECK", "LOG_BITMASK" });
    add(list, Choices, kInt, { "MNT_TYPE", "MNT_DEFLT_MODE", "MNT_RC_IN_TILT", "MNT_RC_IN_ROLL", "MNT_RC_IN_PAN",
                               "MNT_STAB_TILT", "MNT_STAB_ROLL", "MNT_STAB_PAN" });
    add(list, Plain, kInt, { "MNT_ANGMIN_TIL", "MNT_ANGMIN_ROL", "MNT_ANGMIN_PAN", "MNT_ANGMAX_TIL", "MNT_ANGMAX_ROL",
                             "MNT_ANGMAX_PAN", "MNT_JSTICK_SPD" });
    // BRD_PWM_COUNT rides along with the sixteen output functions because it is offered as a list
    // too. filesLoadWithoutWarnings() uses the same parameter as its sign that a file was read far
    // enough.
    add(list, Choices, kInt, numbered(QStringLiteral("SERVO%1_FUNCTION"), 1, 16) + QStringList{ "BRD_PWM_COUNT" });
    add(list, Plain, kInt, numbered(QStringLiteral("SERVO%1_MIN"), 1, 16) + numbered(QStringLiteral("SERVO%1_MAX"), 1, 16)
                           + numbered(QStringLiteral("SERVO%1_TRIM"), 1, 16) + numbered(QStringLiteral("SERVO%1_REVERSED"), 1, 16));
    add(list, Choices, kInt, { "CAM_TRIGG_TYPE", "GPS_TYPE" });
    add(list, Plain, kInt, { "CAM_MIN_INTERVAL", "CAM_DURATION", "STAT_FLTTIME" });
    add(list, Plain, kFloat, { "CAM_TRIGG_DIST" });
    return list;
}

/// Radio options offered by the flight-mode page (channels 6 to 16).
PageParameters rcOptions()
{
    // Kept apart from commonParameters() because the sub list does not take it; the copter, plane
    // and rover lists add it themselves. Channels 6 to 16 make eleven names. The limits of the
    // range belong to this page: choiceOffered_data() also looks at channel 1.
    PageParameters list;
    add(list, Choices, FactMetaData::valueTypeInt16, numbered(QStringLiteral("RC%1_OPTION"), 6, 16));
    return list;
}

// Builds on the common list and the RC options, then adds what copters have. With heli set it adds
// the H_ and IM_ names as well, on top of the copter ones and not in their place, so a helicopter
// row asks for everything a multicopter row does.
PageParameters copterParameters(bool v41, bool heli)
{
    PageParameters list = commonParameters(v41) + rcOptions();
    add(list, Choices, kInt, { "FRAME_CLASS", "FRAME_TYPE", "FLTMODE_CH", "FS_GCS_ENABLE", "FS_THR_ENABLE", "FS_EKF_ACTION",
                               "FENCE_ENABLE", "FENCE_ACTION", "ESC_CALIBRATION", "TUNE", "FS_CRASH_CHECK" });
    add(list, Choices, kInt, numbered(QStringLiteral("FLTMODE%1"), 1, 6));
    // Fractional parameters that are still offered as a list. They are asked for as float and must
    // have choices all the same.
    add(list, Choices, kFloat, { "FS_EKF_THRESH", "RTL_CONE_SLOPE" });
    add(list, Bits, kInt, { "SIMPLE", "SUPER_SIMPLE", "FENCE_TYPE", "AUTOTUNE_AXES", "FS_OPTIONS" });
    add(list, Plain, kInt, { "FS_THR_VALUE", "RTL_ALT", "RTL_LOIT_TIME", "RTL_ALT_FINAL", "LAND_SPEED", "PILOT_TKOFF_ALT",
                             "DISARM_DELAY", "WPNAV_SPEED", "WPNAV_RADIUS", "WPNAV_SPEED_UP", "WPNAV_SPEED_DN", "ANGLE_MAX" });
    add(list, Plain, kFloat, { "FENCE_RADIUS", "FENCE_ALT_MAX", "ATC_RAT_RLL_P", "ATC_RAT_RLL_I", "ATC_RAT_RLL_D", "ATC_RAT_PIT_P",
                               "ATC_RAT_PIT_I", "ATC_RAT_PIT_D", "ATC_RAT_YAW_P", "ATC_RAT_YAW_I", "ATC_ANG_RLL_P", "ATC_ANG_PIT_P",
                               "ATC_ANG_YAW_P", "ATC_INPUT_TC", "PSC_ACCZ_P", "PSC_ACCZ_I", "MOT_SPIN_ARM", "MOT_SPIN_MIN",
                               "TUNE_MIN", "TUNE_MAX" });
    // Only the helicopter row asks for these. A multicopter row leaves them out, although the same
    // copter file serves both kinds.
    if (heli) {
        add(list, Choices, kInt, { "H_SV_MAN", "H_SW_TYPE", "H_SW_COL_DIR", "H_SW_LIN_SVO", "H_FLYBAR_MODE", "H_RSC_MODE",
                                   "H_TAIL_TYPE" });
        add(list, Plain, kInt, { "H_COL_MAX", "H_COL_MID", "H_COL_MIN", "H_CYC_MAX", "H_RSC_CRITICAL", "H_RSC_SETPOINT",
                                 "H_RSC_IDLE", "H_RSC_THRCRV_0", "H_RSC_THRCRV_25", "H_RSC_THRCRV_50", "H_RSC_THRCRV_75",
                                 "H_RSC_THRCRV_100", "H_RSC_GOV_SETPNT", "IM_STB_COL_1", "IM_STB_COL_2", "IM_STB_COL_3",
                                 "IM_STB_COL_4", "H_TAIL_SPEED", "H_GYR_GAIN", "H_GYR_GAIN_ACRO" });
        add(list, Plain, kFloat, { "H_RSC_RAMP_TIME", "H_RSC_RUNUP_TIME", "H_RSC_GOV_DISGAG", "H_RSC_GOV_DROOP",
                                   "H_RSC_GOV_TCGAIN", "H_RSC_GOV_RANGE", "H_COLYAW" });
    }
    return list;
}

// Used for plain fixed wings and for VTOL types alike, so Q_ENABLE and Q_RTL_ALT are expected
// whichever plane type is flown. The multicopter controllers of a QuadPlane are in
// quadPlaneControllers().
PageParameters planeParameters(bool v41)
{
    PageParameters list = commonParameters(v41) + rcOptions();
    add(list, Choices, kInt, numbered(QStringLiteral("FLTMODE%1"), 1, 6));
    // FS_GCS_ENABL is the plane's own spelling, one letter shorter than the copter's and rover's
    // FS_GCS_ENABLE. The lookup goes by exact name, so the two must not be made alike.
    add(list, Choices, kInt, { "THR_FAILSAFE", "FS_GCS_ENABL", "FS_SHORT_ACTN", "FS_LONG_ACTN", "ARMING_REQUIRE", "Q_ENABLE",
                               "RTL_AUTOLAND" });
    // FLTMODE_CH counts as a plain value here, unlike in the copter list, so only its name and
    // description are checked. Its choices are compared one by one in choiceNumbers().
    // ALT_HOLD_RTL is asked of both versions, also where the newer name exists beside it.
    add(list, Plain, kInt, { "FLTMODE_CH", "THR_FS_VALUE", "ALT_HOLD_RTL", "LAND_DISARMDELAY", "Q_RTL_ALT" });
    if (v41) {
        // Current ArduPlane's name of the return altitude.
        add(list, Plain, kFloat, { "RTL_ALTITUDE" });
    }
    return list;
}

// Serves ground rovers and boats. The mode slots are named MODE1 to MODE6 and the channel MODE_CH,
// where copters and planes have FLTMODE1 to FLTMODE6 and FLTMODE_CH.
PageParameters roverParameters(bool v41)
{
    PageParameters list = commonParameters(v41) + rcOptions();
    add(list, Choices, kInt, numbered(QStringLiteral("MODE%1"), 1, 6));
    add(list, Choices, kInt, { "MODE_CH", "FRAME_CLASS", "FRAME_TYPE", "FS_GCS_ENABLE", "FS_THR_ENABLE", "FS_CRASH_CHECK",
                               "FS_ACTION", "ARMING_REQUIRE", "FENCE_ENABLE", "FENCE_ACTION" });
    add(list, Bits, kInt, { "FENCE_TYPE" });
    add(list, Plain, kInt, { "FS_THR_VALUE" });
    add(list, Plain, kFloat, { "CRUISE_SPEED", "WP_SPEED", "WP_RADIUS" });
    return list;
}

// The only vehicle list without the RC options and without flight-mode slots. What it adds to the
// common list are leak, pressure and temperature failsafes, motor directions and the controller
// gains.
PageParameters subParameters(bool v41)
{
    PageParameters list = commonParameters(v41);
    add(list, Choices, kInt, { "FRAME_CONFIG", "FS_GCS_ENABLE", "FS_LEAK_ENABLE", "LEAK1_LOGIC", "FS_EKF_ACTION",
                               "FS_PILOT_INPUT", "FS_TEMP_ENABLE", "FS_PRESS_ENABLE", "FS_CRASH_CHECK" });
    // The number sits in the middle of the name: MOT_1_DIRECTION to MOT_8_DIRECTION.
    add(list, Choices, kInt, numbered(QStringLiteral("MOT_%1_DIRECTION"), 1, 8));
    add(list, Choices, kFloat, { "FS_EKF_THRESH" });
    add(list, Plain, kInt, { "LEAK1_PIN", "JS_LIGHTS_STEPS", "FS_PRESS_MAX", "FS_TEMP_MAX" });
    add(list, Plain, kFloat, { "FS_PILOT_TIMEOUT", "ATC_ANG_PIT_P", "ATC_ANG_RLL_P", "ATC_ANG_YAW_P", "PSC_POSXY_P", "PSC_POSZ_P",
                               "PSC_VELXY_P", "PSC_VELXY_I", "PSC_VELXY_IMAX", "PSC_VELZ_P", "PSC_ACCZ_D", "PSC_ACCZ_FLTD",
                               "PSC_ACCZ_FLTE", "PSC_ACCZ_FLTT", "PSC_ACCZ_I", "PSC_ACCZ_IMAX", "PSC_ACCZ_P", "WPNAV_ACCEL",
                               "WPNAV_ACCEL_Z", "WPNAV_RADIUS", "WPNAV_SPEED", "WPNAV_SPEED_DN", "WPNAV_SPEED_UP", "LOIT_SPEED",
                               "LOIT_ACC_MAX", "LOIT_ANG_MAX" });
    // Three axes with four terms each, twelve names such as ATC_RAT_PIT_IMAX. The feed-forward and
    // filter terms of the same controllers are asked for by configurationParameters().
    for (const char* axis : { "PIT", "RLL", "YAW" }) {
        add(list, Plain, kFloat, { QStringLiteral("ATC_RAT_%1_P").arg(QLatin1String(axis)), QStringLiteral("ATC_RAT_%1_I").arg(QLatin1String(axis)),
                                   QStringLiteral("ATC_RAT_%1_IMAX").arg(QLatin1String(axis)), QStringLiteral("ATC_RAT_%1_D").arg(QLatin1String(axis)) });
    }
    return list;
}

/// The configuration an operator edits in the parameter editor on every ArduPilot vehicle: serial
/// ports, the third EKF and its sources, the inertial sensors and the compasses; on a multicopter
/// or sub also its attitude and position controllers.
PageParameters configurationParameters(bool v41, bool multicopter)
{
    // The two flags are independent. v41 follows the metadata file; multicopter follows the
    // vehicle and is true for copters, helicopters and subs, false for planes, rovers and boats.
    PageParameters list;
    add(list, Choices, kInt, numbered(QStringLiteral("SERIAL%1_PROTOCOL"), 0, 7) + numbered(QStringLiteral("SERIAL%1_BAUD"), 0, 7));
    // The options start at port 1, while protocol and speed above start at port 0. That makes
    // seven names here and sixteen there.
    add(list, Bits, kInt, numbered(QStringLiteral("SERIAL%1_OPTIONS"), 1, 7));
    add(list, Choices, kInt, { "EK3_ENABLE", "EK3_MAG_CAL" });
    add(list, Bits, kInt, { "EK3_IMU_MASK", "EK3_GPS_CHECK", "EK3_OGN_HGT_MASK" });
    add(list, Plain, kFloat, { "EK3_VELNE_M_NSE", "EK3_VELD_M_NSE", "EK3_POSNE_M_NSE", "EK3_ALT_M_NSE", "EK3_MAG_M_NSE",
                               "EK3_YAW_M_NSE", "EK3_GLITCH_RAD" });
    add(list, Plain, kInt, { "EK3_CHECK_SCALE", "EK3_HGT_DELAY" });
    // The two files describe the EKF sources in different ways. The later one has three source
    // sets with five sources each, fifteen names; the 4.0 file has a single GPS type and a single
    // altitude source, so each version is asked for its own form only.
    if (v41) {
        for (int set = 1; set <= 3; ++set) {
            for (const char* source : { "POSXY", "VELXY", "POSZ", "VELZ", "YAW" }) {
                // Each arg() call fills the lowest marker that is left. For set 2 and "YAW" the
                // first call gives EK3_SRC2_%2 and the second EK3_SRC2_YAW, so the set number has
                // to come first.
                add(list, Choices, kInt, { QStringLiteral("EK3_SRC%1_%2").arg(set).arg(QLatin1String(source)) });
            }
        }
        add(list, Bits, kInt, { "EK3_SRC_OPTIONS", "EK3_AFFINITY", "COMPASS_OPTIONS" });
    } else {
        add(list, Choices, kInt, { "EK3_GPS_TYPE", "EK3_ALT_SOURCE" });
    }
    add(list, Choices, kInt, { "INS_USE", "INS_USE2", "INS_USE3", "INS_GYR_CAL", "INS_TRIM_OPTION", "INS_ACC_BODYFIX",
                               "INS_HNTCH_ENABLE", "INS_HNTCH_MODE" });
    add(list, Bits, kInt, { "INS_FAST_SAMPLE", "INS_ENABLE_MASK" });
    add(list, Plain, kInt, { "INS_ACC_ID", "INS_ACC2_ID", "INS_ACC3_ID", "INS_GYR_ID", "INS_GYR2_ID", "INS_GYR3_ID" });
    // Both value lists are collected first and added together after the axis loop, since all of
    // them are plain floats. The fixed names come first, then the per-axis ones.
    QStringList insValues{ "INS_STILL_THRESH", "INS_HNTCH_FREQ", "INS_HNTCH_BW", "INS_HNTCH_ATT", "INS_HNTCH_REF",
                           "INS_GYRO_FILTER", "INS_ACCEL_FILTER" };
    QStringList compassValues{ "COMPASS_OFFS_MAX", "COMPASS_FLTR_RNG", "COMPASS_SCALE", "COMPASS_SCALE2", "COMPASS_SCALE3" };
    // Each axis brings eight inertial sensor names and nine compass names. With the 7 and 5 fixed
    // names this makes 7 + 24 = 31 and 5 + 27 = 32, so 63 names go into the add() call below.
    for (const QString& axis : { QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z") }) {
        // The offsets start at the second accelerometer, because INS_ACCOFFS_X, _Y and _Z are
        // already in commonParameters(). The scales and the gyro offsets are listed here for all
        // three sensors.
        insValues << "INS_ACC2OFFS_" + axis << "INS_ACC3OFFS_" + axis << "INS_ACCSCAL_" + axis << "INS_ACC2SCAL_" + axis
                  << "INS_ACC3SCAL_" + axis << "INS_GYROFFS_" + axis << "INS_GYR2OFFS_" + axis << "INS_GYR3OFFS_" + axis;
        // The first compass has no number in its names, the others do: COMPASS_DIA_X,
        // COMPASS_DIA2_X, COMPASS_DIA3_X.
        for (const QString& compass : { QString(), QStringLiteral("2"), QStringLiteral("3") }) {
            compassValues << "COMPASS_DIA" + compass + "_" + axis << "COMPASS_ODI" + compass + "_" + axis
                          << "COMPASS_MOT" + compass + "_" + axis;
        }
    }
    add(list, Plain, kFloat, insValues + compassValues);
    add(list, Choices, kInt, { "COMPASS_ENABLE", "COMPASS_EXTERNAL", "COMPASS_EXTERN2", "COMPASS_EXTERN3", "COMPASS_MOTCT",
                               "COMPASS_AUTO_ROT" });
    add(list, Bits, kInt, { "COMPASS_TYPEMASK" });
    // Only vehicles that fly, or dive, on the ATC_ and PSC_ controllers are asked for these. A
    // QuadPlane keeps the like under other prefixes, see quadPlaneControllers(), and so its rows
    // do not set this flag.
    if (multicopter) {
        add(list, Choices, kInt, { "ATC_ANGLE_BOOST", "ATC_RATE_FF_ENAB" });
        add(list, Plain, kFloat, { "ATC_ANG_LIM_TC", "ATC_SLEW_YAW", "ATC_RATE_R_MAX", "ATC_RATE_P_MAX", "ATC_RATE_Y_MAX",
                                   "ATC_ACCEL_R_MAX", "ATC_ACCEL_P_MAX", "ATC_ACCEL_Y_MAX", "PSC_ACC_XY_FILT",
                                   "PSC_ANGLE_MAX", "PSC_VELXY_D", "PSC_ACCZ_FLTE" });
        for (const char* axis : { "RLL", "PIT", "YAW" }) {
            for (const char* term : { "P", "I", "D", "IMAX", "FF", "FLTT", "FLTE", "FLTD" }) {
                // The two-argument arg() fills both markers in one pass. Three axes with eight
                // terms give 24 names, from ATC_RAT_RLL_P to ATC_RAT_YAW_FLTD.
                add(list, Plain, kFloat, { QStringLiteral("ATC_RAT_%1_%2").arg(QLatin1String(axis), QLatin1String(term)) });
            }
        }
    }
    return list;
}

/// A QuadPlane's multicopter controllers, kept under Q_A_ and Q_P_.
PageParameters quadPlaneControllers()
{
    // Takes no version flag, because the same names are asked of the 4.3 and the 4.0 row. One of
    // these rows uses a plain fixed wing, so the names have to be found without the vehicle being
    // of a VTOL type.
    PageParameters list;
    add(list, Choices, kInt, { "Q_A_ANGLE_BOOST", "Q_A_RATE_FF_ENAB" });
    add(list, Plain, kFloat, { "Q_A_ANG_RLL_P", "Q_A_ANG_PIT_P", "Q_A_ANG_YAW_P", "Q_A_INPUT_TC", "Q_A_THR_MIX_MAN",
                               "Q_P_POSXY_P", "Q_P_POSZ_P", "Q_P_VELXY_P", "Q_P_VELXY_I", "Q_P_VELZ_P", "Q_P_ACCZ_P",
                               "Q_P_ACCZ_I", "Q_P_ACCZ_D", "Q_P_ANGLE_MAX" });
    // The same three axes and eight terms as in configurationParameters(), with Q_A_RAT_ in place
    // of ATC_RAT_. A term added in one place usually belongs in the other as well.
    for (const char* axis : { "RLL", "PIT", "YAW" }) {
        for (const char* term : { "P", "I", "D", "IMAX", "FF", "FLTT", "FLTE", "FLTD" }) {
            add(list, Plain, kFloat, { QStringLiteral("Q_A_RAT_%1_%2").arg(QLatin1String(axis), QLatin1String(term)) });
        }
    }
    return list;
}

} // namespace

// Lets the two list types travel in a QVariant, which the test tables need for addColumn() and
// QFETCH(). The macro has to stand outside any namespace and before the first use of the types.
// The aliases also matter: a comma inside the template arguments of ChoiceList would split the
// macro's argument.
Q_DECLARE_METATYPE(PageParameters)
Q_DECLARE_METATYPE(ChoiceList)

class TestAPMParameterMetaDataFiles : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() before and cleanup() after each test function, and for a test with a
    // table once around every row. Each row therefore starts with a fresh toolbox.
    void init();
    void cleanup();

    // Qt Test pairs slots by name: it calls the one ending in _data to fill the table, then runs
    // the test once per row. Renaming one of a pair without the other leaves the test without its
    // table.
    void pageParametersHaveMetadata_data();
    void pageParametersHaveMetadata();
    void flightModeChoicesAreTheAutopilotsModes_data();
    void flightModeChoicesAreTheAutopilotsModes();
    void copterModeNumbers();
    void choiceNumbers_data();
    void choiceNumbers();
    void choiceNotOffered_data();
    void choiceNotOffered();
    void choiceOffered_data();
    void choiceOffered();
    void ranges_data();
    void ranges();
    void units_data();
    void units();
    void vehiclesOwnValuesAccepted_data();
    void vehiclesOwnValuesAccepted();
    void filesLoadWithoutWarnings_data();
    void filesLoadWithoutWarnings();

private:
    /// An offline ArduPilot vehicle of the type on firmware 4.<minor>.<patch>.
    std::unique_ptr<Vehicle> _vehicle(int vehicleType, int minor, int patch = 0);
    /// The vehicle's metadata file as the plugin picks it, loaded by the plugin.
    std::unique_ptr<QObject> _load(Vehicle& vehicle);
    /// The metadata the plugin gives the vehicle's parameter.
    FactMetaData* _metaData(Vehicle& vehicle, QObject* file, const QString& name, FactMetaData::ValueType_t type);
    /// The metadata of the parameter in the file picked for an offline vehicle of the type on
    /// firmware 4.<minor>; the vehicle and the file are kept until the test function ends.
    FactMetaData* _openMetaData(int vehicleType, int minor, const QString& name, FactMetaData::ValueType_t type);

    // The vehicle and file behind the pointer that _openMetaData() last returned. A test must
    // finish with that pointer before it calls _openMetaData() again, since the call replaces
    // both. cleanup() empties them while the fixture still has its toolbox.
    std::unique_ptr<Vehicle> _openVehicle;
    std::unique_ptr<QObject> _openFile;

    // Supplies the toolbox whose firmware plugin manager each vehicle is built with. It is only
    // usable between setUp() in init() and tearDown() in cleanup().
    VehicleTestFixture _fixture;
};

void TestAPMParameterMetaDataFiles::init()
{
    // Turns off debug output of all logging categories for the time of the test. The filter holds
    // for the whole process, which is why cleanup() has to take it back. Warnings still come
    // through.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
}

// Runs also when a test left early through a failed QVERIFY or QCOMPARE, so nothing of a failed
// row reaches the next one.
void TestAPMParameterMetaDataFiles::cleanup()
{
    // The order is the reverse of the set-up: the loaded file, then the vehicle whose plugin
    // loaded it, then the toolbox that the vehicle was built from.
    _openFile.reset();
    _openVehicle.reset();
    _fixture.tearDown();
    // Empty rules remove the filter that init() set.
    QLoggingCategory::setFilterRules(QString());
}

// Builds a vehicle without any link. fixture.setUp() must have run, because the constructor is
// given the toolbox's plugin manager. The caller owns the vehicle and must drop it before the
// fixture is torn down.
std::unique_ptr<Vehicle> TestAPMParameterMetaDataFiles::_vehicle(int vehicleType, int minor, int patch)
{
    // The tables carry the vehicle type as a plain int, so that no extra type has to be declared
    // for their columns; it is turned back into a MAV_TYPE here.
    std::unique_ptr<Vehicle> vehicle(new Vehicle(MAV_AUTOPILOT_ARDUPILOTMEGA, static_cast<MAV_TYPE>(vehicleType),
                                                 _fixture.toolbox()->firmwarePluginManager()));
    // The version has to be set before _load() is called, as the plugin picks the metadata file
    // from the vehicle it is given. Minor 3, for example, leads to the 4.1 file.
    vehicle->setFirmwareVersion(4, minor, patch, FIRMWARE_VERSION_TYPE_OFFICIAL);
    return vehicle;
}

// Goes through the plugin, so the test sees what the application would get for this vehicle. The
// file must be one that _load() returned for the same vehicle. The result is a borrowed pointer
// that the tests do not delete.
FactMetaData* TestAPMParameterMetaDataFiles::_metaData(Vehicle& vehicle, QObject* file, const QString& name,
                                                       FactMetaData::ValueType_t type)
{
    return vehicle.firmwarePlugin()->_getMetaDataForFact(file, name, type, static_cast<MAV_TYPE>(vehicle.vehicleType()));
}

// Chains _vehicle(), _load() and _metaData() for tests that look at one parameter per row. Returns
// null if the file is absent, so callers check the pointer before using it. The patch number stays
// 0.
FactMetaData* TestAPMParameterMetaDataFiles::_openMetaData(int vehicleType, int minor, const QString& name,
                                                           FactMetaData::ValueType_t type)
{
    // The old file goes first, while the vehicle it was loaded through still exists; the next
    // assignment then destroys that vehicle.
    _openFile.reset();
    _openVehicle = _vehicle(vehicleType, minor);
    _openFile = _load(*_openVehicle);
    // Without this guard a missing file would be passed to the plugin as a null object.
    return _openFile ? _metaData(*_openVehicle, _openFile.get(), name, type) : nullptr;
}

std::unique_ptr<QObject> TestAPMParameterMetaDataFiles::_load(Vehicle& vehicle)
{
    // The plugin names the file itself. That keeps the choice of file under test, where a path
    // written here would skip it.
    const QString file = vehicle.firmwarePlugin()->internalParameterMetaDataFile(&vehicle);
    // Stops at a wrong or unregistered resource path with the path in the log. The callers then
    // fail on the null result instead of on a long list of parameters without metadata.
    if (!QFile::exists(file)) {
        qWarning() << "No metadata file" << file;
        return nullptr;
    }
    // Takes over the raw pointer that the plugin returns, so the loaded metadata is freed with the
    // unique_ptr.
    return std::unique_ptr<QObject>(vehicle.firmwarePlugin()->loadParameterMetaData(file));
}

// Each row joins a vehicle type, a minor version and the list expected for them. The flags given
// to the list builders must match the row: v41 is true with minor 3 and false with minor 0.
void TestAPMParameterMetaDataFiles::pageParametersHaveMetadata_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("minor");
    QTest::addColumn<PageParameters>("parameters");

    // 4.3 takes the 4.1 file, 4.0.7 the 4.0 file.
    QTest::newRow("copter 4.3") << int(MAV_TYPE_QUADROTOR) << 3 << copterParameters(true, false);
    // A hexarotor where the 4.3 row has a quadrotor: both have to lead to copter metadata. The
    // configuration rows use an octorotor in the same way.
    QTest::newRow("copter 4.0") << int(MAV_TYPE_HEXAROTOR) << 0 << copterParameters(false, false);
    QTest::newRow("heli 4.3")   << int(MAV_TYPE_HELICOPTER) << 3 << copterParameters(true, true);
    QTest::newRow("plane 4.3")  << int(MAV_TYPE_FIXED_WING) << 3 << planeParameters(true);
    // A VTOL type is expected to get the plane's metadata, so it is checked against the plane
    // list.
    QTest::newRow("quadplane 4.0") << int(MAV_TYPE_VTOL_TILTROTOR) << 0 << planeParameters(false);
    QTest::newRow("rover 4.3")  << int(MAV_TYPE_GROUND_ROVER) << 3 << roverParameters(true);
    QTest::newRow("boat 4.0")   << int(MAV_TYPE_SURFACE_BOAT) << 0 << roverParameters(false);
    QTest::newRow("sub 4.3")    << int(MAV_TYPE_SUBMARINE) << 3 << subParameters(true);
    QTest::newRow("sub 4.0")    << int(MAV_TYPE_SUBMARINE) << 0 << subParameters(false);
    QTest::newRow("copter 4.3 configuration") << int(MAV_TYPE_QUADROTOR) << 3 << configurationParameters(true, true);
    QTest::newRow("copter 4.0 configuration") << int(MAV_TYPE_OCTOROTOR) << 0 << configurationParameters(false, true);
    // The second flag is true for the helicopter too, and for the subs further down: they are
    // asked for the same attitude controller names as a multicopter.
    QTest::newRow("heli 4.3 configuration") << int(MAV_TYPE_HELICOPTER) << 3 << configurationParameters(true, true);
    QTest::newRow("plane 4.3 configuration") << int(MAV_TYPE_FIXED_WING) << 3 << configurationParameters(true, false);
    QTest::newRow("plane 4.0 configuration") << int(MAV_TYPE_FIXED_WING) << 0 << configurationParameters(false, false);
    QTest::newRow("quadplane 4.3 controllers") << int(MAV_TYPE_VTOL_TILTROTOR) << 3 << quadPlaneControllers();
    QTest::newRow("quadplane 4.0 controllers") << int(MAV_TYPE_FIXED_WING) << 0 << quadPlaneControllers();
    QTest::newRow("rover 4.3 configuration") << int(MAV_TYPE_GROUND_ROVER) << 3 << configurationParameters(true, false);
    QTest::newRow("boat 4.0 configuration") << int(MAV_TYPE_SURFACE_BOAT) << 0 << configurationParameters(false, false);
    QTest::newRow("sub 4.3 configuration") << int(MAV_TYPE_SUBMARINE) << 3 << configurationParameters(true, true);
    QTest::newRow("sub 4.0 configuration") << int(MAV_TYPE_SUBMARINE) << 0 << configurationParameters(false, true);
}

// Looks up each listed parameter and gathers what is wrong, so that one run names all the gaps of
// a row and not just the first. A missing file or a null result ends the row at once.
void TestAPMParameterMetaDataFiles::pageParametersHaveMetadata()
{
    QFETCH(int, vehicleType);
    QFETCH(int, minor);
    QFETCH(PageParameters, parameters);

    // Patch 7 makes the older rows run as 4.0.7 and the later ones as 4.3.7. The other tests leave
    // the patch at 0, so both forms of version are covered.
    std::unique_ptr<Vehicle> vehicle = _vehicle(vehicleType, minor, 7);
    std::unique_ptr<QObject> metaDataFile = _load(*vehicle);
    QVERIFY(metaDataFile);

    QStringList problems;
    for (const PageParameter& parameter : qAsConst(parameters)) {
        FactMetaData* metaData = _metaData(*vehicle, metaDataFile.get(), parameter.name, parameter.type);
        QVERIFY(metaData);
        // A non-null result does not yet show that the file has an entry, so the name is compared
        // first. The checks form one chain and each parameter gets at most one message: an entry
        // without a description is not also reported for lacking choices.
        if (metaData->name() != parameter.name) {
            problems << parameter.name + QStringLiteral(": no metadata");
        } else if (metaData->shortDescription().isEmpty()) {
            problems << parameter.name + QStringLiteral(": no description");
        } else if (parameter.use == Choices && metaData->enumStrings().isEmpty()) {
            // Choices and bits are separate lists in the metadata, and neither stands in for the
            // other. A parameter marked Choices that has bits only ends up here.
            problems << parameter.name + QStringLiteral(": no choices");
        } else if (parameter.use == Bits && metaData->bitmaskStrings().isEmpty()) {
            problems << parameter.name + QStringLiteral(": no bits");
        }
    }
    // Prints all collected problems in one line, such as "RTL_ALT: no description; TUNE: no
    // choices".
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
}

// The rows sample different parameters: the first and the last mode slot of a copter, a plane's
// slot and its INITIAL_MODE, and the rover's MODE1. For copters copterModeNumbers() goes through
// all six slots.
void TestAPMParameterMetaDataFiles::flightModeChoicesAreTheAutopilotsModes_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("modeParameter");

    QTest::newRow("copter 4.3") << int(MAV_TYPE_QUADROTOR) << 3 << "FLTMODE1";
    QTest::newRow("copter 4.0") << int(MAV_TYPE_QUADROTOR) << 0 << "FLTMODE6";
    QTest::newRow("plane 4.3")  << int(MAV_TYPE_FIXED_WING) << 3 << "FLTMODE1";
    QTest::newRow("plane 4.1")  << int(MAV_TYPE_FIXED_WING) << 1 << "INITIAL_MODE";
    QTest::newRow("rover 4.3")  << int(MAV_TYPE_GROUND_ROVER) << 3 << "MODE1";
}

// The check runs one way only, from the plugin's modes to the choices. A choice the plugin has no
// mode for passes here; the copter's full list is pinned by copterModeNumbers().
void TestAPMParameterMetaDataFiles::flightModeChoicesAreTheAutopilotsModes()
{
    // Every mode the plugin can command (other than the start-up state) is offered with the
    // number the plugin sends for it.
    QFETCH(int, vehicleType);
    QFETCH(int, minor);
    QFETCH(QString, modeParameter);

    FactMetaData* metaData = _openMetaData(vehicleType, minor, modeParameter, FactMetaData::valueTypeInt8);
    QVERIFY(metaData);
    // Tells a parameter without any choices apart from one that lacks a single mode, which is
    // reported by name and number below.
    QVERIFY(!metaData->enumValues().isEmpty());

    Vehicle* vehicle = _openVehicle.get();
    const QStringList modes = vehicle->firmwarePlugin()->flightModes(vehicle);
    // Without this an empty mode list would skip the loop and the test would pass without having
    // compared anything.
    QVERIFY(!modes.isEmpty());
    for (const QString& mode : modes) {
        uint8_t  baseMode = 0;
        uint32_t customMode = 0;
        // setFlightMode() is used as a translator: it fills in the numbers for a mode name and
        // nothing is sent. It has to succeed for every name that flightModes() returned.
        QVERIFY(vehicle->firmwarePlugin()->setFlightMode(mode, &baseMode, &customMode));
        // The custom mode is unsigned, the choices are compared as int, hence the cast. On a
        // copter, for instance, "RTL" has to come back as 6 and 6 has to be in the list.
        QVERIFY2(metaData->enumValues().contains(QVariant(int(customMode))),
                 qPrintable(QStringLiteral("%1 (%2) is not among the choices").arg(mode).arg(customMode)));
    }
}

void TestAPMParameterMetaDataFiles::copterModeNumbers()
{
    // The copter's flight-mode numbers, each with its name.
    const QList<QPair<int, QString>> expected = {
        { 0, "Stabilize" }, { 1, "Acro" }, { 2, "AltHold" }, { 3, "Auto" }, { 4, "Guided" }, { 5, "Loiter" },
        { 6, "RTL" }, { 7, "Circle" }, { 9, "Land" }, { 11, "Drift" }, { 13, "Sport" }, { 14, "Flip" },
        { 15, "AutoTune" }, { 16, "PosHold" }, { 17, "Brake" }, { 18, "Throw" }, { 19, "Avoid_ADSB" },
        { 20, "Guided_NoGPS" }, { 21, "Smart_RTL" }, { 22, "FlowHold" }, { 23, "Follow" }, { 24, "ZigZag" },
        { 25, "SystemID" }, { 26, "Heli_Autorotate" }, { 27, "Auto RTL" },
    };
    // The table above has 25 entries and leaves out 8, 10 and 12. Those gaps are part of the
    // expectation, so a number cannot be worked out from the position in the list.
    std::unique_ptr<Vehicle> vehicle = _vehicle(MAV_TYPE_QUADROTOR, 3);
    std::unique_ptr<QObject> metaDataFile = _load(*vehicle);
    QVERIFY(metaDataFile);
    // All six slots are compared in full, because each has its own entry in the metadata and one
    // of them could differ from the rest.
    for (int slot = 1; slot <= 6; ++slot) {
        FactMetaData* metaData = _metaData(*vehicle, metaDataFile.get(), QStringLiteral("FLTMODE%1").arg(slot), FactMetaData::valueTypeUint8);
        // The count comes first: QCOMPARE leaves the function if it differs, and the loop below
        // reads the values by the expected index. It also catches extra choices at the end.
        QCOMPARE(metaData->enumValues().count(), expected.count());
        for (int i = 0; i < expected.count(); ++i) {
            // Number and text are compared at the same position, so the order of the choices
            // counts as well.
            QCOMPARE(metaData->enumValues().at(i).toInt(), expected.at(i).first);
            QCOMPARE(metaData->enumStrings().at(i), expected.at(i).second);
        }
    }
}

// The bits column tells whether the expected pairs are read from the bits or from the choices.
// Expected lists are complete and in file order; a choice added to a metadata file needs the same
// change here.
void TestAPMParameterMetaDataFiles::choiceNumbers_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<bool>("bits");
    QTest::addColumn<ChoiceList>("expected");

    // Failsafe actions: a wrong number makes the vehicle do something else when the link or the battery fails.
    // A copter flies RTL on the old "continue the mission" code 2; 4.2 and later (the 4.1 file)
    // also land by the landing sequence (6) or brake (7).
    const ChoiceList copterRcFailsafe40{ { 0, "Disabled" }, { 1, "Enabled always RTL" },
                                         { 2, "Enabled always RTL (old code 2)" }, { 3, "Enabled always Land" },
                                         { 4, "Enabled always SmartRTL or RTL" }, { 5, "Enabled always SmartRTL or Land" } };
    // The later list is the 4.0 list with two entries appended, eight in all. Changing the shared
    // part changes the expectation for both versions.
    QTest::newRow("copter RC failsafe") << int(MAV_TYPE_QUADROTOR) << 3 << "FS_THR_ENABLE" << false
        << copterRcFailsafe40 + ChoiceList{ { 6, "Enabled Auto DO_LAND_START or RTL" }, { 7, "Enabled always Brake or Land" } };
    QTest::newRow("copter 4.0 RC failsafe") << int(MAV_TYPE_QUADROTOR) << 0 << "FS_THR_ENABLE" << false << copterRcFailsafe40;
    const ChoiceList copterGcsFailsafe40{ { 0, "Disabled/NoAction" }, { 1, "RTL" }, { 2, "RTL (old code 2)" },
                                          { 3, "SmartRTL or RTL" }, { 4, "SmartRTL or Land" }, { 5, "Land" } };
    // Built like the RC failsafe above, with the 4.0 list as its first six entries. The numbers
    // are not shared between the two: Land is 3 for the RC failsafe and 5 here.
    QTest::newRow("copter GCS failsafe") << int(MAV_TYPE_HEXAROTOR) << 3 << "FS_GCS_ENABLE" << false
        << copterGcsFailsafe40 + ChoiceList{ { 6, "Auto DO_LAND_START or RTL" }, { 7, "Brake or Land" } };
    QTest::newRow("copter 4.0 GCS failsafe") << int(MAV_TYPE_QUADROTOR) << 0 << "FS_GCS_ENABLE" << false << copterGcsFailsafe40;
    QTest::newRow("copter battery") << int(MAV_TYPE_QUADROTOR) << 3 << "BATT_FS_LOW_ACT" << false
        << ChoiceList{ { 0, "None" }, { 1, "Land" }, { 2, "RTL" }, { 3, "SmartRTL or RTL" }, { 4, "SmartRTL or Land" },
                    { 5, "Terminate" } };
    // Numbers 1 and 2 trade places between vehicles: a copter's 1 is Land and 2 is RTL, a plane's
    // 1 is RTL and 2 is Land. This is why the battery actions cannot share one list.
    QTest::newRow("plane battery") << int(MAV_TYPE_FIXED_WING) << 3 << "BATT_FS_CRT_ACT" << false
        << ChoiceList{ { 0, "None" }, { 1, "RTL" }, { 2, "Land" }, { 3, "Terminate" }, { 4, "QLand" } };
    QTest::newRow("plane long failsafe") << int(MAV_TYPE_FIXED_WING) << 0 << "FS_LONG_ACTN" << false
        << ChoiceList{ { 0, "Continue" }, { 1, "ReturnToLaunch" }, { 2, "Glide" }, { 3, "Deploy Parachute" } };
    QTest::newRow("rover failsafe") << int(MAV_TYPE_GROUND_ROVER) << 3 << "FS_ACTION" << false
        << ChoiceList{ { 0, "Nothing" }, { 1, "RTL" }, { 2, "Hold" }, { 3, "SmartRTL or RTL" }, { 4, "SmartRTL or Hold" } };
    QTest::newRow("sub GCS failsafe") << int(MAV_TYPE_SUBMARINE) << 3 << "FS_GCS_ENABLE" << false
        << ChoiceList{ { 0, "Disabled" }, { 1, "Warn only" }, { 2, "Disarm" }, { 3, "Enter depth hold mode" },
                    { 4, "Enter surface mode" } };
    // A rover offers no altitude fence, in any version.
    QTest::newRow("rover fence kinds") << int(MAV_TYPE_GROUND_ROVER) << 3 << "FENCE_TYPE" << true
        << ChoiceList{ { 2, "Circle" }, { 4, "Polygon" } };
    // With bits the numbers are mask values and not bit positions: Circle is 2 and Polygon is 4,
    // so a rover with both fences holds 6.
    QTest::newRow("rover 4.0 fence kinds") << int(MAV_TYPE_GROUND_ROVER) << 0 << "FENCE_TYPE" << true
        << ChoiceList{ { 2, "Circle" }, { 4, "Polygon" } };
    // Choosing "Steep" writes the autopilot's steep slope.
    QTest::newRow("copter RTL cone") << int(MAV_TYPE_QUADROTOR) << 3 << "RTL_CONE_SLOPE" << false
        << ChoiceList{ { 0, "Disabled" }, { 1, "Shallow" }, { 3, "Steep" } };
    // There is no choice 2: the list goes from 1 straight to 3. The parameter is a float on the
    // vehicle, but the choices are whole numbers, so the int32 lookup in choiceNumbers() loses
    // nothing.
    QTest::newRow("copter 4.0 RTL cone") << int(MAV_TYPE_QUADROTOR) << 0 << "RTL_CONE_SLOPE" << false
        << ChoiceList{ { 0, "Disabled" }, { 1, "Shallow" }, { 3, "Steep" } };
    QTest::newRow("sub fence action") << int(MAV_TYPE_SUBMARINE) << 3 << "FENCE_ACTION" << false
        << ChoiceList{ { 0, "Report Only" }, { 1, "RTL or Land" } };
    QTest::newRow("sub 4.0 fence action") << int(MAV_TYPE_SUBMARINE) << 0 << "FENCE_ACTION" << false
        << ChoiceList{ { 0, "Report Only" }, { 1, "RTL or Land" } };
    // Ends up with 17 entries: 0 for "Disabled", then 1 to 16 as "Channel 1" to "Channel 16".
    ChoiceList planeModeChannels{ { 0, "Disabled" } };
    for (int channel = 1; channel <= 16; ++channel) {
        planeModeChannels << qMakePair(channel, QStringLiteral("Channel %1").arg(channel));
    }
    QTest::newRow("plane mode channel") << int(MAV_TYPE_FIXED_WING) << 3 << "FLTMODE_CH" << false << planeModeChannels;
    QTest::newRow("plane 4.0 mode channel") << int(MAV_TYPE_FIXED_WING) << 0 << "FLTMODE_CH" << false << planeModeChannels;
    // The gimbal drivers 4.0 and 4.1 have.
    const ChoiceList mounts{ { 0, "None" }, { 1, "Servo" }, { 2, "3DR Solo" }, { 3, "Alexmos Serial" },
                             { 4, "SToRM32 MAVLink" }, { 5, "SToRM32 Serial" } };
    // Minor 1 is used on purpose in this row, where most others have 0 or 3. It takes the 4.1 file
    // as 4.3 does, and the old gimbal parameter there must still have the same six drivers as in
    // 4.0.
    QTest::newRow("copter 4.1 gimbals") << int(MAV_TYPE_QUADROTOR) << 1 << "MNT_TYPE" << false << mounts;
    QTest::newRow("sub 4.0 gimbals") << int(MAV_TYPE_SUBMARINE) << 0 << "MNT_TYPE" << false << mounts;
    // The first gimbal and camera of 4.3 and later, on every vehicle.
    const ChoiceList mount1Types = mounts + ChoiceList{ { 6, "Gremsy" }, { 7, "BrushlessPWM" }, { 8, "Siyi" },
                                                        { 9, "Scripting" }, { 10, "Xacti" }, { 11, "Viewpro" } };
    const ChoiceList mount1Modes{ { 0, "Retracted" }, { 1, "Neutral" }, { 2, "MavLink Targeting" }, { 3, "RC Targeting" },
                                  { 4, "GPS Point" }, { 5, "SysID Target" }, { 6, "Home Location" } };
    const ChoiceList camera1Types{ { 0, "None" }, { 1, "Servo" }, { 2, "Relay" }, { 3, "GoPro in Solo Gimbal" },
                                   { 4, "Mount (camera of the gimbal driver)" }, { 5, "MAVLink" }, { 6, "MAVLinkCamV2" },
                                   { 7, "Scripting" } };
    const QList<QPair<int, QString>> vehicles{ { int(MAV_TYPE_QUADROTOR), "copter" }, { int(MAV_TYPE_FIXED_WING), "plane" },
                                               { int(MAV_TYPE_GROUND_ROVER), "rover" }, { int(MAV_TYPE_SUBMARINE), "sub" } };
    // Three rows for each of the four vehicles, twelve in all. The vehicle name in the row title
    // keeps titles apart, since the parameter names repeat.
    for (const auto& vehicle : vehicles) {
        QTest::newRow(qPrintable(vehicle.second + " MNT1_TYPE")) << vehicle.first << 3 << "MNT1_TYPE" << false << mount1Types;
        QTest::newRow(qPrintable(vehicle.second + " MNT1_DEFLT_MODE")) << vehicle.first << 3 << "MNT1_DEFLT_MODE" << false << mount1Modes;
        QTest::newRow(qPrintable(vehicle.second + " CAM1_TYPE")) << vehicle.first << 3 << "CAM1_TYPE" << false << camera1Types;
    }
    // Each vehicle's own arming checks: a plane checks its airspeed and has no visual odometry check.
    const ChoiceList checks40{ { 1, "All" }, { 2, "Barometer" }, { 4, "Compass" }, { 8, "GPS lock" }, { 16, "INS" },
                               { 32, "Parameters" }, { 64, "RC Channels" }, { 128, "Board voltage" },
                               { 256, "Battery Level" }, { 1024, "Logging Available" },
                               { 2048, "Hardware safety switch" }, { 4096, "GPS Configuration" }, { 8192, "System" },
                               { 16384, "Mission" }, { 32768, "Rangefinder" } };
    ChoiceList planeChecks41 = checks40;
    // Index 9 is the place between 256 (index 8) and 1024, so the list stays in rising order. The
    // comparison is by position, and an entry appended at the end would not match.
    planeChecks41.insert(9, qMakePair(512, QStringLiteral("Airspeed")));
    // The plane skips 262144, so its list goes from 131072 to 524288. It has 15 + 1 + 3 = 19
    // entries.
    planeChecks41 << qMakePair(65536, QStringLiteral("Camera")) << qMakePair(131072, QStringLiteral("AuxAuth"))
                  << qMakePair(524288, QStringLiteral("FFT"));
    QTest::newRow("plane 4.1 arming checks") << int(MAV_TYPE_FIXED_WING) << 1 << "ARMING_CHECK" << true << planeChecks41;
    // The copter keeps the gap at 512 and has 262144 instead. This list also has 19 entries, so
    // the count alone would not tell it from the plane's.
    ChoiceList copterChecks41 = checks40;
    copterChecks41 << qMakePair(65536, QStringLiteral("Camera")) << qMakePair(131072, QStringLiteral("AuxAuth"))
                   << qMakePair(262144, QStringLiteral("VisualOdometry")) << qMakePair(524288, QStringLiteral("FFT"));
    QTest::newRow("copter 4.1 arming checks") << int(MAV_TYPE_QUADROTOR) << 1 << "ARMING_CHECK" << true << copterChecks41;
    // A rover has just off and on, while the plane's row at the end of this table has three
    // choices for the same parameter name.
    QTest::newRow("rover arming") << int(MAV_TYPE_GROUND_ROVER) << 3 << "ARMING_REQUIRE" << false
        << ChoiceList{ { 0, "Disabled" }, { 1, "Enabled" } };
    // Serial port speeds are stored in thousands of bits per second (111 and 1500 as they are).
    QTest::newRow("serial speeds") << int(MAV_TYPE_QUADROTOR) << 3 << "SERIAL2_BAUD" << false
        << ChoiceList{ { 1, "1200" }, { 2, "2400" }, { 4, "4800" }, { 9, "9600" }, { 19, "19200" }, { 38, "38400" },
                       { 57, "57600" }, { 111, "111100" }, { 115, "115200" }, { 230, "230400" }, { 256, "256000" },
                       { 460, "460800" }, { 500, "500000" }, { 921, "921600" }, { 1500, "1500000" } };
    QTest::newRow("EKF yaw source") << int(MAV_TYPE_GROUND_ROVER) << 3 << "EK3_SRC2_YAW" << false
        << ChoiceList{ { 0, "None" }, { 1, "Compass" }, { 2, "GPS" }, { 3, "GPS with Compass Fallback" }, { 6, "ExternalNav" } };
    // The numbers belong to the single source and are not common to all: GPS is 3 here and 2 for
    // the yaw source above. Both lists leave out 5, so ExternalNav stays 6.
    QTest::newRow("EKF vertical position source") << int(MAV_TYPE_FIXED_WING) << 3 << "EK3_SRC1_POSZ" << false
        << ChoiceList{ { 0, "None" }, { 1, "Baro" }, { 2, "RangeFinder" }, { 3, "GPS" }, { 4, "Beacon" }, { 6, "ExternalNav" } };
    QTest::newRow("plane arming") << int(MAV_TYPE_FIXED_WING) << 3 << "ARMING_REQUIRE" << false
        << ChoiceList{ { 0, "Disabled" }, { 1, "THR_MIN PWM when disarmed" }, { 2, "0 PWM when disarmed" } };
}

// Compares the complete list of one parameter, numbers and texts together, with the row's
// expectation. An extra, missing, renamed or moved entry fails.
void TestAPMParameterMetaDataFiles::choiceNumbers()
{
    QFETCH(int, vehicleType);
    QFETCH(int, minor);
    QFETCH(QString, parameter);
    QFETCH(bool, bits);
    QFETCH(ChoiceList, expected);

    FactMetaData* metaData = _openMetaData(vehicleType, minor, parameter, FactMetaData::valueTypeInt32);
    QVERIFY(metaData);
    // Guards against a result that is not the entry asked for, before its lists are read.
    QCOMPARE(metaData->name(), parameter);
    // Values and texts must come from the same kind of list, so both lines switch on the same
    // flag.
    const QVariantList values = bits ? metaData->bitmaskValues() : metaData->enumValues();
    const QStringList  texts  = bits ? metaData->bitmaskStrings() : metaData->enumStrings();
    ChoiceList actual;
    // Pairs the two parallel lists by index and stops at the end of the shorter one, so neither
    // access can run past its list.
    for (int i = 0; i < values.count() && i < texts.count(); ++i) {
        actual << qMakePair(values.at(i).toInt(), texts.at(i));
    }
    QCOMPARE(actual, expected);
}

// Each row has a value that must be absent and one that must be present in the same list. The
// second shows that the list was really read.
void TestAPMParameterMetaDataFiles::choiceNotOffered_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("offered");

    // Auto RTL is reported by the copter, never started in; every other mode is offered.
    QTest::newRow("copter 4.1 initial mode") << int(MAV_TYPE_QUADROTOR) << 1 << "INITIAL_MODE" << 27 << 26;
    // The mode slots of the same copter do offer 27, as copterModeNumbers() demands. INITIAL_MODE
    // therefore needs a list of its own, one entry shorter.
    QTest::newRow("copter 4.3 initial mode") << int(MAV_TYPE_QUADROTOR) << 3 << "INITIAL_MODE" << 27 << 26;
    // 4.0 has no first-gimbal RC functions (its gimbal takes MNT_RC_IN_*).
    QTest::newRow("copter 4.0 RC option") << int(MAV_TYPE_QUADROTOR) << 0 << "RC6_OPTION" << 213 << 105;
    // 212 to 214 are the gimbal functions that choiceOffered_data() expects from the later files.
    // The two rows here pick one of them each.
    QTest::newRow("plane 4.0 RC option") << int(MAV_TYPE_FIXED_WING) << 0 << "RC9_OPTION" << 212 << 105;
}

void TestAPMParameterMetaDataFiles::choiceNotOffered()
{
    QFETCH(int, vehicleType);
    QFETCH(int, minor);
    QFETCH(QString, parameter);
    QFETCH(int, value);
    QFETCH(int, offered);

    FactMetaData* metaData = _openMetaData(vehicleType, minor, parameter, FactMetaData::valueTypeInt16);
    QVERIFY(metaData);
    QCOMPARE(metaData->name(), parameter);
    // An empty list contains nothing, so the next check would pass for a parameter without any
    // choices.
    QVERIFY(!metaData->enumValues().isEmpty());
    QVERIFY(!metaData->enumValues().contains(QVariant(value)));
    QVERIFY(metaData->enumValues().contains(QVariant(offered)));
}

// Three vehicles, two channels and three axes give 18 rows. Subs are left out here, as they are
// from the RC option lists of the setup pages.
void TestAPMParameterMetaDataFiles::choiceOffered_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");

    // The RC functions that move the first gimbal of 4.3 and later, on the channels the
    // camera page offers as its inputs.
    const QList<QPair<int, QString>> vehicles{ { int(MAV_TYPE_QUADROTOR), "copter" }, { int(MAV_TYPE_FIXED_WING), "plane" },
                                               { int(MAV_TYPE_GROUND_ROVER), "rover" } };
    for (const auto& vehicle : vehicles) {
        // Channel 1 and channel 16 stand for the whole range. Each channel has its own entry in
        // the metadata, so the ones between are not covered by these rows.
        for (const char* channel : { "RC1_OPTION", "RC16_OPTION" }) {
            const QString row = vehicle.second + QLatin1Char(' ') + QLatin1String(channel);
            QTest::newRow(qPrintable(row + " roll")) << vehicle.first << 3 << channel << 212 << "Mount1 Roll";
            QTest::newRow(qPrintable(row + " pitch")) << vehicle.first << 3 << channel << 213 << "Mount1 Pitch";
            QTest::newRow(qPrintable(row + " yaw")) << vehicle.first << 3 << channel << 214 << "Mount1 Yaw";
        }
    }
}

// Looks for a single pair in a list that may hold much else, where choiceNumbers() needs the full
// list. New choices can be added to a file without touching this test.
void TestAPMParameterMetaDataFiles::choiceOffered()
{
    QFETCH(int, vehicleType);
    QFETCH(int, minor);
    QFETCH(QString, parameter);
    QFETCH(int, value);
    QFETCH(QString, text);

    FactMetaData* metaData = _openMetaData(vehicleType, minor, parameter, FactMetaData::valueTypeInt16);
    QVERIFY(metaData);
    QCOMPARE(metaData->name(), parameter);
    // indexOf() gives -1 when the value is absent. That has to be ruled out before the index is
    // used on the texts, which run parallel to the values.
    const int index = metaData->enumValues().indexOf(QVariant(value));
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("%1 is not among the choices").arg(value)));
    QCOMPARE(metaData->enumStrings().at(index), text);
}

void TestAPMParameterMetaDataFiles::ranges_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");

    // A sub's attitude controller runs with much smaller gains than a multicopter's.
    for (int minor : { 0, 3 }) {
        const QString version = QStringLiteral("sub 4.%1 ").arg(minor);
        const int sub = MAV_TYPE_SUBMARINE;
        QTest::newRow(qPrintable(version + "ATC_RAT_YAW_P")) << sub << minor << "ATC_RAT_YAW_P" << 0.0 << 0.5;
        QTest::newRow(qPrintable(version + "ATC_RAT_YAW_I")) << sub << minor << "ATC_RAT_YAW_I" << 0.0 << 0.05;
        for (const char* axis : { "RLL", "PIT" }) {
            const QString prefix = QStringLiteral("ATC_RAT_%1_").arg(QLatin1String(axis));
            QTest::newRow(qPrintable(version + prefix + "P")) << sub << minor << prefix + "P" << 0.0 << 0.3;
            QTest::newRow(qPrintable(version + prefix + "I")) << sub << minor << prefix + "I" << 0.0 << 0.5;
            QTest::newRow(qPrintable(version + prefix + "D")) << sub << minor << prefix + "D" << 0.0 << 0.02;
        }
        QTest::newRow(qPrintable(version + "ATC_ANG_YAW_P")) << sub << minor << "ATC_ANG_YAW_P" << 0.0 << 6.0;
        QTest::newRow(qPrintable(version + "ATC_ANG_RLL_P")) << sub << minor << "ATC_ANG_RLL_P" << 0.0 << 12.0;
        QTest::newRow(qPrintable(version + "ATC_ANG_PIT_P")) << sub << minor << "ATC_ANG_PIT_P" << 0.0 << 12.0;
        // The sub's filters start at 1, while the copter rows further down start at 0. The
        // parameter names are the same, so the limits depend on which vehicle's file is read.
        for (const char* filter : { "RLL_FLTT", "RLL_FLTD", "PIT_FLTT", "PIT_FLTD", "YAW_FLTT", "YAW_FLTD" }) {
            const QString name = QStringLiteral("ATC_RAT_%1").arg(QLatin1String(filter));
            QTest::newRow(qPrintable(version + name)) << sub << minor << name << 1.0 << 100.0;
        }
    }
    QTest::newRow("rover WP_RADIUS") << int(MAV_TYPE_GROUND_ROVER) << 3 << "WP_RADIUS" << 0.0 << 100.0;
    QTest::newRow("rover 4.0 WP_RADIUS") << int(MAV_TYPE_GROUND_ROVER) << 0 << "WP_RADIUS" << 0.0 << 100.0;
    QTest::newRow("plane FLTMODE_CH") << int(MAV_TYPE_FIXED_WING) << 3 << "FLTMODE_CH" << 0.0 << 16.0;
    QTest::newRow("copter RTL_CONE_SLOPE") << int(MAV_TYPE_QUADROTOR) << 3 << "RTL_CONE_SLOPE" << 0.0 << 10.0;
    // The copter file also serves helicopters, whose rate gains and filters go lower.
    QTest::newRow("copter ATC_RAT_RLL_P") << int(MAV_TYPE_HELICOPTER) << 3 << "ATC_RAT_RLL_P" << 0.0 << 0.5;
    // The title names the copter file, the vehicle is a helicopter. Taking the limits through that
    // type checks that both get the same entry.
    QTest::newRow("copter ATC_RAT_PIT_I") << int(MAV_TYPE_HELICOPTER) << 0 << "ATC_RAT_PIT_I" << 0.0 << 2.0;
    QTest::newRow("copter ATC_RAT_RLL_FLTT") << int(MAV_TYPE_QUADROTOR) << 3 << "ATC_RAT_RLL_FLTT" << 0.0 << 100.0;
    QTest::newRow("copter ATC_RAT_YAW_FLTD") << int(MAV_TYPE_QUADROTOR) << 3 << "ATC_RAT_YAW_FLTD" << 0.0 << 50.0;
    // What the firmware takes, its own defaults included.
    QTest::newRow("copter AUTOTUNE_MIN_D") << int(MAV_TYPE_QUADROTOR) << 3 << "AUTOTUNE_MIN_D" << 0.0 << 0.006;
    // The upper limit is the largest value of a signed 16-bit integer.
    QTest::newRow("copter FENCE_TOTAL") << int(MAV_TYPE_QUADROTOR) << 3 << "FENCE_TOTAL" << 0.0 << 32767.0;
    QTest::newRow("copter PSC_ACCZ_FLTD") << int(MAV_TYPE_QUADROTOR) << 3 << "PSC_ACCZ_FLTD" << 0.0 << 100.0;
    // Run on the 4.0 file, unlike its neighbours, which use 4.3.
    QTest::newRow("copter PSC_ACCZ_FLTT") << int(MAV_TYPE_QUADROTOR) << 0 << "PSC_ACCZ_FLTT" << 0.0 << 100.0;
    // Current ArduPlane's return altitude: -1 keeps the altitude the plane has.
    QTest::newRow("plane RTL_ALTITUDE") << int(MAV_TYPE_FIXED_WING) << 3 << "RTL_ALTITUDE" << -1.0 << 32767.0;
    // The first gimbal's angle limits (degrees) and RC rate of 4.3 and later.
    const QList<QPair<int, QString>> vehicles{ { int(MAV_TYPE_QUADROTOR), "copter" }, { int(MAV_TYPE_FIXED_WING), "plane" },
                                               { int(MAV_TYPE_GROUND_ROVER), "rover" }, { int(MAV_TYPE_SUBMARINE), "sub" } };
    for (const auto& vehicle : vehicles) {
        // The same span is expected for both ends: either limit of an axis may be set anywhere
        // within it. With the RC rate this gives seven rows for each vehicle, 28 in all.
        for (const char* end : { "MIN", "MAX" }) {
            const QString roll = QStringLiteral("MNT1_ROLL_%1").arg(QLatin1String(end));
            const QString pitch = QStringLiteral("MNT1_PITCH_%1").arg(QLatin1String(end));
            const QString yaw = QStringLiteral("MNT1_YAW_%1").arg(QLatin1String(end));
            QTest::newRow(qPrintable(vehicle.second + QLatin1Char(' ') + roll)) << vehicle.first << 3 << roll << -180.0 << 180.0;
            QTest::newRow(qPrintable(vehicle.second + QLatin1Char(' ') + pitch)) << vehicle.first << 3 << pitch << -90.0 << 90.0;
            // The yaw span is not symmetrical, unlike those of roll and pitch.
            QTest::newRow(qPrintable(vehicle.second + QLatin1Char(' ') + yaw)) << vehicle.first << 3 << yaw << -180.0 << 360.0;
        }
        QTest::newRow(qPrintable(vehicle.second + " MNT1_RC_RATE")) << vehicle.first << 3 << "MNT1_RC_RATE" << 0.0 << 90.0;
    }
}

// The unit is compared as exact text, so "centimeters" and "m" are different units here and an
// abbreviation in the file would have to be changed in the row too.
void TestAPMParameterMetaDataFiles::units_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("units");

    // The plane's return altitude: centimetres under the old name, metres under the new one.
    QTest::newRow("plane ALT_HOLD_RTL") << int(MAV_TYPE_FIXED_WING) << 3 << "ALT_HOLD_RTL" << "centimeters";
    QTest::newRow("plane 4.0 ALT_HOLD_RTL") << int(MAV_TYPE_FIXED_WING) << 0 << "ALT_HOLD_RTL" << "centimeters";
    QTest::newRow("plane RTL_ALTITUDE") << int(MAV_TYPE_FIXED_WING) << 3 << "RTL_ALTITUDE" << "m";
    // The first gimbal's limits are degrees, where the older MNT_ limits are centidegrees.
    QTest::newRow("copter MNT1_PITCH_MIN") << int(MAV_TYPE_QUADROTOR) << 3 << "MNT1_PITCH_MIN" << "deg";
    QTest::newRow("sub MNT1_YAW_MAX") << int(MAV_TYPE_SUBMARINE) << 3 << "MNT1_YAW_MAX" << "deg";
    QTest::newRow("rover MNT1_RC_RATE") << int(MAV_TYPE_GROUND_ROVER) << 3 << "MNT1_RC_RATE" << "deg/s";
    // Asked of the 4.3 vehicle, so the same file has to hold degrees for the new names and
    // centidegrees for the old ones. A limit of -90 degrees is -9000 under the old name.
    QTest::newRow("copter MNT_ANGMIN_TIL") << int(MAV_TYPE_QUADROTOR) << 3 << "MNT_ANGMIN_TIL" << "centidegrees";
}

void TestAPMParameterMetaDataFiles::units()
{
    QFETCH(int, vehicleType);
    QFETCH(int, minor);
    QFETCH(QString, parameter);
    QFETCH(QString, units);

    FactMetaData* metaData = _openMetaData(vehicleType, minor, parameter, FactMetaData::valueTypeFloat);
    QVERIFY(metaData);
    QCOMPARE(metaData->name(), parameter);
    // Raw units belong to the raw limits that ranges() compares, so the two tests together fix
    // both the number and its scale.
    QCOMPARE(metaData->rawUnits(), units);
}

void TestAPMParameterMetaDataFiles::ranges()
{
    QFETCH(int, vehicleType);
    QFETCH(int, minor);
    QFETCH(QString, parameter);
    QFETCH(double, min);
    QFETCH(double, max);

    // Double is asked for, whatever the vehicle's own type, so that a limit such as 0.006 is not
    // cut short by a narrower type before it is compared.
    FactMetaData* metaData = _openMetaData(vehicleType, minor, parameter, FactMetaData::valueTypeDouble);
    QVERIFY(metaData);
    QCOMPARE(metaData->name(), parameter);
    // QCOMPARE on doubles allows a tiny relative difference. Against an expected 0.0 there is no
    // such margin, and only an exact zero matches.
    QCOMPARE(metaData->rawMin().toDouble(), min);
    QCOMPARE(metaData->rawMax().toDouble(), max);
}

// There is no minor column: the test itself fixes the version at 4.3.
void TestAPMParameterMetaDataFiles::vehiclesOwnValuesAccepted_data()
{
    QTest::addColumn<int>("vehicleType");
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<double>("value");

    // Values a copter holds on its own (a parameter file saved from it loads back).
    QTest::newRow("AUTOTUNE_MIN_D") << int(MAV_TYPE_QUADROTOR) << "AUTOTUNE_MIN_D" << 0.0005;
    // The rows with 0 sit exactly on the lower limit that ranges_data() gives for the same
    // parameters, so they need that limit to count as allowed. The AUTOTUNE_MIN_D value above lies
    // inside its range of 0 to 0.006.
    QTest::newRow("FENCE_TOTAL") << int(MAV_TYPE_QUADROTOR) << "FENCE_TOTAL" << 0.0;
    QTest::newRow("PSC_ACCZ_FLTD") << int(MAV_TYPE_QUADROTOR) << "PSC_ACCZ_FLTD" << 0.0;
    QTest::newRow("PSC_ACCZ_FLTT") << int(MAV_TYPE_QUADROTOR) << "PSC_ACCZ_FLTT" << 0.0;
    QTest::newRow("ATC_RAT_YAW_FLTD") << int(MAV_TYPE_QUADROTOR) << "ATC_RAT_YAW_FLTD" << 0.0;
    QTest::newRow("sub ATC_RAT_YAW_I") << int(MAV_TYPE_SUBMARINE) << "ATC_RAT_YAW_I" << 0.0;
}

// Sends the value through the metadata's own conversion and validation, where ranges() only reads
// the limits.
void TestAPMParameterMetaDataFiles::vehiclesOwnValuesAccepted()
{
    QFETCH(int, vehicleType);
    QFETCH(QString, parameter);
    QFETCH(double, value);

    FactMetaData* metaData = _openMetaData(vehicleType, 3, parameter, FactMetaData::valueTypeFloat);
    QVERIFY(metaData);
    QCOMPARE(metaData->name(), parameter);
    // Both are filled by the call below. The converted value is not looked at; the error text
    // becomes the failure message.
    QVariant typed;
    QString  error;
    QVERIFY2(metaData->convertAndValidateRaw(value, false, typed, error), qPrintable(error));
}

// Four vehicle kinds in two versions give eight rows. The kind column holds the middle part of the
// file name, such as "Copter.4.1".
void TestAPMParameterMetaDataFiles::filesLoadWithoutWarnings_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : { "Copter", "Plane", "Rover", "Sub" }) {
        for (const char* version : { "4.0", "4.1" }) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(kind), QLatin1String(version))))
                << QStringLiteral("%1.%2").arg(QLatin1String(kind), QLatin1String(version));
        }
    }
}

// Works on each file directly, without a vehicle or the plugin's choice of file. That way a broken
// file is found even if no vehicle row of the other tests leads to it.
void TestAPMParameterMetaDataFiles::filesLoadWithoutWarnings()
{
    // Every element of the files is one the reader knows, and every file is read to its end.
    QFETCH(QString, kind);
    // The leading ":/" makes this a path among the compiled-in resources, so no file on disk is
    // read. For the row "Sub 4.0" it ends in APMParameterFactMetaData.Sub.4.0.xml.
    const QString file = QStringLiteral(":/FirmwarePlugin/APM/APMParameterFactMetaData.%1.xml").arg(kind);
    QVERIFY(QFile::exists(file));
    // A fresh reader for each row, so that nothing loaded from one file can answer for another.
    APMParameterMetaData metaData;
    // The loading runs inside the closure so that what it logs can be watched. The row fails if
    // quietly() returns false.
    QVERIFY(QmlWarningCapture::quietly([&metaData, &file]() { metaData.loadParameterFactMetaDataFile(file); }));
    // A library section late in every file is read too.
    QCOMPARE(metaData.getMetaDataForFact(QStringLiteral("BRD_PWM_COUNT"), MAV_TYPE_GENERIC, FactMetaData::valueTypeInt8)->name(),
             QStringLiteral("BRD_PWM_COUNT"));
}

// Provides main(), which runs the private slots declared above. The .moc include that follows is
// needed because the Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestAPMParameterMetaDataFiles)
#include "tst_APMParameterMetaDataFiles.moc"
