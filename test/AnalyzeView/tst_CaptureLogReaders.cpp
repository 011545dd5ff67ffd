/*
 * Builds ULog and px4log byte streams with the two log writers, hands them to ULogParser and
 * Px4LogReader, and compares the captures that come back. Most tests take their logs from a _data
 * function, which pairs the bytes with the expected sequence numbers or error text. The rows cover
 * complete logs, records that must be passed over while the rest is still read, and files that
 * yield nothing. Both readers append CaptureRecord pointers to a list that the caller has to free,
 * which Records does here.
 */
#include "FlightLogWriters.h"
#include "Px4LogReader.h"
#include "ULogParser.h"

#include <QtTest>

// The camera-capture readers on ULog and px4log files written byte by byte.
class tst_CaptureLogReaders : public QObject
{
    Q_OBJECT

private slots:
    void fieldOffsets();
    void ulogReadsCaptures();
    void ulogRefusesFiles_data();
    void ulogRefusesFiles();
    void ulogSkipsUnreadableRecords_data();
    void ulogSkipsUnreadableRecords();
    void longitudeNormalised_data();
    void longitudeNormalised();
    void px4log_data();
    void px4log();
};

namespace {

// Owns the records a reader appends to list. QCOMPARE and QVERIFY return from the test function
// when they fail, so the destructor frees the records on that path too. Don't copy a filled
// Records: both copies would delete the same pointers.
struct Records
{
    QList<CaptureRecord*> list;
    ~Records() { qDeleteAll(list); }
    // Keeps the list's order, so comparing the result checks which captures were read and in what
    // order.
    QList<int> sequences() const
    {
        QList<int> out;
        for (const CaptureRecord* r : list) {
            out.append(r->sequence);
        }
        return out;
    }
};

}

void tst_CaptureLogReaders::fieldOffsets()
{
    ULogParser parser;
    QString fields = QString::fromLatin1(ULogWriter::kCameraCaptureFields);
    parser.parseFieldList(fields);
    // Each offset is the sum of the sizes before it: two 8-byte timestamps put seq at 16, its 4
    // bytes put lat at 20, and two doubles put alt at 36. The array q starts at 44 and takes 16
    // bytes, so result lands at 60.
    const QMap<QString, int> expected = { {"timestamp", 0}, {"timestamp_utc", 8}, {"seq", 16}, {"lat", 20}, {"lon", 28},
                                          {"alt", 36}, {"ground_distance", 40}, {"q", 44}, {"result", 60} };
    QCOMPARE(parser.fieldOffsets(), expected);
}

void tst_CaptureLogReaders::ulogReadsCaptures()
{
    ULogWriter log;
    log.format("vehicle_status", "uint64_t timestamp;uint8_t arming_state;");
    log.cameraCaptureFormat();
    // Captures before the 'A' record have no id yet: skipped.
    log.capture(3, 1000000, 99, 1, 1, 1);
    log.addLogged(2, "vehicle_status");
    log.addLogged(3, "camera_capture");
    // A data record for id 2, which was registered as vehicle_status just above, so it must not
    // come back as a capture. The length is given because the literal holds zero bytes, at which a
    // plain string would end.
    log.record('D', QByteArray("\x02\x00\x10\x00\x00\x00\x00\x00\x00\x00\x01", 11));
    log.capture(3, 1683450764900000ull, 1, 47.1234567, 8.7654321, 512.25f);
    log.capture(3, 1683450765000000ull, 2, -33.8568, 190.0, -12.5f);
    // A record of another type after the last capture, which must not disturb the result.
    log.record('L', QByteArray("\x06\x00\x00\x00\x00\x00\x00\x00\x00hello", 14));

    Records records;
    QString message;
    ULogParser parser;
    QVERIFY(parser.readCaptureRecords(log.bytes(), records.list, message));
    QVERIFY(message.isEmpty());
    QCOMPARE(records.sequences(), QList<int>({1, 2}));
    const CaptureRecord& first = *records.list[0];
    // The log holds microseconds and the record seconds: 1683450764900000 becomes 1683450764.9.
    QCOMPARE(first.utcSeconds, 1683450764.9);
    QCOMPARE(first.latitude, 47.1234567);
    QCOMPARE(first.longitude, 8.7654321);
    QCOMPARE(first.altitude, 512.25f);
    // Written as 190.0 and brought into range by taking off a full turn: 190 - 360 = -170.
    QCOMPARE(records.list[1]->longitude, -170.0);
    QCOMPARE(records.list[1]->altitude, -12.5f);
}

void tst_CaptureLogReaders::ulogRefusesFiles_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("message");

    QTest::newRow("no magic") << QByteArray(100, 'x') << "Could not detect ULog file header magic";
    {
        ULogWriter log;
        log.cameraCaptureFormat();
        log.addLogged(3, "camera_capture");
        QTest::newRow("no captures") << log.bytes() << "Could not detect camera_capture packets in ULog";
    }
    QTest::newRow("header only") << ULogWriter().bytes() << "Could not detect camera_capture packets in ULog";
    {
        ULogWriter log;
        // The unknown type stands before seq, lat, lon and alt. With its size unknown, none of
        // their offsets can be worked out, so the whole file is refused instead of being read at
        // wrong places.
        log.format("camera_capture", "uint64_t timestamp;uint64_t timestamp_utc;quaternion q;uint32_t seq;double lat;double lon;float alt;");
        log.addLogged(3, "camera_capture");
        log.capture(3, 1000000, 1, 1, 2, 3);
        QTest::newRow("unknown field type") << log.bytes()
            << "Unknown field type \"quaternion\" in the camera_capture format of this ULog";
    }
}

void tst_CaptureLogReaders::ulogRefusesFiles()
{
    QFETCH(QByteArray, log);
    QFETCH(QString, message);
    Records records;
    QString error;
    ULogParser parser;
    QVERIFY(!parser.readCaptureRecords(log, records.list, error));
    QCOMPARE(error, message);
    // A refused file must leave no records behind for the caller to mistake for a result.
    QVERIFY(records.list.isEmpty());
}

void tst_CaptureLogReaders::ulogSkipsUnreadableRecords_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QList<int>>("sequences");

    // A log with one good capture, sequence 1. The rows that start from it append their odd record
    // afterwards, so a 1 in the result shows that the damage did not cost the earlier capture.
    auto start = [] {
        ULogWriter log;
        log.cameraCaptureFormat();
        log.addLogged(3, "camera_capture");
        log.capture(3, 1000000, 1, 1, 2, 3);
        return log;
    };
    {
        ULogWriter log = start();
        QByteArray last = ULogWriter::capturePayload(3, 2000000, 2, 1, 2, 3);
        log.record('D', last);
        log.bytes().chop(10);     // the last record runs past the end of the file
        QTest::newRow("truncated record") << log.bytes() << QList<int>({1});
    }
    {
        ULogWriter log = start();
        // A record too short for its fields.
        log.record('D', ULogWriter::capturePayload(3, 2000000, 2, 1, 2, 3).left(30));
        // Sequence 3 in the result shows that reading goes on at the next record after the short
        // one.
        log.capture(3, 3000000, 3, 1, 2, 3);
        QTest::newRow("short record") << log.bytes() << QList<int>({1, 3});
    }
    {
        ULogWriter log = start();
        // An 'A' record too long for its buffer, whose name would change the id: skipped.
        QByteArray payload("\x00\x07\x00", 3);
        // The payload comes to 317 bytes: 3 before the name, 14 for camera_capture and 300 of
        // filler. If the record counted, id 7 would replace id 3 and the result would be 1, 7
        // instead of 1, 2.
        payload.append("camera_capture");
        payload.append(300, 'z');
        log.record('A', payload);
        log.capture(3, 2000000, 2, 1, 2, 3);
        log.capture(7, 3000000, 7, 1, 2, 3);
        QTest::newRow("oversized A") << log.bytes() << QList<int>({1, 2});
    }
    {
        ULogWriter log;
        log.cameraCaptureFormat();
        // An 'F' record too long for its buffer, whose field list would move "seq": skipped.
        QByteArray fields = "camera_capture:uint8_t[3000] pad;uint32_t seq;";
        // The 46 characters of the definition grow to 2146. If it replaced the proper format, seq
        // would sit at offset 3000, far outside the capture written below.
        fields.append(2100, ' ');
        log.record('F', fields);
        log.addLogged(3, "camera_capture");
        log.capture(3, 1000000, 5, 1, 2, 3);
        QTest::newRow("oversized F") << log.bytes() << QList<int>({5});
    }
    {
        ULogWriter log;
        // An array count that moves every later field past any record.
        log.format("camera_capture", "uint64_t timestamp;uint8_t[99999999] big;uint32_t seq;double lat;double lon;float alt;");
        // Here seq would start at 8 + 99999999 = 100000007, so the offset has to be checked
        // against the record's size before anything is read.
        log.addLogged(3, "camera_capture");
        log.capture(3, 1000000, 5, 1, 2, 3);
        QTest::newRow("array past the record") << log.bytes() << QList<int>();
    }
}

void tst_CaptureLogReaders::ulogSkipsUnreadableRecords()
{
    QFETCH(QByteArray, log);
    QFETCH(QList<int>, sequences);
    // Exactly the file's bytes: anything read past them is caught by the sanitizers.
    QByteArray exact(log.constData(), log.size());
    Records records;
    QString error;
    ULogParser parser;
    // The reader returns true when it found at least one capture, so a row that expects no
    // sequences also expects false.
    QCOMPARE(parser.readCaptureRecords(exact, records.list, error), !sequences.isEmpty());
    QCOMPARE(records.sequences(), sequences);
}

void tst_CaptureLogReaders::longitudeNormalised_data()
{
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    // Results lie from -180 up to but not including 180, which is why 180 turns into -180. Inputs
    // more than one turn away must work too: -540.5 + 720 = 179.5 and 725 - 720 = 5.
    QTest::newRow("190") << 190.0 << -170.0;
    QTest::newRow("-190") << -190.0 << 170.0;
    QTest::newRow("180") << 180.0 << -180.0;
    QTest::newRow("-180") << -180.0 << -180.0;
    QTest::newRow("8.5") << 8.5 << 8.5;
    QTest::newRow("-540.5") << -540.5 << 179.5;
    QTest::newRow("725") << 725.0 << 5.0;
}

void tst_CaptureLogReaders::longitudeNormalised()
{
    QFETCH(double, in);
    QFETCH(double, out);
    QCOMPARE(CaptureRecord::normalizedLongitude(in), out);
}

void tst_CaptureLogReaders::px4log_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QList<int>>("sequences");
    QTest::addColumn<QList<double>>("latitudes");

    {
        Px4LogWriter log;
        log.formats();
        log.trigger(1);
        log.position(47.5, -190.0, 400.0f);
        log.trigger(2);
        log.position(47.6, 8.6, 401.0f);
        log.other();
        QTest::newRow("two captures") << log.bytes() << QList<int>({1, 2}) << QList<double>({47.5, 47.6});
    }
    {
        Px4LogWriter log;
        log.formats();
        // The first sequence number is out of bounds, and 21 after it does not rescue the log: no
        // capture is taken.
        log.trigger(20);
        log.position(47.5, 8.5, 400.0f);
        log.trigger(21);
        log.position(47.6, 8.6, 401.0f);
        log.other();
        QTest::newRow("first sequence too high") << log.bytes() << QList<int>() << QList<double>();
    }
    {
        Px4LogWriter log;
        log.formats();
        log.trigger(3);
        log.position(47.5, 8.5, 400.0f);
        log.trigger(0);          // after a reboot
        log.position(1, 1, 1);
        // 4 follows on from 3, so it is accepted although a 0 came between. Its position is 47.7,
        // not the 1 that was logged after the skipped trigger.
        log.trigger(4);
        log.position(47.7, 8.7, 402.0f);
        log.other();
        QTest::newRow("restart skipped") << log.bytes() << QList<int>({3, 4}) << QList<double>({47.5, 47.7});
    }
    {
        Px4LogWriter log;
        log.formats();
        // A position logged before the trigger must not be used for it; the capture keeps latitude
        // 0.
        log.position(1, 1, 1);
        log.trigger(1);
        log.other();
        QTest::newRow("no position after") << log.bytes() << QList<int>({1}) << QList<double>({0.0});
    }
    {
        Px4LogWriter log;
        log.trigger(1);
        log.position(1, 1, 1);
        log.other();
        QTest::newRow("no formats") << log.bytes() << QList<int>() << QList<double>();
    }
    {
        Px4LogWriter log;
        log.formats(Px4LogWriter::kPositionLength, 8);   // a trigger too short for its sequence
        log.trigger(1);
        log.position(1, 1, 1);
        log.other();
        QTest::newRow("trigger shorter than its fields") << log.bytes() << QList<int>() << QList<double>();
    }
    {
        Px4LogWriter log;
        log.formats();
        log.trigger(1);
        log.position(47.5, 8.5, 400.0f);
        log.trigger(2);          // the last message, cut short
        // The cut costs only trigger 2; capture 1 and its complete position stay.
        log.bytes().chop(3);
        QTest::newRow("truncated trigger") << log.bytes() << QList<int>({1}) << QList<double>({47.5});
    }
    {
        Px4LogWriter log;
        log.formats();
        log.trigger(1);
        log.position(47.5, 8.5, 400.0f);
        log.bytes().chop(5);     // the position runs to the end of the file
        QTest::newRow("truncated position") << log.bytes() << QList<int>({1}) << QList<double>({0.0});
    }
}

void tst_CaptureLogReaders::px4log()
{
    QFETCH(QByteArray, log);
    QFETCH(QList<int>, sequences);
    QFETCH(QList<double>, latitudes);
    QByteArray exact(log.constData(), log.size());
    Records records;
    // Unlike the ULog parser, this reader returns true even in the rows where it finds no capture,
    // so callers have to look at the list.
    QVERIFY(Px4LogReader().readCaptureRecords(exact, records.list));
    QCOMPARE(records.sequences(), sequences);
    // The rows give as many latitudes as sequences, so the comparison above guarantees that
    // list[i] exists. The time is 0 in all rows, so these captures cannot be matched to photos by
    // time.
    for (int i = 0; i < latitudes.size(); i++) {
        QCOMPARE(records.list[i]->latitude, latitudes[i]);
        QCOMPARE(records.list[i]->utcSeconds, 0.0);
    }
    if (!records.list.isEmpty() && QTest::currentDataTag() == QLatin1String("two captures")) {
        // The first position was written with longitude -190, and -190 + 360 = 170.
        QCOMPARE(records.list[0]->longitude, 170.0);
        QCOMPARE(records.list[0]->altitude, 400.0f);
    }
}

QTEST_GUILESS_MAIN(tst_CaptureLogReaders)
#include "tst_CaptureLogReaders.moc"
