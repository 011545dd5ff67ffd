// Geotagging: loading 2000 photos of 8 MB each (the creation time read from each file's head
// only; the files are sparse, so the folder costs no disk), and loading a 1 GB ULog with 2000
// camera captures among other records, scanned once (peak memory reported as a counter).

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

#include "ExifJpegWriter.h"
#include "FlightLogWriters.h"
#include "GeoTagController.h"

namespace {

constexpr int    kImages = 2000;
constexpr qint64 kImageBytes = 8ll * 1024 * 1024;
constexpr qint64 kLogBytes = 1024ll * 1024 * 1024;
constexpr int    kCaptures = 2000;

// Holds both generated data sets. The builders below dereference it, so main creates it before any
// benchmark runs and resets it afterwards, which deletes the files.
std::unique_ptr<QTemporaryDir> g_dir;

// The process's peak resident memory in bytes (VmHWM).
qint64 peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        // Without a readable /proc the answer is -1, the same as for a status text that has no
        // VmHWM line.
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // The kernel reports kB behind some padding: the 6 characters of the label are cut,
            // the blanks trimmed and the number before the unit scaled, so "VmHWM:  2048 kB" gives
            // 2097152.
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    return -1;
}

// Writes the photos on the first call and returns the existing folder afterwards. The caller asks
// for it before its timed loop, so this work stays out of the figure.
QString imageFolder()
{
    const QString folder = g_dir->filePath(QStringLiteral("images"));
    if (QDir(folder).exists()) {
        return folder;
    }
    QDir().mkpath(folder);
    for (int i = 0; i < kImages; i++) {
        ExifJpegWriter writer;
        writer.withThumbnail = true;
        // The photos lie one second apart: i = 1999 gives minute 33 and second 19, so all 2000
        // times differ and stay within one hour.
        writer.dateTime = QStringLiteral("2023:05:07 09:%1:%2").arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                              .arg(i % 60, 2, 10, QLatin1Char('0')).toLatin1();
        QFile file(QDir(folder).filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'))));
        file.open(QIODevice::WriteOnly);
        file.write(writer.jpeg());
        file.resize(kImageBytes);       // a hole up to 8 MB behind the picture
    }
    return folder;
}

QString ulogFile()
{
    const QString path = g_dir->filePath(QStringLiteral("big.ulg"));
    if (QFile::exists(path)) {
        return path;
    }
    ULogWriter head;
    head.format("sensor_combined", "uint64_t timestamp;float[16000] data;");
    head.cameraCaptureFormat();
    // The ids 1 and 2 registered here are the ones the data records below carry, so they have to
    // be in the file before those records.
    head.addLogged(1, "sensor_combined");
    head.addLogged(2, "camera_capture");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(head.bytes());
    // Records of about 64 KB of another message, with a capture every few of them.
    QByteArray other;
    // The size field leaves out itself and the type byte: 2 bytes of id and 63998 of filler make
    // 64000, and the whole record takes 64003 bytes.
    appendLE<quint16>(other, 64000);
    other.append('D');
    appendLE<quint16>(other, 1);
    other.append(64000 - 2, char(0x11));
    const qint64 otherCount = kLogBytes / other.size();
    // 1 GiB / 64003 gives 16776 records, and 16776 / 2000 gives a capture after every 8th. That
    // spacing alone would yield 2097 captures, hence the cap in the loop.
    const qint64 every = otherCount / kCaptures;
    int captures = 0;
    for (qint64 i = 0; i < otherCount; i++) {
        file.write(other);
        if (i % every == 0 && captures < kCaptures) {
            ULogWriter capture;
            // Empties the new writer first, so that only the capture record itself lands in the
            // middle of the log.
            capture.bytes().clear();
            capture.capture(2, 1683443564000000ull + quint64(captures) * 2000000, quint32(captures + 1), 47.1, 8.2, 450.0f);
            file.write(capture.bytes());
            captures++;
        }
    }
    return path;
}

void BM_LoadImages2000x8MB(benchmark::State& state)
{
    const QString folder = imageFolder();
    for (auto _ : state) {
        GeoTagWorker worker;
        worker.setImageDirectory(folder);
        QElapsedTimer timer;
        timer.start();
        const bool ok = worker.loadImages();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (!ok || worker.imageCount() != kImages) {
            state.SkipWithError("images not loaded");
            return;
        }
    }
}

void BM_LoadULog1GB(benchmark::State& state)
{
    const QString path = ulogFile();
    // The high-water mark never falls during the life of the process, so writing the log or an
    // earlier benchmark may already have raised it. This baseline shows how much was there before
    // loading.
    const qint64 before = peakResident();
    for (auto _ : state) {
        GeoTagWorker worker;
        worker.setLogFile(path);
        QElapsedTimer timer;
        timer.start();
        const bool ok = worker.loadGeoTagFile();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (!ok || worker.geoTagCount() != kCaptures) {
            state.SkipWithError("log not loaded");
            return;
        }
    }
    state.counters["peak_MB"] = peakResident() / 1048576.0;
    // Negative when the peak stayed below the size of the log, which means the file was never
    // resident as a whole.
    state.counters["peak_over_log_MB"] = (peakResident() - QFileInfo(path).size()) / 1048576.0;
    state.counters["peak_before_MB"] = before / 1048576.0;
}

}

BENCHMARK(BM_LoadImages2000x8MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LoadULog1GB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    g_dir.reset(new QTemporaryDir);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_dir.reset();
    return 0;
}
