#include <QtTest>

#include <QTemporaryDir>

#include <atomic>
#include <mutex>

#include "Bootloader.h"
#include "FirmwareImage.h"
#include "ProtocolTimeSource.h"
#include "PX4FirmwareUpgradeThread.h"
#include "ScriptedBootloader.h"

namespace {

QByteArray imageBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; i++) {
        bytes[i] = static_cast<char>((i * 13 + 5) & 0xFF);
    }
    return bytes;
}

VyrSerialPortInfo usbPort(const QString& location, int vendor, int product)
{
    VyrSerialPortInfo::Description d;
    d.portName = location;
    d.systemLocation = location;
    d.hasVendorIdentifier = true;
    d.vendorIdentifier = static_cast<quint16>(vendor);
    d.hasProductIdentifier = true;
    d.productIdentifier = static_cast<quint16>(product);
    return VyrSerialPortInfo(d);
}

/// The ports the worker sees: what the test plugs in, read on the worker thread.
class PortList
{
public:
    PortList()
    {
        VyrSerialPortInfo::setPortSourceForTesting([this]() {
            _passes++;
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
    int passes() const { return _passes; }

private:
    std::mutex                  _mutex;
    QList<VyrSerialPortInfo>    _ports;
    std::atomic<int>            _passes{0};
};

constexpr int kPixhawkVendor = 9900;
constexpr int kPixhawkProduct = 17;     // "PX4 FMU V2"
constexpr int kSiKVendor = 1027;
constexpr int kSiKProduct = 24597;

} // namespace

class TestPX4FirmwareUpgradeThread : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void boardPresentAtStartIsOnlyReported();
    void noBoardReportedOnce();
    void otherBoardClassesSkipped();
    void replugConnects_data();
    void replugConnects();
    void flashSequence();
    void failedEraseRebootsAndStops();
    void emptyImageRefusedBeforeErase();
    void radioFlashedFromAtMode();
    void cancelWithoutBoardDoesNothing();

private:
    /// Starts the search with nothing plugged in, then plugs port in.
    bool _plugInAfterStart(PX4FirmwareUpgradeThreadController& controller, PortList& ports, const VyrSerialPortInfo& port);
    FirmwareImage* _image(const QString& name, const QByteArray& contents, uint32_t boardId);

    QScopedPointer<ManualProtocolTimeSource>    _clock;
    QScopedPointer<QTemporaryDir>               _dir;
};

void TestPX4FirmwareUpgradeThread::init()
{
    _clock.reset(new ManualProtocolTimeSource());
    ProtocolTimeSource::setInstance(_clock.data());
    _dir.reset(new QTemporaryDir());
    QVERIFY(_dir->isValid());
}

void TestPX4FirmwareUpgradeThread::cleanup()
{
    ProtocolTimeSource::setInstance(nullptr);
    _clock.reset();
}

FirmwareImage* TestPX4FirmwareUpgradeThread::_image(const QString& name, const QByteArray& contents, uint32_t boardId)
{
    const QString path = _dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        return nullptr;
    }
    file.close();
    auto image = new FirmwareImage(this);
    if (!image->load(path, boardId)) {
        delete image;
        return nullptr;
    }
    return image;
}

bool TestPX4FirmwareUpgradeThread::_plugInAfterStart(PX4FirmwareUpgradeThreadController& controller, PortList& ports,
                                                     const VyrSerialPortInfo& port)
{
    QSignalSpy noBoard(&controller, &PX4FirmwareUpgradeThreadController::noBoardFound);
    controller.startFindBoardLoop();
    if (!noBoard.wait(30000) && noBoard.isEmpty()) {
        return false;
    }
    ports.set({ port });
    return true;
}

void TestPX4FirmwareUpgradeThread::boardPresentAtStartIsOnlyReported()
{
    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    PortList ports;
    ports.set({ usbPort(device.portPath(), kPixhawkVendor, kPixhawkProduct) });

    PX4FirmwareUpgradeThreadController controller;
    QSignalSpy found(&controller, &PX4FirmwareUpgradeThreadController::foundBoard);
    QSignalSpy gone(&controller, &PX4FirmwareUpgradeThreadController::boardGone);
    QSignalSpy info(&controller, &PX4FirmwareUpgradeThreadController::foundBoardInfo);
    controller.startFindBoardLoop();
    QTRY_COMPARE(found.count(), 1);
    QCOMPARE(found.at(0).at(0).toBool(), true);
    QCOMPARE(found.at(0).at(1).value<VyrSerialPortInfo>().portName(), device.portPath());
    QCOMPARE(found.at(0).at(2).toInt(), int(VyrSerialPortInfo::BoardTypePixhawk));
    QCOMPARE(found.at(0).at(3).toString(), QStringLiteral("PX4 FMU V2"));

    // Later passes see the same board: nothing more is reported and its bootloader is left alone.
    const int passes = ports.passes();
    QTRY_VERIFY(ports.passes() >= passes + 2);
    QCOMPARE(found.count(), 1);
    QVERIFY(device.commands().isEmpty());

    ports.set({});
    QTRY_COMPARE(gone.count(), 1);
    ports.set({ usbPort(device.portPath(), kPixhawkVendor, kPixhawkProduct) });
    QTRY_COMPARE(found.count(), 2);
    QCOMPARE(found.at(1).at(0).toBool(), false);
    QTRY_COMPARE(info.count(), 1);
    QCOMPARE(info.at(0), (QVariantList{ 5, 50, 64 * 1024 }));
    // Connected: the search has ended.
    const int connectedPasses = ports.passes();
    QTest::qWait(3 * PX4FirmwareUpgradeThreadWorker::kSearchIntervalMSecs);
    QCOMPARE(ports.passes(), connectedPasses);
}

void TestPX4FirmwareUpgradeThread::noBoardReportedOnce()
{
    PortList ports;
    PX4FirmwareUpgradeThreadController controller;
    QSignalSpy noBoard(&controller, &PX4FirmwareUpgradeThreadController::noBoardFound);
    QSignalSpy gone(&controller, &PX4FirmwareUpgradeThreadController::boardGone);
    controller.startFindBoardLoop();
    QTRY_COMPARE(noBoard.count(), 1);
    QTRY_VERIFY(ports.passes() >= 3);
    QCOMPARE(noBoard.count(), 1);
    QCOMPARE(gone.count(), 0);
}

void TestPX4FirmwareUpgradeThread::otherBoardClassesSkipped()
{
    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    PortList ports;
    ports.set({ usbPort(QStringLiteral("/dev/ostrevane-rtk"), 5446, 424),
                usbPort(QStringLiteral("/dev/ostrevane-openpilot"), 8352, 16732),
                usbPort(QStringLiteral("/dev/ostrevane-unknown"), 1, 1),
                usbPort(device.portPath(), kPixhawkVendor, kPixhawkProduct) });
    PX4FirmwareUpgradeThreadController controller;
    QSignalSpy found(&controller, &PX4FirmwareUpgradeThreadController::foundBoard);
    controller.startFindBoardLoop();
    QTRY_COMPARE(found.count(), 1);
    QCOMPARE(found.at(0).at(1).value<VyrSerialPortInfo>().portName(), device.portPath());
}

void TestPX4FirmwareUpgradeThread::replugConnects_data()
{
    QTest::addColumn<uint>("revision");
    QTest::addColumn<QString>("error");

    QTest::newRow("supported") << 4u << QString();
    QTest::newRow("unsupported") << 6u << QStringLiteral("Get Board Info: Found unsupported bootloader version: 6");
}

void TestPX4FirmwareUpgradeThread::replugConnects()
{
    QFETCH(uint, revision);
    QFETCH(QString, error);

    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    device.setRevision(revision);
    device.setBoardId(9);
    PortList ports;
    PX4FirmwareUpgradeThreadController controller;
    QSignalSpy found(&controller, &PX4FirmwareUpgradeThreadController::foundBoard);
    QSignalSpy info(&controller, &PX4FirmwareUpgradeThreadController::foundBoardInfo);
    QSignalSpy errors(&controller, &PX4FirmwareUpgradeThreadController::error);
    QVERIFY(_plugInAfterStart(controller, ports, usbPort(device.portPath(), kPixhawkVendor, kPixhawkProduct)));
    QTRY_COMPARE(found.count(), 1);
    QCOMPARE(found.at(0).at(0).toBool(), false);
    if (error.isEmpty()) {
        QTRY_COMPARE(info.count(), 1);
        QCOMPARE(info.at(0), (QVariantList{ int(revision), 9, 64 * 1024 }));
        QCOMPARE(errors.count(), 0);
    } else {
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), error);
        QCOMPARE(info.count(), 0);
        // The cancel that follows an error lets the board go.
        controller.cancel();
        QTRY_COMPARE(device.bootCount(), 1);
    }
}

void TestPX4FirmwareUpgradeThread::flashSequence()
{
    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    device.setFlashSize(4096);
    const QByteArray bytes = imageBytes(1000);
    FirmwareImage* image = _image(QStringLiteral("fw.bin"), bytes, 50);
    QVERIFY(image);

    PortList ports;
    PX4FirmwareUpgradeThreadController controller;
    QSignalSpy info(&controller, &PX4FirmwareUpgradeThreadController::foundBoardInfo);
    QSignalSpy status(&controller, &PX4FirmwareUpgradeThreadController::status);
    QSignalSpy eraseStarted(&controller, &PX4FirmwareUpgradeThreadController::eraseStarted);
    QSignalSpy eraseComplete(&controller, &PX4FirmwareUpgradeThreadController::eraseComplete);
    QSignalSpy complete(&controller, &PX4FirmwareUpgradeThreadController::flashComplete);
    QSignalSpy progress(&controller, &PX4FirmwareUpgradeThreadController::updateProgress);
    QSignalSpy errors(&controller, &PX4FirmwareUpgradeThreadController::error);
    QVERIFY(_plugInAfterStart(controller, ports, usbPort(device.portPath(), kPixhawkVendor, kPixhawkProduct)));
    QTRY_COMPARE(info.count(), 1);

    controller.flash(image);
    QCOMPARE(controller.image(), image);
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(errors.count(), 0);
    QStringList texts;
    for (const QVariantList& arguments : qAsConst(status)) {
        texts.append(arguments.at(0).toString());
    }
    QCOMPARE(texts, (QStringList{ "Erasing previous program...", "Erase complete", "Programming new version...",
                                  "Program complete", "Verifying program...", "Verify complete", "Rebooting board" }));
    QCOMPARE(eraseStarted.count(), 1);
    QCOMPARE(eraseComplete.count(), 1);
    QCOMPARE(progress.last(), (QVariantList{ 1000, 1000 }));
    QCOMPARE(device.flash().left(1000), bytes);
    QCOMPARE(device.commandCount(Bootloader::PROTO_GET_CRC), 1);
    QVERIFY(device.bootCount() >= 1);
}

void TestPX4FirmwareUpgradeThread::failedEraseRebootsAndStops()
{
    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    device.setReplyStatus(Bootloader::PROTO_CHIP_ERASE, Bootloader::PROTO_FAILED);
    FirmwareImage* image = _image(QStringLiteral("fw.bin"), imageBytes(100), 50);
    QVERIFY(image);

    PortList ports;
    PX4FirmwareUpgradeThreadController controller;
    QSignalSpy info(&controller, &PX4FirmwareUpgradeThreadController::foundBoardInfo);
    QSignalSpy eraseComplete(&controller, &PX4FirmwareUpgradeThreadController::eraseComplete);
    QSignalSpy complete(&controller, &PX4FirmwareUpgradeThreadController::flashComplete);
    QSignalSpy errors(&controller, &PX4FirmwareUpgradeThreadController::error);
    QVERIFY(_plugInAfterStart(controller, ports, usbPort(device.portPath(), kPixhawkVendor, kPixhawkProduct)));
    QTRY_COMPARE(info.count(), 1);

    controller.flash(image);
    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Erase failed: Send Command: Command failed: 0x11 (PROTO_FAILED)"));
    QTRY_COMPARE(device.bootCount(), 1);
    QCOMPARE(device.commandCount(Bootloader::PROTO_PROG_MULTI), 0);
    QCOMPARE(eraseComplete.count(), 0);
    QCOMPARE(complete.count(), 0);

    // The bootloader has gone: another flash does nothing.
    controller.flash(image);
    controller.cancel();
    QTest::qWait(200);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(device.eraseCount(), 1);
}

void TestPX4FirmwareUpgradeThread::emptyImageRefusedBeforeErase()
{
    // An image that holds nothing (never loaded): flashing it would erase the board and
    // report success with nothing programmed.
    ScriptedBootloader device(ScriptedBootloader::PX4Bootloader, _clock.data());
    FirmwareImage image;

    PortList ports;
    PX4FirmwareUpgradeThreadController controller;
    QSignalSpy info(&controller, &PX4FirmwareUpgradeThreadController::foundBoardInfo);
    QSignalSpy eraseStarted(&controller, &PX4FirmwareUpgradeThreadController::eraseStarted);
    QSignalSpy complete(&controller, &PX4FirmwareUpgradeThreadController::flashComplete);
    QSignalSpy errors(&controller, &PX4FirmwareUpgradeThreadController::error);
    QVERIFY(_plugInAfterStart(controller, ports, usbPort(device.portPath(), kPixhawkVendor, kPixhawkProduct)));
    QTRY_COMPARE(info.count(), 1);

    controller.flash(&image);
    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("The firmware image is empty"));
    QTRY_COMPARE(device.bootCount(), 1);
    QCOMPARE(device.eraseCount(), 0);
    QCOMPARE(eraseStarted.count(), 0);
    QCOMPARE(complete.count(), 0);
}

void TestPX4FirmwareUpgradeThread::radioFlashedFromAtMode()
{
    ScriptedBootloader device(ScriptedBootloader::SiKRadio, _clock.data());
    device.setBoardId(78);
    const QByteArray bytes = imageBytes(32);
    const QByteArray ihx = ":20000000" + bytes.toHex().toUpper() + [&bytes]() {
        int sum = 0x20;
        for (char c : bytes) {
            sum += static_cast<uchar>(c);
        }
        return QByteArray::number(-sum & 0xFF, 16).rightJustified(2, '0').toUpper();
    }() + "\r\n:00000001FF\r\n";
    FirmwareImage* image = _image(QStringLiteral("radio.ihx"), ihx, 78);
    QVERIFY(image);

    PortList ports;
    PX4FirmwareUpgradeThreadController controller;
    QSignalSpy found(&controller, &PX4FirmwareUpgradeThreadController::foundBoard);
    QSignalSpy info(&controller, &PX4FirmwareUpgradeThreadController::foundBoardInfo);
    QSignalSpy complete(&controller, &PX4FirmwareUpgradeThreadController::flashComplete);
    QSignalSpy errors(&controller, &PX4FirmwareUpgradeThreadController::error);
    QVERIFY(_plugInAfterStart(controller, ports, usbPort(device.portPath(), kSiKVendor, kSiKProduct)));
    QTRY_COMPARE(found.count(), 1);
    QCOMPARE(found.at(0).at(2).toInt(), int(VyrSerialPortInfo::BoardTypeSiKRadio));
    QTRY_COMPARE(info.count(), 1);
    QCOMPARE(info.at(0), (QVariantList{ 0, 78, 0 }));

    controller.flash(image);
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(errors.count(), 0);
    QVERIFY(device.atCommands().contains(QStringLiteral("AT&UPDATE")));
    QCOMPARE(device.flash().left(32), bytes);
}

void TestPX4FirmwareUpgradeThread::cancelWithoutBoardDoesNothing()
{
    PortList ports;
    PX4FirmwareUpgradeThreadController controller;
    QSignalSpy errors(&controller, &PX4FirmwareUpgradeThreadController::error);
    QSignalSpy noBoard(&controller, &PX4FirmwareUpgradeThreadController::noBoardFound);
    controller.cancel();
    controller.reboot();
    controller.startFindBoardLoop();
    QTRY_COMPARE(noBoard.count(), 1);
    QCOMPARE(errors.count(), 0);
}

QTEST_GUILESS_MAIN(TestPX4FirmwareUpgradeThread)
#include "tst_PX4FirmwareUpgradeThread.moc"
