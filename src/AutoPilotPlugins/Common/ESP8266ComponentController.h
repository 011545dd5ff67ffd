#pragma once

#include "FactPanelController.h"
#include "ProtocolTimer.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <array>

class QNetworkAccessManager;
class QNetworkReply;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(ESP8266ComponentControllerLog)

/// The WiFi bridge page's controller: the bridge's parameters (component 240) as texts and
/// indices, its restore and reboot commands, and the poll of its own status document.
class ESP8266ComponentController : public FactPanelController
{
    Q_OBJECT

    Q_PROPERTY(int          componentID     READ componentID                            CONSTANT)
    Q_PROPERTY(QString      version         READ version                                NOTIFY versionChanged)
    Q_PROPERTY(QString      wifiIPAddress   READ wifiIPAddress                          CONSTANT)
    Q_PROPERTY(QString      wifiSSID        READ wifiSSID       WRITE setWifiSSID       NOTIFY wifiSSIDChanged)
    Q_PROPERTY(QString      wifiPassword    READ wifiPassword   WRITE setWifiPassword   NOTIFY wifiPasswordChanged)
    Q_PROPERTY(QString      wifiSSIDSta     READ wifiSSIDSta    WRITE setWifiSSIDSta    NOTIFY wifiSSIDStaChanged)
    Q_PROPERTY(QString      wifiPasswordSta READ wifiPasswordSta WRITE setWifiPasswordSta NOTIFY wifiPasswordStaChanged)
    Q_PROPERTY(QStringList  wifiChannels    READ wifiChannels                           CONSTANT)
    Q_PROPERTY(QStringList  baudRates       READ baudRates                              CONSTANT)
    Q_PROPERTY(int          baudIndex       READ baudIndex      WRITE setBaudIndex      NOTIFY baudIndexChanged)
    Q_PROPERTY(bool         busy            READ busy                                   NOTIFY busyChanged)
    /// Why the last restore or reboot did not go through; empty when it did.
    Q_PROPERTY(QString      commandError    READ commandError                           NOTIFY commandErrorChanged)
    // The bridge's counters from its status document, as display texts ("," thousands separator).
    Q_PROPERTY(QString      vpackets        READ vpackets                               NOTIFY statusChanged)
    Q_PROPERTY(QString      vsent           READ vsent                                  NOTIFY statusChanged)
    Q_PROPERTY(QString      vlost           READ vlost                                  NOTIFY statusChanged)
    Q_PROPERTY(QString      gpackets        READ gpackets                               NOTIFY statusChanged)
    Q_PROPERTY(QString      gsent           READ gsent                                  NOTIFY statusChanged)
    Q_PROPERTY(QString      glost           READ glost                                  NOTIFY statusChanged)
    Q_PROPERTY(bool         statusPolling   READ statusPolling                          NOTIFY statusPollingChanged)

public:
    ESP8266ComponentController();
    ~ESP8266ComponentController() override;

    static constexpr int kComponentId = 240;     ///< MAV_COMP_ID_UDP_BRIDGE
    static constexpr const char* kDefaultIPAddress = "192.168.4.1";
    static constexpr int kStatusPollMsecs = 1000;
    static constexpr int kStatusTimeoutMsecs = 5000;
    static constexpr qint64 kMaxStatusBytes = 64 * 1024;
    /// Polling ends at this many failed status requests in a row.
    static constexpr int kMaxStatusErrors = 2;

    Q_INVOKABLE void restoreDefaults();
    Q_INVOKABLE void reboot();
    /// Starts the status poll at once (then every kStatusPollMsecs).
    Q_INVOKABLE void startStatusPolling();
    Q_INVOKABLE void stopStatusPolling();
    /// Asks the bridge to reset its counters (next request "?r=1"), polls at once and resets the
    /// vehicle's own message counters.
    Q_INVOKABLE void resetCounters();

    int         componentID() const     { return kComponentId; }
    QString     version();
    QString     wifiIPAddress();
    QString     wifiSSID()              { return _packedText(QStringLiteral("WIFI_SSID")); }
    QString     wifiPassword()          { return _packedText(QStringLiteral("WIFI_PASSWORD")); }
    QString     wifiSSIDSta();
    QString     wifiPasswordSta();
    QStringList wifiChannels() const    { return _channels; }
    QStringList baudRates() const       { return _baudRates; }
    int         baudIndex();
    bool        busy() const            { return _waitType != WaitNone; }
    Vehicle*    vehicleObject() const;
    QString     commandError() const    { return _commandError; }
    QString     vpackets() const        { return _counterText(0); }
    QString     vsent() const           { return _counterText(1); }
    QString     vlost() const           { return _counterText(2); }
    QString     gpackets() const        { return _counterText(3); }
    QString     gsent() const           { return _counterText(4); }
    QString     glost() const           { return _counterText(5); }
    bool        statusPolling() const   { return _statusPolling; }

    void setWifiSSID(const QString& id)         { _setPackedText(QStringLiteral("WIFI_SSID"), id); }
    void setWifiPassword(const QString& pwd)    { _setPackedText(QStringLiteral("WIFI_PASSWORD"), pwd); }
    void setWifiSSIDSta(const QString& id);
    void setWifiPasswordSta(const QString& pwd);
    void setBaudIndex(int idx);

    /// The status document's address (http://<wifiIPAddress>); tests point it at their own server.
    QUrl statusBaseUrl();
    void setStatusBaseUrl(const QUrl& url)      { _statusBaseUrl = url; }

    // The bridge's packed text: 16 bytes of UTF-8 in four 32-bit values, little-endian.
    /// The four values of a text: cut after 16 bytes (never inside a character), zero padded.
    static std::array<quint32, 4> packText(const QString& text);
    /// The text of four values: UTF-8 up to the first zero byte.
    static QString unpackText(const std::array<quint32, 4>& values);
    /// "%1.%2.%3" of SW_VER: top byte, next byte, low 16 bits.
    static QString versionText(quint32 swVersion);
    /// The baud-rate list index of a UART_BAUDRATE value.
    static int baudIndexOf(int baudRate);

signals:
    void versionChanged();
    void wifiSSIDChanged();
    void wifiPasswordChanged();
    void wifiSSIDStaChanged();
    void wifiPasswordStaChanged();
    void baudIndexChanged();
    void busyChanged();
    void commandErrorChanged();
    void statusChanged();
    void statusPollingChanged();

private slots:
    void _mavCommandResult(int vehicleId, int component, int command, int result, int failureCode);
    void _ssidChanged(QVariant value);
    void _passwordChanged(QVariant value);
    void _baudChanged(QVariant value);
    void _versionChanged(QVariant value);

private:
    enum WaitType { WaitNone, WaitReboot, WaitRestore };

    Fact*   _fact(const QString& name);
    QString _packedText(const QString& prefix);
    void    _setPackedText(const QString& prefix, const QString& text);
    void    _setWaitType(WaitType waitType);
    void    _setCommandError(const QString& error);
    void    _connectChanged(const QString& name, void (ESP8266ComponentController::*slot)(QVariant));
    QString _counterText(int index) const;

    void    _requestStatus();
    void    _statusReplyFinished();
    void    _statusTimeout();
    void    _statusFailed(const QString& error);

    QStringList     _channels;
    QStringList     _baudRates;
    QString         _ipAddress;
    WaitType        _waitType = WaitNone;
    QString         _commandError;

    QUrl                    _statusBaseUrl;
    QNetworkAccessManager*  _network = nullptr;
    QPointer<QNetworkReply> _statusReply;
    ProtocolTimer           _pollTimer;
    ProtocolTimer           _statusTimeoutTimer;
    bool                    _statusPolling = false;
    bool                    _resetCountersNext = false;
    int                     _statusErrors = 0;
    std::array<qint64, 6>   _counters;
    bool                    _countersKnown = false;
};
