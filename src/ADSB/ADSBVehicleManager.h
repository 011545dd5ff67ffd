#pragma once

#include "VyrToolbox.h"

#include <QMap>
#include <QTimer>

/// Air traffic from an ADS-B receiver.
class ADSBVehicleManager : public VyrTool
{
    Q_OBJECT

public:
    ADSBVehicleManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

private:
    QMap<uint32_t, QObject*> _adsbICAOMap;
    QTimer                   _adsbVehicleCleanupTimer;
};
