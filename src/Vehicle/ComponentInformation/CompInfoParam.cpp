/*
 * Finds the fact metadata of a vehicle parameter, from the component's JSON file or else from the
 * firmware plugin's file. Parsing works on copies and can run on a worker; applying the result
 * happens in the holder's thread and sorts the entries into exact names and "{n}" patterns, with
 * or without a type. metaDataForParameter searches these in a fixed order and remembers its result
 * by name. A file should therefore be loaded before the first lookup, since a remembered result
 * hides patterns loaded later. The last functions choose and replace the cached PX4 parameter
 * file.
 */
#include "CompInfoParam.h"

#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "JsonHelper.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QtConcurrent>

VYR_LOGGING_CATEGORY(CompInfoParamLog, "CompInfoParamLog")

namespace {

// Patterns are stored under names that contain this text, and patternCandidates builds its search
// keys with it. placeholderCount spells the same text out, so both have to change together.
const QString kIndexPlaceholder = QStringLiteral("{n}");
// Part of the cache file's name, and also the major version the file must report before it is
// used.
constexpr int kWantedPX4MajorVersion = 1;

} // namespace

CompInfoParam::CompInfoParam(uint8_t compId_, Vehicle* vehicle_, QObject* parent)
    : CompInfo(COMP_METADATA_TYPE_PARAMETER, compId_, vehicle_, parent)
{
}

void CompInfoParam::setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName)
{
    qCDebug(CompInfoParamLog) << "setJson: metadataJsonFileName:translationJsonFileName" << metadataJsonFileName << translationJsonFileName;

    // Returning before the flag is cleared keeps the firmware plugin's metadata in use for a
    // component without a JSON file.
    if (metadataJsonFileName.isEmpty()) {
        return;
    }
    // Cleared before parsing, so metaDataForParameter stops asking the firmware plugin even if the
    // file is then refused.
    _noJsonMetaData = false;
    _applyParsedFile(_parseFile(metadataJsonFileName, compId));
}

void CompInfoParam::setJsonInBackground(const QString& metadataJsonFileName, const QString& translationJsonFileName)
{
    qCDebug(CompInfoParamLog) << "setJsonInBackground: metadataJsonFileName:translationJsonFileName" << metadataJsonFileName
                              << translationJsonFileName;

    if (metadataJsonFileName.isEmpty()) {
        // Emitted within this call, not later from the event loop, so a caller has to connect to
        // jsonLoaded before it calls.
        emit jsonLoaded();
        return;
    }
    _noJsonMetaData = false;

    // The worker gets copies only; the watcher is this holder's child, so a holder that goes
    // away first takes the watcher with it and the result is never delivered.
    auto* watcher = new QFutureWatcher<ParsedFile>(this);
    // Connected before setFuture so that a quickly finished job is not missed. The context object
    // makes the lambda run in the holder's thread, where the members may be changed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // Applied before jsonLoaded is emitted, so a slot of that signal can already look
        // parameters up.
        _applyParsedFile(watcher->result());
        // The watcher is the sender of the signal being handled, so it must not be deleted
        // directly here.
        watcher->deleteLater();
        emit jsonLoaded();
    });
    // Using compId itself in the lambda would capture this, and the worker would then read from a
    // holder that may already be gone.
    const uint8_t id = compId;
    watcher->setFuture(QtConcurrent::run([metadataJsonFileName, id] { return _parseFile(metadataJsonFileName, id); }));
}

CompInfoParam::ParsedFile CompInfoParam::_parseFile(const QString& fileName, uint8_t compId)
{
    // Each early return below leaves the form as it was initialised and sets only the warning.
    // _applyParsedFile logs that text later, so nothing is logged or changed in the worker.
    ParsedFile parsed;

    // Checked before the content is read, so an oversized file is not loaded into memory. A file
    // of exactly the limit is accepted; a missing one has size 0 and goes on to the reader.
    const qint64 size = QFileInfo(fileName).size();
    if (size > kMaxJsonFileBytes) {
        parsed.warning = QStringLiteral("Metadata json file open failed: compid: %1 file is larger than %2 bytes (%3)")
                             .arg(compId).arg(kMaxJsonFileBytes).arg(size);
        return parsed;
    }

    QString errorString;
    QJsonDocument jsonDoc;
    if (!JsonHelper::readJsonFile(fileName, jsonDoc, errorString)) {
        parsed.warning = QStringLiteral("Metadata json file open failed: compid: %1 %2").arg(compId).arg(errorString);
        return parsed;
    }
    const QJsonObject jsonObj = jsonDoc.object();

    const QList<JsonHelper::KeyCheck> keyInfoList = {
        { QStringLiteral("version"),    QJsonValue::Double, true },
        { QStringLiteral("parameters"), QJsonValue::Array,  true },
    };
    if (!JsonHelper::checkKeys(jsonObj, keyInfoList, errorString)) {
        parsed.warning = QStringLiteral("Metadata json validation failed: compid: %1 %2").arg(compId).arg(errorString);
        return parsed;
    }

    // Version 1 is this program's own fact metadata form; versions 3 and later follow the MAVLink
    // component metadata schema, which shares its keys and adds a few that are read or ignored.
    const QJsonValue versionValue = jsonObj.value(QStringLiteral("version"));
    // A number that is not whole gives 0 here, so 3.5 ends in the unsupported branch just as 2
    // does; the warning there prints the value as it stood in the file.
    const int version = versionValue.toInt();
    if (version == 1 && versionValue.toDouble() == 1) {
        parsed.form = ParsedFile::Version1;
        parsed.parameters = jsonObj.value(QStringLiteral("parameters")).toArray();
    } else if (version >= 3 && versionValue.toDouble() == version) {
        const QJsonArray rgParameters = jsonObj.value(QStringLiteral("parameters")).toArray();
        // One bad entry refuses the whole file before anything is stored. Version 1 has no such
        // check and is examined entry by entry while it loads.
        if (!_checkSchemaRequiredFields(rgParameters, errorString)) {
            parsed.warning = QStringLiteral("Metadata json validation failed: compid: %1 %2").arg(compId).arg(errorString);
            return parsed;
        }
        parsed.form = ParsedFile::SchemaVersion;
        parsed.parameters = rgParameters;
    } else {
        parsed.warning = QStringLiteral("Metadata json unsupported version %1").arg(versionValue.toDouble());
    }
    return parsed;
}

// Must run in the holder's thread, because loading creates metadata objects that get this holder
// as parent and fills the maps that lookups read.
void CompInfoParam::_applyParsedFile(const ParsedFile& parsed)
{
    switch (parsed.form) {
    case ParsedFile::Refused:
        qCWarning(CompInfoParamLog).noquote() << parsed.warning;
        break;
    case ParsedFile::Version1:
        _loadVersion1(parsed.parameters);
        break;
    case ParsedFile::SchemaVersion:
        _loadSchemaVersion(parsed.parameters);
        break;
    }
}

// Claims room for one entry and returns whether there was any. The loaders do not reset the count,
// so a second file shares the allowance of the first. An entry counts even if no metadata object
// can be made from it afterwards.
bool CompInfoParam::_takeEntry(bool pattern)
{
    // The pattern limit affects patterns alone: once it is reached, plain names are still taken
    // until the total is used up.
    const bool full = _entryCount >= kMaxParameterEntries || (pattern && patternEntryCount() >= kMaxPatternEntries);
    if (full) {
        // One warning stands for all ignored entries; without the flag a huge file would log a
        // line for each of them.
        if (!_capWarned) {
            _capWarned = true;
            qCWarning(CompInfoParamLog) << "Metadata json of compid:" << compId << "has more than" << kMaxParameterEntries
                                        << "entries or" << kMaxPatternEntries << "name patterns: the rest is ignored";
        }
        return false;
    }
    ++_entryCount;
    return true;
}

namespace {

/// The number of "{n}" in a name; a name with more than one stands for no parameter.
int placeholderCount(const QString& name)
{
    // "A{n}_B{n}" gives 2. Such a name could never be found, since patternCandidates puts the
    // placeholder in for one run of digits at a time.
    return name.count(QStringLiteral("{n}"));
}

} // namespace

void CompInfoParam::_storeMetaData(FactMetaData* metaData)
{
    if (metaData->name().contains(kIndexPlaceholder)) {
        // Every parameter of the pattern gets a copy: they share its lists, also as converted
        // for a type the vehicle reports instead of the entry's.
        metaData->shareTypeConversions();
        // The map does not keep the order of reading, so a running number does; the lookup prefers
        // the highest. A pattern read again replaces the earlier entry and gets a new, higher
        // number.
        _typedPatterns[metaData->name()] = PatternEntry<FactMetaData*>{ _patternOrder++, metaData };
    } else {
        // Of two typed entries with the same plain name the later one wins, whereas for entries
        // without a type the first is kept.
        _metaDataByName[metaData->name()] = metaData;
    }
}

void CompInfoParam::_loadVersion1(const QJsonArray& rgParameters)
{
    for (const QJsonValue& parameterValue : rgParameters) {
        if (!parameterValue.isObject()) {
            qCWarning(CompInfoParamLog) << "Metadata json read failed: compid:" << compId << "parameters array contains non-object";
            // Ends the load but keeps the entries already stored from the elements before this
            // one.
            return;
        }
        const QJsonObject entry = parameterValue.toObject();
        const int placeholders = placeholderCount(entry.value(QStringLiteral("name")).toString());
        if (placeholders > 1) {
            continue;   // names no parameter
        }
        if (!_takeEntry(placeholders == 1)) {
            // Goes on instead of stopping, since a refused pattern may be followed by plain names
            // that still fit.
            continue;
        }
        FactMetaData::DefineMap_t emptyDefineMap;
        FactMetaData* newMetaData = FactMetaData::createFromJsonObject(entry, emptyDefineMap, this);
        if (newMetaData) {
            _storeMetaData(newMetaData);
        }
    }
}

bool CompInfoParam::_checkSchemaRequiredFields(const QJsonArray& rgParameters, QString& errorString)
{
    // What the schema requires of every entry: an object with a name of 1 to 16 of its
    // characters, and a type, when one is given, of its list.
    auto validName = [](const QString& name) {
        // The placeholder counts with its three characters, so a pattern has room for 13 others.
        if (name.isEmpty() || name.length() > 16) {
            return false;
        }
        for (const QChar c : name) {
            // A character outside Latin-1 becomes 0 here and so fails the test below.
            const char l = c.toLatin1();
            const bool ok = (l >= 'a' && l <= 'z') || (l >= 'A' && l <= 'Z') || (l >= '0' && l <= '9') || l == '.' || l == '-'
                         || l == '_' || l == '{' || l == '}';
            if (!ok) {
                return false;
            }
        }
        return true;
    };
    for (int i = 0; i < rgParameters.count(); i++) {
        if (!rgParameters.at(i).isObject()) {
            errorString = QStringLiteral("parameters[%1] is not an object").arg(i);
            return false;
        }
        const QJsonObject entry = rgParameters.at(i).toObject();
        const QJsonValue name = entry.value(QStringLiteral("name"));
        if (!name.isString() || !validName(name.toString())) {
            errorString = QStringLiteral("parameters[%1] has no valid name").arg(i);
            return false;
        }
        // A type that is no string reads as empty text, which is not in the list, so it is refused
        // as well. The comparison is case-sensitive: "float" is unknown.
        if (entry.contains(QStringLiteral("type")) && !schemaTypeNames().contains(entry.value(QStringLiteral("type")).toString())) {
            errorString = QStringLiteral("parameter %1 has an unknown type").arg(name.toString());
            return false;
        }
    }
    return true;
}

const QStringList& CompInfoParam::schemaTypeNames()
{
    // The parsing worker may be the first to ask for this list. A function-local static is
    // initialised only once even then, and it is only read afterwards.
    static const QStringList names = { QStringLiteral("Uint8"), QStringLiteral("Int8"), QStringLiteral("Uint16"), QStringLiteral("Int16"),
                                       QStringLiteral("Uint32"), QStringLiteral("Int32"), QStringLiteral("Float") };
    return names;
}

// The entry is taken by value because keys are removed and the type is set below; the stored
// untyped entries must stay whole for later lookups with another type. The result can be null,
// which callers check.
FactMetaData* CompInfoParam::_metaDataFromSchemaEntry(QJsonObject entry, const QString& typeName)
{
    // Keys this program does not use (the translation's, for one) are left out of the fact
    // metadata reader's sight; "readOnly" is applied here.
    static const QStringList usedKeys = {
        QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("shortDesc"), QStringLiteral("longDesc"),
        QStringLiteral("units"), QStringLiteral("default"), QStringLiteral("decimalPlaces"), QStringLiteral("min"),
        QStringLiteral("max"), QStringLiteral("increment"), QStringLiteral("rebootRequired"), QStringLiteral("group"),
        QStringLiteral("category"), QStringLiteral("volatile"), QStringLiteral("values"), QStringLiteral("bitmask"),
    };
    const bool readOnly = entry.value(QStringLiteral("readOnly")).toBool(false);
    // keys() returns a list of its own, so removing from the object does not disturb the loop.
    for (const QString& key : entry.keys()) {
        if (!usedKeys.contains(key)) {
            entry.remove(key);
        }
    }
    // For an entry that has a type this writes the same name back; for one without, it supplies
    // the type of the parameter being looked up.
    entry.insert(QStringLiteral("type"), typeName);
    FactMetaData::DefineMap_t emptyDefineMap;
    FactMetaData* metaData = FactMetaData::createFromJsonObject(entry, emptyDefineMap, this);
    if (metaData && readOnly) {
        metaData->setReadOnly(true);
    }
    return metaData;
}

void CompInfoParam::_loadSchemaVersion(const QJsonArray& rgParameters)
{
    for (const QJsonValue& parameterValue : rgParameters) {
        // Needs no object or name check, because _checkSchemaRequiredFields has passed the whole
        // array before this function is reached.
        const QJsonObject entry = parameterValue.toObject();
        const QString name = entry.value(QStringLiteral("name")).toString();
        const int placeholders = placeholderCount(name);
        if (placeholders > 1) {
            continue;   // names no parameter
        }
        if (!_takeEntry(placeholders == 1)) {
            continue;
        }
        if (!entry.contains(QStringLiteral("type"))) {
            // The schema lets the type out: the parameter's own type is known at its lookup. Of
            // two entries of one name the first is used.
            if (placeholders == 1) {
                // Kept as JSON because metadata can only be made once a type is known;
                // metaDataForParameter does that on demand. A repeated pattern replaces the
                // earlier one.
                _untypedPatterns[name] = PatternEntry<QJsonObject>{ _patternOrder++, entry };
            } else if (!_untypedByName.contains(name)) {
                _untypedByName.insert(name, entry);
            }
            continue;
        }
        FactMetaData* newMetaData = _metaDataFromSchemaEntry(entry, entry.value(QStringLiteral("type")).toString());
        if (newMetaData) {
            _storeMetaData(newMetaData);
        }
    }
}

// Also names the 64-bit types and Double, which a schema file cannot give but a parameter may
// have. Any other type gives an empty string, and metaDataForParameter then leaves entries without
// a type out of its search.
QString CompInfoParam::_typeName(FactMetaData::ValueType_t type)
{
    switch (type) {
    case FactMetaData::valueTypeUint8:  return QStringLiteral("Uint8");
    case FactMetaData::valueTypeInt8:   return QStringLiteral("Int8");
    case FactMetaData::valueTypeUint16: return QStringLiteral("Uint16");
    case FactMetaData::valueTypeInt16:  return QStringLiteral("Int16");
    case FactMetaData::valueTypeUint32: return QStringLiteral("Uint32");
    case FactMetaData::valueTypeInt32:  return QStringLiteral("Int32");
    case FactMetaData::valueTypeUint64: return QStringLiteral("Uint64");
    case FactMetaData::valueTypeInt64:  return QStringLiteral("Int64");
    case FactMetaData::valueTypeFloat:  return QStringLiteral("Float");
    case FactMetaData::valueTypeDouble: return QStringLiteral("Double");
    default:                            return QString();
    }
}

// Makes the metadata of one parameter and leaves the pattern unchanged for the next index. For the
// pattern "CAL{n}_ID" and the name "CAL1_ID" the index is "1", and a description "ID of sensor
// {n}" becomes "ID of sensor 1".
FactMetaData* CompInfoParam::_indexedCopy(const FactMetaData* pattern, const QString& name, const QString& index)
{
    FactMetaData* copy = new FactMetaData(this);
    *copy = *pattern;
    copy->setName(name);
    QString shortDescription = copy->shortDescription();
    copy->setShortDescription(shortDescription.replace(kIndexPlaceholder, index));
    QString longDescription = copy->longDescription();
    copy->setLongDescription(longDescription.replace(kIndexPlaceholder, index));
    return copy;
}

QList<CompInfoParam::PatternCandidate> CompInfoParam::patternCandidates(const QString& name)
{
    // Every run of digits, and every part of one, may be what a pattern's "{n}" stands for:
    // "A12" is an instance of "A{n}", "A1{n}" and "A{n}2". A name of n characters has at most
    // n(n+1)/2 of them.
    // Parameter names are at most 16 characters on the wire; a longer name than any vehicle
    // could send is no instance of a pattern, so the count stays small.
    QList<PatternCandidate> candidates;
    const int length = name.length();
    // With no candidates the lookup can still match an exact name, and otherwise ends in default
    // metadata.
    if (length > kMaxPatternNameLength) {
        return candidates;
    }
    // QChar::isDigit would also accept the digits of other scripts, which are not meant here.
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    for (int first = 0; first < length; ++first) {
        // Each pass extends the run by one digit and adds one candidate. For "A12", first 1 gives
        // "A{n}2" with index "1", then "A{n}" with index "12"; first 2 gives "A1{n}" with index
        // "2". A name without digits gives none.
        for (int end = first; end < length && isDigit(name.at(end)); ++end) {
            candidates.append(PatternCandidate{ name.left(first) + kIndexPlaceholder + name.mid(end + 1),
                                                name.mid(first, end + 1 - first) });
        }
    }
    return candidates;
}

// Tries the firmware plugin while there is no JSON file, then known names, typed patterns, untyped
// exact names and untyped patterns, and finally makes default metadata, so the result is never
// null. Apart from the plugin's answers, the first result for a name is kept: a later call with
// another type gets the same object.
FactMetaData* CompInfoParam::metaDataForParameter(const QString& name, FactMetaData::ValueType_t type)
{
    FactMetaData* metaData = nullptr;

    if (_noJsonMetaData) {
        FirmwarePlugin* plugin = vehicle ? vehicle->firmwarePlugin() : nullptr;
        if (plugin) {
            // The plugin's file is loaded once and only for the autopilot component; other
            // components leave this pointer unset and skip the plugin's lookup. If loading gives
            // null, the next call tries again.
            if (!_opaqueMetaData && compId == MAV_COMP_ID_AUTOPILOT1) {
                int majorVersion = -1;
                int minorVersion = -1;
                const QString metaDataFile = _parameterMetaDataFile(vehicle, static_cast<MAV_AUTOPILOT>(vehicle->firmwareType()),
                                                                    majorVersion, minorVersion);
                qCDebug(CompInfoParamLog) << "Loading meta data the old way file" << metaDataFile;
                // The plugin hands over a new object: this holder owns it, and with it every
                // fact metadata object the plugin makes from it.
                _opaqueMetaData = plugin->loadParameterMetaData(metaDataFile);
                if (_opaqueMetaData) {
                    _opaqueMetaData->setParent(this);
                }
            }
            if (_opaqueMetaData) {
                metaData = plugin->_getMetaDataForFact(_opaqueMetaData, name, type, static_cast<MAV_TYPE>(vehicle->vehicleType()));
                // The plugin's answer is returned without being remembered by name, so the plugin
                // is asked each time. A null answer falls through to the search below.
                if (metaData) {
                    return metaData;
                }
            }
        }
    }

    // Holds the typed entries of the file as well as the results of earlier lookups, which is why
    // a pattern is expanded only once for each parameter.
    const auto byName = _metaDataByName.constFind(name);
    if (byName != _metaDataByName.constEnd()) {
        return byName.value();
    }

    // The patterns the name is an instance of, found by name; of several, the one read last.
    // Names from a vehicle are at most 16 characters, so this is a handful of hash look-ups
    // whatever the number of patterns.
    const QList<PatternCandidate> candidates = (_typedPatterns.isEmpty() && _untypedPatterns.isEmpty())
                                                   ? QList<PatternCandidate>() : patternCandidates(name);
    const PatternEntry<FactMetaData*>* typedFound = nullptr;
    QString typedIndex;
    for (const PatternCandidate& candidate : candidates) {
        const auto it = _typedPatterns.constFind(candidate.pattern);
        // With "A{n}" read first and "A{n}2" second, "A12" matches both and takes the second, with
        // index "1".
        if (it != _typedPatterns.constEnd() && (!typedFound || it->order > typedFound->order)) {
            typedFound = &it.value();
            typedIndex = candidate.index;
        }
    }
    // A typed pattern wins over any entry without a type, even over an untyped one with the exact
    // name.
    if (typedFound) {
        metaData = _indexedCopy(typedFound->entry, name, typedIndex);
    }

    // Entries without a type take the parameter's: an exact name first, else the last pattern
    // that matches.
    if (!metaData && !_typeName(type).isEmpty() && (!_untypedByName.isEmpty() || !_untypedPatterns.isEmpty())) {
        // Points into the untyped maps, which must not be changed until the entry has been used
        // below.
        const QJsonObject* found = nullptr;
        QString index;
        const auto exact = _untypedByName.constFind(name);
        if (exact != _untypedByName.constEnd()) {
            found = &exact.value();
        } else {
            int order = -1;
            for (const PatternCandidate& candidate : candidates) {
                const auto it = _untypedPatterns.constFind(candidate.pattern);
                if (it != _untypedPatterns.constEnd() && it->order > order) {
                    order = it->order;
                    found = &it->entry;
                    index = candidate.index;
                }
            }
        }
        // An empty index means an exact name was found, since a candidate's index has at least one
        // digit.
        if (found && index.isEmpty()) {
            metaData = _metaDataFromSchemaEntry(*found, _typeName(type));
        } else if (found) {
            // A pattern's entry is read once for each type its parameters have; each parameter
            // gets a copy that shares the lists.
            const QString key = QString::number(int(type)) + QLatin1Char(' ') + found->value(QStringLiteral("name")).toString();
            // The reference creates a null slot on first use, and assigning to it fills the map.
            // With the pattern "A{n}_GAIN", a float "A1_GAIN" and an int32 "A2_GAIN" get a slot
            // each. An entry that cannot be read leaves its slot null and is tried again for the
            // next parameter.
            FactMetaData*& typed = _untypedPatternsByType[key];
            if (!typed) {
                typed = _metaDataFromSchemaEntry(*found, _typeName(type));
                if (typed) {
                    typed->shareTypeConversions();
                }
            }
            metaData = typed ? _indexedCopy(typed, name, index) : nullptr;
        }
    }
    if (metaData) {
        _metaDataByName[name] = metaData;
        return metaData;
    }

    // Nothing described this parameter, so it gets metadata with just its type, its name and what
    // can be derived from them.
    metaData = new FactMetaData(type, this);
    metaData->setName(name);
    const int underscore = name.indexOf(QLatin1Char('_'));
    // "CAL_ACC0_ID" goes into the group "CAL". A name without an underscore, or with one at its
    // start, sets no group, as the prefix would be missing or empty.
    if (underscore > 0) {
        metaData->setGroup(name.left(underscore));
    }
    if (compId != MAV_COMP_ID_AUTOPILOT1) {
        metaData->setCategory(tr("Component %1").arg(compId));
    }
    _metaDataByName[name] = metaData;
    return metaData;
}

//-----------------------------------------------------------------------------
// The firmware plugin's parameter metadata files

FirmwarePlugin* CompInfoParam::_pluginForFirmware(MAV_AUTOPILOT firmwareType)
{
    VyrApplication* app = VyrApplication::instance();
    // The application or its toolbox may not exist; the result is then null, which the functions
    // calling this one check for.
    FirmwarePluginManager* manager = app && app->toolbox() ? app->toolbox()->firmwarePluginManager() : nullptr;
    if (!manager) {
        return nullptr;
    }
    FirmwareClass_t firmwareClass = FirmwareClassGeneric;
    if (firmwareType == MAV_AUTOPILOT_PX4) {
        firmwareClass = FirmwareClassPX4;
    } else if (firmwareType == MAV_AUTOPILOT_ARDUPILOTMEGA) {
        firmwareClass = FirmwareClassArduPilot;
    }
    // There is no vehicle to take the type from, so the first class the firmware supports stands
    // in, or the generic type when the list is empty.
    const QList<VyrMAVLink::VehicleClass_t> classes = manager->supportedVehicleClasses(firmwareClass);
    const MAV_TYPE vehicleType = classes.isEmpty() ? MAV_TYPE_GENERIC : static_cast<MAV_TYPE>(classes.first());
    return manager->firmwarePluginForAutopilot(firmwareType, vehicleType);
}

// The file lies beside the program's settings file and is named by autopilot number and major
// version: "ParameterFactMetaData.12.1.xml" for PX4.
QString CompInfoParam::cachedPX4MetaDataFileName()
{
    const QDir settingsDir = QFileInfo(QSettings().fileName()).dir();
    return settingsDir.filePath(QStringLiteral("%1.%2.%3.xml")
                                .arg(QStringLiteral("ParameterFactMetaData"))
                                .arg(MAV_AUTOPILOT_PX4)
                                .arg(kWantedPX4MajorVersion));
}

QString CompInfoParam::_parameterMetaDataFile(Vehicle* vehicle, MAV_AUTOPILOT firmwareType, int& majorVersion, int& minorVersion)
{
    // The vehicle's own plugin is used only if it runs the firmware asked for; with no vehicle or
    // another firmware the plugin comes from the manager.
    FirmwarePlugin* plugin = vehicle && vehicle->firmwareType() == firmwareType ? vehicle->firmwarePlugin() : nullptr;
    if (!plugin) {
        plugin = _pluginForFirmware(firmwareType);
    }
    return _parameterMetaDataFile(plugin, vehicle, firmwareType, majorVersion, minorVersion);
}

QString CompInfoParam::_parameterMetaDataFile(FirmwarePlugin* plugin, Vehicle* vehicle, MAV_AUTOPILOT firmwareType,
                                              int& majorVersion, int& minorVersion)
{
    if (!plugin) {
        return QString();
    }
    // Only PX4 has a cache. For other firmware the version arguments are left untouched, so
    // callers have to initialise them.
    if (firmwareType != MAV_AUTOPILOT_PX4) {
        return plugin->internalParameterMetaDataFile(vehicle);
    }

    const QString cacheFile = cachedPX4MetaDataFileName();
    bool cacheHit = false;
    int cacheMajorVersion = -1;
    int cacheMinorVersion = -1;
    if (QFile::exists(cacheFile)) {
        plugin->getParameterMetaDataVersionInfo(cacheFile, cacheMajorVersion, cacheMinorVersion);
        // The major version in the file's name is not enough: the content must report it too, or
        // the file is passed over with a warning and left in place.
        if (cacheMajorVersion == kWantedPX4MajorVersion) {
            qCDebug(CompInfoParamLog) << "Direct cache hit on file:major:minor" << cacheFile << cacheMajorVersion << cacheMinorVersion;
            cacheHit = true;
        } else {
            qCWarning(CompInfoParamLog) << "Parameter meta data cache corruption:" << cacheFile
                                        << "major version does not match file name" << "actual:excepted"
                                        << cacheMajorVersion << kWantedPX4MajorVersion;
        }
    }

    // The vehicle is null when the call comes from _cachePX4MetaDataFile, so the plugin has to
    // accept that.
    const QString internalFile = plugin->internalParameterMetaDataFile(vehicle);
    int internalMajorVersion = -1;
    int internalMinorVersion = -1;
    plugin->getParameterMetaDataVersionInfo(internalFile, internalMajorVersion, internalMinorVersion);
    qCDebug(CompInfoParamLog) << "Internal metadata file:major:minor" << internalFile << internalMajorVersion << internalMinorVersion;

    QString metaDataFile;
    // A cached 1.9 beats a built-in 1.7, but at equal minor versions the built-in file is taken.
    // If the built-in file does not report the wanted major version, a valid cache wins whatever
    // its minor version.
    if (cacheHit && (internalMajorVersion != kWantedPX4MajorVersion || cacheMinorVersion > internalMinorVersion)) {
        metaDataFile = cacheFile;
        majorVersion = cacheMajorVersion;
        minorVersion = cacheMinorVersion;
    } else {
        metaDataFile = internalFile;
        majorVersion = internalMajorVersion;
        minorVersion = internalMinorVersion;
    }
    qCDebug(CompInfoParamLog) << "_parameterMetaDataFile returning file:major:minor" << metaDataFile << majorVersion << minorVersion;
    return metaDataFile;
}

void CompInfoParam::_cachePX4MetaDataFile(const QString& metaDataFile)
{
    _cachePX4MetaDataFile(_pluginForFirmware(MAV_AUTOPILOT_PX4), metaDataFile);
}

void CompInfoParam::_cachePX4MetaDataFile(FirmwarePlugin* px4Plugin, const QString& metaDataFile)
{
    if (!px4Plugin) {
        return;
    }
    int newMajorVersion = -1;
    int newMinorVersion = -1;
    px4Plugin->getParameterMetaDataVersionInfo(metaDataFile, newMajorVersion, newMinorVersion);
    if (newMajorVersion != kWantedPX4MajorVersion) {
        VehicleUserFeedback::instance()->showAppMessage(tr("Internal Error: Parameter MetaData major must be 1"));
        newMajorVersion = kWantedPX4MajorVersion;
    }
    qCDebug(CompInfoParamLog) << "ParameterManager::cacheMetaDataFile file:major;minor" << metaDataFile << newMajorVersion << newMinorVersion;

    int cacheMajorVersion = -1;
    int cacheMinorVersion = -1;
    // Asks which file would be used at present, so the new one is compared with the better of the
    // cached and the built-in file.
    const QString cacheHit = _parameterMetaDataFile(px4Plugin, nullptr, MAV_AUTOPILOT_PX4, cacheMajorVersion, cacheMinorVersion);
    qCDebug(CompInfoParamLog) << "ParameterManager::cacheMetaDataFile cacheHit file:firmware:major;minor"
                              << cacheHit << cacheMajorVersion << cacheMinorVersion;

    if (!cacheHit.isEmpty() && cacheMajorVersion == newMajorVersion) {
        // Only a strictly older file is turned away: with 1.9 in use, 1.8 returns here, while
        // another 1.9 goes on to be copied.
        if (newMinorVersion < cacheMinorVersion) {
            return;
        }
        // A resource file cannot be removed; that failure is of no concern.
        QFile(cacheHit).remove();
    }

    const QString cacheFile = cachedPX4MetaDataFileName();
    qCDebug(CompInfoParamLog) << "ParameterManager::cacheMetaDataFile caching file:" << cacheFile;
    // QFile::copy does not overwrite an existing file, which is why the removal above has to come
    // before it.
    QFile(metaDataFile).copy(cacheFile);
}
