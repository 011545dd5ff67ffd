#pragma once

#include <QByteArray>
#include <QDomNode>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class Fact;
class FactMetaData;
class VyrComponentCommandButton;
class VyrContainerButtonLayout;

Q_DECLARE_LOGGING_CATEGORY(CommandControllerLog)

/// One input field of a command button: a fact whose type follows from the options of the
/// input (none: a float; two with the values 1 and 0: a bool; else an Int32 enumeration).
class XMLInput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString inputLabel READ inputLabel CONSTANT)
    Q_PROPERTY(Fact*   fact       READ fact       CONSTANT)

public:
    explicit XMLInput(QObject* parent = nullptr);
    ~XMLInput() override;

    QString id() const           { return _id; }
    QString inputLabel() const   { return _label; }
    QString defaultValue() const { return _defaultValue; }
    Fact*   fact() const         { return _fact; }
    const QMap<QString, QString>& options() const { return _options; }

    bool load(QDomNode& node);
    bool init(const QString& id, const QString& label, const QString& defaultValue);

private:
    bool _loadOptions(QDomNode& node);
    bool _initOptions();
    void _clearFact();

    QString                 _id           = QStringLiteral("none");
    QString                 _label        = QStringLiteral("none");
    QString                 _defaultValue = QStringLiteral("0");
    Fact*                   _fact         = nullptr;
    FactMetaData*           _metaData     = nullptr;
    QMap<QString, QString>  _options;
};

/// One parameter slot of a command: a fixed value text or an input it takes its value from.
struct CommandParam {
    uint8_t     paramPosition = 0;
    QString     boundInputId;
    QString     paramValue;
    XMLInput*   boundInput    = nullptr;
};

/// One COMMAND_LONG of a button event. generateCommand() emits commandGenerated with the seven
/// parameter values; the owning component control sends it.
class VyrComponentCommand : public QObject
{
    Q_OBJECT

public:
    VyrComponentCommand(const QString& eventName, VyrComponentCommandButton* button);
    ~VyrComponentCommand() override;

    int     commandId() const   { return _commandId; }
    int     componentId() const { return _componentId; }
    QString eventName() const   { return _eventName; }
    const CommandParam* param(int position) const
    {
        return position >= 1 && position <= 7 ? _params.at(position - 1) : nullptr;
    }

    bool load(QDomNode& node);
    void generateCommand();

    /// A value text: a float, NaN for "_NAN_" (any case) and for anything that is not a number.
    static float paramValueFromText(const QString& text);
    /// The payload commands a definition file may send: camera, video, gimbal, servo and relay,
    /// gripper, winch, storage and the component-specific user commands. Anything else could
    /// fly, stop or re-plan the vehicle and is refused, whatever component it names.
    static bool isPayloadCommand(int commandId);
    /// The command this one was refused for (not a payload command), else -1.
    int refusedCommandId() const { return _refusedCommandId; }

signals:
    void commandGenerated(int commandId, int compdId, QVector<float> params);

private:
    bool _loadParams(QDomNode& node);

    VyrComponentCommandButton*  _button;
    QVector<CommandParam*>      _params;
    int                         _commandId   = -1;
    int                         _componentId = -1;
    int                         _refusedCommandId = -1;
    QString                     _eventName;
};

/// The commands one event name of a button sends, in document order.
class VyrComponentEvent : public QObject
{
    Q_OBJECT

public:
    VyrComponentEvent(const QString& name, const QString& confirmationPrompt, QObject* parent);

    QString name() const                { return _name; }
    QString confirmationPrompt() const  { return _confirmationPrompt; }
    QList<VyrComponentCommand*>& commands() { return _commands; }

private:
    QString                     _name;
    QString                     _confirmationPrompt;
    QList<VyrComponentCommand*> _commands;
};

/// One command button of a definition: its text, row, inputs and events.
class VyrComponentCommandButton : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString     buttonText READ buttonText CONSTANT)
    Q_PROPERTY(int         index      READ index      CONSTANT)
    Q_PROPERTY(QStringList inputs     READ inputs     CONSTANT)
    Q_PROPERTY(bool    confirmedPressAvailable          READ confirmedPressAvailable          CONSTANT)
    Q_PROPERTY(bool    confirmedReleaseAvailable        READ confirmedReleaseAvailable        CONSTANT)
    Q_PROPERTY(QString confirmedPressConfirmationText   READ confirmedPressConfirmationText   CONSTANT)
    Q_PROPERTY(QString confirmedReleaseConfirmationText READ confirmedReleaseConfirmationText CONSTANT)

public:
    explicit VyrComponentCommandButton(const QString& container, QObject* parent);
    ~VyrComponentCommandButton() override;

    QString     buttonText() const  { return _buttonText; }
    QString     container() const   { return _container; }
    int         index() const       { return _index; }
    void        setIndex(int index) { _index = index; }
    int         rowIndex() const    { return _rowIndex; }
    QStringList inputs() const      { return _inputIds; }

    bool    confirmedPressAvailable() const;
    bool    confirmedReleaseAvailable() const;
    QString confirmedPressConfirmationText() const;
    QString confirmedReleaseConfirmationText() const;

    /// The command that made load() fail because it is not a payload command, else -1.
    int refusedCommandId() const { return _refusedCommandId; }

    Q_INVOKABLE XMLInput* getXMLInput(const QString& id) const { return _inputs.value(id, nullptr); }
    VyrComponentEvent*    event(const QString& name) const     { return _events.value(name, nullptr); }

    bool load(QDomNode& node);
    void sendCommands(const QString& event);

    static const QStringList& eventNames();

private:
    bool _loadInputs(QDomNode& node);
    bool _loadEvents(QDomNode& node);
    bool _loadEvent(QDomNode& node);

    QString                             _buttonText;
    QString                             _container;
    int                                 _index    = -1;
    int                                 _rowIndex = 0;
    QMap<QString, XMLInput*>            _inputs;
    QMap<QString, VyrComponentEvent*>   _events;
    QStringList                         _inputIds;
    int                                 _refusedCommandId = -1;
};

/// The row layout of one container ("settings_container" or "widget_container").
class VyrContainerButtonLayout : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString     title      READ title      CONSTANT)
    Q_PROPERTY(QStringList rowIndices READ rowIndices CONSTANT)

public:
    VyrContainerButtonLayout(const QString& name, const QString& title, QObject* parent);

    QString     name() const        { return _name; }
    QString     title() const       { return _title; }
    QStringList rowIndices() const  { return _rowIndices; }

    Q_INVOKABLE QStringList buttonIndicesOfRow(const QString& rowIndex) const;
    void addButton(VyrComponentCommandButton* button);

private:
    QString                     _name;
    QString                     _title;
    QMap<int, QStringList>      _rowButtons;
    QStringList                 _rowIndices;
};

/// The command-button model of a component's (or camera's) definition file: the buttons of
/// its "settings_container" and "widget_container", indexed in load order across both.
///
/// The file is outside input: it is refused when larger than kMaxDefinitionBytes, with more
/// than kMaxElements elements or nested deeper than kMaxDepth, before any model is built.
class VyrCommandController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool commandsLoaded READ commandsLoaded NOTIFY commandsLoadedChanged)

public:
    static constexpr int kMaxDefinitionBytes = 1024 * 1024;
    static constexpr int kMaxElements        = 10000;
    static constexpr int kMaxDepth           = 32;

    explicit VyrCommandController(QObject* parent = nullptr);
    ~VyrCommandController() override;

    bool commandsLoaded() const { return _commandsLoaded; }
    void setCommandsLoaded(bool loaded);

    int buttonCount() const { return _nextIndex; }
    /// The buttons dropped at load because they would send a command other than a payload
    /// command, as "<button text> (command <id>)", in load order.
    QStringList refusedButtons() const { return _refusedButtons; }

    Q_INVOKABLE VyrComponentCommandButton* getCommandButtonFromIndex(const QString& indexStr) const;
    Q_INVOKABLE void                       sendCommands(int index, const QString& event);
    Q_INVOKABLE VyrContainerButtonLayout*  getButtonLayout(const QString& container) const;

    bool _loadCommandButtonsFromXML(QByteArray& data);
    void _addButton(VyrComponentCommandButton* button, const QString& title);

    /// Checks data against the bounds above with a streaming reader; false (with the reason
    /// in errorString) when it exceeds one or is not well-formed XML.
    static bool checkXmlBounds(const QByteArray& data, QString* errorString);

signals:
    void commandsLoadedChanged();

private:
    bool _loadCommandButtonsForContainer(const QString& name, QDomNode& node);

    QVector<VyrComponentCommandButton*>         _buttons;
    QMap<QString, VyrContainerButtonLayout*>    _layouts;
    int                                         _nextIndex      = 0;
    bool                                        _commandsLoaded = false;
    QStringList                                 _refusedButtons;
};
