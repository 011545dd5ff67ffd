#include "ParameterManager.h"

#include "Vehicle.h"

ParameterManager::ParameterManager(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
{
}

ParameterManager::~ParameterManager() = default;

int ParameterManager::_actualComponentId(int componentId) const
{
    return componentId == -1 ? _vehicle->defaultComponentId() : componentId;
}

bool ParameterManager::parameterExists(int componentId, const QString& paramName) const
{
    return getParameter(componentId, paramName) != nullptr;
}

Fact* ParameterManager::getParameter(int componentId, const QString& paramName) const
{
    const auto component = _mapCompId2FactMap.constFind(_actualComponentId(componentId));
    if (component == _mapCompId2FactMap.constEnd()) {
        return nullptr;
    }
    return component->value(paramName, nullptr);
}

void ParameterManager::_setParametersReady(bool parametersReady)
{
    if (_parametersReady != parametersReady) {
        _parametersReady = parametersReady;
        emit parametersReadyChanged(parametersReady);
    }
}
