#include "Vehicle.h"
#include "VyrMetaTypes.h"
#include "VyrSerialPortInfo.h"

#include <QAbstractSocket>
#include <QSerialPort>
#include <QtTest>

/// The types that queued signals carry between threads are known by name before the
/// application starts.
class VyrMetaTypesTest : public QObject
{
    Q_OBJECT

private slots:
    void registeredByName();
};

void VyrMetaTypesTest::registeredByName()
{
    // Nothing in this program has used these types yet.
    QCOMPARE(QMetaType::type("Vehicle::MavCmdResultFailureCode_t"), 0);
    QCOMPARE(QMetaType::type("VyrSerialPortInfo"), 0);

    vyrRegisterStartupMetaTypes();
    vyrRegisterStartupMetaTypes();

    // Looked up by name first: the typed lookups below would register them on their own.
    const int failureCode  = QMetaType::type("Vehicle::MavCmdResultFailureCode_t");
    const int portInfo     = QMetaType::type("VyrSerialPortInfo");
    const int serialError  = QMetaType::type("QSerialPort::SerialPortError");
    const int socketError  = QMetaType::type("QAbstractSocket::SocketError");
    QVERIFY(failureCode != 0 && portInfo != 0 && serialError != 0 && socketError != 0);
    QCOMPARE(failureCode, qMetaTypeId<Vehicle::MavCmdResultFailureCode_t>());
    QCOMPARE(portInfo, qMetaTypeId<VyrSerialPortInfo>());
    QCOMPARE(serialError, qMetaTypeId<QSerialPort::SerialPortError>());
    QCOMPARE(socketError, qMetaTypeId<QAbstractSocket::SocketError>());

    VyrSerialPortInfo::Description description;
    description.portName = QStringLiteral("ttyACM7");
    const QVariant port = QVariant::fromValue(VyrSerialPortInfo(description));
    QCOMPARE(port.value<VyrSerialPortInfo>().portName(), QStringLiteral("ttyACM7"));
}

QTEST_GUILESS_MAIN(VyrMetaTypesTest)
#include "tst_VyrMetaTypes.moc"
