#pragma once

#include "JoystickButtonActions.h"
#include "JoystickMavCommand.h"
#include "ProtocolTimeSource.h"
#include "QmlObjectListModel.h"

#include <QLoggingCategory>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <array>
#include <atomic>

Q_DECLARE_LOGGING_CATEGORY(JoystickLog)
Q_DECLARE_LOGGING_CATEGORY(JoystickValuesLog)

class MultiVehicleManager;
class Vehicle;

/// One joystick or gamepad. It owns a polling thread that reads the device through the device
/// operations of a back end (_open, _close, _update and the getters), shapes the axes into roll,
/// pitch, yaw and thrust and hands them with the button word to the bound vehicle's thread-safe
/// manual-control send. Calibration and options live in the settings group "Joysticks/<name>".
///
/// The object lives on the GUI thread: construction, settings, the writers, startPolling,
/// stopPolling and setCalibrating run there. The polling thread reads a copy of the options and
/// records taken under a lock, and reaches the vehicle only under a second lock that stopPolling
/// takes to let go of it: once stopPolling has returned, the thread never calls that vehicle again.
///
/// A back end must stop the thread in its own destructor (stopAndWait()): the device operations
/// are its own and are gone once ~Joystick runs.
class Joystick : public QThread
{
    Q_OBJECT

public:
    enum AxisFunction_t {
        functionRoll = 0,
        functionPitch,
        functionYaw,
        functionThrottle,
        functionGimbalPitch,
        functionGimbalYaw,
        functionCount
    };
    Q_ENUM(AxisFunction_t)

    enum ButtonState : quint8 {
        buttonUp = 0,       ///< not pressed
        buttonPressed,      ///< pressed since the last pass, not yet processed
        buttonHeld          ///< pressed and processed
    };

    enum ThrottleMode {
        throttleCenterZero = 0,
        throttleDownZero,
        throttleMaxMode
    };
    Q_ENUM(ThrottleMode)

    struct AxisCalibration {
        int  min      = -32767;
        int  max      = 32767;
        int  center   = 0;
        int  deadband = 0;
        bool reversed = false;
    };

    Joystick(const QString& name, int axisCount, int buttonCount, int hatCount,
             MultiVehicleManager* multiVehicleManager, QObject* parent = nullptr);
    ~Joystick() override;

    Q_PROPERTY(QString  name                READ name                                       CONSTANT)
    Q_PROPERTY(bool     calibrated          READ calibrated         WRITE setCalibrated     NOTIFY calibratedChanged)
    Q_PROPERTY(int      totalButtonCount    READ totalButtonCount                           CONSTANT)
    Q_PROPERTY(int      axisCount           READ axisCount                                  CONSTANT)
    Q_PROPERTY(bool     requiresCalibration READ requiresCalibration                        CONSTANT)
    Q_PROPERTY(QString  disabledActionName  READ disabledActionName                         CONSTANT)
    Q_PROPERTY(QStringList buttonActions    READ buttonActions                              NOTIFY buttonActionsChanged)
    Q_PROPERTY(QmlObjectListModel* assignableActions READ assignableActions                 NOTIFY assignableActionsChanged)
    Q_PROPERTY(QStringList assignableActionTitles READ assignableActionTitles               NOTIFY assignableActionsChanged)
    Q_PROPERTY(int      throttleMode        READ throttleMode       WRITE setThrottleMode   NOTIFY throttleModeChanged)
    Q_PROPERTY(float    axisFrequencyHz     READ axisFrequencyHz    WRITE setAxisFrequency  NOTIFY axisFrequencyHzChanged)
    Q_PROPERTY(float    minAxisFrequencyHz  READ minAxisFrequencyHz                         CONSTANT)
    Q_PROPERTY(float    maxAxisFrequencyHz  READ maxAxisFrequencyHz                         CONSTANT)
    Q_PROPERTY(float    buttonFrequencyHz   READ buttonFrequencyHz  WRITE setButtonFrequency NOTIFY buttonFrequencyHzChanged)
    Q_PROPERTY(float    minButtonFrequencyHz READ minButtonFrequencyHz                      CONSTANT)
    Q_PROPERTY(float    maxButtonFrequencyHz READ maxButtonFrequencyHz                      CONSTANT)
    Q_PROPERTY(bool     negativeThrust      READ negativeThrust     WRITE setNegativeThrust NOTIFY negativeThrustChanged)
    Q_PROPERTY(float    exponential         READ exponential        WRITE setExponential    NOTIFY exponentialChanged)
    Q_PROPERTY(bool     accumulator         READ accumulator        WRITE setAccumulator    NOTIFY accumulatorChanged)
    Q_PROPERTY(bool     circleCorrection    READ circleCorrection   WRITE setCircleCorrection NOTIFY circleCorrectionChanged)

    static constexpr float kMinAxisFrequencyHz   = 0.25f;
    static constexpr float kMaxAxisFrequencyHz   = 200.0f;
    static constexpr float kMinButtonFrequencyHz = 0.25f;
    static constexpr float kMaxButtonFrequencyHz = 50.0f;

    QString name() const                { return _name; }
    bool    calibrated() const          { return _calibrated; }
    void    setCalibrated(bool calibrated);
    int     totalButtonCount() const    { return _totalButtonCount; }
    int     axisCount() const           { return _axisCount; }
    int     buttonCount() const         { return _buttonCount; }
    int     hatCount() const            { return _hatCount; }
    virtual bool requiresCalibration() const { return true; }
    QString disabledActionName() const  { return QStringLiteral("No Action"); }

    int     throttleMode() const        { return _throttleMode; }
    void    setThrottleMode(int mode);
    float   axisFrequencyHz() const     { return _axisFrequencyHz; }
    void    setAxisFrequency(float hz);
    float   minAxisFrequencyHz() const  { return kMinAxisFrequencyHz; }
    float   maxAxisFrequencyHz() const  { return kMaxAxisFrequencyHz; }
    float   buttonFrequencyHz() const   { return _buttonFrequencyHz; }
    void    setButtonFrequency(float hz);
    float   minButtonFrequencyHz() const { return kMinButtonFrequencyHz; }
    float   maxButtonFrequencyHz() const { return kMaxButtonFrequencyHz; }
    bool    negativeThrust() const      { return _negativeThrust; }
    void    setNegativeThrust(bool allowNegative);
    float   exponential() const         { return _exponential; }
    void    setExponential(float exponential);
    bool    accumulator() const         { return _accumulator; }
    void    setAccumulator(bool accumulator);
    bool    circleCorrection() const    { return _circleCorrection; }
    void    setCircleCorrection(bool circleCorrection);
    bool    deadbandEnabled() const     { return _deadband; }
    void    setDeadbandEnabled(bool enabled);

    /// Binds the action of that title to the button; empty or "No Action" unbinds it and
    /// removes its keys.
    Q_INVOKABLE void    setButtonAction(int button, const QString& action);
    /// The bound title, or "No Action".
    Q_INVOKABLE QString getButtonAction(int button) const;
    Q_INVOKABLE void    setButtonRepeat(int button, bool repeat);
    Q_INVOKABLE bool    getButtonRepeat(int button) const;
    QStringList         buttonActions() const;
    QmlObjectListModel* assignableActions()             { return &_assignableButtonActions; }
    QStringList         assignableActionTitles() const  { return _availableActionTitles; }
    const QList<JoystickMavCommand>& customCommands() const { return _customCommands; }
    /// Whether the action of that title may repeat while its button is held: only zoom steps,
    /// continuous zoom and gimbal steps do; anything else (arming, modes, custom commands, an
    /// unknown title) never runs at the button rate.
    static bool         actionCanRepeat(const QString& action);

    /// The process-wide transmitter mode (1 to 4).
    int     txMode() const              { return _txMode; }
    /// Re-maps the function axes from the current mode to mode, keeps the mode and saves.
    void    setTXMode(int mode);

    AxisCalibration axisCalibration(int axis) const;
    void            setAxisCalibration(int axis, const AxisCalibration& calibration);
    int             functionAxisIndex(AxisFunction_t function) const;
    void            setFunctionAxisIndex(AxisFunction_t function, int axis);

    /// Binds the joystick to the vehicle (when given) and starts the polling thread when it is
    /// not running.
    virtual void startPolling(Vehicle* vehicle);
    /// Lets go of the vehicle on the polling thread and asks the thread to end after its current
    /// pass; the caller waits for it where it needs to (QThread::wait).
    virtual void stopPolling();
    /// Calibration mode: raw values are reported, nothing is sent; polls even without a vehicle.
    void         setCalibrating(bool calibrate);
    bool         calibrating() const    { return _calibrating; }
    /// The vehicle polled for: the bound vehicle from startPolling until stopPolling, else null.
    Vehicle*     pollingVehicle() const;
    /// Sets the stop flag and waits for the polling thread without a time limit.
    void         stopAndWait();

    bool _validAxis(int axis) const;
    bool _validButton(int button) const;

    /// Maps a raw value through an axis record: -1 to 1, 0 at the centre. A side of the centre
    /// without range (or whose range the deadband covers) gives 0.
    static float _normalizeAxis(int value, const AxisCalibration& calibration, bool withDeadband);

    /// The transmitter mode table: the axis slot of each function in each mode (1 to 4).
    static int  transmitterModeSlot(int mode, int function);

signals:
    void calibratedChanged(bool calibrated);
    void throttleModeChanged(int mode);
    void axisFrequencyHzChanged();
    void buttonFrequencyHzChanged();
    void negativeThrustChanged(bool allowNegative);
    void exponentialChanged(float exponential);
    void accumulatorChanged(bool accumulator);
    void circleCorrectionChanged(bool circleCorrection);

    void buttonActionsChanged();
    void assignableActionsChanged();

    // Actions, emitted on the polling thread.
    void setArmed(bool arm);
    void setVtolInFwdFlight(bool set);
    void setFlightMode(const QString& flightMode);
    void gimbalControlValue(double pitch, double yaw);
    void emergencyStop();
    void startContinuousZoom(int direction);
    void stopContinuousZoom();
    void stepZoom(int direction);
    void stepCamera(int direction);
    void stepStream(int direction);
    void triggerCamera();
    void startVideoRecord();
    void stopVideoRecord();
    void toggleVideoRecord();
    /// The polling thread asks the GUI thread to send a custom command.
    void _customCommandRequested(int index);

    void rawAxisValueChanged(int index, int value);
    void rawButtonPressedChanged(int index, int pressed);
    void axisValues(float roll, float pitch, float yaw, float throttle);

public slots:
    void _activeVehicleChanged(Vehicle* activeVehicle);

protected:
    void run() override;

    virtual bool _open() = 0;
    virtual void _close() = 0;
    virtual bool _update() = 0;
    virtual bool _getButton(int button) = 0;
    virtual int  _getAxis(int axis) = 0;
    virtual bool _getHat(int hat, int direction) = 0;

    void _saveSettings();
    /// Sets one option under the configuration lock, then saves the settings.
    template <typename T, typename V>
    void _storeOption(T& option, const V& value)
    {
        {
            QMutexLocker lock(&_configMutex);
            option = value;
        }
        _saveSettings();
    }
    void _loadSettings();
    QString _settingsGroup() const;

    // Options, records and function axes. Written on the GUI thread under _configMutex; the
    // polling thread copies them under it.
    QString                     _name;
    bool                        _calibrated         = false;
    int                         _throttleMode       = throttleDownZero;
    bool                        _negativeThrust     = false;
    float                       _exponential        = 0.0f;
    bool                        _accumulator        = false;
    bool                        _deadband           = false;
    bool                        _circleCorrection   = false;
    float                       _axisFrequencyHz    = 25.0f;
    float                       _buttonFrequencyHz  = 5.0f;
    QVector<AxisCalibration>    _axisCalibrations;
    std::array<int, functionCount> _functionAxes;
    int                         _functionAxesMode   = 2;    ///< the transmitter mode _functionAxes is in
    mutable QMutex              _configMutex;

private slots:
    void _sendCustomCommand(int index);

private:
    /// A button's binding as the polling thread sees it.
    struct ButtonBinding {
        QString action;
        bool    repeat      = false;
        quint32 restarts    = 0;    ///< bumped when the repeat timer is to start again
    };

    /// What the button pass needs of the vehicle and options, copied under the lock.
    struct ButtonPassContext {
        bool        vehicleBound            = false;
        bool        vehicleJoystickEnabled  = false;
        bool        vehicleArmed            = false;
        QStringList flightModes;
        int         repeatIntervalMSecs     = 200;
    };

    void _rebuildAssignableActions(Vehicle* vehicle);
    void _publishBindings();
    void _saveButtonSettings();
    void _connectActionSignals(Vehicle* vehicle);
    void _disconnectActionSignals();
    /// Lets go of the vehicle being flown; the device may go on being read.
    void _releaseVehicle();
    void _takeBindings();
    void _handleButtonActions(const ButtonPassContext& context);
    void _executeButtonAction(const QString& action, bool buttonDown, const ButtonPassContext& context);

    /// What the axis pass needs, copied from the GUI thread's values.
    struct PassConfig {
        QVector<AxisCalibration>        calibrations;
        std::array<int, functionCount>  functionAxes;
        int     throttleMode;
        bool    negativeThrust;
        float   exponential;
        bool    accumulator;
        bool    deadband;
        bool    circleCorrection;
        bool    calibrated;
        bool    calibrating;
        bool    vehicleJoystickEnabled;
        bool    centerZeroSupported;
        bool    negativeThrustSupported;
    };

    void _updateTXModeSettingsKey(Vehicle* vehicle);
    void _remapFunctionAxes(int fromMode, int toMode, std::array<int, functionCount>& out) const;
    void _bindVehicle(Vehicle* vehicle);
    void _setVehicleJoystickEnabled(bool enabled);
    PassConfig _passConfig() const;
    void _handleButtons();
    void _handleAxis();
    void _sendToVehicle(float roll, float pitch, float yaw, float throttle, quint16 buttons);

    const int               _axisCount;
    const int               _buttonCount;
    const int               _hatCount;
    const int               _totalButtonCount;

    QVector<quint8>         _buttonStates;          ///< polling thread only
    QVector<int>            _axisRawValues;         ///< polling thread only
    ProtocolElapsedTimer    _axisTimer;             ///< polling thread only

    std::atomic<bool>       _stopRequested{false};
    bool                    _calibrating            = false;
    bool                    _pollingForCalibration  = false;

    // Button actions (GUI thread)
    QmlObjectListModel              _assignableButtonActions;
    QStringList                     _availableActionTitles;
    QVector<AssignedButtonAction*>  _assignedActions;
    QList<JoystickMavCommand>       _customCommands;
    QStringList                     _customCommandNames;    ///< fixed after construction
    QList<QMetaObject::Connection>  _actionConnections;
    quint32                         _restartCounter = 0;
    // Copies for the polling thread, under _configMutex.
    QVector<ButtonBinding>          _bindings;
    quint64                         _bindingsGeneration = 0;
    QStringList                     _vehicleFlightModes;
    bool                            _vehicleArmed = false;
    // Polling thread only.
    QVector<ButtonBinding>          _threadBindings;
    QVector<ProtocolElapsedTimer>   _repeatTimers;
    QVector<quint8>                 _previousButtonStates;
    quint64                         _threadGeneration = ~quint64(0);
    double                          _gimbalYawTarget = 0.0;
    double                          _gimbalPitchTarget = 0.0;

    QPointer<Vehicle>       _vehicle;               ///< the bound vehicle (GUI thread)
    QList<QMetaObject::Connection> _vehicleConnections;
    // Copies of what the polling thread needs of the bound vehicle, under _configMutex.
    bool                    _vehicleJoystickEnabled  = false;
    bool                    _centerZeroSupported     = true;
    bool                    _negativeThrustSupported = false;

    QMutex                  _vehicleMutex;
    Vehicle*                _pollVehicle            = nullptr;  ///< under _vehicleMutex

    MultiVehicleManager*    _multiVehicleManager;

    static int              _txMode;
    static QString          _txModeKey;
    static std::atomic<float> _throttleAccumulator;
};
