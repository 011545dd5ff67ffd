/*
 * Drives Bootloader against a ScriptedBootloader, which stands in for a PX4 board or a SiK radio
 * on a port and logs the commands it receives. Most tests script the device, open the client on
 * its port, run some of the steps board info, flash mode, erase, program, verify and reboot, then
 * compare the result, the exact error text and the device's log. A manual clock is shared by the
 * client's time source and the device, so it has to be installed before either is made and outlive
 * both. Images are written to a fresh temporary directory and loaded through FirmwareImage, as
 * program() and verify() take a loaded image.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "Bootloader.h"
#include "FirmwareImage.h"
#include "ProtocolTimeSource.h"
#include "ScriptedBootloader.h"
#include "VyrCrc32.h"

namespace {

// Byte i is (i * 7 + seed) mod 256. As 7 is odd, the pattern repeats only after 256 bytes, so a
// chunk that is shifted, swapped or sent twice does not match. With the default seed, byte 49 is
// 346 mod 256 = 90 (0x5A), the value the compare failure row expects.
QByteArray imageBytes(int size, int seed = 3)
{
    // The bytes start out undefined; the loop below sets each one.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; i++) {
        bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    }
    return bytes;
}

// Builds one Intel HEX line: length, 16-bit address, type, data and checksum, all as hex digits
// after a colon. The length field is a single byte, so data must stay at or below 255 bytes. The
// end record, type 1 with no data, comes out as ":00000001FF".
QByteArray hexRecord(int type, int address, const QByteArray& data)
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
    // The two's complement of the sum, so that all bytes of the record, checksum included, add up
    // to 0 mod 256. For the end record the sum is 1 and the checksum 0xFF.
    record.append(static_cast<char>(-sum & 0xFF));
    return ":" + record.toHex().toUpper() + "\r\n";
}

// Filters the device's log by command and keeps the order of arrival. Comparing the result with a
// list therefore checks the number of commands, their operands and their order in one go.
QList<uint32_t> operandsOf(const QList<ScriptedBootloader::Command>& commands, uint8_t cmd)
{
    QList<uint32_t> operands;
    for (const ScriptedBootloader::Command& command : commands) {
        if (command.cmd == cmd) {
            operands.append(command.operand);
        }
    }
    return operands;
}

// The innermost part of the time-out errors; each layer of the client puts its own prefix in
// front, so the expected texts are built by appending this.
const QString kTimeout = QStringLiteral("Timeout waiting for bytes to be available");

} // namespace

// Each test builds its own device and client as locals, which are gone before cleanup() destroys
// the clock they use. Slots ending in _data supply the rows for the slot of the same name, and a
// row runs between its own init() and cleanup().
class TestBootloader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void boardInfo_data();
    void boardInfo();
    void programAndVerifyBin_data();
    void programAndVerifyBin();
    void programFailureNamesAddress();
    void programRefusesChangedFile_data();
    void programRefusesChangedFile();
    void erase_data();
    void erase();
    void radioBootloaderIhx();
    void radioAtMode();
    void radioFailures_data();
    void radioFailures();
    void radioRebootInAtMode();
    void openFailure();

private:
    /// A loaded image of the given file contents.
    FirmwareImage* _image(const QString& name, const QByteArray& contents);

    // Owned here; ProtocolTimeSource and the scripted devices are given the bare pointer.
    QScopedPointer<ManualProtocolTimeSource>    _clock;
    // Replaced by each init(), which removes the previous directory and its files; the last one
    // goes with the test object.
    QScopedPointer<QTemporaryDir>               _dir;
};

// Runs before every test and every data row, so neither elapsed time nor image files carry over
// from one row to the next.
void TestBootloader::init()
{
    _clock.reset(new ManualProtocolTimeSource());
    ProtocolTimeSource::setInstance(_clock.data());
    _dir.reset(new QTemporaryDir());
    QVERIFY(_dir->isValid());
}

// The global time source lets go of the clock before the clock is deleted. In the other order it
// would hold a dangling pointer for a moment.
void TestBootloader::cleanup()
{
    ProtocolTimeSource::setInstance(nullptr);
    _clock.reset();
}

// Writes the contents to a file and loads it, returning null if either step fails, so callers
// check the pointer before use. The image is a child of the test object and lives until that is
// destroyed, not just to the end of the test.
FirmwareImage* TestBootloader::_image(const QString& name, const QByteArray& contents)
{
    const QString path = _dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        return nullptr;
    }
    // Closing flushes the buffered bytes; load() opens the file by its path and could otherwise
    // see a shorter one.
    file.close();
    auto image = new FirmwareImage(this);
    // The board id is 78 for all images, the same id the radio tests expect their device to
    // report.
    if (!image->load(path, 78)) {
        delete image;
        return nullptr;
    }
    return image;
}

// Rows fall into three groups: which bootloader revisions are accepted (2 to 5, with 1 and 6
// refused), when board id 9 is reported as 255, and how each kind of bad sync reply is worded.
void TestBootloader::boardInfo_data()
{
    QTest::addColumn<uint>("revision");
    QTest::addColumn<uint>("boardId");
    QTest::addColumn<uint>("flashSize");
    QTest::addColumn<QByteArray>("syncReply");  // empty: the normal answer
    QTest::addColumn<bool>("syncSilent");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("reportedBoardId");
    QTest::addColumn<QString>("error");

    const QString unsupported = QStringLiteral("Get Board Info: Found unsupported bootloader version: %1");
    QTest::newRow("revision 1") << 1u << 50u << 0x1000u << QByteArray() << false << false << 0u << unsupported.arg(1);
    QTest::newRow("revision 2") << 2u << 50u << 0x1000u << QByteArray() << false << true << 50u << QString();
    QTest::newRow("revision 3") << 3u << 50u << 0x1000u << QByteArray() << false << true << 50u << QString();
    QTest::newRow("revision 4") << 4u << 50u << 0x1000u << QByteArray() << false << true << 50u << QString();
    QTest::newRow("revision 5") << 5u << 50u << 0x1000u << QByteArray() << false << true << 50u << QString();
    QTest::newRow("revision 6") << 6u << 50u << 0x1000u << QByteArray() << false << false << 0u << unsupported.arg(6);
    // Board id 9 turns into 255 when the revision is 5 and the flash is larger than 0xFC000 bytes.
    // The next two rows change one condition each: flash exactly at 0xFC000, or revision 4, leaves
    // the id at 9.
    QTest::newRow("board 9, large flash") << 5u << 9u << 0xFC001u << QByteArray() << false << true << 255u << QString();
    QTest::newRow("board 9, flash at limit") << 5u << 9u << 0xFC000u << QByteArray() << false << true << 9u << QString();
    QTest::newRow("board 9, revision 4") << 4u << 9u << 0xFC001u << QByteArray() << false << true << 9u << QString();

    const QString sync = QStringLiteral("Get Board Info: Sync: Send Command: %1");
    // The raw reply is two bytes. After a first byte of 0x12 the second is taken as the result
    // code, which the error shows in hex along with its name.
    QTest::newRow("PROTO_FAILED") << 5u << 50u << 0x1000u << QByteArray("\x12\x11") << false << false << 0u
                                  << sync.arg("Command failed: 0x11 (PROTO_FAILED)");
    QTest::newRow("PROTO_INVALID") << 5u << 50u << 0x1000u << QByteArray("\x12\x13") << false << false << 0u
                                   << sync.arg("Command failed: 0x13 (PROTO_INVALID)");
    QTest::newRow("unknown code") << 5u << 50u << 0x1000u << QByteArray("\x12\x15") << false << false << 0u
                                  << sync.arg("Command failed: 0x15 (Unknown response code)");
    QTest::newRow("bad silicon") << 5u << 50u << 0x1000u << QByteArray("\x12\x14") << false << false << 0u
                                 << sync.arg("This board is using a microcontroller with faulty silicon and an incorrect configuration and should be put out of service.");
    // The first byte is not 0x12, so the reply is rejected as out of sync, whatever the second
    // byte holds, and both bytes appear in the error.
    QTest::newRow("not in sync") << 5u << 50u << 0x1000u << QByteArray("\x55\x10") << false << false << 0u
                                 << sync.arg("Invalid sync response: 0x55 0x10");
    // syncReply is empty here as in the normal rows; syncSilent is what makes the device withhold
    // its answer.
    QTest::newRow("no answer") << 5u << 50u << 0x1000u << QByteArray() << true << false << 0u
                               << sync.arg("Get Command Response: " + kTimeout);
}

// Scripts the device from the row, asks for the board info, then checks either the error or the
// three values returned.
void TestBootloader::boardInfo()
{
    QFETCH(uint, revision);
    QFETCH(uint, boardId);
    QFETCH(uint, flashSize);
    QFETCH(QByteArray, syncReply);
    QFETCH(bool, syncSilent);
    QFETCH(bool, ok);
    QFETCH(uint, reportedBoardId);
    QFETCH(QString, error);

    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    QVERIFY(device.isValid());
    device.setRevision(revision);
    device.setBoardId(boardId);
    device.setFlashSize(flashSize);
    // An empty reply leaves the device's normal answer in place.
    if (!syncReply.isEmpty()) {
        device.setRawReply(Bootloader::PROTO_GET_SYNC, syncReply);
    }
    if (syncSilent) {
        device.setSilent(Bootloader::PROTO_GET_SYNC);
    }

    Bootloader bootloader(false);
    QVERIFY2(bootloader.open(device.portPath()), qPrintable(bootloader.errorString()));
    uint32_t outRevision = 0;
    uint32_t outBoardId = 0;
    uint32_t outFlashSize = 0;
    // The success flag is compared first; the out values are looked at only when the call
    // succeeds.
    QCOMPARE(bootloader.getBoardInfo(outRevision, outBoardId, outFlashSize), ok);
    if (!ok) {
        // Each layer adds its prefix, so a sync problem reads "Get Board Info: Sync: Send Command:
        // ..." from the outermost call inwards.
        QCOMPARE(bootloader.errorString(), error);
        // Three attempts at the sync, no more.
        if (!syncReply.isEmpty() || syncSilent) {
            QCOMPARE(device.commandCount(Bootloader::PROTO_GET_SYNC), 3);
        }
        return;
    }
    QCOMPARE(outRevision, revision);
    // Compared with the id the client should report, not the one the device was given: 9 may come
    // back as 255.
    QCOMPARE(outBoardId, reportedBoardId);
    QCOMPARE(outFlashSize, flashSize);
    // One query each with operands 1, 2 and 4, in that order and with no repeats.
    QCOMPARE(operandsOf(device.commands(), Bootloader::PROTO_GET_DEVICE), (QList<uint32_t>{ 1, 2, 4 }));
}

// A corruptAt of -1 means no corruption. The error column holds a template or a marker instead of
// the final text, because the CRC and the expected byte are worked out in the test from the image.
void TestBootloader::programAndVerifyBin_data()
{
    QTest::addColumn<uint>("revision");
    QTest::addColumn<uint>("crcOffset");
    QTest::addColumn<int>("corruptAt");
    QTest::addColumn<QString>("error");

    QTest::newRow("revision 3: CRC") << 3u << 0u << -1 << QString();
    QTest::newRow("revision 5: CRC") << 5u << 0u << -1 << QString();
    QTest::newRow("revision 2: read back") << 2u << 0u << -1 << QString();
    QTest::newRow("CRC mismatch") << 5u << 1u << -1 << QStringLiteral("CRC mismatch");
    // Address 0x31 is 49, the corrupted offset. %1 becomes the image's own byte there, 0x5a,
    // against the 0x00 the device is told to return.
    QTest::newRow("compare failure") << 2u << 0u << 49 << QStringLiteral("Compare failed: expected(0x%1) actual(0x00) at address: 0x00000031");
}

// Takes a 100-byte image through erase, program and verify. Programming goes out in chunks of 64
// bytes; verification depends on the revision, a single CRC above revision 2 and a read back in
// chunks of 40 bytes at revision 2.
void TestBootloader::programAndVerifyBin()
{
    QFETCH(uint, revision);
    QFETCH(uint, crcOffset);
    QFETCH(int, corruptAt);
    QFETCH(QString, error);

    const QByteArray bytes = imageBytes(100);
    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    device.setRevision(revision);
    // With 1024 bytes of flash, the 100-byte image leaves 924 erased bytes, which the CRC
    // comparison below has to include.
    device.setFlashSize(1024);
    device.setCrcOffset(crcOffset);
    if (corruptAt >= 0) {
        device.corruptReadBack(static_cast<uint32_t>(corruptAt), 0x00);
    }
    FirmwareImage* image = _image(QStringLiteral("fw.bin"), bytes);
    QVERIFY(image);

    Bootloader bootloader(false);
    QVERIFY(bootloader.open(device.portPath()));
    uint32_t r = 0, b = 0, f = 0;
    // The three values are not used again here, but the call has to come first: verify() gets just
    // the image, while its method follows the board's revision.
    QVERIFY2(bootloader.getBoardInfo(r, b, f), qPrintable(bootloader.errorString()));
    QVERIFY(bootloader.erase());

    // Attached after the erase, so that the counts below cover programming alone.
    QSignalSpy progress(&bootloader, &Bootloader::updateProgress);
    QVERIFY2(bootloader.program(image), qPrintable(bootloader.errorString()));
    // 100 bytes are sent as 64 + 36, and progress after each chunk gives bytes sent so far and the
    // total: 64 of 100, then 100 of 100.
    QCOMPARE(operandsOf(device.commands(), Bootloader::PROTO_PROG_MULTI), (QList<uint32_t>{ 64, 36 }));
    QCOMPARE(progress.count(), 2);
    QCOMPARE(progress.at(0), (QVariantList{ 64, 100 }));
    QCOMPARE(progress.at(1), (QVariantList{ 100, 100 }));
    QCOMPARE(device.flash().left(100), bytes);

    // Cleared so that the count further down covers the read back alone.
    progress.clear();
    const bool verified = bootloader.verify(image);
    if (error.isEmpty()) {
        QVERIFY2(verified, qPrintable(bootloader.errorString()));
    } else {
        QVERIFY(!verified);
        if (error == QLatin1String("CRC mismatch")) {
            // The client's CRC covers the 100 bytes and 924 erased bytes: it is the board's less
            // the offset the script adds.
            const uint32_t fileCrc = VyrCrc32::of(bytes + QByteArray(924, static_cast<char>(0xFF)));
            // rightJustified pads to at least four digits and does not cut longer values, so a
            // full eight-digit CRC is compared whole.
            QCOMPARE(bootloader.errorString(), QStringLiteral("CRC mismatch: board(0x%1) file(0x%2)")
                     .arg(QString::number(fileCrc + 1, 16).rightJustified(4, '0'),
                          QString::number(fileCrc, 16).rightJustified(4, '0')));
        } else {
            // The cast to uchar keeps a byte of 0x80 or more from being sign-extended before it is
            // printed as hex.
            QCOMPARE(bootloader.errorString(), error.arg(QString::number(static_cast<uchar>(bytes[49]), 16).rightJustified(2, '0')));
        }
    }
    // The command counts prove which method was used: one CRC request and no reads, or reads and
    // no CRC request.
    if (revision > 2) {
        QCOMPARE(device.commandCount(Bootloader::PROTO_GET_CRC), 1);
        QCOMPARE(device.commandCount(Bootloader::PROTO_READ_MULTI), 0);
    } else {
        QCOMPARE(device.commandCount(Bootloader::PROTO_GET_CRC), 0);
        const QList<uint32_t> reads = operandsOf(device.commands(), Bootloader::PROTO_READ_MULTI);
        // Byte 49 lies in the second chunk, offsets 40 to 79, so a failed compare stops there and
        // the last 20 bytes are not requested.
        QCOMPARE(reads, corruptAt >= 0 ? (QList<uint32_t>{ 40, 40 }) : (QList<uint32_t>{ 40, 40, 20 }));
        if (corruptAt < 0) {
            QCOMPARE(progress.count(), 3);
            QCOMPARE(progress.last(), (QVariantList{ 100, 100 }));
        }
    }
    // Verification always ends with the board started.
    QTRY_COMPARE(device.commandCount(Bootloader::PROTO_BOOT), 1);
}

// A 200-byte image would take four chunks. The refusal of the first ends the programming with no
// retry, and the error names the address of the chunk that failed.
void TestBootloader::programFailureNamesAddress()
{
    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    device.setFlashSize(1024);
    FirmwareImage* image = _image(QStringLiteral("fw.bin"), imageBytes(200));
    QVERIFY(image);
    Bootloader bootloader(false);
    QVERIFY(bootloader.open(device.portPath()));
    uint32_t r = 0, b = 0, f = 0;
    QVERIFY(bootloader.getBoardInfo(r, b, f));
    // Scripted after getBoardInfo(), so the setup runs normally and the failure hits programming
    // alone.
    device.setReplyStatus(Bootloader::PROTO_PROG_MULTI, Bootloader::PROTO_FAILED);
    QVERIFY(!bootloader.program(image));
    QCOMPARE(bootloader.errorString(), QStringLiteral("Flash failed: Command failed: 0x11 (PROTO_FAILED) at address 0x00000000"));
    QCOMPARE(device.commandCount(Bootloader::PROTO_PROG_MULTI), 1);
}

// Sizes of the file at flash time, against the 200 bytes that were loaded: nothing, fewer and
// more.
void TestBootloader::programRefusesChangedFile_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("emptied") << 0;
    QTest::newRow("cut short") << 100;
    QTest::newRow("grown") << 300;
}

void TestBootloader::programRefusesChangedFile()
{
    QFETCH(int, size);

    // The file changes between the load and the flash: what would go into the board is not
    // the image that was loaded.
    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    device.setFlashSize(1024);
    FirmwareImage* image = _image(QStringLiteral("fw.bin"), imageBytes(200));
    QVERIFY(image);
    // For a ".bin" file binFilename() is the loaded file itself, so rewriting it changes what
    // program() will read.
    QFile file(image->binFilename());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(imageBytes(size)), qint64(size));
    file.close();

    Bootloader bootloader(false);
    QVERIFY(bootloader.open(device.portPath()));
    uint32_t r = 0, b = 0, f = 0;
    QVERIFY(bootloader.getBoardInfo(r, b, f));
    QVERIFY(!bootloader.program(image));
    QCOMPARE(bootloader.errorString(), QStringLiteral("Firmware file %1 holds %2 bytes, the image loaded 200")
                                       .arg(image->binFilename()).arg(size));
    // The size is checked before the first chunk goes out, so a refused image leaves nothing half
    // written.
    QCOMPARE(device.commandCount(Bootloader::PROTO_PROG_MULTI), 0);
}

// The delays bracket the time the client allows for an erase: an answer after 15 seconds is
// accepted, one after 25 seconds is a time-out.
void TestBootloader::erase_data()
{
    QTest::addColumn<int>("delayMSecs");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");

    QTest::newRow("at once") << 0 << QByteArray() << QString();
    QTest::newRow("slow erase") << 15000 << QByteArray() << QString();
    QTest::newRow("too slow") << 25000 << QByteArray()
                              << QStringLiteral("Erase failed: Send Command: Get Command Response: ") + kTimeout;
    // The device answers at once with a failure code, so the error gives the code and not a
    // time-out.
    QTest::newRow("failed") << 0 << QByteArray("\x12\x11")
                            << QStringLiteral("Erase failed: Send Command: Command failed: 0x11 (PROTO_FAILED)");
}

// The erase is sent right after open(), without asking for the board info first.
void TestBootloader::erase()
{
    QFETCH(int, delayMSecs);
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);

    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    device.setEraseDelay(delayMSecs);
    if (!reply.isEmpty()) {
        device.setRawReply(Bootloader::PROTO_CHIP_ERASE, reply);
    }
    Bootloader bootloader(false);
    QVERIFY(bootloader.open(device.portPath()));
    // Read from the shared manual clock, not from wall time, as the device's delay is measured on
    // it too.
    const qint64 start = _clock->nowMSecs();
    QCOMPARE(bootloader.erase(), error.isEmpty());
    // Also checked on success, where the error text has to be empty.
    QCOMPARE(bootloader.errorString(), error);
    if (delayMSecs > 0 && error.isEmpty()) {
        // The answer came after the slow erase, well past the ordinary reply time-out.
        QVERIFY(_clock->nowMSecs() - start >= delayMSecs);
    }
}

// Flashes a radio that is already in its bootloader, from an Intel HEX file with a gap in its
// addresses. The address is set once per block, and chunks do not cross from one block into the
// next.
void TestBootloader::radioBootloaderIhx()
{
    ScriptedBootloader device(ScriptedBootloader::SiKRadio, _clock.data());
    device.setRadioInBootloader(true);
    device.setBoardId(78);
    QByteArray block = imageBytes(100);
    // Replaces 0x5A with a value above 0x7F, which would print with leading ff digits if it were
    // handled as a signed char. The last check of this test relies on it.
    block[49] = static_cast<char>(0xAB);
    // Another seed makes these 8 bytes differ from the start of the first block, so mixing up the
    // two blocks would show.
    const QByteArray second = imageBytes(8, 9);
    // 0x1000 + 64 = 0x1040, so the second record continues the first and the two become one block
    // of 100 bytes. The record at 0x2000 starts another block: three data records, two blocks.
    FirmwareImage* image = _image(QStringLiteral("radio.ihx"),
                                  hexRecord(0, 0x1000, block.left(64)) + hexRecord(0, 0x1040, block.mid(64))
                                  + hexRecord(0, 0x2000, second) + hexRecord(1, 0, QByteArray()));
    QVERIFY(image);
    QCOMPARE(image->hexBlockCount(), 2);

    Bootloader bootloader(true);
    QVERIFY(bootloader.open(device.portPath()));
    // Starting values differ from the expected 0, 78 and 0, so each check below fails if the call
    // leaves its argument untouched.
    uint32_t revision = 1, boardId = 0, flashSize = 1;
    QVERIFY2(bootloader.getBoardInfo(revision, boardId, flashSize), qPrintable(bootloader.errorString()));
    QCOMPARE(revision, 0u);
    QCOMPARE(boardId, 78u);
    QCOMPARE(flashSize, 0u);
    QVERIFY(bootloader.enterFlashMode());
    QVERIFY(bootloader.erase());

    QSignalSpy progress(&bootloader, &Bootloader::updateProgress);
    QVERIFY2(bootloader.program(image), qPrintable(bootloader.errorString()));
    QCOMPARE(operandsOf(device.commands(), Bootloader::PROTO_LOAD_ADDRESS), (QList<uint32_t>{ 0x1000, 0x2000 }));
    // The first block goes out as 64 + 36 and the second as 8. Progress runs over both, hence the
    // total of 108.
    QCOMPARE(operandsOf(device.commands(), Bootloader::PROTO_PROG_MULTI), (QList<uint32_t>{ 64, 36, 8 }));
    QCOMPARE(progress.last(), (QVariantList{ 108, 108 }));
    QCOMPARE(device.flash().mid(0x1000, 100), block);
    QCOMPARE(device.flash().mid(0x2000, 8), second);

    QVERIFY2(bootloader.verify(image), qPrintable(bootloader.errorString()));
    // Reading back follows the blocks as well: 40 + 40 + 20 for the first, 8 for the second.
    QCOMPARE(operandsOf(device.commands(), Bootloader::PROTO_READ_MULTI), (QList<uint32_t>{ 40, 40, 20, 8 }));
    QTRY_COMPARE(device.bootCount(), 1);

    // A difference in the 50th byte of the block: the image byte shows as an unsigned value.
    device.setRadioInBootloader(true);
    // 0x1031 is 0x1000 + 49, the byte set to 0xAB above. The successful verify started the radio,
    // which is why it is put back into its bootloader first.
    device.corruptReadBack(0x1031, 0x00);
    QVERIFY(!bootloader.verify(image));
    QCOMPARE(bootloader.errorString(), QStringLiteral("Compare failed: expected(0xab) actual(0x00) at address: 0x00001031"));
}

// The radio starts out in its normal firmware. Board info then comes through AT commands, and
// enterFlashMode() moves it into the bootloader, after which the binary protocol is used.
void TestBootloader::radioAtMode()
{
    ScriptedBootloader device(ScriptedBootloader::SiKRadio, _clock.data());
    device.setBoardId(78);
    Bootloader bootloader(true);
    QVERIFY(bootloader.open(device.portPath()));
    uint32_t revision = 1, boardId = 0, flashSize = 1;
    QVERIFY2(bootloader.getBoardInfo(revision, boardId, flashSize), qPrintable(bootloader.errorString()));
    QCOMPARE(revision, 0u);
    QCOMPARE(boardId, 78u);
    QCOMPARE(flashSize, 0u);
    // The radio answers AT commands at 57600 baud only.
    QCOMPARE(device.atCommands(), (QStringList{ "+++", "ATI2" }));

    QVERIFY2(bootloader.enterFlashMode(), qPrintable(bootloader.errorString()));
    QCOMPARE(device.atCommands().last(), QStringLiteral("AT&UPDATE"));
    QVERIFY(device.inBootloader());
    // Its bootloader is synchronised at 115200 baud.
    QCOMPARE(device.commands().last().cmd, uint8_t(Bootloader::PROTO_GET_SYNC));
    QCOMPARE(device.commands().last().baud, 115200);
    // Shows that the link is usable after the switch: the erase reaches the bootloader once.
    QVERIFY(bootloader.erase());
    QCOMPARE(device.eraseCount(), 1);
}

// Each row breaks one step of the AT dialogue. The first two fail inside getBoardInfo() and carry
// its prefix; the third gets a valid board id and fails later, in enterFlashMode(), so it has no
// prefix.
void TestBootloader::radioFailures_data()
{
    QTest::addColumn<bool>("answersPlus");
    QTest::addColumn<QByteArray>("boardLine");
    QTest::addColumn<bool>("answersUpdate");
    QTest::addColumn<QString>("error");

    QTest::newRow("no answer to +++") << false << QByteArray("78") << true
                                      << "Get Board Info: Unable to put radio into command mode +++";
    QTest::newRow("board id not a number") << true << QByteArray("SiK") << true
                                           << "Get Board Info: Radio did not return board id";
    QTest::newRow("no answer to AT&UPDATE") << true << QByteArray("78") << false
                                            << "Unable to reboot radio (ready read)";
}

void TestBootloader::radioFailures()
{
    QFETCH(bool, answersPlus);
    QFETCH(QByteArray, boardLine);
    QFETCH(bool, answersUpdate);
    QFETCH(QString, error);

    ScriptedBootloader device(ScriptedBootloader::SiKRadio, _clock.data());
    device.setRadioAnswersCommandMode(answersPlus);
    device.setRadioBoardLine(boardLine);
    device.setRadioAnswersUpdate(answersUpdate);
    Bootloader bootloader(true);
    QVERIFY(bootloader.open(device.portPath()));
    uint32_t revision = 0, boardId = 0, flashSize = 0;
    const bool info = bootloader.getBoardInfo(revision, boardId, flashSize);
    // The branch cannot hide a failure at the wrong step: both paths compare the same expected
    // text, and the prefix tells which call produced it.
    if (!info) {
        QCOMPARE(bootloader.errorString(), error);
        return;
    }
    QVERIFY(!bootloader.enterFlashMode());
    QCOMPARE(bootloader.errorString(), error);
}

// Without enterFlashMode() the radio is still in AT mode, so reboot() has to send ATZ and not the
// bootloader's boot command.
void TestBootloader::radioRebootInAtMode()
{
    ScriptedBootloader device(ScriptedBootloader::SiKRadio, _clock.data());
    Bootloader bootloader(true);
    QVERIFY(bootloader.open(device.portPath()));
    uint32_t revision = 0, boardId = 0, flashSize = 0;
    QVERIFY(bootloader.getBoardInfo(revision, boardId, flashSize));
    QVERIFY(bootloader.reboot());
    // Polls while events are processed, since the device may log the command after reboot() has
    // returned. The boot count is read after this wait.
    QTRY_COMPARE(device.atCommands().last(), QStringLiteral("ATZ"));
    QCOMPARE(device.commandCount(Bootloader::PROTO_BOOT), 0);
}

void TestBootloader::openFailure()
{
    Bootloader bootloader(false);
    QVERIFY(!bootloader.open(QStringLiteral("/dev/ostrevane-no-such-port")));
    // Just the beginning is compared, because the text after the port name is the reason for the
    // failure and may differ between systems.
    QVERIFY2(bootloader.errorString().startsWith(QStringLiteral("Open failed on port /dev/ostrevane-no-such-port: ")),
             qPrintable(bootloader.errorString()));
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestBootloader)
#include "tst_Bootloader.moc"
