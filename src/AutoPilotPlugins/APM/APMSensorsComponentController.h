/*
 * Gives a QML page one controller for its sensor calibrations, with _calTypeInProgress holding the
 * single calibration that is running. Buttons on the page call the invokable methods, and the
 * vehicle's answers come back through slots for status texts, raw MAVLink messages and command
 * results. Outcomes reach the page as properties with change signals, the compass ones backed by
 * arrays with one entry per compass. Pending flags remember commands whose result has not arrived
 * yet, and a timer member serves the calibrations that end only with the vehicle's answer.
 */
#pragma once

#include "APMCompassCal.h"
#include "OrientationCalController.h"

#include <QPointer>

// Forward declarations are enough for types used here through pointers. APMCompassCal is a member
// by value, so its header has to be included.
class APMSensorsComponent;
class LinkInterface;
class ProtocolTimer;

Q_DECLARE_LOGGING_CATEGORY(APMSensorsComponentControllerLog)

/// The ArduPilot "Sensors" page: accelerometer (six-sided and simple), compass (onboard,
/// ground-side and from a known heading), gyroscope, level horizon, pressure and CompassMot
/// calibrations, driven through MAVLink commands and followed in the page's log and pictures.
class APMSensorsComponentController : public OrientationCalController
{
    Q_OBJECT

public:
    APMSensorsComponentController();
    ~APMSensorsComponentController() override;

    typedef enum {
        CalTypeAccel = 0,
        CalTypeGyro,
        CalTypeOnboardCompass,
        CalTypeOffboardCompass,
        CalTypeLevelHorizon,
        CalTypeCompassMot,
        CalTypePressure,
        CalTypeAccelFast,
        // The idle value, which _calTypeInProgress starts with. The numbers follow from the order,
        // so this one is 8, and a new type put before it shifts the values after it.
        CalTypeNone,
    } CalType_t;
    // Registers the names with the meta-object system, so QML can compare against them instead of
    // bare numbers.
    Q_ENUM(CalType_t)

    typedef enum {
        // How a calibration ended, passed to _stopCalibration. Unlike CalType_t it is not
        // registered with Q_ENUM and stays a C++ matter.
        StopCalibrationSuccess = 0,
        StopCalibrationSuccessShowLog,
        StopCalibrationFailed,
        StopCalibrationCancelled,
    } StopCalibrationCode;

    /// How long the vehicle may stay silent where only its answer ends the calibration.
    static constexpr int kAnswerTimeoutMsecs = 30000;

    // This property has no NOTIFY signal, so a QML binding that reads it is not re-evaluated when
    // another item is set. The page is expected to write it.
    Q_PROPERTY(QQuickItem* nextButton READ nextButton WRITE setNextButton)
    Q_PROPERTY(bool compassSetupNeeded READ compassSetupNeeded NOTIFY setupNeededChanged)
    Q_PROPERTY(bool accelSetupNeeded   READ accelSetupNeeded   NOTIFY setupNeededChanged)
    /// The vehicle refused to cancel the running six-sided calibration: Cancel now only stops
    /// following it on the page.
    Q_PROPERTY(bool accelCancelRefused READ accelCancelRefused NOTIFY accelCancelRefusedChanged)
    Q_PROPERTY(bool   compass1CalSucceeded READ compass1CalSucceeded NOTIFY compass1CalSucceededChanged)
    Q_PROPERTY(bool   compass2CalSucceeded READ compass2CalSucceeded NOTIFY compass2CalSucceededChanged)
    Q_PROPERTY(bool   compass3CalSucceeded READ compass3CalSucceeded NOTIFY compass3CalSucceededChanged)
    Q_PROPERTY(double compass1CalFitness READ compass1CalFitness NOTIFY compass1CalFitnessChanged)
    Q_PROPERTY(double compass2CalFitness READ compass2CalFitness NOTIFY compass2CalFitnessChanged)
    Q_PROPERTY(double compass3CalFitness READ compass3CalFitness NOTIFY compass3CalFitnessChanged)

    QQuickItem* nextButton() const { return _nextButton; }
    // Stores the item in a QPointer without taking ownership. If QML destroys the button,
    // nextButton() returns null from then on, so users of the pointer have to check it.
    void setNextButton(QQuickItem* item) { _nextButton = item; }

    bool compassSetupNeeded() const;
    bool accelSetupNeeded() const;
    bool accelCancelRefused() const { return _accelCancelRefused; }
    // The property names count compasses from 1 and the arrays from 0: compass 1 is entry 0 and
    // compass 3 is entry 2.
    bool   compass1CalSucceeded() const { return _rgCompassCalSucceeded[0]; }
    bool   compass2CalSucceeded() const { return _rgCompassCalSucceeded[1]; }
    bool   compass3CalSucceeded() const { return _rgCompassCalSucceeded[2]; }
    // The stored fitness is a float and is widened to double, the type the property and its signal
    // use.
    double compass1CalFitness() const   { return _rgCompassCalFitness[0]; }
    double compass2CalFitness() const   { return _rgCompassCalFitness[1]; }
    double compass3CalFitness() const   { return _rgCompassCalFitness[2]; }

    Q_INVOKABLE void calibrateCompass();
    Q_INVOKABLE void calibrateAccel(bool doSimpleAccelCal);
    Q_INVOKABLE void calibrateCompassNorth(float lat, float lon, int mask);
    Q_INVOKABLE void calibrateGyro();
    Q_INVOKABLE void calibrateMotorInterference();
    Q_INVOKABLE void levelHorizon();
    Q_INVOKABLE void calibratePressure();
    Q_INVOKABLE void cancelCalibration();
    Q_INVOKABLE void nextClicked();

    // Neither a property nor invokable, so only C++ code can ask for the running type.
    CalType_t calTypeInProgress() const { return _calTypeInProgress; }
    // The object is a member of this controller: the pointer is valid only as long as the
    // controller lives, and the caller must not delete it.
    APMCompassCal* compassCal() { return &_compassCal; }

signals:
    // Shared by compassSetupNeeded and accelSetupNeeded, so one emission makes QML read both
    // again.
    void setupNeededChanged();
    void accelCancelRefusedChanged();
    // The argument type is written with its class name because Qt's meta-object system matches
    // signal parameter types by their spelling.
    void calibrationComplete(APMSensorsComponentController::CalType_t calType);
    void setAllCalButtonsEnabled(bool enabled);
    void compass1CalSucceededChanged(bool compass1CalSucceeded);
    void compass2CalSucceededChanged(bool compass2CalSucceeded);
    void compass3CalSucceededChanged(bool compass3CalSucceeded);
    void compass1CalFitnessChanged(double compass1CalFitness);
    void compass2CalFitnessChanged(double compass2CalFitness);
    void compass3CalFitnessChanged(double compass3CalFitness);

public slots:
    void _handleUASTextMessage(int uasId, int compId, int severity, QString text);
    void _mavlinkMessageReceived(LinkInterface* link, mavlink_message_t message);
    void _mavCommandResult(int vehicleId, int component, int command, int result, int failureCode);

private slots:
    void _compassCalFinished(int outcome);
    void _answerTimedOut();

private:
    void _startLogCalibration();
    void _startVehicleCalibration();
    void _stopCalibration(StopCalibrationCode code);
    void _communicationLost(bool enabled);
    void _restoreCompassCalFitness();
    void _refreshParams();
    void _handleCommandAck(const mavlink_message_t& message);
    void _handleAccelCalPosition(int position);
    void _sendAccelCancel();
    void _setAccelCancelRefused(bool refused);
    static QString _accelPositionText(int position);
    void _handleMagCalProgress(const mavlink_message_t& message);
    void _handleMagCalReport(const mavlink_message_t& message);
    void _connectMessages(bool connectIt);

    CalType_t   _calTypeInProgress = CalTypeNone;
    // These four arrays share one index, the compass number minus one, and have room for three
    // compasses. An index taken from a message has to be checked against that size before it is
    // used here.
    uint8_t     _rgCompassCalProgress[3] = {0, 0, 0};
    bool        _rgCompassCalComplete[3] = {false, false, false};
    bool        _rgCompassCalSucceeded[3] = {false, false, false};
    float       _rgCompassCalFitness[3] = {0, 0, 0};
    bool        _restoreCompassCalFitnessPending = false;
    float       _previousCompassCalFitness = 0;
    bool        _commLostOff = false;

    // Commands whose result is awaited.
    bool        _probePending = false;
    bool        _startMagCalPending = false;
    bool        _fixedYawPending = false;
    bool        _accelCancelPending = false;    ///< the six-sided calibration's cancel was sent
    int         _accelPosition = 0;             ///< the position the vehicle asks for (1-6), 0 before the first
    bool        _accelNextPending = false;      ///< Next's answer to that position was sent
    bool        _accelCancelAfterNext = false;  ///< Cancel was pressed while Next's answer was pending
    bool        _accelCancelRefused = false;    ///< the vehicle refused the cancel of this calibration

    QPointer<QQuickItem>            _nextButton;
    // The setup page is a separate object that may be deleted first. The QPointer then turns null
    // instead of dangling.
    QPointer<APMSensorsComponent>   _sensorsComponent;
    // Connection handles are kept so that exactly these two connections can be dropped again with
    // QObject::disconnect.
    QMetaObject::Connection         _protocolConnection;
    QMetaObject::Connection         _textConnection;
    ProtocolTimer*                  _answerTimer = nullptr;
    APMCompassCal                   _compassCal;
};
