#include "VyrRemoteIdManager.h"

VyrRemoteIdManager::VyrRemoteIdManager(Vehicle* vehicle)
    : _vehicle(vehicle)
{
}
