#pragma once

#include "FactPanelController.h"

#include <QString>

/// Controller of the submarine motor page: collects the vehicle's status texts about thrusters
/// and motors while it runs its motor detection.
class APMSubMotorComponentController : public FactPanelController
{
    Q_OBJECT

    Q_PROPERTY(QString motorDetectionMessages READ motorDetectionMessages NOTIFY motorDetectionMessagesChanged)

public:
    APMSubMotorComponentController();

    QString motorDetectionMessages() const { return _motorDetectionMessages; }

    /// Lines kept (the oldest go first) and longest line shown.
    static constexpr int maxLines = 200;
    static constexpr int maxLineLength = 200;
    static constexpr const char* detectionFlightMode = "Motor Detection";

public slots:
    void handleNewMessages(int uasid, int componentid, int severity, QString text);

signals:
    void motorDetectionMessagesChanged();

private:
    QString _motorDetectionMessages;
    int     _lines = 0;
};
