// Values the vehicle derives from other values or that other objects report to it: distances
// and headings, flight time, smoothed RC signal strength, the pre-arm error line, the load
// progress of the connect sequence, motor count and a readable vehicle type.

#include "Vehicle.h"

#include "FirmwarePlugin.h"
#include "InitialConnectStateMachine.h"
#include "JoystickManager.h"
#include "MAVLinkProtocol.h"
#include "MissionItem.h"
#include "MissionManager.h"
#include "VyrCorePlugin.h"
#include "VyrPositionManager.h"
#include "MultiVehicleManager.h"
#include "VyrToolbox.h"
#include "ParameterManager.h"
#include "QmlObjectListModel.h"
#include "UASMessage.h"
#include "UASMessageHandler.h"
#include "VyrCameraManager.h"

#include <QtMath>

#include <cmath>

namespace {
// Milliseconds a pre-arm error text stays up before _prearmErrorTimeout replaces it with an empty
// one.
constexpr int kPrearmErrorTimeoutMSecs = 35000;
constexpr int kFlightTimeUpdateMSecs   = 1000;
}

// Sets up timers, lists and signal connections, and belongs to construction: a second call would
// connect the slots twice, so handlers would run twice per signal, and would replace the two point
// lists. Each toolbox object is tested for null first, so a vehicle without a toolbox or joystick
// manager goes through with those updates left out.
void Vehicle::_initVehicleState()
{
    // The vehicle's own facts and its telemetry groups (VehicleTelemetry.cpp).
    _initTelemetry();

    _cameraFeedbackPoints = new QmlObjectListModel(this);
    _imageCapturedPoints  = new QmlObjectListModel(this);
    // An alias, not a third list: it points at the feedback list, which this vehicle owns as
    // QObject parent.
    _currentTriggerPoints = _cameraFeedbackPoints;

    _orbitTelemetryTimer.setSingleShot(true);
    connect(&_orbitTelemetryTimer, &ProtocolTimer::timeout, this, &Vehicle::_orbitTelemetryTimeout);

    _prearmErrorTimer.setSingleShot(true);
    _prearmErrorTimer.setInterval(kPrearmErrorTimeoutMSecs);
    connect(&_prearmErrorTimer, &ProtocolTimer::timeout, this, &Vehicle::_prearmErrorTimeout);

    _armReasonTimer.setSingleShot(true);
    _armReasonTimer.setInterval(kArmReasonWaitMSecs);
    connect(&_armReasonTimer, &ProtocolTimer::timeout, this, &Vehicle::_showArmRefusal);
    // The vehicle type decides whether it is a VTOL, and so whether VTOL actions apply.
    connect(this, &Vehicle::vehicleTypeChanged, this, &Vehicle::vtolChanged);

    // Prepared here but not started; once running it repeats each second and refreshes the flight
    // time fact.
    _flightTimeUpdater.setSingleShot(false);
    _flightTimeUpdater.setInterval(kFlightTimeUpdateMSecs);
    connect(&_flightTimeUpdater, &ProtocolTimer::timeout, this, &Vehicle::_updateFlightTime);

    // The raw reading comes in through this signal; the slot smooths it and reports the result
    // through rcRSSIChanged, a different signal, so the two do not feed each other.
    connect(this, &Vehicle::remoteControlRSSIChanged, this, &Vehicle::_remoteControlRSSIChanged);
    connect(this, &Vehicle::flightModeChanged,        this, &Vehicle::_handleFlightModeChanged);
    connect(this, &Vehicle::armedChanged,             this, &Vehicle::_announceArmedChanged);
    if (_joystickManager) {
        connect(_joystickManager, &JoystickManager::activeJoystickChanged, this, &Vehicle::loadJoystickSettings);
    }
    if (MultiVehicleManager* manager = _toolbox ? _toolbox->multiVehicleManager() : nullptr) {
        connect(manager, &MultiVehicleManager::activeVehicleAvailableChanged, this, &Vehicle::loadJoystickSettings);
        connect(manager, &MultiVehicleManager::parameterReadyVehicleAvailableChanged, this, &Vehicle::_vehicleParamLoaded);
    }
    connect(this, &Vehicle::hobbsMeterChanged, this, &Vehicle::_updateHobbsMeter);
    // The status texts are those of live vehicles; the offline-editing vehicle must not take
    // their counts.
    UASMessageHandler* textHandler = (_toolbox && !_offlineEditingVehicle) ? _toolbox->uasMessageHandler() : nullptr;
    if (UASMessageHandler* handler = textHandler) {
        connect(handler, &UASMessageHandler::textMessageCountChanged, this, &Vehicle::_handleTextMessage);
        connect(handler, &UASMessageHandler::textMessageReceived,     this, &Vehicle::_handletextMessageReceived);
    }
    connect(this, &Vehicle::homePositionChanged,      this, &Vehicle::_updateDistanceHeadingToHome);
    // A move of the vehicle carries no home position in its signal, so the lambda passes the
    // stored one. Together with the connection above, distance and heading follow whichever end of
    // the line changes.
    connect(this, &Vehicle::coordinateChanged,        this, [this]() { _updateDistanceHeadingToHome(_homePosition); });

    // The offline-editing vehicle is left out, so its distance to the ground station is not driven
    // by position changes.
    if (VyrPositionManager* positionManager = (_toolbox && !_offlineEditingVehicle) ? _toolbox->positionManager() : nullptr) {
        connect(positionManager, &VyrPositionManager::gcsPositionChanged, this, &Vehicle::_updateDistanceToGCS);
        // The position manager is the context object, so Qt drops the connection when either it or
        // the vehicle is destroyed and the lambda cannot run with a dangling pointer.
        connect(this, &Vehicle::coordinateChanged, positionManager, [this, positionManager]() {
            _updateDistanceToGCS(positionManager->gcsPosition());
        });
    }
    if (VyrCorePlugin* corePlugin = _toolbox ? _toolbox->corePlugin() : nullptr) {
        // Signal connected to signal: switching the advanced UI makes listeners read the flight
        // mode list again.
        connect(corePlugin, &VyrCorePlugin::showAdvancedUIChanged, this, &Vehicle::flightModesChanged);
    }
    if (MAVLinkProtocol* protocol = (_toolbox && !_offlineEditingVehicle) ? _toolbox->mavlinkProtocol() : nullptr) {
        connect(protocol, &MAVLinkProtocol::mavlinkMessageStatus, this, &Vehicle::_mavlinkMessageStatus);
    }
}

//-----------------------------------------------------------------------------
// Distances, headings and flight time

void Vehicle::_updateDistanceHeadingToHome(const QGeoCoordinate& homePosition)
{
    // Both ends must be valid; otherwise both facts become NaN, so that an old distance does not
    // stay on display as if it were current.
    if (_coordinate.isValid() && homePosition.isValid()) {
        const double distance = _coordinate.distanceTo(homePosition);
        _distanceToHomeFact.setRawValue(distance);
        // Within one metre the direction is mostly position noise, so the heading is NaN while the
        // distance is still given. At 0.4 m the facts read 0.4 and NaN; at 25 m both hold numbers.
        _headingToHomeFact.setRawValue(distance > 1.0 ? _coordinate.azimuthTo(homePosition) : qQNaN());
    } else {
        _distanceToHomeFact.setRawValue(qQNaN());
        _headingToHomeFact.setRawValue(qQNaN());
    }
}

void Vehicle::_updateDistanceToGCS(const QGeoCoordinate& gcsPosition)
{
    if (_coordinate.isValid() && gcsPosition.isValid()) {
        _distanceToGCSFact.setRawValue(_coordinate.distanceTo(gcsPosition));
    } else {
        _distanceToGCSFact.setRawValue(qQNaN());
    }
}

void Vehicle::_mavlinkMessageStatus(int uasId, uint64_t totalSent, uint64_t totalReceived, uint64_t totalLoss,
                                    float lossPercent)
{
    // The protocol reports per system id, so counts that belong to another vehicle are dropped
    // here. The four values are stored before the single signal, so a listener reads a matching
    // set.
    if (uasId != _id) {
        return;
    }
    _mavlinkSentCount     = totalSent;
    _mavlinkReceivedCount = totalReceived;
    _mavlinkLossCount     = totalLoss;
    _mavlinkLossPercent   = lossPercent;
    emit mavlinkStatusChanged();
}

void Vehicle::_updateFlightTime()
{
    // The elapsed time is in milliseconds and the fact in seconds: 90500 becomes 90.5.
    _flightTimeFact.setRawValue(static_cast<double>(_flightTimer.elapsed()) / 1000.0);
}

void Vehicle::_updateHeadingToNextWP()
{
    const int currentIndex = _missionManager->currentIndex();
    const QList<MissionItem*>& items = _missionManager->missionItems();
    // The current index can lie outside the list, for example -1 or any index while the list is
    // empty; such a case falls through to NaN at the end.
    if (currentIndex >= 0 && currentIndex < items.count()) {
        const MissionItem* item = items.at(currentIndex);
        const QGeoCoordinate itemCoordinate = item->coordinate();
        // A param6 of zero is taken as an item without a position. The item must also be more than
        // 5 m away, since close to the waypoint the bearing swings with small movements; at 3 m
        // the fact becomes NaN.
        if (item->param6() != 0.0 && _coordinate.isValid() && itemCoordinate.isValid()
                && _coordinate.distanceTo(itemCoordinate) > 5.0) {
            _headingToNextWPFact.setRawValue(_coordinate.azimuthTo(itemCoordinate));
            return;
        }
    }
    _headingToNextWPFact.setRawValue(qQNaN());
}

void Vehicle::_updateMissionItemIndex()
{
    // The plan counts the home item that a vehicle without it in its mission does not hold.
    const int offset = _firmwarePlugin->sendHomePositionToVehicle() ? 0 : 1;
    // With the manager at index 4, the fact shows 4 when the home item is sent to the vehicle and
    // 5 when it is not.
    _missionItemIndexFact.setRawValue(_missionManager->currentIndex() + offset);
}

void Vehicle::_updateHobbsMeter()
{
    _hobbsFact.setRawValue(hobbsMeter());
}

void Vehicle::_vehicleParamLoaded(bool ready)
{
    if (ready) {
        // The signal does the work: _updateHobbsMeter is connected to it and reads the meter into
        // the fact. A change to not ready leaves the last value in place.
        emit hobbsMeterChanged();
    }
}

//-----------------------------------------------------------------------------
// Camera trigger points of a mission

void Vehicle::_clearCameraTriggerPoints()
{
    // The points are deleted but the list objects stay, so _currentTriggerPoints remains valid.
    // Pointers to single points must not be kept across this call.
    _cameraFeedbackPoints->clearAndDeleteAll();
    _imageCapturedPoints->clearAndDeleteAll();
    emit totalImageCountInMissionChanged();
}

void Vehicle::_saveImageCountAtMissionStartForAllCameras()
{
    if (_cameraManager) {
        _cameraManager->saveImageCountAtMissionStart();
        emit totalImageCountInMissionChanged();
    }
}

//-----------------------------------------------------------------------------
// RC signal strength

void Vehicle::_remoteControlRSSIChanged(uint8_t rssi)
{
    int published;
    // Readings above 100 are outside the percent scale and are published as 255. They do not enter
    // the average, which goes on from its old value with the next usable reading.
    if (rssi > 100) {
        published = 255;
    } else {
        // 255 marks an average that has not begun; the first reading then becomes the start value,
        // so the result need not climb from a false level. Averaging values up to 100 cannot
        // produce 255, so the mark is unambiguous.
        if (_rcRSSIstore == 255.0) {
            _rcRSSIstore = rssi;
        }
        // Each new reading weighs one tenth. A first reading of 80 gives 80; a following 60 gives
        // 6 + 72 = 78, so a single dropout moves the display little.
        _rcRSSIstore = static_cast<double>(rssi) * 0.1 + _rcRSSIstore * 0.9f;
        // Rounding up alone would keep showing 1 while the average decays towards zero, so
        // anything below 0.1 is published as 0.
        published = _rcRSSIstore < 0.1 ? 0 : static_cast<int>(std::ceil(_rcRSSIstore));
    }
    if (published != _rcRSSI) {
        _rcRSSI = published;
        emit rcRSSIChanged(_rcRSSI);
    }
}

//-----------------------------------------------------------------------------
// Pre-arm error line

void Vehicle::setPrearmError(const QString& prearmError)
{
    _prearmError = prearmError;
    emit prearmErrorChanged(_prearmError);
    // An empty text starts no timer. The timeout itself calls this method with an empty text, and
    // without the test it would start the timer again endlessly.
    if (!_prearmError.isEmpty()) {
        _prearmErrorTimer.start();
    }
}

void Vehicle::_prearmErrorTimeout()
{
    setPrearmError(QString());
}

//-----------------------------------------------------------------------------
// Load progress and the first plan loads

bool Vehicle::isInitialConnectComplete() const
{
    // A vehicle without a state machine counts as complete.
    return !_initialConnectStateMachine || !_initialConnectStateMachine->active();
}

void Vehicle::_gotProgressUpdate(float progressValue)
{
    // sender() is set while a slot runs from a signal; in a direct call it is null, and the update
    // is then treated as coming from something other than the machine.
    QObject* source = sender();
    const bool fromMachine = _initialConnectStateMachine && source == _initialConnectStateMachine;
    // While the connect sequence runs, its own overall progress is shown; updates from other
    // sources are ignored, or the bar would jump between two scales.
    if (!fromMachine && _initialConnectStateMachine && _initialConnectStateMachine->active()) {
        return;
    }
    // An update from a machine that is no longer active ends the sequence, so the progress returns
    // to 0 whatever value came with it.
    if (fromMachine && !_initialConnectStateMachine->active()) {
        progressValue = 0.0f;
    }
    _loadProgress = progressValue;
    emit loadProgressChanged(progressValue);
}

void Vehicle::_firstMissionLoadComplete()
{
    // Only the first load counts for the connect sequence; later mission loads must not reach this
    // slot again.
    disconnect(_firstMissionLoadConnection);
    // The machine advances only if it is waiting at this step, so a load finishing at another time
    // cannot skip one. Steps 3, 4 and 5 are mission, geofence and rally points; these numbers must
    // follow any change to the machine's state order.
    if (_initialConnectStateMachine && _initialConnectStateMachine->stateIndex() == 3) {
        _initialConnectStateMachine->advance();
    }
}

void Vehicle::_firstGeoFenceLoadComplete()
{
    disconnect(_firstGeoFenceLoadConnection);
    if (_initialConnectStateMachine && _initialConnectStateMachine->stateIndex() == 4) {
        _initialConnectStateMachine->advance();
    }
}

void Vehicle::setInitialPlanRequestComplete()
{
    // Repeated calls are silent: the signal goes out on the first change alone.
    if (!_initialPlanRequestComplete) {
        _initialPlanRequestComplete = true;
        emit initialPlanRequestCompleteChanged(true);
    }
}

void Vehicle::_firstRallyPointLoadComplete()
{
    disconnect(_firstRallyPointLoadConnection);
    // Flag and signal come before the advance, so whatever the next step triggers already finds
    // the initial plan request complete. This does not depend on the machine being at step 5.
    _initialPlanRequestComplete = true;
    emit initialPlanRequestCompleteChanged(true);
    if (_initialConnectStateMachine && _initialConnectStateMachine->stateIndex() == 5) {
        _initialConnectStateMachine->advance();
    }
}

//-----------------------------------------------------------------------------
// Motor count and vehicle type

int Vehicle::motorCount()
{
    // Returns -1 when the number is not known, which includes types not listed here; callers must
    // handle it before using the result as a count.
    switch (_vehicleType) {
    case MAV_TYPE_QUADROTOR:
    case MAV_TYPE_VTOL_TAILSITTER_QUADROTOR:
        return 4;
    case MAV_TYPE_HELICOPTER:
        return 1;
    case MAV_TYPE_HEXAROTOR:
        return 6;
    case MAV_TYPE_OCTOROTOR:
        return 8;
    case MAV_TYPE_TRICOPTER:
        return 3;
    case MAV_TYPE_VTOL_TAILSITTER_DUOROTOR:
        return 2;
    case MAV_TYPE_SUBMARINE: {
        const QString frameConfig = QStringLiteral("FRAME_CONFIG");
        // The frame comes from a parameter, so a submarine yields -1 until that parameter exists
        // and its real count afterwards. The result should not be cached early.
        if (!_parameterManager || !_parameterManager->parameterExists(_compID, frameConfig)) {
            return -1;
        }
        // The mask keeps the low byte and so rules out negative indexes, leaving just the upper
        // bound to test. Frame 4 gives 3 motors, frame 2 gives 8, and frame 9 gives -1.
        const int frame = _parameterManager->getParameter(_compID, frameConfig)->rawValue().toInt() & 0xFF;
        static const int subMotors[] = { 6, 6, 8, 8, 3, 4, 5, 8 };
        return frame < 8 ? subMotors[frame] : -1;
    }
    default:
        return -1;
    }
}

int Vehicle::versionCompare(QString& compare)
{
    return _firmwarePlugin->versionCompare(this, compare);
}

QString Vehicle::vehicleTypeName() const
{
    // Built on the first call and shared by all vehicles, so the texts are translated once, at
    // that moment.
    static const QMap<int, QString> names = {
        { MAV_TYPE_GENERIC,             tr("Generic micro air vehicle") },
        { MAV_TYPE_FIXED_WING,          tr("Fixed wing aircraft") },
        { MAV_TYPE_QUADROTOR,           tr("Quadrotor") },
        { MAV_TYPE_COAXIAL,             tr("Coaxial helicopter") },
        { MAV_TYPE_HELICOPTER,          tr("Normal helicopter with tail rotor.") },
        { MAV_TYPE_ANTENNA_TRACKER,     tr("Ground installation") },
        { MAV_TYPE_GCS,                 tr("Operator control unit / ground control station") },
        { MAV_TYPE_AIRSHIP,             tr("Airship, controlled") },
        { MAV_TYPE_FREE_BALLOON,        tr("Free balloon, uncontrolled") },
        { MAV_TYPE_ROCKET,              tr("Rocket") },
        { MAV_TYPE_GROUND_ROVER,        tr("Ground rover") },
        { MAV_TYPE_SURFACE_BOAT,        tr("Surface vessel, boat, ship") },
        { MAV_TYPE_SUBMARINE,           tr("Submarine") },
        { MAV_TYPE_HEXAROTOR,           tr("Hexarotor") },
        { MAV_TYPE_OCTOROTOR,           tr("Octorotor") },
        { MAV_TYPE_TRICOPTER,           tr("Tricopter") },
        { MAV_TYPE_FLAPPING_WING,       tr("Flapping wing") },
        { MAV_TYPE_KITE,                tr("Kite") },
        { MAV_TYPE_ONBOARD_CONTROLLER,  tr("Onboard companion controller") },
        { MAV_TYPE_VTOL_TAILSITTER_DUOROTOR,  tr("Two-rotor VTOL using control surfaces in vertical operation in addition. Tailsitter") },
        { MAV_TYPE_VTOL_TAILSITTER_QUADROTOR, tr("Quad-rotor VTOL using a V-shaped quad config in vertical operation. Tailsitter") },
        { MAV_TYPE_VTOL_TILTROTOR,      tr("Tiltrotor VTOL") },
        { 22,                           tr("VTOL Fixedrotor") },
        { 23,                           tr("VTOL Tailsitter") },
        { 24,                           tr("VTOL Tilt-wing") },
        { 25,                           tr("VTOL reserved 5") },
        { MAV_TYPE_GIMBAL,              tr("Onboard gimbal") },
        { MAV_TYPE_ADSB,                tr("Onboard ADSB peripheral") },
    };
    // A type missing from the table gives an empty string.
    return names.value(_vehicleType);
}

//-----------------------------------------------------------------------------
// Status-text counters

void Vehicle::_handleTextMessage(int newCount)
{
    // This comes before the active-vehicle test, so clearing the list resets the counters of
    // inactive vehicles too.
    if (newCount == 0) {
        // The list was cleared.
        _currentMessageCount = 0;
        _messageCount = 0;
        _currentErrorCount = 0;
        _currentWarningCount = 0;
        _currentNormalCount = 0;
        _currentMessageType = MessageNone;
        emit newMessageCountChanged();
        emit messageTypeChanged();
        emit messageCountChanged();
        return;
    }

    // The handler collects the active vehicle's texts; only that vehicle takes the counts, so
    // another vehicle cannot swallow them.
    UASMessageHandler* handler = _toolbox ? _toolbox->uasMessageHandler() : nullptr;
    if (!handler || !_isActiveVehicle()) {
        return;
    }
    // The values before the update are kept to see below which kind of message has grown.
    const int errorCount   = _currentErrorCount;
    const int warningCount = _currentWarningCount;
    const int normalCount  = _currentNormalCount;
    const int previousType = _currentMessageType;

    // The handler hands over what has gathered since the last taking, hence the addition: 2 errors
    // so far and 1 taken make 3.
    _currentErrorCount   += handler->takeErrorCount();
    _currentWarningCount += handler->takeWarningCount();
    _currentNormalCount  += handler->takeNormalCount();

    int type = previousType;
    if (_currentErrorCount != errorCount) {
        type = MessageError;
    }
    if (_currentWarningCount != warningCount && previousType != MessageError) {
        type = MessageWarning;
    }
    if (_currentNormalCount != normalCount && previousType != MessageError && previousType != MessageWarning) {
        type = MessageNormal;
    }

    const int sum = _currentErrorCount + _currentWarningCount + _currentNormalCount;
    if (sum != _currentMessageCount) {
        _currentMessageCount = sum;
        emit newMessageCountChanged();
    }
    if (type != _currentMessageType) {
        _currentMessageType = type;
        emit messageTypeChanged();
    }
    // This is the handler's own total, kept apart from the sum of the three counters above; either
    // can change without the other, so each has its own signal.
    if (newCount != _messageCount) {
        _messageCount = newCount;
        emit messageCountChanged();
    }
    const QString latestError = handler->latestError();
    // Compared by text, so the same error arriving twice in a row gives one signal.
    if (latestError != _latestError) {
        _latestError = latestError;
        emit latestErrorChanged();
    }
}

void Vehicle::_handletextMessageReceived(UASMessage* message)
{
    if (message) {
        emit newFormattedMessage(message->formattedText());
    }
}
