#pragma once

#include "FactPanelController.h"

#include <QStringList>

class ProtocolTimer;
class Vehicle;

/// The PX4 "Power" page: ESC calibration and bus actuator assignment, run by the vehicle and
/// reported in "[cal] " texts, which this controller turns into signals.
class PowerComponentController : public FactPanelController
{
    Q_OBJECT

public:
    PowerComponentController();

    /// Silence of the vehicle after which a running procedure counts as failed.
    static constexpr int kSilenceTimeoutMsecs = 120000;
    /// Warnings kept for calibrationSuccess; later ones are dropped.
    static constexpr int kMaxWarnings = 50;

    Q_INVOKABLE void calibrateEsc();
    Q_INVOKABLE void startBusConfigureActuators();
    Q_INVOKABLE void stopBusConfigureActuators();

    /// The page's calculators: the new voltage divider from a measured voltage, and the new
    /// amps per volt from a measured current. NaN when nothing may be written (no measurement,
    /// no reading from the vehicle, or a result that is not a positive finite number).
    Q_INVOKABLE static double voltageDividerFor(double measuredVolts, double divider, double vehicleVolts);
    Q_INVOKABLE static double ampsPerVoltFor(double measuredAmps, double ampsPerVolt, double vehicleAmps);

    bool listening() const { return bool(_textConnection); }

signals:
    void oldFirmware();
    void newerFirmware();
    void incorrectFirmwareRevReporting();
    void connectBattery();
    void disconnectBattery();
    void batteryConnected();
    void calibrationFailed(const QString& errorMessage);
    void calibrationSuccess(const QStringList& warningMessages);

public slots:
    void _handleVehicleTextMessage(int vehicleId, int compId, int severity, QString text);

private:
    Vehicle* _liveVehicle() const;
    void _startListening();
    void _stopListening();
    void _addWarning(const QString& warning);

    QStringList             _warningMessages;
    QMetaObject::Connection _textConnection;
    ProtocolTimer*          _silenceTimer = nullptr;
};
