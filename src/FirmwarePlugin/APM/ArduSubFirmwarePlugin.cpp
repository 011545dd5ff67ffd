/*
 * Adapts the common ArduPilot plugin to submarines. The constructor sets up modes, parameter
 * renames and display renames. vehicleFactGroups creates a vehicle's submarine values on first
 * request, and from then on adjustIncomingMavlinkMessage copies rangefinder and named-value
 * messages into them before the base class handles the message. The group is kept in the vehicle's
 * instance data, so one plugin object can serve several subs without mixing their values.
 */
#include "ArduSubFirmwarePlugin.h"

#include "Vehicle.h"

#include <QUrl>

#include <cstring>

bool                                                ArduSubFirmwarePlugin::_remapParamNameIntialized = false;
FirmwarePlugin::RemapParamNameMajorVersionMap_t     ArduSubFirmwarePlugin::_remapParamName;

APMSubmarineFactGroup::APMSubmarineFactGroup(QObject* parent)
    : FactGroup(300, QStringLiteral(":/json/Vehicle/SubmarineFact.json"), parent)
{
    // Each fact is added under its own name and starts as NaN, so a value that was never reported
    // can't be mistaken for a real zero.
    for (Fact* fact : { &_camTiltFact, &_tetherTurnsFact, &_lightsLevel1Fact, &_lightsLevel2Fact, &_pilotGainFact,
                        &_inputHoldFact, &_rollPitchToggleFact, &_rangefinderDistanceFact }) {
        _addFact(fact, fact->name());
        fact->setRawValue(qQNaN());
    }
    // Has to come after the loop, which would otherwise overwrite the 2 with NaN.
    _rollPitchToggleFact.setRawValue(2);    // unavailable until the vehicle reports it
}

ArduSubFirmwarePlugin::ArduSubFirmwarePlugin(QObject* parent)
    : APMFirmwarePlugin(parent)
{
    const QMap<uint32_t, QString> names = {
        { 19, QStringLiteral("Manual") },       { 0,  QStringLiteral("Stabilize") },
        { 1,  QStringLiteral("Acro") },         { 2,  QStringLiteral("Depth Hold") },
        { 3,  QStringLiteral("Auto") },         { 4,  QStringLiteral("Guided") },
        { 7,  QStringLiteral("Circle") },       { 9,  QStringLiteral("Surface") },
        { 16, QStringLiteral("Position Hold") },{ 20, QStringLiteral("Motor Detection") },
    };
    QList<APMCustomMode*> modes;
    // Surface (9) and Motor Detection (20) get false as the second argument, the other modes true.
    // A number added here also needs its name in the map above.
    for (uint32_t mode : { 19, 0, 1, 2, 3, 4, 7, 9, 16, 20 }) {
        modes.append(new APMCustomMode(mode, mode != 9 && mode != 20, names));
    }
    _setSupportedModes(modes);

    // The table is static, so only the first plugin object fills it; later ones find the flag set
    // and skip the whole block.
    if (!_remapParamNameIntialized) {
        RemapParamNameMap_t& v35 = _remapParamName[3][5];
        // Ten outputs with four endings give 40 entries. For n = 5 and "_MIN" the name SERVO5_MIN
        // leads to RC5_MIN.
        for (int n = 5; n <= 14; n++) {
            for (const char* ending : { "_FUNCTION", "_MIN", "_MAX", "_REVERSED" }) {
                v35[QStringLiteral("SERVO%1%2").arg(n).arg(QLatin1String(ending))] =
                    QStringLiteral("RC%1%2").arg(n).arg(QLatin1String(ending));
            }
        }
        v35[QStringLiteral("FENCE_ALT_MIN")] = QStringLiteral("FENCE_DEPTH_MAX");

        // Version 3.6 gets a table of its own next to the one for 3.5; entries of one are not
        // repeated in the other.
        RemapParamNameMap_t& v36 = _remapParamName[3][6];
        v36[QStringLiteral("BATT_ARM_VOLT")]    = QStringLiteral("ARMING_MIN_VOLT");
        v36[QStringLiteral("BATT2_ARM_VOLT")]   = QStringLiteral("ARMING_MIN_VOLT2");
        v36[QStringLiteral("BATT_AMP_PERVLT")]  = QStringLiteral("BATT_AMP_PERVOLT");
        v36[QStringLiteral("BATT2_AMP_PERVLT")] = QStringLiteral("BATT2_AMP_PERVOL");
        v36[QStringLiteral("BATT_LOW_MAH")]     = QStringLiteral("FS_BATT_MAH");
        v36[QStringLiteral("BATT_LOW_VOLT")]    = QStringLiteral("FS_BATT_VOLTAGE");
        v36[QStringLiteral("BATT_FS_LOW_ACT")]  = QStringLiteral("FS_BATT_ENABLE");
        v36[QStringLiteral("PSC_POSXY_P")]      = QStringLiteral("POS_XY_P");
        v36[QStringLiteral("PSC_POSZ_P")]       = QStringLiteral("POS_Z_P");
        v36[QStringLiteral("PSC_VELXY_P")]      = QStringLiteral("VEL_XY_P");
        v36[QStringLiteral("PSC_VELXY_I")]      = QStringLiteral("VEL_XY_I");
        v36[QStringLiteral("PSC_VELXY_IMAX")]   = QStringLiteral("VEL_XY_IMAX");
        v36[QStringLiteral("PSC_VELZ_P")]       = QStringLiteral("VEL_Z_P");
        v36[QStringLiteral("PSC_ACCZ_I")]       = QStringLiteral("ACCEL_Z_I");
        v36[QStringLiteral("PSC_ACCZ_D")]       = QStringLiteral("ACCEL_Z_D");
        v36[QStringLiteral("PSC_ACCZ_P")]       = QStringLiteral("ACCEL_Z_P");
        v36[QStringLiteral("PSC_ACCZ_IMAX")]    = QStringLiteral("ACCEL_Z_IMAX");
        v36[QStringLiteral("PSC_ACCZ_FILT")]    = QStringLiteral("ACCEL_Z_FILT");

        _remapParamNameIntialized = true;
    }

    // Keys are metadata names and values the descriptions that adjustMetaData puts in their place.
    // The last three entries hold an empty text, which blanks the description. Unlike the
    // parameter table, this map belongs to the object and is filled for each one.
    _factRenameMap[QStringLiteral("altitudeRelative")] = QStringLiteral("Depth");
    _factRenameMap[QStringLiteral("flightTime")]       = QStringLiteral("Dive Time");
    _factRenameMap[QStringLiteral("altitudeAMSL")]     = QString();
    _factRenameMap[QStringLiteral("hobbs")]            = QString();
    _factRenameMap[QStringLiteral("airSpeed")]         = QString();
}

bool ArduSubFirmwarePlugin::isCapable(const Vehicle* /*vehicle*/, FirmwareCapabilities capabilities)
{
    const int available = SetFlightModeCapability | PauseVehicleCapability;
    // True only if all requested bits are available. Asking for pause and flight mode together
    // gives true, while adding one further capability gives false for the whole request. A request
    // with no bits set gives true.
    return (capabilities & available) == capabilities;
}

int ArduSubFirmwarePlugin::remapParamNameHighestMinorVersion(int majorVersion) const
{
    // Matches the last table filled in the constructor, [3][6]; adding a table for a later minor
    // version means raising this number as well.
    return majorVersion == 3 ? 6 : -1;
}

APMSubmarineFactGroup* ArduSubFirmwarePlugin::infoFactGroup(const Vehicle* vehicle)
{
    // Uses only data that already exists and creates nothing, so the result stays null until
    // vehicleFactGroups has run for this vehicle.
    const APMFirmwarePluginInstanceData* data = existingInstanceData(vehicle);
    return data ? data->subInfoFactGroup.data() : nullptr;
}

QMap<QString, FactGroup*> ArduSubFirmwarePlugin::vehicleFactGroups(Vehicle* vehicle)
{
    APMFirmwarePluginInstanceData* data = instanceData(vehicle);
    if (!data) {
        return {};
    }
    // Created on the first call with the vehicle as parent, so it is deleted along with the
    // vehicle. Later calls return the same group, which keeps its values and the pointers others
    // hold to it.
    if (!data->subInfoFactGroup) {
        data->subInfoFactGroup = new APMSubmarineFactGroup(vehicle);
    }
    return { { QStringLiteral("apmSubInfo"), data->subInfoFactGroup.data() } };
}

bool ArduSubFirmwarePlugin::adjustIncomingMavlinkMessage(Vehicle* vehicle, mavlink_message_t* message)
{
    APMSubmarineFactGroup* group = infoFactGroup(vehicle);
    // Without a group there is nowhere to store the values, and the message goes straight to the
    // base class.
    if (group) {
        switch (message->msgid) {
        case MAVLINK_MSG_ID_RANGEFINDER:
            _handleRangefinder(group, message);
            break;
        case MAVLINK_MSG_ID_NAMED_VALUE_FLOAT:
            _handleNamedValueFloat(group, message);
            break;
        default:
            break;
        }
    }
    // Runs for every message, including the two kinds read above, and its result is the one
    // returned. The handlers come first and so see the message as it was received.
    return APMFirmwarePlugin::adjustIncomingMavlinkMessage(vehicle, message);
}

void ArduSubFirmwarePlugin::_handleRangefinder(APMSubmarineFactGroup* group, mavlink_message_t* message)
{
    mavlink_rangefinder_t rangefinder;
    mavlink_msg_rangefinder_decode(message, &rangefinder);
    group->rangefinderDistance()->setRawValue(rangefinder.distance);
}

void ArduSubFirmwarePlugin::_handleNamedValueFloat(APMSubmarineFactGroup* group, mavlink_message_t* message)
{
    mavlink_named_value_float_t value;
    mavlink_msg_named_value_float_decode(message, &value);

    // The name field has a fixed size and carries no terminating zero when the name fills it
    // completely; strnlen stops at the field's end, where a plain string conversion could read
    // past it.
    const QString name = QString::fromLatin1(value.name, static_cast<int>(strnlen(value.name, sizeof(value.name))));
    // Names must match exactly, including case, and an unknown name is ignored. Tilt, lights and
    // pilot gain arrive as fractions and are stored as percentages: 0.25 becomes 25. Tether turns,
    // input hold and the roll/pitch toggle are stored as received.
    if (name == QLatin1String("CamTilt")) {
        group->camTilt()->setRawValue(value.value * 100.0f);
    } else if (name == QLatin1String("TetherTrn")) {
        group->tetherTurns()->setRawValue(value.value);
    } else if (name == QLatin1String("Lights1")) {
        group->lightsLevel1()->setRawValue(value.value * 100.0f);
    } else if (name == QLatin1String("Lights2")) {
        group->lightsLevel2()->setRawValue(value.value * 100.0f);
    } else if (name == QLatin1String("PilotGain")) {
        group->pilotGain()->setRawValue(value.value * 100.0f);
    } else if (name == QLatin1String("InputHold")) {
        group->inputHold()->setRawValue(value.value);
    } else if (name == QLatin1String("RollPitch")) {
        group->rollPitchToggle()->setRawValue(value.value);
    }
}

QString ArduSubFirmwarePlugin::brandImageIndoor(const Vehicle* /*vehicle*/) const
{
    return QStringLiteral("/qmlimages/APM/BrandImageSub");
}

QString ArduSubFirmwarePlugin::brandImageOutdoor(const Vehicle* /*vehicle*/) const
{
    return QStringLiteral("/qmlimages/APM/BrandImageSub");
}

QString ArduSubFirmwarePlugin::vehicleImageOpaque(const Vehicle* /*vehicle*/) const
{
    return QStringLiteral("/qmlimages/subVehicleArrowOpaque.png");
}

QString ArduSubFirmwarePlugin::vehicleImageOutline(const Vehicle* /*vehicle*/) const
{
    return QStringLiteral("/qmlimages/subVehicleArrowOpaque.png");
}

const QVariantList& ArduSubFirmwarePlugin::toolIndicators(const Vehicle* /*vehicle*/)
{
    // Fills the inherited list once per plugin object, in the order given here. Later calls return
    // the same list for whichever vehicle is asked about.
    if (_toolIndicators.isEmpty()) {
        _toolIndicators = QVariantList({
            QVariant::fromValue(QUrl::fromUserInput(QStringLiteral("qrc:/toolbar/MessageIndicator.qml"))),
            QVariant::fromValue(QUrl::fromUserInput(QStringLiteral("qrc:/toolbar/BatteryIndicator.qml"))),
            QVariant::fromValue(QUrl::fromUserInput(QStringLiteral("qrc:/toolbar/JoystickIndicator.qml"))),
        });
    }
    return _toolIndicators;
}

const QVariantList& ArduSubFirmwarePlugin::modeIndicators(const Vehicle* /*vehicle*/)
{
    // Same scheme as toolIndicators: built on the first call, then reused.
    if (_modeIndicators.isEmpty()) {
        _modeIndicators = QVariantList({
            QVariant::fromValue(QUrl::fromUserInput(QStringLiteral("qrc:/toolbar/ModeIndicator.qml"))),
            QVariant::fromValue(QUrl::fromUserInput(QStringLiteral("qrc:/toolbar/ArmedIndicator.qml"))),
            QVariant::fromValue(QUrl::fromUserInput(QStringLiteral("qrc:/toolbar/MultiVehicleSelector.qml"))),
        });
    }
    return _modeIndicators;
}

void ArduSubFirmwarePlugin::adjustMetaData(MAV_TYPE /*vehicleType*/, FactMetaData* metaData)
{
    // Tests with contains and not with the replacement text, so that an empty replacement is
    // applied too. Metadata whose name is not in the map keeps its description.
    if (metaData && _factRenameMap.contains(metaData->name())) {
        metaData->setShortDescription(_factRenameMap.value(metaData->name()));
    }
}

void ArduSubFirmwarePlugin::initializeStreamRates(Vehicle* vehicle)
{
    // A sub always streams at these rates, whatever the settings say.
    vehicle->requestDataStream(MAV_DATA_STREAM_RAW_SENSORS,     2);
    // The second argument is the requested rate in messages a second; EXTRA1 is the fastest stream
    // at 20.
    vehicle->requestDataStream(MAV_DATA_STREAM_EXTENDED_STATUS, 2);
    vehicle->requestDataStream(MAV_DATA_STREAM_RC_CHANNELS,     2);
    vehicle->requestDataStream(MAV_DATA_STREAM_POSITION,        3);
    vehicle->requestDataStream(MAV_DATA_STREAM_EXTRA1,          20);
    vehicle->requestDataStream(MAV_DATA_STREAM_EXTRA2,          10);
    vehicle->requestDataStream(MAV_DATA_STREAM_EXTRA3,          3);
}
