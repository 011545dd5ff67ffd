/*
 * Checks VyrCrc32 against fixed values, in one call, in two chained calls and over a file. The
 * tests share no state and need no particular order.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "VyrCrc32.h"

class TestVyrCrc32 : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void continuesFromRegister();
    void file();
};

void TestVyrCrc32::values_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("crc");

    QTest::newRow("empty")          << QByteArray()                      << quint32(0x00000000);
    QTest::newRow("check string")   << QByteArray("123456789")           << quint32(0x2DFD2D88);
    QTest::newRow("one letter")     << QByteArray("a")                   << quint32(0x3AB551CE);
    // Zero bytes leave the sum at 0, the same as no input. The common CRC-32, which inverts at
    // start and end, gives 0x2144DF1C here.
    QTest::newRow("zero bytes")     << QByteArray(4, '\0')               << quint32(0x00000000);
    QTest::newRow("all ones")       << QByteArray(4, '\xff')             << quint32(0xDEBB20E3);
}

void TestVyrCrc32::values()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, crc);
    QCOMPARE(VyrCrc32::of(bytes), crc);
}

void TestVyrCrc32::continuesFromRegister()
{
    const QByteArray bytes("123456789");
    // The sum of "1234" is passed as the start value for "56789" and must end at the value of the
    // whole string.
    QCOMPARE(VyrCrc32::of(bytes.mid(4), VyrCrc32::of(bytes.left(4))), quint32(0x2DFD2D88));
}

void TestVyrCrc32::file()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // Larger than one read chunk, so the sum runs across chunks.
    QByteArray bytes;
    for (int i = 0; i < 200000; ++i) {
        bytes.append(static_cast<char>(i * 7));
    }
    const QString path = dir.filePath("data.bin");
    QFile out(path);
    QVERIFY(out.open(QFile::WriteOnly));
    QCOMPARE(out.write(bytes), qint64(bytes.size()));
    // Closing flushes the buffered bytes; before that, ofFile() could see a shorter file.
    out.close();

    // Starts at a value other than the expected sum, so a call that returns true without storing a
    // result is noticed.
    quint32 crc = 1;
    QVERIFY(VyrCrc32::ofFile(path, crc));
    QCOMPARE(crc, VyrCrc32::of(bytes));

    crc = 1;
    QVERIFY(!VyrCrc32::ofFile(dir.filePath("missing.bin"), crc));
    // On failure the caller's variable keeps its old value.
    QCOMPARE(crc, quint32(1));
}

QTEST_GUILESS_MAIN(TestVyrCrc32)
#include "tst_VyrCrc32.moc"
