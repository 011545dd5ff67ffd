/*
 * Keeps the values that describe a camera as settings facts and moves them to and from a plan's
 * JSON. The constructor builds the facts from one metadata map shared by all specs, and the same
 * key names serve the metadata lookup, save and load. Saving copies the raw values out. Loading
 * first checks the keys as a whole, then passes the values one by one through loadNumber or
 * loadBool, which test a value before they touch its fact.
 */
#include "CameraSpec.h"

#include "FactMetaData.h"
#include "JsonHelper.h"

#include <QQmlEngine>

#include <cmath>

namespace {
// These strings are both the metadata names and the JSON keys, so changing one breaks the lookup
// in _newFact unless the metadata file changes too, and makes load refuse plans saved before.
const char* const kSensorWidth          = "SensorWidth";
const char* const kSensorHeight         = "SensorHeight";
const char* const kImageWidth           = "ImageWidth";
const char* const kImageHeight          = "ImageHeight";
const char* const kFocalLength          = "FocalLength";
const char* const kLandscape            = "Landscape";
const char* const kFixedOrientation     = "FixedOrientation";
const char* const kMinTriggerInterval   = "MinTriggerInterval";
} // namespace

QMap<QString, FactMetaData*>& CameraSpec::_metaDataMap()
{
    // The file is read on the first call and the map then lives as long as the process, so the
    // metadata outlives any single spec that uses it.
    static QMap<QString, FactMetaData*> map =
        FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/CameraSpec.FactMetaData.json"), nullptr);
    return map;
}

// Runs inside the constructor's initializer list, when later fact members are not set yet, so it
// must not read them. The new fact is a child of this spec and is deleted with it.
SettingsFact* CameraSpec::_newFact(const QString& settingsGroup, const char* name)
{
    FactMetaData* metaData = _metaDataMap().value(QString::fromLatin1(name));
    // An unknown name yields a null pointer from value(). The assert catches that in debug builds;
    // release builds compile it out.
    Q_ASSERT(metaData);
    return new SettingsFact(settingsGroup, metaData, this);
}

CameraSpec::CameraSpec(const QString& settingsGroup, QObject* parent)
    : QObject(parent)
    , _sensorWidthFact          (_newFact(settingsGroup, kSensorWidth))
    , _sensorHeightFact         (_newFact(settingsGroup, kSensorHeight))
    , _imageWidthFact           (_newFact(settingsGroup, kImageWidth))
    , _imageHeightFact          (_newFact(settingsGroup, kImageHeight))
    , _focalLengthFact          (_newFact(settingsGroup, kFocalLength))
    , _landscapeFact            (_newFact(settingsGroup, kLandscape))
    , _fixedOrientationFact     (_newFact(settingsGroup, kFixedOrientation))
    , _minTriggerIntervalFact   (_newFact(settingsGroup, kMinTriggerInterval))
{
    // The QML engine may take ownership of an object without a parent when an invokable method
    // returns it, and would then delete a spec that is a member of its item.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void CameraSpec::setDirty(bool dirty)
{
    if (_dirty != dirty) {
        // Set before the signal, so that a slot calling dirty() reads the new state. Neither load
        // nor save changes this flag.
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}

void CameraSpec::save(QJsonObject& json) const
{
    // JSON has a single number type, so integer facts are written as doubles too; loadNumber
    // converts them back to the fact's type. Other keys already in json stay as they are.
    json[QLatin1String(kSensorWidth)]           = _sensorWidthFact->rawValue().toDouble();
    json[QLatin1String(kSensorHeight)]          = _sensorHeightFact->rawValue().toDouble();
    json[QLatin1String(kImageWidth)]            = _imageWidthFact->rawValue().toDouble();
    json[QLatin1String(kImageHeight)]           = _imageHeightFact->rawValue().toDouble();
    json[QLatin1String(kFocalLength)]           = _focalLengthFact->rawValue().toDouble();
    json[QLatin1String(kLandscape)]             = _landscapeFact->rawValue().toBool();
    json[QLatin1String(kFixedOrientation)]      = _fixedOrientationFact->rawValue().toBool();
    json[QLatin1String(kMinTriggerInterval)]    = _minTriggerIntervalFact->rawValue().toDouble();
}

// The tests run from the JSON type through finiteness and wholeness to the metadata's limits. The
// fact is set after the last one, so on false it still holds its former value.
bool CameraSpec::loadNumber(Fact* fact, const QJsonObject& json, const QString& key, QString& errorString)
{
    // A missing key gives an undefined value, which fails the type test just as null or a string
    // does.
    const QJsonValue value = json.value(key);
    if (!value.isDouble()) {
        errorString = tr("%1 must be a number").arg(key);
        return false;
    }
    const double number = value.toDouble();
    // NaN compares false with any limit, so a plain range comparison would not catch it.
    if (std::isnan(number) || std::isinf(number)) {
        errorString = tr("%1 must be a number").arg(key);
        return false;
    }
    const FactMetaData::ValueType_t type = fact->type();
    const bool whole = type == FactMetaData::valueTypeUint8 || type == FactMetaData::valueTypeUint16
        || type == FactMetaData::valueTypeUint32 || type == FactMetaData::valueTypeUint64;
    // Tested before the conversion can alter the number: for an unsigned fact 4000 passes, 4000.5
    // fails because its floor is 4000, and -1 fails as negative.
    if (whole && (number < 0 || number != std::floor(number))) {
        errorString = tr("%1: %2 is not a whole number").arg(key).arg(number);
        return false;
    }
    QVariant typedValue;
    QString validateError;
    // Converts the double to the fact's own type in typedValue and checks the limits in the same
    // call. The reason for a refusal is put behind the key.
    if (fact->metaData() && !fact->metaData()->convertAndValidateRaw(number, false, typedValue, validateError)) {
        errorString = QStringLiteral("%1: %2").arg(key, validateError);
        return false;
    }
    // typedValue is filled by the metadata check, so a fact without metadata takes the plain
    // double.
    fact->setRawValue(fact->metaData() ? typedValue : QVariant(number));
    return true;
}

// Nothing is converted here: 0, 1 or "true" in place of a JSON boolean is an error, and the fact
// stays unchanged.
bool CameraSpec::loadBool(Fact* fact, const QJsonObject& json, const QString& key, QString& errorString)
{
    const QJsonValue value = json.value(key);
    if (!value.isBool()) {
        errorString = tr("%1 must be a boolean").arg(key);
        return false;
    }
    fact->setRawValue(value.toBool());
    return true;
}

bool CameraSpec::load(const QJsonObject& json, QString& errorString)
{
    const QList<JsonHelper::KeyCheck> keys = {
        { QLatin1String(kSensorWidth),          QJsonValue::Double, true },
        { QLatin1String(kSensorHeight),         QJsonValue::Double, true },
        { QLatin1String(kImageWidth),           QJsonValue::Double, true },
        { QLatin1String(kImageHeight),          QJsonValue::Double, true },
        { QLatin1String(kFocalLength),          QJsonValue::Double, true },
        { QLatin1String(kLandscape),            QJsonValue::Bool,   true },
        { QLatin1String(kFixedOrientation),     QJsonValue::Bool,   true },
        { QLatin1String(kMinTriggerInterval),   QJsonValue::Double, true },
    };
    // A key problem is reported here, before any fact has been changed.
    if (!JsonHelper::checkKeys(json, keys, errorString)) {
        return false;
    }
    // The chain stops at the first failure, so errorString keeps that message. Facts earlier in
    // the chain already hold their new values: a bad FocalLength leaves the new sensor and image
    // sizes in place.
    return loadNumber(_sensorWidthFact,        json, QLatin1String(kSensorWidth),        errorString)
        && loadNumber(_sensorHeightFact,       json, QLatin1String(kSensorHeight),       errorString)
        && loadNumber(_imageWidthFact,         json, QLatin1String(kImageWidth),         errorString)
        && loadNumber(_imageHeightFact,        json, QLatin1String(kImageHeight),        errorString)
        && loadNumber(_focalLengthFact,        json, QLatin1String(kFocalLength),        errorString)
        && loadBool  (_landscapeFact,          json, QLatin1String(kLandscape),          errorString)
        && loadBool  (_fixedOrientationFact,   json, QLatin1String(kFixedOrientation),   errorString)
        && loadNumber(_minTriggerIntervalFact, json, QLatin1String(kMinTriggerInterval), errorString);
}
