#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(FactMetaDataLog)

/// Describes one named value of the system: its type, texts, units and translators, limits,
/// default, increment, enumeration or bitmask labels and flags. Does the type conversion,
/// range validation and clamping for the Fact that points to it.
class FactMetaData : public QObject
{
    Q_OBJECT

public:
    enum ValueType_t {
        valueTypeUint8,
        valueTypeInt8,
        valueTypeUint16,
        valueTypeInt16,
        valueTypeUint32,
        valueTypeInt32,
        valueTypeUint64,
        valueTypeInt64,
        valueTypeFloat,
        valueTypeDouble,
        valueTypeString,
        valueTypeBool,
        valueTypeElapsedSeconds,
        valueTypeCustom,
    };
    Q_ENUM(ValueType_t)

    /// Kinds of unit setting that the units-settings translators follow.
    enum UnitsSettingKind {
        UnitsHorizontalDistance = 0,
        UnitsVerticalDistance   = 1,
        UnitsArea               = 2,
        UnitsSpeed              = 3,
        UnitsTemperature        = 4,
        UnitsWeight             = 5,
    };

    typedef QVariant (*Translator)(const QVariant& from);
    typedef QString (*CustomCookedValidator)(const QVariant& cookedValue);
    typedef QMap<QString, QString> DefineMap_t;

    /// Answers the current raw value of one unit setting (the enumerations of the units settings).
    typedef std::function<uint(UnitsSettingKind kind)> UnitsSettingReader;

    explicit FactMetaData(QObject* parent = nullptr);
    FactMetaData(ValueType_t type, QObject* parent = nullptr);
    FactMetaData(ValueType_t type, const QString& name, QObject* parent = nullptr);

    /// Copies every field except the custom cooked validator; the QObject parent stays.
    const FactMetaData& operator=(const FactMetaData& other);
    /// A copy of this metadata for a value of another type (the vehicle's): the same texts and
    /// units; the range is the metadata's within the new type's (the type's own when they do
    /// not meet), and choices, bits and a default the new type cannot hold exactly are dropped.
    FactMetaData* copyForType(ValueType_t type, QObject* parent) const;
    /// Copies made from this object from now on (operator=) share its choices and bits as
    /// converted by copyForType: each type's lists are built once for all of them, as long as a
    /// copy's lists are still this object's. Copies are made and converted on one thread.
    void shareTypeConversions();

    /// The most choices ("values", or "enumStrings" and "enumValues") and bits ("bitmask") one
    /// JSON entry may list; a longer list is refused with a warning and the entry has none.
    static constexpr int kMaxChoices = 512;

    /// Whether a value of the type can hold the value: it converts, and lies within the type's
    /// limits (for Float: a finite number does not overflow to infinity). Metadata limits are
    /// not consulted.
    static bool valueFitsType(ValueType_t type, const QVariant& value);

    // JSON readers
    static QMap<QString, FactMetaData*> createMapFromJsonFile(const QString& jsonFilename, QObject* metaDataParent);
    static QMap<QString, FactMetaData*> createMapFromJsonArray(const QJsonArray& jsonArray, DefineMap_t& defineMap, QObject* metaDataParent);
    static FactMetaData* createFromJsonObject(const QJsonObject& json, DefineMap_t& defineMap, QObject* metaDataParent);

    static int typeToSize(ValueType_t type);

    // Unit helpers for plain numbers, following the units settings
    static QVariant metersToAppSettingsHorizontalDistanceUnits(const QVariant& meters);
    static QVariant appSettingsHorizontalDistanceUnitsToMeters(const QVariant& distance);
    static QVariant metersToAppSettingsVerticalDistanceUnits(const QVariant& meters);
    static QVariant appSettingsVerticalDistanceUnitsToMeters(const QVariant& distance);
    static QVariant gramsToAppSettingsWeightUnits(const QVariant& grams);
    static QVariant appSettingsWeightUnitsToGrams(const QVariant& weight);
    static QVariant squareMetersToAppSettingsAreaUnits(const QVariant& squareMeters);
    static QVariant appSettingsAreaUnitsToSquareMeters(const QVariant& area);
    static QString  appSettingsHorizontalDistanceUnitsString();
    static QString  appSettingsVerticalDistanceUnitsString();
    static QString  appSettingsAreaUnitsString();
    static QString  appSettingsWeightUnitsString();
    static QString  appSettingsSpeedUnitsString();

    /// Seam through which the units settings group publishes its values to the translators.
    /// An empty reader restores the built-in defaults (those of the computer's locale).
    static void setUnitsSettingReader(UnitsSettingReader reader);
    static uint unitsSettingValue(UnitsSettingKind kind);
    /// Default of a unit setting for the locale's measurement system.
    static uint defaultUnitsSettingValue(UnitsSettingKind kind);

    // Getters
    int             decimalPlaces() const           { return _decimalPlaces; }
    QVariant        rawDefaultValue() const;
    QVariant        cookedDefaultValue() const      { return _rawTranslator(rawDefaultValue()); }
    bool            defaultValueAvailable() const   { return _defaultValueAvailable; }
    QStringList     bitmaskStrings() const          { return _bitmaskStrings; }
    QVariantList    bitmaskValues() const           { return _bitmaskValues; }
    QStringList     enumStrings() const             { return _enumStrings; }
    QVariantList    enumValues() const              { return _enumValues; }
    QString         category() const                { return _category; }
    QString         group() const                   { return _group; }
    QString         longDescription() const         { return _longDescription; }
    QVariant        rawMax() const                  { return _rawMax; }
    QVariant        cookedMax() const;
    bool            maxIsDefaultForType() const     { return _maxIsDefaultForType; }
    QVariant        rawMin() const                  { return _rawMin; }
    QVariant        cookedMin() const;
    bool            minIsDefaultForType() const     { return _minIsDefaultForType; }
    QString         name() const                    { return _name; }
    QString         shortDescription() const        { return _shortDescription; }
    ValueType_t     type() const                    { return _type; }
    QString         rawUnits() const                { return _rawUnits; }
    QString         cookedUnits() const             { return _cookedUnits; }
    bool            vehicleRebootRequired() const   { return _vehicleRebootRequired; }
    bool            vyrRebootRequired() const       { return _vyrRebootRequired; }
    bool            hasControl() const              { return _hasControl; }
    bool            readOnly() const                { return _readOnly; }
    bool            writeOnly() const               { return _writeOnly; }
    bool            volatileValue() const           { return _volatile; }
    double          rawIncrement() const            { return _rawIncrement; }
    Translator      rawTranslator() const           { return _rawTranslator; }
    Translator      cookedTranslator() const        { return _cookedTranslator; }
    CustomCookedValidator customCookedValidator() const { return _customCookedValidator; }

    // Setters
    void addBitmaskInfo(const QString& name, const QVariant& value);
    void addEnumInfo(const QString& name, const QVariant& value);
    void removeEnumInfo(const QVariant& value);
    void setDecimalPlaces(int decimalPlaces)                { _decimalPlaces = decimalPlaces; }
    void setRawDefaultValue(const QVariant& rawDefaultValue);
    void setEnumInfo(const QStringList& strings, const QVariantList& values);
    void setCategory(const QString& category)               { _category = category; }
    void setGroup(const QString& group)                     { _group = group; }
    void setLongDescription(const QString& longDescription) { _longDescription = longDescription; }
    void setRawMax(const QVariant& rawMax);
    void setRawMin(const QVariant& rawMin);
    void setName(const QString& name)                       { _name = name; }
    void setShortDescription(const QString& shortDescription) { _shortDescription = shortDescription; }
    void setRawUnits(const QString& rawUnits);
    void setVehicleRebootRequired(bool rebootRequired)      { _vehicleRebootRequired = rebootRequired; }
    void setVyrRebootRequired(bool rebootRequired)          { _vyrRebootRequired = rebootRequired; }
    void setRawIncrement(double increment)                  { _rawIncrement = increment; }
    void setHasControl(bool bValue)                         { _hasControl = bValue; }
    void setReadOnly(bool bValue)                           { _readOnly = bValue; }
    void setWriteOnly(bool bValue)                          { _writeOnly = bValue; }
    void setVolatileValue(bool bValue);
    void setCustomCookedValidator(CustomCookedValidator validator) { _customCookedValidator = validator; }

    bool isInRawMinLimit(const QVariant& variantValue) const;
    bool isInRawMaxLimit(const QVariant& variantValue) const;

    /// Converts a raw value to the fact type and, unless convertOnly, checks it against the raw limits.
    /// Answers true when errorString stays empty.
    bool convertAndValidateRaw(const QVariant& rawValue, bool convertOnly, QVariant& typedValue, QString& errorString) const;
    /// Same on a cooked value against the cooked limits; no translator is applied.
    bool convertAndValidateCooked(const QVariant& cookedValue, bool convertOnly, QVariant& typedValue, QString& errorString) const;
    /// Converts a cooked value and clamps it into the cooked range; answers whether the conversion succeeded.
    bool clampValue(const QVariant& cookedValue, QVariant& typedValue) const;

    static QVariant _minForType(ValueType_t type);
    static QVariant _maxForType(ValueType_t type);

    static const char* kDefaultCategory;
    static const char* kDefaultGroup;
    static const int   kDefaultDecimalPlaces = 3;   ///< used when neither decimals nor increment tell
    static const int   kUnknownDecimalPlaces = -1;

private:
    void _setBuiltInTranslator();
    void _setAppSettingsTranslators();

    static void _loadJsonDefines(const QJsonObject& jsonDefinesObject, DefineMap_t& defineMap);
    static bool _parseValueDescriptionArray(const QJsonObject& jsonObject, QStringList& rgDescriptions, QList<double>& rgValues, QString& errorString);
    static bool _parseBitmaskArray(const QJsonObject& jsonObject, QStringList& rgDescriptions, QList<int>& rgIndexes, QString& errorString);
    static bool _parseEnum(const QJsonObject& jsonObject, const DefineMap_t& defineMap, QStringList& rgDescriptions, QStringList& rgValues, QString& errorString);

    ValueType_t     _type;
    int             _decimalPlaces          = kUnknownDecimalPlaces;
    QVariant        _rawDefaultValue        = 0;
    bool            _defaultValueAvailable  = false;
    QStringList     _bitmaskStrings;
    QVariantList    _bitmaskValues;
    QStringList     _enumStrings;
    QVariantList    _enumValues;
    QString         _category;
    QString         _group;
    QString         _longDescription;
    QVariant        _rawMax;
    bool            _maxIsDefaultForType    = true;
    QVariant        _rawMin;
    bool            _minIsDefaultForType    = true;
    QString         _name;
    QString         _shortDescription;
    QString         _rawUnits;
    QString         _cookedUnits;
    Translator      _rawTranslator;
    Translator      _cookedTranslator;
    bool            _vehicleRebootRequired  = false;
    bool            _vyrRebootRequired      = false;
    double          _rawIncrement;
    bool            _hasControl             = true;
    bool            _readOnly               = false;
    bool            _writeOnly              = false;
    bool            _volatile               = false;
    CustomCookedValidator _customCookedValidator = nullptr;

    struct TypeConversions;
    std::shared_ptr<TypeConversions> _typeConversions;
};
