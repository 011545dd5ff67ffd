#include "VyrComponentManager.h"

VyrComponentManager::VyrComponentManager(Vehicle* vehicle)
    : _vehicle(vehicle)
{
}
