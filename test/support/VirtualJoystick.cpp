/*
 * Attaches a virtual device to SDL, feeds it values and takes it away again. The instance id read
 * at attachment is the device's lasting identity: the index SDL asks for is looked up from it when
 * needed, since indices shift as devices come and go. The setters share one handle, opened on
 * first use; detach() closes it and clears the id, after which they return false.
 */
#include "VirtualJoystick.h"

#include <QtGlobal>

void VirtualJoystick::prepareEnvironment()
{
    qputenv("SDL_VIDEODRIVER", "dummy");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

VirtualJoystick::VirtualJoystick(const Description& description)
    : _name(description.name.toUtf8())
{
    prepareEnvironment();
    // SDL counts the starts of a subsystem, so the destructor gives back just this one, and only
    // if it succeeded.
    _sdlStarted = SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0;
    if (!_sdlStarted) {
        qWarning("VirtualJoystick: SDL did not start: %s", SDL_GetError());
        return;
    }
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version    = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type       = static_cast<Uint16>(description.type);
    desc.naxes      = static_cast<Uint16>(description.axes);
    desc.nbuttons   = static_cast<Uint16>(description.buttons);
    desc.nhats      = static_cast<Uint16>(description.hats);
    desc.vendor_id  = description.vendorId;
    desc.product_id = description.productId;
    desc.name       = _name.constData();
    // The lock keeps the index valid until the instance id is read from it; a change to the device
    // list in between could make it mean another device.
    SDL_LockJoysticks();
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) {
        _instanceId = SDL_JoystickGetDeviceInstanceID(index);
    } else {
        qWarning("VirtualJoystick: attach failed: %s", SDL_GetError());
    }
    SDL_UnlockJoysticks();
}

VirtualJoystick::~VirtualJoystick()
{
    detach();
    if (_sdlStarted) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
}

int VirtualJoystick::deviceIndex() const
{
    if (_instanceId < 0) {
        return -1;
    }
    SDL_LockJoysticks();
    int found = -1;
    for (int index = 0; index < SDL_NumJoysticks(); index++) {
        if (SDL_JoystickGetDeviceInstanceID(index) == _instanceId) {
            found = index;
            break;
        }
    }
    SDL_UnlockJoysticks();
    return found;
}

bool VirtualJoystick::_ensureHandle()
{
    if (_handle) {
        return true;
    }
    const int index = deviceIndex();
    if (index < 0) {
        return false;
    }
    SDL_LockJoysticks();
    _handle = SDL_JoystickOpen(index);
    SDL_UnlockJoysticks();
    return _handle != nullptr;
}

bool VirtualJoystick::setAxis(int axis, int value)
{
    if (!_ensureHandle()) {
        return false;
    }
    SDL_LockJoysticks();
    // The value is clamped before the cast: 40000 becomes 32767, where the bare cast would give
    // -25536.
    const bool ok = SDL_JoystickSetVirtualAxis(_handle, axis, static_cast<Sint16>(qBound(-32768, value, 32767))) == 0;
    SDL_UnlockJoysticks();
    return ok;
}

bool VirtualJoystick::setButton(int button, bool pressed)
{
    if (!_ensureHandle()) {
        return false;
    }
    SDL_LockJoysticks();
    const bool ok = SDL_JoystickSetVirtualButton(_handle, button, pressed ? SDL_PRESSED : SDL_RELEASED) == 0;
    SDL_UnlockJoysticks();
    return ok;
}

bool VirtualJoystick::setHat(int hat, quint8 value)
{
    if (!_ensureHandle()) {
        return false;
    }
    SDL_LockJoysticks();
    const bool ok = SDL_JoystickSetVirtualHat(_handle, hat, value) == 0;
    SDL_UnlockJoysticks();
    return ok;
}

bool VirtualJoystick::isOpenAnywhere() const
{
    SDL_LockJoysticks();
    // SDL searches only the opened devices for the id, so the helper's own handle counts too once
    // a setter has opened it.
    const bool open = _instanceId >= 0 && SDL_JoystickFromInstanceID(_instanceId) != nullptr;
    SDL_UnlockJoysticks();
    return open;
}

void VirtualJoystick::detach()
{
    // deviceIndex() takes this lock again below, which works because SDL's joystick lock is
    // recursive. A second detach() finds neither handle nor id and changes nothing.
    SDL_LockJoysticks();
    if (_handle) {
        SDL_JoystickClose(_handle);
        _handle = nullptr;
    }
    const int index = deviceIndex();
    if (index >= 0) {
        SDL_JoystickDetachVirtual(index);
    }
    _instanceId = -1;
    SDL_UnlockJoysticks();
}
