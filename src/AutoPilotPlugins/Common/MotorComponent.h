#pragma once

#include "VehicleComponent.h"

/// The motor test page: needs no setup, always complete, not allowed while armed or flying.
class MotorComponent : public VehicleComponent
{
    Q_OBJECT

public:
    MotorComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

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
