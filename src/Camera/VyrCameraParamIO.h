#pragma once

#include "FactMetaData.h"
#include "MAVLinkLib.h"
#include "ProtocolTimeSource.h"
#include "ProtocolTimer.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class Fact;
class MAVLinkProtocol;
class Vehicle;
class VyrCameraControl;

Q_DECLARE_LOGGING_CATEGORY(CameraIOLog)
Q_DECLARE_LOGGING_CATEGORY(CameraIOLogVerbose)

/// One camera setting kept in step with the camera over the extended parameter messages: a user
/// change goes out as PARAM_EXT_SET (repeated on silence), a read as PARAM_EXT_REQUEST_READ
/// (repeated on silence), and PARAM_EXT_VALUE and PARAM_EXT_ACK update the Fact without echo.
/// A write the camera finally refuses or never answers is followed by a read of the camera's
/// value, so the Fact never keeps a value the camera did not take. Timing runs on the protocol
/// time source.
class VyrCameraParamIO : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWriteRetryMSecs   = 3000;
    static constexpr int kReadRetryMSecs    = 3500;
    static constexpr int kMaxRetries        = 3;
    /// Longest a write may be kept alive by IN_PROGRESS acknowledgements.
    static constexpr int kMaxWriteMSecs     = 30000;
    static constexpr int kValueBytes        = 128;

    VyrCameraParamIO(VyrCameraControl* control, Fact* fact, Vehicle* vehicle);

    void paramRequest(bool reset = true);
    void handleParamAck(const mavlink_param_ext_ack_t& ack);
    void handleParamValue(const mavlink_param_ext_value_t& value);

    Fact* fact() const  { return _fact; }
    bool  done() const  { return _done; }
    int   mavParamType() const { return _mavParamType; }

    /// MAV_PARAM_EXT_TYPE sent for a fact type; ok false for a type the protocol has no match for
    /// (sent as INT32).
    static int        mavTypeFor(FactMetaData::ValueType_t type, bool* ok = nullptr);
    /// The 128 value bytes for value in that MAV_PARAM_EXT_TYPE (little-endian, zero-padded).
    static QByteArray encodeValue(const QVariant& value, int mavParamType);
    /// The value of 128 received bytes; an invalid QVariant for an unknown type. CUSTOM text
    /// ends at the first NUL.
    static QVariant   decodeValue(const char* bytes, int mavParamType);

    // Used directly by the camera (see VyrCameraControl::_requestAllParameters).
    QStringList     _optNames;
    QVariantList    _optVariants;
    int             _sentRetries            = 0;
    int             _requestRetries         = 0;
    bool            _paramRequestReceived   = false;
    ProtocolTimer   _paramWriteTimer;
    ProtocolTimer   _paramRequestTimer;

private slots:
    void _factChanged(QVariant value);
    void _containerRawValueChanged(const QVariant& value);
    void _paramWriteTimeout();
    void _paramRequestTimeout();

private:
    void _sendParameter();
    void _sendRequest();
    /// The write did not go through: read the camera's value back and tell the user.
    void _writeFailed(const QString& why);
    void _markDone();

    VyrCameraControl*   _control;
    Fact*               _fact;
    Vehicle*            _vehicle;
    bool                _done           = false;
    int                 _mavParamType   = MAV_PARAM_EXT_TYPE_INT32;
    bool                _typeSupported  = true;
    MAVLinkProtocol*    _pMavlink       = nullptr;
    bool                _forceUIUpdate  = false;
    bool                _writePending   = false;   ///< a user's write waits for its end
    ProtocolElapsedTimer _writeStarted;
};
