/*
 * Runs tests against real windows on an Xvfb display: it starts the application, finds items in
 * the Qt Quick tree, sends them mouse and key events and judges the pixels drawn. The run
 * functions come first, since they choose the display platform before the application object
 * exists; the window helpers are then used from inside the run callback. Item searches go breadth
 * first, so a match nearer the root wins. Log collection is separate and keeps its filters and
 * lists in file-level state behind one mutex.
 */
#include "WindowTestSupport.h"

#include "AppSettings.h"
#include "AutoConnectIsolation.h"
#include "AutopilotVersionResponder.h"
#include "FlightMapSettings.h"
#include "LinkManager.h"
#include "LoopbackHttpServer.h"
#include "MockVehiclePeer.h"
#include "PlanMasterController.h"
#include "MapProviderSettings.h"
#include "VyrMapUrlEngine.h"
#include "SettingsManager.h"
#include "SettingsSecretStore.h"
#include "UDPLink.h"
#include "VyrApplication.h"
#include "VyrMapEngine.h"
#include "VyrPalette.h"
#include "VyrToolbox.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStyleHints>
#include <QTcpServer>
#include <QtMath>
#include <cmath>
#include <QtTest>
#include <QQmlApplicationEngine>
#include <QPointer>
#include <QTemporaryDir>

namespace {

// A null process stands for a server that did not start. Qt reads the platform variable when the
// application object is constructed, so this has to run before that.
bool switchToXvfb(const std::unique_ptr<QProcess>& xvfb)
{
    if (!xvfb) {
        qCritical("Could not start Xvfb");
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

void stopXvfb(const std::unique_ptr<QProcess>& xvfb)
{
    xvfb->terminate();
    xvfb->waitForFinished(5000);
}

// Qt calls a message handler on whichever thread logs, so the two lists and their filter texts are
// used only under this mutex.
QMutex           gWarningsMutex;
QStringList      gWarnings;
QString          gWarningMarker;
QStringList      gMessages;
QString          gMessageText;
QtMessageHandler gPreviousHandler = nullptr;
bool             gCollecting = false;

// One message can land in both lists. The warning list skips debug and info messages, while the
// message list takes every type but stays off as long as its text is empty.
void collectingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&gWarningsMutex);
        if (type != QtDebugMsg && type != QtInfoMsg && message.contains(gWarningMarker)) {
            gWarnings.append(message);
        }
        if (!gMessageText.isEmpty() && message.contains(gMessageText)) {
            gMessages.append(message);
        }
    }
    // The lock is released by now: a previous handler that logs something itself would otherwise
    // block on the mutex, which is not recursive.
    if (gPreviousHandler) {
        gPreviousHandler(type, context, message);
    }
}

} // namespace

namespace WindowTestSupport {

int runWithQApplication(std::unique_ptr<QProcess> xvfb, int& argc, char* argv[], const std::function<int()>& run)
{
    if (!switchToXvfb(xvfb)) {
        return 1;
    }
    // The scope destroys the application, and with it its connection to the display, before the X
    // server is stopped. The result starts as a failure and is replaced only by what run()
    // returns.
    int result = 1;
    {
        QApplication app(argc, argv);
        result = run();
    }
    stopXvfb(xvfb);
    return result;
}

int runWithVyrApplication(std::unique_ptr<QProcess> xvfb, int& argc, char* argv[],
                          const std::function<int(VyrApplication& app, const QString& folder)>& run)
{
    if (!switchToXvfb(xvfb)) {
        return 1;
    }
    // Declared ahead of the application so that the folder is removed after it, when nothing of
    // the application is left to write there.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return 1;
    }
    // Set before the application is constructed, so that paths worked out from these variables
    // during its start already lead into the temporary folder and not into the user's own home.
    qputenv("HOME", folder.path().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (folder.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", (folder.path() + QStringLiteral("/Documents")).toLocal8Bit());
    int result = 1;
    {
        VyrApplication app(argc, argv, folder.path());
        VyrApplication::setRunningUnitTests(true);
        // Done before run(), so that a test starts with automatic connections off and gets just
        // the links it makes.
        AutoConnectIsolation::switchOff(app.toolbox()->settingsManager()->autoConnectSettings());
        result = run(app, folder.path());
        // The QML engine goes first because its objects may be bound to objects of the toolbox.
        // Both go while the application object still exists.
        delete app.qmlAppEngine();
        delete app.toolbox();
    }
    stopXvfb(xvfb);
    return result;
}

// Steps up to the content item's parent where there is one, so that a search from the result also
// covers the content item's siblings.
QQuickItem* windowRootItem(QQuickWindow* window)
{
    QQuickItem* content = window->contentItem();
    return content->parentItem() ? content->parentItem() : content;
}

// The root itself is a candidate. First returns the first match even if hidden, PreferVisible
// falls back to the first hidden match when the whole tree has no visible one, and otherwise a
// hidden match counts as not found and the result is null.
QQuickItem* findItem(QQuickItem* root, const QString& objectName, ItemMatch match)
{
    QList<QQuickItem*> pending{root};
    QQuickItem* hidden = nullptr;
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == objectName) {
            if (match == ItemMatch::First || item->isVisible()) {
                return item;
            }
            if (match == ItemMatch::PreferVisible && !hidden) {
                hidden = item;
            }
        }
        pending.append(item->childItems());
    }
    return hidden;
}

// The order matters: the secret store and the prompt ids recorded as shown are in place before the
// interface is built, and the map engine has its cache path before a map can ask for tiles.
bool startUserInterface(VyrApplication* app, SettingsSecretStore* secrets, const QString& mapCachePath)
{
    SettingsSecrets::setStore(secrets);
    app->toolbox()->settingsManager()->appSettings()->firstRunPromptIdsShown()->setRawValue(QStringLiteral("1,2"));
    app->_initCommon();
    VyrMapEngine::instance()->init(mapCachePath);
    return app->_initUserInterface();
}

QQuickWindow* showMainWindow(VyrApplication* app, SettingsSecretStore* secrets, const QString& mapCachePath)
{
    if (!startUserInterface(app, secrets, mapCachePath)) {
        qWarning() << "The user interface did not start";
        return nullptr;
    }
    return readyMainWindow(app);
}

// Null stands for a missing window, one that was not exposed in time or one drawn by the wrong
// back end; the log says which. The fixed size gives tests that work with positions and pixels the
// same layout each time.
QQuickWindow* readyMainWindow(VyrApplication* app)
{
    QQuickWindow* window = app->mainRootWindow();
    if (!window) {
        qWarning() << "There is no main window";
        return nullptr;
    }
    window->resize(1280, 800);
    if (!QTest::qWaitForWindowExposed(window)) {
        qWarning() << "The main window never showed";
        return nullptr;
    }
    // OpenGL is expected unless the environment asks for the software back end. Without this check
    // a silent fallback would let a test pass on drawing it was not meant to judge.
    const bool software = qEnvironmentVariable("QT_QUICK_BACKEND") == QLatin1String("software");
    const auto wanted   = software ? QSGRendererInterface::Software : QSGRendererInterface::OpenGL;
    if (window->rendererInterface()->graphicsApi() != wanted) {
        qWarning() << "The main window is drawn by another scene-graph back end than asked for";
        return nullptr;
    }
    return window;
}

// The caller owns the window and the item through the two pointers, and whatever they held before
// is destroyed. When only the exposure fails, both stay filled although the result is false.
bool showQmlItem(QQmlEngine* engine, const QUrl& url, const QSize& windowSize,
                 std::unique_ptr<QQuickWindow>& window, std::unique_ptr<QQuickItem>& item,
                 bool fillWindow, const QPointF& position, const std::function<void(QQuickItem*)>& prepare)
{
    // The old item goes before the window it was shown in, which the next line replaces.
    item.reset();
    window.reset(new QQuickWindow);
    window->resize(windowSize);
    QQmlComponent component(engine, url);
    // Creation is split in two so that prepare(), the parent and the size or position are applied
    // before completeCreate() runs the Component.onCompleted handlers, which then already see
    // them.
    QObject* object = component.beginCreate(engine->rootContext());
    if (!object) {
        qWarning() << component.errorString();
        return false;
    }
    item.reset(qobject_cast<QQuickItem*>(object));
    if (!item) {
        qWarning() << url << "is no item";
        // The failed cast left the smart pointer empty, so nothing else would delete the object.
        delete object;
        return false;
    }
    if (prepare) {
        prepare(item.get());
    }
    item->setParentItem(window->contentItem());
    if (fillWindow) {
        item->setSize(QSizeF(windowSize));
    } else {
        item->setPosition(position);
    }
    component.completeCreate();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        qWarning() << "window of" << url << "not exposed";
        return false;
    }
    return true;
}

namespace {

/// The first visible item under `root` (included, breadth first) that inherits `className`
/// and shows `text`.
QQuickItem* findVisibleWithText(QQuickItem* root, const char* className, const QString& text)
{
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->isVisible() && item->inherits(className) && QQmlProperty::read(item, QStringLiteral("text")).toString() == text) {
            return item;
        }
        pending.append(item->childItems());
    }
    return nullptr;
}

} // namespace

// Visibility includes the ancestors': an item under a hidden parent is left out even if its own
// flag is set. The list is in breadth-first order and empty when nothing matches.
QList<QQuickItem*> findAllVisible(QQuickItem* root, const QString& objectName)
{
    QList<QQuickItem*> found;
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == objectName && item->isVisible()) {
            found.append(item);
        }
        pending.append(item->childItems());
    }
    return found;
}

// Null as long as the loader is not found or has not loaded its item, so a caller can poll this
// until the plan view exists.
PlanMasterController* planViewController(QQuickWindow* window)
{
    QQuickItem* loader = findItem(window->contentItem(), QStringLiteral("planViewLoader"));
    QQuickItem* planView = loader ? qvariant_cast<QQuickItem*>(QQmlProperty::read(loader, QStringLiteral("item"))) : nullptr;
    return planView ? qvariant_cast<PlanMasterController*>(QQmlProperty::read(planView, QStringLiteral("planMasterController")))
                    : nullptr;
}

const char* const kStatkartTilePath = "/gatekeeper/gk/gk.open_gmaps";

// The side of 256 pixels matches the tile size that worldPixel() calculates with.
QByteArray plainTile(const QColor& colour)
{
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");
    return png;
}

// The server starts first because the settings need its port, and the tile is in place before a
// setting can trigger a request. The map engine must be initialised by then. If the server does
// not start, no setting is changed.
bool serveMapTiles(VyrApplication* app, LoopbackHttpServer& server, const QByteArray& tile)
{
    if (!server.start()) {
        return false;
    }
    server.setFile(QString::fromLatin1(kStatkartTilePath), tile, "image/png");
    FlightMapSettings* mapSettings = app->toolbox()->settingsManager()->flightMapSettings();
    mapSettings->mapProvider()->setRawValue(QStringLiteral("Statkart"));
    mapSettings->mapType()->setRawValue(QStringLiteral("Topo"));
    UrlFactory* urlFactory = VyrMapEngine::instance()->urlFactory();
    // The connectivity check is pointed at the same server, so it finds a listener without a
    // network.
    urlFactory->hostSettings()->internetCheckHost()->setRawValue(QStringLiteral("127.0.0.1"));
    urlFactory->hostSettings()->internetCheckPort()->setRawValue(server.serverPort());
    urlFactory->hostSettings()->statkartTileHost()->setRawValue(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
    return true;
}

quint16 keepMapServicesOffline()
{
    // The system picks a free port for the probe, and the end of the scope closes it again. With
    // no listener there the connectivity check is refused at once instead of running into a
    // time-out. A result of 0 means that no port was found and the settings are unchanged.
    quint16 deadPort = 0;
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost)) {
            return 0;
        }
        deadPort = probe.serverPort();
    }
    MapProviderSettings* hosts = VyrMapEngine::instance()->urlFactory()->hostSettings();
    hosts->internetCheckHost()->setRawValue(QStringLiteral("127.0.0.1"));
    hosts->internetCheckPort()->setRawValue(deadPort);
    return deadPort;
}

// The class is given by name because its header is private to Qt. The test also accepts derived
// types such as check boxes and tool buttons.
QQuickItem* findButton(QQuickItem* root, const QString& text)
{
    return findVisibleWithText(root, "QQuickAbstractButton", text);
}

// A disabled match does not end the search, so of two buttons with the same text the enabled one
// is found even if it comes later; findButton() would return the first in either state.
QQuickItem* findEnabledButton(QQuickItem* root, const QString& text)
{
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->inherits("QQuickAbstractButton") && item->isVisible() && item->isEnabled()
            && QQmlProperty::read(item, QStringLiteral("text")).toString() == text) {
            return item;
        }
        pending.append(item->childItems());
    }
    return nullptr;
}

QQuickItem* findText(QQuickItem* root, const QString& text)
{
    return findVisibleWithText(root, "QQuickText", text);
}

// A failed check here returns from this helper only and marks the test as failed; the calling test
// function carries on unless it looks at that.
void clickItem(QWindow* window, QQuickItem* item, bool spaced)
{
    QVERIFY(item);
    if (spaced) {
        // The pause comes before the item's place is read: QTest's own delay would wait after
        // it, and an item that a layout or a popup moves meanwhile would miss the click.
        const QPointer<QQuickItem> guard(item);
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 10;
        QTest::qWait(interval);
        // QTest stamps its mouse events from this counter, which the real wait does not move.
        // Adding the same amount keeps both in step: with a double-click interval of 400 ms each
        // advances by 410.
        QTest::lastMouseTimestamp += interval;
        QVERIFY2(guard, "the item went while waiting to click it");
    }
    // The item must belong to this window, because scene coordinates are used as window
    // coordinates. An item of 100 by 40 at scene position (20, 30) is clicked at (70, 50).
    const QPoint center = item->mapToScene(QPointF(item->width() / 2.0, item->height() / 2.0)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, center);
}

void dragMouse(QWindow* window, QPointF from, QPointF to, bool pauseAfterPress)
{
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    if (pauseAfterPress) {
        QTest::qWait(100);
    }
    // Many small moves let a handler pass its drag threshold and then follow the pointer. From x =
    // 0 to x = 200 each step is 10 pixels, and the last one lands exactly on the target.
    const int steps = 20;
    for (int i = 1; i <= steps; i++) {
        QTest::mouseMove(window, (from + (to - from) * i / steps).toPoint(), 10);
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to.toPoint(), 10);
}

// Characters are sent one by one as Latin-1, so the text has to stay within that set. The final
// comparison waits for the exact text: a field whose validator drops or reformats a character
// fails the test.
void typeInto(QWindow* window, QQuickItem* field, const QString& text)
{
    QVERIFY(field);
    clickItem(window, field);
    // Keys go to the window, which passes them to the item with active focus, so typing before the
    // field has it would reach another item.
    QTRY_VERIFY(field->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Backspace);
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
    }
    QTRY_COMPARE(QQmlProperty::read(field, QStringLiteral("text")).toString(), text);
}

// The centre is worked out once, so the item has to stay in place during the series. The condition
// is asked before each click, also the first, so nothing is clicked if it already holds. A count
// of 3 at 200 ms waits twice, 400 ms in all.
void clickAtPace(QWindow* window, QQuickItem* item, int count, int intervalMs, const std::function<bool()>& done)
{
    QVERIFY(item);
    const QPoint center = item->mapToScene(QPointF(item->width() / 2.0, item->height() / 2.0)).toPoint();
    for (int i = 0; i < count && !(done && done()); ++i) {
        if (i > 0) {
            QTest::qWait(intervalMs);
            // QTest moves its clock on by a double-click interval after each release; this
            // press comes intervalMs after the last one, as a real mouse's would.
            QTest::lastMouseTimestamp += intervalMs - QTest::mouseDoubleClickInterval;
        }
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, center);
    }
}

// Finds the dialog among the application's top-level widgets, so it works for Qt's own dialog
// under a QApplication. The wait keeps the event loop running, which lets a dialog opened by a
// queued call appear.
QFileDialog* waitForFileDialog()
{
    QFileDialog* dialog = nullptr;
    // Null when the wait ends without one.
    (void)QTest::qWaitFor([&dialog]() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* fileDialog = qobject_cast<QFileDialog*>(widget); fileDialog && fileDialog->isVisible()) {
                dialog = fileDialog;
                return true;
            }
        }
        return false;
    }, 30000);
    return dialog;
}

bool acceptFileDialog(const QString& path, QString* shownDirectory)
{
    QFileDialog* dialog = waitForFileDialog();
    if (!dialog) {
        qWarning() << "No file dialog showed";
        return false;
    }
    // Read before any typing, because the dialog can change its folder while a path is entered.
    // The caller gets it even if a later step fails.
    if (shownDirectory) {
        *shownDirectory = dialog->directory().absolutePath();
    }
    // On a busy machine the dialog can take longer than QtTest's default 5 s to be drawn.
    if (!QTest::qWaitForWindowExposed(dialog, 30000)) {
        qWarning() << "The file dialog never showed on screen";
        return false;
    }
    // These are the object names inside Qt's own widget dialog. Looking the accept button up by
    // role avoids its label, which differs between open and save and between languages.
    auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons   = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* accept = nullptr;
    if (buttons) {
        for (QAbstractButton* button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
                accept = qobject_cast<QPushButton*>(button);
            }
        }
    }
    if (!nameField || !accept) {
        qWarning() << "The file dialog has no name field or accept button";
        return false;
    }
    // The name field's completer opens a list of matching files whenever its file system model
    // (a thread of its own) finds some, which on a busy machine can be after the typing; an open
    // list takes the next click outside it only to close itself, so the accept click would be
    // lost. The list is no part of what the tests look at: the field types without it.
    nameField->setCompleter(nullptr);
    nameField->setFocus();
    // Clears a name the dialog suggested, so that the path does not get appended to it.
    nameField->selectAll();
    QTest::keyClick(nameField, Qt::Key_Backspace);
    QTest::keyClicks(nameField, path);
    // The dialog enables its accept button once its model has looked at what was typed; it may
    // then have moved to the typed path's folder and kept only the name in the field.
    const QString wanted = QFileInfo(path).absoluteFilePath();
    // Accepts both forms of the field: for /tmp/a/x.plan it may still hold the full path, or just
    // x.plan with the dialog now in /tmp/a, which resolves to the same file.
    auto takesPath = [&]() {
        const QString typed = nameField->text();
        return accept->isEnabled()
               && (typed == path || QFileInfo(QDir(dialog->directory()), typed).absoluteFilePath() == wanted);
    };
    if (!QTest::qWaitFor(takesPath, 30000)) {
        qWarning() << "The file dialog does not take" << path << "(its field holds" << nameField->text() << ")";
        return false;
    }
    QTest::mouseClick(accept, Qt::LeftButton);
    (void)QTest::qWaitFor([dialog]() { return !dialog->isVisible(); }, 30000);
    if (dialog->isVisible()) {
        // Reached for example when the dialog asks a further question, such as whether to
        // overwrite a file, and waits for the answer.
        qWarning() << "The file dialog stayed open with" << path;
        return false;
    }
    return true;
}

namespace {
// A coordinate's pixel on the whole Web Mercator world at a zoom level.
QPointF worldPixel(const QGeoCoordinate& coordinate, double zoom)
{
    // The world is one 256-pixel tile at zoom 0 and doubles with each level. At zoom 1 it is 512
    // wide, so longitude 0 and latitude 0 give the pixel (256, 256).
    const double size = 256.0 * qPow(2.0, zoom);
    const double x = (coordinate.longitude() + 180.0) / 360.0 * size;
    const double sinLat = qSin(qDegreesToRadians(coordinate.latitude()));
    // y grows southwards, so a northern latitude gives a positive logarithm and a smaller y. The
    // latitude has to lie strictly between the poles, where the quotient would become zero or
    // infinite.
    const double y = (0.5 - qLn((1.0 + sinLat) / (1.0 - sinLat)) / (4.0 * M_PI)) * size;
    return QPointF(x, y);
}
} // namespace

// Measures the distance from the map's centre in world pixels and adds it to the middle of the
// item. Bearing and tilt are not read, so this holds for a flat map with north up. At zoom 1 and
// centred on longitude 0, longitude 90 lies 128 pixels to the right.
QPointF mapScenePoint(QQuickItem* map, const QGeoCoordinate& coordinate)
{
    const QGeoCoordinate center = QQmlProperty::read(map, QStringLiteral("center")).value<QGeoCoordinate>();
    const double zoom = QQmlProperty::read(map, QStringLiteral("zoomLevel")).toDouble();
    const QPointF offset = worldPixel(coordinate, zoom) - worldPixel(center, zoom);
    return map->mapToScene(QPointF(map->width() / 2.0, map->height() / 2.0) + offset);
}

// The inverse of mapScenePoint(), under the same conditions. In that example, 128 pixels right of
// the middle is world x 384, and 384 / 512 * 360 - 180 gives back longitude 90.
QGeoCoordinate mapCoordinateAt(QQuickItem* map, QPointF scenePoint)
{
    const QGeoCoordinate center = QQmlProperty::read(map, QStringLiteral("center")).value<QGeoCoordinate>();
    const double zoom = QQmlProperty::read(map, QStringLiteral("zoomLevel")).toDouble();
    const double size = 256.0 * qPow(2.0, zoom);
    const QPointF world = worldPixel(center, zoom) + (map->mapFromScene(scenePoint) - QPointF(map->width() / 2.0, map->height() / 2.0));
    const double lon = world.x() / size * 360.0 - 180.0;
    const double lat = qRadiansToDegrees(qAtan(std::sinh(M_PI * (1.0 - 2.0 * world.y() / size))));
    return QGeoCoordinate(lat, lon);
}

// Each channel is compared on its own and the limit is included: with a tolerance of 10, red 200
// matches 210 but not 211. Alpha is ignored.
bool colorNear(QRgb pixel, const QColor& expected, int tolerance)
{
    return qAbs(qRed(pixel) - expected.red()) <= tolerance && qAbs(qGreen(pixel) - expected.green()) <= tolerance
           && qAbs(qBlue(pixel) - expected.blue()) <= tolerance;
}

// Searches a square of 2 * radius + 1 pixels a side, so radius 2 looks at up to 25 pixels; one
// match is enough. This absorbs rounding and smoothed edges. Pixels outside the image are skipped.
bool colorAround(const QImage& image, QPointF point, const QColor& expected, int radius, int tolerance)
{
    for (int dy = -radius; dy <= radius; dy++) {
        for (int dx = -radius; dx <= radius; dx++) {
            const QPoint p(qRound(point.x()) + dx, qRound(point.y()) + dy);
            if (image.rect().contains(p) && colorNear(image.pixel(p), expected, tolerance)) {
                return true;
            }
        }
    }
    return false;
}

// Takes the most frequent colour as the background and returns the strongest contrast of any
// colour in the area against it. Smoothed glyph edges are blends of both colours, so the maximum
// picks the solid strokes. The rectangle has to hold more background than text; one outside the
// image gives 1.0.
double textContrast(const QImage& image, const QRect& rect)
{
    QHash<QRgb, int> counts;
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Forcing full opacity makes pixels that differ only in alpha count as one colour.
            counts[image.pixel(x, y) | 0xff000000]++;
        }
    }
    QRgb background = 0;
    int  most       = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most       = it.value();
            background = it.key();
        }
    }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        best = qMax(best, VyrPalette::contrastRatio(QColor(it.key()), QColor(background)));
    }
    return best;
}

// A folder from the environment replaces the default one and name is then not used. The suffix is
// appended without a separator, so "main" with "-dark" becomes "main-dark". The empty result on
// failure makes grabWindow() skip saving.
QString screenshotDir(const QString& name)
{
    QString directory = qEnvironmentVariable("OSTREVANE_SCREENSHOT_DIR");
    if (directory.isEmpty()) {
        directory = QStringLiteral(OSTREVANE_BINARY_DIR "/test-screenshots/") + name;
    }
    directory += qEnvironmentVariable("OSTREVANE_SCREENSHOT_SUFFIX");
    return QDir().mkpath(directory) ? directory : QString();
}

// Waits first so that animations and late loading can finish. The image is returned whether or not
// it was saved; the flag reports false for an empty directory as well as for a failed write.
QImage grabWindow(QQuickWindow* window, int settleMs, const QString& directory, const QString& name, bool* saved)
{
    QTest::qWait(settleMs);
    QImage image = window->grabWindow();
    const bool ok = !directory.isEmpty() && image.save(QDir(directory).filePath(name + QStringLiteral(".png")));
    if (saved) {
        *saved = ok;
    }
    return image;
}

void collectWarnings(const QString& marker)
{
    {
        QMutexLocker lock(&gWarningsMutex);
        gWarningMarker = marker;
    }
    // The handler is installed once, and a further call only changes the marker. Installing it
    // twice would make it its own predecessor, and each message would then call it without end.
    if (!gCollecting) {
        gCollecting = true;
        gPreviousHandler = qInstallMessageHandler(collectingHandler);
    }
}

// Puts the earlier handler back but keeps what was collected, which can still be read or taken
// afterwards.
void stopCollectingWarnings()
{
    if (gCollecting) {
        gCollecting = false;
        qInstallMessageHandler(gPreviousHandler);
    }
}

QStringList collectedWarnings()
{
    QMutexLocker lock(&gWarningsMutex);
    return gWarnings;
}

QStringList takeWarnings()
{
    QMutexLocker lock(&gWarningsMutex);
    QStringList warnings;
    // Reading and emptying happen under one lock, so a warning logged by another thread meanwhile
    // is either in this result or in the next, not lost between the two.
    warnings.swap(gWarnings);
    return warnings;
}

// Only sets the filter: messages arrive while the handler of collectWarnings() is installed. An
// empty text switches this list off again, and earlier entries stay until they are cleared.
void collectMessages(const QString& text)
{
    QMutexLocker lock(&gWarningsMutex);
    gMessageText = text;
}

QStringList collectedMessages()
{
    QMutexLocker lock(&gWarningsMutex);
    return gMessages;
}

void clearCollectedMessages()
{
    QMutexLocker lock(&gWarningsMutex);
    gMessages.clear();
}

UDPLink* connectUdpLink(LinkManager* linkManager, const QString& name)
{
    auto* config = new UDPConfiguration(name);
    // Port 0 lets the system choose a free one, so tests running side by side do not collide.
    config->setLocalPort(0);
    SharedLinkConfigurationPtr shared = linkManager->addConfiguration(config);
    if (!linkManager->createConnectedLink(shared)) {
        return nullptr;
    }
    auto* udpLink = qobject_cast<UDPLink*>(shared->link());
    // Being created is not yet being connected, so this waits for the link to report it. The
    // returned pointer does not own the link.
    if (!udpLink || !QTest::qWaitFor([udpLink]() { return udpLink->isConnected(); }, 30000)) {
        return nullptr;
    }
    return udpLink;
}

// The responder is built on a plain pointer to the peer, so the caller has to keep the peer alive
// as long as the responder uses it. When the peer is not valid the result is null and version is
// left as it was.
std::unique_ptr<MockVehiclePeer> px4Autopilot(quint16 port, std::unique_ptr<AutopilotVersionResponder>& version)
{
    std::unique_ptr<MockVehiclePeer> peer(new MockVehiclePeer(port, 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    if (!peer->isValid()) {
        return nullptr;
    }
    peer->setMavlink2(true);
    // Commands addressed to the autopilot component are answered as accepted; for other components
    // the handler returns -1 in place of a MAVLink result.
    peer->setCommandHandler([](const mavlink_command_long_t& command, bool) {
        return command.target_component == MAV_COMP_ID_AUTOPILOT1 ? int(MAV_RESULT_ACCEPTED) : -1;
    });
    version.reset(new AutopilotVersionResponder(peer.get(), 0, MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MAVLINK2,
                                                0x010E00FF /* 1.14.0 release */));
    return peer;
}

// Differs from px4Autopilot() in three ways: the caller chooses the vehicle type, geofence and
// rally point support are announced too, and no command handler is set. The same lifetime rule
// holds for the peer and its responder.
std::unique_ptr<MockVehiclePeer> px4PlanVehicle(quint16 port, int type, std::unique_ptr<AutopilotVersionResponder>& version)
{
    std::unique_ptr<MockVehiclePeer> peer(new MockVehiclePeer(port, 1, MAV_COMP_ID_AUTOPILOT1, MAV_AUTOPILOT_PX4,
                                                              static_cast<MAV_TYPE>(type)));
    if (!peer->isValid()) {
        return nullptr;
    }
    peer->setMavlink2(true);
    version.reset(new AutopilotVersionResponder(peer.get(), 0,
                                                MAV_PROTOCOL_CAPABILITY_MISSION_INT | MAV_PROTOCOL_CAPABILITY_MAVLINK2
                                                    | MAV_PROTOCOL_CAPABILITY_MISSION_FENCE | MAV_PROTOCOL_CAPABILITY_MISSION_RALLY,
                                                0x010E00FF /* 1.14.0 release */));
    return peer;
}

} // namespace WindowTestSupport
