#pragma once

#include <QLoggingCategory>
#include <QSerialPort>
#include <QStringList>

#include <functional>

#include "LinkConfiguration.h"
#include "LinkInterface.h"

Q_DECLARE_LOGGING_CATEGORY(SerialLinkLog)

/// The settings record of a serial link: the port and its line settings.
class SerialConfiguration : public LinkConfiguration
{
    Q_OBJECT

public:
    explicit SerialConfiguration(const QString& name);
    /// Copies the common members and every serial field.
    explicit SerialConfiguration(SerialConfiguration* source);

    Q_PROPERTY(int      baud            READ baud           WRITE setBaud           NOTIFY baudChanged)
    Q_PROPERTY(int      dataBits        READ dataBits       WRITE setDataBits       NOTIFY dataBitsChanged)
    Q_PROPERTY(int      flowControl     READ flowControl    WRITE setFlowControl    NOTIFY flowControlChanged)
    Q_PROPERTY(int      stopBits        READ stopBits       WRITE setStopBits       NOTIFY stopBitsChanged)
    Q_PROPERTY(int      parity          READ parity         WRITE setParity         NOTIFY parityChanged)
    Q_PROPERTY(QString  portName        READ portName       WRITE setPortName       NOTIFY portNameChanged)
    Q_PROPERTY(QString  portDisplayName READ portDisplayName                        NOTIFY portDisplayNameChanged)
    Q_PROPERTY(bool     usbDirect       READ usbDirect      WRITE setUsbDirect      NOTIFY usbDirectChanged)

    int     baud() const            { return _baud; }
    int     dataBits() const        { return _dataBits; }
    int     flowControl() const     { return _flowControl; }
    int     stopBits() const        { return _stopBits; }
    int     parity() const          { return _parity; }
    QString portName() const        { return _portName; }
    QString portDisplayName() const { return _portDisplayName; }
    bool    usbDirect() const       { return _usbDirect; }

    void setBaud        (int baud)          { _baud = baud; }
    void setDataBits    (int databits)      { _dataBits = databits; }
    void setFlowControl (int flowControl)   { _flowControl = flowControl; }
    void setStopBits    (int stopBits)      { _stopBits = stopBits; }
    void setParity      (int parity)        { _parity = parity; }
    /// Trims the name; an empty or unchanged name changes nothing.
    void setPortName    (const QString& portName);
    void setUsbDirect   (bool usbDirect);

    /// Whether a port can take the value (a stored configuration may hold any number).
    static bool validBaud       (int baud);
    static bool validDataBits   (int dataBits);
    static bool validFlowControl(int flowControl);
    static bool validStopBits   (int stopBits);
    static bool validParity     (int parity);

    /// The name without blanks and without the Windows device-namespace prefix.
    static QString cleanPortDisplayName(const QString& name);
    static QStringList supportedBaudRates();

    LinkType    type            () const override { return LinkConfiguration::TypeSerial; }
    void        copyFrom        (LinkConfiguration* source) override;
    void        loadSettings    (QSettings& settings, const QString& root) override;
    void        saveSettings    (QSettings& settings, const QString& root) override;
    QString     settingsURL     () override { return QStringLiteral("SerialSettings.qml"); }
    QString     settingsTitle   () override { return tr("Serial Link Settings"); }

signals:
    void baudChanged            ();
    void dataBitsChanged        ();
    void flowControlChanged     ();
    void stopBitsChanged        ();
    void parityChanged          ();
    void portNameChanged        ();
    void portDisplayNameChanged ();
    void usbDirectChanged       (bool usbDirect);

private:
    static constexpr int kMinBaud = 50;
    static constexpr int kMaxBaud = 12000000;
    static constexpr int kDefaultBaud        = 57600;
    static constexpr int kDefaultDataBits    = 8;
    static constexpr int kDefaultFlowControl = 0;
    static constexpr int kDefaultStopBits    = 1;
    static constexpr int kDefaultParity      = 0;

    int     _baud           = kDefaultBaud;
    int     _dataBits       = kDefaultDataBits;
    int     _flowControl    = kDefaultFlowControl;
    int     _stopBits       = kDefaultStopBits;
    int     _parity         = kDefaultParity;
    QString _portName;
    QString _portDisplayName;
    bool    _usbDirect      = false;
};

/// A MAVLink link over a serial port. It lives on the GUI thread and does all its I/O there,
/// driven by the port's signals; it never runs as a thread.
class SerialLink : public LinkInterface
{
    Q_OBJECT

    friend class LinkManager;

public:
    ~SerialLink() override;

    void disconnect() override;
    bool isConnected() const override;

    /// The pause used while waiting for a bootloader and between open attempts. The default
    /// sleeps in 5 ms steps and processes every event except user input between them; tests
    /// put a fake in its place. An empty function restores the default.
    using PauseFunction = std::function<void(int milliseconds)>;
    static void setPauseFunction(PauseFunction pause);

public slots:
    void linkError(QSerialPort::SerialPortError error);

private slots:
    void _writeBytes(const QByteArray data) override;
    void _readBytes();

private:
    SerialLink(SharedLinkConfigurationPtr& config, bool isPX4Flow = false);

    bool _connect() override;
    void _flushWrites() override;
    bool _hardwareConnect(QSerialPort::SerialPortError& error, QString& errorString);
    bool _isBootloader();
    void _emitLinkError(const QString& errorMsg);
    static void _pause(int milliseconds);

    QSerialPort*            _port = nullptr;
    bool                    _hungUp = false;    ///< the device went away while a vehicle used the link
    SerialConfiguration*    _serialConfig = nullptr;
};
