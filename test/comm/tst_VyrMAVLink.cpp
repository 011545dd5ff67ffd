/*
 * Pins down the numbers and texts that VyrMAVLink gives for vehicle types, command results,
 * sensors and file transfer codes. Most tests are pairs: a slot ending in _data fills a table with
 * plain integers, and its partner casts each one to the MAVLink type and compares the answer. The
 * calls are static, so no object is set up beforehand. The other tests cover the list of classes,
 * the warning for unknown sensors, calls from several threads and the constants seen from QML. The
 * warning test swaps the process-wide message handler and puts the old one back.
 */
#include <QtTest>
#include <QQmlComponent>
#include <QQmlEngine>

#include <atomic>
#include <thread>
#include <vector>

#include "VyrMAVLink.h"

class TestVyrMAVLink : public QObject
{
    Q_OBJECT

private slots:
    void vehicleClass_data();
    void vehicleClass();
    void allVehicleClasses();
    void mavResultToString_data();
    void mavResultToString();
    void sensorTexts_data();
    void sensorTexts();
    void unknownSensorWarns();
    void ftpOpCodes_data();
    void ftpOpCodes();
    void concurrentFirstUse();
    void qmlSingleton();
};

void TestVyrMAVLink::vehicleClass_data()
{
    QTest::addColumn<int>("mavType");
    // Expected classes are written as numbers, not enum names, so a renumbered enum fails here as
    // well as a wrong mapping.
    QTest::addColumn<int>("vehicleClass");

    QTest::newRow("generic") << 0 << 0;
    QTest::newRow("fixed wing") << 1 << 1;
    QTest::newRow("quadrotor") << 2 << 2;
    // Coaxial craft and helicopters count as multirotors (2), just like the types with three to
    // eight rotors.
    QTest::newRow("coaxial") << 3 << 2;
    QTest::newRow("helicopter") << 4 << 2;
    QTest::newRow("antenna tracker") << 5 << 0;
    QTest::newRow("ground station") << 6 << 0;
    QTest::newRow("airship") << 7 << 7;
    QTest::newRow("balloon") << 8 << 0;
    QTest::newRow("rocket") << 9 << 0;
    QTest::newRow("rover") << 10 << 10;
    QTest::newRow("boat") << 11 << 10;
    QTest::newRow("submarine") << 12 << 12;
    QTest::newRow("hexarotor") << 13 << 2;
    QTest::newRow("octorotor") << 14 << 2;
    QTest::newRow("tricopter") << 15 << 2;
    QTest::newRow("flapping wing") << 16 << 0;
    QTest::newRow("kite") << 17 << 0;
    QTest::newRow("onboard controller") << 18 << 0;
    // Seven types, 19 to 25, all belong to the one VTOL class, 20.
    for (int type = 19; type <= 25; type++) {
        QTest::addRow("vtol %d", type) << type << 20;
    }
    QTest::newRow("gimbal") << 26 << 0;
    // A number far beyond the listed types must fall back to Generic (0).
    QTest::newRow("far above") << 200 << 0;
}

void TestVyrMAVLink::vehicleClass()
{
    QFETCH(int, mavType);
    QFETCH(int, vehicleClass);
    QCOMPARE(static_cast<int>(VyrMAVLink::vehicleClass(static_cast<MAV_TYPE>(mavType))), vehicleClass);
}

void TestVyrMAVLink::allVehicleClasses()
{
    const QList<VyrMAVLink::VehicleClass_t> classes = VyrMAVLink::allVehicleClasses();
    // The comparison covers the order too, so code may rely on positions: index 3 is MultiRotor,
    // whose value is 2.
    const QList<VyrMAVLink::VehicleClass_t> expected = { VyrMAVLink::FixedWing, VyrMAVLink::RoverBoat, VyrMAVLink::Sub,
                                                         VyrMAVLink::MultiRotor, VyrMAVLink::VTOL, VyrMAVLink::Generic };
    QCOMPARE(classes, expected);
    QCOMPARE(static_cast<int>(classes[3]), 2);
    // vehicleClass() does return Airship, for type 7, but the list leaves it out. Code that walks
    // the list therefore never meets that class.
    QVERIFY(!classes.contains(VyrMAVLink::Airship));

    // Integer values as stored in settings and metadata files.
    QCOMPARE(static_cast<int>(VyrMAVLink::Generic), 0);
    QCOMPARE(static_cast<int>(VyrMAVLink::FixedWing), 1);
    QCOMPARE(static_cast<int>(VyrMAVLink::MultiRotor), 2);
    QCOMPARE(static_cast<int>(VyrMAVLink::Airship), 7);
    QCOMPARE(static_cast<int>(VyrMAVLink::RoverBoat), 10);
    QCOMPARE(static_cast<int>(VyrMAVLink::Sub), 12);
    QCOMPARE(static_cast<int>(VyrMAVLink::VTOL), 20);
}

void TestVyrMAVLink::mavResultToString_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "MAV_RESULT_ACCEPTED";
    QTest::newRow("1") << 1 << "MAV_RESULT_TEMPORARILY_REJECTED";
    QTest::newRow("2") << 2 << "MAV_RESULT_DENIED";
    QTest::newRow("3") << 3 << "MAV_RESULT_UNSUPPORTED";
    QTest::newRow("4") << 4 << "MAV_RESULT_FAILED";
    QTest::newRow("5") << 5 << "MAV_RESULT_IN_PROGRESS";
    // The first value after the known results. The text keeps the number, so an unexpected result
    // can still be identified.
    QTest::newRow("6") << 6 << "MAV_RESULT unknown 6";
    QTest::newRow("255") << 255 << "MAV_RESULT unknown 255";
}

void TestVyrMAVLink::mavResultToString()
{
    QFETCH(int, result);
    QFETCH(QString, text);
    QCOMPARE(VyrMAVLink::mavResultToString(static_cast<MAV_RESULT>(result)), text);
}

void TestVyrMAVLink::sensorTexts_data()
{
    QTest::addColumn<quint32>("bit");
    QTest::addColumn<QString>("text");
    const QList<QPair<quint32, QString>> table = {
        { 0x1, "Gyro" }, { 0x2, "Accelerometer" }, { 0x4, "Magnetometer" }, { 0x8, "Absolute pressure" },
        { 0x10, "Differential pressure" }, { 0x20, "GPS" }, { 0x40, "Optical flow" },
        { 0x80, "Computer vision position" }, { 0x100, "Laser based position" }, { 0x200, "External ground truth" },
        { 0x400, "Angular rate control" }, { 0x800, "Attitude stabilization" }, { 0x1000, "Yaw position" },
        { 0x2000, "Z/altitude control" }, { 0x4000, "X/Y position control" }, { 0x8000, "Motor outputs / control" },
        { 0x10000, "RC receiver" }, { 0x20000, "Gyro 2" }, { 0x40000, "Accelerometer 2" },
        { 0x80000, "Magnetometer 2" }, { 0x100000, "GeoFence" }, { 0x200000, "AHRS" }, { 0x400000, "Terrain" },
        { 0x800000, "Motors reversed" }, { 0x1000000, "Logging" }, { 0x2000000, "Battery" },
        { 0x4000000, "Proximity" }, { 0x8000000, "Satellite Communication" }, { 0x10000000, "Pre-Arm Check" },
        { 0x20000000, "Avoidance/collision prevention" }, { 0x40000000, "Propulsion" },
    };
    // Guards the table itself against a lost row: bits 0 to 30 make 31 entries. Bit 31 has no text
    // and serves as an unknown value in unknownSensorWarns().
    QCOMPARE(table.count(), 31);
    for (const auto& entry : table) {
        QTest::addRow("0x%x", entry.first) << entry.first << entry.second;
    }
}

void TestVyrMAVLink::sensorTexts()
{
    QFETCH(quint32, bit);
    QFETCH(QString, text);
    QCOMPARE(VyrMAVLink::mavSysStatusSensorToString(static_cast<MAV_SYS_STATUS_SENSOR>(bit)), text);
}

namespace {
// Kept at namespace level because a Qt message handler is a plain function pointer and cannot
// carry any state of its own.
QStringList      g_unknownSensorWarnings;
QtMessageHandler g_previousHandler = nullptr;
// Takes out the messages under test and passes the rest to the handler that was installed before,
// so that Qt Test still sees other warnings. The previous handler may be null, in which case other
// messages are dropped.
void recordUnknownSensorWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("Unknown sensor"))) {
        g_unknownSensorWarnings << message;
    } else if (g_previousHandler) {
        g_previousHandler(type, context, message);
    }
}
} // namespace

void TestVyrMAVLink::unknownSensorWarns()
{
    // A vehicle repeats its SYS_STATUS several times a second and the lists are built anew each
    // time: each unknown value is logged once, however often it is named.
    g_unknownSensorWarnings.clear();
    g_previousHandler = qInstallMessageHandler(recordUnknownSensorWarnings);
    for (int i = 0; i < 3; i++) {
        // 0x3 is Gyro (0x1) and Accelerometer (0x2) together. The lookup takes one exact bit and
        // does not split a mask, so the combination is unknown.
        QCOMPARE(VyrMAVLink::mavSysStatusSensorToString(static_cast<MAV_SYS_STATUS_SENSOR>(0x3)), QString("Unknown sensor"));
        // Bit 31 does not fit a signed 32-bit number. The warning must print it as 2147483648, not
        // as a negative value.
        QCOMPARE(VyrMAVLink::mavSysStatusSensorToString(static_cast<MAV_SYS_STATUS_SENSOR>(0x80000000u)),
                 QString("Unknown sensor"));
    }
    // Put back before the final comparison, so that a failure there is reported through the usual
    // handler.
    qInstallMessageHandler(g_previousHandler);
    // Six calls, three rounds with two values, leave two lines in the order of first use. A test
    // that asked for 0x3 or 0x80000000 earlier in the same process would already have used up that
    // value's one warning.
    QCOMPARE(g_unknownSensorWarnings, (QStringList{ "VyrMAVLink::mavSysStatusSensorToString: Unknown sensor 3",
                                                    "VyrMAVLink::mavSysStatusSensorToString: Unknown sensor 2147483648" }));
}

void TestVyrMAVLink::ftpOpCodes_data()
{
    QTest::addColumn<int>("opCode");
    QTest::addColumn<QString>("text");
    // The position in this list is the op code, so the order matters: "Burst Read File" is 15.
    const QStringList names = { "None", "Terminate Session", "Reset Sessions", "List Directory", "Open File RO",
                                "Read File", "Create File", "Write File", "Remove File", "Create Directory",
                                "Remove Directory", "Open File WO", "Truncate File", "Rename", "Calc File CRC32",
                                "Burst Read File" };
    for (int i = 0; i < names.count(); i++) {
        QTest::addRow("%d", i) << i << names[i];
    }
    // 16 and 127 are the two ends of the gap between the requests and the replies 128 and 129; 130
    // is the first value after them.
    QTest::newRow("16") << 16 << "Unknown OpCode";
    QTest::newRow("127") << 127 << "Unknown OpCode";
    QTest::newRow("128") << 128 << "Ack";
    QTest::newRow("129") << 129 << "Nak";
    QTest::newRow("130") << 130 << "Unknown OpCode";
}

void TestVyrMAVLink::ftpOpCodes()
{
    QFETCH(int, opCode);
    QFETCH(QString, text);
    // Codes from 128 up need the unsigned type, as they would turn negative in a signed byte.
    QCOMPARE(VyrMAVLink::ftpOpCodeToString(static_cast<uint8_t>(opCode)), text);
}

void TestVyrMAVLink::concurrentFirstUse()
{
    // Callers on several threads at once all see the complete tables.
    std::atomic<int>         failures{ 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        // `t` is captured by value because the loop goes on changing it while the thread runs.
        // `failures` is shared by reference and outlives the threads, which are joined below.
        threads.emplace_back([&failures, t]() {
            for (int i = 0; i < 30; i++) {
                const bool classesOk = VyrMAVLink::allVehicleClasses().count() == 6;
                // The offset t starts each thread at a different bit, and its 30 turns then cover
                // bits 0 to 29 once each. With t = 7 and i = 25, 32 % 30 gives bit 2, the
                // magnetometer.
                const bool sensorOk  = VyrMAVLink::mavSysStatusSensorToString(
                                           static_cast<MAV_SYS_STATUS_SENSOR>(1u << ((i + t) % 30)))
                                      != QLatin1String("Unknown sensor");
                if (!classesOk || !sensorOk) {
                    failures++;
                }
            }
        });
    }
    // All threads must have ended before the total is read.
    for (std::thread& thread : threads) {
        thread.join();
    }
    QCOMPARE(failures.load(), 0);
}

void TestVyrMAVLink::qmlSingleton()
{
    // Must come before the component is loaded, or the import of MAVLink 1.0 finds no module.
    VyrMAVLink::registerQmlTypes();
    QQmlEngine    engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\n"
                      "import MAVLink 1.0\n"
                      "QtObject {\n"
                      "  property int payload: MAVLink.MAV_BATTERY_TYPE_PAYLOAD\n"
                      "  property int propulsion: MAVLink.MAV_BATTERY_FUNCTION_PROPULSION\n"
                      "  property int charging: MAVLink.MAV_BATTERY_CHARGE_STATE_CHARGING\n"
                      "  property int unhealthy: MAVLink.MAV_BATTERY_CHARGE_STATE_UNHEALTHY\n"
                      "}\n",
                      QUrl());
    // The caller owns the created object. It is declared after the engine and so destroyed before
    // it. On a QML error create() returns null, and the check below prints the reason.
    QScopedPointer<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    // The expected numbers are all nonzero, so a name unknown to QML cannot pass by leaving its
    // int property at the default 0.
    QCOMPARE(root->property("payload").toInt(), 4);
    QCOMPARE(root->property("propulsion").toInt(), 2);
    QCOMPARE(root->property("charging").toInt(), 7);
    QCOMPARE(root->property("unhealthy").toInt(), 6);
}

QTEST_MAIN(TestVyrMAVLink)
#include "tst_VyrMAVLink.moc"
