/*
 * Checks that a temporary file gets its name by putting six digits into a template, and that
 * opening creates a new file instead of reusing one that is there. The naming step is tested alone
 * with fixed digits; the other tests open real files in a private temporary folder that
 * initTestCase sets up first. Two tests replace the digit source, which is shared by all objects
 * of the class, to force name collisions, and remove it again right after the open.
 */
#include <QtTest>

#include "VyrTemporaryFile.h"

#include <QRegularExpression>
#include <QStandardPaths>

class TestVyrTemporaryFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nameForDigits_data();
    void nameForDigits();
    void telemetryTemplate();
    void twoOpensGiveTwoFiles();
    void existingFileIsNeverOpened();
    void createIsExclusive();
    void openFailureIsReported();

private:
    QTemporaryDir _tempDir;
};

void TestVyrTemporaryFile::initTestCase()
{
    // The system temporary folder of this test is a folder of its own.
    QVERIFY(_tempDir.isValid());
    // On Unix, Qt reads TMPDIR when it looks up the temporary location, so files opened by later
    // tests land in this folder; the next line confirms it took effect.
    qputenv("TMPDIR", _tempDir.path().toLocal8Bit());
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::TempLocation), _tempDir.path());
}

void TestVyrTemporaryFile::nameForDigits_data()
{
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QString>("name");
    QTest::newRow("telemetry") << "FlightDataXXXXXX.mavlink" << "FlightData042917.mavlink";
    // Without a placeholder the digits are appended to the end.
    QTest::newRow("no placeholder") << "log" << "log042917";
    // Each run of six X is replaced, and with the same digits.
    QTest::newRow("twice") << "aXXXXXXbXXXXXX" << "a042917b042917";
    QTest::newRow("lower case x is text") << "flightxxxxxx" << "flightxxxxxx042917";
    // Replacement goes from the left: the first six X become digits and the seventh stays as text.
    QTest::newRow("seven X") << "XXXXXXX" << "042917X";
}

void TestVyrTemporaryFile::nameForDigits()
{
    QFETCH(QString, templ);
    QFETCH(QString, name);
    QCOMPARE(VyrTemporaryFile::nameForDigits(templ, QStringLiteral("042917")), name);
}

void TestVyrTemporaryFile::telemetryTemplate()
{
    VyrTemporaryFile file(QStringLiteral("FlightDataXXXXXX.mavlink"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QFileInfo info(file.fileName());
    QCOMPARE(info.absolutePath(), QDir(_tempDir.path()).absolutePath());
    QVERIFY2(QRegularExpression(QStringLiteral("^FlightData\\d{6}\\.mavlink$")).match(info.fileName()).hasMatch(),
             qPrintable(info.fileName()));
    QCOMPARE(file.write("abc"), 3);
    file.close();
    // The size is read after close(), which flushes the buffered bytes to disk.
    QCOMPARE(QFileInfo(file.fileName()).size(), 3);
}

void TestVyrTemporaryFile::twoOpensGiveTwoFiles()
{
    // The lambda's scope destroys the file object before the existence check below, so the check
    // covers what the destructor leaves behind.
    const QString first = [] {
        VyrTemporaryFile file(QStringLiteral("twiceXXXXXX"));
        return file.open(QIODevice::WriteOnly) ? file.fileName() : QString();
    }();
    QVERIFY(!first.isEmpty());
    QVERIFY(QFile::exists(first));   // the destructor leaves the file on disk

    VyrTemporaryFile file(QStringLiteral("twiceXXXXXX"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QString second = file.fileName();
    file.close();
    // Opening the same object again draws a new name, so fileName() changes and the second file
    // stays on disk.
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QString third = file.fileName();
    QVERIFY(second != first);
    QVERIFY(third != second);
    QVERIFY(QFile::exists(second));
    QVERIFY(QFile::exists(third));
}

void TestVyrTemporaryFile::existingFileIsNeverOpened()
{
    QFile existing(QDir(_tempDir.path()).filePath(QStringLiteral("busy111111")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();

    // Two draws hit the existing busy111111 and the third is free. The list must hold at least as
    // many entries as open() draws, since takeFirst() needs a non-empty list.
    QStringList digits{QStringLiteral("111111"), QStringLiteral("111111"), QStringLiteral("222222")};
    VyrTemporaryFile::setDigitSourceForTesting([&digits] { return digits.takeFirst(); });
    VyrTemporaryFile file(QStringLiteral("busyXXXXXX"));
    const bool opened = file.open(QIODevice::WriteOnly);
    // Reset before any QVERIFY: a failing check returns from the function, and the lambda would be
    // left holding a reference to the destroyed local list.
    VyrTemporaryFile::setDigitSourceForTesting({});
    QVERIFY(opened);
    QCOMPARE(QFileInfo(file.fileName()).fileName(), QStringLiteral("busy222222"));
    // An empty list shows that all three draws were used, so a second collision is retried like
    // the first.
    QVERIFY(digits.isEmpty());
    file.write("new");
    file.close();

    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep"));
}

void TestVyrTemporaryFile::createIsExclusive()
{
    // A dangling link at the chosen name passes an existence check; an open that is not an
    // exclusive create would follow it and create the link's target. The exclusive create
    // refuses the name and moves on to the next one.
    const QDir dir(_tempDir.path());
    const QString target = dir.filePath(QStringLiteral("linkTarget"));
    QVERIFY(QFile::link(target, dir.filePath(QStringLiteral("race555555"))));
    // QFileInfo::exists follows links, so it reports false for a link whose target is missing.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("race555555"))));

    QStringList digits{QStringLiteral("555555"), QStringLiteral("666666")};
    VyrTemporaryFile::setDigitSourceForTesting([&digits] { return digits.takeFirst(); });
    VyrTemporaryFile file(QStringLiteral("raceXXXXXX"));
    const bool opened = file.open(QIODevice::WriteOnly);
    VyrTemporaryFile::setDigitSourceForTesting({});

    QVERIFY(opened);
    QCOMPARE(QFileInfo(file.fileName()).fileName(), QStringLiteral("race666666"));
    // The target is still absent, so the open did not write through the link.
    QVERIFY(!QFileInfo::exists(target));
}

void TestVyrTemporaryFile::openFailureIsReported()
{
    // A template naming a sub-folder that does not exist cannot be created.
    VyrTemporaryFile file(QStringLiteral("missing-folder/nameXXXXXX"));
    QVERIFY(!file.open(QIODevice::WriteOnly));
    QVERIFY(!file.errorString().isEmpty());
    // After a failed open, fileName() still gives a path built from the template.
    QVERIFY(file.fileName().contains(QStringLiteral("missing-folder/name")));
}

QTEST_GUILESS_MAIN(TestVyrTemporaryFile)
#include "tst_VyrTemporaryFile.moc"
