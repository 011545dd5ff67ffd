"""Parameters of ArduPilot's shared libraries, as the four 4.x vehicles document them.

Each entry: P(name, short description, long description, **fields). Fields: user ("Standard"
or "Advanced"), units, range (min, max), inc, values {code: text}, bits {bit: text}, reboot,
readonly. A field given as a dict keyed by vehicle kind ("Copter", "Plane", "Rover", "Sub")
differs by vehicle; a kind missing from such a dict leaves the field out for it. `only` limits
a parameter to some vehicle kinds. A field given as a dict keyed by version ("4.0", "4.1")
differs by firmware version.
"""

from param_model import P, COPTER, PLANE, ROVER, SUB, merged

ROTATIONS = {
    0: "None", 1: "Yaw45", 2: "Yaw90", 3: "Yaw135", 4: "Yaw180", 5: "Yaw225", 6: "Yaw270", 7: "Yaw315",
    8: "Roll180", 9: "Roll180Yaw45", 10: "Roll180Yaw90", 11: "Roll180Yaw135", 12: "Pitch180",
    13: "Roll180Yaw225", 14: "Roll180Yaw270", 15: "Roll180Yaw315", 16: "Roll90", 17: "Roll90Yaw45",
    18: "Roll90Yaw90", 19: "Roll90Yaw135", 20: "Roll270", 21: "Roll270Yaw45", 22: "Roll270Yaw90",
    23: "Roll270Yaw135", 24: "Pitch90", 25: "Pitch270", 26: "Pitch180Yaw90", 27: "Pitch180Yaw270",
    28: "Roll90Pitch90", 29: "Roll180Pitch90", 30: "Roll270Pitch90", 31: "Roll90Pitch180",
    32: "Roll270Pitch180", 33: "Roll90Pitch270", 34: "Roll180Pitch270", 35: "Roll270Pitch270",
    36: "Roll90Pitch180Yaw90", 37: "Roll90Yaw270", 38: "Yaw293Pitch68Roll180", 39: "Pitch315",
    40: "Roll90Pitch315",
}
ROTATIONS_41 = merged(ROTATIONS, {100: "Custom"})

DISABLED_ENABLED = {0: "Disabled", 1: "Enabled"}

BATT_MONITOR = {
    0: "Disabled", 3: "Analog Voltage Only", 4: "Analog Voltage and Current", 5: "Solo", 6: "Bebop",
    7: "SMBus-Generic", 8: "UAVCAN-BatteryInfo", 9: "ESC", 10: "Sum Of Selected Monitors",
    11: "FuelFlow", 12: "FuelLevelPWM", 13: "SMBUS-SUI3", 14: "SMBUS-SUI6", 15: "NeoDesign",
    16: "SMBus-Maxell",
}
BATT_MONITOR_41 = merged(BATT_MONITOR, {17: "Generator-Elec", 18: "Generator-Fuel", 19: "Rotoye",
                                        20: "MPPT", 21: "INA2XX"})

BATT_FS_ACTIONS = {
    COPTER: {0: "None", 1: "Land", 2: "RTL", 3: "SmartRTL or RTL", 4: "SmartRTL or Land", 5: "Terminate"},
    PLANE:  {0: "None", 1: "RTL", 2: "Land", 3: "Terminate", 4: "QLand"},
    ROVER:  {0: "None", 1: "RTL", 2: "Hold", 3: "SmartRTL", 4: "SmartRTL or Hold"},
    SUB:    {0: "None", 2: "Disarm", 3: "Enter surface mode"},
}

ARMING_CHECK_40 = {
    0: "All", 1: "Barometer", 2: "Compass", 3: "GPS lock", 4: "INS", 5: "Parameters",
    6: "RC Channels", 7: "Board voltage", 8: "Battery Level", 10: "Logging Available",
    11: "Hardware safety switch", 12: "GPS Configuration", 13: "System", 14: "Mission",
    15: "Rangefinder",
}
ARMING_CHECK_41 = merged(ARMING_CHECK_40, {16: "Camera", 17: "AuxAuth", 18: "VisualOdometry", 19: "FFT"})

# Each vehicle's own list: a plane also checks its airspeed sensor, and has no visual odometry check.
ARMING_CHECKS = {
    COPTER: {"4.0": ARMING_CHECK_40, "4.1": ARMING_CHECK_41},
    PLANE:  {"4.0": merged(ARMING_CHECK_40, {9: "Airspeed"}),
             "4.1": {bit: text for bit, text in merged(ARMING_CHECK_41, {9: "Airspeed"}).items() if bit != 18}},
    ROVER:  {"4.0": ARMING_CHECK_40, "4.1": ARMING_CHECK_41},
    SUB:    {"4.0": ARMING_CHECK_40, "4.1": ARMING_CHECK_41},
}


SERVO_FUNCTIONS_40 = {
    -1: "GPIO", 0: "Disabled", 1: "RCPassThru", 2: "Flap", 3: "FlapAuto", 4: "Aileron", 6: "MountPan",
    7: "MountTilt", 8: "MountRoll", 9: "MountOpen", 10: "CameraTrigger", 12: "Mount2Pan",
    13: "Mount2Tilt", 14: "Mount2Roll", 15: "Mount2Open", 16: "DifferentialSpoilerLeft1",
    17: "DifferentialSpoilerRight1", 19: "Elevator", 21: "Rudder", 22: "SprayerPump",
    23: "SprayerSpinner", 24: "FlaperonLeft", 25: "FlaperonRight", 26: "GroundSteering",
    27: "Parachute", 28: "Gripper", 29: "LandingGear", 30: "EngineRunEnable", 31: "HeliRSC",
    32: "HeliTailRSC", 33: "Motor1", 34: "Motor2", 35: "Motor3", 36: "Motor4", 37: "Motor5",
    38: "Motor6", 39: "Motor7", 40: "Motor8", 41: "TiltMotorsFront", 45: "TiltMotorsRear",
    46: "TiltMotorRearLeft", 47: "TiltMotorRearRight",
}
SERVO_FUNCTIONS_40.update({50 + n: "RCIN%d" % n for n in range(1, 17)})
SERVO_FUNCTIONS_40.update({
    67: "Ignition", 69: "Starter", 70: "Throttle", 71: "TrackerYaw", 72: "TrackerPitch",
    73: "ThrottleLeft", 74: "ThrottleRight", 75: "TiltMotorFrontLeft", 76: "TiltMotorFrontRight",
    77: "ElevonLeft", 78: "ElevonRight", 79: "VTailLeft", 80: "VTailRight", 81: "BoostThrottle",
    82: "Motor9", 83: "Motor10", 84: "Motor11", 85: "Motor12", 86: "DifferentialSpoilerLeft2",
    87: "DifferentialSpoilerRight2", 88: "Winch", 89: "Main Sail", 90: "CameraISO",
    91: "CameraAperture", 92: "CameraFocus", 93: "CameraShutterSpeed",
})
SERVO_FUNCTIONS_40.update({93 + n: "Script%d" % n for n in range(1, 17)})
SERVO_FUNCTIONS_40.update({120: "NeoPixel1", 121: "NeoPixel2", 122: "NeoPixel3", 123: "NeoPixel4"})
SERVO_FUNCTIONS_41 = merged(SERVO_FUNCTIONS_40, {
    124: "RateRoll", 125: "RatePitch", 126: "RateThrust", 127: "RateYaw", 128: "WingSailElevator",
    129: "ProfiLED1", 130: "ProfiLED2", 131: "ProfiLED3", 132: "ProfiLEDClock",
})

# The auxiliary switch functions each vehicle offers on an RC channel.
RC_OPTIONS = {
    COPTER: {
        0: "Do Nothing", 2: "Flip", 3: "Simple Mode", 4: "RTL", 5: "Save Trim", 7: "Save WP",
        9: "Camera Trigger", 10: "RangeFinder", 11: "Fence", 13: "Super Simple Mode",
        14: "Acro Trainer", 15: "Sprayer", 16: "Auto", 17: "AutoTune", 18: "Land", 19: "Gripper",
        21: "Parachute Enable", 22: "Parachute Release", 23: "Parachute 3pos",
        24: "Auto Mission Reset", 25: "Attitude Feed Forward", 26: "Attitude Accel Limits",
        27: "Retract Mount", 28: "Relay On/Off", 29: "Landing Gear", 30: "Lost Copter Sound",
        31: "Motor Emergency Stop", 32: "Motor Interlock", 33: "Brake", 34: "Relay2 On/Off",
        35: "Relay3 On/Off", 36: "Relay4 On/Off", 37: "Throw", 38: "ADSB Avoidance En",
        39: "PrecLoiter", 40: "Proximity Avoidance", 41: "ArmDisarm", 42: "SmartRTL",
        43: "InvertedFlight", 44: "Winch Enable", 45: "WinchControl", 46: "RC Override Enable",
        47: "User Function 1", 48: "User Function 2", 49: "User Function 3", 52: "Acro",
        55: "Guided", 56: "Loiter", 57: "Follow", 58: "Clear Waypoints", 60: "ZigZag",
        61: "ZigZag SaveWP", 62: "Compass Learn", 65: "GPS Disable", 66: "Relay5 On/Off",
        67: "Relay6 On/Off", 68: "Stabilize", 69: "PosHold", 70: "AltHold", 71: "FlowHold",
        72: "Circle", 73: "Drift", 75: "SurfaceTrackingUpDown", 76: "Standby Mode",
        78: "RunCam Control", 79: "RunCam OSD Control", 80: "Viso Align", 81: "Disarm",
        83: "ZigZag Auto", 84: "Air Mode", 85: "Generator", 90: "EKF Pos Source",
        94: "VTX Power", 100: "KillIMU1", 101: "KillIMU2", 102: "Camera Mode Toggle",
        105: "GPS Disable Yaw",
    },
    PLANE: {
        0: "Do Nothing", 4: "ModeRTL", 9: "Camera Trigger", 11: "Fence", 16: "ModeAuto",
        22: "Parachute Release", 24: "Auto Mission Reset", 27: "Retract Mount",
        28: "Relay On/Off", 29: "Landing Gear", 30: "Lost Plane Sound",
        31: "Motor Emergency Stop", 34: "Relay2 On/Off", 35: "Relay3 On/Off",
        36: "Relay4 On/Off", 38: "ADSB Avoidance En", 41: "ArmDisarm", 43: "InvertedFlight",
        46: "RC Override Enable", 51: "ModeManual", 52: "ModeACRO", 55: "ModeGuided",
        56: "ModeLoiter", 58: "Clear Waypoints", 62: "Compass Learn", 64: "Reverse Throttle",
        65: "GPS Disable", 66: "Relay5 On/Off", 67: "Relay6 On/Off", 72: "ModeCircle",
        77: "ModeTakeoff", 78: "RunCam Control", 79: "RunCam OSD Control", 81: "Disarm",
        82: "QAssist 3pos", 84: "Air Mode", 85: "Generator", 86: "Non Auto Terrain Follow Disable",
        87: "Crow Select", 88: "Soaring Enable", 89: "Landing Flare", 90: "EKF Pos Source",
        91: "Airspeed Ratio Calibration", 92: "FBWA", 94: "VTX Power",
        95: "FBWA taildragger takeoff mode", 96: "trigger re-reading of mode switch",
        98: "ModeTraining", 100: "KillIMU1", 101: "KillIMU2", 102: "Camera Mode Toggle",
        105: "GPS Disable Yaw",
    },
    ROVER: {
        0: "Do Nothing", 4: "RTL", 5: "Save Trim", 7: "Save WP", 9: "Camera Trigger", 11: "Fence",
        16: "Auto", 19: "Gripper", 24: "Auto Mission Reset", 27: "Retract Mount",
        28: "Relay On/Off", 30: "Lost Rover Sound", 31: "Motor Emergency Stop",
        34: "Relay2 On/Off", 35: "Relay3 On/Off", 36: "Relay4 On/Off", 40: "Proximity Avoidance",
        41: "ArmDisarm", 42: "SmartRTL", 46: "RC Override Enable", 50: "LearnCruise",
        51: "Manual", 52: "Acro", 53: "Steering", 54: "Hold", 55: "Guided", 56: "Loiter",
        57: "Follow", 58: "Clear Waypoints", 59: "Simple Mode", 62: "Compass Learn",
        63: "Sailboat Tack", 65: "GPS Disable", 66: "Relay5 On/Off", 67: "Relay6 On/Off",
        74: "Sailboat motoring 3pos", 78: "RunCam Control", 79: "RunCam OSD Control",
        80: "Viso Align", 81: "Disarm", 90: "EKF Pos Source", 94: "VTX Power",
        100: "KillIMU1", 101: "KillIMU2", 102: "Camera Mode Toggle", 105: "GPS Disable Yaw",
    },
}

# RC input functions that move the first gimbal (ArduPilot 4.3 and later, served by the 4.1 file).
MOUNT1_RC_OPTIONS = {212: "Mount1 Roll", 213: "Mount1 Pitch", 214: "Mount1 Yaw"}
RC_OPTIONS = {kind: {"4.0": options, "4.1": merged(options, MOUNT1_RC_OPTIONS)}
              for kind, options in RC_OPTIONS.items()}

LOG_BITMASK = {
    COPTER: {0: "ATTITUDE_FAST", 1: "ATTITUDE_MED", 2: "GPS", 3: "PM", 4: "CTUN", 5: "NTUN",
             6: "RCIN", 7: "IMU", 8: "CMD", 9: "CURRENT", 10: "RCOUT", 11: "OPTFLOW", 12: "PID",
             13: "COMPASS", 14: "INAV", 15: "CAMERA", 17: "MOTBATT", 18: "IMU_FAST", 19: "IMU_RAW"},
    PLANE:  {0: "Fast Attitude", 1: "Medium Attitude", 2: "GPS", 3: "Performance",
             4: "Control Tuning", 5: "Navigation Tuning", 7: "IMU", 8: "Mission Commands",
             9: "Battery Monitor", 10: "Compass", 11: "TECS", 12: "Camera", 13: "RC Input-Output",
             14: "Rangefinder", 19: "Raw IMU"},
    ROVER:  {0: "ATTITUDE_FAST", 1: "ATTITUDE_MED", 2: "GPS", 3: "PM", 4: "THR", 5: "NTUN",
             7: "IMU", 8: "CMD", 9: "CURRENT", 10: "RANGEFINDER", 11: "COMPASS", 12: "CAMERA",
             13: "STEERING", 14: "RC", 15: "ARM/DISARM", 19: "IMU_RAW"},
}
LOG_BITMASK[SUB] = LOG_BITMASK[COPTER]

MOUNT_RC_IN = {0: "Disabled", 5: "RC5", 6: "RC6", 7: "RC7", 8: "RC8", 9: "RC9", 10: "RC10",
               11: "RC11", 12: "RC12"}

GPS_TYPES = {0: "None", 1: "AUTO", 2: "uBlox", 3: "MTK", 4: "MTK19", 5: "NMEA", 6: "SiRF",
             7: "HIL", 8: "SwiftNav", 9: "UAVCAN", 10: "SBF", 11: "GSOF", 13: "ERB", 14: "MAV",
             15: "NOVA", 16: "HemisphereNMEA"}

FENCE_ACTION = {
    COPTER: {"4.0": {0: "Report Only", 1: "RTL or Land", 2: "Always Land", 3: "SmartRTL or RTL or Land",
                     4: "Brake or Land"},
             "4.1": {0: "Report Only", 1: "RTL or Land", 2: "Always Land", 3: "SmartRTL or RTL or Land",
                     4: "Brake or Land", 5: "SmartRTL or Land"}},
    ROVER:  {0: "Report Only", 1: "RTL or Hold", 2: "Hold", 3: "SmartRTL or RTL or Hold", 4: "SmartRTL or Hold"},
    SUB:    {0: "Report Only", 1: "RTL or Land"},
}


def battery(prefix, number):
    """The parameters of one battery monitor ("BATT_" or "BATT2_")."""
    which = "battery %d" % number
    return [
        P(prefix + "MONITOR", "Battery monitoring",
          "How the voltage and current of %s are measured; 0 switches its monitoring off." % which,
          values={"4.0": BATT_MONITOR, "4.1": BATT_MONITOR_41}, reboot=True),
        P(prefix + "CAPACITY", "Battery capacity", "Capacity of %s when fully charged." % which,
          units="mAh", inc=50),
        P(prefix + "ARM_VOLT", "Required arming voltage",
          "Arming is refused while the voltage of %s is below this value (0 turns the check off)." % which,
          units="V", inc=0.1, user="Advanced"),
        P(prefix + "ARM_MAH", "Required arming remaining capacity",
          "Arming is refused while the remaining capacity of %s is below this value (0 turns the check off)." % which,
          units="mAh", inc=50, user="Advanced"),
        P(prefix + "VOLT_PIN", "Battery voltage sensing pin",
          "Analog input pin that reads the voltage of %s; -1 means none." % which, reboot=True),
        P(prefix + "CURR_PIN", "Battery current sensing pin",
          "Analog input pin that reads the current of %s; -1 means none." % which, reboot=True),
        P(prefix + "VOLT_MULT", "Voltage multiplier",
          "Turns the voltage at the sensing pin into the voltage of %s." % which, user="Advanced"),
        P(prefix + "AMP_PERVLT", "Amps per volt",
          "Current of %s for every volt at the current sensing pin." % which, units="A/V"),
        P(prefix + "AMP_OFFSET", "AMP offset",
          "Voltage at the current sensing pin of %s when no current flows." % which, units="V"),
        P(prefix + "LOW_VOLT", "Low battery voltage",
          "Below this voltage (for longer than the low timer) %s is low and its low action runs; 0 turns it off." % which,
          units="V", inc=0.1),
        P(prefix + "CRT_VOLT", "Critical battery voltage",
          "Below this voltage %s is critical and its critical action runs; 0 turns it off." % which,
          units="V", inc=0.1),
        P(prefix + "LOW_MAH", "Low battery capacity",
          "When the remaining capacity of %s falls below this value its low action runs; 0 turns it off." % which,
          units="mAh", inc=50),
        P(prefix + "CRT_MAH", "Battery critical capacity",
          "When the remaining capacity of %s falls below this value its critical action runs; 0 turns it off." % which,
          units="mAh", inc=50),
        P(prefix + "FS_LOW_ACT", "Low battery failsafe action",
          "What the vehicle does when %s reaches its low threshold." % which, values=BATT_FS_ACTIONS),
        P(prefix + "FS_CRT_ACT", "Critical battery failsafe action",
          "What the vehicle does when %s reaches its critical threshold." % which, values=BATT_FS_ACTIONS),
        P(prefix + "FS_VOLTSRC", "Failsafe voltage source",
          "Which voltage of %s the failsafe compares with its thresholds." % which,
          values={0: "Raw Voltage", 1: "Sag Compensated Voltage"}, user="Advanced"),
        P(prefix + "LOW_TIMER", "Low voltage timeout",
          "How long the voltage of %s must stay below the low threshold before the failsafe runs." % which,
          units="s", range=(0, 120), inc=1, user="Advanced"),
    ]


def rc_channel(n):
    return [
        P("RC%d_MIN" % n, "RC min PWM", "Lowest PWM value of RC input channel %d, set by radio calibration." % n,
          units="PWM", range=(800, 2200), inc=1, user="Advanced"),
        P("RC%d_TRIM" % n, "RC trim PWM", "Centre PWM value of RC input channel %d." % n,
          units="PWM", range=(800, 2200), inc=1, user="Advanced"),
        P("RC%d_MAX" % n, "RC max PWM", "Highest PWM value of RC input channel %d, set by radio calibration." % n,
          units="PWM", range=(800, 2200), inc=1, user="Advanced"),
        P("RC%d_REVERSED" % n, "RC reversed", "Reverses RC input channel %d." % n,
          values={0: "Normal", 1: "Reversed"}, user="Advanced"),
        P("RC%d_DZ" % n, "RC dead-zone", "PWM distance around trim within which channel %d reads as centred." % n,
          units="PWM", range=(0, 200), user="Advanced"),
        P("RC%d_OPTION" % n, "RC input option", "The function of a switch or knob on RC input channel %d." % n,
          values=RC_OPTIONS, only=(COPTER, PLANE, ROVER)),
    ]


def servo_channel(n):
    return [
        P("SERVO%d_MIN" % n, "Minimum PWM", "Lowest PWM pulse sent on output %d." % n,
          units="PWM", range=(500, 2200), inc=1, user="Standard"),
        P("SERVO%d_MAX" % n, "Maximum PWM", "Highest PWM pulse sent on output %d." % n,
          units="PWM", range=(800, 2200), inc=1, user="Standard"),
        P("SERVO%d_TRIM" % n, "Trim PWM", "PWM pulse of output %d at its neutral position." % n,
          units="PWM", range=(800, 2200), inc=1, user="Standard"),
        P("SERVO%d_REVERSED" % n, "Servo reverse", "Reverses the direction of output %d." % n,
          values={0: "Normal", 1: "Reversed"}, user="Standard"),
        P("SERVO%d_FUNCTION" % n, "Servo output function", "What drives output %d." % n,
          values={"4.0": SERVO_FUNCTIONS_40, "4.1": SERVO_FUNCTIONS_41}, reboot=True, user="Standard"),
    ]


def compass(suffix, number):
    # Calibration takes offsets up to COMPASS_OFFS_MAX (at most 3000), far beyond the +-400 of a
    # typical compass: the range takes whatever a calibration may have stored.
    ofs = "COMPASS_OFS%s_" % suffix
    return [
        P(ofs + "X", "Compass offsets in milligauss on the X axis",
          "Offset subtracted from compass %d's X reading, set by compass calibration." % number,
          units="mGauss", range=(-3000, 3000), inc=1, user="Advanced"),
        P(ofs + "Y", "Compass offsets in milligauss on the Y axis",
          "Offset subtracted from compass %d's Y reading, set by compass calibration." % number,
          units="mGauss", range=(-3000, 3000), inc=1, user="Advanced"),
        P(ofs + "Z", "Compass offsets in milligauss on the Z axis",
          "Offset subtracted from compass %d's Z reading, set by compass calibration." % number,
          units="mGauss", range=(-3000, 3000), inc=1, user="Advanced"),
        P("COMPASS_DEV_ID" + ("" if number == 1 else str(number)), "Compass device id",
          "Identifies the sensor calibrated as compass %d (set by the autopilot)." % number,
          readonly=True, user="Advanced"),
        P("COMPASS_USE" + ("" if number == 1 else str(number)), "Use compass",
          "Whether compass %d is used for yaw." % number,
          values=DISABLED_ENABLED, user="Advanced"),
        P("COMPASS_ORIENT" + ("" if number == 1 else str(number)), "Compass orientation",
          "Orientation of compass %d relative to the autopilot board." % number,
          values={"4.0": ROTATIONS, "4.1": ROTATIONS_41}, user="Advanced"),
        P("COMPASS_EXTERNAL" if number == 1 else "COMPASS_EXTERN%d" % number, "Compass is attached via an external cable",
          "Whether compass %d is an external one (its orientation then applies on its own)." % number,
          values={0: "Internal", 1: "External", 2: "ForcedExternal"}, user="Advanced"),
    ]


def mount_axis(axis, short):
    name = {"TIL": "tilt", "ROL": "roll", "PAN": "pan"}[short]
    return [
        P("MNT_RC_IN_" + axis, "%s RC input channel" % name.capitalize(),
          "RC input channel that moves the gimbal's %s axis; 0 means none." % name, values=MOUNT_RC_IN),
        P("MNT_STAB_" + axis, "Stabilize mount's %s" % name,
          "Whether the gimbal keeps its %s angle steady as the vehicle moves." % name, values=DISABLED_ENABLED),
        P("MNT_ANGMIN_" + short, "Minimum %s angle" % name, "Lowest angle the gimbal's %s axis may take." % name,
          units="cdeg", range=(-18000, 17999), inc=1),
        P("MNT_ANGMAX_" + short, "Maximum %s angle" % name, "Highest angle the gimbal's %s axis may take." % name,
          units="cdeg", range=(-18000, 17999), inc=1),
    ]


# ArduPilot 4.3 and later: the first gimbal is MNT1_ (angle limits in degrees, RC inputs chosen
# through the RCn_OPTION functions 212 to 214), the first camera CAM1_. Only the 4.1 file, which
# serves every later 4.x firmware, carries them.
MOUNT1_TYPES = {0: "None", 1: "Servo", 2: "3DR Solo", 3: "Alexmos Serial", 4: "SToRM32 MAVLink",
                5: "SToRM32 Serial", 6: "Gremsy", 7: "BrushlessPWM", 8: "Siyi", 9: "Scripting", 10: "Xacti",
                11: "Viewpro"}
MOUNT1_MODES = {0: "Retracted", 1: "Neutral", 2: "MavLink Targeting", 3: "RC Targeting", 4: "GPS Point",
                5: "SysID Target", 6: "Home Location"}
CAMERA1_TYPES = {0: "None", 1: "Servo", 2: "Relay", 3: "GoPro in Solo Gimbal", 4: "Mount (camera of the gimbal driver)",
                 5: "MAVLink", 6: "MAVLinkCamV2", 7: "Scripting"}


def mount1_and_camera1():
    only41 = dict(versions=("4.1",))
    params = [
        P("MNT1_TYPE", "Mount Type", "Kind of the first camera gimbal; 0 means none.", values=MOUNT1_TYPES,
          reboot=True, user="Standard", **only41),
        P("MNT1_DEFLT_MODE", "Mount default operating mode", "What the first gimbal does after start-up.",
          values=MOUNT1_MODES, user="Standard", **only41),
        P("MNT1_RC_RATE", "Mount RC Rate",
          "Fastest turn of the first gimbal under RC input; 0 makes the input an angle instead of a rate.",
          units="deg/s", range=(0, 90), inc=1, user="Standard", **only41),
    ]
    for axis, what, limits in (("ROLL", "roll", (-180, 180)), ("PITCH", "pitch", (-90, 90)),
                               ("YAW", "yaw", (-180, 360))):
        params += [
            P("MNT1_%s_MIN" % axis, "Mount %s angle minimum" % what,
              "Lowest %s angle the first gimbal may take." % what, units="deg", range=limits, inc=1,
              user="Standard", **only41),
            P("MNT1_%s_MAX" % axis, "Mount %s angle maximum" % what,
              "Highest %s angle the first gimbal may take." % what, units="deg", range=limits, inc=1,
              user="Standard", **only41),
        ]
    params.append(P("CAM1_TYPE", "Camera shutter (trigger) type", "How the first camera is triggered; 0 means none.",
                    values=CAMERA1_TYPES, reboot=True, user="Standard", **only41))
    return params


def libraries():
    params = []
    params += battery("BATT_", 1) + battery("BATT2_", 2)
    params += [
        P("ARMING_CHECK", "Arm Checks to Perform (bitmask)",
          "The checks the vehicle passes before it arms; All runs every check.",
          bits=ARMING_CHECKS),
        P("ARMING_REQUIRE", "Require Arming Motors",
          "Whether the vehicle must be armed before its throttle works, and what it outputs while disarmed.",
          # A rover has no choice of what it outputs while disarmed.
          values={PLANE: {0: "Disabled", 1: "THR_MIN PWM when disarmed", 2: "0 PWM when disarmed"},
                  ROVER: {0: "Disabled", 1: "Enabled"}},
          only=(PLANE, ROVER), user="Advanced"),
        P("ARMING_ACCTHRESH", "Accelerometer error threshold",
          "How far apart the accelerometers may read before arming is refused.",
          units="m/s/s", range=(0.25, 3.0), user="Advanced"),
        P("ARMING_RUDDER", "Arming with Rudder enable/disable",
          "Whether the rudder stick arms, or arms and disarms, the vehicle.",
          values={0: "Disabled", 1: "ArmingOnly", 2: "ArmOrDisarm"}, only=(COPTER, PLANE, ROVER), user="Advanced"),
        P("ARMING_MIS_ITEMS", "Required mission items",
          "Mission items that must be present before the vehicle arms.",
          bits={0: "Land", 1: "VTOL Land", 2: "DO_LAND_START", 3: "Takeoff", 4: "VTOL Takeoff", 5: "Rallypoint"},
          user="Advanced"),
    ]
    for n in range(1, 17):
        params += rc_channel(n)
    for n in range(1, 17):
        params += servo_channel(n)
    params += [
        P("RCMAP_ROLL", "Roll channel", "RC input channel that carries roll.", range=(1, 16), inc=1,
          reboot=True, user="Advanced"),
        P("RCMAP_PITCH", "Pitch channel", "RC input channel that carries pitch.", range=(1, 16), inc=1,
          reboot=True, user="Advanced"),
        P("RCMAP_THROTTLE", "Throttle channel", "RC input channel that carries throttle.", range=(1, 16), inc=1,
          reboot=True, user="Advanced"),
        P("RCMAP_YAW", "Yaw channel", "RC input channel that carries yaw.", range=(1, 16), inc=1,
          reboot=True, user="Advanced"),
        P("RC_OVERRIDE_TIME", "RC override timeout",
          "How long RC override values from the ground station last without a refresh; -1 keeps them.",
          units="s", range=(0, 120), user="Advanced"),
    ]
    params += compass("", 1) + compass("2", 2) + compass("3", 3)
    params += [
        P("COMPASS_PRIO%d_ID" % n, "Compass device id with %s priority" % ("1st", "2nd", "3rd")[n - 1],
          "The compass used with this priority, by device id.", reboot=True, user="Advanced", versions=("4.1",))
        for n in (1, 2, 3)
    ]
    params += [
        P("COMPASS_LEARN", "Learn compass offsets automatically",
          "Whether and how the autopilot learns compass offsets while flying.",
          values={0: "Disabled", 1: "Internal-Learning", 2: "EKF-Learning", 3: "InFlight-Learning"}, user="Advanced"),
        P("COMPASS_AUTODEC", "Auto Declination",
          "Whether the magnetic declination is looked up from the position.", values=DISABLED_ENABLED,
          user="Advanced"),
        P("COMPASS_DEC", "Compass declination",
          "Magnetic declination used when it is not looked up automatically.", units="rad",
          range=(-3.142, 3.142), inc=0.01),
        P("COMPASS_MOTCT", "Motor interference compensation type",
          "How the compass is corrected for the field of the motors.",
          values={0: "Disabled", 1: "Use Throttle", 2: "Use Current"}, user="Advanced"),
        P("COMPASS_CAL_FIT", "Compass calibration fitness",
          "How closely a compass calibration must fit; lower values are stricter.",
          range=(4, 32), inc=0.1, values={4: "Very Strict", 8: "Strict", 16: "Default", 32: "Relaxed"},
          user="Advanced"),
        P("COMPASS_AUTO_ROT", "Automatically check orientation",
          "Whether compass calibration checks, and corrects, the orientation of external compasses.",
          values={0: "Disabled", 1: "CheckOnly", 2: "CheckAndFix"}, user="Advanced"),
        P("AHRS_ORIENTATION", "Board Orientation",
          "How the autopilot board is mounted in the vehicle, from its normal forward-facing orientation.",
          values={"4.0": ROTATIONS, "4.1": ROTATIONS_41}, reboot=True, user="Advanced"),
        P("AHRS_EKF_TYPE", "Use NavEKF Kalman filter for attitude and position estimation",
          "Which extended Kalman filter estimates attitude and position.",
          values={2: "Enable EKF2", 3: "Enable EKF3"}, reboot=True, user="Advanced"),
        P("AHRS_GPS_USE", "AHRS use GPS for DCM navigation and position-down",
          "Whether the fallback attitude estimator uses the GPS.", values={0: "Disabled", 1: "Use GPS for DCM position"},
          user="Advanced"),
        P("AHRS_TRIM_X", "AHRS Trim Roll", "Roll angle between the board and the level vehicle.",
          units="rad", range=(-0.1745, 0.1745), inc=0.01, user="Standard"),
        P("AHRS_TRIM_Y", "AHRS Trim Pitch", "Pitch angle between the board and the level vehicle.",
          units="rad", range=(-0.1745, 0.1745), inc=0.01, user="Standard"),
        P("INS_ACCOFFS_X", "Accelerometer offsets of X axis",
          "Offset of the first accelerometer's X axis, set by accelerometer calibration.",
          units="m/s/s", range=(-3.5, 3.5), user="Advanced"),
        P("INS_ACCOFFS_Y", "Accelerometer offsets of Y axis",
          "Offset of the first accelerometer's Y axis, set by accelerometer calibration.",
          units="m/s/s", range=(-3.5, 3.5), user="Advanced"),
        P("INS_ACCOFFS_Z", "Accelerometer offsets of Z axis",
          "Offset of the first accelerometer's Z axis, set by accelerometer calibration.",
          units="m/s/s", range=(-3.5, 3.5), user="Advanced"),
        P("INS_GYRO_FILTER", "Gyro filter cutoff frequency",
          "Low-pass filter frequency of the gyros.", units="Hz", range=(0, 256), user="Advanced"),
        P("INS_ACCEL_FILTER", "Accel filter cutoff frequency",
          "Low-pass filter frequency of the accelerometers.", units="Hz", range=(0, 256), user="Advanced"),
        P("LOG_BITMASK", "Log bitmask", "Which kinds of data the onboard log records.", bits=LOG_BITMASK),
        P("LOG_BACKEND_TYPE", "AP_Logger Backend Storage type",
          "Where the autopilot writes its logs.", bits={0: "File", 1: "MAVLink", 2: "Block"}, user="Standard"),
        P("LOG_DISARMED", "Enable logging while disarmed",
          "Whether the log is also written while the vehicle is disarmed.", values=DISABLED_ENABLED, user="Standard"),
        P("LOG_REPLAY", "Enable logging of information needed for Replay",
          "Whether the log also records the sensor data needed to replay the estimator.",
          values=DISABLED_ENABLED, user="Standard"),
        P("LOG_FILE_DSRMROT", "Stop logging to current file on disarm",
          "Whether a new log file starts at every arming.", values=DISABLED_ENABLED, user="Standard"),
        P("LOG_FILE_BUFSIZE", "Maximum AP_Logger File and Block Backend buffer size (in kilobytes)",
          "Size of the buffer that the file logger writes through.", units="kB", user="Standard"),
        P("LOG_MAV_BUFSIZE", "Maximum AP_Logger MAVLink Backend buffer size",
          "Size of the buffer of logging over MAVLink.", units="kB", user="Advanced"),
        P("CAM_TRIGG_TYPE", "Camera shutter (trigger) type",
          "How the camera is triggered.", values={0: "Servo", 1: "Relay", 2: "GoPro in Solo Gimbal"},
          user="Standard"),
        P("CAM_DURATION", "Duration that shutter is held open",
          "How long the shutter signal lasts.", units="ds", range=(0, 50), user="Standard"),
        P("CAM_SERVO_ON", "Servo ON PWM value", "PWM value that presses the shutter.",
          units="PWM", range=(1000, 2000), user="Standard"),
        P("CAM_SERVO_OFF", "Servo OFF PWM value", "PWM value that releases the shutter.",
          units="PWM", range=(1000, 2000), user="Standard"),
        P("CAM_TRIGG_DIST", "Camera trigger distance",
          "Distance between pictures when triggering by distance; 0 turns it off.",
          units="m", range=(0, 1000), user="Standard"),
        P("CAM_RELAY_ON", "Relay ON value", "Relay level that triggers the camera.",
          values={0: "Low", 1: "High"}, user="Standard"),
        P("CAM_MIN_INTERVAL", "Minimum time between photos",
          "Shortest time between two pictures; triggers that come sooner are postponed.",
          units="ms", range=(0, 10000), user="Standard"),
        P("CAM_MAX_ROLL", "Maximum photo roll angle",
          "No picture is taken while the vehicle rolls more than this.", units="deg", range=(0, 180),
          user="Standard"),
        P("CAM_AUTO_ONLY", "Distance-trigging in AUTO mode only",
          "Whether distance triggering only works in Auto mode.", values={0: "Always", 1: "Only when in AUTO"},
          user="Standard"),
        P("MNT_TYPE", "Mount Type", "Kind of camera gimbal; 0 means none.",
          # Gremsy (6) and brushless PWM (7) gimbals came with 4.3.
          values={0: "None", 1: "Servo", 2: "3DR Solo", 3: "Alexmos Serial", 4: "SToRM32 MAVLink",
                  5: "SToRM32 Serial"},
          reboot=True, user="Standard"),
        P("MNT_DEFLT_MODE", "Mount default operating mode",
          "What the gimbal does after start-up.",
          values={0: "Retracted", 1: "Neutral", 2: "MavLink Targeting", 3: "RC Targeting", 4: "GPS Point"}),
        P("MNT_JSTICK_SPD", "mount joystick speed",
          "How fast RC input moves the gimbal; 0 makes the input an angle instead of a rate.",
          range=(0, 100), inc=1, user="Standard"),
    ]
    params += mount_axis("TILT", "TIL") + mount_axis("ROLL", "ROL") + mount_axis("PAN", "PAN")
    params += mount1_and_camera1()
    params += [
        P("GPS_TYPE", "GPS type", "The kind of the first GPS receiver.", values=GPS_TYPES, reboot=True,
          user="Advanced"),
        P("GPS_TYPE2", "2nd GPS type", "The kind of the second GPS receiver.", values=GPS_TYPES, reboot=True,
          user="Advanced"),
        P("GPS_AUTO_SWITCH", "Automatic Switchover Setting",
          "How the autopilot chooses between two GPS receivers.",
          values={0: "Use primary", 1: "UseBest", 2: "Blend"}, user="Advanced"),
        P("GPS_GNSS_MODE", "GNSS system configuration",
          "Satellite systems the first receiver uses; 0 leaves its own choice.",
          bits={0: "GPS", 1: "SBAS", 2: "Galileo", 3: "Beidou", 4: "IMES", 5: "QZSS", 6: "GLONASS"},
          user="Advanced"),
        P("GPS_MIN_ELEV", "GPS minimum elevation",
          "Satellites below this elevation are ignored; -100 leaves the receiver's default.",
          units="deg", range=(-100, 90), user="Advanced"),
        P("GPS_NAVFILTER", "Navigation filter setting", "The dynamic model the receiver assumes.",
          values={0: "Portable", 2: "Stationary", 3: "Pedestrian", 4: "Automotive", 5: "Sea",
                  6: "Airborne1G", 7: "Airborne2G", 8: "Airborne4G"}, user="Advanced"),
        P("GPS_AUTO_CONFIG", "Automatic GPS configuration",
          "Whether the autopilot configures the receivers itself.", values={0: "Disables", 1: "Enables"},
          user="Advanced"),
        P("GPS_RATE_MS", "GPS update rate in milliseconds",
          "Time between position reports of the first receiver.", units="ms", range=(50, 200),
          values={100: "10Hz", 125: "8Hz", 200: "5Hz"}, user="Advanced"),
        P("STAT_FLTTIME", "Total FlightTime", "Time the vehicle has flown, summed over its life.",
          units="s", readonly=True, user="Standard"),
        P("STAT_RUNTIME", "Total RunTime", "Time the autopilot has run, summed over its life.",
          units="s", readonly=True, user="Standard"),
        P("STAT_BOOTCNT", "Boot Count", "How often the autopilot has started.", readonly=True, user="Standard"),
    ]
    return params + libraries_more()


# Serial ports: what each one speaks and how fast.
SERIAL_PROTOCOLS_40 = {
    -1: "None", 1: "MAVLink1", 2: "MAVLink2", 3: "Frsky D", 4: "Frsky SPort", 5: "GPS",
    7: "Alexmos Gimbal Serial", 8: "SToRM32 Gimbal Serial", 9: "Rangefinder",
    10: "FrSky SPort Passthrough (OpenTX)", 11: "Lidar360", 13: "Beacon", 14: "Volz servo out",
    15: "SBus servo out", 16: "ESC Telemetry", 17: "Devo Telemetry", 18: "OpticalFlow",
    19: "RobotisServo", 20: "NMEA Output", 21: "WindVane", 22: "SLCAN", 23: "RCIN",
    24: "MegaSquirt EFI", 25: "LTM", 26: "RunCam", 27: "HottTelem", 28: "Scripting",
}
SERIAL_PROTOCOLS_41 = merged(SERIAL_PROTOCOLS_40, {29: "Crossfire VTX", 30: "Generator", 32: "MSP",
                                                   33: "DJI FPV", 36: "AHRS", 37: "SmartAudio"})

SERIAL_BAUDS = {1: "1200", 2: "2400", 4: "4800", 9: "9600", 19: "19200", 38: "38400", 57: "57600",
                111: "111100", 115: "115200", 230: "230400", 256: "256000", 460: "460800",
                500: "500000", 921: "921600", 1500: "1500000"}

SERIAL_OPTIONS_40 = {0: "InvertRX", 1: "InvertTX", 2: "HalfDuplex", 3: "Swap", 4: "RX_PullDown",
                     5: "RX_PullUp", 6: "TX_PullDown", 7: "TX_PullUp"}
SERIAL_OPTIONS_41 = merged(SERIAL_OPTIONS_40, {8: "RX_NoDMA", 9: "TX_NoDMA",
                                               10: "Don't forward mavlink to/from"})


def serial_port(n):
    where = "the USB console" if n == 0 else "serial port %d" % n
    params = [
        P("SERIAL%d_PROTOCOL" % n, "Serial protocol" if n else "Console protocol selection",
          "What %s speaks." % where,
          values={1: "MAVLink1", 2: "MAVLink2"} if n == 0 else {"4.0": SERIAL_PROTOCOLS_40, "4.1": SERIAL_PROTOCOLS_41},
          reboot=True, user="Standard"),
        P("SERIAL%d_BAUD" % n, "Serial baud rate", "Speed of %s, in thousands of bits per second." % where,
          values=SERIAL_BAUDS, user="Standard"),
    ]
    if n:
        params.append(P("SERIAL%d_OPTIONS" % n, "Serial options", "Electrical options of %s." % where,
                        bits={"4.0": SERIAL_OPTIONS_40, "4.1": SERIAL_OPTIONS_41}, reboot=True, user="Advanced"))
    return params


# Sources the third EKF may fuse (4.1 on): three selectable sets.
EK3_SOURCES = {
    "POSXY": ("Position Horizontal Source", "horizontal position",
              {0: "None", 3: "GPS", 4: "Beacon", 6: "ExternalNav"}),
    "VELXY": ("Velocity Horizontal Source", "horizontal velocity",
              {0: "None", 3: "GPS", 4: "Beacon", 5: "OpticalFlow", 6: "ExternalNav", 7: "WheelEncoder"}),
    "POSZ": ("Position Vertical Source", "vertical position",
             {0: "None", 1: "Baro", 2: "RangeFinder", 3: "GPS", 4: "Beacon", 6: "ExternalNav"}),
    "VELZ": ("Velocity Vertical Source", "vertical velocity",
             {0: "None", 3: "GPS", 4: "Beacon", 6: "ExternalNav"}),
    "YAW": ("Yaw Source", "yaw",
            {0: "None", 1: "Compass", 2: "GPS", 3: "GPS with Compass Fallback", 6: "ExternalNav"}),
}

IMU_BITS = {0: "FirstIMU", 1: "SecondIMU", 2: "ThirdIMU", 3: "FourthIMU", 4: "FifthIMU", 5: "SixthIMU"}


def ekf3():
    params = [
        P("EK3_ENABLE", "Enable EKF3", "Whether the third extended Kalman filter runs (AHRS_EKF_TYPE chooses the one used).",
          values=DISABLED_ENABLED, reboot=True, user="Advanced"),
        P("EK3_IMU_MASK", "Bitmask of active IMUs", "The IMUs each of which runs its own copy of the filter.",
          bits=IMU_BITS, reboot=True, user="Advanced"),
        P("EK3_GPS_TYPE", "GPS mode control", "Which GPS measurements the filter uses.",
          values={0: "GPS 3D Vel and 2D Pos", 1: "GPS 2D vel and 2D pos", 2: "GPS 2D pos", 3: "No GPS"},
          user="Advanced", versions=("4.0",)),
        P("EK3_ALT_SOURCE", "Primary altitude sensor source", "The sensor the filter takes its height from.",
          values={0: "Use Baro", 1: "Use Range Finder", 2: "Use GPS", 3: "Use Range Beacon"},
          user="Advanced", versions=("4.0",)),
        P("EK3_VELNE_M_NSE", "GPS horizontal velocity measurement noise (m/s)",
          "How much the filter trusts the GPS horizontal velocity; higher values trust it less.",
          units="m/s", range=(0.05, 5.0), inc=0.05, user="Advanced"),
        P("EK3_VELD_M_NSE", "GPS vertical velocity measurement noise (m/s)",
          "How much the filter trusts the GPS vertical velocity; higher values trust it less.",
          units="m/s", range=(0.05, 5.0), inc=0.05, user="Advanced"),
        P("EK3_POSNE_M_NSE", "GPS horizontal position measurement noise (m)",
          "How much the filter trusts the GPS horizontal position; higher values trust it less.",
          units="m", range=(0.1, 10.0), inc=0.1, user="Advanced"),
        P("EK3_ALT_M_NSE", "Altitude measurement noise (m)",
          "How much the filter trusts the height sensor; higher values trust it less.",
          units="m", range=(0.1, 10.0), inc=0.1, user="Advanced"),
        P("EK3_MAG_M_NSE", "Magnetometer measurement noise (Gauss)",
          "How much the filter trusts the compass; higher values trust it less.",
          units="Gauss", range=(0.01, 0.5), inc=0.01, user="Advanced"),
        P("EK3_YAW_M_NSE", "Yaw measurement noise (rad)",
          "How much the filter trusts direct yaw measurements; higher values trust them less.",
          units="rad", range=(0.05, 1.0), inc=0.05, user="Advanced"),
        P("EK3_MAG_CAL", "Magnetometer default fusion mode",
          "When the filter learns the earth and body magnetic fields.",
          values={0: "When flying", 1: "When manoeuvring", 2: "Never", 3: "After first climb yaw reset",
                  4: "Always"}, user="Advanced"),
        P("EK3_GPS_CHECK", "GPS preflight check",
          "The GPS quality checks that must pass before the filter starts using the GPS.",
          bits={0: "NSats", 1: "HDoP", 2: "speed error", 3: "position error", 4: "yaw error", 5: "pos drift",
                6: "vert speed", 7: "horiz speed"}, user="Advanced"),
        P("EK3_CHECK_SCALE", "GPS accuracy check scaler (%)",
          "Scales the GPS quality thresholds: above 100 relaxes them, below 100 tightens them.",
          units="%", range=(50, 200), user="Advanced"),
        P("EK3_GLITCH_RAD", "GPS glitch radius gate size (m)",
          "Position error beyond which a GPS jump is treated as a glitch.",
          units="m", range=(10, 100), user="Advanced"),
        P("EK3_HGT_DELAY", "Height measurement delay (msec)",
          "How much later than the IMU the height measurements arrive.",
          units="ms", range=(0, 250), user="Advanced"),
        P("EK3_OGN_HGT_MASK", "Bitmask control of EKF reference height correction",
          "Which heights are corrected for drift of the filter's origin height.",
          bits={0: "Correct when using Baro height", 1: "Correct when using range finder height",
                2: "Apply corrections to local position"}, user="Advanced"),
        P("EK3_AFFINITY", "EKF3 Sensor Affinity Options",
          "Sensors that each copy of the filter takes from its own instance rather than the primary one.",
          bits={0: "EnableGPSAffinity", 1: "EnableBaroAffinity", 2: "EnableCompassAffinity",
                3: "EnableAirspeedAffinity"}, reboot=True, user="Advanced", versions=("4.1",)),
        P("EK3_SRC_OPTIONS", "EKF Source Options", "How the filter combines its sources.",
          bits={0: "FuseAllVelocities"}, user="Advanced", versions=("4.1",)),
    ]
    for n in (1, 2, 3):
        for key, (human, what, values) in EK3_SOURCES.items():
            params.append(P("EK3_SRC%d_%s" % (n, key), human,
                            "Source of %s in source set %d." % (what, n), values=values,
                            user="Advanced", versions=("4.1",)))
    return params


def inertial_sensors():
    params = []
    for n, suffix in ((1, ""), (2, "2"), (3, "3")):
        params.append(P("INS_USE" + suffix, "Use first IMU for attitude, velocity and position estimates"
                        if n == 1 else "Use IMU %d for attitude, velocity and position estimates" % n,
                        "Whether IMU %d is used by the estimators." % n, values=DISABLED_ENABLED, user="Advanced"))
        acc = "INS_ACC%sOFFS_" % suffix if n > 1 else None
        scal = "INS_ACC%sSCAL_" % suffix if n > 1 else "INS_ACCSCAL_"
        gyro = "INS_GYR%sOFFS_" % suffix if n > 1 else "INS_GYROFFS_"
        for axis in "XYZ":
            if acc:
                params.append(P(acc + axis, "Accelerometer %d offsets of %s axis" % (n, axis),
                                "Offset of accelerometer %d's %s axis, set by accelerometer calibration." % (n, axis),
                                units="m/s/s", range=(-3.5, 3.5), user="Advanced"))
            params.append(P(scal + axis, "Accelerometer %d scaling of %s axis" % (n, axis),
                            "Scale factor of accelerometer %d's %s axis, set by accelerometer calibration." % (n, axis),
                            range=(0.8, 1.2), user="Advanced"))
            params.append(P(gyro + axis, "Gyro %d offsets of %s axis" % (n, axis),
                            "Offset of gyro %d's %s axis, measured at start-up." % (n, axis),
                            units="rad/s", user="Advanced"))
        params.append(P("INS_ACC%s_ID" % suffix, "Accelerometer ID" if n == 1 else "Accelerometer%d ID" % n,
                        "Identifies the sensor calibrated as accelerometer %d (set by the autopilot)." % n,
                        readonly=True, user="Advanced"))
        params.append(P("INS_GYR%s_ID" % suffix, "Gyro ID" if n == 1 else "Gyro%d ID" % n,
                        "Identifies the sensor calibrated as gyro %d (set by the autopilot)." % n,
                        readonly=True, user="Advanced"))
    params += [
        P("INS_GYR_CAL", "Gyro Calibration scheme", "When the gyro offsets are measured.",
          values={0: "Never", 1: "Start-up only"}, user="Advanced"),
        P("INS_TRIM_OPTION", "Accel cal trim option", "How accelerometer calibration sets the level trim.",
          values={0: "Don't adjust the trims", 1: "Assume first orientation was level",
                  2: "Assume ACC_BODYFIX is perfectly aligned to the vehicle"}, user="Advanced"),
        P("INS_ACC_BODYFIX", "Body-fixed accelerometer", "The IMU that is fixed to the vehicle's body.",
          values={1: "IMU 1", 2: "IMU 2"}, user="Advanced"),
        P("INS_FAST_SAMPLE", "Fast sampling mask", "IMUs that are sampled at their highest rate.",
          bits={0: "FirstIMU", 1: "SecondIMU", 2: "ThirdIMU"}, user="Advanced"),
        P("INS_ENABLE_MASK", "IMU enable mask", "IMUs that are started; the others are ignored.",
          bits=merged(IMU_BITS, {6: "SeventhIMU"}), reboot=True, user="Advanced"),
        P("INS_STILL_THRESH", "Stillness threshold for detecting if we are moving",
          "Acceleration noise below which the vehicle counts as still for calibration.",
          range=(0.05, 50), user="Advanced"),
        P("INS_HNTCH_ENABLE", "Harmonic Notch Filter enable", "Whether the harmonic notch filter runs on the gyros.",
          values=DISABLED_ENABLED, reboot=True, user="Advanced"),
        P("INS_HNTCH_MODE", "Harmonic Notch Filter dynamic frequency tracking mode",
          "What moves the notch frequency along with the motors.",
          values={"4.0": {0: "Fixed", 1: "Throttle", 2: "RPM Sensor", 3: "ESC Telemetry"},
                  "4.1": {0: "Fixed", 1: "Throttle", 2: "RPM Sensor", 3: "ESC Telemetry", 4: "Dynamic FFT"}},
          user="Advanced"),
        P("INS_HNTCH_FREQ", "Harmonic Notch Filter base frequency", "Centre frequency of the notch at the reference.",
          units="Hz", range=(10, 400), user="Advanced"),
        P("INS_HNTCH_BW", "Harmonic Notch Filter bandwidth", "Width of the notch.", units="Hz", user="Advanced"),
        P("INS_HNTCH_ATT", "Harmonic Notch Filter attenuation", "Depth of the notch at its centre.",
          units="dB", range=(5, 30), user="Advanced"),
        P("INS_HNTCH_REF", "Harmonic Notch Filter reference value",
          "The throttle or sensor value at which the notch sits at its base frequency.",
          range=(0.0, 1.0), user="Advanced"),
    ]
    return params


COMPASS_TYPES = {0: "HMC5883", 1: "LSM303D", 2: "AK8963", 3: "BMM150", 4: "LSM9DS1", 5: "LIS3MDL",
                 6: "AK09916", 7: "IST8310", 8: "ICM20948", 9: "MMC3416", 11: "UAVCAN", 12: "QMC5883",
                 14: "MAG3110", 15: "IST8308", 16: "RM3100"}


def compass_configuration():
    params = [
        P("COMPASS_ENABLE", "Enable Compass", "Whether the compasses are used at all.", values=DISABLED_ENABLED,
          reboot=True, user="Standard"),
        P("COMPASS_TYPEMASK", "Compass disable driver type mask", "Compass drivers that are not started.",
          bits=COMPASS_TYPES, reboot=True, user="Advanced"),
        P("COMPASS_OFFS_MAX", "Compass maximum offset", "Largest offset a compass calibration may give.",
          range=(500, 3000), inc=1, user="Advanced"),
        P("COMPASS_FLTR_RNG", "Range in which sample is accepted",
          "How far from the average a compass sample may lie and still be used; 0 turns the filter off.",
          units="%", range=(0, 100), inc=1, user="Advanced"),
        P("COMPASS_OPTIONS", "Compass options", "Options of compass calibration.",
          bits={0: "CalRequireGPS"}, user="Advanced", versions=("4.1",)),
    ]
    for n, suffix in ((1, ""), (2, "2"), (3, "3")):
        for axis in "XYZ":
            params.append(P("COMPASS_DIA%s_%s" % (suffix, axis), "Compass soft-iron diagonal %s component" % axis,
                            "Soft-iron correction of compass %d, set by compass calibration." % n, user="Advanced"))
            params.append(P("COMPASS_ODI%s_%s" % (suffix, axis), "Compass soft-iron off-diagonal %s component" % axis,
                            "Soft-iron correction of compass %d, set by compass calibration." % n, user="Advanced"))
            params.append(P("COMPASS_MOT%s_%s" % (suffix, axis), "Motor interference compensation for body frame %s axis" % axis,
                            "Field of the motors on compass %d's %s axis, per ampere or at full throttle." % (n, axis),
                            units="mGauss/A", range=(-1000, 1000), inc=1, user="Advanced"))
        params.append(P("COMPASS_SCALE" + suffix, "Compass%s scale factor" % ("" if n == 1 else str(n)),
                        "Scale factor of compass %d; 0 lets calibration choose it." % n,
                        range=(0, 1.3), user="Advanced"))
    return params


def libraries_more():
    params = []
    for n in range(0, 8):
        params += serial_port(n)
    return params + ekf3() + inertial_sensors() + compass_configuration()
