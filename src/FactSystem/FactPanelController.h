#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QTimer;

class Fact;

Q_DECLARE_LOGGING_CATEGORY(FactPanelControllerLog)

/// Base of the controllers that QML pages create to reach a vehicle's parameters. Reports
/// parameters the vehicle does not have, and can wait for named parameters to arrive.
class FactPanelController : public QObject
{
    Q_OBJECT

public:
    FactPanelController();

    Q_PROPERTY(QObject* vehicle READ vehicle CONSTANT)

    /// The parameter, or null (reported as missing when reportMissing is set).
    /// Component -1 is the vehicle's default component.
    Q_INVOKABLE Fact* getParameterFact(int componentId, const QString& name, bool reportMissing = true);
    Q_INVOKABLE bool  parameterExists(int componentId, const QString& name);
    /// Asks the vehicle for the names again; missingParametersAvailable once all exist.
    Q_INVOKABLE void  getMissingParameters(QStringList rgNames);

    QObject* vehicle() const { return _vehicle; }

signals:
    void missingParametersAvailable();

protected:
    /// Lists the parameter in the application's missing-parameter list and logs it.
    void _reportMissingParameter(int componentId, const QString& name);
    /// True when every name exists on the default component; reports each missing one.
    bool _allParametersExists(QStringList names);

    // Guarded: a page may outlive its vehicle; the pointers then read null.
    QPointer<QObject> _vehicle;
    QPointer<QObject> _uas;
    QPointer<QObject> _autopilot;

private slots:
    void _checkForMissingParameters();

private:
    QStringList _missingParametersWaitList;
    QTimer*     _missingParametersTimer = nullptr;
};
