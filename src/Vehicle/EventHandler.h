#pragma once

#include "EventsParser.h"
#include "EventsReceiveProtocol.h"
#include "HealthAndArmingCheckHandler.h"
#include "MAVLinkLib.h"
#include "ParsedEventMetaType.h"
#include "ProtocolTimer.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

/// The events receiver of one vehicle component: its definitions, its receive protocol with the
/// re-request timer, the events that arrive before the definitions, and its health and
/// arming-check report.
class EventHandler : public QObject
{
    Q_OBJECT

public:
    using HandleEventCallback  = std::function<void(std::unique_ptr<events::parser::ParsedEvent> event)>;
    using SendRequestCallback  = std::function<void(const mavlink_request_event_t& request)>;

    /// Events waiting for definitions; when the queue is full the oldest is dropped.
    static constexpr int kMaxQueuedEvents = 50;

    EventHandler(QObject* parent, const QString& profile, HandleEventCallback handleEventCallback,
                 SendRequestCallback sendRequestCallback, uint8_t ourSystemId, uint8_t ourComponentId,
                 uint8_t systemId, uint8_t componentId);
    ~EventHandler() override;

    /// EVENT, CURRENT_EVENT_SEQUENCE and RESPONSE_EVENT_ERROR of this component.
    void handleEvents(const mavlink_message_t& message);

    /// Loads the component's event definitions and replays the queued events once there are
    /// any. The translation file is not used.
    void setMetadata(const QString& metadataJsonFileName, const QString& translationJsonFileName = QString());

    /// The receive protocol's event callback; also replays the queue.
    void gotEvent(const mavlink_event_t& event);

    HealthAndArmingCheckHandler&    healthAndArmingChecks()     { return _healthChecks; }
    bool                            hasDefinitions() const      { return _definitionParser.hasDefinitions(); }
    int                             queuedEventCount() const    { return _queuedEvents.count(); }
    uint8_t                         componentId() const         { return _componentId; }

private:
    events::parser::DefinitionParser                _definitionParser;
    std::unique_ptr<events::EventReceiveProtocol>   _receiveProtocol;
    ProtocolTimer                                   _rerequestTimer;
    HealthAndArmingCheckHandler                     _healthChecks;
    QVector<mavlink_event_t>                        _queuedEvents;
    HandleEventCallback                             _handleEventCallback;
    SendRequestCallback                             _sendRequestCallback;
    uint8_t                                         _componentId;
};
