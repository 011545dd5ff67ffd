/*
 * Drives the running application from both ends: it sends receiver messages over a serial line,
 * then reads the result from the fact group, the text visible in the main window and the saved
 * settings. The start-up slot builds the interface once and leaves the window in a member for the
 * later slots. One long test then goes through connecting, surveying, finishing, saving and
 * unplugging, each stage relying on the state the previous one left. Results are polled with a
 * timeout while the event loop runs. Warnings gathered since start-up are judged last.
 */
#include "AppSettings.h"
#include "AutoConnectIsolation.h"
#include "FakeSecretStore.h"
#include "GPSManager.h"
#include "GPSRTKFactGroup.h"
#include "MockUbxReceiver.h"
#include "RTKSettings.h"
#include "SerialTestLine.h"
#include "SettingsManager.h"
#include "VyrApplication.h"
#include "VyrMapEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

#include <memory>

// The RTK base station as the user sees it, in the main window on a real X server: a scripted
// u-blox receiver on a pseudo-terminal is connected through the GPS manager, the tool bar's RTK
// indicator appears and follows the survey-in, the settings page takes the surveyed position
// over, and pulling the receiver out hides the indicator.
namespace {

constexpr uint16_t kNavPvt    = UbxFraming::messageId(0x01, 0x07);
constexpr uint16_t kNavSvin   = UbxFraming::messageId(0x01, 0x3B);
constexpr uint16_t kCfgValset = UbxFraming::messageId(0x06, 0x8A);

// Searches the configuration messages the receiver has got so far. A message counts if its first
// item is this key with the value 1; the same pair further back in a message is not found.
bool surveyInSetUp(const MockUbxReceiver& receiver)
{
    for (const MockUbxReceiver::Message& message : receiver.messagesOf(kCfgValset)) {
        MockUbxReceiver::KeyValues items;
        // The order of the conditions matters: first() may not be called on an empty list.
        if (MockUbxReceiver::decodeValset(message.payload, items) && !items.isEmpty()
            && items.first() == qMakePair(uint32_t(0x20030001), uint32_t(1))) {
            return true;
        }
    }
    return false;
}

QByteArray navPvt()
{
    QByteArray p(92, '\0');
    p[20] = 3;
    p[21] = 0x01;
    return p;
}

} // namespace

class tst_GPSRTKIndicator : public QObject
{
    Q_OBJECT

public:
    explicit tst_GPSRTKIndicator(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void indicatorFollowsTheBaseStation();
    // Qt Test runs the slots in the order of declaration, so this one stays last to see the
    // warnings of the slot above as well.
    void noQmlWarnings();

private:
    QQuickItem* _find(QQuickWindow* window, const QString& objectName) const;
    QQuickItem* _findLabel(QQuickWindow* window, const QString& text) const;
    void        _click(QQuickWindow* window, QQuickItem* item);
    void        _grab(QQuickWindow* window, const QString& name);
    /// The receiver reports a survey-in state, with a position so that the driver's read ends.
    void        _reportSurvey(MockUbxReceiver& receiver, bool valid, bool active, uint32_t duration);

    // Not owned: main() passes in the application, which outlives this object.
    VyrApplication* _app;
    QQuickWindow*   _window = nullptr;
    QString         _screenshotDir;
    // Handed out by pointer, so it has to live as long as the interface uses it; cleanupTestCase()
    // clears the store of SettingsSecrets before this member is destroyed.
    FakeSecretStore _secrets;
    // The directory is deleted with this member, after cleanupTestCase() has deleted the map
    // engine.
    QTemporaryDir   _mapCache;
};

void tst_GPSRTKIndicator::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("gps-rtk-indicator"));
    QVERIFY(!_screenshotDir.isEmpty());
    // Collecting starts before the interface does, so that warnings from loading the main window
    // count too.
    WindowTestSupport::collectWarnings();
    QVERIFY(_mapCache.isValid());
    QVERIFY(WindowTestSupport::startUserInterface(_app, &_secrets, _mapCache.path()));
    // At 1280x800, drawn by the scene-graph back end the run asks for (OpenGL or software).
    _window = WindowTestSupport::readyMainWindow(_app);
    QVERIFY(_window);
}

void tst_GPSRTKIndicator::cleanupTestCase()
{
    // A failed check returns from the test at once, possibly with the receiver still connected, so
    // the connection is ended here as well.
    _app->toolbox()->gpsManager()->disconnectGPS();
    VyrMapEngine::deleteInstance();
    WindowTestSupport::stopCollectingWarnings();
    SettingsSecrets::setStore(nullptr);
}

QQuickItem* tst_GPSRTKIndicator::_find(QQuickWindow* window, const QString& objectName) const
{
    return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(window), objectName);
}

// Breadth-first search for a visible text item, null if there is none. The whole text has to
// match: "Accuracy:" does not find "Current Accuracy:", which lets the test tell the two labels
// apart.
QQuickItem* tst_GPSRTKIndicator::_findLabel(QQuickWindow* window, const QString& text) const
{
    QList<QQuickItem*> pending{window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        // isVisible() is false as well for an item inside a hidden parent, so the text of a closed
        // panel does not match. The class is compared by name, which takes in types derived from
        // QQuickText.
        if (item->isVisible() && item->inherits("QQuickText") && QQmlProperty::read(item, QStringLiteral("text")).toString() == text) {
            return item;
        }
        pending.append(item->childItems());
    }
    return nullptr;
}

void tst_GPSRTKIndicator::_click(QQuickWindow* window, QQuickItem* item)
{
    WindowTestSupport::clickItem(window, item);
}

// A failed QVERIFY in here marks the test as failed but returns from this helper only; the caller
// goes on.
void tst_GPSRTKIndicator::_grab(QQuickWindow* window, const QString& name)
{
    bool saved = false;
    WindowTestSupport::grabWindow(window, 200, _screenshotDir, name, &saved);
    QVERIFY(saved);
}

// The accuracy is sent in units of 0.1 mm: 15000 is 1.5 m, the value the test later expects in the
// fact, in the label and in the saved setting.
void tst_GPSRTKIndicator::_reportSurvey(MockUbxReceiver& receiver, bool valid, bool active, uint32_t duration)
{
    // 47.3977 N 8.5456 E, about 488 m, in ECEF cm.
    receiver.sendUbx(kNavSvin, MockUbxReceiver::navSvin(duration, 427755450, 64276563, 467216552, 0, 0, 0, 15000,
                                                        valid, active));
    receiver.sendUbx(kNavPvt, navPvt());
}

void tst_GPSRTKIndicator::indicatorFollowsTheBaseStation()
{
    GPSRTKFactGroup* rtk = _app->gpsRtkFactGroup();
    QQuickItem* indicator = _find(_window, QStringLiteral("gpsRtkIndicator"));
    QVERIFY(indicator);
    QVERIFY(!indicator->isVisible());

    // Declared before the receiver, which is built on it, and therefore destroyed after it.
    SerialTestLine line;
    QVERIFY(line.isValid());
    MockUbxReceiver receiver(line, MockUbxReceiver::Generation::Generation9, 38400);
    _app->toolbox()->gpsManager()->connectGPS(line.slavePath(), QStringLiteral("U-blox RTK GPS"));
    QTRY_VERIFY_WITH_TIMEOUT(rtk->connected()->rawValue().toBool(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(indicator->isVisible(), 30000);
    // Reports start only after the driver has asked for the survey-in.
    QTRY_VERIFY_WITH_TIMEOUT(surveyInSetUp(receiver), 30000);

    // The receiver reports the survey every second, as a real one does: a report that comes
    // while the driver still finishes its set-up is not taken, the next one is.
    QTimer reports;
    // Switches the repeated report to a new state. The first report goes out at once, the next
    // ones at intervals of 1000 ms.
    const auto reportEverySecond = [&](bool valid, bool active, uint32_t duration) {
        // Drops the handler of the previous stage; otherwise both would fire, and the finished
        // survey would alternate with the active one.
        reports.disconnect();
        // The three values are copied because they are gone when the lambda returns. The receiver
        // is held by reference, which works because the timer is declared after it and is
        // destroyed first.
        connect(&reports, &QTimer::timeout, this, [=, &receiver]() { _reportSurvey(receiver, valid, active, duration); });
        _reportSurvey(receiver, valid, active, duration);
        reports.start(1000);
    };

    // Surveying: the drop-down says so and gives the current accuracy.
    reportEverySecond(false, true, 42);
    QTRY_VERIFY_WITH_TIMEOUT(rtk->active()->rawValue().toBool(), 30000);
    QCOMPARE(rtk->currentDuration()->rawValue().toDouble(), 42.0);
    QCOMPARE(rtk->currentAccuracy()->rawValue().toDouble(), 1.5);
    _click(_window, indicator);
    QTRY_VERIFY_WITH_TIMEOUT(_findLabel(_window, QStringLiteral("Survey-in Active")), 30000);
    QVERIFY(_findLabel(_window, QStringLiteral("Current Accuracy:")));
    QVERIFY(_findLabel(_window, QStringLiteral("Duration:")));
    // The group hands its values to the interface at its update rate.
    QTRY_VERIFY_WITH_TIMEOUT(_findLabel(_window, QStringLiteral("42.0 s")) || _findLabel(_window, QStringLiteral("42 s")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_findLabel(_window, QStringLiteral("1.5 m")), 30000);
    QVERIFY(_findLabel(_window, QStringLiteral("Satellites:")));
    _grab(_window, QStringLiteral("rtk-survey-in"));

    // Done: corrections stream, the accuracy is the final one.
    reportEverySecond(true, false, 181);
    // Both flags are awaited together, since the report turns one on and the other off.
    QTRY_VERIFY_WITH_TIMEOUT(rtk->valid()->rawValue().toBool() && !rtk->active()->rawValue().toBool(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_findLabel(_window, QStringLiteral("RTK Streaming")), 30000);
    QVERIFY(_findLabel(_window, QStringLiteral("Accuracy:")));
    // The label of the surveying stage must be gone, not just joined by the new one.
    QVERIFY(!_findLabel(_window, QStringLiteral("Current Accuracy:")));
    QTRY_VERIFY_WITH_TIMEOUT(_findLabel(_window, QStringLiteral("181 s")), 30000);
    _grab(_window, QStringLiteral("rtk-streaming"));
    QTest::keyClick(_window, Qt::Key_Escape);

    // The settings page takes the surveyed position over as the fixed base.
    {
        QQuickWindow settingsWindow;
        settingsWindow.resize(1000, 800);
        QQmlComponent component(_app->qmlAppEngine(), QUrl(QStringLiteral("qrc:/qml/GeneralSettings.qml")));
        // Creation is split in two so that the page already has its parent and size when
        // completeCreate() finishes it. The page is declared after the window and the component,
        // so it is destroyed before them.
        std::unique_ptr<QObject> object(component.beginCreate(_app->qmlAppEngine()->rootContext()));
        auto* page = qobject_cast<QQuickItem*>(object.get());
        QVERIFY2(page, qPrintable(component.errorString()));
        page->setParentItem(settingsWindow.contentItem());
        page->setSize(QSizeF(1000, 800));
        component.completeCreate();
        settingsWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settingsWindow));
        QQuickItem* save = _find(&settingsWindow, QStringLiteral("saveBasePositionButton"));
        QVERIFY(save);
        QVERIFY(save->isEnabled());
        // Scrolled into view, then pressed.
        QQmlProperty::write(page, QStringLiteral("contentY"),
                            qMax(0.0, save->mapToItem(QQmlProperty::read(page, QStringLiteral("contentItem")).value<QQuickItem*>(),
                                                      QPointF(0, 0)).y() - 200));
        // The scroll position is the button's y less 200, but at least 0: a button at y 900 gives
        // 700, one at y 150 gives 0.
        _grab(&settingsWindow, QStringLiteral("rtk-settings"));
        _click(&settingsWindow, save);
        RTKSettings* settings = _app->toolbox()->settingsManager()->rtkSettings();
        // Only the latitude is waited for; the values below are compared at once, so they must be
        // stored by the time it matches.
        QTRY_COMPARE_WITH_TIMEOUT(settings->fixedBasePositionLatitude()->rawValue().toDouble(),
                                  rtk->currentLatitude()->rawValue().toDouble(), 30000);
        QCOMPARE(settings->fixedBasePositionLongitude()->rawValue().toDouble(), rtk->currentLongitude()->rawValue().toDouble());
        QCOMPARE(settings->fixedBasePositionAltitude()->rawValue().toDouble(), rtk->currentAltitude()->rawValue().toDouble());
        QCOMPARE(settings->fixedBasePositionAccuracy()->rawValue().toDouble(), 1.5);
        // The comparisons above show that the saved position equals the reported one; these check
        // the conversion from ECEF itself. A tolerance of 1e-6 degrees of latitude is about 11 cm
        // on the ground.
        QVERIFY(std::fabs(settings->fixedBasePositionLatitude()->rawValue().toDouble() - 47.3977) < 1e-6);
        QVERIFY(std::fabs(settings->fixedBasePositionAltitude()->rawValue().toDouble() - 488.0) < 0.01);
    }

    // Pulled out: disconnected, the indicator goes.
    reports.stop();
    line.unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!rtk->connected()->rawValue().toBool(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!indicator->isVisible(), 30000);
    QVERIFY(!_app->toolbox()->gpsManager()->connected());
    _grab(_window, QStringLiteral("rtk-unplugged"));
}

void tst_GPSRTKIndicator::noQmlWarnings()
{
    const QStringList warnings = WindowTestSupport::collectedWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// startXvfb() is an argument, so it has returned before the runner begins. The test object lives
// inside the lambda and is gone before the application reference ends.
int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_GPSRTKIndicator test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_GPSRTKIndicator.moc"
