// The vehicle's status texts (chunked STATUSTEXT reassembly, pre-arm errors, speech) and its
// events: one event handler per component, routed by event group.

#include "Vehicle.h"

#include "Actuators.h"

#include "CompInfo.h"
#include "ComponentInformationManager.h"
#include "EventHandler.h"
#include "HealthAndArmingCheckHandler.h"
#include "MAVLinkProtocol.h"
#include "ProtocolTimeSource.h"
#include "VehicleUserFeedback.h"
#include "VyrRichText.h"


namespace {

constexpr int       kChunkedStatusTextTimeoutMSecs  = 1000;
constexpr qint64    kNoisyPrearmMSecs               = 10000;    // the same pre-arm text is taken once in this time
constexpr int       kStatusTextLength               = 50;       // size of STATUSTEXT's text field
constexpr uint8_t   kGcsComponentId                 = MAV_COMP_ID_MISSIONPLANNER;   // 190

/// Events metadata goes to the component's event handler, actuators metadata to the vehicle's
/// actuator model.
class VehicleMetadataReceiver : public CompInfoMetadataReceiver
{
public:
    explicit VehicleMetadataReceiver(Vehicle* vehicle) : _vehicle(vehicle) {}

    void setEventsMetadata(uint8_t compId, const QString& metadataJsonFileName) override
    {
        if (!metadataJsonFileName.isEmpty()) {
            _vehicle->componentEventHandler(compId).setMetadata(metadataJsonFileName);
        }
    }
    void setActuatorsMetadata(const QJsonDocument& metadata) override { _vehicle->setActuatorsMetadata(metadata); }

private:
    Vehicle* _vehicle;
};

} // namespace

QObject* Vehicle::actuatorsObject() const
{
    return _actuators;
}

void Vehicle::setActuatorsMetadata(const QJsonDocument& metadata)
{
    // The model is announced with its metadata in place, so that a listener can build on it.
    const bool created = !_actuators;
    if (created) {
        _actuators = new Actuators(this, this);
    }
    _actuators->setMetadata(metadata);
    if (created) {
        emit actuatorsChanged();
    }
}

void Vehicle::_initStatusTextsAndEvents()
{
    _chunkedStatusTextTimer.setSingleShot(true);
    _chunkedStatusTextTimer.setInterval(kChunkedStatusTextTimeoutMSecs);
    connect(&_chunkedStatusTextTimer, &ProtocolTimer::timeout, this, &Vehicle::_chunkedStatusTextTimeout);

    _metadataReceiver = std::make_unique<VehicleMetadataReceiver>(this);
    if (_componentInformationManager) {
        _componentInformationManager->setMetadataReceiver(_metadataReceiver.get());
    }
}

//-----------------------------------------------------------------------------
// Status texts

void Vehicle::_handleStatusText(const mavlink_message_t& message)
{
    const uint8_t compId = message.compid;

    mavlink_statustext_t statusText{};
    mavlink_msg_statustext_decode(&message, &statusText);
    const int length = static_cast<int>(qstrnlen(statusText.text, kStatusTextLength));
    const QString text = QString::fromUtf8(statusText.text, length);
    const bool finalPiece = length < kStatusTextLength;
    const uint16_t chunkId = statusText.id;

    // A piece of another text finishes the pending one first.
    auto pending = _chunkedStatusTextInfoMap.find(compId);
    if (pending != _chunkedStatusTextInfoMap.end() && pending->chunkId != chunkId) {
        pending->rgMessageChunks.append(QString());
        _chunkedStatusTextCompleted(compId);
        pending = _chunkedStatusTextInfoMap.end();
    }

    if (chunkId == 0) {
        ChunkedStatusTextInfo_t info;
        info.chunkId = 0;
        info.severity = statusText.severity;
        info.rgMessageChunks.append(text);
        _chunkedStatusTextInfoMap[compId] = info;
    } else {
        if (pending != _chunkedStatusTextInfoMap.end()) {
            while (pending->rgMessageChunks.count() < statusText.chunk_seq) {
                pending->rgMessageChunks.append(QString());
            }
            pending->rgMessageChunks.append(text);
        } else {
            ChunkedStatusTextInfo_t info;
            info.chunkId = chunkId;
            info.severity = statusText.severity;
            info.rgMessageChunks.append(text);
            _chunkedStatusTextInfoMap[compId] = info;
        }
        _chunkedStatusTextTimer.start();
    }

    if (chunkId == 0 || finalPiece) {
        _chunkedStatusTextCompleted(compId);
        // The timer is shared: it keeps running for the texts other components still build.
        if (_chunkedStatusTextInfoMap.isEmpty()) {
            _chunkedStatusTextTimer.stop();
        } else if (!_chunkedStatusTextTimer.isActive()) {
            _chunkedStatusTextTimer.start();
        }
    }
}

void Vehicle::_chunkedStatusTextTimeout()
{
    const QList<uint8_t> compIds = _chunkedStatusTextInfoMap.keys();     // ascending
    for (const uint8_t compId : compIds) {
        _chunkedStatusTextInfoMap[compId].rgMessageChunks.append(QString());
        _chunkedStatusTextCompleted(compId);
    }
}

void Vehicle::_chunkedStatusTextCompleted(uint8_t compId)
{
    const ChunkedStatusTextInfo_t info = _chunkedStatusTextInfoMap.take(compId);
    const int severity = info.severity;

    QString text;
    for (const QString& chunk : info.rgMessageChunks) {
        text += chunk.isEmpty() ? tr(" ... ", "Indicates missing chunk from chunked STATUS_TEXT") : chunk;
    }

    // PX4 sends these texts as events too.
    if (text.endsWith(QLatin1Char('\t')) && px4Firmware()) {
        qCDebug(VehicleLog) << "Dropping message (expected as event):" << text;
        return;
    }

    bool skipSpeech = false;
    const bool prearm = text.startsWith(QStringLiteral("PreArm"))
            || (text.startsWith(QStringLiteral("preflight"), Qt::CaseInsensitive) && severity >= MAV_SEVERITY_CRITICAL);
    if (prearm) {
        const qint64 now = ProtocolTimeSource::instance()->monotonicMSecs();
        const auto seen = _noisySpokenPrearmMap.constFind(text);
        if (seen != _noisySpokenPrearmMap.constEnd() && now - seen.value() < kNoisyPrearmMSecs) {
            skipSpeech = true;
            // Still repeated: the problem stays quoted until the text stops coming.
            if (text == _prearmError && !_prearmErrorFromChecks) {
                _prearmErrorTimer.start();
            }
        } else {
            _noisySpokenPrearmMap[text] = now;
            setPrearmError(text);
            _prearmErrorFromChecks = false;
        }
    }

    // The reason of a command refusal that follows, which the refusal's message gives.
    _lastVehicleText = text;
    _vehicleTextCount++;

    // The reason of an arm refusal, which the refusal's message gives.
    if (text.startsWith(QLatin1String("Arm:")) || text.startsWith(QLatin1String("PreArm:"))) {
        _armReason = text;
        _armReasonMSecs = ProtocolTimeSource::instance()->monotonicMSecs();
        if (_armRefusalWaiting) {
            _showArmRefusal();
        }
    }

    bool speak = severity <= MAV_SEVERITY_NOTICE;
    if (text.startsWith(QLatin1Char('#'))) {
        text.remove(0, 1);
        speak = true;
    }
    if (speak && !skipSpeech) {
        VehicleUserFeedback::instance()->say(text);
    }

    // Plain text: the status-text list escapes it where it becomes rich text.
    emit textMessageReceived(_id, compId, severity, text);
}

//-----------------------------------------------------------------------------
// Events

EventHandler& Vehicle::componentEventHandler(uint8_t compid)
{
    auto it = _events.find(compid);
    if (it == _events.end()) {
        const uint8_t gcsSystemId = static_cast<uint8_t>(_mavlink ? _mavlink->systemId() : 255);
        auto* handler = new EventHandler(
            this, QStringLiteral("dev"),
            [this, compid](std::unique_ptr<events::parser::ParsedEvent> event) { _handleEvent(compid, std::move(event)); },
            [this](const mavlink_request_event_t& request) { _sendEventRequest(request); },
            gcsSystemId, kGcsComponentId, static_cast<uint8_t>(_id), compid);
        connect(&handler->healthAndArmingChecks(), &HealthAndArmingCheckHandler::update, this,
                [this, compid]() { _healthAndArmingChecksUpdated(compid); });
        it = _events.insert(compid, QSharedPointer<EventHandler>(handler));
    }
    return *it.value();
}

void Vehicle::_sendEventRequest(const mavlink_request_event_t& request)
{
    packAndSendOnPrimaryLink("_sendEventRequest", [&request](uint8_t systemId, uint8_t componentId, uint8_t channel,
                                                             mavlink_message_t* message) {
        mavlink_msg_request_event_encode_chan(systemId, componentId, channel, message, &request);
    });
}

void Vehicle::_healthAndArmingChecksUpdated(uint8_t compid)
{
    if (compid != _defaultComponentId) {
        return;
    }
    const HealthAndArmingCheckHandler::Report& report = componentEventHandler(compid).healthAndArmingChecks().lastReport();

    // The most severe problem (lowest log level), the first of those in arrival order.
    const HealthAndArmingCheckHandler::Problem* worst = nullptr;
    for (const HealthAndArmingCheckHandler::Problem& problem : report.problems) {
        if (!worst || problem.logLevel < worst->logLevel) {
            worst = &problem;
        }
    }
    // Each problem reaches the message list once, when it first appears in a report, as the
    // autopilot's own pre-arm texts do: the report itself comes again and again.
    QSet<QString> current;
    for (const HealthAndArmingCheckHandler::Problem& problem : report.problems) {
        current.insert(problem.message);
        if (!_announcedCheckProblems.contains(problem.message)) {
            const int severity = problem.logLevel <= MAV_SEVERITY_DEBUG ? int(problem.logLevel) : int(MAV_SEVERITY_ERROR);
            emit richTextMessageReceived(_id, compid, severity, problem.message);
        }
    }
    _announcedCheckProblems = current;

    if (worst) {
        // The rendered message is rich text; the pre-arm error line is plain.
        QString text = VyrRichText::toPlainText(worst->message);
        if (report.problems.count() > 1) {
            text = tr("%1 (and %2 more)").arg(text).arg(report.problems.count() - 1);
        }
        setPrearmError(text);
        _prearmErrorFromChecks = true;
    } else if (_prearmErrorFromChecks) {
        _prearmErrorFromChecks = false;
        setPrearmError(QString());
    }
    emit healthAndArmingCheckReportChanged();
}

void Vehicle::_handleEvent(uint8_t compid, std::unique_ptr<events::parser::ParsedEvent> event)
{
    const int logLevel = event->eventData().log_levels & 0x0F;
    const int severity = logLevel <= MAV_SEVERITY_INFO ? logLevel : -1;
    const std::string& group = event->group();

    if (group == "health" || group == "arming_check") {
        componentEventHandler(compid).healthAndArmingChecks().handleEvent(*event);
    } else if (group == "calibration") {
        emit calibrationEventReceived(_id, compid, severity, QSharedPointer<events::parser::ParsedEvent>(event.release()));
    } else if (group == "default" && severity != -1) {
        // The rendered texts are rich text already: the event's own characters are escaped.
        const QString message = QString::fromStdString(event->formattedMessage());
        if (!message.isEmpty()) {
            QString text = message;
            QString description = QString::fromStdString(event->formattedDescription());
            if (!description.isEmpty()) {
                description.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
                text += QStringLiteral("<br/><small><small>") + description + QStringLiteral("</small></small>");
            }
            emit richTextMessageReceived(_id, compid, severity, text);
        }
    }
}
