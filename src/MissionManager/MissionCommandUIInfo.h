#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class MissionCommandUIInfo;

/// The description of one parameter (1 to 7) of a mission command.
class MissionCmdParamInfo : public QObject
{
    Q_OBJECT

public:
    explicit MissionCmdParamInfo(QObject* parent = nullptr);
    MissionCmdParamInfo(const MissionCmdParamInfo& other, QObject* parent = nullptr);

    Q_PROPERTY(int          decimalPlaces   READ decimalPlaces  CONSTANT)
    Q_PROPERTY(double       defaultValue    READ defaultValue   CONSTANT)
    Q_PROPERTY(QStringList  enumStrings     READ enumStrings    CONSTANT)
    Q_PROPERTY(QVariantList enumValues      READ enumValues     CONSTANT)
    Q_PROPERTY(QString      label           READ label          CONSTANT)
    Q_PROPERTY(int          param           READ param          CONSTANT)
    Q_PROPERTY(QString      units           READ units          CONSTANT)
    Q_PROPERTY(bool         nanUnchanged    READ nanUnchanged   CONSTANT)

    int             decimalPlaces() const   { return _decimalPlaces; }
    double          defaultValue() const    { return _defaultValue; }
    QStringList     enumStrings() const     { return _enumStrings; }
    QVariantList    enumValues() const      { return _enumValues; }
    QString         label() const           { return _label; }
    int             param() const           { return _param; }
    QString         units() const           { return _units; }
    bool            nanUnchanged() const    { return _nanUnchanged; }

private:
    friend class MissionCommandUIInfo;

    int             _decimalPlaces  = -1;
    double          _defaultValue   = 0;
    QStringList     _enumStrings;
    QVariantList    _enumValues;
    QString         _label;
    int             _param          = 0;
    QString         _units;
    bool            _nanUnchanged   = false;
};

/// The description of one MAV_CMD as one "MavCmdInfo" command object gives it (or, for the
/// merged copies of the command tree, as several layered objects give it).
class MissionCommandUIInfo : public QObject
{
    Q_OBJECT

public:
    explicit MissionCommandUIInfo(QObject* parent = nullptr);
    /// Copies the command, the key values and the remove list; clones the parameter records.
    MissionCommandUIInfo(const MissionCommandUIInfo& other, QObject* parent = nullptr);

    Q_PROPERTY(QString  category                READ category                   CONSTANT)
    Q_PROPERTY(QString  description             READ description                CONSTANT)
    Q_PROPERTY(bool     friendlyEdit            READ friendlyEdit               CONSTANT)
    Q_PROPERTY(QString  friendlyName            READ friendlyName               CONSTANT)
    Q_PROPERTY(QString  rawName                 READ rawName                    CONSTANT)
    Q_PROPERTY(bool     isStandaloneCoordinate  READ isStandaloneCoordinate     CONSTANT)
    Q_PROPERTY(bool     specifiesCoordinate     READ specifiesCoordinate        CONSTANT)
    Q_PROPERTY(bool     specifiesAltitudeOnly   READ specifiesAltitudeOnly      CONSTANT)
    Q_PROPERTY(bool     isLandCommand           READ isLandCommand              CONSTANT)
    Q_PROPERTY(bool     isTakeoffCommand        READ isTakeoffCommand           CONSTANT)
    Q_PROPERTY(bool     isLoiterCommand         READ isLoiterCommand            CONSTANT)
    Q_PROPERTY(int      command                 READ intCommand                 CONSTANT)

    QString category() const;
    QString description() const;
    bool    friendlyEdit() const;
    QString friendlyName() const;
    QString rawName() const;
    bool    isStandaloneCoordinate() const;
    bool    specifiesCoordinate() const;
    bool    specifiesAltitudeOnly() const;
    bool    isLandCommand() const;
    bool    isTakeoffCommand() const;
    bool    isLoiterCommand() const;
    int     intCommand() const { return _command; }
    /// Specifies a coordinate that the vehicle flies through (not a standalone one).
    bool    flysThroughCoordinate() const { return specifiesCoordinate() && !isStandaloneCoordinate(); }

    /// Fills an empty record from one command object. requireFullObject: the object comes from
    /// the base file and must carry "rawName"; override objects must not.
    bool loadJsonInfo(const QJsonObject& jsonObject, bool requireFullObject, QString& errorString);

    /// Lays another record over this one: its keys replace these, its removed parameters are
    /// hidden too, and the parameters it describes are shown with its description (shared, not
    /// copied: the other record must outlive this one).
    void applyOverride(const MissionCommandUIInfo* other);

    /// The parameter's record or null; showUI is true when it exists and is not removed.
    const MissionCmdParamInfo* paramInfoFor(int param, bool& showUI) const;

    // The keys of a command object.
    static const char* idJsonKey;
    static const char* rawNameJsonKey;
    static const char* friendlyNameJsonKey;
    static const char* descriptionJsonKey;
    static const char* standaloneCoordinateJsonKey;
    static const char* specifiesCoordinateJsonKey;
    static const char* friendlyEditJsonKey;
    static const char* param1JsonKey;
    static const char* param2JsonKey;
    static const char* param3JsonKey;
    static const char* param4JsonKey;
    static const char* param5JsonKey;
    static const char* param6JsonKey;
    static const char* param7JsonKey;
    static const char* paramJsonKeyFormat;
    static const char* paramRemoveJsonKey;
    static const char* categoryJsonKey;
    static const char* specifiesAltitudeOnlyJsonKey;
    static const char* isLandCommandJsonKey;
    static const char* isTakeoffCommandJsonKey;
    static const char* isLoiterCommandJsonKey;

    // The keys of a parameter object.
    static const char* defaultJsonKey;
    static const char* decimalPlacesJsonKey;
    static const char* enumStringsJsonKey;
    static const char* enumValuesJsonKey;
    static const char* labelJsonKey;
    static const char* unitsJsonKey;
    static const char* nanUnchangedJsonKey;

    static const char* commentJsonKey;
    static const char* advancedCategory;

    const QVariantMap&                      infoMap() const         { return _infoMap; }
    const QList<int>&                       paramRemoveList() const { return _paramRemoveList; }
    const QMap<int, MissionCmdParamInfo*>&  paramInfoMap() const    { return _paramInfoMap; }

private:
    QString _loadErrorString(const QString& errorString) const;
    bool    _infoAvailable(const QString& key) const { return _infoMap.contains(key); }
    QVariant _infoValue(const QString& key) const    { return _infoMap.value(key); }
    void    _setInfoValue(const QString& key, const QVariant& value) { _infoMap[key] = value; }

    int                             _command = 0;
    QVariantMap                     _infoMap;
    QMap<int, MissionCmdParamInfo*> _paramInfoMap;
    QList<int>                      _paramRemoveList;
};
