/*
 * Turns general, events and actuators metadata files into what the rest of the program uses, and
 * defines the base holder and the receiver that drops everything. General metadata becomes a table
 * of URIs and CRCs keyed by type; a file that cannot be read, fails the key check or has a version
 * other than 1 leaves that table as it was. Events and actuators metadata go straight on to a
 * receiver, as a file name or a parsed document. That receiver is the null one from construction
 * on, so setJson can be called before setReceiver.
 */
#include "CompInfoGeneral.h"

#include "JsonHelper.h"
#include "VyrLoggingCategory.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

VYR_LOGGING_CATEGORY(CompInfoGeneralLog, "CompInfoGeneralLog")

namespace {

// Has no state, so one instance can serve holders of different components and types.
class NullMetadataReceiver : public CompInfoMetadataReceiver
{
public:
    void setEventsMetadata(uint8_t, const QString&) override {}
    void setActuatorsMetadata(const QJsonDocument&) override {}
};

/// A CRC key's value as the low 32 bits of a 64-bit integer (a number, or a text of decimal
/// digits); valid is whether the key is present at all.
uint32_t crcValue(const QJsonObject& object, const QString& key, bool& valid)
{
    valid = object.contains(key);
    if (!valid) {
        return 0;
    }
    bool ok = false;
    const qint64 value = object.value(key).toVariant().toLongLong(&ok);
    // The mask makes a CRC written as a signed number equal to its unsigned form: -1 and
    // 4294967295 both give 0xffffffff. A value that does not convert gives 0, while valid stays
    // true because the key is there.
    return ok ? static_cast<uint32_t>(static_cast<quint64>(value) & 0xffffffffu) : 0;
}

// A missing key and a value of another JSON type both come out as an empty string, so the
// emptiness test on the URI in setJson covers both.
QString textValue(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

CompInfoMetadataReceiver* CompInfoMetadataReceiver::nullReceiver()
{
    // Built on the first call and kept until the program ends; holders only borrow the pointer and
    // must not delete it.
    static NullMetadataReceiver receiver;
    return &receiver;
}

CompInfo::CompInfo(COMP_METADATA_TYPE type_, uint8_t compId_, Vehicle* vehicle_, QObject* parent)
    : QObject(parent)
    , type(type_)
    , vehicle(vehicle_)
    , compId(compId_)
{
}

//-----------------------------------------------------------------------------

CompInfoGeneral::CompInfoGeneral(uint8_t compId_, Vehicle* vehicle_, QObject* parent)
    : CompInfo(COMP_METADATA_TYPE_GENERAL, compId_, vehicle_, parent)
{
}

// Entries are added or replaced by type and none is removed, so a second file merges into the
// table of the first.
void CompInfoGeneral::setJson(const QString& metadataJsonFileName, const QString& /*translationJsonFileName*/)
{
    if (metadataJsonFileName.isEmpty()) {
        return;
    }

    QString errorString;
    QJsonDocument jsonDoc;
    if (!JsonHelper::readJsonFile(metadataJsonFileName, jsonDoc, errorString)) {
        qCWarning(CompInfoGeneralLog) << "Metadata json file open failed: compid:" << compId << errorString;
        return;
    }
    const QJsonObject jsonObj = jsonDoc.object();

    const QList<JsonHelper::KeyCheck> keyInfoList = {
        { QStringLiteral("version"),       QJsonValue::Double, true },
        { QStringLiteral("metadataTypes"), QJsonValue::Array,  true },
    };
    if (!JsonHelper::checkKeys(jsonObj, keyInfoList, errorString)) {
        qCWarning(CompInfoGeneralLog) << "Metadata json validation failed: compid:" << compId << errorString;
        return;
    }

    // toInt gives 0 for a number that is not whole, so 1.5 is refused just like 2.
    const int version = jsonObj.value(QStringLiteral("version")).toInt();
    if (version != 1) {
        qCWarning(CompInfoGeneralLog) << "Metadata json unsupported version" << version;
        return;
    }

    const QJsonArray rgMetadata = jsonObj.value(QStringLiteral("metadataTypes")).toArray();
    for (const QJsonValue& metadataValue : rgMetadata) {
        // An array element that is no object turns into an empty one here; it then has no numeric
        // type and is skipped without ending the loop.
        const QJsonObject metadataObj = metadataValue.toObject();
        const QJsonValue typeValue = metadataObj.value(QStringLiteral("type"));
        if (!typeValue.isDouble()) {
            continue;
        }
        const auto metadataType = static_cast<COMP_METADATA_TYPE>(typeValue.toInt());

        CompInfoUris typeUris;
        typeUris.uri                        = textValue(metadataObj, QStringLiteral("uri"));
        typeUris.uriFallback                = textValue(metadataObj, QStringLiteral("uriFallback"));
        typeUris.translationUri             = textValue(metadataObj, QStringLiteral("translationUri"));
        typeUris.translationUriFallback     = textValue(metadataObj, QStringLiteral("translationUriFallback"));
        typeUris.fileCrc                    = crcValue(metadataObj, QStringLiteral("fileCrc"), typeUris.fileCrcValid);
        typeUris.fileCrcFallback            = crcValue(metadataObj, QStringLiteral("fileCrcFallback"), typeUris.fileCrcFallbackValid);
        typeUris.translationFileCrc         = crcValue(metadataObj, QStringLiteral("translationFileCrc"), typeUris.translationFileCrcValid);
        typeUris.translationFileCrcFallback = crcValue(metadataObj, QStringLiteral("translationFileCrcFallback"), typeUris.translationFileCrcFallbackValid);

        // Only the main URI and the presence of its CRC are required; fallback and translation
        // fields may be missing and then stay empty or invalid. isTypeSupported answers from this
        // table, so a type rejected here counts as unsupported unless an earlier entry listed it.
        if (!typeUris.uri.isEmpty() && typeUris.fileCrcValid) {
            _typeUris[metadataType] = typeUris;
            qCDebug(CompInfoGeneralLog) << "Metadata type : uri : crc" << metadataType << typeUris.uri << typeUris.fileCrc;
        } else {
            qCWarning(CompInfoGeneralLog) << "Metadata missing required fields: type:uri:crcValid"
                                          << metadataType << typeUris.uri << typeUris.fileCrcValid;
        }
    }
}

//-----------------------------------------------------------------------------

CompInfoEvents::CompInfoEvents(uint8_t compId_, Vehicle* vehicle_, QObject* parent)
    : CompInfo(COMP_METADATA_TYPE_EVENTS, compId_, vehicle_, parent)
    , _receiver(CompInfoMetadataReceiver::nullReceiver())
{
}

void CompInfoEvents::setJson(const QString& metadataJsonFileName, const QString& /*translationJsonFileName*/)
{
    // An empty name is passed on too, which tells the receiver that no events file was obtained.
    _receiver->setEventsMetadata(compId, metadataJsonFileName);
}

//-----------------------------------------------------------------------------

CompInfoActuators::CompInfoActuators(uint8_t compId_, Vehicle* vehicle_, QObject* parent)
    : CompInfo(COMP_METADATA_TYPE_ACTUATORS, compId_, vehicle_, parent)
    , _receiver(CompInfoMetadataReceiver::nullReceiver())
{
}

void CompInfoActuators::setJson(const QString& metadataJsonFileName, const QString& /*translationJsonFileName*/)
{
    // Unlike events, a missing file is not reported: the receiver is not called at all.
    if (metadataJsonFileName.isEmpty()) {
        return;
    }
    QFile file(metadataJsonFileName);
    QJsonDocument document;
    if (file.open(QFile::ReadOnly | QFile::Text)) {
        document = QJsonDocument::fromJson(file.readAll());
    }
    // Reached after a failed open or parse as well, with the document still null, so the receiver
    // can tell a bad file from a good one.
    _receiver->setActuatorsMetadata(document);
}
