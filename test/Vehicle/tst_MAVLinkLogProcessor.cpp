/*
 * Feeds hand-built ULog fragments to MAVLinkLogProcessor and compares the resulting file byte for
 * byte. The small builders at the top assemble a header, framed messages and dropout marks, and
 * each data row pairs a list of packets with the exact bytes they should leave behind. The manual
 * clock decides the log's file name, so it has to be set or moved before a log is opened. The
 * remaining tests cover that name, a refused open and the byte count of a very long stream.
 */
#include "MAVLinkLogManager.h"

#include "ProtocolTimeSource.h"
#include "SettingsTestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Packet {
    uint16_t   sequence;
    // Offset in data where the first new message begins; 255 means that none begins in this
    // packet.
    uint8_t    firstMessage;
    QByteArray data;
};

QByteArray header()
{
    QByteArray bytes("ULog\x01\x12\x35", 7);
    bytes += char(1);
    bytes += QByteArray("\x10\x20\x30\x40\x00\x00\x00\x00", 8);
    return bytes;  // 16 bytes
}

// The length is little-endian and counts only the body, not the 3 bytes in front: a 120-byte body
// gives 78 00, the type, then the body, 123 bytes in all.
QByteArray message(char type, const QByteArray& body)
{
    QByteArray bytes;
    bytes += char(body.size() & 0xFF);
    bytes += char(body.size() >> 8);
    bytes += type;
    return bytes + body;
}

QByteArray dropout(int ms)
{
    // The explicit length 3 keeps the zero byte, at which a plain C string would end.
    return QByteArray("\x02\x00O", 3) + char(ms & 0xFF) + char(ms >> 8);
}

} // namespace

// Lets QFETCH and addColumn carry the packet list; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QList<Packet>)

// A LOGGING_DATA stream into a ULog file, against the bytes the file must hold.
class tst_MAVLinkLogProcessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stream_data();
    void stream();
    void fileNameCarriesVehicleAndTime();
    void countPassesTwoGiB();

private:
    SettingsTestEnvironment       _settings;
    ManualProtocolTimeSource      _clock;
    QTemporaryDir                 _folder;
};

void tst_MAVLinkLogProcessor::initTestCase()
{
    QVERIFY(_folder.isValid());
    ProtocolTimeSource::setInstance(&_clock);
}

void tst_MAVLinkLogProcessor::stream_data()
{
    QTest::addColumn<QList<Packet>>("packets");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("lastOk");

    const QByteArray m1 = message('I', "first message");
    const QByteArray m2 = message('D', QByteArray(120, 'b'));
    const QByteArray m3 = message('L', "three");
    const QByteArray h  = header();

    QTest::newRow("whole messages") << QList<Packet>{ { 0, 0, h + m1 + m2 } } << h + m1 + m2 << true;
    // The second packet opens with the last 83 of m2's 123 bytes, so its offset 83 points at m3.
    QTest::newRow("split in two") << QList<Packet>{ { 0, 0, h + m1 + m2.left(40) }, { 1, uint8_t(m2.size() - 40), m2.mid(40) + m3 } }
                                  << h + m1 + m2 + m3 << true;
    QTest::newRow("split in three") << QList<Packet>{ { 0, 0, h + m2.left(30) }, { 1, 255, m2.mid(30, 50) },
                                                      { 2, uint8_t(m2.size() - 80), m2.mid(80) + m3 } }
                                    << h + m2 + m3 << true;
    QTest::newRow("duplicate") << QList<Packet>{ { 4, 0, h + m1 }, { 4, 0, m3 } } << h + m1 << true;
    // Sequence numbers compare modulo 65536: the last packet is 32779, which is 32769 ahead of 10
    // but only 32767 behind, so it counts as late.
    QTest::newRow("late") << QList<Packet>{ { 10, 0, h + m1 }, { 9, 0, m3 }, { uint16_t(10 - 32767 + 65536), 0, m3 } }
                          << h + m1 << true;
    QTest::newRow("wrap without loss") << QList<Packet>{ { 65535, 0, h + m1 }, { 0, 0, m3 } } << h + m1 + m3 << true;
    QTest::newRow("wrap with one lost") << QList<Packet>{ { 65534, 0, h + m1 }, { 0, 0, m3 } } << h + m1 + dropout(10) + m3 << true;
    // Packets 1 to 30 are missing. One lost packet is marked as 10 ms, yet thirty give 250, not
    // 300.
    QTest::newRow("gap 30") << QList<Packet>{ { 0, 0, h + m1 }, { 31, 0, m3 } } << h + m1 + dropout(250) + m3 << true;
    // With packet 1 lost, the 40 held bytes of m2 can't be completed. Offset 7 skips the stray
    // tail and reading resumes at m3.
    QTest::newRow("gap drops the partial message")
        << QList<Packet>{ { 0, 0, h + m1 + m2.left(40) }, { 2, 7, QByteArray(7, 't') + m3 } } << h + m1 + dropout(10) + m3 << true;
    QTest::newRow("offset 255 after a gap")
        << QList<Packet>{ { 0, 0, h + m2.left(30) }, { 2, 255, m2.mid(30, 50) }, { 3, 0, m3 } } << h + dropout(10) + m3 << true;
    // No sequence number is missing here, so the 20 unusable bytes vanish without a dropout mark.
    QTest::newRow("offset 255 with nothing pending") << QList<Packet>{ { 0, 0, h + m1 }, { 1, 255, QByteArray(20, 'z') }, { 2, 0, m3 } }
                                                     << h + m1 + m3 << true;
    QTest::newRow("header alone") << QList<Packet>{ { 0, 0, h } } << h << true;
    QTest::newRow("header of 15 bytes") << QList<Packet>{ { 0, 0, h.left(15) } } << QByteArray() << false;
    // Offset 200 lies outside a 50-byte payload, so the packet counts as lost although its number
    // follows on, and the partial m2 goes with it.
    QTest::newRow("offset past the payload")
        << QList<Packet>{ { 0, 0, h + m1 + m2.left(40) }, { 1, 200, QByteArray(50, 'q') }, { 2, 0, m3 } }
        << h + m1 + dropout(10) + m3 << true;

    // A message that never ends is not kept beyond the largest ULog message.
    QList<Packet> endless{ { 0, 0, h + QByteArray("\x64\x00" "D", 3) + QByteArray(10, 'a') } };
    // 300 packets of 249 bytes make 74700, more than the 65538 that a 16-bit length plus its 3
    // leading bytes can span.
    for (int i = 1; i <= 300; ++i) {
        endless.append({ uint16_t(i), 255, QByteArray(249, '\xff') });
    }
    // Only the 100-byte message survives: 10 bytes of 'a' and the first 90 of the filler. The
    // literal is split before D because \x00D would be read as a single hex escape.
    QTest::newRow("endless message")
        << endless << h + dropout(10) + QByteArray("\x64\x00" "D", 3) + QByteArray(10, 'a') + QByteArray(90, '\xff') << true;
}

void tst_MAVLinkLogProcessor::stream()
{
    QFETCH(QList<Packet>, packets);
    QFETCH(QByteArray, expected);
    QFETCH(bool, lastOk);

    MAVLinkLogManager   manager(nullptr, nullptr);
    MAVLinkLogProcessor processor;
    _clock.advance(1);  // a name of its own for every row
    QVERIFY(processor.openLogFile(&manager, _folder.path(), 1));
    QVERIFY(processor.record()->writing());
    bool ok = true;
    if (!lastOk) {
        // Must be registered before the packets are fed; the row also fails if the warning never
        // comes.
        QTest::ignoreMessage(QtWarningMsg, "Corrupt log header. Canceling log download.");
    }
    for (const Packet& packet : packets) {
        ok = processor.processStreamData(packet.sequence, packet.firstMessage, packet.data);
        if (!ok) {
            break;
        }
    }
    QCOMPARE(ok, lastOk);
    // Closing first makes sure the bytes are in the file before it is read back.
    processor.close();
    QFile file(processor.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toHex(), expected.toHex());
    QCOMPARE(processor.record()->size(), quint32(expected.size()));
    // The record outlives the processor's use of it, and the test has to delete it.
    delete processor.record();
}

void tst_MAVLinkLogProcessor::fileNameCarriesVehicleAndTime()
{
    MAVLinkLogManager   manager(nullptr, nullptr);
    MAVLinkLogProcessor processor;
    // QDateTime built this way is local time, so the expected name holds in any time zone.
    _clock.setMSecsSinceEpoch(QDateTime(QDate(2024, 5, 6), QTime(14, 3, 59, 120)).toMSecsSinceEpoch());
    QVERIFY(processor.openLogFile(&manager, _folder.path(), 7));
    QCOMPARE(QFileInfo(processor.fileName()).fileName(), QString("007-2024-05-06-14-03-59-120.ulg"));
    QCOMPARE(processor.record()->name(), QString("007-2024-05-06-14-03-59-120"));
    delete processor.record();

    MAVLinkLogProcessor nowhere;
    QVERIFY(!nowhere.openLogFile(&manager, QString(), 1));
    // A failed open leaves no record, so there is nothing to delete.
    QVERIFY(!nowhere.record());
}

void tst_MAVLinkLogProcessor::countPassesTwoGiB()
{
    // A long flight: more than 2 GiB streamed, into a file that is the null device (a link
    // under the name the processor picks), so nothing lands on the disk.
    MAVLinkLogManager   manager(nullptr, nullptr);
    MAVLinkLogProcessor processor;
    _clock.setMSecsSinceEpoch(QDateTime(QDate(2024, 7, 1), QTime(9, 0, 0, 0)).toMSecsSinceEpoch());
    const QString name = _folder.filePath(QStringLiteral("001-2024-07-01-09-00-00-000.ulg"));
    // The link has to exist before the log is opened, and the fixed clock makes its name
    // predictable.
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), name));
    QVERIFY(processor.openLogFile(&manager, _folder.path(), 1));
    QCOMPARE(processor.fileName(), name);

    QVERIFY(processor.processStreamData(0, 255, header()));
    const QByteArray big = message('D', QByteArray(MAVLinkLogProcessor::kMaxMessageSize - 3, 'x'));
    // 2148483648 is past the signed 32-bit limit of 2147483647 but still fits the record's
    // unsigned 32-bit size.
    const qint64 target = (qint64(1) << 31) + 1000000;
    // Starts at the 16 header bytes already sent.
    qint64 expected = 16;
    uint16_t sequence = 1;
    while (expected < target) {
        QVERIFY(processor.processStreamData(sequence++, 0, big));
        expected += big.size();
    }
    QCOMPARE(processor.written(), expected);
    QCOMPARE(qint64(processor.record()->size()), expected);
    processor.close();
    delete processor.record();
}

QTEST_GUILESS_MAIN(tst_MAVLinkLogProcessor)
#include "tst_MAVLinkLogProcessor.moc"
