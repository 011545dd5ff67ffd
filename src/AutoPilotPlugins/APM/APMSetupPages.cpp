/*
 * Implements the setup pages, which mostly consist of a fixed descriptor handed to the base class:
 * name, description, icon, page file, summary file and, for some, two flags. Overrides exist where
 * an answer depends on the vehicle type or on parameter values, and they work it out at the time
 * of the call. The frame, radio and sensors pages also judge from parameters whether setup is
 * complete. Frame and sensors name the parameters that judgement rests on, while radio makes its
 * own signal connections, because the channels it must watch depend on other parameters.
 */
#include "APMSetupPages.h"

#include "Fact.h"
#include "ParameterManager.h"
#include "Vehicle.h"

namespace {
// Builds the resource URL of a page file: "APMHeliComponent.qml" becomes
// "qrc:/qml/APMHeliComponent.qml". Icon paths are not passed through it.
QString qml(const char* file) { return QStringLiteral("qrc:/qml/") + QLatin1String(file); }
bool isSubmarine(int mavType) { return mavType == MAV_TYPE_SUBMARINE; }
} // namespace

// --- Frame

APMAirframeComponent::APMAirframeComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Frame"), tr("Frame Setup is used to select the airframe which matches your vehicle."),
                      QStringLiteral("/qmlimages/AirframeComponentIcon.png"), qml("APMAirframeComponent.qml"),
                      qml("APMAirframeComponentSummary.qml")},
                     parent)
{
    // Looked up once and kept. Where the vehicle has no FRAME_CLASS, the pointer stays null and
    // _requiresFrameSetup stays false, so the page asks for nothing.
    _frameClassFact = _parameter(QStringLiteral("FRAME_CLASS"));
    if (_frameClassFact) {
        // A helicopter needs no frame choice here even though it has the parameter. The type is
        // read at construction only, so a later change of type does not alter this answer.
        _requiresFrameSetup = _mavType() != MAV_TYPE_HELICOPTER;
    }
}

// A page that requires no setup counts as complete, otherwise it would hold back the whole
// vehicle. Where a frame is required, FRAME_CLASS 0 means none has been chosen and any other value
// completes the page.
bool APMAirframeComponent::setupComplete() const
{
    if (!_requiresFrameSetup) {
        return true;
    }
    return _frameClassFact && _frameClassFact->rawValue().toInt() != 0;
}

QUrl APMAirframeComponent::setupSource() const
{
    // An empty URL leaves the page without a setup view where no frame choice is needed. The
    // summary below follows the same flag, so the two appear or vanish together.
    return _requiresFrameSetup ? FixedSetupPage::setupSource() : QUrl();
}

QUrl APMAirframeComponent::summaryQmlSource() const
{
    return _requiresFrameSetup ? FixedSetupPage::summaryQmlSource() : QUrl();
}

QStringList APMAirframeComponent::triggerParameterNames() const
{
    // Names the one parameter setupComplete() reads. Without required setup the result is
    // constant, so there is nothing to watch.
    return _requiresFrameSetup ? QStringList{QStringLiteral("FRAME_CLASS")} : QStringList();
}

// --- Radio

APMRadioComponent::APMRadioComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Radio"),
                      tr("The Radio Component is used to setup which channels on your RC Transmitter you will use for "
                         "each vehicle control such as Roll, Pitch, Yaw and Throttle. It also allows you to assign "
                         "switches and dials to the various flight modes. Prior to flight you must also calibrate the "
                         "extents for all of your channels."),
                      QStringLiteral("/qmlimages/RadioComponentIcon.png"), qml("RadioComponent.qml"),
                      qml("APMRadioComponentSummary.qml")},
                     parent)
    , _mapParams{QStringLiteral("RCMAP_ROLL"), QStringLiteral("RCMAP_PITCH"), QStringLiteral("RCMAP_YAW"),
                 QStringLiteral("RCMAP_THROTTLE")}
{
    // These connections to the channel map last as long as the page. They are kept out of
    // _triggerFacts, so the rebuild in _connectSetupTriggers() leaves them in place.
    for (const QString& name : _mapParams) {
        if (Fact* fact = _parameter(name)) {
            connect(fact, &Fact::valueChanged, this, &APMRadioComponent::_triggerChanged);
        }
    }
    // Must come after _mapParams is filled, because the channels to watch are derived from it.
    _connectSetupTriggers();
}

// Works in two passes: first each of the four controls must be mapped to a channel, then at least
// one mapped channel must show signs of calibration.
bool APMRadioComponent::setupComplete() const
{
    QList<int> channels;
    for (const QString& name : _mapParams) {
        const int channel = _rawValue(name).toInt();
        // One control without a positive channel number makes the setup incomplete, whatever the
        // other channels hold.
        if (channel <= 0) {
            return false;
        }
        channels.append(channel);
    }
    for (int channel : qAsConst(channels)) {
        // A channel at exactly 1100, 1900 and 1500 is taken as not calibrated. One differing value
        // on one mapped channel is enough: with RCMAP_ROLL at 1 and RC1_TRIM at 1502, the page is
        // complete without looking at the other channels.
        if (_rawValue(QStringLiteral("RC%1_MIN").arg(channel)).toInt() != 1100
            || _rawValue(QStringLiteral("RC%1_MAX").arg(channel)).toInt() != 1900
            || _rawValue(QStringLiteral("RC%1_TRIM").arg(channel)).toInt() != 1500) {
            return true;
        }
    }
    return false;
}

// Rebuilds the connections to the range parameters of the channels mapped at this moment. It can
// be called repeatedly, since the old connections are dropped before new ones are made.
void APMRadioComponent::_connectSetupTriggers()
{
    for (const QPointer<Fact>& fact : qAsConst(_triggerFacts)) {
        // A fact deleted in the meantime reads as null here, and Qt has already removed its
        // connections.
        if (fact) {
            disconnect(fact, &Fact::valueChanged, this, &APMRadioComponent::_triggerChanged);
        }
    }
    // Without this the list would grow with each rebuild and still name channels that are no
    // longer mapped.
    _triggerFacts.clear();

    for (const QString& mapParam : _mapParams) {
        Fact* map = _parameter(mapParam);
        if (!map) {
            continue;
        }
        // The channel number goes into the parameter names: RCMAP_YAW at 4 gives RC4_MIN, RC4_MAX
        // and RC4_TRIM. Names for which no parameter is found are skipped.
        const int channel = map->rawValue().toInt();
        for (const char* pattern : {"RC%1_MIN", "RC%1_MAX", "RC%1_TRIM"}) {
            if (Fact* fact = _parameter(QString::fromLatin1(pattern).arg(channel))) {
                connect(fact, &Fact::valueChanged, this, &APMRadioComponent::_triggerChanged);
                _triggerFacts.append(fact);
            }
        }
    }
}

// Runs for a change in the channel map as well as in a channel's range. The signal goes out on
// each such change, even if the answer is the same as before.
void APMRadioComponent::_triggerChanged()
{
    emit setupCompleteChanged(setupComplete());
    // The change may have been in the map itself. If RCMAP_ROLL went from 1 to 5, the page must
    // now follow the RC5 parameters, and keep the RC1 ones only if another control uses that
    // channel.
    _connectSetupTriggers();
}

// --- Sensors

APMSensorsComponent::APMSensorsComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Sensors"), tr("Sensors Setup is used to calibrate the sensors within your vehicle."),
                      QStringLiteral("/qmlimages/SensorsComponentIcon.png"), qml("APMSensorsComponent.qml"),
                      qml("APMSensorsComponentSummary.qml")},
                     parent)
{
}

// Looks for a compass that is present and in use but has an offset of zero. A vehicle with no such
// compass, including one with its compasses switched off, needs no compass setup.
bool APMSensorsComponent::compassSetupNeeded() const
{
    // One row per compass. The loop relies on the column order: device ID, use flag, then the X, Y
    // and Z offsets in columns 2 to 4.
    static const char* const compasses[3][5] = {
        {"COMPASS_DEV_ID", "COMPASS_USE", "COMPASS_OFS_X", "COMPASS_OFS_Y", "COMPASS_OFS_Z"},
        {"COMPASS_DEV_ID2", "COMPASS_USE2", "COMPASS_OFS2_X", "COMPASS_OFS2_Y", "COMPASS_OFS2_Z"},
        {"COMPASS_DEV_ID3", "COMPASS_USE3", "COMPASS_OFS3_X", "COMPASS_OFS3_Y", "COMPASS_OFS3_Z"},
    };
    for (const auto& compass : compasses) {
        // A device ID of 0 or a use flag of 0 takes the compass out of the check, so its zero
        // offsets do not matter.
        if (_rawValue(QLatin1String(compass[0])).toInt() == 0 || _rawValue(QLatin1String(compass[1])).toInt() == 0) {
            continue;
        }
        for (int axis = 2; axis < 5; ++axis) {
            // A single zero axis is enough: offsets of 12, 0 and -30 still ask for calibration.
            if (_rawValue(QLatin1String(compass[axis])).toFloat() == 0.0f) {
                return true;
            }
        }
    }
    return false;
}

// Stricter than the compass check about what counts as uncalibrated: all three offsets must be
// zero. With 0.1, 0 and 0 the accelerometer counts as calibrated.
bool APMSensorsComponent::accelSetupNeeded() const
{
    return _rawValue(QStringLiteral("INS_ACCOFFS_X")).toFloat() == 0.0f
        && _rawValue(QStringLiteral("INS_ACCOFFS_Y")).toFloat() == 0.0f
        && _rawValue(QStringLiteral("INS_ACCOFFS_Z")).toFloat() == 0.0f;
}

// Lists each parameter read by compassSetupNeeded() and accelSetupNeeded(). A parameter added to
// either check belongs here too, or a change to it would not be among the page's triggers.
QStringList APMSensorsComponent::triggerParameterNames() const
{
    return {QStringLiteral("COMPASS_DEV_ID"), QStringLiteral("COMPASS_DEV_ID2"), QStringLiteral("COMPASS_DEV_ID3"),
            QStringLiteral("COMPASS_USE"),    QStringLiteral("COMPASS_USE2"),    QStringLiteral("COMPASS_USE3"),
            QStringLiteral("COMPASS_OFS_X"),  QStringLiteral("COMPASS_OFS_Y"),   QStringLiteral("COMPASS_OFS_Z"),
            QStringLiteral("COMPASS_OFS2_X"), QStringLiteral("COMPASS_OFS2_Y"),  QStringLiteral("COMPASS_OFS2_Z"),
            QStringLiteral("COMPASS_OFS3_X"), QStringLiteral("COMPASS_OFS3_Y"),  QStringLiteral("COMPASS_OFS3_Z"),
            QStringLiteral("INS_ACCOFFS_X"),  QStringLiteral("INS_ACCOFFS_Y"),   QStringLiteral("INS_ACCOFFS_Z")};
}

// --- Power, Motors, Safety, Heli, Tuning, Camera, Lights, submarine Frame

APMPowerComponent::APMPowerComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Power"), tr("The Power Component is used to setup battery parameters."),
                      QStringLiteral("/qmlimages/PowerComponentIcon.png"), qml("APMPowerComponent.qml"),
                      qml("APMPowerComponentSummary.qml"), true, false},
                     parent)
{
}

APMMotorComponent::APMMotorComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : MotorComponent(vehicle, autopilot, parent)
{
}

QUrl APMMotorComponent::setupSource() const
{
    // With no vehicle the general motor page is chosen, because the type is only read after the
    // null check.
    const bool sub = _vehicle && isSubmarine(_vehicle->vehicleType());
    return QUrl(sub ? qml("APMSubMotorComponent.qml") : qml("APMMotorComponent.qml"));
}

QString APMMotorComponent::motorIndexToLetter(int index) const
{
    // Counts on from "A", so 2 gives "C". There is no range check: only indexes 0 to 25 give a
    // letter.
    return QString(QChar('A' + index));
}

// The description and both page files are empty in the descriptor because the overrides below
// supply them by vehicle type.
APMSafetyComponent::APMSafetyComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Safety"), QString(), QStringLiteral("/qmlimages/SafetyComponentIcon.png"), QString(),
                      QString(), true, true},
                     parent)
{
}

QString APMSafetyComponent::description() const
{
    if (isSubmarine(_mavType())) {
        return tr("Safety Setup is used to setup failsafe actions, leak detection, and arming checks.");
    }
    return tr("Safety Setup is used to setup triggers for Return to Land as well as the settings for Return to Land itself.");
}

namespace {
// Sorts vehicle types into the groups that share safety pages. The setup and summary URLs both go
// through it, so a type added to the switch gets a matching pair.
enum class SafetyKind { Standard, Sub, NotSupported };
SafetyKind safetyKind(int mavType)
{
    switch (mavType) {
    case MAV_TYPE_FIXED_WING:
    case MAV_TYPE_QUADROTOR:
    case MAV_TYPE_COAXIAL:
    case MAV_TYPE_HELICOPTER:
    case MAV_TYPE_GROUND_ROVER:
    case MAV_TYPE_HEXAROTOR:
    case MAV_TYPE_OCTOROTOR:
    case MAV_TYPE_TRICOPTER:
        return SafetyKind::Standard;
    case MAV_TYPE_SUBMARINE:
        return SafetyKind::Sub;
    // A type not listed above, such as an airship, gets the "not supported" page for both setup
    // and summary, not an empty URL.
    default:
        return SafetyKind::NotSupported;
    }
}
} // namespace

QUrl APMSafetyComponent::setupSource() const
{
    switch (safetyKind(_mavType())) {
    case SafetyKind::Standard: return QUrl(qml("APMSafetyComponent.qml"));
    case SafetyKind::Sub:      return QUrl(qml("APMSafetyComponentSub.qml"));
    default:                   return QUrl(qml("APMNotSupported.qml"));
    }
}

QUrl APMSafetyComponent::summaryQmlSource() const
{
    switch (safetyKind(_mavType())) {
    case SafetyKind::Standard: return QUrl(qml("APMSafetyComponentSummary.qml"));
    case SafetyKind::Sub:      return QUrl(qml("APMSafetyComponentSummarySub.qml"));
    default:                   return QUrl(qml("APMNotSupported.qml"));
    }
}

// The empty string is the summary file: this page has a setup view but names no summary.
APMHeliComponent::APMHeliComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Heli"), tr("Heli Setup is used to setup parameters which are specific to a helicopter."),
                      QStringLiteral("/res/helicoptericon.svg"), qml("APMHeliComponent.qml"), QString(), true, false},
                     parent)
{
}

// Both page files are left empty. setupSource() fills in the setup page by type, and no summary is
// named.
APMTuningComponent::APMTuningComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Tuning"), tr("Tuning Setup is used to tune the flight characteristics of the Vehicle."),
                      QStringLiteral("/qmlimages/TuningComponentIcon.png"), QString(), QString(), true, false},
                     parent)
{
}

// The type is read once, so both tests judge the same value. A vehicle that is neither a
// multirotor nor a submarine, such as a fixed wing, gets an empty URL.
QUrl APMTuningComponent::setupSource() const
{
    const int type = _mavType();
    if (SetupPageTypes::isMultiRotorType(type)) {
        return QUrl(qml("APMTuningComponentCopter.qml"));
    }
    if (isSubmarine(type)) {
        return QUrl(qml("APMTuningComponentSub.qml"));
    }
    return QUrl();
}

// Only the setup file is left empty, since it differs for submarines. The summary file is the same
// for each vehicle type.
APMCameraComponent::APMCameraComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Camera"), tr("Camera setup is used to adjust camera and gimbal settings."),
                      QStringLiteral("/qmlimages/CameraComponentIcon.png"), QString(),
                      qml("APMCameraComponentSummary.qml")},
                     parent)
{
}

QUrl APMCameraComponent::setupSource() const
{
    return QUrl(isSubmarine(_mavType()) ? qml("APMCameraSubComponent.qml") : qml("APMCameraComponent.qml"));
}

APMLightsComponent::APMLightsComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Lights"), tr("Lights setup is used to adjust light output channels."),
                      QStringLiteral("/qmlimages/LightsComponentIcon.png"), qml("APMLightsComponent.qml"),
                      qml("APMLightsComponentSummary.qml")},
                     parent)
{
}

// Carries the same translated name as APMAirframeComponent, so the name alone does not tell the
// two pages apart. The description contains HTML formatting, which a plain text view would show
// literally.
APMSubFrameComponent::APMSubFrameComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Frame"),
                      tr("Frame setup allows you to choose your vehicle's motor configuration. Install <b>clockwise</b>"
                         "<br>propellers on the <b>green thrusters</b> and <b>counter-clockwise</b> propellers on the "
                         "<b>blue thrusters</b><br>(or vice-versa). The flight controller will need to be rebooted to "
                         "apply changes.<br>When selecting a frame, you can choose to load the default parameter set "
                         "for that frame configuration if available."),
                      QStringLiteral("/qmlimages/SubFrameComponentIcon.png"), qml("APMSubFrameComponent.qml"),
                      qml("APMSubFrameComponentSummary.qml")},
                     parent)
{
}

APMFollowComponent::APMFollowComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent)
    : FixedSetupPage(vehicle, autopilot,
                     {tr("Follow Me"),
                      tr("Follow Me Setup is used to set where the vehicle keeps itself from the ground station while it "
                         "follows it in the Follow flight mode."),
                      QStringLiteral("/qmlimages/FollowComponentIcon.svg"), qml("APMFollowComponent.qml"),
                      qml("APMFollowComponentSummary.qml"), true, false},
                     parent)
{
}
