#include "MockParamServer.h"
#include "SetupPageWindow.h"
#include "VyrApplication.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

// The ArduPilot Frame and Flight Modes pages of a scripted ArduPilot 4.3 copter, reached in the
// main window (1280x800) through the tool bar and the setup page buttons, with the program's
// own compiled-in parameter metadata (nothing injected): the Frame page offers the copter's
// frame classes as tiles and a click writes FRAME_TYPE and FRAME_CLASS; the flight-mode slots
// offer the copter's modes and a choice writes the autopilot's number for the mode.
class tst_APMFrameAndFlightModes : public QObject
{
    Q_OBJECT

public:
    explicit tst_APMFrameAndFlightModes(VyrApplication* app)
        : _window(app, WindowTestSupport::screenshotDir(QStringLiteral("apm-frame-flight-modes")))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void frameTilesAndChoice();
    void flightModeChoice();
    void noQmlWarnings();

private:
    /// Clicks OK on each message that asks for a reboot; the number of messages.
    int _acknowledgeRebootMessages();

    SetupPageWindow _window;
};

void tst_APMFrameAndFlightModes::initTestCase()
{
    QVERIFY(_window.start());
    SetupPageWindow::VehicleSpec spec;
    spec.autopilot = MAV_AUTOPILOT_ARDUPILOTMEGA;
    spec.type = MAV_TYPE_QUADROTOR;
    spec.flightSwVersion = SetupPageWindow::releaseVersion(4, 3, 2);
    spec.addParams = [](MockParamServer& params) {
        params.addArduCopterPageParams(0);
    };
    QVERIFY(_window.connectVehicle(spec));
}

void tst_APMFrameAndFlightModes::cleanupTestCase()
{
    QVERIFY(_window.disconnectVehicle());
}

int tst_APMFrameAndFlightModes::_acknowledgeRebootMessages()
{
    int count = 0;
    QQuickItem* ok = nullptr;
    while (QTest::qWaitFor([&]() {
               ok = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window.window()), QStringLiteral("OK"));
               return ok != nullptr;
           }, count == 0 ? 30000 : 2000)) {
        QObject* message = _window.window()->findChild<QObject*>(QStringLiteral("messageDialog"));
        if (!message || !QQmlProperty::read(message, QStringLiteral("text")).toString().contains(QLatin1String("reboot"), Qt::CaseInsensitive)) {
            qWarning() << "Unexpected message" << (message ? QQmlProperty::read(message, QStringLiteral("text")).toString() : QString());
            return -1;
        }
        _window.click(ok);
        if (!QTest::qWaitFor([&]() { return !ok->isVisible(); }, 30000)) {
            qWarning() << "The reboot message stayed open";
            return -1;
        }
        ++count;
    }
    return count;
}

void tst_APMFrameAndFlightModes::frameTilesAndChoice()
{
    QVERIFY(_window.openSetupPage(QStringLiteral("Frame"), QStringLiteral("frameTile1")));
    QCOMPARE(_window.window()->size(), QSize(1280, 800));

    // The copter's frame classes from FRAME_CLASS's choices, without "Undefined" and "Heli".
    for (const char* tile : { "frameTile1", "frameTile2", "frameTile3", "frameTile4", "frameTile5", "frameTile7" }) {
        QVERIFY2(_window.waitFor(QLatin1String(tile)), tile);
    }
    QVERIFY(!_window.find(QStringLiteral("frameTile0")));
    QVERIFY(!_window.find(QStringLiteral("frameTile6")));
    QQuickItem* header = _window.waitFor(QStringLiteral("frameHeader"));
    QVERIFY(header);
    QVERIFY2(QQmlProperty::read(header, QStringLiteral("text")).toString()
                 .startsWith(QStringLiteral("Currently set to frame class 'Quad' and frame type 'Plus'.")),
             qPrintable(QQmlProperty::read(header, QStringLiteral("text")).toString()));
    // The selected quad tile offers the quad's frame types.
    QQuickItem* types = _window.waitFor(QStringLiteral("frameTypeCombo"));
    QVERIFY(types);
    QCOMPARE(_window.entries(types), (QStringList{ "X", "Plus", "V", "H", "V-Tail", "A-Tail" }));
    _window.grab(QStringLiteral("frame-before"));

    // A click on the hexa tile: its default frame type first, then the class.
    const int setsBefore = _window.setCount();
    _window.click(_window.find(QStringLiteral("frameTile2")));
    QCOMPARE(_window.waitForSets(setsBefore, 2), (QStringList{ "FRAME_TYPE=1", "FRAME_CLASS=2" }));
    QTRY_COMPARE_WITH_TIMEOUT(_window.vehicleValue(QStringLiteral("FRAME_CLASS")).toInt(), 2, 30000);
    // Both take effect at the next boot, which the program says.
    QVERIFY(_acknowledgeRebootMessages() >= 1);
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(header, QStringLiteral("text")).toString()
                                 .startsWith(QStringLiteral("Currently set to frame class 'Hexa'")), 30000);
    _window.grab(QStringLiteral("frame-after"));

    // A frame type the hexa does not have: the selected tile says so, readable on its colour.
    QVERIFY(_window.setOnVehicle(QStringLiteral("FRAME_TYPE"), 99));
    QQuickItem* hexa = _window.find(QStringLiteral("frameTile2"));
    QQuickItem* invalid = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((invalid = WindowTestSupport::findText(hexa, QStringLiteral("Invalid setting for FRAME_TYPE. Click to Reset.")))
                                 && invalid->isVisible(), 30000);
    const QImage image = WindowTestSupport::grabWindow(_window.window(), 300, QString(), QString());
    const QRect  rect  = invalid->mapRectToScene(QRectF(0, 0, invalid->width(), invalid->height())).toAlignedRect();
    const double contrast = WindowTestSupport::textContrast(image, rect);
    _window.grab(QStringLiteral("frame-type-invalid"));
    QVERIFY2(contrast >= 3.0, qPrintable(QString::number(contrast)));
    // A click on the tile resets the type to the hexa's default; the class stays.
    const int setsInvalid = _window.setCount();
    _window.click(hexa);
    QCOMPARE(_window.waitForSets(setsInvalid, 1), QStringList{ QStringLiteral("FRAME_TYPE=1") });
    QTRY_VERIFY_WITH_TIMEOUT(!invalid->isVisible(), 30000);
}

void tst_APMFrameAndFlightModes::flightModeChoice()
{
    QVERIFY(_window.openSetupPage(QStringLiteral("Flight Modes"), QStringLiteral("flightModeCombo3")));
    QQuickItem* slot3 = _window.waitFor(QStringLiteral("flightModeCombo3"));
    QVERIFY(slot3);
    const QStringList modes = _window.entries(slot3);
    for (const char* mode : { "Stabilize", "AltHold", "Loiter", "RTL", "Auto", "PosHold", "Smart_RTL", "Auto RTL" }) {
        QVERIFY2(modes.contains(QLatin1String(mode)), mode);
    }
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(slot3, QStringLiteral("currentText")).toString(), QStringLiteral("Stabilize"), 30000);
    _window.grab(QStringLiteral("flight-modes-before"));

    const int setsBefore = _window.setCount();
    QVERIFY(_window.choose(slot3, QStringLiteral("Loiter")));
    QCOMPARE(_window.waitForSets(setsBefore, 1), QStringList{ QStringLiteral("FLTMODE3=5") });
    QTRY_COMPARE_WITH_TIMEOUT(_window.vehicleValue(QStringLiteral("FLTMODE3")).toInt(), 5, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(slot3, QStringLiteral("currentText")).toString(), QStringLiteral("Loiter"), 30000);
    _window.grab(QStringLiteral("flight-modes-after"));
    _window.closePage();
}

void tst_APMFrameAndFlightModes::noQmlWarnings()
{
    QStringList warnings;
    for (const QString& warning : SetupPageWindow::qmlWarnings()) {
        // The frame tiles' pictures are not this test's subject.
        if (!warning.contains(QLatin1String("qmlimages/Airframe"))) {
            warnings << warning;
        }
    }
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_APMFrameAndFlightModes test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_APMFrameAndFlightModes.moc"
