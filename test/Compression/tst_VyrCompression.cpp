/*
 * Builds sample plain texts, packs them with the external xz and gzip tools, and checks how the
 * two inflate functions unpack, reject or limit the results. One setup slot writes the fixtures
 * into a temporary folder that the later slots share; those slots depend on it but not on one
 * another. Some fixtures are then cut, flipped or re-labelled byte by byte to reach a particular
 * decoder error. Failure cases check the false result together with the warning text, so rewording
 * a warning in the inflaters also breaks tests here.
 */
#include <QtTest>
#include <QProcess>
#include <QTemporaryDir>

#include <zlib.h>

#include "VyrLZMA.h"
#include "VyrZlib.h"

namespace {

// A file that can't be opened and a file with no bytes both come back as an empty array.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as failure, because the number of bytes accepted must equal the size asked
// for.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/// Text that compresses, but not to nothing: lines of pseudo-random words.
QByteArray sampleText(int size)
{
    // The generator has a fixed seed, so each run gives the same text. The first step turns 12345
    // into 0xD3DC167E: the upper half, 54236 % 12 = 8, picks "fence", bit 0x10 is set so a newline
    // follows, and the middle bits give 0xC16 = 3094.
    static const char* words[] = { "altitude", "heading", "battery", "mission", "waypoint", "gimbal",
                                   "throttle", "rally", "fence", "vehicle", "sensor", "camera" };
    QByteArray text;
    quint32    state = 12345;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) % 12];
        text += (state & 0x10) ? "\n" : " ";
        text += QByteArray::number((state >> 8) & 0xfff);
        text += ' ';
    }
    text.truncate(size);
    return text;
}

// Stores the checksum low byte first, as the .xz format does: 0x11223344 becomes 44 33 22 11. The
// four bytes at the offset must already exist. Callers pass a copy made with mid(), so overwriting
// the target can't disturb the data being summed.
void putCrc32(QByteArray& bytes, int at, const QByteArray& covered)
{
    const quint32 crc = static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(covered.constData()),
                                                   static_cast<uInt>(covered.size())));
    for (int i = 0; i < 4; i++) {
        bytes[at + i] = static_cast<char>((crc >> (8 * i)) & 0xff);
    }
}

} // namespace

class TestVyrCompression : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Qt Test calls a slot ending in _data first, then runs the slot of the same name once per
    // row.
    void xzInflates_data();
    void xzInflates();
    void xzFailures_data();
    void xzFailures();
    void xzTruncatedKeepsDecodedPrefix();
    void xzUnsupportedCheckStillInflates();
    void xzDictionaryAboveMemoryLimit();
    void xzOutputLimit();

    void gzipInflates_data();
    void gzipInflates();
    void gzipFailures_data();
    void gzipFailures();
    void gzipSecondMemberIgnored();
    void gzipOutputLimit();

    void missingFiles();
    void failedFinalWriteFails_data();
    void failedFinalWriteFails();

private:
    QString path(const QString& name) const { return _dir.filePath(name); }
    bool    compress(const QString& tool, const QStringList& args, const QString& plain, const QString& out);

    // Holds fixtures and outputs alike, and is deleted from disk with the test object.
    QTemporaryDir _dir;
    QByteArray    _small;
    QByteArray    _large;
};

// Connects the tool's standard input and output directly to files, which is why callers pass "-c".
// A tool that can't start, takes longer than 30 seconds, crashes or exits non-zero yields false.
bool TestVyrCompression::compress(const QString& tool, const QStringList& args, const QString& plain, const QString& out)
{
    QProcess process;
    process.setStandardInputFile(plain);
    process.setStandardOutputFile(out);
    process.start(tool, args);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Qt Test runs this once before the other slots, and a failure here keeps them from running.
void TestVyrCompression::initTestCase()
{
    QVERIFY(_dir.isValid());
    if (QStandardPaths::findExecutable("xz").isEmpty() || QStandardPaths::findExecutable("gzip").isEmpty()) {
        QFAIL("The xz and gzip tools are needed to make the test fixtures");
    }
    _small = QByteArray("{\"fileType\": \"FactMetaData\", \"version\": 1}\n");
    _large = sampleText(600 * 1024);
    QVERIFY(writeAll(path("small.txt"), _small));
    QVERIFY(writeAll(path("large.txt"), _large));
    QVERIFY(writeAll(path("empty.txt"), QByteArray()));

    QVERIFY(compress("xz", { "-c", "-6" }, path("small.txt"), path("small.xz")));
    // Preset 9 declares a 64 MiB dictionary, so the decoder's memory limit has to admit that much
    // while still refusing the 1 GiB of the patched fixture.
    QVERIFY(compress("xz", { "-c", "-9", "-C", "sha256" }, path("large.txt"), path("large.xz")));
    QVERIFY(compress("xz", { "-c", "-0", "-C", "crc32" }, path("small.txt"), path("small-crc32.xz")));
    QVERIFY(compress("xz", { "-c", "-C", "none" }, path("small.txt"), path("small-nocheck.xz")));
    QVERIFY(compress("xz", { "-c" }, path("empty.txt"), path("empty-content.xz")));
    QVERIFY(compress("gzip", { "-c", "-9" }, path("small.txt"), path("small.gz")));
    QVERIFY(compress("gzip", { "-c", "-6" }, path("large.txt"), path("large.gz")));
    QVERIFY(compress("gzip", { "-c" }, path("empty.txt"), path("empty-content.gz")));

    const QByteArray largeXz = readAll(path("large.xz"));
    QVERIFY(writeAll(path("large-truncated.xz"), largeXz.left(largeXz.size() / 2)));
    // An .xz stream ends in a 12-byte footer, so dropping three bytes leaves the compressed data
    // whole and damages only the end mark.
    QVERIFY(writeAll(path("large-tail-cut.xz"), largeXz.left(largeXz.size() - 3)));
    const QByteArray largeGz = readAll(path("large.gz"));
    QVERIFY(writeAll(path("large-truncated.gz"), largeGz.left(largeGz.size() / 2)));
    // The gzip trailer is a CRC32 followed by a 4-byte length; this cut removes just the length.
    QVERIFY(writeAll(path("large-tail-cut.gz"), largeGz.left(largeGz.size() - 4)));

    // A zlib stream without the gzip wrapper (qCompress prefixes the length in four bytes).
    QVERIFY(writeAll(path("small.zlib"), qCompress(_small).mid(4)));
    QVERIFY(writeAll(path("garbage.bin"), QByteArray("this is not compressed at all, just text\n").repeated(20)));

    QByteArray corrupt = largeXz;
    // XOR with a non-zero value is certain to change the byte, whatever it was.
    corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x55);
    QVERIFY(writeAll(path("large-corrupt.xz"), corrupt));
}

void TestVyrCompression::xzInflates_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("plain");
    QTest::newRow("small crc64") << "small.xz" << "small.txt";
    QTest::newRow("large sha256 preset 9") << "large.xz" << "large.txt";
    QTest::newRow("crc32") << "small-crc32.xz" << "small.txt";
    QTest::newRow("no check") << "small-nocheck.xz" << "small.txt";
    QTest::newRow("empty content") << "empty-content.xz" << "empty.txt";
}

void TestVyrCompression::xzInflates()
{
    QFETCH(QString, input);
    QFETCH(QString, plain);
    const QString out = path(input + ".out");
    // The old text is 37 bytes and small.txt is 43, so leftovers would show up only in the
    // empty-content row, where nothing is written over them.
    QVERIFY(writeAll(out, "stale contents that must be truncated"));
    QVERIFY(VyrLZMA::inflateLZMAFile(path(input), out));
    QCOMPARE(readAll(out), readAll(path(plain)));
}

void TestVyrCompression::xzFailures_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("warning");
    QTest::newRow("truncated half") << "large-truncated.xz" << "File is corrupt";
    QTest::newRow("footer cut") << "large-tail-cut.xz" << "File is corrupt";
    // Empty input is expected to count as a stream that ended too early, not as a wrong format.
    QTest::newRow("empty input") << "empty.txt" << "File is corrupt";
    QTest::newRow("not xz") << "small.txt" << "Not a .xz file";
    QTest::newRow("gzip is not xz") << "small.gz" << "Not a .xz file";
    QTest::newRow("flipped byte") << "large-corrupt.xz" << "File is corrupt";
}

void TestVyrCompression::xzFailures()
{
    QFETCH(QString, input);
    QFETCH(QString, warning);
    // The string form of ignoreMessage must match the whole warning, hence the prefix. An expected
    // message that never arrives also fails the test.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("VyrLZMA::inflateLZMAFile: " + warning));
    QVERIFY(!VyrLZMA::inflateLZMAFile(path(input), path(input + ".out")));
}

// Output decoded before the error stays in the file: it must be non-empty, shorter than the
// original and identical to its beginning.
void TestVyrCompression::xzTruncatedKeepsDecodedPrefix()
{
    QTest::ignoreMessage(QtWarningMsg, "VyrLZMA::inflateLZMAFile: File is corrupt");
    QVERIFY(!VyrLZMA::inflateLZMAFile(path("large-truncated.xz"), path("prefix.out")));
    const QByteArray out = readAll(path("prefix.out"));
    QVERIFY(out.size() > 0);
    QVERIFY(out.size() < _large.size());
    QVERIFY(_large.startsWith(out));
}

void TestVyrCompression::xzUnsupportedCheckStillInflates()
{
    // Re-label a CRC32 stream with check ID 2, a reserved ID with the same 4-byte check size:
    // the decoder cannot verify it but can still decode the data.
    QByteArray bytes = readAll(path("small-crc32.xz"));
    // The stream header is six magic bytes, two flag bytes with the check ID in the second, then a
    // CRC32 of those flags at offset 8.
    QCOMPARE(static_cast<int>(bytes[7]), 0x01);
    bytes[7] = 0x02;
    putCrc32(bytes, 8, bytes.mid(6, 2));
    // The footer repeats the flags at its bytes 8 and 9, and they must agree with the header. Its
    // leading CRC32 covers the six bytes from offset 4, so it is recomputed after the patch.
    const int footer = bytes.size() - 12;
    QCOMPARE(static_cast<int>(bytes[footer + 9]), 0x01);
    bytes[footer + 9] = 0x02;
    putCrc32(bytes, footer, bytes.mid(footer + 4, 6));
    QVERIFY(writeAll(path("unsupported-check.xz"), bytes));

    QTest::ignoreMessage(QtWarningMsg, "VyrLZMA::inflateLZMAFile: Unsupported check; not verifying file integrity");
    QVERIFY(VyrLZMA::inflateLZMAFile(path("unsupported-check.xz"), path("unsupported-check.out")));
    QCOMPARE(readAll(path("unsupported-check.out")), _small);
}

void TestVyrCompression::xzDictionaryAboveMemoryLimit()
{
    // Patch the LZMA2 dictionary size of the first block to 1 GiB: the decoder must refuse
    // to allocate it rather than follow whatever the header declares.
    QByteArray bytes = readAll(path("small.xz"));
    const int  header = 12;
    // The first header byte stores the size in units of four, less one: a value of 2 means (2 + 1)
    // * 4 = 12 bytes, including the closing CRC32.
    const int  headerSize = (static_cast<quint8>(bytes[header]) + 1) * 4;
    const quint8 flags = static_cast<quint8>(bytes[header + 1]);
    QCOMPARE(flags & 0x03, 0);  // one filter
    int pos = header + 2;
    // Steps over a variable-length number, in which a set high bit means another byte follows: AB
    // 02 takes two steps. Flags 0x40 and 0x80 announce the optional compressed and uncompressed
    // sizes, which must be passed to reach the filter ID.
    auto skipVarint = [&]() { while (static_cast<quint8>(bytes[pos++]) & 0x80) {} };
    if (flags & 0x40) skipVarint();
    if (flags & 0x80) skipVarint();
    QCOMPARE(static_cast<int>(bytes[pos]), 0x21);      // LZMA2
    QCOMPARE(static_cast<int>(bytes[pos + 1]), 1);     // one property byte
    // The size code is (2 | (code & 1)) << (code / 2 + 11), so 36 gives 2 << 29.
    bytes[pos + 2] = 36;                               // 1 GiB dictionary
    // Without a fresh checksum the header would be rejected as corrupt before the memory limit
    // came into play.
    putCrc32(bytes, header + headerSize - 4, bytes.mid(header, headerSize - 4));
    QVERIFY(writeAll(path("huge-dict.xz"), bytes));

    QTest::ignoreMessage(QtWarningMsg, "VyrLZMA::inflateLZMAFile: Memory usage limit reached");
    QVERIFY(!VyrLZMA::inflateLZMAFile(path("huge-dict.xz"), path("huge-dict.out")));
}

void TestVyrCompression::xzOutputLimit()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VyrLZMA::inflateLZMAFile: Output size limit reached"));
    QVERIFY(!VyrLZMA::inflateLZMAFile(path("large.xz"), path("limited.out"), 100 * 1024));
    // Part of the 614400 bytes may have been written before the stop, but never more than the
    // limit.
    QVERIFY(readAll(path("limited.out")).size() <= 100 * 1024);

    // Exactly the size passes.
    QVERIFY(VyrLZMA::inflateLZMAFile(path("large.xz"), path("limited.out"), _large.size()));
}

void TestVyrCompression::gzipInflates_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("plain");
    QTest::newRow("small") << "small.gz" << "small.txt";
    QTest::newRow("large") << "large.gz" << "large.txt";
    QTest::newRow("empty content") << "empty-content.gz" << "empty.txt";
}

void TestVyrCompression::gzipInflates()
{
    QFETCH(QString, input);
    QFETCH(QString, plain);
    const QString out = path(input + ".out");
    QVERIFY(writeAll(out, "stale contents that must be truncated"));
    QVERIFY(VyrZlib::inflateGzipFile(path(input), out));
    QCOMPARE(readAll(out), readAll(path(plain)));
}

void TestVyrCompression::gzipFailures_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("warning");
    QTest::newRow("truncated half") << "large-truncated.gz" << "^VyrZlib::inflateGzipFile: input ended before the end";
    QTest::newRow("trailer cut") << "large-tail-cut.gz" << "^VyrZlib::inflateGzipFile: input ended before the end";
    QTest::newRow("empty input") << "empty.txt" << "^VyrZlib::inflateGzipFile: input ended before the end";
    // The -3 is zlib's Z_DATA_ERROR, reported here because the input doesn't start with a gzip
    // header.
    QTest::newRow("zlib without gzip header") << "small.zlib" << "^VyrZlib::inflateGzipFile: inflate failed: -3$";
    QTest::newRow("plain text") << "garbage.bin" << "^VyrZlib::inflateGzipFile: inflate failed: -3$";
}

void TestVyrCompression::gzipFailures()
{
    QFETCH(QString, input);
    QFETCH(QString, warning);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QVERIFY(!VyrZlib::inflateGzipFile(path(input), path(input + ".out")));
}

// Decoding stops at the end of the first member and still succeeds. The second member is the large
// text, so reading on would give 614443 bytes instead of 43.
void TestVyrCompression::gzipSecondMemberIgnored()
{
    QVERIFY(compress("gzip", { "-c" }, path("large.txt"), path("second.gz")));
    QVERIFY(writeAll(path("two-members.gz"), readAll(path("small.gz")) + readAll(path("second.gz"))));
    QVERIFY(VyrZlib::inflateGzipFile(path("two-members.gz"), path("two-members.out")));
    QCOMPARE(readAll(path("two-members.out")), _small);
}

void TestVyrCompression::gzipOutputLimit()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VyrZlib::inflateGzipFile: Output size limit reached"));
    QVERIFY(!VyrZlib::inflateGzipFile(path("large.gz"), path("limited-gz.out"), 100 * 1024));
    QVERIFY(readAll(path("limited-gz.out")).size() <= 100 * 1024);
    // The limit is inclusive: output of exactly that size is accepted.
    QVERIFY(VyrZlib::inflateGzipFile(path("large.gz"), path("limited-gz.out"), _large.size()));
}

void TestVyrCompression::missingFiles()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VyrLZMA::inflateLZMAFile: open input file failed"));
    QVERIFY(!VyrLZMA::inflateLZMAFile(path("nothere.xz"), path("x.out")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VyrZlib::inflateGzipFile: open input file failed"));
    QVERIFY(!VyrZlib::inflateGzipFile(path("nothere.gz"), path("x.out")));

    // The parent folder doesn't exist and opening a file won't create it. The inputs are valid
    // here, so the failure comes from the output side.
    const QString unwritable = path("no-such-folder/out.txt");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VyrLZMA::inflateLZMAFile: open output file failed"));
    QVERIFY(!VyrLZMA::inflateLZMAFile(path("small.xz"), unwritable));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^VyrZlib::inflateGzipFile: open output file failed"));
    QVERIFY(!VyrZlib::inflateGzipFile(path("small.gz"), unwritable));
}

// The small rows produce so little output that it can sit in a write buffer until the final flush;
// the large rows produce far more.
void TestVyrCompression::failedFinalWriteFails_data()
{
    QTest::addColumn<bool>("xz");
    QTest::addColumn<QString>("input");
    QTest::newRow("xz small")   << true  << "small.xz";
    QTest::newRow("xz large")   << true  << "large.xz";
    QTest::newRow("gzip small") << false << "small.gz";
    QTest::newRow("gzip large") << false << "large.gz";
}

void TestVyrCompression::failedFinalWriteFails()
{
    QFETCH(bool, xz);
    QFETCH(QString, input);
    // A device that is always full: every write to it fails, the buffered tail as well.
    const QString full = QStringLiteral("/dev/full");
    if (!QFileInfo::exists(full)) {
        QSKIP("no /dev/full on this system");
    }
    // Left without an anchor or function name, so that one pattern fits the warnings of both
    // inflaters.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("output file write failed"));
    const bool ok = xz ? VyrLZMA::inflateLZMAFile(path(input), full)
                       : VyrZlib::inflateGzipFile(path(input), full);
    QVERIFY(!ok);
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestVyrCompression)
#include "tst_VyrCompression.moc"
