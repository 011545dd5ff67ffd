#include "AppSettings.h"
#include "Fact.h"
#include "FactMetaData.h"
#include "GStreamer.h"
#include "LoopbackVideoSender.h"
#include "SettingsManager.h"
#include "SubtitleWriter.h"
#include "ToolboxTestFixture.h"
#include "VehicleUserFeedback.h"
#include "VideoCameraStreams.h"
#include "VideoManager.h"
#include "VideoRecordingReader.h"
#include "VideoSettings.h"
#include "MultiVehicleManager.h"
#include "ProtocolTimeSource.h"
#include "Vehicle.h"
#include "VyrToolbox.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

#include <unistd.h>

// The video manager against real streams on loopback: the addresses it builds from the
// settings and from camera streams, its restarts with back-off, recording into a folder of
// the test's own, the storage limit, and the subtitle file beside a recording.
namespace {

QMutex      gLogMutex;
QStringList gLog;
QtMessageHandler gPreviousHandler = nullptr;

void collectingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&gLogMutex);
        gLog.append(message);
    }
    if (gPreviousHandler && (type != QtDebugMsg || qEnvironmentVariableIsSet("TST_ALL_LOG"))) {
        gPreviousHandler(type, context, message);
    }
}

int logCount(const QString& text)
{
    QMutexLocker lock(&gLogMutex);
    int count = 0;
    for (const QString& line : qAsConst(gLog)) {
        count += line.contains(text) ? 1 : 0;
    }
    return count;
}

void clearLog()
{
    QMutexLocker lock(&gLogMutex);
    gLog.clear();
}

class CapturingFeedback : public VehicleUserFeedback
{
public:
    void showAppMessage(const QString& text) override { messages.append(text); }
    QStringList messages;
};

class FakeTelemetry : public SubtitleTelemetrySource
{
public:
    QList<Fact*> telemetryFacts() override { return facts; }
    bool hasActiveVehicle() override { return active; }
    QList<Fact*> facts;
    bool active = true;
};

/// The camera streams the test gives a vehicle.
class FakeCameraStreams : public VideoCameraStreams
{
public:
    bool currentStream(VideoCameraStream& stream) const override
    {
        if (current.uri.isEmpty()) {
            return false;
        }
        stream = current;
        return true;
    }
    bool thermalStream(VideoCameraStream&) const override { return false; }
    void stopStream() override {}
    void resumeStream() override {}
    VideoCameraStream current;
};

Fact* makeFact(const QString& description, const QString& units, int decimals, double value, QObject* parent)
{
    auto* fact = new Fact(0, description, FactMetaData::valueTypeDouble, parent);
    auto* meta = new FactMetaData(FactMetaData::valueTypeDouble, fact);
    meta->setShortDescription(description);
    meta->setRawUnits(units);
    meta->setDecimalPlaces(decimals);
    fact->setMetaData(meta);
    fact->setRawValue(value);
    return fact;
}

} // namespace

class tst_VideoManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void sourceUri_data();
    void sourceUri();
    void cameraStreamUri_data();
    void cameraStreamUri();
    void backoffDoublesToLimit();
    void playsAgainWhenSenderReturns_data();
    void playsAgainWhenSenderReturns();
    void failingStreamBacksOff();
    void disabledSourceStopsAndClearsAddress();
    void cameraSourceGoesWithItsVehicle_data();
    void cameraSourceGoesWithItsVehicle();
    void streamStatusIsFollowed();
    void grabInPhotoFolderWrittenDifferently_data();
    void grabInPhotoFolderWrittenDifferently();
    void shutdownStopsForGood();
    void recordsFileWithSubtitles_data();
    void recordsFileWithSubtitles();
    void refusedRecordingIsShown();
    void oversizedStreamIsShownOnce();
    void recordingNamesAreFileNamesOnly_data();
    void recordingNamesAreFileNamesOnly();
    void storageLimitDeletesOldestOwnRecordings();
    void storageLimitReportsUndeletableFiles();
    void subtitleGolden();
    void subtitleGapWithoutVehicle();

private:
    VideoManager* manager() const { return _fixture.toolbox()->videoManager(); }
    VideoSettings* videoSettings() const { return _fixture.toolbox()->settingsManager()->videoSettings(); }
    void playUdp(LoopbackVideoSender& sender);

    ToolboxTestFixture _fixture;
    QTemporaryDir      _saveDir;
    CapturingFeedback  _feedback;
};

void tst_VideoManager::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("tst_VideoManager"));
    gPreviousHandler = qInstallMessageHandler(collectingHandler);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nVideoManagerLog.debug=true\nSubtitleWriterLog.debug=true"));
    char arg0[] = "tst_VideoManager";
    char* argv[] = { arg0, nullptr };
    GStreamer::initialize(1, argv, 0);
    QVERIFY(_saveDir.isValid());
    VehicleUserFeedback::setInstance(&_feedback);
}

void tst_VideoManager::cleanupTestCase()
{
    VehicleUserFeedback::setInstance(nullptr);
    qInstallMessageHandler(gPreviousHandler);
}

void tst_VideoManager::init()
{
    QVERIFY(_fixture.create());
    _fixture.toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(_saveDir.path());
    QDir().mkpath(_saveDir.path() + QStringLiteral("/Video"));
    _feedback.messages.clear();
    clearLog();
}

void tst_VideoManager::cleanup()
{
    _fixture.destroy();
}

void tst_VideoManager::sourceUri_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("uri");
    QTest::newRow("udp264") << "UDP h.264 Video Stream" << "udp://0.0.0.0:5600";
    QTest::newRow("udp265") << "UDP h.265 Video Stream" << "udp265://0.0.0.0:5600";
    QTest::newRow("mpegts") << "MPEG-TS (h.264) Video Stream" << "mpegts://0.0.0.0:5600";
    QTest::newRow("rtsp") << "RTSP Video Stream" << "rtsp://cam:8554/s";
    QTest::newRow("tcp") << "TCP-MPEG2 Video Stream" << "tcp://10.0.0.2:5000";
    QTest::newRow("solo") << "3DR Solo (requires restart)" << "udp://0.0.0.0:5600";
    QTest::newRow("parrot") << "Parrot Discovery" << "udp://0.0.0.0:8888";
    QTest::newRow("mantis") << "Yuneec Mantis G" << "rtsp://192.168.42.1:554/live";
    QTest::newRow("none") << "No Video Available" << "";
    QTest::newRow("disabled") << "Video Stream Disabled" << "";
    QTest::newRow("usb") << "Integrated Camera" << "";
}

void tst_VideoManager::sourceUri()
{
    QFETCH(QString, source);
    QFETCH(QString, uri);
    QCOMPARE(VideoManager::sourceUri(source, 5600, QStringLiteral("rtsp://cam:8554/s"), QStringLiteral("10.0.0.2:5000")), uri);
}

void tst_VideoManager::cameraStreamUri_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("source");
    QTest::newRow("udp port") << 1 << "5600" << "udp://0.0.0.0:5600" << "UDP h.264 Video Stream";
    QTest::newRow("udp uri") << 1 << "udp://0.0.0.0:5601" << "udp://0.0.0.0:5601" << "UDP h.264 Video Stream";
    QTest::newRow("udp port 0") << 1 << "0" << "" << "";
    QTest::newRow("udp port too big") << 1 << "70000" << "" << "";
    QTest::newRow("udp other scheme") << 1 << "file:///udp://x" << "" << "";
    QTest::newRow("rtsp") << 0 << "rtsp://10.0.0.9:8554/live" << "rtsp://10.0.0.9:8554/live" << "RTSP Video Stream";
    QTest::newRow("rtsp as http") << 0 << "http://10.0.0.9/live" << "" << "";
    QTest::newRow("rtsp bad port") << 0 << "rtsp://10.0.0.9:0/live" << "" << "";
    QTest::newRow("tcp") << 2 << "tcp://10.0.0.9:5000" << "tcp://10.0.0.9:5000" << "TCP-MPEG2 Video Stream";
    QTest::newRow("tcp without port") << 2 << "tcp://10.0.0.9" << "" << "";
    QTest::newRow("mpegts port") << 3 << "5602" << "mpegts://0.0.0.0:5602" << "MPEG-TS (h.264) Video Stream";
    QTest::newRow("mpegts text") << 3 << "abc" << "" << "";
    QTest::newRow("unknown type") << 7 << "rtsp://10.0.0.9/live" << "" << "";
}

void tst_VideoManager::cameraStreamUri()
{
    QFETCH(int, type);
    QFETCH(QString, announced);
    QFETCH(QString, uri);
    QFETCH(QString, source);
    VideoCameraStream stream;
    stream.type = type;
    stream.uri = announced;
    QString written = QStringLiteral("unset");
    QCOMPARE(VideoManager::cameraStreamUri(stream, &written), uri);
    QCOMPARE(written, source);
}

void tst_VideoManager::backoffDoublesToLimit()
{
    VideoRestartBackoff backoff;
    QList<int> delays;
    for (int i = 0; i < 7; ++i) {
        delays.append(backoff.nextDelayMs());
    }
    QCOMPARE(delays, (QList<int>{ 1000, 2000, 4000, 8000, 16000, 30000, 30000 }));
    backoff.reset();
    QCOMPARE(backoff.nextDelayMs(), 1000);
}

void tst_VideoManager::playUdp(LoopbackVideoSender& sender)
{
    QVERIFY(sender.start(LoopbackVideoSender::UdpRtpH264));
    const QUrl url(sender.uri());
    QVERIFY(url.port() > 0);
    videoSettings()->udpPort()->setRawValue(url.port());
    videoSettings()->videoSource()->setRawValue(QString::fromLatin1(VideoSettings::videoSourceUDPH264));
    QCOMPARE(manager()->videoUri(0), QStringLiteral("udp://0.0.0.0:%1").arg(url.port()));
    QTRY_VERIFY_WITH_TIMEOUT(manager()->streaming(), 30000);
}

// A sender that goes away and comes back (on the same port, as a camera that reboots): the
// receiver, stopped for silence, listens again at once each time, without growing delays, and
// plays the stream again from the returned sender's first keyframe, whatever the keyframe
// interval. The receiver's silence check runs on the test's clock: each time the sender comes
// back just before the check that would stop the silent receiver, its first keyframe reaching
// the receiver a moment before the check. A receiver that counted only what its jitter buffer
// had let through would take that stream for silent, stop, and lose the keyframe: its picture
// would come back a whole keyframe interval later (30 s here), not within the bound below.
void tst_VideoManager::playsAgainWhenSenderReturns_data()
{
    QTest::addColumn<int>("keyframeFrames");
    QTest::newRow("keyframe every 0.5 s") << 15;
    QTest::newRow("keyframe every 30 s") << 900;
}

void tst_VideoManager::playsAgainWhenSenderReturns()
{
    QFETCH(int, keyframeFrames);
    // The receivers are made with the toolbox: it is built again on the test's clock.
    _fixture.destroy();
    ManualProtocolTimeSource clock;
    ProtocolTimeSource::setInstance(&clock);
    struct Restore {
        ToolboxTestFixture& fixture;
        ~Restore()
        {
            fixture.destroy();
            ProtocolTimeSource::setInstance(nullptr);
        }
    } restore{ _fixture };
    QVERIFY(_fixture.create());

    LoopbackVideoSender::Options options = LoopbackVideoSender::keyframeParameterSets();
    LoopbackVideoSender sender;
    QVERIFY(sender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("red"), keyframeFrames, options));
    options.port = quint16(QUrl(sender.uri()).port());
    videoSettings()->udpPort()->setRawValue(options.port);
    videoSettings()->videoSource()->setRawValue(QString::fromLatin1(VideoSettings::videoSourceUDPH264));
    QTRY_VERIFY_WITH_TIMEOUT(manager()->streaming(), 60000);

    // Counted as the receiver emits them, on its own thread.
    VideoReceiver* receiver = manager()->videoReceiver();
    auto timeouts = std::make_shared<std::atomic<int>>(0);
    auto starts = std::make_shared<std::atomic<int>>(0);
    auto checks = std::make_shared<std::atomic<int>>(0);
    QObject::connect(receiver, &VideoReceiver::timeout, manager(), [timeouts]() { ++*timeouts; }, Qt::DirectConnection);
    QObject::connect(receiver, &VideoReceiver::onStartComplete, manager(), [starts](VideoReceiver::STATUS status) {
        if (status == VideoReceiver::STATUS_OK) {
            ++*starts;
        }
    }, Qt::DirectConnection);
    // The worker runs its tasks in turn: once a screenshot queued after a check is answered,
    // the check has run.
    QObject::connect(receiver, &VideoReceiver::onTakeScreenshotComplete, manager(), [checks]() { ++*checks; },
                     Qt::DirectConnection);
    const auto check = [&](qint64 msecs) {
        clock.advance(msecs);
        const int before = *checks;
        receiver->takeScreenshot(QString());
        QTRY_VERIFY_WITH_TIMEOUT(*checks > before, 30000);
    };

    for (int phase = 1; phase <= 2; ++phase) {
        const QString where = QStringLiteral("phase %1").arg(phase);
        sender.stop();
        // Whatever was on its way has arrived.
        QTest::qWait(300);
        // Silent: stopped, and the receiver started again at once stops again.
        const int timeoutsBefore = *timeouts;
        while (*timeouts < timeoutsBefore + 2) {
            check(1000);
            QVERIFY2(clock.nowMSecs() < 1000000 + 3600000, qPrintable(where));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!manager()->streaming(), 30000);
        QCOMPARE(logCount(QStringLiteral("Restarting video receiver 0 in")), 0);
        QCOMPARE(manager()->pendingRestartDelayMs(0), 1000);

        // The receiver listens again, and its silence is counted from its first check on; two
        // seconds of silence leave it. The next check, after one more second, stops it...
        // (Every stop for silence is followed by one start.)
        QTRY_VERIFY2_WITH_TIMEOUT(*starts >= *timeouts, qPrintable(where), 30000);
        const int timeoutsListening = *timeouts;
        check(1000);
        check(1000);
        check(1000);
        QCOMPARE(*timeouts, timeoutsListening);
        clock.stall(1000);

        // ...unless the stream has come back just before it.
        QVERIFY(sender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("red"), keyframeFrames, options));
        QTRY_VERIFY_WITH_TIMEOUT(!sender.keyframeTimes().isEmpty(), 30000);
        const qint64 firstKeyframe = sender.keyframeTimes().first();
        while (LoopbackVideoSender::steadyNowNsecs() - firstKeyframe < 100 * 1000000LL) {
            QTest::qWait(5);
        }
        check(0);
        QVERIFY2(*timeouts == timeoutsListening, qPrintable(where + QStringLiteral(": stopped though the stream was back")));

        // The picture is back from that keyframe, long before the next one.
        QTRY_VERIFY2_WITH_TIMEOUT(manager()->streaming(), qPrintable(where), 10000);
        QCOMPARE(manager()->videoUri(0), QStringLiteral("udp://0.0.0.0:%1").arg(options.port));
        QCOMPARE(*timeouts, timeoutsListening);
    }
}

// A stream that fails at once (nobody serves the RTSP address) is started again after 1 s,
// then 2 s: no busy loop.
void tst_VideoManager::failingStreamBacksOff()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    videoSettings()->rtspUrl()->setRawValue(QStringLiteral("rtsp://127.0.0.1:%1/video").arg(port));
    videoSettings()->videoSource()->setRawValue(QString::fromLatin1(VideoSettings::videoSourceRTSP));
    QTRY_VERIFY_WITH_TIMEOUT(logCount(QStringLiteral("Restarting video receiver 0 in 1000 ms")) >= 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(logCount(QStringLiteral("Restarting video receiver 0 in 2000 ms")) >= 1, 60000);
    QVERIFY(!manager()->streaming());
}

void tst_VideoManager::disabledSourceStopsAndClearsAddress()
{
    LoopbackVideoSender sender;
    playUdp(sender);
    clearLog();
    videoSettings()->videoSource()->setRawValue(QString::fromLatin1(VideoSettings::videoDisabled));
    QCOMPARE(manager()->videoUri(0), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!manager()->streaming(), 30000);
    QTest::qWait(1500);
    QCOMPARE(logCount(QStringLiteral("Restarting video receiver 0")), 0);
    QVERIFY(!manager()->streaming());

    // streamEnabled off does the same for a network source.
    videoSettings()->videoSource()->setRawValue(QString::fromLatin1(VideoSettings::videoSourceUDPH264));
    QTRY_VERIFY_WITH_TIMEOUT(manager()->streaming(), 30000);
    videoSettings()->streamEnabled()->setRawValue(false);
    QCOMPARE(manager()->videoUri(0), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!manager()->streaming(), 30000);
}

// A camera's stream writes its own video source; when the camera's vehicle goes, the source
// the operator had comes back (and with it no address of the camera's), unless the operator
// chose another source in between.
void tst_VideoManager::cameraSourceGoesWithItsVehicle_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("chosenMeanwhile");   // empty: none
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("uriAfter");
    QTest::newRow("no video before") << VideoSettings::videoSourceNoVideo << "" << VideoSettings::videoSourceNoVideo << "";
    QTest::newRow("rtsp before") << VideoSettings::videoSourceRTSP << "" << VideoSettings::videoSourceRTSP << "rtsp://192.0.2.7:8554/own";
    QTest::newRow("operator's choice kept") << VideoSettings::videoSourceNoVideo << VideoSettings::videoSourceUDPH265
                                            << VideoSettings::videoSourceUDPH265 << "udp265://0.0.0.0:%1";
}

void tst_VideoManager::cameraSourceGoesWithItsVehicle()
{
    QFETCH(QString, before);
    QFETCH(QString, chosenMeanwhile);
    QFETCH(QString, after);
    QFETCH(QString, uriAfter);
    Vehicle* vehicle = _fixture.toolbox()->multiVehicleManager()->offlineEditingVehicle();
    QVERIFY(vehicle);
    // Ports of the test's own: the receiver binds them.
    const quint16 cameraPort = LoopbackVideoSender::freeUdpPort();
    const quint16 ownPort = LoopbackVideoSender::freeUdpPort();
    FakeCameraStreams streams;
    streams.current = VideoCameraStream{ QString::number(cameraPort), 1, 640, 480, 60.0 };
    VideoCameraStreams::setLookup([&streams, vehicle](Vehicle* v) { return v == vehicle ? static_cast<VideoCameraStreams*>(&streams) : nullptr; });
    videoSettings()->rtspUrl()->setRawValue(QStringLiteral("rtsp://192.0.2.7:8554/own"));
    videoSettings()->udpPort()->setRawValue(ownPort);
    videoSettings()->videoSource()->setRawValue(before);

    manager()->_setActiveVehicle(vehicle);
    QCOMPARE(manager()->videoUri(0), QStringLiteral("udp://0.0.0.0:%1").arg(cameraPort));
    QCOMPARE(videoSettings()->videoSource()->rawValue().toString(), QString::fromLatin1(VideoSettings::videoSourceUDPH264));
    QVERIFY(manager()->hasVideo());
    if (!chosenMeanwhile.isEmpty()) {
        videoSettings()->videoSource()->setRawValue(chosenMeanwhile);
    }

    manager()->_setActiveVehicle(nullptr);
    VideoCameraStreams::setLookup(nullptr);
    QCOMPARE(videoSettings()->videoSource()->rawValue().toString(), after);
    QCOMPARE(manager()->videoUri(0), uriAfter.contains(QLatin1String("%1")) ? uriAfter.arg(ownPort) : uriAfter);
    QCOMPARE(manager()->hasVideo(), after != QLatin1String(VideoSettings::videoSourceNoVideo));
}

// A stream status that changes the camera stream's size is read again: the aspect ratio
// follows it.
void tst_VideoManager::streamStatusIsFollowed()
{
    Vehicle* vehicle = _fixture.toolbox()->multiVehicleManager()->offlineEditingVehicle();
    FakeCameraStreams streams;
    streams.current = VideoCameraStream{ QString::number(LoopbackVideoSender::freeUdpPort()), 1, 640, 480, 60.0 };
    VideoCameraStreams::setLookup([&streams, vehicle](Vehicle* v) { return v == vehicle ? static_cast<VideoCameraStreams*>(&streams) : nullptr; });
    manager()->_setActiveVehicle(vehicle);
    QCOMPARE(manager()->aspectRatio(), 640.0 / 480.0);
    QSignalSpy ratio(manager(), &VideoManager::aspectRatioChanged);
    streams.current.hResolution = 1920;
    streams.current.vResolution = 1080;
    emit streams.streamStatusChanged();
    QVERIFY(ratio.count() >= 1);
    QCOMPARE(manager()->aspectRatio(), 1920.0 / 1080.0);
    manager()->_setActiveVehicle(nullptr);
    VideoCameraStreams::setLookup(nullptr);
}

// A time-lapse grab names its file in the photo folder; the folder may be written otherwise
// than the settings give it (a trailing or doubled slash, "." and ".." parts, a link to it).
void tst_VideoManager::grabInPhotoFolderWrittenDifferently_data()
{
    QTest::addColumn<QString>("folderForm");
    QTest::newRow("as given") << "{photo}";
    QTest::newRow("trailing slash") << "{photo}/";
    QTest::newRow("doubled slash") << "{save}//Photo";
    QTest::newRow("dot parts") << "{save}/./Video/../Photo";
    QTest::newRow("link") << "{link}";
}

void tst_VideoManager::grabInPhotoFolderWrittenDifferently()
{
    QFETCH(QString, folderForm);
    const QString folder = _fixture.toolbox()->settingsManager()->appSettings()->photoSavePath();
    QVERIFY(!folder.isEmpty());
    QVERIFY(QDir().mkpath(folder));
    const QString link = _saveDir.filePath(QStringLiteral("photo-link"));
    QFile::remove(link);
    QVERIFY(QFile::link(folder, link));
    const QString written = QString(folderForm)
                                .replace(QLatin1String("{photo}"), folder)
                                .replace(QLatin1String("{save}"), _saveDir.path())
                                .replace(QLatin1String("{link}"), link);
    manager()->grabImage(written + QStringLiteral("/2024-05-01_14.03.07.250.jpg"));
    QCOMPARE(manager()->imageFile(), folder + QStringLiteral("/2024-05-01_14.03.07.250.jpg"));
    // Another folder is no photo folder.
    manager()->grabImage(_saveDir.filePath(QStringLiteral("Video/x.jpg")));
    QCOMPARE(manager()->imageFile(), folder + QStringLiteral("/2024-05-01_14.03.07.250.jpg"));
}

void tst_VideoManager::shutdownStopsForGood()
{
    LoopbackVideoSender sender;
    playUdp(sender);
    clearLog();
    manager()->shutdown();
    QTRY_VERIFY_WITH_TIMEOUT(!manager()->streaming(), 30000);
    QTest::qWait(2500);
    QCOMPARE(logCount(QStringLiteral("Restarting video receiver")), 0);
    QVERIFY(!manager()->streaming());
}

void tst_VideoManager::recordsFileWithSubtitles_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("extension");
    QTest::newRow("mkv") << 0 << "mkv";
    QTest::newRow("mov") << 1 << "mov";
    QTest::newRow("mp4") << 2 << "mp4";
}

void tst_VideoManager::recordsFileWithSubtitles()
{
    QFETCH(int, format);
    QFETCH(QString, extension);
    LoopbackVideoSender sender;
    playUdp(sender);
    videoSettings()->recordingFormat()->setRawValue(format);
    QElapsedTimer sinceStart;
    sinceStart.start();
    manager()->startRecording(QStringLiteral("flight"));
    const QString folder = _fixture.toolbox()->settingsManager()->appSettings()->videoSavePath();
    QCOMPARE(manager()->videoFile(), folder + QStringLiteral("/flight.") + extension);
    QTRY_VERIFY_WITH_TIMEOUT(manager()->recording(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(manager()->subtitleWriter()->isCapturing(), 30000);
    QElapsedTimer sinceFirstFrame;
    sinceFirstFrame.start();
    QTest::qWait(5000);
    const double shortest = sinceFirstFrame.elapsed() / 1000.0;
    manager()->stopRecording();
    QTRY_VERIFY_WITH_TIMEOUT(!manager()->recording(), 30000);
    const double longest = sinceStart.elapsed() / 1000.0;
    QVERIFY(!manager()->subtitleWriter()->isCapturing());

    // About 5 s: from the first keyframe in the file (at most half a second after the start)
    // to the stop; a busy machine stretches both.
    const VideoRecordingContents contents = readVideoRecording(manager()->videoFile());
    QVERIFY2(contents.ok, qPrintable(contents.error));
    QVERIFY2(contents.seconds() > shortest - 0.6 && contents.seconds() < longest + 0.6,
             qPrintable(QStringLiteral("%1 s, between %2 s and %3 s").arg(contents.seconds()).arg(shortest).arg(longest)));

    QFile ass(folder + QStringLiteral("/flight.ass"));
    QVERIFY(ass.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ass.readAll());
    QVERIFY(text.startsWith(QStringLiteral("[Script Info]\nTitle: Tarvelin Subtitle Telemetry file\n")));
    QVERIFY(text.contains(QStringLiteral("Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\\pos(10,35)}")));
    QVERIFY(_feedback.messages.isEmpty());
}

// Frames beyond the bound are not decoded: the user is told once, and the stream stays up.
void tst_VideoManager::oversizedStreamIsShownOnce()
{
    LoopbackVideoSender sender;
    sender.setFrameSize(QSize(VideoReceiver::kMaxFrameWidth + 16, 16));
    playUdp(sender);
    const QStringList expected = { QStringLiteral("The video stream's frames of 4112x16 are larger than 4096x4096 and are not shown.") };
    QTRY_COMPARE_WITH_TIMEOUT(_feedback.messages, expected, 30000);
    QTest::qWait(2000);
    QCOMPARE(_feedback.messages, expected);
    QVERIFY(manager()->streaming());
}

// A receiver that refuses to start recording (here: it records already) is shown to the user;
// the running recording keeps its file and its subtitles.
void tst_VideoManager::refusedRecordingIsShown()
{
    LoopbackVideoSender sender;
    playUdp(sender);
    manager()->startRecording(QStringLiteral("first"));
    QTRY_VERIFY_WITH_TIMEOUT(manager()->recording(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(manager()->subtitleWriter()->isCapturing(), 30000);
    const QString file = manager()->videoFile();
    QVERIFY(_feedback.messages.isEmpty());

    manager()->startRecording(QStringLiteral("second"));
    QTRY_COMPARE_WITH_TIMEOUT(_feedback.messages, QStringList{QStringLiteral("Unable to start video recording.")}, 30000);
    QCOMPARE(manager()->videoFile(), file);
    QVERIFY(manager()->recording());
    QCOMPARE(manager()->subtitleWriter()->fileName(), SubtitleWriter::subtitleFileName(file));

    manager()->stopRecording();
    QTRY_VERIFY_WITH_TIMEOUT(!manager()->recording(), 30000);
    QVERIFY(QDir(QFileInfo(file).path()).entryList({QStringLiteral("second*")}, QDir::Files).isEmpty());
    const VideoRecordingContents contents = readVideoRecording(file);
    QVERIFY2(contents.ok, qPrintable(contents.error));
}

void tst_VideoManager::recordingNamesAreFileNamesOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../escape";
    QTest::newRow("folder") << "sub/name";
    QTest::newRow("absolute") << "/tmp/name";
    QTest::newRow("dotdot") << "..";
}

void tst_VideoManager::recordingNamesAreFileNamesOnly()
{
    QFETCH(QString, name);
    manager()->startRecording(name);
    QCOMPARE(_feedback.messages.count(), 1);
    QVERIFY(manager()->videoFile().isEmpty());
    manager()->grabImage(name);
    QVERIFY(manager()->imageFile().isEmpty());

    // Without a save folder nothing lands at the filesystem root.
    _feedback.messages.clear();
    _fixture.toolbox()->settingsManager()->appSettings()->savePath()->setRawValue(QString());
    manager()->startRecording(QStringLiteral("ok"));
    QCOMPARE(_feedback.messages, QStringList{ QStringLiteral("Unabled to record video. Video save path must be specified in Settings.") });
    manager()->grabImage();
    QVERIFY(manager()->imageFile().isEmpty());
}

// Sparse files of 3 GiB each; a foreign file and the subtitle files are never counted or deleted.
void tst_VideoManager::storageLimitDeletesOldestOwnRecordings()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const qint64 gib = qint64(1) << 30;
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    const QStringList names = { "2024-05-01_10.00.00.mkv", "2024-05-01_11.00.00.2.mkv", "2024-05-01_12.00.00.mp4",
                                "2024-05-01_13.00.00.mov" };
    for (int i = 0; i < names.count(); ++i) {
        QFile file(dir.filePath(names[i]));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(3 * gib));
        QVERIFY(file.setFileTime(base.addSecs(i * 60), QFileDevice::FileModificationTime));
        file.close();
    }
    QFile foreign(dir.filePath(QStringLiteral("holiday.mkv")));
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    QVERIFY(foreign.resize(20 * gib));
    QVERIFY(foreign.setFileTime(base.addSecs(-3600), QFileDevice::FileModificationTime));
    foreign.close();
    QFile subtitle(dir.filePath(QStringLiteral("2024-05-01_10.00.00.ass")));
    QVERIFY(subtitle.open(QIODevice::WriteOnly));
    subtitle.close();
    // Recordings named through startRecording: known by their subtitle file beside them.
    for (const QString& name : { QStringLiteral("survey.mkv"), QStringLiteral("survey.2.mkv") }) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(2 * gib));
        QVERIFY(file.setFileTime(base.addSecs(-60), QFileDevice::FileModificationTime));
    }
    QFile surveySubtitle(dir.filePath(QStringLiteral("survey.ass")));
    QVERIFY(surveySubtitle.open(QIODevice::WriteOnly));
    surveySubtitle.close();

    // 4 GiB of named recordings and 12 GiB of time-stamped ones against a 13 GiB limit: the
    // named ones are the oldest and go, 12 GiB remain.
    VideoManager::cleanupOldVideos(dir.path(), qint64(13312) * 1048576);
    QCOMPARE(QDir(dir.path()).entryList({ QStringLiteral("survey*") }, QDir::Files, QDir::Name), QStringList{ "survey.ass" });

    // 12 GiB of own recordings against a 10240 MiB limit: the oldest goes, 9 GiB remain.
    VideoManager::cleanupOldVideos(dir.path(), qint64(10240) * 1048576);
    QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(left, (QStringList{ "2024-05-01_10.00.00.ass", "2024-05-01_11.00.00.2.mkv", "2024-05-01_12.00.00.mp4",
                                 "2024-05-01_13.00.00.mov", "holiday.mkv", "survey.ass" }));
    // 4096 MiB: 9 GiB down to 3 GiB (3 GiB < 4 GiB).
    VideoManager::cleanupOldVideos(dir.path(), qint64(4096) * 1048576);
    left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(left, (QStringList{ "2024-05-01_10.00.00.ass", "2024-05-01_13.00.00.mov", "holiday.mkv", "survey.ass" }));
}

// A folder the user cannot change: each failed delete is reported, counts as nothing freed,
// and the walk ends with the list.
void tst_VideoManager::storageLimitReportsUndeletableFiles()
{
    if (::geteuid() == 0) {
        QSKIP("root may delete files in a read-only folder");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList names = { "2024-05-01_10.00.00.mkv", "2024-05-01_11.00.00.mkv" };
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(3) << 30));
    }
    const QFile::Permissions before = QFile::permissions(dir.path());
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    clearLog();
    VideoManager::cleanupOldVideos(dir.path(), qint64(5) << 30);
    QVERIFY(QFile::setPermissions(dir.path(), before));
    QCOMPARE(logCount(QStringLiteral("Unable to remove old video file:")), 2);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), names);
}

void tst_VideoManager::subtitleGolden()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QObject owner;
    FakeTelemetry telemetry;
    telemetry.facts = { makeFact(QStringLiteral("Altitude"), QStringLiteral("m"), 1, 12.34, &owner),
                        makeFact(QStringLiteral("Speed"), QStringLiteral("m/s"), 2, 3.5, &owner),
                        makeFact(QStringLiteral("Höhe"), QString(), 0, 7, &owner) };
    qint64 now = 5000;
    SubtitleWriter writer;
    writer.setTelemetrySource(&telemetry);
    writer.setClock([&now]() { return now; });
    writer.setDateText([]() { return QStringLiteral("01/05/2024"); });

    // An old, longer file of the same name is replaced, not overwritten in part.
    const QString video = dir.filePath(QStringLiteral("2024-05-01_14.03.07.mkv"));
    {
        QFile old(dir.filePath(QStringLiteral("2024-05-01_14.03.07.ass")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(20000, 'x'));
    }
    writer.startCapturingTelemetry(video);
    QVERIFY(writer.isCapturing());
    now += 1000;
    writer._captureTelemetry();
    now += 1003;
    writer._captureTelemetry();
    writer.stopCapturingTelemetry();

    QFile golden(QFINDTESTDATA("data/subtitle_three_cells.ass"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QFile written(dir.filePath(QStringLiteral("2024-05-01_14.03.07.ass")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(written.readAll()), QString::fromUtf8(golden.readAll()));
}

// Without an active vehicle the seconds go on with empty texts; a timer held up writes the
// seconds it missed, so the times never drift from the recording clock.
void tst_VideoManager::subtitleGapWithoutVehicle()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QObject owner;
    FakeTelemetry telemetry;
    telemetry.facts = { makeFact(QStringLiteral("Altitude"), QStringLiteral("m"), 1, 12.34, &owner) };
    qint64 now = 0;
    SubtitleWriter writer;
    writer.setTelemetrySource(&telemetry);
    writer.setClock([&now]() { return now; });
    writer.setDateText([]() { return QStringLiteral("D"); });
    writer.startCapturingTelemetry(dir.filePath(QStringLiteral("a.mkv")));
    telemetry.active = false;
    now = 1000;
    writer._captureTelemetry();
    telemetry.active = true;
    now = 3000;     // one tick missed
    writer._captureTelemetry();
    writer.stopCapturingTelemetry();

    QFile file(dir.filePath(QStringLiteral("a.ass")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1String("{\\pos(10,35)}D"))) {
            lines.append(line.mid(12, 21));
        }
        if (line.contains(QLatin1String("{\\an3\\pos(295,1075)}"))) {
            lines.append(line.section(QLatin1Char('}'), 1));
        }
    }
    QCOMPARE(lines, (QStringList{ "", "0:00:00.00,0:00:01.00", "Altitude:", "0:00:01.00,0:00:02.00", "Altitude:",
                                  "0:00:02.00,0:00:03.00" }));
}

QTEST_MAIN(tst_VideoManager)
#include "tst_VideoManager.moc"
