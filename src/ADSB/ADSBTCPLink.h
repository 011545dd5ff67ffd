#pragma once

#include "ADSBVehicle.h"

#include <QByteArray>
#include <QString>
#include <QThread>

class QTcpSocket;

/// Reads SBS-1 text lines from an ADS-B receiver over TCP on its own thread and reports
/// each target update through the queued adsbVehicleUpdate signal.
class ADSBTCPLink : public QThread
{
    Q_OBJECT

public:
    ADSBTCPLink(const QString& hostAddress, int port, QObject* parent = nullptr);
    ~ADSBTCPLink() override;

    /// Longest line taken; a longer one is dropped up to its end.
    static constexpr int kMaxLineLength = 1024;

signals:
    void adsbVehicleUpdate(ADSBVehicle::VehicleInfo_t vehicleInfo);
    void error(QString errorMsg);

protected:
    void run() override;

private:
    void _hardwareConnect();
    void _readBytes();
    void _parseLine(const QString& line);

    QString     _hostAddress;
    int         _port;
    QTcpSocket* _socket = nullptr;      ///< lives on the link's thread
    QByteArray  _pending;               ///< the start of a line not yet ended
    bool        _skippingLongLine = false;
};
