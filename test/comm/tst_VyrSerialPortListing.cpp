#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "VyrSerialPortListing.h"

#include <unistd.h>

// The cheap listing against the full one on a fake machine: a temporary folder laid out like
// sysfs (a tty class folder of links into a devices tree, virtual and real ttys) and a device
// database folder that is written as the device manager does (a new file renamed into place).
class TestVyrSerialPortListing : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sameAsFullListingThroughChanges();
    void unchangedMachineIsNotListedAgain();
    void recentDatabaseChangeIsNotKept();
    void olderFolderLayout();

private:
    /// Adds a tty: a folder in the devices tree (under "virtual" for one without a device) and
    /// its link in the class folder. A real one gets a device folder holding its vendor id.
    void addTty(const QString& name, bool real, const QString& vendor = QString());
    void removeTty(const QString& name);
    /// Records a device's properties as the device manager does.
    void recordDevice(const QString& name, const QString& vendor);

    /// The listing as it was before it was made cheap: every entry of the class folder, each
    /// followed into the devices tree and read.
    QList<VyrSerialPortInfo> fullListing();
    static QStringList describe(const QList<VyrSerialPortInfo>& ports);

    std::unique_ptr<QTemporaryDir> _root;
    QString _classFolder;
    QString _databaseFolder;
    int     _fullListings = 0;
};

void TestVyrSerialPortListing::init()
{
    _root.reset(new QTemporaryDir);
    QVERIFY(_root->isValid());
    QDir root(_root->path());
    QVERIFY(root.mkpath(QStringLiteral("class/tty")));
    QVERIFY(root.mkpath(QStringLiteral("devices/virtual/tty")));
    QVERIFY(root.mkpath(QStringLiteral("run/udev/data")));
    _classFolder = root.filePath(QStringLiteral("class/tty"));
    _databaseFolder = root.filePath(QStringLiteral("run/udev/data"));
    _fullListings = 0;
    for (const char* name : { "console", "ptmx", "tty0", "tty1", "tty63" }) {
        addTty(QLatin1String(name), false);
    }
    addTty(QStringLiteral("ttyS0"), true);
}

void TestVyrSerialPortListing::cleanup()
{
    _root.reset();
}

void TestVyrSerialPortListing::addTty(const QString& name, bool real, const QString& vendor)
{
    QDir root(_root->path());
    const QString device = real ? QStringLiteral("devices/pci0000:00/usb1/%1").arg(name)
                                : QStringLiteral("devices/virtual/tty/%1").arg(name);
    QVERIFY(root.mkpath(device));
    if (real) {
        QVERIFY(root.mkpath(device + QStringLiteral("/device")));
        if (!vendor.isEmpty()) {
            recordDevice(name, vendor);
        }
    }
    QVERIFY(QFile::link(QStringLiteral("../../") + device, QDir(_classFolder).filePath(name)));
}

void TestVyrSerialPortListing::removeTty(const QString& name)
{
    const QString link = QDir(_classFolder).filePath(name);
    const QString device = QFileInfo(link).canonicalFilePath();
    QVERIFY(QFile::remove(link));
    QVERIFY(QDir(device).removeRecursively());
    QFile::remove(QDir(_databaseFolder).filePath(name));
}

void TestVyrSerialPortListing::recordDevice(const QString& name, const QString& vendor)
{
    const QString temporary = QDir(_databaseFolder).filePath(QStringLiteral(".tmp-") + name);
    QFile file(temporary);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(vendor.toLatin1());
    file.close();
    QVERIFY(::rename(QFile::encodeName(temporary).constData(),
                     QFile::encodeName(QDir(_databaseFolder).filePath(name)).constData()) == 0);
}

QList<VyrSerialPortInfo> TestVyrSerialPortListing::fullListing()
{
    _fullListings++;
    QList<VyrSerialPortInfo> ports;
    const QStringList names = QDir(_classFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString device = QFileInfo(QDir(_classFolder).filePath(name)).canonicalFilePath();
        if (!QFileInfo::exists(device + QStringLiteral("/device"))) {
            continue;
        }
        VyrSerialPortInfo::Description d;
        d.portName = name;
        d.systemLocation = QStringLiteral("/dev/") + name;
        QFile record(QDir(_databaseFolder).filePath(name));
        if (record.open(QIODevice::ReadOnly)) {
            d.hasVendorIdentifier = true;
            d.vendorIdentifier = quint16(record.readAll().toUInt(nullptr, 16));
        }
        ports.append(VyrSerialPortInfo(d));
    }
    return ports;
}

QStringList TestVyrSerialPortListing::describe(const QList<VyrSerialPortInfo>& ports)
{
    QStringList lines;
    for (const VyrSerialPortInfo& port : ports) {
        lines.append(port.systemLocation() + QLatin1Char(' ')
                     + (port.hasVendorIdentifier() ? QString::number(port.vendorIdentifier(), 16) : QStringLiteral("-")));
    }
    return lines;
}

void TestVyrSerialPortListing::sameAsFullListingThroughChanges()
{
    VyrSerialPortListing listing(_classFolder, _databaseFolder, [this]() { return fullListing(); });
    auto check = [&](const QStringList& expected) {
        // Each change comes more than the settling time after the last listing, so that the
        // listing kept is the one to be checked against the change.
        QTest::qWait(150);
        const QStringList cheap = describe(listing.ports());
        const QStringList full = describe(fullListing());
        QCOMPARE(cheap, full);
        QCOMPARE(cheap, expected);
        QCOMPARE(describe(listing.ports()), expected);     // kept
    };

    check({ "/dev/ttyS0 -" });
    // A board is plugged in; the device manager records its properties a little later.
    addTty(QStringLiteral("ttyACM0"), true);
    check({ "/dev/ttyACM0 -", "/dev/ttyS0 -" });
    recordDevice(QStringLiteral("ttyACM0"), QStringLiteral("26ac"));
    check({ "/dev/ttyACM0 26ac", "/dev/ttyS0 -" });
    // A second board, and a new virtual terminal that changes nothing.
    addTty(QStringLiteral("ttyUSB0"), true, QStringLiteral("1209"));
    addTty(QStringLiteral("pts9"), false);
    check({ "/dev/ttyACM0 26ac", "/dev/ttyS0 -", "/dev/ttyUSB0 1209" });
    // The first board is unplugged and plugged in again as another device.
    removeTty(QStringLiteral("ttyACM0"));
    check({ "/dev/ttyS0 -", "/dev/ttyUSB0 1209" });
    addTty(QStringLiteral("ttyACM0"), true, QStringLiteral("2dae"));
    check({ "/dev/ttyACM0 2dae", "/dev/ttyS0 -", "/dev/ttyUSB0 1209" });
    removeTty(QStringLiteral("ttyUSB0"));
    removeTty(QStringLiteral("ttyACM0"));
    check({ "/dev/ttyS0 -" });
    QCOMPARE(listing.fullListingCount(), 7);    // once per change, never for the second look
}

void TestVyrSerialPortListing::unchangedMachineIsNotListedAgain()
{
    VyrSerialPortListing listing(_classFolder, _databaseFolder, [this]() { return fullListing(); }, 0);
    const QStringList first = describe(listing.ports());
    for (int pass = 0; pass < 5; pass++) {
        QCOMPARE(describe(listing.ports()), first);
    }
    QCOMPARE(listing.fullListingCount(), 1);

    // Virtual ttys coming and going are not looked at.
    addTty(QStringLiteral("pts3"), false);
    removeTty(QStringLiteral("tty1"));
    QCOMPARE(describe(listing.ports()), first);
    QCOMPARE(listing.fullListingCount(), 1);

    addTty(QStringLiteral("ttyUSB1"), true, QStringLiteral("10c4"));
    QCOMPARE(describe(listing.ports()), QStringList({ "/dev/ttyS0 -", "/dev/ttyUSB1 10c4" }));
    QCOMPARE(listing.ports().count(), 2);
    QCOMPARE(listing.fullListingCount(), 2);
}

void TestVyrSerialPortListing::recentDatabaseChangeIsNotKept()
{
    // The database folder was just written: within the file system's time resolution a second
    // record would leave its time unchanged, so such a listing is taken again next time.
    VyrSerialPortListing listing(_classFolder, _databaseFolder, [this]() { return fullListing(); }, 3600 * 1000);
    recordDevice(QStringLiteral("ttyS0"), QStringLiteral("0403"));
    QCOMPARE(describe(listing.ports()), QStringList({ "/dev/ttyS0 403" }));
    QCOMPARE(describe(listing.ports()), QStringList({ "/dev/ttyS0 403" }));
    QCOMPARE(listing.fullListingCount(), 2);
}

void TestVyrSerialPortListing::olderFolderLayout()
{
    // Entries that are folders of their own rather than links: a real one holds a device link.
    QDir classFolder(_classFolder);
    QVERIFY(classFolder.mkpath(QStringLiteral("ttyS7")));
    QVERIFY(QFile::link(QDir(_root->path()).filePath(QStringLiteral("devices/pci0000:00/usb1/ttyS0/device")),
                        classFolder.filePath(QStringLiteral("ttyS7/device"))));
    QVERIFY(classFolder.mkpath(QStringLiteral("tty5")));
    VyrSerialPortListing listing(_classFolder, _databaseFolder, [this]() { return fullListing(); }, 0);
    QCOMPARE(describe(listing.ports()), describe(fullListing()));
    QCOMPARE(listing.fullListingCount(), 1);
    QVERIFY(QDir(classFolder.filePath(QStringLiteral("ttyS7"))).removeRecursively());
    QCOMPARE(describe(listing.ports()), QStringList({ "/dev/ttyS0 -" }));
    QCOMPARE(listing.fullListingCount(), 2);
}

QTEST_GUILESS_MAIN(TestVyrSerialPortListing)
#include "tst_VyrSerialPortListing.moc"
