#pragma once

#include <QCoreApplication>
#include <QGeoCoordinate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QTranslator;

/// Stateless helpers through which every JSON reader checks its input: keys and their types,
/// the common file header, parse errors, coordinates as [lat, lon(, alt)] arrays, and the
/// localisation of the JSON metadata files shipped in the resources. Failures return false
/// (or an empty object) and write a readable message into the caller's error text.
namespace JsonHelper {

/// One row of a key table: name, expected JSON type and whether the key must be present.
struct KeyCheck {
    KeyCheck(const QString& key_, QJsonValue::Type type_, bool required_)
        : key(key_), type(type_), required(required_) {}
    QString          key;
    QJsonValue::Type type;
    bool             required;
};

// Common file header keys.
extern const char* jsonFileTypeKey;       ///< "fileType"
extern const char* jsonVersionKey;        ///< "version"
extern const char* jsonGroundStationKey;  ///< "groundStation"

bool    checkKeys(const QJsonObject& jsonObject, const QList<KeyCheck>& keyInfo, QString& errorString);
bool    checkRequiredKeys(const QJsonObject& jsonObject, const QStringList& keys, QString& errorString);
bool    checkKeyTypes(const QJsonObject& jsonObject, const QStringList& keys,
                      const QList<QJsonValue::Type>& types, QString& errorString);
QString jsonValueTypeName(QJsonValue::Type type);

/// Parses @p bytes; on a parse error logs an excerpt around the error's offset.
bool isJsonFile(const QByteArray& bytes, QJsonDocument& jsonDoc, QString& errorString);
bool readJsonFile(const QString& fileName, QJsonDocument& jsonDoc, QString& errorString);

/// Checks "fileType" and "version"; @p version receives the version read (0 for null or a
/// number that is not whole) also when the check fails.
bool checkFileHeader(const QJsonObject& jsonObject, const QString& expectedFileType,
                     int minSupportedVersion, int maxSupportedVersion, int& version, QString& errorString);

/// Opens a JSON file that the system ships, checks its header and localises it.
QJsonObject openInternalJsonFile(const QString& jsonFilename, const QString& expectedFileType,
                                 int minSupportedVersion, int maxSupportedVersion, int& version,
                                 QString& errorString);

/// The keys whose values are translated; fills in the defaults for the known file types.
QStringList localisationKeys(QJsonObject& jsonObject);
QJsonObject localiseObject(const QJsonObject& jsonObject, const QString& translateContext,
                           const QStringList& translateKeys);

/// The translator that localiseObject asks. Without one (the default) it asks the translators
/// installed in the application, among them the application's JSON translator.
void               setJsonTranslator(const QTranslator* translator);
const QTranslator* jsonTranslator();

bool coordinateFromJson(const QJsonValue& jsonValue, bool altitudeRequired, QGeoCoordinate& coordinate,
                        QString& errorString);
void coordinateToJson(const QGeoCoordinate& coordinate, bool writeAltitude, QJsonValue& jsonValue);
bool coordinateArrayFromJson(const QJsonValue& jsonValue, bool altitudeRequired, QVariantList& rgVarPoints,
                             QString& errorString);
bool coordinateListFromJson(const QJsonValue& jsonValue, QList<QGeoCoordinate>& rgPoints, QString& errorString);
void coordinateArrayToJson(const QVariantList& rgVarPoints, QJsonValue& jsonValue);

/// Null reads as a quiet NaN, any other value as its number (0 when it is not a number).
double doubleOrNaN(const QJsonValue& value);

} // namespace JsonHelper
