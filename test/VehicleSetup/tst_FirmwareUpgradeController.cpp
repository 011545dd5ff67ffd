/*
 * Drives FirmwareUpgradeController through board search, firmware choice, download and flash,
 * against scripted devices, a loopback HTTPS server and a made-up list of serial ports. init()
 * builds a new toolbox, server, manual clock and port list around every test row, and cleanup()
 * takes them down. A typical test puts files on the server, creates a ScriptedBootloader, gets a
 * controller from _controller(), plugs the device in with _connect() and then waits on signal
 * spies. Server files and server settings have to be in place before the controller is created,
 * because it starts reading its catalogues on construction. Results are judged by the status log,
 * the device's flash and erase count, and whether LinkManager still holds connections back.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>

#include "Bootloader.h"
#include "FirmwareTestFiles.h"
#include "FirmwareUpgradeController.h"
#include "FirmwareUpgradeSettings.h"
#include "LinkManager.h"
#include "LoopbackHttpsServer.h"
#include "ProtocolTimeSource.h"
#include "ScriptedBootloader.h"
#include "SettingsManager.h"
#include "ToolboxTestFixture.h"
#include "VyrToolbox.h"

using Controller = FirmwareUpgradeController;

namespace {

// Fills the image with a fixed pattern, so a test can rebuild the expected bytes from the size
// alone. The values run 1, 12, 23 and so on, wrapping at 256 (index 24 gives 265, stored as 9). As
// 11 is odd, a value comes back only after 256 bytes, so a chunk written at a wrong offset shows
// up unless it is off by a multiple of 256.
QByteArray imageBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; i++) {
        bytes[i] = static_cast<char>((i * 11 + 1) & 0xFF);
    }
    return bytes;
}

/// A ".px4" file for the board.
QByteArray px4File(int boardId, const QByteArray& image)
{
    QJsonObject json;
    json["board_id"] = boardId;
    // qCompress() puts a four-byte length in front of the zlib stream. mid(4) drops it, which is
    // why the uncompressed size travels separately in image_size.
    json["image"] = QString::fromLatin1(qCompress(image).mid(4).toBase64());
    json["image_size"] = image.size();
    return QJsonDocument(json).toJson();
}

// Builds an Intel HEX file from one data record at address 0 and the end-of-file record. The
// record's length field is a single byte, so data may hold at most 255 bytes; the radio case uses
// 32.
QByteArray ihxFile(const QByteArray& data)
{
    QByteArray record;
    record.append(static_cast<char>(data.size()));
    record.append(2, '\0');
    record.append('\0');
    record.append(data);
    int sum = 0;
    for (char c : qAsConst(record)) {
        sum += static_cast<uchar>(c);
    }
    // The checksum makes all bytes of the record add up to 0 modulo 256. For the single data byte
    // 01 the record is 01 00 00 00 01, the sum is 2 and the checksum is FE.
    record.append(static_cast<char>(-sum & 0xFF));
    return ":" + record.toHex().toUpper() + "\r\n:00000001FF\r\n";
}

// Describes a USB serial port whose name and system location are the same string. Both identifiers
// are flagged as present, and each must fit in 16 bits.
VyrSerialPortInfo usbPort(const QString& location, int vendor, int product, const QString& description = QString())
{
    VyrSerialPortInfo::Description d;
    d.portName = location;
    d.systemLocation = location;
    d.description = description;
    d.hasVendorIdentifier = true;
    d.vendorIdentifier = static_cast<quint16>(vendor);
    d.hasProductIdentifier = true;
    d.productIdentifier = static_cast<quint16>(product);
    return VyrSerialPortInfo(d);
}

// Replaces the system's serial port list for as long as the object lives. set() swaps the whole
// list, which is how the tests plug a device in or pull it out. The mutex allows the list to be
// read from another thread while a test changes it.
class PortList
{
public:
    PortList()
    {
        // The source captures this, so the object must stay at one address and must remove the
        // source before its members go away; the destructor does that by installing an empty one.
        // The list is returned by value, so the caller works on its own copy after the lock is
        // released.
        VyrSerialPortInfo::setPortSourceForTesting([this]() {
            std::lock_guard<std::mutex> lock(_mutex);
            return _ports;
        });
    }
    ~PortList() { VyrSerialPortInfo::setPortSourceForTesting({}); }
    void set(const QList<VyrSerialPortInfo>& ports)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _ports = ports;
    }

private:
    std::mutex                  _mutex;
    QList<VyrSerialPortInfo>    _ports;
};

// Builds one entry of the ArduPilot manifest. The version is fixed at 4.5.1, which is where the "-
// 4.5.1" in the expected firmware names comes from. Fields that only some tests need, such as
// brand_name and sha256, are added by the caller.
QJsonObject manifestEntry(int boardId, const QString& type, const QString& versionType, const QString& format,
                          const QString& platform, const QString& url, const QStringList& bootloaders = {})
{
    QJsonObject entry;
    entry["board_id"] = boardId;
    entry["mav-type"] = type;
    entry["mav-firmware-version-type"] = versionType;
    entry["format"] = format;
    entry["platform"] = platform;
    entry["url"] = url;
    entry["mav-firmware-version"] = QStringLiteral("4.5.1");
    entry["bootloader_str"] = QJsonArray::fromStringList(bootloaders);
    return entry;
}

} // namespace

// Holds the environment shared by the tests. Qt Test calls init() and cleanup() around each test
// function, and around each row where a matching _data function supplies rows, so rows do not
// share a server, clock or port list.
class TestFirmwareUpgradeController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void flashCases_data();
    void flashCases();
    void userFileNeedsConfirmation();
    void failedDownloadCancelsOnce();
    void plainHttpRefused();
    void releaseListVersions();
    void manifestNames_data();
    void manifestNames();
    void manifestFailures_data();
    void manifestFailures();
    void manifestChecksumChecked();
    void eraseProgressTicks();
    void boardSearchSuspendsConnections();
    void flashOutlivesCancelAndController();

private:
    /// A controller whose catalogues have been read.
    Controller* _controller();
    /// Plugs the device in after the search started and waits for its bootloader.
    bool _connect(Controller& controller, ScriptedBootloader& device, int vendor, int product,
                  const QString& description = QString());
    // Splits the log into whole lines, so that contains() on the result matches a complete line
    // and not a part of one. Markup inside a line is kept, so a warning has to be looked up
    // together with its font tag.
    QStringList _log(const Controller& controller) const { return controller.statusText().split(QStringLiteral("<br>")); }
    void _setServers(const QString& origin);
    QString _origin() const { return _server->url(QString()).toString(); }

    ToolboxTestFixture                          _fixture;
    QScopedPointer<LoopbackHttpsServer>         _server;
    QScopedPointer<LoopbackHttpsServer::TrustedTestCertificate> _trust;
    QScopedPointer<ManualProtocolTimeSource>    _clock;
    QScopedPointer<PortList>                    _ports;
    // The default manifest before compression, kept so that a test can offer the same list from a
    // second server.
    QByteArray                                  _manifest;
};

void TestFirmwareUpgradeController::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("tst_FirmwareUpgradeController"));
}

void TestFirmwareUpgradeController::init()
{
    // The manual clock is installed before the toolbox is created and removed after it is
    // destroyed, so the toolbox never outlives the time source it may be using.
    _clock.reset(new ManualProtocolTimeSource());
    ProtocolTimeSource::setInstance(_clock.data());
    QVERIFY(_fixture.create());
    _server.reset(new LoopbackHttpsServer());
    QVERIFY2(_server->start(), qPrintable(_server->errorText()));
    // Built from the certificate of the running server, so it comes after start(); cleanup() drops
    // it before the server.
    _trust.reset(new LoopbackHttpsServer::TrustedTestCertificate(_server->certificate()));
    // The origin is known only once the server is running, and the settings exist only once the
    // fixture has created the toolbox.
    _setServers(_origin());
    _ports.reset(new PortList());

    QJsonArray releases;
    // The prerelease stands first on purpose of the check in releaseListVersions(): the stable
    // version has to be found by its flag, since taking the first entry would give v1.15.0-beta1.
    releases.append(QJsonObject{ { "prerelease", true }, { "name", "v1.15.0-beta1" } });
    releases.append(QJsonObject{ { "prerelease", false }, { "name", "v1.14.3" } });
    _server->setFile(QStringLiteral("/repos/PX4/Firmware/releases"), QJsonDocument(releases).toJson());
    // An empty but valid list lets the manifest download finish normally in tests that are not
    // about the manifest.
    _manifest = QJsonDocument(QJsonObject{ { "firmware", QJsonArray() } }).toJson();
    _server->setFile(QStringLiteral("/manifest.json.gz"), FirmwareTestFiles::gzipped(_manifest));
}

void TestFirmwareUpgradeController::cleanup()
{
    // Taken down while the toolbox still exists: the port source goes first, then the toolbox, and
    // only then the server and clock that the toolbox's objects could still reach.
    _ports.reset();
    _fixture.destroy();
    _trust.reset();
    _server.reset();
        ProtocolTimeSource::setInstance(nullptr);
    _clock.reset();
}

// Points all three server settings at one origin, so a single loopback server answers for PX4
// firmware, the ArduPilot manifest and the PX4 release list. Controllers created earlier may
// already have started their downloads from the old origin.
void TestFirmwareUpgradeController::_setServers(const QString& origin)
{
    FirmwareUpgradeSettings* settings = _fixture.toolbox()->settingsManager()->firmwareUpgradeSettings();
    settings->px4FirmwareServer()->setRawValue(origin);
    settings->apmFirmwareServer()->setRawValue(origin);
    settings->px4ReleaseServer()->setRawValue(origin);
}

Controller* TestFirmwareUpgradeController::_controller()
{
    // The controller gets the test object as parent, yet callers also keep it in a QScopedPointer.
    // That is no double delete, because a QObject leaves its parent when it is destroyed first.
    auto controller = new Controller(_fixture.toolbox(), this);
    // The manifest has been read (or given up) once the list is no longer downloading.
    if (!QTest::qWaitFor([controller]() { return !controller->downloadingFirmwareList(); }, 30000)) {
        // A null result means the catalogues were still loading after 30 seconds, so callers check
        // the pointer before using it.
        delete controller;
        return nullptr;
    }
    return controller;
}

bool TestFirmwareUpgradeController::_connect(Controller& controller, ScriptedBootloader& device, int vendor, int product,
                                             const QString& description)
{
    // Unplugged first: a board seen at the start of the search is only reported.
    _ports->set({});
    // The spy exists before the search starts, so a noBoardFound sent from within
    // startBoardSearch() is counted too.
    QSignalSpy noBoard(&controller, &Controller::noBoardFound);
    controller.startBoardSearch();
    if (!QTest::qWaitFor([&noBoard]() { return noBoard.count() > 0; }, 30000)) {
        return false;
    }
    // Returns as soon as the port is listed, without waiting for the bootloader to be found. The
    // caller waits for its own sign of that, usually showFirmwareSelectDlg. Calling this again on
    // the same controller starts a new search, as after a refused or failed flash.
    _ports->set({ usbPort(device.portPath(), vendor, product, description) });
    return true;
}

void TestFirmwareUpgradeController::flashCases_data()
{
    // An empty path means that nothing is put on the server and no request is checked. A flash
    // size of 0 leaves the device's own default. The outcome is the exact log line expected, and
    // "Upgrade complete" also selects the success checks.
    QTest::addColumn<bool>("radio");
    QTest::addColumn<uint>("boardId");
    QTest::addColumn<uint>("flashSize");
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("board 9 beta") << false << 9u << 0x10000u << int(Controller::BetaFirmware)
                                  << "/Firmware/beta/px4_fmu-v2_default.px4" << 3000 << "Upgrade complete";
    QTest::newRow("board 255 stable") << false << 255u << 0x10000u << int(Controller::StableFirmware)
                                      << "/Firmware/stable/px4_fmu-v3_default.px4" << 3000 << "Upgrade complete";
    QTest::newRow("unknown board") << false << 1234u << 0x10000u << int(Controller::StableFirmware)
                                   << QString() << 0 << "Unable to find specified firmware for board type";
    QTest::newRow("custom") << false << 9u << 0x10000u << int(Controller::CustomFirmware)
                            << QString() << 0 << "Custom firmware selected but no filename given.";
    // This row and the next one pin the size limit from both sides: with 1024 bytes of flash, an
    // image of 1025 bytes is refused and one of 1024 bytes is written.
    QTest::newRow("one byte too large") << false << 9u << 1024u << int(Controller::DeveloperFirmware)
                                        << "/Firmware/master/px4_fmu-v2_default.px4" << 1025
                                        << "Image size of 1025 is too large for board flash size 1024";
    QTest::newRow("exact size") << false << 9u << 1024u << int(Controller::DeveloperFirmware)
                                << "/Firmware/master/px4_fmu-v2_default.px4" << 1024 << "Upgrade complete";
    QTest::newRow("radio") << true << 78u << 0u << int(Controller::StableFirmware)
                           << "/SiK/stable/radio~hm_trp.ihx" << 32 << "Upgrade complete";
}

void TestFirmwareUpgradeController::flashCases()
{
    QFETCH(bool, radio);
    QFETCH(uint, boardId);
    QFETCH(uint, flashSize);
    QFETCH(int, build);
    QFETCH(QString, path);
    QFETCH(int, imageSize);
    QFETCH(QString, outcome);

    ScriptedBootloader device(radio ? ScriptedBootloader::SiKRadio : ScriptedBootloader::PX4Bootloader, _clock.data());
    device.setBoardId(boardId);
    device.setRevision(4);
    if (flashSize > 0) {
        device.setFlashSize(flashSize);
    }
    const QByteArray image = imageBytes(imageSize);
    if (!path.isEmpty()) {
        // A board that reports 255 is served a file marked for board 9, and the flash must still
        // succeed. For the other boards the file carries the id that the device reports.
        _server->setFile(path, radio ? ihxFile(image) : px4File(boardId == 255 ? 9 : static_cast<int>(boardId), image));
    }

    QScopedPointer<Controller> controller(_controller());
    QVERIFY(controller);
    QSignalSpy dialog(controller.data(), &Controller::showFirmwareSelectDlg);
    QSignalSpy complete(controller.data(), &Controller::flashComplete);
    QSignalSpy errors(controller.data(), &Controller::error);
    QVERIFY(_connect(*controller, device, radio ? 1027 : 9900, radio ? 24597 : 17));
    // Only an autopilot board waits for a choice of firmware. A radio goes on to download and
    // flash by itself, so flash() is not called for it.
    if (!radio) {
        QTRY_COMPARE(dialog.count(), 1);
        controller->flash(Controller::AutoPilotStackPX4, static_cast<Controller::FirmwareBuildType_t>(build));
    }
    const bool succeeds = outcome == QLatin1String("Upgrade complete");
    if (succeeds) {
        QTRY_COMPARE(complete.count(), 1);
        QCOMPARE(errors.count(), 0);
        // The device's flash can be larger than the image, so only the part the image covers is
        // compared.
        QCOMPARE(device.flash().left(imageSize), image);
        // A radio is flashed without the dialog.
        QCOMPARE(dialog.count(), radio ? 0 : 1);
    } else {
        QTRY_COMPARE(errors.count(), 1);
        // Each refusal has to come before the erase, so the board keeps the program it had.
        QCOMPARE(device.eraseCount(), 0);
        QVERIFY(_log(*controller).contains(QStringLiteral("<font color=\"yellow\">Upgrade cancelled</font>")));
    }
    // The outcome may be logged plain or as a yellow warning, and either form is accepted as long
    // as the whole line matches.
    QVERIFY2(_log(*controller).contains(outcome) || _log(*controller).contains(QStringLiteral("<font color=\"yellow\">%1</font>").arg(outcome)),
             qPrintable(controller->statusText()));
    if (!path.isEmpty()) {
        // Holds for the image that is too large as well: its size is known only after the
        // download, so the file is requested once and then refused.
        QCOMPARE(_server->requests().count(path), 1);
    }
    // Success and failure must both let the links connect again.
    QVERIFY(!_fixture.linkManager()->connectionsSuspended());
}

void TestFirmwareUpgradeController::userFileNeedsConfirmation()
{
    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    device.setBoardId(9);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("my<firmware>.px4"));
    {
        // The inner scope closes the file, so its content is written out before the controller
        // reads it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(px4File(9, imageBytes(500)));
    }
    QScopedPointer<Controller> controller(_controller());
    QVERIFY(controller);
    QSignalSpy dialog(controller.data(), &Controller::showFirmwareSelectDlg);
    QSignalSpy confirm(controller.data(), &Controller::confirmFirmwareLocationRequested);
    QSignalSpy complete(controller.data(), &Controller::flashComplete);
    QSignalSpy errors(controller.data(), &Controller::error);
    QVERIFY(_connect(*controller, device, 9900, 17));
    QTRY_COMPARE(dialog.count(), 1);

    // Refused: nothing is read or flashed.
    controller->flashFirmwareUrl(file);
    // Compared without waiting: the request for confirmation has to be sent before
    // flashFirmwareUrl() returns. The error after a refusal is likewise expected before
    // confirmFirmwareLocation() returns.
    QCOMPARE(confirm.count(), 1);
    QCOMPARE(confirm.at(0).at(0).toString(), file);
    controller->confirmFirmwareLocation(false);
    QCOMPARE(errors.count(), 1);
    QVERIFY(!controller->statusText().contains(QStringLiteral("Downloading firmware...")));

    // The refusal ended the upgrade, so the board has to be searched for again before the second
    // attempt, and the dialog shows a second time.
    QVERIFY(_connect(*controller, device, 9900, 17));
    QTRY_COMPARE(dialog.count(), 2);
    controller->flashFirmwareUrl(file);
    QCOMPARE(confirm.count(), 2);
    controller->confirmFirmwareLocation(true);
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(device.flash().left(500), imageBytes(500));
    // The file name is shown as text, not markup.
    QVERIFY(controller->statusText().contains(QStringLiteral("my&lt;firmware&gt;.px4")));

    // A confirmation covers one flash: the same file is asked about again.
    controller->flashFirmwareUrl(file);
    QCOMPARE(confirm.count(), 3);
    QCOMPARE(complete.count(), 1);
}

void TestFirmwareUpgradeController::failedDownloadCancelsOnce()
{
    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    device.setBoardId(9);
    _server->setStatus(QStringLiteral("/Firmware/stable/px4_fmu-v2_default.px4"), 404);
    QScopedPointer<Controller> controller(_controller());
    QVERIFY(controller);
    QSignalSpy dialog(controller.data(), &Controller::showFirmwareSelectDlg);
    QSignalSpy errors(controller.data(), &Controller::error);
    QVERIFY(_connect(*controller, device, 9900, 17));
    QTRY_COMPARE(dialog.count(), 1);
    // The links are already held back while the dialog waits for a choice, before any flash has
    // started.
    QVERIFY(_fixture.linkManager()->connectionsSuspended());
    // Without a build type flash() picks the stable build, which is the path set to answer 404
    // above.
    controller->flash(Controller::AutoPilotStackPX4);
    QTRY_COMPARE(errors.count(), 1);
    // Leaves time for a second error to arrive. One failed download must cancel the upgrade once,
    // with no attempt to load the missing file afterwards.
    QTest::qWait(200);
    QCOMPARE(errors.count(), 1);
    QVERIFY(!controller->statusText().contains(QStringLiteral("Image load failed")));
    QVERIFY(!controller->statusText().contains(QStringLiteral("Download complete")));
    QCOMPARE(device.eraseCount(), 0);
    QVERIFY(!_fixture.linkManager()->connectionsSuspended());
    // The board has been let go.
    QTRY_COMPARE(device.bootCount(), 1);
}

void TestFirmwareUpgradeController::plainHttpRefused()
{
    LoopbackHttpServer plain;
    QVERIFY(plain.start());
    // The plain server really holds both files, so a failure here comes from refusing the scheme
    // and not from a missing file.
    plain.setFile(QStringLiteral("/Firmware/stable/px4_fmu-v2_default.px4"), px4File(9, imageBytes(100)));
    plain.setFile(QStringLiteral("/manifest.json.gz"), FirmwareTestFiles::gzipped(_manifest));
    _setServers(plain.url(QString()).toString(QUrl::StripTrailingSlash));

    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    device.setBoardId(9);
    // A controller that is not null also shows that the refused manifest download ends the
    // "downloading" state instead of leaving it set.
    QScopedPointer<Controller> controller(_controller());
    QVERIFY(controller);
    QSignalSpy dialog(controller.data(), &Controller::showFirmwareSelectDlg);
    QSignalSpy errors(controller.data(), &Controller::error);
    QVERIFY(_connect(*controller, device, 9900, 17));
    QTRY_COMPARE(dialog.count(), 1);
    controller->flash(Controller::AutoPilotStackPX4);
    QTRY_COMPARE(errors.count(), 1);
    QVERIFY2(controller->statusText().contains(QStringLiteral("Firmware is only downloaded over HTTPS")),
             qPrintable(controller->statusText()));
    // Neither the catalogues nor the firmware were asked for over plain HTTP.
    QCOMPARE(plain.requests(), QStringList());
    QCOMPARE(device.eraseCount(), 0);
}

void TestFirmwareUpgradeController::releaseListVersions()
{
    Controller controller(_fixture.toolbox());
    // Spies connected after construction are early enough, because the release list arrives
    // through the event loop, which first runs in the waits below.
    QSignalSpy stable(&controller, &Controller::px4StableVersionChanged);
    QSignalSpy beta(&controller, &Controller::px4BetaVersionChanged);
    QTRY_COMPARE(stable.count(), 1);
    QTRY_COMPARE(beta.count(), 1);
    QCOMPARE(controller.px4StableVersion(), QStringLiteral("v1.14.3"));
    QCOMPARE(controller.px4BetaVersion(), QStringLiteral("v1.15.0-beta1"));
}

void TestFirmwareUpgradeController::manifestNames_data()
{
    QTest::addColumn<uint>("boardId");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("chibios");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("bestIndex");

    const QString choose = QStringLiteral("Choose board type");
    // With several matches and no better hint the list starts with the "Choose board type" entry,
    // and index 0 selects it, so no board is picked for the user.
    QTest::newRow("three matches") << 9u << "PX4 FMU v2.x" << 0
                                   << QStringList{ choose, "BoardA - 4.5.1", "BoardB - 4.5.1", "fmuv2 - 4.5.1" } << 0;
    // The port description equals a bootloader string of BoardB. That settles the choice: the
    // "Choose board type" entry is gone and the best index is 1, the place of BoardB.
    QTest::newRow("bootloader port") << 9u << "BoardB-BL" << 0
                                     << QStringList{ "BoardA - 4.5.1", "BoardB - 4.5.1", "fmuv2 - 4.5.1" } << 1;
    // A board reporting 255 is matched against the entries for board 9, except fmuv2.
    QTest::newRow("255 skips fmuv2") << 255u << "PX4 FMU v3.x" << 0
                                     << QStringList{ choose, "BoardA - 4.5.1", "BoardB - 4.5.1" } << 0;
    // Setting value 1 selects the px4 format in place of apj. One match is left, so there is
    // nothing to choose and the list has no leading entry.
    QTest::newRow("NuttX: px4 format only") << 9u << "PX4 FMU v2.x" << 1 << QStringList{ "NuttXBoard - 4.5.1" } << 0;
}

void TestFirmwareUpgradeController::manifestNames()
{
    QFETCH(uint, boardId);
    QFETCH(QString, description);
    QFETCH(int, chibios);
    QFETCH(QStringList, names);
    QFETCH(int, bestIndex);

    const QString origin = _origin();
    QJsonArray firmware;
    // Ten entries follow, each later one differing from the first in a point that a filter looks
    // at. For board 9 with the stable build, copter type and apj format, BoardA, BoardB and fmuv2
    // remain. NuttXBoard, BetaBoard, Heli-heli and Other are kept in the manifest but filtered
    // from that list.
    QJsonObject a = manifestEntry(9, "Copter", "OFFICIAL", "apj", "BoardA", origin + "/a.apj");
    a["brand_name"] = QStringLiteral("BoardA");
    firmware.append(a);
    firmware.append(manifestEntry(9, "Copter", "OFFICIAL", "apj", "BoardB", origin + "/b.apj", { "BoardA-BL", "BoardB-BL" }));
    firmware.append(manifestEntry(9, "Copter", "OFFICIAL", "apj", "fmuv2", origin + "/c.apj"));
    firmware.append(manifestEntry(9, "Copter", "OFFICIAL", "px4", "NuttXBoard", origin + "/d.px4"));
    firmware.append(manifestEntry(9, "Copter", "BETA", "apj", "BetaBoard", origin + "/e.apj"));
    firmware.append(manifestEntry(9, "Copter", "NIGHTLY", "apj", "Nightly", origin + "/f.apj"));
    firmware.append(manifestEntry(9, "Copter", "OFFICIAL", "apj", "Board-heli", origin + "/g.apj"));
    firmware.append(manifestEntry(9, "HELICOPTER", "OFFICIAL", "apj", "Heli-heli", origin + "/h.apj"));
    firmware.append(manifestEntry(50, "Copter", "OFFICIAL", "apj", "Other", origin + "/i.apj"));
    firmware.append(manifestEntry(9, "Copter", "OFFICIAL", "bin", "Binary", origin + "/j.bin"));
    _server->setFile(QStringLiteral("/manifest.json.gz"), FirmwareTestFiles::gzipped(QJsonDocument(QJsonObject{ { "firmware", firmware } }).toJson()));
    // Set before the controller exists, so the first list it builds already uses this format.
    _fixture.toolbox()->settingsManager()->firmwareUpgradeSettings()->apmChibiOS()->setRawValue(chibios);

    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    device.setBoardId(boardId);
    device.setRevision(4);
    QScopedPointer<Controller> controller(_controller());
    QVERIFY(controller);
    // Dropped: the unknown build name, "-heli" on a copter, the "bin" format.
    QCOMPARE(controller->manifestEntries().count(), 7);
    QSignalSpy dialog(controller.data(), &Controller::showFirmwareSelectDlg);
    QVERIFY(_connect(*controller, device, 9900, 17, description));
    QTRY_COMPARE(dialog.count(), 1);
    QCOMPARE(controller->apmFirmwareNames(), names);
    QCOMPARE(controller->apmFirmwareNamesBestIndex(), bestIndex);
    // Names and addresses are parallel lists, so an index into one is valid in the other. The
    // "Choose board type" entry has an empty address.
    QCOMPARE(controller->apmFirmwareUrls().count(), names.count());
    QCOMPARE(controller->apmFirmwareUrls().first().isEmpty(), names.first() == QLatin1String("Choose board type"));

    // Writing the build type, even unchanged, rebuilds the list.
    QSignalSpy changed(controller.data(), &Controller::apmFirmwareNamesChanged);
    QSignalSpy buildChanged(controller.data(), &Controller::selectedFirmwareBuildTypeChanged);
    controller->setSelectedFirmwareBuildType(Controller::StableFirmware);
    QCOMPARE(buildChanged.count(), 1);
    QCOMPARE(changed.count(), 1);
    controller->setSelectedFirmwareBuildType(Controller::BetaFirmware);
    // BetaBoard is an apj entry, so the expected name is checked only for rows using that format,
    // and only for board 9.
    if (chibios == 0 && boardId == 9) {
        QCOMPARE(controller->apmFirmwareNames(), QStringList{ "BetaBoard - 4.5.1" });
    }
    // The heli build shows for helicopters.
    _fixture.toolbox()->settingsManager()->firmwareUpgradeSettings()->apmVehicleType()->setRawValue(int(Controller::HeliFirmware));
    controller->setSelectedFirmwareBuildType(Controller::StableFirmware);
    if (chibios == 0 && boardId == 9) {
        QCOMPARE(controller->apmFirmwareNames(), QStringList{ "Heli-heli - 4.5.1" });
    }
}

void TestFirmwareUpgradeController::manifestFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // The rows fail at successive stages: the request itself, the decompression, and the parsing
    // of a valid gzip body whose JSON is cut short.
    QTest::newRow("download fails") << 404 << QByteArray();
    QTest::newRow("not gzip") << 200 << QByteArray("plain text, not compressed");
    QTest::newRow("not JSON") << 200 << FirmwareTestFiles::gzipped("{ \"firmware\": [");
}

void TestFirmwareUpgradeController::manifestFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    _server->setStatus(QStringLiteral("/manifest.json.gz"), status, body);
    Controller controller(_fixture.toolbox());
    // Checked before the event loop runs, so the download is sure to be pending. The flag must
    // fall after a failure too, since _controller() and the user's page would otherwise wait for a
    // list that never comes.
    QVERIFY(controller.downloadingFirmwareList());
    QTRY_VERIFY(!controller.downloadingFirmwareList());
    QVERIFY(controller.manifestEntries().isEmpty());
}

void TestFirmwareUpgradeController::manifestChecksumChecked()
{
    const QByteArray good = px4File(9, imageBytes(400));
    QJsonObject entry = manifestEntry(9, "Copter", "OFFICIAL", "apj", "Checked", _origin() + "/checked.apj");
    // The checksum covers the whole file as downloaded, JSON wrapper included, and not the
    // unpacked image.
    entry["sha256"] = QString::fromLatin1(QCryptographicHash::hash(good, QCryptographicHash::Sha256).toHex());
    QJsonObject offsite = manifestEntry(9, "Copter", "OFFICIAL", "apj", "Offsite", "https://localhost:1/offsite.apj");
    _server->setFile(QStringLiteral("/manifest.json.gz"),
                     FirmwareTestFiles::gzipped(QJsonDocument(QJsonObject{ { "firmware", QJsonArray{ entry, offsite } } }).toJson()));
    // The file served is not the one the manifest names.
    _server->setFile(QStringLiteral("/checked.apj"), px4File(9, imageBytes(401)));

    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    device.setBoardId(9);
    QScopedPointer<Controller> controller(_controller());
    QVERIFY(controller);
    QSignalSpy dialog(controller.data(), &Controller::showFirmwareSelectDlg);
    QSignalSpy errors(controller.data(), &Controller::error);
    QSignalSpy confirm(controller.data(), &Controller::confirmFirmwareLocationRequested);
    QVERIFY(_connect(*controller, device, 9900, 17));
    QTRY_COMPARE(dialog.count(), 1);
    // Index 0 is the "Choose board type" entry, 1 is Checked and 2 is Offsite.
    QCOMPARE(controller->apmFirmwareUrls().count(), 3);

    controller->flashFirmwareUrl(controller->apmFirmwareUrls().at(1));
    QTRY_COMPARE(errors.count(), 1);
    QVERIFY(controller->statusText().contains(QStringLiteral("Firmware file does not match the checksum of the firmware list")));
    QCOMPARE(device.eraseCount(), 0);
    // The board is let go (and its port closed, with its lock) before it is plugged in again.
    QTRY_COMPARE(device.bootCount(), 1);

    // An entry on another host is not downloaded.
    QVERIFY(_connect(*controller, device, 9900, 17));
    QTRY_COMPARE(dialog.count(), 2);
    controller->flashFirmwareUrl(controller->apmFirmwareUrls().at(2));
    // Unlike a file the user picks, an address from the manifest is not put up for confirmation;
    // it is refused outright when it lies outside the configured servers.
    QCOMPARE(confirm.count(), 0);
    QTRY_COMPARE(errors.count(), 2);
    QVERIFY(controller->statusText().contains(QStringLiteral("Firmware location is not on a configured firmware server")));
}

void TestFirmwareUpgradeController::eraseProgressTicks()
{
    // The erase answers after a real second; meanwhile the test moves the controller's clock.
    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader);
    device.setBoardId(9);
    device.setEraseDelay(3000);
    _server->setFile(QStringLiteral("/Firmware/stable/px4_fmu-v2_default.px4"), px4File(9, imageBytes(200)));
    QScopedPointer<Controller> controller(_controller());
    QVERIFY(controller);
    QSignalSpy dialog(controller.data(), &Controller::showFirmwareSelectDlg);
    QSignalSpy complete(controller.data(), &Controller::flashComplete);
    QVERIFY(_connect(*controller, device, 9900, 17));
    QTRY_COMPARE(dialog.count(), 1);
    controller->flash(Controller::AutoPilotStackPX4);
    // Waits until the controller has a timer pending on the manual clock, which is the sign that
    // the erase progress is running. Advancing earlier would move the time with no tick to fire.
    QTRY_VERIFY(_clock->nextTimeoutOf(controller.data()) >= 0);
    for (int tick = 0; tick < 8; tick++) {
        // Moves one tick at a time, so each timeout fires and can arm the next. Eight ticks are
        // expected to count as 4000 ms of a 15000 ms estimate, about 27 percent.
        _clock->advance(Controller::kEraseTickMSecs);
    }
    QCOMPARE(controller->progress(), 4000.0 / 15000.0);
    QTRY_COMPARE(complete.count(), 1);
    // A result of -1 means that no timer is pending: the progress ticks must stop with the flash.
    QCOMPARE(_clock->nextTimeoutOf(controller.data()), qint64(-1));
}

void TestFirmwareUpgradeController::boardSearchSuspendsConnections()
{
    QScopedPointer<Controller> controller(_controller());
    QVERIFY(controller);
    controller->startBoardSearch();
    QVERIFY(_fixture.linkManager()->connectionsSuspended());
    QCOMPARE(_fixture.linkManager()->connectionsSuspendedReason(), QStringLiteral("Connect not allowed during Firmware Upgrade."));
    controller->cancel();
    QVERIFY(!_fixture.linkManager()->connectionsSuspended());
    controller->startBoardSearch();
    // Destroying the controller in the middle of a search releases the links just as cancel()
    // does. This holds while no flash is running; flashOutlivesCancelAndController() covers the
    // other case.
    controller.reset();
    QVERIFY(!_fixture.linkManager()->connectionsSuspended());
}

void TestFirmwareUpgradeController::flashOutlivesCancelAndController()
{
    // The erase answers after three real seconds.
    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader);
    device.setBoardId(9);
    device.setEraseDelay(3000);
    const QByteArray image = imageBytes(600);
    _server->setFile(QStringLiteral("/Firmware/stable/px4_fmu-v2_default.px4"), px4File(9, image));
    QScopedPointer<Controller> controller(_controller());
    QVERIFY(controller);
    QSignalSpy dialog(controller.data(), &Controller::showFirmwareSelectDlg);
    QVERIFY(_connect(*controller, device, 9900, 17));
    QTRY_COMPARE(dialog.count(), 1);
    // Finding the board and showing the dialog does not yet count as a flash.
    QVERIFY(!controller->flashInProgress());
    controller->flash(Controller::AutoPilotStackPX4);
    QTRY_VERIFY(controller->flashInProgress());
    // Waits until the device has received the erase command, so the cancel below meets a flash
    // that is under way and not one still downloading.
    QTRY_COMPARE(device.commandCount(0x23 /* CHIP_ERASE */), 1);

    // A cancel cannot stop the worker's flash: the links stay held back meanwhile.
    controller->cancel();
    QVERIFY(_fixture.linkManager()->connectionsSuspended());
    QVERIFY(controller->flashInProgress());
    // Nor does the controller's end: it neither waits for the flash nor lets the links connect.
    controller.reset();
    QVERIFY(_fixture.linkManager()->connectionsSuspended());
    // Another firmware page opens meanwhile and holds the links back too.
    QScopedPointer<Controller> second(_controller());
    QVERIFY(second);
    // The device is still listed as plugged in, but a board present when a search starts is only
    // reported, so the second page leaves the one being flashed alone.
    second->startBoardSearch();
    // Both holds must exist at this moment, so the erase delay has to outlast the second
    // controller's catalogue download. A much shorter delay could end the first hold too early.
    QCOMPARE(_fixture.linkManager()->connectionHolderCount(), 2);

    // The flash ends on its own and the board boots its new program: the first page's hold ends,
    // the second page's stays.
    QTRY_VERIFY_WITH_TIMEOUT(device.bootCount() >= 1, 60000);
    QCOMPARE(device.flash().left(image.size()), image);
    // The first hold is released some time after the board boots, so the count is polled. Holds
    // are counted per holder, which keeps the end of one page from freeing the links under
    // another.
    QTRY_VERIFY_WITH_TIMEOUT(_fixture.linkManager()->connectionHolderCount() == 1, 30000);
    QVERIFY(_fixture.linkManager()->connectionsSuspended());
    // Once the second page is done as well the links may connect.
    second->cancel();
    QVERIFY(!_fixture.linkManager()->connectionsSuspended());
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// here, after the class definition.
QTEST_MAIN(TestFirmwareUpgradeController)
#include "tst_FirmwareUpgradeController.moc"
