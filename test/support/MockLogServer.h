#pragma once

#include "MAVLinkLib.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QVector>

#include <functional>
#include <random>

class MockVehiclePeer;

/// The vehicle side of the on-board log protocol for a MockVehiclePeer: LOG_REQUEST_LIST
/// answered with one LOG_ENTRY per log in the range (or one with num_logs 0 when there are
/// none), LOG_REQUEST_DATA answered with the LOG_DATA of the range (90 bytes each, a few per
/// event-loop pass so that a long range does not overrun the loopback socket), LOG_ERASE
/// empties the list. Logs are numbered from 0, or from 1 as ArduPilot does (which also sends
/// the list's size first as an entry of size 0). Scripting: a seeded random loss of replies,
/// entries never sent, data replies with a forced count. A log may hold more than its entry
/// announces (a log still written after it was listed): data is served to what it holds.
///
/// It also streams a ULog file the way a flying vehicle does: LOGGING_DATA or
/// LOGGING_DATA_ACKED with the sequence and first-message offset given.
class MockLogServer : public QObject
{
    Q_OBJECT

public:
    struct Log {
        QByteArray bytes;
        QDateTime  time;     ///< sent as time_utc (seconds since 1970)
        quint32    announcedSize = 0;  ///< the size LOG_ENTRY gives; set from bytes by addLog
    };

    explicit MockLogServer(MockVehiclePeer* peer, QObject* parent = nullptr);
    ~MockLogServer() override;

    void addLog(const QByteArray& bytes, const QDateTime& time = QDateTime());
    /// A log whose entry announces @p size bytes while it holds @p bytes. Data is served from
    /// what it holds, as a vehicle still writing the log does: past the announced size when it
    /// holds more, with count 0 where it holds less.
    void addLogWithSize(const QByteArray& bytes, quint32 size, const QDateTime& time = QDateTime());
    int  logCount() const                     { return _logs.count(); }
    void clearLogs()                          { _logs.clear(); }
    /// Numbering from 1 (ArduPilot) instead of 0.
    void setIdsFromOne(bool fromOne)          { _idsFromOne = fromOne; }

    // Scripting
    /// Each LOG_ENTRY and LOG_DATA reply is dropped with this probability (seeded generator).
    void setDropRate(double rate, quint32 seed) { _dropRate = rate; _random.seed(seed); }
    /// The next LOG_DATA reply for each of these offsets is dropped (once per offset).
    void dropOnce(const QList<quint32>& offsets) { _dropOnce = offsets; }
    /// LOG_DATA for these offsets is never sent, however often it is asked for.
    void setNeverSent(const QList<quint32>& offsets) { _neverSent = offsets; }
    /// Of each request only the LOG_DATA of its last bin is sent.
    void setOnlyLastBin(bool only)            { _onlyLastBin = only; }
    /// LOG_ENTRY replies of these 0-based log indices are never sent.
    void setSilentEntries(const QList<int>& indices) { _silentEntries = indices; }
    /// The data replies carry this count (0 to 255) instead of the real one; -1 for the real one.
    void setForcedCount(int count)            { _forcedCount = count; }
    /// LOG_DATA sent per event-loop pass.
    void setPacketsPerPass(int packets)       { _packetsPerPass = qMax(1, packets); }
    void setAnswerData(bool answer)           { _answerData = answer; }
    /// A request at or past the end of what a log holds is answered with one LOG_DATA of count
    /// 0 at the offset asked for (the end of the file), as ArduPilot does; off: not answered.
    void setEndOfFileReply(bool reply)        { _endOfFileReply = reply; }
    /// Every log is served with full bins at every offset asked for, however far past its end
    /// (a vehicle that lies about where its logs end); the bytes are endlessBytes().
    void setEndless(bool endless)             { _endless = endless; }
    /// The bytes an endless log holds from offset on.
    static QByteArray endlessBytes(quint32 offset, int length);
    /// Sends one LOG_DATA as given (any offset, id and count up to 255; data up to 90 bytes).
    void sendLogData(uint16_t id, uint32_t offset, uint8_t count, const QByteArray& data);

    // What was asked
    struct DataRequest {
        uint16_t id;
        uint32_t offset;
        uint32_t count;
    };
    QList<QPair<uint16_t, uint16_t>> listRequests() const { return _listRequests; }
    QList<DataRequest>               dataRequests() const { return _dataRequests; }
    int  eraseRequests() const                 { return _eraseRequests; }
    int  repliesDropped() const                { return _repliesDropped; }
    bool sending() const                       { return !_queue.isEmpty(); }

    // Streaming (LOGGING_DATA)
    void sendLoggingData(uint16_t sequence, uint8_t firstMessageOffset, const QByteArray& data, bool acked = false);

signals:
    void dataRequested();

private:
    struct Reply {
        uint16_t id;
        uint32_t offset;
    };
    void _handleList(const mavlink_message_t& message);
    void _handleData(const mavlink_message_t& message);
    void _sendEntry(int index);
    void _sendPass();
    bool _dropDrawn();

    MockVehiclePeer*  _peer;
    QList<Log>        _logs;
    bool              _idsFromOne  = false;
    double            _dropRate    = 0.0;
    std::mt19937      _random{1};
    std::uniform_real_distribution<double> _uniform{0.0, 1.0};
    QList<int>        _silentEntries;
    QList<quint32>    _dropOnce;
    QList<quint32>    _neverSent;
    bool              _onlyLastBin = false;
    int               _forcedCount = -1;
    int               _packetsPerPass = 16;
    bool              _answerData  = true;
    bool              _endOfFileReply = true;
    bool              _endless = false;
    QList<Reply>      _queue;
    bool              _passScheduled = false;
    QList<QPair<uint16_t, uint16_t>> _listRequests;
    QList<DataRequest> _dataRequests;
    int               _eraseRequests  = 0;
    int               _repliesDropped = 0;
};
