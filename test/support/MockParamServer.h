#pragma once

#include "MAVLinkLib.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <random>

class MockVehiclePeer;

/// Serves the MAVLink parameter protocol for one component of a MockVehiclePeer: answers
/// PARAM_REQUEST_LIST with every parameter, PARAM_REQUEST_READ by index or name, and PARAM_SET
/// with the stored value's echo. Outgoing PARAM_VALUEs can be dropped on a seeded random pattern
/// (and single indices never sent), to exercise the ground station's re-requests.
/// Several servers (one per component) may serve one peer; they must live as long as the peer.
class MockParamServer : public QObject
{
    Q_OBJECT

public:
    struct Param {
        QString         name;
        MAV_PARAM_TYPE  type;
        uint8_t         bytes[4];   ///< param_value as on the wire
    };

    MockParamServer(MockVehiclePeer* peer, uint8_t componentId = MAV_COMP_ID_AUTOPILOT1, QObject* parent = nullptr);

    /// Adds a parameter; the value is encoded by type (little-endian, the first bytes of the field).
    void addParam(const QString& name, MAV_PARAM_TYPE type, const QVariant& value);
    /// count parameters "P0000" ... of type INT32 whose value is their index.
    void addNumberedParams(int count);
    /// The parameters with which every setup page of the peer's autopilot (PX4 or ArduPilot) and
    /// vehicle type counts as complete: a configured airframe, calibrated sensors, a battery and
    /// no radio (PX4) or a mapped radio (ArduPilot). A vehicle without them asks for setup when
    /// its parameters are ready. Adds nothing for other autopilots.
    void addSetupCompleteParams();
    /// The parameters of the PX4 Safety page (failsafes, return, landing, logging), at values a
    /// new vehicle has: collision prevention off, geofence limits off, land at once.
    void addPx4SafetyParams();
    /// The parameters of the ArduPilot Camera page: outputs 5 to 14 unassigned, a gimbal of
    /// MNT_TYPE 1 in RC targeting (MNT_DEFLT_MODE 3) with no RC inputs.
    void addArduPilotGimbalParams();
    /// What an ArduPilot copter's Frame, Flight Modes and Sensors pages read: a quad (FRAME_CLASS
    /// 1) of `frameType`, flight modes on channel 5, all Stabilize, no simple modes, no compass
    /// and no RC channel options.
    void addArduCopterPageParams(int frameType);
    int  paramCount() const { return _params.count(); }
    const Param& param(int index) const { return _params[index]; }
    int  indexOf(const QString& name) const;

    // Scripting
    /// Each outgoing PARAM_VALUE is dropped with this probability, drawn from a generator with the seed.
    void setDropRate(double dropRate, quint32 seed);
    /// These indices are never sent (any request).
    void setNeverSend(const QSet<int>& indices) { _neverSend = indices; }
    void setAnswerListRequests(bool answer)     { _answerList = answer; }
    void setAnswerReads(bool answer)            { _answerReads = answer; }
    void setEchoWrites(bool echo)               { _echoWrites = echo; }
    /// ArduPilot's request queue: reads are held (at most `capacity` of them; any further read
    /// is dropped, as the vehicle drops what does not fit) until answerHeldReads() answers them.
    /// A capacity of 0 answers every read at once again.
    void setHeldReadCapacity(int capacity)      { _heldReadCapacity = capacity; }
    /// Answers up to `count` held reads, oldest first; the number answered.
    int  answerHeldReads(int count);
    /// Reads received and not yet answered, now and at most so far; reads dropped for a full queue.
    int  readsInFlight() const                  { return _heldReads.count(); }
    int  maxReadsInFlight() const               { return _maxReadsInFlight; }
    int  readsDropped() const                   { return _readsDropped; }
    /// ArduPilot's form: every value goes out as a float number, whatever its type, and a
    /// PARAM_SET is read the same way.
    void setFloatValues(bool floatValues)       { _floatValues = floatValues; }
    /// Called on every accepted PARAM_SET with the parameter and the received bytes; it may change the
    /// bytes that are stored and echoed (to clamp or refuse a value).
    void setWriteFilter(std::function<void(const Param& param, uint8_t bytes[4])> filter) { _writeFilter = std::move(filter); }

    /// Sends one PARAM_VALUE of the parameter now (index as given; 65535 for an unindexed send).
    void sendParam(int index, int reportedIndex = -1);
    /// Changes the stored value of a parameter, as the vehicle itself would.
    void setParamValue(const QString& name, const QVariant& value);
    /// Takes the parameters away (before the ground station loads them): firmware without them.
    void removeParams(const QStringList& names);

    /// PX4's cache handshake: a list request is answered with "_HASH_CHECK" (index 65535, type
    /// UINT32, the parameter hash), then the list (HashCheckThenList) or nothing more until the
    /// ground station reads by index or name (HashCheckOnly).
    enum HashCheckMode { NoHashCheck, HashCheckThenList, HashCheckOnly };
    void setHashCheck(HashCheckMode mode, const QSet<QString>& volatileNames = {});
    /// The vehicle side's hash, computed with zlib: CRC-32 without the final inversion, over each
    /// non-volatile parameter in name order (name bytes, then the value's wire bytes for its size).
    quint32 parameterHash() const;
    /// PARAM_SETs of "_HASH_CHECK" received.
    QList<mavlink_param_set_t> hashCheckEchoes() const;

    // What was asked
    int listRequests() const        { return _listRequests; }
    int readRequests() const        { return _readRequests; }
    QList<mavlink_param_request_read_t> reads() const { return _reads; }
    QList<mavlink_param_set_t>          sets() const  { return _sets; }
    int valuesSent() const          { return _valuesSent; }
    int valuesDropped() const       { return _valuesDropped; }

signals:
    void requestHandled();

private:
    bool _forMe(uint8_t targetSystem, uint8_t targetComponent) const;
    void _handleRequestList(const mavlink_message_t& message);
    void _handleRequestRead(const mavlink_message_t& message);
    void _handleSet(const mavlink_message_t& message);
    void _send(int index, int reportedIndex);
    void _sendHashCheck();

    MockVehiclePeer*        _peer;
    uint8_t                 _componentId;
    QList<Param>            _params;
    double                  _dropRate = 0.0;
    std::mt19937            _random{1};
    std::uniform_real_distribution<double> _uniform{0.0, 1.0};
    QSet<int>               _neverSend;
    bool                    _answerList = true;
    bool                    _answerReads = true;
    bool                    _echoWrites = true;
    bool                    _floatValues = false;
    HashCheckMode           _hashCheck = NoHashCheck;
    QSet<QString>           _volatileNames;
    std::function<void(const Param&, uint8_t[4])> _writeFilter;
    int                     _listRequests = 0;
    int                     _readRequests = 0;
    QList<mavlink_param_request_read_t> _reads;
    QList<mavlink_param_set_t>          _sets;
    int                     _valuesSent = 0;
    int                     _valuesDropped = 0;
    int                     _heldReadCapacity = 0;
    QList<int>              _heldReads;             ///< indices of the held reads, oldest first
    int                     _maxReadsInFlight = 0;
    int                     _readsDropped = 0;
};
