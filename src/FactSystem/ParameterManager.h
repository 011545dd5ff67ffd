#pragma once

#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QString>

class Fact;
class Vehicle;

/// The vehicle's parameter store. This holds the parts that the vehicle core reads: whether the
/// initial load has completed and the lookup of a parameter by component and name (component
/// -1 is the vehicle's default component). The parameter protocol fills it.
class ParameterManager : public QObject
{
    Q_OBJECT

public:
    explicit ParameterManager(Vehicle* vehicle);
    ~ParameterManager() override;

    Q_PROPERTY(bool parametersReady READ parametersReady NOTIFY parametersReadyChanged)

    Vehicle* vehicle() const            { return _vehicle; }
    bool     parametersReady() const    { return _parametersReady; }

    bool  parameterExists(int componentId, const QString& paramName) const;
    /// The parameter, or null when it does not exist.
    Fact* getParameter(int componentId, const QString& paramName) const;

signals:
    void parametersReadyChanged(bool parametersReady);
    void loadProgressChanged(float value);

protected:
    /// Records the end (or a restart) of the initial load and announces a change.
    void _setParametersReady(bool parametersReady);
    int  _actualComponentId(int componentId) const;

    Vehicle*                            _vehicle;
    bool                                _parametersReady = false;
    QMap<int, QMap<QString, Fact*>>     _mapCompId2FactMap;
};
