#include "FirmwareImage.h"

#include "CompInfoParam.h"
#include "JsonHelper.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"
#include "VyrTemporaryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <zlib.h>

#include <cmath>

#include <vector>

namespace {

const char* const kJsonBoardIdKey           = "board_id";
const char* const kJsonImageKey             = "image";
const char* const kJsonImageSizeKey         = "image_size";
const char* const kJsonParameterXmlKey      = "parameter_xml";
const char* const kJsonParameterXmlSizeKey  = "parameter_xml_size";
const char* const kJsonAirframeXmlKey       = "airframe_xml";
const char* const kJsonAirframeXmlSizeKey   = "airframe_xml_size";
const char* const kJsonMavAutopilotKey      = "mav_autopilot";

constexpr uint32_t kBoardIdPX4FMUV2 = 9;
constexpr uint32_t kBoardIdPX4FMUV3 = 255;
constexpr int      kMavAutopilotPX4 = 12;

/// Inflates a zlib stream (RFC 1950) into at most maxBytes + 1 bytes, so that a stream that
/// inflates to more than announced is seen without inflating all of it. Empty on a damaged
/// stream.
QByteArray inflateBounded(const QByteArray& compressed, int maxBytes)
{
    QByteArray output(maxBytes + 1, Qt::Uninitialized);
    z_stream stream {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    if (inflateInit(&stream) != Z_OK) {
        return QByteArray();
    }
    const int result = inflate(&stream, Z_FINISH);
    const qint64 produced = static_cast<qint64>(stream.total_out);
    inflateEnd(&stream);
    // Z_BUF_ERROR with a full buffer: more output than room for it.
    if (result != Z_STREAM_END && !(result == Z_BUF_ERROR && stream.avail_out == 0)) {
        return QByteArray();
    }
    output.resize(static_cast<int>(produced));
    return output;
}

} // namespace

FirmwareImage::FirmwareImage(QObject* parent)
    : QObject(parent)
{
}

bool FirmwareImage::hexBlock(int index, HexBlock& block) const
{
    if (index < 0 || index >= _hexBlocks.count()) {
        return false;
    }
    block = _hexBlocks[index];
    return true;
}

bool FirmwareImage::load(const QString& imageFilename, uint32_t boardId)
{
    _imageSize = 0;
    _imageBoardId = boardId;

    if (imageFilename.endsWith(QLatin1String(".bin"))) {
        _binFormat = true;
        QFile binFile(imageFilename);
        if (!binFile.open(QIODevice::ReadOnly)) {
            emit statusMessage(tr("Unabled to open firmware file %1, %2").arg(imageFilename, binFile.errorString()));
            return false;
        }
        const qint64 size = binFile.size();
        binFile.close();
        if (size > static_cast<qint64>(UINT32_MAX)) {
            emit statusMessage(tr("Firmware file is too large: %1").arg(imageFilename));
            return false;
        }
        // Nothing to program: the board would be erased and left empty.
        if (size == 0) {
            emit statusMessage(tr("Firmware file is empty: %1").arg(imageFilename));
            return false;
        }
        _imageSize = static_cast<uint32_t>(size);
        _binFile = imageFilename;
        return true;
    }
    if (imageFilename.endsWith(QLatin1String(".px4")) || imageFilename.endsWith(QLatin1String(".apj"))) {
        _binFormat = true;
        return _px4Load(imageFilename);
    }
    if (imageFilename.endsWith(QLatin1String(".ihx"))) {
        _binFormat = false;
        return _ihxLoad(imageFilename);
    }
    emit statusMessage(tr("Unsupported file format"));
    return false;
}

bool FirmwareImage::_ihxLoad(const QString& imageFilename)
{
    _imageSize = 0;
    _hexBlocks.clear();

    QFile ihxFile(imageFilename);
    if (!ihxFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        emit statusMessage(tr("Unable to open firmware file %1, error: %2").arg(imageFilename, ihxFile.errorString()));
        return false;
    }
    if (ihxFile.size() > kMaxFileSize) {
        emit statusMessage(tr("Firmware file is too large: %1").arg(imageFilename));
        return false;
    }

    const QString tooShort = tr("Incorrectly formatted line in .ihx file, line too short");
    // Reads width hexadecimal digits; false when the line ends first or a digit is not one.
    auto readHex = [&ihxFile](int width, uint& value) {
        const QByteArray digits = ihxFile.read(width);
        if (digits.size() != width) {
            return false;
        }
        bool ok = false;
        value = digits.toUInt(&ok, 16);
        // toUInt accepts a leading sign or "0x"; a record has plain digits only.
        for (char c : digits) {
            if (!isxdigit(static_cast<unsigned char>(c))) {
                return false;
            }
        }
        return ok;
    };

    // Every flash address a record has written: a byte written twice means records that
    // overlap or repeat, and a radio programmed from them would not hold the file's image.
    std::vector<bool> written(0x10000, false);

    int lineNumber = 0;
    while (true) {
        lineNumber++;
        char c = 0;
        if (!ihxFile.getChar(&c) || c != ':') {
            emit statusMessage(tr("Incorrectly formatted .ihx file, line does not begin with :"));
            return false;
        }

        uint blockByteCount = 0;
        uint address = 0;
        uint recordType = 0;
        if (!readHex(2, blockByteCount) || !readHex(4, address) || !readHex(2, recordType)) {
            emit statusMessage(tooShort);
            return false;
        }
        QByteArray bytes;
        bytes.reserve(static_cast<int>(blockByteCount));
        for (uint i = 0; i < blockByteCount; i++) {
            uint byte = 0;
            if (!readHex(2, byte)) {
                emit statusMessage(tooShort);
                return false;
            }
            bytes.append(static_cast<char>(byte));
        }
        uint checksum = 0;
        if (!readHex(2, checksum)) {
            emit statusMessage(tooShort);
            return false;
        }

        // Every byte of the record, the checksum included, adds up to 0 modulo 256. A line that
        // does not is damaged and would put wrong bytes into the radio.
        uint sum = blockByteCount + (address >> 8) + (address & 0xFF) + recordType + checksum;
        for (char byte : qAsConst(bytes)) {
            sum += static_cast<uchar>(byte);
        }
        if ((sum & 0xFF) != 0) {
            emit statusMessage(tr("Checksum mismatch in .ihx file on line %1").arg(lineNumber));
            return false;
        }

        if (recordType != 0 && recordType != 1) {
            emit statusMessage(tr("Unsupported record type in file: %1").arg(recordType));
            return false;
        }
        if (recordType == 1) {
            qCDebug(FirmwareUpgradeLog) << "_ihxLoad - EOF";
            ihxFile.close();
            if (_imageSize == 0) {
                _hexBlocks.clear();
                emit statusMessage(tr("Firmware file holds no data: %1").arg(imageFilename));
                return false;
            }
            return true;
        }

        // Only 16-bit addresses exist: a record may end at 0xFFFF, not beyond.
        if (address + blockByteCount > 0x10000) {
            emit statusMessage(tr("Record on line %1 of .ihx file runs past address 0xFFFF").arg(lineNumber));
            return false;
        }

        for (uint i = address; i < address + blockByteCount; i++) {
            if (written[i]) {
                emit statusMessage(tr("Record on line %1 of .ihx file overlaps an earlier record at address 0x%2")
                                   .arg(lineNumber).arg(i, 4, 16, QLatin1Char('0')));
                _hexBlocks.clear();
                _imageSize = 0;
                return false;
            }
            written[i] = true;
        }

        if (!_hexBlocks.isEmpty()
            && static_cast<uint>(_hexBlocks.last().address) + static_cast<uint>(_hexBlocks.last().bytes.size()) == address) {
            _hexBlocks.last().bytes.append(bytes);
        } else {
            if (_hexBlocks.count() >= kMaxHexBlocks) {
                emit statusMessage(tr("Firmware file has more than %1 blocks").arg(kMaxHexBlocks));
                _hexBlocks.clear();
                _imageSize = 0;
                return false;
            }
            HexBlock block;
            block.address = static_cast<quint16>(address);
            block.bytes = bytes;
            _hexBlocks.append(block);
            qCDebug(FirmwareUpgradeVerboseLog) << QStringLiteral("_ihxLoad - new block - address:%1 size:%2 block:%3")
                                                  .arg(address).arg(blockByteCount).arg(_hexBlocks.count());
        }
        _imageSize += blockByteCount;

        ihxFile.readLine();
    }
}

bool FirmwareImage::_px4Load(const QString& imageFilename)
{
    _imageSize = 0;

    QFile px4File(imageFilename);
    if (!px4File.open(QIODevice::ReadOnly | QIODevice::Text)) {
        emit statusMessage(tr("Unable to open firmware file %1, error: %2").arg(imageFilename, px4File.errorString()));
        return false;
    }
    if (px4File.size() > kMaxFileSize) {
        emit statusMessage(tr("Firmware file is too large: %1").arg(imageFilename));
        return false;
    }
    const QByteArray bytes = px4File.readAll();
    px4File.close();

    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isNull() || !doc.isObject()) {
        emit statusMessage(tr("Supplied file is not a valid JSON document"));
        return false;
    }
    const QJsonObject px4Json = doc.object();

    QString errorString;
    const QStringList requiredKeys = { kJsonBoardIdKey, kJsonImageKey, kJsonImageSizeKey };
    if (!JsonHelper::checkRequiredKeys(px4Json, requiredKeys, errorString)) {
        emit statusMessage(tr("Firmware file missing required key: %1").arg(errorString));
        return false;
    }
    const QStringList keys = { kJsonBoardIdKey, kJsonImageKey, kJsonImageSizeKey,
                               kJsonParameterXmlKey, kJsonParameterXmlSizeKey,
                               kJsonAirframeXmlKey, kJsonAirframeXmlSizeKey, kJsonMavAutopilotKey };
    const QList<QJsonValue::Type> types = { QJsonValue::Double, QJsonValue::String, QJsonValue::Double,
                                            QJsonValue::String, QJsonValue::Double,
                                            QJsonValue::String, QJsonValue::Double, QJsonValue::Double };
    if (!JsonHelper::checkKeyTypes(px4Json, keys, types, errorString)) {
        emit statusMessage(tr("Firmware file has invalid key: %1").arg(errorString));
        return false;
    }

    const qint64 firmwareBoardId = px4Json[kJsonBoardIdKey].toVariant().toLongLong();
    const bool boardMatches = firmwareBoardId == static_cast<qint64>(_imageBoardId)
                              || (firmwareBoardId == kBoardIdPX4FMUV2 && _imageBoardId == kBoardIdPX4FMUV3);
    if (!boardMatches) {
        emit statusMessage(tr("Downloaded firmware board id does not match hardware board id: %1 != %2")
                           .arg(firmwareBoardId).arg(_imageBoardId));
        return false;
    }

    emit statusMessage(tr("MAV_AUTOPILOT = %1").arg(px4Json[kJsonMavAutopilotKey].toInt(kMavAutopilotPX4)));

    _writeMetaData(px4Json, kJsonParameterXmlSizeKey, kJsonParameterXmlKey,
                   VyrApplication::cachedParameterMetaDataFile(), true);
    _writeMetaData(px4Json, kJsonAirframeXmlSizeKey, kJsonAirframeXmlKey,
                   VyrApplication::cachedAirframeMetaDataFile(), false);

    QByteArray imageBytes;
    if (!_decompressJsonValue(px4Json, kJsonImageSizeKey, kJsonImageKey, imageBytes)) {
        return false;
    }
    _imageSize = static_cast<uint32_t>(imageBytes.size());

    // The bootloader programs whole 32-bit words.
    while (imageBytes.size() % 4 != 0) {
        imageBytes.append(static_cast<char>(0xFF));
    }

    // A new file of our own beside the input, never a fixed name something else could hold.
    VyrTemporaryFile decompressFile(QStringLiteral("PX4FlashUpgrade-XXXXXX.bin"));
    decompressFile.setFolder(QFileInfo(imageFilename).absolutePath());
    if (!decompressFile.open(QIODevice::WriteOnly)) {
        emit statusMessage(tr("Unable to open decompressed file %1 for writing, error: %2")
                           .arg(decompressFile.fileName(), decompressFile.errorString()));
        _imageSize = 0;
        return false;
    }
    decompressFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const qint64 written = decompressFile.write(imageBytes);
    const bool flushed = decompressFile.flush();
    if (written != imageBytes.size() || !flushed) {
        emit statusMessage(tr("Write failed for decompressed image file, error: %1").arg(decompressFile.errorString()));
        decompressFile.close();
        decompressFile.remove();
        _imageSize = 0;
        return false;
    }
    decompressFile.close();
    _binFile = decompressFile.fileName();
    return true;
}

void FirmwareImage::_writeMetaData(const QJsonObject& jsonObject, const QString& sizeKey, const QString& bytesKey,
                                   const QString& fileName, bool parameter)
{
    QByteArray xml;
    if (!_decompressJsonValue(jsonObject, sizeKey, bytesKey, xml)) {
        return;
    }
    // The settings folder may not exist yet on a first start.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile xmlFile(fileName);
    if (!xmlFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit statusMessage((parameter ? tr("Unable to open parameter meta data file %1 for writing, error: %2")
                                      : tr("Unable to open airframe meta data file %1 for writing, error: %2"))
                           .arg(fileName, xmlFile.errorString()));
    } else {
        const qint64 written = xmlFile.write(xml);
        const bool flushed = xmlFile.flush();
        if (written != xml.size() || !flushed) {
            emit statusMessage((parameter ? tr("Write failed for parameter meta data file, error: %1")
                                          : tr("Write failed for airframe meta data file, error: %1"))
                               .arg(xmlFile.errorString()));
            xmlFile.close();
            xmlFile.remove();
        } else {
            xmlFile.close();
        }
    }
    // The versioned cache takes its own copy of the new parameter metadata.
    if (parameter) {
        CompInfoParam::_cachePX4MetaDataFile(fileName);
    }
}

bool FirmwareImage::_decompressJsonValue(const QJsonObject& jsonObject, const QString& sizeKey,
                                         const QString& bytesKey, QByteArray& decompressedBytes)
{
    decompressedBytes.clear();

    if (!jsonObject.contains(sizeKey)) {
        emit statusMessage(tr("Firmware file missing %1 key").arg(sizeKey));
        return false;
    }
    const double sizeValue = jsonObject[sizeKey].toDouble();
    if (!(sizeValue >= 1) || std::trunc(sizeValue) != sizeValue) {
        emit statusMessage(tr("Firmware file has invalid decompressed size for %1").arg(sizeKey));
        return false;
    }
    // Refused before anything is inflated (the size is where the output buffer comes from) and
    // before the value is taken as an integer (1e30 is none).
    if (sizeValue > static_cast<double>(kMaxDecompressedSize)) {
        emit statusMessage(tr("Firmware file decompressed size for %1 is too large: %2 bytes, at most %3")
                           .arg(sizeKey).arg(sizeValue, 0, 'f', 0).arg(kMaxDecompressedSize));
        return false;
    }
    const int expectedSize = static_cast<int>(sizeValue);

    const QJsonValue bytesValue = jsonObject[bytesKey];
    if (!bytesValue.isString()) {
        emit statusMessage(tr("Could not find compressed bytes for %1 in Firmware file").arg(bytesKey));
        return false;
    }
    const QByteArray compressed = QByteArray::fromBase64(bytesValue.toString().toLatin1());

    decompressedBytes = inflateBounded(compressed, expectedSize);
    if (decompressedBytes.isEmpty()) {
        emit statusMessage(tr("Firmware file has 0 length %1").arg(bytesKey));
        return false;
    }
    if (decompressedBytes.size() == expectedSize) {
        emit statusMessage(tr("Successfully decompressed %1").arg(bytesKey));
        return true;
    }
    emit statusMessage(decompressedBytes.size() > expectedSize
                       ? tr("Firmware file has incorrect decompressed size for %1: expected %2, actual more than that")
                         .arg(bytesKey).arg(expectedSize)
                       : tr("Firmware file has incorrect decompressed size for %1: expected %2, actual %3")
                         .arg(bytesKey).arg(expectedSize).arg(decompressedBytes.size()));
    decompressedBytes.clear();
    return false;
}
