/*
 * Pins down the record format of telemetry logs and the rule that picks out running log files. One
 * group of tests works on values in memory: the bytes of a record, the time conversion and the
 * file name check. The others write files into a temporary folder of their own, then list that
 * folder or read the log back through the MAVLinkTestFrames reader, so writer and reader are
 * checked against each other.
 */
#include "MAVLinkTestFrames.h"
#include "TelemetryLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TelemetryLogTest : public QObject
{
    Q_OBJECT

private slots:
    void recordLayout();
    void timestampFromMilliseconds();
    void runningLogName_data();
    void runningLogName();
    void runningLogFilesListsOnlyOwnFiles();
    void noFolderListsNothing();
    void readBackRecords();
    void readBackRejectsTruncatedRecord();
};

void TelemetryLogTest::recordLayout()
{
    const QByteArray frame = MAVLinkTestFrames::heartbeat(1, 1, 0, false);
    // A MAVLink 1 heartbeat: 6 header bytes, 9 of payload and 2 of checksum.
    QCOMPARE(frame.size(), 17);
    const QByteArray record = TelemetryLog::makeRecord(0x0102030405060708ull, frame);
    QCOMPARE(record.size(), 8 + 17);
    // The timestamp is stored big-endian. Eight different byte values make any swap visible:
    // little-endian order would begin with 08 07.
    QCOMPARE(record.left(8), QByteArray::fromHex("0102030405060708"));
    QCOMPARE(record.mid(8), frame);
    QCOMPARE(TelemetryLog::readTimestamp(record.constData()), 0x0102030405060708ull);
}

void TelemetryLogTest::timestampFromMilliseconds()
{
    // Milliseconds become microseconds, a factor of 1000. The result needs 64 bits.
    QCOMPARE(TelemetryLog::timestampForMSecs(1700000000123), quint64(1700000000123000));
    QCOMPARE(TelemetryLog::timestampForMSecs(0), quint64(0));
}

// The whole name has to match, case included: FlightData, exactly six digits, then .mavlink.
void TelemetryLogTest::runningLogName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("own");

    QTest::newRow("own")            << "FlightData042917.mavlink"  << true;
    QTest::newRow("zeros")          << "FlightData000000.mavlink"  << true;
    QTest::newRow("five digits")    << "FlightData04291.mavlink"   << false;
    QTest::newRow("seven digits")   << "FlightData0429170.mavlink" << false;
    QTest::newRow("letters")        << "FlightDataabcdef.mavlink"  << false;
    QTest::newRow("other name")     << "capture.mavlink"           << false;
    QTest::newRow("prefix")         << "xFlightData042917.mavlink" << false;
    QTest::newRow("suffix")         << "FlightData042917.mavlink.bak" << false;
    QTest::newRow("letter case")    << "flightdata042917.mavlink"  << false;
    QTest::newRow("tlog")           << "FlightData042917.tlog"     << false;
    // A regular expression ending in $ would accept this name, since $ also matches before a final
    // line break.
    QTest::newRow("line break")     << "FlightData042917.mavlink\n" << false;
}

void TelemetryLogTest::runningLogName()
{
    QFETCH(QString, name);
    QFETCH(bool, own);
    QCOMPARE(TelemetryLog::isRunningLogFileName(name), own);
}

void TelemetryLogTest::runningLogFilesListsOnlyOwnFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir folder(dir.path());
    // The files stay empty, so a log without content must be listed too. The last name has only
    // five digits.
    for (const char* name : {"FlightData111111.mavlink", "FlightData222222.mavlink", "other.mavlink", "FlightData33333.mavlink"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // A folder and a symbolic link with fitting names must both be left out, even though the link
    // leads to an existing file.
    QVERIFY(folder.mkdir(QStringLiteral("FlightData444444.mavlink")));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("other.mavlink")), folder.filePath(QStringLiteral("FlightData555555.mavlink"))));

    QStringList files = TelemetryLog::runningLogFiles(dir.path());
    // The test relies on no particular order of the listing.
    files.sort();
    QCOMPARE(files, (QStringList{folder.filePath(QStringLiteral("FlightData111111.mavlink")),
                                 folder.filePath(QStringLiteral("FlightData222222.mavlink"))}));
}

void TelemetryLogTest::noFolderListsNothing()
{
    // An empty folder name must not mean the working folder.
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // The relative name puts a fitting file into the working folder, so a listing of that folder
    // would not come back empty.
    QFile file(QStringLiteral("FlightData123456.mavlink"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QStringList files = TelemetryLog::runningLogFiles(QString());
    // Goes before the check, because a failing QVERIFY leaves the function at once and the working
    // folder belongs to the whole process.
    QDir::setCurrent(previous);
    QVERIFY(files.isEmpty());
}

void TelemetryLogTest::readBackRecords()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("log.tlog"));
    // A record carries no length field, so the reader has to find each frame's end from the frame
    // itself; different messages put that to the test.
    QList<QByteArray> frames{MAVLinkTestFrames::heartbeat(1, 1, 0, false),
                             MAVLinkTestFrames::attitude(1, 1, 1, true, 1234),
                             MAVLinkTestFrames::statusText(1, 1, 2, true, 6, "Ready to fly")};
    {
        // The inner scope closes the file, which flushes it before it is read by path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < frames.count(); i++) {
            file.write(TelemetryLog::makeRecord(1000000ull * quint64(i + 1), frames[i]));
        }
    }
    // Starts as the opposite of the expected result, so the reader has to set it.
    bool ok = false;
    const QList<MAVLinkTestFrames::LogRecord> records = MAVLinkTestFrames::readTelemetryLog(path, &ok);
    QVERIFY(ok);
    QCOMPARE(records.count(), 3);
    for (int i = 0; i < records.count(); i++) {
        QCOMPARE(records[i].timestamp, 1000000ull * quint64(i + 1));
        QCOMPARE(records[i].frame, frames[i]);
    }
    QCOMPARE(records[1].message.msgid, uint32_t(MAVLINK_MSG_ID_ATTITUDE));
}

void TelemetryLogTest::readBackRejectsTruncatedRecord()
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("log.tlog"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(TelemetryLog::makeRecord(1, MAVLinkTestFrames::heartbeat(1, 1, 0, false)));
        // Keeps 20 of 25 bytes: the full timestamp and 12 of the frame's 17 bytes.
        file.write(TelemetryLog::makeRecord(2, MAVLinkTestFrames::heartbeat(1, 1, 1, false)).left(20));
    }
    bool ok = true;
    const auto records = MAVLinkTestFrames::readTelemetryLog(path, &ok);
    QVERIFY(!ok);
    // The complete record ahead of the cut is still returned, although the read as a whole reports
    // failure.
    QCOMPARE(records.count(), 1);
}

QTEST_GUILESS_MAIN(TelemetryLogTest)
#include "tst_TelemetryLog.moc"
