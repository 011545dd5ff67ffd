#include "ParameterEditorController.h"

#include "Fact.h"
#include "MAVLinkLib.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"
#include "VyrLoggingCategory.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cfloat>
#include <cmath>

VYR_LOGGING_CATEGORY(ParameterEditorControllerLog, "ParameterEditorControllerLog")

namespace {

constexpr int kAutopilotComponentId = MAV_COMP_ID_AUTOPILOT1;

template <typename T>
int sortedInsertIndex(QmlObjectListModel& list, const QString& name, QString (*nameOf)(QObject*))
{
    for (int i = 0; i < list.count(); i++) {
        if (nameOf(list.get(i)) > name) {
            return i;
        }
    }
    return list.count();
}

QString categoryName(QObject* object) { return static_cast<ParameterEditorCategory*>(object)->name; }
QString groupName(QObject* object)    { return static_cast<ParameterEditorGroup*>(object)->name; }
QString factName(QObject* object)     { return static_cast<Fact*>(object)->name(); }

bool isNonFinite(const QVariant& value)
{
    const int type = static_cast<int>(value.type());
    return (type == QMetaType::Double || type == QMetaType::Float) && !std::isfinite(value.toDouble());
}

} // namespace

void ParameterEditorDiff::setLoad(bool load)
{
    if (load != _load) {
        _load = load;
        emit loadChanged(_load);
    }
}

ParameterEditorController::ParameterEditorController()
{
    _vehicleObject = qobject_cast<Vehicle*>(_vehicle.data());
    _parameterMgr = _vehicleObject ? _vehicleObject->parameterManager() : nullptr;

    _buildLists();

    connect(this, &ParameterEditorController::currentCategoryChanged, this, &ParameterEditorController::_currentCategoryChanged);
    connect(this, &ParameterEditorController::currentGroupChanged, this, &ParameterEditorController::_currentGroupChanged);
    connect(this, &ParameterEditorController::searchTextChanged, this, &ParameterEditorController::_searchTextChanged);
    connect(this, &ParameterEditorController::showModifiedOnlyChanged, this, &ParameterEditorController::_searchTextChanged);
    if (_parameterMgr) {
        connect(_parameterMgr, &ParameterManager::factAdded, this, &ParameterEditorController::_factAdded);
    }
    if (_vehicleObject) {
        connect(_vehicleObject, &Vehicle::mavCommandResult, this, &ParameterEditorController::_mavCommandResult);
    }

    if (_categories.count() > 0) {
        setCurrentCategory(_categories.get(0));
    }
}

ParameterEditorController::~ParameterEditorController() = default;

//-----------------------------------------------------------------------------
// Category tree

ParameterEditorCategory* ParameterEditorController::_categoryFor(const QString& name, bool sorted)
{
    ParameterEditorCategory* category = _mapCategoryName2Category.value(name, nullptr);
    if (!category) {
        category = new ParameterEditorCategory(this);
        category->name = name;
        _mapCategoryName2Category[name] = category;
        const int index = sorted ? sortedInsertIndex<ParameterEditorCategory>(_categories, name, categoryName) : _categories.count();
        _categories.insert(index, category);
    }
    return category;
}

ParameterEditorGroup* ParameterEditorController::_groupFor(ParameterEditorCategory* category, const QString& name, int compId,
                                                           bool sorted)
{
    ParameterEditorGroup* group = category->mapGroupName2Group.value(name, nullptr);
    if (!group) {
        group = new ParameterEditorGroup(this);
        group->name = name;
        group->componentId = compId;
        category->mapGroupName2Group[name] = group;
        const int index = sorted ? sortedInsertIndex<ParameterEditorGroup>(category->groupList, name, groupName)
                                 : category->groupList.count();
        category->groupList.insert(index, group);
    }
    return group;
}

void ParameterEditorController::_buildListsForComponent(int compId)
{
    if (!_parameterMgr) {
        return;
    }
    for (const QString& name : _parameterMgr->parameterNames(compId)) {
        Fact* fact = _parameterMgr->getParameter(compId, name);
        ParameterEditorCategory* category = _categoryFor(fact->category(), false);
        ParameterEditorGroup* group = _groupFor(category, fact->group(), compId, false);
        group->factList.insert(group->factList.count(), fact);
    }
}

void ParameterEditorController::_buildLists()
{
    _buildListsForComponent(kAutopilotComponentId);

    // "Standard" first, "Other" last among the autopilot's categories.
    for (int i = 0; i < _categories.count(); i++) {
        if (categoryName(_categories.get(i)) == QLatin1String("Standard")) {
            if (i != 0) {
                _categories.insert(0, _categories.takeAt(i));
            }
            break;
        }
    }
    for (int i = 0; i < _categories.count(); i++) {
        if (categoryName(_categories.get(i)) == QLatin1String("Other")) {
            if (i != _categories.count() - 1) {
                _categories.insert(_categories.count(), _categories.takeAt(i));
            }
            break;
        }
    }

    if (_parameterMgr) {
        for (int compId : _parameterMgr->componentIds()) {
            if (compId != kAutopilotComponentId) {
                _buildListsForComponent(compId);
            }
        }
    }

    // "Misc" last in every category.
    for (int i = 0; i < _categories.count(); i++) {
        QmlObjectListModel& groups = static_cast<ParameterEditorCategory*>(_categories.get(i))->groupList;
        for (int j = 0; j < groups.count(); j++) {
            if (groupName(groups.get(j)) == QLatin1String("Misc")) {
                if (j != groups.count() - 1) {
                    groups.insert(groups.count(), groups.takeAt(j));
                }
                break;
            }
        }
    }
}

void ParameterEditorController::_factAdded(int compId, Fact* fact)
{
    if (!fact) {
        return;
    }
    ParameterEditorCategory* category = _categoryFor(fact->category(), true);
    ParameterEditorGroup* group = _groupFor(category, fact->group(), compId, true);
    group->factList.insert(sortedInsertIndex<Fact>(group->factList, fact->name(), factName), fact);
}

//-----------------------------------------------------------------------------
// Selection and search

void ParameterEditorController::setSearchText(const QString& searchText)
{
    if (searchText != _searchText) {
        _searchText = searchText;
        emit searchTextChanged(_searchText);
    }
}

void ParameterEditorController::setCurrentCategory(QObject* currentCategory)
{
    auto* category = qobject_cast<ParameterEditorCategory*>(currentCategory);
    if (category != _currentCategory) {
        _currentCategory = category;
        emit currentCategoryChanged();
    }
}

void ParameterEditorController::setCurrentGroup(QObject* currentGroup)
{
    auto* group = qobject_cast<ParameterEditorGroup*>(currentGroup);
    if (group != _currentGroup) {
        _currentGroup = group;
        emit currentGroupChanged();
    }
}

void ParameterEditorController::setParameters(QmlObjectListModel* parameters)
{
    if (parameters != _parameters) {
        _parameters = parameters;
        emit parametersChanged();
    }
}

void ParameterEditorController::setShowModifiedOnly(bool showModifiedOnly)
{
    if (showModifiedOnly != _showModifiedOnly) {
        _showModifiedOnly = showModifiedOnly;
        emit showModifiedOnlyChanged();
    }
}

void ParameterEditorController::setDiffOtherVehicle(bool diffOtherVehicle)
{
    if (diffOtherVehicle != _diffOtherVehicle) {
        _diffOtherVehicle = diffOtherVehicle;
        emit diffOtherVehicleChanged(_diffOtherVehicle);
    }
}

void ParameterEditorController::setDiffMultipleComponents(bool diffMultipleComponents)
{
    if (diffMultipleComponents != _diffMultipleComponents) {
        _diffMultipleComponents = diffMultipleComponents;
        emit diffMultipleComponentsChanged(_diffMultipleComponents);
    }
}

void ParameterEditorController::_currentCategoryChanged()
{
    QObject* firstGroup = nullptr;
    if (_currentCategory && _currentCategory->groupList.count() > 0) {
        firstGroup = _currentCategory->groupList.get(0);
    }
    setCurrentGroup(firstGroup);
}

void ParameterEditorController::_currentGroupChanged()
{
    _parameters = _currentGroup ? &_currentGroup->factList : nullptr;
    emit parametersChanged();
}

void ParameterEditorController::_searchTextChanged()
{
    const QStringList words = _searchText.split(QLatin1Char(' '), Qt::SkipEmptyParts);

    if (words.isEmpty() && !_showModifiedOnly) {
        setCurrentCategory(_categories.count() > 0 ? _categories.get(0) : nullptr);
        _searchParameters.clear();
        return;
    }

    QList<QObject*> found;
    if (_parameterMgr && _vehicleObject) {
        const int defaultComponentId = _vehicleObject->defaultComponentId();
        for (const QString& name : _parameterMgr->parameterNames(defaultComponentId)) {
            Fact* fact = _parameterMgr->getParameter(defaultComponentId, name);
            if (_showModifiedOnly && (!fact->defaultValueAvailable() || fact->valueEqualsDefault())) {
                continue;
            }
            bool matches = true;
            if (!words.isEmpty()) {
                const QString shortDescription = fact->shortDescription();
                const QString longDescription = fact->longDescription();
                for (const QString& word : words) {
                    if (!fact->name().contains(word, Qt::CaseInsensitive)
                        && !shortDescription.contains(word, Qt::CaseInsensitive)
                        && !longDescription.contains(word, Qt::CaseInsensitive)) {
                        matches = false;
                        break;
                    }
                }
            }
            if (matches) {
                found.append(fact);
            }
        }
    }
    // One model reset per keystroke.
    _searchParameters.swapContents(found);

    if (_parameters != &_searchParameters) {
        _parameters = &_searchParameters;
        emit parametersChanged();
        _currentCategory = nullptr;
        _currentGroup = nullptr;
    }
}

QStringList ParameterEditorController::searchParameters(const QString& searchText, bool searchInName, bool searchInDescriptions)
{
    QStringList list;
    if (!_parameterMgr || !_vehicleObject) {
        return list;
    }
    const int defaultComponentId = _vehicleObject->defaultComponentId();
    for (const QString& name : _parameterMgr->parameterNames(defaultComponentId)) {
        Fact* fact = _parameterMgr->getParameter(defaultComponentId, name);
        if (searchText.isEmpty()
            || (searchInName && fact->name().contains(searchText, Qt::CaseInsensitive))
            || (searchInDescriptions && (fact->shortDescription().contains(searchText, Qt::CaseInsensitive)
                                         || fact->longDescription().contains(searchText, Qt::CaseInsensitive)))) {
            list.append(name);
        }
    }
    list.sort();
    return list;
}

//-----------------------------------------------------------------------------
// White-list

bool ParameterEditorController::isWhitelistedParam(const QString& paramName)
{
    return _parameterMgr && _parameterMgr->whiteListedParams().contains(paramName);
}

bool ParameterEditorController::areWhitelistedParamsFoundInParamGrp(QObject* paramGrp)
{
    auto* group = qobject_cast<ParameterEditorGroup*>(paramGrp);
    if (!group) {
        return false;
    }
    if (_whitelistedGroups.contains(group)) {
        return true;
    }
    for (int i = 0; i < group->factList.count(); i++) {
        if (isWhitelistedParam(factName(group->factList.get(i)))) {
            _whitelistedGroups.insert(group);
            return true;
        }
    }
    return false;
}

bool ParameterEditorController::areWhitelistedParamsFoundInParamCategory(QObject* paramCategory)
{
    auto* category = qobject_cast<ParameterEditorCategory*>(paramCategory);
    if (!category) {
        return false;
    }
    if (_whitelistedCategories.contains(category)) {
        return true;
    }
    for (int i = 0; i < category->groupList.count(); i++) {
        if (areWhitelistedParamsFoundInParamGrp(category->groupList.get(i))) {
            _whitelistedCategories.insert(category);
            return true;
        }
    }
    return false;
}

//-----------------------------------------------------------------------------
// Files

bool ParameterEditorController::saveToFile(const QString& filename)
{
    if (filename.isEmpty() || !_parameterMgr) {
        return false;
    }

    QString path = filename;
    if (!QFileInfo(filename).fileName().contains(QLatin1Char('.'))) {
        path += QStringLiteral(".%1").arg(QStringLiteral("params"));
    }

    // Written beside the target and renamed over it once complete: a failed save never leaves a
    // half-written parameter file behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        VehicleUserFeedback::instance()->showAppMessage(tr("Unable to create file: %1").arg(path));
        return false;
    }
    QTextStream stream(&file);
    _parameterMgr->writeParametersToStream(stream);
    stream.flush();
    if (stream.status() != QTextStream::Ok || !file.commit()) {
        VehicleUserFeedback::instance()->showAppMessage(tr("Unable to save file: %1 (%2)").arg(path, file.errorString()));
        return false;
    }
    return true;
}

void ParameterEditorController::clearDiff()
{
    _diffList.clearAndDeleteAll();
    setDiffOtherVehicle(false);
    setDiffMultipleComponents(false);
    _diffErrorCount = 0;
    _diffReadableLines = 0;
    _diffNotParameterFile = false;
    if (!_diffErrors.isEmpty()) {
        _diffErrors.clear();
        emit diffErrorsChanged();
    }
}

bool ParameterEditorController::buildDiffFromFile(const QString& filename)
{
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        VehicleUserFeedback::instance()->showAppMessage(tr("Unable to open file: %1").arg(filename));
        return false;
    }
    if (file.size() > kMaxParameterFileBytes) {
        VehicleUserFeedback::instance()->showAppMessage(
            tr("Unable to load file: %1 is larger than %2 bytes").arg(filename).arg(kMaxParameterFileBytes));
        return false;
    }

    clearDiff();

    bool componentSeen = false;
    int firstComponentId = 0;
    QTextStream stream(&file);
    int lineNumber = 0;
    int parameterLines = 0;
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        ++lineNumber;
        if (line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        // No vehicle has this many parameters: such a file is not loaded at all, rather than
        // queueing a write for each of its lines.
        if (++parameterLines > kMaxParameterFileLines) {
            file.close();
            clearDiff();
            VehicleUserFeedback::instance()->showAppMessage(
                tr("Unable to load file: %1 has more than %2 parameter lines").arg(filename).arg(kMaxParameterFileLines));
            return false;
        }
        _diffLine(lineNumber, line, componentSeen, firstComponentId);
    }
    file.close();

    if (_diffErrorCount > _diffErrors.count()) {
        _diffErrors.append(tr("... and %1 more lines not loaded").arg(_diffErrorCount - _diffErrors.count()));
    }
    // Not one line in the parameter file format: nothing was compared at all.
    _diffNotParameterFile = _diffReadableLines == 0;

    emit diffOtherVehicleChanged(_diffOtherVehicle);
    emit diffMultipleComponentsChanged(_diffMultipleComponents);
    emit diffErrorsChanged();
    return true;
}

namespace {

/// Why a parameter file's name cannot be a parameter's; empty when it can. The PARAM_SET name
/// field holds 16 bytes (UTF-8) without a terminator when full: a longer name would be cut and
/// write another parameter, and so would a name with a NUL or another control character in it.
QString nameProblem(const QString& name)
{
    if (name.isEmpty()) {
        return ParameterEditorController::tr("not a parameter name");
    }
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return ParameterEditorController::tr("the name holds a control character");
        }
    }
    if (name.toUtf8().size() > ParameterEditorController::kMaxParameterNameLength) {
        return ParameterEditorController::tr("the name is longer than %1 bytes").arg(ParameterEditorController::kMaxParameterNameLength);
    }
    return QString();
}

/// The name as an error line may show it: control characters as "?", at most 16 characters.
QString printableName(const QString& name)
{
    QString printable = name.left(ParameterEditorController::kMaxParameterNameLength);
    for (QChar& c : printable) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            c = QLatin1Char('?');
        }
    }
    return printable;
}

} // namespace

void ParameterEditorController::_diffLine(int lineNumber, const QString& line, bool& componentSeen, int& firstComponentId)
{
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.count() != 5) {
        // A blank line is no line at all; any other is counted and listed as not loaded, so that
        // a file of another format is never taken for one without differences.
        if (!line.trimmed().isEmpty() && ++_diffErrorCount <= kMaxDiffErrorsShown) {
            _diffErrors.append(tr("Line %1: not a parameter line (vehicle id, component id, name, value and type, separated by tabs)")
                                   .arg(lineNumber));
        }
        return;
    }
    _diffReadableLines++;

    const int vehicleId = fields.at(0).toInt();
    const int componentId = fields.at(1).toInt();
    const QString name = fields.at(2);
    const QString valueText = fields.at(3);
    const int mavType = fields.at(4).toInt();

    if (!_vehicleObject || vehicleId != _vehicleObject->id()) {
        _diffOtherVehicle = true;
    }
    if (!componentSeen) {
        componentSeen = true;
        firstComponentId = componentId;
    } else if (componentId != firstComponentId) {
        _diffMultipleComponents = true;
    }

    // The first errors are listed, the rest counted.
    auto addError = [this, lineNumber, &name](const QString& why) {
        if (++_diffErrorCount <= kMaxDiffErrorsShown) {
            _diffErrors.append(tr("Line %1: %2: %3").arg(lineNumber).arg(printableName(name), why));
        }
    };

    const QString problem = nameProblem(name);
    if (!problem.isEmpty()) {
        addError(problem);
        return;
    }
    if (!_parameterMgr) {
        addError(tr("no vehicle parameters"));
        return;
    }

    auto* diff = new ParameterEditorDiff(this);
    diff->componentId = componentId;
    diff->name = name;

    if (_parameterMgr->parameterExists(componentId, name)) {
        Fact* vehicleFact = _parameterMgr->getParameter(componentId, name);
        FactMetaData* metaData = vehicleFact->metaData();
        if (!metaData) {
            delete diff;
            addError(tr("no metadata"));
            return;
        }
        QVariant typedValue;
        QString errorString;
        if (!metaData->convertAndValidateRaw(valueText, true /* convertOnly */, typedValue, errorString)) {
            delete diff;
            addError(errorString.isEmpty() ? tr("invalid value") : errorString);
            return;
        }
        // The vehicle's own value is no change, even where it lies outside the metadata's range
        // (as a file saved from this vehicle holds it).
        if (vehicleFact->rawValue() == typedValue) {
            delete diff;
            return;
        }
        if (vehicleFact->readOnly()) {
            delete diff;
            return;
        }
        if (isNonFinite(typedValue)) {
            delete diff;
            addError(tr("not a number"));
            return;
        }
        if (!metaData->convertAndValidateRaw(valueText, false /* convertOnly */, typedValue, errorString)) {
            delete diff;
            addError(errorString.isEmpty() ? tr("invalid value") : errorString);
            return;
        }
        const QString wireProblem = _valueProblem(vehicleFact->type(), typedValue);
        if (!wireProblem.isEmpty()) {
            delete diff;
            addError(wireProblem);
            return;
        }

        // A fact of the parameter's metadata formats the file value as the vehicle's is shown;
        // filling it must not raise the reboot notice.
        const bool rebootRequired = metaData->vehicleRebootRequired();
        metaData->setVehicleRebootRequired(false);
        Fact fileFact(vehicleFact->componentId(), name, vehicleFact->type());
        fileFact.setMetaData(metaData);
        fileFact.setRawValue(typedValue);
        metaData->setVehicleRebootRequired(rebootRequired);

        diff->valueType = vehicleFact->type();
        diff->fileValue = fileFact.enumOrValueString();
        diff->fileValueVar = fileFact.rawValue();
        diff->vehicleValue = vehicleFact->enumOrValueString();
        diff->units = vehicleFact->cookedUnits();
        diff->noVehicleValue = false;
    } else {
        // A parameter the vehicle does not have is only sent to a component of this vehicle, in
        // the file's type, and only a value that type holds.
        if (!_parameterMgr->componentIds().contains(componentId)) {
            delete diff;
            addError(tr("component %1 is not on this vehicle").arg(componentId));
            return;
        }
        if (mavType < MAV_PARAM_TYPE_UINT8 || mavType > MAV_PARAM_TYPE_REAL64) {
            delete diff;
            addError(tr("unknown parameter type %1").arg(fields.at(4)));
            return;
        }
        const FactMetaData::ValueType_t valueType = ParameterManager::mavTypeToFactType(static_cast<MAV_PARAM_TYPE>(mavType));
        FactMetaData typeMetaData(valueType);
        QVariant typedValue;
        QString errorString;
        if (!typeMetaData.convertAndValidateRaw(valueText, true /* convertOnly */, typedValue, errorString)
            || isNonFinite(typedValue)) {
            delete diff;
            addError(tr("invalid value"));
            return;
        }
        if (!typeMetaData.convertAndValidateRaw(valueText, false /* convertOnly */, typedValue, errorString)) {
            delete diff;
            addError(errorString);
            return;
        }
        const QString wireProblem = _valueProblem(valueType, typedValue);
        if (!wireProblem.isEmpty()) {
            delete diff;
            addError(wireProblem);
            return;
        }
        diff->valueType = valueType;
        diff->fileValue = valueText;
        diff->fileValueVar = typedValue;
        diff->noVehicleValue = true;
    }

    diff->setLoad(!diff->noVehicleValue);
    _diffList.insert(_diffList.count(), diff);
}

QString ParameterEditorController::_valueProblem(FactMetaData::ValueType_t valueType, const QVariant& typedValue)
{
    // What the PARAM_SET value field cannot carry: 64-bit integers, a Double beyond the float
    // range it goes out in, and anything its own type does not hold.
    if (valueType == FactMetaData::valueTypeUint64 || valueType == FactMetaData::valueTypeInt64) {
        return tr("64-bit values cannot be sent to the vehicle");
    }
    if (valueType == FactMetaData::valueTypeDouble && std::fabs(typedValue.toDouble()) > static_cast<double>(FLT_MAX)) {
        return tr("Value must be within %1 and %2").arg(-static_cast<double>(FLT_MAX)).arg(static_cast<double>(FLT_MAX));
    }
    if (!FactMetaData::valueFitsType(valueType, typedValue)) {
        return tr("the value does not fit its type");
    }
    return QString();
}

void ParameterEditorController::sendDiff()
{
    if (!_parameterMgr) {
        return;
    }
    for (int i = 0; i < _diffList.count(); i++) {
        auto* diff = qobject_cast<ParameterEditorDiff*>(_diffList.get(i));
        if (!diff || !diff->load()) {
            continue;
        }
        if (diff->noVehicleValue) {
            _parameterMgr->_factRawValueUpdateWorker(diff->componentId, diff->name, diff->valueType, diff->fileValueVar);
        } else {
            _parameterMgr->getParameter(diff->componentId, diff->name)->setRawValue(diff->fileValueVar);
        }
    }
}

//-----------------------------------------------------------------------------
// Refresh and resets

void ParameterEditorController::refresh()
{
    if (_parameterMgr) {
        _parameterMgr->refreshAllParameters(MAV_COMP_ID_ALL);
    }
}

void ParameterEditorController::resetAllToDefaults()
{
    if (!_vehicleObject) {
        return;
    }
    // The parameters are read again once the autopilot has accepted the reset (_mavCommandResult):
    // reading them before would show the values from before the reset.
    _resetPending = true;
    _vehicleObject->sendMavCommand(kAutopilotComponentId, MAV_CMD_PREFLIGHT_STORAGE, true /* showError */, 2.0f, -1.0f);
}

void ParameterEditorController::_mavCommandResult(int /*vehicleId*/, int component, int command, int result, int /*failureCode*/)
{
    if (!_resetPending || component != kAutopilotComponentId || command != MAV_CMD_PREFLIGHT_STORAGE) {
        return;
    }
    _resetPending = false;
    if (result == MAV_RESULT_ACCEPTED) {
        refresh();
    }
}

void ParameterEditorController::resetAllToVehicleConfiguration()
{
    if (!_parameterMgr) {
        return;
    }
    _parameterMgr->getParameter(-1, QStringLiteral("SYS_AUTOCONFIG"))->setRawValue(2);
    refresh();
}
