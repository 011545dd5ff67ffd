#pragma once

#include <QtGlobal>

#include <cstdint>

/// The payload of FILE_TRANSFER_PROTOCOL (the MAVLink file transfer protocol), as it is laid out
/// in the message's 251-byte payload field. Multi-byte fields are little-endian on the wire; the
/// structure is read and written in place, so it is only valid on little-endian hosts.
namespace MavlinkFTP {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "MavlinkFTP::Request is read in place: little-endian hosts only");

/// Operations of a request, and the two reply codes.
enum OpCode_t : uint8_t {
    kCmdNone                = 0,
    kCmdTerminateSession    = 1,
    kCmdResetSessions       = 2,
    kCmdListDirectory       = 3,
    kCmdOpenFileRO          = 4,
    kCmdReadFile            = 5,
    kCmdCreateFile          = 6,
    kCmdWriteFile           = 7,
    kCmdRemoveFile          = 8,
    kCmdCreateDirectory     = 9,
    kCmdRemoveDirectory     = 10,
    kCmdOpenFileWO          = 11,
    kCmdTruncateFile        = 12,
    kCmdRename              = 13,
    kCmdCalcFileCRC32       = 14,
    kCmdBurstReadFile       = 15,

    kRspAck                 = 128,
    kRspNak                 = 129,
};

/// The error code in data[0] of a Nak.
enum ErrorCode_t : uint8_t {
    kErrNone                = 0,
    kErrFail                = 1,
    kErrFailErrno           = 2,    ///< data[1] holds the errno
    kErrInvalidDataSize     = 3,
    kErrInvalidSession      = 4,
    kErrNoSessionsAvailable = 5,
    kErrEOF                 = 6,
    kErrUnknownCommand      = 7,
    kErrFailFileExists      = 8,
    kErrFailFileProtected   = 9,
    kErrFailFileNotFound    = 10,
};

#pragma pack(push, 1)
struct RequestHeader {
    uint16_t seqNumber;     ///< sequence number of the packet
    uint8_t  session;       ///< session id
    uint8_t  opcode;        ///< operation of a request, or kRspAck / kRspNak in a reply
    uint8_t  size;          ///< number of valid bytes in data
    uint8_t  req_opcode;    ///< in a reply: the opcode of the request it answers
    uint8_t  burstComplete; ///< in a burst reply: 1 on the last packet of the burst
    uint8_t  padding;
    uint32_t offset;        ///< file offset of the data
};

static constexpr int kDataLength = 239;

struct Request {
    RequestHeader hdr;
    uint8_t       data[kDataLength];
};
#pragma pack(pop)

static_assert(sizeof(RequestHeader) == 12, "FTP header must be 12 bytes");
static_assert(sizeof(Request) == 251, "FTP payload must fill FILE_TRANSFER_PROTOCOL's payload field");

} // namespace MavlinkFTP
