#pragma once

#include "CompInfo.h"
#include "FactMetaData.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QPair>
#include <QRegularExpression>

class FirmwarePlugin;

Q_DECLARE_LOGGING_CATEGORY(CompInfoParamLog)

/// Parameter metadata of one component: the FactMetaData of every parameter. It reads the
/// parameter metadata JSON when the vehicle provided one; otherwise, for the autopilot, it loads the
/// firmware plugin's parameter metadata file (for PX4 possibly a newer copy cached beside the
/// settings file). Every metadata object it makes, and the plugin's metadata it loads, is its
/// QObject child: the parameter facts point into them, so the holder must outlive the facts.
class CompInfoParam : public CompInfo
{
    Q_OBJECT

public:
    CompInfoParam(uint8_t compId, Vehicle* vehicle, QObject* parent = nullptr);

    void setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName) override;

    /// Never null. One object per parameter name; objects from the firmware plugin's metadata
    /// belong to that metadata (itself this holder's child).
    FactMetaData* metaDataForParameter(const QString& name, FactMetaData::ValueType_t type);

    /// The firmware upgrade's newly written PX4 parameter metadata file: kept as the cached copy
    /// when it is newer than the one in use.
    static void _cachePX4MetaDataFile(const QString& metaDataFile);

    /// The parameter metadata file to load the old way for the firmware type, with its versions.
    static QString _parameterMetaDataFile(Vehicle* vehicle, MAV_AUTOPILOT firmwareType, int& majorVersion, int& minorVersion);

    /// The same two with the firmware plugin given (the tests pass their own).
    static void    _cachePX4MetaDataFile(FirmwarePlugin* px4Plugin, const QString& metaDataFile);
    static QString _parameterMetaDataFile(FirmwarePlugin* plugin, Vehicle* vehicle, MAV_AUTOPILOT firmwareType,
                                          int& majorVersion, int& minorVersion);

    /// The cached PX4 file, ParameterFactMetaData.12.1.xml in the settings file's folder.
    static QString cachedPX4MetaDataFileName();

    /// The regular expression a "{n}" name pattern becomes: the text around each "{n}" matched
    /// literally, each "{n}" a run of digits, the whole name and nothing else.
    static QRegularExpression patternToRegularExpression(const QString& pattern);

    bool noJsonMetaData() const { return _noJsonMetaData; }

    /// The parameter types the MAVLink component metadata schema names.
    static const QStringList& schemaTypeNames();

private:
    void _storeMetaData(FactMetaData* metaData);
    void _loadVersion1(const QJsonArray& rgParameters);
    void _loadSchemaVersion(const QJsonArray& rgParameters);
    static bool _checkSchemaRequiredFields(const QJsonArray& rgParameters, QString& errorString);
    FactMetaData* _metaDataFromSchemaEntry(QJsonObject entry, const QString& typeName);
    FactMetaData* _indexedCopy(const FactMetaData* pattern, const QString& name, const QString& index);
    static QString _typeName(FactMetaData::ValueType_t type);
    /// Whether name is one of a "{n}" pattern's names; index is then what stands for the "{n}".
    static bool _matchesPattern(const QString& pattern, const QString& name, QString& index);

    static FirmwarePlugin* _pluginForFirmware(MAV_AUTOPILOT firmwareType);

    bool                                    _noJsonMetaData = true;
    QMap<QString, FactMetaData*>            _metaDataByName;
    QList<QPair<QString, FactMetaData*>>    _indexedMetaData;
    QList<QJsonObject>                      _untypedEntries;    ///< schema entries without a type
    QObject*                                _opaqueMetaData = nullptr;
};
