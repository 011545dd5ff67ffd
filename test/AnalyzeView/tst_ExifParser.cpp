/*
 * Lets ExifJpegWriter lay out small JPEGs in either byte order, with or without a thumbnail, old
 * GPS tags or EXIF data at all, and runs ExifParser on them. Reading is checked against a fixed
 * UTC time, which holds because main() sets the time zone before any test runs. Writing is checked
 * by comparing what the exiv2 program lists before and after, so the parser is not judged by its
 * own reading alone. Files that cannot be tagged must be refused with their bytes unchanged.
 */
#include "ExifJpegWriter.h"
#include "ExifParser.h"
#include "VyrTemporaryFile.h"

#include <QGuiApplication>
#include <QProcess>
#include <QtTest>

#include <time.h>

// Reading the creation time and writing GPS tags on JPEGs whose EXIF data the test lays out;
// Debian's exiv2 program re-reads every tagged copy.
class tst_ExifParser : public QObject
{
    Q_OBJECT

private slots:
    void readTime_data();
    void readTime();
    void writeGpsTags_data();
    void writeGpsTags();
    void writeRefused_data();
    void writeRefused();

private:
    // "key value" lines of every EXIF entry as the exiv2 program reads them.
    static QMap<QString, QString> exivEntries(const QByteArray& jpeg);
};

// Writes the bytes to a temporary file, closes it so that the other process sees all of them, and
// parses the program's output. Failures to write the file, start the program or finish within 60
// seconds give an empty map, so callers must check for an entry they know to be there.
QMap<QString, QString> tst_ExifParser::exivEntries(const QByteArray& jpeg)
{
    VyrTemporaryFile file(QStringLiteral("tst_ExifParser_XXXXXX.jpg"));
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
        return {};
    }
    file.close();
    QProcess exiv2;
    exiv2.start(QStringLiteral("exiv2"), { QStringLiteral("-q"), QStringLiteral("-PEkv"), file.fileName() });
    const bool finished = exiv2.waitForFinished(60000);
    file.remove();
    if (!finished) {
        return {};
    }
    QMap<QString, QString> entries;
    for (const QByteArray& line : exiv2.readAllStandardOutput().split('\n')) {
        // Only the first space separates key from value, since values hold spaces too:
        // "Exif.GPSInfo.GPSLatitude 47/1 7/1 24444/1000" keeps all three fractions. Lines without
        // a space are dropped.
        const int space = line.indexOf(' ');
        if (space > 0) {
            entries.insert(QString::fromUtf8(line.left(space)), QString::fromUtf8(line.mid(space + 1)).trimmed());
        }
    }
    return entries;
}

void tst_ExifParser::readTime_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<qint64>("msecs");

    // The machine's local time is UTC+2 (see main).
    const qint64 expected = QDateTime(QDate(2023, 5, 7), QTime(7, 12, 44), Qt::UTC).toMSecsSinceEpoch();
    // One writer serves all the rows and keeps its settings, so from "MM with thumbnail" on the
    // files are big-endian with a thumbnail. Moving a row changes what it tests. The expected
    // 07:12:44 UTC is 09:12:44 in local time.
    ExifJpegWriter writer;
    QTest::newRow("II") << writer.jpeg() << expected;
    writer.bigEndian = true;
    writer.withThumbnail = true;
    QTest::newRow("MM with thumbnail") << writer.jpeg() << expected;
    // Only the last 20 bytes are gone, so the time must still be found: the start of a photo is
    // enough to read it.
    QTest::newRow("head of the file") << writer.jpeg().left(writer.jpeg().size() - 20) << expected;
    QTest::newRow("cut inside the EXIF data") << writer.jpeg().left(60) << qint64(-1);
    writer.withExif = false;
    QTest::newRow("no EXIF") << writer.jpeg() << qint64(-1);
    writer.withExif = true;
    writer.dateTime = "2023:05:07";
    QTest::newRow("no time") << writer.jpeg() << qint64(-1);
    writer.dateTime = "2023:05 09:12:44";
    QTest::newRow("short date") << writer.jpeg() << qint64(-1);
    writer.dateTime = "2023:05:07 09:12";
    QTest::newRow("short time") << writer.jpeg() << qint64(-1);
    writer.dateTime = "2023:13:07 09:12:44";
    QTest::newRow("no such month") << writer.jpeg() << qint64(-1);
    // A well-formed date without a JPEG around it, so searching the bytes for something like a
    // date is not enough. The array size is used because the text holds zero bytes; the 1 taken
    // off is the closing one.
    static const char notAnImage[] = "\x04\x90\x02\x00II*\x00 2023:05:07 09:12:44";
    QTest::newRow("not an image") << QByteArray(notAnImage, sizeof(notAnImage) - 1) << qint64(-1);
}

void tst_ExifParser::readTime()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(qint64, msecs);
    QCOMPARE(ExifParser::readTime(jpeg), msecs);
}

void tst_ExifParser::writeGpsTags_data()
{
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<bool>("thumbnail");
    QTest::addColumn<bool>("oldGps");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<float>("altitude");
    QTest::addColumn<QStringList>("gps");   // ref, latitude, ref, longitude, altitude ref, altitude

    // Signs go into the reference letters and the numbers stay positive. 0.8568 degrees are 51.408
    // minutes, and 0.408 minutes are 24.48 seconds; cut to thousandths in floating point, that
    // gives 24479, not 24480.
    QTest::newRow("II south west") << false << false << false << -33.8568 << -70.5 << 512.25f
        << QStringList{"S", "33/1 51/1 24479/1000", "W", "70/1 30/1 0/1000", "0", "51225/100"};
    QTest::newRow("MM thumbnail") << true << true << false << 47.1234567 << 8.7654321 << 400.0f
        << QStringList{"N", "47/1 7/1 24444/1000", "E", "8/1 45/1 55555/1000", "0", "40000/100"};
    // A negative altitude sets the altitude reference to 1 and is stored as its absolute value in
    // hundredths: 12.5 becomes 1250/100.
    QTest::newRow("II old GPS replaced") << false << true << true << 10.5 << 20.25 << -12.5f
        << QStringList{"N", "10/1 30/1 0/1000", "E", "20/1 15/1 0/1000", "1", "1250/100"};
    // 47.3 - 47 comes out just below 0.3, so minutes taken from that fraction would be cut to 17.
    // 47.3 * 60 gives 2838, and 2838 - 47 * 60 = 18.
    QTest::newRow("II minutes from the same product") << false << false << false << 47.3 << -8.9 << 0.5f
        << QStringList{"N", "47/1 18/1 0/1000", "W", "8/1 54/1 0/1000", "0", "50/100"};
    // Zero counts as not positive, so the references are S and W, while altitude 0 keeps reference
    // 0.
    QTest::newRow("MM old GPS, zero position") << true << false << true << 0.0 << 0.0 << 0.0f
        << QStringList{"S", "0/1 0/1 0/1000", "W", "0/1 0/1 0/1000", "0", "0/100"};
}

void tst_ExifParser::writeGpsTags()
{
    QFETCH(bool, bigEndian);
    QFETCH(bool, thumbnail);
    QFETCH(bool, oldGps);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(float, altitude);
    QFETCH(QStringList, gps);

    ExifJpegWriter writer;
    writer.bigEndian = bigEndian;
    writer.withThumbnail = thumbnail;
    writer.withGps = oldGps;
    const QByteArray source = writer.jpeg();
    QByteArray copy = source;
    CaptureRecord record;
    record.latitude = latitude;
    record.longitude = longitude;
    record.altitude = altitude;
    QVERIFY(ExifParser::writeGpsTags(copy, record));
    QVERIFY(copy != source);

    const QMap<QString, QString> before = exivEntries(source);
    const QMap<QString, QString> after = exivEntries(copy);
    // Guards against an empty map from exivEntries(), with which the loop below would compare
    // nothing and pass.
    QVERIFY(before.contains(QStringLiteral("Exif.Photo.DateTimeDigitized")));
    QCOMPARE(before.contains(QStringLiteral("Exif.Thumbnail.JPEGInterchangeFormatLength")), thumbnail);
    // Every other entry as it was (offsets into the data move).
    const QStringList offsets = { "Exif.Image.ExifTag", "Exif.Image.GPSTag", "Exif.Thumbnail.JPEGInterchangeFormat" };
    // Walks the entries of the source, so a tag lost while writing shows up as an empty value in
    // the copy.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!it.key().startsWith(QLatin1String("Exif.GPSInfo.")) && !offsets.contains(it.key())) {
            QCOMPARE(after.value(it.key()), it.value());
        }
    }
    QStringList gpsKeys;
    for (const QString& key : after.keys()) {
        if (key.startsWith(QLatin1String("Exif.GPSInfo."))) {
            gpsKeys.append(key);
        }
    }
    // The six values of the row plus the version and the map datum. A larger number would mean
    // that tags of the old GPS block were left in.
    QCOMPARE(gpsKeys.size(), 8);
    QCOMPARE(after.value("Exif.GPSInfo.GPSVersionID"), QStringLiteral("2 0 0 0"));
    QCOMPARE(after.value("Exif.GPSInfo.GPSLatitudeRef"), gps[0]);
    QCOMPARE(after.value("Exif.GPSInfo.GPSLatitude"), gps[1]);
    QCOMPARE(after.value("Exif.GPSInfo.GPSLongitudeRef"), gps[2]);
    QCOMPARE(after.value("Exif.GPSInfo.GPSLongitude"), gps[3]);
    QCOMPARE(after.value("Exif.GPSInfo.GPSAltitudeRef"), gps[4]);
    QCOMPARE(after.value("Exif.GPSInfo.GPSAltitude"), gps[5]);
    QCOMPARE(after.value("Exif.GPSInfo.GPSMapDatum"), QStringLiteral("WGS-84"));
    // Still a picture Qt decodes, with its time.
    QVERIFY(!QImage::fromData(copy, "JPG").isNull());
    QCOMPARE(ExifParser::readTime(copy), ExifParser::readTime(const_cast<QByteArray&>(source)));
}

void tst_ExifParser::writeRefused_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    ExifJpegWriter writer;
    writer.withExif = false;
    QTest::newRow("no EXIF") << writer.jpeg();
    writer.withExif = true;
    writer.withThumbnail = true;
    // A segment 40 bytes below its 64 KiB limit, which the GPS data would push past it.
    writer.fillerBytes = 65535 - 8 - writer.tiff().size() - 12 - 40;
    // Confirms that the filler went in; without it this row would hold an ordinary photo that can
    // be tagged.
    QVERIFY(writer.jpeg().size() > 65000);
    QTest::newRow("segment too large") << writer.jpeg();
    writer.fillerBytes = 0;
    QByteArray badLength = writer.jpeg();
    badLength[5] = char(0xF0);    // the EXIF segment claims more bytes than the file has
    QTest::newRow("segment past the end") << badLength;
    writer.fillerBytes = 0;
    QTest::newRow("cut inside the EXIF data") << writer.jpeg().left(80);
    static const char notAnImage[] = "\xFF\xE1\x00\x10II*\x00\x08\x00\x00\x00";
    QTest::newRow("not an image") << QByteArray(notAnImage, sizeof(notAnImage) - 1);
}

void tst_ExifParser::writeRefused()
{
    QFETCH(QByteArray, jpeg);
    QByteArray copy = jpeg;
    CaptureRecord record;
    record.latitude = 47;
    record.longitude = 8;
    QVERIFY(!ExifParser::writeGpsTags(copy, record));
    // A refusal must leave the caller's buffer byte for byte as it was, not half rewritten.
    QCOMPARE(copy, jpeg);
}

int main(int argc, char* argv[])
{
    // Local time UTC+2, for the creation times.
    qputenv("TZ", "TST-2");
    // Makes the C library take up the new TZ value, so it has to come before the first time
    // conversion. In this notation the sign is reversed: -2 means two hours ahead of UTC.
    tzset();
    QGuiApplication app(argc, argv);
    tst_ExifParser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ExifParser.moc"
