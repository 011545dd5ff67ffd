#pragma once

#include "VehicleComponent.h"

/// The WiFi bridge page: needs no setup, always complete, not allowed while armed or flying.
class ESP8266Component : public VehicleComponent
{
    Q_OBJECT

public:
    ESP8266Component(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override               { return _name; }
    QString     description() const override;
    QString     iconResource() const override;
    bool        requiresSetup() const override      { return false; }
    bool        setupComplete() const override      { return true; }
    QUrl        setupSource() const override;
    QUrl        summaryQmlSource() const override;
    QStringList triggerParameterNames() const override { return QStringList(); }

private:
    const QString _name;
};
