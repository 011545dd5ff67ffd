/*
 * Ties SDL's device events to a name-ordered map of joysticks and one active entry. After init() a
 * timer drains SDL's event queue, and a device added or removed leads to a new discovery whose
 * result replaces the map. The active pointer is moved away from a joystick before that object can
 * be deleted. The chosen name goes to QSettings and is read back at the next discovery.
 * setToolbox() has to run before init(), because discovery hands the vehicle manager to new
 * joysticks.
 */
#include "JoystickManager.h"

#include "JoystickSDL.h"
#include "VyrLoggingCategory.h"

#include <QQmlEngine>
#include <QSettings>

#include <SDL.h>

VYR_LOGGING_CATEGORY(JoystickManagerLog, "JoystickManagerLog")

namespace {
const char* kSettingsGroup      = "JoystickManager";
const char* kActiveJoystickKey  = "ActiveJoystick";
constexpr unsigned long kReleaseWaitMSecs = 1000;
}

JoystickManager::JoystickManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
    _scanTimer.setInterval(kScanIntervalMSecs);
    _scanTimer.setSingleShot(false);
}

JoystickManager::~JoystickManager()
{
    _scanTimer.stop();
    _activeJoystick = nullptr;
    for (auto it = _joysticksByName.cbegin(); it != _joysticksByName.cend(); ++it) {
        qCDebug(JoystickManagerLog) << "Releasing joystick:" << it.key();
        // The thread ends before its object is deleted, and the listed joysticks are gone before
        // SDL is shut down below, since closing a device still calls SDL. QObject's own child
        // cleanup would come after that shutdown.
        it.value()->stopAndWait();
        delete it.value();
    }
    _joysticksByName.clear();
    if (_sdlStarted) {
        JoystickSDL::shutdown();
    }
    qCDebug(JoystickManagerLog) << "Done";
}

void JoystickManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
    _multiVehicleManager = toolbox ? toolbox->multiVehicleManager() : nullptr;
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void JoystickManager::init()
{
    // A second call would connect the timer again and run the scan twice per tick. After a failed
    // SDL start the flag stays false, so init() can be tried again and the destructor skips the
    // shutdown.
    if (_sdlStarted) {
        return;
    }
    if (!JoystickSDL::init()) {
        return;
    }
    _sdlStarted = true;
    // Discovery asks SDL whether a device is a game controller, and SDL answers from the mappings
    // it knows, so they go in first.
    JoystickSDL::_loadGameControllerMappings();
    _setActiveJoystickFromSettings();
    connect(&_scanTimer, &QTimer::timeout, this, &JoystickManager::_updateAvailableJoysticks);
    _scanTimer.start();
}

QVariantList JoystickManager::joysticks() const
{
    QVariantList list;
    for (Joystick* joystick : _joysticksByName) {
        list.append(QVariant::fromValue(joystick));
    }
    return list;
}

QString JoystickManager::activeJoystickName() const
{
    return _activeJoystick ? _activeJoystick->name() : QString();
}

void JoystickManager::_writeActiveName(const QString& name)
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kSettingsGroup));
    settings.setValue(QLatin1String(kActiveJoystickKey), name);
}

void JoystickManager::setActiveJoystick(Joystick* joystick)
{
    // Compares objects, not just names: an object since replaced under the same name is refused.
    // Null passes and means no active joystick.
    if (joystick && _joysticksByName.value(joystick->name()) != joystick) {
        qCWarning(JoystickManagerLog) << "Set active not in map" << joystick->name();
        return;
    }
    if (joystick == _activeJoystick) {
        return;
    }
    if (_activeJoystick) {
        _activeJoystick->stopPolling();
    }
    _activeJoystick = joystick;
    // Null is not saved, so the stored name survives an unplug: if "Pad" was the sole device, it
    // becomes active again when it returns.
    if (_activeJoystick) {
        qCDebug(JoystickManagerLog) << "Set active:" << _activeJoystick->name();
        _writeActiveName(_activeJoystick->name());
    }
    emit activeJoystickChanged(_activeJoystick);
    emit activeJoystickNameChanged(activeJoystickName());
}

void JoystickManager::setActiveJoystickName(const QString& name)
{
    Joystick* joystick = _joysticksByName.value(name);
    if (!joystick) {
        qCWarning(JoystickManagerLog) << "Set active not in map" << name;
        return;
    }
    setActiveJoystick(joystick);
}

void JoystickManager::_release(Joystick* joystick)
{
    qCDebug(JoystickManagerLog) << "Releasing joystick:" << joystick->name();
    joystick->stopPolling();
    if (joystick->wait(kReleaseWaitMSecs)) {
        joystick->deleteLater();
        return;
    }
    // Its thread has not ended yet: it is deleted when it has, never while it runs.
    connect(joystick, &QThread::finished, joystick, &QObject::deleteLater);
    // The thread may have ended between the timed-out wait and the connect, and its finished()
    // signal is then missed. Asking after connecting closes that gap; if both paths fire, Qt still
    // deletes the object once.
    if (joystick->isFinished()) {
        joystick->deleteLater();
    }
}

void JoystickManager::_setActiveJoystickFromSettings()
{
    const QMap<QString, Joystick*> newMap = JoystickSDL::discover(_multiVehicleManager);
    const QList<Joystick*> kept = newMap.values();

    // A joystick object counts as gone when the new map does not hold that very object: a
    // repeated name ("Pad 1") may now stand for a new object.
    if (_activeJoystick && !kept.contains(_activeJoystick)) {
        qCDebug(JoystickManagerLog) << "Active joystick removed";
        setActiveJoystick(nullptr);
    }
    for (Joystick* joystick : qAsConst(_joysticksByName)) {
        if (!kept.contains(joystick)) {
            _release(joystick);
        }
    }

    // Stored before setActiveJoystick() is called below, which refuses an object it cannot find in
    // the map.
    _joysticksByName = newMap;
    for (Joystick* joystick : qAsConst(_joysticksByName)) {
        joystick->setParent(this);
    }
    emit availableJoysticksChanged();

    if (_joysticksByName.isEmpty()) {
        setActiveJoystick(nullptr);
        return;
    }

    QSettings settings;
    settings.beginGroup(QLatin1String(kSettingsGroup));
    QString name = settings.value(QLatin1String(kActiveJoystickKey)).toString();
    settings.endGroup();
    if (name.isEmpty()) {
        name = _joysticksByName.firstKey();
    }
    Joystick* joystick = _joysticksByName.value(name, _joysticksByName.first());
    setActiveJoystick(joystick);
    // setActiveJoystick() returns early for the joystick already active, so the name is written
    // here too. A fallback is also saved: with "A" and "B" listed and "B" saved, unplugging "B"
    // makes "A" active and saved, and "A" stays active when "B" returns.
    _writeActiveName(_activeJoystick->name());
}

void JoystickManager::_updateAvailableJoysticks()
{
    if (!_sdlStarted) {
        return;
    }
    SDL_Event event;
    for (;;) {
        int pending;
        {
            // The lock covers the poll alone. Discovery may wait in _release() for a polling
            // thread that needs this same lock to finish its SDL calls; holding it longer would
            // make that wait run into its time limit.
            SdlJoystickLock lock;
            pending = SDL_PollEvent(&event);
        }
        if (!pending) {
            break;
        }
        switch (event.type) {
        case SDL_QUIT:
            qCDebug(JoystickManagerLog) << "SDL ERROR:" << SDL_GetError();
            break;
        case SDL_JOYDEVICEADDED:
            qCDebug(JoystickManagerLog) << "Joystick added:" << event.jdevice.which;
            _setActiveJoystickFromSettings();
            break;
        case SDL_JOYDEVICEREMOVED:
            qCDebug(JoystickManagerLog) << "Joystick removed:" << event.jdevice.which;
            _setActiveJoystickFromSettings();
            break;
        default:
            break;
        }
    }
}

void JoystickManager::addJoystick(Joystick* joystick)
{
    if (!joystick || _joysticksByName.value(joystick->name()) == joystick) {
        return;
    }
    if (Joystick* previous = _joysticksByName.value(joystick->name())) {
        // Clearing the active slot first also lets the new joystick take it over at the end of
        // this method.
        if (previous == _activeJoystick) {
            setActiveJoystick(nullptr);
        }
        _joysticksByName.remove(previous->name());
        _release(previous);
    }
    joystick->setParent(this);
    _joysticksByName.insert(joystick->name(), joystick);
    emit availableJoysticksChanged();
    if (!_activeJoystick) {
        setActiveJoystick(joystick);
    }
}

void JoystickManager::removeJoystick(Joystick* joystick)
{
    if (!joystick || _joysticksByName.value(joystick->name()) != joystick) {
        return;
    }
    _joysticksByName.remove(joystick->name());
    if (joystick == _activeJoystick) {
        // setActiveJoystick checks the map: the removed joystick is no longer in it.
        _activeJoystick->stopPolling();
        _activeJoystick = nullptr;
        Joystick* next = _joysticksByName.isEmpty() ? nullptr : _joysticksByName.first();
        if (next) {
            setActiveJoystick(next);
        } else {
            emit activeJoystickChanged(nullptr);
            emit activeJoystickNameChanged(QString());
        }
    }
    emit availableJoysticksChanged();
    // Comes after the signals, so that directly connected receivers can drop the pointer while the
    // object still exists.
    joystick->stopAndWait();
    delete joystick;
}
