/*
 * Builds three small photos and a flight log with three matching camera captures, then works the
 * geotag page through clicks and file dialogs until the tagged copies and the CSV file are on
 * disk. The fixture supplies the toolbox behind the QML types, so it is set up before the page is
 * loaded and torn down after the view is gone. The test watches both the page's controller and its
 * labels, because the work goes on after a click returns. Page messages are captured throughout
 * and judged at the end.
 */
#include "ExifJpegWriter.h"
#include "FlightLogWriters.h"
#include "GeoTagController.h"
#include "QmlWarningCapture.h"
#include "VehicleTestFixture.h"
#include "VyrQmlTypes.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The geotag page in a real window: a log and a folder of photos are chosen (as the page's
// dialogs set them), the page's button runs the tagging; screenshots go to the build folder.
class tst_GeoTagPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageRunsAGeotagJob();

private:
    QQuickItem* _find(const QString& objectName) const;
    void        _click(QQuickItem* item);
    void        _grab(const QString& name);

    VehicleTestFixture              _fixture;
    // Null until the test creates it; the three helpers above use it unchecked, so they may be
    // called only after that.
    std::unique_ptr<QQuickView>     _view;
    QString                         _screenshotDir;
};

void tst_GeoTagPage::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("geotag-page"));
    QVERIFY(!_screenshotDir.isEmpty());
}

// Runs before each test function. The fixture comes first because the registration needs its
// toolbox.
void tst_GeoTagPage::init()
{
    _fixture.setUp();
    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
}

void tst_GeoTagPage::cleanup()
{
    // The view goes first, while the toolbox its page works with still exists. This slot also runs
    // after a failed check, which may leave the view open.
    _view.reset();
    _fixture.tearDown();
}

QQuickItem* tst_GeoTagPage::_find(const QString& objectName) const
{
    return WindowTestSupport::findItem(_view->rootObject(), objectName);
}

void tst_GeoTagPage::_click(QQuickItem* item)
{
    WindowTestSupport::clickItem(_view.get(), item, true);
}

void tst_GeoTagPage::_grab(const QString& name)
{
    WindowTestSupport::grabWindow(_view.get(), 200, _screenshotDir, name);
}

void tst_GeoTagPage::pageRunsAGeotagJob()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString images = dir.filePath(QStringLiteral("photos"));
    QVERIFY(QDir().mkpath(images));
    ULogWriter log;
    log.cameraCaptureFormat();
    // The id 1 given here is the one the captures below are logged under.
    log.addLogged(1, "camera_capture");
    QMap<QString, QByteArray> sources;
    // Photo times run from 09:12:40 to 09:12:42 and the captures are one second apart as well.
    // Read as Unix microseconds, the first capture is at 07:12:40 UTC the same day, two hours
    // behind the camera clock, so the two series share their spacing and not their absolute time.
    for (int i = 0; i < 3; i++) {
        ExifJpegWriter writer;
        writer.dateTime = QByteArray("2023:05:07 09:12:4") + QByteArray::number(i);
        // The middle photo uses the other byte order, so one run covers both.
        writer.bigEndian = i == 1;
        writer.color = QColor::fromHsv(i * 100, 180, 220);
        const QString path = QDir(images).filePath(QStringLiteral("IMG_%1.JPG").arg(i));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The bytes are kept to compare with the files after the tagging.
        sources.insert(path, writer.jpeg());
        QCOMPARE(file.write(sources.value(path)), qint64(sources.value(path).size()));
        log.capture(1, 1683443560000000ull + quint64(i) * 1000000, quint32(i + 1), 47.0 + i * 0.001, 8.5, 400.0f + i);
    }
    QFile logFile(dir.filePath(QStringLiteral("flight.ulg")));
    QVERIFY(logFile.open(QIODevice::WriteOnly));
    QCOMPARE(logFile.write(log.bytes()), qint64(log.bytes().size()));
    // Closed here because the object lives on to the end of the test, and buffered bytes must be
    // on disk before the page reads the log. The photo files close at the end of each loop pass.
    logFile.close();

    QStringList logged;
    {
        // Created before the view so that messages from loading the page are captured too.
        QmlWarningCapture capture;
        _view.reset(new QQuickView);
        _view->engine()->addImportPath(QStringLiteral("qrc:/qml"));   // as the program's engine
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->resize(900, 600);
        _view->setSource(QUrl(QStringLiteral("qrc:/qml/GeoTagPage.qml")));
        // A page from the resources is loaded within setSource(), so the status is final here.
        QCOMPARE(_view->status(), QQuickView::Ready);
        _view->show();
        _view->requestActivate();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get(), 30000));
        QVERIFY(QTest::qWaitForWindowActive(_view.get(), 30000));

        auto* controller = _view->rootObject()->findChild<GeoTagController*>();
        QVERIFY(controller);
        QQuickItem* start = _find(QStringLiteral("startButton"));
        QVERIFY(start);
        // The button needs both inputs: it is still disabled after the log alone and is enabled
        // once the photos are loaded.
        QVERIFY(!start->isEnabled());
        QCOMPARE(_find(QStringLiteral("saveDirectoryLabel"))->property("text").toString(),
                 QStringLiteral("/TAGGED folder in your image folder"));

        // The log through its file dialog, typed in as the operator would.
        _click(_find(QStringLiteral("selectLogButton")));
        QVERIFY(WindowTestSupport::acceptFileDialog(logFile.fileName()));
        QTRY_VERIFY(!controller->inProgress());
        QTRY_COMPARE_WITH_TIMEOUT(_find(QStringLiteral("geoTagCountLabel"))->property("text").toString(), QStringLiteral("Count:   3"), 30000);
        QVERIFY(!start->isEnabled());     // no photos yet
        // The photos through the folder dialog.
        _click(_find(QStringLiteral("selectImagesButton")));
        QVERIFY(WindowTestSupport::acceptFileDialog(images));
        QTRY_VERIFY(!controller->inProgress());
        QTRY_COMPARE_WITH_TIMEOUT(_find(QStringLiteral("imageCountLabel"))->property("text").toString(), QStringLiteral("Count:   3"), 30000);
        QCOMPARE(_find(QStringLiteral("saveDirectoryLabel"))->property("text").toString(), images + QStringLiteral("/TAGGED"));
        QTRY_VERIFY(start->isEnabled());
        QCOMPARE(start->property("text").toString(), QStringLiteral("Create CSV File"));
        QVERIFY(_find(QStringLiteral("selectLogButton"))->isEnabled());
        _grab(QStringLiteral("loaded"));

        _click(start);
        // The file may exist while the job is still running, so both conditions have to hold
        // together.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(images + QStringLiteral("/TAGGED/GeoTags.csv")) && !controller->inProgress(), 30000);
        QTRY_COMPARE(_find(QStringLiteral("progressBar"))->property("value").toDouble(), 100.0);
        QCOMPARE(_find(QStringLiteral("errorLabel"))->property("text").toString(), QString());
        QCOMPARE(QDir(images + QStringLiteral("/TAGGED")).entryList({ QStringLiteral("*.JPG") }, QDir::Files).size(), 3);
        // Tagging works on copies: the source photos must still be the same byte for byte.
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            QFile source(it.key());
            QVERIFY(source.open(QIODevice::ReadOnly));
            QCOMPARE(source.readAll(), it.value());
        }
        _grab(QStringLiteral("tagged"));

        // A second run over the same folder: the page warns, the button still works.
        _click(_find(QStringLiteral("selectImagesButton")));
        QVERIFY(WindowTestSupport::acceptFileDialog(images));
        QTRY_COMPARE_WITH_TIMEOUT(_find(QStringLiteral("errorLabel"))->property("text").toString(),
                                  QStringLiteral("Images already tagged / CSV file already created . Existing files will be removed."),
                                  30000);
        QVERIFY(start->isEnabled());
        _grab(QStringLiteral("already-tagged"));
        // Copied out while the capture still exists; the check follows outside its scope.
        logged = capture.messages();
    }
    // Only messages that mention a resource path fail the test, but the failure text lists the
    // others too, for context.
    QVERIFY2(logged.filter(QStringLiteral("qrc:/")).isEmpty(), qPrintable(logged.join(QLatin1Char('\n'))));
}

// The display server is started before the runner is entered, and the test result is passed back
// through the lambda.
int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithQApplication(startXvfb(), argc, argv, [&]() {
        tst_GeoTagPage test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_GeoTagPage.moc"
