/*
 * Finds the attached devices through SDL and reads them through the overrides of the base class.
 * discover() opens a new device briefly to count its inputs; the object made for it opens the
 * device again in _open(), is read through _update() and the getters, and lets go in _close(). A
 * static map of weak pointers carries objects from one discovery to the next, so a joystick in use
 * can survive another device being plugged in.
 */
#include "JoystickSDL.h"

#include "VyrLoggingCategory.h"

#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTextStream>

#include <SDL.h>

namespace {

const char* kMappingDatabase = ":/db/mapping/joystick/gamecontrollerdb.txt";

// The joysticks of the previous discovery by name. Guarded: the manager deletes the joysticks.
QMap<QString, QPointer<Joystick>>& previousDiscovery()
{
    static QMap<QString, QPointer<Joystick>> map;
    return map;
}

} // namespace

SdlJoystickLock::SdlJoystickLock()
{
    // SDL's joystick lock is recursive: a thread holding it can call SDL functions that take it
    // again, as _update() does. Each lock needs its own unlock, which the destructor provides.
    SDL_LockJoysticks();
}

SdlJoystickLock::~SdlJoystickLock()
{
    SDL_UnlockJoysticks();
}

JoystickSDL::JoystickSDL(const QString& name, int axisCount, int buttonCount, int hatCount, int index,
                         bool isGameController, MultiVehicleManager* multiVehicleManager)
    : Joystick(name, axisCount, buttonCount, hatCount, multiVehicleManager)
    , _gameController(isGameController)
    , _deviceIndex(index)
{
    if (!_gameController) {
        return;
    }
    QSettings settings;
    settings.beginGroup(QStringLiteral("Joysticks"));
    settings.beginGroup(_settingsGroup());
    // Stored calibration wins: the defaults below would otherwise replace it each time the device
    // is discovered anew.
    if (settings.value(QStringLiteral("Calibrated4"), false).toBool()) {
        return;
    }
    settings.endGroup();
    settings.endGroup();

    // A game controller has a known layout: it flies at once with these defaults.
    {
        QMutexLocker lock(&_configMutex);
        for (int axis = 0; axis < _axisCalibrations.count(); axis++) {
            AxisCalibration calibration;
            // Axes 1 and 3 are the vertical stick axes in SDL's controller layout, where pushing
            // up gives negative values; reversing them makes up positive.
            calibration.reversed = (axis == 1 || axis == 3);
            _axisCalibrations[axis] = calibration;
        }
        // Indexed by function, holding the axis it reads. An axis the device lacks becomes -1:
        // with 4 axes, the first four functions get 2, 3, 0 and 1, and the last two get -1.
        const int defaultAxes[functionCount] = { 2, 3, 0, 1, 4, 5 };
        for (int function = 0; function < functionCount; function++) {
            _functionAxes[function] = defaultAxes[function] < axisCount ? defaultAxes[function] : -1;
        }
        _exponential        = 0.0f;
        _accumulator        = false;
        _deadband           = false;
        _circleCorrection   = false;
        _axisFrequencyHz    = 25.0f;
        _buttonFrequencyHz  = 5.0f;
        _throttleMode       = throttleDownZero;
        _calibrated         = true;
    }
    _saveSettings();
}

JoystickSDL::~JoystickSDL()
{
    // The device operations below are gone once this destructor has run.
    stopAndWait();
}

bool JoystickSDL::init()
{
    // SDL would otherwise turn the process's interrupt and terminate signals into its own quit
    // event, which nobody here waits for: the application would no longer stop on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) < 0) {
        qCWarning(JoystickLog) << "Couldn't initialize SimpleDirectMediaLayer:" << SDL_GetError();
        return false;
    }
    return true;
}

void JoystickSDL::shutdown()
{
    _clearDiscovery();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
}

void JoystickSDL::_clearDiscovery()
{
    previousDiscovery().clear();
}

void JoystickSDL::_loadGameControllerMappings()
{
    QFile file(QString::fromLatin1(kMappingDatabase));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(JoystickLog) << "Couldn't load GameController mapping database.";
        return;
    }
    const QString platformPair = QStringLiteral("platform:%1").arg(QString::fromUtf8(SDL_GetPlatform()));
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    SdlJoystickLock lock;
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        // A mapping meant for another platform's device identifiers is left out, as SDL's own
        // database reader does.
        if (line.contains(QLatin1String("platform:")) && !line.contains(platformPair)) {
            continue;
        }
        // The result is ignored, so a line that SDL cannot use, such as a blank one, does not stop
        // the rest from loading.
        SDL_GameControllerAddMapping(line.toUtf8().constData());
    }
}

QMap<QString, Joystick*> JoystickSDL::discover(MultiVehicleManager* multiVehicleManager)
{
    qCDebug(JoystickLog) << "Available joysticks";
    QMap<QString, Joystick*> result;
    QMap<QString, QPointer<Joystick>>& previous = previousDiscovery();

    // Held for the whole scan, because a device index is valid only until SDL updates its device
    // list; the name, type and counts must come from the same device.
    SdlJoystickLock lock;
    const int deviceCount = SDL_NumJoysticks();
    for (int index = 0; index < deviceCount; index++) {
        const char* sdlName = SDL_JoystickNameForIndex(index);
        const QString deviceName = sdlName ? QString::fromUtf8(sdlName) : QStringLiteral("Joystick");

        // Looked up by the device's own name, without a number. With two devices called "Pad", the
        // first finds its old object, which is then taken out of the map; the second finds nothing
        // and gets a new object named "Pad 1", even if an older "Pad 1" exists. A deleted joystick
        // reads as null here and is created anew.
        QPointer<Joystick> known = previous.value(deviceName);
        if (known) {
            result[deviceName] = known;
            if (auto* sdlJoystick = qobject_cast<JoystickSDL*>(known.data())) {
                // Indexes shift when devices go: with 0 and 1 attached, unplugging 0 can turn 1
                // into 0. An open joystick keeps its handle; the new index counts at its next
                // _open().
                if (sdlJoystick->_deviceIndex.load() != index) {
                    sdlJoystick->_deviceIndex.store(index);
                }
            }
            previous.remove(deviceName);
            qCDebug(JoystickLog) << "\tSkipping duplicate" << deviceName;
            continue;
        }

        const bool isGameController = SDL_IsGameController(index) == SDL_TRUE;
        SDL_Joystick* sdlJoystick = SDL_JoystickOpen(index);
        if (!sdlJoystick) {
            qCWarning(JoystickLog) << "\t libsdl failed opening joystick" << deviceName << "error:" << SDL_GetError();
            continue;
        }
        // Drops any older message, so that the warning below reports an error from the three count
        // calls.
        SDL_ClearError();
        const int axisCount   = SDL_JoystickNumAxes(sdlJoystick);
        const int buttonCount = SDL_JoystickNumButtons(sdlJoystick);
        const int hatCount    = SDL_JoystickNumHats(sdlJoystick);
        if (axisCount < 0 || buttonCount < 0 || hatCount < 0) {
            qCWarning(JoystickLog) << "\t libsdl error parsing joystick features:" << SDL_GetError();
        }
        SDL_JoystickClose(sdlJoystick);
        qCDebug(JoystickLog) << "\t" << deviceName << "axes:" << axisCount << "buttons:" << buttonCount
                             << "hats:" << hatCount << "isGC:" << isGameController;

        QString name = deviceName;
        for (int n = 1; result.contains(name); n++) {
            name = QStringLiteral("%1 %2").arg(deviceName).arg(n);
        }
        // A count that SDL reports as negative is taken as 0. The new object has no parent yet:
        // the caller has to take ownership.
        result[name] = new JoystickSDL(name, qMax(axisCount, 0), qMax(buttonCount, 0), qMax(hatCount, 0),
                                       index, isGameController, multiVehicleManager);
    }

    if (result.isEmpty()) {
        qCDebug(JoystickLog) << "\tnone found";
    }

    // Rebuilt from this result alone, so a device that was unplugged is forgotten and gets a new
    // object when it returns.
    previous.clear();
    for (auto it = result.cbegin(); it != result.cend(); ++it) {
        previous.insert(it.key(), it.value());
    }
    return result;
}

bool JoystickSDL::_open()
{
    SdlJoystickLock lock;
    if (_gameController) {
        _controllerHandle = SDL_GameControllerOpen(_deviceIndex.load());
        // This handle is borrowed from the controller and must not be closed separately. Storing
        // it lets _update() and _getHat() work the same way for both kinds of device.
        _joystickHandle = _controllerHandle ? SDL_GameControllerGetJoystick(_controllerHandle) : nullptr;
    } else {
        _joystickHandle = SDL_JoystickOpen(_deviceIndex.load());
    }
    if (!_joystickHandle) {
        qCWarning(JoystickLog) << "SDL_JoystickOpen failed:" << SDL_GetError();
        if (_controllerHandle) {
            SDL_GameControllerClose(_controllerHandle);
            _controllerHandle = nullptr;
        }
        return false;
    }
    qCDebug(JoystickLog) << "Opened joystick at" << _joystickHandle;
    return true;
}

void JoystickSDL::_close()
{
    SdlJoystickLock lock;
    if (!_joystickHandle) {
        qCDebug(JoystickLog) << "Attempt to close null joystick!";
        return;
    }
    qCDebug(JoystickLog) << "Closing" << SDL_JoystickName(_joystickHandle) << "at" << _joystickHandle;
    if (SDL_JoystickGetAttached(_joystickHandle) == SDL_TRUE) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(_joystickHandle);
        if (id != -1) {
            qCDebug(JoystickLog) << "\tID:" << id;
        }
    } else {
        qCDebug(JoystickLog) << "\tJoystick is not attached!";
    }
    // The device is released: each run opens it once and closes it once.
    if (_controllerHandle) {
        SDL_GameControllerClose(_controllerHandle);
    } else {
        SDL_JoystickClose(_joystickHandle);
    }
    // With both handles null, the getters report nothing pressed and axis 0, and a second _close()
    // returns early.
    _controllerHandle = nullptr;
    _joystickHandle = nullptr;
}

bool JoystickSDL::_update()
{
    SdlJoystickLock lock;
    // One update serves both interfaces: SDL's game-controller update is this same joystick
    // update, and each one also looks for added and removed devices, which costs.
    SDL_JoystickUpdate();
    // Detached (unplugged, or a removal event processed by the update): false ends the run.
    return _joystickHandle && SDL_JoystickGetAttached(_joystickHandle) == SDL_TRUE;
}

bool JoystickSDL::_getButton(int button)
{
    SdlJoystickLock lock;
    // The same number can mean different buttons: a controller uses SDL's fixed layout from the
    // mapping, a plain joystick the device's own numbering.
    if (_controllerHandle) {
        return SDL_GameControllerGetButton(_controllerHandle, static_cast<SDL_GameControllerButton>(button)) == 1;
    }
    return _joystickHandle && SDL_JoystickGetButton(_joystickHandle, button) == 1;
}

int JoystickSDL::_getAxis(int axis)
{
    SdlJoystickLock lock;
    // SDL axis values run from -32768 to 32767, though controller triggers run from 0 to 32767.
    // The 0 returned without a device equals a centred stick.
    if (_controllerHandle) {
        return SDL_GameControllerGetAxis(_controllerHandle, static_cast<SDL_GameControllerAxis>(axis));
    }
    return _joystickHandle ? SDL_JoystickGetAxis(_joystickHandle, axis) : 0;
}

bool JoystickSDL::_getHat(int hat, int direction)
{
    static const Uint8 kHatBits[4] = { SDL_HAT_UP, SDL_HAT_DOWN, SDL_HAT_LEFT, SDL_HAT_RIGHT };
    if (direction < 0 || direction > 3 || !_joystickHandle) {
        return false;
    }
    SdlJoystickLock lock;
    // A hat reports a bit mask, so a diagonal counts as two directions: up and right together give
    // 1 | 2 = 3, and both direction 0 and direction 3 return true.
    return (SDL_JoystickGetHat(_joystickHandle, hat) & kHatBits[direction]) != 0;
}
