/*
 * Checks how a serial port is matched to a board and which ports are listed. The ports are made up
 * by usbPort(), so no hardware is needed. A lookup compares USB ids, description and manufacturer
 * with a table that readBoardTable() parses from JSON; the failure case writes a JSON file of its
 * own. QtTest runs initTestCase() ahead of the other tests, which lets it exercise the first use
 * of the table from several threads.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

#include "VyrSerialPortInfo.h"

namespace {

// A negative id means that the port has none: -1 clears the "has" flag and stores 0. The port name
// is the last part of the location, so "/dev/ttyACM0" gives "ttyACM0".
VyrSerialPortInfo usbPort(const QString& location, int vendor, int product, const QString& serial = QString(),
                          const QString& description = QString(), const QString& manufacturer = QString())
{
    VyrSerialPortInfo::Description d;
    d.portName = location.section('/', -1);
    d.systemLocation = location;
    d.description = description;
    d.manufacturer = manufacturer;
    d.serialNumber = serial;
    d.hasVendorIdentifier = vendor >= 0;
    // Without qMax() the cast would turn -1 into 65535, which looks like a real id.
    d.vendorIdentifier = static_cast<quint16>(qMax(vendor, 0));
    d.hasProductIdentifier = product >= 0;
    d.productIdentifier = static_cast<quint16>(qMax(product, 0));
    return VyrSerialPortInfo(d);
}

} // namespace

class TestVyrSerialPortInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs after each test function, a failed one included, so a port source set by one test does
    // not reach the next.
    void cleanup() { VyrSerialPortInfo::setPortSourceForTesting({}); }

    void shippedTableIsComplete();
    void lookup_data();
    void lookup();
    void emptyPortIsUnknown();
    void badBoardClassStopsLoading();
    void availablePortsSkipsSystemAndSecondaryPorts();
};

void TestVyrSerialPortInfo::initTestCase()
{
    // The first lookups of the process, from several threads at once: each sees the whole
    // table, none a half-filled one (the last row and the last fallback are the probes).
    std::atomic<int> correct{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++) {
        // The threads touch only their own locals and the atomic counter; the verdict is left to
        // the test's thread after the joins.
        threads.emplace_back([&correct]() {
            VyrSerialPortInfo::BoardType_t type;
            QString name;
            // A thread that saw the table still being filled would miss this row, because rows at
            // the end are there last.
            const bool lastRow = usbPort(QStringLiteral("/dev/ttyACM0"), 8352, 16848).lookupBoardInfo(type, name)
                    && name == QLatin1String("Taulabs Sparky2");
            // With no ids and no description, only the manufacturer text is left to match.
            const bool lastFallback = usbPort(QStringLiteral("/dev/ttyACM1"), -1, -1, QString(), QString(), QStringLiteral("mRo"))
                    .lookupBoardInfo(type, name) && type == VyrSerialPortInfo::BoardTypePixhawk;
            if (lastRow && lastFallback) {
                correct++;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    QCOMPARE(correct.load(), 8);
}

void TestVyrSerialPortInfo::shippedTableIsComplete()
{
    // The path is a Qt resource, so the JSON must be built into the test program. The counts below
    // have to follow when rows are added to it.
    const VyrSerialPortInfo::BoardTable table = VyrSerialPortInfo::readBoardTable(QStringLiteral(":/json/USBBoardInfo.json"));
    QCOMPARE(table.boardInfo.count(), 40);
    QCOMPARE(table.descriptionFallback.count(), 31);
    QCOMPARE(table.manufacturerFallback.count(), 4);
    // initTestCase() probes for this same row as the last one. If another is appended, both places
    // need the new name.
    QCOMPARE(table.boardInfo.last().name, QStringLiteral("Taulabs Sparky2"));
    QVERIFY(table.descriptionFallback.last().androidOnly);
}

void TestVyrSerialPortInfo::lookup_data()
{
    // In the rows below, -1 for vendor and product makes a port without USB ids, which leaves the
    // lookup to the description and the manufacturer.
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");

    // Two rows of the table carry the ids 9900 and 22; the name shows which of them was taken.
    QTest::newRow("first of two rows wins") << 9900 << 22 << "" << "" << true << int(VyrSerialPortInfo::BoardTypePixhawk) << "PX4 FMU V2";
    QTest::newRow("exact product")          << 12642 << 75 << "" << "" << true << int(VyrSerialPortInfo::BoardTypePixhawk) << "PX4 DurandalV1";
    // Vendor 12642 has a row of its own for product 75, but none for 999, so the vendor's row with
    // product 0 applies and the name is "Holybro".
    QTest::newRow("product 0 matches all")  << 12642 << 999 << "" << "" << true << int(VyrSerialPortInfo::BoardTypePixhawk) << "Holybro";
    QTest::newRow("flow")                   << 9900 << 21 << "" << "" << true << int(VyrSerialPortInfo::BoardTypePX4Flow) << "PX4 Flow";
    QTest::newRow("sik")                    << 1027 << 24597 << "" << "" << true << int(VyrSerialPortInfo::BoardTypeSiKRadio) << "SiK Radio";
    QTest::newRow("rtk")                    << 5446 << 424 << "" << "" << true << int(VyrSerialPortInfo::BoardTypeRTKGPS) << "U-blox RTK GPS";
    QTest::newRow("openpilot")              << 8352 << 16733 << "" << "" << true << int(VyrSerialPortInfo::BoardTypeOpenPilot) << "OpenPilot CC3D";
    QTest::newRow("description any case")   << -1 << -1 << "px4 fmu v5.x" << "" << true << int(VyrSerialPortInfo::BoardTypePixhawk) << "Pixhawk";
    // The text contains "PX4 FMU" but does not begin with it, so a pattern tied to the start must
    // not match.
    QTest::newRow("anchored pattern")       << -1 << -1 << "My PX4 FMU" << "" << false << int(VyrSerialPortInfo::BoardTypeUnknown) << "unchanged";
    QTest::newRow("flow by description")    << -1 << -1 << "PX4 Optical Flow" << "" << true << int(VyrSerialPortInfo::BoardTypePX4Flow) << "PX4 Flow";
    QTest::newRow("android-only row")       << -1 << -1 << "Generic USB UART" << "" << false << int(VyrSerialPortInfo::BoardTypeUnknown) << "unchanged";
    // "Something" fits no description pattern, so the manufacturer decides.
    QTest::newRow("manufacturer")           << -1 << -1 << "Something" << "Holybro" << true << int(VyrSerialPortInfo::BoardTypePixhawk) << "Pixhawk";
    QTest::newRow("unknown usb")            << 1234 << 5678 << "" << "" << false << int(VyrSerialPortInfo::BoardTypeUnknown) << "unchanged";
}

void TestVyrSerialPortInfo::lookup()
{
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(QString, description);
    QFETCH(QString, manufacturer);
    QFETCH(bool, found);
    QFETCH(int, type);
    QFETCH(QString, name);

    const VyrSerialPortInfo port = usbPort(QStringLiteral("/dev/ttyACM0"), vendor, product, QString(), description, manufacturer);
    // Both start with values that show what a miss does: the type must be overwritten with
    // BoardTypeUnknown, while the name must stay "unchanged". A caller can therefore preset a
    // default name, but not a default type.
    VyrSerialPortInfo::BoardType_t boardType = VyrSerialPortInfo::BoardTypePixhawk;
    QString boardName = QStringLiteral("unchanged");
    QCOMPARE(port.lookupBoardInfo(boardType, boardName), found);
    QCOMPARE(int(boardType), type);
    QCOMPARE(boardName, name);
}

void TestVyrSerialPortInfo::emptyPortIsUnknown()
{
    // A default port has neither ids nor texts. The type again starts as Pixhawk, so that the
    // reset to unknown is visible.
    VyrSerialPortInfo port;
    VyrSerialPortInfo::BoardType_t boardType = VyrSerialPortInfo::BoardTypePixhawk;
    QString name;
    QVERIFY(!port.lookupBoardInfo(boardType, name));
    QCOMPARE(boardType, VyrSerialPortInfo::BoardTypeUnknown);
}

void TestVyrSerialPortInfo::badBoardClassStopsLoading()
{
    QTemporaryDir dir;
    QJsonArray boards;
    // Rows B0 to B5, with the bad class in B4. Loading keeps the four rows before it, B0 to B3,
    // and B5 is not reached although it is valid.
    for (int i = 0; i < 6; i++) {
        boards.append(QJsonObject{ { "vendorID", 100 + i }, { "productID", 1 },
                                   { "boardClass", i == 4 ? "Toaster" : "Pixhawk" }, { "name", QString("B%1").arg(i) } });
    }
    // The fallback entry is valid in itself, so the empty fallback lists at the end show that
    // reading stopped at the bad row and did not go on to the later sections.
    const QJsonObject fallback{ { "regExp", "^X$" }, { "boardClass", "Pixhawk" } };
    const QJsonObject root{ { "fileType", "USBBoardInfo" }, { "version", 1 }, { "boardInfo", boards },
                            { "boardDescriptionFallback", QJsonArray{ fallback } },
                            { "boardManufacturerFallback", QJsonArray{ fallback } } };
    QFile file(dir.filePath("boards.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(root).toJson());
    // Closing writes out the buffered data; the table is then read through the file name, not
    // through this object.
    file.close();

    // Has to be announced before the call. QtTest also fails the test if this exact warning does
    // not come, so the message text is part of the check.
    QTest::ignoreMessage(QtWarningMsg, "Bad board class \"Toaster\"");
    const VyrSerialPortInfo::BoardTable table = VyrSerialPortInfo::readBoardTable(file.fileName());
    QCOMPARE(table.boardInfo.count(), 4);
    QVERIFY(table.descriptionFallback.isEmpty());
    QVERIFY(table.manufacturerFallback.isEmpty());
}

void TestVyrSerialPortInfo::availablePortsSkipsSystemAndSecondaryPorts()
{
    VyrSerialPortInfo::setPortSourceForTesting([]() {
        return QList<VyrSerialPortInfo>{
            usbPort("/dev/ttyACM0", 9900, 17, "ABC"),
            usbPort("/dev/ttyACM1", 9900, 17, "ABC"),           // second interface of the same device
            usbPort("/dev/ttyACM2", 9900, 17, "DEF"),           // same model, another device
            usbPort("/dev/ttyUSB0", 1027, 24597, "0"),
            usbPort("/dev/ttyUSB1", 1027, 24597, "0"),          // serial "0" is never merged
            usbPort("/dev/tty.usbmodem1", 9900, 17, "XYZ"),     // system port
            usbPort("/dev/ttyS0", -1, -1),
        };
    });
    QStringList locations;
    for (const VyrSerialPortInfo& port : VyrSerialPortInfo::availablePorts()) {
        locations.append(port.systemLocation());
    }
    // Of the seven ports, ttyACM1 and tty.usbmodem1 are left out, and the rest keep the order of
    // the source. ttyS0 stays although it has no USB ids.
    QCOMPARE(locations, QStringList({ "/dev/ttyACM0", "/dev/ttyACM2", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0" }));
}

QTEST_GUILESS_MAIN(TestVyrSerialPortInfo)
#include "tst_VyrSerialPortInfo.moc"
