"""Parameters that each ArduPilot 4.x vehicle documents in its own section, and the libraries
that only some vehicles carry (multicopter control, helicopter, plane, rover, sub)."""

import copy

from param_model import P, COPTER, PLANE, ROVER, SUB, merged
from params_common import DISABLED_ENABLED, FENCE_ACTION

COPTER_MODES = {
    0: "Stabilize", 1: "Acro", 2: "AltHold", 3: "Auto", 4: "Guided", 5: "Loiter", 6: "RTL", 7: "Circle",
    9: "Land", 11: "Drift", 13: "Sport", 14: "Flip", 15: "AutoTune", 16: "PosHold", 17: "Brake",
    18: "Throw", 19: "Avoid_ADSB", 20: "Guided_NoGPS", 21: "Smart_RTL", 22: "FlowHold", 23: "Follow",
    24: "ZigZag", 25: "SystemID", 26: "Heli_Autorotate",
}
COPTER_MODES_41 = merged(COPTER_MODES, {27: "Auto RTL"})

PLANE_MODES = {
    0: "Manual", 1: "CIRCLE", 2: "STABILIZE", 3: "TRAINING", 4: "ACRO", 5: "FBWA", 6: "FBWB", 7: "CRUISE",
    8: "AUTOTUNE", 10: "Auto", 11: "RTL", 12: "Loiter", 13: "TAKEOFF", 14: "AVOID_ADSB", 15: "Guided",
    17: "QSTABILIZE", 18: "QHOVER", 19: "QLOITER", 20: "QLAND", 21: "QRTL", 22: "QAUTOTUNE", 23: "QACRO",
}
PLANE_MODES_41 = merged(PLANE_MODES, {24: "THERMAL"})

ROVER_MODES = {0: "Manual", 1: "Acro", 3: "Steering", 4: "Hold", 5: "Loiter", 6: "Follow", 7: "Simple",
               10: "Auto", 11: "RTL", 12: "SmartRTL", 15: "Guided"}

MODE_CHANNELS = {0: "Disabled", 5: "Channel5", 6: "Channel6", 7: "Channel7", 8: "Channel8", 9: "Channel9",
                 10: "Channel 10", 11: "Channel 11", 12: "Channel 12", 13: "Channel 13", 14: "Channel 14",
                 15: "Channel 15", 16: "Channel 16"}

MULTI_FRAME_TYPES = {0: "Plus", 1: "X", 2: "V", 3: "H", 4: "V-Tail", 5: "A-Tail", 10: "Y6B", 11: "Y6F",
                     12: "BetaFlightX", 13: "DJIX", 14: "ClockwiseX", 15: "I"}

PLANE_MODE_CHANNELS = merged({0: "Disabled"}, {n: "Channel %d" % n for n in range(1, 17)})

SLOT_BITS = {n: "FlightMode%d" % (n + 1) for n in range(6)}

TUNE_OPTIONS = {
    0: "None", 1: "Stab Roll/Pitch kP", 4: "Rate Roll/Pitch kP", 5: "Rate Roll/Pitch kI",
    21: "Rate Roll/Pitch kD", 3: "Stab Yaw kP", 6: "Rate Yaw kP", 26: "Rate Yaw kD", 56: "Rate Yaw Filter",
    55: "Motor Yaw Headroom", 14: "AltHold kP", 7: "Throttle Rate kP", 34: "Throttle Accel kP",
    35: "Throttle Accel kI", 36: "Throttle Accel kD", 12: "Loiter Pos kP", 22: "Velocity XY kP",
    28: "Velocity XY kI", 10: "WP Speed", 25: "Acro RollPitch kP", 40: "Acro Yaw kP", 45: "RC Feel",
    13: "Heli Ext Gyro", 38: "Declination", 39: "Circle Rate", 41: "RangeFinder Gain", 46: "Rate Pitch kP",
    47: "Rate Pitch kI", 48: "Rate Pitch kD", 49: "Rate Roll kP", 50: "Rate Roll kI", 51: "Rate Roll kD",
    52: "Rate Pitch FF", 53: "Rate Roll FF", 54: "Rate Yaw FF", 58: "SysID Magnitude",
}

EKF_THRESH = {0.6: "Strict", 0.8: "Default", 1.0: "Relaxed"}


def flight_modes(prefix, modes, what):
    return [P("%s%d" % (prefix, n), "Flight Mode %d" % n if prefix == "FLTMODE" else "Mode%d" % n,
              "%s selected while the mode channel is in band %d of 6 (PWM %s)." %
              (what, n, ("0-1230", "1231-1360", "1361-1490", "1491-1620", "1621-1749", "1750 and above")[n - 1]),
              values=modes) for n in range(1, 7)]


def vehicle_basics():
    """What every vehicle section documents."""
    return [
        P("FORMAT_VERSION", "Eeprom format version number", "Storage layout version of the parameters.",
          readonly=True, user="Advanced"),
        P("SYSID_THISMAV", "MAVLink system ID of this vehicle", "The vehicle's own MAVLink system id.",
          range=(1, 255), user="Advanced"),
        P("TELEM_DELAY", "Telemetry startup delay", "Time the telemetry ports wait after start-up.",
          units="s", range=(0, 30), inc=1, user="Advanced"),
    ]


def boards():
    return [
        P("BRD_PWM_COUNT", "Auxiliary pin config",
          "How many of the board's auxiliary pins are PWM outputs; the others serve as inputs.",
          values={0: "No PWMs", 1: "One PWMs", 2: "Two PWMs", 3: "Three PWMs", 4: "Four PWMs", 6: "Six PWMs",
                  7: "Three PWMs and One Capture"}, reboot=True, user="Advanced"),
        P("BRD_SAFETYENABLE", "Enable use of safety arming switch",
          "Whether the safety switch must be pressed before outputs are live.", values=DISABLED_ENABLED,
          reboot=True, user="Standard"),
    ]


def fence(kind):
    bits = {0: "Max altitude", 1: "Circle", 2: "Polygon"}
    if kind == SUB:
        bits = merged(bits, {3: "Min altitude"})
    elif kind == ROVER:
        # A rover has no altitude fence: only the circle and polygon are offered.
        bits = {1: "Circle", 2: "Polygon"}
    return [
        P("FENCE_ENABLE", "Fence enable/disable", "Switches the geofence on or off.", values=DISABLED_ENABLED),
        P("FENCE_TYPE", "Fence Type", "Which kinds of fence are checked.", bits=bits),
        P("FENCE_ACTION", "Fence Action", "What the vehicle does when it breaches the fence.",
          values=FENCE_ACTION.get(kind)),
        P("FENCE_ALT_MAX", "Fence Maximum Altitude", "Highest altitude the fence allows.",
          units="m", range=(10, 1000), inc=1),
        P("FENCE_ALT_MIN", "Fence Minimum Altitude", "Lowest altitude (or deepest depth) the fence allows.",
          units="m", range=(-100, 100), inc=1),
        P("FENCE_RADIUS", "Circular Fence Radius", "Radius of the circular fence around home.",
          units="m", range=(30, 10000)),
        P("FENCE_MARGIN", "Fence Margin", "Distance the vehicle keeps from the fence when it can.",
          units="m", range=(1, 10)),
        # 0 with no polygon; a fence stored with the mission may hold more points than the old limit of 20.
        P("FENCE_TOTAL", "Fence polygon point total", "Number of points of the polygon fence (0 when there is none).",
          range=(0, 32767), inc=1),
    ]


# Rate controller ranges. A copter file also describes helicopters, whose gains and filters
# differ; the format has no helicopter variant, so the copter ranges take in both, and a filter
# frequency of 0 (the filter off) is taken as the controller takes it. A sub's controller runs
# with much smaller gains.
RATE_RANGES = {
    COPTER: {
        "RP_P": (0.0, 0.5), "RP_I": (0.0, 2.0), "RP_D": (0.0, 0.05), "RP_FF": (0, 0.5),
        "RP_FLTT": (0, 100), "RP_FLTE": (0, 100), "RP_FLTD": (0, 100),
        "Y_P": (0.10, 2.50), "Y_I": (0.010, 1.0), "Y_D": (0.000, 0.02), "Y_FF": (0, 0.5),
        "Y_FLTT": (0, 50), "Y_FLTE": (0, 50), "Y_FLTD": (0, 50),
        "ANG_RP_P": (3.000, 12.000), "ANG_Y_P": (3.000, 12.000),
    },
    SUB: {
        "RP_P": (0.0, 0.3), "RP_I": (0.0, 0.5), "RP_D": (0.0, 0.02), "RP_FF": (0, 0.5),
        "RP_FLTT": (1, 100), "RP_FLTE": (0, 100), "RP_FLTD": (1, 100),
        "Y_P": (0.0, 0.5), "Y_I": (0.0, 0.05), "Y_D": (0.000, 0.02), "Y_FF": (0, 0.5),
        "Y_FLTT": (1, 100), "Y_FLTE": (0, 100), "Y_FLTD": (1, 100),
        "ANG_RP_P": (0.0, 12.0), "ANG_Y_P": (0.0, 6.0),
    },
}


def attitude_control(kind):
    r = RATE_RANGES[kind]
    rate = []
    for axis, long in (("RLL", "Roll"), ("PIT", "Pitch")):
        rate += [
            P("ATC_RAT_%s_P" % axis, "%s axis rate controller P gain" % long,
              "Turns the %s rate error into a motor output." % long.lower(), range=r["RP_P"], inc=0.005),
            P("ATC_RAT_%s_I" % axis, "%s axis rate controller I gain" % long,
              "Turns the integrated %s rate error into a motor output." % long.lower(), range=r["RP_I"], inc=0.01),
            P("ATC_RAT_%s_IMAX" % axis, "%s axis rate controller I gain maximum" % long,
              "Largest output the %s rate integrator may give." % long.lower(), range=(0, 1), inc=0.01),
            P("ATC_RAT_%s_D" % axis, "%s axis rate controller D gain" % long,
              "Turns the change of the %s rate error into a motor output." % long.lower(), range=r["RP_D"], inc=0.001),
            P("ATC_RAT_%s_FF" % axis, "%s axis rate controller feed forward" % long,
              "Turns the %s rate target directly into a motor output." % long.lower(), range=r["RP_FF"], inc=0.001),
            P("ATC_RAT_%s_FLTT" % axis, "%s axis rate controller target frequency in Hz" % long,
              "Low-pass filter of the %s rate target." % long.lower(), units="Hz", range=r["RP_FLTT"], inc=1),
            P("ATC_RAT_%s_FLTE" % axis, "%s axis rate controller error frequency in Hz" % long,
              "Low-pass filter of the %s rate error." % long.lower(), units="Hz", range=r["RP_FLTE"], inc=1),
            P("ATC_RAT_%s_FLTD" % axis, "%s axis rate controller derivative frequency in Hz" % long,
              "Low-pass filter of the %s rate derivative." % long.lower(), units="Hz", range=r["RP_FLTD"], inc=1),
        ]
    rate += [
        P("ATC_RAT_YAW_P", "Yaw axis rate controller P gain", "Turns the yaw rate error into a motor output.",
          range=r["Y_P"], inc=0.005),
        P("ATC_RAT_YAW_I", "Yaw axis rate controller I gain", "Turns the integrated yaw rate error into a motor output.",
          range=r["Y_I"], inc=0.01),
        P("ATC_RAT_YAW_IMAX", "Yaw axis rate controller I gain maximum", "Largest output the yaw rate integrator may give.",
          range=(0, 1), inc=0.01),
        P("ATC_RAT_YAW_D", "Yaw axis rate controller D gain", "Turns the change of the yaw rate error into a motor output.",
          range=r["Y_D"], inc=0.001),
        P("ATC_RAT_YAW_FF", "Yaw axis rate controller feed forward", "Turns the yaw rate target directly into a motor output.",
          range=r["Y_FF"], inc=0.001),
        P("ATC_RAT_YAW_FLTT", "Yaw axis rate controller target frequency in Hz", "Low-pass filter of the yaw rate target.",
          units="Hz", range=r["Y_FLTT"], inc=1),
        P("ATC_RAT_YAW_FLTE", "Yaw axis rate controller error frequency in Hz", "Low-pass filter of the yaw rate error.",
          units="Hz", range=r["Y_FLTE"], inc=1),
        P("ATC_RAT_YAW_FLTD", "Yaw axis rate controller derivative frequency in Hz", "Low-pass filter of the yaw rate derivative.",
          units="Hz", range=r["Y_FLTD"], inc=1),
    ]
    angle = [
        P("ATC_ANG_RLL_P", "Roll axis angle controller P gain", "Turns the roll angle error into a roll rate target.",
          range=r["ANG_RP_P"]),
        P("ATC_ANG_PIT_P", "Pitch axis angle controller P gain", "Turns the pitch angle error into a pitch rate target.",
          range=r["ANG_RP_P"]),
        P("ATC_ANG_YAW_P", "Yaw axis angle controller P gain", "Turns the yaw angle error into a yaw rate target.",
          range=r["ANG_Y_P"]),
        P("ATC_INPUT_TC", "Attitude control input time constant",
          "How quickly the vehicle follows the sticks: low values are crisp, high values soft.",
          units="s", range=(0, 1), inc=0.01),
        P("ATC_ACCEL_R_MAX", "Acceleration Max for Roll", "Largest roll acceleration the controller asks for; 0 turns the limit off.",
          units="cdeg/s/s", range=(0, 180000), inc=1000, user="Advanced"),
        P("ATC_ACCEL_P_MAX", "Acceleration Max for Pitch", "Largest pitch acceleration the controller asks for; 0 turns the limit off.",
          units="cdeg/s/s", range=(0, 180000), inc=1000, user="Advanced"),
        P("ATC_ACCEL_Y_MAX", "Acceleration Max for Yaw", "Largest yaw acceleration the controller asks for; 0 turns the limit off.",
          units="cdeg/s/s", range=(0, 72000), inc=1000, user="Advanced"),
        P("ATC_RATE_FF_ENAB", "Rate Feedforward Enable", "Whether the attitude controller shapes its rate targets.",
          values=DISABLED_ENABLED, user="Advanced"),
        P("ATC_ANGLE_BOOST", "Angle Boost", "Whether the throttle is raised as the vehicle leans, to hold its height.",
          values=DISABLED_ENABLED, user="Advanced"),
        P("ATC_ANG_LIM_TC", "Angle Limit (to maintain altitude) Time Constant",
          "How quickly the lean angle is limited when the throttle cannot hold the height.",
          range=(0.5, 10.0), user="Advanced"),
        P("ATC_SLEW_YAW", "Yaw target slew rate", "Fastest yaw turn in the automatic modes.",
          units="cdeg/s", range=(500, 18000), inc=100, user="Advanced"),
        P("ATC_RATE_R_MAX", "Angular Velocity Max for Roll", "Fastest roll rate the controller asks for; 0 turns the limit off.",
          units="deg/s", range=(0, 1080), inc=1, user="Advanced"),
        P("ATC_RATE_P_MAX", "Angular Velocity Max for Pitch", "Fastest pitch rate the controller asks for; 0 turns the limit off.",
          units="deg/s", range=(0, 1080), inc=1, user="Advanced"),
        P("ATC_RATE_Y_MAX", "Angular Velocity Max for Yaw", "Fastest yaw rate the controller asks for; 0 turns the limit off.",
          units="deg/s", range=(0, 1080), inc=1, user="Advanced"),
    ]
    if kind == COPTER:
        angle += [
            P("ATC_THR_MIX_MIN", "Throttle Mix Minimum", "Priority of throttle over attitude control when landing.",
              range=(0.1, 0.25), user="Advanced"),
            P("ATC_THR_MIX_MAX", "Throttle Mix Maximum", "Priority of attitude control over throttle in flight.",
              range=(0.5, 0.9), user="Advanced"),
            P("ATC_THR_MIX_MAN", "Throttle Mix Manual", "Priority of throttle over attitude control in the manual modes.",
              range=(0.1, 0.9), user="Advanced"),
        ]
    position = [
        P("PSC_POSXY_P", "Position (horizontal) controller P gain", "Turns the horizontal position error into a velocity target.",
          range=(0.500, 2.000)),
        P("PSC_POSZ_P", "Position (vertical) controller P gain", "Turns the altitude error into a climb rate target.",
          range=(1.000, 3.000)),
        P("PSC_VELXY_P", "Velocity (horizontal) P gain", "Turns the horizontal velocity error into an acceleration target.",
          range=(0.1, 6.0), inc=0.1),
        P("PSC_VELXY_I", "Velocity (horizontal) I gain", "Corrects long-lasting horizontal velocity errors.",
          range=(0.02, 1.00), inc=0.01),
        P("PSC_VELXY_IMAX", "Velocity (horizontal) integrator maximum", "Largest acceleration the velocity integrator may ask for.",
          units="cm/s/s", range=(0, 4500), inc=10),
        P("PSC_VELXY_D", "Velocity (horizontal) D gain", "Damps the change of the horizontal velocity error.",
          range=(0.00, 1.00), inc=0.001),
        P("PSC_VELZ_P", "Velocity (vertical) controller P gain", "Turns the climb rate error into an acceleration target.",
          range=(1.000, 8.000)),
        P("PSC_ACC_XY_FILT", "XY Acceleration filter cutoff frequency", "Low-pass filter of the horizontal acceleration target.",
          units="Hz", range=(0.5, 5), inc=0.1, user="Advanced"),
        P("PSC_ANGLE_MAX", "Position Control Angle Max", "Largest lean angle the position controller asks for; 0 uses ANGLE_MAX.",
          units="deg", range=(0, 45), inc=1, user="Advanced"),
        P("PSC_ACCZ_P", "Acceleration (vertical) controller P gain", "Turns the vertical acceleration error into throttle.",
          range=(0.200, 1.500), inc=0.05),
        P("PSC_ACCZ_I", "Acceleration (vertical) controller I gain", "Corrects long-lasting vertical acceleration errors.",
          range=(0.000, 3.000)),
        P("PSC_ACCZ_IMAX", "Acceleration (vertical) controller I gain maximum", "Largest throttle the integrator may give.",
          units="d%", range=(0, 1000)),
        P("PSC_ACCZ_D", "Acceleration (vertical) controller D gain", "Damps the change of the vertical acceleration error.",
          range=(0.000, 0.400)),
        # A copter runs with the target and derivative filters off (0) unless tuned otherwise.
        P("PSC_ACCZ_FLTT", "Acceleration (vertical) controller target frequency in Hz", "Low-pass filter of the acceleration target; 0 turns it off.",
          units="Hz", range=(0, 100), inc=1),
        P("PSC_ACCZ_FLTE", "Acceleration (vertical) controller error frequency in Hz", "Low-pass filter of the acceleration error; 0 turns it off.",
          units="Hz", range=(0, 100), inc=1),
        P("PSC_ACCZ_FLTD", "Acceleration (vertical) controller derivative frequency in Hz", "Low-pass filter of the acceleration derivative; 0 turns it off.",
          units="Hz", range=(0, 100), inc=1),
    ]
    return angle + rate + position


def quadplane_control():
    """A QuadPlane's VTOL motors run the multicopter attitude and position controllers, whose
    parameters it keeps under Q_A_ and Q_P_."""
    params = []
    for param in attitude_control(COPTER):
        for prefix, renamed in (("ATC_", "Q_A_"), ("PSC_", "Q_P_")):
            if param.name.startswith(prefix):
                vtol = copy.copy(param)
                vtol.name = renamed + param.name[len(prefix):]
                vtol.doc = "VTOL flight: " + param.doc[0].lower() + param.doc[1:]
                params.append(vtol)
    return params


def waypoint_navigation():
    return [
        P("WPNAV_SPEED", "Waypoint Horizontal Speed Target", "Horizontal speed between waypoints in Auto mode.",
          units="cm/s", range=(20, 2000), inc=50),
        P("WPNAV_RADIUS", "Waypoint Radius", "How close the vehicle must come to a waypoint to count it as reached.",
          units="cm", range=(5, 1000), inc=1),
        P("WPNAV_SPEED_UP", "Waypoint Climb Speed Target", "Climb rate between waypoints.",
          units="cm/s", range=(10, 1000), inc=50),
        P("WPNAV_SPEED_DN", "Waypoint Descent Speed Target", "Descent rate between waypoints.",
          units="cm/s", range=(10, 500), inc=10),
        P("WPNAV_ACCEL", "Waypoint Acceleration", "Horizontal acceleration in Auto mode.",
          units="cm/s/s", range=(50, 500), inc=10),
        P("WPNAV_ACCEL_Z", "Waypoint Vertical Acceleration", "Vertical acceleration in Auto mode.",
          units="cm/s/s", range=(50, 500), inc=10),
        P("WPNAV_RFND_USE", "Waypoint missions use rangefinder for terrain following",
          "Whether terrain following in missions uses the rangefinder.", values={0: "Disable", 1: "Enable"},
          user="Advanced"),
        P("LOIT_SPEED", "Loiter Horizontal Maximum Speed", "Fastest horizontal speed in Loiter mode.",
          units="cm/s", range=(20, 3500), inc=50),
        P("LOIT_ANG_MAX", "Loiter pilot angle max", "Largest lean angle in Loiter mode; 0 uses the controller's limit.",
          units="deg", range=(0, 45), inc=1, user="Advanced"),
        P("LOIT_ACC_MAX", "Loiter maximum correction acceleration", "Largest acceleration Loiter mode uses to hold position.",
          units="cm/s/s", range=(100, 981), inc=1, user="Advanced"),
        P("LOIT_BRK_ACCEL", "Loiter braking acceleration", "Deceleration when the sticks are released in Loiter mode.",
          units="cm/s/s", range=(25, 250), inc=1, user="Advanced"),
        P("LOIT_BRK_JERK", "Loiter braking jerk", "How quickly braking builds up in Loiter mode.",
          units="cm/s/s/s", range=(500, 5000), inc=1, user="Advanced"),
        P("LOIT_BRK_DELAY", "Loiter brake start delay (in seconds)", "Time after the sticks are released before braking starts.",
          units="s", range=(0, 2), inc=0.1, user="Advanced"),
        P("CIRCLE_RADIUS", "Circle Radius", "Radius of the circle flown in Circle mode.",
          units="cm", range=(0, 200000), inc=100),
        P("CIRCLE_RATE", "Circle rate", "Turn rate in Circle mode; negative values turn anticlockwise.",
          units="deg/s", range=(-90, 90), inc=1),
    ]


def motors():
    return [
        P("MOT_SPIN_ARM", "Motor Spin armed", "Motor output while armed and the throttle is low (0 to 1).",
          range=(0.0, 0.2), user="Advanced"),
        P("MOT_SPIN_MIN", "Motor Spin minimum", "Lowest motor output in flight (0 to 1); should be above the armed spin.",
          range=(0.0, 0.3), user="Advanced"),
        P("MOT_SPIN_MAX", "Motor Spin maximum", "Motor output at which the motors reach full thrust (0 to 1).",
          range=(0.9, 1.0), user="Advanced"),
        P("MOT_PWM_TYPE", "Output PWM type", "The signal the motor outputs send to the ESCs.",
          values={0: "Normal", 1: "OneShot", 2: "OneShot125", 3: "Brushed", 4: "DShot150", 5: "DShot300",
                  6: "DShot600", 7: "DShot1200", 8: "PWMRange"}, reboot=True, user="Advanced"),
        P("MOT_PWM_MIN", "PWM output minimum", "PWM at zero motor output; 0 uses the throttle channel's range.",
          units="PWM", range=(0, 2000), user="Advanced"),
        P("MOT_PWM_MAX", "PWM output maximum", "PWM at full motor output; 0 uses the throttle channel's range.",
          units="PWM", range=(0, 2000), user="Advanced"),
        P("MOT_THST_EXPO", "Thrust Curve Expo", "Shape of the thrust curve: 0 linear, 1 second order.",
          range=(-1.0, 1.0), user="Advanced"),
        P("MOT_THST_HOVER", "Thrust Hover Value", "Motor output needed to hover (0 to 1).",
          range=(0.2, 0.8), user="Advanced"),
        P("MOT_HOVER_LEARN", "Hover Value Learning", "Whether the hover throttle is learnt in flight.",
          values={0: "Disabled", 1: "Learn", 2: "Learn and Save"}, user="Advanced"),
        P("MOT_SAFE_DISARM", "Motor PWM output disabled when disarmed", "Whether the motor outputs stop while disarmed.",
          values={0: "PWM enabled while disarmed", 1: "PWM disabled while disarmed"}, user="Advanced"),
        P("MOT_YAW_HEADROOM", "Matrix Yaw Min", "Motor output always kept for yaw.",
          units="PWM", range=(0, 500), user="Advanced"),
        P("MOT_BAT_VOLT_MAX", "Battery voltage compensation maximum voltage",
          "Battery voltage at which the thrust compensation starts; 0 turns it off.", units="V", user="Advanced"),
        P("MOT_BAT_VOLT_MIN", "Battery voltage compensation minimum voltage",
          "Battery voltage at which the thrust compensation ends.", units="V", user="Advanced"),
    ]


def heli():
    percent = dict(units="%", range=(0, 100), inc=1)
    return [
        P("H_SV_MAN", "Manual Servo Mode", "Moves the swashplate servos by hand for setup.",
          values={0: "Disabled", 1: "Passthrough", 2: "Max collective", 3: "Mid collective", 4: "Min collective"},
          user="Advanced"),
        P("H_SW_TYPE", "Swashplate Type", "Geometry of the swashplate.",
          values={0: "H3 Generic", 1: "H1 non-CPPM", 2: "H3_140", 3: "H3_120", 4: "H4_90", 5: "H4_45"}),
        P("H_SW_COL_DIR", "Collective Direction", "Direction in which the swashplate moves for positive collective.",
          values={0: "Normal", 1: "Reversed"}),
        P("H_SW_LIN_SVO", "Linearize Swash Servos", "Corrects the swashplate servos' linkage geometry.",
          values=DISABLED_ENABLED),
        P("H_FLYBAR_MODE", "Flybar Mode Selector", "Whether the rotor head has a flybar.",
          values={0: "NoFlybar", 1: "Flybar"}),
        P("H_COL_MAX", "Maximum Collective Pitch", "PWM of the collective servos at the highest pitch.",
          units="PWM", range=(1000, 2000), inc=1),
        P("H_COL_MID", "Zero-Thrust Collective Pitch", "PWM of the collective servos at zero thrust.",
          units="PWM", range=(1000, 2000), inc=1),
        P("H_COL_MIN", "Minimum Collective Pitch", "PWM of the collective servos at the lowest pitch.",
          units="PWM", range=(1000, 2000), inc=1),
        P("H_CYC_MAX", "Maximum Cyclic Pitch Angle", "Largest cyclic pitch of the swashplate.",
          units="cdeg", range=(0, 4500), inc=100),
        P("H_RSC_MODE", "Rotor Speed Control Mode", "How the main rotor's speed is controlled.",
          values={1: "Ch8 Input", 2: "SetPoint", 3: "Throttle Curve", 4: "Governor"}),
        P("H_RSC_CRITICAL", "Critical Rotor Speed", "Rotor speed below which the rotor counts as stopped.", **percent),
        P("H_RSC_RAMP_TIME", "RSC Throttle Output Ramp Time", "Time the throttle output takes to ramp up.",
          units="s", range=(0, 60)),
        P("H_RSC_RUNUP_TIME", "Rotor Runup Time", "Time the rotor takes to reach flight speed.",
          units="s", range=(0, 60)),
        P("H_RSC_SETPOINT", "External Motor Governor Setpoint", "Throttle output sent to an external governor.", **percent),
        P("H_RSC_IDLE", "Output Idle", "Throttle output while the rotor is idle.", **percent),
        P("H_RSC_THRCRV_0", "Throttle Servo Position for 0 percent collective", "Throttle at the lowest collective.", **percent),
        P("H_RSC_THRCRV_25", "Throttle Servo Position for 25 percent collective", "Throttle at a quarter of the collective.", **percent),
        P("H_RSC_THRCRV_50", "Throttle Servo Position for 50 percent collective", "Throttle at half the collective.", **percent),
        P("H_RSC_THRCRV_75", "Throttle Servo Position for 75 percent collective", "Throttle at three quarters of the collective.", **percent),
        P("H_RSC_THRCRV_100", "Throttle Servo Position for 100 percent collective", "Throttle at the highest collective.", **percent),
        P("H_RSC_GOV_SETPNT", "Governor RPM Setting", "Rotor speed the governor holds.",
          units="rpm", range=(800, 3500), inc=10),
        P("H_RSC_GOV_DISGAG", "Throttle Percentage for Governor Disengage", "Throttle below which the governor lets go.", **percent),
        P("H_RSC_GOV_DROOP", "Governor Droop Compensator", "How strongly the governor reacts to a speed drop.", **percent),
        P("H_RSC_GOV_TCGAIN", "Governor Throttle Curve Gain", "How much of the throttle curve the governor adds.",
          units="%", range=(50, 100), inc=1),
        P("H_RSC_GOV_RANGE", "Governor Operational Range", "Speed band around the set point in which the governor works.",
          units="rpm", range=(50, 200), inc=10),
        P("IM_STB_COL_1", "Stabilize Collective Low", "Collective at the lowest throttle stick in Stabilize mode.",
          range=(0, 1000), inc=1),
        P("IM_STB_COL_2", "Stabilize Collective Mid-Low", "Collective at 40 percent throttle stick in Stabilize mode.",
          range=(0, 1000), inc=1),
        P("IM_STB_COL_3", "Stabilize Collective Mid-High", "Collective at 60 percent throttle stick in Stabilize mode.",
          range=(0, 1000), inc=1),
        P("IM_STB_COL_4", "Stabilize Collective High", "Collective at the highest throttle stick in Stabilize mode.",
          range=(0, 1000), inc=1),
        P("H_TAIL_TYPE", "Tail Type", "How the tail rotor is driven.",
          values={0: "Servo only", 1: "Servo with ExtGyro", 2: "DirectDrive VarPitch", 3: "DirectDrive FixedPitch"}),
        P("H_TAIL_SPEED", "Direct Drive VarPitch Tail ESC speed", "Speed of a variable-pitch tail rotor's motor.",
          range=(0, 1000), inc=1),
        P("H_GYR_GAIN", "External Gyro Gain", "Gain sent to an external tail gyro.",
          units="PWM", range=(0, 1000), inc=1),
        P("H_GYR_GAIN_ACRO", "External Gyro Gain for ACRO", "Gain sent to an external tail gyro in Acro mode.",
          units="PWM", range=(0, 1000), inc=1),
        P("H_COLYAW", "Collective-Yaw Mixing", "Yaw added for collective changes, against the torque.",
          range=(-10, 10), inc=0.1),
    ]


def copter(version):
    modes = COPTER_MODES_41 if version == "4.1" else COPTER_MODES
    frame_classes = {0: "Undefined", 1: "Quad", 2: "Hexa", 3: "Octa", 4: "OctaQuad", 5: "Y6", 6: "Heli",
                     7: "Tri", 8: "SingleCopter", 9: "CoaxCopter", 10: "BiCopter", 11: "Heli_Dual",
                     12: "DodecaHexa", 13: "HeliQuad"}
    if version == "4.1":
        frame_classes[14] = "Deca"
    # Since 4.0 a copter flies RTL on the old "continue the mission" code 2 (FS_OPTIONS chooses
    # whether a mission goes on); the landing sequence (6) and brake (7) actions came with 4.2
    # and later, which the 4.1 file serves.
    fs_gcs = {0: "Disabled/NoAction", 1: "RTL", 2: "RTL (old code 2)",
              3: "SmartRTL or RTL", 4: "SmartRTL or Land", 5: "Land"}
    fs_thr = {0: "Disabled", 1: "Enabled always RTL", 2: "Enabled always RTL (old code 2)",
              3: "Enabled always Land", 4: "Enabled always SmartRTL or RTL", 5: "Enabled always SmartRTL or Land"}
    if version == "4.1":
        fs_gcs = merged(fs_gcs, {6: "Auto DO_LAND_START or RTL", 7: "Brake or Land"})
        fs_thr = merged(fs_thr, {6: "Enabled Auto DO_LAND_START or RTL",
                                 7: "Enabled always Brake or Land"})
    vehicle = vehicle_basics() + [
        P("SYSID_MYGCS", "My ground station number", "The MAVLink system id of the ground station the vehicle listens to.",
          range=(1, 255), user="Advanced"),
        P("FRAME_CLASS", "Frame Class", "The kind of multicopter frame, which sets the number of motors.",
          values=frame_classes, reboot=True),
        P("FRAME_TYPE", "Frame Type (+, X, V, etc)", "Layout of the motors within the frame class.",
          values=MULTI_FRAME_TYPES, reboot=True),
        P("FLTMODE_CH", "Flightmode channel", "RC input channel that selects the flight mode.",
          values=MODE_CHANNELS, user="Advanced"),
        # Auto RTL is a mode the copter reports while it lands from a mission, not one it starts in.
        P("INITIAL_MODE", "Initial flight mode", "Flight mode at start-up.", values=COPTER_MODES, user="Advanced",
          versions=("4.1",)),
        P("SIMPLE", "Simple mode bitmask", "Flight mode slots that fly in Simple mode.", bits=SLOT_BITS,
          user="Advanced"),
        P("SUPER_SIMPLE", "Super Simple Mode", "Flight mode slots that fly in Super Simple mode.", bits=SLOT_BITS),
        P("PILOT_THR_FILT", "Throttle filter cutoff", "Low-pass filter of the pilot's throttle; 0 turns it off.",
          units="Hz", range=(0, 10), inc=0.5, user="Advanced"),
        P("PILOT_TKOFF_ALT", "Pilot takeoff altitude", "Altitude of a pilot-started takeoff in Loiter and the hold modes.",
          units="cm", range=(0, 1000), inc=10),
        P("PILOT_THR_BHV", "Throttle stick behavior", "How the throttle stick behaves around takeoff and landing.",
          bits={0: "Feedback from mid stick", 1: "High throttle cancels landing", 2: "Disarm on land detection"}),
        P("PILOT_SPEED_UP", "Pilot maximum vertical speed ascending", "Fastest climb the pilot can command.",
          units="cm/s", range=(50, 500), inc=10),
        P("PILOT_SPEED_DN", "Pilot maximum vertical speed descending", "Fastest descent the pilot can command; 0 uses the climb speed.",
          units="cm/s", range=(0, 500), inc=10),
        P("PILOT_ACCEL_Z", "Pilot vertical acceleration", "Vertical acceleration when the pilot commands a climb or descent.",
          units="cm/s/s", range=(50, 500), inc=10),
        P("THR_DZ", "Throttle deadzone", "Throttle stick band around the middle that holds altitude.",
          units="PWM", range=(0, 300), inc=1),
        P("ANGLE_MAX", "Angle Max", "Largest lean angle in every flight mode.",
          units="cdeg", range=(1000, 8000), inc=10, user="Advanced"),
        P("DISARM_DELAY", "Disarm delay", "Time after landing with low throttle before the motors disarm; 0 turns it off.",
          units="s", range=(0, 127), user="Advanced"),
        P("RTL_ALT", "RTL Altitude",
          "Lowest altitude above home at which the vehicle returns; a vehicle already higher returns at its altitude.",
          units="cm", range=(200, 300000), inc=1),
        P("RTL_CONE_SLOPE", "RTL cone slope",
          "Slope of a cone above home that limits the return altitude close to home; 0 turns the cone off.",
          range=(0.0, 10.0), inc=0.1, values={0: "Disabled", 1: "Shallow", 3: "Steep"}),
        P("RTL_SPEED", "RTL speed", "Horizontal speed of the return; 0 uses the waypoint speed.",
          units="cm/s", range=(0, 2000), inc=50),
        P("RTL_ALT_FINAL", "RTL Final Altitude", "Altitude at which the vehicle stops over home; 0 lands.",
          units="cm", range=(0, 1000), inc=1),
        P("RTL_CLIMB_MIN", "RTL minimum climb", "Least climb before the return starts.",
          units="cm", range=(0, 3000), inc=10),
        P("RTL_LOIT_TIME", "RTL loiter time", "Time the vehicle hovers above home before it descends.",
          units="ms", range=(0, 60000), inc=1000),
        P("RTL_ALT_TYPE", "RTL mode altitude type", "Whether the return altitude is above home or above terrain.",
          values={0: "Relative to Home", 1: "Terrain"}, versions=("4.1",)),
        P("LAND_SPEED", "Land speed", "Descent speed in the last stage of landing.",
          units="cm/s", range=(30, 200), inc=10),
        P("LAND_SPEED_HIGH", "Land speed high", "Descent speed above the final stage; 0 uses the waypoint descent speed.",
          units="cm/s", range=(0, 500), inc=10),
        P("LAND_ALT_LOW", "Land alt low", "Altitude at which the final, slow stage of landing starts.",
          units="cm", range=(100, 10000), inc=10, user="Advanced"),
        P("LAND_REPOSITION", "Land repositioning", "Whether the pilot can move the vehicle while it lands.",
          values={0: "No repositioning", 1: "Repositioning"}, user="Advanced"),
        P("FS_THR_ENABLE", "Throttle Failsafe Enable",
          "What the vehicle does when the RC signal is lost. Code 2 (once: go on with the mission in Auto) is "
          "flown as RTL; FS_OPTIONS chooses whether a mission goes on.", values=fs_thr),
        P("FS_THR_VALUE", "Throttle Failsafe Value", "Throttle PWM below which the RC signal counts as lost.",
          units="PWM", range=(910, 1100), inc=1),
        P("FS_GCS_ENABLE", "Ground Station Failsafe Enable",
          "What the vehicle does when the ground station link is lost. Code 2 (once: go on with the mission in "
          "Auto) is flown as RTL; FS_OPTIONS chooses whether a mission goes on.", values=fs_gcs),
        P("FS_EKF_ACTION", "EKF Failsafe Action", "What the vehicle does when its position estimate becomes unreliable.",
          values={1: "Land", 2: "AltHold", 3: "Land even in Stabilize"}, user="Advanced"),
        P("FS_EKF_THRESH", "EKF failsafe variance threshold", "How unreliable the estimate may become before the failsafe runs.",
          values=EKF_THRESH, user="Advanced"),
        P("FS_CRASH_CHECK", "Crash check enable", "Whether the motors are disarmed when a crash is detected.",
          values=DISABLED_ENABLED, user="Advanced"),
        P("FS_OPTIONS", "Failsafe options bitmask", "Cases in which a failsafe lets the current flight go on.",
          bits={0: "Continue if in Auto on RC failsafe", 1: "Continue if in Auto on GCS failsafe",
                2: "Continue if in Guided on RC failsafe", 3: "Continue if landing on any failsafe",
                4: "Continue if in pilot controlled modes on GCS failsafe"}, user="Advanced"),
        P("ESC_CALIBRATION", "ESC Calibration", "Start-up behaviour for calibrating the ESCs.",
          values={0: "Normal Start-up", 1: "Start-up in ESC Calibration mode if throttle high",
                  2: "Start-up in ESC Calibration mode regardless of throttle",
                  3: "Start-up and automatically calibrate ESCs", 9: "Disabled"}, user="Advanced"),
        P("TUNE", "Channel 6 Tuning", "Which gain the channel 6 knob tunes in flight.", values=TUNE_OPTIONS),
        P("TUNE_MIN", "Tuning minimum", "Value of the tuned gain at the knob's lowest position."),
        P("TUNE_MAX", "Tuning maximum", "Value of the tuned gain at the knob's highest position."),
    ] + flight_modes("FLTMODE", modes, "Flight mode")
    library = boards() + fence(COPTER) + attitude_control(COPTER) + waypoint_navigation() + motors() + heli() + [
        P("AUTOTUNE_AXES", "Autotune axis bitmask", "The axes that AutoTune tunes.",
          bits={0: "Roll", 1: "Pitch", 2: "Yaw"}),
        P("AUTOTUNE_AGGR", "Autotune aggressiveness", "How hard AutoTune pushes the gains; higher values give crisper tunes.",
          range=(0.05, 0.10)),
        # The copter's own default (0.0005) lies below the range it documents.
        P("AUTOTUNE_MIN_D", "AutoTune minimum D", "Lowest D gain AutoTune may choose.", range=(0.0, 0.006)),
    ]
    return vehicle, library


def plane(version):
    modes = PLANE_MODES_41 if version == "4.1" else PLANE_MODES
    vehicle = vehicle_basics() + [
        P("FLTMODE_CH", "Flightmode channel", "RC input channel that selects the flight mode; 0 turns the mode switch off.",
          range=(0, 16), inc=1, values=PLANE_MODE_CHANNELS, user="Advanced"),
        P("INITIAL_MODE", "Initial flight mode", "Flight mode at start-up.", values=modes, user="Advanced"),
        P("THR_FAILSAFE", "Throttle and RC Failsafe Enable",
          "Whether a low throttle PWM or a lost RC signal starts the failsafe.",
          values={0: "Disabled", 1: "Enabled", 2: "EnabledNoFailsafe"}),
        P("THR_FS_VALUE", "Throttle Failsafe Value", "Throttle PWM below which the RC signal counts as lost.",
          range=(925, 2200), inc=1),
        P("FS_SHORT_ACTN", "Short failsafe action", "What the plane does when RC is lost for the short timeout.",
          values={0: "CIRCLE/no change(if already in AUTO|GUIDED|LOITER)", 1: "CIRCLE", 2: "FBWA at zero throttle",
                  3: "Disable"}),
        P("FS_SHORT_TIMEOUT", "Short failsafe timeout", "Time without RC before the short failsafe.",
          units="s", range=(1, 100), inc=0.5),
        P("FS_LONG_ACTN", "Long failsafe action", "What the plane does when RC is lost for the long timeout.",
          values={0: "Continue", 1: "ReturnToLaunch", 2: "Glide", 3: "Deploy Parachute"}),
        P("FS_LONG_TIMEOUT", "Long failsafe timeout", "Time without RC before the long failsafe.",
          units="s", range=(1, 300), inc=0.5),
        P("FS_GCS_ENABL", "GCS failsafe enable", "Whether a lost ground station link starts the long failsafe.",
          values={0: "Disabled", 1: "Heartbeat", 2: "HeartbeatAndREMRSSI", 3: "HeartbeatAndAUTO"}),
        P("ALT_HOLD_RTL", "RTL altitude", "Altitude of the return to launch; -1 keeps the current altitude.",
          units="cm"),
        # Later ArduPlane replaced ALT_HOLD_RTL (centimetres) by RTL_ALTITUDE (metres).
        P("RTL_ALTITUDE", "RTL altitude",
          "Altitude above home of the return to launch, in metres; -1 keeps the altitude the plane has.",
          units="m", range=(-1, 32767), inc=1, versions=("4.1",)),
        P("RTL_AUTOLAND", "RTL auto land", "Whether the return ends with an automatic landing.",
          values={0: "Disable", 1: "Enable - go HOME then land", 2: "Enable - go directly to landing sequence"}),
        P("RTL_RADIUS", "RTL loiter radius", "Radius of the circle flown over home; 0 uses the loiter radius.",
          units="m", range=(-32767, 32767), inc=1),
        P("WP_RADIUS", "Waypoint Radius", "Distance at which a waypoint counts as reached.",
          units="m", range=(1, 32767), inc=1),
        P("WP_LOITER_RAD", "Waypoint Loiter Radius", "Radius of loiter circles; negative values circle anticlockwise.",
          units="m", range=(-32767, 32767), inc=1),
        P("TKOFF_ALT", "Takeoff altitude", "Altitude of a takeoff started in Takeoff mode.",
          units="m", range=(0, 200), inc=1),
        P("LAND_DISARMDELAY", "Landing disarm delay", "Time after landing before the plane disarms; 0 keeps it armed.",
          units="s", range=(0, 127), inc=1, user="Advanced"),
        P("ARSPD_FBW_MIN", "Minimum Airspeed", "Lowest airspeed in the airspeed-controlled modes.",
          units="m/s", range=(5, 100), inc=1),
        P("ARSPD_FBW_MAX", "Maximum Airspeed", "Highest airspeed in the airspeed-controlled modes.",
          units="m/s", range=(5, 100), inc=1),
        P("TRIM_ARSPD_CM", "Target airspeed", "Cruise airspeed in the automatic modes.",
          units="cm/s"),
        P("LIM_ROLL_CD", "Maximum Bank Angle", "Largest bank angle in the stabilized modes.",
          units="cdeg", range=(0, 9000), inc=10),
        P("LIM_PITCH_MAX", "Maximum Pitch Angle", "Largest nose-up angle in the stabilized modes.",
          units="cdeg", range=(0, 9000), inc=10),
        P("LIM_PITCH_MIN", "Minimum Pitch Angle", "Largest nose-down angle in the stabilized modes.",
          units="cdeg", range=(-9000, 0), inc=10),
        P("THR_MAX", "Maximum Throttle", "Highest throttle in the automatic modes.",
          units="%", range=(0, 100), inc=1),
        P("THR_MIN", "Minimum Throttle", "Lowest throttle in the automatic modes; negative values allow reverse thrust.",
          units="%", range=(-100, 100), inc=1),
        P("TRIM_THROTTLE", "Throttle cruise percentage", "Throttle that holds the cruise airspeed.",
          units="%", range=(0, 100), inc=1),
        P("STICK_MIXING", "Stick Mixing", "Whether the pilot's sticks act in the automatic modes.",
          values={0: "Disabled", 1: "FBWMixing", 2: "DirectMixing"}, user="Advanced"),
        P("Q_ENABLE", "Enable QuadPlane", "Whether the plane has VTOL motors.",
          values={0: "Disable", 1: "Enable", 2: "Enable VTOL AUTO"}, reboot=True),
        P("Q_FRAME_CLASS", "Frame Class", "The kind of VTOL motor frame.",
          values={1: "Quad", 2: "Hexa", 3: "Octa", 4: "OctaQuad", 5: "Y6", 7: "Tri"}, reboot=True),
        P("Q_FRAME_TYPE", "Frame Type (+, X or V)", "Layout of the VTOL motors.", values=MULTI_FRAME_TYPES, reboot=True),
        P("Q_RTL_ALT", "QRTL return altitude", "Altitude of the VTOL return in QRTL mode.",
          units="m", range=(1, 200), inc=1),
        P("Q_RTL_MODE", "VTOL RTL mode", "Whether RTL ends with a VTOL landing.",
          values={0: "Disabled", 1: "Enabled"}),
        P("Q_ASSIST_SPEED", "Quadplane assistance speed", "Below this airspeed the VTOL motors help; 0 turns the help off.",
          units="m/s", range=(0, 100), inc=0.1),
        P("Q_ANGLE_MAX", "Angle Max", "Largest lean angle in the VTOL modes.",
          units="cdeg", range=(1000, 8000), inc=10),
        P("Q_LAND_SPEED", "Land speed", "Descent speed of the final stage of a VTOL landing.",
          units="cm/s", range=(30, 200), inc=10),
        P("Q_LAND_FINAL_ALT", "Land final altitude", "Altitude at which the final stage of a VTOL landing starts.",
          units="m", range=(0.5, 50), inc=0.1),
        P("Q_TRANSITION_MS", "Transition time", "Time the VTOL motors keep helping after the forward transition.",
          units="ms", range=(500, 30000), inc=100),
        P("Q_GUIDED_MODE", "Enable VTOL in GUIDED mode", "Whether Guided mode flies with the VTOL motors.",
          values=DISABLED_ENABLED),
    ] + flight_modes("FLTMODE", modes, "Flight mode")
    library = boards() + quadplane_control()
    return vehicle, library


def rover(version):
    vehicle = vehicle_basics() + [
        P("MODE_CH", "Mode channel", "RC input channel that selects the drive mode.", values=MODE_CHANNELS,
          user="Advanced"),
        P("INITIAL_MODE", "Initial driving mode", "Drive mode at start-up.", values=ROVER_MODES, user="Advanced"),
        P("FRAME_CLASS", "Frame Class", "The kind of vehicle.", values={0: "Undefined", 1: "Rover", 2: "Boat",
                                                                         3: "BalanceBot"}, reboot=True),
        P("FRAME_TYPE", "Frame Type", "Wheel layout of omni-directional vehicles.",
          values={0: "Undefined", 1: "Omni3", 2: "OmniX", 3: "OmniPlus"}, reboot=True),
        P("CRUISE_SPEED", "Target cruise speed in auto modes", "Speed in Auto and the other automatic modes.",
          units="m/s", range=(0, 100), inc=0.1),
        P("CRUISE_THROTTLE", "Base throttle percentage in auto", "Throttle that gives the cruise speed.",
          units="%", range=(0, 100), inc=1),
        P("RTL_SPEED", "Return-to-Launch speed default", "Speed of the return; 0 uses the waypoint speed.",
          units="m/s", range=(0, 100), inc=0.1),
        P("FS_ACTION", "Failsafe Action", "What the vehicle does when the RC or ground station link is lost.",
          values={0: "Nothing", 1: "RTL", 2: "Hold", 3: "SmartRTL or RTL", 4: "SmartRTL or Hold"}),
        P("FS_TIMEOUT", "Failsafe timeout", "Time the link must be lost before the failsafe runs.",
          units="s", range=(1, 100), inc=0.5),
        P("FS_THR_ENABLE", "Throttle Failsafe Enable", "Whether a low throttle PWM counts as a lost RC signal.",
          values={0: "Disabled", 1: "Enabled", 2: "Enabled Continue with Mission in Auto"}),
        P("FS_THR_VALUE", "Throttle Failsafe Value", "Throttle PWM below which the RC signal counts as lost.",
          units="PWM", range=(910, 1100), inc=1),
        P("FS_GCS_ENABLE", "GCS failsafe enable", "Whether a lost ground station link starts the failsafe.",
          values={0: "Disabled", 1: "Enabled", 2: "Enabled Continue with Mission in Auto"}),
        P("FS_CRASH_CHECK", "Crash check action", "What the vehicle does when it detects a crash.",
          values={0: "Disabled", 1: "Hold", 2: "HoldAndDisarm"}),
        P("FS_EKF_ACTION", "EKF Failsafe Action", "What the vehicle does when its position estimate becomes unreliable.",
          values={0: "Disabled", 1: "Hold", 2: "ReportOnly"}, user="Advanced"),
        P("FS_EKF_THRESH", "EKF failsafe variance threshold", "How unreliable the estimate may become before the failsafe runs.",
          values=EKF_THRESH, user="Advanced"),
        P("PIVOT_TURN_ANGLE", "Pivot turn angle", "Heading change above which a skid-steering vehicle turns on the spot.",
          units="deg", range=(0, 360), inc=1),
        P("LOIT_TYPE", "Loiter type", "How the vehicle holds its place in Loiter mode.",
          values={0: "Forward or reverse to target point", 1: "Always face bow towards target point",
                  2: "Always face stern towards target point"}),
        P("LOIT_RADIUS", "Loiter radius", "Distance from the loiter point that the vehicle accepts.",
          units="m", range=(0, 20), inc=1),
        P("WP_SPEED", "Waypoint speed default", "Speed between waypoints; 0 uses the cruise speed.",
          units="m/s", range=(0, 100), inc=0.1),
        P("WP_RADIUS", "Waypoint radius", "Distance at which a waypoint counts as reached.",
          units="m", range=(0, 100), inc=0.1),
    ] + flight_modes("MODE", ROVER_MODES, "Drive mode")
    library = boards() + fence(ROVER)
    return vehicle, library


def sub(version):
    vehicle = vehicle_basics() + [
        P("FRAME_CONFIG", "Frame configuration", "Thruster layout of the vehicle.",
          values={0: "BlueROV1", 1: "Vectored", 2: "Vectored_6DOF", 3: "Vectored_6DOF_90", 4: "SimpleROV-3",
                  5: "SimpleROV-4", 6: "SimpleROV-5", 7: "Custom"}, reboot=True),
        P("FS_GCS_ENABLE", "Ground Station Failsafe Enable", "What the vehicle does when the ground station link is lost.",
          values={0: "Disabled", 1: "Warn only", 2: "Disarm", 3: "Enter depth hold mode", 4: "Enter surface mode"}),
        P("FS_LEAK_ENABLE", "Leak Failsafe Enable", "What the vehicle does when a leak is detected.",
          values={0: "Disabled", 1: "Warn only", 2: "Enter surface mode"}),
        P("FS_PRESS_ENABLE", "Internal Pressure Failsafe Enable", "What the vehicle does when the inside pressure is too high.",
          values={0: "Disabled", 1: "Warn only"}),
        P("FS_PRESS_MAX", "Internal Pressure Failsafe Threshold", "Inside pressure above which the failsafe runs.",
          units="Pa", range=(0, 105000), inc=1000),
        P("FS_TEMP_ENABLE", "Internal Temperature Failsafe Enable", "What the vehicle does when the inside temperature is too high.",
          values={0: "Disabled", 1: "Warn only"}),
        P("FS_TEMP_MAX", "Internal Temperature Failsafe Threshold", "Inside temperature above which the failsafe runs.",
          units="degC", range=(0, 100), inc=1),
        P("FS_EKF_ACTION", "EKF Failsafe Action", "What the vehicle does when its position estimate becomes unreliable.",
          values={0: "Disabled", 1: "Warn only", 2: "Disarm"}),
        P("FS_EKF_THRESH", "EKF failsafe variance threshold", "How unreliable the estimate may become before the failsafe runs.",
          values=EKF_THRESH, user="Advanced"),
        P("FS_PILOT_INPUT", "Pilot input failsafe action", "What the vehicle does when pilot input stops arriving.",
          values={0: "Disabled", 1: "Warn Only", 2: "Disarm"}),
        P("FS_PILOT_TIMEOUT", "Timeout for activation of pilot input failsafe", "Time without pilot input before the failsafe runs.",
          units="s", range=(0.1, 3.0)),
        P("FS_CRASH_CHECK", "Crash check enable", "What the vehicle does when it detects a crash.",
          values={0: "Disabled", 1: "Warn only", 2: "Disarm"}),
        P("SURFACE_DEPTH", "Depth reading at surface", "Depth reading at the water's surface.",
          units="cm", range=(-100, 0), inc=1),
        P("JS_LIGHTS_STEPS", "Lights brightness steps", "Number of steps between off and full brightness.",
          range=(1, 10), inc=1),
        P("JS_GAIN_DEFAULT", "Default gain at boot", "Joystick gain at start-up.", range=(0.1, 1.0)),
        P("JS_GAIN_MAX", "Maximum joystick gain", "Highest joystick gain.", range=(0.2, 1.0)),
        P("JS_GAIN_MIN", "Minimum joystick gain", "Lowest joystick gain.", range=(0.1, 0.8)),
        P("JS_GAIN_STEPS", "Gain steps", "Number of steps between the lowest and highest joystick gain.",
          range=(1, 10), inc=1),
    ]
    library = [
        P("LEAK1_PIN", "Pin that leak detector is connected to", "Input pin of the first leak detector; -1 means none.",
          reboot=True),
        P("LEAK1_LOGIC", "Default reading of leak detector when dry", "Level the first leak detector reads while dry.",
          values={0: "Low", 1: "High"}),
    ] + [P("MOT_%d_DIRECTION" % n, "Motor normal or reverse", "Reverses thruster %d." % n,
           values={-1: "reverse", 1: "normal"}) for n in range(1, 9)]
    library += boards() + fence(SUB) + attitude_control(SUB) + waypoint_navigation()
    return vehicle, library


VEHICLES = {
    COPTER: ("ArduCopter", copter),
    PLANE: ("ArduPlane", plane),
    ROVER: ("Rover", rover),
    SUB: ("ArduSub", sub),
}
