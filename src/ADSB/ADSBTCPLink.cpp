/*
 * Turns a TCP stream of comma-separated receiver lines into one adsbVehicleUpdate per usable line.
 * run() makes the socket on the link's thread, tries to connect once and then serves the event
 * loop, where readyRead drives _readBytes(). That method joins the chunks into lines and hands
 * them to _parseLine(), which emits only after the fields it needs have passed their checks. The
 * line buffer and the skip flag carry over from one read to the next.
 */
#include "ADSBTCPLink.h"

#include "VyrLoggingCategory.h"

#include <QStringList>
#include <QTcpSocket>

#include <cmath>

namespace {

constexpr int      kConnectTimeoutMs = 1000;
constexpr uint32_t kMaxIcaoAddress   = 0xFFFFFF;   // 24-bit address
constexpr double   kFeetToMetres     = 0.3048;

// Reads the address as hexadecimal and writes *icao only on success: "FFFFFF" passes as 16777215,
// while "1000000", an empty field or non-hex text gives false.
bool icaoFromField(const QString& field, uint32_t* icao)
{
    bool ok = false;
    const uint value = field.toUInt(&ok, 16);
    if (!ok || value > kMaxIcaoAddress) {
        return false;
    }
    *icao = value;
    return true;
}

/// Takes the callsign field when it holds one; padding around it is dropped.
bool takeCallsign(const QString& field, ADSBVehicle::VehicleInfo_t* info)
{
    const QString callsign = field.trimmed();
    if (callsign.isEmpty()) {
        return false;
    }
    info->callsign = callsign;
    return true;
}

} // namespace

ADSBTCPLink::ADSBTCPLink(const QString& hostAddress, int port, QObject* parent)
    : QThread(parent)
    , _hostAddress(hostAddress)
    , _port(port)
{
    // A queued signal can carry the struct only once its type is registered by name.
    qRegisterMetaType<ADSBVehicle::VehicleInfo_t>("ADSBVehicle::VehicleInfo_t");
}

ADSBTCPLink::~ADSBTCPLink()
{
    // The socket belongs to the link's thread: ending the event loop lets run() close and
    // delete it there.
    quit();
    // Blocks until run() has returned; a connection attempt under way there has to end first.
    wait();
}

void ADSBTCPLink::run()
{
    _hardwareConnect();
    exec();

    if (_socket) {
        // Cutting the signals first keeps anything emitted while closing from calling back into
        // the link.
        _socket->disconnect();
        _socket->abort();
        delete _socket;
        _socket = nullptr;
    }
}

void ADSBTCPLink::_hardwareConnect()
{
    // No parent: the link object belongs to another thread, and Qt wants parent and child on the
    // same one.
    _socket = new QTcpSocket();
    // Direct: the socket and the reader both run on this thread, whatever thread the link
    // object itself lives on.
    connect(_socket, &QTcpSocket::readyRead, this, &ADSBTCPLink::_readBytes, Qt::DirectConnection);

    _socket->connectToHost(_hostAddress, static_cast<quint16>(_port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (_socket->waitForConnected(kConnectTimeoutMs)) {
        qCDebug(ADSBVehicleManagerLog) << "ADSB Socket connected";
        return;
    }

    qCDebug(ADSBVehicleManagerLog) << "ADSB Socket failed to connect";
    // The error text is taken before the socket goes; the null pointer then tells run() that
    // nothing is left to close.
    emit error(_socket->errorString());
    delete _socket;
    _socket = nullptr;
}

void ADSBTCPLink::_readBytes()
{
    if (!_socket) {
        return;
    }

    // Take every complete line that has arrived; keep an unfinished one for the next read.
    const QByteArray bytes = _socket->readAll();
    int start = 0;
    while (start < bytes.size()) {
        const int newline = bytes.indexOf('\n', start);
        const int end     = (newline < 0) ? bytes.size() : newline;
        // What the buffer can still take: with 1000 bytes pending, room is 24, so a further piece
        // of 30 drops the whole line.
        const int room    = kMaxLineLength - _pending.size();
        const int length  = end - start;

        if (!_skippingLongLine) {
            if (length > room) {
                _skippingLongLine = true;
                _pending.clear();
            } else {
                _pending.append(bytes.constData() + start, length);
            }
        }

        // No line end yet: the piece stays in _pending, or the skipping goes on, until the next
        // readyRead.
        if (newline < 0) {
            break;
        }

        if (!_skippingLongLine) {
            // Checked on the joined line, so a CR and LF that arrive in separate reads still come
            // off.
            if (_pending.endsWith('\r')) {
                _pending.chop(1);
            }
            _parseLine(QString::fromLocal8Bit(_pending));
        }
        // Reset after either kind of line, so that the one following an overlong line is taken
        // normally.
        _pending.clear();
        _skippingLongLine = false;
        start = newline + 1;
    }
}

void ADSBTCPLink::_parseLine(const QString& line)
{
    if (!line.startsWith(QLatin1String("MSG"))) {
        return;
    }
    qCDebug(ADSBVehicleManagerLog) << "ADSB SBS-1" << line;

    // Empty fields must stay, because the code below picks fields by position.
    const QStringList values = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (values.size() < 2) {
        return;
    }

    const QString& type = values[1];
    ADSBVehicle::VehicleInfo_t info;

    if (type == QLatin1String("3")) {
        // The highest index read is 15, hence 16 fields; the minimum for the other two types
        // follows the same rule.
        if (values.size() < 16) {
            return;
        }
        bool altOk = false;
        bool latOk = false;
        bool lonOk = false;
        if (!icaoFromField(values[4], &info.icaoAddress)) {
            return;
        }
        const int    altitudeFeet = values[11].toInt(&altOk);
        const double lat          = values[14].toDouble(&latOk);
        const double lon          = values[15].toDouble(&lonOk);
        // An empty or non-numeric field fails the whole line, so no half-filled position is
        // reported.
        if (!altOk || !latOk || !lonOk) {
            return;
        }
        // Comparisons written so that NaN fails them.
        if (!(lat >= -90.0 && lat <= 90.0) || !(lon >= -180.0 && lon <= 180.0)) {
            return;
        }
        // Exactly 0/0 counts as no position; 0/10 still passes.
        if (lat == 0.0 && lon == 0.0) {
            return;
        }
        info.location       = QGeoCoordinate(lat, lon);
        // 10000 ft gives 3048 m.
        info.altitude       = altitudeFeet * kFeetToMetres;
        info.availableFlags = ADSBVehicle::LocationAvailable | ADSBVehicle::AltitudeAvailable;
        // Receivers send the callsign in identification lines and leave it empty in position lines:
        // an empty field says nothing about the callsign.
        if (takeCallsign(values[10], &info)) {
            info.availableFlags |= ADSBVehicle::CallsignAvailable;
        }
        emit adsbVehicleUpdate(info);
    } else if (type == QLatin1String("4")) {
        if (values.size() < 14) {
            return;
        }
        bool headingOk = false;
        if (!icaoFromField(values[4], &info.icaoAddress)) {
            return;
        }
        const double heading = values[13].toDouble(&headingOk);
        if (!headingOk || !std::isfinite(heading)) {
            return;
        }
        info.heading        = heading;
        info.availableFlags = ADSBVehicle::HeadingAvailable;
        emit adsbVehicleUpdate(info);
    } else if (type == QLatin1String("1")) {
        if (values.size() < 11) {
            return;
        }
        if (!icaoFromField(values[4], &info.icaoAddress)) {
            return;
        }
        // The callsign is all this type yields, so a blank one leaves nothing to report.
        if (!takeCallsign(values[10], &info)) {
            return;
        }
        info.availableFlags = ADSBVehicle::CallsignAvailable;
        emit adsbVehicleUpdate(info);
    }
}
