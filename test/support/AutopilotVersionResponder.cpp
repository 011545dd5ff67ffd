/*
 * Scripts a peer's replies to message requests through one command handler, installed by the
 * constructor. The handler returns the result for a command at once and leaves the requested
 * message to a zero timer, so the message is packed and sent from the event loop after the handler
 * has returned. A test therefore needs a running event loop to see it. Requests for the autopilot
 * version are counted, and that count decides between refusal and answer.
 */
#include "AutopilotVersionResponder.h"

#include "MockVehiclePeer.h"

#include <QTimer>

AutopilotVersionResponder::AutopilotVersionResponder(MockVehiclePeer* peer, int failuresBeforeAnswer, quint64 capabilities,
                                                     uint32_t flightSwVersion)
    : QObject(peer)
    , _peer(peer)
    , _failuresBeforeAnswer(failuresBeforeAnswer)
    , _capabilities(capabilities)
    , _flightSwVersion(flightSwVersion)
{
    // The handler captures this, so the responder has to live as long as the peer may call it;
    // being the peer's child, it is deleted with the peer at the latest.
    _peer->setCommandHandler([this](const mavlink_command_long_t& command, bool /*commandInt*/) -> int {
        if (command.command == MAV_CMD_REQUEST_MESSAGE && static_cast<int>(command.param1) == MAVLINK_MSG_ID_COMPONENT_INFORMATION) {
            if (_generalMetadataUri.isEmpty()) {
                // A vehicle without component information.
                return MAV_RESULT_UNSUPPORTED;
            }
            // With this as context the timer is dropped if the responder is gone. URI and CRC are
            // read when it fires, so a setComponentInformation call made in between takes effect.
            QTimer::singleShot(0, this, [this]() {
                char uri[100] = {};
                // qstrncpy ends the buffer with a null, so a URI of more than 99 bytes is cut to
                // 99.
                qstrncpy(uri, _generalMetadataUri.constData(), sizeof(uri));
                const char none[100] = {};
                mavlink_message_t message;
                mavlink_msg_component_information_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel,
                                                            &message, 0, _generalMetadataCrc, uri, 0, none);
                _peer->sendMessage(message);
            });
            return MAV_RESULT_ACCEPTED;
        }
        if (command.command != MAV_CMD_REQUEST_MESSAGE || static_cast<int>(command.param1) != MAVLINK_MSG_ID_AUTOPILOT_VERSION) {
            return MAV_RESULT_ACCEPTED;
        }
        _requests++;
        // The count already includes this request: with two failures configured, requests 1 and 2
        // are refused, and request 3 and those after it are accepted.
        if (_requests <= _failuresBeforeAnswer) {
            return MAV_RESULT_FAILED;
        }
        // The message follows its acknowledgement.
        QTimer::singleShot(0, this, [this]() {
            mavlink_message_t message;
            const uint8_t custom[8] = { 'a', 'b', 'c', 'd', '1', '2', '3', '4' };
            const uint8_t zero[8] = {};
            const uint8_t uid2[18] = {};
            mavlink_msg_autopilot_version_pack_chan(_peer->systemId(), _peer->componentId(), MockVehiclePeer::kPackChannel,
                                                    &message, _capabilities, _flightSwVersion, 0, 0, 0,
                                                    custom, zero, zero, 0x26AC, 0x0011, 0x1122334455667788ULL, uid2);
            _peer->sendMessage(message);
        });
        return MAV_RESULT_ACCEPTED;
    });
}

void AutopilotVersionResponder::setComponentInformation(const QByteArray& generalMetadataUri, uint32_t generalMetadataCrc)
{
    _generalMetadataUri = generalMetadataUri;
    _generalMetadataCrc = generalMetadataCrc;
}
