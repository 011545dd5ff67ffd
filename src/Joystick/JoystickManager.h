#pragma once

#include "VyrToolbox.h"

#include "Joystick.h"

#include <QList>
#include <QTimer>

/// Lists the joysticks and holds the active one.
class JoystickManager : public VyrTool
{
    Q_OBJECT
    Q_PROPERTY(Joystick*    activeJoystick READ activeJoystick WRITE setActiveJoystick NOTIFY activeJoystickChanged)
    Q_PROPERTY(QVariantList joysticks      READ joystickList                             NOTIFY availableJoysticksChanged)

public:
    JoystickManager(VyrApplication* app, VyrToolbox* toolbox);
    ~JoystickManager() override;

    void setToolbox(VyrToolbox* toolbox) override;

    /// Called once by the second boot phase, after the link configurations are loaded.
    void init();

    /// The joystick in use; null when none is.
    Joystick*        activeJoystick() const { return _activeJoystick; }
    /// Makes a listed joystick (or none) the active one.
    void             setActiveJoystick(Joystick* joystick);
    /// The available joysticks, in the order they were found.
    QList<Joystick*> joysticks() const      { return _joysticks; }
    /// The same list for QML.
    QVariantList     joystickList() const;

    /// Lists a joystick that was found (the manager takes it over); the first one becomes the
    /// active joystick.
    void addJoystick(Joystick* joystick);
    /// Removes a joystick that went away and deletes it; when it was the active one, the
    /// first remaining joystick (or none) becomes active.
    void removeJoystick(Joystick* joystick);

signals:
    void activeJoystickChanged(Joystick* joystick);
    void availableJoysticksChanged();

private:
    Joystick*        _activeJoystick = nullptr;
    QList<Joystick*> _joysticks;
    QTimer           _joystickCheckTimer;
};
