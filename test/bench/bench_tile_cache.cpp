// Tile cache speed on a real SQLite file: reading one screen of 40 tiles from a cache of 100 000
// tiles through the cache worker, saving tiles as a bulk download does (all queued at once, or
// one after the other as replies arrive, which makes the worker publish its totals after every
// tile), and listing the tile sets with their totals.
#include "AppSettings.h"
#include "FakeSecretStore.h"
#include "MapProviderSettings.h"
#include "SettingsSecretStore.h"
#include "SettingsTestEnvironment.h"
#include "VyrMapEngine.h"
#include "VyrMapTasks.h"
#include "VyrMapTileSet.h"
#include "VyrMapUrlEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

constexpr int kCachedTiles = 100000;
constexpr int kScreenTiles = 40;
constexpr int kTileBytes   = 8192;   // beyond one database page, as real tiles are
constexpr int kUserSets    = 20;
constexpr int kSetTiles    = 500;    // per user set: half of them shared with the default set
const QString kType = QStringLiteral("Bing Satellite");

struct Cache {
    SettingsTestEnvironment                 env;
    FakeSecretStore                         store;
    QTemporaryDir                           dir;
    std::unique_ptr<AppSettings>            app;
    std::unique_ptr<MapProviderSettings>    hosts;
    std::unique_ptr<VyrMapEngine>           engine;
    int                                     nextX = 0;

    Cache()
    {
        SettingsSecrets::setStore(&store);
        app.reset(new AppSettings);
        hosts.reset(new MapProviderSettings);
        hosts->internetCheckHost()->setRawValue(QString());
        engine.reset(new VyrMapEngine(app.get(), hosts.get()));
        engine->init(dir.path());
        while (!engine->worker()->isValid() && !engine->worker()->hasFailed()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        _seed();
    }

    ~Cache()
    {
        engine.reset();
        SettingsSecrets::setStore(nullptr);
    }

    // 100 000 tiles of the default set at zoom 17, written in one transaction.
    void _seed()
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
            db.setDatabaseName(engine->getCachePath() + QStringLiteral("/vyrMapCache.db"));
            db.open();
            QSqlQuery query(db);
            db.transaction();
            query.prepare(QStringLiteral("INSERT INTO Tiles(hash, format, tile, size, type, date) VALUES(?, 'jpg', ?, ?, ?, ?)"));
            QSqlQuery link(db);
            link.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) VALUES(?, 1)"));
            const QByteArray bytes(kTileBytes, 'j');
            for (int i = 0; i < kCachedTiles; i++) {
                query.addBindValue(VyrMapEngine::getTileHash(kType, i % 400, i / 400, 17));
                query.addBindValue(bytes);
                query.addBindValue(kTileBytes);
                query.addBindValue(UrlFactory::mapIdOf(kType));
                query.addBindValue(1700000000 + i);
                query.exec();
                link.addBindValue(query.lastInsertId());
                link.exec();
            }
            // 20 offline sets, each with tiles of its own and tiles shared with the default set.
            QSqlQuery set(db);
            set.prepare(QStringLiteral("INSERT INTO TileSets(name, typeStr, minZoom, maxZoom, type, numTiles, date) "
                                       "VALUES(?, ?, 17, 17, ?, ?, 1700000000)"));
            QSqlQuery setLink(db);
            setLink.prepare(QStringLiteral("INSERT INTO SetTiles(tileID, setID) VALUES(?, ?)"));
            for (int s = 0; s < kUserSets; s++) {
                set.addBindValue(QStringLiteral("Set %1").arg(s, 2, 10, QLatin1Char('0')));
                set.addBindValue(kType);
                set.addBindValue(UrlFactory::mapIdOf(kType));
                set.addBindValue(2 * kSetTiles);
                set.exec();
                const QVariant setID = set.lastInsertId();
                for (int i = 0; i < kSetTiles; i++) {
                    if (i % 2 == 0) {
                        setLink.addBindValue(1 + s * kSetTiles + i);   // a tile of the default set
                    } else {
                        query.addBindValue(VyrMapEngine::getTileHash(kType, s * kSetTiles + i, 0, 18));
                        query.addBindValue(bytes);
                        query.addBindValue(kTileBytes);
                        query.addBindValue(UrlFactory::mapIdOf(kType));
                        query.addBindValue(1700000000);
                        query.exec();
                        setLink.addBindValue(query.lastInsertId());
                    }
                    setLink.addBindValue(setID);
                    setLink.exec();
                }
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("seed"));
    }

    /// Runs the event loop until done() holds.
    template <typename Done>
    static void spin(Done done)
    {
        while (!done()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            // Tasks released by the worker thread are deleted here (no event loop runs).
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

Cache* s_cache = nullptr;

Cache& cache()
{
    if (!s_cache) {
        s_cache = new Cache;
    }
    return *s_cache;
}

void BM_ReadScreenOf40Tiles(benchmark::State& state)
{
    // From an idle worker, or screen after screen (the worker publishes its totals after each
    // screen, and the next screen waits for that).
    const bool backToBack = state.range(0) != 0;
    Cache& c = cache();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> row(0, kCachedTiles / 400 - kScreenTiles / 8);
    std::uniform_int_distribution<int> column(0, 400 - 8);
    int totals = 0;
    QObject::connect(c.engine.get(), &VyrMapEngine::updateTotals, [&totals]() { totals++; });
    for (auto _ : state) {
        // An 8 x 5 block of neighbouring tiles, as a map view asks for them.
        const int x0 = column(random);
        const int y0 = row(random);
        int fetched = 0;
        const int totalsBefore = totals;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kScreenTiles; i++) {
            auto* task = new VyrFetchTileTask(VyrMapEngine::getTileHash(kType, x0 + i % 8, y0 + i / 8, 17));
            QObject::connect(task, &VyrFetchTileTask::tileFetched, [&fetched](VyrCacheTile* tile) {
                delete tile;
                fetched++;
            });
            c.engine->addTask(task);
        }
        Cache::spin([&fetched]() { return fetched == kScreenTiles; });
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (!backToBack) {
            Cache::spin([&totals, totalsBefore]() { return totals > totalsBefore; });
        }
    }
    QObject::disconnect(c.engine.get(), &VyrMapEngine::updateTotals, nullptr, nullptr);
    state.counters["tiles_per_s"] = benchmark::Counter(double(state.iterations()) * kScreenTiles, benchmark::Counter::kIsRate);
}

void BM_BulkSaveTiles(benchmark::State& state)
{
    Cache& c = cache();
    const bool oneAfterTheOther = state.range(0) != 0;
    const int batch = oneAfterTheOther ? 50 : 1000;
    const QByteArray bytes(16 * 1024, 's');
    for (auto _ : state) {
        int saved = 0;
        for (int i = 0; i < batch; i++) {
            const QString hash = VyrMapEngine::getTileHash(kType, c.nextX++, 0, 19);
            auto* task = new VyrSaveTileTask(new VyrCacheTile(hash, bytes, QStringLiteral("jpg"), kType, 1));
            QObject::connect(task, &QObject::destroyed, [&saved]() { saved++; });
            c.engine->addTask(task);
            if (oneAfterTheOther) {
                Cache::spin([&saved, i]() { return saved == i + 1; });
            }
        }
        Cache::spin([&saved, batch]() { return saved == batch; });
    }
    state.counters["tiles_per_s"] = benchmark::Counter(double(state.iterations()) * batch, benchmark::Counter::kIsRate);
}

void BM_ListTileSets(benchmark::State& state)
{
    Cache& c = cache();
    for (auto _ : state) {
        int  listed = 0;
        auto* task  = new VyrFetchTileSetTask;
        QObject::connect(task, &VyrFetchTileSetTask::tileSetFetched, [&listed](VyrCachedTileSet* set) {
            delete set;
            listed++;
        });
        c.engine->addTask(task);
        Cache::spin([&listed]() { return listed == kUserSets + 1; });
    }
    state.counters["sets"] = kUserSets + 1;
}

} // namespace

BENCHMARK(BM_ReadScreenOf40Tiles)->ArgName("back_to_back")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_ListTileSets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_BulkSaveTiles)->ArgName("one_by_one")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete s_cache;
    return 0;
}
