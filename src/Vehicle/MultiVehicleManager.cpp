#include "MultiVehicleManager.h"

#include <QSettings>

MultiVehicleManager::MultiVehicleManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
    _gcsHeartbeatEnabled = QSettings().value(QString::fromLatin1(gcsHeartbeatEnabledKey), true).toBool();
    _gcsHeartbeatTimer.setInterval(gcsHeartbeatRateMSecs);
    _gcsHeartbeatTimer.setSingleShot(false);
}

void MultiVehicleManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}
