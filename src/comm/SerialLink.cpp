/*
 * Holds the settings of a serial port and carries bytes between that port and the rest of the
 * program. _connect() relies on _hardwareConnect(), which waits for a bootloader to leave, opens
 * the port, applies the settings and emits connected(). Input then goes out through _readBytes(),
 * and port errors come in through linkError(). A null _port means there is no connection; _hungUp
 * marks a port that died while a vehicle still held the link, and which stays closed but allocated
 * until disconnect().
 */
#include "SerialLink.h"

#include "ProtocolTimeSource.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

#include "VyrLoggingCategory.h"
#include "VyrSerialPortInfo.h"

VYR_LOGGING_CATEGORY(SerialLinkLog, "SerialLinkLog")

namespace {

std::mutex                  s_pauseMutex;
SerialLink::PauseFunction   s_pause;

} // namespace

//-----------------------------------------------------------------------------
// SerialConfiguration

SerialConfiguration::SerialConfiguration(const QString& name)
    : LinkConfiguration(name)
{
}

// A new setting needs a line here and in copyFrom(), and in saveSettings() and loadSettings() if
// it is to be stored.
SerialConfiguration::SerialConfiguration(SerialConfiguration* source)
    : LinkConfiguration(source)
    , _baud(source->baud())
    , _dataBits(source->dataBits())
    , _flowControl(source->flowControl())
    , _stopBits(source->stopBits())
    , _parity(source->parity())
    , _portName(source->portName())
    , _portDisplayName(source->portDisplayName())
    , _usbDirect(source->usbDirect())
{
}

void SerialConfiguration::copyFrom(LinkConfiguration* source)
{
    LinkConfiguration::copyFrom(source);
    // The base part is already copied at this point; a source of another type leaves the serial
    // settings as they were.
    auto* serialSource = qobject_cast<SerialConfiguration*>(source);
    if (!serialSource) {
        qWarning() << "Internal error";
        return;
    }
    _baud               = serialSource->baud();
    _dataBits           = serialSource->dataBits();
    _flowControl        = serialSource->flowControl();
    _stopBits           = serialSource->stopBits();
    _parity             = serialSource->parity();
    _portName           = serialSource->portName();
    _portDisplayName    = serialSource->portDisplayName();
    _usbDirect          = serialSource->usbDirect();
}

QString SerialConfiguration::cleanPortDisplayName(const QString& name)
{
    QString displayName = name.trimmed();
    // Drops the Windows device prefix, so that \\.\COM12 is shown as COM12.
    displayName.remove(QStringLiteral("\\\\.\\"));
    return displayName;
}

void SerialConfiguration::setPortName(const QString& portName)
{
    const QString name = portName.trimmed();
    // A blank name is ignored, so the port name cannot be cleared this way. An unchanged name also
    // leaves the display name alone, which may have been loaded separately.
    if (!name.isEmpty() && name != _portName) {
        _portName = name;
        _portDisplayName = cleanPortDisplayName(name);
    }
}

void SerialConfiguration::setUsbDirect(bool usbDirect)
{
    if (usbDirect != _usbDirect) {
        _usbDirect = usbDirect;
        emit usbDirectChanged(_usbDirect);
    }
}

QStringList SerialConfiguration::supportedBaudRates()
{
    // These are choices to offer, not the limit: validBaud() accepts any rate from kMinBaud to
    // kMaxBaud.
    static const QStringList rates = {
        "2400", "4800", "9600", "14400", "19200", "38400", "56000", "57600", "115200",
        "128000", "230400", "256000", "460800", "500000", "921600"
    };
    return rates;
}

void SerialConfiguration::saveSettings(QSettings& settings, const QString& root)
{
    // The keys have to match those in loadSettings(). _usbDirect is not stored.
    settings.beginGroup(root);
    settings.setValue(QStringLiteral("baud"),            _baud);
    settings.setValue(QStringLiteral("dataBits"),        _dataBits);
    settings.setValue(QStringLiteral("flowControl"),     _flowControl);
    settings.setValue(QStringLiteral("stopBits"),        _stopBits);
    settings.setValue(QStringLiteral("parity"),          _parity);
    settings.setValue(QStringLiteral("portName"),        _portName);
    settings.setValue(QStringLiteral("portDisplayName"), _portDisplayName);
    settings.endGroup();
}

bool SerialConfiguration::validBaud(int baud)
{
    return baud >= kMinBaud && baud <= kMaxBaud;
}

bool SerialConfiguration::validDataBits(int dataBits)
{
    return dataBits >= QSerialPort::Data5 && dataBits <= QSerialPort::Data8;
}

bool SerialConfiguration::validFlowControl(int flowControl)
{
    return flowControl >= QSerialPort::NoFlowControl && flowControl <= QSerialPort::SoftwareControl;
}

bool SerialConfiguration::validStopBits(int stopBits)
{
    // The enumerators do not follow their names in value (OneAndHalfStop is 3, TwoStop is 2), so
    // they are compared one by one.
    return stopBits == QSerialPort::OneStop || stopBits == QSerialPort::OneAndHalfStop || stopBits == QSerialPort::TwoStop;
}

bool SerialConfiguration::validParity(int parity)
{
    // The enumeration has a gap: NoParity is 0 and EvenParity is 2, so a stored 1 must be
    // rejected, which a plain range check from NoParity to MarkParity would not do.
    return parity == QSerialPort::NoParity || (parity >= QSerialPort::EvenParity && parity <= QSerialPort::MarkParity);
}

namespace {

/// Reads an integer serial setting. A value that does not convert, or lies outside what a port
/// takes, is replaced by the default with a warning, so that a damaged file cannot give a link
/// that opens and then reads nothing.
int serialSetting(const QSettings& settings, const QString& key, int current, int defaultValue, bool (*valid)(int))
{
    // A missing key keeps the current value, while a bad one gives the default. A stored parity of
    // "abc" fails to convert and a stored 1 fails validParity(); both end as kDefaultParity.
    if (!settings.contains(key)) {
        return current;
    }
    const QVariant stored = settings.value(key);
    bool ok = false;
    const int value = stored.toInt(&ok);
    if (ok && valid(value)) {
        return value;
    }
    qWarning() << "Serial link setting" << key << "is not valid:" << stored.toString() << "- using" << defaultValue;
    return defaultValue;
}

} // namespace

void SerialConfiguration::loadSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    _baud        = serialSetting(settings, QStringLiteral("baud"), _baud, kDefaultBaud, &validBaud);
    _dataBits    = serialSetting(settings, QStringLiteral("dataBits"), _dataBits, kDefaultDataBits, &validDataBits);
    _flowControl = serialSetting(settings, QStringLiteral("flowControl"), _flowControl, kDefaultFlowControl, &validFlowControl);
    _stopBits    = serialSetting(settings, QStringLiteral("stopBits"), _stopBits, kDefaultStopBits, &validStopBits);
    _parity      = serialSetting(settings, QStringLiteral("parity"), _parity, kDefaultParity, &validParity);
    // Assigned directly rather than through setPortName(), which would derive a new display name
    // from the port name.
    if (settings.contains(QStringLiteral("portName")))        _portName        = settings.value(QStringLiteral("portName")).toString();
    if (settings.contains(QStringLiteral("portDisplayName"))) _portDisplayName = settings.value(QStringLiteral("portDisplayName")).toString();
    settings.endGroup();
}

//-----------------------------------------------------------------------------
// SerialLink

SerialLink::SerialLink(SharedLinkConfigurationPtr& config, bool isPX4Flow)
    : LinkInterface(config, isPX4Flow)
    , _serialConfig(qobject_cast<SerialConfiguration*>(config.get()))
{
    // The class uses _serialConfig without a null test, so config has to hold a
    // SerialConfiguration.
    qCDebug(SerialLinkLog) << "Create SerialLink portName:baud:flowControl:parity:dataButs:stopBits"
                           << _serialConfig->portName() << _serialConfig->baud() << _serialConfig->flowControl()
                           << _serialConfig->parity() << _serialConfig->dataBits() << _serialConfig->stopBits();
}

SerialLink::~SerialLink()
{
    // Does nothing when the port is already gone, so a link that was disconnected earlier emits no
    // second disconnected().
    SerialLink::disconnect();
}

void SerialLink::setPauseFunction(PauseFunction pause)
{
    // An empty function brings back the built-in pause.
    std::lock_guard<std::mutex> lock(s_pauseMutex);
    s_pause = std::move(pause);
}

void SerialLink::_pause(int milliseconds)
{
    PauseFunction pause;
    {
        // Copied under the lock but called outside it, so that the function may take its time or
        // call setPauseFunction() itself without a deadlock.
        std::lock_guard<std::mutex> lock(s_pauseMutex);
        pause = s_pause;
    }
    if (pause) {
        pause(milliseconds);
        return;
    }
    // The window keeps painting and timers, sockets and ports keep working; user input waits.
    for (int step = 0; step < milliseconds / 5; step++) {
        // Sleeps in slices of 5 ms with events handled in between: 500 ms makes 100 slices. A
        // remainder is dropped, so 12 ms sleeps for 10, and the time spent on events comes on top.
        QThread::msleep(5);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

bool SerialLink::isConnected() const
{
    // False after a hang-up, although _port is still set then.
    return _port && _port->isOpen();
}

void SerialLink::disconnect()
{
    if (_port) {
        // The signals are cut before close(), so that closing cannot call back into this link.
        QObject::disconnect(_port, &QIODevice::readyRead, this, &SerialLink::_readBytes);
        QObject::disconnect(_port, &QSerialPort::errorOccurred, this, &SerialLink::linkError);
        _port->close();
        // linkError() can lead here from the port's own signal, so the port must not be deleted
        // until control is back in the event loop.
        _port->deleteLater();
        _port = nullptr;
        // Cleared for the next connection; otherwise _writeBytes() would go on dropping data.
        _hungUp = false;
        emit disconnected();
    }
}

bool SerialLink::_connect()
{
    qCDebug(SerialLinkLog) << "CONNECT CALLED";

    if (_port) {
        qCWarning(SerialLinkLog) << "connect called while already connected";
        return true;
    }

    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString errorString;
    if (_hardwareConnect(error, errorString)) {
        return true;
    }
    // An auto-connected link that is refused permission fails quietly. Other failures are
    // reported, among them the bootloader time-out, which leaves error at NoError.
    if (!(_config->isAutoConnect() && error == QSerialPort::PermissionError)) {
        _emitLinkError(tr("Error connecting: Could not create port. %1").arg(errorString));
    }
    return false;
}

bool SerialLink::_isBootloader()
{
    // The ports are listed anew on each call, which lets _hardwareConnect() poll until the
    // bootloader has gone.
    const QList<VyrSerialPortInfo> ports = VyrSerialPortInfo::availablePorts();
    for (const VyrSerialPortInfo& port : ports) {
        qCDebug(SerialLinkLog) << "PortName    : " << port.portName() << "Description : " << port.description();
        qCDebug(SerialLinkLog) << "Manufacturer: " << port.manufacturer();
        const QString description = port.description().toLower();
        // The configuration names the port by its name or, when auto-connected, by its system
        // location; either identifies it.
        const bool samePort = port.portName().trimmed() == _serialConfig->portName()
                || port.systemLocation().trimmed() == _serialConfig->portName();
        // Both the port and its description must match, so a bootloader on another port does not
        // hold up this link. The description was lowered, so the texts sought are in lower case.
        if (samePort
                && (description.contains(QLatin1String("bootloader"))
                    || description.contains(QLatin1String("px4 bl"))
                    || description.contains(QLatin1String("px4 fmu v1.6")))) {
            qCDebug(SerialLinkLog) << "BOOTLOADER FOUND";
            return true;
        }
    }
    return false;
}

bool SerialLink::_hardwareConnect(QSerialPort::SerialPortError& error, QString& errorString)
{
    error = QSerialPort::NoError;
    errorString.clear();

    qCDebug(SerialLinkLog) << "SerialLink: hardwareConnect to " << _serialConfig->portName();

    if (_isBootloader()) {
        qCDebug(SerialLinkLog) << "Not connecting to a bootloader, waiting for 2nd chance";
        int timeout = 0;
        // Checks up to 12 times, 500 ms apart, so it gives up after about 6 seconds. Once the
        // bootloader is gone it waits another 500 ms before opening: gone at the third check, that
        // makes 1500 ms in all. A port that has vanished counts as gone too, and the open below
        // then decides.
        for (; timeout < 12; timeout++) {
            if (!_isBootloader()) {
                _pause(500);
                break;
            }
            _pause(500);
        }
        // Only a loop that ran out leaves 12 here; the break leaves at most 11.
        if (timeout == 12) {
            qWarning() << "Timeout waiting for something other than booloader";
            return false;
        }
    }

    _port = new QSerialPort(_serialConfig->portName(), this);
    QObject::connect(_port, &QSerialPort::errorOccurred, this, &SerialLink::linkError);
    QObject::connect(_port, &QIODevice::readyRead, this, &SerialLink::_readBytes);
    // A port that could not be opened or set up is dropped: the link stays unconnected.
    const auto dropPort = [this]() {
        // Deletes at once, unlike disconnect(), because it is not called from a signal of the
        // port. No disconnected() is emitted, since connected() has not been either.
        QObject::disconnect(_port, nullptr, this, nullptr);
        _port->close();
        delete _port;
        _port = nullptr;
    };

    // Three tries, with a pause after each failure, the last included, so a port that will not
    // open costs about 750 ms.
    for (int attempt = 0; attempt < 3; attempt++) {
        if (_port->open(QIODevice::ReadWrite)) {
            break;
        }
        qCDebug(SerialLinkLog) << "Port open failed, retrying";
        _pause(250);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    if (!_port->isOpen()) {
        qDebug() << "open failed" << _port->errorString() << _port->error() << _config->name()
                 << "autconnect:" << _config->isAutoConnect();
        // Read before dropPort() deletes the port that holds them.
        error = _port->error();
        errorString = _port->errorString();
        dropPort();
        return false;
    }

    // Needs an open port, so it cannot move above the open loop.
    _port->setDataTerminalReady(true);

    qCDebug(SerialLinkLog) << "Configuring port";
    // A setting the port cannot take, or that it refuses, would give a link that reads as
    // connected and receives nothing: fail instead.
    const struct {
        // Marked for translation in the table and translated when the message is built; the log
        // prints it as it stands.
        const char* name;
        // The range check stands before the setter, so the casts see only values the enumerations
        // have. All five settings are tried while the table is built, and the loop below reports
        // the first that failed.
        bool        accepted;
    } settingsApplied[] = {
        { QT_TR_NOOP("baud rate"),    SerialConfiguration::validBaud(_serialConfig->baud())
                                      && _port->setBaudRate(_serialConfig->baud()) },
        { QT_TR_NOOP("data bits"),    SerialConfiguration::validDataBits(_serialConfig->dataBits())
                                      && _port->setDataBits(static_cast<QSerialPort::DataBits>(_serialConfig->dataBits())) },
        { QT_TR_NOOP("flow control"), SerialConfiguration::validFlowControl(_serialConfig->flowControl())
                                      && _port->setFlowControl(static_cast<QSerialPort::FlowControl>(_serialConfig->flowControl())) },
        { QT_TR_NOOP("stop bits"),    SerialConfiguration::validStopBits(_serialConfig->stopBits())
                                      && _port->setStopBits(static_cast<QSerialPort::StopBits>(_serialConfig->stopBits())) },
        { QT_TR_NOOP("parity"),       SerialConfiguration::validParity(_serialConfig->parity())
                                      && _port->setParity(static_cast<QSerialPort::Parity>(_serialConfig->parity())) },
    };
    for (const auto& applied : settingsApplied) {
        if (!applied.accepted) {
            // A value stopped by the range check never reached the port, which then has no error
            // of its own; the caller still gets one.
            error = _port->error() == QSerialPort::NoError ? QSerialPort::UnsupportedOperationError : _port->error();
            errorString = tr("The port does not take the %1 setting.").arg(tr(applied.name));
            qWarning() << "Serial port" << _serialConfig->portName() << "refused the" << applied.name << "setting";
            dropPort();
            return false;
        }
    }

    // Comes last, so that listeners find a port that is open and fully set up.
    emit connected();

    qCDebug(SerialLinkLog) << "Connection SeriaLink: " << "with settings" << _serialConfig->portName()
                           << _serialConfig->baud() << _serialConfig->dataBits() << _serialConfig->parity()
                           << _serialConfig->stopBits();
    return true;
}

void SerialLink::_readBytes()
{
    if (_port && _port->isOpen()) {
        // Takes whatever has arrived so far; a chunk may begin or end in the middle of a message.
        const QByteArray buffer = _port->readAll();
        if (!buffer.isEmpty()) {
            emit bytesReceived(this, buffer);
        }
    } else {
        qWarning() << "Serial port not readable";
        _emitLinkError(tr("Could not read data - link %1 is disconnected!").arg(_config->name()));
    }
}

void SerialLink::_writeBytes(const QByteArray data)
{
    if (_hungUp) {
        return;     // the device is gone; the vehicle's loss of communication tells the user
    }
    if (_port && _port->isOpen()) {
        // Stamped by the installed time source, so under a manual source the time follows the
        // test's clock.
        emit bytesSent(this, data, ProtocolTimeSource::instance()->currentMSecsSinceEpoch());
        _port->write(data);
    } else {
        qWarning() << "Serial port not writeable";
        _emitLinkError(tr("Could not send data - link %1 is disconnected!").arg(_config->name()));
    }
}

void SerialLink::_flushWrites()
{
    if (!_hungUp && _port && _port->isOpen()) {
        // Hands buffered output to the system now instead of leaving it to the event loop.
        _port->flush();
    }
}

void SerialLink::linkError(QSerialPort::SerialPortError error)
{
    // A removed device reports the resource error. When the other end hangs up (a
    // pseudo-terminal closed, some USB adapters) the port reports a read error instead, and
    // again at every read: without ending here the link would spin on a storm of them.
    const bool hangUp = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
    // Other errors are ignored here. The test for an open port also ends repeats: once the port is
    // closed below, later errors return at this point.
    if (!hangUp || !_port || !_port->isOpen()) {
        return;
    }
    if (vehicleReferenceCount() == 0) {
        disconnect();
        return;
    }
    // A vehicle still uses the link: it stays until the vehicle lets go of it, but the dead
    // port is closed, so that it stops reporting, and what the vehicle sends is dropped.
    qCDebug(SerialLinkLog) << "Device gone while a vehicle uses the link" << _config->name();
    // Makes _writeBytes() drop data silently instead of reporting an error for each message. _port
    // is kept, so that a later disconnect() still frees it and emits disconnected().
    _hungUp = true;
    QObject::disconnect(_port, &QIODevice::readyRead, this, &SerialLink::_readBytes);
    _port->close();
}

void SerialLink::_emitLinkError(const QString& errorMsg)
{
    qDebug() << errorMsg;
    const QString msg = QStringLiteral("Error on link %1. %2").arg(_config->name(), errorMsg);
    emit communicationError(tr("Link Error"), msg);
}
