/*
 * Checks the 16-bit CRC that decides whether a component's definition file matches what the
 * component advertises. Qt Test runs each slot once per row of its _data twin. The first pair
 * compares the CRC of bytes in memory and of the same bytes in a file with one expected value; the
 * second compares a file on disk with an advertised CRC. Each row gets its own temporary folder,
 * so no file carries over.
 */
#include "VyrComponentControl.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {

/// Bit by bit, independent of the table the code uses.
uint16_t referenceCrc(const QByteArray& data)
{
    uint16_t crc = 0xFFFF;
    for (const char c : data) {
        // The cast stops sign extension: where char is signed, byte 0x83 would become 0xFF83 and
        // flip the high half of the CRC too.
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // 131 is odd, so i * 131 alone repeats every 256 bytes; i / 251 shifts that. Byte 0 is 0,
        // byte 256 is 1.
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    }
    return bytes;
}

} // namespace

/// The definition file check of a component control, on real files in a temporary folder.
class TestVyrComponentControl : public QObject
{
    Q_OBJECT

private slots:
    void crc_data();
    void crc();
    void fileCheck_data();
    void fileCheck();
};

void TestVyrComponentControl::crc_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("expected");

    QTest::newRow("check string")   << QByteArray("123456789") << 0x6F91;
    // With no bytes to process, the start value comes back unchanged.
    QTest::newRow("empty")          << QByteArray()            << 0xFFFF;
    // Past the 64 KB that the library's one-call form covers.
    const QByteArray large = pattern(70000);
    QTest::newRow("70000 bytes")    << large << int(referenceCrc(large));
}

void TestVyrComponentControl::crc()
{
    QFETCH(QByteArray, data);
    QFETCH(int, expected);

    QCOMPARE(int(VyrComponentControl::crc16(data)), expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("def.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), qint64(data.size()));
    // Closing flushes QFile's buffer; the CRC is read through the path, not this object.
    file.close();
    uint16_t crc = 0;
    // An empty file must also succeed, with 0xFFFF.
    QVERIFY(VyrComponentControl::fileCrc16(path, &crc));
    QCOMPARE(int(crc), expected);
}

void TestVyrComponentControl::fileCheck_data()
{
    QTest::addColumn<bool>("writeFile");
    QTest::addColumn<uint>("advertised");
    QTest::addColumn<bool>("match");

    QTest::newRow("same CRC")                   << true  << 0x00006F91u << true;
    QTest::newRow("only the low 16 bits count") << true  << 0xABCD6F91u << true;
    QTest::newRow("other CRC")                  << true  << 0x00006F92u << false;
    // Advertises the CRC the file would have had, so only its absence can cause the mismatch.
    QTest::newRow("no file")                    << false << 0x00006F91u << false;
}

void TestVyrComponentControl::fileCheck()
{
    QFETCH(bool, writeFile);
    QFETCH(uint, advertised);
    QFETCH(bool, match);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("component_def_file_154.xml"));
    if (writeFile) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("123456789");
    }
    mavlink_component_information_t info;
    std::memset(&info, 0, sizeof(info));
    info.general_metadata_file_crc = advertised;
    VyrComponentControl control(&info, nullptr, 154);
    QCOMPARE(control._doesFileCrcMatchWithRemoteCrc(path), match);
}

QTEST_GUILESS_MAIN(TestVyrComponentControl)
#include "tst_VyrComponentControl.moc"
