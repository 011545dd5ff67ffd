/*
 * Exposes joystick calibration to QML as read-mostly properties, backed by a small state machine.
 * The page calls the invokable methods, the joystick and its manager feed the public slots, and
 * both routes change the same private state, which the notify signals then publish. Steps are
 * data: each CalibrationStep names the handlers to run through member function pointers, so the
 * wizard's flow lives in one table. The per-axis arrays share one index and one length,
 * _axisCount, and must be resized together.
 */
#pragma once

#include "FactPanelController.h"
#include "Joystick.h"
#include "ProtocolTimeSource.h"

#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QVector>

#include <array>

Q_DECLARE_LOGGING_CATEGORY(JoystickConfigControllerLog)

class JoystickManager;
class MultiVehicleManager;

/// The controller of the joystick setup page: mirrors the active joystick's raw axes, runs the
/// eleven-step calibration wizard (axis of each stick function, direction, limits, trims and
/// deadbands) and writes the result into the joystick, draws where the sticks go for the chosen
/// transmitter mode, and edits the deadbands. All of it runs on the GUI thread; the joystick's
/// raw values arrive queued from its polling thread.
class JoystickConfigController : public FactPanelController
{
    Q_OBJECT

public:
    /// As the page makes it: the tools of the QML toolbox.
    JoystickConfigController();
    // Either pointer may be null. Without a vehicle manager a finished calibration is still
    // stored, but no vehicle gets its joystick enabled.
    JoystickConfigController(JoystickManager* joystickManager, MultiVehicleManager* multiVehicleManager);
    ~JoystickConfigController() override;

    Q_PROPERTY(QString  statusText          READ statusText         NOTIFY statusTextChanged)
    Q_PROPERTY(bool     rollAxisMapped      READ rollAxisMapped     NOTIFY rollAxisMappedChanged)
    Q_PROPERTY(bool     pitchAxisMapped     READ pitchAxisMapped    NOTIFY pitchAxisMappedChanged)
    Q_PROPERTY(bool     yawAxisMapped       READ yawAxisMapped      NOTIFY yawAxisMappedChanged)
    Q_PROPERTY(bool     throttleAxisMapped  READ throttleAxisMapped NOTIFY throttleAxisMappedChanged)
    Q_PROPERTY(int      rollAxisReversed    READ rollAxisReversed   NOTIFY rollAxisReversedChanged)
    Q_PROPERTY(int      pitchAxisReversed   READ pitchAxisReversed  NOTIFY pitchAxisReversedChanged)
    Q_PROPERTY(int      yawAxisReversed     READ yawAxisReversed    NOTIFY yawAxisReversedChanged)
    Q_PROPERTY(int      throttleAxisReversed READ throttleAxisReversed NOTIFY throttleAxisReversedChanged)
    Q_PROPERTY(bool     deadbandToggle      READ deadbandToggle     WRITE setDeadbandToggle     NOTIFY deadbandToggled)
    Q_PROPERTY(int      transmitterMode     READ transmitterMode    WRITE setTransmitterMode    NOTIFY transmitterModeChanged)
    Q_PROPERTY(bool     calibrating         READ calibrating        NOTIFY calibratingChanged)
    Q_PROPERTY(bool     nextEnabled         READ nextEnabled        NOTIFY nextEnabledChanged)
    Q_PROPERTY(bool     skipEnabled         READ skipEnabled        NOTIFY skipEnabledChanged)
    Q_PROPERTY(QList<qreal> stickPositions  READ stickPositions     NOTIFY stickPositionsChanged)

    Q_INVOKABLE void start();
    Q_INVOKABLE void nextButtonClicked();
    Q_INVOKABLE void skipButtonClicked();
    Q_INVOKABLE void cancelButtonClicked();
    // Takes effect at once on both the controller's copy and the joystick, without the wizard.
    Q_INVOKABLE void setDeadbandValue(int axis, int value);

    QString statusText() const          { return _statusText; }
    // -1 is the mark for a function without an axis, so mapped means a valid index was loaded or
    // detected.
    bool    rollAxisMapped() const      { return _functionAxis[Joystick::functionRoll] != -1; }
    bool    pitchAxisMapped() const     { return _functionAxis[Joystick::functionPitch] != -1; }
    bool    yawAxisMapped() const       { return _functionAxis[Joystick::functionYaw] != -1; }
    bool    throttleAxisMapped() const  { return _functionAxis[Joystick::functionThrottle] != -1; }
    int     rollAxisReversed() const    { return _functionReversed(Joystick::functionRoll); }
    int     pitchAxisReversed() const   { return _functionReversed(Joystick::functionPitch); }
    int     yawAxisReversed() const     { return _functionReversed(Joystick::functionYaw); }
    int     throttleAxisReversed() const { return _functionReversed(Joystick::functionThrottle); }
    bool    deadbandToggle() const;
    void    setDeadbandToggle(bool deadband);
    int     transmitterMode() const     { return _transmitterMode; }
    void    setTransmitterMode(int mode);
    bool    calibrating() const         { return _stepIndex != -1; }
    bool    nextEnabled() const;
    bool    skipEnabled() const;
    QList<qreal> stickPositions() const { return _stickPositions; }

    /// The wizard step, 0 to 10; -1 while idle.
    int     stepIndex() const           { return _stepIndex; }
    Joystick* joystick() const          { return _activeJoystick; }

    // Raw distance that counts as a deliberate movement; the value must exceed it. Detection
    // measures it from the value saved at the start of the step, the opposite-end step from raw
    // zero.
    static constexpr int kMoveThreshold     = 16384;
    // Largest difference from the reference that still counts as holding still: 600 passes, 601
    // restarts the wait.
    static constexpr int kSettleTolerance   = 600;
    static constexpr int kSettleMSecs       = 500;
    // Smallest window around raw zero accepted as centred; a larger deadband on the pitch axis
    // replaces it when deadbands are on.
    static constexpr int kCenterWindow      = 500;
    // Throttle, yaw, roll and pitch each need an axis of their own, because an assigned axis is
    // not offered again.
    static constexpr int kMinAxes           = 4;

signals:
    void statusTextChanged();
    void rollAxisMappedChanged(bool mapped);
    void pitchAxisMappedChanged(bool mapped);
    void yawAxisMappedChanged(bool mapped);
    void throttleAxisMappedChanged(bool mapped);
    void rollAxisReversedChanged(bool reversed);
    void pitchAxisReversedChanged(bool reversed);
    void yawAxisReversedChanged(bool reversed);
    void throttleAxisReversedChanged(bool reversed);
    void deadbandToggled(bool value);
    void transmitterModeChanged(int mode);
    void calibratingChanged();
    void nextEnabledChanged();
    void skipEnabledChanged();
    void stickPositionsChanged();
    void axisValueChanged(int axis, int value);
    void axisDeadbandChanged(int axis, int value);

public slots:
    // Accepts null, which unbinds the current joystick and stops a running wizard.
    void _activeJoystickChanged(Joystick* joystick);
    // Ignores an axis index outside the current joystick's range, so a value for an axis that is
    // not there cannot reach the arrays.
    void _axisValueChanged(int axis, int value);
    void _axisDeadbandChanged(int axis, int value);

private:
    enum Diagram {
        diagramCentered = 0,
        diagramThrottleUp,
        diagramThrottleDown,
        diagramYawLeft,
        diagramYawRight,
        diagramRollLeft,
        diagramRollRight,
        diagramPitchUp,
        diagramPitchDown,
        // Not a diagram: it sizes _diagrams and has to stay last.
        diagramCount
    };

    // Fractions of the diagram's width and height, so the page can scale them to any size.
    struct StickDiagram {
        qreal leftX;
        qreal leftY;
        qreal rightX;
        qreal rightY;
    };

    // Working copy of one axis. Here functionCount means that no function uses the axis, whereas
    // _functionAxis marks the absence of an axis with -1; the two must be updated together.
    struct AxisCalState {
        int  function = Joystick::functionCount;
        bool reversed = false;
        int  min      = 0;
        int  max      = 0;
        int  trim     = 0;
        int  deadband = 0;
    };

    using InputHandler = void (JoystickConfigController::*)(int function, int axis, int value);
    using ButtonAction = void (JoystickConfigController::*)();

    // One row of the wizard. A null input means axis values do not drive the step, and a null next
    // or skip disables that button; the null checks before each call rely on this.
    struct CalibrationStep {
        int             function;
        const char*     instructions;
        Diagram         diagram;
        InputHandler    input;
        ButtonAction    next;
        ButtonAction    skip;
    };

    static const CalibrationStep* _stepEntry(int step);
    int  _functionReversed(int function) const;

    void _computeStickDiagrams();
    void _setStickPositions(Diagram diagram);
    void _setInternalCalibrationValuesFromSettings();
    void _clearCalibrationState();
    void _emitMappingSignals();
    void _enterStep();
    void _advanceStep();
    void _calSaveCurrentValues();
    bool _stickSettleComplete(int axis, int value);
    void _startWatch(int axis, int value);

    void _inputDeadbandGrow(int function, int axis, int value);
    void _inputStickDetect(int function, int axis, int value);
    void _inputStickMin(int function, int axis, int value);
    void _inputCenterWait(int function, int axis, int value);
    void _saveAllTrims();
    void _commitCalibration();

    void _beginCalibration();
    void _endCalibration();
    void _validateCalibration();

    // Becomes null by itself when the joystick is destroyed, so each use checks it first.
    QPointer<Joystick>          _activeJoystick;
    // Stands until a joystick is bound, whose own mode then replaces it.
    int                         _transmitterMode    = 2;
    int                         _stepIndex          = -1;
    std::array<StickDiagram, diagramCount> _diagrams{};
    QList<qreal>                _stickPositions;
    std::array<int, Joystick::functionCount> _functionAxis;
    int                         _axisCount          = 0;
    QVector<AxisCalState>       _axisStates;
    // Values at the start of the current step, the reference for detecting movement and direction.
    QVector<int>                _axisValueSave;
    // Latest value of each axis, updated in the wizard and outside it; the source for trims and
    // for _axisValueSave.
    QVector<int>                _axisLiveValue;
    // Axis being watched in this step, or -1 while waiting for a movement.
    int                         _stickDetectAxis    = -1;
    int                         _stickDetectInitialValue = 0;
    int                         _stickDetectValue   = 0;
    // True while _settleTimer measures a resting stick; a jump beyond the tolerance or a new step
    // clears it.
    bool                        _settleStarted      = false;
    ProtocolElapsedTimer        _settleTimer;
    QString                     _statusText;
    JoystickManager*            _joystickManager    = nullptr;
    MultiVehicleManager*        _multiVehicleManager = nullptr;
    QMetaObject::Connection     _axisConnection;
};
