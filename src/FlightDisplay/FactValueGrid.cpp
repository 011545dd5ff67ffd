/*
 * Builds a grid of instrument cells from the settings store and writes it back after an edit of a
 * cell, the font size, a row or a column. Once QML has set the group names, componentComplete
 * starts the load, which creates the cells through the same append methods an edit uses and then
 * fills them from their stored values. Signals of the cells lead to the save, and
 * _preventSaveSettings holds it back while a load runs. The class of the offline editing vehicle
 * is part of the stored group's name, so a change of class loads another layout.
 */
#include "FactValueGrid.h"

#include "Fact.h"
#include "InstrumentValueData.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"
#include "VyrApplication.h"
#include "VyrCorePlugin.h"
#include "VyrLoggingCategory.h"
#include "VyrMAVLink.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

#include <QDir>

VYR_LOGGING_CATEGORY(FactValueGridLog, "FactValueGridLog")

namespace {

// The stored format rests on these keys: after a rename, existing layouts read as if the value
// were absent and fall back to its default.
const char* kVersionKey         = "version";
const char* kFontSizeKey        = "fontSize";
const char* kRowCountKey        = "rowCount";
const char* kColumnsKey         = "columns";
const char* kRowsKey            = "rows";
const char* kTextKey            = "text";
const char* kShowUnitsKey       = "showUnits";
const char* kIconKey            = "icon";
const char* kRangeTypeKey       = "rangeType";
const char* kRangeValuesKey     = "rangeValues";
const char* kRangeColorsKey     = "rangeColors";
const char* kRangeOpacitiesKey  = "rangeOpacities";
const char* kRangeIconsKey      = "rangeIcons";
const char* kFactGroupNameKey   = "factGroupName";
const char* kFactNameKey        = "factName";

// Written with each saved layout; a load that reads another number discards the stored group. A
// missing version reads as 0, so this number must stay different from 0.
constexpr int kLayoutVersion    = 1;
/// A stored range rule holds at most this many limits; the rest of a longer list is dropped.
constexpr int kMaxRangeValues   = 64;

// Shared by the grids and the icon image provider, and filled by the iconNames() call that finds
// it empty.
QStringList gIconNames;

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

/// A stored list, cut to what a range rule of kMaxRangeValues limits can use.
QVariantList boundedList(const QVariant& value)
{
    // N limits split a scale into N + 1 ranges, so a list of colours, opacities or icons may hold
    // one entry more than the limits: a stored list of 70 entries is cut to 65.
    QVariantList list = value.toList();
    if (list.count() > kMaxRangeValues + 1) {
        list = list.mid(0, kMaxRangeValues + 1);
    }
    return list;
}

} // namespace

QStringList FactValueGrid::iconNames()
{
    if (gIconNames.isEmpty()) {
        gIconNames = QDir(QStringLiteral(":/InstrumentValueIcons/")).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    }
    return gIconNames;
}

// The position of a name is the value of its FontSize enumerator, so both must keep the same
// order: "Large" is at index 3, as LargeFontSize is 3.
QStringList FactValueGrid::fontSizeNames()
{
    return {tr("Default"), tr("Small"), tr("Medium"), tr("Large")};
}

// Group "TelemetryBarUserSettings" and class 2 give "TelemetryBarUserSettings-2". Loading, saving
// and resetting all build the name here, so they meet in the same stored group.
QString FactValueGrid::settingsGroupName(const QString& group, int vehicleClass)
{
    return QStringLiteral("%1-%2").arg(group).arg(vehicleClass);
}

FactValueGrid::FactValueGrid(QQuickItem* parent)
    : FactValueGrid(vyrQmlToolbox(), parent)
{
}

FactValueGrid::FactValueGrid(VyrToolbox* toolbox, QQuickItem* parent)
    : QQuickItem(parent)
    , _toolbox(toolbox)
    , _columns(new QmlObjectListModel(this))
{
    // Without a tool box the grid still works: it has no vehicles, its vehicle class is 0, and no
    // default layout can be written.
    if (toolbox) {
        _vehicleManager = toolbox->multiVehicleManager();
    }
    iconNames();
    _init();
}

FactValueGrid::~FactValueGrid() = default;

// Null without a tool box, and also once the manager has been destroyed, because the QPointer
// clears itself.
MultiVehicleManager* FactValueGrid::multiVehicleManager() const
{
    return _vehicleManager.data();
}

void FactValueGrid::_init()
{
    if (_vehicleManager && _vehicleManager->offlineEditingVehicle()) {
        connect(_vehicleManager->offlineEditingVehicle(), &Vehicle::vehicleTypeChanged,
                this, &FactValueGrid::_offlineVehicleTypeChanged);
    }
    connect(this, &FactValueGrid::fontSizeChanged, this, &FactValueGrid::_saveSettings);
    // Set before the first load, because the class is part of the names of the groups that the
    // load looks for.
    _vehicleClass = _offlineVehicleClass();
}

int FactValueGrid::_offlineVehicleClass() const
{
    Vehicle* offline = _vehicleManager ? _vehicleManager->offlineEditingVehicle() : nullptr;
    return offline ? VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(offline->vehicleType())) : 0;
}

// The load waits until QML has assigned the initial properties, since the two group names decide
// what is read. Assigning a group name later does not reload the grid by itself.
void FactValueGrid::componentComplete()
{
    QQuickItem::componentComplete();
    _loadSettings();
}

void FactValueGrid::_offlineVehicleTypeChanged()
{
    const int vehicleClass = _offlineVehicleClass();
    // Several vehicle types can share one class, and the stored layout depends on the class alone,
    // so a change within a class keeps the grid as it is.
    if (vehicleClass != _vehicleClass) {
        _vehicleClass = vehicleClass;
        _loadSettings();
    }
}

void FactValueGrid::setColumns(QmlObjectListModel* columns)
{
    if (columns != _columns) {
        _columns = columns;
        emit columnsChanged(columns);
    }
}

void FactValueGrid::setRowCount(int rowCount)
{
    if (rowCount != _rowCount) {
        _rowCount = rowCount;
        emit rowCountChanged(rowCount);
    }
}

void FactValueGrid::setUserSettingsGroup(const QString& userSettingsGroup)
{
    if (userSettingsGroup != _userSettingsGroup) {
        _userSettingsGroup = userSettingsGroup;
        emit userSettingsGroupChanged(userSettingsGroup);
    }
}

void FactValueGrid::setDefaultSettingsGroup(const QString& defaultSettingsGroup)
{
    if (defaultSettingsGroup != _defaultSettingsGroup) {
        _defaultSettingsGroup = defaultSettingsGroup;
        emit defaultSettingsGroupChanged(defaultSettingsGroup);
    }
}

// The change signal is connected to _saveSettings, so a new size is stored at once, except during
// a load.
void FactValueGrid::setFontSize(FontSize fontSize)
{
    if (fontSize != _fontSize) {
        _fontSize = fontSize;
        emit fontSizeChanged(fontSize);
    }
}

QList<InstrumentValueData*> FactValueGrid::cells() const
{
    QList<InstrumentValueData*> result;
    for (int c = 0; _columns && c < _columns->count(); c++) {
        auto* column = _columns->value<QmlObjectListModel*>(c);
        for (int r = 0; column && r < column->count(); r++) {
            // Entries that are not cells are skipped, so a position in the result need not equal
            // column times row count plus row.
            if (auto* value = column->value<InstrumentValueData*>(r)) {
                result.append(value);
            }
        }
    }
    return result;
}

// Both indexes count from 0: cell(1, 0) is the top cell of the second column. The row is checked
// against the column's own length, not against _rowCount.
InstrumentValueData* FactValueGrid::cell(int column, int row) const
{
    if (!_columns || column < 0 || column >= _columns->count()) {
        return nullptr;
    }
    auto* cells = _columns->value<QmlObjectListModel*>(column);
    if (!cells || row < 0 || row >= cells->count()) {
        return nullptr;
    }
    return cells->value<InstrumentValueData*>(row);
}

// With the user's group gone, the load finds no user layout, has the default one written again and
// shows it. Only the layout of the current vehicle class is reset.
void FactValueGrid::resetToDefaults()
{
    QSettings settings;
    settings.remove(settingsGroupName(_userSettingsGroup, _vehicleClass));
    _loadSettings();
}

QmlObjectListModel* FactValueGrid::appendColumn()
{
    auto* column = new QmlObjectListModel(_columns);
    _columns->insert(_columns->count(), column);
    // A column in an empty grid still gets one cell, and the row count then rises from 0 to 1.
    // Otherwise the new column is as long as the others.
    const int rows = qMax(_rowCount, 1);
    for (int r = 0; r < rows; r++) {
        column->insert(column->count(), _createNewValue(column));
    }
    if (rows != _rowCount) {
        _rowCount = rows;
        emit rowCountChanged(rows);
    }
    _saveSettings();
    return column;
}

void FactValueGrid::deleteLastColumn()
{
    // The last remaining column stays, so the grid cannot be emptied by deleting.
    if (_columns->count() < 2) {
        return;
    }
    // The column leaves the model at once, so the save below no longer sees it; the object itself
    // lives until control returns to the event loop, as views may still be using it.
    QObject* column = _columns->takeAt(_columns->count() - 1);
    if (column) {
        column->deleteLater();
    }
    _saveSettings();
}

// Adds one cell at the bottom of each column and only then raises the count, so that listeners to
// rowCountChanged find the cells in place.
void FactValueGrid::appendRow()
{
    for (int c = 0; c < _columns->count(); c++) {
        auto* column = _columns->value<QmlObjectListModel*>(c);
        column->insert(column->count(), _createNewValue(column));
    }
    _rowCount++;
    emit rowCountChanged(_rowCount);
    _saveSettings();
}

void FactValueGrid::deleteLastRow()
{
    // At least one row remains, as with the columns.
    if (_rowCount < 2) {
        return;
    }
    for (int c = 0; c < _columns->count(); c++) {
        auto* column = _columns->value<QmlObjectListModel*>(c);
        if (column->count() > 0) {
            if (QObject* value = column->takeAt(column->count() - 1)) {
                value->deleteLater();
            }
        }
    }
    _rowCount--;
    emit rowCountChanged(_rowCount);
    _saveSettings();
}

InstrumentValueData* FactValueGrid::_createNewValue(QObject* parent)
{
    auto* value = new InstrumentValueData(this, parent);
    value->setFact(QString::fromLatin1(InstrumentValueData::vehicleFactGroupName), QStringLiteral("AltitudeRelative"));
    value->setText(value->fact() ? value->fact()->shortDescription() : QString());
    // Connected last, so that the starting fact and text do not each trigger a save; the append
    // methods save once when all their cells exist.
    _connectValueSignals(value);
    return value;
}

// Each stored property of a cell needs its change signal here, or an edit of it is lost unless
// something else causes a save.
void FactValueGrid::_connectValueSignals(InstrumentValueData* value)
{
    connect(value, &InstrumentValueData::factNameChanged,       this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::factGroupNameChanged,  this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::textChanged,           this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::showUnitsChanged,      this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::iconChanged,           this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::rangeTypeChanged,      this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::rangeValuesChanged,    this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::rangeColorsChanged,    this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::rangeOpacitiesChanged, this, &FactValueGrid::_saveSettings);
    connect(value, &InstrumentValueData::rangeIconsChanged,     this, &FactValueGrid::_saveSettings);
}

// The plugin receives the bare group name, without the vehicle class. The callers look for the
// written layout in the store afterwards.
void FactValueGrid::_writeDefaultLayout()
{
    // A grid without a default group has no default layout to ask for.
    if (_defaultSettingsGroup.isEmpty()) {
        return;
    }
    if (VyrCorePlugin* plugin = _toolbox ? _toolbox->corePlugin() : nullptr) {
        plugin->writeDefaultValueGrid(_defaultSettingsGroup);
    } else {
        qCWarning(FactValueGridLog) << "No core plugin to write the default layout of" << _defaultSettingsGroup;
    }
}

void FactValueGrid::_showMessage(const QString& message, const QString& title)
{
    if (VyrApplication* app = VyrApplication::instance()) {
        app->showAppMessage(message, title);
    } else {
        // Without an application object the message goes out through the feedback instance, which
        // takes no title.
        VehicleUserFeedback::instance()->showAppMessage(message);
    }
}

void FactValueGrid::_loadSettings()
{
    // The font size, the append methods and the cell setters below all lead to _saveSettings.
    // Without this flag the half-built grid would overwrite the stored layout while it is being
    // read.
    _preventSaveSettings = true;

    if (_columns) {
        // Views keep the old model until columnsChanged is emitted at the end, so it must outlive
        // this call.
        _columns->deleteLater();
    }
    _columns = new QmlObjectListModel(this);
    _rowCount = 0;

    const QString userGroup = settingsGroupName(_userSettingsGroup, _vehicleClass);
    const QString defaultGroup = settingsGroupName(_defaultSettingsGroup, _vehicleClass);

    if (!QSettings().childGroups().contains(userGroup)) {
        _writeDefaultLayout();
    }

    QSettings settings;
    // The default group wins if it exists: saving to the user's group removes it, so its presence
    // means that the default layout is the current one.
    settings.beginGroup(settings.childGroups().contains(defaultGroup) ? defaultGroup : userGroup);

    const int version = settings.value(key(kVersionKey), 0).toInt();
    if (version != kLayoutVersion) {
        _showMessage(tr("Settings version %1 for %2 is not supported. Setup will be reset to defaults.")
                         .arg(version).arg(_userSettingsGroup),
                     tr("Load Settings"));
        // An empty key removes everything in the open group. The group must then be closed, or the
        // next beginGroup would nest inside it.
        settings.remove(QString());
        settings.endGroup();
        _writeDefaultLayout();
        // The layout just written is the one to show, not the emptied group.
        settings.beginGroup(defaultGroup);
    }

    const int storedFontSize = settings.value(key(kFontSizeKey), 0).toInt();
    // Values outside 0 to 3 become DefaultFontSize; a stored 7 would not be a valid enumerator.
    setFontSize(storedFontSize >= DefaultFontSize && storedFontSize <= LargeFontSize
                    ? static_cast<FontSize>(storedFontSize) : DefaultFontSize);

    // A damaged store cannot make the grid build without end.
    const int rows = qBound(0, settings.value(key(kRowCountKey), 0).toInt(), maxRows);
    // Opened only to learn the number of columns. The cells have to exist before their values can
    // be read, so the array is closed here and opened again below.
    const int columns = qBound(0, settings.beginReadArray(key(kColumnsKey)), maxColumns);
    settings.endArray();
    if (rows != 0 && columns != 0) {
        // The first column brings one row, the rows are added while it is the only column, and
        // later columns take the full height. For 3 rows and 2 columns: one column of 1 cell, two
        // more rows, then a second column of 3 cells.
        appendColumn();
        for (int r = 1; r < rows; r++) {
            appendRow();
        }
        for (int c = 1; c < columns; c++) {
            appendColumn();
        }
    }

    settings.beginReadArray(key(kColumnsKey));
    for (int c = 0; c < columns; c++) {
        settings.setArrayIndex(c);
        // A column that stores fewer cells than the grid has rows leaves its remaining cells as
        // _createNewValue made them; surplus stored cells are ignored.
        const int storedRows = qBound(0, settings.beginReadArray(key(kRowsKey)), rows);
        for (int r = 0; r < storedRows; r++) {
            settings.setArrayIndex(r);
            if (InstrumentValueData* value = cell(c, r)) {
                _loadValueData(settings, value);
            }
        }
        settings.endArray();
    }
    settings.endArray();
    settings.endGroup();

    // Emitted once the cells are filled, so that views switch straight to the finished model.
    emit columnsChanged(_columns);
    _preventSaveSettings = false;
}

void FactValueGrid::_saveSettings()
{
    if (_preventSaveSettings) {
        return;
    }
    QSettings settings;
    if (!_userSettingsGroup.isEmpty()) {
        // Removing the default layout makes the next load choose the user's group. A grid that
        // names only a default group writes to that group instead.
        settings.remove(settingsGroupName(_defaultSettingsGroup, _vehicleClass));
        settings.beginGroup(settingsGroupName(_userSettingsGroup, _vehicleClass));
    } else if (!_defaultSettingsGroup.isEmpty()) {
        settings.beginGroup(settingsGroupName(_defaultSettingsGroup, _vehicleClass));
    } else {
        // Neither group named: nothing to store under.
        return;
    }

    // The layout is written whole into an emptied group, so deleted rows and columns, or lists of
    // a former range type, leave nothing behind.
    settings.remove(QString());
    settings.setValue(key(kVersionKey), kLayoutVersion);
    settings.setValue(key(kFontSizeKey), static_cast<int>(_fontSize));
    settings.setValue(key(kRowCountKey), _rowCount);

    settings.beginWriteArray(key(kColumnsKey));
    for (int c = 0; c < _columns->count(); c++) {
        settings.setArrayIndex(c);
        auto* column = _columns->value<QmlObjectListModel*>(c);
        settings.beginWriteArray(key(kRowsKey));
        for (int r = 0; column && r < column->count(); r++) {
            settings.setArrayIndex(r);
            _saveValueData(settings, column->value<InstrumentValueData*>(r));
        }
        settings.endArray();
    }
    settings.endArray();
    settings.endGroup();
}

void FactValueGrid::_loadValueData(QSettings& settings, InstrumentValueData* value)
{
    const QString factName = settings.value(key(kFactNameKey)).toString();
    // Without a stored fact the cell keeps the relative altitude it was created with.
    if (!factName.isEmpty()) {
        value->setFact(settings.value(key(kFactGroupNameKey)).toString(), factName);
    }
    value->setText(settings.value(key(kTextKey)).toString());
    value->setShowUnits(settings.value(key(kShowUnitsKey), true).toBool());
    value->setIcon(settings.value(key(kIconKey)).toString());

    const int rangeType = settings.value(key(kRangeTypeKey), 0).toInt();
    value->setRangeType(rangeType >= InstrumentValueData::NoRangeInfo && rangeType <= InstrumentValueData::IconSelectRange
                            ? static_cast<InstrumentValueData::RangeType>(rangeType) : InstrumentValueData::NoRangeInfo);
    if (value->rangeType() != InstrumentValueData::NoRangeInfo) {
        QVariantList limits = boundedList(settings.value(key(kRangeValuesKey)));
        // The limits are one fewer than the other lists may hold: 70 stored values become 65 in
        // boundedList and 64 here.
        if (limits.count() > kMaxRangeValues) {
            limits = limits.mid(0, kMaxRangeValues);
        }
        value->setRangeValues(limits);
        // Only the list that belongs to the range type is read, matching what _saveValueData
        // writes. A new range type needs a case in both switches and a new upper bound in the
        // check above.
        switch (value->rangeType()) {
        case InstrumentValueData::ColorRange:
            value->setRangeColors(boundedList(settings.value(key(kRangeColorsKey))));
            break;
        case InstrumentValueData::OpacityRange:
            value->setRangeOpacities(boundedList(settings.value(key(kRangeOpacitiesKey))));
            break;
        case InstrumentValueData::IconSelectRange:
            value->setRangeIcons(boundedList(settings.value(key(kRangeIconsKey))));
            break;
        case InstrumentValueData::NoRangeInfo:
            break;
        }
    }
}

void FactValueGrid::_saveValueData(QSettings& settings, InstrumentValueData* value)
{
    // Nothing is written for a missing cell, but its array index is already set, so the cells
    // after it keep their rows.
    if (!value) {
        return;
    }
    settings.setValue(key(kTextKey), value->text());
    settings.setValue(key(kShowUnitsKey), value->showUnits());
    settings.setValue(key(kIconKey), value->icon());
    settings.setValue(key(kRangeTypeKey), static_cast<int>(value->rangeType()));
    if (value->rangeType() != InstrumentValueData::NoRangeInfo) {
        settings.setValue(key(kRangeValuesKey), value->rangeValues());
    }
    switch (value->rangeType()) {
    case InstrumentValueData::ColorRange:
        settings.setValue(key(kRangeColorsKey), value->rangeColors());
        break;
    case InstrumentValueData::OpacityRange:
        settings.setValue(key(kRangeOpacitiesKey), value->rangeOpacities());
        break;
    case InstrumentValueData::IconSelectRange:
        settings.setValue(key(kRangeIconsKey), value->rangeIcons());
        break;
    case InstrumentValueData::NoRangeInfo:
        break;
    }
    settings.setValue(key(kFactGroupNameKey), value->factGroupName());
    settings.setValue(key(kFactNameKey), value->factName());
}
