#pragma once

#include "VyrToolbox.h"

#include <QMap>
#include <QTimer>

class Joystick;

/// Lists the joysticks and holds the active one.
class JoystickManager : public VyrTool
{
    Q_OBJECT

public:
    JoystickManager(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

    /// Called once by the second boot phase, after the link configurations are loaded.
    void init();

private:
    Joystick*                   _activeJoystick = nullptr;
    QMap<QString, Joystick*>    _name2JoystickMap;
    QTimer                      _joystickCheckTimer;
};
