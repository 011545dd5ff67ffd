// The images that the firmware plugins name for vehicles and brands: every one of them is in
// the program's resources and loads as an image.

#include "FirmwarePlugin.h"
#include "FirmwarePluginManager.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QImage>
#include <QtTest>

// Runs a table of autopilot and vehicle type pairs through the toolbox's plugin manager and checks
// the five image names that each plugin returns. Qt Test calls init and cleanup around every row,
// so the fixture is set up afresh for each pair and no row builds on the one before it.
class TestFirmwarePluginImages : public QObject
{
    Q_OBJECT

private slots:
    void init() { _fixture.setUp(); }
    void cleanup() { _fixture.tearDown(); }

    void namedImagesExist_data();
    void namedImagesExist();

private:
    VehicleTestFixture _fixture;
};

void TestFirmwarePluginImages::namedImagesExist_data()
{
    // The enum values travel as plain ints, which Qt's meta-type system knows without a
    // registration.
    QTest::addColumn<int>("autopilot");
    QTest::addColumn<int>("mavType");

    QTest::newRow("generic")     << int(MAV_AUTOPILOT_GENERIC)      << int(MAV_TYPE_QUADROTOR);
    QTest::newRow("px4 quad")    << int(MAV_AUTOPILOT_PX4)          << int(MAV_TYPE_QUADROTOR);
    QTest::newRow("px4 plane")   << int(MAV_AUTOPILOT_PX4)          << int(MAV_TYPE_FIXED_WING);
    QTest::newRow("apm copter")  << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << int(MAV_TYPE_QUADROTOR);
    QTest::newRow("apm plane")   << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << int(MAV_TYPE_FIXED_WING);
    QTest::newRow("apm rover")   << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << int(MAV_TYPE_GROUND_ROVER);
    QTest::newRow("apm sub")     << int(MAV_AUTOPILOT_ARDUPILOTMEGA) << int(MAV_TYPE_SUBMARINE);
}

void TestFirmwarePluginImages::namedImagesExist()
{
    QFETCH(int, autopilot);
    QFETCH(int, mavType);

    FirmwarePlugin* plugin = _fixture.toolbox()->firmwarePluginManager()->firmwarePluginForAutopilot(
        static_cast<MAV_AUTOPILOT>(autopilot), static_cast<MAV_TYPE>(mavType));
    QVERIFY(plugin);
    const QStringList names = { plugin->vehicleImageOpaque(nullptr), plugin->vehicleImageOutline(nullptr),
                                plugin->vehicleImageCompass(nullptr), plugin->brandImageIndoor(nullptr),
                                plugin->brandImageOutdoor(nullptr) };
    // Index 0 is the opaque vehicle image, the one name that may not be empty.
    QVERIFY(!names[0].isEmpty());
    for (const QString& name : names) {
        if (name.isEmpty()) {
            continue;   // no brand image of its own
        }
        // The colon put in front has to give a resource path: "/a/b.svg" becomes ":/a/b.svg".
        QVERIFY2(name.startsWith(QLatin1Char('/')), qPrintable(name));
        const QString resource = QLatin1Char(':') + name;
        QVERIFY2(QFile::exists(resource), qPrintable(name));
        // A file can exist and still fail to decode, which leaves a null QImage.
        QVERIFY2(!QImage(resource).isNull(), qPrintable(name));
    }
}

QTEST_MAIN(TestFirmwarePluginImages)
#include "tst_FirmwarePluginImages.moc"
