#include "AppSettings.h"
#include "AutoConnectIsolation.h"
#include "FakeSecretStore.h"
#include "FlightMapSettings.h"
#include "LoopbackHttpServer.h"
#include "MapProviderSettings.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "SettingsSecretStore.h"
#include "VyrApplication.h"
#include "VyrMapEngine.h"
#include "VyrMapEngineManager.h"
#include "VyrMapTileSet.h"
#include "VyrMapUrlEngine.h"
#include "VyrTileCacheWorker.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGeoCoordinate>
#include <QMutex>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtMath>
#include <QtTest>

#include <cmath>
#include <memory>

// The program's own geo-service plugin, as the program imports it.
Q_IMPORT_PLUGIN(QGeoServiceProviderFactoryVyr)

// The Offline Maps settings page in the main window on a real X server (Xvfb), driven with the
// mouse and keyboard against a tile server of the test's own: an area is framed on the page's
// map, a set is downloaded, cancelled, resumed to the end and renamed; the tile cache's limits
// are typed in and kept.
namespace {

const char* const kTilePath = WindowTestSupport::kStatkartTilePath;
const QString kMap    = QStringLiteral("Statkart Topo");

QByteArray pngTile()
{
    return WindowTestSupport::plainTile(QColor(0x60, 0x70, 0x60));
}

/// Web Mercator as the map draws it: world pixel of a coordinate at a zoom level, and back.
QPointF worldPixel(const QGeoCoordinate& coordinate, double zoom)
{
    const double size   = 256.0 * qPow(2.0, zoom);
    const double x      = (coordinate.longitude() + 180.0) / 360.0 * size;
    const double sinLat = qSin(qDegreesToRadians(coordinate.latitude()));
    const double y      = (0.5 - qLn((1.0 + sinLat) / (1.0 - sinLat)) / (4.0 * M_PI)) * size;
    return QPointF(x, y);
}

QGeoCoordinate coordinateOf(QPointF world, double zoom)
{
    const double size = 256.0 * qPow(2.0, zoom);
    return QGeoCoordinate(qRadiansToDegrees(qAtan(std::sinh(M_PI * (1.0 - 2.0 * world.y() / size)))),
                          world.x() / size * 360.0 - 180.0);
}

qint64 scalar(const QString& file, const QString& sql)
{
    // What the worker wrote is read once it is committed (a moment after its last write).
    if (!QTest::qWaitFor([]() { return !VyrMapEngine::instance()->worker()->hasUncommittedWrites(); }, 30000)) {
        qWarning("tile cache writes still not committed after 30 s");
        return -1;
    }
    qint64 result = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("page-test"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next()) {
                result = query.value(0).toLongLong();
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("page-test"));
    return result;
}

} // namespace

class tst_OfflineMapPage : public QObject
{
    Q_OBJECT

public:
    explicit tst_OfflineMapPage(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void frameStartCancelResumeRename();
    void pageScrollsToItsButtons();
    void exportAndImportShowProgressAndEnd();
    void cacheLimitsWrittenAndKept_data();
    void cacheLimitsWrittenAndKept();

private:
    QQuickItem*       _find(const QString& objectName, QQuickItem* root = nullptr) const;
    QQuickItem*       _findButton(const QString& text) const;
    QQuickItem*       _rowOf(const QString& setName) const;
    VyrCachedTileSet* _set(const QString& name) const;
    /// Scrolls the page into place (with the wheel) and clicks the item.
    void              _click(QQuickItem* item);
    /// Turns the mouse wheel over the page, beside its items, by `notches` (positive: up).
    void              _wheel(int notches);
    /// Wheels the page until the item lies wholly inside the window's part the page shows.
    bool              _scrollTo(QQuickItem* item);
    bool              _inView(QQuickItem* item) const;
    void              _drag(QPointF from, QPointF to);
    void              _setSlider(const QString& objectName, int value);
    QImage            _grab(const QString& name);
    QString           _cacheFile() const;
    /// Clicks the check box of the set's row until the set's selection is `selected`.
    void              _select(const QString& setName, bool selected);
    /// From now on, the progress bar's values seen while an export or import runs and the
    /// status texts shown at each of its steps go to `_progress` and `_texts`.
    void              _watchAction();

    VyrApplication*      _app;
    QQuickWindow*        _window = nullptr;
    QQuickItem*          _page   = nullptr;
    VyrMapEngineManager* _manager = nullptr;
    QString              _screenshotDir;
    FakeSecretStore      _secrets;
    LoopbackHttpServer   _tileServer;
    QTemporaryDir        _mapCache;
    QTemporaryDir        _files;
    QList<int>           _progress;
    QStringList          _texts;
};

void tst_OfflineMapPage::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("offline-maps"));
    QVERIFY(!_screenshotDir.isEmpty());
    WindowTestSupport::collectWarnings();
    SettingsSecrets::setStore(&_secrets);

    AppSettings* appSettings = _app->toolbox()->settingsManager()->appSettings();
    appSettings->firstRunPromptIdsShown()->setRawValue(QStringLiteral("1,2"));
    QVERIFY(WindowTestSupport::serveMapTiles(_app, _tileServer, pngTile()));
    QVERIFY(_mapCache.isValid());

    _app->_initCommon();
    VyrMapEngine::instance()->init(_mapCache.path());
    QTRY_VERIFY_WITH_TIMEOUT(VyrMapEngine::instance()->worker()->isValid(), 30000);
    QVERIFY(_app->_initUserInterface());
    _window = _app->mainRootWindow();
    QVERIFY(_window);
    _window->resize(1280, 800);
    QVERIFY(QTest::qWaitForWindowExposed(_window));
    _manager = _app->toolbox()->mapEngineManager();
    QVERIFY(_manager);

    // Settings, then the Offline Maps page.
    _click(_find(QStringLiteral("settingsViewButton")));
    QQuickItem* pageButton = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((pageButton = _find(QStringLiteral("settingsPage2"))) != nullptr, 30000);
    _click(pageButton);
    QQuickItem* loader = _find(QStringLiteral("settingsPageLoader"));
    QVERIFY(loader);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(loader, QStringLiteral("status")).toInt(), 1 /* Loader.Ready */, 30000);
    _page = qvariant_cast<QQuickItem*>(QQmlProperty::read(loader, QStringLiteral("item")));
    QVERIFY(_page);
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("tileSet0")), 30000);
}

void tst_OfflineMapPage::cleanupTestCase()
{
    VyrMapEngine::deleteInstance();
    WindowTestSupport::stopCollectingWarnings();
    SettingsSecrets::setStore(nullptr);
}

void tst_OfflineMapPage::cleanup()
{
    const QStringList warnings = WindowTestSupport::takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QString tst_OfflineMapPage::_cacheFile() const
{
    return VyrMapEngine::instance()->getCachePath() + QStringLiteral("/") + VyrMapEngine::instance()->cacheFile();
}

QQuickItem* tst_OfflineMapPage::_find(const QString& objectName, QQuickItem* root) const
{
    return WindowTestSupport::findItem(root ? root : _window->contentItem(), objectName, WindowTestSupport::ItemMatch::FirstVisible);
}

QQuickItem* tst_OfflineMapPage::_findButton(const QString& text) const
{
    return WindowTestSupport::findEnabledButton(_window->contentItem(), text);
}

QQuickItem* tst_OfflineMapPage::_rowOf(const QString& setName) const
{
    for (int i = 0; i < _manager->tileSets()->count(); i++) {
        auto* set = qobject_cast<VyrCachedTileSet*>(_manager->tileSets()->get(i));
        if (set && set->name() == setName) {
            return _find(QStringLiteral("tileSet%1").arg(i));
        }
    }
    return nullptr;
}

VyrCachedTileSet* tst_OfflineMapPage::_set(const QString& name) const
{
    for (int i = 0; i < _manager->tileSets()->count(); i++) {
        auto* set = qobject_cast<VyrCachedTileSet*>(_manager->tileSets()->get(i));
        if (set && set->name() == name) {
            return set;
        }
    }
    return nullptr;
}

void tst_OfflineMapPage::_click(QQuickItem* item)
{
    QVERIFY(item);
    // Items of the page are scrolled into place first; those of dialogs are above it.
    QQuickItem* parent = item->parentItem();
    while (parent && parent != _page) {
        parent = parent->parentItem();
    }
    if (_page && parent == _page) {
        QVERIFY2(_scrollTo(item), qPrintable(item->objectName()));
    }
    WindowTestSupport::clickItem(_window, item);
}

void tst_OfflineMapPage::_wheel(int notches)
{
    // In the page's left margin, where no item of its own takes the wheel (the map zooms).
    const QPointF point = _page->mapToScene(QPointF(3, _page->height() / 2.0));
    QWheelEvent wheel(point, _window->mapToGlobal(point.toPoint()), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(_window, &wheel);
}

bool tst_OfflineMapPage::_inView(QQuickItem* item) const
{
    const QRectF shown = QRectF(_page->mapToScene(QPointF(0, 0)), QSizeF(_page->width(), _page->height()))
                             .intersected(QRectF(QPointF(0, 0), QSizeF(_window->width(), _window->height())));
    const QRectF rect(item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height()));
    return shown.contains(rect);
}

bool tst_OfflineMapPage::_scrollTo(QQuickItem* item)
{
    for (int i = 0; i < 200 && !_inView(item); ++i) {
        const double top    = item->mapToScene(QPointF(0, 0)).y();
        const double before = QQmlProperty::read(_page, QStringLiteral("contentY")).toDouble();
        _wheel(top < _page->mapToScene(QPointF(0, 0)).y() ? 1 : -1);
        QCoreApplication::processEvents();
        if (QQmlProperty::read(_page, QStringLiteral("contentY")).toDouble() == before) {
            return false;   // the wheel does not move the page
        }
    }
    return _inView(item);
}

void tst_OfflineMapPage::_drag(QPointF from, QPointF to)
{
    WindowTestSupport::dragMouse(_window, from, to);
}

void tst_OfflineMapPage::_setSlider(const QString& objectName, int value)
{
    // A click near the value's place on the groove, then the arrow keys to the exact step.
    QQuickItem* slider = _find(objectName);
    QVERIFY(slider);
    QVERIFY(_scrollTo(slider));
    const double from   = QQmlProperty::read(slider, QStringLiteral("from")).toDouble();
    const double to     = QQmlProperty::read(slider, QStringLiteral("to")).toDouble();
    const double left   = QQmlProperty::read(slider, QStringLiteral("leftPadding")).toDouble();
    const double usable = QQmlProperty::read(slider, QStringLiteral("availableWidth")).toDouble();
    // The handle's centre runs from half its width to the groove's end less half its width.
    QQuickItem*  handle = qvariant_cast<QQuickItem*>(QQmlProperty::read(slider, QStringLiteral("handle")));
    const double handleWidth = handle ? handle->width() : 0.0;
    const QPointF point = slider->mapToScene(
        QPointF(left + handleWidth / 2.0 + (usable - handleWidth) * (value - from) / (to - from), slider->height() / 2.0));
    QTest::mouseClick(_window, Qt::LeftButton, Qt::NoModifier, point.toPoint());
    for (int i = 0; i < 20 && qRound(QQmlProperty::read(slider, QStringLiteral("value")).toDouble()) != value; i++) {
        QTest::keyClick(_window, qRound(QQmlProperty::read(slider, QStringLiteral("value")).toDouble()) < value ? Qt::Key_Right
                                                                                                             : Qt::Key_Left);
    }
    QCOMPARE(qRound(QQmlProperty::read(slider, QStringLiteral("value")).toDouble()), value);
}

QImage tst_OfflineMapPage::_grab(const QString& name)
{
    return WindowTestSupport::grabWindow(_window, 300, _screenshotDir, name);
}

void tst_OfflineMapPage::frameStartCancelResumeRename()
{
    // Heights of terrain are not fetched for this set.
    QQuickItem* elevation = _find(QStringLiteral("fetchElevationCheck"));
    QVERIFY(elevation);
    if (QQmlProperty::read(elevation, QStringLiteral("checked")).toBool()) {
        _click(elevation);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!_manager->fetchElevation(), 30000);
    QCOMPARE(QQmlProperty::read(_page, QStringLiteral("mapName")).toString(), kMap);

    // One zoom level, finer than the map that frames the area. The map view caches the tiles it
    // shows and prefetches those of the next level, so some of the set's tiles may be cached
    // meanwhile by the view: they count for the set all the same.
    _setSlider(QStringLiteral("maxZoomSlider"), 17);
    _setSlider(QStringLiteral("minZoomSlider"), 17);
    QCOMPARE(QQmlProperty::read(_page, QStringLiteral("minZoom")).toInt(), 17);
    QCOMPARE(QQmlProperty::read(_page, QStringLiteral("maxZoom")).toInt(), 17);
    QQuickItem* map = _find(QStringLiteral("offlineAreaMap"));
    QVERIFY(map);
    QVERIFY(QQmlProperty::write(map, QStringLiteral("zoomLevel"), 16.0));
    QVERIFY(QQmlProperty::write(map, QStringLiteral("center"), QVariant::fromValue(QGeoCoordinate(61.1, 10.4))));

    // Frame the area by dragging the map a quarter of its width to the left.
    QVERIFY(_scrollTo(map));
    const QPointF middle = map->mapToScene(QPointF(map->width() / 2.0, map->height() / 2.0));
    _drag(middle, middle - QPointF(map->width() / 4.0, 0));
    QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(map, QStringLiteral("center")).value<QGeoCoordinate>().longitude() > 10.401, 30000);
    // A drag that ends in motion flicks the map on for a while: the area is the one it shows once
    // it has come to rest.
    QObject* gesture = QQmlProperty::read(map, QStringLiteral("gesture")).value<QObject*>();
    QVERIFY(gesture);
    QTRY_VERIFY_WITH_TIMEOUT(!QQmlProperty::read(gesture, QStringLiteral("panActive")).toBool(), 30000);
    // The estimate is that of the area the map shows now.
    const QGeoCoordinate center = QQmlProperty::read(map, QStringLiteral("center")).value<QGeoCoordinate>();
    const double         zoom   = QQmlProperty::read(map, QStringLiteral("zoomLevel")).toDouble();
    const QPointF        half(map->width() / 2.0, map->height() / 2.0);
    const QGeoCoordinate topLeft     = coordinateOf(worldPixel(center, zoom) - half, zoom);
    const QGeoCoordinate bottomRight = coordinateOf(worldPixel(center, zoom) + half, zoom);
    const VyrTileRange   range = VyrMapEngine::instance()->getTileCount(17, topLeft.longitude(), topLeft.latitude(),
                                                                        bottomRight.longitude(), bottomRight.latitude(), kMap);
    QVERIFY(range.tileCount > 1);
    QTRY_COMPARE_WITH_TIMEOUT(_manager->tileCount(), range.tileCount, 30000);
    QVERIFY(QQmlProperty::read(_find(QStringLiteral("estimateLabel")), QStringLiteral("text")).toString()
                .startsWith(_manager->tileCountStr() + QStringLiteral(" tiles")));
    _grab(QStringLiteral("area-framed"));

    // A server that takes the requests and does not answer, so that the download still runs
    // when it is cancelled, however long the steps before take.
    _tileServer.setSilent(QString::fromLatin1(kTilePath));
    WindowTestSupport::typeInto(_window, _find(QStringLiteral("tileSetNameField")), QStringLiteral("Valley"));
    _click(_findButton(QStringLiteral("Download")));
    VyrCachedTileSet* set = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((set = _set(QStringLiteral("Valley"))) != nullptr, 30000);
    QCOMPARE(set->totalTileCount(), quint32(range.tileCount));
    QCOMPARE(set->type(), kMap);
    QVERIFY(!set->complete());
    QTRY_VERIFY_WITH_TIMEOUT(set->downloading(), 30000);
    QQuickItem* row = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((row = _rowOf(QStringLiteral("Valley"))) != nullptr, 30000);
    _grab(QStringLiteral("downloading"));

    _click(_find(QStringLiteral("cancelButton"), row));
    QTRY_VERIFY_WITH_TIMEOUT(!set->downloading(), 30000);
    QVERIFY(!set->complete());
    QTRY_VERIFY_WITH_TIMEOUT(_find(QStringLiteral("resumeButton"), row), 30000);
    _grab(QStringLiteral("cancelled"));

    // Resumed against a quick server, the set completes with every tile in the database.
    _tileServer.setFile(QString::fromLatin1(kTilePath), pngTile(), "image/png");
    _click(_find(QStringLiteral("resumeButton"), row));
    QTRY_VERIFY_WITH_TIMEOUT(set->complete() && !set->downloading(), 60000);
    QCOMPARE(set->errorCount(), quint32(0));
    QCOMPARE(set->savedTileCount(), quint32(range.tileCount));
    QTRY_COMPARE_WITH_TIMEOUT(scalar(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM SetTiles WHERE setID = %1").arg(set->setID())),
                              qint64(range.tileCount), 30000);
    QCOMPARE(scalar(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM TilesDownload WHERE setID = %1").arg(set->setID())), qint64(0));
    QTRY_VERIFY_WITH_TIMEOUT(!_find(QStringLiteral("resumeButton"), row), 30000);
    _grab(QStringLiteral("complete"));

    // Renamed through its row.
    _click(_find(QStringLiteral("renameButton"), row));
    QQuickItem* renameField = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((renameField = _find(QStringLiteral("renameField"))) != nullptr, 30000);
    WindowTestSupport::typeInto(_window, renameField, QStringLiteral("Valley North"));
    _grab(QStringLiteral("rename"));
    _click(_findButton(QStringLiteral("OK")));
    QTRY_COMPARE_WITH_TIMEOUT(set->name(), QStringLiteral("Valley North"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(scalar(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM TileSets WHERE setID = %1 AND name = 'Valley North'")
                                                       .arg(set->setID())),
                              qint64(1), 30000);
    _grab(QStringLiteral("renamed"));
}

void tst_OfflineMapPage::_select(const QString& setName, bool selected)
{
    VyrCachedTileSet* set = _set(setName);
    QVERIFY(set);
    QQuickItem* row = _rowOf(setName);
    QVERIFY(row);
    QList<QQuickItem*> pending = row->childItems();
    QQuickItem* box = nullptr;
    while (!pending.isEmpty() && !box) {
        QQuickItem* item = pending.takeFirst();
        if (item->inherits("QQuickCheckBox")) {
            box = item;
        }
        pending.append(item->childItems());
    }
    QVERIFY(box);
    if (set->selected() != selected) {
        _click(box);
    }
    QTRY_COMPARE(set->selected(), selected);
}

void tst_OfflineMapPage::_watchAction()
{
    // The page's bindings were connected before these, so they have run when these look. The
    // progress dialog's items are in the window while it is open.
    auto item = [this](const char* name) {
        return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_window), QLatin1String(name));
    };
    connect(_manager, &VyrMapEngineManager::actionProgressChanged, this, [this, item]() {
        // What the page shows: the bar (which stops at its end) and the percentage beside it.
        QQuickItem* bar = item("actionProgressBar");
        QQuickItem* percent = item("actionPercent");
        if (!bar || !percent) {
            return;     // the dialog has not opened yet
        }
        const int shown = QQmlProperty::read(percent, QStringLiteral("text")).toString().remove(QLatin1Char('%')).toInt();
        const int value = qRound(QQmlProperty::read(bar, QStringLiteral("value")).toDouble());
        _progress.append(shown == value ? value : -1);
    });
    connect(_manager, &VyrMapEngineManager::importActionChanged, this, [this, item]() {
        // The status text, and the percentage shown with it ("text|percent").
        QQuickItem* status = item("actionStatus");
        QQuickItem* percent = item("actionPercent");
        _texts.append(status && percent ? QQmlProperty::read(status, QStringLiteral("text")).toString() + QLatin1Char('|')
                                              + QQmlProperty::read(percent, QStringLiteral("text")).toString()
                                        : QString());
    });
}

void tst_OfflineMapPage::exportAndImportShowProgressAndEnd()
{
    QVERIFY(_files.isValid());
    VyrCachedTileSet* valley = _set(QStringLiteral("Valley North"));
    QVERIFY2(valley && valley->complete(), "needs the set of the test before");
    const quint32 valleyTiles = valley->savedTileCount();

    // A second set, of an area a little further east: it shares tiles with the first.
    QQuickItem* map = _find(QStringLiteral("offlineAreaMap"));
    QVERIFY(map);
    QVERIFY(_scrollTo(map));
    const QPointF middle = map->mapToScene(QPointF(map->width() / 2.0, map->height() / 2.0));
    QObject* gesture = QQmlProperty::read(map, QStringLiteral("gesture")).value<QObject*>();
    {
        const double before = QQmlProperty::read(map, QStringLiteral("center")).value<QGeoCoordinate>().longitude();
        _drag(middle + QPointF(map->width() * 0.15, 0), middle - QPointF(map->width() * 0.15, 0));
        QTRY_VERIFY_WITH_TIMEOUT(QQmlProperty::read(map, QStringLiteral("center")).value<QGeoCoordinate>().longitude() > before + 0.001, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!QQmlProperty::read(gesture, QStringLiteral("panActive")).toBool(), 30000);
    }
    WindowTestSupport::typeInto(_window, _find(QStringLiteral("tileSetNameField")), QStringLiteral("Ridge"));
    QTRY_VERIFY_WITH_TIMEOUT(_findButton(QStringLiteral("Download")), 30000);
    _click(_findButton(QStringLiteral("Download")));
    VyrCachedTileSet* ridge = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ridge = _set(QStringLiteral("Ridge"))) != nullptr, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(ridge->complete() && !ridge->downloading(), 60000);
    QCOMPARE(ridge->errorCount(), quint32(0));
    const quint32 ridgeTiles = ridge->savedTileCount();
    QVERIFY(ridgeTiles > 0);
    const qint64 shared = scalar(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM SetTiles A JOIN SetTiles B ON A.tileID = B.tileID "
                                                              "WHERE A.setID = %1 AND B.setID = %2").arg(valley->setID()).arg(ridge->setID()));
    QVERIFY2(shared > 0 && shared < ridgeTiles, qPrintable(QString::number(shared)));

    // Select all, then none, with the page's buttons; then the two sets by their rows.
    _click(_findButton(QStringLiteral("Select All")));
    QTRY_COMPARE(_manager->selectedCount(), _manager->tileSets()->count());
    _grab(QStringLiteral("all-selected"));
    _click(_findButton(QStringLiteral("Select None")));
    QTRY_COMPARE(_manager->selectedCount(), 0);
    QVERIFY(!_findButton(QStringLiteral("Export Selected")));
    _select(QStringLiteral("Valley North"), true);
    _select(QStringLiteral("Ridge"), true);
    QCOMPARE(_manager->selectedCount(), 2);

    // Exported to a file through the file dialog: the progress runs to its end, which the page
    // tells.
    _watchAction();
    QList<int>&  progress = _progress;
    QStringList& texts = _texts;
    const QString exported = _files.filePath(QStringLiteral("two-sets.db"));
    QQuickItem* exportButton = _findButton(QStringLiteral("Export Selected"));
    QVERIFY(exportButton);
    _click(exportButton);
    QVERIFY(WindowTestSupport::acceptFileDialog(exported));
    QTRY_VERIFY_WITH_TIMEOUT(_manager->importAction() == VyrMapEngineManager::ActionDone, 60000);
    // It opens at 0 %, not where the last export or import ended.
    QVERIFY2(texts.contains(QStringLiteral("Exporting tile sets...|0%")), qPrintable(texts.join(QLatin1Char(','))));
    QString seen;
    for (int value : progress) {
        seen += QString::number(value) + QLatin1Char(' ');
    }
    QVERIFY2(!progress.isEmpty() && progress.last() == 100, qPrintable(QStringLiteral("progress seen: ") + seen));
    for (int i = 1; i < progress.count(); ++i) {
        QVERIFY2(progress[i] >= progress[i - 1] && progress[i] <= 100, qPrintable(QStringLiteral("progress seen: ") + seen));
    }
    QVERIFY(progress.first() >= 0);
    QCOMPARE(texts.last(), QStringLiteral("Export complete.|100%"));
    QTRY_VERIFY(_find(QStringLiteral("actionPanel")));
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("actionStatus")), QStringLiteral("text")).toString(), QStringLiteral("Export complete."));
    QCOMPARE(qRound(QQmlProperty::read(_find(QStringLiteral("actionProgressBar")), QStringLiteral("value")).toDouble()), 100);
    _grab(QStringLiteral("exported"));
    QCOMPARE(scalar(exported, QStringLiteral("SELECT COUNT(*) FROM TileSets WHERE name IN ('Valley North', 'Ridge')")), qint64(2));
    _click(_find(QStringLiteral("actionCloseButton")));
    QTRY_VERIFY(!_find(QStringLiteral("actionPanel")));

    // Imported from the file into the cache that holds every tile of it already (the station
    // that made the sets): the progress, the end, and both sets again, under new names, each
    // with all its tiles.
    _tileServer.setSilent(QString::fromLatin1(kTilePath));
    const qint64 tilesBefore = scalar(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM Tiles"));
    QVERIFY(!_manager->importReplace());
    progress.clear();
    texts.clear();
    _click(_findButton(QStringLiteral("Import")));
    QVERIFY(WindowTestSupport::acceptFileDialog(exported));
    QTRY_VERIFY_WITH_TIMEOUT(_manager->importAction() == VyrMapEngineManager::ActionDone, 60000);
    QVERIFY2(texts.contains(QStringLiteral("Importing tile sets...|0%")), qPrintable(texts.join(QLatin1Char(','))));
    QVERIFY(!progress.isEmpty() && progress.last() == 100);
    QCOMPARE(texts.last(), QStringLiteral("Import complete.|100%"));
    QTRY_VERIFY_WITH_TIMEOUT(_set(QStringLiteral("Valley North 01")) && _set(QStringLiteral("Ridge 01")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(_rowOf(QStringLiteral("Valley North 01")) && _rowOf(QStringLiteral("Ridge 01")), 30000);
    QCOMPARE(QQmlProperty::read(_find(QStringLiteral("actionStatus")), QStringLiteral("text")).toString(), QStringLiteral("Import complete."));
    _grab(QStringLiteral("imported"));
    const QString linked = QStringLiteral("SELECT COUNT(*) FROM SetTiles JOIN Tiles USING (tileID) JOIN TileSets USING (setID) "
                                          "WHERE TileSets.name = '%1'");
    for (const auto& [name, tiles] : {std::make_pair(QStringLiteral("Valley North 01"), valleyTiles), std::make_pair(QStringLiteral("Ridge 01"), ridgeTiles)}) {
        QCOMPARE(scalar(_cacheFile(), linked.arg(name)), qint64(tiles));
    }
    QCOMPARE(scalar(_cacheFile(), QStringLiteral("SELECT COUNT(*) FROM Tiles")), tilesBefore);
    _click(_find(QStringLiteral("actionCloseButton")));
    QTRY_VERIFY(!_find(QStringLiteral("actionPanel")));

    // Both Valley sets deleted through their rows: the tiles they share with the Ridge sets stay.
    for (const QString& name : {QStringLiteral("Valley North 01"), QStringLiteral("Valley North")}) {
        QQuickItem* row = _rowOf(name);
        QVERIFY2(row, qPrintable(name));
        _click(_find(QStringLiteral("deleteButton"), row));
        QTRY_VERIFY_WITH_TIMEOUT(_findButton(QStringLiteral("Yes")), 30000);
        _click(_findButton(QStringLiteral("Yes")));
        // Closed (its fading out included) before anything else is clicked.
        QObject* dialog = _window->findChild<QObject*>(QStringLiteral("deleteDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(!QQmlProperty::read(dialog, QStringLiteral("visible")).toBool(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!_set(name), 30000);
    }
    for (const QString& name : {QStringLiteral("Ridge"), QStringLiteral("Ridge 01")}) {
        QTRY_COMPARE_WITH_TIMEOUT(scalar(_cacheFile(), linked.arg(name)), qint64(ridgeTiles), 30000);
    }
    _grab(QStringLiteral("valley-deleted"));

    // A file that is no tile database: the import ends as a failure, with its reason.
    const QString notADatabase = _files.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(notADatabase);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("these are not map tiles\n") > 0);
    }
    progress.clear();
    texts.clear();
    _click(_findButton(QStringLiteral("Import")));
    QVERIFY(WindowTestSupport::acceptFileDialog(notADatabase));
    QTRY_VERIFY_WITH_TIMEOUT(_manager->importAction() == VyrMapEngineManager::ActionDone, 60000);
    QTRY_COMPARE(QQmlProperty::read(_find(QStringLiteral("actionStatus")), QStringLiteral("text")).toString(),
                 QStringLiteral("Import failed: Error opening import database"));
    _grab(QStringLiteral("import-failed"));
    _click(_find(QStringLiteral("actionCloseButton")));
    QTRY_VERIFY(!_find(QStringLiteral("actionPanel")));
    QVERIFY(_set(QStringLiteral("Ridge")) && _set(QStringLiteral("Ridge 01")));
}

void tst_OfflineMapPage::pageScrollsToItsButtons()
{
    // With two sets the page is taller than the window: its scroll bar shows, the Download
    // button lies below the window, and the wheel brings it in and back out.
    QTRY_VERIFY_WITH_TIMEOUT(_manager->tileSets()->count() >= 2, 30000);
    for (int i = 0; i < 200 && QQmlProperty::read(_page, QStringLiteral("contentY")).toDouble() > 0; ++i) {
        _wheel(1);
        QCoreApplication::processEvents();
    }
    QCOMPARE(QQmlProperty::read(_page, QStringLiteral("contentY")).toDouble(), 0.0);
    QQuickItem* bar = _find(QStringLiteral("offlineMapsScrollBar"));
    QVERIFY(bar);
    QVERIFY(bar->width() > 0 && bar->height() > 0);
    QCOMPARE(QQmlProperty::read(bar, QStringLiteral("policy")).toInt(), 2 /* ScrollBar.AlwaysOn */);
    QVERIFY(QQmlProperty::read(bar, QStringLiteral("size")).toDouble() < 1.0);
    QQuickItem* download = _find(QStringLiteral("startDownloadButton"));
    QQuickItem* exportButton = _find(QStringLiteral("exportButton"));
    QVERIFY(download && exportButton);
    QVERIFY(download->mapToScene(QPointF(0, download->height())).y() > _window->height());
    _grab(QStringLiteral("page-top"));

    // One notch moves the page a few lines; the bar follows.
    _wheel(-1);
    QTRY_VERIFY(QQmlProperty::read(_page, QStringLiteral("contentY")).toDouble() > 0);
    QVERIFY(QQmlProperty::read(bar, QStringLiteral("position")).toDouble() > 0);
    QVERIFY(_scrollTo(exportButton));
    QVERIFY(_scrollTo(download));
    QVERIFY(_inView(download));
    _grab(QStringLiteral("page-scrolled"));

    // Reached, the buttons take clicks: Select All at the top, then Select None again.
    _click(_find(QStringLiteral("selectAllButton")));
    QTRY_COMPARE(_manager->selectedCount(), _manager->tileSets()->count());
    QVERIFY(_scrollTo(exportButton));
    QVERIFY(QQmlProperty::read(exportButton, QStringLiteral("enabled")).toBool());
    _click(_find(QStringLiteral("selectNoneButton")));
    QTRY_COMPARE(_manager->selectedCount(), 0);
}

// The memory and disk limits of the tile cache are typed into their boxes: the map engine takes
// them (within their bounds) and the settings keep them for the next start.
void tst_OfflineMapPage::cacheLimitsWrittenAndKept_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<uint>("stored");

    QTest::newRow("disk") << "maxDiskCacheSpin" << "MaxDiskCache" << "2048" << 2048u;
    QTest::newRow("disk above the default") << "maxDiskCacheSpin" << "MaxDiskCache" << "40000" << 40000u;
    QTest::newRow("memory") << "maxMemCacheSpin" << "MaxMemoryCache" << "300" << 300u;
    QTest::newRow("memory above its bound") << "maxMemCacheSpin" << "MaxMemoryCache" << "5000" << 1024u;
}

void tst_OfflineMapPage::cacheLimitsWrittenAndKept()
{
    QFETCH(QString, box);
    QFETCH(QString, key);
    QFETCH(QString, typed);
    QFETCH(uint, stored);

    const bool disk = key == QLatin1String("MaxDiskCache");
    VyrMapEngine* engine = VyrMapEngine::instance();
    auto limit = [engine, disk]() { return disk ? engine->getMaxDiskCache() : engine->getMaxMemCache(); };
    const quint32 before = limit();
    QQuickItem* spin = _find(box);
    QVERIFY(spin);
    QVERIFY(_scrollTo(spin));
    QCOMPARE(QQmlProperty::read(spin, QStringLiteral("value")).toUInt(), before);
    auto* field = qvariant_cast<QQuickItem*>(QQmlProperty::read(spin, QStringLiteral("contentItem")));
    QVERIFY(field);
    WindowTestSupport::clickItem(_window, field);
    QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), 30000);
    QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(_window, Qt::Key_Backspace);
    for (const QChar c : typed) {
        QTest::keyClick(_window, c.toLatin1());
    }
    QTest::keyClick(_window, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(limit(), stored, 30000);
    QCOMPARE(QSettings().value(key).toUInt(), stored);
    QCOMPARE(QQmlProperty::read(spin, QStringLiteral("value")).toUInt(), stored);
    _grab(QStringLiteral("cache-limit-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));

    // Back to what it was, for the tests after this one.
    if (disk) {
        engine->setMaxDiskCache(before);
    } else {
        engine->setMaxMemCache(before);
    }
    QQmlProperty::write(spin, QStringLiteral("value"), before);
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_OfflineMapPage test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_OfflineMapPage.moc"
