/*
 * Keeps the cell's bound fact and its current colour, opacity and icon in step with the active
 * vehicle. A vehicle change, a new fact group or a call to setFact can lead to _bindFactQuietly,
 * which swaps the fact and its connections and then calls _updateRanges. Changes of the fact's
 * value and edits of the range lists end in _updateRanges as well, the place where the rule is
 * applied. The limits and the entries of the chosen type belong together: the methods that reset,
 * add or remove limits keep n + 1 entries for n limits and signal only when both lists are done.
 */
#include "InstrumentValueData.h"

#include "Fact.h"
#include "FactGroup.h"
#include "FactValueGrid.h"
#include "MultiVehicleManager.h"
#include "Vehicle.h"
#include "VyrMath.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

#include <cmath>

const char* InstrumentValueData::vehicleFactGroupName = "Vehicle";

namespace {

// Gives names the form that is shown and stored: "altitudeRelative" becomes "AltitudeRelative". An
// empty name has no first character to change and is returned as it is.
QString upperFirst(QString name)
{
    if (!name.isEmpty()) {
        name[0] = name[0].toUpper();
    }
    return name;
}

} // namespace

QStringList InstrumentValueData::rangeTypeNames()
{
    // A type added to RangeType needs its name at the matching place: OpacityRange is 2, and so is
    // the index of "Opacity".
    return {tr("None"), tr("Color"), tr("Opacity"), tr("Icon")};
}

InstrumentValueData::InstrumentValueData(FactValueGrid* factValueGrid, QObject* parent)
    : QObject(parent)
    , _factValueGrid(factValueGrid)
{
    // With neither a grid nor a toolbox there is no manager to follow: the cell gets no vehicle
    // here, and _group returns null.
    if (factValueGrid) {
        _vehicleManager = factValueGrid->multiVehicleManager();
    } else if (VyrToolbox* toolbox = vyrQmlToolbox()) {
        _vehicleManager = toolbox->multiVehicleManager();
    }
    if (_vehicleManager) {
        connect(_vehicleManager.data(), &MultiVehicleManager::activeVehicleChanged, this, &InstrumentValueData::_activeVehicleChanged);
        // The signal reports later changes only, so the vehicle that is already active is taken
        // over by hand. Both names are still empty at this point, so no fact is bound yet.
        _activeVehicleChanged(_vehicleManager->activeVehicle());
    }
    // The order of these two counts: Qt calls slots in the order they were connected, so a type
    // change first rebuilds the lists and then applies them. Swapped, the first pass would read
    // lists made for the former type.
    connect(this, &InstrumentValueData::rangeTypeChanged,       this, &InstrumentValueData::_resetRangeInfo);
    connect(this, &InstrumentValueData::rangeTypeChanged,       this, &InstrumentValueData::_updateRanges);
    connect(this, &InstrumentValueData::rangeValuesChanged,     this, &InstrumentValueData::_updateRanges);
    connect(this, &InstrumentValueData::rangeColorsChanged,     this, &InstrumentValueData::_updateRanges);
    connect(this, &InstrumentValueData::rangeOpacitiesChanged,  this, &InstrumentValueData::_updateRanges);
    connect(this, &InstrumentValueData::rangeIconsChanged,      this, &InstrumentValueData::_updateRanges);
}

Fact* InstrumentValueData::fact() const
{
    return _fact.data();
}

Vehicle* InstrumentValueData::vehicle() const
{
    return _activeVehicle.data();
}

void InstrumentValueData::_activeVehicleChanged(Vehicle* activeVehicle)
{
    // The former vehicle may live on and announce new groups, which must no longer start a search
    // in this cell.
    disconnect(_groupNamesConnection);
    if (!activeVehicle && _vehicleManager) {
        activeVehicle = _vehicleManager->offlineEditingVehicle();
    }
    _activeVehicle = activeVehicle;
    if (activeVehicle) {
        _groupNamesConnection = connect(activeVehicle, &FactGroup::factGroupNamesChanged, this, &InstrumentValueData::_lookForMissingFact);
    }
    emit factGroupNamesChanged();
    // Both names are needed here, since _bindFact would take an empty fact name as a request for
    // the group's first fact.
    if (!_factGroupName.isEmpty() && !_factName.isEmpty()) {
        _bindFact();
    }
}

// Runs when the vehicle's list of groups changes, as a group may turn up after the vehicle became
// active. A cell that has its fact is left alone and sends no needless factChanged.
void InstrumentValueData::_lookForMissingFact()
{
    if (!_fact) {
        _bindFact();
    }
}

FactGroup* InstrumentValueData::_group() const
{
    Vehicle* vehicle = _activeVehicle.data();
    if (!vehicle || _factGroupName.isEmpty()) {
        return nullptr;
    }
    // A vehicle is itself a FactGroup, so this name stands for the vehicle's own facts and is not
    // looked up among its groups.
    if (_factGroupName == QLatin1String(vehicleFactGroupName)) {
        return vehicle;
    }
    return vehicle->getFactGroup(_factGroupName);
}

void InstrumentValueData::_bindFact()
{
    // A rebinding (another vehicle, a group that appeared) is no edit: the names are announced,
    // and so saved by the grid, only when the binding itself had to pick another one.
    const QString nameBefore = _factName;
    _bindFactQuietly();
    if (_factName != nameBefore) {
        emit factNameChanged(_factName);
    }
}

// Lets go of the old fact and its connections first, so that it can no longer update the cell. If
// the group or the fact is missing, _factName keeps the wanted name and a later call can still
// find it. Name changes are left for the callers to announce; the signals at the end go out even
// when the same fact is bound again.
void InstrumentValueData::_bindFactQuietly()
{
    disconnect(_rawValueConnection);
    disconnect(_factGoneConnection);
    _fact = nullptr;

    if (FactGroup* group = _group()) {
        QString name = _factName;
        // An empty name asks for the group's first fact: of "Roll" and "Pitch", "Roll" is tried,
        // and it goes into _factName only if getFact finds it.
        if (name.isEmpty()) {
            const QStringList names = factValueNames();
            if (!names.isEmpty()) {
                name = names.first();
            }
        }
        Fact* fact = name.isEmpty() ? nullptr : group->getFact(name);
        if (fact) {
            _factName = name;
            _fact = fact;
            _rawValueConnection = connect(fact, &Fact::rawValueChanged, this, &InstrumentValueData::_updateRanges);
            // A vehicle that goes takes its facts with it: the cell lets go of the fact at once.
            _factGoneConnection = connect(fact, &QObject::destroyed, this, [this]() {
                // The names stay set, so the next active vehicle can supply the fact of the same
                // name.
                _fact = nullptr;
                emit factChanged(nullptr);
                _updateRanges();
            });
        }
    }

    emit factValueNamesChanged();
    emit factChanged(_fact.data());
    _updateRanges();
}

// Stores both names before binding, because _group and _bindFactQuietly read them from the
// members. The name signals come last, so a listener finds the fact already bound and the final
// name, including one picked for an empty factName.
void InstrumentValueData::setFact(const QString& factGroupName, const QString& factName)
{
    const QString groupBefore = _factGroupName;
    const QString nameBefore  = _factName;
    _factGroupName = factGroupName;
    _factName = factName;
    _bindFactQuietly();
    if (_factName != nameBefore) {
        emit factNameChanged(_factName);
    }
    if (_factGroupName != groupBefore) {
        emit factGroupNameChanged(_factGroupName);
    }
}

// The group name is kept, so factValueNames still offers that group's facts for a new choice.
// Signals start only after the members are reset, so no listener sees a half-cleared cell.
void InstrumentValueData::clearFact()
{
    disconnect(_rawValueConnection);
    disconnect(_factGoneConnection);
    _fact = nullptr;
    _factName.clear();
    _text.clear();
    _icon.clear();
    _showUnits = true;
    emit factValueNamesChanged();
    emit factChanged(nullptr);
    emit factNameChanged(_factName);
    emit factGroupNameChanged(_factGroupName);
    emit textChanged(_text);
    emit iconChanged(_icon);
    emit showUnitsChanged(_showUnits);
}

QStringList InstrumentValueData::factGroupNames() const
{
    QStringList names;
    if (Vehicle* vehicle = _activeVehicle.data()) {
        for (const QString& name : vehicle->factGroupNames()) {
            names.append(upperFirst(name));
        }
    }
    // Added even without a vehicle, so the list has at least this entry.
    names.prepend(QString::fromLatin1(vehicleFactGroupName));
    return names;
}

QStringList InstrumentValueData::factValueNames() const
{
    QStringList names;
    if (FactGroup* group = _group()) {
        for (const QString& name : group->factNames()) {
            names.append(upperFirst(name));
        }
    }
    return names;
}

void InstrumentValueData::setText(const QString& text)
{
    if (text != _text) {
        _text = text;
        emit textChanged(text);
    }
}

void InstrumentValueData::setIcon(const QString& icon)
{
    if (icon != _icon) {
        _icon = icon;
        emit iconChanged(icon);
    }
}

void InstrumentValueData::setShowUnits(bool showUnits)
{
    if (showUnits != _showUnits) {
        _showUnits = showUnits;
        emit showUnitsChanged(showUnits);
    }
}

void InstrumentValueData::setRangeType(RangeType rangeType)
{
    if (rangeType != _rangeType) {
        _rangeType = rangeType;
        emit rangeTypeChanged(rangeType);
    }
}

void InstrumentValueData::setRangeValues(const QVariantList& rangeValues)
{
    // Stored and signalled without a comparison, as in the three list setters below; the signal is
    // what makes _updateRanges run. Set the range type before the lists, because a change of type
    // resets them.
    _rangeValues = rangeValues;
    emit rangeValuesChanged(rangeValues);
}

void InstrumentValueData::setRangeColors(const QVariantList& rangeColors)
{
    _rangeColors = rangeColors;
    emit rangeColorsChanged(rangeColors);
}

void InstrumentValueData::setRangeIcons(const QVariantList& rangeIcons)
{
    _rangeIcons = rangeIcons;
    emit rangeIconsChanged(rangeIcons);
}

void InstrumentValueData::setRangeOpacities(const QVariantList& rangeOpacities)
{
    _rangeOpacities = rangeOpacities;
    emit rangeOpacitiesChanged(rangeOpacities);
}

void InstrumentValueData::setCurrentColor(const QColor& currentColor)
{
    if (currentColor != _currentColor) {
        _currentColor = currentColor;
        emit currentColorChanged(currentColor);
    }
}

void InstrumentValueData::setCurrentOpacity(double currentOpacity)
{
    // NaN on either side counts as a change.
    if (!(currentOpacity == _currentOpacity)) {
        _currentOpacity = currentOpacity;
        emit currentOpacityChanged(currentOpacity);
    }
}

void InstrumentValueData::setCurrentIcon(const QString& currentIcon)
{
    if (currentIcon != _currentIcon) {
        _currentIcon = currentIcon;
        emit currentIconChanged(currentIcon);
    }
}

QVariant InstrumentValueData::_defaultRangeEntry() const
{
    switch (_rangeType) {
    case ColorRange:
        return QVariant::fromValue(QColor(QStringLiteral("green")));
    case OpacityRange:
        return 1.0;
    case IconSelectRange: {
        const QStringList icons = FactValueGrid::iconNames();
        return icons.isEmpty() ? QString() : icons.first();
    }
    case NoRangeInfo:
        break;
    }
    return QVariant();
}

void InstrumentValueData::_emitRangeLists()
{
    // Each of these signals runs _updateRanges, so the lists must already fit each other when the
    // first one goes out.
    emit rangeValuesChanged(_rangeValues);
    emit rangeColorsChanged(_rangeColors);
    emit rangeOpacitiesChanged(_rangeOpacities);
    emit rangeIconsChanged(_rangeIcons);
}

// Starts a new rule with the limits 0 and 100 and so three entries: up to 0, above 0 up to 100,
// and above 100. Only the list of the current type is filled; NoRangeInfo leaves all four empty.
void InstrumentValueData::_resetRangeInfo()
{
    _rangeValues.clear();
    _rangeColors.clear();
    _rangeOpacities.clear();
    _rangeIcons.clear();
    if (_rangeType != NoRangeInfo) {
        _rangeValues = {0.0, 100.0};
    }
    for (int i = 0; i < _rangeValues.count() + 1; i++) {
        switch (_rangeType) {
        case ColorRange:        _rangeColors.append(_defaultRangeEntry()); break;
        case OpacityRange:      _rangeOpacities.append(_defaultRangeEntry()); break;
        case IconSelectRange:   _rangeIcons.append(_defaultRangeEntry()); break;
        case NoRangeInfo:       break;
        }
    }
    _emitRangeLists();
}

void InstrumentValueData::addRangeValue()
{
    if (_rangeValues.isEmpty()) {
        return;
    }
    // The limits {0, 100} become {0, 100, 101}: the entry that covered everything above 100 now
    // ends at 101, and the new one covers what lies above.
    _rangeValues.append(_rangeValues.last().toDouble() + 1.0);
    switch (_rangeType) {
    case ColorRange:        _rangeColors.append(_defaultRangeEntry()); break;
    case OpacityRange:      _rangeOpacities.append(_defaultRangeEntry()); break;
    case IconSelectRange:   _rangeIcons.append(_defaultRangeEntry()); break;
    case NoRangeInfo:       break;
    }
    _emitRangeLists();
}

void InstrumentValueData::removeRangeValue(int index)
{
    // The last remaining limit cannot be removed, and an index outside the list is ignored.
    if (_rangeValues.count() < 2 || index < 0 || index >= _rangeValues.count()) {
        return;
    }
    _rangeValues.removeAt(index);
    QVariantList* entries = nullptr;
    switch (_rangeType) {
    case ColorRange:        entries = &_rangeColors; break;
    case OpacityRange:      entries = &_rangeOpacities; break;
    case IconSelectRange:   entries = &_rangeIcons; break;
    case NoRangeInfo:       break;
    }
    // The entry just above the removed limit goes with it, and the one below takes over its range.
    // With limits {0, 100} and entries a, b, c, removing index 0 leaves {100} and a, c: a now
    // reaches up to 100.
    if (entries && index + 1 < entries->count()) {
        entries->removeAt(index + 1);
    }
    _emitRangeLists();
}

// The first match wins, so the limits have to ascend. With {0, 100}, the values -5 and 0 give 0,
// 50 and 100 give 1, and 150 gives 2. A value that cannot be converted to a number counts as 0.
int InstrumentValueData::valueRangeIndex(const QVariant& value) const
{
    const double number = value.toDouble();
    if (std::isnan(number)) {
        return 0;
    }
    for (int i = 0; i < _rangeValues.count(); i++) {
        if (number <= _rangeValues[i].toDouble()) {
            return i;
        }
    }
    return _rangeValues.count();
}

// Sets all three results on each pass, so those the current type does not use fall back to an
// invalid colour, an empty icon and opacity 1.
void InstrumentValueData::_updateRanges()
{
    Fact* fact = _fact.data();
    const int index = fact ? valueRangeIndex(fact->rawValue()) : -1;

    QColor color;
    // A list assigned through a setter may be shorter than the limits require, hence the check of
    // the index. The -1 of a cell without a fact is never used, as fact is tested first.
    if (_rangeType == ColorRange && fact && index < _rangeColors.count()) {
        const QVariant entry = _rangeColors[index];
        color = entry.canConvert<QColor>() ? entry.value<QColor>() : QColor();
    }
    setCurrentColor(color);

    QString icon;
    if (_rangeType == IconSelectRange && fact && index < _rangeIcons.count()) {
        icon = _rangeIcons[index].toString();
    }
    setCurrentIcon(icon);

    double opacity = 1.0;
    if (_rangeType == OpacityRange && fact && index < _rangeOpacities.count()) {
        opacity = _rangeOpacities[index].toDouble();
    }
    if (!fuzzyCompare(opacity, _currentOpacity)) {
        _currentOpacity = opacity;
        emit currentOpacityChanged(opacity);
    }
}
