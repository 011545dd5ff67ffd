/*
 * Passes requests from the replay bar to one replay link and turns the link's signals into
 * property values with change signals. Play, pause and seek requests leave the stored state alone:
 * isPlaying and percentComplete change when the link reports back or is dropped. Speed works the
 * other way round, being stored here first and then forwarded through the playbackSpeedChanged
 * connection. setLink makes and breaks these connections, and a disconnecting link is dropped
 * through it too.
 */
#include "LogReplayLinkController.h"

#include <cmath>

#include "LogReplayLink.h"

LogReplayLinkController::LogReplayLinkController(QObject* parent)
    : QObject(parent)
{
}

void LogReplayLinkController::setLink(LogReplayLink* link)
{
    if (_link) {
        // Both directions are cut: the old link's reports to this object, and this object's speed
        // changes to the old link. Otherwise a replaced link would still follow the speed set
        // here.
        QObject::disconnect(_link, nullptr, this, nullptr);
        QObject::disconnect(this, nullptr, _link, nullptr);

        _isPlaying = false;
        _percentComplete = 0;
        _playheadTime.clear();
        _totalTime.clear();
        _link = nullptr;

        // Emitted after _link is cleared, so a handler that reads link() already gets nullptr.
        // Going from one link to another therefore emits linkChanged twice, first with nullptr and
        // then with the new link.
        emit isPlayingChanged(false);
        emit percentCompleteChanged(0);
        emit playheadTimeChanged(QString());
        emit totalTimeChanged(QString());
        emit linkChanged(nullptr);
    }

    if (link) {
        _link = link;

        // Connected before the stored length is read below: a length that becomes known in between
        // still arrives by signal. If it arrives both ways, the same text is just set twice.
        connect(link, &LogReplayLink::logFileStats,                   this, &LogReplayLinkController::_logFileStats);
        connect(link, &LogReplayLink::playbackStarted,                this, &LogReplayLinkController::_playbackStarted);
        connect(link, &LogReplayLink::playbackPaused,                 this, &LogReplayLinkController::_playbackPaused);
        connect(link, &LogReplayLink::playbackPercentCompleteChanged, this, &LogReplayLinkController::_playbackPercentCompleteChanged);
        connect(link, &LogReplayLink::currentLogTimeSecs,             this, &LogReplayLinkController::_currentLogTimeSecs);
        connect(link, &LogReplayLink::disconnected,                   this, &LogReplayLinkController::_linkDisconnected);

        connect(this, &LogReplayLinkController::playbackSpeedChanged, link, &LogReplayLink::setPlaybackSpeed);
        // A new link starts at 1x: it plays at the speed the bar shows, which the operator may
        // have chosen for an earlier replay.
        if (link->playbackSpeed() != _playbackSpeed) {
            // Sent directly, since the property itself does not change and playbackSpeedChanged is
            // not emitted. With the bar at 2.0 and a new link at 1.0, the link is asked for 2.0.
            link->setPlaybackSpeed(_playbackSpeed);
        }

        // The link reads its file on its own thread as soon as it connects, which may be
        // before this controller follows it: a length already known is taken here.
        const int durationSecs = link->logDurationSecs();
        if (durationSecs >= 0) {
            _logFileStats(durationSecs);
        }

        emit linkChanged(link);
    }
}

void LogReplayLinkController::setIsPlaying(bool playing)
{
    if (!_link) {
        return;
    }
    if (playing) {
        _link->play();
    } else {
        _link->pause();
    }
}

void LogReplayLinkController::setPercentComplete(double percentComplete)
{
    if (_link) {
        _link->seekToPercent(percentComplete);
    }
}

void LogReplayLinkController::setTotalTime(const QString& totalTime)
{
    if (_totalTime != totalTime) {
        _totalTime = totalTime;
        emit totalTimeChanged(totalTime);
    }
}

void LogReplayLinkController::setPlayheadTime(const QString& playheadTime)
{
    if (_playheadTime != playheadTime) {
        _playheadTime = playheadTime;
        emit playheadTimeChanged(playheadTime);
    }
}

void LogReplayLinkController::setPlaybackSpeed(double playbackSpeed)
{
    if (playbackSpeed != _playbackSpeed || std::isnan(playbackSpeed) || std::isnan(_playbackSpeed)) {
        // Stored even without a link, so that setLink can hand the speed to the next one.
        _playbackSpeed = playbackSpeed;
        emit playbackSpeedChanged(playbackSpeed);
    }
}

void LogReplayLinkController::_logFileStats(int logDurationSecs)
{
    _totalTime = _timeText(logDurationSecs);
    emit totalTimeChanged(_totalTime);
}

void LogReplayLinkController::_playbackStarted()
{
    _isPlaying = true;
    emit isPlayingChanged(true);
}

void LogReplayLinkController::_playbackPaused()
{
    _isPlaying = false;
    emit isPlayingChanged(false);
}

void LogReplayLinkController::_playbackAtEnd()
{
    _playbackPaused();
}

void LogReplayLinkController::_playbackPercentCompleteChanged(double percentComplete)
{
    _percentComplete = percentComplete;
    emit percentCompleteChanged(percentComplete);
}

void LogReplayLinkController::_currentLogTimeSecs(int secs)
{
    // Several reports within one second cause one update: after 11, the reports 12, 12, 13 emit
    // two changes.
    if (secs != _playheadSecs) {
        _playheadSecs = secs;
        _playheadTime = _timeText(secs);
        emit playheadTimeChanged(_playheadTime);
    }
}

void LogReplayLinkController::_linkDisconnected()
{
    setLink(nullptr);
}

QString LogReplayLinkController::_timeText(int secs)
{
    // For 3725 seconds: 3725 / 3600 = 1 hour, 62 - 60 = 2 minutes, 3725 % 60 = 5 seconds, giving
    // "01h:02m:05s".
    const int hours   = secs / 3600;
    const int minutes = secs / 60 - 60 * hours;
    const int seconds = secs % 60;
    if (hours != 0) {
        return tr("%1h:%2m:%3s").arg(hours, 2, 10, QLatin1Char('0'))
                                .arg(minutes, 2, 10, QLatin1Char('0'))
                                .arg(seconds, 2, 10, QLatin1Char('0'));
    }
    // arg() fills the lowest numbered marker left, so without %1 the minutes go to %2 and the
    // seconds to %3.
    return tr("%2m:%3s").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
}
