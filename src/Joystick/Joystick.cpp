/*
 * Polls one joystick on its own thread and turns axis and button readings into flight input for
 * the active vehicle. Settings are loaded in the constructor, changed through the setters and
 * written back by _saveSettings(). The polling loop in run() works on copies taken under
 * _configMutex, and _vehicleMutex guards the vehicle pointer it sends to. startPolling() binds a
 * vehicle before the loop starts, and stopPolling() takes the pointer away before asking the loop
 * to end. The transmitter mode and the throttle accumulator are static, so all joysticks in the
 * process share them.
 */
#include "Joystick.h"

#include "FirmwarePlugin.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VyrLoggingCategory.h"
#include "VyrMAVLink.h"

#include <QMutexLocker>
#include <QSettings>

#include <cmath>

// The values have a category of their own because _handleAxis() logs them on every axis pass that
// flies the vehicle, which would bury the other messages.
VYR_LOGGING_CATEGORY(JoystickLog, "JoystickLog")
VYR_LOGGING_CATEGORY(JoystickValuesLog, "JoystickValuesLog")

namespace {

// These strings are the names under which settings are stored, odd spellings included. Changing
// one makes existing stored values unreachable, and the defaults in _loadSettings() then apply.
const char* kSettingsGroup          = "Joysticks";
const char* kCalibratedKey          = "Calibrated4";
const char* kExponentialKey         = "Exponential";
const char* kAccumulatorKey         = "Accumulator";
const char* kDeadbandKey            = "Deadband";
const char* kAxisFrequencyKey       = "AxisFrequency";
const char* kButtonFrequencyKey     = "ButtonFrequency";
const char* kCircleCorrectionKey    = "Circle_Correction";
const char* kNegativeThrustKey      = "NegativeThrust";
const char* kThrottleModeKey        = "ThrottleMode";
// %1 is replaced by the axis or button index, counted from 0: the minimum of axis 2 is stored as
// "Axis2Min".
const char* kAxisTrimKey            = "Axis%1Trim";
const char* kAxisMinKey             = "Axis%1Min";
const char* kAxisMaxKey             = "Axis%1Max";
const char* kAxisDeadbandKey        = "Axis%1Deadbnd";
const char* kAxisReversedKey        = "Axis%1Rev";
const char* kButtonActionNameKey    = "ButtonActionName%1";
const char* kButtonActionRepeatKey  = "ButtonActionRepeat%1";
// _loadSettings() treats a button stored with this name like one with no stored action.
const char* kNoAction               = "No Action";

// In the order of Joystick::AxisFunction_t.
const char* const kFunctionKeys[Joystick::functionCount] = {
    "RollAxis", "PitchAxis", "YawAxis", "ThrottleAxis", "GimbalPitchAxis", "GimbalYawAxis"
};

// The axis slot of each function (columns) in transmitter modes 1 to 4 (rows).
const int kTransmitterModeTable[4][Joystick::functionCount] = {
    { 2, 1, 0, 3, 4, 5 },
    { 2, 3, 0, 1, 4, 5 },
    { 0, 1, 2, 3, 4, 5 },
    { 0, 3, 2, 1, 4, 5 },
};

// Pause between two passes of the polling loop. Buttons are read on every pass, axes only when
// their own interval has run out.
constexpr int   kPassSleepMSecs     = 2;
// Input limit of the circle correction. It keeps asin() away from 1, where the tangent of the
// result grows without bound.
constexpr float kQuarterPi          = 0.7853982f;
// Share of the throttle deflection added per axis pass in accumulator mode. With the stick fully
// up at 25 Hz, 25 passes or about one second take the throttle from 0 to 1.
constexpr float kAccumulatorStep    = 0.04f;

// An empty result means that the class has no stored transmitter mode. Callers then neither read
// nor write one and stay with the default.
QString txModeKeyForClass(VyrMAVLink::VehicleClass_t vehicleClass)
{
    switch (vehicleClass) {
    case VyrMAVLink::FixedWing:  return QStringLiteral("TXMode_FixedWing");
    case VyrMAVLink::MultiRotor: return QStringLiteral("TXMode_MultiRotor");
    case VyrMAVLink::RoverBoat:  return QStringLiteral("TXMode_Rover");
    case VyrMAVLink::Sub:        return QStringLiteral("TXMode_Submarine");
    case VyrMAVLink::VTOL:       return QStringLiteral("TXMode_VTOL");
    default:                                 return QString();
    }
}

} // namespace

// Process-wide mode and the settings key it is stored under. Each joystick also keeps
// _functionAxesMode, the mode its own axis table is arranged for, because the two can differ after
// another joystick has changed the mode.
int                Joystick::_txMode = 2;
QString            Joystick::_txModeKey;
std::atomic<float> Joystick::_throttleAccumulator{0.0f};

// Negative counts from the device become 0. A hat counts as four buttons placed after the real
// ones, so 10 buttons and 1 hat give 14. Members are initialised in the order of their
// declaration, so _buttonCount and _hatCount must be declared before _totalButtonCount.
Joystick::Joystick(const QString& name, int axisCount, int buttonCount, int hatCount,
                   MultiVehicleManager* multiVehicleManager, QObject* parent)
    : QThread(parent)
    , _name(name)
    , _axisCount(qMax(0, axisCount))
    , _buttonCount(qMax(0, buttonCount))
    , _hatCount(qMax(0, hatCount))
    , _totalButtonCount(_buttonCount + 4 * _hatCount)
    , _multiVehicleManager(multiVehicleManager)
{
    // -1 means that a function has no axis. All tables must have their final size before
    // _loadSettings() runs, because it indexes them by axis and button.
    _functionAxes.fill(-1);
    _axisCalibrations.resize(_axisCount);
    _axisRawValues.fill(0, _axisCount);
    _buttonStates.fill(buttonUp, _totalButtonCount);
    _previousButtonStates.fill(buttonUp, _totalButtonCount);
    _assignedActions.fill(nullptr, _totalButtonCount);
    _repeatTimers.resize(_totalButtonCount);

    Vehicle* activeVehicle = _multiVehicleManager ? _multiVehicleManager->activeVehicle() : nullptr;
    _rebuildAssignableActions(activeVehicle);
    // Must come before _loadSettings(), which reads the transmitter mode under the key set here.
    _updateTXModeSettingsKey(activeVehicle);
    _loadSettings();
    if (_multiVehicleManager) {
        connect(_multiVehicleManager, &MultiVehicleManager::activeVehicleChanged, this, &Joystick::_activeVehicleChanged);
    }
    _customCommands = JoystickMavCommand::load(JoystickMavCommand::defaultFilePath());
    for (const JoystickMavCommand& command : qAsConst(_customCommands)) {
        _customCommandNames.append(command.name());
    }
    // Queued, so the slot runs later from the event loop of the thread this object lives in, never
    // inside the emitting call.
    connect(this, &Joystick::_customCommandRequested, this, &Joystick::_sendCustomCommand, Qt::QueuedConnection);
}

Joystick::~Joystick()
{
    if (isRunning()) {
        // The owner stops and waits before deleting; a thread left running here would call
        // device operations of a back end that is already gone.
        qCWarning(JoystickLog) << "Joystick thread still running!";
        stopAndWait();
    }
}

//-----------------------------------------------------------------------------
// Settings

QString Joystick::_settingsGroup() const
{
    // The device name is the group, so two devices that report the same name share one set of
    // settings.
    return _name;
}

void Joystick::_updateTXModeSettingsKey(Vehicle* vehicle)
{
    if (!vehicle) {
        _txModeKey.clear();
        return;
    }
    _txModeKey = txModeKeyForClass(VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(vehicle->vehicleType())));
    if (_txModeKey.isEmpty()) {
        qCWarning(JoystickLog) << "No valid joystick TXmode settings key for selected vehicle";
    }
}

void Joystick::_activeVehicleChanged(Vehicle* activeVehicle)
{
    // The joystick flies the active vehicle only. When another vehicle (or none, while other
    // vehicles remain) becomes active, the one flown so far is let go at once, as when it is
    // removed; the new active vehicle starts polling for itself.
    if (Vehicle* flown = pollingVehicle(); flown && flown != activeVehicle) {
        qCDebug(JoystickLog) << "Active vehicle changed, joystick lets go of its vehicle";
        if (_calibrating) {
            // Calibration goes on reading the device; only the vehicle is let go.
            _releaseVehicle();
        } else {
            stopPolling();
        }
    }
    // The key has to change before setTXMode() below, which saves the mode under the current key.
    // In the other order the new vehicle's mode would overwrite the one stored for the previous
    // vehicle class.
    _updateTXModeSettingsKey(activeVehicle);
    if (activeVehicle) {
        const int defaultMode = activeVehicle->firmwarePlugin() ? activeVehicle->firmwarePlugin()->defaultJoystickTXMode() : 2;
        int mode = defaultMode;
        if (!_txModeKey.isEmpty()) {
            QSettings settings;
            settings.beginGroup(QLatin1String(kSettingsGroup));
            mode = settings.value(_txModeKey, defaultMode).toInt();
        }
        // Rearranges this joystick's axes as well as setting the mode. A stored mode outside 1 to
        // 4 is refused there, and the mode in use stays.
        setTXMode(mode);
    }
}

// Reads all settings of this joystick and replaces unusable values with defaults. Unreadable
// numbers, axes that do not exist or too few mapped functions leave the joystick uncalibrated, and
// an uncalibrated joystick does not fly. A device without stored settings ends up that way too,
// since none of its functions has an axis.
void Joystick::_loadSettings()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kSettingsGroup));

    Vehicle* activeVehicle = _multiVehicleManager ? _multiVehicleManager->activeVehicle() : nullptr;
    if (!_txModeKey.isEmpty() && activeVehicle) {
        const int defaultMode = activeVehicle->firmwarePlugin() ? activeVehicle->firmwarePlugin()->defaultJoystickTXMode() : 2;
        const int mode = settings.value(_txModeKey, defaultMode).toInt();
        // A stored mode outside the table would index past it.
        _txMode = (mode >= 1 && mode <= 4) ? mode : defaultMode;
    }

    // Nested inside the "Joysticks" group. The transmitter mode is read before this line because
    // it lies in the outer group, shared by all devices, while everything below belongs to this
    // device.
    settings.beginGroup(_settingsGroup());

    QMutexLocker lock(&_configMutex);

    bool convertOk = false;
    bool badSettings = false;

    _calibrated       = settings.value(QLatin1String(kCalibratedKey), false).toBool();
    float exponential = settings.value(QLatin1String(kExponentialKey), 0).toFloat();
    // The stick curve stays monotone from -1 to 1 only for values in [-1, 0].
    _exponential      = std::isfinite(exponential) ? qBound(-1.0f, exponential, 0.0f) : 0.0f;
    _accumulator      = settings.value(QLatin1String(kAccumulatorKey), false).toBool();
    _deadband         = settings.value(QLatin1String(kDeadbandKey), false).toBool();
    // The bounds matter because both frequencies are divisors later: _handleAxis() and
    // _handleButtons() compute their intervals as 1000 / Hz.
    _axisFrequencyHz  = qBound(kMinAxisFrequencyHz, settings.value(QLatin1String(kAxisFrequencyKey), 25.0).toFloat(), kMaxAxisFrequencyHz);
    _buttonFrequencyHz = qBound(kMinButtonFrequencyHz, settings.value(QLatin1String(kButtonFrequencyKey), 5.0).toFloat(), kMaxButtonFrequencyHz);
    _circleCorrection = settings.value(QLatin1String(kCircleCorrectionKey), false).toBool();
    _negativeThrust   = settings.value(QLatin1String(kNegativeThrustKey), false).toBool();
    _throttleMode     = settings.value(QLatin1String(kThrottleModeKey), throttleDownZero).toInt(&convertOk);
    // badSettings only ever gathers failures, so a good value read later cannot hide an earlier
    // bad one. A missing key yields its default and does not count as a failure.
    badSettings |= !convertOk;
    if (_throttleMode < 0 || _throttleMode >= throttleMaxMode) {
        // The writer refuses such a mode; a stored one is read as the default.
        qCWarning(JoystickLog) << "Invalid throttle mode" << _throttleMode << "in the settings, the default applies";
        _throttleMode = throttleDownZero;
    }

    qCDebug(JoystickLog) << "_loadSettings calibrated:txmode:throttlemode:exponential:deadband:badsettings"
                         << _calibrated << _txMode << _throttleMode << _exponential << _deadband << badSettings;

    for (int axis = 0; axis < _axisCount; axis++) {
        AxisCalibration& calibration = _axisCalibrations[axis];
        calibration.center = settings.value(QString(kAxisTrimKey).arg(axis), 0).toInt(&convertOk);
        badSettings |= !convertOk;
        calibration.min = settings.value(QString(kAxisMinKey).arg(axis), -32768).toInt(&convertOk);
        badSettings |= !convertOk;
        calibration.max = settings.value(QString(kAxisMaxKey).arg(axis), 32767).toInt(&convertOk);
        badSettings |= !convertOk;
        calibration.deadband = settings.value(QString(kAxisDeadbandKey).arg(axis), 0).toInt(&convertOk);
        badSettings |= !convertOk;
        calibration.reversed = settings.value(QString(kAxisReversedKey).arg(axis), false).toBool();
        qCDebug(JoystickLog) << "_loadSettings axis:min:max:trim:reversed:deadband:badsettings" << axis
                             << calibration.min << calibration.max << calibration.center
                             << calibration.reversed << calibration.deadband << badSettings;
    }

    int mappedFunctions = 0;
    for (int function = 0; function < functionCount; function++) {
        const int axis = settings.value(QLatin1String(kFunctionKeys[function]), -1).toInt(&convertOk);
        if (!convertOk || axis < -1 || axis >= _axisCount) {
            // An axis that does not exist, or a negative value other than "none", would index
            // past the axes: the function stays without axis and the joystick uncalibrated.
            _functionAxes[function] = -1;
            badSettings = true;
        } else {
            _functionAxes[function] = axis;
        }
        if (convertOk && axis >= 0) {
            mappedFunctions++;
        }
        qCDebug(JoystickLog) << "_loadSettings function:axis:badsettings" << function << axis << badSettings;
    }
    // Fewer than four functions with an axis cannot cover roll, pitch, yaw and throttle.
    if (mappedFunctions < 4) {
        badSettings = true;
    }

    // Stored axes are always in the mode 2 arrangement, whatever mode was in use when they were
    // saved. They are converted here to the current mode, and _functionAxesMode records the result
    // for later conversions.
    std::array<int, functionCount> remapped;
    _remapFunctionAxes(2, _txMode, remapped);
    _functionAxes = remapped;
    _functionAxesMode = _txMode;

    // The cleared flag is also written back, so the stored state agrees with the one in memory.
    if (badSettings) {
        _calibrated = false;
        settings.setValue(QLatin1String(kCalibratedKey), false);
    }
    lock.unlock();

    for (int button = 0; button < _totalButtonCount; button++) {
        const QString action = settings.value(QString(kButtonActionNameKey).arg(button)).toString();
        if (action.isEmpty() || action == QLatin1String(kNoAction)) {
            continue;
        }
        // deleteLater() leaves the old action alive until control returns to the event loop, so
        // code still running with it does not lose it at once.
        if (_assignedActions[button]) {
            _assignedActions[button]->deleteLater();
        }
        auto* assigned = new AssignedButtonAction(action, this);
        // A stored repeat flag never makes an action repeat that must not.
        assigned->repeat = settings.value(QString(kButtonActionRepeatKey).arg(button), false).toBool() && actionCanRepeat(action);
        assigned->repeatTimer.start();
        _assignedActions[button] = assigned;
        qCDebug(JoystickLog) << "_loadSettings button:action" << button << action << assigned->repeat;
    }
    _publishBindings();
}

// Writes the whole configuration, not just the value that changed. The setters here that call it
// leave their _configMutex scope first, so the polling thread does not wait for the settings to be
// written.
void Joystick::_saveSettings()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kSettingsGroup));
    if (!_txModeKey.isEmpty()) {
        settings.setValue(_txModeKey, _txMode);
    }

    settings.beginGroup(_settingsGroup());
    settings.setValue(QLatin1String(kCalibratedKey), _calibrated);
    settings.setValue(QLatin1String(kExponentialKey), static_cast<double>(_exponential));
    settings.setValue(QLatin1String(kAccumulatorKey), _accumulator);
    settings.setValue(QLatin1String(kDeadbandKey), _deadband);
    settings.setValue(QLatin1String(kAxisFrequencyKey), static_cast<double>(_axisFrequencyHz));
    settings.setValue(QLatin1String(kButtonFrequencyKey), static_cast<double>(_buttonFrequencyHz));
    settings.setValue(QLatin1String(kThrottleModeKey), _throttleMode);
    settings.setValue(QLatin1String(kNegativeThrustKey), _negativeThrust);
    settings.setValue(QLatin1String(kCircleCorrectionKey), _circleCorrection);

    for (int axis = 0; axis < _axisCount; axis++) {
        const AxisCalibration& calibration = _axisCalibrations[axis];
        settings.setValue(QString(kAxisTrimKey).arg(axis), calibration.center);
        settings.setValue(QString(kAxisMinKey).arg(axis), calibration.min);
        settings.setValue(QString(kAxisMaxKey).arg(axis), calibration.max);
        settings.setValue(QString(kAxisReversedKey).arg(axis), calibration.reversed);
        settings.setValue(QString(kAxisDeadbandKey).arg(axis), calibration.deadband);
    }

    // The counterpart of the conversion in _loadSettings(): axes go back to mode 2 before they are
    // stored. Writing them in the current arrangement would make the next load convert them a
    // second time.
    std::array<int, functionCount> modeTwo;
    _remapFunctionAxes(_functionAxesMode, 2, modeTwo);
    for (int function = 0; function < functionCount; function++) {
        settings.setValue(QLatin1String(kFunctionKeys[function]), modeTwo[function]);
    }
    settings.endGroup();
    settings.endGroup();
    _saveButtonSettings();
}

// Returns -1 for a mode outside 1 to 4 or an unknown function. Each table row holds every slot
// exactly once, which is what lets _remapFunctionAxes() fill its whole result.
int Joystick::transmitterModeSlot(int mode, int function)
{
    if (mode < 1 || mode > 4 || function < 0 || function >= functionCount) {
        return -1;
    }
    return kTransmitterModeTable[mode - 1][function];
}

// Moves each function's axis from its slot in one mode to its slot in the other. Axes
// {0,1,2,3,4,5} taken from mode 2 to mode 1 become {0,3,2,1,4,5}: pitch and throttle trade places.
// Both modes must be 1 to 4, since the slot of any other mode is -1 and would index before the
// array. The object itself is unchanged; the caller stores the result.
void Joystick::_remapFunctionAxes(int fromMode, int toMode, std::array<int, functionCount>& out) const
{
    std::array<int, functionCount> temp;
    temp.fill(-1);
    for (int function = 0; function < functionCount; function++) {
        temp[transmitterModeSlot(toMode, function)] = _functionAxes[transmitterModeSlot(fromMode, function)];
    }
    out = temp;
}

void Joystick::setTXMode(int mode)
{
    if (mode < 1 || mode > 4) {
        qCWarning(JoystickLog) << "Invalid mode:" << mode;
        return;
    }
    {
        QMutexLocker lock(&_configMutex);
        // From the mode this joystick's axes are in: another joystick may have moved the
        // process-wide mode already, and this one's axes must follow all the same.
        std::array<int, functionCount> remapped;
        _remapFunctionAxes(_functionAxesMode, mode, remapped);
        _functionAxes = remapped;
        _functionAxesMode = mode;
        _txMode = mode;
    }
    _saveSettings();
}

//-----------------------------------------------------------------------------
// Writers

void Joystick::setCalibrated(bool calibrated)
{
    if (calibrated == _calibrated) {
        return;
    }
    {
        QMutexLocker lock(&_configMutex);
        _calibrated = calibrated;
    }
    emit calibratedChanged(_calibrated);
}

void Joystick::setThrottleMode(int mode)
{
    if (mode < 0 || mode >= throttleMaxMode) {
        qCWarning(JoystickLog) << "Invalid throttle mode" << mode;
        return;
    }
    {
        QMutexLocker lock(&_configMutex);
        _throttleMode = mode;
    }
    // Choosing this mode also switches the accumulator off, and accumulatorChanged goes out before
    // throttleModeChanged. The lock scope above is closed first because setAccumulator() stores an
    // option of its own.
    if (mode == throttleDownZero) {
        setAccumulator(false);
    }
    _saveSettings();
    emit throttleModeChanged(mode);
}

void Joystick::setAxisFrequency(float hz)
{
    _storeOption(_axisFrequencyHz, qBound(kMinAxisFrequencyHz, hz, kMaxAxisFrequencyHz));
    emit axisFrequencyHzChanged();
}

void Joystick::setButtonFrequency(float hz)
{
    _storeOption(_buttonFrequencyHz, qBound(kMinButtonFrequencyHz, hz, kMaxButtonFrequencyHz));
    emit buttonFrequencyHzChanged();
}

// The setting takes effect in _handleAxis() only in centre-zero throttle mode and with a vehicle
// that supports both that mode and negative thrust. Otherwise it is kept without changing the
// throttle.
void Joystick::setNegativeThrust(bool allowNegative)
{
    if (allowNegative == _negativeThrust) {
        return;
    }
    _storeOption(_negativeThrust, allowNegative);
    emit negativeThrustChanged(_negativeThrust);
}

void Joystick::setExponential(float exponential)
{
    _storeOption(_exponential, exponential);
    emit exponentialChanged(exponential);
}

void Joystick::setAccumulator(bool accumulator)
{
    _storeOption(_accumulator, accumulator);
    emit accumulatorChanged(accumulator);
}

void Joystick::setCircleCorrection(bool circleCorrection)
{
    _storeOption(_circleCorrection, circleCorrection);
    emit circleCorrectionChanged(circleCorrection);
}

void Joystick::setDeadbandEnabled(bool enabled)
{
    _storeOption(_deadband, enabled);
}

bool Joystick::_validAxis(int axis) const
{
    if (axis >= 0 && axis < _axisCount) {
        return true;
    }
    qCWarning(JoystickLog) << "Invalid axis index" << axis;
    return false;
}

bool Joystick::_validButton(int button) const
{
    if (button >= 0 && button < _totalButtonCount) {
        return true;
    }
    qCWarning(JoystickLog) << "Invalid button index" << button;
    return false;
}

// An invalid index gives a default-constructed calibration, so a caller that must tell the two
// apart has to check the index itself.
Joystick::AxisCalibration Joystick::axisCalibration(int axis) const
{
    if (!_validAxis(axis)) {
        return AxisCalibration();
    }
    return _axisCalibrations[axis];
}

// Storing the calibration of a single axis already marks the whole joystick as calibrated. The
// signal goes out on every call, even when the flag was set before.
void Joystick::setAxisCalibration(int axis, const AxisCalibration& calibration)
{
    if (!_validAxis(axis)) {
        return;
    }
    {
        QMutexLocker lock(&_configMutex);
        _calibrated = true;
        _axisCalibrations[axis] = calibration;
    }
    _saveSettings();
    emit calibratedChanged(true);
}

int Joystick::functionAxisIndex(AxisFunction_t function) const
{
    if (function < 0 || function >= functionCount) {
        return -1;
    }
    return _functionAxes[function];
}

// The axis is entered in the arrangement of the current transmitter mode; _saveSettings() converts
// it. -1 is refused by _validAxis(), so this call cannot take an axis away from a function.
void Joystick::setFunctionAxisIndex(AxisFunction_t function, int axis)
{
    if (function < 0 || function >= functionCount || !_validAxis(axis)) {
        return;
    }
    {
        QMutexLocker lock(&_configMutex);
        _calibrated = true;
        _functionAxes[function] = axis;
    }
    _saveSettings();
    emit calibratedChanged(true);
}

//-----------------------------------------------------------------------------
// Polling

Vehicle* Joystick::pollingVehicle() const
{
    // Null as soon as a stop is requested, even if the thread is still finishing its last pass.
    return _stopRequested.load() ? nullptr : _vehicle.data();
}

void Joystick::_setVehicleJoystickEnabled(bool enabled)
{
    QMutexLocker lock(&_configMutex);
    _vehicleJoystickEnabled = enabled;
}

// Copies the vehicle state the polling thread needs and keeps the copy current through signals, so
// that thread never has to query the vehicle for it. Connections to the previous vehicle go first,
// or its changes would overwrite the new vehicle's state. The vehicle must not be null.
void Joystick::_bindVehicle(Vehicle* vehicle)
{
    for (const QMetaObject::Connection& connection : qAsConst(_vehicleConnections)) {
        disconnect(connection);
    }
    _vehicleConnections.clear();

    _vehicle = vehicle;
    {
        QMutexLocker lock(&_configMutex);
        _vehicleJoystickEnabled  = vehicle->joystickEnabled();
        _centerZeroSupported     = vehicle->supportsThrottleModeCenterZero();
        _negativeThrustSupported = vehicle->supportsNegativeThrust();
        _vehicleArmed            = vehicle->armed();
        _vehicleFlightModes      = vehicle->flightModes() + vehicle->extraJoystickFlightModes();
    }
    _vehicleConnections.append(connect(vehicle, &Vehicle::joystickEnabledChanged, this, &Joystick::_setVehicleJoystickEnabled));
    _vehicleConnections.append(connect(vehicle, &Vehicle::armedChanged, this, [this](bool armed) {
        QMutexLocker lock(&_configMutex);
        _vehicleArmed = armed;
    }));
    // The flight modes the polling thread matches are a copy made here.
    _vehicleConnections.append(connect(vehicle, &Vehicle::flightModesChanged, this, [this]() {
        Vehicle* bound = _vehicle.data();
        if (!bound) {
            return;
        }
        // Built before the lock is taken, so the vehicle is not called while _configMutex is held.
        const QStringList modes = bound->flightModes() + bound->extraJoystickFlightModes();
        QMutexLocker lock(&_configMutex);
        _vehicleFlightModes = modes;
    }));
}

// Binds the vehicle, if given, and makes sure that a run is active. Without a vehicle the thread
// still starts and reads the device, which is enough for calibration. A run already active is kept
// and picks up the new vehicle pointer on its next pass.
void Joystick::startPolling(Vehicle* vehicle)
{
    if (vehicle) {
        _disconnectActionSignals();
        // Comes before the enabled flag may be switched off below, so that the change reaches the
        // polling thread's copy through joystickEnabledChanged.
        _bindVehicle(vehicle);
        if (!_calibrated) {
            // An uncalibrated joystick must not fly: the vehicle's joystick use goes off.
            vehicle->setJoystickEnabled(false);
        }
        emit calibratedChanged(_calibrated);
        _rebuildAssignableActions(vehicle);
        if (vehicle->joystickEnabled()) {
            // With the vehicle's joystick in use the run is no longer just for calibration, so
            // ending the calibration will not stop it.
            _pollingForCalibration = false;
            _connectActionSignals(vehicle);
        }
    }

    // A run that was asked to stop but has not ended yet would end after this call and leave
    // the joystick silent: let it finish, then start a new run.
    if (isRunning() && _stopRequested.load()) {
        wait();
    }
    {
        // The pointer is set before start(), so the first pass of a new run already finds its
        // vehicle.
        QMutexLocker lock(&_vehicleMutex);
        _pollVehicle = _vehicle.data();
    }
    if (!isRunning()) {
        _stopRequested.store(false);
        start();
    }
}

void Joystick::_releaseVehicle()
{
    {
        // After this the polling thread never calls the vehicle again, even when its run has
        // not ended yet: a vehicle being destroyed is safe once this returns.
        QMutexLocker lock(&_vehicleMutex);
        _pollVehicle = nullptr;
    }
    _disconnectActionSignals();
}

// Does not wait: the thread may still finish its current pass, but without a vehicle to send to.
void Joystick::stopPolling()
{
    _releaseVehicle();
    // The flag is set even when no run is active. After a device was detached the run has ended
    // with the flag still clear, and pollingVehicle() would go on naming the vehicle.
    if (isRunning()) {
        _stopRequested.exchange(true);
    } else {
        _stopRequested.store(true);
    }
}

// Blocks until run() has returned. The caller must hold neither _configMutex nor _vehicleMutex,
// since a pass waiting for one of them could never finish.
void Joystick::stopAndWait()
{
    stopPolling();
    wait();
}

void Joystick::setCalibrating(bool calibrate)
{
    {
        QMutexLocker lock(&_configMutex);
        _calibrating = calibrate;
    }
    if (calibrate) {
        if (!isRunning() || _stopRequested.load()) {
            // Set before startPolling(), which clears it again when the vehicle's joystick is
            // enabled. Only a run that still carries the mark is stopped when calibration ends.
            _pollingForCalibration = true;
            startPolling(_multiVehicleManager ? _multiVehicleManager->activeVehicle() : nullptr);
        }
    } else if (_pollingForCalibration) {
        _pollingForCalibration = false;
        stopPolling();
    }
}

// Takes all values under one lock, so a pass never mixes old and new settings, such as an axis
// table from one transmitter mode with a throttle mode set later.
Joystick::PassConfig Joystick::_passConfig() const
{
    QMutexLocker lock(&_configMutex);
    PassConfig config;
    config.calibrations             = _axisCalibrations;
    config.functionAxes             = _functionAxes;
    config.throttleMode             = _throttleMode;
    config.negativeThrust           = _negativeThrust;
    config.exponential              = _exponential;
    config.accumulator              = _accumulator;
    config.deadband                 = _deadband;
    config.circleCorrection         = _circleCorrection;
    config.calibrated               = _calibrated;
    config.calibrating              = _calibrating;
    config.vehicleJoystickEnabled   = _vehicleJoystickEnabled;
    config.centerZeroSupported      = _centerZeroSupported;
    config.negativeThrustSupported  = _negativeThrustSupported;
    return config;
}

void Joystick::run()
{
    if (!_open()) {
        // Nothing read from a device that is not there may fly the vehicle.
        qCWarning(JoystickLog) << "Joystick device did not open, polling ends:" << _name;
        return;
    }
    _axisTimer.start();
    // Bindings and repeat timers are ready before the first pass, because _handleButtons() acts on
    // buttons from the very first reading.
    _takeBindings();
    for (ProtocolElapsedTimer& timer : _repeatTimers) {
        timer.start();
    }
    while (!_stopRequested.load()) {
        if (!_update()) {
            // The device is gone (unplugged): what it reported last must not go on flying the
            // vehicle until the manager's next scan notices. The run ends at once.
            qCWarning(JoystickLog) << "Joystick device detached, polling ends:" << _name;
            break;
        }
        _handleButtons();
        _handleAxis();
        QThread::msleep(kPassSleepMSecs);
    }
    _close();
}

void Joystick::_handleButtons()
{
    // Kept before the new readings go in, so that the two tables together show which buttons
    // changed in this pass.
    for (int button = 0; button < _totalButtonCount; button++) {
        _previousButtonStates[button] = _buttonStates[button];
    }
    for (int button = 0; button < _buttonCount; button++) {
        const bool pressed = _getButton(button);
        quint8& state = _buttonStates[button];
        // Only changes are acted on: a held button emits no further signal, and its state is left
        // as it is until release.
        if (pressed && state == buttonUp) {
            state = buttonPressed;
            emit rawButtonPressedChanged(button, 1);
        } else if (!pressed && state != buttonUp) {
            state = buttonUp;
            emit rawButtonPressedChanged(button, 0);
        }
    }
    for (int hat = 0; hat < _hatCount; hat++) {
        for (int direction = 0; direction < 4; direction++) {
            // Hat directions follow the real buttons, four to a hat. With 10 buttons, direction 2
            // of hat 1 is button 10 + 4 + 2 = 16.
            const int button = _buttonCount + 4 * hat + direction;
            const bool pressed = _getHat(hat, direction);
            quint8& state = _buttonStates[button];
            if (pressed && state == buttonUp) {
                state = buttonPressed;
                emit rawButtonPressedChanged(button, 1);
            } else if (!pressed && state != buttonUp) {
                state = buttonUp;
                emit rawButtonPressedChanged(button, 0);
            }
        }
    }

    ButtonPassContext context;
    {
        QMutexLocker lock(&_configMutex);
        context.vehicleJoystickEnabled = _vehicleJoystickEnabled;
        context.vehicleArmed = _vehicleArmed;
        context.flightModes = _vehicleFlightModes;
        // 5 Hz gives a repeat interval of 200 ms.
        context.repeatIntervalMSecs = static_cast<int>(1000.0f / _buttonFrequencyHz);
    }
    {
        QMutexLocker lock(&_vehicleMutex);
        context.vehicleBound = _pollVehicle != nullptr;
    }
    _takeBindings();
    _handleButtonActions(context);
}

// Maps a raw reading to -1 to 1, scaling each side of the centre by its own range so that an
// off-centre stick still reaches both ends. With centre 0, maximum 1000 and deadband 100, a
// reading of 550 gives (550 - 100) / (1000 - 100) = 0.5, or 0.55 without the deadband. Subtracting
// the deadband from both parts avoids a jump at its edge. A side without range reads 0, and
// readings beyond the calibrated range are clamped.
float Joystick::_normalizeAxis(int value, const AxisCalibration& calibration, bool withDeadband)
{
    float n;
    float length;
    float sign;
    if (value > calibration.center) {
        n = static_cast<float>(value) - static_cast<float>(calibration.center);
        length = static_cast<float>(calibration.max) - static_cast<float>(calibration.center);
        sign = 1.0f;
    } else {
        n = static_cast<float>(calibration.center) - static_cast<float>(value);
        length = static_cast<float>(calibration.center) - static_cast<float>(calibration.min);
        sign = -1.0f;
    }

    float p = 0.0f;
    const float deadband = static_cast<float>(calibration.deadband);
    if (withDeadband) {
        // No range beyond the deadband on this side: nothing to scale, the stick reads centred.
        if (n > deadband && length - deadband > 0.0f) {
            p = (n - deadband) / (length - deadband);
        }
    } else if (length > 0.0f) {
        p = n / length;
    }

    float result = sign * p;
    if (calibration.reversed) {
        result = -result;
    }
    return qBound(-1.0f, result, 1.0f);
}

void Joystick::_handleAxis()
{
    float axisFrequencyHz;
    {
        QMutexLocker lock(&_configMutex);
        axisFrequencyHz = _axisFrequencyHz;
    }
    // 25 Hz gives 40 ms. The timer restarts from the moment of the pass, so delays are not caught
    // up with a burst of passes.
    const int intervalMSecs = static_cast<int>(1000.0f / axisFrequencyHz);
    if (!_axisTimer.hasExpired(intervalMSecs)) {
        return;
    }
    _axisTimer.start();
    const PassConfig config = _passConfig();

    // Raw values are read and announced before the checks below, so calibration sees the stick
    // even with no vehicle or with the vehicle's joystick switched off.
    for (int axis = 0; axis < _axisCount; axis++) {
        const int value = _getAxis(axis);
        _axisRawValues[axis] = value;
        emit rawAxisValueChanged(axis, value);
    }

    if (!config.vehicleJoystickEnabled || config.calibrating || !config.calibrated) {
        return;
    }
    {
        // Checked before the accumulator runs, so the throttle does not build up while there is no
        // vehicle to fly.
        QMutexLocker lock(&_vehicleMutex);
        if (!_pollVehicle) {
            return;
        }
    }

    auto functionValue = [&](int function, bool withDeadband) -> float {
        const int axis = config.functionAxes[function];
        if (axis < 0 || axis >= _axisCount || axis >= config.calibrations.count()) {
            return 0.0f;
        }
        return _normalizeAxis(_axisRawValues[axis], config.calibrations[axis], withDeadband);
    };

    float roll     = functionValue(functionRoll,  config.deadband);
    float pitch    = functionValue(functionPitch, config.deadband);
    float yaw      = functionValue(functionYaw,   config.deadband);
    // In down-zero mode the stick centre is ordinary half throttle, so a deadband there would only
    // flatten the middle of the range.
    float throttle = functionValue(functionThrottle, config.throttleMode == throttleDownZero ? false : config.deadband);
    const float gimbalPitch = _axisCount > 4 ? functionValue(functionGimbalPitch, config.deadband) : 0.0f;
    const float gimbalYaw   = _axisCount > 5 ? functionValue(functionGimbalYaw,   config.deadband) : 0.0f;

    // The stick now sets how fast the throttle changes, and a centred stick holds the value
    // reached. The sum is clamped to the stick range, so it reacts at once when the stick is
    // reversed at an end.
    if (config.accumulator) {
        float accumulated = _throttleAccumulator.load() + throttle * kAccumulatorStep;
        accumulated = qBound(-1.0f, accumulated, 1.0f);
        _throttleAccumulator.store(accumulated);
        throttle = accumulated;
    }

    // tan(asin(x)) equals x / sqrt(1 - x * x): 0.5 becomes about 0.577, and the output reaches 1
    // at about 0.707. This lets a stick with a circular gate reach full output on both axes in the
    // corners.
    if (config.circleCorrection) {
        for (float* value : { &roll, &pitch, &yaw, &throttle }) {
            const float bounded = qBound(-kQuarterPi, *value, kQuarterPi);
            *value = qBound(-1.0f, std::tan(std::asin(bounded)), 1.0f);
        }
    }

    // Softens the stick around its centre and leaves the ends at -1 and 1. With e = -0.5 an input
    // of 0.5 gives 0.5 * 0.5 + 0.5 * 0.125 = 0.3125. Throttle is left out, and values too close to
    // 0 to matter are skipped.
    if (config.exponential < -0.01f) {
        const float e = config.exponential;
        for (float* value : { &roll, &pitch, &yaw }) {
            const float x = *value;
            *value = (1.0f + e) * x - e * x * x * x;
        }
    }

    // Outside a supported centre-zero mode the full travel maps to 0 to 1, so a centred stick
    // gives 0.5. In centre-zero mode the centre is 0 and the lower half is cut to 0 unless
    // negative thrust is both supported and chosen.
    if (config.throttleMode != throttleCenterZero || !config.centerZeroSupported) {
        throttle = (throttle + 1.0f) * 0.5f;
    } else if (!(config.negativeThrustSupported && config.negativeThrust)) {
        throttle = qMax(throttle, 0.0f);
    }

    qCDebug(JoystickValuesLog) << "name:roll:pitch:yaw:throttle:gimbalPitch:gimbalYaw"
                               << _name << roll << -pitch << yaw << throttle << gimbalPitch << gimbalYaw;

    // One bit for each held button, button 0 in the lowest bit: buttons 0 and 3 give 9. The field
    // holds 16 bits, so later buttons do not appear in it; hat directions do if their index is
    // below 16.
    quint16 buttons = 0;
    for (int button = 0; button < qMin(16, _totalButtonCount); button++) {
        if (_buttonStates[button] != buttonUp) {
            buttons |= static_cast<quint16>(1u << button);
        }
    }

    emit axisValues(roll, pitch, yaw, throttle);
    _sendToVehicle(roll, pitch, yaw, throttle, buttons);
}

void Joystick::_sendToVehicle(float roll, float pitch, float yaw, float throttle, quint16 buttons)
{
    // The pointer is tested again because the vehicle may have been released since the check in
    // _handleAxis(). The lock stays held during the call, so _releaseVehicle() cannot return while
    // the vehicle is still being used here.
    QMutexLocker lock(&_vehicleMutex);
    if (_pollVehicle) {
        _pollVehicle->sendJoystickDataThreadSafe(roll, pitch, yaw, throttle, buttons);
    }
}
