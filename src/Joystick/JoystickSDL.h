#pragma once

#include "Joystick.h"

#include <QMap>

#include <atomic>

struct _SDL_Joystick;
struct _SDL_GameController;

/// The SDL2 back end: a joystick read through SDL's joystick interface or, for a device SDL
/// recognises as a game controller, through its game-controller interface.
///
/// SDL calls of the GUI thread (discovery, event polling) and of the polling thread are made
/// under SDL's own joystick lock (SDL_LockJoysticks), as SDL asks for multi-threaded use of its
/// joystick interface (SdlJoystickLock).
class JoystickSDL : public Joystick
{
    Q_OBJECT

public:
    JoystickSDL(const QString& name, int axisCount, int buttonCount, int hatCount, int index,
                bool isGameController, MultiVehicleManager* multiVehicleManager);
    ~JoystickSDL() override;

    /// Initialises SDL's joystick and game-controller subsystems; false (with the warning) when
    /// SDL cannot start them.
    static bool init();
    /// Leaves the subsystems started by init().
    static void shutdown();
    /// The attached devices by name. A device already known by name from the previous discovery
    /// keeps its joystick object; repeated names get " 1", " 2", ...
    static QMap<QString, Joystick*> discover(MultiVehicleManager* multiVehicleManager);
    /// Hands the compiled-in mapping database to SDL, one line at a time.
    static void _loadGameControllerMappings();
    /// Forgets the previous discovery (after the manager released every joystick).
    static void _clearDiscovery();

    bool isGameController() const  { return _gameController; }
    int  deviceIndex() const        { return _deviceIndex.load(); }

protected:
    bool _open() override;
    void _close() override;
    bool _update() override;
    bool _getButton(int button) override;
    int  _getAxis(int axis) override;
    bool _getHat(int hat, int direction) override;

private:
    _SDL_Joystick*          _joystickHandle     = nullptr;
    _SDL_GameController*    _controllerHandle   = nullptr;
    const bool              _gameController;
    std::atomic<int>        _deviceIndex;
};

/// Holds SDL's joystick lock for its lifetime.
class SdlJoystickLock
{
public:
    SdlJoystickLock();
    ~SdlJoystickLock();
    SdlJoystickLock(const SdlJoystickLock&) = delete;
    SdlJoystickLock& operator=(const SdlJoystickLock&) = delete;
};
