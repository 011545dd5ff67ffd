#include "VyrCameraManager.h"

VyrCameraManager::VyrCameraManager(Vehicle* vehicle)
    : _vehicle(vehicle)
{
}
