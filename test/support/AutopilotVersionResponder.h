#pragma once

#include "MAVLinkLib.h"

#include <QByteArray>
#include <QObject>

class MockVehiclePeer;

/// Makes a MockVehiclePeer answer REQUEST_MESSAGE for AUTOPILOT_VERSION: the first
/// failuresBeforeAnswer requests are refused with MAV_RESULT_FAILED, the next one is accepted
/// and followed by AUTOPILOT_VERSION with the given capability bits. REQUEST_MESSAGE for
/// COMPONENT_INFORMATION is refused as unsupported (a vehicle without component information)
/// unless setComponentInformation named a general metadata file. Other commands are accepted.
class AutopilotVersionResponder : public QObject
{
    Q_OBJECT

public:
    AutopilotVersionResponder(MockVehiclePeer* peer, int failuresBeforeAnswer, quint64 capabilities,
                              uint32_t flightSwVersion = 0x01020300);

    int requestCount() const { return _requests; }

    /// From now on REQUEST_MESSAGE for COMPONENT_INFORMATION is accepted and answered with the
    /// general metadata file's URI and CRC (the file itself is the test's to serve, over FTP).
    void setComponentInformation(const QByteArray& generalMetadataUri, uint32_t generalMetadataCrc);

private:
    MockVehiclePeer*    _peer;
    int                 _failuresBeforeAnswer;
    quint64             _capabilities;
    uint32_t            _flightSwVersion;
    int                 _requests = 0;
    QByteArray          _generalMetadataUri;
    uint32_t            _generalMetadataCrc = 0;
};
