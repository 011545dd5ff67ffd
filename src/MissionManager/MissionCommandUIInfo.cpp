/*
 * Turns one JSON command object into a record and lets records be copied and laid over each other.
 * loadJsonInfo checks keys and types, then puts plain attributes into _infoMap, hidden parameter
 * numbers into _paramRemoveList and parameter descriptions into _paramInfoMap. A full object gets
 * defaults for missing attributes, while an override stores what it names and little else, which
 * is what lets applyOverride leave the other values of the lower layer alone. The getters read
 * _infoMap, so they reflect whatever layers have been applied so far.
 */
#include "MissionCommandUIInfo.h"

#include "JsonHelper.h"
#include "VyrLoggingCategory.h"

#include <QJsonValue>

#include <limits>

// The attribute names serve twice, as keys in the JSON and as keys of _infoMap, so the getters
// look a value up under the name it was loaded from.
const char* MissionCommandUIInfo::idJsonKey                     = "id";
const char* MissionCommandUIInfo::rawNameJsonKey                = "rawName";
const char* MissionCommandUIInfo::friendlyNameJsonKey           = "friendlyName";
const char* MissionCommandUIInfo::descriptionJsonKey            = "description";
const char* MissionCommandUIInfo::standaloneCoordinateJsonKey   = "standaloneCoordinate";
const char* MissionCommandUIInfo::specifiesCoordinateJsonKey    = "specifiesCoordinate";
const char* MissionCommandUIInfo::friendlyEditJsonKey           = "friendlyEdit";
const char* MissionCommandUIInfo::param1JsonKey                 = "param1";
const char* MissionCommandUIInfo::param2JsonKey                 = "param2";
const char* MissionCommandUIInfo::param3JsonKey                 = "param3";
const char* MissionCommandUIInfo::param4JsonKey                 = "param4";
const char* MissionCommandUIInfo::param5JsonKey                 = "param5";
const char* MissionCommandUIInfo::param6JsonKey                 = "param6";
const char* MissionCommandUIInfo::param7JsonKey                 = "param7";
// Filled with 1 to 7 while loading, so 3 gives "param3". The results must match the param1 to
// param7 keys above, which the key and type checks use.
const char* MissionCommandUIInfo::paramJsonKeyFormat            = "param%1";
const char* MissionCommandUIInfo::paramRemoveJsonKey            = "paramRemove";
const char* MissionCommandUIInfo::categoryJsonKey               = "category";
const char* MissionCommandUIInfo::specifiesAltitudeOnlyJsonKey  = "specifiesAltitudeOnly";
const char* MissionCommandUIInfo::isLandCommandJsonKey          = "isLandCommand";
const char* MissionCommandUIInfo::isTakeoffCommandJsonKey       = "isTakeoffCommand";
const char* MissionCommandUIInfo::isLoiterCommandJsonKey        = "isLoiterCommand";

// Keys allowed inside a param object. They are checked separately from the command keys, so
// "label" directly in a command is rejected as unknown.
const char* MissionCommandUIInfo::defaultJsonKey                = "default";
const char* MissionCommandUIInfo::decimalPlacesJsonKey          = "decimalPlaces";
const char* MissionCommandUIInfo::enumStringsJsonKey            = "enumStrings";
const char* MissionCommandUIInfo::enumValuesJsonKey             = "enumValues";
const char* MissionCommandUIInfo::labelJsonKey                  = "label";
const char* MissionCommandUIInfo::unitsJsonKey                  = "units";
const char* MissionCommandUIInfo::nanUnchangedJsonKey           = "nanUnchanged";

const char* MissionCommandUIInfo::commentJsonKey                = "comment";
const char* MissionCommandUIInfo::advancedCategory              = "Advanced";

namespace {

// Keeps the order of the arguments, which matters for typedKeys in loadJsonInfo, where keys and
// types are matched by position.
QStringList keyList(std::initializer_list<const char*> keys)
{
    QStringList list;
    for (const char* key : keys) {
        list.append(QLatin1String(key));
    }
    return list;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// MissionCmdParamInfo

MissionCmdParamInfo::MissionCmdParamInfo(QObject* parent)
    : QObject(parent)
{
}

// A QObject has no copy constructor, so the base is built anew with the given parent and the
// fields are copied one by one. A new field must be added here too, or it will be lost when
// records are merged.
MissionCmdParamInfo::MissionCmdParamInfo(const MissionCmdParamInfo& other, QObject* parent)
    : QObject(parent)
    , _decimalPlaces(other._decimalPlaces)
    , _defaultValue(other._defaultValue)
    , _enumStrings(other._enumStrings)
    , _enumValues(other._enumValues)
    , _label(other._label)
    , _param(other._param)
    , _units(other._units)
    , _nanUnchanged(other._nanUnchanged)
{
}

// ---------------------------------------------------------------------------------------------
// MissionCommandUIInfo

MissionCommandUIInfo::MissionCommandUIInfo(QObject* parent)
    : QObject(parent)
{
}

MissionCommandUIInfo::MissionCommandUIInfo(const MissionCommandUIInfo& other, QObject* parent)
    : QObject(parent)
    , _command(other._command)
    , _infoMap(other._infoMap)
    , _paramRemoveList(other._paramRemoveList)
{
    for (auto it = other._paramInfoMap.constBegin(); it != other._paramInfoMap.constEnd(); ++it) {
        // Clones the parameter descriptions with the new record as parent, so the copy does not
        // depend on those of its source.
        _paramInfoMap[it.key()] = new MissionCmdParamInfo(*it.value(), this);
    }
}

QString MissionCommandUIInfo::category() const
{
    // A full object has a category stored at load. The fallback serves a record without one, such
    // as a command that appears in override files alone.
    return _infoAvailable(QLatin1String(categoryJsonKey)) ? _infoValue(QLatin1String(categoryJsonKey)).toString()
                                                           : QString::fromLatin1(advancedCategory);
}

QString MissionCommandUIInfo::description() const
{
    return _infoValue(QLatin1String(descriptionJsonKey)).toString();
}

bool MissionCommandUIInfo::friendlyEdit() const
{
    return _infoValue(QLatin1String(friendlyEditJsonKey)).toBool();
}

QString MissionCommandUIInfo::friendlyName() const
{
    return _infoValue(QLatin1String(friendlyNameJsonKey)).toString();
}

QString MissionCommandUIInfo::rawName() const
{
    return _infoValue(QLatin1String(rawNameJsonKey)).toString();
}

bool MissionCommandUIInfo::isStandaloneCoordinate() const
{
    return _infoValue(QLatin1String(standaloneCoordinateJsonKey)).toBool();
}

bool MissionCommandUIInfo::specifiesCoordinate() const
{
    return _infoValue(QLatin1String(specifiesCoordinateJsonKey)).toBool();
}

bool MissionCommandUIInfo::specifiesAltitudeOnly() const
{
    return _infoValue(QLatin1String(specifiesAltitudeOnlyJsonKey)).toBool();
}

bool MissionCommandUIInfo::isLandCommand() const
{
    return _infoValue(QLatin1String(isLandCommandJsonKey)).toBool();
}

bool MissionCommandUIInfo::isTakeoffCommand() const
{
    return _infoValue(QLatin1String(isTakeoffCommandJsonKey)).toBool();
}

bool MissionCommandUIInfo::isLoiterCommand() const
{
    return _infoValue(QLatin1String(isLoiterCommandJsonKey)).toBool();
}

// Puts the raw name before the message. The name is stored part way through loadJsonInfo, and
// overrides may not give one, so earlier errors and errors in overrides carry no command name.
QString MissionCommandUIInfo::_loadErrorString(const QString& errorString) const
{
    return QStringLiteral("%1 %2").arg(rawName(), errorString);
}

// Lays a higher layer over this record. The other record must outlive this one, because its
// parameter descriptions are shared and not copied. The command id is left alone; the caller has
// already matched it.
void MissionCommandUIInfo::applyOverride(const MissionCommandUIInfo* other)
{
    // Replaces just the attributes the other layer holds. If the base has a category and a
    // description and the override gives a description, the category stays.
    for (auto it = other->_infoMap.constBegin(); it != other->_infoMap.constEnd(); ++it) {
        _infoMap[it.key()] = it.value();
    }

    // Removals must be merged before the descriptions below, so that a layer which both removes
    // and describes a parameter ends up showing it.
    for (int param : other->_paramRemoveList) {
        if (!_paramRemoveList.contains(param)) {
            _paramRemoveList.append(param);
        }
    }

    for (auto it = other->_paramInfoMap.constBegin(); it != other->_paramInfoMap.constEnd(); ++it) {
        // A layer that describes a parameter shows it again.
        _paramRemoveList.removeOne(it.key());
        // The pointer is borrowed from the other record. A description cloned for this record and
        // replaced here is still its QObject child and is freed with it.
        _paramInfoMap[it.key()] = it.value();
    }
}

// Returns the description even for a removed parameter, so callers must look at showUI and not
// just at the pointer. For example, if the base describes parameter 2 and a layer removes it, the
// result is non-null with showUI false; if a later layer describes it again, showUI is true.
const MissionCmdParamInfo* MissionCommandUIInfo::paramInfoFor(int param, bool& showUI) const
{
    const MissionCmdParamInfo* paramInfo = _paramInfoMap.value(param, nullptr);
    showUI = paramInfo != nullptr && !_paramRemoveList.contains(param);
    return paramInfo;
}

// On false, errorString tells why and the record may be partly filled, so the caller should
// discard it. requireFullObject separates base descriptions from overrides.
bool MissionCommandUIInfo::loadJsonInfo(const QJsonObject& jsonObject, bool requireFullObject, QString& errorString)
{
    QString internalError;

    const QStringList allKeys = keyList({ idJsonKey, rawNameJsonKey, friendlyNameJsonKey, descriptionJsonKey,
                                          standaloneCoordinateJsonKey, specifiesCoordinateJsonKey, friendlyEditJsonKey,
                                          param1JsonKey, param2JsonKey, param3JsonKey, param4JsonKey, param5JsonKey,
                                          param6JsonKey, param7JsonKey, paramRemoveJsonKey, categoryJsonKey,
                                          specifiesAltitudeOnlyJsonKey, isLandCommandJsonKey, isTakeoffCommandJsonKey,
                                          isLoiterCommandJsonKey, commentJsonKey });
    // A misspelled key fails the load instead of being silently ignored. "comment" is accepted
    // here but not stored.
    for (auto it = jsonObject.constBegin(); it != jsonObject.constEnd(); ++it) {
        if (!allKeys.contains(it.key())) {
            errorString = _loadErrorString(tr("Unknown key: %1").arg(it.key()));
            return false;
        }
    }

    QStringList requiredKeys = keyList({ idJsonKey });
    if (requireFullObject) {
        requiredKeys.append(QLatin1String(rawNameJsonKey));
    }
    if (!JsonHelper::checkRequiredKeys(jsonObject, requiredKeys, internalError)) {
        errorString = _loadErrorString(internalError);
        return false;
    }

    // Keeps names in the base description, so rawName() and friendlyName() of the tree, which look
    // no further, agree with the merged records.
    if (!requireFullObject
        && (jsonObject.contains(QLatin1String(rawNameJsonKey)) || jsonObject.contains(QLatin1String(friendlyNameJsonKey)))) {
        errorString = _loadErrorString(tr("Only the full object should specify rawName or friendlyName"));
        return false;
    }

    // "comment" is left out, so its type is not checked.
    const QStringList typedKeys = keyList({ idJsonKey, rawNameJsonKey, friendlyNameJsonKey, descriptionJsonKey,
                                            standaloneCoordinateJsonKey, specifiesCoordinateJsonKey, friendlyEditJsonKey,
                                            param1JsonKey, param2JsonKey, param3JsonKey, param4JsonKey, param5JsonKey,
                                            param6JsonKey, param7JsonKey, paramRemoveJsonKey, categoryJsonKey,
                                            specifiesAltitudeOnlyJsonKey, isLandCommandJsonKey, isTakeoffCommandJsonKey,
                                            isLoiterCommandJsonKey });
    // Entry n is the type of entry n in typedKeys, 20 in each. Adding a key means adding its type
    // at the same position, or the keys after it are checked against the wrong types.
    const QList<QJsonValue::Type> types = {
        QJsonValue::Double, QJsonValue::String, QJsonValue::String, QJsonValue::String,
        QJsonValue::Bool, QJsonValue::Bool, QJsonValue::Bool,
        QJsonValue::Object, QJsonValue::Object, QJsonValue::Object, QJsonValue::Object, QJsonValue::Object,
        QJsonValue::Object, QJsonValue::Object, QJsonValue::String, QJsonValue::String,
        QJsonValue::Bool, QJsonValue::Bool, QJsonValue::Bool,
        QJsonValue::Bool,
    };
    if (!JsonHelper::checkKeyTypes(jsonObject, typedKeys, types, internalError)) {
        errorString = _loadErrorString(internalError);
        return false;
    }

    _command = jsonObject.value(QLatin1String(idJsonKey)).toInt();

    for (const char* key : { categoryJsonKey, rawNameJsonKey, friendlyNameJsonKey, descriptionJsonKey,
                             standaloneCoordinateJsonKey, specifiesCoordinateJsonKey }) {
        // Absent attributes are left unset, not defaulted. In an override, a stored default would
        // replace the real value of the layer below.
        if (jsonObject.contains(QLatin1String(key))) {
            _setInfoValue(QLatin1String(key), jsonObject.value(QLatin1String(key)).toVariant());
        }
    }
    for (const char* key : { specifiesAltitudeOnlyJsonKey, isLandCommandJsonKey, isTakeoffCommandJsonKey, isLoiterCommandJsonKey }) {
        if (jsonObject.contains(QLatin1String(key))) {
            _setInfoValue(QLatin1String(key), jsonObject.value(QLatin1String(key)).toBool());
        }
    }
    if (jsonObject.contains(QLatin1String(friendlyEditJsonKey))) {
        _setInfoValue(QLatin1String(friendlyEditJsonKey), jsonObject.value(QLatin1String(friendlyEditJsonKey)).toVariant());
    }

    if (jsonObject.contains(QLatin1String(paramRemoveJsonKey))) {
        // A comma-separated list of parameter numbers: "3,4" hides parameters 3 and 4.
        const QStringList parts = jsonObject.value(QLatin1String(paramRemoveJsonKey)).toString().split(QLatin1Char(','));
        for (const QString& part : parts) {
            _paramRemoveList.append(part.toInt());
        }
    }

    // Defaults are for full objects alone, since an override must stay silent about what it does
    // not name.
    if (requireFullObject) {
        if (!_infoAvailable(QLatin1String(categoryJsonKey))) {
            _setInfoValue(QLatin1String(categoryJsonKey), QString::fromLatin1(advancedCategory));
        }
        if (!_infoAvailable(QLatin1String(friendlyNameJsonKey))) {
            // Copies the raw name, so the check below can detect a missing friendly name by
            // comparing the two.
            _setInfoValue(QLatin1String(friendlyNameJsonKey), _infoValue(QLatin1String(rawNameJsonKey)));
        }
        if (!_infoAvailable(QLatin1String(descriptionJsonKey))) {
            _setInfoValue(QLatin1String(descriptionJsonKey), QString());
        }
        for (const char* key : { standaloneCoordinateJsonKey, specifiesCoordinateJsonKey, isLandCommandJsonKey,
                                 isTakeoffCommandJsonKey, isLoiterCommandJsonKey, friendlyEditJsonKey }) {
            if (!_infoAvailable(QLatin1String(key))) {
                _setInfoValue(QLatin1String(key), false);
            }
        }
        // Sees friendlyEdit as the file gave it or as defaulted above. The param loop, which can
        // still turn it on, runs later, so a command that is editable merely because it has params
        // passes without its own friendly name.
        if (friendlyEdit() && friendlyName() == rawName()) {
            errorString = _loadErrorString(tr("Missing friendlyName for friendly edit"));
            return false;
        }
    }

    // Avoids building the string when the category's debug output is off.
    if (MissionCommandsLog().isDebugEnabled()) {
        QString debugOutput;
        for (auto it = _infoMap.constBegin(); it != _infoMap.constEnd(); ++it) {
            debugOutput += QStringLiteral("MavCmdInfo %1: %2 ").arg(it.key(), it.value().toString());
        }
        qCDebug(MissionCommandsLog) << debugOutput;
    }

    const QStringList paramKeys = keyList({ defaultJsonKey, decimalPlacesJsonKey, enumStringsJsonKey, enumValuesJsonKey,
                                            labelJsonKey, unitsJsonKey, nanUnchangedJsonKey, commentJsonKey });
    // Parameter numbers start at 1, and the same number is the key in _paramInfoMap and in
    // _paramRemoveList. Parameters the object does not name are skipped, so an override leaves
    // those of lower layers in place.
    for (int i = 1; i <= 7; i++) {
        const QString paramKey = QString::fromLatin1(paramJsonKeyFormat).arg(i);
        if (!jsonObject.contains(paramKey)) {
            continue;
        }

        const QJsonObject paramObject = jsonObject.value(paramKey).toObject();
        for (auto it = paramObject.constBegin(); it != paramObject.constEnd(); ++it) {
            if (!paramKeys.contains(it.key())) {
                errorString = _loadErrorString(tr("Unknown param key: %1").arg(it.key()));
                return false;
            }
        }

        // A command that describes a parameter can be edited in the simple editor.
        _setInfoValue(QLatin1String(friendlyEditJsonKey), true);

        // Every param object needs a label, in overrides too, because applyOverride replaces a
        // description whole and does not merge its fields.
        if (!paramObject.contains(QLatin1String(labelJsonKey))) {
            errorString = _loadErrorString(tr("param object missing label key: %1").arg(paramKey));
            return false;
        }

        // Enters _paramInfoMap at the end of the pass, once all checks have succeeded. The error
        // paths before that can therefore delete it without leaving a dangling entry in the map.
        MissionCmdParamInfo* paramInfo = new MissionCmdParamInfo(this);
        paramInfo->_label           = paramObject.value(QLatin1String(labelJsonKey)).toString();
        // -1 means the file gives no number of decimal places.
        paramInfo->_decimalPlaces   = paramObject.value(QLatin1String(decimalPlacesJsonKey)).toInt(-1);
        paramInfo->_param           = i;
        paramInfo->_units           = paramObject.value(QLatin1String(unitsJsonKey)).toString();
        paramInfo->_nanUnchanged    = paramObject.value(QLatin1String(nanUnchangedJsonKey)).toBool(false);
        // Empty parts are dropped, so a missing key gives an empty list and not one empty string.
        paramInfo->_enumStrings     = paramObject.value(QLatin1String(enumStringsJsonKey)).toString()
                                          .split(QLatin1Char(','), Qt::SkipEmptyParts);

        if (paramObject.contains(QLatin1String(defaultJsonKey))) {
            const QJsonValue defaultValue = paramObject.value(QLatin1String(defaultJsonKey));
            // JSON has no NaN, so null stands for it. It is accepted when nanUnchanged is true and
            // fails the load otherwise.
            if (paramInfo->_nanUnchanged) {
                paramInfo->_defaultValue = defaultValue.isNull() ? std::numeric_limits<double>::quiet_NaN()
                                                                 : defaultValue.toDouble();
            } else if (defaultValue.isNull()) {
                delete paramInfo;
                errorString = tr("Param %1 default value was null/NaN but NaN is not allowed").arg(i);
                return false;
            } else {
                paramInfo->_defaultValue = defaultValue.toDouble();
            }
        } else {
            // Without a default, the value is NaN if nanUnchanged is true and 0 if not.
            paramInfo->_defaultValue = paramInfo->_nanUnchanged ? std::numeric_limits<double>::quiet_NaN() : 0.0;
        }

        const QStringList enumValues = paramObject.value(QLatin1String(enumValuesJsonKey)).toString()
                                           .split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& enumValue : enumValues) {
            bool ok = false;
            // Values are stored as doubles, so "0,1" becomes 0.0 and 1.0. One part that is not a
            // number rejects the whole command.
            const double value = enumValue.toDouble(&ok);
            if (!ok) {
                delete paramInfo;
                errorString = _loadErrorString(tr("Bad enumValue: %1").arg(enumValue));
                return false;
            }
            paramInfo->_enumValues.append(QVariant(value));
        }

        // Strings and values are paired by position, so their counts must agree. "Yes,No" with "1"
        // gives 2 against 1 and fails; a parameter with neither key gives 0 against 0 and passes.
        if (paramInfo->_enumValues.count() != paramInfo->_enumStrings.count()) {
            // Copied first because the message needs these strings after paramInfo is deleted.
            const QString label       = paramInfo->_label;
            const QString enumStrings = paramInfo->_enumStrings.join(QLatin1Char(','));
            delete paramInfo;
            errorString = _loadErrorString(tr("enum strings/values count mismatch, label:'%1' enumStrings:'%2'")
                                               .arg(label, enumStrings));
            return false;
        }

        qCDebug(MissionCommandsLog) << "Param" << paramInfo->_label << paramInfo->_defaultValue
                                    << paramInfo->_decimalPlaces << paramInfo->_param << paramInfo->_units
                                    << paramInfo->_enumStrings << paramInfo->_enumValues << paramInfo->_nanUnchanged;

        // Each number comes up once per call, so there is an earlier description just when the
        // same record is loaded again. The map is updated before the old one is deleted, so it
        // does not hold a freed pointer.
        MissionCmdParamInfo* previous = _paramInfoMap.value(i, nullptr);
        _paramInfoMap[i] = paramInfo;
        delete previous;
    }

    return true;
}
