/*
 * Translates between the WiFi bridge's raw parameters and what its page shows, sends its restore
 * and reboot commands, and polls its HTTP status document. Texts, version and baud rate are
 * decoded from the parameters at each read, while the IP address is kept after the first. One
 * command at a time is awaited through _waitType, and one status request through _statusReply. A
 * reply, a timeout or an oversize transfer clears _statusReply before the single-shot poll timer
 * is armed again, so status requests do not overlap.
 */
#include "ESP8266ComponentController.h"

#include "Fact.h"
#include "MAVLinkLib.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VyrLoggingCategory.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

VYR_LOGGING_CATEGORY(ESP8266ComponentControllerLog, "ESP8266ComponentControllerLog")

namespace {
// The order is shared with _counters and with the indices 0 to 5 that the header's getters pass to
// _counterText; changing it here alone would show counters under the wrong names.
const char* const kCounterNames[] = {"vpackets", "vsent", "vlost", "gpackets", "gsent", "glost"};

/// The 32 bits of a parameter, whether it is signed or not.
quint32 bits(const Fact* fact)
{
    // Going through a 64-bit integer keeps both readings intact: a signed -1 and an unsigned
    // 4294967295 both give 0xFFFFFFFF.
    return static_cast<quint32>(fact->rawValue().toLongLong());
}

/// The 32 bits in the parameter's own type (a signed parameter takes the same bit pattern).
QVariant ofBits(const Fact* fact, quint32 value)
{
    // The reverse of bits(): 0xFFFFFFFF is stored as -1 in a signed parameter and as 4294967295 in
    // an unsigned one.
    return fact->type() == FactMetaData::valueTypeInt32 ? QVariant(static_cast<qint32>(value)) : QVariant(value);
}
}

ESP8266ComponentController::ESP8266ComponentController()
    : _pollTimer(this)
    , _statusTimeoutTimer(this)
{
    for (int i = 1; i <= 11; i++) {
        _channels.append(QString::number(i));
    }
    // The positions must agree with baudIndexOf and with the rates table in setBaudIndex, since
    // the page exchanges only the index.
    _baudRates = QStringList{QStringLiteral("57600"), QStringLiteral("115200"), QStringLiteral("230400"),
                             QStringLiteral("460800"), QStringLiteral("921600")};
    // The array has no initializer in the class, so its values would be indeterminate without
    // this.
    _counters.fill(0);

    if (Vehicle* vehicle = vehicleObject()) {
        connect(vehicle, &Vehicle::mavCommandResult, this, &ESP8266ComponentController::_mavCommandResult);
    }
    // The fourth value is the one _setPackedText writes last, so when its change is signalled
    // during such a write the other three already hold the new text.
    _connectChanged(QStringLiteral("WIFI_SSID4"), &ESP8266ComponentController::_ssidChanged);
    _connectChanged(QStringLiteral("WIFI_PASSWORD4"), &ESP8266ComponentController::_passwordChanged);
    _connectChanged(QStringLiteral("UART_BAUDRATE"), &ESP8266ComponentController::_baudChanged);
    _connectChanged(QStringLiteral("SW_VER"), &ESP8266ComponentController::_versionChanged);

    // Single shot, because the next poll is armed only once the previous request has ended: the
    // 1000 ms run from the end of one request to the start of the next.
    _pollTimer.setSingleShot(true);
    _pollTimer.setInterval(kStatusPollMsecs);
    connect(&_pollTimer, &ProtocolTimer::timeout, this, &ESP8266ComponentController::_requestStatus);
    _statusTimeoutTimer.setSingleShot(true);
    _statusTimeoutTimer.setInterval(kStatusTimeoutMsecs);
    connect(&_statusTimeoutTimer, &ProtocolTimer::timeout, this, &ESP8266ComponentController::_statusTimeout);
}

ESP8266ComponentController::~ESP8266ComponentController()
{
    if (_statusReply) {
        _statusReply->abort();
    }
}

Fact* ESP8266ComponentController::_fact(const QString& name)
{
    // Without any vehicle (a page made before one connects) there is nothing to report missing.
    return _vehicle ? getParameterFact(kComponentId, name) : nullptr;
}

Vehicle* ESP8266ComponentController::vehicleObject() const
{
    return qobject_cast<Vehicle*>(_vehicle.data());
}

void ESP8266ComponentController::_connectChanged(const QString& name, void (ESP8266ComponentController::*slot)(QVariant))
{
    // A parameter that is absent at this moment gets no connection; the lookup is not repeated
    // later.
    if (Fact* fact = _fact(name)) {
        connect(fact, &Fact::valueChanged, this, slot);
    }
}

//-----------------------------------------------------------------------------
// Packed texts, version, address, baud rate

std::array<quint32, 4> ESP8266ComponentController::packText(const QString& text)
{
    // The limit counts UTF-8 bytes, not characters. Fifteen ASCII letters followed by a two-byte
    // character make 17 bytes: byte 16 is a continuation byte, so the cut moves back to 15 and
    // drops that character whole.
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > 16) {
        // Cut before a continuation byte would split a character.
        int length = 16;
        while (length > 0 && (static_cast<uchar>(bytes.at(length)) & 0xC0) == 0x80) {
            length--;
        }
        bytes.truncate(length);
    }
    // Zero padding ends the text for unpackText and overwrites what a longer earlier text left in
    // the later values.
    bytes = bytes.leftJustified(16, '\0');

    std::array<quint32, 4> values{};
    for (int i = 0; i < 4; i++) {
        // The first character lands in the lowest byte: "AB" gives 0x00004241 in the first value
        // and 0 in the other three. The uchar casts keep bytes above 0x7F from being sign-extended
        // over their neighbours.
        values[i] = quint32(uchar(bytes.at(i * 4))) | (quint32(uchar(bytes.at(i * 4 + 1))) << 8)
                    | (quint32(uchar(bytes.at(i * 4 + 2))) << 16) | (quint32(uchar(bytes.at(i * 4 + 3))) << 24);
    }
    return values;
}

QString ESP8266ComponentController::unpackText(const std::array<quint32, 4>& values)
{
    QByteArray bytes;
    for (quint32 value : values) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.append(char((value >> shift) & 0xFF));
        }
    }
    // A text that fills all 16 bytes has no zero byte and is taken whole.
    const int end = bytes.indexOf('\0');
    if (end >= 0) {
        bytes.truncate(end);
    }
    return QString::fromUtf8(bytes);
}

QString ESP8266ComponentController::versionText(quint32 swVersion)
{
    // For example, 0x01020003 reads as "1.2.3".
    return QStringLiteral("%1.%2.%3").arg(swVersion >> 24).arg((swVersion >> 16) & 0xFF).arg(swVersion & 0xFFFF);
}

int ESP8266ComponentController::baudIndexOf(int baudRate)
{
    switch (baudRate) {
    case 57600:  return 0;
    case 115200: return 1;
    case 230400: return 2;
    case 460800: return 3;
    // A rate outside the list is shown as the last entry, 921600.
    default:     return 4;
    }
}

QString ESP8266ComponentController::_packedText(const QString& prefix)
{
    std::array<quint32, 4> values{};
    for (int i = 0; i < 4; i++) {
        Fact* fact = _fact(prefix + QString::number(i + 1));
        // One missing part makes the whole text empty, so a fragment is never returned.
        if (!fact) {
            return QString();
        }
        values[i] = bits(fact);
    }
    return unpackText(values);
}

void ESP8266ComponentController::_setPackedText(const QString& prefix, const QString& text)
{
    const std::array<quint32, 4> values = packText(text);
    for (int i = 0; i < 4; i++) {
        if (Fact* fact = _fact(prefix + QString::number(i + 1))) {
            // Each value is converted to its own parameter's type, so signed and unsigned
            // parameters receive the same bits.
            fact->setRawValue(ofBits(fact, values[i]));
        }
    }
}

QString ESP8266ComponentController::wifiSSIDSta()
{
    // Testing for the first parameter lets a bridge without this group read as an empty text, with
    // no lookup through _fact. The setters make the same test and then write nothing.
    return parameterExists(kComponentId, QStringLiteral("WIFI_SSIDSTA1")) ? _packedText(QStringLiteral("WIFI_SSIDSTA"))
                                                                          : QString();
}

QString ESP8266ComponentController::wifiPasswordSta()
{
    return parameterExists(kComponentId, QStringLiteral("WIFI_PWDSTA1")) ? _packedText(QStringLiteral("WIFI_PWDSTA"))
                                                                         : QString();
}

void ESP8266ComponentController::setWifiSSIDSta(const QString& id)
{
    if (parameterExists(kComponentId, QStringLiteral("WIFI_SSIDSTA1"))) {
        _setPackedText(QStringLiteral("WIFI_SSIDSTA"), id);
    }
}

void ESP8266ComponentController::setWifiPasswordSta(const QString& pwd)
{
    if (parameterExists(kComponentId, QStringLiteral("WIFI_PWDSTA1"))) {
        _setPackedText(QStringLiteral("WIFI_PWDSTA"), pwd);
    }
}

QString ESP8266ComponentController::version()
{
    Fact* fact = _fact(QStringLiteral("SW_VER"));
    return fact ? versionText(bits(fact)) : QString();
}

QString ESP8266ComponentController::wifiIPAddress()
{
    if (_ipAddress.isEmpty()) {
        if (parameterExists(kComponentId, QStringLiteral("WIFI_IPADDRESS"))) {
            const quint32 value = bits(_fact(QStringLiteral("WIFI_IPADDRESS")));
            // First octet in the least significant byte.
            _ipAddress = QStringLiteral("%1.%2.%3.%4")
                             .arg(value & 0xFF).arg((value >> 8) & 0xFF).arg((value >> 16) & 0xFF).arg(value >> 24);
        } else {
            _ipAddress = QString::fromLatin1(kDefaultIPAddress);
        }
    }
    return _ipAddress;
}

int ESP8266ComponentController::baudIndex()
{
    Fact* fact = _fact(QStringLiteral("UART_BAUDRATE"));
    return fact ? baudIndexOf(fact->rawValue().toInt()) : 4;
}

void ESP8266ComponentController::setBaudIndex(int idx)
{
    // Rejects negative indices and skips the write when the selection is unchanged.
    if (idx < 0 || idx == baudIndex()) {
        return;
    }
    static const int rates[] = {57600, 115200, 230400, 460800, 921600};
    if (Fact* fact = _fact(QStringLiteral("UART_BAUDRATE"))) {
        // An index past the end is clamped to 4, the last rate, which keeps the read inside the
        // table.
        fact->setRawValue(rates[qMin(idx, 4)]);
    }
}

// These slots drop the value they receive: it is one raw parameter, and the page reads the decoded
// property again on the signal.
void ESP8266ComponentController::_ssidChanged(QVariant)     { emit wifiSSIDChanged(); }
void ESP8266ComponentController::_passwordChanged(QVariant) { emit wifiPasswordChanged(); }
void ESP8266ComponentController::_baudChanged(QVariant)     { emit baudIndexChanged(); }
void ESP8266ComponentController::_versionChanged(QVariant)  { emit versionChanged(); }

//-----------------------------------------------------------------------------
// Commands

void ESP8266ComponentController::_setWaitType(WaitType waitType)
{
    if (waitType != _waitType) {
        _waitType = waitType;
        emit busyChanged();
    }
}

void ESP8266ComponentController::_setCommandError(const QString& error)
{
    if (error != _commandError) {
        _commandError = error;
        emit commandErrorChanged();
    }
}

void ESP8266ComponentController::restoreDefaults()
{
    Vehicle* vehicle = vehicleObject();
    if (!vehicle) {
        return;
    }
    _setCommandError(QString());
    // Set before sending, so that a result delivered even during the send call finds its command
    // awaited.
    _setWaitType(WaitRestore);
    qCDebug(ESP8266ComponentControllerLog) << "_restoreDefaults()";
    // In MAVLink, 2 as the first parameter of this command asks for a reset to defaults.
    vehicle->sendMavCommand(kComponentId, MAV_CMD_PREFLIGHT_STORAGE, true /* showError */, 2.0f);
}

void ESP8266ComponentController::reboot()
{
    Vehicle* vehicle = vehicleObject();
    if (!vehicle) {
        return;
    }
    _setCommandError(QString());
    _setWaitType(WaitReboot);
    qCDebug(ESP8266ComponentControllerLog) << "_reboot()";
    // The second parameter carries the reboot request for the onboard computer; 0 in the first
    // leaves the autopilot alone.
    vehicle->sendMavCommand(kComponentId, MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN, true /* showError */, 0.0f, 1.0f);
}

void ESP8266ComponentController::_mavCommandResult(int /*vehicleId*/, int component, int command, int result, int failureCode)
{
    if (component != kComponentId) {
        return;
    }
    // A result counts only when it belongs to the command being waited for. Another command's
    // result from the bridge leaves busy and the error text as they are.
    const bool awaited = (_waitType == WaitReboot && command == MAV_CMD_PREFLIGHT_REBOOT_SHUTDOWN)
                         || (_waitType == WaitRestore && command == MAV_CMD_PREFLIGHT_STORAGE);
    if (result != MAV_RESULT_ACCEPTED) {
        qCWarning(ESP8266ComponentControllerLog) << "ESP8266ComponentController command" << command << "rejected.";
        if (awaited) {
            // The page is usable again at once, and says why nothing happened.
            _setWaitType(WaitNone);
            _setCommandError(failureCode == 1 ? tr("The WiFi bridge did not answer.")
                                              : tr("The WiFi bridge refused the command."));
        }
        return;
    }
    if (awaited) {
        _setWaitType(WaitNone);
        qCDebug(ESP8266ComponentControllerLog) << "_commandAck for" << command;
        if (command == MAV_CMD_PREFLIGHT_STORAGE) {
            if (Vehicle* vehicle = vehicleObject()) {
                // The restore changed values on the bridge, so its parameters are loaded again; a
                // reboot ends without this step.
                vehicle->parameterManager()->refreshAllParameters(kComponentId);
            }
        }
    }
}

//-----------------------------------------------------------------------------
// Status document

QUrl ESP8266ComponentController::statusBaseUrl()
{
    // An address given through setStatusBaseUrl takes precedence over the one built from the
    // bridge's IP address.
    if (_statusBaseUrl.isValid() && !_statusBaseUrl.isEmpty()) {
        return _statusBaseUrl;
    }
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(wifiIPAddress());
    return url;
}

QString ESP8266ComponentController::_counterText(int index) const
{
    // Empty until a first valid document arrives, so that unknown counters are not shown as 0.
    // Afterwards 1234567 reads as "1,234,567".
    if (!_countersKnown) {
        return QString();
    }
    QLocale locale(QLocale::English);
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(_counters[static_cast<size_t>(index)]);
}

void ESP8266ComponentController::startStatusPolling()
{
    // The error count is cleared only when polling was off; a call during polling just brings the
    // next request forward.
    if (!_statusPolling) {
        _statusPolling = true;
        _statusErrors = 0;
        emit statusPollingChanged();
    }
    _pollTimer.stop();
    _requestStatus();
}

void ESP8266ComponentController::stopStatusPolling()
{
    _pollTimer.stop();
    _statusTimeoutTimer.stop();
    if (_statusReply) {
        QNetworkReply* reply = _statusReply;
        // Cleared before abort(), which emits finished: _statusReplyFinished then sees a reply
        // that is no longer current and does not count the abort as a failure.
        _statusReply = nullptr;
        reply->abort();
        reply->deleteLater();
    }
    if (_statusPolling) {
        _statusPolling = false;
        emit statusPollingChanged();
    }
}

void ESP8266ComponentController::resetCounters()
{
    _resetCountersNext = true;
    if (Vehicle* vehicle = vehicleObject()) {
        vehicle->resetCounters();
    }
    if (_statusReply) {
        // The running request ends first; the reset goes with the next one, sent at once.
        QNetworkReply* reply = _statusReply;
        _statusReply = nullptr;
        _statusTimeoutTimer.stop();
        reply->abort();
        reply->deleteLater();
    }
    // Must follow the clearing of _statusReply, because _requestStatus sends nothing while a
    // request is running.
    startStatusPolling();
}

void ESP8266ComponentController::_requestStatus()
{
    if (!_statusPolling || _statusReply) {
        return;
    }
    if (!_network) {
        _network = new QNetworkAccessManager(this);
    }
    QUrl url = statusBaseUrl();
    url.setPath(QStringLiteral("/status.json"));
    if (_resetCountersNext) {
        url.setQuery(QStringLiteral("r=1"));
        // Cleared as the request is built, so a single request carries the reset and later polls
        // only read.
        _resetCountersNext = false;
    }
    QNetworkRequest request(url);
    // Redirects are not followed, so the request stays with the address it was given.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = _network->get(request);
    _statusReply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        // An announced length over the limit stops the transfer early; an unknown total is
        // reported as -1 and leaves the check to the received count. Comparing with _statusReply
        // ignores signals from a request already given up.
        if (reply == _statusReply && (received > kMaxStatusBytes || total > kMaxStatusBytes)) {
            _statusReply = nullptr;
            _statusTimeoutTimer.stop();
            reply->abort();
            reply->deleteLater();
            _statusFailed(tr("status reply larger than %1 bytes").arg(kMaxStatusBytes));
        }
    });
    connect(reply, &QNetworkReply::finished, this, &ESP8266ComponentController::_statusReplyFinished);
    _statusTimeoutTimer.start();
}

void ESP8266ComponentController::_statusTimeout()
{
    if (!_statusReply) {
        return;
    }
    QNetworkReply* reply = _statusReply;
    _statusReply = nullptr;
    reply->abort();
    reply->deleteLater();
    _statusFailed(tr("no answer within %1 ms").arg(kStatusTimeoutMsecs));
}

void ESP8266ComponentController::_statusReplyFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != _statusReply) {
        // Aborted and already accounted for.
        return;
    }
    _statusReply = nullptr;
    _statusTimeoutTimer.stop();
    reply->deleteLater();

    if (reply->error() != QNetworkReply::NoError) {
        _statusFailed(reply->errorString());
        return;
    }
    // The extra byte tells a full body from an oversize one: 65536 bytes pass, 65537 are refused.
    const QByteArray body = reply->read(kMaxStatusBytes + 1);
    if (body.size() > kMaxStatusBytes) {
        _statusFailed(tr("status reply larger than %1 bytes").arg(kMaxStatusBytes));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        _statusFailed(tr("status reply is not a JSON object"));
        return;
    }
    const QJsonObject object = document.object();
    const QJsonValue errors = object.value(QStringLiteral("errors"));
    // Any "errors" array marks the reply as failed, even an empty one, and the counters keep their
    // previous values.
    if (errors.isArray()) {
        const QJsonArray list = errors.toArray();
        const QString message = list.isEmpty() ? QString()
                                               : list.first().toObject().value(QStringLiteral("message")).toString();
        _statusFailed(message);
        return;
    }

    for (size_t i = 0; i < _counters.size(); i++) {
        // A missing or non-numeric entry becomes 0. The upper bound lies below 2^53, where a
        // double still holds integers exactly and the cast to qint64 is in range.
        const double value = object.value(QLatin1String(kCounterNames[i])).toDouble(0.0);
        // Counters are non-negative integers; anything else reads as 0.
        _counters[i] = (value >= 0.0 && value < 9.0e15) ? static_cast<qint64>(value) : 0;
    }
    _countersKnown = true;
    // Only failures in a row count, so one valid document restores the full allowance.
    _statusErrors = 0;
    emit statusChanged();
    if (_statusPolling) {
        _pollTimer.start();
    }
}

void ESP8266ComponentController::_statusFailed(const QString& error)
{
    qCWarning(ESP8266ComponentControllerLog).noquote() << QStringLiteral("Error fetching WiFi Bridge Status: %1").arg(error);
    _statusErrors++;
    // With a limit of 2, the first failure schedules another try and the second in a row ends
    // polling until startStatusPolling is called again.
    if (_statusPolling && _statusErrors < kMaxStatusErrors) {
        _pollTimer.start();
    } else if (_statusPolling) {
        _statusPolling = false;
        emit statusPollingChanged();
    }
}
