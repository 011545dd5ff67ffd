#include "GStreamer.h"
#include "GstVideoReceiver.h"
#include "VyrVideoFactory.h"

#include <QDir>
#include <QGuiApplication>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The process-wide GStreamer set-up: plugin path, the log bridge, the static plugin "vyr" with
// its sink element, decoder ranks and the factories behind the core plugin.
namespace {

struct LogLine {
    QtMsgType   type;
    QString     category;
    QString     text;
    bool        hasFile;
};

QMutex          gLogMutex;
QList<LogLine>  gLog;
QtMessageHandler gPreviousHandler = nullptr;

void collectingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&gLogMutex);
        gLog.append({type, QString::fromLatin1(context.category ? context.category : ""), message, context.file != nullptr});
    }
    if (gPreviousHandler && type != QtDebugMsg && type != QtInfoMsg) {
        gPreviousHandler(type, context, message);
    }
}

QList<LogLine> takeLog()
{
    QMutexLocker lock(&gLogMutex);
    QList<LogLine> log = gLog;
    gLog.clear();
    return log;
}

QString factoryName(GstElement* element)
{
    return QString::fromLatin1(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(gst_element_get_factory(element))));
}

QStringList childFactories(GstBin* bin)
{
    QStringList names;
    GstIterator* it = gst_bin_iterate_elements(bin);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        names.append(factoryName(GST_ELEMENT(g_value_get_object(&item))));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    names.sort();
    return names;
}

GstElement* childOfFactory(GstBin* bin, const char* factory)
{
    GstIterator* it = gst_bin_iterate_elements(bin);
    GValue item = G_VALUE_INIT;
    GstElement* found = nullptr;
    while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstElement* element = GST_ELEMENT(g_value_get_object(&item));
        if (factoryName(element) == QLatin1String(factory)) {
            found = GST_ELEMENT(gst_object_ref(element));
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

struct ElementUnref {
    void operator()(GstElement* element) const { gst_object_unref(element); }
};
using ElementPtr = std::unique_ptr<GstElement, ElementUnref>;

} // namespace

class tst_GStreamer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pluginPath_data();
    void pluginPath();
    void staticPluginRegistered();
    void redactCredentials_data();
    void redactCredentials();
    void statusTravelsQueued();
    void factoriesRegistered();
    void sinkBinElements();
    void sinkBinProperties_data();
    void sinkBinProperties();
    void sinkBinPixelAspectRatio();
    void sinkBinLastSampleEmpty();
    void sinkBinCapsQuery();
    void releaseDropsOneReference();
    void decoderRanks_data();
    void decoderRanks();
    void logBridge();

private:
    /// A QML video item for the sink's "widget" (the inner sink's aspect settings need one).
    QQuickItem* videoItem();

    QQmlEngine              _engine;
    std::unique_ptr<QObject> _item;
};

QQuickItem* tst_GStreamer::videoItem()
{
    if (!_item) {
        QQmlComponent component(&_engine);
        component.setData("import org.freedesktop.gstreamer.GLVideoItem 1.0\nGstGLVideoItem {}\n", QUrl());
        _item.reset(component.create());
        if (!_item) {
            qWarning() << component.errorString();
        }
    }
    return qobject_cast<QQuickItem*>(_item.get());
}

void tst_GStreamer::initTestCase()
{
    gPreviousHandler = qInstallMessageHandler(collectingHandler);
    QLoggingCategory::setFilterRules(QStringLiteral("GStreamerLog.debug=true\nGStreamerAPILog.debug=true"));
}

void tst_GStreamer::cleanupTestCase()
{
    _item.reset();
    qInstallMessageHandler(gPreviousHandler);
}

void tst_GStreamer::pluginPath_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<bool>("prepended");

    QTest::newRow("folder, nothing set") << true << QByteArray() << true;
    QTest::newRow("folder, user's path stays") << true << QByteArray("/opt/gst:/usr/local/gst") << true;
    QTest::newRow("no folder, user's path stays") << false << QByteArray("/opt/gst") << false;
    QTest::newRow("no folder, nothing set") << false << QByteArray() << false;
}

void tst_GStreamer::pluginPath()
{
    QFETCH(bool, folder);
    QFETCH(QByteArray, current);
    QFETCH(bool, prepended);

    QTemporaryDir appDir;
    QVERIFY(appDir.isValid());
    const QString plugins = QDir(appDir.path()).filePath(QStringLiteral("gstreamer-plugins"));
    if (folder) {
        QVERIFY(QDir().mkpath(plugins));
    }
    const QByteArray path = GStreamer::pluginPath(appDir.path(), current);
    if (!prepended) {
        QCOMPARE(path, current);
        return;
    }
    QByteArray expected = QFile::encodeName(plugins);
    if (!current.isEmpty()) {
        expected += ':' + current;
    }
    QCOMPARE(path, expected);
}

void tst_GStreamer::redactCredentials_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("password") << "rtsp://pilot:secret@10.0.0.5:8554/live" << "rtsp://pilot@10.0.0.5:8554/live";
    QTest::newRow("user only") << "rtsp://pilot@10.0.0.5/live" << "rtsp://pilot@10.0.0.5/live";
    QTest::newRow("port, no user") << "udp://0.0.0.0:5600" << "udp://0.0.0.0:5600";
    QTest::newRow("two addresses in a line") << "from rtsp://a:b1@h1/x to http://c:d2@h2/y"
                                             << "from rtsp://a@h1/x to http://c@h2/y";
    QTest::newRow("slash in the password") << "rtsp://a:p/w@h/x" << "rtsp://a@h/x";
}

void tst_GStreamer::redactCredentials()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(GStreamer::redactCredentials(text), expected);
    QCOMPARE(GstVideoReceiver::uriForLog(text.mid(text.indexOf(QStringLiteral("rtsp")))).contains(QStringLiteral(":secret")), false);
}

void tst_GStreamer::staticPluginRegistered()
{
    const GstPluginDesc* desc = gst_plugin_vyr_get_desc();
    QVERIFY(desc);
    QCOMPARE(QString::fromLatin1(desc->name), QStringLiteral("vyr"));
    QCOMPARE(QString::fromLatin1(desc->description), QStringLiteral("Vyr Video Receiver plugin"));
    QCOMPARE(desc->major_version, 1);
    QCOMPARE(QString::fromLatin1(desc->license), QStringLiteral("LGPL"));

    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "vyr");
    QVERIFY(plugin);
    gst_object_unref(plugin);

    GstElementFactory* factory = gst_element_factory_find("vyrvideosinkbin");
    QVERIFY(factory);
    QCOMPARE(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)), guint(GST_RANK_NONE));
    QCOMPARE(QString::fromUtf8(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME)),
             QStringLiteral("Vyr Video Sink Bin"));
    QCOMPARE(QString::fromUtf8(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS)),
             QStringLiteral("Sink/Video/Bin"));
    gst_object_unref(factory);
}

void tst_GStreamer::statusTravelsQueued()
{
    QVERIFY(QMetaType::type("STATUS") != QMetaType::UnknownType);
    QObject receiverSide;
    QThread thread;
    receiverSide.moveToThread(&thread);
    thread.start();
    VideoReceiver::STATUS received = VideoReceiver::STATUS_OK;
    GstVideoReceiver receiver;
    connect(&receiver, &VideoReceiver::onTakeScreenshotComplete, &receiverSide,
            [&received](VideoReceiver::STATUS status) { received = status; }, Qt::QueuedConnection);
    receiver.takeScreenshot(QString());
    QTRY_COMPARE_WITH_TIMEOUT(received, VideoReceiver::STATUS_NOT_IMPLEMENTED, 30000);
    thread.quit();
    thread.wait();
}

void tst_GStreamer::factoriesRegistered()
{
    VyrVideoFactory::ReceiverFactory receivers = VyrVideoFactory::receiverFactory();
    QVERIFY(receivers);
    std::unique_ptr<VideoReceiver> receiver(receivers());
    QVERIFY(qobject_cast<GstVideoReceiver*>(receiver.get()));
    QVERIFY(!receiver->parent());

    VyrVideoFactory::SinkFactory sinks = VyrVideoFactory::sinkFactory();
    QVERIFY(sinks);
    QVERIFY(VyrVideoFactory::sinkRelease());
    void* sink = sinks(nullptr);
    QVERIFY(sink);
    QCOMPARE(factoryName(GST_ELEMENT(sink)), QStringLiteral("vyrvideosinkbin"));
    VyrVideoFactory::sinkRelease()(sink);
}

void tst_GStreamer::sinkBinElements()
{
    ElementPtr sink(GST_ELEMENT(GStreamer::createVideoSink(nullptr, nullptr)));
    QVERIFY(sink);
    QVERIFY(!g_object_is_floating(sink.get()));
    QCOMPARE(childFactories(GST_BIN(sink.get())),
             (QStringList{QStringLiteral("glcolorconvert"), QStringLiteral("glupload"), QStringLiteral("qmlglsink")}));
    GstPad* pad = gst_element_get_static_pad(sink.get(), "sink");
    QVERIFY(pad);
    QVERIFY(GST_IS_GHOST_PAD(pad));
    ElementPtr upload(childOfFactory(GST_BIN(sink.get()), "glupload"));
    GstPad* target = gst_ghost_pad_get_target(GST_GHOST_PAD(pad));
    QVERIFY(target);
    QCOMPARE(GST_ELEMENT(gst_pad_get_parent(target)), upload.get());
    gst_object_unref(upload.get()); // the reference gst_pad_get_parent took
    gst_object_unref(target);
    gst_object_unref(pad);
}

void tst_GStreamer::sinkBinProperties_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<bool>("value");

    QTest::newRow("force-aspect-ratio off") << "force-aspect-ratio" << false;
    QTest::newRow("sync off") << "sync" << false;
    QTest::newRow("sync on") << "sync" << true;
    QTest::newRow("enable-last-sample off") << "enable-last-sample" << false;
}

void tst_GStreamer::sinkBinProperties()
{
    QFETCH(QString, property);
    QFETCH(bool, value);

    QQuickItem* item = videoItem();
    QVERIFY(item);
    ElementPtr sink(GST_ELEMENT(GStreamer::createVideoSink(nullptr, item)));
    QVERIFY(sink);
    ElementPtr inner(childOfFactory(GST_BIN(sink.get()), "qmlglsink"));
    QVERIFY(inner);
    gpointer widget = nullptr;
    g_object_get(inner.get(), "widget", &widget, nullptr);
    QCOMPARE(widget, static_cast<gpointer>(item));
    const QByteArray name = property.toLatin1();

    g_object_set(sink.get(), name.constData(), value ? TRUE : FALSE, nullptr);
    gboolean innerValue = !value;
    g_object_get(inner.get(), name.constData(), &innerValue, nullptr);
    QCOMPARE(bool(innerValue), value);

    // Read back through the bin from the inner sink, after changing it there.
    g_object_set(inner.get(), name.constData(), value ? FALSE : TRUE, nullptr);
    gboolean outerValue = value;
    g_object_get(sink.get(), name.constData(), &outerValue, nullptr);
    QCOMPARE(bool(outerValue), !value);
}

void tst_GStreamer::sinkBinPixelAspectRatio()
{
    QQuickItem* item = videoItem();
    QVERIFY(item);
    ElementPtr sink(GST_ELEMENT(GStreamer::createVideoSink(nullptr, item)));
    QVERIFY(sink);
    ElementPtr inner(childOfFactory(GST_BIN(sink.get()), "qmlglsink"));
    g_object_set(sink.get(), "pixel-aspect-ratio", 4, 3, nullptr);
    gint num = 0;
    gint den = 0;
    g_object_get(inner.get(), "pixel-aspect-ratio", &num, &den, nullptr);
    QCOMPARE(num, 4);
    QCOMPARE(den, 3);
    g_object_get(sink.get(), "pixel-aspect-ratio", &num, &den, nullptr);
    QCOMPARE(num, 4);
    QCOMPARE(den, 3);
}

void tst_GStreamer::sinkBinLastSampleEmpty()
{
    ElementPtr sink(GST_ELEMENT(GStreamer::createVideoSink(nullptr, nullptr)));
    QVERIFY(sink);
    GstSample* sample = reinterpret_cast<GstSample*>(0x1);
    g_object_get(sink.get(), "last-sample", &sample, nullptr);
    QVERIFY(!sample);
}

void tst_GStreamer::sinkBinCapsQuery()
{
    ElementPtr sink(GST_ELEMENT(GStreamer::createVideoSink(nullptr, nullptr)));
    QVERIFY(sink);
    ElementPtr upload(childOfFactory(GST_BIN(sink.get()), "glupload"));
    GstPad* pad = gst_element_get_static_pad(sink.get(), "sink");
    GstPad* uploadPad = gst_element_get_static_pad(upload.get(), "sink");
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);
    GstCaps* uploadCaps = gst_pad_query_caps(uploadPad, nullptr);
    QVERIFY(caps && uploadCaps);
    QVERIFY(!gst_caps_is_any(caps));
    QVERIFY(gst_caps_is_equal(caps, uploadCaps));
    gst_caps_unref(caps);
    gst_caps_unref(uploadCaps);
    gst_object_unref(uploadPad);
    gst_object_unref(pad);
}

void tst_GStreamer::releaseDropsOneReference()
{
    GstElement* sink = GST_ELEMENT(GStreamer::createVideoSink(nullptr, nullptr));
    QVERIFY(sink);
    gst_object_ref(sink);
    QCOMPARE(GST_OBJECT_REFCOUNT_VALUE(sink), 2);
    GStreamer::releaseVideoSink(sink);
    QCOMPARE(GST_OBJECT_REFCOUNT_VALUE(sink), 1);
    GStreamer::releaseVideoSink(nullptr);
    gst_object_unref(sink);
}

void tst_GStreamer::decoderRanks_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("raised");        // a feature raised to 257; empty: none
    QTest::addColumn<int>("missingFeatures");   // "does not exist" lines besides "bcmdec"

    QTest::newRow("default") << int(VideoSettings::ForceVideoDecoderDefault) << "" << 0;
    QTest::newRow("software") << int(VideoSettings::ForceVideoDecoderSoftware) << "avdec_h264" << 0;
    QTest::newRow("NVIDIA") << int(VideoSettings::ForceVideoDecoderNVIDIA) << "" << 4;
    QTest::newRow("VideoToolbox") << int(VideoSettings::ForceVideoDecoderVideoToolbox) << "" << 1;
}

void tst_GStreamer::decoderRanks()
{
    QFETCH(int, option);
    QFETCH(QString, raised);
    QFETCH(int, missingFeatures);

    GstPluginFeature* avdec = gst_registry_lookup_feature(gst_registry_get(), "avdec_h264");
    QVERIFY(avdec);
    const guint before = gst_plugin_feature_get_rank(avdec);
    takeLog();

    GStreamer::blacklist(static_cast<VideoSettings::VideoDecoderOptions>(option));

    int missing = 0;
    bool bcmdecMissing = false;
    for (const LogLine& line : takeLog()) {
        if (line.category == QLatin1String("GStreamerLog") && line.text.contains(QStringLiteral("Featuer does not exist"))) {
            if (line.text.contains(QStringLiteral("bcmdec"))) {
                bcmdecMissing = true;
            } else {
                missing++;
            }
        }
    }
    QVERIFY(bcmdecMissing);
    QCOMPARE(missing, missingFeatures);
    if (raised == QLatin1String("avdec_h264")) {
        QCOMPARE(gst_plugin_feature_get_rank(avdec), guint(GST_RANK_PRIMARY + 1));
    } else {
        QCOMPARE(gst_plugin_feature_get_rank(avdec), before);
    }
    gst_object_unref(avdec);
}

void tst_GStreamer::logBridge()
{
    takeLog();
    gst_debug_set_default_threshold(GST_LEVEL_INFO);
    GstElement* element = gst_element_factory_make("fakesink", "bridged");
    gst_element_set_state(element, GST_STATE_READY);
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(element);
    gst_debug_set_default_threshold(GST_LEVEL_NONE);

    const QList<LogLine> log = takeLog();
    bool objectLine = false;
    int infoLines = 0;
    for (const LogLine& line : log) {
        if (line.category != QLatin1String("GStreamerAPILog")) {
            continue;
        }
        QVERIFY(line.type != QtDebugMsg);
        QVERIFY(line.hasFile);
        if (line.type == QtInfoMsg) {
            infoLines++;
        }
        if (line.text.startsWith(QStringLiteral("<bridged>"))) {
            objectLine = true;
        }
    }
    QVERIFY(infoLines > 0);
    QVERIFY(objectLine);

    // Back at level 0 nothing comes through.
    element = gst_element_factory_make("fakesink", nullptr);
    gst_object_unref(element);
    for (const LogLine& line : takeLog()) {
        QVERIFY(line.category != QLatin1String("GStreamerAPILog"));
    }
}

int main(int argc, char* argv[])
{
    // GStreamer's own output goes through the bridge in this test.
    qunsetenv("GST_DEBUG");
    QGuiApplication app(argc, argv);
    GStreamer::initialize(argc, argv, 0);
    tst_GStreamer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_GStreamer.moc"
