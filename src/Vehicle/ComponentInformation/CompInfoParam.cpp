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
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>

VYR_LOGGING_CATEGORY(CompInfoParamLog, "CompInfoParamLog")

namespace {

const QString kIndexPlaceholder = QStringLiteral("{n}");
constexpr int kWantedPX4MajorVersion = 1;

} // namespace

CompInfoParam::CompInfoParam(uint8_t compId_, Vehicle* vehicle_, QObject* parent)
    : CompInfo(COMP_METADATA_TYPE_PARAMETER, compId_, vehicle_, parent)
{
}

void CompInfoParam::setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName)
{
    qCDebug(CompInfoParamLog) << "setJson: metadataJsonFileName:translationJsonFileName" << metadataJsonFileName << translationJsonFileName;

    if (metadataJsonFileName.isEmpty()) {
        return;
    }
    _noJsonMetaData = false;

    QString errorString;
    QJsonDocument jsonDoc;
    if (!JsonHelper::readJsonFile(metadataJsonFileName, jsonDoc, errorString)) {
        qCWarning(CompInfoParamLog) << "Metadata json file open failed: compid:" << compId << errorString;
        return;
    }
    const QJsonObject jsonObj = jsonDoc.object();

    const QList<JsonHelper::KeyCheck> keyInfoList = {
        { QStringLiteral("version"),    QJsonValue::Double, true },
        { QStringLiteral("parameters"), QJsonValue::Array,  true },
    };
    if (!JsonHelper::checkKeys(jsonObj, keyInfoList, errorString)) {
        qCWarning(CompInfoParamLog) << "Metadata json validation failed: compid:" << compId << errorString;
        return;
    }

    // Version 1 is this program's own fact metadata form; versions 3 and later follow the MAVLink
    // component metadata schema, which shares its keys and adds a few that are read or ignored.
    const QJsonValue versionValue = jsonObj.value(QStringLiteral("version"));
    const int version = versionValue.toInt();
    if (version == 1 && versionValue.toDouble() == 1) {
        _loadVersion1(jsonObj.value(QStringLiteral("parameters")).toArray());
    } else if (version >= 3 && versionValue.toDouble() == version) {
        const QJsonArray rgParameters = jsonObj.value(QStringLiteral("parameters")).toArray();
        if (!_checkSchemaRequiredFields(rgParameters, errorString)) {
            qCWarning(CompInfoParamLog) << "Metadata json validation failed: compid:" << compId << errorString;
            return;
        }
        _loadSchemaVersion(rgParameters);
    } else {
        qCWarning(CompInfoParamLog) << "Metadata json unsupported version" << versionValue.toDouble();
    }
}

void CompInfoParam::_storeMetaData(FactMetaData* metaData)
{
    if (metaData->name().contains(kIndexPlaceholder)) {
        _indexedMetaData.append(qMakePair(metaData->name(), metaData));
    } else {
        _metaDataByName[metaData->name()] = metaData;
    }
}

void CompInfoParam::_loadVersion1(const QJsonArray& rgParameters)
{
    for (const QJsonValue& parameterValue : rgParameters) {
        if (!parameterValue.isObject()) {
            qCWarning(CompInfoParamLog) << "Metadata json read failed: compid:" << compId << "parameters array contains non-object";
            return;
        }
        FactMetaData::DefineMap_t emptyDefineMap;
        FactMetaData* newMetaData = FactMetaData::createFromJsonObject(parameterValue.toObject(), emptyDefineMap, this);
        if (newMetaData) {
            _storeMetaData(newMetaData);
        }
    }
}

bool CompInfoParam::_checkSchemaRequiredFields(const QJsonArray& rgParameters, QString& errorString)
{
    // What the schema requires of every entry: an object with a name of 1 to 16 of its
    // characters, and a type, when one is given, of its list.
    static const QRegularExpression namePattern(QStringLiteral("^[.\\-a-zA-Z0-9_{}]{1,16}$"));
    for (int i = 0; i < rgParameters.count(); i++) {
        if (!rgParameters.at(i).isObject()) {
            errorString = QStringLiteral("parameters[%1] is not an object").arg(i);
            return false;
        }
        const QJsonObject entry = rgParameters.at(i).toObject();
        const QJsonValue name = entry.value(QStringLiteral("name"));
        if (!name.isString() || !namePattern.match(name.toString()).hasMatch()) {
            errorString = QStringLiteral("parameters[%1] has no valid name").arg(i);
            return false;
        }
        if (entry.contains(QStringLiteral("type")) && !schemaTypeNames().contains(entry.value(QStringLiteral("type")).toString())) {
            errorString = QStringLiteral("parameter %1 has an unknown type").arg(name.toString());
            return false;
        }
    }
    return true;
}

const QStringList& CompInfoParam::schemaTypeNames()
{
    static const QStringList names = { QStringLiteral("Uint8"), QStringLiteral("Int8"), QStringLiteral("Uint16"), QStringLiteral("Int16"),
                                       QStringLiteral("Uint32"), QStringLiteral("Int32"), QStringLiteral("Float") };
    return names;
}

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
    for (const QString& key : entry.keys()) {
        if (!usedKeys.contains(key)) {
            entry.remove(key);
        }
    }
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
        const QJsonObject entry = parameterValue.toObject();
        if (!entry.contains(QStringLiteral("type"))) {
            // The schema lets the type out: the parameter's own type is known at its lookup.
            _untypedEntries.append(entry);
            continue;
        }
        FactMetaData* newMetaData = _metaDataFromSchemaEntry(entry, entry.value(QStringLiteral("type")).toString());
        if (newMetaData) {
            _storeMetaData(newMetaData);
        }
    }
}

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

QRegularExpression CompInfoParam::patternToRegularExpression(const QString& pattern)
{
    // Names come from the vehicle: everything but the placeholder is matched literally.
    const QStringList literalParts = pattern.split(kIndexPlaceholder);
    QStringList escapedParts;
    for (const QString& part : literalParts) {
        escapedParts.append(QRegularExpression::escape(part));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(escapedParts.join(QStringLiteral("(\\d+)"))));
}

bool CompInfoParam::_matchesPattern(const QString& pattern, const QString& name, QString& index)
{
    const QRegularExpressionMatch match = patternToRegularExpression(pattern).match(name);
    if (!match.hasMatch() || match.capturedTexts().count() != 2) {
        return false;
    }
    index = match.captured(1);
    return true;
}

FactMetaData* CompInfoParam::metaDataForParameter(const QString& name, FactMetaData::ValueType_t type)
{
    FactMetaData* metaData = nullptr;

    if (_noJsonMetaData) {
        FirmwarePlugin* plugin = vehicle ? vehicle->firmwarePlugin() : nullptr;
        if (plugin) {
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
                if (metaData) {
                    return metaData;
                }
            }
        }
    }

    const auto byName = _metaDataByName.constFind(name);
    if (byName != _metaDataByName.constEnd()) {
        return byName.value();
    }

    for (const auto& indexed : qAsConst(_indexedMetaData)) {
        QString index;
        if (_matchesPattern(indexed.first, name, index)) {
            delete metaData;
            metaData = _indexedCopy(indexed.second, name, index);
        }
    }

    // Entries without a type take the parameter's: an exact name first, else the last pattern
    // that matches.
    if (!metaData && !_untypedEntries.isEmpty() && !_typeName(type).isEmpty()) {
        const QJsonObject* found = nullptr;
        QString index;
        for (const QJsonObject& entry : qAsConst(_untypedEntries)) {
            const QString entryName = entry.value(QStringLiteral("name")).toString();
            if (entryName == name) {
                found = &entry;
                index.clear();
                break;
            }
            if (entryName.contains(kIndexPlaceholder) && _matchesPattern(entryName, name, index)) {
                found = &entry;
            }
        }
        if (found) {
            FactMetaData* typed = _metaDataFromSchemaEntry(*found, _typeName(type));
            if (typed && !index.isEmpty()) {
                metaData = _indexedCopy(typed, name, index);
                delete typed;
            } else {
                metaData = typed;
            }
        }
    }
    if (metaData) {
        _metaDataByName[name] = metaData;
        return metaData;
    }

    metaData = new FactMetaData(type, this);
    metaData->setName(name);
    const int underscore = name.indexOf(QLatin1Char('_'));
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
    const QList<VyrMAVLink::VehicleClass_t> classes = manager->supportedVehicleClasses(firmwareClass);
    const MAV_TYPE vehicleType = classes.isEmpty() ? MAV_TYPE_GENERIC : static_cast<MAV_TYPE>(classes.first());
    return manager->firmwarePluginForAutopilot(firmwareType, vehicleType);
}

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
    if (firmwareType != MAV_AUTOPILOT_PX4) {
        return plugin->internalParameterMetaDataFile(vehicle);
    }

    const QString cacheFile = cachedPX4MetaDataFileName();
    bool cacheHit = false;
    int cacheMajorVersion = -1;
    int cacheMinorVersion = -1;
    if (QFile::exists(cacheFile)) {
        plugin->getParameterMetaDataVersionInfo(cacheFile, cacheMajorVersion, cacheMinorVersion);
        if (cacheMajorVersion == kWantedPX4MajorVersion) {
            qCDebug(CompInfoParamLog) << "Direct cache hit on file:major:minor" << cacheFile << cacheMajorVersion << cacheMinorVersion;
            cacheHit = true;
        } else {
            qCWarning(CompInfoParamLog) << "Parameter meta data cache corruption:" << cacheFile
                                        << "major version does not match file name" << "actual:excepted"
                                        << cacheMajorVersion << kWantedPX4MajorVersion;
        }
    }

    const QString internalFile = plugin->internalParameterMetaDataFile(vehicle);
    int internalMajorVersion = -1;
    int internalMinorVersion = -1;
    plugin->getParameterMetaDataVersionInfo(internalFile, internalMajorVersion, internalMinorVersion);
    qCDebug(CompInfoParamLog) << "Internal metadata file:major:minor" << internalFile << internalMajorVersion << internalMinorVersion;

    QString metaDataFile;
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
    const QString cacheHit = _parameterMetaDataFile(px4Plugin, nullptr, MAV_AUTOPILOT_PX4, cacheMajorVersion, cacheMinorVersion);
    qCDebug(CompInfoParamLog) << "ParameterManager::cacheMetaDataFile cacheHit file:firmware:major;minor"
                              << cacheHit << cacheMajorVersion << cacheMinorVersion;

    if (!cacheHit.isEmpty() && cacheMajorVersion == newMajorVersion) {
        if (newMinorVersion < cacheMinorVersion) {
            return;
        }
        // A resource file cannot be removed; that failure is of no concern.
        QFile(cacheHit).remove();
    }

    const QString cacheFile = cachedPX4MetaDataFileName();
    qCDebug(CompInfoParamLog) << "ParameterManager::cacheMetaDataFile caching file:" << cacheFile;
    QFile(metaDataFile).copy(cacheFile);
}
