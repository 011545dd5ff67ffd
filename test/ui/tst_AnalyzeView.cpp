#include "AppSettings.h"
#include "Fact.h"
#include "AutopilotVersionResponder.h"
#include "FakeSecretStore.h"
#include "LinkManager.h"
#include "LogDownloadController.h"
#include "MAVLinkInspectorController.h"
#include "MockLogServer.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "VyrCorePlugin.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrMapEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>
#include <QtCharts/QXYSeries>

#include <memory>

// The analyze view in the main window on a real X server, reached through the tool bar as an
// operator does, with a scripted PX4 vehicle (and a second component of it) on loopback UDP:
// the page buttons and their icons, a log download that goes on while the fly view shows, the
// inspector's rows and chart, and the vibration page.
class tst_AnalyzeView : public QObject
{
    Q_OBJECT

public:
    explicit tst_AnalyzeView(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pagesWithIcons();
    void downloadGoesOnInTheFlyView();
    void downloadShowsProgressErrorAndKeepsWhatArrived();
    void inspectorTellsComponentsApartAndCharts();
    void inspectorFieldRowsAndRanges();
    void vibrationPage();
    void readableInBothSchemes_data();
    void readableInBothSchemes();
    void noQmlWarnings();

private:
    QQuickItem* _find(const QString& objectName) const;
    QQuickItem* _page(int index) const;
    void        _click(QQuickItem* item);
    QImage      _grab(const QString& name);
    void        _openPage(int index);

    VyrApplication*                            _app;
    QQuickWindow*                              _window = nullptr;
    std::unique_ptr<MockVehiclePeer>           _peer;
    std::unique_ptr<MockVehiclePeer>           _companion;
    std::unique_ptr<MockParamServer>           _params;
    std::unique_ptr<MockMissionServer>         _mission;
    std::unique_ptr<AutopilotVersionResponder> _version;
    std::unique_ptr<MockLogServer>             _logs;
    QByteArray                                 _logBytes;
    QString                                    _screenshotDir;
    FakeSecretStore                            _secrets;
    QTemporaryDir                              _mapCache;
};

void tst_AnalyzeView::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("analyze-view"));
    QVERIFY(!_screenshotDir.isEmpty());
    WindowTestSupport::collectWarnings();
    QVERIFY(_mapCache.isValid());
    _window = WindowTestSupport::showMainWindow(_app, &_secrets, _mapCache.path());
    QVERIFY(_window);

    UDPLink* link = WindowTestSupport::connectUdpLink(_app->toolbox()->linkManager(), QStringLiteral("Analyze test link"));
    QVERIFY(link);
    _peer = WindowTestSupport::px4Autopilot(link->boundPort(), _version);
    QVERIFY(_peer);
    // Parameters and an empty plan answered, so that no message about a vehicle that does not
    // respond comes over the pages while they are measured.
    _params.reset(new MockParamServer(_peer.get()));
    _params->addSetupCompleteParams();
    _mission.reset(new MockMissionServer(_peer.get()));
    _logs.reset(new MockLogServer(_peer.get()));
    _logBytes.resize(200000);
    for (int i = 0; i < _logBytes.size(); ++i) {
        _logBytes[i] = char((i * 7) ^ (i >> 8));
    }
    _logs->addLog(_logBytes, QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30)));
    _logs->addLog(QByteArray(500, 'x'), QDateTime(QDate(2024, 3, 2), QTime(11, 0, 0)));
    _peer->startHeartbeats(1000);
    // A second component of the same system, with a heartbeat of its own.
    _companion.reset(new MockVehiclePeer(link->boundPort(), 1, 236, MAV_AUTOPILOT_INVALID, MAV_TYPE_ONBOARD_CONTROLLER));
    QVERIFY(_companion->isValid());
    _companion->setMavlink2(true);
    _companion->startHeartbeats(1000);
    QTRY_VERIFY_WITH_TIMEOUT(_app->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
}

void tst_AnalyzeView::cleanupTestCase()
{
    if (_peer) {
        _peer->stopHeartbeats();
    }
    if (_companion) {
        _companion->stopHeartbeats();
    }
    _app->toolbox()->linkManager()->disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!_app->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
    _logs.reset();
    _mission.reset();
    _params.reset();
    VyrMapEngine::deleteInstance();
    WindowTestSupport::stopCollectingWarnings();
    SettingsSecrets::setStore(nullptr);
}

QQuickItem* tst_AnalyzeView::_find(const QString& objectName) const
{
    return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_window), objectName,
                                       WindowTestSupport::ItemMatch::PreferVisible);
}

QQuickItem* tst_AnalyzeView::_page(int index) const
{
    QQuickItem* loader = _find(QStringLiteral("analyzePageLoader_%1").arg(index));
    return loader ? qvariant_cast<QQuickItem*>(loader->property("item")) : nullptr;
}

void tst_AnalyzeView::_click(QQuickItem* item)
{
    WindowTestSupport::clickItem(_window, item, true);
}

QImage tst_AnalyzeView::_grab(const QString& name)
{
    return WindowTestSupport::grabWindow(_window, 300, _screenshotDir, name);
}

void tst_AnalyzeView::_openPage(int index)
{
    QQuickItem* analyze = _find(QStringLiteral("analyzeViewButton"));
    QVERIFY(analyze);
    _click(analyze);
    QQuickItem* button = nullptr;
    QTRY_VERIFY((button = _find(QStringLiteral("analyzePageButton_%1").arg(index))) && button->isVisible());
    _click(button);
    QTRY_VERIFY(_page(index) && _page(index)->isVisible());
}

void tst_AnalyzeView::pagesWithIcons()
{
    _openPage(0);
    const QVariantList pages = _app->toolbox()->corePlugin()->analyzePages();
    QCOMPARE(pages.size(), 5);
    for (int i = 0; i < pages.size(); ++i) {
        QQuickItem* button = _find(QStringLiteral("analyzePageButton_%1").arg(i));
        QVERIFY(button);
        // Every page of the list is there to open, the vibration page too.
        QVERIFY2(button->isEnabled(), qPrintable(button->property("text").toString()));
        // Its icon is one of the program's own images, loaded.
        QQuickItem* icon = nullptr;
        QList<QQuickItem*> pending = button->childItems();
        while (!pending.isEmpty() && !icon) {
            QQuickItem* item = pending.takeFirst();
            if (item->inherits("QQuickImage")) {
                icon = item;
            }
            pending.append(item->childItems());
        }
        QVERIFY(icon && icon->isVisible());
        QTRY_COMPARE(QQmlProperty::read(icon, QStringLiteral("status")).toInt(), 1 /* Image.Ready */);
        QVERIFY(icon->width() > 8 && icon->height() > 8);
    }
    _grab(QStringLiteral("analyze-pages"));
}

void tst_AnalyzeView::downloadGoesOnInTheFlyView()
{
    _openPage(0);
    QQuickItem* page = _page(0);
    auto* controller = page->findChild<LogDownloadController*>();
    QVERIFY(controller);
    _click(_find(QStringLiteral("refreshButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!controller->requestingList() && controller->model()->count() == 2, 30000);
    QQuickItem* row = nullptr;
    QTRY_VERIFY((row = _find(QStringLiteral("logRow_0"))) && row->isVisible());
    _click(row);
    QQuickItem* download = _find(QStringLiteral("downloadButton"));
    QTRY_VERIFY(download->isEnabled());

    // The vehicle holds its data back until the operator has gone to the fly view and back.
    _logs->setAnswerData(false);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    _click(download);
    QString shown;
    QVERIFY(WindowTestSupport::acceptFileDialog(folder.path(), &shown));
    // The folder dialog starts in the application's log folder.
    QCOMPARE(QDir(shown).canonicalPath(),
             QDir(_app->toolbox()->settingsManager()->appSettings()->logSavePath()).canonicalPath());
    QTRY_VERIFY(controller->downloadingLogs());
    QTRY_VERIFY(_logs->dataRequests().size() >= 1);
    _grab(QStringLiteral("download-started"));

    _click(_find(QStringLiteral("flyViewButton")));
    QTRY_VERIFY(!page->isVisible());
    // One reply in twenty is lost on the way, as over a poor radio link.
    _logs->setDropRate(0.05, 53);
    _logs->setAnswerData(true);
    QTest::qWait(1500);
    // Still the same controller, still at work (or done) while the fly view shows.
    QCOMPARE(_page(0), page);
    QCOMPARE(page->findChild<LogDownloadController*>(), controller);
    _grab(QStringLiteral("download-fly-view"));

    _click(_find(QStringLiteral("analyzeViewButton")));
    QTRY_VERIFY(page->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!controller->downloadingLogs(), 60000);
    QTRY_COMPARE(QQmlProperty::read(_find(QStringLiteral("logStatus_0")), QStringLiteral("text")).toString(),
                 QStringLiteral("Downloaded"));
    QFile file(QDir(folder.path()).filePath(QStringLiteral("log_0_2024-3-1-10-20-30.ulg")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), _logBytes);
    QVERIFY(_logs->repliesDropped() > 0);
    _logs->setDropRate(0.0, 1);
    _grab(QStringLiteral("download-done"));
}

void tst_AnalyzeView::downloadShowsProgressErrorAndKeepsWhatArrived()
{
    // The vehicle never sends one block two thirds into the log: the row shows how far the
    // download got and how long it would take, then why it ended; what arrived stays on disk,
    // the page says where, and the operator deletes it.
    constexpr int kMissing = 1500 * 90;
    _logs->setNeverSent({ static_cast<quint32>(kMissing) });
    _openPage(0);
    QQuickItem* page = _page(0);
    auto* controller = page->findChild<LogDownloadController*>();
    QVERIFY(controller);
    _click(_find(QStringLiteral("refreshButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!controller->requestingList() && controller->model()->count() == 2, 30000);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    auto status = [this]() {
        return QQmlProperty::read(_find(QStringLiteral("logStatus_0")), QStringLiteral("text")).toString();
    };
    auto startDownload = [&]() {
        QQuickItem* row = nullptr;
        QTRY_VERIFY((row = _find(QStringLiteral("logRow_0"))) && row->isVisible());
        _click(row);
        QQuickItem* download = _find(QStringLiteral("downloadButton"));
        QTRY_VERIFY(download->isEnabled());
        _click(download);
        QVERIFY(WindowTestSupport::acceptFileDialog(folder.path()));
        QTRY_VERIFY(controller->downloadingLogs());
    };
    // All but the missing block of its chunk is in: 69 %.
    const QRegularExpression progress(QStringLiteral("^69 % of .+, .+/s, .+ left$"));

    startDownload();
    QTRY_VERIFY_WITH_TIMEOUT(progress.match(status()).hasMatch(), 30000);
    _grab(QStringLiteral("download-progress"));
    QTRY_VERIFY_WITH_TIMEOUT(!controller->downloadingLogs(), 60000);
    QCOMPARE(status(), QStringLiteral("Error: %1 requests in a row brought no new data from the vehicle")
                           .arg(LogDownloadController::kFastRetries + LogDownloadController::kDataRetries + 1));
    QTRY_VERIFY(_find(QStringLiteral("refreshButton"))->isEnabled());
    // The file is where the page says it is.
    QCOMPARE(controller->keptPartialFiles().size(), 1);
    const QString failedFile = controller->keptPartialFiles().first();
    QFile failed(failedFile);
    QVERIFY(failed.open(QIODevice::ReadOnly));
    QCOMPARE(failed.readAll(), _logBytes.left(kMissing));
    failed.close();
    QQuickItem* keptLabel = _find(QStringLiteral("keptPartialLabel"));
    QTRY_VERIFY(keptLabel && keptLabel->isVisible());
    QVERIFY(QQmlProperty::read(keptLabel, QStringLiteral("text")).toString().contains(failedFile));
    _grab(QStringLiteral("download-error"));

    // Cancel keeps what arrived as well.
    startDownload();
    QTRY_VERIFY_WITH_TIMEOUT(progress.match(status()).hasMatch(), 30000);
    _click(_find(QStringLiteral("cancelButton")));
    QTRY_VERIFY(!controller->downloadingLogs());
    QCOMPARE(status(), QStringLiteral("Canceled"));
    QCOMPARE(controller->keptPartialFiles().size(), 2);
    const QString cancelledFile = controller->keptPartialFiles().last();
    QVERIFY(QFile::exists(cancelledFile));
    QCOMPARE(QFileInfo(cancelledFile).size(), qint64(kMissing));
    QTRY_VERIFY(QQmlProperty::read(keptLabel, QStringLiteral("text")).toString().contains(cancelledFile));
    _grab(QStringLiteral("download-canceled"));

    _click(_find(QStringLiteral("deletePartialButton")));
    QTRY_VERIFY(!keptLabel->isVisible());
    QVERIFY(!QFile::exists(failedFile));
    QVERIFY(!QFile::exists(cancelledFile));
    _logs->setNeverSent({});
}

void tst_AnalyzeView::inspectorTellsComponentsApartAndCharts()
{
    _openPage(3);
    QQuickItem* page = _page(3);
    QVERIFY(page);
    // Two HEARTBEAT rows, told apart by their component ids.
    auto heartbeatTexts = [this, page]() {
        QStringList texts;
        QList<QQuickItem*> pending{ page };
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (item->objectName() == QLatin1String("message_HEARTBEAT") && item->isVisible()) {
                texts.append(item->property("text").toString());
            }
            pending.append(item->childItems());
        }
        texts.sort();
        return texts;
    };
    QTRY_VERIFY_WITH_TIMEOUT(heartbeatTexts().size() == 2, 30000);
    const QStringList texts = heartbeatTexts();
    QVERIFY2(texts[0].startsWith(QStringLiteral("HEARTBEAT (1)")), qPrintable(texts.join('|')));
    QVERIFY2(texts[1].startsWith(QStringLiteral("HEARTBEAT (236)")), qPrintable(texts.join('|')));

    // A field on the first plot: the chart has room for its axes in a 1280x800 window.
    QQuickItem* heartbeat = _find(QStringLiteral("message_HEARTBEAT"));
    _click(heartbeat);
    QQuickItem* plotField = nullptr;
    QTRY_VERIFY((plotField = _find(QStringLiteral("plot1_custom_mode"))) && plotField->isVisible() && plotField->isEnabled());
    _click(plotField);
    QQuickItem* chart = _find(QStringLiteral("chartView"));
    QVERIFY(chart && chart->isVisible());
    QTRY_VERIFY(QQmlProperty::read(_find(QStringLiteral("plot1")), QStringLiteral("fields")).toList().size() == 1);
    QVERIFY2(chart->height() >= 200, qPrintable(QString::number(chart->height())));
    const QPointF bottom = chart->mapToScene(QPointF(0, chart->height()));
    QVERIFY(bottom.y() <= _window->height());

    // The automatic range follows the values: the vehicle's constant custom mode lies inside
    // the axis (a range of no span would draw nothing)...
    const auto range = [](QObject* plot) {
        QStringList names;
        for (const QVariant& field : QQmlProperty::read(plot, QStringLiteral("fields")).toList()) {
            names << field.value<QObject*>()->property("label").toString();
        }
        return QStringLiteral("%1..%2 (%3)").arg(plot->property("shownRangeYMin").toDouble()).arg(plot->property("shownRangeYMax").toDouble())
            .arg(names.join(QLatin1Char(',')));
    };
    QQuickItem* plot1 = _find(QStringLiteral("plot1"));
    QVERIFY(plot1);
    QTRY_VERIFY2_WITH_TIMEOUT(plot1->property("shownRangeYMin").toDouble() < 0 && plot1->property("shownRangeYMax").toDouble() > 0,
                              qPrintable(range(plot1)), 30000);
    _grab(QStringLiteral("inspector-chart"));

    // ...and a small roll that starts at its top is drawn on its own span, not on the axis it
    // started with.
    const auto sendAttitude = [this](float roll) {
        mavlink_message_t message;
        mavlink_msg_attitude_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 1000, roll, 0, 0, 0, 0, 0);
        _peer->sendMessage(message);
    };
    sendAttitude(0.026f);
    QQuickItem* attitude = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((attitude = _find(QStringLiteral("message_ATTITUDE"))) && attitude->isVisible(), 30000);
    _click(attitude);
    QQuickItem* rollField = nullptr;
    QQuickItem* firstField = nullptr;
    // Clicked once the rows are laid out, each at its own place.
    QTRY_VERIFY((rollField = _find(QStringLiteral("plot2_roll"))) && rollField->isVisible() && rollField->isEnabled()
                && (firstField = _find(QStringLiteral("plot2_time_boot_ms")))
                && rollField->mapToScene(QPointF(0, 0)).y() > firstField->mapToScene(QPointF(0, 0)).y());
    QTest::qWait(200);
    _click(rollField);
    QTRY_VERIFY(QQmlProperty::read(rollField, QStringLiteral("checked")).toBool());
    QQuickItem* plot2 = _find(QStringLiteral("plot2"));
    QVERIFY(plot2);
    for (int i = 0; i <= 20; ++i) {
        sendAttitude(float(0.026 * std::cos(i * M_PI / 20)));
        QTest::qWait(30);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(qAbs(plot2->property("shownRangeYMin").toDouble() + 0.026) < 0.002
                                  && qAbs(plot2->property("shownRangeYMax").toDouble() - 0.026) < 0.002,
                              qPrintable(range(plot2)), 30000);
    _grab(QStringLiteral("inspector-chart-roll"));
    _click(rollField);
}

// The fields of a message with long names: every name stands clear of its value, more than a
// handful of rows show at once and the rest scroll. A plotted field goes on being drawn while
// another message is shown, and "Auto" after a fixed range fits the axis to the values at once.
void tst_AnalyzeView::inspectorFieldRowsAndRanges()
{
    _openPage(3);
    _peer->sendZeroMessage(MAVLINK_MSG_ID_SYS_STATUS);
    QQuickItem* sysStatus = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((sysStatus = _find(QStringLiteral("message_SYS_STATUS"))) && sysStatus->isVisible(), 30000);
    _click(sysStatus);
    QQuickItem* longName = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((longName = _find(QStringLiteral("fieldName_onboard_control_sensors_present"))) && longName->isVisible(), 30000);
    QTest::qWait(300);
    QQuickItem* list = _find(QStringLiteral("fieldList"));
    QVERIFY(list);
    const QRectF listRect(list->mapToScene(QPointF(0, 0)), QSizeF(list->width(), list->height()));
    int rowsShown = 0;
    int rows = 0;
    QList<QQuickItem*> pending{ list };
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        pending.append(item->childItems());
        if (!item->objectName().startsWith(QLatin1String("fieldName_")) || !item->isVisible()) {
            continue;
        }
        rows++;
        const QString field = item->objectName().mid(10);
        QQuickItem* value = WindowTestSupport::findItem(item->parentItem(), QStringLiteral("fieldValue_") + field);
        QVERIFY(value);
        const qreal nameEnd = item->mapToScene(QPointF(item->property("contentWidth").toReal(), 0)).x();
        QVERIFY2(nameEnd <= value->mapToScene(QPointF(0, 0)).x(), qPrintable(field + QStringLiteral(" runs into its value")));
        const QRectF rowRect(item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height()));
        if (listRect.contains(rowRect)) {
            rowsShown++;
        }
    }
    QVERIFY2(rows >= 13, qPrintable(QString::number(rows)));
    QVERIFY2(rowsShown >= 8, qPrintable(QStringLiteral("%1 of %2 rows show").arg(rowsShown).arg(rows)));
    QVERIFY(rowsShown < rows);
    _grab(QStringLiteral("inspector-field-rows"));
    // The rest scroll into view with the wheel.
    QQuickItem* last = nullptr;
    pending = { list };
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        pending.append(item->childItems());
        if (item->objectName().startsWith(QLatin1String("fieldName_")) && item->isVisible()
            && (!last || item->mapToScene(QPointF(0, 0)).y() > last->mapToScene(QPointF(0, 0)).y())) {
            last = item;
        }
    }
    QVERIFY(last);
    const QPoint wheelAt = listRect.center().toPoint();
    for (int i = 0; i < 20 && last->mapToScene(QPointF(0, last->height())).y() > listRect.bottom(); ++i) {
        QWheelEvent wheel(wheelAt, _window->mapToGlobal(wheelAt), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(_window, &wheel);
        QTest::qWait(50);
    }
    QVERIFY(last->mapToScene(QPointF(0, last->height())).y() <= listRect.bottom() + 1);
    _grab(QStringLiteral("inspector-field-rows-scrolled"));

    // A roll of a constant 0.02 on plot 2 (plot 1 keeps its field of the test before) with the range "100".
    const auto sendAttitude = [this](float roll) {
        mavlink_message_t message;
        mavlink_msg_attitude_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 1000, roll, 0, 0, 0, 0, 0);
        _peer->sendMessage(message);
    };
    sendAttitude(0.02f);
    QQuickItem* attitude = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((attitude = _find(QStringLiteral("message_ATTITUDE"))) && attitude->isVisible(), 30000);
    _click(attitude);
    QQuickItem* roll = nullptr;
    QTRY_VERIFY((roll = _find(QStringLiteral("plot2_roll"))) && roll->isVisible() && roll->isEnabled());
    // The field list lays itself out as the message's fields come: the box is clicked once it
    // stays where it is, so that the click cannot land on another field's box.
    QPointF lastPlace(-1, -1);
    QTRY_VERIFY([&]() {
        const QPointF place = roll->mapToScene(QPointF(0, 0));
        const bool settled = place == lastPlace;
        lastPlace = place;
        return settled;
    }());
    _click(roll);
    QQuickItem* plot2 = _find(QStringLiteral("plot2"));
    QTRY_VERIFY(QQmlProperty::read(plot2, QStringLiteral("fields")).toList().size() == 1);
    QCOMPARE(QQmlProperty::read(QQmlProperty::read(plot2, QStringLiteral("fields")).toList().first().value<QObject*>(),
                                QStringLiteral("name")).toString(),
             QStringLiteral("roll"));
    auto* chart = qvariant_cast<QObject*>(QQmlProperty::read(plot2, QStringLiteral("chartController")));
    QVERIFY(chart);
    auto choose = [this, plot2](const QString& text) {
        QQuickItem* combo = WindowTestSupport::findItem(plot2, QStringLiteral("rangeChoice"));
        QVERIFY(combo && combo->isEnabled());
        _click(combo);
        QQuickItem* entry = nullptr;
        QTRY_VERIFY((entry = WindowTestSupport::findButton(WindowTestSupport::windowRootItem(_window), text)) && entry->isVisible());
        QTest::qWait(200);
        _click(entry);
        QTRY_COMPARE(QQmlProperty::read(combo, QStringLiteral("currentText")).toString(), text);
    };
    choose(QStringLiteral("100"));
    for (int i = 0; i < 5; ++i) {
        sendAttitude(0.02f);
        QTest::qWait(30);
    }
    QTRY_COMPARE(plot2->property("shownRangeYMax").toDouble(), 100.0);
    choose(QStringLiteral("Auto"));
    QTRY_VERIFY2(plot2->property("shownRangeYMax").toDouble() < 0.05 && plot2->property("shownRangeYMin").toDouble() > -0.05,
                 qPrintable(QStringLiteral("%1..%2").arg(plot2->property("shownRangeYMin").toDouble())
                                .arg(plot2->property("shownRangeYMax").toDouble())));
    _grab(QStringLiteral("inspector-auto-after-fixed"));

    // Another message is shown: the roll is still decoded and drawn.
    _click(sysStatus);
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("fieldName_onboard_control_sensors_present"))
                                 && _find(QStringLiteral("fieldName_onboard_control_sensors_present"))->isVisible(), 30000);
    QObject* rollField = qvariant_cast<QObject*>(QQmlProperty::read(plot2, QStringLiteral("fields")).toList().first());
    auto* field = qobject_cast<VyrMAVLinkMessageField*>(rollField);
    QVERIFY(field);
    const int before = field->points().count();
    for (int i = 0; i <= 10; ++i) {
        sendAttitude(float(0.3 * i));
        QTest::qWait(30);
    }
    QTRY_VERIFY_WITH_TIMEOUT(field->points().count() >= before + 11, 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(plot2->property("shownRangeYMax").toDouble() >= 2.9, 
                              qPrintable(QString::number(plot2->property("shownRangeYMax").toDouble())), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QtCharts::QXYSeries*>(field->series())->count() >= before + 11, 30000);
    _grab(QStringLiteral("inspector-plot-while-other-shown"));
    _click(attitude);
    QTRY_VERIFY((roll = _find(QStringLiteral("plot2_roll"))) && roll->isVisible());
    QTest::qWait(200);
    _click(roll);
    QTRY_VERIFY(QQmlProperty::read(plot2, QStringLiteral("fields")).toList().isEmpty());
}

void tst_AnalyzeView::vibrationPage()
{
    mavlink_message_t message;
    // A vehicle at rest reports a few thousandths: they show, not as 0.0.
    mavlink_msg_vibration_pack_chan(1, 1, MockVehiclePeer::kPackChannel, &message, 0, 12.5f, 34.0f, 0.0031f, 1, 0, 7);
    _peer->sendMessage(message);
    _openPage(4);
    QQuickItem* page = _page(4);
    QVERIFY(page);
    // Sent again until it shows: the first may have reached the vehicle before the page.
    QTRY_VERIFY_WITH_TIMEOUT(([&]() {
        _peer->sendMessage(message);
        return QQmlProperty::read(_find(QStringLiteral("vibrationValue_yAxis")), QStringLiteral("text")).toString()
               == QLatin1String("34.0");
    }()), 30000);
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("vibrationValue_xAxis")), QStringLiteral("text")).toString(), QStringLiteral("12.5"));
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("vibrationValue_zAxis")), QStringLiteral("text")).toString(), QStringLiteral("0.0031"));
    QVERIFY(QQmlProperty::read(_find(QStringLiteral("vibrationClip_2")), QStringLiteral("text")).toString().endsWith(QLatin1String("7")));
    // The bar above the harmful level is the longest.
    QVERIFY(_find(QStringLiteral("vibrationBar_yAxis"))->childItems().value(0)->height()
            > _find(QStringLiteral("vibrationBar_xAxis"))->childItems().value(0)->height());
    _grab(QStringLiteral("vibration"));
}

void tst_AnalyzeView::readableInBothSchemes_data()
{
    QTest::addColumn<int>("indoorPalette");
    QTest::newRow("indoor (dark)") << 1;
    QTest::newRow("outdoor (light)") << 0;
}

void tst_AnalyzeView::readableInBothSchemes()
{
    QFETCH(int, indoorPalette);
    Fact* scheme = _app->toolbox()->settingsManager()->appSettings()->indoorPalette();
    scheme->setRawValue(indoorPalette);
    // The analyze view with its first page checked, the vehicle's indicators in the tool bar.
    _openPage(0);
    QTRY_VERIFY(_find(QStringLiteral("modeIndicator")) && _find(QStringLiteral("modeIndicator"))->isVisible());
    // The shown page's button stays checked, also when clicked again.
    QVERIFY(_find(QStringLiteral("analyzePageButton_0"))->property("checked").toBool());
    const QImage image = _grab(indoorPalette ? QStringLiteral("scheme-indoor") : QStringLiteral("scheme-outdoor"));
    QVERIFY(!image.isNull());
    const qreal ratio = image.width() / qreal(_window->width());

    // Every text shown in the tool bar and on the page buttons stands out from what is behind it.
    QList<QQuickItem*> roots{ _find(QStringLiteral("mainToolBar")) };
    for (int i = 0; i < 5; ++i) {
        roots.append(_find(QStringLiteral("analyzePageButton_%1").arg(i)));
    }
    int checked = 0;
    for (QQuickItem* root : roots) {
        QVERIFY(root);
        QList<QQuickItem*> pending{ root };
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (!item->isVisible() || item->opacity() < 0.5) {
                continue;
            }
            pending.append(item->childItems());
            const QString text = item->inherits("QQuickText") ? item->property("text").toString() : QString();
            if (text.trimmed().isEmpty() || item->width() < 4 || item->height() < 4) {
                continue;
            }
            const QRectF sceneRect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            const QRect  rect(qFloor(sceneRect.x() * ratio), qFloor(sceneRect.y() * ratio), qCeil(sceneRect.width() * ratio),
                              qCeil(sceneRect.height() * ratio));
            const double contrast = WindowTestSupport::textContrast(image, rect);
            QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("\"%1\" has a contrast of %2:1").arg(text).arg(contrast, 0, 'f', 2)));
            ++checked;
        }
    }
    // The indicators (mode, armed, link, messages, GPS...) and the buttons were all looked at.
    QVERIFY2(checked >= 12, qPrintable(QString::number(checked)));
    scheme->setRawValue(1);
}

void tst_AnalyzeView::noQmlWarnings()
{
    const QStringList warnings = WindowTestSupport::collectedWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_AnalyzeView test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_AnalyzeView.moc"
