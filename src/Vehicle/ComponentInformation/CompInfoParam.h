#pragma once

#include "CompInfo.h"
#include "FactMetaData.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QStringList>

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
    /// setJson with the file read and checked on a worker thread: the tables are filled on this
    /// object's thread afterwards and jsonLoaded() is emitted (also for an empty name, at once).
    /// The file must stay until then. Deleting the holder meanwhile drops the result.
    void setJsonInBackground(const QString& metadataJsonFileName, const QString& translationJsonFileName);

    /// The most "{n}" name patterns (typed and untyped together) and the most entries of all
    /// kinds taken from one file; the rest is ignored with one warning.
    static constexpr int kMaxPatternEntries   = 2000;
    static constexpr int kMaxParameterEntries = 20000;
    /// The largest parameter metadata file read.
    static constexpr qint64 kMaxJsonFileBytes = 8 * 1024 * 1024;

    /// Name patterns and entries taken from the file.
    int patternEntryCount() const { return _typedPatterns.count() + _untypedPatterns.count(); }
    int entryCount() const { return _entryCount; }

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

    /// The "{n}" patterns a parameter name is an instance of: the name with one run of its
    /// digits (any part of a run) put back as "{n}", with the digits replaced. A pattern stands
    /// for literal text around one run of digits, the whole name and nothing else.
    struct PatternCandidate {
        QString pattern;
        QString index;
    };
    static QList<PatternCandidate> patternCandidates(const QString& name);
    /// Names longer than this are no instance of any pattern.
    static constexpr int kMaxPatternNameLength = 64;

    bool noJsonMetaData() const { return _noJsonMetaData; }

    /// The parameter types the MAVLink component metadata schema names.
    static const QStringList& schemaTypeNames();

signals:
    /// setJsonInBackground is done: the tables hold what the file gave.
    void jsonLoaded();

private:
    /// A parameter metadata file read and checked (safe on any thread).
    struct ParsedFile {
        enum Form { Refused, Version1, SchemaVersion };
        Form        form = Refused;
        QJsonArray  parameters;
        QString     warning;    ///< why it was refused
    };
    static ParsedFile _parseFile(const QString& fileName, uint8_t compId);
    void _applyParsedFile(const ParsedFile& parsed);

    /// Whether one more entry (a pattern or not) may be taken; warns once when not.
    bool _takeEntry(bool pattern);
    void _storeMetaData(FactMetaData* metaData);
    void _loadVersion1(const QJsonArray& rgParameters);
    void _loadSchemaVersion(const QJsonArray& rgParameters);
    static bool _checkSchemaRequiredFields(const QJsonArray& rgParameters, QString& errorString);
    FactMetaData* _metaDataFromSchemaEntry(QJsonObject entry, const QString& typeName);
    FactMetaData* _indexedCopy(const FactMetaData* pattern, const QString& name, const QString& index);
    static QString _typeName(FactMetaData::ValueType_t type);

    static FirmwarePlugin* _pluginForFirmware(MAV_AUTOPILOT firmwareType);

    /// A "{n}" entry; of several that fit a name the one read last (highest order) is used.
    template <typename T>
    struct PatternEntry {
        int order = -1;
        T   entry;
    };

    bool                                        _noJsonMetaData = true;
    QMap<QString, FactMetaData*>                _metaDataByName;
    QHash<QString, PatternEntry<FactMetaData*>> _typedPatterns;     ///< by pattern
    QHash<QString, QJsonObject>                 _untypedByName;     ///< schema entries without a type
    QHash<QString, PatternEntry<QJsonObject>>   _untypedPatterns;   ///< by pattern, without a type
    QHash<QString, FactMetaData*>               _untypedPatternsByType; ///< an untyped pattern read for a type, by type and pattern
    int                                         _patternOrder = 0;
    int                                         _entryCount = 0;
    bool                                        _capWarned = false;
    QObject*                                    _opaqueMetaData = nullptr;
};
