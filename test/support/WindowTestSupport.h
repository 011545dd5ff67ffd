#pragma once

#include <QColor>
#include <QGeoCoordinate>
#include <QPointF>
#include <QProcess>
#include <QSize>
#include <QUrl>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AutopilotVersionResponder;
class LinkManager;
class LoopbackHttpServer;
class MockVehiclePeer;
class PlanMasterController;
class QQmlEngine;
class SettingsSecretStore;
class QQuickItem;
class QQuickWindow;
class UDPLink;
class QFileDialog;
class QWindow;
class VyrApplication;

/// The start and end of a window test's main(): the test passes the X server it started
/// (`startXvfb()`) and a function that runs its QtTest object and returns the qExec result.
/// The Qt platform is switched to xcb first; the X server is stopped when the run ends.
/// A null server fails the run at once.
namespace WindowTestSupport {

/// Runs `run` inside a plain QApplication.
int runWithQApplication(std::unique_ptr<QProcess> xvfb, int& argc, char* argv[], const std::function<int()>& run);

/// Runs `run` inside a whole VyrApplication whose home, cache, documents and settings live in
/// a temporary folder of the run's own (passed to `run`), with link auto-connect switched off.
/// The QML engine and the toolbox are deleted before the application ends.
int runWithVyrApplication(std::unique_ptr<QProcess> xvfb, int& argc, char* argv[],
                          const std::function<int(VyrApplication& app, const QString& folder)>& run);

/// Which of the items with the wanted objectName findItem returns (breadth first from the root).
enum class ItemMatch {
    First,          ///< the first one, shown or not
    FirstVisible,   ///< the first visible one, else null
    PreferVisible,  ///< the first visible one, else the first hidden one
};

/// The top of a window's item tree: the content item's parent (which also holds the overlay
/// with popups and dialogs) where there is one, else the content item.
QQuickItem* windowRootItem(QQuickWindow* window);

/// The item under `root` (included) named `objectName`, searched through the visual tree.
QQuickItem* findItem(QQuickItem* root, const QString& objectName, ItemMatch match = ItemMatch::First);

/// Brings up `app`'s user interface as a window test needs it: secrets kept in `secrets`, the
/// first-run prompts taken as shown and the map cache in `mapCachePath`. False when the interface
/// does not start.
bool startUserInterface(VyrApplication* app, SettingsSecretStore* secrets, const QString& mapCachePath);

/// Brings up the user interface as startUserInterface does and shows the main window at the
/// program's default size (1280x800), drawn by the scene-graph back end the run asks for
/// (QT_QUICK_BACKEND=software: the software renderer, else OpenGL). Null, with the reason
/// logged, when any of that fails.
QQuickWindow* showMainWindow(VyrApplication* app, SettingsSecretStore* secrets, const QString& mapCachePath);

/// The main window of a started user interface, shown at 1280x800 and drawn by the back end
/// the run asks for, as showMainWindow leaves it. Null, with the reason logged, when not.
QQuickWindow* readyMainWindow(VyrApplication* app);

/// Shows the QML item of `url`, made in `engine`'s root context, in a new window of `windowSize`:
/// `window` and `item` take them (what they held before goes first). `prepare` runs before the
/// item's creation completes (for properties it needs from the start). The item fills the window
/// when `fillWindow`, else keeps its own size at `position`. False, with the reason logged, when
/// the file does not load, is no item, or the window is not exposed.
bool showQmlItem(QQmlEngine* engine, const QUrl& url, const QSize& windowSize,
                 std::unique_ptr<QQuickWindow>& window, std::unique_ptr<QQuickItem>& item,
                 bool fillWindow = true, const QPointF& position = QPointF(),
                 const std::function<void(QQuickItem*)>& prepare = {});

/// Every visible item under `root` (included, breadth first) named `objectName`.
QList<QQuickItem*> findAllVisible(QQuickItem* root, const QString& objectName);

/// The plan view's plan controller, once the main window's plan view is loaded; else null.
PlanMasterController* planViewController(QQuickWindow* window);

/// The path the map provider "Statkart" asks its tiles at.
extern const char* const kStatkartTilePath;
/// A 256-pixel map tile of one plain colour, as PNG.
QByteArray plainTile(const QColor& colour);
/// Map tiles from `server` (started here) for the "Statkart" "Topo" map the
/// settings are switched to: `tile` at `kStatkartTilePath`, and the internet check pointed at
/// the same server. Call before the user interface starts. False when the server did not start.
bool serveMapTiles(VyrApplication* app, LoopbackHttpServer& server, const QByteArray& tile);
/// Points the map engine's internet check at a loopback port that nobody listens on, so that no
/// map or terrain service is reached. Returns that port, 0 when none could be had.
quint16 keepMapServicesOffline();

/// The first visible Qt Quick Controls button under `root` showing `text`.
QQuickItem* findButton(QQuickItem* root, const QString& text);
/// The first visible and enabled Qt Quick Controls button under `root` showing `text`.
QQuickItem* findEnabledButton(QQuickItem* root, const QString& text);
/// The first visible text item (a Text or Label) under `root` showing `text`.
QQuickItem* findText(QQuickItem* root, const QString& text);

/// A left click in the middle of `item` (the test fails on a null item). With `spaced`, the
/// click waits a double-click interval first, so that it never joins the last click; the
/// item's place is read after that wait.
void clickItem(QWindow* window, QQuickItem* item, bool spaced = false);

/// A left-button drag from `from` to `to` in 20 moves 10 ms apart, released at `to`. With
/// `pauseAfterPress`, the press is let through (100 ms) before the pointer moves.
void dragMouse(QWindow* window, QPointF from, QPointF to, bool pauseAfterPress = false);

/// Clicks the middle of `item` `count` times, `intervalMs` apart, with the event times of a
/// real mouse at that pace: the window system takes two clicks closer than its double-click
/// interval as a double click (QTest's own clicks are always spaced beyond it). When `done` is
/// given, the clicks stop as soon as it answers true.
void clickAtPace(QWindow* window, QQuickItem* item, int count, int intervalMs,
                 const std::function<bool()>& done = {});

/// Waits (30 s at most) for the shown file dialog of the program's QML file dialogs (a widget
/// dialog of its own); null when none showed.
QFileDialog* waitForFileDialog();

/// Waits (30 s at most) for a file dialog of the platform's kind (a QFileDialog) to show, types
/// `path` into its file name field and clicks its accept button, as a user would. Hands the
/// directory the dialog showed first to `shownDirectory` when given. False, with the reason
/// logged, when no dialog showed or it did not close.
bool acceptFileDialog(const QString& path, QString* shownDirectory = nullptr);

/// The folder a window test saves its screenshots in, made if missing: OSTREVANE_SCREENSHOT_DIR
/// when set, else `test-screenshots/<name>` in the build folder; either with the renderer's
/// OSTREVANE_SCREENSHOT_SUFFIX, so the two renderers' images stand side by side. Empty when the
/// folder cannot be made.
QString screenshotDir(const QString& name);

/// Where a Qt Location map item (Web Mercator, 256-pixel tiles) draws `coordinate`, in scene
/// coordinates, from the map's own centre and zoom level.
QPointF mapScenePoint(QQuickItem* map, const QGeoCoordinate& coordinate);
/// The coordinate that a Qt Location map item shows at `scenePoint`.
QGeoCoordinate mapCoordinateAt(QQuickItem* map, QPointF scenePoint);

/// Clicks a text field, replaces its text by typing `text` key by key, and waits until the
/// field holds it.
void typeInto(QWindow* window, QQuickItem* field, const QString& text);

/// Lets the window settle for `settleMs`, grabs it and, with a non-empty `directory`, saves the
/// image there as `<name>.png` (`*saved` tells whether that worked).
QImage grabWindow(QQuickWindow* window, int settleMs, const QString& directory, const QString& name,
                  bool* saved = nullptr);

/// Whether each of the pixel's red, green and blue is within `tolerance` of the colour's.
bool colorNear(QRgb pixel, const QColor& expected, int tolerance);
/// Whether a pixel of the colour (as colorNear) lies within `radius` pixels of the point.
bool colorAround(const QImage& image, QPointF point, const QColor& expected, int radius, int tolerance);

/// The contrast ratio of a text against its background within `rect` of a screenshot: the
/// background is the colour seen most, the text the pixel that stands out most from it.
double textContrast(const QImage& image, const QRect& rect);

/// Starts collecting the warnings (and worse) whose text holds `marker`, from any thread: by
/// default those that name a file of the program's own QML. Every message still goes on to the
/// handler installed before. One collection at a time.
void collectWarnings(const QString& marker = QStringLiteral("qrc:/"));
/// Stops collecting: the handler installed before comes back. What was collected stays.
void stopCollectingWarnings();
/// The warnings collected so far.
QStringList collectedWarnings();
/// The warnings collected so far, which are then forgotten.
QStringList takeWarnings();

/// While warnings are collected, also collects every message of any type (debug included)
/// whose text holds `text`, apart from the warnings.
void collectMessages(const QString& text);
/// The messages collected by collectMessages so far.
QStringList collectedMessages();
/// Forgets the messages collected by collectMessages so far.
void clearCollectedMessages();

/// A new UDP link named `name` on a port of its own (port 0), connected through `linkManager`
/// and waited for (30 s at most); null when it could not be made or did not connect.
UDPLink* connectUdpLink(LinkManager* linkManager, const QString& name);

/// A scripted PX4 quadrotor autopilot (system 1, component 1) speaking MAVLink 2 to the ground
/// station's `port`, announcing PX4 1.14.0 through `version` (made here). It accepts the commands
/// meant for it and leaves the others to their components. Null when its socket failed.
std::unique_ptr<MockVehiclePeer> px4Autopilot(quint16 port, std::unique_ptr<AutopilotVersionResponder>& version);

/// A scripted PX4 autopilot of `type` (system 1, component 1) speaking MAVLink 2 to the ground
/// station's `port`, announcing PX4 1.14.0 with missions, fences and rally points through
/// `version` (made here). Null when its socket failed.
std::unique_ptr<MockVehiclePeer> px4PlanVehicle(quint16 port, int type, std::unique_ptr<AutopilotVersionResponder>& version);

} // namespace WindowTestSupport
