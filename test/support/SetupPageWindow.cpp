/*
 * Drives the application's setup and settings pages as an operator would, against a mock vehicle.
 * start() brings up the user interface, connectVehicle() adds a UDP link and a peer with
 * parameter, version and mission answers, and pages then open either in a window of their own or
 * inside the main window. Finding, clicking and grabbing go through window(), which picks
 * whichever of the two is in use. Changes made on a page are checked on the mock parameter server,
 * by counting its received sets before the action and reading those that came after.
 */
#include "SetupPageWindow.h"

#include "AppSettings.h"
#include "AutopilotVersionResponder.h"
#include "CompInfoParam.h"
#include "Fact.h"
#include "FakeSecretStore.h"
#include "LinkManager.h"
#include "MockMissionServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "SettingsManager.h"
#include "UDPLink.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrMapEngine.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QElapsedTimer>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

/// A value as the vehicle stores it: the first bytes of the field, by type.
QVariant decode(MAV_PARAM_TYPE type, const uint8_t bytes[4])
{
    // Multi-byte values are stored low byte first: 0x34 0x12 as UINT16 gives 4660, and a single
    // 0xFF as INT8 gives -1. A REAL32 is returned as a double, by which setsSince() recognises
    // floats.
    switch (type) {
    case MAV_PARAM_TYPE_REAL32: {
        float value;
        std::memcpy(&value, bytes, sizeof(value));
        return double(value);
    }
    case MAV_PARAM_TYPE_UINT8:  return int(bytes[0]);
    case MAV_PARAM_TYPE_INT8:   return int(int8_t(bytes[0]));
    case MAV_PARAM_TYPE_UINT16: return int(uint16_t(bytes[0] | (bytes[1] << 8)));
    case MAV_PARAM_TYPE_INT16:  return int(int16_t(bytes[0] | (bytes[1] << 8)));
    case MAV_PARAM_TYPE_UINT32: {
        uint32_t value;
        std::memcpy(&value, bytes, sizeof(value));
        return value;
    }
    // INT32 and the types not listed above are read as a signed 32-bit number.
    default: {
        int32_t value;
        std::memcpy(&value, bytes, sizeof(value));
        return value;
    }
    }
}

} // namespace

SetupPageWindow::SetupPageWindow(VyrApplication* app, const QString& screenshotDir)
    : _app(app)
    , _screenshotDir(screenshotDir)
    , _secrets(new FakeSecretStore)
{
}

QQuickWindow* SetupPageWindow::window() const
{
    // A page opened by openPage() has its own window; otherwise everything acts on the main
    // window.
    return _window ? _window.get() : _app->mainRootWindow();
}

SetupPageWindow::~SetupPageWindow()
{
    // The vehicle goes first, while the helpers it talks to still exist. The secret store is unset
    // last, before the member that owns the fake one is destroyed.
    disconnectVehicle();
    WindowTestSupport::stopCollectingWarnings();
    SettingsSecrets::setStore(nullptr);
}

bool SetupPageWindow::start()
{
    if (!QDir().mkpath(_screenshotDir) || !_mapCache.isValid()) {
        return false;
    }
    // Collecting begins before the interface loads, so warnings from loading it are included.
    WindowTestSupport::collectWarnings();
    return WindowTestSupport::startUserInterface(_app, _secrets.get(), _mapCache.path());
}

bool SetupPageWindow::connectVehicle(const VehicleSpec& spec)
{
    // The running number gives each connection a new link name, starting with 1.
    UDPLink* udpLink = WindowTestSupport::connectUdpLink(_app->toolbox()->linkManager(),
                                                         QStringLiteral("Setup page test link %1").arg(++_links));
    if (!udpLink) {
        return false;
    }
    _peer.reset(new MockVehiclePeer(udpLink->boundPort(), 1, MAV_COMP_ID_AUTOPILOT1, spec.autopilot, spec.type));
    if (!_peer->isValid()) {
        return false;
    }
    _peer->setMavlink2(true);
    _version.reset(new AutopilotVersionResponder(_peer.get(), 0, MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MAVLINK2,
                                                 spec.flightSwVersion));
    _params.reset(new MockParamServer(_peer.get()));
    // Kept because the two autopilots encode parameters differently in the same message field:
    // ArduPilot as a float number, PX4 as the raw bytes of the value. setsSince() must decode by
    // the same rule.
    _floatValues = spec.autopilot == MAV_AUTOPILOT_ARDUPILOTMEGA;
    _params->setFloatValues(_floatValues);
    _params->addSetupCompleteParams();
    // The caller's parameters are added before the vehicle can ask for the list.
    if (spec.addParams) {
        spec.addParams(*_params);
    }
    _mission.reset(new MockMissionServer(_peer.get()));
    // Heartbeats start last: they make the vehicle appear in the application, which then asks for
    // version, parameters and mission, so the answering helpers must be in place.
    _peer->startHeartbeats(500);

    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    // An active vehicle alone is not enough, since pages read parameters; the wait covers both,
    // for up to a minute.
    return QTest::qWaitFor([manager]() { return manager->activeVehicle() && manager->parameterReadyVehicleAvailable(); }, 60000);
}

SetupPageWindow::VehicleSpec SetupPageWindow::px4QuadWithMetaData(const QByteArray& metaDataXml)
{
    // Call this before connectVehicle(): the file has to be in the cache when the vehicle's
    // parameters are loaded. A failed write gives a warning, and the description is returned all
    // the same.
    QFile cached(CompInfoParam::cachedPX4MetaDataFileName());
    if (!cached.open(QIODevice::WriteOnly | QIODevice::Truncate) || cached.write(metaDataXml) != metaDataXml.size()) {
        qWarning() << "Could not write" << cached.fileName();
    }
    cached.close();
    VehicleSpec spec;
    spec.autopilot = MAV_AUTOPILOT_PX4;
    spec.type = MAV_TYPE_QUADROTOR;
    spec.flightSwVersion = 0x010E00FF; // 1.14.0 release
    return spec;
}

bool SetupPageWindow::disconnectVehicle()
{
    // Closes the page while the vehicle it shows still exists.
    closePage();
    if (!_peer) {
        return true;
    }
    // Silenced before the links go down, so that no further heartbeat announces the vehicle.
    _peer->stopHeartbeats();
    _app->toolbox()->linkManager()->disconnectAll();
    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    const bool gone = QTest::qWaitFor([manager]() { return !manager->activeVehicle(); }, 30000);
    // These helpers were built on the peer, so they are released before it, and they go even when
    // the vehicle did not disappear in time.
    _mission.reset();
    _params.reset();
    _version.reset();
    _peer.reset();
    return gone;
}

bool SetupPageWindow::openPage(const QString& qrcUrl)
{
    closePage();
    return WindowTestSupport::showQmlItem(_app->qmlAppEngine(), QUrl(qrcUrl), QSize(1280, 900), _window, _page);
}

bool SetupPageWindow::_showSetupViewInMainWindow()
{
    QQuickWindow* main = _app->mainRootWindow();
    if (!main) {
        return false;
    }
    main->resize(1280, 800);
    if (!QTest::qWaitForWindowExposed(main)) {
        return false;
    }
    // Through the tool bar, as the operator does.
    QQuickItem* setupButton = waitFor(QStringLiteral("setupViewButton"));
    if (!setupButton) {
        qWarning() << "The main window shows no setup button";
        return false;
    }
    click(setupButton);
    return true;
}

bool SetupPageWindow::openInSetupView(const QString& buttonObjectName)
{
    closePage();
    if (!_showSetupViewInMainWindow()) {
        return false;
    }
    // The button is looked up again at each poll, because it may be created late, and needs a size
    // before it can be clicked.
    QQuickItem* button = nullptr;
    if (!QTest::qWaitFor([&]() {
            button = find(buttonObjectName);
            return button && button->width() > 0 && button->height() > 0;
        }, 30000)) {
        qWarning() << "No setup view button" << buttonObjectName;
        grab(QStringLiteral("no-page-button"));
        return false;
    }
    click(button);
    // Set before the wait, so that closePage() leaves the page even when it never showed.
    _pageInSetupView = true;
    // The page shows in the view's panel.
    return QTest::qWaitFor([this]() {
        QQuickItem* loader = find(QStringLiteral("setupPanelLoader"));
        // The loader's item is null until the page is loaded; visible and with a height, it counts
        // as shown.
        auto* item = loader ? qvariant_cast<QQuickItem*>(QQmlProperty::read(loader, QStringLiteral("item"))) : nullptr;
        return item && item->isVisible() && item->height() > 0;
    }, 30000);
}

bool SetupPageWindow::openSetupPage(const QString& componentName, const QString& pageItem)
{
    // Several setup pages are listed in advanced mode only.
    if (!advancedMode() || !openInSetupView(QStringLiteral("componentButton_") + componentName)) {
        return false;
    }
    if (!waitFor(pageItem)) {
        qWarning() << "The page" << componentName << "shows no" << pageItem;
        grab(QStringLiteral("no-page-item"));
        return false;
    }
    return true;
}

void SetupPageWindow::closePage()
{
    // The page item goes before the window that shows it. With the window gone, window() means the
    // main window again, which the search for the summary button below relies on.
    _page.reset();
    _window.reset();
    if (_pageInSetupView) {
        // Back to the summary, which unloads the page.
        if (QQuickItem* summary = find(QStringLiteral("summaryButton"))) {
            click(summary);
        }
        _pageInSetupView = false;
    }
    // Objects left to deleteLater() are deleted now, so nothing of the old page lives on beside
    // the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SetupPageWindow::clickSummary(int count, int intervalMs)
{
    WindowTestSupport::clickAtPace(window(), find(QStringLiteral("summaryButton")), count, intervalMs);
}

bool SetupPageWindow::advancedMode()
{
    QQuickWindow* main = _app->mainRootWindow();
    if (!main) {
        return false;
    }
    // When the mode is already on, nothing is clicked and an open page stays open.
    if (QQmlProperty::read(main, QStringLiteral("_advancedConfig")).toBool()) {
        return true;
    }
    closePage();
    if (!_showSetupViewInMainWindow() || !waitFor(QStringLiteral("summaryButton"))) {
        return false;
    }
    // Eleven clicks on Summary, at an operator's pace. Clicks of a moment ago count too, so the
    // clicks stop as soon as the mode is on: going on could switch it off again.
    const auto advanced = [main]() { return QQmlProperty::read(main, QStringLiteral("_advancedConfig")).toBool(); };
    WindowTestSupport::clickAtPace(window(), find(QStringLiteral("summaryButton")), 11, 250, advanced);
    // The mode may follow the last click with a delay, so the property is polled.
    return QTest::qWaitFor(advanced, 30000);
}

namespace {

/// The setup (or settings) page's scrolling area around `item`, else null.
QQuickItem* pageFlickable(QQuickItem* item)
{
    // The search starts at the parent and stops at the nearest match, so for an item in a dialog
    // it is the dialog's area that counts.
    for (QQuickItem* parent = item ? item->parentItem() : nullptr; parent; parent = parent->parentItem()) {
        if (parent->objectName() == QLatin1String("setupPageFlickable")
            || parent->objectName() == QLatin1String("settingsPageFlickable")
            || parent->objectName() == QLatin1String("dialogFlickable")) {
            return parent;
        }
    }
    return nullptr;
}

} // namespace

bool SetupPageWindow::inView(QQuickItem* item) const
{
    QQuickItem* flickable = pageFlickable(item);
    if (!item || !flickable || !item->isVisible()) {
        return false;
    }
    // Scene coordinates make the rectangles comparable however deeply the item is nested.
    const QRectF viewport = flickable->mapRectToScene(QRectF(0, 0, flickable->width(), flickable->height()));
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF windowRect(0, 0, window()->width(), window()->height());
    // One pixel of tolerance absorbs rounding at the viewport: with its top at 100, an item
    // starting at 99.5 is still in view. The window's edge has no tolerance. An item larger than
    // the viewport is never in view.
    return viewport.adjusted(-1, -1, 1, 1).contains(rect) && windowRect.contains(rect);
}

bool SetupPageWindow::scrollTo(QQuickItem* item) const
{
    QQuickItem* flickable = pageFlickable(item);
    if (!flickable) {
        qWarning() << "Not on a scrolling setup page:" << item;
        return false;
    }
    // An item already in view gets no wheel event; the limit of 200 notches ends the loop for one
    // that cannot be reached.
    for (int step = 0; step < 200 && !inView(item); ++step) {
        const QRectF viewport = flickable->mapRectToScene(QRectF(0, 0, flickable->width(), flickable->height()));
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // One notch of a real wheel, over the page, towards the item.
        const QPoint at = viewport.center().toPoint();
        // A positive angle scrolls up: an item at 40 above a viewport that starts at 100 gets
        // +120, one below it gets -120.
        const int notch = rect.top() < viewport.top() ? 120 : -120;
        QWheelEvent wheel(at, window()->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // A real event's time: the page's scrolling speed is reckoned from it.
        static QElapsedTimer clock;
        if (!clock.isValid()) {
            clock.start();
        }
        wheel.setTimestamp(ulong(clock.elapsed()) + 1000);
        QCoreApplication::sendEvent(window(), &wheel);
        // Let the flick that the wheel starts come to rest.
        if (!QTest::qWaitFor([flickable]() { return !QQmlProperty::read(flickable, QStringLiteral("moving")).toBool(); },
                             30000)) {
            return false;
        }
        // Gives the layout a moment to settle before the position is measured again.
        QTest::qWait(20);
    }
    if (!inView(item)) {
        qWarning() << "Not scrolled into view:" << item << item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                   << "content at" << QQmlProperty::read(flickable, QStringLiteral("contentY")).toDouble() << "of"
                   << QQmlProperty::read(flickable, QStringLiteral("contentHeight")).toDouble() << "in"
                   << flickable->height();
        return false;
    }
    return true;
}

bool SetupPageWindow::showView(const QString& viewName)
{
    // The view name "settings" gives the button "settingsViewButton".
    const QString buttonName = viewName + QStringLiteral("ViewButton");
    QQuickItem* button = waitFor(buttonName);
    if (!button) {
        return false;
    }
    click(button);
    // The click alone proves nothing; the view is open once its button reports itself as current.
    return QTest::qWaitFor([button]() { return QQmlProperty::read(button, QStringLiteral("current")).toBool(); }, 30000);
}

bool SetupPageWindow::openGeneralSettings()
{
    if (!showView(QStringLiteral("settings"))) {
        return false;
    }
    QQuickItem* general = waitFor(QStringLiteral("settingsPage0"));
    // The page is found by position, so its title is compared as well: another page in first place
    // fails here and not later.
    if (!general || QQmlProperty::read(general, QStringLiteral("text")).toString() != QLatin1String("General")) {
        return false;
    }
    click(general);
    return waitFor(QStringLiteral("settingsPageFlickable")) != nullptr;
}

QQuickItem* SetupPageWindow::settingControl(const QString& setting, const QString& control)
{
    QQuickItem* row = waitFor(QStringLiteral("setting_") + setting);
    if (!row) {
        return nullptr;
    }
    // Searched within the row, since rows can hold controls of the same name, such as
    // "factCheckBox".
    QQuickItem* item = WindowTestSupport::findItem(row, control, WindowTestSupport::ItemMatch::FirstVisible);
    // A control that cannot be scrolled into view counts as missing, so what is returned can be
    // clicked.
    return item && scrollTo(item) ? item : nullptr;
}

bool SetupPageWindow::toggleSetting(const QString& setting)
{
    if (!openGeneralSettings()) {
        return false;
    }
    QQuickItem* box = settingControl(setting, QStringLiteral("factCheckBox"));
    if (!box) {
        return false;
    }
    // Comparing with the earlier state makes this work in both directions.
    const bool before = QQmlProperty::read(box, QStringLiteral("checked")).toBool();
    click(box);
    return QTest::qWaitFor([box, before]() { return QQmlProperty::read(box, QStringLiteral("checked")).toBool() != before; },
                           30000);
}

QQuickItem* SetupPageWindow::find(const QString& objectName) const
{
    QQuickWindow* target = window();
    return target ? WindowTestSupport::findItem(WindowTestSupport::windowRootItem(target), objectName,
                                                WindowTestSupport::ItemMatch::FirstVisible)
                  : nullptr;
}

QQuickItem* SetupPageWindow::waitFor(const QString& objectName) const
{
    // Found anew at each poll, so that an item replaced during the wait is not returned stale.
    QQuickItem* item = nullptr;
    const bool shown = QTest::qWaitFor([&]() {
        item = find(objectName);
        return item && item->width() > 0 && item->height() > 0;
    }, 30000);
    return shown ? item : nullptr;
}

void SetupPageWindow::click(QQuickItem* item) const
{
    WindowTestSupport::clickItem(window(), item, true);
}

bool SetupPageWindow::choose(QQuickItem* comboBox, const QString& text) const
{
    if (!comboBox) {
        return false;
    }
    // Fetched before the click, so that its opening can be watched.
    auto* popup = qvariant_cast<QObject*>(QQmlProperty::read(comboBox, QStringLiteral("popup")));
    if (!popup) {
        return false;
    }
    click(comboBox);
    if (!QTest::qWaitFor([popup]() { return QQmlProperty::read(popup, QStringLiteral("opened")).toBool(); }, 30000)) {
        return false;
    }
    auto* list = qvariant_cast<QQuickItem*>(QQmlProperty::read(popup, QStringLiteral("contentItem")));
    QQuickItem* entry = nullptr;
    if (!QTest::qWaitFor([&]() {
            // Polled because the list may create its entries after the popup has opened.
            entry = list ? WindowTestSupport::findButton(list, text) : nullptr;
            return entry != nullptr;
        }, 30000)) {
        return false;
    }
    click(entry);
    // True means that the entry was clicked and the popup closed; the new value itself is for the
    // caller to check.
    return QTest::qWaitFor([popup]() { return !QQmlProperty::read(popup, QStringLiteral("visible")).toBool(); }, 30000);
}

QStringList SetupPageWindow::entries(QQuickItem* comboBox) const
{
    // The pages' lists are plain arrays of texts or a fact's enumeration texts.
    QVariant model = comboBox ? QQmlProperty::read(comboBox, QStringLiteral("model")) : QVariant();
    // An array written in QML arrives wrapped as a QJSValue, which has to become a plain list
    // before it converts to strings.
    if (model.userType() == qMetaTypeId<QJSValue>()) {
        model = model.value<QJSValue>().toVariant();
    }
    return model.toStringList();
}

void SetupPageWindow::type(QQuickItem* textField, const QString& text) const
{
    click(textField);
    if (!textField || !QTest::qWaitFor([textField]() { return textField->hasActiveFocus(); }, 30000)) {
        qWarning() << "The text field took no focus";
        return;
    }
    // Selecting all and deleting first makes the typed text replace the old contents.
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Backspace);
    for (const QChar c : text) {
        // Text must be Latin-1: any other character turns into 0 here.
        QTest::keyClick(window(), c.toLatin1());
    }
    // Return ends the editing, so that the field takes the text over.
    QTest::keyClick(window(), Qt::Key_Return);
}

void SetupPageWindow::grab(const QString& name) const
{
    QString file = name;
    file.replace(QLatin1Char(' '), QLatin1Char('-'));
    WindowTestSupport::grabWindow(window(), 300, _screenshotDir, file);
}

QVariant SetupPageWindow::vehicleValue(const QString& name) const
{
    // Without a vehicle or without such a parameter the answer is an invalid QVariant, which a
    // test can tell from a value of 0.
    const int index = _params ? _params->indexOf(name) : -1;
    if (index < 0) {
        return QVariant();
    }
    const MockParamServer::Param& param = _params->param(index);
    return decode(param.type, param.bytes);
}

bool SetupPageWindow::setOnVehicle(const QString& name, const QVariant& value)
{
    if (!_params || _params->indexOf(name) < 0) {
        return false;
    }
    // The mock's value changes first and is then sent unasked, as by a vehicle that changed it
    // itself; the wait ends when the application's fact has followed.
    _params->setParamValue(name, value);
    _params->sendParam(_params->indexOf(name));
    Vehicle* vehicle = _app->toolbox()->multiVehicleManager()->activeVehicle();
    Fact* fact = vehicle ? vehicle->parameterManager()->getParameter(-1, name) : nullptr;
    const double wanted = value.toDouble();
    // Float parameters hold the float nearest to the value.
    return fact && QTest::qWaitFor([fact, wanted]() {
        // The tolerance is relative above 1 and absolute below: 0.0015 for 1500, but 0.000001 for
        // 0.1.
        return std::abs(fact->rawValue().toDouble() - wanted) <= 1e-6 * std::max(1.0, std::abs(wanted));
    }, 30000);
}

int SetupPageWindow::setCount() const
{
    // Take this count before an action and pass it to setsSince() or waitForSets() to see what the
    // action wrote.
    return _params ? _params->sets().count() : 0;
}

QStringList SetupPageWindow::setsSince(int first) const
{
    QStringList sets;
    if (!_params) {
        return sets;
    }
    // With five sets received and first at 3, the last two are listed; a first at or past the end
    // gives an empty list.
    for (const mavlink_param_set_t& set : _params->sets().mid(first)) {
        QVariant value;
        if (_floatValues) {
            value = double(set.param_value);
        } else {
            uint8_t bytes[4];
            // The field's bytes are copied, not converted: an integer 5 read as a float would be a
            // tiny fraction.
            std::memcpy(bytes, &set.param_value, sizeof(bytes));
            value = decode(static_cast<MAV_PARAM_TYPE>(set.param_type), bytes);
        }
        // Floats are shown as the float they are, not with the digits of the double.
        const QString text = value.type() == QVariant::Double ? QString::number(float(value.toDouble())) : value.toString();
        // A name of the full 16 characters has no terminating zero, so its length is bounded here.
        sets.append(QStringLiteral("%1=%2").arg(QString::fromLatin1(set.param_id, int(strnlen(set.param_id, 16))), text));
    }
    return sets;
}

QStringList SetupPageWindow::waitForSets(int first, int count) const
{
    if (!QTest::qWaitFor([&]() { return setsSince(first).count() >= count; }, 30000)) {
        // After a time-out the sets that did arrive are returned, so a failed comparison shows
        // them.
        return setsSince(first);
    }
    // Anything written by mistake along with the wanted sets comes in the same moment.
    QTest::qWait(300);
    return setsSince(first);
}

QStringList SetupPageWindow::qmlWarnings()
{
    return WindowTestSupport::collectedWarnings();
}
