/*
 * Walks the log record by record, using each record's size to reach the next, and turns
 * camera_capture data into CaptureRecord objects. Three record types work together: 'F' supplies
 * the field offsets through parseFieldList, 'A' supplies the message id, and 'D' carries the
 * values that both are needed to read, so the first two have to come before the data. The offsets,
 * the id and the first unknown type are members that a new call does not reset.
 */
#include "ULogParser.h"

#include "VyrLoggingCategory.h"

#include <QtEndian>

#include <cstring>

// The header gives the array its value; before C++17 this definition is needed as well, because
// the array's address is passed to indexOf.
constexpr char ULogParser::kULogMagic[];

namespace {

constexpr int kHeaderSize = 16;
// Two bytes of payload size followed by one byte of type; the size does not include these three
// bytes.
constexpr int kRecordHeaderSize = 3;
// Array counts beyond a record's largest payload cannot describe a readable field.
constexpr int kMaxArrayCount = 65535;

template <typename T>
T readLE(const char* data)
{
    T value;
    memcpy(&value, data, sizeof(T));
    return qFromLittleEndian(value);
}

}

int ULogParser::sizeOfType(QString& typeName)
{
    if (typeName == QLatin1String("int8_t") || typeName == QLatin1String("uint8_t")) {
        return 1;
    } else if (typeName == QLatin1String("int16_t") || typeName == QLatin1String("uint16_t")) {
        return 2;
    } else if (typeName == QLatin1String("int32_t") || typeName == QLatin1String("uint32_t")) {
        return 4;
    } else if (typeName == QLatin1String("int64_t") || typeName == QLatin1String("uint64_t")) {
        return 8;
    } else if (typeName == QLatin1String("float")) {
        return 4;
    } else if (typeName == QLatin1String("double")) {
        return 8;
    } else if (typeName == QLatin1String("char") || typeName == QLatin1String("bool")) {
        return 1;
    }
    qWarning() << "Unknown type in ULog : " << typeName;
    // Zero doubles as the mark by which parseFieldList recognizes an unknown type.
    return 0;
}

// Offsets are running sums of the sizes of the fields before, counted from behind the message id:
// "uint64_t timestamp;uint64_t timestamp_utc;uint32_t seq;" gives 0, 8 and 16. Each field has to
// end with a semicolon; text behind the last one is ignored.
void ULogParser::parseFieldList(QString& fields)
{
    int offset = 0;
    int start = 0;
    int end = fields.indexOf(QLatin1Char(';'), start);
    while (end >= 0) {
        const int space = fields.indexOf(QLatin1Char(' '), start);
        // The space must lie before this field's semicolon; otherwise it belongs to a later field,
        // and the current part has no type and name to split.
        if (space >= 0 && space < end) {
            const QString typeText = fields.mid(start, space - start);
            const QString name = fields.mid(space + 1, end - space - 1);
            if (!name.contains(QLatin1String("_padding"))) {
                _cameraCaptureOffsets[name] = offset;
                int count = 1;
                QString baseType = typeText;
                const int open = typeText.indexOf(QLatin1Char('['));
                const int close = typeText.indexOf(QLatin1Char(']'));
                if (open >= 0 && close > open) {
                    bool ok = false;
                    // For "float[4]" the brackets are at 5 and 7, so the count is 4, the base type
                    // "float", and the next offset grows by 16.
                    count = typeText.mid(open + 1, close - open - 1).toInt(&ok);
                    // A count that is no number or no sensible size puts every later field
                    // out of reach; the offset then lies past any record.
                    if (!ok || count < 0 || count > kMaxArrayCount) {
                        count = kMaxArrayCount + 1;
                    }
                    baseType = typeText.left(open);
                }
                const int size = sizeOfType(baseType);
                // The unknown type is only noted here. Reading fails once a data record of the
                // message turns up, since offsets behind a field of unknown size cannot be
                // computed.
                if (size == 0 && _unknownType.isEmpty()) {
                    _unknownType = baseType;
                }
                // Bounded: at most 8 x 65536 per field, and the sum is capped far below INT_MAX.
                offset = qMin(offset + count * size, 0x1000000);
            }
        }
        start = end + 1;
        end = fields.indexOf(QLatin1Char(';'), start);
    }
}

bool ULogParser::readCaptureRecords(QByteArray& log, QList<CaptureRecord*>& records, QString& errorMessage)
{
    errorMessage.clear();
    // The search relies on the zero that ends kULogMagic, and it accepts the magic at any place in
    // the log.
    if (log.indexOf(kULogMagic) < 0) {
        errorMessage = tr("Could not detect ULog file header magic");
        return false;
    }

    const qint64 fileSize = log.size();
    const char* data = log.constData();
    // Records already in the list belong to earlier work; this mark keeps them out of the clean-up
    // and the success test below.
    const int recordsBefore = records.size();
    bool found = false;
    qint64 position = kHeaderSize;

    while (position + kRecordHeaderSize <= fileSize) {
        const int size = readLE<quint16>(data + position);
        const char type = data[position + 2];
        const qint64 payload = position + kRecordHeaderSize;
        if (payload + size > fileSize) {
            // The record runs past the end of the file: it and anything after it are skipped.
            qCDebug(GeotaggingLog) << "ULog record at" << position << "runs past the end of the file";
            break;
        }

        switch (type) {
        case 'A':
            if (size > kMaxAddMessagePayload) {
                qCDebug(GeotaggingLog) << "Skipping oversized ULog 'A' record at" << position;
            } else if (size >= 3) {
                // The name starts at byte 3, behind the id at bytes 1 and 2, and may be followed
                // by a zero and more bytes. split() returns at least one part even for an empty
                // name, so first() has an element.
                const QByteArray name = QByteArray(data + payload + 3, size - 3).split('\0').first();
                if (name.contains("camera_capture")) {
                    _cameraCaptureMsgID = readLE<quint16>(data + payload + 1);
                    found = true;
                }
            }
            break;
        case 'D':
            // The id is meaningful only after a matching 'A' record; without found, its initial 0
            // could match the data of another message.
            if (found && size >= 2 && readLE<quint16>(data + payload) == _cameraCaptureMsgID) {
                if (!_unknownType.isEmpty()) {
                    errorMessage = tr("Unknown field type \"%1\" in the camera_capture format of this ULog").arg(_unknownType);
                    // Only the records added by this call are deleted, and they leave the list as
                    // well, so the caller keeps no dangling pointers.
                    qDeleteAll(records.begin() + recordsBefore, records.end());
                    records.erase(records.begin() + recordsBefore, records.end());
                    return false;
                }
                const qint64 fieldsStart = payload + 2;
                const qint64 fieldsEnd = payload + size;
                bool fits = true;
                auto field = [&](const char* name, int width) -> const char* {
                    const int offset = _cameraCaptureOffsets.value(QLatin1String(name), 0);
                    // Checks the field against the end of its own record, not just the end of the
                    // file. The capped offset of 16777216 exceeds the largest payload of 65535, so
                    // a field behind a bad array count fails here.
                    if (fieldsStart + offset + width > fieldsEnd) {
                        fits = false;
                        return nullptr;
                    }
                    return data + fieldsStart + offset;
                };
                const char* utc = field("timestamp_utc", 8);
                const char* seq = field("seq", 4);
                const char* lat = field("lat", 8);
                const char* lon = field("lon", 8);
                const char* alt = field("alt", 4);
                if (!fits) {
                    qCDebug(GeotaggingLog) << "Skipping a camera_capture record too short for its fields at" << position;
                    // This leaves the switch only; position still advances below, and reading goes
                    // on with the next record.
                    break;
                }
                auto* record = new CaptureRecord;
                // The logged value is in microseconds: 1500000 becomes 1.5 seconds.
                record->utcSeconds = static_cast<double>(readLE<quint64>(utc)) / 1000000.0;
                record->sequence = readLE<qint32>(seq);
                // Floating-point fields are read as integers of the same width, so that the byte
                // order is corrected before the bits are taken as a double or float.
                quint64 bits = readLE<quint64>(lat);
                memcpy(&record->latitude, &bits, sizeof(double));
                bits = readLE<quint64>(lon);
                double longitude;
                memcpy(&longitude, &bits, sizeof(double));
                record->longitude = CaptureRecord::normalizedLongitude(longitude);
                const quint32 altBits = readLE<quint32>(alt);
                memcpy(&record->altitude, &altBits, sizeof(float));
                records.append(record);
            }
            break;
        case 'F':
            if (size > kMaxFormatPayload) {
                qCDebug(GeotaggingLog) << "Skipping oversized ULog 'F' record at" << position;
            } else {
                const QByteArray text = QByteArray(data + payload, size).split('\0').first();
                const int colon = text.indexOf(':');
                // The whole name before the colon must match, so a format whose name merely starts
                // with "camera_capture" does not alter the offsets.
                if (colon >= 0 && text.left(colon) == "camera_capture") {
                    QString fields = QString::fromLatin1(text.mid(colon + 1));
                    parseFieldList(fields);
                }
            }
            break;
        default:
            break;
        }
        // Record types not handled above are passed over by their size. Even an empty record moves
        // position by three bytes, so the loop ends.
        position = payload + size;
    }

    if (records.size() == recordsBefore) {
        errorMessage = tr("Could not detect camera_capture packets in ULog");
        return false;
    }
    return true;
}
