#include "AppSettings.h"
#include "Fact.h"
#include "MockParamServer.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "SetupPageWindow.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QHash>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtMath>
#include <QtTest>

// Both colour schemes in the main window at 1280x800, every view reached through the tool bar
// as the operator does, with a scripted PX4 and then a scripted ArduPilot vehicle: the text of
// every control shown (checked, disabled and selected ones among them) stands out from what
// the control draws it on, by 3:1 at least, as measured in the screenshot.
namespace {

/// Whether the item is a control of the Qt Quick Controls, a tile of the airframe and frame
/// pages (drawn by the page itself) or the tool bar (its indicators).
bool isControl(const QQuickItem* item)
{
    const QString name = item->objectName();
    return item->inherits("QQuickControl") || name.startsWith(QLatin1String("airframeTile_")) || name.startsWith(QLatin1String("frameTile"))
           || name == QLatin1String("mainToolBar");
}

/// What a text sweep found.
struct Sweep {
    int         measured = 0;
    int         checked = 0;        ///< texts of checked buttons and tabs
    int         disabled = 0;       ///< texts of disabled controls
    int         selected = 0;       ///< texts of selected tiles and highlighted rows
    QStringList failures;
};

} // namespace

class tst_ColourSchemes : public QObject
{
    Q_OBJECT

public:
    explicit tst_ColourSchemes(VyrApplication* app)
        : _app(app)
        , _window(app, WindowTestSupport::screenshotDir(QStringLiteral("colour-schemes")))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void readableInBothSchemes_data();
    void readableInBothSchemes();
    void noQmlWarnings();

private:
    bool _connect(MAV_AUTOPILOT autopilot);
    QQuickItem* _root() const { return WindowTestSupport::windowRootItem(_window.window()); }
    void _showView(const QString& buttonName, const QString& viewName);
    /// Measures every text of a control shown in the window; `where` names the screenshot.
    Sweep _sweep(const QString& where);

    VyrApplication*  _app;
    SetupPageWindow  _window;
    MAV_AUTOPILOT    _connected = MAV_AUTOPILOT_INVALID;
};

void tst_ColourSchemes::initTestCase()
{
    QVERIFY(_window.start());
}

void tst_ColourSchemes::cleanupTestCase()
{
    _app->toolbox()->settingsManager()->appSettings()->indoorPalette()->setRawValue(1);
    QVERIFY(_window.disconnectVehicle());
}

bool tst_ColourSchemes::_connect(MAV_AUTOPILOT autopilot)
{
    if (_connected == autopilot) {
        return true;
    }
    if (_connected != MAV_AUTOPILOT_INVALID && !_window.disconnectVehicle()) {
        return false;
    }
    SetupPageWindow::VehicleSpec spec;
    spec.autopilot = autopilot;
    spec.type = MAV_TYPE_QUADROTOR;
    if (autopilot == MAV_AUTOPILOT_PX4) {
        spec.flightSwVersion = SetupPageWindow::releaseVersion(1, 14, 0);
    } else {
        spec.flightSwVersion = SetupPageWindow::releaseVersion(4, 3, 2);
        // What the copter's pages read, so that none reports missing parameters.
        spec.addParams = [](MockParamServer& params) {
            params.addArduCopterPageParams(1);
        };
    }
    if (!_window.connectVehicle(spec)) {
        return false;
    }
    _connected = autopilot;
    return true;
}

void tst_ColourSchemes::_showView(const QString& buttonName, const QString& viewName)
{
    _window.closePage();
    // Nothing asks for the operator meanwhile (a message would hold the window).
    QObject* message = _window.window()->findChild<QObject*>(QStringLiteral("messageDialog"));
    QVERIFY2(!message || !message->property("visible").toBool(),
             qPrintable(message ? QQmlProperty::read(message, QStringLiteral("text")).toString() : QString()));
    QQuickItem* button = _window.waitFor(buttonName);
    QVERIFY2(button, qPrintable(buttonName));
    _window.click(button);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(_window.window(), QStringLiteral("currentViewName")).toString(), viewName, 30000);
}

Sweep tst_ColourSchemes::_sweep(const QString& where)
{
    Sweep sweep;
    // Colours settle and transitions end first.
    const QImage image = WindowTestSupport::grabWindow(_window.window(), 500, QString(), QString());
    _window.grab(QString(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(',')) + QLatin1Char('-') + where);
    const qreal ratio = image.width() / qreal(_window.window()->width());
    const QRectF windowRect(0, 0, _window.window()->width(), _window.window()->height());

    struct Pending {
        QQuickItem* item;
        QQuickItem* control;    // the nearest control above, or null
        QRectF      clip;       // what the clipping items above leave visible, in the scene
        qreal       opacity;
    };
    QList<Pending> pending{ { _root(), nullptr, windowRect, 1.0 } };
    while (!pending.isEmpty()) {
        const Pending entry = pending.takeFirst();
        QQuickItem* item = entry.item;
        if (!item->isVisible()) {
            continue;
        }
        const qreal opacity = entry.opacity * item->opacity();
        if (opacity < 0.05) {
            continue;
        }
        const QRectF sceneRect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QQuickItem* control = isControl(item) ? item : entry.control;
        const QRectF clip = item->clip() ? entry.clip.intersected(sceneRect) : entry.clip;
        for (QQuickItem* child : item->childItems()) {
            pending.append({ child, control, clip, opacity });
        }
        if (!control || !(item->inherits("QQuickText") || item->inherits("QQuickTextInput"))) {
            continue;
        }
        const QString text = QQmlProperty::read(item, QStringLiteral("text")).toString().trimmed();
        if (text.isEmpty() || item->width() < 4 || item->height() < 4 || !clip.contains(sceneRect)) {
            continue;
        }
        const QRect rect(qFloor(sceneRect.x() * ratio), qFloor(sceneRect.y() * ratio), qCeil(sceneRect.width() * ratio),
                         qCeil(sceneRect.height() * ratio));
        const double contrast = WindowTestSupport::textContrast(image, rect);
        ++sweep.measured;
        if (QQmlProperty::read(control, QStringLiteral("checked")).toBool()) {
            ++sweep.checked;
        }
        if (!control->isEnabled()) {
            ++sweep.disabled;
        }
        if (QQmlProperty::read(control, QStringLiteral("selected")).toBool() || QQmlProperty::read(control, QStringLiteral("highlighted")).toBool()) {
            ++sweep.selected;
        }
        if (contrast < 3.0) {
            sweep.failures.append(QStringLiteral("%1: \"%2\" (%3%4%5) has a contrast of %6:1")
                                      .arg(where, text.left(40), control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className()) : control->objectName(),
                                           control->isEnabled() ? QString() : QStringLiteral(", disabled"),
                                           QQmlProperty::read(control, QStringLiteral("checked")).toBool() ? QStringLiteral(", checked") : QString())
                                      .arg(contrast, 0, 'f', 2));
        }
    }
    return sweep;
}

void tst_ColourSchemes::readableInBothSchemes_data()
{
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("indoorPalette");
    QTest::newRow("PX4, indoor") << int(MAV_AUTOPILOT_PX4) << 1;
    QTest::newRow("PX4, outdoor") << int(MAV_AUTOPILOT_PX4) << 0;
    QTest::newRow("ArduPilot, indoor") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << 1;
    QTest::newRow("ArduPilot, outdoor") << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << 0;
}

void tst_ColourSchemes::readableInBothSchemes()
{
    QFETCH(int, autopilot);
    QFETCH(int, indoorPalette);
    QVERIFY(_connect(MAV_AUTOPILOT(autopilot)));
    _app->toolbox()->settingsManager()->appSettings()->indoorPalette()->setRawValue(indoorPalette);
    QCOMPARE(_window.window()->size(), QSize(1280, 800));
    QStringList failures;
    int checked = 0;
    int disabled = 0;
    int selected = 0;
    const auto take = [&](const Sweep& sweep, int atLeast, const QString& where) {
        QVERIFY2(sweep.measured >= atLeast, qPrintable(QStringLiteral("%1: %2 texts").arg(where).arg(sweep.measured)));
        failures << sweep.failures;
        checked += sweep.checked;
        disabled += sweep.disabled;
        selected += sweep.selected;
    };

    // The fly view: the tool bar and the guided actions, most of them disabled on the ground.
    _showView(QStringLiteral("flyViewButton"), QStringLiteral("fly"));
    QVERIFY(_window.waitFor(QStringLiteral("guidedActionsToolStrip")));
    take(_sweep(QStringLiteral("fly")), 5, QStringLiteral("fly"));

    // The plan view: its tool strip and the Mission, Fence and Rally tabs.
    _showView(QStringLiteral("planViewButton"), QStringLiteral("plan"));
    QVERIFY(_window.waitFor(QStringLiteral("fenceLayerButton")));
    take(_sweep(QStringLiteral("plan")), 3, QStringLiteral("plan"));

    // The analyze view: its page buttons (one checked) and the inspector, a row selected.
    _showView(QStringLiteral("analyzeViewButton"), QStringLiteral("analyze"));
    QQuickItem* inspectorButton = _window.waitFor(QStringLiteral("analyzePageButton_3"));
    QVERIFY(inspectorButton);
    _window.click(inspectorButton);
    QQuickItem* heartbeat = _window.waitFor(QStringLiteral("message_HEARTBEAT"));
    QVERIFY(heartbeat);
    _window.click(heartbeat);
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(heartbeat, QStringLiteral("checked")).toBool(), 30000);
    take(_sweep(QStringLiteral("analyze")), 5, QStringLiteral("analyze"));

    // The settings view: its navigation, the shown page's button checked.
    _showView(QStringLiteral("settingsViewButton"), QStringLiteral("settings"));
    take(_sweep(QStringLiteral("settings")), 5, QStringLiteral("settings"));

    // The setup view's summary, then the page of the vehicle's airframe or frame, whose tile
    // is the selected one.
    _showView(QStringLiteral("setupViewButton"), QStringLiteral("setup"));
    QVERIFY(_window.waitFor(QStringLiteral("summaryButton")));
    take(_sweep(QStringLiteral("setup")), 3, QStringLiteral("setup"));
    const bool px4 = autopilot == MAV_AUTOPILOT_PX4;
    if (px4) {
        QVERIFY(_window.openInSetupView(QStringLiteral("componentButton_Airframe")));
    } else {
        QVERIFY(_window.openSetupPage(QStringLiteral("Frame"), QStringLiteral("frameTile1")));
    }
    QQuickItem* tile = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(([&]() {
        QList<QQuickItem*> items{ _root() };
        while (!items.isEmpty() && !tile) {
            QQuickItem* item = items.takeFirst();
            if (isControl(item) && !item->inherits("QQuickControl") && item->objectName() != QLatin1String("mainToolBar") && item->isVisible()
                && QQmlProperty::read(item, QStringLiteral("selected")).toBool()) {
                tile = item;
            }
            items.append(item->childItems());
        }
        return tile != nullptr;
    }()), 30000);
    QVERIFY(_window.scrollTo(tile));
    const Sweep page = _sweep(px4 ? QStringLiteral("airframe") : QStringLiteral("frame"));
    take(page, 3, QStringLiteral("airframe/frame"));
    QVERIFY2(page.selected >= 1, "the selected tile's title was not measured");
    _window.closePage();

    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    QVERIFY2(checked >= 3, qPrintable(QString::number(checked)));
    QVERIFY2(disabled >= 1, qPrintable(QString::number(disabled)));
    QVERIFY2(selected >= 1, qPrintable(QString::number(selected)));
}

void tst_ColourSchemes::noQmlWarnings()
{
    const QStringList warnings = SetupPageWindow::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_ColourSchemes test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_ColourSchemes.moc"
