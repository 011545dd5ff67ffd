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

    const int version = jsonObj.value(QStringLiteral("version")).toInt();
    if (version != 1) {
        qCWarning(CompInfoParamLog) << "Metadata json unsupported version" << version;
        return;
    }

    const QJsonArray rgParameters = jsonObj.value(QStringLiteral("parameters")).toArray();
    for (const QJsonValue& parameterValue : rgParameters) {
        if (!parameterValue.isObject()) {
            qCWarning(CompInfoParamLog) << "Metadata json read failed: compid:" << compId << "parameters array contains non-object";
            return;
        }
        FactMetaData::DefineMap_t emptyDefineMap;
        FactMetaData* newMetaData = FactMetaData::createFromJsonObject(parameterValue.toObject(), emptyDefineMap, this);
        if (!newMetaData) {
            continue;
        }
        if (newMetaData->name().contains(kIndexPlaceholder)) {
            _indexedMetaData.append(qMakePair(newMetaData->name(), newMetaData));
        } else {
            _metaDataByName[newMetaData->name()] = newMetaData;
        }
    }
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
        const QRegularExpression regex = patternToRegularExpression(indexed.first);
        const QRegularExpressionMatch match = regex.match(name);
        if (match.hasMatch() && match.capturedTexts().count() == 2) {
            const QString index = match.captured(1);
            FactMetaData* copy = new FactMetaData(this);
            *copy = *indexed.second;
            copy->setName(name);
            QString shortDescription = copy->shortDescription();
            copy->setShortDescription(shortDescription.replace(kIndexPlaceholder, index));
            QString longDescription = copy->longDescription();
            copy->setLongDescription(longDescription.replace(kIndexPlaceholder, index));
            if (metaData) {
                delete metaData;
            }
            metaData = copy;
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
