/*
 * Turns the actuators metadata and the current parameter values of one vehicle into the models
 * offered to QML: outputs, test actuators, actions and the airframe image. init() parses the
 * metadata, drops outputs without anything to configure and runs the first _rebuild(); later
 * parameter changes arrive at parametersChanged(), which leads to further rebuilds. A rebuild
 * updates the mixer first, because functions, labels and required functions are read from it
 * afterwards. The geometry records live in a shared image provider under the vehicle id, and the
 * motor assignment methods set their highlights on those same records.
 */
#include "Actuators.h"

#include "GeometryImage.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace ActuatorActions;

Action::Action(QObject* parent, const Config& action, const QString& label, int outputFunction, Vehicle* vehicle)
    : QObject(parent), _label(label), _outputFunction(outputFunction), _type(action.type), _vehicle(vehicle)
{
}

// Allows one command at a time: a call made before the acknowledgement has arrived returns without
// sending, as does a call without a vehicle.
void Action::trigger()
{
    if (_commandInProgress || !_vehicle) {
        return;
    }
    qCDebug(ActuatorsConfigLog) << "Sending actuator action, function:" << _outputFunction << "type:" << int(_type);
    _commandInProgress = true;
    // The first command parameter carries the action type and the fifth carries 1000 plus the
    // output function, so function 101 goes out as 1101. Passing this as the handler data lets the
    // static ackHandlerEntry() find its object again.
    _vehicle->_sendMavCommandWorker(false, false, &Action::ackHandlerEntry, this, 1, MAV_CMD_CONFIGURE_ACTUATOR,
                                    MAV_FRAME_GLOBAL, float(int(_type)), 0.f, 0.f, 0.f, 1000 + _outputFunction, 0.,
                                    0.f);
}

void Action::ackHandlerEntry(void* resultHandlerData, int /*compId*/, MAV_RESULT commandResult, uint8_t /*progress*/,
                             Vehicle::MavCmdResultFailureCode_t failureCode)
{
    static_cast<Action*>(resultHandlerData)->ackHandler(commandResult, failureCode);
}

void Action::ackHandler(MAV_RESULT commandResult, Vehicle::MavCmdResultFailureCode_t failureCode)
{
    // Cleared before the result is looked at, so a rejected command does not block the next
    // trigger().
    _commandInProgress = false;
    // A no-response failure shows no message here; otherwise every result except accepted does.
    if (failureCode != Vehicle::MavCmdResultNoResponse && commandResult != MAV_RESULT_ACCEPTED) {
        VehicleUserFeedback::instance()->showAppMessage(tr("Actuator action command failed"));
    }
}

ActionGroup::ActionGroup(QObject* parent, const QString& label, Config::Type type)
    : QObject(parent), _label(label), _actions(new QmlObjectListModel(this)), _type(type)
{
}

// Being static, it translates through QCoreApplication with an explicit context instead of tr(). A
// value outside the listed enumerators falls through to the final return and gets a blank label.
QString ActionGroup::typeLabel(Config::Type type)
{
    switch (type) {
    case Config::Type::beep:              return QCoreApplication::translate("ActuatorAction", "Beep");
    case Config::Type::threeDModeOn:      return QCoreApplication::translate("ActuatorAction", "3D mode: On");
    case Config::Type::threeDModeOff:     return QCoreApplication::translate("ActuatorAction", "3D mode: Off");
    case Config::Type::setSpinDirection1: return QCoreApplication::translate("ActuatorAction", "Set Spin Direction 1");
    case Config::Type::setSpinDirection2: return QCoreApplication::translate("ActuatorAction", "Set Spin Direction 2");
    }
    return QString();
}

namespace {
// One provider instance serves all vehicles, which is why each access below passes the vehicle id.
GeometryImage::VehicleGeometryImageProvider* provider()
{
    return GeometryImage::VehicleGeometryImageProvider::instance();
}
} // namespace

// A null vehicle is accepted: the mixer then gets no parameter manager and the id becomes 0.
Actuators::Actuators(QObject* parent, Vehicle* vehicle)
    : QObject(parent)
    , _actuatorOutputs(new QmlObjectListModel(this))
    , _actuatorActions(new QmlObjectListModel(this))
    , _actuatorTest(vehicle)
    , _mixer(vehicle ? vehicle->parameterManager() : nullptr)
    , _motorAssignment(nullptr, vehicle, _actuatorOutputs)
    , _vehicle(vehicle)
    , _vehicleId(vehicle ? vehicle->id() : 0)
{
    // Mixer parameter changes take the coalesced path through parametersChanged(), while geometry
    // changes redraw the image directly without a full rebuild.
    connect(&_mixer, &Mixer::Mixers::paramChanged, this, &Actuators::parametersChanged);
    connect(&_mixer, &Mixer::Mixers::geometryParamChanged, this, &Actuators::updateGeometryImage);
    connect(&_motorAssignment, &MotorAssignment::activeChanged, this, &Actuators::motorAssignmentActiveChanged);
    connect(&_motorAssignment, &MotorAssignment::messageChanged, this, &Actuators::motorAssignmentMessageChanged);
    // Aborting an assignment has to remove the highlights that startMotorAssignment() put on the
    // motors.
    connect(&_motorAssignment, &MotorAssignment::onAbort, this, [this]() { highlightActuators(false); });
}

Actuators::~Actuators()
{
    // The provider is not a member, so the records of this vehicle would stay behind in it after
    // destruction. The action groups are created without a parent and need the explicit delete
    // that follows.
    provider()->removeVehicle(_vehicleId);
    _actuatorActions->clearAndDeleteAll();
}

void Actuators::load(const QString& fileName)
{
    QFile file(fileName);
    // Reset before opening, so a failed open cannot leave the metadata of an earlier load() in
    // place.
    _jsonMetadata = QJsonDocument();
    if (!file.open(QFile::ReadOnly | QFile::Text)) {
        return;
    }
    _jsonMetadata = QJsonDocument::fromJson(file.readAll());
}

void Actuators::init()
{
    if (_init) {
        return;
    }
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    // The order matters because a Condition looks up its fact only in its constructor: one built
    // before its parameter exists keeps a null fact and evaluates to false from then on. This
    // check only logs and does not stop the parsing.
    if (!parameters || !parameters->parametersReady()) {
        qWarning() << "Incorrect calling order, parameters not yet ready";
    }
    if (!parseJson(_jsonMetadata)) {
        return;
    }
    // The document has been turned into objects by now, so its memory is released. After a failed
    // parse it is kept, and neither the signal nor the rebuild below happens.
    _jsonMetadata = QJsonDocument();

    // The index advances only when an output is kept, since takeAt() moves the later ones down.
    // With outputs A, B, C and B removed at index 1, C is looked at next, again at index 1.
    for (int i = 0; i < _actuatorOutputs->count();) {
        auto* output = _actuatorOutputs->value<ActuatorOutputs::ActuatorOutput*>(i);
        // An output stays if it has an enable parameter, even without function parameters, because
        // the user may have to enable it first. One with neither offers nothing to configure.
        if (!output->enableParam()) {
            bool hasFunction = false;
            output->forEachOutputFunction([&hasFunction](ActuatorOutputs::ActuatorOutputSubgroup*,
                                                         ActuatorOutputs::ChannelConfigInstance*, Fact*) {
                hasFunction = true;
            });
            if (!hasFunction) {
                qCDebug(ActuatorsConfigLog) << "Removing actuator group w/o function parameters at" << i;
                _actuatorOutputs->takeAt(i);
                output->deleteLater();
                continue;
            }
        }
        ++i;
    }
    emit actuatorOutputsChanged();
    _rebuild();
}

// Returns null for a missing parameter or vehicle. A fact handed out here is also subscribed, so
// each later change of its value triggers a rebuild; component id -1 selects the default
// component.
Fact* Actuators::getFact(const QString& paramName)
{
    ParameterManager* parameters = _vehicle ? _vehicle->parameterManager() : nullptr;
    if (!parameters || !parameters->parameterExists(-1, paramName)) {
        qCDebug(ActuatorsConfigLog) << "Mixer: Param does not exist:" << paramName;
        return nullptr;
    }
    Fact* fact = parameters->getParameter(-1, paramName);
    subscribeFact(fact);
    return fact;
}

void Actuators::subscribeFact(Fact* fact)
{
    // Several metadata entries can refer to the same parameter. The set keeps each fact to one
    // connection, as a second one would call parametersChanged() twice per change.
    if (!fact || _subscribedFacts.contains(fact)) {
        return;
    }
    connect(fact, &Fact::rawValueChanged, this, &Actuators::parametersChanged);
    _subscribedFacts.insert(fact);
}

bool Actuators::isMultirotor() const
{
    // With no mixer option selected the answer is false.
    const Mixer::MixerOption* option = _mixer.selectedOption();
    return option && option->type == QLatin1String("multirotor");
}

ActuatorOutputs::ActuatorOutput* Actuators::selectedActuatorOutput() const
{
    // The stored index is checked on each read because the list can be empty or can have shrunk
    // since the selection was made.
    if (_selectedActuatorOutput < 0 || _selectedActuatorOutput >= _actuatorOutputs->count()) {
        return nullptr;
    }
    return _actuatorOutputs->value<ActuatorOutputs::ActuatorOutput*>(_selectedActuatorOutput);
}

QString Actuators::imageSource() const
{
    // The last part alternates between 0 and 1, so each refresh yields a URL different from the
    // one before and QML requests the image again instead of keeping the one it shows.
    return QStringLiteral("image://actuators/geometry/%1/%2").arg(_vehicleId).arg(_imageRefreshFlag ? 1 : 0);
}

void Actuators::selectActuatorOutput(int index)
{
    // An index out of range selects the first output. With an empty list that still stores 0, and
    // selectedActuatorOutput() then returns null.
    if (index < 0 || index >= _actuatorOutputs->count()) {
        index = 0;
    }
    _selectedActuatorOutput = index;
    emit selectedActuatorOutputChanged();
}

void Actuators::parametersChanged()
{
    // Parameter downloads change many parameters in one go: rebuild once per event-loop turn.
    if (!_coalesceRebuilds) {
        _rebuild();
        return;
    }
    if (_rebuildScheduled) {
        return;
    }
    _rebuildScheduled = true;
    QTimer::singleShot(0, this, [this]() {
        // Cleared before the rebuild, so that a parameter change raised while _rebuild() runs
        // queues another pass instead of being dropped.
        _rebuildScheduled = false;
        _rebuild();
    });
}

// Recomputes everything that depends on parameter values. The steps build on each other: mixer,
// then notes and configured functions from the outputs, then test actuators, the required function
// check, actions and image.
void Actuators::_rebuild()
{
    ++_rebuildCount;
    qCDebug(ActuatorsConfigLog) << "Param update";
    _mixer.update();

    const Mixer::ActuatorFunctions& functions = _mixer.functions();
    QList<int> configuredFunctions;
    for (int i = 0; i < _actuatorOutputs->count(); ++i) {
        auto* output = _actuatorOutputs->value<ActuatorOutputs::ActuatorOutput*>(i);
        // Notes are added afresh on each pass, so old ones must go first or they would pile up.
        output->clearNotes();
        output->forEachOutputFunction([&](ActuatorOutputs::ActuatorOutputSubgroup*,
                                          ActuatorOutputs::ChannelConfigInstance*, Fact* fact) {
            const int function = fact->rawValue().toInt();
            // Function 0 means that the channel has nothing assigned, so it does not count as
            // configured.
            if (function != 0) {
                configuredFunctions.append(function);
            }
            auto iter = functions.find(function);
            if (iter != functions.end() && !iter->note.isEmpty() && iter->noteCondition.evaluate()) {
                qCDebug(ActuatorsConfigLog) << "Showing Note:" << iter->note;
                output->addNote(iter->note);
            }
        });
        for (int s = 0; s < output->subgroups()->count(); ++s) {
            auto* subgroup = output->subgroups()->value<ActuatorOutputs::ActuatorOutputSubgroup*>(s);
            for (int c = 0; c < subgroup->channelConfigs()->count(); ++c) {
                // Visibility can depend on parameters, so views are told to read it again.
                emit subgroup->channelConfigs()->value<ActuatorOutputs::ChannelConfig*>(c)->visibleChanged();
            }
        }
    }
    // Sorting puts equal functions next to each other, which lets the loop below skip duplicates
    // by comparing with the previous value. Channels set to 102, 101, 102 become 101, 102, 102 and
    // give two test actuators.
    std::sort(configuredFunctions.begin(), configuredFunctions.end());
    const QSet<int> configuredSet(configuredFunctions.begin(), configuredFunctions.end());

    QList<ActuatorTesting::Actuator*> actuators;
    const Mixer::ActuatorTypes& types = _mixer.actuatorTypes();
    int previous = 0;
    bool first = true;
    for (int function : qAsConst(configuredFunctions)) {
        if (!first && function == previous) {
            continue;
        }
        first = false;
        previous = function;
        const QString label = _mixer.getSpecificLabelForFunction(function);
        auto funcIter = functions.find(function);
        // An excluded function gets no test actuator but remains in configuredSet, so it still
        // satisfies the required function check below.
        if (funcIter != functions.end() && funcIter->excludeFromActuatorTesting) {
            continue;
        }
        bool found = false;
        for (auto typeIter = types.begin(); typeIter != types.end(); ++typeIter) {
            // Both range ends are inclusive and the first matching type wins. With a range of 101
            // to 112, function 112 matches and 113 goes on to the next type.
            if (function >= typeIter->functionMin && function <= typeIter->functionMax) {
                actuators.append(new ActuatorTesting::Actuator(&_actuatorTest, label, typeIter->values.min,
                                                               typeIter->values.max, typeIter->values.defaultVal,
                                                               function, typeIter.key() == QLatin1String("motor")));
                found = true;
                break;
            }
        }
        // Functions outside all ranges take their limits from the "DEFAULT" type and are never
        // marked as motors. If the metadata has no such type, they cannot be tested.
        if (!found) {
            auto defaultIter = types.find(QStringLiteral("DEFAULT"));
            if (defaultIter != types.end()) {
                actuators.append(new ActuatorTesting::Actuator(&_actuatorTest, label, defaultIter->values.min,
                                                               defaultIter->values.max,
                                                               defaultIter->values.defaultVal, function, false));
            }
        }
    }
    _actuatorTest.updateFunctions(actuators);

    const QSet<int> required = _mixer.requiredFunctions();
    _hasUnsetRequiredFunctions = false;
    // One missing function is enough: with 101 to 104 required and 101, 102, 104 configured, the
    // flag becomes true because of 103.
    for (int function : required) {
        if (!configuredSet.contains(function)) {
            _hasUnsetRequiredFunctions = true;
        }
    }
    emit hasUnsetRequiredFunctionsChanged();

    updateActuatorActions();
    updateGeometryImage();
}

// Rebuilds the action groups from scratch, one group per action type, with one action for each
// function it applies to.
void Actuators::updateActuatorActions()
{
    for (int i = 0; i < _actuatorActions->count(); ++i) {
        // Deletion waits for the event loop, so an action whose call is still running is not
        // destroyed under it. The actions are children of their group and go with it.
        _actuatorActions->get(i)->deleteLater();
    }
    _actuatorActions->clear();
    QSet<int> handled;
    const Mixer::ActuatorFunctions& functions = _mixer.functions();
    for (int i = 0; i < _actuatorOutputs->count(); ++i) {
        auto* output = _actuatorOutputs->value<ActuatorOutputs::ActuatorOutput*>(i);
        output->forEachOutputFunction([&](ActuatorOutputs::ActuatorOutputSubgroup* subgroup,
                                          ActuatorOutputs::ChannelConfigInstance*, Fact* fact) {
            const int function = fact->rawValue().toInt();
            auto funcIter = functions.find(function);
            // This return leaves only the lambda, so the remaining channels are still visited.
            // Functions without an entry in the mixer have no label or type to work with and are
            // skipped.
            if (function == 0 || handled.contains(function) || funcIter == functions.end()) {
                return;
            }
            for (const Config& action : subgroup->actions()) {
                if (!action.condition.evaluate()) {
                    continue;
                }
                // An empty type list means that the action applies to every actuator type.
                if (!action.actuatorTypes.isEmpty() && !action.actuatorTypes.contains(funcIter->actuatorType)) {
                    continue;
                }
                ActionGroup* group = nullptr;
                for (int g = 0; g < _actuatorActions->count(); ++g) {
                    auto* candidate = _actuatorActions->value<ActionGroup*>(g);
                    if (candidate->type() == action.type) {
                        group = candidate;
                    }
                }
                // A group is created when its first action turns up, so no empty group is listed
                // and the order follows the outputs.
                if (!group) {
                    group = new ActionGroup(nullptr, ActionGroup::typeLabel(action.type), action.type);
                    _actuatorActions->insert(_actuatorActions->count(), group);
                }
                group->addAction(new Action(group, action, funcIter->label, function, _vehicle));
                // Marking the function here does not cut off further actions of this subgroup,
                // since the check sits before the loop. A function for which no action applied
                // stays unmarked, so another channel carrying it can still supply one.
                handled.insert(function);
            }
        });
    }
    emit actuatorActionsChanged();
}

void Actuators::updateGeometryImage()
{
    // This is a reference into the provider, so the edits below change its records directly. The
    // copy has to be taken before clear(), as it is the source of the render options.
    QList<ActuatorGeometry>& records = provider()->actuators(_vehicleId);
    const QList<ActuatorGeometry> previous = records;
    records.clear();
    const Mixer::ActuatorTypes& types = _mixer.actuatorTypes();
    QmlObjectListModel* groups = _mixer.groups();
    for (int g = 0; g < groups->count(); ++g) {
        auto* group = groups->value<Mixer::MixerConfigGroup*>(g);
        for (int c = 0; c < group->channels()->count(); ++c) {
            auto* channel = group->channels()->value<Mixer::MixerChannel*>(c);
            ActuatorGeometry geometry;
            if (channel->getGeometry(types, group->group(), geometry)) {
                qCDebug(ActuatorsConfigLog) << "Airframe actuator:" << geometry.index << "pos:"
                                            << geometry.position.x << geometry.position.y << geometry.position.z;
                records.append(geometry);
            }
        }
    }
    // Highlights survive a refresh only if the list has the same length and the same type and
    // index at each position. Going from four to six motors starts again with default render
    // options.
    if (records.size() == previous.size() && !records.isEmpty()) {
        for (int i = 0; i < records.size(); ++i) {
            if (records[i].type == previous[i].type && records[i].index == previous[i].index) {
                records[i].renderOptions = previous[i].renderOptions;
            }
        }
    }
    _imageRefreshFlag = !_imageRefreshFlag;
    // Also notifies imageSource, which shares this signal.
    emit imageRefreshFlagChanged();
}

void Actuators::highlightActuators(bool highlight)
{
    // The highlight is written into the current records first; updateGeometryImage() then rebuilds
    // them and carries it over from its copy.
    for (ActuatorGeometry& geometry : provider()->actuators(_vehicleId)) {
        if (geometry.type == ActuatorGeometry::Type::Motor) {
            geometry.renderOptions.highlight = highlight;
        }
    }
    updateGeometryImage();
}

void Actuators::imageClicked(float x, float y)
{
    const int motorIndex = provider()->getHighlightedMotorIndexAtPos(_vehicleId, QPointF(x, y));
    qCDebug(ActuatorsConfigLog) << "Image clicked:" << x << "," << y << "motor index:" << motorIndex;
    // Clicks have an effect only while an assignment is running.
    if (!_motorAssignment.active()) {
        return;
    }
    bool found = false;
    for (ActuatorGeometry& geometry : provider()->actuators(_vehicleId)) {
        if (geometry.type == ActuatorGeometry::Type::Motor && geometry.index == motorIndex) {
            // The chosen motor loses its highlight and the image is refreshed before selectMotor()
            // is told. A click that hits no motor still refreshes but selects nothing.
            geometry.renderOptions.highlight = false;
            found = true;
        }
    }
    updateGeometryImage();
    if (found) {
        _motorAssignment.selectMotor(motorIndex);
    }
}

bool Actuators::initMotorAssignment()
{
    int numMotors = 0;
    // Motors are counted from the geometry records, not from the configured outputs, so the count
    // is 0 until updateGeometryImage() has filled them.
    for (const ActuatorGeometry& geometry : provider()->actuators(_vehicleId)) {
        if (geometry.type == ActuatorGeometry::Type::Motor) {
            ++numMotors;
        }
    }
    auto motorIter = _mixer.actuatorTypes().find(QStringLiteral("motor"));
    if (motorIter == _mixer.actuatorTypes().end()) {
        qWarning() << "Actuator type 'motor' not found";
        return false;
    }
    return _motorAssignment.initAssignment(_selectedActuatorOutput, motorIter->functionMin, numMotors);
}

void Actuators::startMotorAssignment()
{
    // All motors are highlighted to begin with; imageClicked() takes the highlight away one by
    // one.
    highlightActuators(true);
    _motorAssignment.start();
}

void Actuators::spinCurrentMotor()
{
    _motorAssignment.spinTimeout();
}

void Actuators::abortMotorAssignment()
{
    // The highlights are not touched here; the onAbort connection made in the constructor clears
    // them.
    _motorAssignment.abort();
}
