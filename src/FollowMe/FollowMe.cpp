/*
 * Sends the ground station's position and motion to vehicles at regular intervals, as the
 * followTarget setting demands. setToolbox connects the timer, the position manager and the
 * setting; _settingsChanged then stores the mode and decides whether the timer runs. In
 * ModeFollowFlightMode, flight mode changes and vehicles that come or go start or stop it through
 * _enableIfVehicleInFollow. Each tick picks its target vehicles afresh, builds one report with
 * motionReport and hands it to the firmware plugin of each target.
 */
#include "FollowMe.h"

#include "AppSettings.h"
#include "Fact.h"
#include "FirmwarePlugin.h"
#include "MultiVehicleManager.h"
#include "ProtocolTimer.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VyrLoggingCategory.h"
#include "VyrPositionManager.h"

#include <QGeoPositionInfo>
#include <QtMath>

#include <cmath>

VYR_LOGGING_CATEGORY(FollowMeLog, "FollowMeLog")

FollowMe::FollowMe(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
    , _gcsMotionReportTimer(new ProtocolTimer(this))
{
    // The timer has to repeat by itself, as nothing starts it again after a tick.
    _gcsMotionReportTimer->setSingleShot(false);
}

void FollowMe::setToolbox(VyrToolbox* toolbox)
{
    // Comes first because _settingsChanged and the helpers it calls work through _toolbox, which
    // this class does not set itself.
    VyrTool::setToolbox(toolbox);
    connect(_gcsMotionReportTimer, &ProtocolTimer::timeout, this, &FollowMe::_sendGCSMotionReport, Qt::UniqueConnection);

    if (VyrPositionManager* positionManager = toolbox ? toolbox->positionManager() : nullptr) {
        // The position manager learns its interval only in its own set-up, which runs later.
        connect(positionManager, &VyrPositionManager::updateIntervalChanged, this, &FollowMe::_positionIntervalChanged,
                Qt::UniqueConnection);
    }
    SettingsManager* settingsManager = toolbox ? toolbox->settingsManager() : nullptr;
    if (settingsManager && settingsManager->appSettings()) {
        connect(settingsManager->appSettings()->followTarget(), &Fact::rawValueChanged, this, &FollowMe::_settingsChanged,
                Qt::UniqueConnection);
    }
    // Applies the stored setting, which would otherwise take effect only at its next change.
    _settingsChanged();
}

bool FollowMe::sending() const
{
    return _gcsMotionReportTimer->isActive();
}

int FollowMe::sendInterval() const
{
    return _gcsMotionReportTimer->interval();
}

// Keeps the interval between kMinIntervalMSecs and kMaxIntervalMSecs. A faster source is held to
// the minimum; for a slower one the timer ticks more often than new positions arrive.
int FollowMe::_intervalFor(int positionUpdateInterval) const
{
    // The position manager's interval is 0 until it has a source.
    const int interval = positionUpdateInterval > 0 ? qMin(positionUpdateInterval, kMaxIntervalMSecs) : kMaxIntervalMSecs;
    return qMax(interval, kMinIntervalMSecs);
}

void FollowMe::_positionIntervalChanged(int updateInterval)
{
    const int interval = _intervalFor(updateInterval);
    if (_gcsMotionReportTimer->interval() == interval) {
        return;
    }
    // A running timer takes the new interval at once. A stopped one only notes it, since whether
    // to send depends on the mode and not on the position source.
    if (_gcsMotionReportTimer->isActive()) {
        _gcsMotionReportTimer->start(interval);
    } else {
        _gcsMotionReportTimer->setInterval(interval);
    }
}

void FollowMe::_startTimer()
{
    // A running timer is left alone: this is called on flight mode changes, and a restart each
    // time would push back the next report.
    if (_gcsMotionReportTimer->isActive()) {
        return;
    }
    VyrPositionManager* positionManager = _toolbox ? _toolbox->positionManager() : nullptr;
    _gcsMotionReportTimer->start(_intervalFor(positionManager ? positionManager->updateInterval() : 0));
}

void FollowMe::_stopTimer()
{
    if (_gcsMotionReportTimer->isActive()) {
        _gcsMotionReportTimer->stop();
    }
}

QList<Vehicle*> FollowMe::_vehicles() const
{
    QList<Vehicle*> vehicles;
    MultiVehicleManager* manager = _toolbox ? _toolbox->multiVehicleManager() : nullptr;
    if (!manager) {
        return vehicles;
    }
    QmlObjectListModel* list = manager->vehicles();
    for (int i = 0; i < list->count(); ++i) {
        if (Vehicle* vehicle = list->value<Vehicle*>(i)) {
            vehicles.append(vehicle);
        }
    }
    return vehicles;
}

bool FollowMe::_inFollowMode(const Vehicle* vehicle)
{
    // The follow mode's name is asked of the vehicle itself, so vehicles with different names for
    // it can be mixed.
    return vehicle->flightMode() == vehicle->followFlightMode();
}

void FollowMe::_settingsChanged()
{
    SettingsManager* settingsManager = _toolbox ? _toolbox->settingsManager() : nullptr;
    if (!settingsManager || !settingsManager->appSettings()) {
        return;
    }
    MultiVehicleManager* manager = _toolbox->multiVehicleManager();
    // Stored before the switch, because _enableIfVehicleInFollow reads it.
    _currentMode = settingsManager->appSettings()->followTarget()->rawValue().toUInt();

    switch (_currentMode) {
    case ModeNever:
        if (manager) {
            disconnect(manager, &MultiVehicleManager::vehicleAdded, this, &FollowMe::_vehicleAdded);
            disconnect(manager, &MultiVehicleManager::vehicleRemoved, this, &FollowMe::_vehicleRemoved);
        }
        _stopTimer();
        break;
    case ModeAlways:
    case ModeFollowFlightMode:
        if (manager) {
            // This runs on each change of the setting, and the unique connection keeps a switch
            // between the two sending modes from connecting the slots twice.
            connect(manager, &MultiVehicleManager::vehicleAdded, this, &FollowMe::_vehicleAdded, Qt::UniqueConnection);
            connect(manager, &MultiVehicleManager::vehicleRemoved, this, &FollowMe::_vehicleRemoved, Qt::UniqueConnection);
        }
        // Vehicles that were there before the setting changed are watched too.
        for (Vehicle* vehicle : _vehicles()) {
            connect(vehicle, &Vehicle::flightModeChanged, this, &FollowMe::_enableIfVehicleInFollow, Qt::UniqueConnection);
        }
        if (_currentMode == ModeAlways) {
            _startTimer();
        } else {
            _enableIfVehicleInFollow();
        }
        break;
    // An unknown value leaves timer and connections as they were, and a tick then finds no target,
    // as neither sending mode matches.
    default:
        break;
    }
}

void FollowMe::_vehicleAdded(Vehicle* vehicle)
{
    connect(vehicle, &Vehicle::flightModeChanged, this, &FollowMe::_enableIfVehicleInFollow, Qt::UniqueConnection);
    // The new vehicle may already be in its follow mode, in which case no change signal would come
    // to start the timer.
    _enableIfVehicleInFollow();
}

void FollowMe::_vehicleRemoved(Vehicle* vehicle)
{
    disconnect(vehicle, &Vehicle::flightModeChanged, this, &FollowMe::_enableIfVehicleInFollow);
    _enableIfVehicleInFollow();
}

// One vehicle in follow mode is enough to keep the timer running; it stops when none is left. In
// ModeAlways flight modes have no say, so the timer must not be stopped from here.
void FollowMe::_enableIfVehicleInFollow()
{
    if (_currentMode == ModeAlways) {
        return;
    }
    for (Vehicle* vehicle : _vehicles()) {
        if (_inFollowMode(vehicle)) {
            _startTimer();
            return;
        }
    }
    _stopTimer();
}

// Needs a valid coordinate, since casting NaN to int32_t has no defined result;
// _sendGCSMotionReport checks this before the call. The capability bits tell the receiver which of
// position, heading and velocity were filled in. estimationCapabilities may be null.
FollowMeMotionReport FollowMe::motionReport(const QGeoPositionInfo& info, uint8_t* estimationCapabilities)
{
    FollowMeMotionReport report;
    const QGeoCoordinate coordinate = info.coordinate();
    uint8_t capabilities = CapabilityPosition;

    // Degrees are scaled by 1e7 and the rest is cut off: 47.397742 becomes 473977420. Even 180
    // degrees gives 1800000000, which fits into 32 bits.
    report.lat_int       = static_cast<int32_t>(coordinate.latitude() * 1e7);
    report.lon_int       = static_cast<int32_t>(coordinate.longitude() * 1e7);
    report.altMetersAMSL = coordinate.altitude();

    const bool hasDirection = info.hasAttribute(QGeoPositionInfo::Direction);
    if (hasDirection) {
        capabilities |= CapabilityHeading;
        report.headingDegrees = info.attribute(QGeoPositionInfo::Direction);
    }
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)) {
        // The source gives one figure for the horizontal plane, so both horizontal axes get it.
        report.pos_std_dev[0] = report.pos_std_dev[1] = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    }
    if (info.hasAttribute(QGeoPositionInfo::VerticalAccuracy)) {
        report.pos_std_dev[2] = info.attribute(QGeoPositionInfo::VerticalAccuracy);
    }
    if (info.hasAttribute(QGeoPositionInfo::VerticalSpeed)) {
        report.vzMetersPerSec = info.attribute(QGeoPositionInfo::VerticalSpeed);
    }
    // Ground speed alone has no direction, so without one the velocity is not filled in and its
    // bit stays off. The direction counts clockwise from north: 10 m/s at 90 degrees gives about 0
    // for vx (north) and 10 for vy (east).
    if (hasDirection && info.hasAttribute(QGeoPositionInfo::GroundSpeed)) {
        capabilities |= CapabilityVelocity;
        const double angle = qDegreesToRadians(report.headingDegrees);
        const double speed = info.attribute(QGeoPositionInfo::GroundSpeed);
        report.vxMetersPerSec = std::cos(angle) * speed;
        report.vyMetersPerSec = std::sin(angle) * speed;
    }
    if (estimationCapabilities) {
        *estimationCapabilities = capabilities;
    }
    return report;
}

void FollowMe::_sendGCSMotionReport()
{
    VyrPositionManager* positionManager = _toolbox ? _toolbox->positionManager() : nullptr;
    if (!positionManager) {
        return;
    }
    const QGeoPositionInfo info = positionManager->geoPositionInfo();
    // An out-of-range coordinate is not valid either: nothing that cannot be packed goes out.
    if (!info.isValid() || _currentMode == ModeNever) {
        return;
    }

    QList<Vehicle*> targets;
    // A running timer does not mean that each vehicle wants a report. With one of two vehicles in
    // follow mode, ModeFollowFlightMode serves just that one, while ModeAlways serves both.
    for (Vehicle* vehicle : _vehicles()) {
        if (_currentMode == ModeAlways || (_currentMode == ModeFollowFlightMode && _inFollowMode(vehicle))) {
            targets.append(vehicle);
        }
    }
    if (targets.isEmpty()) {
        return;
    }

    uint8_t capabilities = 0;
    // Built once per tick, so all targets get the same position.
    FollowMeMotionReport report = motionReport(info, &capabilities);
    for (Vehicle* vehicle : targets) {
        qCDebug(FollowMeLog) << "sendGCSMotionReport latInt:lonInt:altMetersAMSL" << report.lat_int << report.lon_int << report.altMetersAMSL;
        if (FirmwarePlugin* plugin = vehicle->firmwarePlugin()) {
            plugin->sendGCSMotionReport(vehicle, report, capabilities);
        }
    }
}
