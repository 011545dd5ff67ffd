#pragma once

#include <functional>
#include <vector>

/// Changes the vehicle's message intervals with MAV_CMD_SET_MESSAGE_INTERVAL strictly one
/// command at a time (the next one after the previous one's acknowledgement), remembers which
/// message ids it changed, and puts all of them back to the vehicle's default (interval 0)
/// before it applies a new set of rates or when asked to restore the defaults.
class MessageRateConfigurator
{
public:
    struct DesiredMessageRate {
        int messageId;
        int intervalUs;     ///< microseconds between two messages
    };

    enum State {
        StateIdle               = 0,
        StateRestoringDefaults  = 1,
        StateSettingRates       = 2,
    };

    enum PendingRequest {
        RequestNone             = 0,
        RequestRestoreDefaults  = 1,
        RequestApplyRates       = 2,
    };

    /// Sends one SET_MESSAGE_INTERVAL (message id, interval in microseconds).
    using SendFunction = std::function<void(int messageId, int intervalUs)>;

    explicit MessageRateConfigurator(SendFunction send) : _send(std::move(send)) {}

    /// Restores what was changed, then sets rates (the last one first).
    void requestHighRates(const std::vector<DesiredMessageRate>& rates);
    void requestRestoreDefaults();

    /// The outcome of the configurator's own MAV_CMD_SET_MESSAGE_INTERVAL: acknowledged (whatever
    /// the result) or given up unanswered. The next command follows.
    void handleSetMessageIntervalAck();
    void handleSetMessageIntervalUnanswered();
    /// The command sender refused the configurator's command because another
    /// MAV_CMD_SET_MESSAGE_INTERVAL to the component is still pending: nothing was sent, so
    /// nothing counts as changed; the same step is tried again by retryAfterRefusal().
    void handleSetMessageIntervalRefusedAsDuplicate();
    /// Another MAV_CMD_SET_MESSAGE_INTERVAL ended: a step refused as duplicate is sent again.
    void retryAfterRefusal();

    /// True while a step waits for retryAfterRefusal().
    bool                    waitingForRetry() const { return _waitingForRetry; }
    State                   state() const           { return _state; }
    PendingRequest          pendingRequest() const  { return _pendingRequest; }
    const std::vector<int>& changedIds() const      { return _changedIds; }

private:
    void _restoreNextDefault();
    void _sendNextDesiredRate();
    void _advance();

    SendFunction                    _send;
    State                           _state          = StateIdle;
    std::vector<DesiredMessageRate> _desiredRates;
    std::vector<int>                _changedIds;
    PendingRequest                  _pendingRequest = RequestNone;
    std::vector<DesiredMessageRate> _pendingRates;
    DesiredMessageRate              _lastSent       { 0, 0 };     ///< the step sent last
    bool                            _lastSentRestores = false;    ///< that step restored a default
    bool                            _waitingForRetry = false;
};
