#pragma once

#include <QByteArray>
#include <QString>

#include <SDL.h>

/// An SDL virtual joystick for tests: attached at construction (SDL's joystick and game
/// controller subsystems are started for it), detached at destruction. Values are set through a
/// handle the helper opens on first use; the program under test opens the device itself.
class VirtualJoystick
{
public:
    struct Description {
        QString         name            = QStringLiteral("Test Stick");
        int             axes            = 4;
        int             buttons         = 4;
        int             hats            = 1;
        SDL_JoystickType type           = SDL_JOYSTICK_TYPE_ARCADE_STICK;
        quint16         vendorId        = 0;
        quint16         productId       = 0;
    };

    explicit VirtualJoystick(const Description& description);
    ~VirtualJoystick();
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;

    bool isAttached() const         { return _instanceId >= 0; }
    SDL_JoystickID instanceId() const { return _instanceId; }
    /// The current SDL device index; -1 once detached.
    int  deviceIndex() const;

    bool setAxis(int axis, int value);
    bool setButton(int button, bool pressed);
    bool setHat(int hat, quint8 value);
    /// Closes the helper's handle and detaches the device.
    void detach();

    /// Whether anyone (the program or this helper) holds the device open.
    bool isOpenAnywhere() const;

    /// Sets the environment for SDL in tests (no video, no signal handlers); call before the
    /// first SDL use.
    static void prepareEnvironment();

private:
    bool _ensureHandle();

    QByteArray      _name;
    SDL_JoystickID  _instanceId = -1;
    SDL_Joystick*   _handle     = nullptr;
    bool            _sdlStarted = false;
};
