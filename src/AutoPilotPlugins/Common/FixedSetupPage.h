#pragma once

#include "VehicleComponent.h"

class Fact;

/// A setup page whose texts, icon and page files are fixed at construction; pages whose choice
/// of file or completion depends on the vehicle override the matching operation. Needs no setup
/// and is complete unless a subclass says otherwise.
class FixedSetupPage : public VehicleComponent
{
    Q_OBJECT

public:
    struct Texts {
        QString name;
        QString description;
        QString icon;
        QString setupSource;
        QString summarySource;
        bool    allowWhileArmed  = false;
        bool    allowWhileFlying = false;
    };

    FixedSetupPage(Vehicle* vehicle, AutoPilotPlugin* autopilot, const Texts& texts, QObject* parent = nullptr);

    QString     name() const override                   { return _texts.name; }
    QString     description() const override            { return _texts.description; }
    QString     iconResource() const override           { return _texts.icon; }
    bool        requiresSetup() const override          { return false; }
    bool        setupComplete() const override          { return true; }
    QUrl        setupSource() const override            { return _url(_texts.setupSource); }
    QUrl        summaryQmlSource() const override       { return _url(_texts.summarySource); }
    bool        allowSetupWhileArmed() const override   { return _texts.allowWhileArmed; }
    bool        allowSetupWhileFlying() const override  { return _texts.allowWhileFlying; }
    QStringList triggerParameterNames() const override  { return QStringList(); }

protected:
    static QUrl _url(const QString& text) { return text.isEmpty() ? QUrl() : QUrl(text); }
    /// The vehicle's MAV_TYPE now (0 without a vehicle).
    int         _mavType() const;
    /// The default component's parameter, nullptr when the vehicle lacks it (nothing reported).
    Fact*       _parameter(const QString& name) const;
    /// The default component's parameter raw value; a missing one reads as an invalid value
    /// (and is not reported as missing).
    QVariant    _rawValue(const QString& name) const;

private:
    Texts _texts;
};

namespace SetupPageTypes {
/// Quadrotor, coaxial, helicopter, hexarotor, octorotor, tricopter.
bool isMultiRotorType(int mavType);
/// The VTOL types 19 to 25.
bool isVtolType(int mavType);
} // namespace SetupPageTypes
