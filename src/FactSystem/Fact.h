/*
 * Declares the object that carries a single value between its source and the code or QML that
 * shows it. The raw value sits in _rawValue, while FactMetaData supplies the type, limits, labels
 * and unit translation behind the cooked value. There are two ways in, one for edits made on the
 * fact's side and one for the container's own updates, and they differ in the signals they raise.
 * A FactGroup with an update rate turns direct valueChanged emission off, and its timer later
 * emits the signal for facts whose deferred flag is set.
 */
#pragma once

#include "FactMetaData.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(FactLog)

class FactValueSliderListModel;

/// One value of the system (parameter, telemetry value, setting, mission item field).
///
/// Value flow: a change made on the fact (setRawValue, setCookedValue, ...) emits
/// _containerRawValueChanged, which the owner sends on; a value the owner received is stored
/// with _containerSetRawValue, which never emits _containerRawValueChanged, so it is not echoed.
class Fact : public QObject
{
    Q_OBJECT

public:
    /// Shows a reboot or restart notice to the user; the application sets it at start-up.
    typedef std::function<void(const QString& message)> RebootMessageHandler;
    /// Lets the customisation layer amend the metadata of a setting before a settings fact takes it.
    typedef std::function<void(const QString& settingsGroup, FactMetaData& metaData)> SettingMetaDataAmender;

    // Unless a constructor sets something else, the member initialisers further down apply:
    // component -1, type Int32 and raw value 0.
    explicit Fact(QObject* parent = nullptr);
    Fact(int componentId, const QString& name, FactMetaData::ValueType_t type, QObject* parent = nullptr);
    Fact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent = nullptr);
    ~Fact() override;

    // A QML binding reads a CONSTANT property once and is not told of later changes. Name, units,
    // limits and default should therefore be settled, through setName and setMetaData, before a
    // view binds to the fact. The enumeration and bitmask lists have notify signals of their own
    // and may change later. Properties derived from the value, such as enumIndex, valueString and
    // valueEqualsDefault, share valueChanged, so they refresh together and are rate limited
    // together.
    Q_PROPERTY(int          componentId             READ componentId                                CONSTANT)
    Q_PROPERTY(QStringList  bitmaskStrings          READ bitmaskStrings                             NOTIFY bitmaskStringsChanged)
    Q_PROPERTY(QVariantList bitmaskValues           READ bitmaskValues                              NOTIFY bitmaskValuesChanged)
    Q_PROPERTY(QStringList  selectedBitmaskStrings  READ selectedBitmaskStrings                     NOTIFY valueChanged)
    Q_PROPERTY(int          decimalPlaces           READ decimalPlaces                              CONSTANT)
    Q_PROPERTY(QVariant     defaultValue            READ cookedDefaultValue                         CONSTANT)
    Q_PROPERTY(QString      defaultValueString      READ cookedDefaultValueString                   CONSTANT)
    Q_PROPERTY(bool         defaultValueAvailable   READ defaultValueAvailable                      CONSTANT)
    Q_PROPERTY(int          enumIndex               READ enumIndex          WRITE setEnumIndex      NOTIFY valueChanged)
    Q_PROPERTY(QStringList  enumStrings             READ enumStrings                                NOTIFY enumsChanged)
    Q_PROPERTY(QString      enumStringValue         READ enumStringValue    WRITE setEnumStringValue NOTIFY valueChanged)
    Q_PROPERTY(QVariantList enumValues              READ enumValues                                 NOTIFY enumsChanged)
    Q_PROPERTY(QString      category                READ category                                   CONSTANT)
    Q_PROPERTY(QString      group                   READ group                                      CONSTANT)
    Q_PROPERTY(QString      longDescription         READ longDescription                            CONSTANT)
    Q_PROPERTY(QVariant     max                     READ cookedMax                                  CONSTANT)
    Q_PROPERTY(QString      maxString               READ cookedMaxString                            CONSTANT)
    Q_PROPERTY(bool         maxIsDefaultForType     READ maxIsDefaultForType                        CONSTANT)
    Q_PROPERTY(QVariant     min                     READ cookedMin                                  CONSTANT)
    Q_PROPERTY(QString      minString               READ cookedMinString                            CONSTANT)
    Q_PROPERTY(bool         minIsDefaultForType     READ minIsDefaultForType                        CONSTANT)
    Q_PROPERTY(QString      name                    READ name                                       CONSTANT)
    Q_PROPERTY(bool         vehicleRebootRequired   READ vehicleRebootRequired                      CONSTANT)
    Q_PROPERTY(bool         vyrRebootRequired       READ vyrRebootRequired                          CONSTANT)
    Q_PROPERTY(QString      shortDescription        READ shortDescription                           CONSTANT)
    Q_PROPERTY(QString      units                   READ cookedUnits                                CONSTANT)
    Q_PROPERTY(QVariant     value                   READ cookedValue        WRITE setCookedValue    NOTIFY valueChanged)
    Q_PROPERTY(QVariant     rawValue                READ rawValue           WRITE setRawValue       NOTIFY rawValueChanged)
    Q_PROPERTY(bool         valueEqualsDefault      READ valueEqualsDefault                         NOTIFY valueChanged)
    Q_PROPERTY(QString      valueString             READ cookedValueString                          NOTIFY valueChanged)
    Q_PROPERTY(QString      enumOrValueString       READ enumOrValueString                          NOTIFY valueChanged)
    Q_PROPERTY(double       increment               READ cookedIncrement                            CONSTANT)
    Q_PROPERTY(bool         typeIsString            READ typeIsString                               CONSTANT)
    Q_PROPERTY(bool         typeIsBool              READ typeIsBool                                 CONSTANT)
    Q_PROPERTY(bool         hasControl              READ hasControl                                 CONSTANT)
    Q_PROPERTY(bool         readOnly                READ readOnly                                   CONSTANT)
    Q_PROPERTY(bool         writeOnly               READ writeOnly                                  CONSTANT)
    Q_PROPERTY(bool         volatileValue           READ volatileValue                              CONSTANT)

    /// Error text of a cooked value, empty when it is valid.
    Q_INVOKABLE QString validate(const QString& cookedValue, bool convertOnly);
    /// The cooked value converted and clamped into range; the current raw value when it does not convert.
    Q_INVOKABLE QVariant clamp(const QString& cookedValue);
    // The flag belongs to this one fact and starts as false. Setting it emits no signal.
    Q_INVOKABLE void _setIgnoreVyrRebootRequired(bool ignore) { _ignoreVyrRebootRequired = ignore; }
    Q_INVOKABLE FactValueSliderListModel* valueSliderModel();

    // Getters
    QVariant        rawValue() const { return _rawValue; }
    // Raw is the unit the value is stored in, cooked the unit it is shown in. FactMetaData
    // translates a raw 1234 in centi-degrees to a cooked 12.34 deg. Code that mixes the two is
    // wrong by the translation factor, and the difference stays hidden for facts without a
    // translation.
    QVariant        cookedValue() const;
    // FactMetaData answers 0 and logs a warning when it holds no default, so ask
    // defaultValueAvailable() first.
    QVariant        rawDefaultValue() const;
    QVariant        cookedDefaultValue() const;
    QString         cookedDefaultValueString() const;
    QVariant        cookedMin() const;
    QString         cookedMinString() const;
    QVariant        cookedMax() const;
    QString         cookedMaxString() const;
    // FactMetaData starts with NaN as its increment. NaN does not compare equal to anything,
    // itself included, so test the result with qIsNaN rather than with ==.
    double          rawIncrement() const;
    double          cookedIncrement() const;
    int             decimalPlaces() const;
    int             enumIndex() const;
    QStringList     enumStrings() const;
    QVariantList    enumValues() const;
    QString         enumStringValue() const;
    QString         enumOrValueString() const;
    QStringList     bitmaskStrings() const;
    QVariantList    bitmaskValues() const;
    QStringList     selectedBitmaskStrings() const;
    QString         cookedValueString() const;
    QString         cookedUnits() const;
    QString         rawUnits() const;
    QString         shortDescription() const;
    QString         longDescription() const;
    QString         category() const;
    QString         group() const;
    bool            valueEqualsDefault() const;
    bool            defaultValueAvailable() const;
    bool            maxIsDefaultForType() const;
    bool            minIsDefaultForType() const;
    bool            vehicleRebootRequired() const;
    bool            vyrRebootRequired() const;
    bool            hasControl() const;
    bool            readOnly() const;
    bool            writeOnly() const;
    // In FactMetaData a value marked volatile is marked read only as well.
    bool            volatileValue() const;
    // Both type tests use the fact's own _type, so they work while _metaData is null.
    bool            typeIsString() const { return type() == FactMetaData::valueTypeString; }
    bool            typeIsBool() const   { return type() == FactMetaData::valueTypeBool; }
    // The member starts as null, so a caller needs a null check unless it knows that metadata has
    // been set.
    FactMetaData*   metaData() const     { return _metaData; }
    FactMetaData::ValueType_t type() const { return _type; }
    QString         name() const         { return _name; }
    /// Renames the fact (plan items label their parameter facts from the command metadata).
    void            setName(const QString& name) { _name = name; }
    int             componentId() const  { return _componentId; }

    /// Formats a value as this fact shows it: fixed decimals for Float and Double ("--.--" for NaN),
    /// "hh:mm:ss" for ElapsedSeconds, translated true/false for Bool, the variant's text otherwise.
    QString _variantToString(const QVariant& variant, int decimalPlaces) const;

    // Fact side
    void setRawValue(const QVariant& value);
    void forceSetRawValue(const QVariant& value);
    void setCookedValue(const QVariant& value);
    void setEnumIndex(int index);
    void setEnumStringValue(const QString& value);
    /// Position of a label among the enumeration labels, -1 when absent.
    int  valueIndex(const QString& value) const;
    // The lists run in parallel: strings[i] is the label of values[i]. FactMetaData::setEnumInfo
    // refuses lists of different lengths.
    void setEnumInfo(const QStringList& strings, const QVariantList& values);
    // FactGroup::_addFact passes true for setDefaultFromMetaData when it hands a fact the metadata
    // found under its name.
    void setMetaData(FactMetaData* metaData, bool setDefaultFromMetaData = false);

    // Rate limiting, driven by the fact group that holds the fact
    void setSendValueChangedSignals(bool sendValueChangedSignals);
    // False while the fact belongs to a rate limited FactGroup, unless that group has live updates
    // switched on.
    bool sendValueChangedSignals() const    { return _sendValueChangedSignals; }
    // Tells the group's timer tick that a change is waiting. FactGroup::_updateAllValues skips
    // facts that answer false, so an unchanged fact costs no signal.
    bool deferredValueChangeSignal() const  { return _deferredValueChangeSignal; }
    // Called by the timer tick just before it emits valueChanged itself. The call emits nothing,
    // so clearing the flag without emitting would lose the pending notification.
    void clearDeferredValueChangeSignal()   { _deferredValueChangeSignal = false; }

    // Container side
    void _containerSetRawValue(const QVariant& value);

    // Static, so one handler serves the whole process instead of being set per fact.
    static void setRebootMessageHandler(RebootMessageHandler handler);
    static void setSettingMetaDataAmender(SettingMetaDataAmender amender);

signals:
    void bitmaskStringsChanged();
    void bitmaskValuesChanged();
    void enumsChanged();
    void sendValueChangedSignalsChanged(bool sendValueChangedSignals);
    // Carries the cooked value. FactGroup emits it from outside the class, which Qt allows because
    // signals are public methods. Under rate limiting, changes within one period arrive as a
    // single emission: with a period of 1000 ms and the values 1, 2 and 3 inside it, listeners
    // receive 3.
    void valueChanged(const QVariant& value);
    // The timer tick of FactGroup does not emit this signal; it deals with valueChanged alone.
    void rawValueChanged(const QVariant& value);
    void vehicleUpdated(const QVariant& value);
    /// The raw value was changed on the fact's side; the container sends it on.
    void _containerRawValueChanged(const QVariant& value);

private slots:
    void _checkForRebootMessaging();

protected:
    void _sendValueChangedSignal(const QVariant& value);
    bool _checkMetaData(const char* operation) const;

    QString                     _name;
    int                         _componentId                = -1;
    // An int, which agrees with the Int32 default of _type. The conversions in FactMetaData
    // produce one variant kind per fact type, so keep the two members in step when changing
    // either.
    QVariant                    _rawValue                   = 0;
    FactMetaData::ValueType_t   _type                       = FactMetaData::valueTypeInt32;
    // Metadata read from JSON belongs to the QObject parent given at the time, for instance a
    // FactGroup. A fact that points at such an object must not use it after that parent is gone.
    FactMetaData*               _metaData                   = nullptr;
    bool                        _sendValueChangedSignals    = true;
    // Has a meaning only together with _sendValueChangedSignals: it marks a change whose
    // valueChanged is still owed to the listeners.
    bool                        _deferredValueChangeSignal  = false;
    FactValueSliderListModel*   _valueSliderModel           = nullptr;
    bool                        _ignoreVyrRebootRequired    = false;

private:
    void _init();
    void _storeRawValue(const QVariant& typedValue);
    // NaN is unequal to itself, so a plain comparison of an old and a new NaN would report a
    // change each time the same NaN is set.
    static bool _bothNaN(const QVariant& a, const QVariant& b);
    bool _fitsType(const QVariant& value) const;
};
