#include <QtTest>

#include "APMMavlinkStreamRateSettings.h"
#include "RemoteIdSettings.h"
#include "SettingsTestEnvironment.h"
#include "VideoSettings.h"
#include "VyrCorePlugin.h"

#include <QSignalSpy>

#include <memory>

// The groups with work of their own: video sources and stream configuration, the Remote ID
// option list, and the ArduPilot stream-rate requests.
class TestVideoRemoteIdStreamRates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void videoSourceList();
    void staleVideoSourceIsReset();
    void streamConfigured_data();
    void streamConfigured();
    void enteringRtspAddressAnnounces();
    void streamPasswordNotLogged();
    void autoConfiguredStream();
    void decoderOptions();

    void saveFlightDescriptionOptions_data();
    void saveFlightDescriptionOptions();

    void streamRateChangeRequestsStream_data();
    void streamRateChangeRequestsStream();

private:
    std::unique_ptr<SettingsTestEnvironment>    _env;
    std::unique_ptr<VyrCorePlugin>              _plugin;
};

void TestVideoRemoteIdStreamRates::initTestCase()
{
    _env.reset(new SettingsTestEnvironment);
}

void TestVideoRemoteIdStreamRates::init()
{
    _env->clearStore();
    _plugin.reset(new VyrCorePlugin(nullptr, nullptr));
}

void TestVideoRemoteIdStreamRates::cleanup()
{
    _plugin.reset();
    VideoSettings::setAutoStreamConfiguredQuery(nullptr);
    APMMavlinkStreamRateSettings::setStreamRequester(nullptr);
}

void TestVideoRemoteIdStreamRates::videoSourceList()
{
    VideoSettings video;
    const QVariantList values = video.videoSource()->enumValues();
    QVERIFY(values.count() >= 9);
    const QStringList expectedHead = {
        "Video Stream Disabled", "RTSP Video Stream", "UDP h.264 Video Stream", "UDP h.265 Video Stream",
        "TCP-MPEG2 Video Stream", "MPEG-TS (h.264) Video Stream", "3DR Solo (requires restart)",
        "Parrot Discovery", "Yuneec Mantis G",
    };
    for (int i = 0; i < expectedHead.count(); i++) {
        QCOMPARE(values[i].toString(), expectedHead[i]);
    }
    QCOMPARE(video.videoSource()->rawValue().toString(), QStringLiteral("Video Stream Disabled"));
    QCOMPARE(video.property("disabledVideoSource").toString(), QStringLiteral("Video Stream Disabled"));
    QCOMPARE(video.property("mpegtsVideoSource").toString(), QStringLiteral("MPEG-TS (h.264) Video Stream"));
}

void TestVideoRemoteIdStreamRates::staleVideoSourceIsReset()
{
    QSettings().setValue(QStringLiteral("Video/videoSource"), QStringLiteral("USB Camera That Was Unplugged"));
    VideoSettings video;
    QCOMPARE(video.videoSource()->rawValue().toString(), QStringLiteral("Video Stream Disabled"));
    QCOMPARE(QSettings().value(QStringLiteral("Video/videoSource")).toString(), QStringLiteral("Video Stream Disabled"));

    QSettings().setValue(QStringLiteral("Video/videoSource"), QStringLiteral("RTSP Video Stream"));
    VideoSettings again;
    QCOMPARE(again.videoSource()->rawValue().toString(), QStringLiteral("RTSP Video Stream"));
}

void TestVideoRemoteIdStreamRates::streamConfigured_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("urlKey");
    QTest::addColumn<QVariant>("urlValue");
    QTest::addColumn<bool>("configured");

    QTest::newRow("disabled")           << "Video Stream Disabled" << "" << QVariant() << false;
    QTest::newRow("udp264 default port") << "UDP h.264 Video Stream" << "" << QVariant() << true;
    QTest::newRow("udp265")             << "UDP h.265 Video Stream" << "" << QVariant() << true;
    QTest::newRow("mpegts")             << "MPEG-TS (h.264) Video Stream" << "" << QVariant() << true;
    // Set on the setting: a 0 in the store lies below the port's minimum and is read as the default.
    QTest::newRow("udp port 0")         << "UDP h.264 Video Stream" << "=udpPort" << QVariant(0) << false;
    QTest::newRow("udp port 0 stored")  << "UDP h.264 Video Stream" << "udpPort" << QVariant(0) << true;
    QTest::newRow("rtsp empty")         << "RTSP Video Stream" << "" << QVariant() << false;
    QTest::newRow("rtsp set")           << "RTSP Video Stream" << "rtspUrl" << QVariant("rtsp://127.0.0.1:8554/v") << true;
    QTest::newRow("tcp empty")          << "TCP-MPEG2 Video Stream" << "" << QVariant() << false;
    QTest::newRow("tcp set")            << "TCP-MPEG2 Video Stream" << "tcpUrl" << QVariant("127.0.0.1:5600") << true;
    QTest::newRow("solo")               << "3DR Solo (requires restart)" << "" << QVariant() << false;
}

void TestVideoRemoteIdStreamRates::streamConfigured()
{
    QFETCH(QString, source);
    QFETCH(QString, urlKey);
    QFETCH(QVariant, urlValue);
    QFETCH(bool, configured);

    QSettings().setValue(QStringLiteral("Video/videoSource"), source);
    if (!urlKey.isEmpty() && !urlKey.startsWith(QLatin1Char('='))) {
        QSettings().setValue(QStringLiteral("Video/") + urlKey, urlValue);
    }
    if (urlKey == QLatin1String("udpPort")) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Video/udpPort.*invalid stored value"));
    }
    VideoSettings video;
    if (urlKey == QLatin1String("=udpPort")) {
        video.udpPort()->setRawValue(urlValue);
    }
    QCOMPARE(video.streamConfigured(), configured);
}

void TestVideoRemoteIdStreamRates::enteringRtspAddressAnnounces()
{
    VideoSettings video;
    QSignalSpy spy(&video, &VideoSettings::streamConfiguredChanged);
    video.videoSource()->setRawValue(QStringLiteral("RTSP Video Stream"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.last().at(0).toBool(), false);
    video.rtspUrl()->setRawValue(QStringLiteral("rtsp://127.0.0.1:8554/video"));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.last().at(0).toBool(), true);
    video.forceVideoDecoder()->setRawValue(1u);
    QCOMPARE(spy.count(), 3);       // announced even though the answer stays the same
    video.aspectRatio()->setRawValue(1.5);
    QCOMPARE(spy.count(), 3);
}

void TestVideoRemoteIdStreamRates::streamPasswordNotLogged()
{
    QSettings().setValue(QStringLiteral("Video/videoSource"), QStringLiteral("RTSP Video Stream"));
    QSettings().setValue(QStringLiteral("Video/rtspUrl"), QStringLiteral("rtsp://pilot:hunter2secret@127.0.0.1:8554/v"));
    VideoSettings video;
    QTest::ignoreMessage(QtDebugMsg, "Testing configuration for RTSP Stream: \"rtsp://pilot@127.0.0.1:8554/v\"");
    QVERIFY(video.streamConfigured());
}

void TestVideoRemoteIdStreamRates::autoConfiguredStream()
{
    VideoSettings::setAutoStreamConfiguredQuery([] { return true; });
    VideoSettings video;
    QCOMPARE(video.videoSource()->rawValue().toString(), QStringLiteral("Video Stream Disabled"));
    QVERIFY(video.streamConfigured());
}

void TestVideoRemoteIdStreamRates::decoderOptions()
{
    VideoSettings video;
    auto decoder = qobject_cast<SettingsFact*>(video.forceVideoDecoder());
    QVERIFY(decoder);
    QVERIFY(decoder->visible());
    QList<uint> values;
    for (const QVariant& value : decoder->enumValues()) {
        values.append(value.toUInt());
    }
    QCOMPARE(values, QList<uint>({ 0u, 1u, 2u, 4u }));
    QCOMPARE(decoder->enumStrings().value(3), QStringLiteral("Force DirectX3D 11 decoder"));
}

void TestVideoRemoteIdStreamRates::saveFlightDescriptionOptions_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("empty")              << "" << false;
    QTest::newRow("blanks and lines")   << "  \n\t\n " << false;
    QTest::newRow("word and empty line") << "Mapping\n" << true;
    QTest::newRow("untrimmed kept")     << "  Inspection  \n\nSurvey" << true;
    // The broadcast carries 23 bytes of a description: a longer option would go out cut.
    QTest::newRow("23 bytes")           << "Pipeline inspection 123\nSurvey" << true;
    QTest::newRow("24 bytes refused")   << "Survey\nPipeline inspection 1234" << false;
    QTest::newRow("46 bytes refused")   << "Pipeline inspection along the northern ridge" << false;
    QTest::newRow("12 two-byte letters refused") << QString::fromUtf8("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9") << false;
    QTest::newRow("blanks around 23 bytes") << "  Pipeline inspection 123 \r" << true;
}

void TestVideoRemoteIdStreamRates::saveFlightDescriptionOptions()
{
    QFETCH(QString, options);
    QFETCH(bool, accepted);

    RemoteIdSettings remoteId;
    const QString before = remoteId.flightDescriptionOptionsStr();
    QCOMPARE(before, QStringLiteral("Survey flight\nSurveillance flight\nTest flight"));
    QSignalSpy spy(&remoteId, &RemoteIdSettings::flightDescriptionOptionsStrChanged);

    QCOMPARE(remoteId.flightDescriptionOptionsRefusal(options).isEmpty(), accepted);
    QCOMPARE(remoteId.saveFlightDescriptionOptionsStr(options), accepted);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(remoteId.flightDescriptionOptionsStr(), accepted ? options : before);
    QSettings store;
    if (accepted) {
        QCOMPARE(store.value(QStringLiteral("RemoteId/flightDescriptionOptions")).toString(), options);
    } else {
        QVERIFY(!store.contains(QStringLiteral("RemoteId/flightDescriptionOptions")));
    }
}

void TestVideoRemoteIdStreamRates::streamRateChangeRequestsStream_data()
{
    QTest::addColumn<QString>("factName");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("streamId");
    QTest::addColumn<bool>("requested");

    QTest::newRow("raw sensors")    << "streamRateRawSensors" << 5 << 1 << true;
    QTest::newRow("ext status")     << "streamRateExtendedStatus" << 4 << 2 << true;
    QTest::newRow("rc")             << "streamRateRCChannels" << 0 << 3 << true;
    QTest::newRow("position")       << "streamRatePosition" << 7 << 6 << true;
    QTest::newRow("extra1")         << "streamRateExtra1" << 50 << 10 << true;
    QTest::newRow("extra2")         << "streamRateExtra2" << 1 << 11 << true;
    QTest::newRow("extra3")         << "streamRateExtra3" << 100 << 12 << true;
    QTest::newRow("vehicle decides") << "streamRateExtra3" << -1 << 12 << false;
}

void TestVideoRemoteIdStreamRates::streamRateChangeRequestsStream()
{
    QFETCH(QString, factName);
    QFETCH(int, rate);
    QFETCH(int, streamId);
    QFETCH(bool, requested);

    QList<QPair<int, int>> requests;
    APMMavlinkStreamRateSettings::setStreamRequester([&requests](int id, int hz) { requests.append({ id, hz }); });
    APMMavlinkStreamRateSettings rates;
    QVERIFY(requests.isEmpty());
    Fact* fact = rates.property(factName.toLatin1().constData()).value<Fact*>();
    QVERIFY(fact);
    QCOMPARE(fact->enumStrings().first(), QStringLiteral("Controlled By Vehicle"));
    QCOMPARE(fact->enumValues().count(), 14);
    fact->setRawValue(rate);
    if (requested) {
        const QList<QPair<int, int>> expected = { { streamId, rate } };
        QCOMPARE(requests, expected);
    } else {
        QVERIFY(requests.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestVideoRemoteIdStreamRates)
#include "tst_VideoRemoteIdStreamRates.moc"
