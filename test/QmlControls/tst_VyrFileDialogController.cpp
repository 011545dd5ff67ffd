/*
 * Pins down how the file dialog controller builds file names and deals with files on disk. Most of
 * the cases concern the extension: a name that already ends in one of the filters' extensions is
 * kept, otherwise the first usable filter supplies one. The remaining tests use a fresh temporary
 * folder where they need files, so they leave nothing behind and do not depend on each other.
 */
#include "VyrFileDialogController.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class tst_VyrFileDialogController : public QObject
{
    Q_OBJECT

private slots:
    void fullyQualifiedFilename_data();
    void fullyQualifiedFilename();
    void unsupportedFilterWarns();
    void noFiltersOverload();
    void getFilesListsMatchingFilesSorted();
    void getFilesOfMissingFolderIsEmpty();
    void existsAndDelete();
    void urlToLocalFile();
};

void tst_VyrFileDialogController::fullyQualifiedFilename_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QString>("expected");

    const QStringList plan{QStringLiteral("*.plan")};
    const QStringList planMission{QStringLiteral("*.plan"), QStringLiteral("*.mission")};

    QTest::newRow("extension added")           << "C:/Plans" << "survey" << plan << "C:/Plans/survey.plan";
    QTest::newRow("extension kept")            << "C:/Plans" << "survey.plan" << plan << "C:/Plans/survey.plan";
    // The whole filter list is searched before anything is added, so a match on the second filter
    // also keeps the name.
    QTest::newRow("second filter matches")     << "/home/u" << "old.mission" << planMission << "/home/u/old.mission";
    QTest::newRow("first extension is default") << "/home/u" << "old" << planMission << "/home/u/old.plan";
    // The dot is not needed for a match: "myplan" already ends in "plan", so nothing is appended.
    QTest::newRow("ends with letters")         << "/p" << "myplan" << plan << "/p/myplan";
    // "PLAN" does not match "plan", so the name ends up with both extensions.
    QTest::newRow("case sensitive")            << "/p" << "a.PLAN" << plan << "/p/a.PLAN.plan";
    QTest::newRow("no filters")                << "/p" << "anything" << QStringList() << "/p/anything";
    // A wildcard extension offers nothing to append, so the search moves on to "*.kml". If no
    // other filter is left, as in the next row, the name stays bare.
    QTest::newRow("star dot star skipped")     << "/p" << "a" << QStringList{"*.*", "*.kml"} << "/p/a.kml";
    QTest::newRow("only star dot star")        << "/p" << "a" << QStringList{"*.*"} << "/p/a";
    QTest::newRow("only star")                 << "/p" << "a" << QStringList{"*"} << "/p/a";
    QTest::newRow("bracketed filter ignored")  << "/p" << "a" << QStringList{"Plan files (*.plan)", "*.txt"} << "/p/a.txt";
}

void tst_VyrFileDialogController::fullyQualifiedFilename()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QStringList, filters);
    QFETCH(QString, expected);

    VyrFileDialogController controller;
    QCOMPARE(controller.fullyQualifiedFilename(folder, name, filters), expected);
}

void tst_VyrFileDialogController::unsupportedFilterWarns()
{
    VyrFileDialogController controller;
    // Must come before the call. It also makes the test fail if the warning never arrives, and the
    // brackets are escaped because the pattern is a regular expression.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unsupported name filter format.*Plan files \\(\\*\\.plan\\)"));
    QCOMPARE(controller.fullyQualifiedFilename("/p", "a", {"Plan files (*.plan)"}), QStringLiteral("/p/a"));
}

void tst_VyrFileDialogController::noFiltersOverload()
{
    VyrFileDialogController controller;
    QCOMPARE(controller.fullyQualifiedFilename("/p", "a"), QStringLiteral("/p/a"));
}

void tst_VyrFileDialogController::getFilesListsMatchingFilesSorted()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Created out of alphabetical order, so that a sorted result cannot come from creation order
    // alone. Each file is closed, still empty, when f goes out of scope.
    for (const char* name : {"b.plan", "a.plan", "c.txt", "d.mission"}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The folder's name matches "*.plan", yet it must not be listed, since the result holds files
    // and no directories.
    QVERIFY(QDir(dir.path()).mkdir("folder.plan"));

    VyrFileDialogController controller;
    // The result has bare names without the folder, sorted across both filters together.
    QCOMPARE(controller.getFiles(dir.path(), {"*.plan", "*.mission"}), QStringList({"a.plan", "b.plan", "d.mission"}));
}

void tst_VyrFileDialogController::getFilesOfMissingFolderIsEmpty()
{
    QTemporaryDir dir;
    VyrFileDialogController controller;
    QVERIFY(controller.getFiles(dir.filePath("missing"), {"*.plan"}).isEmpty());
}

void tst_VyrFileDialogController::existsAndDelete()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.plan");
    {
        // The inner scope closes the file before deleteFile runs; Windows normally refuses to
        // delete a file that is still open.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    VyrFileDialogController controller;
    QVERIFY(controller.fileExists(path));
    controller.deleteFile(path);
    QVERIFY(!controller.fileExists(path));
}

void tst_VyrFileDialogController::urlToLocalFile()
{
    VyrFileDialogController controller;
    // Percent encoding is decoded, so "%20" becomes a space. A URL with a scheme other than file
    // has no local path and gives an empty string.
    QCOMPARE(controller.urlToLocalFile(QUrl("file:///tmp/a%20b.plan")), QStringLiteral("/tmp/a b.plan"));
    QCOMPARE(controller.urlToLocalFile(QUrl("https://example.com/a.plan")), QString());
}

// A core application is enough here, as nothing is drawn and no window is opened.
QTEST_GUILESS_MAIN(tst_VyrFileDialogController)
#include "tst_VyrFileDialogController.moc"
