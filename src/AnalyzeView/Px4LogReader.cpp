/*
 * Finds camera triggers in a log by byte pattern and pairs each accepted one with the next
 * well-framed position message. The lengths from the two format messages come first, because
 * framed() needs them to tell a real message from bytes that merely look like one. A single
 * cursor, position, serves both searches and moves only forward, so the next trigger is sought
 * behind the position message just used.
 */
#include "Px4LogReader.h"

#include "VyrLoggingCategory.h"

#include <QtEndian>

#include <cstring>

namespace {

const QByteArray kHeader("\xA3\x95", 2);
const QByteArray kPositionFormat("\xA3\x95\x80\x10", 4);
const QByteArray kTriggerFormat("\xA3\x95\x80\x37", 4);
const QByteArray kTrigger("\xA3\x95\x37", 3);
const QByteArray kPosition("\xA3\x95\x10", 3);

// The fields read: the trigger's sequence at 11, the position's fields up to byte 15.
constexpr int kMinMessageLength = 15;

template <typename T>
T readLE(const char* data)
{
    T value;
    // A field may start at an address that is not aligned for T, so its bytes are copied instead
    // of being read through a cast pointer.
    memcpy(&value, data, sizeof(T));
    return qFromLittleEndian(value);
}

// The length byte of a format message, or -1 when there is none.
int formatLength(const QByteArray& log, const QByteArray& format)
{
    const int at = log.indexOf(format);
    if (at < 0 || at + 4 >= log.size()) {
        return -1;
    }
    return static_cast<quint8>(log.at(at + 4));
}

// Whether the message at `at` has the given length: the next header follows right behind it.
bool framed(const QByteArray& log, int at, int length)
{
    // Header bytes that occur by chance inside the payload give an earlier hit, and a message with
    // no header behind it gives -1; neither counts as framed.
    return at + length <= log.size() && log.indexOf(kHeader, at + 1) == at + length;
}

}

bool Px4LogReader::readCaptureRecords(QByteArray& log, QList<CaptureRecord*>& records)
{
    const int positionLength = formatLength(log, kPositionFormat);
    const int triggerLength = formatLength(log, kTriggerFormat);
    if (positionLength < kMinMessageLength || triggerLength < kMinMessageLength) {
        qCDebug(GeotaggingLog) << "px4log without usable trigger and position formats" << positionLength << triggerLength;
        return true;
    }

    const char* data = log.constData();
    int position = 1;
    qint64 lastSequence = -1;
    while (position < log.size() - 1) {
        const int t = log.indexOf(kTrigger, position);
        if (t < 0) {
            break;
        }
        position = t + 1;
        if (!framed(log, t, triggerLength)) {
            continue;
        }
        const qint32 sequence = readLE<qint32>(data + t + 11);
        // With lastSequence at -1 the first trigger must carry 0 to 19; after 5, only 6 to 25
        // pass. The 64-bit sum cannot overflow near the largest qint32.
        if (!(lastSequence < sequence && sequence <= lastSequence + kSequenceWindow)) {
            continue;
        }

        auto* record = new CaptureRecord;
        record->sequence = sequence;
        for (;;) {
            const int g = log.indexOf(kPosition, position);
            if (g < 0) {
                break;
            }
            position = g + 1;
            if (framed(log, g, positionLength)) {
                // A raw 473977418 becomes 47.3977418. The reads end at byte 14, inside the 15
                // bytes that the length check guarantees.
                record->latitude = readLE<qint32>(data + g + 3) / 10000000.0;
                record->longitude = CaptureRecord::normalizedLongitude(readLE<qint32>(data + g + 7) / 10000000.0);
                const quint32 bits = readLE<quint32>(data + g + 11);
                memcpy(&record->altitude, &bits, sizeof(float));
                break;
            }
        }
        // A trigger without a position message is appended too, with the coordinates the record
        // was constructed with.
        records.append(record);
        lastSequence = sequence;
    }
    return true;
}
