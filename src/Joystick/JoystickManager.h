#pragma once

#include "VyrToolbox.h"

#include "Joystick.h"

#include <QMap>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

Q_DECLARE_LOGGING_CATEGORY(JoystickManagerLog)

class MultiVehicleManager;

/// Keeps the attached joysticks by name and the active one. init() starts SDL once; every
/// second the manager looks at SDL's device events and rediscovers on each device added or
/// removed. The active joystick's name is kept in "JoystickManager/ActiveJoystick".
class JoystickManager : public VyrTool
{
    Q_OBJECT
    Q_PROPERTY(QVariantList joysticks          READ joysticks          NOTIFY availableJoysticksChanged)
    Q_PROPERTY(QStringList  joystickNames      READ joystickNames      NOTIFY availableJoysticksChanged)
    Q_PROPERTY(Joystick*    activeJoystick     READ activeJoystick     WRITE setActiveJoystick     NOTIFY activeJoystickChanged)
    Q_PROPERTY(QString      activeJoystickName READ activeJoystickName WRITE setActiveJoystickName NOTIFY activeJoystickNameChanged)

public:
    JoystickManager(VyrApplication* app, VyrToolbox* toolbox);
    ~JoystickManager() override;

    void setToolbox(VyrToolbox* toolbox) override;

    /// The joysticks in name order.
    QVariantList     joysticks() const;
    QStringList      joystickNames() const  { return _joysticksByName.keys(); }
    /// The joystick in use; null when none is.
    Joystick*        activeJoystick() const { return _activeJoystick; }
    /// Makes a listed joystick (or none) the active one.
    void             setActiveJoystick(Joystick* joystick);
    QString          activeJoystickName() const;
    void             setActiveJoystickName(const QString& name);

    /// Lists a joystick found outside SDL (the manager takes it over); the first one becomes the
    /// active joystick. A joystick already listed under that name is released.
    void addJoystick(Joystick* joystick);
    /// Removes a listed joystick, stops it, waits for its thread and deletes it; when it was the
    /// active one, the first remaining joystick (or none) becomes active.
    void removeJoystick(Joystick* joystick);

    /// The 1000 ms scan timer; inactive before init() or after a failed SDL start.
    const QTimer* scanTimer() const         { return &_scanTimer; }

    static constexpr int kScanIntervalMSecs = 1000;

public slots:
    /// Called once by the second boot phase, after the link configurations are loaded.
    void init();
    /// Looks at SDL's pending events and rediscovers on every device added or removed.
    void _updateAvailableJoysticks();

signals:
    void activeJoystickChanged(Joystick* joystick);
    void activeJoystickNameChanged(const QString& name);
    void availableJoysticksChanged();

private:
    void _setActiveJoystickFromSettings();
    /// Stops the joystick and deletes it once its thread has ended.
    void _release(Joystick* joystick);
    void _writeActiveName(const QString& name);

    Joystick*                   _activeJoystick         = nullptr;
    QMap<QString, Joystick*>    _joysticksByName;
    MultiVehicleManager*        _multiVehicleManager    = nullptr;
    QTimer                      _scanTimer;
    bool                        _sdlStarted             = false;
};
