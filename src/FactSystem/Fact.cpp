/*
 * Implements a single named value with its type, limits, units and enumeration, which come from a
 * metadata object. The value is stored raw, and the cooked form shown to users is computed by the
 * metadata's translators on each read. Writes from the application are converted, checked against
 * the type and then announced through several signals, one of which drives the reboot message.
 * Writes from the container take a separate, shorter path that skips the checks and that message.
 * Most accessors first test the metadata pointer and fall back to a neutral result when it is
 * null.
 */
#include "Fact.h"

#include "VyrLoggingCategory.h"

#include "FactValueSliderListModel.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTime>

#include <cmath>
#include <limits>

VYR_LOGGING_CATEGORY(FactLog, "FactLog")

namespace {

// A static local is built on the first call, so a handler can be registered even during static
// initialization elsewhere. Returning a reference lets the setter assign to it and the reader test
// it.
Fact::RebootMessageHandler& rebootMessageHandler()
{
    static Fact::RebootMessageHandler handler;
    return handler;
}

Fact::SettingMetaDataAmender& settingMetaDataAmender()
{
    static Fact::SettingMetaDataAmender amender;
    return amender;
}

// Stands for an unknown increment; decimalPlaces() tests for it before doing arithmetic.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

Fact::Fact(QObject* parent)
    : QObject(parent)
{
    // The metadata becomes a child of the fact and is destroyed with it.
    _metaData = new FactMetaData(_type, this);
    emit valueChanged(cookedValue());
    _init();
}

Fact::Fact(int componentId, const QString& name, FactMetaData::ValueType_t type, QObject* parent)
    : QObject(parent)
    , _name(name)
    , _componentId(componentId)
    , _type(type)
{
    _metaData = new FactMetaData(_type, this);
    emit valueChanged(cookedValue());
    _init();
}

// Takes name, type and default value from the metadata. The object passed in is used directly and
// is not reparented here, so it has to outlive the fact. With null metadata the fact still works,
// with a plain metadata object of the default type and no name.
Fact::Fact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent)
    : QObject(parent)
    , _componentId(0)
{
    if (!metaData) {
        qCWarning(FactLog) << "Meta data pointer missing" << settingsGroup;
        _metaData = new FactMetaData(_type, this);
    } else {
        // The amender runs before anything is read from the metadata, so a changed name, type or
        // default value takes effect in the lines below.
        const SettingMetaDataAmender& amender = settingMetaDataAmender();
        if (amender) {
            amender(settingsGroup, *metaData);
        }
        _name = metaData->name();
        _type = metaData->type();
        // Has to be set before setRawValue(), which converts and checks through _metaData.
        _metaData = metaData;
        if (metaData->defaultValueAvailable()) {
            setRawValue(metaData->rawDefaultValue());
        }
    }
    emit valueChanged(cookedValue());
    // Connecting the reboot check last keeps the default value stored above from raising a restart
    // message during construction.
    _init();
}

Fact::~Fact()
{
    // Null if valueSliderModel() was never called, which delete accepts.
    delete _valueSliderModel;
}

void Fact::_init()
{
    // Without this the QML engine could take ownership of a parentless fact returned from an
    // invokable and delete it while C++ still uses it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // In this code _storeRawValue() is what emits this signal, so values arriving through
    // _containerSetRawValue() do not ask the user to reboot.
    connect(this, &Fact::_containerRawValueChanged, this, &Fact::_checkForRebootMessaging);
}

// One handler serves all facts. Setting an empty one sends the messages to the log instead.
void Fact::setRebootMessageHandler(RebootMessageHandler handler)
{
    rebootMessageHandler() = std::move(handler);
}

void Fact::setSettingMetaDataAmender(SettingMetaDataAmender amender)
{
    settingMetaDataAmender() = std::move(amender);
}

bool Fact::_checkMetaData(const char* operation) const
{
    if (_metaData) {
        return true;
    }
    qCWarning(FactLog) << "Meta data pointer missing" << _name << operation;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Value protocol

void Fact::_sendValueChangedSignal(const QVariant& value)
{
    // While signals are held back only the fact that something changed is remembered, not the
    // value: ten changes leave one flag set. Only valueChanged is affected; the raw signals still
    // go out.
    if (_sendValueChangedSignals) {
        emit valueChanged(value);
        _deferredValueChangeSignal = false;
    } else {
        _deferredValueChangeSignal = true;
    }
}

void Fact::_storeRawValue(const QVariant& typedValue)
{
    // Stored before any signal, because cookedValue() and the listeners read the value back from
    // the fact.
    _rawValue = typedValue;
    _sendValueChangedSignal(cookedValue());
    emit _containerRawValueChanged(rawValue());
    emit rawValueChanged(_rawValue);
}

// Converts the value to the metadata's type and stores it if it differs from the current one. Only
// the type's own range is enforced: a value outside the metadata's minimum and maximum is
// accepted, since the conversion runs without validation. A refused value leaves the fact
// unchanged, and nothing is returned to tell the caller.
void Fact::setRawValue(const QVariant& value)
{
    if (!_checkMetaData("setRawValue")) {
        return;
    }
    QVariant typedValue;
    QString  errorString;
    if (!_metaData->convertAndValidateRaw(value, true /* convertOnly */, typedValue, errorString)) {
        return;
    }
    if (!_fitsType(value)) {
        return;
    }
    // An equal value ends here without signals, which also stops two-way bindings from calling
    // each other forever.
    if (typedValue == _rawValue || _bothNaN(typedValue, _rawValue)) {
        return;
    }
    _storeRawValue(typedValue);
}

bool Fact::_bothNaN(const QVariant& a, const QVariant& b)
{
    // Not-a-number never compares equal, but an unknown value that stays unknown is no change.
    auto isNaN = [](const QVariant& v) {
        // Only double and float variants count, so a text such as "nan" is not treated as unknown
        // here.
        return (v.type() == QVariant::Double || static_cast<int>(v.type()) == QMetaType::Float) && std::isnan(v.toDouble());
    };
    return isNaN(a) && isNaN(b);
}

// Differs from setRawValue() only in leaving out the comparison: storing the value already held
// still emits all the signals, so listeners act on it again.
void Fact::forceSetRawValue(const QVariant& value)
{
    if (!_checkMetaData("forceSetRawValue")) {
        return;
    }
    QVariant typedValue;
    QString  errorString;
    if (!_metaData->convertAndValidateRaw(value, true /* convertOnly */, typedValue, errorString)) {
        return;
    }
    if (!_fitsType(value)) {
        return;
    }
    _storeRawValue(typedValue);
}

bool Fact::_fitsType(const QVariant& value) const
{
    // A value the type cannot hold (300 for an 8-bit value) would be stored as it is and reach
    // a vehicle wrapped: it is refused, whatever the metadata's own limits say.
    if (FactMetaData::valueFitsType(_metaData->type(), value)) {
        return true;
    }
    qCWarning(FactLog) << "Value does not fit the type of" << _name << _metaData->type() << value;
    return false;
}

void Fact::setCookedValue(const QVariant& value)
{
    if (!_checkMetaData("setCookedValue")) {
        return;
    }
    // The translators are named after their input: cookedTranslator() turns cooked into raw,
    // rawTranslator() turns raw into cooked.
    setRawValue(_metaData->cookedTranslator()(value));
}

void Fact::setEnumIndex(int index)
{
    if (!_checkMetaData("setEnumIndex")) {
        return;
    }
    const QVariantList values = _metaData->enumValues();
    if (index < 0 || index >= values.count()) {
        qCWarning(FactLog) << "Enum index out of range" << _name << index;
        return;
    }
    setCookedValue(values[index]);
}

void Fact::setEnumStringValue(const QString& value)
{
    if (!_checkMetaData("setEnumStringValue")) {
        return;
    }
    // The index found among the strings is used on the values, so both lists must have the same
    // order and length. An unknown string changes nothing and logs nothing.
    const int index = valueIndex(value);
    if (index != -1) {
        setCookedValue(_metaData->enumValues()[index]);
    }
}

int Fact::valueIndex(const QString& value) const
{
    if (!_checkMetaData("valueIndex")) {
        return -1;
    }
    return _metaData->enumStrings().indexOf(value);
}

void Fact::setEnumInfo(const QStringList& strings, const QVariantList& values)
{
    if (!_checkMetaData("setEnumInfo")) {
        return;
    }
    _metaData->setEnumInfo(strings, values);
    emit enumsChanged();
}

// Replaces the metadata without deleting the old object. The stored raw value is kept and not
// checked against the new type unless the new default is requested and available.
void Fact::setMetaData(FactMetaData* metaData, bool setDefaultFromMetaData)
{
    if (!metaData) {
        qCWarning(FactLog) << "Meta data pointer missing" << _name << "setMetaData";
        return;
    }
    _metaData = metaData;
    _type = metaData->type();
    if (setDefaultFromMetaData && metaData->defaultValueAvailable()) {
        setRawValue(metaData->rawDefaultValue());
    }
    // Sent even if the raw value stayed the same, because new translators can change the cooked
    // value. It does not pass through the switch that holds signals back.
    emit valueChanged(cookedValue());
}

void Fact::setSendValueChangedSignals(bool sendValueChangedSignals)
{
    // Turning the signals on again does not send the one held back. The deferred flag stays set
    // until the next change is sent.
    if (sendValueChangedSignals != _sendValueChangedSignals) {
        _sendValueChangedSignals = sendValueChangedSignals;
        emit sendValueChangedSignalsChanged(_sendValueChangedSignals);
    }
}

// Stores the value exactly as given, without conversion or type check, so the container must pass
// the type the metadata describes. It leaves out _containerRawValueChanged, so a value that came
// from the container is not reported back to it.
void Fact::_containerSetRawValue(const QVariant& value)
{
    if (_rawValue != value) {
        _rawValue = value;
        _sendValueChangedSignal(cookedValue());
        emit rawValueChanged(_rawValue);
    }
    // Sent even when the value is unchanged, so a listener can tell that an update arrived.
    emit vehicleUpdated(_rawValue);
}

void Fact::_checkForRebootMessaging()
{
    QString message;
    // At most one message results: the vehicle reboot wins if both flags are set.
    if (vehicleRebootRequired()) {
        message = tr("Change of parameter %1 requires a Vehicle reboot to take effect.").arg(name());
    } else if (vyrRebootRequired()) {
        // The two-argument arg() fills both markers in one pass, so a "%2" inside the description
        // is left as text.
        message = tr("Change of '%1' value requires restart of %2 to take effect.").arg(shortDescription(), QCoreApplication::applicationName());
    }
    if (message.isEmpty()) {
        return;
    }
    const RebootMessageHandler& handler = rebootMessageHandler();
    if (handler) {
        handler(message);
    } else {
        qCInfo(FactLog) << message;
    }
}

// ---------------------------------------------------------------------------------------------
// Getters

QVariant Fact::cookedValue() const
{
    if (!_checkMetaData("cookedValue")) {
        return _rawValue;
    }
    return _metaData->rawTranslator()(_rawValue);
}

QVariant Fact::rawDefaultValue() const
{
    if (!_checkMetaData("rawDefaultValue")) {
        return QVariant(0);
    }
    // A missing default is only logged at debug level; the caller still receives whatever the
    // metadata returns and should ask defaultValueAvailable() first.
    if (!_metaData->defaultValueAvailable()) {
        qCDebug(FactLog) << "Access to unavailable default value" << _name;
    }
    return _metaData->rawDefaultValue();
}

QVariant Fact::cookedDefaultValue() const
{
    if (!_checkMetaData("cookedDefaultValue")) {
        return QVariant(0);
    }
    if (!_metaData->defaultValueAvailable()) {
        qCDebug(FactLog) << "Access to unavailable default value" << _name;
    }
    return _metaData->cookedDefaultValue();
}

QString Fact::cookedDefaultValueString() const
{
    if (!_checkMetaData("cookedDefaultValueString")) {
        return QString();
    }
    return _variantToString(cookedDefaultValue(), decimalPlaces());
}

QVariant Fact::cookedMin() const
{
    if (!_checkMetaData("cookedMin")) {
        return QVariant(0);
    }
    return _metaData->cookedMin();
}

QString Fact::cookedMinString() const
{
    if (!_checkMetaData("cookedMinString")) {
        return QString();
    }
    return _variantToString(cookedMin(), decimalPlaces());
}

QVariant Fact::cookedMax() const
{
    if (!_checkMetaData("cookedMax")) {
        return QVariant(0);
    }
    return _metaData->cookedMax();
}

QString Fact::cookedMaxString() const
{
    if (!_checkMetaData("cookedMaxString")) {
        return QString();
    }
    return _variantToString(cookedMax(), decimalPlaces());
}

double Fact::rawIncrement() const
{
    if (!_checkMetaData("rawIncrement")) {
        return kNaN;
    }
    return _metaData->rawIncrement();
}

double Fact::cookedIncrement() const
{
    if (!_checkMetaData("cookedIncrement")) {
        return kNaN;
    }
    return _metaData->rawTranslator()(QVariant(_metaData->rawIncrement())).toDouble();
}

// An explicit number in the metadata wins. Otherwise the number follows from the cooked increment,
// so it suits the units shown, and the default applies if there is no increment.
int Fact::decimalPlaces() const
{
    if (!_checkMetaData("decimalPlaces")) {
        return FactMetaData::kDefaultDecimalPlaces;
    }
    if (_metaData->decimalPlaces() != FactMetaData::kUnknownDecimalPlaces) {
        return _metaData->decimalPlaces();
    }
    const double increment = cookedIncrement();
    if (std::isnan(increment)) {
        return FactMetaData::kDefaultDecimalPlaces;
    }
    double wholePart = 0;
    const double fraction = std::fabs(std::modf(increment, &wholePart));
    // A whole increment such as 5 needs no decimals. Returning here also keeps log10(0), which is
    // minus infinity, from being cast to int.
    if (fraction == 0.0 || !std::isfinite(fraction)) {
        return 0;
    }
    // The small bias keeps exact powers of ten (0.01 is not quite 10^-2 in binary) on the right side.
    return static_cast<int>(-std::ceil(std::log10(fraction) - 1e-9));
}

// Although const, this can change the metadata: a value missing from a non-empty enumeration is
// added to it and enumsChanged is emitted. Listeners that read the index again then find the new
// entry. Facts without an enumeration get -1.
int Fact::enumIndex() const
{
    if (!_checkMetaData("enumIndex")) {
        return -1;
    }
    const QVariantList values = _metaData->enumValues();
    if (values.isEmpty()) {
        return -1;
    }
    const bool floating = _type == FactMetaData::valueTypeFloat || _type == FactMetaData::valueTypeDouble;
    for (int i = 0; i < values.count(); i++) {
        if (values[i] == _rawValue) {
            return i;
        }
        // Allows for rounding: 0.1 held as a float differs from the double 0.1 by about
        // 0.0000000015, well below the limit.
        if (floating && std::fabs(values[i].toDouble() - _rawValue.toDouble()) < 0.000001) {
            return i;
        }
    }
    // The value is not enumerated: keep it selectable under a label of its own.
    _metaData->addEnumInfo(tr("Unknown: %1").arg(_rawValue.toString()), _rawValue);
    emit const_cast<Fact*>(this)->enumsChanged();
    // The list was copied before the entry was added, so its old count is the new entry's index:
    // with 3 entries it returns 3.
    return values.count();
}

QStringList Fact::enumStrings() const
{
    if (!_checkMetaData("enumStrings")) {
        return QStringList();
    }
    return _metaData->enumStrings();
}

QVariantList Fact::enumValues() const
{
    if (!_checkMetaData("enumValues")) {
        return QVariantList();
    }
    return _metaData->enumValues();
}

QString Fact::enumStringValue() const
{
    if (!_checkMetaData("enumStringValue")) {
        return QString();
    }
    // Must run before the strings are read, because it may add the "Unknown" label that is then
    // looked up.
    const int index = enumIndex();
    const QStringList strings = _metaData->enumStrings();
    if (index < 0 || index >= strings.count()) {
        return QString();
    }
    return strings[index];
}

QString Fact::enumOrValueString() const
{
    if (!_checkMetaData("enumOrValueString")) {
        return QString();
    }
    if (!_metaData->enumStrings().isEmpty()) {
        return enumStringValue();
    }
    return cookedValueString();
}

QStringList Fact::bitmaskStrings() const
{
    if (!_checkMetaData("bitmaskStrings")) {
        return QStringList();
    }
    return _metaData->bitmaskStrings();
}

QVariantList Fact::bitmaskValues() const
{
    if (!_checkMetaData("bitmaskValues")) {
        return QVariantList();
    }
    return _metaData->bitmaskValues();
}

QStringList Fact::selectedBitmaskStrings() const
{
    if (!_checkMetaData("selectedBitmaskStrings")) {
        return QStringList();
    }
    const QStringList strings = _metaData->bitmaskStrings();
    const QVariantList values = _metaData->bitmaskValues();
    // The loop uses one index for both lists, so lists of different length cannot be paired and
    // give an empty result.
    if (strings.count() != values.count()) {
        qCWarning(FactLog) << "Size of bitmask value and string is different." << _name;
        return QStringList();
    }
    const int rawValue = _rawValue.toInt();
    QStringList selected;
    for (int i = 0; i < values.count(); i++) {
        // One shared bit is enough. With values 1, 2 and 4 and a raw value of 5, the first and
        // third strings are selected; a raw value of 0 selects none and yields the placeholder
        // text.
        if (values[i].toInt() & rawValue) {
            selected << strings[i];
        }
    }
    if (selected.isEmpty()) {
        selected << QStringLiteral("Not value selected");
    }
    return selected;
}

// The format follows the fact's type, not the variant's, so the value, default, minimum and
// maximum all look alike. Unknown numbers become dashes.
QString Fact::_variantToString(const QVariant& variant, int decimalPlaces) const
{
    switch (_type) {
    case FactMetaData::valueTypeFloat: {
        const float value = variant.toFloat();
        if (std::isnan(value)) {
            return QStringLiteral("--.--");
        }
        return QString::number(static_cast<double>(value), 'f', decimalPlaces);
    }
    case FactMetaData::valueTypeDouble: {
        const double value = variant.toDouble();
        if (std::isnan(value)) {
            return QStringLiteral("--.--");
        }
        return QString::number(value, 'f', decimalPlaces);
    }
    case FactMetaData::valueTypeBool:
        return variant.toBool() ? tr("true") : tr("false");
    case FactMetaData::valueTypeElapsedSeconds: {
        const double value = variant.toDouble();
        if (std::isnan(value)) {
            return QStringLiteral("--:--:--");
        }
        // The time of day wraps after 24 hours; reduce first so that huge values do not overflow.
        double seconds = std::fmod(std::trunc(value), 86400.0);
        // fmod() keeps the sign, so a negative time is moved into the day: -1 becomes 86399 and
        // shows 23:59:59. A value of 90061 was already reduced to 3661 and shows 01:01:01.
        if (seconds < 0) {
            seconds += 86400.0;
        }
        // An infinite input becomes not-a-number in fmod() and passes the comparison above, so it
        // has to be caught before the cast to int.
        if (!std::isfinite(seconds)) {
            return QStringLiteral("--:--:--");
        }
        return QTime(0, 0, 0).addSecs(static_cast<int>(seconds)).toString(QStringLiteral("hh:mm:ss"));
    }
    default:
        return variant.toString();
    }
}

QString Fact::cookedValueString() const
{
    return _variantToString(cookedValue(), decimalPlaces());
}

QString Fact::cookedUnits() const
{
    return _checkMetaData("cookedUnits") ? _metaData->cookedUnits() : QString();
}

QString Fact::rawUnits() const
{
    return _checkMetaData("rawUnits") ? _metaData->rawUnits() : QString();
}

QString Fact::shortDescription() const
{
    return _checkMetaData("shortDescription") ? _metaData->shortDescription() : QString();
}

QString Fact::longDescription() const
{
    return _checkMetaData("longDescription") ? _metaData->longDescription() : QString();
}

QString Fact::category() const
{
    return _checkMetaData("category") ? _metaData->category() : QString();
}

QString Fact::group() const
{
    return _checkMetaData("group") ? _metaData->group() : QString();
}

bool Fact::valueEqualsDefault() const
{
    if (!_checkMetaData("valueEqualsDefault")) {
        return false;
    }
    // False when there is no default, whatever the current value is.
    return _metaData->defaultValueAvailable() && _metaData->rawDefaultValue() == _rawValue;
}

bool Fact::defaultValueAvailable() const
{
    return _checkMetaData("defaultValueAvailable") && _metaData->defaultValueAvailable();
}

bool Fact::maxIsDefaultForType() const
{
    return _checkMetaData("maxIsDefaultForType") && _metaData->maxIsDefaultForType();
}

bool Fact::minIsDefaultForType() const
{
    return _checkMetaData("minIsDefaultForType") && _metaData->minIsDefaultForType();
}

bool Fact::vehicleRebootRequired() const
{
    return _checkMetaData("vehicleRebootRequired") && _metaData->vehicleRebootRequired();
}

bool Fact::vyrRebootRequired() const
{
    // The fact's own ignore flag suppresses the restart request without altering the metadata.
    return _checkMetaData("vyrRebootRequired") && !_ignoreVyrRebootRequired && _metaData->vyrRebootRequired();
}

bool Fact::hasControl() const
{
    return _checkMetaData("hasControl") && _metaData->hasControl();
}

bool Fact::readOnly() const
{
    return _checkMetaData("readOnly") && _metaData->readOnly();
}

bool Fact::writeOnly() const
{
    return _checkMetaData("writeOnly") && _metaData->writeOnly();
}

bool Fact::volatileValue() const
{
    return _checkMetaData("volatileValue") && _metaData->volatileValue();
}

// ---------------------------------------------------------------------------------------------
// Invokables

QString Fact::validate(const QString& cookedValue, bool convertOnly)
{
    // An empty result means the text is valid, so missing metadata has to return a message.
    if (!_metaData) {
        qCWarning(FactLog) << "Meta data pointer missing" << _name << "validate";
        return QStringLiteral("Internal error: Meta data pointer missing");
    }
    QVariant typedValue;
    QString  errorString;
    // Only the error text is used; the converted value is dropped and the fact is not changed.
    _metaData->convertAndValidateCooked(cookedValue, convertOnly, typedValue, errorString);
    // Even without the range check, a value the type cannot hold is no value of this fact:
    // setting it would be refused.
    if (errorString.isEmpty() && convertOnly && !FactMetaData::valueFitsType(_metaData->type(), _metaData->cookedTranslator()(cookedValue))) {
        errorString = tr("Value must be within %1 and %2")
                          .arg(FactMetaData::_minForType(_metaData->type()).toString(), FactMetaData::_maxForType(_metaData->type()).toString());
    }
    return errorString;
}

QVariant Fact::clamp(const QString& cookedValue)
{
    if (!_checkMetaData("clamp")) {
        return QVariant();
    }
    QVariant typedValue;
    // Nothing is stored here: the caller gets the clamped value and has to set it. Text that
    // cannot be clamped yields the current raw value.
    if (_metaData->clampValue(cookedValue, typedValue)) {
        return typedValue;
    }
    return _rawValue;
}

FactValueSliderListModel* Fact::valueSliderModel()
{
    // Created on first use and reused, so every call returns the same object.
    if (!_valueSliderModel) {
        _valueSliderModel = new FactValueSliderListModel(*this);
        // The fact deletes the model in its destructor, so the QML engine must not collect it
        // first.
        QQmlEngine::setObjectOwnership(_valueSliderModel, QQmlEngine::CppOwnership);
    }
    return _valueSliderModel;
}
