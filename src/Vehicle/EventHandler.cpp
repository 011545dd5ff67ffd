#include "EventHandler.h"

#include "definitions.h"
#include "VyrLoggingCategory.h"

#include <nlohmann/json.hpp>

#include <QFile>

// The category itself is made by the events library.
VYR_LOGGING_CATEGORY_NAME(EventsLog, "EventsLog");

EventHandler::EventHandler(QObject* parent, const QString& profile, HandleEventCallback handleEventCallback,
                           SendRequestCallback sendRequestCallback, uint8_t ourSystemId, uint8_t ourComponentId,
                           uint8_t systemId, uint8_t componentId)
    : QObject(parent)
    , _handleEventCallback(std::move(handleEventCallback))
    , _sendRequestCallback(std::move(sendRequestCallback))
    , _componentId(componentId)
{
    _definitionParser.setProfile(profile.toStdString());

    // Event texts are shown as rich text: links become link elements, and everything that comes
    // from the vehicle is escaped so that it cannot bring markup of its own.
    _definitionParser.config.url = [](const std::string& content, const std::string& link) {
        return "<a href=\"" + link + "\">" + content + "</a>";
    };
    _definitionParser.config.escapeMarkup = true;

    events::EventReceiveProtocol::Callbacks callbacks;
    callbacks.errorCallback = [this](int numEventsLost) {
        qCWarning(EventsLog) << "Events got lost:" << numEventsLost << "comp_id:" << _componentId;
    };
    callbacks.sendRequestCallback = [this](const mavlink_request_event_t& request) {
        if (_sendRequestCallback) {
            _sendRequestCallback(request);
        }
    };
    callbacks.eventCallback = [this](const mavlink_event_t& event) { gotEvent(event); };
    callbacks.timerCallback = [this](int timeoutMs) {
        if (timeoutMs < 0) {
            _rerequestTimer.stop();
        } else {
            _rerequestTimer.setSingleShot(true);
            _rerequestTimer.setInterval(timeoutMs);
            _rerequestTimer.start();
        }
    };
    _receiveProtocol = std::make_unique<events::EventReceiveProtocol>(callbacks, ourSystemId, ourComponentId,
                                                                      systemId, componentId);

    connect(&_rerequestTimer, &ProtocolTimer::timeout, this, [this]() { _receiveProtocol->onTimeout(); });

    qRegisterMetaType<QSharedPointer<events::parser::ParsedEvent>>("ParsedEvent");
}

EventHandler::~EventHandler() = default;

void EventHandler::handleEvents(const mavlink_message_t& message)
{
    _receiveProtocol->processMessage(message);
}

void EventHandler::gotEvent(const mavlink_event_t& event)
{
    if (!_definitionParser.hasDefinitions()) {
        if (_queuedEvents.count() >= kMaxQueuedEvents) {
            _queuedEvents.removeFirst();    // the oldest gives way; the newest are the most relevant
        }
        qCDebug(EventsLog) << "No metadata, queuing event, ID:" << event.id << "num pending:" << _queuedEvents.count();
        _queuedEvents.append(event);
        return;
    }

    std::unique_ptr<events::parser::ParsedEvent> parsed = _definitionParser.parse(event);
    if (!parsed) {
        qCWarning(EventsLog) << "Got Event w/o known metadata: ID:" << event.id << "comp id:" << _componentId;
        return;
    }
    if (EventsLog().isDebugEnabled()) {
        qCDebug(EventsLog) << "Got Event: ID:" << parsed->id() << "namespace:" << QString::fromStdString(parsed->eventNamespace())
                           << "name:" << QString::fromStdString(parsed->name())
                           << "msg:" << QString::fromStdString(parsed->formattedMessage());
    }
    if (_handleEventCallback) {
        _handleEventCallback(std::move(parsed));
    }
}

void EventHandler::setMetadata(const QString& metadataJsonFileName, const QString& /*translationJsonFileName*/)
{
    const auto translate = [](const std::string& text) { return text; };
    // Read through QFile: the cache path may hold characters that a narrow file name cannot carry.
    bool loaded = false;
    QFile file(metadataJsonFileName);
    if (file.open(QFile::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        const nlohmann::json root = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        loaded = !root.is_discarded() && _definitionParser.loadDefinitions(root, translate);
    }
    if (!loaded) {
        qCWarning(EventsLog) << "Failed to load events JSON metadata file";
        return;
    }
    if (!_definitionParser.hasDefinitions()) {
        return;
    }
    // gotEvent may run the vehicle's callbacks; the queue is taken first so that nothing they do
    // can change the list being replayed.
    const QVector<mavlink_event_t> queued = std::move(_queuedEvents);
    _queuedEvents.clear();
    for (const mavlink_event_t& event : queued) {
        gotEvent(event);
    }
}
