#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstring>

/// Byte-exact writers of the flight logs that geotagging reads, for tests.

template <typename T>
inline void appendLE(QByteArray& bytes, T value)
{
    T le = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&le), sizeof(T));
}

inline void appendDouble(QByteArray& bytes, double value)
{
    quint64 bits;
    memcpy(&bits, &value, sizeof(bits));
    appendLE(bytes, bits);
}

inline void appendFloat(QByteArray& bytes, float value)
{
    quint32 bits;
    memcpy(&bits, &value, sizeof(bits));
    appendLE(bytes, bits);
}

/// A ULog file: the 16-byte header, then records of a 16-bit size, a type byte and the payload.
class ULogWriter
{
public:
    static constexpr const char* kCameraCaptureFields =
        "uint64_t timestamp;uint64_t timestamp_utc;uint32_t seq;double lat;double lon;float alt;"
        "float ground_distance;float[4] q;int8_t result;uint8_t[7] _padding0;";

    ULogWriter()
    {
        _bytes.append("ULog\x01\x12\x35", 7);
        _bytes.append(char(1));                 // version
        appendLE<quint64>(_bytes, 123456);      // start timestamp
    }

    void record(char type, const QByteArray& payload)
    {
        appendLE<quint16>(_bytes, static_cast<quint16>(payload.size()));
        _bytes.append(type);
        _bytes.append(payload);
    }

    void format(const QByteArray& name, const QByteArray& fields) { record('F', name + ':' + fields); }
    void cameraCaptureFormat() { format("camera_capture", kCameraCaptureFields); }

    void addLogged(quint16 msgId, const QByteArray& name, quint8 multiId = 0)
    {
        QByteArray payload;
        payload.append(char(multiId));
        appendLE(payload, msgId);
        payload.append(name);
        record('A', payload);
    }

    /// A camera_capture data record in the layout of kCameraCaptureFields.
    static QByteArray capturePayload(quint16 msgId, quint64 utcMicros, quint32 seq, double lat, double lon, float alt)
    {
        QByteArray payload;
        appendLE(payload, msgId);
        appendLE<quint64>(payload, 1000);
        appendLE(payload, utcMicros);
        appendLE(payload, seq);
        appendDouble(payload, lat);
        appendDouble(payload, lon);
        appendFloat(payload, alt);
        appendFloat(payload, 2.5f);
        for (int i = 0; i < 4; i++) {
            appendFloat(payload, 0.5f);
        }
        payload.append(char(1));
        payload.append(7, '\0');
        return payload;
    }

    void capture(quint16 msgId, quint64 utcMicros, quint32 seq, double lat, double lon, float alt)
    {
        record('D', capturePayload(msgId, utcMicros, seq, lat, lon, alt));
    }

    QByteArray& bytes() { return _bytes; }

private:
    QByteArray _bytes;
};

/// A px4log file: messages of 0xA3 0x95, a type byte and the fields; format messages (0x80)
/// give each type's length.
class Px4LogWriter
{
public:
    static constexpr int kPositionLength = 27;   // header, lat, lon, alt, three velocities
    static constexpr int kTriggerLength = 15;    // header, timestamp, sequence

    void header(quint8 type)
    {
        _bytes.append(char(0xA3));
        _bytes.append(char(0x95));
        _bytes.append(char(type));
    }

    void format(quint8 type, quint8 length)
    {
        header(0x80);
        _bytes.append(char(type));
        _bytes.append(char(length));
        _bytes.append(84, '\0');
    }

    void formats(quint8 positionLength = kPositionLength, quint8 triggerLength = kTriggerLength)
    {
        format(0x10, positionLength);
        format(0x37, triggerLength);
    }

    void position(double lat, double lon, float alt)
    {
        header(0x10);
        appendLE<qint32>(_bytes, static_cast<qint32>(lat * 1e7));
        appendLE<qint32>(_bytes, static_cast<qint32>(lon * 1e7));
        appendFloat(_bytes, alt);
        _bytes.append(12, '\0');
    }

    void trigger(qint32 seq)
    {
        header(0x37);
        appendLE<quint64>(_bytes, 5000);
        appendLE(_bytes, seq);
    }

    /// Some other message, which closes the one before it.
    void other() { header(0x05); _bytes.append(4, '\0'); }

    QByteArray& bytes() { return _bytes; }

private:
    QByteArray _bytes;
};
