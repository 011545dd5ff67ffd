/*
 * Writes firmware files of each supported kind (".px4", ".apj", ".bin" and ".ihx") to a temporary
 * directory, loads them with FirmwareImage and checks what comes out. The JSON formats carry
 * compressed values that must inflate to their stated size, while the Intel HEX format is turned
 * into address blocks. Loads go through _load(), which gathers the image's status messages in
 * _status, so that tests can check the reason for a result as well as the result. That list, the
 * directory and the cached metadata files are reset before every row.
 */
#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "FirmwareImage.h"
#include "SettingsTestEnvironment.h"
#include "VyrApplication.h"

namespace {

/// A value as a ".px4" file carries it: the zlib stream, base64-encoded.
QString compressedValue(const QByteArray& bytes)
{
    // qCompress puts a 4-byte length in front of the zlib stream.
    return QString::fromLatin1(qCompress(bytes).mid(4).toBase64());
}

// Byte i is (i * 7 + 3) mod 256, which repeats only after 256 bytes, so misplaced or missing bytes
// show up in a comparison. Calls with different sizes share their beginning, which lets px4Load()
// rebuild the expected bytes from the size alone.
QByteArray imageBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; i++) {
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    return bytes;
}

/// One Intel HEX record with its checksum.
QByteArray hexRecord(int type, int address, const QByteArray& data, int checksumError = 0)
{
    QByteArray record;
    record.append(static_cast<char>(data.size()));
    record.append(static_cast<char>((address >> 8) & 0xFF));
    record.append(static_cast<char>(address & 0xFF));
    record.append(static_cast<char>(type));
    record.append(data);
    int sum = 0;
    for (char c : qAsConst(record)) {
        sum += static_cast<uchar>(c);
    }
    // With checksumError at 0 the record adds up to 0 mod 256 and is valid. Any other value from 1
    // to 255 shifts the checksum by that amount and spoils just this field.
    record.append(static_cast<char>((-sum + checksumError) & 0xFF));
    return ":" + record.toHex().toUpper() + "\r\n";
}

} // namespace

// Helpers _write() and _load() do the file and signal work; the slots ending in _data hold the
// rows for the slot of the same name.
class TestFirmwareImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void px4Load_data();
    void px4Load();
    void decompressedImageIsPrivateAndNew();
    void metadataWrittenToCache();
    void binLoad();
    void ihxLoad_data();
    void ihxLoad();
    void ihxBlockCountLimit_data();
    void ihxBlockCountLimit();

private:
    // Returns the path of the new file, or an empty string if it could not be written in full.
    QString _write(const QString& name, const QByteArray& contents);
    bool    _load(FirmwareImage& image, const QString& path, uint32_t boardId);

    // Made once and kept for all tests, unlike the directory and the messages.
    QScopedPointer<SettingsTestEnvironment> _environment;
    QScopedPointer<QTemporaryDir> _dir;
    // Messages of all images loaded in the current row, oldest first; last() therefore belongs to
    // the most recent load.
    QStringList                 _status;
};

// Runs once, ahead of the first init(), so the environment is in place before VyrApplication is
// asked for its cache paths.
void TestFirmwareImage::initTestCase()
{
    _environment.reset(new SettingsTestEnvironment());
}

// Runs before each row. Assigning a new directory deletes the previous one together with its
// files.
void TestFirmwareImage::init()
{
    _dir.reset(new QTemporaryDir());
    QVERIFY(_dir->isValid());
    _status.clear();
    // Without this, metadata cached by an earlier load could make metadataWrittenToCache() pass. A
    // file that does not exist is no error here, as the result is ignored.
    QFile::remove(VyrApplication::cachedParameterMetaDataFile());
    QFile::remove(VyrApplication::cachedAirframeMetaDataFile());
}

QString TestFirmwareImage::_write(const QString& name, const QByteArray& contents)
{
    const QString path = _dir->filePath(name);
    QFile file(path);
    // A partial write counts as a failure too. On success the file is closed when it goes out of
    // scope, so its contents are flushed before the caller loads it.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        return QString();
    }
    return path;
}

bool TestFirmwareImage::_load(FirmwareImage& image, const QString& path, uint32_t boardId)
{
    // Connected ahead of load(), as the messages are emitted while it runs. Calling this twice for
    // one image would connect twice and record each message twice; the tests load each image once.
    connect(&image, &FirmwareImage::statusMessage, this, [this](const QString& text) { _status.append(text); });
    return image.load(path, boardId);
}

// Most rows copy one valid document and change a single key, so a failure can be traced to that
// key. The copies are independent: changing one leaves base as it was.
void TestFirmwareImage::px4Load_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<uint>("boardId");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<QString>("report");

    // 1001 is not a multiple of 4, so the written image has to be padded, to 1004 bytes.
    const QByteArray image = imageBytes(1001);
    QJsonObject base;
    base["board_id"] = 50;
    base["image"] = compressedValue(image);
    base["image_size"] = image.size();
    // The indented form puts a space after each colon and the compact form does not; both have to
    // load.
    const QByteArray plain = QJsonDocument(base).toJson(QJsonDocument::Indented);
    const QByteArray compact = QJsonDocument(base).toJson(QJsonDocument::Compact);

    // Metadata is optional: its absence is reported, yet the image loads.
    QTest::newRow("1001 bytes, no metadata") << "fw.px4" << plain << 50u << true << 1001
                                             << "Firmware file missing parameter_xml_size key";
    QTest::newRow("apj") << "fw.apj" << plain << 50u << true << 1001 << "Successfully decompressed image";
    // Read from the parsed document: no space after the colon loads as well.
    QTest::newRow("no space after colon") << "fw.px4" << compact << 50u << true << 1001
                                          << "Successfully decompressed image";
    // The message gives the file's id first, then the board's.
    QTest::newRow("other board") << "fw.px4" << plain << 51u << false << 0
                                 << "Downloaded firmware board id does not match hardware board id: 50 != 51";

    // Firmware for board 9 is accepted on a board reporting 255, but not the other way round, as
    // the next row shows. The file has no mav_autopilot key, and the reported value is then 12.
    QJsonObject fmuv2 = base;
    fmuv2["board_id"] = 9;
    QTest::newRow("board 9 on 255") << "fw.px4" << QJsonDocument(fmuv2).toJson() << 255u << true << 1001
                                    << "MAV_AUTOPILOT = 12";
    QJsonObject fmuv3 = base;
    fmuv3["board_id"] = 255;
    QTest::newRow("board 255 on 9") << "fw.px4" << QJsonDocument(fmuv3).toJson() << 9u << false << 0
                                    << "Downloaded firmware board id does not match hardware board id: 255 != 9";

    QJsonObject autopilot = base;
    autopilot["mav_autopilot"] = 3;
    QTest::newRow("mav_autopilot") << "fw.apj" << QJsonDocument(autopilot).toJson() << 50u << true << 1001
                                   << "MAV_AUTOPILOT = 3";

    QJsonObject oversized = base;
    // 17 MiB is 17825792 bytes, above the bound of 16 MiB (16777216). The stated size alone
    // decides, as the compressed data still holds 1001 bytes.
    oversized["image_size"] = 17 * 1024 * 1024;
    QTest::newRow("size above bound") << "fw.px4" << QJsonDocument(oversized).toJson() << 50u << false << 0
                                      << "Firmware file decompressed size for image_size is too large: 17825792 bytes, at most 16777216";
    // A size no integer holds is refused before it is taken as one; the image still loads.
    QJsonObject hugeXml = base;
    hugeXml["parameter_xml"] = compressedValue("<xml/>");
    // The digits in the expected text are those of the double nearest to 1e30. This concerns
    // optional metadata, so the image itself still loads.
    hugeXml["parameter_xml_size"] = 1e30;
    QTest::newRow("parameter_xml_size 1e30") << "fw.px4" << QJsonDocument(hugeXml).toJson() << 50u << true << 1001
                                             << "Firmware file decompressed size for parameter_xml_size is too large: "
                                                "1000000000000000019884624838656 bytes, at most 16777216";
    QJsonObject longer = base;
    // One byte less than the data really holds. The message can say only that there is more, not
    // how much.
    longer["image_size"] = 1000;
    QTest::newRow("inflates to more") << "fw.px4" << QJsonDocument(longer).toJson() << 50u << false << 0
                                      << "Firmware file has incorrect decompressed size for image: expected 1000, actual more than that";
    QJsonObject shorter = base;
    // Here the whole stream is read, so the message can give the actual size of 1001.
    shorter["image_size"] = 2000;
    QTest::newRow("inflates to less") << "fw.px4" << QJsonDocument(shorter).toJson() << 50u << false << 0
                                      << "Firmware file has incorrect decompressed size for image: expected 2000, actual 1001";
    QJsonObject zero = base;
    zero["image_size"] = 0;
    QTest::newRow("size 0") << "fw.px4" << QJsonDocument(zero).toJson() << 50u << false << 0
                            << "Firmware file has invalid decompressed size for image_size";
    QJsonObject damaged = base;
    // Acceptable as base64 but not as a zlib stream. The stated size is still 1001, so the refusal
    // comes from the data.
    damaged["image"] = QStringLiteral("AAAAAAAA");
    QTest::newRow("damaged stream") << "fw.px4" << QJsonDocument(damaged).toJson() << 50u << false << 0
                                    << "Firmware file has 0 length image";

    QJsonObject missing = base;
    missing.remove("image_size");
    QTest::newRow("required key missing") << "fw.px4" << QJsonDocument(missing).toJson() << 50u << false << 0
                                          << "Firmware file missing required key: The following required keys are missing: image_size";
    QJsonObject wrongType = base;
    // A number inside a string is not converted; the message lists the key, the type found and the
    // type expected.
    wrongType["board_id"] = QStringLiteral("50");
    QTest::newRow("wrong type") << "fw.px4" << QJsonDocument(wrongType).toJson() << 50u << false << 0
                                << "Firmware file has invalid key: Incorrect value type - key:type:expected board_id:String:Double";
    QTest::newRow("not JSON") << "fw.px4" << QByteArray("{ \"board_id\": ") << 50u << false << 0
                              << "Supplied file is not a valid JSON document";
    // The extension is matched with regard to case, so ".BIN" is an unknown format although ".bin"
    // loads.
    QTest::newRow("upper-case extension") << "fw.BIN" << QByteArray(16, 'x') << 50u << false << 0
                                          << "Unsupported file format";
}

// Checks the result, the message and the size for each row, then, for images that load, the binary
// file written from the compressed data.
void TestFirmwareImage::px4Load()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, contents);
    QFETCH(uint, boardId);
    QFETCH(bool, loads);
    QFETCH(int, imageSize);
    QFETCH(QString, report);

    const QString path = _write(fileName, contents);
    QVERIFY(!path.isEmpty());
    FirmwareImage image;
    QCOMPARE(_load(image, path, boardId), loads);
    // Searches the whole list, since other messages can come before or after the expected one. On
    // failure all of them are printed, joined by a bar.
    QVERIFY2(_status.contains(report), qPrintable(_status.join(QLatin1Char('|'))));
    // The size excludes padding, 1001 and not 1004, and is 0 when the load failed.
    QCOMPARE(static_cast<int>(image.imageSize()), imageSize);
    if (!loads) {
        return;
    }
    QVERIFY(image.imageIsBinFormat());
    QFile bin(image.binFilename());
    QVERIFY(bin.open(QIODevice::ReadOnly));
    const QByteArray written = bin.readAll();
    // Padded to whole 32-bit words with erased flash bytes.
    QCOMPARE(written.size(), (imageSize + 3) / 4 * 4);
    QCOMPARE(written.left(imageSize), imageBytes(imageSize));
    // For 1001 bytes, (1001 + 3) / 4 * 4 = 1004, which leaves three bytes of 0xFF at the end.
    QCOMPARE(written.mid(imageSize), QByteArray(written.size() - imageSize, static_cast<char>(0xFF)));
}

// Loads the same file into two images and checks that each gets its own output file, with a name
// that does not clash and with restricted permissions.
void TestFirmwareImage::decompressedImageIsPrivateAndNew()
{
    // A file planted under the old fixed name, pointing elsewhere, is neither followed nor
    // overwritten.
    const QString victim = _write(QStringLiteral("victim.txt"), "keep me");
    QVERIFY(QFile::link(victim, _dir->filePath(QStringLiteral("PX4FlashUpgrade.bin"))));

    QJsonObject json;
    json["board_id"] = 50;
    json["image"] = compressedValue(imageBytes(256));
    json["image_size"] = 256;
    const QString path = _write(QStringLiteral("fw.px4"), QJsonDocument(json).toJson());

    FirmwareImage first;
    FirmwareImage second;
    QVERIFY(_load(first, path, 50));
    QVERIFY(_load(second, path, 50));
    // Both images exist at this point, so a shared name would mean that one had overwritten the
    // other's data.
    QVERIFY(first.binFilename() != second.binFilename());
    // The output goes next to the firmware file, the very directory that holds the planted link.
    QCOMPARE(QFileInfo(first.binFilename()).absolutePath(), QFileInfo(path).absolutePath());
    // Masks out the two read bits that matter, for group and others; neither may be set.
    QCOMPARE(QFileInfo(first.binFilename()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // Read after both loads, so a write through the link by either one would show.
    QFile victimFile(victim);
    QVERIFY(victimFile.open(QIODevice::ReadOnly));
    QCOMPARE(victimFile.readAll(), QByteArray("keep me"));
}

// Parameter and airframe descriptions in the firmware file are inflated and have to reach their
// cache files byte for byte.
void TestFirmwareImage::metadataWrittenToCache()
{
    const QByteArray parameterXml = "<parameters><version>3</version></parameters>\n";
    const QByteArray airframeXml = "<airframes><version>1</version></airframes>\n";
    QJsonObject json;
    json["board_id"] = 50;
    json["image"] = compressedValue(imageBytes(64));
    json["image_size"] = 64;
    json["parameter_xml"] = compressedValue(parameterXml);
    // The size keys hold the length before compression, which is what the inflated data is checked
    // against.
    json["parameter_xml_size"] = parameterXml.size();
    json["airframe_xml"] = compressedValue(airframeXml);
    json["airframe_xml_size"] = airframeXml.size();
    const QString path = _write(QStringLiteral("fw.px4"), QJsonDocument(json).toJson());

    FirmwareImage image;
    QVERIFY(_load(image, path, 50));
    QVERIFY(_status.contains(QStringLiteral("Successfully decompressed parameter_xml")));
    QVERIFY(_status.contains(QStringLiteral("Successfully decompressed airframe_xml")));

    // init() removed both cache files, so whatever is found here was written by the load above.
    QFile parameters(VyrApplication::cachedParameterMetaDataFile());
    QVERIFY(parameters.open(QIODevice::ReadOnly));
    QCOMPARE(parameters.readAll(), parameterXml);
    QFile airframes(VyrApplication::cachedAirframeMetaDataFile());
    QVERIFY(airframes.open(QIODevice::ReadOnly));
    QCOMPARE(airframes.readAll(), airframeXml);
}

// A ".bin" file is used where it lies: no copy is made, and its size is reported without padding,
// 333 and not 336.
void TestFirmwareImage::binLoad()
{
    const QString path = _write(QStringLiteral("fw.bin"), imageBytes(333));
    FirmwareImage image;
    QVERIFY(_load(image, path, 50));
    QVERIFY(image.imageIsBinFormat());
    QCOMPARE(image.binFilename(), path);
    QCOMPARE(image.imageSize(), 333u);

    // A path that was never written, to make the open fail.
    FirmwareImage missing;
    QVERIFY(!_load(missing, _dir->filePath(QStringLiteral("none.bin")), 50));
    QVERIFY(_status.last().startsWith(QStringLiteral("Unabled to open firmware file")));

    // A 0-byte file has nothing to program: the board would only be erased.
    const QString empty = _write(QStringLiteral("empty.bin"), QByteArray());
    FirmwareImage emptyImage;
    QVERIFY(!_load(emptyImage, empty, 50));
    QCOMPARE(_status.last(), QStringLiteral("Firmware file is empty: %1").arg(empty));
    // A refused file leaves the image with size 0.
    QCOMPARE(emptyImage.imageSize(), 0u);
}

// Rows cover how records join into blocks, the limits of the 16-bit address range and the ways a
// file can be malformed. An empty report means that no message is checked.
void TestFirmwareImage::ihxLoad_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("loads");
    // Flat pairs, so {0x0000, 32, 0x0100, 8} stands for two blocks, 32 bytes at 0x0000 and 8 bytes
    // at 0x0100.
    QTest::addColumn<QList<int>>("blocks");     // address, size, ...
    QTest::addColumn<QString>("report");

    const QByteArray eof = hexRecord(1, 0, QByteArray());
    // The second record starts at 0x0010, where the first ends, and joins it to make 32 bytes. The
    // third leaves a gap and starts a new block.
    QTest::newRow("blocks 32 + 8")
        << hexRecord(0, 0x0000, imageBytes(16)) + hexRecord(0, 0x0010, imageBytes(16)) + hexRecord(0, 0x0100, imageBytes(8)) + eof
        << true << QList<int>{ 0x0000, 32, 0x0100, 8 } << QString();
    // The last byte lands on 0xFFFF, the highest address a record can reach, and this is still
    // accepted.
    QTest::newRow("ends at 0xFFFF") << hexRecord(0, 0xFFF0, imageBytes(16)) + eof
                                    << true << QList<int>{ 0xFFF0, 16 } << QString();
    QTest::newRow("nothing after the end record read") << hexRecord(0, 0x0000, imageBytes(4)) + eof + "garbage\n"
                                                       << true << QList<int>{ 0x0000, 4 } << QString();
    // The explicit length of 2 is needed because the data starts with a zero byte, which would
    // otherwise end the string.
    QTest::newRow("type 4") << hexRecord(4, 0, QByteArray("\x00\x01", 2)) + eof << false << QList<int>()
                            << "Unsupported record type in file: 4";
    // The second record's checksum is off by one, and the message counts lines from 1.
    QTest::newRow("bad checksum") << hexRecord(0, 0x0000, imageBytes(16)) + hexRecord(0, 0x0010, imageBytes(16), 1) + eof
                                  << false << QList<int>() << "Checksum mismatch in .ihx file on line 2";
    // 0xFFF8 + 16 = 0x10008, so the last eight bytes would lie beyond the address range.
    QTest::newRow("past 0xFFFF") << hexRecord(0, 0xFFF8, imageBytes(16)) + eof << false << QList<int>()
                                 << "Record on line 1 of .ihx file runs past address 0xFFFF";
    // Running out of lines before an end record is reported as a line without its colon.
    QTest::newRow("no end record") << hexRecord(0, 0x0000, imageBytes(16)) << false << QList<int>()
                                   << "Incorrectly formatted .ihx file, line does not begin with :";
    // The length field promises 0x10 = 16 data bytes, but the line stops after two more digits.
    QTest::newRow("short line") << QByteArray(":10000000AB\r\n") << false << QList<int>()
                                << "Incorrectly formatted line in .ihx file, line too short";
    // The length field is not a hex number; this gives the same message as a line that is too
    // short.
    QTest::newRow("not hexadecimal") << QByteArray(":1G00000000\r\n") << false << QList<int>()
                                     << "Incorrectly formatted line in .ihx file, line too short";
    // Records that overlap or repeat would program some bytes twice and count them twice in
    // the image size.
    QTest::newRow("repeated record") << hexRecord(0, 0x0100, imageBytes(16)) + hexRecord(0, 0x0100, imageBytes(16)) + eof
                                     << false << QList<int>()
                                     << "Record on line 2 of .ihx file overlaps an earlier record at address 0x0100";
    // The third record covers 0x0008 to 0x0017 and collides with the second, which ends at 0x000F.
    // The records are out of address order, so comparing with the highest address so far would not
    // tell these cases apart.
    QTest::newRow("overlapping record") << hexRecord(0, 0x0100, imageBytes(16)) + hexRecord(0, 0x0000, imageBytes(16))
                                           + hexRecord(0, 0x0008, imageBytes(16)) + eof
                                        << false << QList<int>()
                                        << "Record on line 3 of .ihx file overlaps an earlier record at address 0x0008";
    // The second record ends where the first begins, which is not an overlap. Blocks grow at their
    // end only, so these stay separate and keep the order of the file.
    QTest::newRow("descending, touching") << hexRecord(0, 0x0010, imageBytes(16)) + hexRecord(0, 0x0000, imageBytes(16)) + eof
                                          << true << QList<int>{ 0x0010, 16, 0x0000, 16 } << QString();
    // Nothing to program: the board would only be erased.
    QTest::newRow("only the end record") << eof << false << QList<int>() << "Firmware file holds no data: %1";
}

// Loads the row's file and, if that succeeds, compares each block's address and length with the
// expected pairs.
void TestFirmwareImage::ihxLoad()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, loads);
    QFETCH(QList<int>, blocks);
    QFETCH(QString, report);

    const QString path = _write(QStringLiteral("radio.ihx"), contents);
    FirmwareImage image;
    QCOMPARE(_load(image, path, 78), loads);
    if (!report.isEmpty()) {
        // Fills in the path for the one report with a %1. The others have no place for it and stay
        // unchanged, though Qt logs a warning about the unused argument.
        QVERIFY2(_status.contains(report.arg(path)), qPrintable(_status.join(QLatin1Char('|'))));
    }
    if (!loads) {
        return;
    }
    QVERIFY(!image.imageIsBinFormat());
    QCOMPARE(image.hexBlockCount(), blocks.count() / 2);
    int total = 0;
    for (int i = 0; i < blocks.count() / 2; i++) {
        HexBlock block;
        QVERIFY(image.hexBlock(i, block));
        QCOMPARE(static_cast<int>(block.address), blocks[2 * i]);
        QCOMPARE(block.bytes.size(), blocks[2 * i + 1]);
        total += block.bytes.size();
    }
    HexBlock none;
    // An index one past the last block has to be refused, not read.
    QVERIFY(!image.hexBlock(image.hexBlockCount(), none));
    // The image size is the sum of the blocks' data; gaps between them do not count.
    QCOMPARE(static_cast<int>(image.imageSize()), total);
    // Picks out the row whose first block was joined from two records and checks that their bytes
    // follow each other in file order.
    if (blocks.first() == 0 && blocks.count() == 4) {
        HexBlock first;
        QVERIFY(image.hexBlock(0, first));
        QCOMPARE(first.bytes, imageBytes(16) + imageBytes(16));
    }
}

// The two rows sit on either side of the limit: 65535 blocks load, one more is refused.
void TestFirmwareImage::ihxBlockCountLimit_data()
{
    QTest::addColumn<int>("blocks");
    QTest::addColumn<bool>("loads");
    QTest::newRow("65,535 blocks") << 65535 << true;
    QTest::newRow("65,536 blocks") << 65536 << false;
}

void TestFirmwareImage::ihxBlockCountLimit()
{
    QFETCH(int, blocks);
    QFETCH(bool, loads);

    // One-byte records at falling addresses: none continues the block before it, none overlaps.
    QByteArray contents;
    // A one-byte record takes 15 characters: the colon, 12 hex digits and the line ending.
    contents.reserve(blocks * 15);
    // Even with 65536 records the last address is 0xFFFF - 65535 = 0, still in range, so the block
    // count is the sole reason for the refusal.
    for (int i = 0; i < blocks; i++) {
        contents += hexRecord(0, 0xFFFF - i, QByteArray(1, static_cast<char>(i)));
    }
    contents += hexRecord(1, 0, QByteArray());
    const QString path = _write(QStringLiteral("blocks.ihx"), contents);
    FirmwareImage image;
    QCOMPARE(_load(image, path, 78), loads);
    if (loads) {
        QCOMPARE(image.hexBlockCount(), blocks);
        QCOMPARE(static_cast<int>(image.imageSize()), blocks);
        HexBlock last;
        QVERIFY(image.hexBlock(blocks - 1, last));
        // With 65535 blocks, the last one is at 0xFFFF - 65534 = 1.
        QCOMPARE(static_cast<int>(last.address), 0xFFFF - (blocks - 1));
    } else {
        QVERIFY2(_status.contains(QStringLiteral("Firmware file has more than 65535 blocks")), qPrintable(_status.join(QLatin1Char('|'))));
        // A refused load leaves no blocks behind, not even those read before the limit was
        // reached.
        QCOMPARE(image.hexBlockCount(), 0);
    }
}

// Runs the slots with a QCoreApplication and no display. The class with Q_OBJECT is in this source
// file, so its moc output is included here.
QTEST_GUILESS_MAIN(TestFirmwareImage)
#include "tst_FirmwareImage.moc"
