/*
 * Checks JSON input and converts it, reporting failures as false or an empty object plus a message
 * in the caller's errorString. Key checks form the base: checkFileHeader runs a small key table
 * through checkKeys, and openInternalJsonFile chains reading, parsing, header check and
 * localisation in that order. Localisation first settles which keys hold translatable text, then
 * walks the whole object tree and translates those strings. The coordinate functions build on one
 * another from a single point up to lists. The one piece of shared state is the translator
 * pointer, which translateString consults for each string.
 */
#include "JsonHelper.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonParseError>
#include <QObject>
#include <QTranslator>

#include <limits>

namespace JsonHelper {

const char* jsonFileTypeKey      = "fileType";
const char* jsonVersionKey       = "version";
const char* jsonGroundStationKey = "groundStation";

namespace {

const char* kTranslateKeysKey = "translateKeys";
// Filled in by localisationKeys for the known file types but not read again by the code here.
const char* kArrayIDKeysKey   = "_arrayIDKeys";
// Marks a string that carries a hint for translators in front of its text, closed by a further
// '#'. translateString takes it apart.
const char* kLocPrefix        = "#loc.disambiguation#";

const char* kMavCmdInfoFileType   = "MavCmdInfo";
const char* kFactMetaDataFileType = "FactMetaData";

// Borrowed pointer: nothing here deletes it, so whoever sets it must keep the translator alive
// until another one or null is set.
const QTranslator* s_jsonTranslator = nullptr;

// Looks texts up in the "QObject" translation context, whereas jsonTr uses "JsonHelper". Moving a
// message from one helper to the other changes the context under which its translation has to be
// found.
QString tr(const char* text)
{
    return QObject::tr(text);
}

QString jsonTr(const char* text)
{
    return QCoreApplication::translate("JsonHelper", text);
}

} // namespace

// Collects all missing keys before failing, so one message names them together, for example
// "fileType, version". A key whose value is null counts as present here; its type is a matter for
// checkKeyTypes.
bool checkRequiredKeys(const QJsonObject& jsonObject, const QStringList& keys, QString& errorString)
{
    QString missingKeys;
    for (const QString& key : keys) {
        if (!jsonObject.contains(key)) {
            if (!missingKeys.isEmpty()) {
                missingKeys += QStringLiteral(", ");
            }
            missingKeys += key;
        }
    }
    if (!missingKeys.isEmpty()) {
        errorString = tr("The following required keys are missing: %1").arg(missingKeys);
        return false;
    }
    return true;
}

// Pairs keys and types by index and stops at the end of the shorter list, so both must be in the
// same order. An absent key is skipped, which is what makes a key optional; presence is checked
// separately by checkRequiredKeys. The first mismatch ends the check.
bool checkKeyTypes(const QJsonObject& jsonObject, const QStringList& keys, const QList<QJsonValue::Type>& types,
                   QString& errorString)
{
    for (int i = 0; i < types.count() && i < keys.count(); i++) {
        const QString& valueKey = keys[i];
        if (!jsonObject.contains(valueKey)) {
            continue;
        }
        const QJsonValue value = jsonObject.value(valueKey);
        if (value.type() == QJsonValue::Null && types[i] == QJsonValue::Double) {
            // A null number stands for NaN.
            continue;
        }
        if (value.type() != types[i]) {
            // The text lists key, found type and expected type: a "version" given as text yields
            // "version:String:Double". The three strings go into one arg() call so that a '%'
            // sequence inside a key is not taken for a later placeholder.
            errorString = tr("Incorrect value type - key:type:expected %1:%2:%3")
                              .arg(valueKey, jsonValueTypeName(value.type()), jsonValueTypeName(types[i]));
            return false;
        }
    }
    return true;
}

// Splits the table into the lists that the two checks need. Presence is tested first, so a missing
// required key is reported before a wrong type. Optional rows still enter allKeys and are
// type-checked when they occur.
bool checkKeys(const QJsonObject& jsonObject, const QList<KeyCheck>& keyInfo, QString& errorString)
{
    QStringList             requiredKeys;
    QStringList             allKeys;
    QList<QJsonValue::Type> allTypes;
    for (const KeyCheck& info : keyInfo) {
        if (info.required) {
            requiredKeys.append(info.key);
        }
        allKeys.append(info.key);
        allTypes.append(info.type);
    }
    if (!checkRequiredKeys(jsonObject, requiredKeys, errorString)) {
        return false;
    }
    return checkKeyTypes(jsonObject, allKeys, allTypes, errorString);
}

QString jsonValueTypeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Null:      return QStringLiteral("NULL");
    case QJsonValue::Bool:      return QStringLiteral("Bool");
    case QJsonValue::Double:    return QStringLiteral("Double");
    case QJsonValue::String:    return QStringLiteral("String");
    case QJsonValue::Array:     return QStringLiteral("Array");
    case QJsonValue::Object:    return QStringLiteral("Object");
    case QJsonValue::Undefined: return QStringLiteral("Undefined");
    }
    // Reached just for a number outside the cases above, since each of them returns.
    return tr("Unknown type: %1").arg(static_cast<int>(type));
}

bool isJsonFile(const QByteArray& bytes, QJsonDocument& jsonDoc, QString& errorString)
{
    QJsonParseError parseError;
    // The caller's document is replaced even when parsing fails; it is then a null document.
    jsonDoc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error == QJsonParseError::NoError) {
        return true;
    }

    // The excerpt starts 100 bytes before the error and spans up to 200. An offset of 250 shows
    // bytes 150 to 349, while an offset of 40 would start at -60 and is moved to 0.
    int startPos = parseError.offset - 100;
    if (startPos <= 0) {
        startPos = 0;
    }
    // Shortens the excerpt at the end of the data: with 300 bytes and an error at 290 it starts at
    // 190 and is 110 bytes long.
    const int length = qMin(200, bytes.length() - startPos);
    qDebug().noquote() << QStringLiteral("Json read error '%1'").arg(QString::fromUtf8(bytes.mid(startPos, length)));
    errorString = parseError.errorString();
    return false;
}

// An open failure leaves jsonDoc untouched, unlike a parse failure, which resets it through
// isJsonFile.
bool readJsonFile(const QString& fileName, QJsonDocument& jsonDoc, QString& errorString)
{
    QFile jsonFile(fileName);
    if (!jsonFile.open(QIODevice::ReadOnly)) {
        errorString = jsonTr("File open failed: file:error %1 %2").arg(jsonFile.fileName(), jsonFile.errorString());
        return false;
    }
    const QByteArray bytes = jsonFile.readAll();
    jsonFile.close();
    return isJsonFile(bytes, jsonDoc, errorString);
}

bool checkFileHeader(const QJsonObject& jsonObject, const QString& expectedFileType, int minSupportedVersion,
                     int maxSupportedVersion, int& version, QString& errorString)
{
    const QList<KeyCheck> keyInfo = {
        { jsonFileTypeKey, QJsonValue::String, true },
        { jsonVersionKey,  QJsonValue::Double, true },
    };
    // Must come before the values are read: a missing key or a wrong type ends here, and neither
    // this exit nor the one for a wrong file type writes version.
    if (!checkKeys(jsonObject, keyInfo, errorString)) {
        return false;
    }

    const QString fileTypeValue = jsonObject[jsonFileTypeKey].toString();
    if (fileTypeValue != expectedFileType) {
        errorString = tr("Incorrect file type key expected:%1 actual:%2").arg(expectedFileType, fileTypeValue);
        return false;
    }

    // Set before the range tests so that the caller can see which version was refused. Both limits
    // are inclusive: with a range of 1 to 3, version 3 passes while 0 and 4 fail with different
    // messages.
    version = jsonObject[jsonVersionKey].toInt(0);
    if (version < minSupportedVersion) {
        errorString = tr("File version %1 is no longer supported").arg(version);
        return false;
    }
    if (version > maxSupportedVersion) {
        errorString = tr("File version %1 is newer than current supported version %2").arg(version).arg(maxSupportedVersion);
        return false;
    }
    return true;
}

QJsonObject openInternalJsonFile(const QString& jsonFilename, const QString& expectedFileType, int minSupportedVersion,
                                 int maxSupportedVersion, int& version, QString& errorString)
{
    QFile jsonFile(jsonFilename);
    if (!jsonFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errorString = jsonTr("Unable to open file: '%1', error: %2").arg(jsonFilename, jsonFile.errorString());
        return QJsonObject();
    }
    const QByteArray bytes = jsonFile.readAll();
    jsonFile.close();

    QJsonParseError jsonParseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &jsonParseError);
    if (jsonParseError.error != QJsonParseError::NoError) {
        errorString = jsonTr("Unable to parse json file: %1 error: %2 offset: %3")
                          .arg(jsonFilename, jsonParseError.errorString())
                          .arg(jsonParseError.offset);
        return QJsonObject();
    }
    if (!doc.isObject()) {
        errorString = jsonTr("Root of json file is not object: %1").arg(jsonFilename);
        return QJsonObject();
    }

    QJsonObject jsonObject = doc.object();
    if (!checkFileHeader(jsonObject, expectedFileType, minSupportedVersion, maxSupportedVersion, version, errorString)) {
        // checkFileHeader knows nothing of the file, so its message is wrapped here with the file
        // name. The old text is read into the new string before the assignment replaces it.
        errorString = jsonTr("Json file: '%1'. %2").arg(jsonFilename, errorString);
        return QJsonObject();
    }

    // Has to run before localiseObject, because it also adds the default key lists to jsonObject
    // and these should be part of the returned object.
    const QStringList translateKeys    = localisationKeys(jsonObject);
    // The bare file name serves as translation context, so ":/json/CameraCalc.FactMetaData.json"
    // looks its texts up under "CameraCalc.FactMetaData.json". Renaming a file therefore detaches
    // it from its existing translations.
    const QString     translateContext = QFileInfo(jsonFilename).fileName();
    return localiseObject(jsonObject, translateContext, translateKeys);
}

// A missing or unknown file type gives an empty list and leaves the object unchanged;
// localiseObject then translates nothing. For the two known types the object is modified in place.
QStringList localisationKeys(QJsonObject& jsonObject)
{
    const QString fileType = jsonObject.value(jsonFileTypeKey).toString();
    QString       translateKeys;
    if (fileType.isEmpty()) {
        return QStringList();
    }

    QString defaultTranslateKeys;
    QString defaultArrayIDKeys;
    if (fileType == QLatin1String(kMavCmdInfoFileType)) {
        defaultTranslateKeys = QStringLiteral("label,enumStrings,friendlyName,description,category");
        defaultArrayIDKeys   = QStringLiteral("rawName,comment");
    } else if (fileType == QLatin1String(kFactMetaDataFileType)) {
        defaultTranslateKeys = QStringLiteral("shortDescription,longDescription,enumStrings");
        defaultArrayIDKeys   = QStringLiteral("name");
    } else {
        return QStringList();
    }

    // A list in the file replaces the defaults entirely; the two are not merged.
    if (jsonObject.contains(kTranslateKeysKey)) {
        translateKeys = jsonObject.value(kTranslateKeysKey).toString();
    } else {
        translateKeys = defaultTranslateKeys;
        jsonObject[kTranslateKeysKey] = translateKeys;
    }
    if (!jsonObject.contains(kArrayIDKeysKey)) {
        jsonObject[kArrayIDKeysKey] = defaultArrayIDKeys;
    }
    // The parts are not trimmed: "label, description" yields " description" with its blank, which
    // does not match the key "description".
    return translateKeys.split(QLatin1Char(','));
}

namespace {

// Splits off the optional hint and looks up the rest. "#loc.disambiguation#verb#Set" searches for
// "Set" with the disambiguation "verb", which lets the same word be translated differently by
// meaning. When no translation is found, value is returned as it came in.
QString translateString(const QString& context, const QString& value)
{
    QString disambiguation;
    QString sourceText = value;
    if (value.startsWith(QLatin1String(kLocPrefix))) {
        const QString rest      = value.mid(static_cast<int>(strlen(kLocPrefix)));
        const int     hashIndex = rest.indexOf(QLatin1Char('#'));
        if (hashIndex != -1) {
            disambiguation = rest.left(hashIndex);
            sourceText     = rest.mid(hashIndex + 1);
        } else {
            // Without a closing '#' there is no hint, and all that follows the prefix is the
            // source text.
            sourceText = rest;
        }
    }

    // Named arrays keep the bytes alive while the raw pointers taken from them are in use.
    const QByteArray contextUtf8        = context.toUtf8();
    const QByteArray sourceUtf8         = sourceText.toUtf8();
    const QByteArray disambiguationUtf8 = disambiguation.toUtf8();
    if (s_jsonTranslator) {
        const QString translation = s_jsonTranslator->translate(contextUtf8.constData(), sourceUtf8.constData(),
                                                                disambiguationUtf8.constData());
        // A null string means that the translator has no entry; an empty but non-null translation
        // would be accepted.
        return translation.isNull() ? value : translation;
    }
    // No translator handed over: ask the translators installed in the application (the
    // application installs its JSON translator there). The answer is the source text itself
    // when none knows it.
    if (!QCoreApplication::instance()) {
        return value;
    }
    const QString translation = QCoreApplication::translate(contextUtf8.constData(), sourceUtf8.constData(),
                                                            disambiguationUtf8.constData());
    // This lookup reports a miss by returning its source text, so equality is the test for one.
    return translation == sourceText ? value : translation;
}

} // namespace

// Works on a copy and recurses with the same context and keys, so a listed key is translated at
// whatever depth it occurs. The loop iterates over the untouched original, because writing to the
// object being walked could invalidate its iterators.
QJsonObject localiseObject(const QJsonObject& jsonObject, const QString& translateContext,
                           const QStringList& translateKeys)
{
    QJsonObject result(jsonObject);
    for (auto it = jsonObject.constBegin(); it != jsonObject.constEnd(); ++it) {
        const QString&   key   = it.key();
        const QJsonValue value = it.value();

        if (value.isString()) {
            if (translateKeys.contains(key)) {
                result[key] = translateString(translateContext, value.toString());
            }
        } else if (value.isArray()) {
            QJsonArray array = value.toArray();
            for (int i = 0; i < array.count(); i++) {
                array[i] = localiseObject(array[i].toObject(), translateContext, translateKeys);
            }
            result[key] = array;
        } else if (value.isObject()) {
            result[key] = localiseObject(value.toObject(), translateContext, translateKeys);
        }
    }
    return result;
}

void setJsonTranslator(const QTranslator* translator)
{
    s_jsonTranslator = translator;
}

const QTranslator* jsonTranslator()
{
    return s_jsonTranslator;
}

// The element count must match exactly: with altitudeRequired false, an array of three values is
// refused. The caller's coordinate is assigned after all checks have passed, so a failure leaves
// it as it was.
bool coordinateFromJson(const QJsonValue& jsonValue, bool altitudeRequired, QGeoCoordinate& coordinate,
                        QString& errorString)
{
    if (!jsonValue.isArray()) {
        errorString = tr("value for coordinate is not array");
        return false;
    }
    const QJsonArray coordinateArray = jsonValue.toArray();
    const int        requiredCount   = altitudeRequired ? 3 : 2;
    if (coordinateArray.count() != requiredCount) {
        errorString = tr("Coordinate array must contain %1 values").arg(requiredCount);
        return false;
    }
    for (const QJsonValue& element : coordinateArray) {
        // Null is let through because doubleOrNaN turns it into NaN, so an unset value survives
        // loading.
        if (element.type() != QJsonValue::Double && element.type() != QJsonValue::Null) {
            errorString = tr("Coordinate array may only contain double values, found: %1").arg(static_cast<int>(element.type()));
            return false;
        }
    }

    coordinate = QGeoCoordinate(doubleOrNaN(coordinateArray[0]), doubleOrNaN(coordinateArray[1]));
    if (altitudeRequired) {
        coordinate.setAltitude(doubleOrNaN(coordinateArray[2]));
    }
    return true;
}

// Writes latitude, longitude and optional altitude in the order that coordinateFromJson reads. Qt
// writes NaN as null in JSON text, which reads back as NaN.
void coordinateToJson(const QGeoCoordinate& coordinate, bool writeAltitude, QJsonValue& jsonValue)
{
    QJsonArray coordinateArray;
    coordinateArray << coordinate.latitude() << coordinate.longitude();
    if (writeAltitude) {
        coordinateArray << coordinate.altitude();
    }
    jsonValue = QJsonValue(coordinateArray);
}

bool coordinateArrayFromJson(const QJsonValue& jsonValue, bool altitudeRequired, QVariantList& rgVarPoints,
                             QString& errorString)
{
    if (!jsonValue.isArray()) {
        errorString = tr("value for coordinate array is not array");
        return false;
    }
    const QJsonArray rgJsonPoints = jsonValue.toArray();
    // Earlier content is dropped before the points are read, so on a bad point the list holds the
    // points that preceded it.
    rgVarPoints.clear();
    for (const QJsonValue& point : rgJsonPoints) {
        QGeoCoordinate coordinate;
        if (!coordinateFromJson(point, altitudeRequired, coordinate, errorString)) {
            return false;
        }
        rgVarPoints.append(QVariant::fromValue(coordinate));
    }
    return true;
}

bool coordinateListFromJson(const QJsonValue& jsonValue, QList<QGeoCoordinate>& rgPoints, QString& errorString)
{
    // Reading into a temporary list first keeps rgPoints unchanged if any point is refused.
    QVariantList rgVarPoints;
    if (!coordinateArrayFromJson(jsonValue, true /* altitudeRequired */, rgVarPoints, errorString)) {
        return false;
    }
    rgPoints.clear();
    for (const QVariant& point : qAsConst(rgVarPoints)) {
        rgPoints.append(point.value<QGeoCoordinate>());
    }
    return true;
}

// Points are written without altitude, so the result must be read back with altitudeRequired
// false; coordinateListFromJson would refuse its two-value points.
void coordinateArrayToJson(const QVariantList& rgVarPoints, QJsonValue& jsonValue)
{
    QJsonArray rgJsonPoints;
    for (const QVariant& point : rgVarPoints) {
        QJsonValue jsonPoint;
        coordinateToJson(point.value<QGeoCoordinate>(), false /* writeAltitude */, jsonPoint);
        rgJsonPoints.append(jsonPoint);
    }
    jsonValue = rgJsonPoints;
}

double doubleOrNaN(const QJsonValue& value)
{
    if (value.type() == QJsonValue::Null) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return value.toDouble();
}

} // namespace JsonHelper
