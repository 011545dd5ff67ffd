/*
 * Runs a vehicle's connect sequence against mock servers on loopback and checks which metadata
 * files are fetched, accepted, cached and applied to parameters. init() sets up the link, the
 * scripted vehicle and its command, FTP, parameter and HTTP servers. A test then places its files,
 * builds the list of metadata types with general() and calls connectVehicle(), which returns once
 * the parameter list has been requested, so the metadata step is over by then. Protocol time-outs
 * run on the fixture's manual clock. The cache belongs to the process, so cleanup() empties it
 * after every test.
 */
#include "CompInfoGeneral.h"
#include "CompInfoParam.h"
#include "ComponentInformationCache.h"
#include "ComponentInformationManager.h"
#include "Fact.h"
#include "FTPManager.h"
#include "LinkInterface.h"
#include "LoopbackHttpServer.h"
#include "MockCommandResponder.h"
#include "MockFtpServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "ProtocolTimer.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>


#include <memory>

/// Component information fetched by a real vehicle's connect sequence from a scripted vehicle on
/// loopback: COMPONENT_INFORMATION, metadata files over MAVLink FTP (plain and .xz) and HTTP, the
/// CRC check, the cache and the fallback.
class TestComponentInformationManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fetch_data();
    void fetch();
    void parameterMetadataVersions_data();
    void parameterMetadataVersions();
    void secondVehicleUsesTheCache();
    void inflatedTooLargeIsRefused();
    void managerGoneWhileMetadataIsRead();
    void slowDownloadIsAborted();
    void stalledHttpServerFallsBack();
    void compInfoParamForNewComponent();
    void highLatencyLinkSkipsRequest();

private:
    /// Connects a vehicle that announces generalJson at mftp://general.json (with its CRC, or
    /// generalCrc when given) and waits until the connect sequence has gone on to the parameters.
    void connectVehicle(const QByteArray& generalJson, qint64 generalCrc = -1);
    void settle();
    /// The CRC a vehicle announces for a file (bit by bit: reflected 0xEDB88320, starting at
    /// 0, not inverted at the end).
    static quint32 crcOf(const QByteArray& bytes)
    {
        // Worked example: the single byte 0x80 is shifted right seven times to 1, and the eighth
        // step turns that into 0xEDB88320. An empty file gives 0.
        quint32 crc = 0;
        for (const char byte : bytes) {
            // Where char is signed, a byte from 0x80 up would be sign-extended without the cast
            // and flip the upper 24 bits of the CRC as well.
            crc ^= static_cast<quint8>(byte);
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
            }
        }
        return crc;
    }
    QByteArray xz(const QByteArray& bytes);
    static QByteArray parameterJson();
    // The general metadata file: its list of types tells the manager which further files to fetch,
    // from where and with which CRC. An empty list makes it skip them.
    static QByteArray general(const QJsonArray& types) { return QJsonDocument(QJsonObject{ { "version", 1 }, { "metadataTypes", types } }).toJson(); }
    QString cached(const QString& tag) const { return QDir(ComponentInformationManager::cacheFolder()).filePath(tag + QStringLiteral(".cache")); }

    // Stands in for the consumers of events and actuators metadata and keeps what it was handed
    // for the test to compare. Events arrive as a file name and are read within the call, so the
    // file need not exist afterwards; actuators arrive as a parsed document.
    class Receiver : public CompInfoMetadataReceiver
    {
    public:
        void setEventsMetadata(uint8_t, const QString& fileName) override
        {
            QFile file(fileName);
            events = file.open(QFile::ReadOnly) ? file.readAll() : QByteArray();
        }
        void setActuatorsMetadata(const QJsonDocument& metadata) override { actuators = metadata; }
        QByteArray    events;
        QJsonDocument actuators;
    };

    VehicleTestFixture                      _fixture;
    ManualProtocolTimeSource&               _time = _fixture.clock;
    SharedLinkInterfacePtr                  _link;
    quint16                                 _port = 0;
    std::unique_ptr<MockVehiclePeer>        _peer;
    std::unique_ptr<MockCommandResponder>   _responder;
    std::unique_ptr<MockFtpServer>          _ftp;
    std::unique_ptr<MockParamServer>        _params;
    std::unique_ptr<LoopbackHttpServer>     _http;
    // Not owned: the vehicle goes away with its links. fetch() and cleanup() set this to null so
    // that it is not left pointing to a deleted vehicle.
    Vehicle*                                _vehicle = nullptr;
    Receiver                                _receiver;
    QByteArray                              _generalJson;
    // Read by the responder when the vehicle under test asks for COMPONENT_INFORMATION, so it must
    // be set before the peer connects.
    quint32                                 _generalCrc = 0;
};

void TestComponentInformationManager::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    _link = _fixture.addUdpLink(QStringLiteral("Radio"), &_port);
    QVERIFY(_link);
    _fixture.manager()->heartbeatTimerForTesting()->stop();
    _peer = std::make_unique<MockVehiclePeer>(_port, 1);
    _ftp = std::make_unique<MockFtpServer>(_peer.get());
    _params = std::make_unique<MockParamServer>(_peer.get());
    // The name fits the template ESC{n}_FUNC of the metadata files with n = 3, and the value 5 is
    // the one those files describe as "Motor".
    _params->addParam(QStringLiteral("ESC3_FUNC"), MAV_PARAM_TYPE_INT32, 5);
    _http = std::make_unique<LoopbackHttpServer>();
    QVERIFY(_http->start());
    // Assigned in place: managers get the address of this member, so the object stays the same and
    // only what it recorded is reset.
    _receiver = Receiver();
    _responder = std::make_unique<MockCommandResponder>(_peer.get());
    _responder->reply(MAV_CMD_REQUEST_MESSAGE, MAV_RESULT_ACCEPTED, MockCommandResponder::ReplyAfterAck,
                      [this](const mavlink_command_long_t& command, mavlink_message_t* reply) {
        // param1 of MAV_CMD_REQUEST_MESSAGE carries the id of the wanted message as a float. Only
        // the two messages below are packed; for any other id the lambda returns false and leaves
        // the reply untouched.
        if (static_cast<int>(command.param1) == MAVLINK_MSG_ID_AUTOPILOT_VERSION) {
            const uint8_t zero[8] = {};
            const uint8_t uid2[18] = {};
            mavlink_msg_autopilot_version_pack_chan(1, 1, MockVehiclePeer::kPackChannel, reply, MAV_PROTOCOL_CAPABILITY_MAVLINK2,
                                                    0, 0, 0, 0, zero, zero, zero, 0, 0, 0, uid2);
            return true;
        }
        if (static_cast<int>(command.param1) == MAVLINK_MSG_ID_COMPONENT_INFORMATION) {
            // The generated pack function copies all 100 characters of each URI field, so both
            // arrays have the full size and are zeroed; a plain short literal would be read past
            // its end.
            char uri[100] = {};
            qstrncpy(uri, "mftp://general.json", sizeof(uri));
            const char none[100] = {};
            mavlink_msg_component_information_pack_chan(1, 1, MockVehiclePeer::kPackChannel, reply, 0, _generalCrc, uri, 0, none);
            return true;
        }
        return false;
    });
    // Holders hand events and actuators metadata to the test from the start.
    connect(_fixture.manager(), &MultiVehicleManager::vehicleAdded, this, [this](Vehicle* vehicle) {
        vehicle->compInfoManager()->setMetadataReceiver(&_receiver);
    });
}

void TestComponentInformationManager::cleanup()
{
    // Tests add their own vehicleAdded handlers with this object as context, and these outlast the
    // test function. The one in fetch() refers to a local list, so it must not be called in a
    // later test.
    disconnect(_fixture.manager(), nullptr, this, nullptr);
    // The responder and the parameter and FTP servers were built on a plain pointer to the peer,
    // so they go before it.
    _responder.reset();
    _params.reset();
    _ftp.reset();
    _peer.reset();
    _http.reset();
    _vehicle = nullptr;
    _link.reset();
    _fixture.tearDown();
    // The cache is the process's: every test starts without entries.
    QDir(ComponentInformationManager::cacheFolder()).removeRecursively();
    QDir().mkpath(ComponentInformationManager::cacheFolder());
    // The files were deleted behind the back of the shared cache object, so it has to scan the
    // folder again; otherwise it could still list entries of the last test.
    ComponentInformationManager::cache().initializeDirectory();
}

// Compresses by piping the bytes through the xz command line tool, which must be installed. If it
// cannot be started, the result is empty, and several callers check for that before they use it.
QByteArray TestComponentInformationManager::xz(const QByteArray& bytes)
{
    QProcess process;
    process.start(QStringLiteral("xz"), { QStringLiteral("-z"), QStringLiteral("-c"), QStringLiteral("-6") });
    process.write(bytes);
    // Marks the end of the input. Without it xz would wait for more data and waitForFinished()
    // would run into its 10 s limit.
    process.closeWriteChannel();
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

// The smallest useful parameter file, with one templated entry. {n} stands for the number in the
// parameter's name, so ESC3_FUNC gets "Function of ESC 3" and ESC7_FUNC gets "Function of ESC 7".
QByteArray TestComponentInformationManager::parameterJson()
{
    const QJsonObject entry{ { "name", "ESC{n}_FUNC" }, { "type", "Int32" }, { "shortDesc", "Function of ESC {n}" } };
    return QJsonDocument(QJsonObject{ { "version", 1 }, { "parameters", QJsonArray{ entry } } }).toJson();
}

// Runs the event loop for a moment before a check that something did not happen; without it such a
// check would pass merely because no event had been handled yet.
void TestComponentInformationManager::settle()
{
    QTest::qWait(20);
}

// The file and its CRC have to be in place before connectPeer(), because the vehicle asks for them
// as soon as it connects. A generalCrc below 0 means "use the true one"; the type is qint64 so
// that the whole quint32 range remains usable as a value. clearReceived() makes the final count
// cover this connect alone.
void TestComponentInformationManager::connectVehicle(const QByteArray& generalJson, qint64 generalCrc)
{
    _generalJson = generalJson;
    _generalCrc  = generalCrc >= 0 ? static_cast<quint32>(generalCrc) : crcOf(generalJson);
    _ftp->addFile(QStringLiteral("/general.json"), generalJson);
    _peer->clearReceived();
    _vehicle = _fixture.connectPeer(*_peer);
    QVERIFY(_vehicle);
    // The parameter step follows the component information step. FTP time-outs (a lost packet
    // under load) are moved through at once.
    QElapsedTimer guard;
    guard.start();
    // Each pass waits up to 300 ms of real time for the request. If it does not come, the manual
    // clock jumps to the next time-out so that a retry can start. The guard measures real time and
    // ends the loop after 20 s even if the sequence hangs.
    while (_peer->receivedCount(MAVLINK_MSG_ID_PARAM_REQUEST_LIST) == 0 && guard.elapsed() < 20000) {
        if (!_peer->waitForMessage(MAVLINK_MSG_ID_PARAM_REQUEST_LIST, 1, 300)) {
            _time.advanceToNextTimeout();
        }
    }
    // Exactly one request: 0 means the guard ran out, 2 or more that the parameter step was
    // started again.
    QCOMPARE(_peer->receivedCount(MAVLINK_MSG_ID_PARAM_REQUEST_LIST), 1);
}

void TestComponentInformationManager::fetch_data()
{
    QTest::addColumn<QString>("paramUri");          // "<http>" is the loopback server's file
    QTest::addColumn<bool>("paramCompressed");
    QTest::addColumn<qint64>("paramCrcDelta");      // added to the true CRC
    QTest::addColumn<QString>("paramFallbackUri");
    QTest::addColumn<bool>("paramLoaded");
    QTest::addColumn<bool>("paramCached");

    // Qt Test runs this function before init(), when the loopback server of the row does not exist
    // yet. Rows therefore write "<http>", and fetch() puts in the real URL.
    QTest::newRow("mftp plain")             << "mftp://fs/parameters.json"     << false << 0LL << ""        << true  << true;
    QTest::newRow("mftp xz")                << "mftp://fs/parameters.json.xz"  << true  << 0LL << ""        << true  << true;
    QTest::newRow("http xz")                << "<http>"                        << true  << 0LL << ""        << true  << true;
    // The announced CRC is the true one plus 1, so the file arrives whole but must be neither used
    // nor cached.
    QTest::newRow("crc mismatch")           << "mftp://fs/parameters.json"     << false << 1LL << ""        << false << false;
    // Only the mftp and http URIs of this table lead to a download. A bare path or a file URI sent
    // by a vehicle must not make the manager read a file of the local machine.
    QTest::newRow("local path refused")     << "/etc/hostname"                 << false << 0LL << ""        << false << false;
    QTest::newRow("file uri refused")       << "file:///etc/hostname"          << false << 0LL << ""        << false << false;
    // missing.json is never added to the FTP server, so the first download fails and the fallback
    // URI with its own CRC is used.
    QTest::newRow("fallback after missing") << "mftp://fs/missing.json"        << true  << 0LL << "<http>"  << true  << true;
}

void TestComponentInformationManager::fetch()
{
    QFETCH(QString, paramUri);
    QFETCH(bool, paramCompressed);
    QFETCH(qint64, paramCrcDelta);
    QFETCH(QString, paramFallbackUri);
    QFETCH(bool, paramLoaded);
    QFETCH(bool, paramCached);

    // The same bytes are offered under every name, over FTP and HTTP; the row decides which one is
    // asked for.
    const QByteArray paramFile = paramCompressed ? xz(parameterJson()) : parameterJson();
    QVERIFY(!paramFile.isEmpty());
    // The CRC covers the file as transferred, so for an .xz file the compressed bytes. The cast
    // wraps the sum to 32 bits: 0xFFFFFFFF + 1 gives 0, which still differs from the true value.
    const quint32 paramCrc = static_cast<quint32>(crcOf(paramFile) + paramCrcDelta);
    _ftp->addFile(QStringLiteral("/fs/parameters.json"), paramFile);
    _ftp->addFile(QStringLiteral("/fs/parameters.json.xz"), paramFile);
    _http->setFile(QStringLiteral("/meta/parameters.json.xz"), paramFile);
    const QString httpUri = _http->url(QStringLiteral("/meta/parameters.json.xz")).toString();

    const QByteArray actuatorsJson = R"({"version":1,"outputs_v1":[]})";
    _http->setFile(QStringLiteral("/meta/actuators.json"), actuatorsJson);
    const QByteArray eventsJson = R"({"version":1,"components":{}})";
    _ftp->addFile(QStringLiteral("/fs/events.json"), eventsJson);

    // A translation without a CRC: fetched every time, never cached.
    _http->setFile(QStringLiteral("/meta/parameters.translation.json"), R"({"version":1})");
    // CRCs go into the JSON as qint64 so that values above 0x7FFFFFFF stay positive. The
    // translation has a URI but no CRC, which is what keeps it out of the cache.
    QJsonObject paramType{ { "type", 1 }, { "uri", paramUri == QLatin1String("<http>") ? httpUri : paramUri },
                           { "fileCrc", qint64(paramCrc) },
                           { "translationUri", _http->url(QStringLiteral("/meta/parameters.translation.json")).toString() } };
    if (!paramFallbackUri.isEmpty()) {
        paramType.insert(QStringLiteral("uriFallback"), httpUri);
        paramType.insert(QStringLiteral("fileCrcFallback"), qint64(crcOf(paramFile)));
    }
    // Events come over FTP and actuators over HTTP in every row, so both ways are used even when
    // the parameter file is refused, and a refusal must not stop the types after it.
    const QJsonArray types{
        paramType,
        QJsonObject{ { "type", 4 }, { "uri", "mftp://fs/events.json" }, { "fileCrc", qint64(crcOf(eventsJson)) } },
        QJsonObject{ { "type", 5 }, { "uri", _http->url(QStringLiteral("/meta/actuators.json")).toString() },
                     { "fileCrc", qint64(crcOf(actuatorsJson)) } },
    };
    // The handler is attached when the vehicle is added, before its first download, so the list
    // also holds general.json. That file comes over FTP in every row, which is why the list can be
    // required not to be empty.
    QStringList downloads;
    connect(_fixture.manager(), &MultiVehicleManager::vehicleAdded, this, [this, &downloads](Vehicle* vehicle) {
        connect(vehicle->ftpManager(), &FTPManager::downloadComplete, this,
                [&downloads](const QString& file, const QString&) { downloads.append(file); });
    });
    connectVehicle(general(types));

    // FTP downloads land in a folder of this process's own, readable by the owner only, never
    // directly in the shared temporary folder.
    QVERIFY(!downloads.isEmpty());
    const QString sharedTemp = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).absolutePath();
    for (const QString& file : qAsConst(downloads)) {
        const QFileInfo folder(QFileInfo(file).absolutePath());
        QVERIFY2(folder.absoluteFilePath() != sharedTemp, qPrintable(file));
        // The rights are checked one level above the file's own folder: for root/x/general.json, x
        // must not be the shared temporary folder and root must give group and others no read or
        // write access.
        const QFileInfo root(folder.absolutePath());
        QCOMPARE(root.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    }

    ComponentInformationManager* manager = _vehicle->compInfoManager();
    CompInfoParam* param = manager->compInfoParam(MAV_COMP_ID_AUTOPILOT1);
    // In the refused rows there is no JSON for the type at all, so the description below stays
    // empty.
    QCOMPARE(!param->noJsonMetaData(), paramLoaded);
    const QString description = param->metaDataForParameter(QStringLiteral("ESC3_FUNC"), FactMetaData::valueTypeInt32)->shortDescription();
    QCOMPARE(description, paramLoaded ? QStringLiteral("Function of ESC 3") : QString());

    // The general metadata and the other types went where they belong.
    QVERIFY(manager->compInfoGeneral()->isTypeSupported(COMP_METADATA_TYPE_PARAMETER));
    QCOMPARE(_receiver.events, eventsJson);
    QCOMPARE(_receiver.actuators.object().value(QStringLiteral("version")).toInt(), 1);
    QVERIFY(QFile::exists(cached(RequestMetaDataTypeStateMachine::cacheTag(_generalCrc, COMP_METADATA_TYPE_GENERAL, false))));
    // The tag is built from the announced CRC, that of the compressed file, while the cached
    // contents are the inflated JSON. A later vehicle can thus find the entry by the CRC it is
    // told, without a download.
    const QString paramTag = RequestMetaDataTypeStateMachine::cacheTag(paramCrc, COMP_METADATA_TYPE_PARAMETER, false);
    QCOMPARE(QFile::exists(cached(paramTag)), paramCached);
    if (paramCached) {
        // Cached inflated: the JSON itself.
        QFile file(cached(paramTag));
        QVERIFY(file.open(QFile::ReadOnly));
        QCOMPARE(file.readAll(), parameterJson());
    }

    // Holds in every row, so the translation is requested even when the parameter file itself was
    // refused.
    QVERIFY(_http->requests().contains(QStringLiteral("/meta/parameters.translation.json")));
    // The wildcard at the end covers both the .cache and the .meta file of such an entry.
    const QStringList cacheEntries = QDir(ComponentInformationManager::cacheFolder()).entryList({ QStringLiteral("*_01_1.*") }, QDir::Files);
    QCOMPARE(cacheEntries, QStringList());

    // The parameter fact takes its metadata from the holder.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->parameterManager()->parameterExists(MAV_COMP_ID_AUTOPILOT1, QStringLiteral("ESC3_FUNC")), 30000);
    // The same text is expected as from the direct query above, which shows that the holder was
    // ready before the parameters arrived.
    Fact* fact = _vehicle->parameterManager()->getParameter(MAV_COMP_ID_AUTOPILOT1, QStringLiteral("ESC3_FUNC"));
    QCOMPARE(fact->shortDescription(), description);

    // Torn down with the vehicle, the fact goes before the metadata it points into, and that
    // metadata (the holder's own, or the firmware plugin's loaded the old way) is freed.
    QStringList destroyed;
    connect(fact, &QObject::destroyed, this, [&destroyed] { destroyed.append(QStringLiteral("fact")); });
    connect(fact->metaData(), &QObject::destroyed, this, [&destroyed] { destroyed.append(QStringLiteral("metadata")); });
    // QPointer turns null when the vehicle is deleted, so the wait below does not touch freed
    // memory. The plain member is cleared first for the same reason. The wait also has to finish
    // inside this function, as the two lambdas above write to a local list.
    QPointer<Vehicle> vehicle(_vehicle);
    _vehicle = nullptr;
    QVERIFY(_fixture.disconnectAllAndWaitForVehicles(30000));
    QTRY_VERIFY_WITH_TIMEOUT(vehicle.isNull(), 30000);
    QCOMPARE(destroyed, (QStringList{ QStringLiteral("fact"), QStringLiteral("metadata") }));
}

namespace {

// A Qt message handler is a plain function and cannot capture anything, so the list and the
// previous handler are kept here. The list is shared by all data rows and must be cleared before
// each use.
QStringList g_compInfoParamWarnings;
QtMessageHandler g_previousHandler = nullptr;
// Collects warnings of the one category under test and passes every message on, so that the
// handler installed before still sees the whole output.
void collectCompInfoParamWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && context.category && QLatin1String(context.category) == QLatin1String("CompInfoParamLog")) {
        g_compInfoParamWarnings.append(message);
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}

/// A parameter file of the given version: ESC{n}_FUNC with a range and two choices, a read-only
/// entry, an entry without a type, plus what extra keys the test adds to the root and the first
/// entry.
QByteArray versionedParameterJson(int version, const QJsonObject& rootExtra, const QJsonObject& entryExtra)
{
    QJsonObject esc{ { "name", "ESC{n}_FUNC" }, { "type", "Int32" }, { "shortDesc", "Function of ESC {n}" },
                     { "longDesc", "What ESC {n} drives." }, { "min", 0 }, { "max", 20 }, { "units", "m" },
                     { "values", QJsonArray{ QJsonObject{ { "value", 0 }, { "description", "Off" } },
                                             QJsonObject{ { "value", 5 }, { "description", "Motor" } } } } };
    for (auto it = entryExtra.constBegin(); it != entryExtra.constEnd(); ++it) {
        if (it.value().isNull()) {
            esc.remove(it.key());
        } else {
            esc.insert(it.key(), it.value());
        }
    }
    QJsonArray parameters{ esc };
    // Versions 1 and 2 get the ESC entry alone. From 3 on there are two more: a read-only one and
    // one without a type, with a fractional range.
    if (version >= 3) {
        parameters.append(QJsonObject{ { "name", "SERIAL_ID" }, { "type", "Uint32" }, { "shortDesc", "Serial number" },
                                       { "readOnly", true } });
        parameters.append(QJsonObject{ { "name", "LED_LEVEL" }, { "shortDesc", "LED brightness" }, { "min", 0.5 },
                                       { "max", 2.5 }, { "decimalPlaces", 1 } });
    }
    QJsonObject root{ { "version", version }, { "parameters", parameters } };
    for (auto it = rootExtra.constBegin(); it != rootExtra.constEnd(); ++it) {
        root.insert(it.key(), it.value());
    }
    return QJsonDocument(root).toJson();
}

} // namespace

void TestComponentInformationManager::parameterMetadataVersions_data()
{
    QTest::addColumn<QByteArray>("paramFile");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("warning");       // the one warning expected, empty for none

    const QJsonObject none;
    QTest::newRow("version 1") << versionedParameterJson(1, none, none) << true << QString();
    QTest::newRow("version 3 with translation and unused keys")
        << versionedParameterJson(3, QJsonObject{ { "translation", QJsonObject{ { "items", QJsonObject{} } } } },
                                  QJsonObject{ { "rebootRequired", false }, { "readOnly", false } })
        << true << QString();
    // Version 4 is read like version 3, with the same three entries.
    QTest::newRow("version 4") << versionedParameterJson(4, none, none) << true << QString();
    QTest::newRow("version 2") << versionedParameterJson(2, none, none) << false << "Metadata json unsupported version";
    // A fractional version must be refused, not cut down to the supported 3.
    QTest::newRow("version 3.5") << QByteArray(R"({"version":3.5,"parameters":[]})") << false
                                 << "Metadata json unsupported version";
    // From here on the version is accepted and the contents break the schema. One bad entry
    // refuses the whole file, not just that entry.
    QTest::newRow("version 3 entry without name")
        << versionedParameterJson(3, none, QJsonObject{ { "name", QJsonValue::Null } }) << false
        << "Metadata json validation failed";
    // The name has 17 characters as written, one more than a MAVLink parameter id can hold. With
    // {n} replaced by one digit it would have 15, so the template itself is what is measured.
    QTest::newRow("version 3 name too long")
        << versionedParameterJson(3, none, QJsonObject{ { "name", "ESC{n}_FUNCTION_X" } }) << false
        << "Metadata json validation failed";
    QTest::newRow("version 3 type outside the schema")
        << versionedParameterJson(3, none, QJsonObject{ { "type", "Int64" } }) << false << "Metadata json validation failed";
    // The first entry is valid and the second is the number 7, so the whole list has to be checked
    // before any of it is used.
    QTest::newRow("version 3 entry not an object")
        << QByteArray(R"({"version":3,"parameters":[{"name":"ESC{n}_FUNC","type":"Int32","shortDesc":"x"},7]})") << false
        << "Metadata json validation failed";
    QTest::newRow("version 3 without parameters") << QByteArray(R"({"version":3})") << false
                                                   << "Metadata json validation failed";
}

void TestComponentInformationManager::parameterMetadataVersions()
{
    QFETCH(QByteArray, paramFile);
    QFETCH(bool, loaded);
    QFETCH(QString, warning);

    // Served by the scripted vehicle over MAVLink FTP, as the vehicle's own metadata.
    _ftp->addFile(QStringLiteral("/fs/parameters.json"), paramFile);
    const QJsonArray types{ QJsonObject{ { "type", 1 }, { "uri", "mftp://fs/parameters.json" }, { "fileCrc", qint64(crcOf(paramFile)) } } };
    g_compInfoParamWarnings.clear();
    // Installed before the connect, because the file is read during the connect sequence, and
    // removed only when the parameter exists, so warnings raised while its metadata is looked up
    // count as well.
    g_previousHandler = qInstallMessageHandler(collectCompInfoParamWarnings);
    connectVehicle(general(types));
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->parameterManager()->parameterExists(MAV_COMP_ID_AUTOPILOT1, QStringLiteral("ESC3_FUNC")), 30000);
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;

    if (warning.isEmpty()) {
        QVERIFY2(g_compInfoParamWarnings.isEmpty(), qPrintable(g_compInfoParamWarnings.join(QLatin1Char('\n'))));
    } else {
        // One warning for the whole file, however many parameters are looked up in it.
        QCOMPARE(g_compInfoParamWarnings.count(), 1);
        QVERIFY2(g_compInfoParamWarnings.first().contains(warning), qPrintable(g_compInfoParamWarnings.first()));
    }

    CompInfoParam* param = _vehicle->compInfoManager()->compInfoParam(MAV_COMP_ID_AUTOPILOT1);
    // False for refused files too: a file did arrive for this type, only its contents were
    // rejected. This differs from a failed download, after which noJsonMetaData() is true.
    QVERIFY(!param->noJsonMetaData());
    Fact* fact = _vehicle->parameterManager()->getParameter(MAV_COMP_ID_AUTOPILOT1, QStringLiteral("ESC3_FUNC"));
    if (!loaded) {
        // A refused file describes nothing: the parameter gets generic metadata.
        QVERIFY(fact->shortDescription().isEmpty());
        QVERIFY(fact->enumStrings().isEmpty());
        return;
    }
    QCOMPARE(fact->shortDescription(), QStringLiteral("Function of ESC 3"));
    QCOMPARE(fact->longDescription(), QStringLiteral("What ESC 3 drives."));
    QCOMPARE(fact->metaData()->rawMin().toInt(), 0);
    QCOMPARE(fact->metaData()->rawMax().toInt(), 20);
    QCOMPARE(fact->enumStrings(), (QStringList{ QStringLiteral("Off"), QStringLiteral("Motor") }));
    // The parameter server sends the value 5, and the second choice belongs to it.
    QCOMPARE(fact->enumStringValue(), QStringLiteral("Motor"));
    QCOMPARE(fact->type(), FactMetaData::valueTypeInt32);

    // The version 1 file lacks the two entries looked up here.
    if (QByteArray(QTest::currentDataTag()) != "version 1") {
        QVERIFY(param->metaDataForParameter(QStringLiteral("SERIAL_ID"), FactMetaData::valueTypeUint32)->readOnly());
        // An entry without a type takes the parameter's own.
        FactMetaData* level = param->metaDataForParameter(QStringLiteral("LED_LEVEL"), FactMetaData::valueTypeFloat);
        QCOMPARE(level->type(), FactMetaData::valueTypeFloat);
        QCOMPARE(level->shortDescription(), QStringLiteral("LED brightness"));
        QCOMPARE(level->rawMax().toDouble(), 2.5);
        QCOMPARE(level->decimalPlaces(), 1);
        // A second look-up returns the same object, so the metadata is made once per parameter and
        // callers can share the pointer.
        QCOMPARE(param->metaDataForParameter(QStringLiteral("LED_LEVEL"), FactMetaData::valueTypeFloat), level);
    }
}

void TestComponentInformationManager::secondVehicleUsesTheCache()
{
    const QByteArray paramFile = xz(parameterJson());
    _ftp->addFile(QStringLiteral("/fs/parameters.json.xz"), paramFile);
    const QJsonArray types{ QJsonObject{ { "type", 1 }, { "uri", "mftp://fs/parameters.json.xz" }, { "fileCrc", qint64(crcOf(paramFile)) } } };
    connectVehicle(general(types));
    QVERIFY(!_vehicle->compInfoManager()->compInfoParam(1)->noJsonMetaData());
    // One open for general.json and one for the parameter file. This is the base value for the
    // check that the second manager opens nothing.
    QCOMPARE(_ftp->requestCount(MavlinkFTP::kCmdOpenFileRO), 2);

    // Another manager (as a second vehicle would have) takes both files from the cache: nothing
    // is downloaded, and it runs once.
    ComponentInformationManager second(_vehicle);
    int completions = 0;
    // The callback is a plain function pointer, so the lambda captures nothing and reaches the
    // counter through the data pointer. completions must therefore outlive the run.
    second.requestAll([](void* data) { ++*static_cast<int*>(data); }, &completions);
    QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 30000);
    QVERIFY(!second.compInfoParam(1)->noJsonMetaData());
    // Another number than the vehicle's own ESC3_FUNC: the template serves parameters that the
    // vehicle never sent.
    QCOMPARE(second.compInfoParam(1)->metaDataForParameter(QStringLiteral("ESC7_FUNC"), FactMetaData::valueTypeInt32)->shortDescription(),
             QStringLiteral("Function of ESC 7"));
    QCOMPARE(_ftp->requestCount(MavlinkFTP::kCmdOpenFileRO), 2);
    // A second call on the same manager must not run the callback again, so the count stays 1
    // after the event loop has had time to deliver one.
    second.requestAll([](void* data) { ++*static_cast<int*>(data); }, &completions);
    settle();
    QCOMPARE(completions, 1);
}

void TestComponentInformationManager::inflatedTooLargeIsRefused()
{
    // A few kilobytes that inflate to valid parameter metadata past the cap: nothing of it is
    // parsed, cached or used, and the connect sequence goes on.
    QJsonObject root = QJsonDocument::fromJson(parameterJson()).object();
    // The padding alone is as long as the cap, so the whole document is certain to exceed it. As a
    // run of equal characters it compresses to very little.
    root.insert(QStringLiteral("padding"), QString(int(RequestMetaDataTypeStateMachine::kMaxMetadataJsonBytes), QLatin1Char(' ')));
    const QByteArray inflated = QJsonDocument(root).toJson(QJsonDocument::Compact);
    QVERIFY(inflated.size() > RequestMetaDataTypeStateMachine::kMaxMetadataJsonBytes);
    const QByteArray paramFile = xz(inflated);
    QVERIFY(!paramFile.isEmpty());
    // Keeps the transferred file small, so that the limit on the inflated size is what refuses it,
    // not its size on the link.
    QVERIFY(paramFile.size() < 64 * 1024);
    _ftp->addFile(QStringLiteral("/fs/parameters.json.xz"), paramFile);
    const QJsonArray types{ QJsonObject{ { "type", 1 }, { "uri", "mftp://fs/parameters.json.xz" }, { "fileCrc", qint64(crcOf(paramFile)) } } };
    // ignoreMessage() also demands the message: the test fails if either warning does not appear.
    // Both have to be announced before the connect that causes them.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Output size limit reached")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Inflate of compressed json failed")));
    connectVehicle(general(types));

    CompInfoParam* param = _vehicle->compInfoManager()->compInfoParam(MAV_COMP_ID_AUTOPILOT1);
    // Here no JSON reaches the holder at all, because the inflate step failed, so noJsonMetaData()
    // is true.
    QVERIFY(param->noJsonMetaData());
    QVERIFY(param->metaDataForParameter(QStringLiteral("ESC3_FUNC"), FactMetaData::valueTypeInt32)->shortDescription().isEmpty());
    const QString tag = RequestMetaDataTypeStateMachine::cacheTag(crcOf(paramFile), COMP_METADATA_TYPE_PARAMETER, false);
    QVERIFY(!QFile::exists(cached(tag)));
}

void TestComponentInformationManager::managerGoneWhileMetadataIsRead()
{
    // A large, valid parameter file (from the cache for the second manager): it is read off the
    // GUI thread, so the fetch waits for it, and the manager may go away (with its vehicle)
    // before it is done: the result is dropped, nothing completes and nothing breaks.
    QJsonArray parameters = QJsonDocument::fromJson(parameterJson()).object().value(QStringLiteral("parameters")).toArray();
    // 15000 entries with 300 characters of description each make about 4.5 million characters,
    // enough to keep the reader busy for a while. The size check below keeps the file under the
    // cap, as a file above it would be refused instead of read.
    for (int i = 0; i < 15000; i++) {
        parameters.append(QJsonObject{ { "name", QStringLiteral("N%1").arg(i) }, { "type", "Float" },
                                       { "shortDesc", QString(300, QLatin1Char('d')) } });
    }
    const QByteArray json = QJsonDocument(QJsonObject{ { "version", 1 }, { "parameters", parameters } }).toJson(QJsonDocument::Compact);
    QVERIFY(json.size() < RequestMetaDataTypeStateMachine::kMaxMetadataJsonBytes);
    const QByteArray paramFile = xz(json);
    QVERIFY(!paramFile.isEmpty());
    _ftp->addFile(QStringLiteral("/fs/parameters.json.xz"), paramFile);
    const QJsonArray types{ QJsonObject{ { "type", 1 }, { "uri", "mftp://fs/parameters.json.xz" }, { "fileCrc", qint64(crcOf(paramFile)) } } };
    connectVehicle(general(types));
    QCOMPARE(_vehicle->compInfoManager()->compInfoParam(1)->metaDataForParameter(QStringLiteral("ESC3_FUNC"),
                                                                                  FactMetaData::valueTypeInt32)->shortDescription(),
             QStringLiteral("Function of ESC 3"));

    // On the heap, because it is deleted in the middle of its own run and not at the end of a
    // scope.
    auto* second = new ComponentInformationManager(_vehicle);
    int completions = 0;
    bool deleted = false;
    // The fetch has reached the parameter step (state 2 of 6) once the file is being read.
    connect(second, &ComponentInformationManager::progressUpdate, this, [second, &deleted](float progress) {
        // The flag makes sure that the deletion is asked for once, even if the same progress is
        // reported again. deleteLater() is needed because this runs inside a signal of the very
        // object to be deleted.
        if (!deleted && qFuzzyCompare(progress, 2.0f / 6.0f)) {
            deleted = true;
            second->deleteLater();
        }
    });
    QPointer<ComponentInformationManager> alive(second);
    second->requestAll([](void* data) { ++*static_cast<int*>(data); }, &completions);
    QTRY_VERIFY_WITH_TIMEOUT(deleted, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 30000);
    // The order matters: first the manager is gone, then the reader thread finishes, then its
    // queued result is delivered to nobody. Only after that does a count of 0 prove that the late
    // result was dropped.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QCoreApplication::processEvents();
    QCOMPARE(completions, 0);
}

void TestComponentInformationManager::slowDownloadIsAborted()
{
    // A big parameter file that comes slowly: after 11 s (vehicle clock) with little of it
    // received, the download is given up and the vehicle's session terminated.
    QByteArray big = parameterJson();
    // Spaces after the closing brace are still valid JSON, so the file would be accepted if it
    // arrived whole. Its size and the one packet per pass keep the download far from done when the
    // clock moves.
    big.append(QByteArray(200000, ' '));
    _ftp->addFile(QStringLiteral("/fs/parameters.json"), big);
    _ftp->setPacketsPerPass(1);
    const QJsonArray types{ QJsonObject{ { "type", 1 }, { "uri", "mftp://fs/parameters.json" }, { "fileCrc", qint64(crcOf(big)) } } };
    connect(_fixture.manager(), &MultiVehicleManager::vehicleAdded, this, [this](Vehicle* vehicle) {
        // Must outlive the vehicleAdded handler and be shared by all progress calls, so it lives
        // on the heap until the vehicle is destroyed. It limits the stall to one.
        bool* moved = new bool(false);
        connect(vehicle->ftpManager(), &FTPManager::commandProgress, this, [this, moved](float progress) {
            // The big file's first packet (the general file comes whole in one): 11 s pass as
            // for a stalled event loop, the timers due fire later.
            if (!*moved && progress < 0.05f) {
                *moved = true;
                _fixture.clock.stall(11000);
            }
        });
        connect(vehicle, &QObject::destroyed, this, [moved] { delete moved; });
    });
    connectVehicle(general(types));

    // The count covers the whole connect sequence, so neither a repeat nor the download of
    // general.json may add another.
    QCOMPARE(_ftp->requestCount(MavlinkFTP::kCmdTerminateSession), 1);
    QVERIFY(_vehicle->compInfoManager()->compInfoParam(1)->noJsonMetaData());
    QVERIFY(!QFile::exists(cached(RequestMetaDataTypeStateMachine::cacheTag(crcOf(big), COMP_METADATA_TYPE_PARAMETER, false))));
}

void TestComponentInformationManager::stalledHttpServerFallsBack()
{
    // The metadata server accepts and never answers: the download times out and the fallback
    // (over FTP) gives the metadata; the connect sequence goes on to the parameters.
    _http->setSilent(QStringLiteral("/meta/stalled.json"));
    // The same bytes stand behind both URIs, so the CRCs are equal; the stalled address is the
    // only thing wrong with the first entry.
    const QByteArray paramFile = parameterJson();
    _ftp->addFile(QStringLiteral("/fs/parameters.json"), paramFile);
    const QJsonArray types{ QJsonObject{ { "type", 1 }, { "uri", _http->url(QStringLiteral("/meta/stalled.json")).toString() },
                                         { "fileCrc", qint64(crcOf(paramFile)) },
                                         { "uriFallback", "mftp://fs/parameters.json" },
                                         { "fileCrcFallback", qint64(crcOf(paramFile)) } } };
    connect(_fixture.manager(), &MultiVehicleManager::vehicleAdded, this, [](Vehicle* vehicle) {
        // Set when the vehicle is added, before its first HTTP request. The time-out has to stay
        // well below the 20 s that connectVehicle() waits.
        vehicle->compInfoManager()->setHttpTransferTimeout(1000);
    });
    connectVehicle(general(types));
    // Shows that the first address was really tried and the metadata did not come from the
    // fallback straight away.
    QVERIFY(_http->requests().contains(QStringLiteral("/meta/stalled.json")));
    QVERIFY(!_vehicle->compInfoManager()->compInfoParam(1)->noJsonMetaData());
}

void TestComponentInformationManager::compInfoParamForNewComponent()
{
    connectVehicle(general(QJsonArray{}));
    ComponentInformationManager* manager = _vehicle->compInfoManager();
    // compInfo() only looks up and gives null for an unknown component, while compInfoParam()
    // creates the holder on first use and returns the same one afterwards. This check must
    // therefore come first.
    QVERIFY(!manager->compInfo(50, COMP_METADATA_TYPE_PARAMETER));
    CompInfoParam* holder = manager->compInfoParam(50);
    QVERIFY(holder);
    QCOMPARE(holder->compId, uint8_t(50));
    QCOMPARE(manager->compInfoParam(50), holder);
    // As a child of the manager the holder is deleted with it, so the test frees nothing.
    QCOMPARE(holder->parent(), manager);
    // No types listed: every further type was skipped.
    QVERIFY(!manager->compInfoGeneral()->isTypeSupported(COMP_METADATA_TYPE_PARAMETER));
    QVERIFY(manager->compInfoParam(1)->noJsonMetaData());

    // Without parameter metadata the autopilot's parameters take the PX4 plugin's metadata (the
    // old way); other components get defaults.
    FactMetaData* disarm = manager->compInfoParam(1)->metaDataForParameter(QStringLiteral("COM_DISARM_LAND"), FactMetaData::valueTypeFloat);
    QCOMPARE(disarm->shortDescription(), QStringLiteral("Time-out for auto disarm after landing"));
    FactMetaData* other = holder->metaDataForParameter(QStringLiteral("COM_DISARM_LAND"), FactMetaData::valueTypeFloat);
    QVERIFY(other->shortDescription().isEmpty());
    QCOMPARE(other->category(), QStringLiteral("Component 50"));
    // The default group is the part of the name before the first underscore: COM_DISARM_LAND gives
    // COM.
    QCOMPARE(other->group(), QStringLiteral("COM"));
}

void TestComponentInformationManager::highLatencyLinkSkipsRequest()
{
    // A vehicle heard only on a high-latency link: COMPONENT_INFORMATION is never asked for, and
    // the run completes within requestAll.
    quint16 port = 0;
    SharedLinkInterfacePtr satellite = _fixture.addUdpLink(QStringLiteral("Satellite"), &port, true /* highLatency */);
    QVERIFY(satellite);
    // System id 2 on a link of its own, apart from the peer that init() made with id 1. It sends
    // HIGH_LATENCY2 alone, with no ordinary connect through connectVehicle().
    MockVehiclePeer peer(port, 2);
    // Given no replies; it is here to count the commands that arrive.
    MockCommandResponder responder(&peer);
    peer.sendHighLatency2();
    Vehicle* vehicle = _fixture.waitForVehicle(2);
    QVERIFY(vehicle);

    ComponentInformationManager manager(vehicle);
    int completions = 0;
    manager.requestAll([](void* data) { ++*static_cast<int*>(data); }, &completions);
    // Checked before any event is handled, so the callback has to run inside requestAll() itself.
    // A run that waited for an answer would still show 0.
    QCOMPARE(completions, 1);
    QVERIFY(!manager.compInfoGeneral()->isTypeSupported(COMP_METADATA_TYPE_PARAMETER));
    // Gives a command sent by mistake the time to reach the peer; without this wait the count of 0
    // would prove nothing.
    settle();
    QCOMPARE(responder.commandCount(MAV_CMD_REQUEST_MESSAGE), 0);
}

// Facts, links and network requests need an event loop but no GUI, so a core application is
// enough.
QTEST_GUILESS_MAIN(TestComponentInformationManager)
#include "tst_ComponentInformationManager.moc"
