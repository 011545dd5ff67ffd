/*
 * Declares the property interface between a replay bar and a replay link. Writes to isPlaying and
 * percentComplete become requests to the link, and the private slots store what the link reports
 * and emit the matching change signal. The link is optional: without one, play, pause and seek
 * requests do nothing, while the speed is still kept.
 */
#pragma once

#include <QObject>
#include <QString>

class LogReplayLink;

/// Drives one log replay link for the replay bar and turns the link's reports into
/// properties. It does not own the link.
class LogReplayLinkController : public QObject
{
    Q_OBJECT

public:
    explicit LogReplayLinkController(QObject* parent = nullptr);

    Q_PROPERTY(LogReplayLink*   link            READ link               WRITE setLink               NOTIFY linkChanged)
    Q_PROPERTY(bool             isPlaying       READ isPlaying          WRITE setIsPlaying          NOTIFY isPlayingChanged)
    Q_PROPERTY(double           percentComplete READ percentComplete    WRITE setPercentComplete    NOTIFY percentCompleteChanged)
    Q_PROPERTY(QString          totalTime       READ totalTime          WRITE setTotalTime          NOTIFY totalTimeChanged)
    Q_PROPERTY(QString          playheadTime    READ playheadTime       WRITE setPlayheadTime       NOTIFY playheadTimeChanged)
    Q_PROPERTY(double           playbackSpeed   READ playbackSpeed      WRITE setPlaybackSpeed      NOTIFY playbackSpeedChanged)

    LogReplayLink*  link() const            { return _link; }
    bool            isPlaying() const       { return _isPlaying; }
    double          percentComplete() const { return _percentComplete; }
    QString         totalTime() const       { return _totalTime; }
    QString         playheadTime() const    { return _playheadTime; }
    double          playbackSpeed() const   { return _playbackSpeed; }

    // Drops the current link, if there is one, with its connections and displayed state, then
    // follows the given one. nullptr only drops.
    void setLink            (LogReplayLink* link);
    /// Asks the link to play or pause; the property follows the link's report.
    void setIsPlaying       (bool playing);
    /// Asks the link to seek; the property follows the link's report.
    void setPercentComplete (double percentComplete);
    void setTotalTime       (const QString& totalTime);
    void setPlayheadTime    (const QString& playheadTime);
    // Keeps the speed across links; a followed link receives it through playbackSpeedChanged.
    void setPlaybackSpeed   (double playbackSpeed);

    /// "01h:02m:05s" with hours, else "02m:05s".
    static QString timeText(int secs) { return _timeText(secs); }

signals:
    // Carries nullptr when the link has been dropped.
    void linkChanged            (LogReplayLink* link);
    void isPlayingChanged       (bool isPlaying);
    void percentCompleteChanged (double percentComplete);
    void playheadTimeChanged    (const QString& playheadTime);
    void totalTimeChanged       (const QString& totalTime);
    void playbackSpeedChanged   (double playbackSpeed);

private slots:
    void _logFileStats                  (int logDurationSecs);
    void _playbackStarted               ();
    void _playbackPaused                ();
    void _playbackAtEnd                 ();
    void _playbackPercentCompleteChanged(double percentComplete);
    void _currentLogTimeSecs            (int secs);
    // Lets go of the link when it reports its disconnection, so later requests are not sent to it.
    void _linkDisconnected              ();

private:
    static QString _timeText(int secs);

    // Not owned; nullptr while no link is followed.
    LogReplayLink*  _link            = nullptr;
    // Set from the link's reports and cleared when the link is dropped, not by setIsPlaying.
    bool            _isPlaying       = false;
    double          _percentComplete = 0;
    // The second last turned into _playheadTime, kept to skip reports that would give the same
    // text.
    int             _playheadSecs    = 0;
    QString         _playheadTime;
    QString         _totalTime;
    // Not reset when a link is dropped, unlike the play state, the percentage and the texts.
    double          _playbackSpeed   = 1.0;
};
