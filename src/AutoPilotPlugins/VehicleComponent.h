#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class AutoPilotPlugin;
class QQmlContext;
class QQuickItem;
class Vehicle;

/// One setup page of a vehicle: its name, description, icon, page and summary QML, and whether
/// the user still has to do something on it (computed from vehicle parameters, the trigger
/// parameters, whose changes make the page announce its completion again).
class VehicleComponent : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString  name                    READ name                   CONSTANT)
    Q_PROPERTY(QString  description             READ description            CONSTANT)
    Q_PROPERTY(bool     requiresSetup           READ requiresSetup          CONSTANT)
    Q_PROPERTY(bool     setupComplete           READ setupComplete          NOTIFY setupCompleteChanged)
    Q_PROPERTY(QString  iconResource            READ iconResource           CONSTANT)
    Q_PROPERTY(QUrl     setupSource             READ setupSource            NOTIFY setupSourceChanged)
    Q_PROPERTY(QUrl     summaryQmlSource        READ summaryQmlSource       CONSTANT)
    Q_PROPERTY(bool     allowSetupWhileArmed    READ allowSetupWhileArmed   CONSTANT)
    Q_PROPERTY(bool     allowSetupWhileFlying   READ allowSetupWhileFlying  CONSTANT)

public:
    VehicleComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);
    ~VehicleComponent() override;

    virtual QString name() const = 0;
    virtual QString description() const = 0;
    /// Resource path of the page icon.
    virtual QString iconResource() const = 0;
    virtual bool    requiresSetup() const = 0;
    virtual bool    setupComplete() const = 0;
    /// Page QML; an empty URL hides the page's menu entry.
    virtual QUrl    setupSource() const = 0;
    /// Summary QML; an empty URL hides the page's summary tile.
    virtual QUrl    summaryQmlSource() const = 0;
    virtual bool    allowSetupWhileArmed() const    { return false; }
    virtual bool    allowSetupWhileFlying() const   { return false; }

    /// Creates the page's summary button ("qrc:/qml/VehicleComponentSummaryButton.qml") in the
    /// context, as a child item of parent.
    virtual void addSummaryQmlComponent(QQmlContext* context, QQuickItem* parent);

    /// The parameters whose changes can change setupComplete.
    virtual QStringList triggerParameterNames() const = 0;

    /// Follows every trigger parameter that the vehicle's default component has; called by the
    /// plugin right after it constructed the page.
    virtual void connectTriggerParameters();

    Vehicle*         vehicle() const    { return _vehicle; }
    AutoPilotPlugin* autopilot() const  { return _autopilot; }

signals:
    void setupCompleteChanged(bool setupComplete);
    /// Declared for QML; no page changes its source.
    void setupSourceChanged();

protected slots:
    void _triggerUpdated(QVariant value);

protected:
    Vehicle*         _vehicle;
    AutoPilotPlugin* _autopilot;
};
