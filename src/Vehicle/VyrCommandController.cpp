/*
 * Turns an XML definition into command buttons grouped by container and row, and sends a button's
 * commands when one of its events is named. The data is checked against limits, then parsed into a
 * document; button, input, event and command each read their own element. A failure inside a
 * button drops that button, and the next ones still load. Sending reads the inputs' current values
 * and emits commandGenerated, which is connected to the control that is the controller's parent.
 * Command ids outside a fixed list are refused at load.
 */
#include "VyrCommandController.h"

#include "Fact.h"
#include "FactMetaData.h"
#include "VyrComponentControl.h"
#include "VyrLoggingCategory.h"

#include <QDomDocument>
#include <QDomElement>
#include <QQmlEngine>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

VYR_LOGGING_CATEGORY(CommandControllerLog, "CommandControllerLog")

namespace {

const QString kWarn = QStringLiteral("CAM_COMMAND_WARNING_XML_LOADUP:");

const char* kCommandButtons    = "command_buttons";
const char* kSettingsContainer = "settings_container";
const char* kWidgetContainer   = "widget_container";
const char* kCommandButton     = "command_button";

/// Every element of that name below node (all descendants, document order).
QDomNodeList descendants(const QDomNode& node, const QString& name)
{
    // A document becomes a null element under toElement(), so it needs its own branch; the search
    // for the definition's root starts from one.
    if (node.isDocument()) {
        return node.toDocument().elementsByTagName(name);
    }
    return node.toElement().elementsByTagName(name);
}

/// The first element of that name below node, or a null node.
QDomNode firstDescendant(const QDomNode& node, const QString& name)
{
    const QDomNodeList list = descendants(node, name);
    return list.isEmpty() ? QDomNode() : list.item(0);
}

} // namespace

//-----------------------------------------------------------------------------
// XMLInput

XMLInput::XMLInput(QObject* parent)
    : QObject(parent)
{
    // Keeps the QML engine from garbage-collecting an object that script code was handed; its
    // lifetime stays with the C++ side. The constructors below that make this call need it for the
    // same reason.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

XMLInput::~XMLInput()
{
    _clearFact();
}

// Deletes the fact before the metadata it was given, and nulls both pointers so that a later
// init() or the destructor does not delete them twice.
void XMLInput::_clearFact()
{
    delete _fact;
    _fact = nullptr;
    delete _metaData;
    _metaData = nullptr;
}

bool XMLInput::load(QDomNode& node)
{
    const QDomElement element = node.toElement();
    for (const char* name : { "label", "id", "default_value" }) {
        if (!element.hasAttribute(QLatin1String(name))) {
            qCWarning(CommandControllerLog).noquote() << kWarn << "attribute <" << name << "> not defined";
            return false;
        }
    }
    if (!_loadOptions(node)) {
        return false;
    }
    return init(element.attribute(QStringLiteral("id")), element.attribute(QStringLiteral("label")),
                element.attribute(QStringLiteral("default_value")));
}

// Collects names and values as text; conversion waits for _initOptions(), which needs the complete
// set to choose a type. One option lacking either attribute fails the whole input.
bool XMLInput::_loadOptions(QDomNode& node)
{
    const QDomNodeList options = descendants(node, QStringLiteral("option"));
    for (int i = 0; i < options.count(); i++) {
        const QDomElement option = options.item(i).toElement();
        for (const char* name : { "name", "value" }) {
            if (!option.hasAttribute(QLatin1String(name))) {
                qCWarning(CommandControllerLog).noquote()
                    << kWarn << "attribute <" << name << "> not defined for optioon index " << i;
                return false;
            }
        }
        _options.insert(option.attribute(QStringLiteral("name")), option.attribute(QStringLiteral("value")));
    }
    return true;
}

// Builds the fact from what is already in _options, so load() has to gather the options first. It
// can run again, since it begins by dropping the earlier fact. After true the fact holds the typed
// default value; after false _fact and _metaData are both null.
bool XMLInput::init(const QString& id, const QString& label, const QString& defaultValue)
{
    _clearFact();
    _id           = id;
    _label        = label;
    _defaultValue = defaultValue;
    _fact         = new Fact(this);
    QQmlEngine::setObjectOwnership(_fact, QQmlEngine::CppOwnership);

    if (!_initOptions()) {
        _clearFact();
        return false;
    }
    _fact->setMetaData(_metaData);

    QVariant typed;
    QString  error;
    if (!_metaData->convertAndValidateRaw(defaultValue, false /* convertOnly */, typed, error)) {
        qCWarning(CommandControllerLog) << "Invalid default value for" << id << " type:" << int(_metaData->type())
                                        << " value:" << defaultValue << " error:" << error;
        _clearFact();
        return false;
    }
    _metaData->setRawDefaultValue(typed);
    _fact->_containerSetRawValue(typed);
    return true;
}

// Picks the value type from the options: none gives a float, exactly two whose values are all "0"
// or "1" give a bool, and the rest give an int32. So the values 0 and 1 make a bool, 0 and 2 an
// int32, and a single option with the value 1 an int32 too.
bool XMLInput::_initOptions()
{
    FactMetaData::ValueType_t type = FactMetaData::valueTypeInt32;
    if (_options.isEmpty()) {
        type = FactMetaData::valueTypeFloat;
    } else if (_options.count() == 2) {
        bool boolValues = true;
        for (const QString& value : _options) {
            boolValues = boolValues && (value == QLatin1String("1") || value == QLatin1String("0"));
        }
        if (boolValues) {
            type = FactMetaData::valueTypeBool;
        }
    }
    _metaData = new FactMetaData(type, _id, this);
    if (type == FactMetaData::valueTypeBool || type == FactMetaData::valueTypeFloat) {
        return true;
    }

    QStringList   strings;
    QVariantList  values;
    // Names and typed values are appended in the same pass, so entry i of one list belongs to
    // entry i of the other. A value that fails conversion fails the input, and init() then deletes
    // the metadata made here.
    for (auto it = _options.constBegin(); it != _options.constEnd(); ++it) {
        QVariant typed;
        QString  error;
        if (!_metaData->convertAndValidateRaw(it.value(), false /* convertOnly */, typed, error)) {
            qCWarning(CommandControllerLog) << "Invalid option value, name:" << it.key() << " type:" << int(type)
                                            << " value:" << it.value() << " error:" << error;
            return false;
        }
        strings.append(it.key());
        values.append(typed);
    }
    _metaData->setEnumInfo(strings, values);
    return true;
}

//-----------------------------------------------------------------------------
// VyrComponentCommand

VyrComponentCommand::VyrComponentCommand(const QString& eventName, VyrComponentCommandButton* button)
    : QObject(button)
    , _button(button)
    , _params(7, nullptr)
    , _eventName(eventName)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

VyrComponentCommand::~VyrComponentCommand()
{
    qDeleteAll(_params);
}

// Allow list for commands read from a definition: load() refuses an id that is not named here, so
// adding one makes it sendable from such files. For example, 31014 passes by the range and 2000 by
// the switch, while 31015 reaches default and is refused.
bool VyrComponentCommand::isPayloadCommand(int commandId)
{
    // Component-specific user commands (waypoint, spatial and plain user commands 1 to 5).
    if (commandId >= 31000 && commandId <= 31014) {
        return true;
    }
    switch (commandId) {
    // Relays and servos
    case 181: case 182: case 183: case 184:
    // Video: DO_CONTROL_VIDEO, capture, streaming and stream information
    case 200: case 2500: case 2501: case 2502: case 2503: case 2504: case 2505:
    // Camera: DIGICAM configure and control, trigger distance and interval, camera information,
    // settings, capture status, reset, mode, zoom, focus, source, image capture, trigger
    // control, tracking and panorama
    case 202: case 203: case 206: case 214:
    case 521: case 522: case 527: case 529: case 530: case 531: case 532: case 534:
    case 2000: case 2001: case 2002: case 2003: case 2004: case 2005: case 2010: case 2800:
    // Gimbal: mount configure and control, gimbal manager, gimbal reset and axis calibration
    case 204: case 205: case 220: case 1000: case 1001:
    case 42501: case 42502: case 42503: case 42505:
    // Gripper and winch
    case 211: case 42600:
    // Storage: information, format and usage
    case 525: case 526: case 533:
        return true;
    default:
        return false;
    }
}

// Text that is no number becomes NaN rather than 0, so a mistyped value is not sent as a real
// zero. For example, " 2.5 " is trimmed and gives 2.5, while "abc" and "_nan_" both give NaN.
float VyrComponentCommand::paramValueFromText(const QString& text)
{
    if (text.compare(QLatin1String("_NAN_"), Qt::CaseInsensitive) == 0) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    return ok ? value : std::numeric_limits<float>::quiet_NaN();
}

bool VyrComponentCommand::load(QDomNode& node)
{
    const QDomElement element = node.toElement();
    if (!element.hasAttribute(QStringLiteral("command_enum"))) {
        qCWarning(CommandControllerLog).noquote() << kWarn << "attribute <" << "command_enum" << "> not defined";
        return false;
    }
    bool ok = false;
    const int commandId = element.attribute(QStringLiteral("command_enum")).toInt(&ok);
    // A MAV_CMD is 16 bits wide on the wire.
    if (!ok || commandId < 0 || commandId > 0xFFFF) {
        qCWarning(CommandControllerLog).noquote() << kWarn << "attribute <" << "command_enum" << "> should be an integer";
        return false;
    }
    if (!isPayloadCommand(commandId)) {
        qCWarning(CommandControllerLog).noquote()
            << kWarn << "command" << commandId << "refused: a definition file may only send payload commands";
        _refusedCommandId = commandId;
        return false;
    }
    _commandId = commandId;

    if (element.hasAttribute(QStringLiteral("component_id"))) {
        const int componentId = element.attribute(QStringLiteral("component_id")).toInt(&ok);
        // A component id is 8 bits wide; 0 would broadcast to every component.
        if (!ok || componentId < 1 || componentId > 255) {
            qCWarning(CommandControllerLog).noquote() << kWarn << "attribute <" << "component_id" << "> should be an integer";
            return false;
        }
        _componentId = componentId;
    }
    return _loadParams(node);
}

// A command without a params element is valid and gets no records. Otherwise each param must have
// a position and either a bound input or a value, and the first one that does not stops the load.
bool VyrComponentCommand::_loadParams(QDomNode& node)
{
    const QDomNode paramsNode = firstDescendant(node, QStringLiteral("params"));
    if (paramsNode.isNull()) {
        return true;
    }
    const QDomNodeList params = descendants(paramsNode, QStringLiteral("param"));
    for (int i = 0; i < params.count(); i++) {
        const QDomElement param = params.item(i).toElement();
        if (!param.hasAttribute(QStringLiteral("position"))) {
            qCWarning(CommandControllerLog).noquote()
                << kWarn << "attribute <" << "position" << "> not defined for param indedx" << i;
            return false;
        }
        bool ok = false;
        const int position = param.attribute(QStringLiteral("position")).toInt(&ok);
        if (!ok) {
            qCWarning(CommandControllerLog).noquote()
                << kWarn << "attribute <" << "position" << "> should be an integer at param index " << i;
            return false;
        }
        // Positions count from 1 in the file but from 0 in _params: position 1 goes to slot 0 and
        // position 7 to slot 6, so 0 or 8 would index outside the vector.
        if (position < 1 || position > 7) {
            qCWarning(CommandControllerLog).noquote()
                << kWarn << "attribute <" << "position" << "> should be betweeen 1 and 7 at param index " << i;
            return false;
        }

        const bool    hasBound = param.hasAttribute(QStringLiteral("bound_input_ctrl_id"));
        const QString boundId  = param.attribute(QStringLiteral("bound_input_ctrl_id"));
        const bool    hasValue = param.hasAttribute(QStringLiteral("value"));
        const QString value    = param.attribute(QStringLiteral("value"));

        XMLInput* boundInput = nullptr;
        // The word none, in any letter case, means no binding, and the value attribute must then
        // be present. Another id has to name an input of this button, which is why a button loads
        // its inputs before its events.
        if (hasBound && boundId.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0) {
            boundInput = _button ? _button->getXMLInput(boundId) : nullptr;
            if (!boundInput) {
                qCWarning(CommandControllerLog).noquote()
                    << kWarn << "attribute <" << "bound_input_ctrl_id" << "> " << boundId << "at param index " << i
                    << "is not defined as in input for the command_button";
                return false;
            }
        }
        if (!boundInput && !hasValue) {
            qCWarning(CommandControllerLog).noquote()
                << kWarn << "attribute <" << "value" << "> should be defined when " << "bound_input_ctrl_id"
                << " is not defined at param index " << i;
            return false;
        }

        auto* record          = new CommandParam;
        record->paramPosition = static_cast<uint8_t>(position);
        record->boundInputId  = boundId;
        record->paramValue    = value;
        record->boundInput    = boundInput;
        // A repeated position replaces the earlier record, which is deleted first; deleting a null
        // slot does nothing. The record keeps the value text even when an input is bound, but
        // generateCommand() then uses the input.
        delete _params[position - 1];
        _params[position - 1] = record;
    }
    return true;
}

// Builds the seven values afresh at each call, so a bound parameter carries what its input holds
// now, not what it held at load. Positions without a record stay 0, as does a bound input without
// a fact. With position 1 bound to an input at 3 and position 2 fixed at "0.5", the values are 3,
// 0.5, 0, 0, 0, 0, 0.
void VyrComponentCommand::generateCommand()
{
    QVector<float> values(7, 0.0f);
    for (int i = 0; i < 7; i++) {
        const CommandParam* param = _params.at(i);
        if (!param) {
            continue;
        }
        if (param->boundInput) {
            const Fact* fact = param->boundInput->fact();
            values[i] = fact ? fact->rawValue().toFloat() : 0.0f;
        } else {
            values[i] = paramValueFromText(param->paramValue);
        }
    }
    emit commandGenerated(_commandId, _componentId, values);
}

//-----------------------------------------------------------------------------
// VyrComponentEvent

VyrComponentEvent::VyrComponentEvent(const QString& name, const QString& confirmationPrompt, QObject* parent)
    : QObject(parent)
    , _name(name)
    , _confirmationPrompt(confirmationPrompt)
{
}

//-----------------------------------------------------------------------------
// VyrComponentCommandButton

VyrComponentCommandButton::VyrComponentCommandButton(const QString& container, QObject* parent)
    : QObject(parent)
    , _container(container)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

VyrComponentCommandButton::~VyrComponentCommandButton()
{
    // Inputs, events and commands are children of the button.
}

const QStringList& VyrComponentCommandButton::eventNames()
{
    static const QStringList names = { QStringLiteral("btn_press"), QStringLiteral("btn_release"),
                                       QStringLiteral("confirmed_press"), QStringLiteral("confirmed_release") };
    return names;
}

bool VyrComponentCommandButton::confirmedPressAvailable() const
{
    return _events.contains(QStringLiteral("confirmed_press"));
}

bool VyrComponentCommandButton::confirmedReleaseAvailable() const
{
    return _events.contains(QStringLiteral("confirmed_release"));
}

QString VyrComponentCommandButton::confirmedPressConfirmationText() const
{
    const VyrComponentEvent* e = event(QStringLiteral("confirmed_press"));
    return e ? e->confirmationPrompt() : QString();
}

QString VyrComponentCommandButton::confirmedReleaseConfirmationText() const
{
    const VyrComponentEvent* e = event(QStringLiteral("confirmed_release"));
    return e ? e->confirmationPrompt() : QString();
}

// The order matters: the button text comes first because default prompts and the controller's list
// of refused buttons use it, and inputs come before events because command parameters look them up
// by id. A false return can leave the button partly filled, and the controller then deletes it.
bool VyrComponentCommandButton::load(QDomNode& node)
{
    const QDomElement element = node.toElement();
    if (!element.hasAttribute(QStringLiteral("button_text"))) {
        qCWarning(CommandControllerLog).noquote() << kWarn << "Button attribute " << "button_text" << "is not defined";
        return false;
    }
    _buttonText = element.attribute(QStringLiteral("button_text"));

    if (!element.hasAttribute(QStringLiteral("row_index"))) {
        qCWarning(CommandControllerLog).noquote() << kWarn << "attribute <" << "row_index" << "> not defined";
        return false;
    }
    bool ok = false;
    const int row = element.attribute(QStringLiteral("row_index")).toInt(&ok);
    if (!ok) {
        qCWarning(CommandControllerLog).noquote() << kWarn << "attribute <" << "row_index" << "> should be an integer";
        return false;
    }
    if (row < 0) {
        qCWarning(CommandControllerLog).noquote() << kWarn << "attribute <" << "row_index" << "> should be positive";
        return false;
    }
    _rowIndex = row;

    if (!_loadInputs(node)) {
        return false;
    }
    return _loadEvents(node);
}

bool VyrComponentCommandButton::_loadInputs(QDomNode& node)
{
    const QDomNode inputsNode = firstDescendant(node, QStringLiteral("inputs"));
    if (inputsNode.isNull()) {
        return true;
    }
    QDomNodeList inputs = descendants(inputsNode, QStringLiteral("input"));
    for (int i = 0; i < inputs.count(); i++) {
        QDomNode inputNode = inputs.item(i);
        auto* input = new XMLInput(this);
        if (!input->load(inputNode)) {
            qCWarning(CommandControllerLog).noquote() << kWarn << "<" << "input" << "> at position " << i << "not loaded";
            delete input;
            return false;
        }
        // A repeated id replaces the earlier input; its editor is listed twice.
        delete _inputs.value(input->id(), nullptr);
        _inputs.insert(input->id(), input);
        _inputIds.append(input->id());
    }
    return true;
}

bool VyrComponentCommandButton::_loadEvents(QDomNode& node)
{
    const QDomNode eventsNode = firstDescendant(node, QStringLiteral("events"));
    if (eventsNode.isNull()) {
        return true;
    }
    QDomNodeList events = descendants(eventsNode, QStringLiteral("event"));
    for (int i = 0; i < events.count(); i++) {
        QDomNode eventNode = events.item(i);
        if (!_loadEvent(eventNode)) {
            qCWarning(CommandControllerLog).noquote() << kWarn << "event" << "at position" << i << "not loaded";
            return false;
        }
    }
    return true;
}

// Creates the event or adds to the one of the same name: two btn_press elements end up as one
// event holding the commands of both in document order. For a repeated confirmed event the first
// prompt stays.
bool VyrComponentCommandButton::_loadEvent(QDomNode& node)
{
    const QDomElement element = node.toElement();
    if (!element.hasAttribute(QStringLiteral("name"))) {
        qCWarning(CommandControllerLog).noquote() << kWarn << "attribute <" << "name" << "> not defined";
        return false;
    }
    const QString name = element.attribute(QStringLiteral("name"));
    if (!eventNames().contains(name)) {
        qCWarning(CommandControllerLog).noquote()
            << kWarn << "attribute <" << "name" << "> " << name
            << " not supported. It should be btn_press ,btn_release, confirmed_press or confirmed_release";
        return false;
    }

    QString prompt;
    // Only the confirmed events carry a prompt. Without the attribute a translated default names
    // the button, so _buttonText must be set by now; a button called Zoom asks "Are you sure you
    // want to send the commands for Zoom?" in the untranslated text.
    if (name == QLatin1String("confirmed_press") || name == QLatin1String("confirmed_release")) {
        prompt = element.hasAttribute(QStringLiteral("confirmation_prompt"))
                     ? element.attribute(QStringLiteral("confirmation_prompt"))
                     : tr("Are you sure you want to send the commands for %1?").arg(_buttonText);
    }
    VyrComponentEvent* event = _events.value(name, nullptr);
    if (!event) {
        event = new VyrComponentEvent(name, prompt, this);
        _events.insert(name, event);
    }

    // The control that owns the controller sends what the commands generate.
    VyrComponentControl* control = parent() ? qobject_cast<VyrComponentControl*>(parent()->parent()) : nullptr;

    QDomNodeList commands = descendants(node, QStringLiteral("command"));
    for (int i = 0; i < commands.count(); i++) {
        QDomNode commandNode = commands.item(i);
        auto* command = new VyrComponentCommand(name, this);
        // The control is found through the button's parent, the controller, so both parents must
        // be in place before loading. If the controller's parent is of another type, the commands
        // still load but are not connected to a sender.
        if (control) {
            connect(command, &VyrComponentCommand::commandGenerated, control, &VyrComponentControl::sendCommand);
        }
        if (!command->load(commandNode)) {
            qCWarning(CommandControllerLog).noquote() << kWarn << "command" << "at position" << i << "not loaded";
            // Copied before the command is deleted, because the controller reads it from the
            // button afterwards to report which command was refused.
            _refusedCommandId = command->refusedCommandId();
            delete command;
            return false;
        }
        event->commands().append(command);
    }
    return true;
}

// Runs the event's commands in the order they were loaded. An event the button does not have is
// ignored. No confirmation is asked here: a confirmed event sends at once, and showing its prompt
// is left to the caller.
void VyrComponentCommandButton::sendCommands(const QString& eventName)
{
    qDebug() << "Send Command called for Button " << _buttonText << " event " << eventName;
    VyrComponentEvent* e = event(eventName);
    if (!e) {
        qDebug() << "Returning";
        return;
    }
    // A copy: a command's send may not change the list, but the loop must not depend on it.
    const QList<VyrComponentCommand*> commands = e->commands();
    for (VyrComponentCommand* command : commands) {
        command->generateCommand();
    }
}

//-----------------------------------------------------------------------------
// VyrContainerButtonLayout

VyrContainerButtonLayout::VyrContainerButtonLayout(const QString& name, const QString& title, QObject* parent)
    : QObject(parent)
    , _name(name)
    , _title(title)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

QStringList VyrContainerButtonLayout::buttonIndicesOfRow(const QString& rowIndex) const
{
    bool ok = false;
    const int row = rowIndex.toInt(&ok);
    return ok ? _rowButtons.value(row) : QStringList();
}

// Files the button under its row. Its index must already be set, since the index text is what gets
// stored, and buttons within a row keep the order in which they were added.
void VyrContainerButtonLayout::addButton(VyrComponentCommandButton* button)
{
    const int row = button->rowIndex();
    auto it = _rowButtons.find(row);
    if (it != _rowButtons.end()) {
        it->append(QString::number(button->index()));
        return;
    }
    _rowButtons.insert(row, QStringList(QString::number(button->index())));
    // Keeps the row texts in numeric order by inserting before the first larger row. Adding rows
    // 10, 2 and 5 gives 10, then 2, 10, then 2, 5, 10; comparing them as text would put 10 before
    // 2.
    const auto position = std::find_if(_rowIndices.begin(), _rowIndices.end(),
                                       [row](const QString& text) { return text.toInt() > row; });
    _rowIndices.insert(position, QString::number(row));
}

//-----------------------------------------------------------------------------
// VyrCommandController

VyrCommandController::VyrCommandController(QObject* parent)
    : QObject(parent)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

VyrCommandController::~VyrCommandController()
{
    // Each deleted button takes itself off the controller's list of children, so the QObject
    // destructor does not delete it again. The layouts are left to that destructor.
    qDeleteAll(_buttons);
    _buttons.clear();
}

// Emits on each call, even when the value stays the same, so listeners also hear of a repeated
// load.
void VyrCommandController::setCommandsLoaded(bool loaded)
{
    _commandsLoaded = loaded;
    emit commandsLoadedChanged();
}

// Text that is no number counts as index 0 and gives the first button. A negative or too large
// index gives null, as does index 0 while no button is loaded.
VyrComponentCommandButton* VyrCommandController::getCommandButtonFromIndex(const QString& indexStr) const
{
    bool ok = false;
    int index = indexStr.toInt(&ok);
    if (!ok) {
        index = 0;
    }
    return index >= 0 && index < _nextIndex ? _buttons.at(index) : nullptr;
}

void VyrCommandController::sendCommands(int index, const QString& event)
{
    if (index >= 0 && index < _nextIndex) {
        _buttons.at(index)->sendCommands(event);
    }
}

VyrContainerButtonLayout* VyrCommandController::getButtonLayout(const QString& container) const
{
    return _layouts.value(container, nullptr);
}

// A button's index must equal its position in _buttons, because lookups and sendCommands() use the
// index directly on that list; the two steps below belong together. The title counts only for a
// container's first button, which creates the layout.
void VyrCommandController::_addButton(VyrComponentCommandButton* button, const QString& title)
{
    button->setIndex(_nextIndex++);
    _buttons.append(button);
    VyrContainerButtonLayout* layout = _layouts.value(button->container(), nullptr);
    if (!layout) {
        layout = new VyrContainerButtonLayout(button->container(), title, this);
        _layouts.insert(button->container(), layout);
    }
    layout->addButton(button);
}

// Reads the data as a stream, without building a tree, so that oversized, deeply nested or
// entity-declaring input is turned away before QDomDocument expands it. Reaching a limit is
// allowed; going one over it fails. On failure the reason is written through errorString without a
// null test, so the pointer must be valid.
bool VyrCommandController::checkXmlBounds(const QByteArray& data, QString* errorString)
{
    if (data.size() > kMaxDefinitionBytes) {
        *errorString = QStringLiteral("file larger than %1 bytes").arg(kMaxDefinitionBytes);
        return false;
    }
    QXmlStreamReader reader(data);
    int elements = 0;
    // Depth counts the elements open at the moment, while elements counts those seen so far: a
    // root with two empty children reaches 3 elements but a depth of 2.
    int depth    = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++elements > kMaxElements) {
                *errorString = QStringLiteral("more than %1 elements").arg(kMaxElements);
                return false;
            }
            if (++depth > kMaxDepth) {
                *errorString = QStringLiteral("elements nested deeper than %1").arg(kMaxDepth);
                return false;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::DTD && !reader.entityDeclarations().isEmpty()) {
            // Entities could expand far beyond the file's own size.
            *errorString = QStringLiteral("entity declarations are not accepted");
            return false;
        }
    }
    // atEnd() also turns true on a syntax error, so leaving the loop does not prove that the
    // document was complete. Empty data is refused here too.
    if (reader.hasError()) {
        *errorString = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
        return false;
    }
    return true;
}

// The limits are checked before the full parse, then the settings container is loaded before the
// widget container, which gives its buttons the lower indices. A failure in the first skips the
// second; a failure in the second leaves the first one's buttons in place.
bool VyrCommandController::_loadCommandButtonsFromXML(QByteArray& data)
{
    QString boundsError;
    if (!checkXmlBounds(data, &boundsError)) {
        qCCritical(CommandControllerLog) << "Component definition file refused:" << boundsError;
        return false;
    }
    QDomDocument document;
    QString      errorMessage;
    int          errorLine = 0;
    if (!document.setContent(data, false /* namespaceProcessing */, &errorMessage, &errorLine)) {
        qCCritical(CommandControllerLog) << "Unable to parse camera definition file on line:" << errorLine;
        qCCritical(CommandControllerLog) << errorMessage;
        return false;
    }
    QDomNode root = firstDescendant(document, QLatin1String(kCommandButtons));
    if (root.isNull()) {
        qCWarning(CommandControllerLog).noquote() << kWarn << "No <" << kCommandButtons << ">found";
        return false;
    }
    bool result = _loadCommandButtonsForContainer(QLatin1String(kSettingsContainer), root);
    if (result) {
        result = _loadCommandButtonsForContainer(QLatin1String(kWidgetContainer), root);
    }
    return result;
}

// A missing container is no error, but one without a title is. Buttons that fail are logged and
// dropped while the result stays true, so true does not mean that each button loaded. A dropped
// button uses up no index.
bool VyrCommandController::_loadCommandButtonsForContainer(const QString& name, QDomNode& node)
{
    const QDomNode container = firstDescendant(node, name);
    if (container.isNull()) {
        return true;
    }
    const QDomElement element = container.toElement();
    if (!element.hasAttribute(QStringLiteral("title"))) {
        qCWarning(CommandControllerLog).noquote() << kWarn << "attribute <" << "title" << "> not defined for container " << name;
        return false;
    }
    const QString title = element.attribute(QStringLiteral("title"));

    QDomNodeList buttons = descendants(container, QLatin1String(kCommandButton));
    for (int i = 0; i < buttons.count(); i++) {
        QDomNode buttonNode = buttons.item(i);
        auto* button = new VyrComponentCommandButton(name, this);
        if (button->load(buttonNode)) {
            _addButton(button, title);
        } else {
            qCWarning(CommandControllerLog).noquote() << kWarn << kCommandButton << "at position" << i << "not loaded";
            // Records the button's text with the refused id. For example, a button called Arm with
            // command 400, which isPayloadCommand() does not list, adds "Arm (command 400)".
            if (button->refusedCommandId() >= 0) {
                _refusedButtons.append(QStringLiteral("%1 (command %2)").arg(button->buttonText()).arg(button->refusedCommandId()));
            }
            delete button;
        }
    }
    return true;
}
