/*
 * Takes photos and a flight log through geotagging to a CSV file and tagged copies, mostly through
 * GeoTagController and in two tests by calling GeoTagWorker directly. init() puts three photos in
 * a fresh temporary folder and prepares three matching captures; tests that need other input
 * change _captures or write further files before loading. The usual order is log, photos, tagging.
 * The controller does these in the background, so a test must wait in _run() before it checks a
 * result or starts the next step.
 */
#include "ExifJpegWriter.h"
#include "ExifParser.h"
#include "FlightLogWriters.h"
#include "GeoTagController.h"

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>
#include <time.h>

// The geotagging controller and its worker thread on real files: photos written with QImage
// and EXIF data, logs written byte by byte, in a temporary folder.
class tst_GeoTagController : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around every data row as well as every plain test, so
    // rows share no files.
    void init();
    void cleanup();

    void tagsImages_data();
    void tagsImages();
    void messages_data();
    void messages();
    void countMismatch();
    void imageWriteFailuresReported();
    void clearsOnlyWhatARunWrites();
    void saveFolderFilesNeverReplaced_data();
    void saveFolderFilesNeverReplaced();
    void workerNeverReplacesInSaveFolder();
    void csvHoldsOnlyPositionsInRange();
    void cancel_data();
    void cancel();
    void destroyWhileRunning();

private:
    // time is the EXIF text in local time; with exif false the photo is written without EXIF data
    // and so has no creation time.
    struct Photo { QString name; QByteArray time; bool exif; };
    // One camera_capture record for _writeULog(); utcMicros counts microseconds since 1970 in UTC,
    // while photo times are local.
    struct Capture { quint64 utcMicros; quint32 seq; double lat; double lon; float alt; };

    // The writing helpers return the path they wrote, or an empty string on failure.
    QString _writePhotos(const QString& folder, const QList<Photo>& photos);
    QString _writeULog(const QList<Capture>& captures);
    QString _writePx4Log(int captures);
    bool    _run(GeoTagController& controller);
    /// Loads the log of _captures and the photos of _images (and sets the save folder, if any).
    bool    _loadLogAndImages(GeoTagController& controller, const QString& save = QString());
    QStringList _csv(const QString& folder) const;
    // The controller takes file URLs as well as plain paths, and the tests use both forms.
    static QString _url(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

    std::unique_ptr<QTemporaryDir> _dir;
    QString _images;
    // Full path of each photo written in the current test and its exact bytes, for checking later
    // that the originals were not touched.
    QMap<QString, QByteArray> _sources;
    QList<Photo> _photos;
    QList<Capture> _captures;
};

void tst_GeoTagController::init()
{
    _dir.reset(new QTemporaryDir);
    QVERIFY(_dir->isValid());
    _images = _dir->filePath(QStringLiteral("images"));
    // Two photos share the second 09:12:50, so their order is settled by name, and the names
    // differ in case to show that case is ignored. At UTC+2 the times are 07:12:44 and 07:12:50
    // UTC, the seconds in which the captures below were taken.
    _photos = { { "img_0009.jpg", "2023:05:07 09:12:50", true },
                { "IMG_0001.JPG", "2023:05:07 09:12:44", true },
                { "IMG_0010.JPG", "2023:05:07 09:12:50", true } };
    // Out of order in the log: paired by time.
    _captures = { { 1683443570100000ull, 2, 47.2, 8.8, 500.0f },
                  { 1683443564900000ull, 1, 47.1234567, 8.7654321, 512.25f },
                  { 1683443570300000ull, 3, 47.3, -8.9, -20.5f } };
    // The test object lives through all tests, so paths from the previous, deleted folder have to
    // go before _writePhotos() adds new ones.
    _sources.clear();
    QVERIFY(!_writePhotos(_images, _photos).isEmpty());
}

void tst_GeoTagController::cleanup()
{
    // Destroying the QTemporaryDir deletes the folder with everything the test wrote.
    _dir.reset();
}

QString tst_GeoTagController::_writePhotos(const QString& folder, const QList<Photo>& photos)
{
    if (!QDir().mkpath(folder)) {
        return {};
    }
    int i = 0;
    for (const Photo& photo : photos) {
        ExifJpegWriter writer;
        writer.dateTime = photo.time;
        writer.withExif = photo.exif;
        // Varies the layout from photo to photo: the first is little-endian with a thumbnail, the
        // second big-endian without one, the third little-endian without one.
        writer.bigEndian = (i % 2) == 1;
        writer.withThumbnail = (i % 3) == 0;
        // The increment belongs in this last use of i; further up it would shift the layouts
        // chosen above.
        writer.color = QColor::fromHsv((i++ * 40) % 360, 200, 200);
        QFile file(QDir(folder).filePath(photo.name));
        const QByteArray bytes = writer.jpeg();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            return {};
        }
        // Writing a photo again under the same path replaces its entry, so the map holds what is
        // on disk.
        _sources.insert(file.fileName(), bytes);
    }
    return folder;
}

// Writes the captures in the order given, without sorting, so a test can log them out of order. A
// second call in the same test overwrites flight.ulg.
QString tst_GeoTagController::_writeULog(const QList<Capture>& captures)
{
    ULogWriter log;
    log.cameraCaptureFormat();
    log.addLogged(4, "camera_capture");
    for (const Capture& c : captures) {
        log.capture(4, c.utcMicros, c.seq, c.lat, c.lon, c.alt);
    }
    const QString path = _dir->filePath(QStringLiteral("flight.ulg"));
    QFile file(path);
    // The file is flushed and closed when it goes out of scope on return, before the caller passes
    // the path on.
    return file.open(QIODevice::WriteOnly) && file.write(log.bytes()) == log.bytes().size() ? path : QString();
}

// Makes values that show their origin: capture 2 lies at latitude 42, longitude 9 and altitude
// 302.
QString tst_GeoTagController::_writePx4Log(int captures)
{
    Px4LogWriter log;
    log.formats();
    for (int i = 1; i <= captures; i++) {
        log.trigger(i);
        log.position(40 + i, 9, 300.0f + i);
    }
    log.other();
    const QString path = _dir->filePath(QStringLiteral("flight.px4log"));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(log.bytes()) == log.bytes().size() ? path : QString();
}

bool tst_GeoTagController::_run(GeoTagController& controller)
{
    // Waiting this way keeps the event loop running, which the reports from the worker thread need
    // in order to arrive. It returns at once if nothing is in progress, and false if the work
    // takes more than 60 seconds.
    return QTest::qWaitFor([&controller] { return !controller.inProgress(); }, 60000);
}

// True means that both loads ended and all the photos were counted. It does not look at
// errorMessage(), so tests check that themselves.
bool tst_GeoTagController::_loadLogAndImages(GeoTagController& controller, const QString& save)
{
    controller.setLogFile(_writeULog(_captures));
    controller.processGeoTagFile();
    if (!_run(controller)) {
        return false;
    }
    controller.setImageDirectory(_images);
    if (!save.isEmpty()) {
        controller.setSaveDirectory(save);
    }
    controller.processImageFile();
    return _run(controller) && controller.imageCount() == _photos.size();
}

QStringList tst_GeoTagController::_csv(const QString& folder) const
{
    QFile file(QDir(folder).filePath(QStringLiteral("GeoTags.csv")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // split() gives at least one element even for an empty file, so last() is valid. The newline
    // at the end of the CSV leaves an empty last piece, which is removed so that the size is the
    // number of lines.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

void tst_GeoTagController::tagsImages_data()
{
    QTest::addColumn<bool>("px4log");
    QTest::addColumn<bool>("saveFolder");
    QTest::addColumn<bool>("tagImages");
    QTest::newRow("ULog, TAGGED, images") << false << false << true;
    QTest::newRow("ULog, save folder, CSV only") << false << true << false;
    QTest::newRow("px4log, save folder, images") << true << true << true;
}

void tst_GeoTagController::tagsImages()
{
    QFETCH(bool, px4log);
    QFETCH(bool, saveFolder);
    QFETCH(bool, tagImages);

    GeoTagController controller;
    QSignalSpy progress(&controller, &GeoTagController::progressChanged);
    controller.setLogFile(_url(px4log ? _writePx4Log(3) : _writeULog(_captures)));
    controller.processGeoTagFile();
    // The flag must be set as soon as the call returns; otherwise _run() would see no work and
    // return before the load began.
    QVERIFY(controller.inProgress());
    QVERIFY(_run(controller));
    QCOMPARE(controller.geoTagCount(), 3);
    // Three captures and no photos yet: the count check runs after each load, so this message is
    // expected here and must be gone once the photos are loaded.
    QCOMPARE(controller.errorMessage(), QStringLiteral("Please make sure Image and GeoTag counts match"));
    if (px4log) {
        // These captures carry time 0, which is shown as the start of 1970.
        QCOMPARE(controller.geoTagTimeStart(), QStringLiteral("Thursday 1 January 1970 00:00:00"));
        QCOMPARE(controller.geoTagTimeEnd(), controller.geoTagTimeStart());
    } else {
        // Shown in UTC with the fraction dropped: the first capture lies at 1683443564.9, which is
        // 07:12:44. Start and end are the earliest and latest times, not the first and last in the
        // log.
        QCOMPARE(controller.geoTagTimeStart(), QStringLiteral("Sunday 7 May 2023 07:12:44"));
        QCOMPARE(controller.geoTagTimeEnd(), QStringLiteral("Sunday 7 May 2023 07:12:50"));
    }

    const QString save = _dir->filePath(QStringLiteral("save"));
    if (saveFolder) {
        // The folder has to exist before it is set; a missing one is reported as an error, as the
        // "no save folder" row shows.
        QVERIFY(QDir().mkpath(save));
        controller.setSaveDirectory(save);
    }
    controller.setImageDirectory(_url(_images));
    // Set as a URL, returned as a plain path.
    QCOMPARE(controller.imageDirectory(), _images);
    controller.processImageFile();
    QVERIFY(_run(controller));
    QCOMPARE(controller.imageCount(), 3);
    QCOMPARE(controller.errorMessage(), QString());
    // Local time is UTC+2 (see main).
    QCOMPARE(controller.imageModifiedTimeStart(), QStringLiteral("Sunday 7 May 2023 07:12:44"));
    QCOMPARE(controller.imageModifiedTimeEnd(), QStringLiteral("Sunday 7 May 2023 07:12:50"));

    // Drops the signals from loading, so that the count below covers the tagging alone.
    progress.clear();
    controller.startCSVCreationAndTagging(tagImages);
    QVERIFY(_run(controller));
    QCOMPARE(controller.errorMessage(), QString());
    QCOMPARE(controller.progress(), 100.0);
    QVERIFY(progress.count() >= 4);

    // Without a save folder the output goes to TAGGED inside the image folder.
    const QString output = saveFolder ? save : _images + QStringLiteral("/TAGGED");
    const QStringList csv = _csv(output);
    // Same-second photos in case-insensitive name order: img_0009 before IMG_0010.
    QStringList expected = { "image_file_name,image index,latitude,longitude,altitude,capture_epoch_gmt" };
    if (px4log) {
        // All px4log captures have the same time, so they are paired in log order: the photo with
        // index 2 gets trigger 2, with latitude 42 and altitude 302.
        expected << "IMG_0001.JPG,1,41.0000000,9.0000000,301.000,0"
                 << "img_0009.jpg,2,42.0000000,9.0000000,302.000,0"
                 << "IMG_0010.JPG,3,43.0000000,9.0000000,303.000,0";
    } else {
        // The capture with sequence 2 comes first in the log but has the second earliest time, so
        // it goes to the second photo. Capture times are cut to whole seconds: 1683443564.9 is
        // written as 1683443564.
        expected << "IMG_0001.JPG,1,47.1234567,8.7654321,512.250,1683443564"
                 << "img_0009.jpg,2,47.2000000,8.8000000,500.000,1683443570"
                 << "IMG_0010.JPG,3,47.3000000,-8.9000000,-20.500,1683443570";
    }
    QCOMPARE(csv, expected);

    // Hidden files are listed too, so that a temporary file left behind would fail the comparison.
    QStringList written = QDir(output).entryList(QDir::Files | QDir::Hidden);
    // This sort is case-sensitive, which puts img_0009.jpg after the upper-case names, in the
    // order of expectedFiles.
    written.sort();
    QStringList expectedFiles = { "GeoTags.csv" };
    if (tagImages) {
        expectedFiles << "IMG_0001.JPG" << "IMG_0010.JPG" << "img_0009.jpg";
    }
    QCOMPARE(written, expectedFiles);
    for (auto it = _sources.cbegin(); it != _sources.cend(); ++it) {
        QFile source(it.key());
        QVERIFY(source.open(QIODevice::ReadOnly));
        QCOMPARE(source.readAll(), it.value());     // the originals stay as they were
        if (tagImages) {
            QFile copy(QDir(output).filePath(QFileInfo(it.key()).fileName()));
            QVERIFY(copy.open(QIODevice::ReadOnly));
            const QByteArray bytes = copy.readAll();
            // A copy that differs from its source was changed by the tagging, and the next check
            // shows that it still decodes as a JPEG.
            QVERIFY(bytes != it.value());
            QVERIFY(!QImage::fromData(bytes, "JPG").isNull());
        }
    }
    if (tagImages) {
        QProcess exiv2;
        exiv2.start(QStringLiteral("exiv2"), { "-q", "-PEkv", "-K", "Exif.GPSInfo.GPSLatitude", "-K", "Exif.GPSInfo.GPSAltitudeRef",
                                               QDir(output).filePath(QStringLiteral("IMG_0010.JPG")) });
        QVERIFY(exiv2.waitForFinished(60000));
        // Turns the padding and line breaks of the output into single spaces, so that it can be
        // compared as one line.
        const QString shown = QString::fromUtf8(exiv2.readAllStandardOutput()).simplified();
        // IMG_0010.JPG is the third photo. From the px4log it gets latitude 43 and an altitude
        // above zero; from the ULog it gets 47.3, which is 47 degrees 18 minutes, and altitude
        // -20.5, hence reference 1.
        QCOMPARE(shown, px4log ? QStringLiteral("Exif.GPSInfo.GPSLatitude 43/1 0/1 0/1000 Exif.GPSInfo.GPSAltitudeRef 0")
                               : QStringLiteral("Exif.GPSInfo.GPSLatitude 47/1 18/1 0/1000 Exif.GPSInfo.GPSAltitudeRef 1"));
    }
}

void tst_GeoTagController::messages_data()
{
    // setup selects a branch in messages(), so a new row needs a branch there under the same name.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");

    QTest::newRow("no images") << "emptyFolder"
        << "The image directory doesn't contain images, make sure your images are of the JPG format";
    QTest::newRow("TAGGED exists") << "taggedExists" << "Images already tagged / CSV file already created . Existing files will be removed.";
    QTest::newRow("save folder holds images") << "saveHasImages" << "The save folder already contains images.";
    QTest::newRow("save folder is the image folder") << "saveIsImages" << "The save folder must not be the image folder.";
    QTest::newRow("no image folder") << "noImageFolder" << "Cannot find the image directory.";
    QTest::newRow("no save folder") << "noSaveFolder" << "Cannot find the save directory.";
    QTest::newRow("no log file") << "noLog" << "Geotagging failed. Couldn't open log file.";
    QTest::newRow("not a ULog") << "badULog" << "Could not detect ULog file header magic - Loading geotag log file cancelled";
    QTest::newRow("TAGGED is a link") << "taggedLink" << "Couldn't replace the previously tagged images";
}

void tst_GeoTagController::messages()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);

    GeoTagController controller;
    QSignalSpy errors(&controller, &GeoTagController::errorMessageChanged);
    // Each row starts with a valid log loaded, so the message checked at the end comes from the
    // step its branch adds.
    controller.setLogFile(_url(_writeULog(_captures)));
    controller.processGeoTagFile();
    QVERIFY(_run(controller));
    if (setup == "emptyFolder") {
        const QString empty = _dir->filePath("empty");
        QVERIFY(QDir().mkpath(empty));
        controller.setImageDirectory(empty);
        controller.processImageFile();
        QVERIFY(_run(controller));
        QCOMPARE(controller.imageCount(), 0);
        // The count check follows the load's own message; the first of the two is the load's.
        QVERIFY(errors.count() >= 2);
        // The load reports the missing images and the count check then replaces that message, so
        // it is second to last in the spy and no longer in errorMessage().
        QCOMPARE(errors.at(errors.count() - 2).at(0).toString(), message);
        return;
    } else if (setup == "taggedExists") {
        QVERIFY(QDir().mkpath(_images + "/TAGGED"));
        // Setting the folder is enough to bring up this notice; no load or tagging is started.
        controller.setImageDirectory(_images);
    } else if (setup == "saveHasImages") {
        controller.setImageDirectory(_images);
        QVERIFY(!_writePhotos(_dir->filePath("save"), { { "a.jpg", "2023:05:07 09:12:50", true } }).isEmpty());
        controller.setSaveDirectory(_dir->filePath("save"));
    } else if (setup == "saveIsImages") {
        controller.setImageDirectory(_images);
        // The save folder is reached through a link under another name, so comparing the path
        // strings would not show that both are the same folder.
        QVERIFY(QFile::link(_images, _dir->filePath("alias")));
        controller.setSaveDirectory(_dir->filePath("alias"));
        controller.processImageFile();
        QVERIFY(_run(controller));
        // Starting in spite of the message must write nothing, or the output would end up among
        // the originals.
        controller.startCSVCreationAndTagging(true);
        QVERIFY(_run(controller));
        QVERIFY(!QFileInfo::exists(_images + "/GeoTags.csv"));
    } else if (setup == "noImageFolder") {
        controller.setImageDirectory(_dir->filePath("missing"));
        // There is no wait here: the missing folder has to be reported before the call returns.
        controller.startCSVCreationAndTagging(true);
    } else if (setup == "noSaveFolder") {
        controller.setImageDirectory(_images);
        controller.setSaveDirectory(_dir->filePath("missing"));
        controller.startCSVCreationAndTagging(true);
    } else if (setup == "noLog") {
        controller.setLogFile(_dir->filePath("missing.ulg"));
        controller.processGeoTagFile();
        QVERIFY(_run(controller));
    } else if (setup == "badULog") {
        QFile bad(_dir->filePath("bad.ulg"));
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write(QByteArray(64, 'u')) == 64);
        bad.close();
        controller.setLogFile(bad.fileName());
        controller.processGeoTagFile();
        QVERIFY(_run(controller));
        QCOMPARE(controller.geoTagCount(), 0);
    } else if (setup == "taggedLink") {
        const QString elsewhere = _dir->filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        // TAGGED is a link to a folder elsewhere. The run must stop instead of clearing or writing
        // through the link, so elsewhere has to stay empty.
        QVERIFY(QFile::link(elsewhere, _images + "/TAGGED"));
        controller.setImageDirectory(_images);
        controller.processImageFile();
        QVERIFY(_run(controller));
        controller.startCSVCreationAndTagging(true);
        QVERIFY(_run(controller));
        QVERIFY(QDir(elsewhere).isEmpty());
    }
    QCOMPARE(controller.errorMessage(), message);
    // Nothing was written next to the originals.
    QCOMPARE(QDir(_images).entryList(QDir::Files | QDir::Hidden).size(), _photos.size());
}

void tst_GeoTagController::countMismatch()
{
    GeoTagController controller;
    // Leaves two captures for three photos.
    _captures.removeLast();
    controller.setLogFile(_writeULog(_captures));
    controller.processGeoTagFile();
    QVERIFY(_run(controller));
    controller.setImageDirectory(_images);
    controller.processImageFile();
    QVERIFY(_run(controller));
    QCOMPARE(controller.errorMessage(), QStringLiteral("Please make sure Image and GeoTag counts match"));
    controller.startCSVCreationAndTagging(true);
    QVERIFY(_run(controller));
    QCOMPARE(controller.errorMessage(), QStringLiteral("Geotagging failed - image count(3) != geotag record count(2)"));
    // The counts are compared before anything is written. The list is also empty if TAGGED was not
    // created at all.
    QCOMPARE(QDir(_images + "/TAGGED").entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_GeoTagController::imageWriteFailuresReported()
{
    // One photo without EXIF (cannot be tagged), one whose copy cannot be written (a folder of
    // that name in the save folder), and the CSV's name taken by a folder too.
    QVERIFY(!_writePhotos(_images, { { "IMG_0001.JPG", "", false } }).isEmpty());
    const QString save = _dir->filePath("save");
    // A folder called IMG_0010.JPG takes the name the third copy needs, so that copy cannot be
    // written on any file system or with any user rights.
    QVERIFY(QDir().mkpath(save + "/IMG_0010.JPG"));
    QVERIFY(QDir().mkpath(save + "/GeoTags.csv"));

    GeoTagController controller;
    QSignalSpy errors(&controller, &GeoTagController::errorMessageChanged);
    controller.setLogFile(_writeULog(_captures));
    controller.processGeoTagFile();
    QVERIFY(_run(controller));
    controller.setSaveDirectory(save);
    controller.setImageDirectory(_images);
    controller.processImageFile();
    QVERIFY(_run(controller));
    // The photo without EXIF data has no creation time but still counts, so the counts match and
    // tagging can start.
    QCOMPARE(controller.imageCount(), 3);
    errors.clear();
    controller.startCSVCreationAndTagging(true);
    QVERIFY(_run(controller));
    QStringList shown;
    for (const QList<QVariant>& e : errors) {
        shown.append(e.at(0).toString());
    }
    // Clearing the message also sends the signal, with an empty text; only real messages matter
    // here.
    shown.removeAll(QString());
    // In working order: IMG_0001.JPG cannot be tagged, IMG_0010.JPG cannot be written, and the CSV
    // comes last. The first two texts differ only in the word "an". A failed photo does not stop
    // the ones after it.
    QCOMPARE(shown, QStringList({ "Geotagging failed. Couldn't write to image.",
                                  "Geotagging failed. Couldn't write to an image.",
                                  "CSV file creation failed. Couldn't write csv file" }));
    QStringList written = QDir(save).entryList(QDir::Files | QDir::Hidden);
    // Only the photo without a problem is left as a file; the two folders are not listed, and no
    // partial copy may appear.
    QCOMPARE(written, QStringList({ "img_0009.jpg" }));
}

void tst_GeoTagController::clearsOnlyWhatARunWrites()
{
    const QString tagged = _images + "/TAGGED";
    QVERIFY(QDir().mkpath(tagged + "/keep"));
    // Two names that a run writes itself and two that it does not, one of them a JPEG, so that
    // deleting by file type would be noticed.
    for (const char* name : { "IMG_0001.JPG", "GeoTags.csv", "notes.txt", "other.jpg" }) {
        QFile file(tagged + "/" + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
    }
    GeoTagController controller;
    QVERIFY(_loadLogAndImages(controller));
    controller.startCSVCreationAndTagging(false);
    QVERIFY(_run(controller));
    QCOMPARE(controller.errorMessage(), QString());
    QStringList left = QDir(tagged).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.sort();
    // The old IMG_0001.JPG is gone although this run writes only the CSV: a tagged copy from an
    // earlier run would not belong to the new list. The folder and the two foreign files stay.
    QCOMPARE(left, QStringList({ "GeoTags.csv", "keep", "notes.txt", "other.jpg" }));
    // The header and three photos, so the old content of the CSV was replaced.
    QCOMPARE(_csv(tagged).size(), 4);
}

void tst_GeoTagController::saveFolderFilesNeverReplaced_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<bool>("tagImages");
    QTest::addColumn<QString>("message");

    // The message lists at most three names, the CSV first and then the photos in tagging order,
    // followed by the number left over. With four files present, IMG_0010.JPG becomes "and 1
    // more".
    const QString text = QStringLiteral("The save folder already holds files that tagging would replace (%1). Choose another save folder.");
    QTest::newRow("two photos of another flight") << QStringList({ "IMG_0001.JPG", "img_0009.jpg" }) << true
                                                  << text.arg("IMG_0001.JPG, img_0009.jpg");
    QTest::newRow("a CSV, CSV only") << QStringList({ "GeoTags.csv" }) << false << text.arg("GeoTags.csv");
    QTest::newRow("all four") << QStringList({ "GeoTags.csv", "IMG_0001.JPG", "IMG_0010.JPG", "img_0009.jpg" }) << true
                              << text.arg("GeoTags.csv, IMG_0001.JPG, img_0009.jpg and 1 more");
    // A CSV-only run writes no photos, so one already there is no conflict and the run goes
    // through without a message.
    QTest::newRow("photos, CSV only") << QStringList({ "IMG_0001.JPG" }) << false << QString();
}

void tst_GeoTagController::saveFolderFilesNeverReplaced()
{
    QFETCH(QStringList, present);
    QFETCH(bool, tagImages);
    QFETCH(QString, message);

    const QString save = _dir->filePath("save");
    QVERIFY(QDir().mkpath(save));
    for (const QString& name : present) {
        QFile file(QDir(save).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("another flight") == 14);
    }
    GeoTagController controller;
    // Photos already in the save folder bring up a message when it is set, but do not prevent
    // loading; the conflict is decided when tagging starts.
    QVERIFY(_loadLogAndImages(controller, save));
    controller.startCSVCreationAndTagging(tagImages);
    QVERIFY(_run(controller));
    QCOMPARE(controller.errorMessage(), message);
    for (const QString& name : present) {
        QFile file(QDir(save).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("another flight"));
    }
    // The CSV may exist only if the run was allowed or the file was there beforehand; a refused
    // run must not create it.
    QCOMPARE(QFileInfo::exists(QDir(save).filePath("GeoTags.csv")), message.isEmpty() || present.contains("GeoTags.csv"));
}

void tst_GeoTagController::workerNeverReplacesInSaveFolder()
{
    // A file that turns up in the save folder after the start (the controller found none) stays.
    const QString save = _dir->filePath("save");
    QVERIFY(QDir().mkpath(save));
    QFile other(QDir(save).filePath("IMG_0010.JPG"));
    QVERIFY(other.open(QIODevice::WriteOnly) && other.write("another flight") == 14);
    other.close();

    // Used without the controller, the worker runs on this thread, so each call has finished when
    // it returns and no waiting is needed. The controller's check of the save folder is left out,
    // which leaves the worker to protect the file.
    GeoTagWorker worker;
    QSignalSpy errors(&worker, &GeoTagWorker::error);
    worker.setImageDirectory(_images);
    worker.setSaveDirectory(save);
    worker.setLogFile(_writeULog(_captures));
    QVERIFY(worker.loadGeoTagFile());
    QVERIFY(worker.loadImages());
    worker.startCSVCreationAndTagging(GeoTagWorker::CsvAndTaggedImages);
    QStringList shown;
    for (const QList<QVariant>& e : qAsConst(errors)) {
        shown.append(e.at(0).toString());
    }
    // One message for the photo that failed, then a summary once all the photos have been handled.
    QCOMPARE(shown, QStringList({ "Geotagging failed. Couldn't write to an image.", "Geotagging failed for 1 of 3 images" }));
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("another flight"));
    // The header and three rows: the photo whose copy failed is still listed, because its position
    // is known.
    QCOMPARE(_csv(save).size(), 4);
}

void tst_GeoTagController::csvHoldsOnlyPositionsInRange()
{
    // Index 0 is the capture with sequence 2, paired with img_0009.jpg, and index 2 goes to
    // IMG_0010.JPG. One value is finite but far out of range; the other is NaN, for which every
    // ordered comparison is false, so a test for "too small or too large" would let it through.
    _captures[0].lat = 1e300;
    _captures[2].lon = std::numeric_limits<double>::quiet_NaN();
    GeoTagController controller;
    QVERIFY(_loadLogAndImages(controller));
    controller.startCSVCreationAndTagging(false);
    QVERIFY(_run(controller));
    // Positions are checked in a CSV-only run too. The two photos are left out of the file, and
    // the third is still written with its own index.
    QCOMPARE(controller.errorMessage(), QStringLiteral("Geotagging failed for 2 of 3 images"));
    QCOMPARE(_csv(_images + "/TAGGED"), QStringList({ "image_file_name,image index,latitude,longitude,altitude,capture_epoch_gmt",
                                                      "IMG_0001.JPG,1,47.1234567,8.7654321,512.250,1683443564" }));
}

void tst_GeoTagController::cancel_data()
{
    QTest::addColumn<bool>("whileTagging");
    QTest::newRow("loading images") << false;
    QTest::newRow("tagging") << true;
}

void tst_GeoTagController::cancel()
{
    QFETCH(bool, whileTagging);
    QList<Photo> many;
    QList<Capture> captures;
    for (int i = 0; i < 20; i++) {
        // The numbers are padded to three digits, P000 to P019, and all photos share one second,
        // so name order is number order and P000.JPG is handled first.
        many.append({ QString("P%1.JPG").arg(i, 3, 10, QLatin1Char('0')), "2023:05:07 09:12:44", true });
        captures.append({ 1683443564000000ull, quint32(i), 47, 8, 400 });
    }
    const QString folder = _writePhotos(_dir->filePath("many"), many);
    QVERIFY(!folder.isEmpty());

    // The worker's actions called on this thread, with the cancel already set: each stops
    // after the item in hand.
    GeoTagWorker worker;
    QSignalSpy errors(&worker, &GeoTagWorker::error);
    worker.setImageDirectory(folder);
    worker.setLogFile(_writeULog(captures));
    QVERIFY(worker.loadGeoTagFile());
    if (whileTagging) {
        QVERIFY(worker.loadImages());
        QCOMPARE(worker.imageCount(), 20);
        // The request stays set until clearCancel() is called, so it still holds when the tagging
        // starts on the next line.
        worker.cancel();
        worker.startCSVCreationAndTagging(GeoTagWorker::CsvAndTaggedImages);
        // The cancel is the only report; no summary of failed photos may follow it.
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Tagging cancelled"));
        // The copy already made stays; no CSV, finished or temporary, is left.
        QCOMPARE(QDir(folder + "/TAGGED").entryList(QDir::Files | QDir::Hidden), QStringList({ "P000.JPG" }));
    } else {
        worker.cancel();
        QVERIFY(!worker.loadImages());
        // The photo in hand is finished and counted before the load stops, which leaves 1 of 20.
        QCOMPARE(worker.imageCount(), 1);
        QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Loading Images cancelled"));
        // A partial load is never tagged.
        worker.clearCancel();
        // The cancel was cleared first, so it is the count check that stops this run, not the old
        // request.
        worker.startCSVCreationAndTagging(GeoTagWorker::CsvOnly);
        QCOMPARE(errors.last().at(0).toString(), QStringLiteral("Geotagging failed - image count(1) != geotag record count(20)"));
    }

}

void tst_GeoTagController::destroyWhileRunning()
{
    QList<Photo> many;
    // Enough photos that the load should still be at work when the controller is destroyed.
    for (int i = 0; i < 60; i++) {
        many.append({ QString("P%1.JPG").arg(i), "2023:05:07 09:12:44", true });
    }
    const QString folder = _writePhotos(_dir->filePath("many"), many);
    // Held by pointer so that the test can destroy the controller in the middle of a run.
    auto controller = std::make_unique<GeoTagController>();
    controller->setImageDirectory(folder);
    controller->processImageFile();
    QVERIFY(controller->inProgress());
    controller.reset();     // cancels and waits; the queued reports go nowhere
    // Handles events still waiting in the queue, so a report that reached for the destroyed
    // controller would show up inside this test.
    QCoreApplication::processEvents();
}

int main(int argc, char* argv[])
{
    // Local time UTC+2, for the creation times; English day and month names.
    qputenv("TZ", "TST-2");
    // Has to follow the change of TZ and come before any photo time is read; the expected times,
    // such as 07:12:44 for a photo taken at 09:12:44, depend on it.
    tzset();
    QGuiApplication app(argc, argv);
    // Set before the tests create a controller, because they compare whole date texts such as
    // "Sunday 7 May 2023 07:12:44", which would differ under another system language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    tst_GeoTagController test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_GeoTagController.moc"
