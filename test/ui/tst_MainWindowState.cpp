/*
 * Exercises saving and restoring of a window's geometry at two levels. Plain QQuickWindows are
 * first passed to MainWindowState::restore() and save() with ini files in a temporary folder, then
 * the whole application is started and closed against its default QSettings. QtTest runs the
 * private slots in the order they are declared, and the last two depend on it: one starts the user
 * interface, the other closes the window that was left open. The expected rectangles hold only for
 * the screen size that initTestCase() checks.
 */
#include "FakeSecretStore.h"
#include "MainWindowState.h"
#include "VyrApplication.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The main window's place, size and visibility kept in the settings: given back at the next
// start, on the test's own X server (one 1280x1024 screen, no window manager), brought onto the
// screen when the saved place no longer shows, and written when the window closes.
class tst_MainWindowState : public QObject
{
    Q_OBJECT

public:
    explicit tst_MainWindowState(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();

    void restore_data();
    void restore();
    void saveKeepsTheWindowedPlace();
    void mainWindowOpensWhereItClosed();
    // Closes the main window: stays the last test.
    void mainWindowSavedOnClose();

private:
    // Each name gets an ini file of its own in _folder, so a data row can't read values another
    // row wrote.
    std::unique_ptr<QSettings> _settings(const QString& name) const;

    VyrApplication* _app;
    QTemporaryDir   _folder;
    QTemporaryDir   _mapCache;
    FakeSecretStore _secrets;
    QString         _screenshotDir;
};

// A failed check here makes QtTest skip the test functions, so none runs with a missing folder or
// on a screen of another size.
void tst_MainWindowState::initTestCase()
{
    QVERIFY(_folder.isValid());
    QVERIFY(_mapCache.isValid());
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("main-window-state"));
    QVERIFY(!_screenshotDir.isEmpty());
    QVERIFY(QGuiApplication::primaryScreen());
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1280, 1024));
}

std::unique_ptr<QSettings> tst_MainWindowState::_settings(const QString& name) const
{
    return std::make_unique<QSettings>(_folder.filePath(name + QStringLiteral(".ini")), QSettings::IniFormat);
}

void tst_MainWindowState::restore_data()
{
    QTest::addColumn<QVariantList>("saved");    // x, y, width, height, visibility; an invalid entry is not written
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("maximized");

    // Must equal the geometry restore() gives its window before restoring: these rows expect the
    // window to stay untouched.
    const QRect start(200, 150, 700, 500);
    QTest::newRow("on the screen") << QVariantList{100, 80, 1000, 700, 2} << QRect(100, 80, 1000, 700) << false;
    QTest::newRow("nothing saved") << QVariantList{} << start << false;
    // One unusable number drops the whole saved place: x stays 200 here, although the saved 100 is
    // valid.
    QTest::newRow("a value missing") << QVariantList{100, 80, QVariant(), 700, 2} << start << false;
    QTest::newRow("not a number") << QVariantList{"left", 80, 1000, 700, 2} << start << false;
    QTest::newRow("no size") << QVariantList{100, 80, 0, 700, 2} << start << false;
    QTest::newRow("negative size") << QVariantList{100, 80, -900, 700, 2} << start << false;
    // Too large for a 32-bit int, so it can't be read as a coordinate.
    QTest::newRow("beyond any screen") << QVariantList{"99999999999", 80, 1000, 700, 2} << start << false;
    // A screen that has gone (or the window dragged nearly off it): moved back onto the screen.
    QTest::newRow("right of the screen") << QVariantList{5000, 100, 800, 600, 2} << QRect(480, 100, 800, 600) << false;
    QTest::newRow("above the screen") << QVariantList{300, -2000, 800, 600, 2} << QRect(300, 0, 800, 600) << false;
    QTest::newRow("title bar just off the top") << QVariantList{300, -15, 800, 600, 2} << QRect(300, 0, 800, 600) << false;
    // The size is cut to the screen's 1280x1024, which leaves 0,0 as the only place that fits.
    QTest::newRow("larger than the screen") << QVariantList{-50, -50, 4000, 3000, 2} << QRect(0, 0, 1280, 1024) << false;
    // The right edge would be at 900 + 800 = 1700, so x becomes 1280 - 800 = 480; the bottom edge,
    // 300 + 600 = 900, fits and y stays.
    QTest::newRow("partly off, still shown") << QVariantList{900, 300, 800, 600, 2} << QRect(480, 300, 800, 600) << false;
    // Raised to the 640x400 minimum that restore() sets on its window; the place is kept.
    QTest::newRow("smaller than the window allows") << QVariantList{10, 10, 100, 50, 2} << QRect(10, 10, 640, 400) << false;
    QTest::newRow("maximized") << QVariantList{100, 80, 1000, 700, 4} << QRect(100, 80, 1000, 700) << true;
    QTest::newRow("minimized comes back windowed") << QVariantList{100, 80, 1000, 700, 3} << QRect(100, 80, 1000, 700) << false;
    // Unlike a bad coordinate, a bad visibility costs only itself: the place is still used and the
    // window comes back windowed.
    QTest::newRow("visibility not a number") << QVariantList{100, 80, 1000, 700, "max"} << QRect(100, 80, 1000, 700) << false;
}

void tst_MainWindowState::restore()
{
    QFETCH(QVariantList, saved);
    QFETCH(QRect, expected);
    QFETCH(bool, maximized);

    const std::unique_ptr<QSettings> settings = _settings(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    // Same order as the entries of a row's "saved" list, which are matched by index; a list may be
    // shorter, but not longer.
    const char* const keys[] = {"x", "y", "width", "height", "visibility"};
    settings->beginGroup(QStringLiteral("MainWindowState"));
    for (int i = 0; i < saved.count(); i++) {
        if (saved[i].isValid()) {
            settings->setValue(QLatin1String(keys[i]), saved[i]);
        }
    }
    // The group has to be closed before the same object goes to MainWindowState::restore(), or it
    // would prefix the keys looked up there.
    settings->endGroup();

    QQuickWindow window;
    window.setMinimumSize(QSize(640, 400));
    window.setGeometry(200, 150, 700, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MainWindowState::restore(&window, *settings);
    // The X server reports geometry changes asynchronously, so the comparison is retried until it
    // matches or times out.
    QTRY_COMPARE(window.geometry(), expected);
    QCOMPARE(bool(window.windowStates() & Qt::WindowMaximized), maximized);
    QVERIFY(!(window.windowStates() & Qt::WindowMinimized));
}

// A maximized window keeps the place it had before it was maximized.
void tst_MainWindowState::saveKeepsTheWindowedPlace()
{
    const std::unique_ptr<QSettings> settings = _settings(QStringLiteral("save"));
    QQuickWindow window;
    window.setGeometry(120, 90, 900, 650);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    MainWindowState::save(&window, *settings);
    QCOMPARE(settings->value(QStringLiteral("MainWindowState/x")).toInt(), 120);
    QCOMPARE(settings->value(QStringLiteral("MainWindowState/y")).toInt(), 90);
    QCOMPARE(settings->value(QStringLiteral("MainWindowState/width")).toInt(), 900);
    QCOMPARE(settings->value(QStringLiteral("MainWindowState/height")).toInt(), 650);
    QCOMPARE(settings->value(QStringLiteral("MainWindowState/visibility")).toInt(), int(QWindow::Windowed));

    window.setWindowStates(Qt::WindowMaximized);
    // No window manager enlarges the window, so the test does it. The window now stands at 0,0,
    // and the x of 120 checked below can only be the earlier windowed place.
    window.setGeometry(0, 0, 1280, 1024);
    MainWindowState::save(&window, *settings);
    QCOMPARE(settings->value(QStringLiteral("MainWindowState/visibility")).toInt(), int(QWindow::Maximized));
    QCOMPARE(settings->value(QStringLiteral("MainWindowState/x")).toInt(), 120);
    QCOMPARE(settings->value(QStringLiteral("MainWindowState/width")).toInt(), 900);

    // Saved and read back, the window comes back maximized over its windowed place.
    QQuickWindow next;
    // Differs from the saved place, so a match below must come from restore().
    next.setGeometry(10, 10, 700, 500);
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    MainWindowState::restore(&next, *settings);
    QTRY_COMPARE(next.geometry(), QRect(120, 90, 900, 650));
    QVERIFY(next.windowStates() & Qt::WindowMaximized);
}

// The application's own settings hold where the main window stood: it opens there.
void tst_MainWindowState::mainWindowOpensWhereItClosed()
{
    {
        // The block destroys this object, which writes its values out, before the application
        // starts and reads them.
        QSettings settings;
        settings.setValue(QStringLiteral("MainWindowState/x"), 150);
        settings.setValue(QStringLiteral("MainWindowState/y"), 90);
        settings.setValue(QStringLiteral("MainWindowState/width"), 1000);
        settings.setValue(QStringLiteral("MainWindowState/height"), 700);
        settings.setValue(QStringLiteral("MainWindowState/visibility"), int(QWindow::Windowed));
    }
    QVERIFY(WindowTestSupport::startUserInterface(_app, &_secrets, _mapCache.path()));
    QQuickWindow* window = _app->mainRootWindow();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(window->geometry(), QRect(150, 90, 1000, 700));
    WindowTestSupport::grabWindow(window, 500, _screenshotDir, QStringLiteral("opened-where-saved"));
}

// Moved, resized and closed with no vehicle and no plan: the settings hold its new place.
void tst_MainWindowState::mainWindowSavedOnClose()
{
    QQuickWindow* window = _app->mainRootWindow();
    QVERIFY(window);
    window->setGeometry(60, 50, 1100, 720);
    // Waits for the new geometry to arrive before closing, so that the close doesn't save the old
    // one.
    QTRY_COMPARE(window->geometry(), QRect(60, 50, 1100, 720));

    window->close();
    QTRY_VERIFY(!window->isVisible());
    // All four numbers differ from those stored by mainWindowOpensWhereItClosed(), so leftovers
    // can't pass. The window is hidden by now, yet Windowed is expected: the state from before the
    // close counts.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("MainWindowState/x")).toInt(), 60);
    QCOMPARE(settings.value(QStringLiteral("MainWindowState/y")).toInt(), 50);
    QCOMPARE(settings.value(QStringLiteral("MainWindowState/width")).toInt(), 1100);
    QCOMPARE(settings.value(QStringLiteral("MainWindowState/height")).toInt(), 720);
    QCOMPARE(settings.value(QStringLiteral("MainWindowState/visibility")).toInt(), int(QWindow::Windowed));
}

int main(int argc, char* argv[])
{
    // The count of failed tests from qExec() is handed back through the callback. The test object
    // lives inside it, so it is gone before the application it points to.
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_MainWindowState test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_MainWindowState.moc"
