/*
 * Turns the active vehicle's status texts into a bounded list of messages, three counters by
 * severity and a latest error. A text arrives in a slot in plain or rich form and goes through
 * _handleMessage, which drops repeats, counts, builds the display line, announces the message and
 * then lists it. A change of active vehicle moves the signal connections and empties the list. The
 * handler owns the listed messages, so a pointer from messages() or from the signal is valid only
 * until its message is trimmed or cleared.
 */
#include "UASMessageHandler.h"

#include "VyrLoggingCategory.h"
#include "MultiVehicleManager.h"
#include "ProtocolTimeSource.h"
#include "UASMessage.h"
#include "Vehicle.h"
#include "VehicleUserFeedback.h"
#include "VyrRichText.h"

#include <QMutexLocker>

VYR_LOGGING_CATEGORY(UASMessageHandlerLog, "UASMessageHandlerLog")

UASMessageHandler::UASMessageHandler(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
    qRegisterMetaType<UASMessage*>("UASMessage*");
}

UASMessageHandler::~UASMessageHandler()
{
    clearMessages();
}

void UASMessageHandler::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);

    _multiVehicleManager = toolbox ? toolbox->multiVehicleManager() : nullptr;
    if (_multiVehicleManager) {
        connect(_multiVehicleManager, &MultiVehicleManager::activeVehicleChanged, this, &UASMessageHandler::_activeVehicleChanged);
    }
    // The null message stands for a change without a new text, so receivers must accept a null
    // pointer.
    emit textMessageReceived(nullptr);
    emit textMessageCountChanged(0);
}

void UASMessageHandler::clearMessages()
{
    {
        QMutexLocker lock(&_mutex);
        while (!_messages.isEmpty()) {
            delete _messages.takeLast();
        }
        _errorCount   = 0;
        _warningCount = 0;
        _normalCount  = 0;
        _repeats.clear();
    }
    // Emitted after the lock is released, because a receiver may call one of the take functions,
    // which lock the same non-recursive mutex.
    emit textMessageCountChanged(0);
}

int UASMessageHandler::takeErrorCount()
{
    QMutexLocker lock(&_mutex);
    // Reading and resetting under one lock keeps an error counted in between from being lost.
    const int count = _errorCount;
    _errorCount = 0;
    return count;
}

int UASMessageHandler::takeWarningCount()
{
    QMutexLocker lock(&_mutex);
    const int count = _warningCount;
    _warningCount = 0;
    return count;
}

int UASMessageHandler::takeNormalCount()
{
    QMutexLocker lock(&_mutex);
    const int count = _normalCount;
    _normalCount = 0;
    return count;
}

QString UASMessageHandler::latestError()
{
    QMutexLocker lock(&_mutex);
    return _latestError;
}

void UASMessageHandler::_activeVehicleChanged(Vehicle* vehicle)
{
    // The old vehicle is disconnected before the list is emptied, so its texts do not land in the
    // new list. A null vehicle leaves no vehicle active.
    if (_activeVehicle) {
        _disconnectVehicle(_activeVehicle);
        _activeVehicle = nullptr;
        clearMessages();
        emit textMessageReceived(nullptr);
    }
    if (vehicle) {
        clearMessages();
        _activeVehicle = vehicle;
        _connectVehicle(vehicle);
    }
}

bool UASMessageHandler::_isRepeat(int componentid, int severity, const QString& text)
{
    const qint64 now = ProtocolTimeSource::instance()->monotonicMSecs();
    // Only texts seen within the window are remembered: the table stays small.
    if (_repeats.size() > maxMessages) {
        for (auto it = _repeats.begin(); it != _repeats.end();) {
            it = (now - it->windowStart >= repeatWindowMSecs) ? _repeats.erase(it) : std::next(it);
        }
        // When more than 3000 texts are still inside their windows, all are forgotten; each may
        // then be taken five times again.
        if (_repeats.size() > maxMessages) {
            _repeats.clear();
        }
    }
    // The text is appended after both arg() calls, so a "%1" inside it stays as it is.
    const QString key = QStringLiteral("%1/%2/").arg(componentid).arg(severity) + text;
    Repeats& repeats = _repeats[key];
    // A new key starts with shown at 0. The window runs from its first copy and later copies do
    // not extend it: with copies at 0, 1, 2, 3, 4 and 5 seconds the first five are taken and the
    // sixth is left out, and one at 10 seconds opens a new window.
    if (repeats.shown == 0 || now - repeats.windowStart >= repeatWindowMSecs) {
        repeats.windowStart = now;
        repeats.shown       = 1;
        return false;
    }
    if (repeats.shown < maxRepeats) {
        ++repeats.shown;
        return false;
    }
    return true;
}

void UASMessageHandler::handleTextMessage(int uasid, int componentid, int severity, QString text)
{
    // The reason of an arm refusal is shown once, in the refusal's own message.
    const bool refusalReason = _activeVehicle && _activeVehicle->id() == uasid && _activeVehicle->isArmRefusalReason(text);
    // A vehicle's status text is plain text: it becomes rich text only in the display line.
    _handleMessage(componentid, severity, text, text.toHtmlEscaped(), !refusalReason);
}

void UASMessageHandler::handleRichTextMessage(int /*uasid*/, int componentid, int severity, QString richText)
{
    // The plain form (the critical message display, the latest error) has no markup left.
    _handleMessage(componentid, severity, VyrRichText::toPlainText(richText), richText);
}

void UASMessageHandler::_handleMessage(int componentid, int severity, const QString& text, const QString& richText,
                                       bool showCritical)
{
    if (_activeVehicleIsPX4() && text.startsWith(QStringLiteral("[cal] "))) {
        return;
    }
    if (_isRepeat(componentid, severity, text)) {
        qCDebug(UASMessageHandlerLog) << "Repeated text left out:" << text;
        return;
    }

    UASMessage* message = nullptr;
    {
        QMutexLocker lock(&_mutex);

        if (_activeComponent < 0) {
            _activeComponent = componentid;
        } else if (componentid != _activeComponent) {
            _multiComp = true;
        }

        QString style;
        // Severity 5, a notice, counts as a warning; 6, 7 and values outside 0 to 7 count as
        // normal, the latter without a severity word.
        if (severity >= 0 && severity <= 3) {
            style = QStringLiteral("<#E>");
            _errorCount++;
        } else if (severity == 4 || severity == 5) {
            style = QStringLiteral("<#I>");
            _warningCount++;
        } else {
            style = QStringLiteral("<#N>");
            _normalCount++;
        }

        QString severityWord;
        switch (severity) {
        case 0: severityWord = tr(" EMERGENCY:"); break;
        case 1: severityWord = tr(" ALERT:");     break;
        case 2: severityWord = tr(" Critical:");  break;
        case 3: severityWord = tr(" Error:");     break;
        case 4: severityWord = tr(" Warning:");   break;
        case 5: severityWord = tr(" Notice:");    break;
        case 6: severityWord = tr(" Info:");      break;
        case 7: severityWord = tr(" Debug:");     break;
        default: break;
        }

        const QString dateString = ProtocolTimeSource::instance()->currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz"));

        message = new UASMessage(componentid, severity, text);
        // The component is named from the first text of a second component on; lines made earlier
        // stay without it.
        const QString compString = _multiComp ? QStringLiteral(" COMP:%1").arg(componentid) : QString();
        // The five-argument arg() fills all places in one pass, so a place marker within the
        // vehicle's text is not replaced.
        message->_setFormattedText(QStringLiteral("<font style=\"%1\">[%2%3]%4 %5</font><br/>")
                                       .arg(style, dateString, compString, severityWord, richText));

        if (severity >= 0 && severity <= 3) {
            _latestError = severityWord + QStringLiteral(" ") + text;
        }
    }

    // The lock is released by now, so a receiver may take the counters. The message is not yet in
    // messages() when a directly connected receiver runs.
    emit textMessageReceived(message);

    _messages.append(message);
    while (_messages.count() > maxMessages) {
        delete _messages.takeFirst();
    }
    emit textMessageCountChanged(_messages.count());

    if (_showErrorsInToolbar && showCritical && severity >= 0 && severity <= 3) {
        _showCriticalVehicleMessage(text);
    }
}

void UASMessageHandler::_showCriticalVehicleMessage(const QString& text)
{
    VehicleUserFeedback::instance()->showCriticalVehicleMessage(text);
}

bool UASMessageHandler::_activeVehicleIsPX4() const
{
    return _activeVehicle && _activeVehicle->px4Firmware();
}

void UASMessageHandler::_connectVehicle(Vehicle* vehicle)
{
    connect(vehicle, &Vehicle::textMessageReceived, this, &UASMessageHandler::handleTextMessage);
    connect(vehicle, &Vehicle::richTextMessageReceived, this, &UASMessageHandler::handleRichTextMessage);
}

void UASMessageHandler::_disconnectVehicle(Vehicle* vehicle)
{
    disconnect(vehicle, &Vehicle::textMessageReceived, this, &UASMessageHandler::handleTextMessage);
    disconnect(vehicle, &Vehicle::richTextMessageReceived, this, &UASMessageHandler::handleRichTextMessage);
}
