/*
 * Works as a two-phase queue: recorded ids are first put back to interval 0, then the requested
 * rates go out, each id being recorded as it is sent. Acknowledgement, missing answer and retry
 * all lead to _advance(), which picks the phase from _state. A request made while busy only
 * replaces the pending one, which a later step picks up, so the latest wins.
 */
#include "MessageRateConfigurator.h"

void MessageRateConfigurator::requestHighRates(const std::vector<DesiredMessageRate>& rates)
{
    _pendingRates   = rates;
    _pendingRequest = RequestApplyRates;
    if (_state == StateIdle) {
        _state = StateRestoringDefaults;
        _restoreNextDefault();
    }
}

void MessageRateConfigurator::requestRestoreDefaults()
{
    _pendingRequest = RequestRestoreDefaults;
    if (_state == StateIdle) {
        _state = StateRestoringDefaults;
        _restoreNextDefault();
    }
}

void MessageRateConfigurator::handleSetMessageIntervalAck()
{
    _advance();
}

void MessageRateConfigurator::handleSetMessageIntervalUnanswered()
{
    // A rate left unanswered stays in _changedIds, so it is still restored later.
    _advance();
}

void MessageRateConfigurator::handleSetMessageIntervalRefusedAsDuplicate()
{
    // A second refusal during the wait would undo the same step twice.
    if (_waitingForRetry || _state == StateIdle) {
        return;
    }
    // The step was never sent: undo its bookkeeping so that a retry takes it again.
    if (_lastSentRestores) {
        _changedIds.push_back(_lastSent.messageId);
    } else {
        // Searched from the end because an id listed twice in the rates is recorded twice; only
        // the newest entry goes.
        for (auto it = _changedIds.end(); it != _changedIds.begin();) {
            --it;
            if (*it == _lastSent.messageId) {
                _changedIds.erase(it);
                break;
            }
        }
        _desiredRates.push_back(_lastSent);
    }
    _waitingForRetry = true;
}

void MessageRateConfigurator::retryAfterRefusal()
{
    if (!_waitingForRetry) {
        return;
    }
    // Cleared first: the resend may be refused from within _send(), which must be able to set it
    // again.
    _waitingForRetry = false;
    _advance();
}

void MessageRateConfigurator::_advance()
{
    switch (_state) {
    case StateRestoringDefaults:
        _restoreNextDefault();
        break;
    case StateSettingRates:
        _sendNextDesiredRate();
        break;
    case StateIdle:
        break;
    }
}

void MessageRateConfigurator::_restoreNextDefault()
{
    if (!_changedIds.empty()) {
        // Taken off the list before sending: a send that fails at once comes straight back here.
        const int messageId = _changedIds.back();
        _changedIds.pop_back();
        _lastSent = { messageId, 0 };
        _lastSentRestores = true;
        _send(messageId, 0);
        return;
    }

    switch (_pendingRequest) {
    case RequestNone:
    case RequestRestoreDefaults:
        _pendingRequest = RequestNone;
        _state = StateIdle;
        break;
    case RequestApplyRates:
        _state = StateSettingRates;
        _desiredRates = std::move(_pendingRates);
        _pendingRates.clear();
        // Must precede the call below, which would otherwise see a newer request and bounce back
        // here endlessly.
        _pendingRequest = RequestNone;
        _sendNextDesiredRate();
        break;
    }
}

void MessageRateConfigurator::_sendNextDesiredRate()
{
    // Checked before the empty test, so a request arriving during the last rate is not lost.
    if (_pendingRequest != RequestNone) {
        // A newer request: what was set of this round is restored before it is served.
        _desiredRates.clear();
        _state = StateRestoringDefaults;
        _restoreNextDefault();
        return;
    }
    if (_desiredRates.empty()) {
        _state = StateIdle;
        return;
    }
    const DesiredMessageRate rate = _desiredRates.back();
    _desiredRates.pop_back();
    // With ids 30 and 31 requested, 31 is sent and recorded first; restoring then starts with 30.
    _changedIds.push_back(rate.messageId);
    _lastSent = rate;
    _lastSentRestores = false;
    _send(rate.messageId, rate.intervalUs);
}
