/*
 * Turns one mission command into an editable plan item and back. _missionItem holds the command
 * and its parameters, command metadata decides which of them the editor shows, and the Fact
 * signals wired in _connectSignals carry an edit on to defaults, altitude, dirty state and editor
 * lists. The altitude has two sides: the user's value and mode, and the frame and param7 derived
 * from them for the vehicle. Items from a vehicle or a file get their values before the signals
 * are connected. setDirty(false) ends each way of building an item, because the steps before it
 * can mark it dirty.
 */
#include "SimpleMissionItem.h"

#include "AppSettings.h"
#include "CameraSection.h"
#include "FactMetaData.h"
#include "JsonHelper.h"
#include "MissionCommandTree.h"
#include "MissionCommandUIInfo.h"
#include "PlanMasterController.h"
#include "SettingsManager.h"
#include "SpeedSection.h"
#include "Vehicle.h"
#include "VyrMAVLink.h"
#include "VyrMath.h"
#include "VyrToolbox.h"

#include <QJsonArray>
#include <QTextStream>

#include <cmath>

namespace {

// Stands for "unknown" or "not specified". NaN differs from everything, itself included, so tests
// for it go through qIsNaN and not ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Shared by all simple items, built by the first one that needs them.
FactMetaData* altitudeMetaData          = nullptr;
// Filled apart from the other three, because its entries come from the command tree. It stays null
// until an item that has a tree sets up its metadata.
FactMetaData* commandMetaData           = nullptr;
// For the raw editor, where a parameter has no label, unit or precision of its own command.
FactMetaData* defaultParamMetaData      = nullptr;
FactMetaData* frameMetaData             = nullptr;

// The position in the array becomes the numeric frame value of the enum, so the order has to
// follow MAV_FRAME: index 3 is MAV_FRAME_GLOBAL_RELATIVE_ALT, which MAVLink also numbers 3. An
// entry put in the middle would shift the values of those after it.
const char* const frameNames[] = {
    "MAV_FRAME_GLOBAL",
    "MAV_FRAME_LOCAL_NED",
    "MAV_FRAME_MISSION",
    "MAV_FRAME_GLOBAL_RELATIVE_ALT",
    "MAV_FRAME_LOCAL_ENU",
    "MAV_FRAME_GLOBAL_INT",
    "MAV_FRAME_GLOBAL_RELATIVE_ALT_INT",
    "MAV_FRAME_LOCAL_OFFSET_NED",
    "MAV_FRAME_BODY_NED",
    "MAV_FRAME_BODY_OFFSET_NED",
    "MAV_FRAME_GLOBAL_TERRAIN_ALT",
    "MAV_FRAME_GLOBAL_TERRAIN_ALT_INT",
};

// Indexed by parameter number minus one. The last three carry two names because their meaning
// depends on the frame.
const char* const rawParamNames[] = { "Param1", "Param2", "Param3", "Param4", "Lat/X", "Lon/Y", "Alt/Z" };

// Relies on the numeric order of the enum. The mode is saved in plan files as a plain number, so
// renumbering the enum would change both this range and the meaning of existing files.
bool isUserAltitudeMode(int mode)
{
    return mode >= TarvelinQmlGlobal::AltitudeModeRelative && mode <= TarvelinQmlGlobal::AltitudeModeTerrainFrame;
}

} // namespace

// A new item takes the defaults of its command at once. With forLoad it stops after the metadata,
// without signals or sections, and one of the load methods completes it; values read from a file
// then cannot set off the reactions meant for user edits.
SimpleMissionItem::SimpleMissionItem(PlanMasterController* masterController, bool flyView, bool forLoad)
    : VisualMissionItem(masterController, flyView)
    , _altitudeFact             (0, QStringLiteral("Altitude"),          FactMetaData::valueTypeDouble)
    , _amslAltAboveTerrainFact  (0, QStringLiteral("Alt above terrain"), FactMetaData::valueTypeDouble)
{
    _init();
    _setupMetaData();
    if (!forLoad) {
        // Has to come before _setDefaultsForCommand, which emits altitudeModeChanged and counts on
        // the connected handler to set the frame.
        _connectSignals();
        _rebuildSections();
        _setDefaultsForCommand();
        _rebuildFacts();
        setDirty(false);
    }
}

// Takes over an existing command. The copy is made before the signals are connected: a command
// change seen by _setDefaultsForCommand would replace the copied parameters with defaults.
SimpleMissionItem::SimpleMissionItem(PlanMasterController* masterController, bool flyView, const MissionItem& missionItem)
    : VisualMissionItem(masterController, flyView)
    , _altitudeFact             (0, QStringLiteral("Altitude"),          FactMetaData::valueTypeDouble)
    , _amslAltAboveTerrainFact  (0, QStringLiteral("Alt above terrain"), FactMetaData::valueTypeDouble)
{
    _init();
    _missionItem = missionItem;

    // A downloaded item: the frame tells the mode.
    switch (_missionItem.frame()) {
    case MAV_FRAME_GLOBAL_TERRAIN_ALT:
        _altitudeMode = TarvelinQmlGlobal::AltitudeModeTerrainFrame;
        break;
    case MAV_FRAME_GLOBAL:
        _altitudeMode = TarvelinQmlGlobal::AltitudeModeAbsolute;
        break;
    // Frames without a mode of their own, such as MAV_FRAME_MISSION, end up here. Only the mode is
    // chosen; the frame in _missionItem stays as it came, so friendlyEditAllowed still judges the
    // original one.
    default:
        _altitudeMode = TarvelinQmlGlobal::AltitudeModeRelative;
        break;
    }
    // param7 is an altitude only for commands that specify one. For the others the altitude fact
    // is left as unknown instead of showing an unrelated number.
    _altitudeFact.setRawValue(specifiesAltitude() ? _missionItem.param7() : kNaN);
    _amslAltAboveTerrainFact.setRawValue(kNaN);

    _isCurrentItem = _missionItem.isCurrentItem();

    // Fly-view items have no editor, so they do without parameter metadata here and without Fact
    // lists below.
    if (!_flyView) {
        _setupMetaData();
    }
    _connectSignals();
    _rebuildSections();
    if (!_flyView) {
        _rebuildFacts();
    }
    // Starts the terrain query for the downloaded position.
    emit coordinateChanged(coordinate());
    // _rebuildSections emitted cameraSectionChanged, which is connected to _setDirty. Without this
    // reset a freshly downloaded item would count as edited.
    setDirty(false);
}

SimpleMissionItem::~SimpleMissionItem() = default;

void SimpleMissionItem::_init()
{
    _editorQml = QStringLiteral("qrc:/qml/SimpleItemEditor.qml");
    VyrToolbox* toolbox = _masterController->toolbox();
    // Without a toolbox there is no tree, and _uiInfo then returns null for every command.
    _commandTree = toolbox ? toolbox->missionCommandTree() : nullptr;
    // These are members, not heap objects. They are destroyed before the QObject base deletes its
    // children, so giving them a parent does not lead to a second delete.
    _altitudeFact.setParent(this);
    _amslAltAboveTerrainFact.setParent(this);
    _textFieldFacts.setParent(this);
    _nanFacts.setParent(this);
    _comboboxFacts.setParent(this);
}

// Called for each item that can be edited, but the shared metadata is built once; afterwards the
// call only attaches it and creates the item's own parameter metadata.
void SimpleMissionItem::_setupMetaData()
{
    // altitudeMetaData stands for frameMetaData and defaultParamMetaData as well: the three are
    // created together in this block, so one test covers them.
    if (!altitudeMetaData) {
        altitudeMetaData = new FactMetaData(FactMetaData::valueTypeDouble);
        altitudeMetaData->setRawUnits(QStringLiteral("m"));
        altitudeMetaData->setRawIncrement(1);
        altitudeMetaData->setDecimalPlaces(2);

        QStringList frameStrings;
        QVariantList frameValues;
        for (int frame = 0; frame < static_cast<int>(sizeof(frameNames) / sizeof(frameNames[0])); frame++) {
            frameStrings.append(QString::fromLatin1(frameNames[frame]));
            frameValues.append(frame);
        }
        frameMetaData = new FactMetaData(FactMetaData::valueTypeUint32);
        frameMetaData->setEnumInfo(frameStrings, frameValues);

        defaultParamMetaData = new FactMetaData(FactMetaData::valueTypeDouble);
        defaultParamMetaData->setDecimalPlaces(7);
    }
    // Tested on its own, so that an item without a command tree does not keep a later one that has
    // a tree from building the command list.
    if (!commandMetaData && _commandTree) {
        QStringList commandStrings;
        QVariantList commandValues;
        for (int command : _commandTree->baseCommandIds()) {
            commandStrings.append(_commandTree->rawName(command));
            commandValues.append(command);
        }
        commandMetaData = new FactMetaData(FactMetaData::valueTypeUint32);
        commandMetaData->setEnumInfo(commandStrings, commandValues);
    }

    if (commandMetaData) {
        _missionItem.commandFact()->setMetaData(commandMetaData);
    }
    _missionItem.frameFact()->setMetaData(frameMetaData);
    _altitudeFact.setMetaData(altitudeMetaData);
    _amslAltAboveTerrainFact.setMetaData(altitudeMetaData);

    // Each item needs its own objects here: _labelParamFact rewrites units and decimals for the
    // current command, and shared metadata would change the other items too. The null test keeps
    // the existing objects if this runs again.
    for (int i = 0; i < 7; i++) {
        if (!_paramMetaData[i]) {
            _paramMetaData[i] = new FactMetaData(FactMetaData::valueTypeDouble, this);
        }
    }
}

// Meant to run once per item, since a second run would double every reaction. Direct connections
// are called in the order they were made, and the command handlers below depend on that order.
void SimpleMissionItem::_connectSignals()
{
    Fact* const paramFacts[] = { _missionItem.param1Fact(), _missionItem.param2Fact(), _missionItem.param3Fact(),
                                 _missionItem.param4Fact(), _missionItem.param5Fact(), _missionItem.param6Fact(),
                                 _missionItem.param7Fact() };

    // Dirty tracking
    for (Fact* fact : paramFacts) {
        // _setDirty does nothing while _ignoreDirtyChangeSignals is set, which is how relabelling
        // a Fact is kept apart from an edit.
        connect(fact, &Fact::valueChanged, this, &SimpleMissionItem::_setDirty);
    }
    connect(_missionItem.frameFact(),   &Fact::valueChanged, this, &SimpleMissionItem::_setDirty);
    connect(_missionItem.commandFact(), &Fact::valueChanged, this, &SimpleMissionItem::_setDirty);
    connect(&_missionItem,  &MissionItem::sequenceNumberChanged,        this, &SimpleMissionItem::_setDirty);
    connect(this,           &SimpleMissionItem::altitudeModeChanged,    this, &SimpleMissionItem::_setDirty);

    // Altitude model
    connect(&_altitudeFact, &Fact::valueChanged,                        this, &SimpleMissionItem::_altitudeChanged);
    connect(this,           &SimpleMissionItem::altitudeModeChanged,    this, &SimpleMissionItem::_altitudeModeChanged);
    connect(this,           &SimpleMissionItem::terrainAltitudeChanged, this, &SimpleMissionItem::_terrainAltChanged);

    connect(this,           &SimpleMissionItem::sequenceNumberChanged,  this, &SimpleMissionItem::_updateLastSequenceNumber);
    // Replacing the sections counts as an edit. Code that builds an item therefore has to clear
    // the dirty state after _rebuildSections, not before.
    connect(this,           &SimpleMissionItem::cameraSectionChanged,   this, &SimpleMissionItem::_setDirty);
    connect(this,           &SimpleMissionItem::cameraSectionChanged,   this, &SimpleMissionItem::_updateLastSequenceNumber);

    // amslEntryAlt is computed on request and not stored, so each of its inputs has to announce
    // the change: param7, the mode, the terrain height and, further down, the planned home
    // position.
    connect(_missionItem.param7Fact(), &Fact::valueChanged,                this, &SimpleMissionItem::_amslEntryAltChanged);
    connect(this,           &SimpleMissionItem::altitudeModeChanged,    this, &SimpleMissionItem::_amslEntryAltChanged);
    connect(this,           &SimpleMissionItem::terrainAltitudeChanged, this, &SimpleMissionItem::_amslEntryAltChanged);
    connect(this,           &SimpleMissionItem::amslEntryAltChanged,    this, &SimpleMissionItem::amslExitAltChanged);

    connect(this,           &SimpleMissionItem::wizardModeChanged,      this, &SimpleMissionItem::readyForSaveStateChanged);

    connect(_missionItem.param5Fact(), &Fact::valueChanged, this, &SimpleMissionItem::_sendCoordinateChanged);
    connect(_missionItem.param6Fact(), &Fact::valueChanged, this, &SimpleMissionItem::_sendCoordinateChanged);
    // Whether param1 to param4 mean a delay, a yaw or a radius depends on the command. The slots
    // check it and emit only when the parameter has that meaning.
    connect(_missionItem.param1Fact(), &Fact::valueChanged, this, &SimpleMissionItem::_possibleAdditionalTimeDelayChanged);
    connect(_missionItem.param4Fact(), &Fact::valueChanged, this, &SimpleMissionItem::_possibleVehicleYawChanged);
    // Both parameters are watched because the loiter radius sits in param2 or param3 depending on
    // the command, see loiterRadius.
    connect(_missionItem.param2Fact(), &Fact::valueChanged, this, &SimpleMissionItem::_possibleRadiusChanged);
    connect(_missionItem.param3Fact(), &Fact::valueChanged, this, &SimpleMissionItem::_possibleRadiusChanged);

    connect(this, &SimpleMissionItem::coordinateChanged, this, &SimpleMissionItem::exitCoordinateChanged);

    // Auto-continue, command and frame are the inputs of friendlyEditAllowed that live in
    // _missionItem.
    connect(_missionItem.autoContinueFact(), &Fact::valueChanged, this, &SimpleMissionItem::_sendFriendlyEditAllowedChanged);
    connect(_missionItem.commandFact(),      &Fact::valueChanged, this, &SimpleMissionItem::_sendFriendlyEditAllowedChanged);
    connect(_missionItem.frameFact(),        &Fact::valueChanged, this, &SimpleMissionItem::_sendFriendlyEditAllowedChanged);

    // A command change: defaults, then every notification that depends on the command.
    Fact* commandFact = _missionItem.commandFact();
    // Comes before the notifications that follow, so that their receivers already read the new
    // command's parameters and altitude.
    connect(commandFact, &Fact::valueChanged, this, &SimpleMissionItem::_setDefaultsForCommand);
    connect(commandFact, &Fact::valueChanged, this, &SimpleMissionItem::commandNameChanged);
    connect(commandFact, &Fact::valueChanged, this, &SimpleMissionItem::commandDescriptionChanged);
    connect(commandFact, &Fact::valueChanged, this, &SimpleMissionItem::abbreviationChanged);
    connect(commandFact, &Fact::valueChanged, this, &SimpleMissionItem::specifiesCoordinateChanged);
    connect(commandFact, &Fact::valueChanged, this, &SimpleMissionItem::specifiesAltitudeOnlyChanged);
    connect(commandFact, &Fact::valueChanged, this, &SimpleMissionItem::isStandaloneCoordinateChanged);
    connect(commandFact, &Fact::valueChanged, this, &SimpleMissionItem::isLandCommandChanged);
    connect(commandFact, &Fact::valueChanged, this, &SimpleMissionItem::isLoiterItemChanged);
    connect(commandFact, &Fact::valueChanged, this, &SimpleMissionItem::showLoiterRadiusChanged);

    // Tied to commandChanged and not to the command Fact itself. _sendCommandChanged emits it at
    // the end of the chain, so the lists are rebuilt after the defaults are in place: Fact change,
    // defaults, name and other notifications, commandChanged, rebuild.
    connect(this, &SimpleMissionItem::commandChanged,          this, &SimpleMissionItem::_rebuildFacts);
    connect(this, &SimpleMissionItem::rawEditChanged,          this, &SimpleMissionItem::_rebuildFacts);
    // The flight path decides in which VTOL phase the item is reached, also right after a plan is
    // built from the vehicle's or a file's items: new labels for the same values change nothing.
    connect(this, &SimpleMissionItem::previousVTOLModeChanged, this, [this]() {
        // The old flag is kept and put back, not simply cleared, so that a rebuild inside an
        // already muted step does not switch dirty tracking on again too early.
        const bool ignoreDirty = _ignoreDirtyChangeSignals;
        _ignoreDirtyChangeSignals = true;
        _rebuildFacts();
        _ignoreDirtyChangeSignals = ignoreDirty;
    });

    connect(this,                       &SimpleMissionItem::commandChanged, this, &SimpleMissionItem::_signalIfVTOLTransitionCommand);
    // param1 holds the state a transition command goes to, so editing it changes the VTOL mode
    // without any change of command.
    connect(_missionItem.param1Fact(),  &Fact::valueChanged,                this, &SimpleMissionItem::_signalIfVTOLTransitionCommand);

    // Keep this as the last connection on the command Fact: commandChanged tells listeners that
    // the defaults have been applied.
    connect(commandFact, &Fact::valueChanged, this, &SimpleMissionItem::_sendCommandChanged);

    connect(&_missionItem, &MissionItem::sequenceNumberChanged,       this, &SimpleMissionItem::sequenceNumberChanged);
    connect(&_missionItem, &MissionItem::specifiedFlightSpeedChanged, this, &SimpleMissionItem::specifiedFlightSpeedChanged);

    // In relative mode the AMSL altitude is measured from home, so moving home changes it although
    // nothing in the item does.
    connect(_missionController, &MissionController::plannedHomePositionChanged, this, &SimpleMissionItem::_amslEntryAltChanged);
    connect(_missionController, &MissionController::plannedHomePositionChanged, this, &SimpleMissionItem::_amslExitAltChanged);
}

// ---- Command metadata ---------------------------------------------------------------------

const MissionCommandUIInfo* SimpleMissionItem::_uiInfo() const
{
    // Callers take null as "nothing known about this command": it then specifies neither
    // coordinate nor altitude, and friendly editing is off.
    if (!_commandTree) {
        return nullptr;
    }
    // The lookup depends on the VTOL mode in which the item is reached, so the same command can
    // get other labels when an earlier item changes. That is why previousVTOLModeChanged leads to
    // a rebuild.
    return _commandTree->getUIInfo(_controllerVehicle, static_cast<VyrMAVLink::VehicleClass_t>(_previousVTOLMode),
                                   _missionItem.command());
}

// The class of the vehicle as a whole. The phase of flight used in _uiInfo plays no part here.
int SimpleMissionItem::_vehicleClass() const
{
    return VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(_controllerVehicle->vehicleType()));
}

// Parameters are numbered from 1 to 7 as in MAVLink. Any other number gives null, which a caller
// using a number from metadata has to check.
Fact* SimpleMissionItem::_paramFact(int param)
{
    switch (param) {
    case 1: return _missionItem.param1Fact();
    case 2: return _missionItem.param2Fact();
    case 3: return _missionItem.param3Fact();
    case 4: return _missionItem.param4Fact();
    case 5: return _missionItem.param5Fact();
    case 6: return _missionItem.param6Fact();
    case 7: return _missionItem.param7Fact();
    default: return nullptr;
    }
}

QString SimpleMissionItem::category() const
{
    const MissionCommandUIInfo* uiInfo = _uiInfo();
    return uiInfo ? uiInfo->category() : QString();
}

bool SimpleMissionItem::isStandaloneCoordinate() const
{
    const MissionCommandUIInfo* uiInfo = _uiInfo();
    return uiInfo && uiInfo->isStandaloneCoordinate();
}

bool SimpleMissionItem::specifiesCoordinate() const
{
    const MissionCommandUIInfo* uiInfo = _uiInfo();
    return uiInfo && uiInfo->specifiesCoordinate();
}

bool SimpleMissionItem::specifiesAltitudeOnly() const
{
    const MissionCommandUIInfo* uiInfo = _uiInfo();
    return uiInfo && uiInfo->specifiesAltitudeOnly();
}

// Decides whether the altitude model applies at all. When it is false, _altitudeChanged and
// _terrainAltChanged return early and leave param7 to the command's own meaning.
bool SimpleMissionItem::specifiesAltitude() const
{
    return specifiesCoordinate() || specifiesAltitudeOnly();
}

bool SimpleMissionItem::isLandCommand() const
{
    return _commandTree && _commandTree->isLandCommand(_missionItem.command());
}

bool SimpleMissionItem::isLoiterItem() const
{
    const MissionCommandUIInfo* uiInfo = _uiInfo();
    return uiInfo && uiInfo->isLoiterCommand();
}

// Other vehicle classes do not get the radius shown, even for a loiter command with a coordinate.
bool SimpleMissionItem::showLoiterRadius() const
{
    const int vehicleClass = _vehicleClass();
    return specifiesCoordinate() && (vehicleClass == VyrMAVLink::FixedWing || vehicleClass == VyrMAVLink::VTOL)
            && isLoiterItem();
}

// MAV_CMD_NAV_LOITER_TO_ALT carries its radius in param2, the other loiter commands in param3.
// setLoiterRadius has to keep the same split. NaN means that the item does not loiter.
double SimpleMissionItem::loiterRadius() const
{
    if (!isLoiterItem()) {
        return kNaN;
    }
    return _missionItem.command() == MAV_CMD_NAV_LOITER_TO_ALT ? _missionItem.param2() : _missionItem.param3();
}

// Emits nothing itself: the change of param2 or param3 reaches _possibleRadiusChanged, which sends
// loiterRadiusChanged.
void SimpleMissionItem::setLoiterRadius(double loiterRadius)
{
    if (!isLoiterItem()) {
        return;
    }
    if (_missionItem.command() == MAV_CMD_NAV_LOITER_TO_ALT) {
        _missionItem.setParam2(loiterRadius);
    } else {
        _missionItem.setParam3(loiterRadius);
    }
}

QString SimpleMissionItem::commandName() const
{
    const MissionCommandUIInfo* uiInfo = _uiInfo();
    if (uiInfo) {
        return uiInfo->friendlyName();
    }
    // An unknown command still gets a readable name with its number, for example "Unknown: 12345",
    // so the plan can be shown.
    qWarning() << "Request for command name on unknown command";
    return tr("Unknown: %1").arg(_missionItem.command());
}

QString SimpleMissionItem::commandDescription() const
{
    const MissionCommandUIInfo* uiInfo = _uiInfo();
    if (uiInfo) {
        return uiInfo->description();
    }
    qWarning() << "Should not ask for command description on unknown command";
    return commandName();
}

QString SimpleMissionItem::abbreviation() const
{
    switch (_missionItem.command()) {
    case MAV_CMD_NAV_LOITER_UNLIM:
    case MAV_CMD_NAV_LOITER_TURNS:
    case MAV_CMD_NAV_LOITER_TIME:
    case MAV_CMD_NAV_LOITER_TO_ALT:
        return tr("Loiter");
    case MAV_CMD_NAV_LAND:
        return tr("Land");
    case MAV_CMD_NAV_TAKEOFF:
        return tr("Takeoff");
    case MAV_CMD_NAV_VTOL_TAKEOFF:
        return tr("Transition Direction");
    case MAV_CMD_NAV_VTOL_LAND:
        return tr("VTOL Land");
    case MAV_CMD_DO_SET_ROI_LOCATION:
    case MAV_CMD_DO_SET_ROI:
        return tr("ROI");
    default:
        return QString();
    }
}

// The friendly editor is offered only if it can show the item completely. It needs metadata that
// allows it and, as the checks below ask, nothing in the item that only the raw editor displays.
bool SimpleMissionItem::friendlyEditAllowed() const
{
    const MissionCommandUIInfo* uiInfo = _uiInfo();
    if (!uiInfo || !uiInfo->friendlyEdit()) {
        return false;
    }
    if (!_missionItem.autoContinue()) {
        return false;
    }
    // With an altitude, the frame has to be one of the three that _altitudeModeChanged can
    // produce. MAV_FRAME_GLOBAL_INT, for example, has no altitude mode here, so such an item opens
    // in the raw editor.
    if (specifiesAltitude()) {
        const MAV_FRAME frame = _missionItem.frame();
        return frame == MAV_FRAME_GLOBAL || frame == MAV_FRAME_GLOBAL_RELATIVE_ALT || frame == MAV_FRAME_GLOBAL_TERRAIN_ALT;
    }
    return true;
}

// Raw editing is either the user's choice or forced by an item the friendly editor cannot show.
// The effective state can thus be true while _rawEdit is false.
bool SimpleMissionItem::rawEdit() const
{
    return _rawEdit || !friendlyEditAllowed();
}

void SimpleMissionItem::setRawEdit(bool rawEdit)
{
    // The comparison uses the effective state. If raw editing is already forced, switching it on
    // stores the wish but emits nothing, since the editor does not change.
    const bool oldRawEdit = this->rawEdit();
    _rawEdit = rawEdit;
    if (rawEdit != oldRawEdit) {
        emit rawEditChanged(this->rawEdit());
    }
}

void SimpleMissionItem::setCommand(int command)
{
    if (command != _missionItem.command()) {
        _missionItem.setCommand(static_cast<MAV_CMD>(command));
        // Comes after setCommand, whose signals have applied the defaults, because the new command
        // decides whether the sections are available. Settings made in the old sections are
        // dropped with them.
        _rebuildSections();
    }
}

// Stores the mode only. Frame, param7 and the above-terrain value follow in _altitudeModeChanged
// through the signal, so on an item whose signals are not yet connected they stay as they are.
void SimpleMissionItem::setAltitudeMode(TarvelinQmlGlobal::AltMode altitudeMode)
{
    if (altitudeMode != _altitudeMode) {
        _altitudeMode = altitudeMode;
        emit altitudeModeChanged();
    }
}

// ---- Visual item operations ---------------------------------------------------------------

QGeoCoordinate SimpleMissionItem::coordinate() const
{
    const double latitude = _missionItem.param5();
    const double longitude = _missionItem.param6();
    // One missing half makes the whole position invalid, so callers test isValid() and do not meet
    // a half-filled coordinate.
    if (qIsNaN(latitude) || qIsNaN(longitude)) {
        return QGeoCoordinate();
    }
    return QGeoCoordinate(latitude, longitude);
}

void SimpleMissionItem::setCoordinate(const QGeoCoordinate& coordinate)
{
    // The altitude of the coordinate is never used: the altitude model owns param7.
    if (_missionItem.param5() != coordinate.latitude() || _missionItem.param6() != coordinate.longitude()) {
        _missionItem.setParam5(coordinate.latitude());
        _missionItem.setParam6(coordinate.longitude());
    }
}

// Brings the altitude to metres above sea level. With param7 at 50 and home at 100, relative mode
// gives 150; in terrain-frame mode over ground at 120 it gives 170. The two modes in between need
// no sum, because their param7 is already AMSL. NaN means the altitude cannot be told yet.
double SimpleMissionItem::amslEntryAlt() const
{
    switch (_altitudeMode) {
    case TarvelinQmlGlobal::AltitudeModeRelative: {
        const QGeoCoordinate home = _missionController->plannedHomePosition();
        // Without a valid home the result is unknown. Counting from zero would give a plausible
        // but false altitude.
        return home.isValid() ? _missionItem.param7() + home.altitude() : kNaN;
    }
    case TarvelinQmlGlobal::AltitudeModeAbsolute:
    case TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain:
        return _missionItem.param7();
    case TarvelinQmlGlobal::AltitudeModeTerrainFrame:
        // While the terrain height is still NaN the sum is NaN too, so no separate test is needed.
        return _missionItem.param7() + _terrainAltitude;
    case TarvelinQmlGlobal::AltitudeModeMixed:
        qWarning() << "Internal Error SimpleMissionItem::amslEntryAlt: Invalid altitudeMode:AltitudeModeMixed";
        return kNaN;
    case TarvelinQmlGlobal::AltitudeModeNone:
        qWarning() << "Internal Error SimpleMissionItem::amslEntryAlt: Invalid altitudeMode:AltitudeModeNone";
        return kNaN;
    }
    qWarning() << "Internal Error SimpleMissionItem::amslEntryAlt: Invalid altitudeMode:" << _altitudeMode;
    return kNaN;
}

// A speed switched on in the section wins, as its command follows the item's own in the mission.
double SimpleMissionItem::specifiedFlightSpeed()
{
    if (_speedSection && _speedSection->specifyFlightSpeed()) {
        return _speedSection->flightSpeed()->rawValue().toDouble();
    }
    return _missionItem.specifiedFlightSpeed();
}

double SimpleMissionItem::specifiedGimbalYaw()
{
    return (_cameraSection && _cameraSection->available()) ? _cameraSection->specifiedGimbalYaw()
                                                           : _missionItem.specifiedGimbalYaw();
}

double SimpleMissionItem::specifiedGimbalPitch()
{
    return (_cameraSection && _cameraSection->available()) ? _cameraSection->specifiedGimbalPitch()
                                                           : _missionItem.specifiedGimbalPitch();
}

// NaN for all commands but the waypoint: param4 of another command is not reported as a yaw from
// here.
double SimpleMissionItem::specifiedVehicleYaw()
{
    return _missionItem.command() == MAV_CMD_NAV_WAYPOINT ? _missionItem.param4() : kNaN;
}

// The three commands hold a time in param1. _possibleAdditionalTimeDelayChanged lists the same
// ones, and a command added here has to be added there, or edits of its delay go unannounced.
double SimpleMissionItem::additionalTimeDelay() const
{
    switch (_missionItem.command()) {
    case MAV_CMD_NAV_WAYPOINT:
    case MAV_CMD_NAV_DELAY:
    case MAV_CMD_CONDITION_DELAY:
        return _missionItem.param1();
    default:
        return 0;
    }
}

// The section values follow the mission only while their switch is off. Once the user has
// specified a speed or gimbal angle, it is left alone. NaN in the status means that no value is
// known at this point, and then the last one stays.
void SimpleMissionItem::setMissionFlightStatus(MissionController::MissionFlightStatus_t& missionFlightStatus)
{
    VisualMissionItem::setMissionFlightStatus(missionFlightStatus);

    // A section switched on later starts from the values in force at this point of the mission.
    if (_speedSection && _speedSection->available() && !_speedSection->specifyFlightSpeed()
            && !qIsNaN(missionFlightStatus.vehicleSpeed)
            && !fuzzyCompare(missionFlightStatus.vehicleSpeed, _speedSection->flightSpeed()->rawValue().toDouble())) {
        _speedSection->flightSpeed()->setRawValue(missionFlightStatus.vehicleSpeed);
    }
    if (_cameraSection && _cameraSection->available() && !_cameraSection->specifyGimbal()) {
        if (!qIsNaN(missionFlightStatus.gimbalYaw)
                && !fuzzyCompare(missionFlightStatus.gimbalYaw, _cameraSection->gimbalYaw()->rawValue().toDouble())) {
            _cameraSection->gimbalYaw()->setRawValue(missionFlightStatus.gimbalYaw);
        }
        if (!qIsNaN(missionFlightStatus.gimbalPitch)
                && !fuzzyCompare(missionFlightStatus.gimbalPitch, _cameraSection->gimbalPitch()->rawValue().toDouble())) {
            _cameraSection->gimbalPitch()->setRawValue(missionFlightStatus.gimbalPitch);
        }
    }
}

// Clearing goes down to the sections, setting does not: a section keeps track of its own edits and
// reports them upwards through _sectionDirtyChanged. The signal goes out on every call, also when
// the state stays the same.
void SimpleMissionItem::setDirty(bool dirty)
{
    _dirty = dirty;
    if (!dirty) {
        if (_cameraSection) {
            _cameraSection->setDirty(false);
        }
        if (_speedSection) {
            _speedSection->setDirty(false);
        }
    }
    emit dirtyChanged(dirty);
}

void SimpleMissionItem::setSequenceNumber(int sequenceNumber)
{
    if (_missionItem.sequenceNumber() != sequenceNumber) {
        _missionItem.setSequenceNumber(sequenceNumber);
        emit sequenceNumberChanged(sequenceNumber);
        emit abbreviationChanged();
    }
}

// The item takes one number for its own command and one for each section command. At number 4,
// with two camera commands and one speed command, the last is 7. This has to agree with
// appendMissionItems, or the numbers of the following items would overlap or leave gaps.
int SimpleMissionItem::lastSequenceNumber() const
{
    int lastSequenceNumber = sequenceNumber();
    if (_cameraSection) {
        lastSequenceNumber += _cameraSection->itemCount();
    }
    if (_speedSection) {
        lastSequenceNumber += _speedSection->itemCount();
    }
    return lastSequenceNumber;
}

VisualMissionItem::ReadyForSaveState SimpleMissionItem::readyForSaveState() const
{
    // While the wizard is still running, the item is unfinished whatever its values are.
    // wizardModeChanged therefore also triggers readyForSaveStateChanged.
    if (_wizardMode) {
        return NotReadyForSaveData;
    }
    // A coordinate command that never got a position (no map centre to place it at).
    if (specifiesCoordinate() && (qIsNaN(_missionItem.param5()) || qIsNaN(_missionItem.param6()))) {
        return NotReadyForSaveData;
    }
    // In the calculated above-terrain mode param7 stays NaN until the terrain height arrives. That
    // is reported as waiting for terrain, not as missing data, and _terrainAltChanged announces
    // the end of the wait.
    if (specifiesAltitude() && qIsNaN(_missionItem.param7())) {
        return NotReadyForSaveTerrain;
    }
    return ReadyForSave;
}

void SimpleMissionItem::applyNewAltitude(double newAltitude)
{
    const MissionCommandUIInfo* uiInfo = _uiInfo();
    if (uiInfo && (uiInfo->specifiesCoordinate() || uiInfo->specifiesAltitudeOnly())) {
        const int command = _missionItem.command();
        // Landing commands keep their altitude when a new one is applied to the plan.
        if (command != MAV_CMD_NAV_LAND && command != MAV_CMD_NAV_VTOL_LAND) {
            // Only the user's value is set. The mode decides in _altitudeChanged what reaches
            // param7.
            _altitudeFact.setRawValue(newAltitude);
        }
    }
}

// The item's own command comes first, then camera, then speed, each section moving seqNum past
// what it appended. An item at 4 with two camera commands and one speed command fills 4, 5, 6 and
// 7. The copies belong to missionItemParent, not to this item.
void SimpleMissionItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    int seqNum = sequenceNumber();
    items.append(new MissionItem(_missionItem, missionItemParent));
    seqNum++;
    if (_cameraSection) {
        _cameraSection->appendSectionItems(items, missionItemParent, seqNum);
    }
    if (_speedSection) {
        _speedSection->appendSectionItems(items, missionItemParent, seqNum);
    }
}

// ---- Persistence --------------------------------------------------------------------------

void SimpleMissionItem::save(QJsonArray& missionItems)
{
    QList<MissionItem*> items;
    // These copies serve only to write the JSON and are deleted at the end, so the same expansion
    // is used for files as for any other caller.
    appendMissionItems(items, this);

    for (int i = 0; i < items.count(); i++) {
        QJsonObject saveObject;
        items[i]->save(saveObject);
        // Only the first object is the item's own command. The ones after it come from the
        // sections and have no altitude mode to keep.
        if (i == 0 && specifiesAltitude()) {
            const double altitude = _altitudeFact.rawValue().toDouble();
            const double amslAltAboveTerrain = _amslAltAboveTerrainFact.rawValue().toDouble();
            saveObject[QLatin1String(jsonAltitudeModeKey)]        = static_cast<int>(_altitudeMode);
            // JSON has no NaN, so an unknown altitude is written as null. load reads it back
            // through JsonHelper::doubleOrNaN.
            saveObject[QLatin1String(jsonAltitudeKey)]            = qIsNaN(altitude) ? QJsonValue() : QJsonValue(altitude);
            saveObject[QLatin1String(jsonAMSLAltAboveTerrainKey)] = qIsNaN(amslAltAboveTerrain) ? QJsonValue() : QJsonValue(amslAltAboveTerrain);
        }
        missionItems.append(saveObject);
    }
    qDeleteAll(items);
}

void SimpleMissionItem::_restoreAltitudeFromFrame()
{
    // A terrain frame is followed by the vehicle: the same mode a download gives it.
    switch (_missionItem.frame()) {
    case MAV_FRAME_GLOBAL_RELATIVE_ALT:
        _altitudeMode = TarvelinQmlGlobal::AltitudeModeRelative;
        break;
    case MAV_FRAME_GLOBAL_TERRAIN_ALT:
        _altitudeMode = TarvelinQmlGlobal::AltitudeModeTerrainFrame;
        break;
    // All other frames count as absolute here, whereas the constructor that takes a MissionItem
    // falls back to relative.
    default:
        _altitudeMode = TarvelinQmlGlobal::AltitudeModeAbsolute;
        break;
    }
    // Runs before _connectSignals, so filling the Fact neither rewrites param7 nor marks the item
    // dirty.
    _altitudeFact.setRawValue(_missionItem.param7());
    _amslAltAboveTerrainFact.setRawValue(kNaN);
}

// Completes an item built with forLoad. Values are read and checked first; signals, sections and
// Fact lists follow only when all went well. After a false return the item is left half filled and
// unconnected, with the reason in errorString.
bool SimpleMissionItem::load(const QJsonObject& json, int sequenceNumber, QString& errorString)
{
    if (!_missionItem.load(json, sequenceNumber, errorString)) {
        return false;
    }

    // Needs the command just loaded, since its metadata tells whether there is an altitude.
    if (specifiesAltitude()) {
        const QString modeKey       = QString::fromLatin1(jsonAltitudeModeKey);
        const QString altitudeKey   = QString::fromLatin1(jsonAltitudeKey);
        const QString amslKey       = QString::fromLatin1(jsonAMSLAltAboveTerrainKey);
        // The three keys belong together: a single one is enough to have all of them checked. If
        // none is present, the plan carries no altitude mode and it is worked out from the frame.
        if (json.contains(modeKey) || json.contains(altitudeKey) || json.contains(amslKey)) {
            const QList<JsonHelper::KeyCheck> keyInfoList = {
                { modeKey,      QJsonValue::Double, true },
                { altitudeKey,  QJsonValue::Double, true },
                { amslKey,      QJsonValue::Double, true },
            };
            if (!JsonHelper::checkKeys(json, keyInfoList, errorString)) {
                return false;
            }
            const QJsonValue modeValue = json[modeKey];
            // toInt returns the fallback -1 for anything that is not a whole number. A mode of 2.5
            // thus becomes -1, falls outside the range and is rejected, not rounded to a
            // neighbouring mode.
            const int mode = modeValue.isNull() ? -1 : modeValue.toInt(-1);
            if (!isUserAltitudeMode(mode) || modeValue.toDouble() != mode) {
                errorString = tr("%1 %2 is not an altitude mode of a simple item (1 to 4)")
                                  .arg(modeKey, modeValue.isNull() ? QStringLiteral("null") : QString::number(modeValue.toDouble()));
                return false;
            }
            // Assigned directly and not through setAltitudeMode, so the frame and param7 read from
            // the file stay untouched.
            _altitudeMode = static_cast<TarvelinQmlGlobal::AltMode>(mode);
            _altitudeFact.setRawValue(JsonHelper::doubleOrNaN(json[altitudeKey]));
            _amslAltAboveTerrainFact.setRawValue(JsonHelper::doubleOrNaN(json[amslKey]));
        } else {
            _restoreAltitudeFromFrame();
        }
    }

    // Connected only now: while the command and parameters were being read, the handlers would
    // have replaced them with defaults.
    _connectSignals();
    _rebuildSections();
    _rebuildFacts();
    setDirty(false);
    return true;
}

// The text format has no altitude keys, so the mode is always worked out from the frame. The rest
// follows the same order as the JSON load, for the same reasons.
bool SimpleMissionItem::load(QTextStream& loadStream)
{
    if (!_missionItem.load(loadStream)) {
        return false;
    }
    if (specifiesAltitude()) {
        _restoreAltitudeFromFrame();
    }
    _connectSignals();
    _rebuildSections();
    _rebuildFacts();
    setDirty(false);
    return true;
}

// ---- Sections -----------------------------------------------------------------------------

void SimpleMissionItem::_rebuildSections()
{
    // The pointers are null on the first call, while the item is being built.
    if (_cameraSection) {
        // The old section lives on until the event loop deletes it. Cutting its connections first
        // keeps late signals from it out of this item's dirty state and numbering. deleteLater
        // also covers the case that the call comes from one of its own signals.
        disconnect(_cameraSection, nullptr, this, nullptr);
        _cameraSection->deleteLater();
    }
    if (_speedSection) {
        disconnect(_speedSection, nullptr, this, nullptr);
        _speedSection->deleteLater();
    }

    _cameraSection = new CameraSection(_masterController, this);
    _speedSection = new SpeedSection(_masterController, this);
    // Set before the connections below, so the item does not hear of this step. The signals at the
    // end of the method announce the new sections as a whole.
    if (_missionItem.command() == MAV_CMD_NAV_WAYPOINT) {
        _cameraSection->setAvailable(true);
        _speedSection->setAvailable(true);
    }

    connect(_cameraSection, &CameraSection::dirtyChanged,                 this, &SimpleMissionItem::_sectionDirtyChanged);
    connect(_cameraSection, &CameraSection::itemCountChanged,             this, &SimpleMissionItem::_updateLastSequenceNumber);
    connect(_cameraSection, &CameraSection::availableChanged,             this, &SimpleMissionItem::specifiedGimbalYawChanged);
    connect(_cameraSection, &CameraSection::availableChanged,             this, &SimpleMissionItem::specifiedGimbalPitchChanged);
    connect(_cameraSection, &CameraSection::specifiedGimbalYawChanged,    this, &SimpleMissionItem::specifiedGimbalYawChanged);
    connect(_cameraSection, &CameraSection::specifiedGimbalPitchChanged,  this, &SimpleMissionItem::specifiedGimbalPitchChanged);

    connect(_speedSection,  &SpeedSection::dirtyChanged,                  this, &SimpleMissionItem::_sectionDirtyChanged);
    connect(_speedSection,  &SpeedSection::itemCountChanged,              this, &SimpleMissionItem::_updateLastSequenceNumber);
    connect(_speedSection,  &SpeedSection::specifiedFlightSpeedChanged,   this, &SimpleMissionItem::specifiedFlightSpeedChanged);

    emit cameraSectionChanged(_cameraSection);
    emit speedSectionChanged(_speedSection);
    emit lastSequenceNumberChanged(lastSequenceNumber());
}

void SimpleMissionItem::_sectionDirtyChanged(bool dirty)
{
    // Only the change to dirty is passed on. setDirty(false) clears the sections itself, and one
    // section becoming clean says nothing about the rest of the item.
    if (dirty) {
        setDirty(true);
    }
}

void SimpleMissionItem::_updateLastSequenceNumber()
{
    emit lastSequenceNumberChanged(lastSequenceNumber());
}

// ---- Fact lists ---------------------------------------------------------------------------

void SimpleMissionItem::_rebuildFacts()
{
    // Fly-view items have no editor: no metadata and empty Fact lists, also when a VTOL mode
    // change or a raw-edit switch asks for a rebuild.
    if (_flyView) {
        return;
    }
    _rebuildTextFieldFacts();
    _rebuildNaNFacts();
    _rebuildComboBoxFacts();
}

// Shows all seven parameters under neutral names with the shared metadata, whatever the command
// uses them for. The Facts are the same ones the friendly editor labels, so each switch between
// the editors has to name them again.
void SimpleMissionItem::_rebuildRawFacts()
{
    for (int i = 1; i <= 7; i++) {
        Fact* fact = _paramFact(i);
        fact->setName(QString::fromLatin1(rawParamNames[i - 1]));
        fact->setMetaData(defaultParamMetaData);
        _textFieldFacts.insert(_textFieldFacts.count(), fact);
    }
}

// Collects the parameters typed in as plain numbers. Those with a fixed choice go to the combo
// boxes and those where NaN means "unchanged" to the NaN list.
void SimpleMissionItem::_rebuildTextFieldFacts()
{
    _textFieldFacts.clear();

    if (rawEdit()) {
        // The shared metadata is missing if no item has run _setupMetaData yet; the list then
        // stays empty.
        if (defaultParamMetaData) {
            _rebuildRawFacts();
        }
        return;
    }

    const MissionCommandUIInfo* uiInfo = _uiInfo();
    if (!uiInfo) {
        return;
    }
    const bool ignoreDirty = _ignoreDirtyChangeSignals;
    // Naming a Fact and giving it metadata is not an edit. Without this flag, any value change it
    // sets off would mark an untouched plan as dirty.
    _ignoreDirtyChangeSignals = true;
    for (int i = 1; i <= 7; i++) {
        bool showUI = false;
        const MissionCmdParamInfo* paramInfo = uiInfo->paramInfoFor(i, showUI);
        if (paramInfo && showUI && paramInfo->enumStrings().isEmpty() && !paramInfo->nanUnchanged()) {
            Fact* paramFact = _labelParamFact(i, *paramInfo);
            _textFieldFacts.insert(_textFieldFacts.count(), paramFact);
        }
    }
    _ignoreDirtyChangeSignals = ignoreDirty;
}

// Dresses a parameter Fact for the current command and returns it. It changes labels, units and
// decimals in place and does not set the value. paramIndex counts from 1, so parameter 7 uses
// _paramMetaData[6].
Fact* SimpleMissionItem::_labelParamFact(int paramIndex, const MissionCmdParamInfo& paramInfo, bool withEnums)
{
    Fact* paramFact = _paramFact(paramIndex);
    FactMetaData* paramMetaData = _paramMetaData[paramIndex - 1];
    paramFact->setName(paramInfo.label());
    paramMetaData->setDecimalPlaces(paramInfo.decimalPlaces());
    paramMetaData->setRawUnits(paramInfo.units());
    if (withEnums) {
        paramMetaData->setEnumInfo(paramInfo.enumStrings(), paramInfo.enumValues());
    }
    paramFact->setMetaData(paramMetaData);
    return paramFact;
}

void SimpleMissionItem::_rebuildNaNFacts()
{
    _nanFacts.clear();

    if (rawEdit()) {
        return;
    }
    const MissionCommandUIInfo* uiInfo = _uiInfo();
    if (!uiInfo) {
        return;
    }
    const bool ignoreDirty = _ignoreDirtyChangeSignals;
    _ignoreDirtyChangeSignals = true;
    for (int i = 1; i <= 7; i++) {
        bool showUI = false;
        const MissionCmdParamInfo* paramInfo = uiInfo->paramInfoFor(i, showUI);
        if (paramInfo && showUI && paramInfo->nanUnchanged()) {
            Fact* paramFact = _labelParamFact(i, *paramInfo);
            _nanFacts.insert(_nanFacts.count(), paramFact);
        }
    }
    _ignoreDirtyChangeSignals = ignoreDirty;
}

void SimpleMissionItem::_rebuildComboBoxFacts()
{
    _comboboxFacts.clear();

    if (rawEdit()) {
        // In raw mode the command and the frame themselves are what the user picks from a list;
        // the parameters are all plain text fields then.
        _comboboxFacts.insert(_comboboxFacts.count(), _missionItem.commandFact());
        _comboboxFacts.insert(_comboboxFacts.count(), _missionItem.frameFact());
        return;
    }
    const MissionCommandUIInfo* uiInfo = _uiInfo();
    if (!uiInfo) {
        return;
    }
    for (int i = 1; i <= 7; i++) {
        bool showUI = false;
        const MissionCmdParamInfo* paramInfo = uiInfo->paramInfoFor(i, showUI);
        if (paramInfo && showUI && !paramInfo->enumStrings().isEmpty()) {
            Fact* paramFact = _labelParamFact(i, *paramInfo, true /* withEnums */);
            _comboboxFacts.insert(_comboboxFacts.count(), paramFact);
        }
    }
}

// ---- Reactions ----------------------------------------------------------------------------

void SimpleMissionItem::_setDirty()
{
    if (!_ignoreDirtyChangeSignals) {
        _dirty = true;
        emit dirtyChanged(true);
    }
}

void SimpleMissionItem::_sendCommandChanged()
{
    emit commandChanged(command());
}

void SimpleMissionItem::_sendCoordinateChanged()
{
    emit coordinateChanged(coordinate());
}

void SimpleMissionItem::_sendFriendlyEditAllowedChanged()
{
    emit friendlyEditAllowedChanged(friendlyEditAllowed());
}

void SimpleMissionItem::_possibleAdditionalTimeDelayChanged()
{
    switch (_missionItem.command()) {
    case MAV_CMD_NAV_WAYPOINT:
    case MAV_CMD_NAV_DELAY:
    case MAV_CMD_CONDITION_DELAY:
        emit additionalTimeDelayChanged();
        break;
    default:
        break;
    }
}

void SimpleMissionItem::_possibleVehicleYawChanged()
{
    if (_missionItem.command() == MAV_CMD_NAV_WAYPOINT) {
        emit specifiedVehicleYawChanged();
    }
}

// Other commands do not change the VTOL mode from here, so their param1 edits cause no
// recalculation.
void SimpleMissionItem::_signalIfVTOLTransitionCommand()
{
    if (_missionItem.command() == MAV_CMD_DO_VTOL_TRANSITION) {
        emit currentVTOLModeChanged();
    }
}

void SimpleMissionItem::_possibleRadiusChanged()
{
    if (isLoiterItem()) {
        emit loiterRadiusChanged(loiterRadius());
    }
}

// Runs after a command change and for a new item. Old parameters mean something else under the new
// command, so they are zeroed first; then come position, altitude, the metadata defaults, and last
// the values fixed for certain commands. Later steps override earlier ones, so the order matters.
void SimpleMissionItem::_setDefaultsForCommand()
{
    _missionItem.setParam1(0);
    _missionItem.setParam2(0);
    _missionItem.setParam3(0);
    _missionItem.setParam4(0);

    if (specifiesCoordinate() || isStandaloneCoordinate()) {
        // Latitude and longitude both 0 count as "no position yet". A position already set
        // survives a change from one coordinate command to another. With an invalid map centre the
        // values become NaN, which readyForSaveState reports.
        if (_missionItem.param5() == 0 && _missionItem.param6() == 0) {
            _missionItem.setParam5(_mapCenterHint.latitude());
            _missionItem.setParam6(_mapCenterHint.longitude());
        }
    } else {
        _missionItem.setParam5(0);
        _missionItem.setParam6(0);
    }

    // Altitude model for the new command
    _altitudeMode = TarvelinQmlGlobal::AltitudeModeRelative;
    // Emitted directly, since setAltitudeMode stays silent when the mode is already relative. The
    // frame has to be set again even then, for example when the previous command left
    // MAV_FRAME_MISSION behind.
    emit altitudeModeChanged();
    _amslAltAboveTerrainFact.setRawValue(kNaN);
    if (specifiesAltitude()) {
        VyrToolbox* toolbox = _masterController->toolbox();
        const double defaultAltitude = toolbox ? toolbox->settingsManager()->appSettings()->defaultMissionItemAltitude()->rawValue().toDouble()
                                               : 50.0;
        _altitudeFact.setRawValue(defaultAltitude);
        // Written here as well, so that param7 does not depend on the altitude Fact reporting a
        // change: the new default may equal the old value.
        _missionItem.setParam7(defaultAltitude);

        // A takeoff is measured from the ground it starts from, so it does not follow the plan's
        // default mode.
        TarvelinQmlGlobal::AltMode altitudeMode = isTakeoffItem() ? TarvelinQmlGlobal::AltitudeModeRelative
                                                                  : _missionController->globalAltitudeModeDefault();
        // Terrain is only asked for under a coordinate: an altitude-only command would wait for
        // it for ever and could never be saved.
        if (altitudeMode == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain && !specifiesCoordinate()) {
            altitudeMode = TarvelinQmlGlobal::AltitudeModeRelative;
        }
        setAltitudeMode(altitudeMode);
    } else {
        _altitudeFact.setRawValue(0);
        _missionItem.setParam7(0);
        // Must come after the altitudeModeChanged above, whose handler has just set a
        // relative-altitude frame that a command without altitude should not carry.
        _missionItem.setFrame(MAV_FRAME_MISSION);
    }

    const MissionCommandUIInfo* uiInfo = _uiInfo();
    if (uiInfo) {
        // showUI is not looked at: a parameter hidden from the editor still has to be sent with
        // its proper default and not with the zero set above.
        for (int i = 1; i <= 7; i++) {
            bool showUI = false;
            const MissionCmdParamInfo* paramInfo = uiInfo->paramInfoFor(i, showUI);
            if (paramInfo) {
                if (Fact* fact = _paramFact(paramInfo->param())) {
                    fact->setRawValue(paramInfo->defaultValue());
                }
            }
        }
    }

    const int command = _missionItem.command();
    if (command == MAV_CMD_NAV_WAYPOINT) {
        // Placed after the loop so that it overrides whatever default the metadata gives.
        _missionItem.setParam2(0);     // acceptance radius
    } else if ((uiInfo && uiInfo->isLandCommand()) || command == MAV_CMD_DO_SET_ROI_LOCATION) {
        _altitudeFact.setRawValue(0);
        _missionItem.setParam7(0);
    }

    // friendlyEditAllowed insists on auto-continue, so without it the new command would open in
    // the raw editor.
    _missionItem.setAutoContinue(true);
    setRawEdit(false);
}

// ---- Altitude model -----------------------------------------------------------------------

void SimpleMissionItem::_altitudeModeChanged()
{
    // Gives the item the frame that matches the mode, then lets _altitudeChanged work out param7
    // for it.
    switch (_altitudeMode) {
    case TarvelinQmlGlobal::AltitudeModeMixed:
        qWarning() << "Internal Error SimpleMissionItem::_altitudeModeChanged: Invalid altitudeMode == AltitudeModeMixed";
        break;
    case TarvelinQmlGlobal::AltitudeModeNone:
        qWarning() << "Internal Error SimpleMissionItem::_altitudeModeChanged: Invalid altitudeMode == AltitudeModeNone";
        break;
    case TarvelinQmlGlobal::AltitudeModeRelative:
        _missionItem.setFrame(MAV_FRAME_GLOBAL_RELATIVE_ALT);
        break;
    case TarvelinQmlGlobal::AltitudeModeAbsolute:
        _missionItem.setFrame(MAV_FRAME_GLOBAL);
        break;
    case TarvelinQmlGlobal::AltitudeModeTerrainFrame:
        _missionItem.setFrame(MAV_FRAME_GLOBAL_TERRAIN_ALT);
        break;
    case TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain:
        // The vehicle gets a plain AMSL altitude, because the terrain is added on this side.
        // param7 goes to NaN first, so an altitude from the old mode cannot be saved as AMSL while
        // the terrain height is unknown.
        _missionItem.setFrame(MAV_FRAME_GLOBAL);
        _missionItem.setParam7(kNaN);
        _amslAltAboveTerrainFact.setRawValue(kNaN);
        break;
    }
    _altitudeChanged();
}

void SimpleMissionItem::_altitudeChanged()
{
    // For other commands param7 has another meaning and must not be overwritten with an altitude.
    if (!specifiesAltitude()) {
        return;
    }
    if (_altitudeMode == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain
            || _altitudeMode == TarvelinQmlGlobal::AltitudeModeTerrainFrame) {
        // Drops the old result, so the comparison in _terrainAltChanged sees a difference and
        // writes the new one.
        _amslAltAboveTerrainFact.setRawValue(kNaN);
        _terrainAltChanged();
        // With the altitude at 50 and terrain at 120, the calculated mode has already stored 170
        // in param7, and the line below would put 50 there. The terrain frame does go on: the
        // vehicle adds the terrain itself and wants the 50, while the 170 only fills the
        // above-terrain Fact.
        if (_altitudeMode == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain) {
            return;
        }
    }
    _missionItem.setParam7(_altitudeFact.rawValue().toDouble());
}

void SimpleMissionItem::_terrainAltChanged()
{
    if (!specifiesAltitude() || (_altitudeMode != TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain
                                 && _altitudeMode != TarvelinQmlGlobal::AltitudeModeTerrainFrame)) {
        return;
    }
    const bool calcAboveTerrain = _altitudeMode == TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain;
    // Also happens when the item moves and the new terrain height is not known yet. The old AMSL
    // altitude belongs to the old position, so it is withdrawn, which keeps the item from being
    // saved until the height arrives.
    if (qIsNaN(_terrainAltitude)) {
        if (calcAboveTerrain) {
            _missionItem.setParam7(kNaN);
        }
        _amslAltAboveTerrainFact.setRawValue(kNaN);
    } else {
        const double newAboveTerrain = _terrainAltitude + _altitudeFact.rawValue().toDouble();
        // A result that has not really changed is not written again, so a repeated terrain answer
        // does not mark the item dirty.
        if (!fuzzyCompare(newAboveTerrain, _amslAltAboveTerrainFact.rawValue().toDouble())) {
            if (calcAboveTerrain) {
                _missionItem.setParam7(newAboveTerrain);
            }
            _amslAltAboveTerrainFact.setRawValue(newAboveTerrain);
        }
    }
    // param7 may just have turned from NaN into a number or back, and readyForSaveState depends on
    // that.
    emit readyForSaveStateChanged();
}
