#pragma once

#include "VyrToolbox.h"

#include <QTimer>

/// Sends the ground station's position to vehicles that follow it.
class FollowMe : public VyrTool
{
    Q_OBJECT

public:
    FollowMe(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

private:
    QTimer _gcsMotionReportTimer;
};
