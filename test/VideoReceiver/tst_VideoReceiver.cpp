/*
 * Drives a GstVideoReceiver through its public calls and checks the signals it answers with, while
 * the senders, the X server and the clock belong to the test process. Calls on the receiver return
 * before their work is done, so a test starts a sender, queues its calls, and then polls the
 * strings that ReceiverEvents collects or drains the receiver's queue before it compares. Qt log
 * messages go into a separate global list, which init() empties so that one test's messages cannot
 * satisfy another. Teardown has a fixed order: the receiver goes first, then the sinks and the
 * clock it works with, and the X server last.
 */
#include "GStreamer.h"
#include "GstVideoReceiver.h"
#include "LoopbackVideoSender.h"
#include "ProtocolTimeSource.h"
#include "VideoRecordingReader.h"
#include "XvfbServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <chrono>
#include <memory>
#include <thread>

// The receiver against real loopback streams sent by in-process pipelines: status answers,
// the source each address builds, decoding into a window on a real X server, recordings read
// back by a demuxer, the stream watchdog on the test's clock, and stopping while recording.
namespace {

// Guards gLog. Qt calls a message handler in the thread that logs, and the receiver has a worker
// thread besides the test's own.
QMutex      gLogMutex;
QStringList gLog;
// Set by initTestCase() and put back by cleanupTestCase(); in between, collectingHandler() passes
// messages on to it.
QtMessageHandler gPreviousHandler = nullptr;

// Stores each message as "category: text", so that a test can filter on "VideoReceiverLog: " to
// get one category's lines. The lock covers the append alone and is gone before the previous
// handler runs, so a slow or logging handler does not block other threads here.
void collectingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&gLogMutex);
        gLog.append(QStringLiteral("%1: %2").arg(QString::fromLatin1(context.category ? context.category : ""), message));
    }
    // Debug messages are collected in either case but printed only with TST_ALL_LOG set, which
    // keeps the test output short. Warnings and the other types are printed regardless.
    if (gPreviousHandler && (type != QtDebugMsg || qEnvironmentVariableIsSet("TST_ALL_LOG"))) {
        gPreviousHandler(type, context, message);
    }
}

// Copies and clears under one lock: a message that arrives from another thread lands either in
// this result or in the next one, and none is lost between the two steps.
QStringList takeLog()
{
    QMutexLocker lock(&gLogMutex);
    QStringList log = gLog;
    gLog.clear();
    return log;
}

// A value the enum does not know has no key, so the result is empty and the event reads "start:"
// with nothing after it. completions() then leaves it out, because it looks for ":STATUS_".
QString statusName(VideoReceiver::STATUS status)
{
    return QString::fromLatin1(QMetaEnum::fromType<VideoReceiver::STATUS>().valueToKey(status));
}

/// Every completion and state signal of a receiver, in the order the receiver emitted them.
/// The list outlives this object: the receiver may still signal while it is being stopped.
class ReceiverEvents
{
public:
    explicit ReceiverEvents(VideoReceiver* receiver)
        : _log(std::make_shared<Log>())
    {
        // The handlers capture this local copy of the pointer. Capturing the member would capture
        // "this" instead, and a signal emitted after this object's end would reach a dead object.
        std::shared_ptr<Log> log = _log;
        // Builds one handler per signal: "start" with STATUS_OK is logged as "start:STATUS_OK".
        // The name is kept as a bare pointer, so it has to be a string literal or something else
        // that lives as long as the connection.
        auto completion = [log](const char* name) {
            return [log, name](VideoReceiver::STATUS status) { log->add(QStringLiteral("%1:%2").arg(QLatin1String(name), statusName(status))); };
        };
        // The bool is formatted as a number, so the tests look for "streaming:1" and
        // "streaming:0", not for true and false.
        auto state = [log](const char* name) {
            return [log, name](bool active) { log->add(QStringLiteral("%1:%2").arg(QLatin1String(name)).arg(active)); };
        };
        // A direct connection runs the handler in the emitting thread before the emission returns.
        // That keeps the order of emission and needs no event loop; queued delivery would let a
        // test look at the log before the event is in it. It is also why Log needs a mutex.
        const auto direct = Qt::DirectConnection;
        QObject::connect(receiver, &VideoReceiver::onStartComplete, receiver, completion("start"), direct);
        QObject::connect(receiver, &VideoReceiver::onStopComplete, receiver, completion("stop"), direct);
        QObject::connect(receiver, &VideoReceiver::onStartDecodingComplete, receiver, completion("startDecoding"), direct);
        QObject::connect(receiver, &VideoReceiver::onStopDecodingComplete, receiver, completion("stopDecoding"), direct);
        QObject::connect(receiver, &VideoReceiver::onStartRecordingComplete, receiver, completion("startRecording"), direct);
        QObject::connect(receiver, &VideoReceiver::onStopRecordingComplete, receiver, completion("stopRecording"), direct);
        QObject::connect(receiver, &VideoReceiver::onTakeScreenshotComplete, receiver, completion("screenshot"), direct);
        QObject::connect(receiver, &VideoReceiver::streamingChanged, receiver, state("streaming"), direct);
        QObject::connect(receiver, &VideoReceiver::decodingChanged, receiver, state("decoding"), direct);
        QObject::connect(receiver, &VideoReceiver::recordingChanged, receiver, state("recording"), direct);
        QObject::connect(receiver, &VideoReceiver::recordingStarted, receiver, [log]() { log->add(QStringLiteral("recordingStarted")); }, direct);
        QObject::connect(receiver, &VideoReceiver::timeout, receiver, [log]() { log->add(QStringLiteral("timeout")); }, direct);
    }

    QStringList all() const { return _log->all(); }
    bool has(const QString& event) const { return all().contains(event); }
    /// Only the completion answers ("start:STATUS_OK", ...).
    QStringList completions() const
    {
        QStringList result;
        for (const QString& event : all()) {
            if (event.contains(QStringLiteral(":STATUS_"))) {
                result.append(event);
            }
        }
        return result;
    }
    /// Waits until the receiver has worked through everything queued so far.
    bool drain(VideoReceiver* receiver, int timeoutMsecs = 30000)
    {
        // The screenshot request serves as a marker behind the work queued earlier, since it is
        // answered with STATUS_NOT_IMPLEMENTED. Counting is needed because the answers of former
        // drains stay in the log: a second drain starts at 1 and waits for 2. This relies on no
        // older screenshot request still being unanswered.
        const int before = all().count(QStringLiteral("screenshot:STATUS_NOT_IMPLEMENTED"));
        receiver->takeScreenshot(QString());
        QDeadlineTimer deadline(timeoutMsecs);
        while (!deadline.hasExpired()) {
            if (all().count(QStringLiteral("screenshot:STATUS_NOT_IMPLEMENTED")) > before) {
                return true;
            }
            // Waits with the event loop running, so signals queued to the test's thread are
            // delivered meanwhile.
            QTest::qWait(5);
        }
        return false;
    }

private:
    // The mutex lives beside the list it guards, so both last until the final handler holding the
    // shared pointer is gone.
    struct Log {
        void add(const QString& event)
        {
            QMutexLocker lock(&mutex);
            events.append(event);
        }
        QStringList all()
        {
            QMutexLocker lock(&mutex);
            return events;
        }
        QMutex      mutex;
        QStringList events;
    };
    std::shared_ptr<Log> _log;
};

/// Stops and deletes a receiver, as its owner does.
struct ReceiverDeleter {
    // Runs stop() also for a receiver that a test has stopped already or has not started. A failed
    // check that returns early from a test ends here too, so the pipeline is stopped on that path
    // as well.
    void operator()(GstVideoReceiver* receiver) const
    {
        receiver->stop();
        delete receiver;
    }
};
using ReceiverPtr = std::unique_ptr<GstVideoReceiver, ReceiverDeleter>;

/// Finds the first element of the factory in bin (depth first); a new reference or null.
GstElement* findByFactory(GstBin* bin, const char* factory)
{
    GstIterator* it = gst_bin_iterate_recurse(bin);
    GValue item = G_VALUE_INIT;
    GstElement* found = nullptr;
    while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstElement* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* f = gst_element_get_factory(element);
        // An element need not come from a factory, so f may be null and is tested before its name
        // is read.
        if (f && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)), factory) == 0) {
            // The iterator's value owns the reference seen so far and drops it at the reset below.
            // The result needs one of its own, which the caller must release.
            found = GST_ELEMENT(gst_object_ref(element));
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

/// A receiver whose source construction a test can call.
class SourceProbeReceiver : public GstVideoReceiver
{
public:
    GstElement* makeSource(const QString& uri, int buffer)
    {
        // _makeSource() takes the address alone and reads the buffer from this member. start() is
        // not called here, so the value has to be put in place by hand. The source is then built
        // in the test's thread, with no worker involved.
        _buffer = buffer;
        return _makeSource(uri);
    }
};

// A new element has a floating reference, which the first bin to take it would claim. Sinking it
// here makes the caller an owner, so the element survives being put into and taken out of the
// receiver's pipeline; the caller unrefs it at the end.
GstElement* newFakeSink()
{
    return GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr)));
}

// Compares channel by channel, because lossy encoding and the conversion from YUV shift colours a
// little. Against pure red (255, 0, 0), a pixel (220, 30, 20) differs by 35, 30 and 20 and passes,
// while (200, 0, 0) differs by 55 in red and fails.
bool colorNear(QRgb pixel, QColor expected, int tolerance = 48)
{
    return qAbs(qRed(pixel) - expected.red()) <= tolerance && qAbs(qGreen(pixel) - expected.green()) <= tolerance
           && qAbs(qBlue(pixel) - expected.blue()) <= tolerance;
}

// The item fills the window, so a pixel grabbed anywhere in it belongs to the video. The black
// background differs from each colour that decodesIntoWindow() expects, so a window without a
// frame cannot pass for a drawn one.
const char* const kVideoWindowQml = R"(
import QtQuick 2.12
import QtQuick.Window 2.12
import org.freedesktop.gstreamer.GLVideoItem 1.0

Window {
    width: 320
    height: 240
    visible: true
    color: "black"
    GstGLVideoItem {
        objectName: "video"
        anchors.fill: parent
    }
}
)";

/// The window of kVideoWindowQml, shown, and its video item.
bool showVideoWindow(QQmlEngine& engine, std::unique_ptr<QObject>& root, QQuickWindow*& window, QQuickItem*& item)
{
    // The created object belongs to root, while the component may go at the end of this function.
    // The engine has to outlive root, which is why callers declare it first.
    QQmlComponent component(&engine);
    component.setData(kVideoWindowQml, QUrl(QStringLiteral("qrc:/test/VideoWindow.qml")));
    root.reset(component.create());
    if (!root) {
        qWarning() << component.errorString();
        return false;
    }
    window = qobject_cast<QQuickWindow*>(root.get());
    // The scene graph is set up once the window is exposed. Callers ask for the graphics API and
    // create a sink for the item right afterwards, so returning earlier would be too soon.
    if (!window || !QTest::qWaitForWindowExposed(window, 30000)) {
        return false;
    }
    item = window->findChild<QQuickItem*>(QStringLiteral("video"));
    return item != nullptr;
}

} // namespace

// Lets the enum travel through QTest's data columns and QFETCH. It has to stand at global scope,
// outside the unnamed namespace, and before its first use there.
Q_DECLARE_METATYPE(LoopbackVideoSender::Kind)

class tst_VideoReceiver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void statusAnswers_data();
    void statusAnswers();
    void sourceForAddress_data();
    void sourceForAddress();
    void decodesIntoWindow_data();
    void decodesIntoWindow();
    void oversizedFramesNotDecoded();
    void recordsToFile_data();
    void recordsToFile();
    void silentStreamTimesOut();
    void waitsForKeyframeOfLongGop_data();
    void waitsForKeyframeOfLongGop();
    void destructorWaitsForWorker();
    void stopWhileRecordingWithDeadSender();
    void stopWhileRecordingDrainIsBounded();
    void passwordNeverLogged();

private:
    // Shared by the tests that write files, hence their differing file names. It is removed
    // together with the test object.
    QTemporaryDir _folder;
};

void tst_VideoReceiver::initTestCase()
{
    QVERIFY(_folder.isValid());
    gPreviousHandler = qInstallMessageHandler(collectingHandler);
    // Debug output of these two categories must be on, because passwordNeverLogged() looks for
    // lines of both.
    QLoggingCategory::setFilterRules(QStringLiteral("VideoReceiverLog.debug=true\nGStreamerAPILog.debug=true"));
}

void tst_VideoReceiver::cleanupTestCase()
{
    qInstallMessageHandler(gPreviousHandler);
}

void tst_VideoReceiver::init()
{
    takeLog();
}

// Each row runs its operations on a new receiver and compares the completions answered, in
// order; "udp" is an address on a free port of the test's own.
void tst_VideoReceiver::statusAnswers_data()
{
    // An operation is a name, optionally followed by a colon and an argument; statusAnswers()
    // interprets it. The expected list holds completions only, so state signals such as
    // "streaming:1" do not have to be foreseen.
    QTest::addColumn<QStringList>("operations");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty address") << QStringList{"start:"} << QStringList{"start:STATUS_INVALID_URL"};
    QTest::newRow("unknown scheme") << QStringList{"start:http://127.0.0.1:1/video"} << QStringList{"start:STATUS_FAIL"};
    QTest::newRow("second start") << QStringList{"start:udp", "start:udp"}
                                  << QStringList{"start:STATUS_OK", "start:STATUS_INVALID_STATE"};
    // Compare with the next row: a stop without a preceding start gets no answer at all, but after
    // a start that failed it is answered with STATUS_OK.
    QTest::newRow("stop never started") << QStringList{"stop"} << QStringList{};
    QTest::newRow("stop after failed start") << QStringList{"start:bogus://x", "stop"}
                                             << QStringList{"start:STATUS_FAIL", "stop:STATUS_OK"};
    QTest::newRow("stop after start") << QStringList{"start:udp", "stop"} << QStringList{"start:STATUS_OK", "stop:STATUS_OK"};
    QTest::newRow("decoding before start") << QStringList{"startDecoding"} << QStringList{"startDecoding:STATUS_OK"};
    QTest::newRow("decoding twice") << QStringList{"start:udp", "startDecoding", "startDecoding"}
                                    << QStringList{"start:STATUS_OK", "startDecoding:STATUS_OK", "startDecoding:STATUS_INVALID_STATE"};
    QTest::newRow("decoding into an element without sink pad") << QStringList{"startDecoding:nopad"}
                                                               << QStringList{"startDecoding:STATUS_FAIL"};
    QTest::newRow("stop decoding while not decoding") << QStringList{"start:udp", "stopDecoding"}
                                                      << QStringList{"start:STATUS_OK", "stopDecoding:STATUS_INVALID_STATE"};
    QTest::newRow("recording without pipeline") << QStringList{"startRecording:0"} << QStringList{"startRecording:STATUS_INVALID_STATE"};
    // The number is cast to FILE_FORMAT without a check in the test, so it is the receiver that
    // has to turn it down. The refusal is STATUS_FAIL, as opposed to the STATUS_INVALID_STATE for
    // a recording at the wrong moment.
    QTest::newRow("recording in format 3") << QStringList{"start:udp", "startRecording:3"}
                                           << QStringList{"start:STATUS_OK", "startRecording:STATUS_FAIL"};
    QTest::newRow("recording twice") << QStringList{"start:udp", "startRecording:0", "startRecording:1"}
                                     << QStringList{"start:STATUS_OK", "startRecording:STATUS_OK", "startRecording:STATUS_INVALID_STATE"};
    QTest::newRow("stop recording while not recording") << QStringList{"start:udp", "stopRecording"}
                                                        << QStringList{"start:STATUS_OK", "stopRecording:STATUS_INVALID_STATE"};
    QTest::newRow("screenshot") << QStringList{"takeScreenshot"} << QStringList{"screenshot:STATUS_NOT_IMPLEMENTED"};
}

void tst_VideoReceiver::statusAnswers()
{
    QFETCH(QStringList, operations);
    QFETCH(QStringList, expected);

    ReceiverPtr receiver(new GstVideoReceiver);
    ReceiverEvents events(receiver.get());
    // One port per row: "second start" thus uses the same address twice, while a row does not
    // depend on the port of the one before.
    const QString udp = QStringLiteral("udp://127.0.0.1:%1").arg(LoopbackVideoSender::freeUdpPort());
    GstElement* sink = newFakeSink();
    // An empty bin is a valid element that has no pads, which is what the "nopad" argument needs.
    GstElement* noPad = GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr)));
    int file = 0;

    for (const QString& operation : operations) {
        const QString name = operation.section(QLatin1Char(':'), 0, 0);
        const QString argument = operation.section(QLatin1Char(':'), 1);
        if (name == QLatin1String("start")) {
            receiver->start(argument == QLatin1String("udp") ? udp : argument, 5);
        } else if (name == QLatin1String("stop")) {
            receiver->stop();
        } else if (name == QLatin1String("startDecoding")) {
            receiver->startDecoding(argument == QLatin1String("nopad") ? noPad : sink);
        } else if (name == QLatin1String("stopDecoding")) {
            receiver->stopDecoding();
        } else if (name == QLatin1String("startRecording")) {
            // The counter gives each recording of a row its own file, so that in "recording twice"
            // the second request is refused for the state and not for a path in use.
            const QString path = _folder.filePath(QStringLiteral("status-%1-%2.mkv").arg(QTest::currentDataTag()).arg(file++));
            receiver->startRecording(path, static_cast<VideoReceiver::FILE_FORMAT>(argument.toInt()));
        } else if (name == QLatin1String("stopRecording")) {
            receiver->stopRecording();
        } else if (name == QLatin1String("takeScreenshot")) {
            receiver->takeScreenshot(_folder.filePath(QStringLiteral("shot.jpg")));
        }
    }
    QVERIFY(events.drain(receiver.get()));
    QStringList answered = events.completions();
    answered.removeLast(); // the drain's own answer
    QCOMPARE(answered, expected);

    // The receiver goes before the test's references to the elements, since its pipeline may still
    // hold the sink until it is stopped.
    receiver.reset();
    gst_object_unref(sink);
    gst_object_unref(noPad);
}

void tst_VideoReceiver::sourceForAddress_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<int>("buffer");
    QTest::addColumn<QString>("factory");     // the element "source"; empty: no source
    QTest::addColumn<QString>("encoding");    // RTP encoding in the source's caps; empty: no caps
    QTest::addColumn<bool>("demuxer");
    QTest::addColumn<bool>("jitterBuffer");

    QTest::newRow("udp") << "udp://0.0.0.0:5600" << 0 << "udpsrc" << "H264" << false << true;
    // Differs from the row above in the buffer alone: with -1 the RTP source is built without a
    // jitter buffer, with 0 it has one.
    QTest::newRow("udp low latency") << "udp://0.0.0.0:5600" << -1 << "udpsrc" << "H264" << false << false;
    QTest::newRow("udp265") << "udp265://0.0.0.0:5600" << 0 << "udpsrc" << "H265" << false << true;
    QTest::newRow("mpegts") << "mpegts://0.0.0.0:5600" << 0 << "udpsrc" << "" << true << false;
    QTest::newRow("tcp") << "tcp://127.0.0.1:5600" << 0 << "tcpclientsrc" << "" << true << false;
    QTest::newRow("tsusb") << "tsusb://0.0.0.0:5600" << 0 << "udpsrc" << "" << false << false;
    QTest::newRow("rtsp") << "rtsp://127.0.0.1:8554/video" << 0 << "rtspsrc" << "" << false << false;
    // The scheme is the address's prefix: a "tcp://" further on changes nothing.
    QTest::newRow("rtsp holding tcp://") << "rtsp://127.0.0.1:8554/video?relay=tcp://10.0.0.1:5600" << 0 << "rtspsrc" << ""
                                         << false << false;
    QTest::newRow("udp in the middle") << "http://host/udp://0.0.0.0:5600" << 0 << "" << "" << false << false;
    QTest::newRow("unknown") << "http://127.0.0.1/video" << 0 << "" << "" << false << false;
}

void tst_VideoReceiver::sourceForAddress()
{
    QFETCH(QString, uri);
    QFETCH(int, buffer);
    QFETCH(QString, factory);
    QFETCH(QString, encoding);
    QFETCH(bool, demuxer);
    QFETCH(bool, jitterBuffer);

    // A plain object without ReceiverPtr will do, as start() is not called and there is nothing to
    // stop.
    SourceProbeReceiver receiver;
    GstElement* bin = receiver.makeSource(uri, buffer);
    if (factory.isEmpty()) {
        QVERIFY(!bin);
        return;
    }
    QVERIFY(bin);
    // Turns the floating reference of the new bin into one the test owns; the unref at the end
    // then frees the bin with its children. The source and the elements from findByFactory() come
    // with references of their own, released separately.
    gst_object_ref_sink(bin);
    GstElement* source = gst_bin_get_by_name(GST_BIN(bin), "source");
    QVERIFY(source);
    QCOMPARE(QString::fromLatin1(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(gst_element_get_factory(source)))), factory);

    if (factory == QLatin1String("udpsrc")) {
        gint port = 0;
        GstCaps* caps = nullptr;
        g_object_get(source, "port", &port, "caps", &caps, nullptr);
        QCOMPARE(port, 5600);
        QString captured;
        // Caps that were not set come back as null. The captured name then stays empty and matches
        // the empty "encoding" of rows such as "mpegts".
        if (caps) {
            captured = QString::fromLatin1(gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name"));
            gst_caps_unref(caps);
        }
        QCOMPARE(captured, encoding);
    } else if (factory == QLatin1String("rtspsrc")) {
        gchar* location = nullptr;
        guint latency = 0;
        g_object_get(source, "location", &location, "latency", &latency, nullptr);
        QCOMPARE(QString::fromUtf8(location), uri);
        // The row's buffer is 0, yet the element must not be left with its own default of 2000 ms:
        // this value shows that the receiver sets the latency itself.
        QCOMPARE(latency, 17u);
        g_free(location);
    } else if (factory == QLatin1String("tcpclientsrc")) {
        gint port = 0;
        gchar* host = nullptr;
        g_object_get(source, "port", &port, "host", &host, nullptr);
        QCOMPARE(port, 5600);
        QCOMPARE(QString::fromUtf8(host), QStringLiteral("127.0.0.1"));
        g_free(host);
    }

    GstElement* demux = findByFactory(GST_BIN(bin), "tsdemux");
    GstElement* jitter = findByFactory(GST_BIN(bin), "rtpjitterbuffer");
    // Compares presence with the row in both directions, so a demuxer or jitter buffer that is
    // there without being wanted fails just like a missing one.
    QCOMPARE(demux != nullptr, demuxer);
    QCOMPARE(jitter != nullptr, jitterBuffer);
    if (demux) {
        gst_object_unref(demux);
    }
    if (jitter) {
        gst_object_unref(jitter);
    }
    gst_object_unref(source);
    gst_object_unref(bin);
}

void tst_VideoReceiver::decodesIntoWindow_data()
{
    QTest::addColumn<LoopbackVideoSender::Kind>("kind");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("buffer");
    QTest::addColumn<QString>("pixelFormat");

    // The patterns are of a single colour, so the test can sample any point of the picture without
    // knowing its layout.
    QTest::newRow("udp") << LoopbackVideoSender::UdpRtpH264 << "red" << QColor(255, 0, 0) << 0 << "I420";
    QTest::newRow("udp low latency") << LoopbackVideoSender::UdpRtpH264 << "blue" << QColor(0, 0, 255) << -1 << "I420";
    // H.264 High 4:4:4 at 10 bits: the decoder's format goes through a converter to the sink.
    QTest::newRow("udp 4:4:4 10-bit") << LoopbackVideoSender::UdpRtpH264 << "green" << QColor(0, 255, 0) << 0 << "Y444_10LE";
    QTest::newRow("mpegts") << LoopbackVideoSender::UdpMpegTs << "green" << QColor(0, 255, 0) << 0 << "I420";
    QTest::newRow("tcp") << LoopbackVideoSender::TcpMpegTs << "blue" << QColor(0, 0, 255) << 0 << "I420";
    QTest::newRow("rtsp") << LoopbackVideoSender::Rtsp << "white" << QColor(255, 255, 255) << 0 << "I420";
}

void tst_VideoReceiver::decodesIntoWindow()
{
    QFETCH(LoopbackVideoSender::Kind, kind);
    QFETCH(QString, pattern);
    QFETCH(QColor, color);
    QFETCH(int, buffer);
    QFETCH(QString, pixelFormat);

    // Locals are destroyed in reverse order, so if a check returns early the receiver goes first,
    // then the sender, the window and finally the engine.
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    QQuickItem* item = nullptr;
    QVERIFY(showVideoWindow(engine, root, window, item));
    const bool software = window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;

    LoopbackVideoSender sender;
    LoopbackVideoSender::Options options;
    options.pixelFormat = pixelFormat;
    // The third argument is the keyframe interval in frames. 15 frames are half a second at the
    // rate where 30 make one second, so a decoder that joins late has a short wait.
    QVERIFY(sender.start(kind, pattern, 15, options));

    void* sink = GStreamer::createVideoSink(nullptr, item);
    QVERIFY(sink);
    ReceiverPtr receiver(new GstVideoReceiver);
    ReceiverEvents events(receiver.get());
    QSize videoSize;
    // With the test object as context, a signal from another thread is queued to the test's
    // thread. The lambda therefore runs while the test waits, and videoSize needs no lock.
    connect(receiver.get(), &VideoReceiver::videoSizeChanged, this, [&videoSize](QSize size) { videoSize = size; });
    receiver->start(sender.uri(), 10, buffer);
    receiver->startDecoding(sink);

    if (software) {
        // Qt Quick's software renderer has no OpenGL for the video item: the receiver reports
        // the failure as a stop instead of showing frames.
        QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("stop:STATUS_OK")), 30000);
        QVERIFY(!events.has(QStringLiteral("decoding:1")));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("decoding:1")), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(videoSize, QSize(320, 240), 30000);
        // The pattern's colour fills the window once frames are drawn.
        QImage shot;
        // "decoding:1" does not mean that the window has been redrawn with a frame, so the picture
        // is grabbed until it fits. Two points are compared, in a 320 by 240 picture (160, 120)
        // and (80, 60), so that a partly filled window does not end the loop.
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            shot = window->grabWindow();
            if (colorNear(shot.pixel(shot.width() / 2, shot.height() / 2), color)
                && colorNear(shot.pixel(shot.width() / 4, shot.height() / 4), color)) {
                break;
            }
            QTest::qWait(50);
        }
        // Saved before the check below, so a run that fails leaves its picture behind as well.
        QDir().mkpath(QStringLiteral(OSTREVANE_BINARY_DIR "/test-screenshots"));
        shot.save(QStringLiteral(OSTREVANE_BINARY_DIR "/test-screenshots/tst_VideoReceiver-%1.png").arg(QTest::currentDataTag()));
        QVERIFY2(colorNear(shot.pixel(shot.width() / 2, shot.height() / 2), color),
                 qPrintable(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)).name()));

        receiver->stopDecoding();
        QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("decoding:0")), 30000);
        // Looked up without waiting: the answer has to be in the log by the time the state change
        // is.
        QVERIFY(events.has(QStringLiteral("stopDecoding:STATUS_OK")));
    }

    // With the software renderer the log already holds a "stop:STATUS_OK" from the receiver's own
    // stop, so the wait below ends at once in that case.
    receiver->stop();
    QTRY_VERIFY_WITH_TIMEOUT(events.completions().contains(QStringLiteral("stop:STATUS_OK")), 30000);
    // Stopped means stopped: the source has let its port go (also after a failed video sink).
    const QUrl address(sender.uri());
    // For these two schemes the receiver is the side that binds the port; for TCP and RTSP it
    // connects to the sender. DontShareAddress makes the bind fail as long as another socket holds
    // the port.
    if (address.scheme() == QLatin1String("udp") || address.scheme() == QLatin1String("mpegts")) {
        QUdpSocket socket;
        QVERIFY2(socket.bind(QHostAddress(QHostAddress::LocalHost), quint16(address.port()), QUdpSocket::DontShareAddress),
                 qPrintable(socket.errorString()));
    }
    // The sink is released only after the receiver that used it is gone.
    receiver.reset();
    GStreamer::releaseVideoSink(sink);
}

void tst_VideoReceiver::oversizedFramesNotDecoded()
{
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
    QQuickItem* item = nullptr;
    QVERIFY(showVideoWindow(engine, root, window, item));

    // Wider than the bound, cheap to encode: refused before the decoder takes it.
    LoopbackVideoSender sender;
    // Just the width exceeds its bound, by 16 pixels; the height of 16 keeps the picture small.
    sender.setFrameSize(QSize(VideoReceiver::kMaxFrameWidth + 16, 16));
    QVERIFY(sender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("red")));

    void* sink = GStreamer::createVideoSink(nullptr, item);
    QVERIFY(sink);
    ReceiverPtr receiver(new GstVideoReceiver);
    ReceiverEvents events(receiver.get());
    QList<QSize> refused;
    // Collects the sizes instead of setting a flag, so that a refusal repeated for later frames
    // would show up in the count.
    connect(receiver.get(), &VideoReceiver::frameSizeRefused, this, [&refused](QSize size) { refused.append(size); });
    receiver->start(sender.uri(), 10, 0);
    receiver->startDecoding(sink);

    QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, 30000);
    QCOMPARE(refused.first(), QSize(VideoReceiver::kMaxFrameWidth + 16, 16));
    // The stream goes on, undecoded: no decoding, no stop and start again, told once.
    QTest::qWait(3000);
    // Lets the worker finish what is queued before the checks that something did not happen;
    // otherwise they could pass simply because they came too early.
    QVERIFY(events.drain(receiver.get()));
    QVERIFY2(!events.has(QStringLiteral("decoding:1")), qPrintable(events.all().join(' ')));
    QVERIFY2(!events.completions().contains(QStringLiteral("stop:STATUS_OK")), qPrintable(events.all().join(' ')));
    QVERIFY(!events.has(QStringLiteral("timeout")));
    QCOMPARE(refused.count(), 1);

    receiver->stop();
    QTRY_VERIFY_WITH_TIMEOUT(events.completions().contains(QStringLiteral("stop:STATUS_OK")), 30000);
    receiver.reset();
    GStreamer::releaseVideoSink(sink);
}

void tst_VideoReceiver::recordsToFile_data()
{
    QTest::addColumn<LoopbackVideoSender::Kind>("kind");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");

    // Each row has its own file name, because the files of all rows end up in the same temporary
    // folder.
    QTest::newRow("udp mkv") << LoopbackVideoSender::UdpRtpH264 << int(VideoReceiver::FILE_FORMAT_MKV) << "udp.mkv";
    QTest::newRow("udp mov") << LoopbackVideoSender::UdpRtpH264 << int(VideoReceiver::FILE_FORMAT_MOV) << "udp.mov";
    QTest::newRow("udp mp4") << LoopbackVideoSender::UdpRtpH264 << int(VideoReceiver::FILE_FORMAT_MP4) << "udp.mp4";
    QTest::newRow("mpegts mp4") << LoopbackVideoSender::UdpMpegTs << int(VideoReceiver::FILE_FORMAT_MP4) << "mpegts.mp4";
    QTest::newRow("tcp mkv") << LoopbackVideoSender::TcpMpegTs << int(VideoReceiver::FILE_FORMAT_MKV) << "tcp.mkv";
    QTest::newRow("rtsp mov") << LoopbackVideoSender::Rtsp << int(VideoReceiver::FILE_FORMAT_MOV) << "rtsp.mov";
    // A folder name beyond ASCII: the file sink gets the name in UTF-8.
    QTest::newRow("non-ASCII folder") << LoopbackVideoSender::UdpRtpH264 << int(VideoReceiver::FILE_FORMAT_MKV)
                                      << QString::fromUtf8("Видео é/запись.mkv");
}

void tst_VideoReceiver::recordsToFile()
{
    QFETCH(LoopbackVideoSender::Kind, kind);
    QFETCH(int, format);
    QFETCH(QString, name);

    const QString path = _folder.filePath(name);
    // Needed for the row whose name includes a folder; for the others the folder exists already
    // and the call succeeds without doing anything.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));

    // A keyframe every second, so that the first frames recorded are not all keyframes.
    LoopbackVideoSender sender;
    QVERIFY(sender.start(kind, QStringLiteral("smpte"), 30));
    ReceiverPtr receiver(new GstVideoReceiver);
    ReceiverEvents events(receiver.get());
    receiver->start(sender.uri(), 10);
    // A recording needs a running pipeline; asked for without one, it is answered with
    // STATUS_INVALID_STATE, as statusAnswers() shows.
    QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("streaming:1")), 30000);

    receiver->startRecording(path, static_cast<VideoReceiver::FILE_FORMAT>(format));
    QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("recordingStarted")), 30000);
    // The clock starts at recordingStarted and not at the request. The time spent waiting for a
    // keyframe to begin with is not in the file and would distort the comparison of the lengths
    // below.
    QElapsedTimer recorded;
    recorded.start();
    QVERIFY(events.has(QStringLiteral("startRecording:STATUS_OK")));
    QVERIFY(events.has(QStringLiteral("recording:1")));
    QTest::qWait(3000);
    receiver->stopRecording();
    // Read right after the request, before the wait for "recording:0", so that the time taken to
    // finish the file does not count as recorded.
    const qint64 recordedMsecs = recorded.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("recording:0")), 30000);
    QVERIFY(events.has(QStringLiteral("stopRecording:STATUS_OK")));
    // The stream goes on after the recording.
    QVERIFY(!events.has(QStringLiteral("stop:STATUS_OK")));
    // Deletes the receiver before the file is read, so nothing can be writing to it any more.
    receiver.reset();

    QVERIFY(QFileInfo::exists(path));
    const VideoRecordingContents contents = readVideoRecording(path);
    QVERIFY2(contents.ok, qPrintable(contents.error));
    // Three seconds at 30 frames a second give about 90 buffers, so this bound leaves ample room
    // for a slow machine and still rules out a file with a few frames.
    QVERIFY(contents.buffers > 30);
    QVERIFY(contents.firstIsKeyframe);
    // The timeline starts at zero with the first keyframe and lasts as long as the recording.
    QVERIFY2(contents.firstPts >= 0 && contents.firstPts < 200 * GST_MSECOND, qPrintable(QString::number(contents.firstPts)));
    // Timestamps are in nanoseconds. With a first one of 0 and an end of 3,050,000,000 the length
    // is 3050 ms; against 3010 ms measured, the difference of 40 ms is well inside the allowed
    // second.
    const qint64 lengthMsecs = (contents.end - contents.firstPts) / GST_MSECOND;
    QVERIFY2(lengthMsecs > 2500 && qAbs(lengthMsecs - recordedMsecs) < 1000,
             qPrintable(QStringLiteral("%1 ms in the file, %2 ms recorded").arg(lengthMsecs).arg(recordedMsecs)));
}

// On the test's clock: the stream's last buffer came at second 0; with a timeout of 2 s the
// watchdog's checks at seconds 1 and 2 leave it, the one at second 3 stops it.
void tst_VideoReceiver::silentStreamTimesOut()
{
    ManualProtocolTimeSource clock;
    // Installed before the receiver exists, so that its watchdog reads this clock from the
    // beginning. The instance is a pointer to a local object.
    ProtocolTimeSource::setInstance(&clock);
    LoopbackVideoSender sender;
    QVERIFY(sender.start(LoopbackVideoSender::UdpRtpH264));
    ReceiverPtr receiver(new GstVideoReceiver);
    ReceiverEvents events(receiver.get());
    receiver->start(sender.uri(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("streaming:1")), 30000);
    sender.stop();
    // Whatever was on its way has arrived.
    QTest::qWait(300);

    for (int second = 1; second <= 2; second++) {
        // Advancing the clock makes the next check due, and the drain waits until the worker has
        // got past it. Without the drain, the absence of "timeout" would prove nothing.
        clock.advance(1000);
        QVERIFY(events.drain(receiver.get()));
        QVERIFY2(!events.has(QStringLiteral("timeout")), qPrintable(QString::number(second)));
    }
    // Now the silence is 3 s against a timeout of 2 s. At second 2 both were equal and the stream
    // was left alone, so a silence has to be longer than the timeout, not just reach it.
    clock.advance(1000);
    QVERIFY(events.drain(receiver.get()));
    QVERIFY(events.has(QStringLiteral("timeout")));
    // The test has not called stop() yet: this answer comes from the receiver stopping itself
    // after the timeout.
    QVERIFY(events.has(QStringLiteral("stop:STATUS_OK")));
    QVERIFY(events.has(QStringLiteral("streaming:0")));

    // The receiver goes first, as it may still ask for the time; then the instance is reset,
    // before the clock it points to leaves its scope.
    receiver.reset();
    ProtocolTimeSource::setInstance(nullptr);
}

// A receiver that joins a stream between keyframes gets packets but no picture until the next
// keyframe: it waits for it (however long the keyframe interval, as long as data comes) and
// decodes without being stopped in between.
void tst_VideoReceiver::waitsForKeyframeOfLongGop_data()
{
    QTest::addColumn<int>("keyframeFrames");
    for (const auto& interval : LoopbackVideoSender::keyframeIntervals()) {
        QTest::newRow(interval.first) << interval.second;
    }
}

void tst_VideoReceiver::waitsForKeyframeOfLongGop()
{
    QFETCH(int, keyframeFrames);
    LoopbackVideoSender sender;
    // As an encoder's payloader sends by default: parameter sets only with the keyframes.
    const LoopbackVideoSender::Options options = LoopbackVideoSender::keyframeParameterSets();
    QVERIFY(sender.start(LoopbackVideoSender::UdpRtpH264, QStringLiteral("red"), keyframeFrames, options));
    // The receiver comes after the sender's first keyframe.
    QTRY_VERIFY_WITH_TIMEOUT(!sender.keyframeTimes().isEmpty(), 30000);
    QTest::qWait(300);

    GstElement* sink = newFakeSink();
    ReceiverPtr receiver(new GstVideoReceiver);
    ReceiverEvents events(receiver.get());
    // The timeout of 2 s may be shorter than the keyframe interval. The packets between keyframes
    // have to keep the watchdog quiet, although none of them yields a picture yet.
    receiver->start(sender.uri(), 2);
    receiver->startDecoding(sink);
    // Allows longer than the other tests, since the wait includes up to a whole keyframe interval.
    QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("decoding:1")), 60000);
    QVERIFY2(!events.has(QStringLiteral("timeout")), qPrintable(events.all().join(QLatin1Char(' '))));
    QVERIFY(!events.has(QStringLiteral("stop:STATUS_OK")));
    // The picture came with a keyframe sent after the receiver had started.
    QVERIFY(sender.keyframeTimes().count() >= 2);

    receiver.reset();
    gst_object_unref(sink);
}

namespace {

/// A receiver whose source construction hangs (as a GStreamer call may) until it is let go.
class HangingSourceReceiver : public GstVideoReceiver
{
public:
    // The semaphore, the list and the mutex stay the caller's. They have to outlive the worker's
    // task, not just this object, because the task goes on using them after the hang.
    HangingSourceReceiver(QSemaphore* release, QStringList* log, QMutex* logMutex)
        : _release(release), _log(log), _logMutex(logMutex)
    {
        // Shortens the destructor's patience to 200 ms, far below the 1500 ms hang in
        // destructorWaitsForWorker(), so the warning is certain to be due.
        _workerShutdownWarnMsecs = 200;
    }

protected:
    GstElement* _makeSource(const QString& uri) override
    {
        // Everything this object gives is taken before the hang: the receiver's destructor runs
        // meanwhile, and this class's part of it is gone by the time the hang ends.
        GstElement* source = GstVideoReceiver::_makeSource(uri);
        QSemaphore* release = _release;
        QStringList* log = _log;
        QMutex* logMutex = _logMutex;
        {
            QMutexLocker lock(logMutex);
            log->append(QStringLiteral("source asked"));
        }
        // The log's lock is released before this wait. Holding it would block the test as it polls
        // the log for "source asked", and the release would not come.
        release->acquire();
        QMutexLocker lock(logMutex);
        log->append(QStringLiteral("source made"));
        return source;
    }

private:
    QSemaphore*  _release;
    QStringList* _log;
    QMutex*      _logMutex;
};

} // namespace

// The worker hangs inside a task longer than the destructor's patience: the receiver the task
// works on stays until the task (and the worker) have ended.
void tst_VideoReceiver::destructorWaitsForWorker()
{
    QSemaphore release;
    QStringList log;
    QMutex logMutex;
    // A bare pointer, because ReceiverPtr would call stop() first. Here the destructor alone has
    // to cope with a worker that is stuck.
    auto* receiver = new HangingSourceReceiver(&release, &log, &logMutex);
    receiver->start(QStringLiteral("udp://127.0.0.1:%1").arg(LoopbackVideoSender::freeUdpPort()), 2);
    // The worker is inside the task when the receiver goes.
    QTRY_VERIFY_WITH_TIMEOUT([&]() { QMutexLocker lock(&logMutex); return !log.isEmpty(); }(), 30000);
    // Another thread has to end the hang, since this one is blocked in the delete. After the 200
    // ms of patience some 1300 ms remain in which a destructor that gave up would be noticed.
    std::thread releaser([&release]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        release.release();
    });
    delete receiver;
    {
        QMutexLocker lock(&logMutex);
        log.append(QStringLiteral("receiver deleted"));
    }
    // The thread uses the local semaphore by reference, so it has to end before this function
    // does.
    releaser.join();
    QMutexLocker lock(&logMutex);
    // The order is the proof: a destructor that returned during the hang would put "receiver
    // deleted" ahead of "source made".
    QCOMPARE(log, (QStringList{ QStringLiteral("source asked"), QStringLiteral("source made"), QStringLiteral("receiver deleted") }));
    QVERIFY(!takeLog().filter(QStringLiteral("Worker did not end in time")).isEmpty());
}

// The sender dies while a recording runs; the stop finalises the file and returns.
void tst_VideoReceiver::stopWhileRecordingWithDeadSender()
{
    const QString path = _folder.filePath(QStringLiteral("dead-sender.mp4"));
    LoopbackVideoSender sender;
    QVERIFY(sender.start(LoopbackVideoSender::UdpRtpH264));
    ReceiverPtr receiver(new GstVideoReceiver);
    ReceiverEvents events(receiver.get());
    receiver->start(sender.uri(), 10);
    QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("streaming:1")), 30000);
    receiver->startRecording(path, VideoReceiver::FILE_FORMAT_MP4);
    QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("recordingStarted")), 30000);
    QTest::qWait(1000);
    // With the sender gone no more data comes, so finishing the file cannot depend on another
    // frame arriving. The stop follows at once, well before the 10 s timeout could step in.
    sender.stop();

    receiver->stop();
    QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("stop:STATUS_OK")), 30000);
    QVERIFY(events.has(QStringLiteral("recording:0")));
    receiver.reset();
    // An MP4 file cannot be read without the index written when it is finalised, so reading it
    // back shows that the stop completed the file.
    const VideoRecordingContents contents = readVideoRecording(path);
    QVERIFY2(contents.ok, qPrintable(contents.error));
    QVERIFY(contents.firstIsKeyframe);
}

// The recording's end of stream cannot get through (the video sink holds every frame for an
// hour): the stop gives up waiting for it and tears the pipeline down.
void tst_VideoReceiver::stopWhileRecordingDrainIsBounded()
{
    LoopbackVideoSender sender;
    QVERIFY(sender.start(LoopbackVideoSender::UdpRtpH264));
    GstElement* sink = newFakeSink();
    // The offset is in nanoseconds: 3600 times 1,000,000,000 does not fit into 32 bits. A variadic
    // call does not convert its arguments to the property's type, so the value has to be passed as
    // a 64-bit integer.
    g_object_set(sink, "ts-offset", static_cast<gint64>(3600) * GST_SECOND, nullptr);
    ReceiverPtr receiver(new GstVideoReceiver);
    ReceiverEvents events(receiver.get());
    receiver->start(sender.uri(), 10);
    receiver->startDecoding(sink);
    // The blocking sink has to be part of the running pipeline before the recording starts,
    // otherwise nothing would hold up the end of stream.
    QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("decoding:1")), 30000);
    receiver->startRecording(_folder.filePath(QStringLiteral("blocked.mkv")), VideoReceiver::FILE_FORMAT_MKV);
    QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("startRecording:STATUS_OK")), 30000);
    // Drops what was logged so far, so the message looked for below must come from this stop.
    takeLog();

    receiver->stop();
    QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("stop:STATUS_OK")), 30000);
    QVERIFY(events.has(QStringLiteral("recording:0")));
    QVERIFY(events.has(QStringLiteral("decoding:0")));
    // Shows that the stop went through the wait that runs out. Without this check the test would
    // also pass if the end of stream had got through after all.
    QVERIFY(!takeLog().filter(QStringLiteral("gst_bus_timed_pop_filtered() failed")).isEmpty());
    receiver.reset();
    gst_object_unref(sink);
}

void tst_VideoReceiver::passwordNeverLogged()
{
    LoopbackVideoSender sender;
    QVERIFY(sender.start(LoopbackVideoSender::Rtsp));
    const QString uri = sender.uriWithCredentials(QStringLiteral("pilot"), QStringLiteral("s3cr3tW0rd"));
    // Nobody listens on the server's port once it is gone: the start ends in an error.
    sender.stop();

    // The RTSP source logs the address it is given.
    gst_debug_set_threshold_for_name("rtspsrc", GST_LEVEL_DEBUG);
    ReceiverPtr receiver(new GstVideoReceiver);
    ReceiverEvents events(receiver.get());
    receiver->start(uri, 10);
    QTRY_VERIFY_WITH_TIMEOUT(events.has(QStringLiteral("stop:STATUS_OK")), 60000);
    receiver.reset();
    gst_debug_unset_threshold_for_name("rtspsrc");

    const QStringList log = takeLog();
    QVERIFY(!log.isEmpty());
    // Makes sure that the address was logged, with its user name kept. If it did not appear at
    // all, the password check at the end would pass without meaning anything.
    QVERIFY(log.filter(QStringLiteral("VideoReceiverLog: ")).filter(QStringLiteral("pilot@127.0.0.1")).size() > 0);
    if (qEnvironmentVariableIsEmpty("GST_DEBUG")) {
        QVERIFY(log.filter(QStringLiteral("GStreamerAPILog: ")).filter(QStringLiteral("pilot@127.0.0.1")).size() > 0);
    }
    // Searches the messages of every category gathered since init(), not just the two looked at
    // above.
    QVERIFY2(log.filter(QStringLiteral("s3cr3tW0rd")).isEmpty(), qPrintable(log.filter(QStringLiteral("s3cr3tW0rd")).join('\n')));
}

int main(int argc, char* argv[])
{
    std::unique_ptr<QProcess> xvfb = startXvfb();
    if (!xvfb) {
        qCritical("Could not start Xvfb");
        return 1;
    }
    // Both variables must be set before the QGuiApplication is created, which loads the platform
    // plugin. A LIBGL_ALWAYS_SOFTWARE from the caller's environment is respected.
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (!qEnvironmentVariableIsSet("LIBGL_ALWAYS_SOFTWARE")) {
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    }
    // Lives outside the block so that it survives it. The block ends the test object and the
    // application before the X server is terminated; an xcb application that loses its server
    // would not end in an orderly way.
    int result = 1;
    {
        QGuiApplication app(argc, argv);
        GStreamer::initialize(argc, argv, 0);
        tst_VideoReceiver test;
        result = QTest::qExec(&test, argc, argv);
    }
    xvfb->terminate();
    xvfb->waitForFinished(5000);
    return result;
}

#include "tst_VideoReceiver.moc"
