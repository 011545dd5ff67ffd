#pragma once

#include "Joystick.h"

/// A joystick without a device, for tests of what needs no real stick: it opens nothing, and
/// every button reads released, every axis 0 and every hat centred. Its thread is stopped and
/// waited for before it goes.
class DevicelessJoystick : public Joystick
{
public:
    DevicelessJoystick(const QString& name, int axes, int buttons, int hats) : Joystick(name, axes, buttons, hats, nullptr) {}
    ~DevicelessJoystick() override { stopAndWait(); }

protected:
    bool _open() override               { return false; }
    void _close() override              {}
    bool _update() override             { return true; }
    bool _getButton(int) override       { return false; }
    int  _getAxis(int) override         { return 0; }
    bool _getHat(int, int) override     { return false; }
};
