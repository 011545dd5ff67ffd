/*
 * Registers four types with Qt's meta-type system, which queued connections need to copy
 * arguments; the last gets an explicit name.
 */
#include "VyrMetaTypes.h"

#include "Vehicle.h"
#include "VyrSerialPortInfo.h"

#include <QAbstractSocket>
#include <QMetaType>
#include <QSerialPort>

void vyrRegisterStartupMetaTypes()
{
    qRegisterMetaType<QSerialPort::SerialPortError>();
    qRegisterMetaType<QAbstractSocket::SocketError>();
    qRegisterMetaType<VyrSerialPortInfo>();
    qRegisterMetaType<Vehicle::MavCmdResultFailureCode_t>("Vehicle::MavCmdResultFailureCode_t");
}
