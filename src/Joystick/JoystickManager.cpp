#include "JoystickManager.h"

#include "Joystick.h"
#include "VyrLoggingCategory.h"

VYR_LOGGING_CATEGORY(JoystickManagerLog, "JoystickManagerLog")

JoystickManager::JoystickManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

JoystickManager::~JoystickManager()
{
    _activeJoystick = nullptr;
    qDeleteAll(_joysticks);
    _joysticks.clear();
}

void JoystickManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
}

void JoystickManager::init()
{
    // The device back end and the periodic device scan land with the joystick support.
}

void JoystickManager::setActiveJoystick(Joystick* joystick)
{
    if (joystick && !_joysticks.contains(joystick)) {
        qCWarning(JoystickManagerLog) << "setActiveJoystick: joystick not listed" << joystick->name();
        return;
    }
    if (joystick == _activeJoystick) {
        return;
    }
    if (_activeJoystick) {
        _activeJoystick->stopPolling();
    }
    _activeJoystick = joystick;
    emit activeJoystickChanged(_activeJoystick);
}

void JoystickManager::addJoystick(Joystick* joystick)
{
    if (!joystick || _joysticks.contains(joystick)) {
        return;
    }
    joystick->setParent(this);
    _joysticks.append(joystick);
    emit availableJoysticksChanged();
    if (!_activeJoystick) {
        setActiveJoystick(joystick);
    }
}

void JoystickManager::removeJoystick(Joystick* joystick)
{
    if (!_joysticks.removeOne(joystick)) {
        return;
    }
    if (joystick == _activeJoystick) {
        setActiveJoystick(_joysticks.isEmpty() ? nullptr : _joysticks.first());
    }
    emit availableJoysticksChanged();
    delete joystick;
}

QVariantList JoystickManager::joystickList() const
{
    QVariantList list;
    for (Joystick* joystick : _joysticks) {
        list.append(QVariant::fromValue(joystick));
    }
    return list;
}
