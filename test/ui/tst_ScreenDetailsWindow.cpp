#include "SetupPageWindow.h"
#include "VyrApplication.h"
#include "VyrCorePlugin.h"
#include "VyrOptions.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSGRendererInterface>
#include <QtTest>

// The Screen Details window, opened as an operator does (Settings, the Console page, its
// "Screen Details" button) from the main window at 1280x800: it shows the screen's own pixel
// ratio and density, the main window's size and the font sizes; an option set that gives a
// ratio and a density of its own is shown instead, and follows its changes as they come.
namespace {

/// An option set that gives the pixel ratio and density it is told, announcing each change.
class ScreenOptions : public VyrOptions
{
public:
    float devicePixelRatio() const override   { return _ratio; }
    float devicePixelDensity() const override { return _density; }

    void setRatio(float ratio)
    {
        _ratio = ratio;
        emit devicePixelRatioChanged();
    }
    void setDensity(float density)
    {
        _density = density;
        emit devicePixelDensityChanged();
    }

private:
    float _ratio = 0.0f;
    float _density = 0.0f;
};

QString densityText(double pixelsPerMillimetre)
{
    return QStringLiteral("%1 px/mm (%2 dpi)").arg(pixelsPerMillimetre, 0, 'f', 2).arg(pixelsPerMillimetre * 25.4, 0, 'f', 1);
}

} // namespace

class tst_ScreenDetailsWindow : public QObject
{
    Q_OBJECT

public:
    explicit tst_ScreenDetailsWindow(VyrApplication* app)
        : _app(app)
        , _window(app, WindowTestSupport::screenshotDir(QStringLiteral("screen-details")))
    {
    }

private slots:
    void initTestCase();
    void cleanup();

    void opensFromTheConsolePage();
    void optionSetValuesShownLive();
    void closeAndOpenAgain();

private:
    /// Opens the Settings view's Console page and clicks its "Screen Details" button; the
    /// window that shows, else null.
    QQuickWindow* _openDetails();
    QString _text(const QString& objectName) const;
    QObject* _screenTools() const;

    VyrApplication* _app;
    SetupPageWindow _window;
    QQuickWindow*   _main = nullptr;
    QQuickWindow*   _details = nullptr;
};

void tst_ScreenDetailsWindow::initTestCase()
{
    QVERIFY(_window.start());
    _main = WindowTestSupport::readyMainWindow(_app);
    QVERIFY(_main);
}

void tst_ScreenDetailsWindow::cleanup()
{
    const QStringList warnings = SetupPageWindow::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QQuickWindow* tst_ScreenDetailsWindow::_openDetails()
{
    if (!_window.showView(QStringLiteral("settings"))) {
        return nullptr;
    }
    QQuickItem* console = _window.waitFor(QStringLiteral("settingsPage4"));
    if (!console || QQmlProperty::read(console, QStringLiteral("text")).toString() != QLatin1String("Console")) {
        return nullptr;
    }
    _window.click(console);
    QQuickItem* button = _window.waitFor(QStringLiteral("screenDetailsButton"));
    if (!button || QQmlProperty::read(button, QStringLiteral("text")).toString() != QLatin1String("Screen Details")) {
        return nullptr;
    }
    _window.click(button);
    QQuickWindow* shown = nullptr;
    const bool opened = QTest::qWaitFor([&shown]() {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            auto* quick = qobject_cast<QQuickWindow*>(window);
            if (quick && quick->objectName() == QLatin1String("screenDetailsWindow") && quick->isExposed()) {
                shown = quick;
                return true;
            }
        }
        return false;
    }, 30000);
    return opened ? shown : nullptr;
}

QString tst_ScreenDetailsWindow::_text(const QString& objectName) const
{
    QQuickItem* item = _details ? WindowTestSupport::findItem(_details->contentItem(), objectName) : nullptr;
    return item ? QQmlProperty::read(item, QStringLiteral("text")).toString() : QStringLiteral("<no %1>").arg(objectName);
}

QObject* tst_ScreenDetailsWindow::_screenTools() const
{
    // The singleton as the window's own QML names it.
    QQuickItem* item = _details ? WindowTestSupport::findItem(_details->contentItem(), QStringLiteral("screenDetailsPixelDensity")) : nullptr;
    QQmlContext* context = item ? qmlContext(item) : nullptr;
    if (!context) {
        return nullptr;
    }
    QQmlExpression expression(context, item, QStringLiteral("ScreenTools"));
    const QVariant value = expression.evaluate();
    return expression.hasError() ? nullptr : value.value<QObject*>();
}

void tst_ScreenDetailsWindow::opensFromTheConsolePage()
{
    _details = _openDetails();
    QVERIFY(_details);
    QCOMPARE(_details->title(), QStringLiteral("Screen Details"));
    QCOMPARE(_details->transientParent(), _main);

    // What the screen itself reports: a ratio of 1 under the test's X server.
    QScreen* screen = _details->screen();
    QVERIFY(screen);
    QCOMPARE(screen->devicePixelRatio(), 1.0);
    QTRY_COMPARE(_text(QStringLiteral("screenDetailsPixelRatio")), QStringLiteral("1.00"));
    const double density = QGuiApplication::primaryScreen()->physicalDotsPerInch() / 25.4;
    QVERIFY(density > 0);
    QCOMPARE(_text(QStringLiteral("screenDetailsPixelDensity")), densityText(density));
    QCOMPARE(_text(QStringLiteral("screenDetailsScreen")),
             QStringLiteral("%1 (%2 x %3)").arg(screen->name()).arg(screen->size().width()).arg(screen->size().height()));
    QTRY_COMPARE(_text(QStringLiteral("screenDetailsMainWindow")), QStringLiteral("1280 x 800"));

    // The font sizes the interface is laid out with, as the screen tools give them.
    QObject* screenTools = _screenTools();
    QVERIFY(screenTools);
    const double pointSize = QQmlProperty::read(screenTools, QStringLiteral("defaultFontPointSize")).toDouble();
    const double pixelHeight = QQmlProperty::read(screenTools, QStringLiteral("defaultFontPixelHeight")).toDouble();
    const double pixelWidth = QQmlProperty::read(screenTools, QStringLiteral("defaultFontPixelWidth")).toDouble();
    const double toolbarHeight = QQmlProperty::read(screenTools, QStringLiteral("toolbarHeight")).toDouble();
    QVERIFY(pointSize > 0 && pixelHeight > 0 && pixelWidth > 0 && toolbarHeight > 0);
    QCOMPARE(_text(QStringLiteral("screenDetailsFont")),
             QStringLiteral("%1 pt (%2 px high, %3 px wide)").arg(pointSize, 0, 'f', 1).arg(pixelHeight, 0, 'f', 1).arg(pixelWidth, 0, 'f', 1));
    QCOMPARE(_text(QStringLiteral("screenDetailsToolbarHeight")), QStringLiteral("%1 px").arg(toolbarHeight, 0, 'f', 1));
    QCOMPARE(QQmlProperty::read(screenTools, QStringLiteral("realPixelDensity")).toDouble(), density);

    // The main window made smaller: the window shows it.
    _main->resize(1100, 700);
    QTRY_COMPARE(_text(QStringLiteral("screenDetailsMainWindow")), QStringLiteral("1100 x 700"));
    _main->resize(1280, 800);
    QTRY_COMPARE(_text(QStringLiteral("screenDetailsMainWindow")), QStringLiteral("1280 x 800"));
    WindowTestSupport::grabWindow(_details, 300, WindowTestSupport::screenshotDir(QStringLiteral("screen-details")),
                                  QStringLiteral("screen-details"));
    _window.grab(QStringLiteral("main-window-with-details"));
}

void tst_ScreenDetailsWindow::optionSetValuesShownLive()
{
    QVERIFY(_details && _details->isVisible());
    QObject* screenTools = _screenTools();
    QVERIFY(screenTools);
    VyrOptions* standard = _app->toolbox()->corePlugin()->options();
    QVERIFY(standard);
    const double density = QGuiApplication::primaryScreen()->physicalDotsPerInch() / 25.4;

    // An option set answering 0 (no value of its own): the screen's values stay.
    ScreenOptions options;
    QVERIFY(QQmlProperty::write(_details, QStringLiteral("options"), QVariant::fromValue<QObject*>(&options)));
    QVERIFY(QQmlProperty::write(screenTools, QStringLiteral("options"), QVariant::fromValue<QObject*>(&options)));
    QCOMPARE(_text(QStringLiteral("screenDetailsPixelRatio")), QStringLiteral("1.00"));
    QCOMPARE(_text(QStringLiteral("screenDetailsPixelDensity")), densityText(density));

    // Its own values show as they are announced.
    options.setRatio(2.5f);
    QTRY_COMPARE(_text(QStringLiteral("screenDetailsPixelRatio")), QStringLiteral("2.50"));
    QCOMPARE(_text(QStringLiteral("screenDetailsPixelDensity")), densityText(density));
    options.setDensity(7.5f);
    QTRY_COMPARE(_text(QStringLiteral("screenDetailsPixelDensity")), densityText(7.5));
    QCOMPARE(QQmlProperty::read(screenTools, QStringLiteral("realPixelDensity")).toDouble(), 7.5);
    WindowTestSupport::grabWindow(_details, 300, WindowTestSupport::screenshotDir(QStringLiteral("screen-details")),
                                  QStringLiteral("screen-details-option-values"));
    options.setRatio(1.75f);
    options.setDensity(12.25f);
    QTRY_COMPARE(_text(QStringLiteral("screenDetailsPixelRatio")), QStringLiteral("1.75"));
    QTRY_COMPARE(_text(QStringLiteral("screenDetailsPixelDensity")), densityText(12.25));
    // Back to 0: the screen's own again.
    options.setDensity(0.0f);
    QTRY_COMPARE(_text(QStringLiteral("screenDetailsPixelDensity")), densityText(density));

    // The default set again: the screen's values.
    options.setDensity(9.0f);
    QTRY_COMPARE(_text(QStringLiteral("screenDetailsPixelDensity")), densityText(9.0));
    QVERIFY(QQmlProperty::write(_details, QStringLiteral("options"), QVariant::fromValue<QObject*>(standard)));
    QVERIFY(QQmlProperty::write(screenTools, QStringLiteral("options"), QVariant::fromValue<QObject*>(standard)));
    QTRY_COMPARE(_text(QStringLiteral("screenDetailsPixelRatio")), QStringLiteral("1.00"));
    QTRY_COMPARE(_text(QStringLiteral("screenDetailsPixelDensity")), densityText(density));
    QCOMPARE(QQmlProperty::read(screenTools, QStringLiteral("realPixelDensity")).toDouble(), density);
}

// Close hides the window; the button shows the same one again, and while it shows a second
// click makes no other.
void tst_ScreenDetailsWindow::closeAndOpenAgain()
{
    QVERIFY(_details && _details->isVisible());
    QQuickItem* close = WindowTestSupport::findButton(_details->contentItem(), QStringLiteral("Close"));
    QVERIFY(close);
    WindowTestSupport::clickItem(_details, close);
    QTRY_VERIFY(!_details->isVisible());

    QQuickItem* button = _window.waitFor(QStringLiteral("screenDetailsButton"));
    QVERIFY(button);
    _window.click(button);
    QTRY_VERIFY(_details->isVisible());
    _window.click(button);
    int shown = 0;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        shown += window->objectName() == QLatin1String("screenDetailsWindow") && window->isVisible();
    }
    QCOMPARE(shown, 1);
    QTRY_COMPARE(_text(QStringLiteral("screenDetailsMainWindow")), QStringLiteral("1280 x 800"));
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_ScreenDetailsWindow test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_ScreenDetailsWindow.moc"
