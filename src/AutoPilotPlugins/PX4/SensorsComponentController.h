/*
 * Gives a QML page one object through which to run calibrations. The page hands in its buttons as
 * properties, calls an invokable calibrate method and reads the state back through
 * calibrationActive and its change signal. Inside, the state is held twice: one flag for each kind
 * of calibration and one flag for the run as a whole. The two slots take in what comes back,
 * vehicle texts and the outcome of a parameter reset.
 */
#pragma once

#include "OrientationCalController.h"

Q_DECLARE_LOGGING_CATEGORY(SensorsComponentControllerLog)

/// The PX4 "Sensors" page: starts the vehicle's calibrations and follows its "[cal] " texts
/// (progress, orientations, the final text); cancels them and resets the sensor calibration to
/// factory defaults.
class SensorsComponentController : public OrientationCalController
{
    Q_OBJECT

public:
    SensorsComponentController();

    // The outcome handed to _stopCalibration(); the numbers count up from zero, so failed is 1 and
    // cancelled is 2.
    typedef enum {
        StopCalibrationSuccess = 0,
        StopCalibrationFailed,
        StopCalibrationCancelled,
    } StopCalibrationCode;

    // The button properties have no NOTIFY signal, so a QML binding that reads one is not
    // evaluated again when the button is set.
    Q_PROPERTY(QQuickItem* compassButton         READ compassButton         WRITE setCompassButton)
    Q_PROPERTY(QQuickItem* gyroButton            READ gyroButton            WRITE setGyroButton)
    Q_PROPERTY(QQuickItem* accelButton           READ accelButton           WRITE setAccelButton)
    Q_PROPERTY(QQuickItem* airspeedButton        READ airspeedButton        WRITE setAirspeedButton)
    Q_PROPERTY(QQuickItem* levelButton           READ levelButton           WRITE setLevelButton)
    Q_PROPERTY(QQuickItem* setOrientationsButton READ setOrientationsButton WRITE setSetOrientationsButton)

    QQuickItem* compassButton() const         { return _compassButton; }
    QQuickItem* gyroButton() const            { return _gyroButton; }
    QQuickItem* accelButton() const           { return _accelButton; }
    QQuickItem* airspeedButton() const        { return _airspeedButton; }
    QQuickItem* levelButton() const           { return _levelButton; }
    QQuickItem* setOrientationsButton() const { return _setOrientationsButton; }
    void setCompassButton(QQuickItem* item)         { _compassButton = item; }
    void setGyroButton(QQuickItem* item)            { _gyroButton = item; }
    void setAccelButton(QQuickItem* item)           { _accelButton = item; }
    void setAirspeedButton(QQuickItem* item)        { _airspeedButton = item; }
    void setLevelButton(QQuickItem* item)           { _levelButton = item; }
    void setSetOrientationsButton(QQuickItem* item) { _setOrientationsButton = item; }

    Q_INVOKABLE void calibrateCompass();
    Q_INVOKABLE void calibrateGyro();
    Q_INVOKABLE void calibrateAccel();
    Q_INVOKABLE void calibrateLevel();
    Q_INVOKABLE void calibrateAirspeed();
    Q_INVOKABLE void cancelCalibration();
    /// Asks the vehicle to reset its sensor calibration; ignored while a calibration runs.
    Q_INVOKABLE void resetFactoryParameters();

    /// A calibration was started and has not ended yet (the page keeps "Factory reset" off).
    Q_PROPERTY(bool calibrationActive READ calibrationActive NOTIFY calibrationActiveChanged)
    bool calibrationActive() const { return _calibrationActive; }

    // Neither this nor calibrationRunning() is a property or invokable, so they serve C++ callers
    // and not QML.
    bool unsupportedProtocol() const { return _unknownFirmwareVersion; }
    // Worked out from the flags at each call, while calibrationActive() returns a stored flag. A
    // new kind of calibration must be added to this expression.
    bool calibrationRunning() const  { return _magCalInProgress || _accelCalInProgress || _gyroCalInProgress
                                              || _airspeedCalInProgress || _levelCalInProgress; }

signals:
    void magCalComplete();
    // Carries no value: bindings read calibrationActive() again when it arrives.
    void calibrationActiveChanged();

public slots:
    void _handleUASTextMessage(int uasId, int compId, int severity, QString text);
    void _handleParametersReset(bool success);

private:
    void _startLogCalibration();
    void _startVisualCalibration();
    void _stopCalibration(StopCalibrationCode code);
    void _refreshParams();
    void _setCalButtonsEnabled(bool enabled);
    void _setCalibrationActive(bool active);
    int  _sideOf(const QString& word) const;

    // QPointer turns null when the item is destroyed, so a getter then returns null and not a
    // dangling pointer. It does not own the item.
    QPointer<QQuickItem> _compassButton;
    QPointer<QQuickItem> _gyroButton;
    QPointer<QQuickItem> _accelButton;
    QPointer<QQuickItem> _airspeedButton;
    QPointer<QQuickItem> _levelButton;
    QPointer<QQuickItem> _setOrientationsButton;

    bool _magCalInProgress = false;
    bool _accelCalInProgress = false;
    bool _gyroCalInProgress = false;
    bool _airspeedCalInProgress = false;
    bool _levelCalInProgress = false;
    bool _unknownFirmwareVersion = false;
    bool _calibrationActive = false;
    // Keeps the handle of a connection so that exactly this one can be cut later.
    QMetaObject::Connection _textConnection;
};
