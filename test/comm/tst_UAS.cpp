/*
 * Feeds hand-packed MAVLink messages straight into UAS::receiveMessage(), without a link, and
 * checks the logEntry and logData signals that come out. Packing uses the global status of
 * MAVLINK_COMM_0, whose flags choose the wire version, so tests that depend on the version set
 * them first. The uptime test swaps the shared clock for a manual one and takes it out again at
 * the end.
 */
#include "MAVLinkLib.h"
#include "ProtocolTimeSource.h"
#include "UAS.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>

namespace {
// The field values are the ones logEntry() expects, so change both together. The version flag
// stays set on the channel after the call.
mavlink_message_t logEntryMessage(uint8_t systemId, bool mavlink2)
{
    mavlink_get_channel_status(MAVLINK_COMM_0)->flags =
        mavlink2 ? 0 : MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    mavlink_message_t message;
    mavlink_msg_log_entry_pack_chan(systemId, 1, MAVLINK_COMM_0, &message,
                                    7 /*id*/, 12 /*num_logs*/, 11 /*last_log_num*/, 1700000000u, 123456u);
    return message;
}
} // namespace

class UASTest : public QObject
{
    Q_OBJECT

private slots:
    void logEntry_data();
    void logEntry();
    void logEntryOtherSystemIgnored();
    void logDataCopyDuringEmission();
    void logDataTrimmedPayloadReadsZeros();
    void otherMessagesIgnored();
    void uptimeFromClock();
};

void UASTest::logEntry_data()
{
    QTest::addColumn<bool>("mavlink2");
    QTest::newRow("mavlink 1") << false;
    QTest::newRow("mavlink 2") << true;
}

void UASTest::logEntry()
{
    QFETCH(bool, mavlink2);
    UAS uas(3, nullptr);
    QCOMPARE(uas.getUASID(), 3);

    uint32_t timeUtc = 0, size = 0;
    uint16_t id = 0, numLogs = 0, lastLogNum = 0;
    int count = 0;
    // The slot runs inside receiveMessage(), so the locals it captures by reference are still
    // alive. A failing QCOMPARE in it marks the test as failed but returns from the lambda only.
    // All five values differ, so swapped arguments would show.
    connect(&uas, &UASInterface::logEntry, this,
            [&](UASInterface* sender, uint32_t t, uint32_t s, uint16_t i, uint16_t n, uint16_t l) {
                QCOMPARE(sender, static_cast<UASInterface*>(&uas));
                timeUtc = t; size = s; id = i; numLogs = n; lastLogNum = l; count++;
            });
    uas.receiveMessage(logEntryMessage(3, mavlink2));
    QCOMPARE(count, 1);
    QCOMPARE(timeUtc, 1700000000u);
    QCOMPARE(size, 123456u);
    QCOMPARE(id, uint16_t(7));
    QCOMPARE(numLogs, uint16_t(12));
    QCOMPARE(lastLogNum, uint16_t(11));
}

void UASTest::logEntryOtherSystemIgnored()
{
    UAS uas(3, nullptr);
    QSignalSpy spy(&uas, &UASInterface::logEntry);
    // The message comes from system 4 while the UAS stands for system 3.
    uas.receiveMessage(logEntryMessage(4, true));
    QCOMPARE(spy.count(), 0);
}

void UASTest::logDataCopyDuringEmission()
{
    UAS uas(1, nullptr);
    uint8_t payload[90];
    // The bytes run from 1 to 90: none is zero and no two are equal, so a shifted or shortened
    // copy cannot pass.
    for (int i = 0; i < 90; i++) {
        payload[i] = uint8_t(i + 1);
    }
    mavlink_message_t message;
    mavlink_get_channel_status(MAVLINK_COMM_0)->flags = MAVLINK_STATUS_FLAG_OUT_MAVLINK1;
    mavlink_msg_log_data_pack_chan(1, 1, MAVLINK_COMM_0, &message, 5 /*id*/, 4096 /*ofs*/, 90 /*count*/, payload);

    QByteArray received;
    uint32_t ofs = 0;
    uint16_t id = 0;
    uint8_t count = 0;
    connect(&uas, &UASInterface::logData, this,
            [&](UASInterface*, uint32_t o, uint16_t i, uint8_t c, const uint8_t* data) {
                ofs = o; id = i; count = c;
                // Copies the bytes while the signal is being emitted; nothing here relies on the
                // pointer afterwards.
                received = QByteArray(reinterpret_cast<const char*>(data), 90);
            });
    uas.receiveMessage(message);
    QCOMPARE(ofs, 4096u);
    QCOMPARE(id, uint16_t(5));
    QCOMPARE(count, uint8_t(90));
    QCOMPARE(received, QByteArray(reinterpret_cast<const char*>(payload), 90));
}

void UASTest::logDataTrimmedPayloadReadsZeros()
{
    UAS uas(1, nullptr);
    uint8_t payload[90] = {0};
    payload[0] = 0xAB;
    payload[1] = 0xCD;
    mavlink_message_t message;
    mavlink_get_channel_status(MAVLINK_COMM_0)->flags = 0;   // MAVLink 2 trims trailing zeros
    mavlink_msg_log_data_pack_chan(1, 1, MAVLINK_COMM_0, &message, 2, 90, 2, payload);
    // Serialise and parse again so that the trimmed length is what arrives.
    uint8_t buffer[MAVLINK_MAX_PACKET_LEN];
    const uint16_t length = mavlink_msg_to_send_buffer(buffer, &message);
    mavlink_message_t parsed;
    mavlink_status_t status;
    bool complete = false;
    // Parsing on MAVLINK_COMM_1 keeps the receive state apart from the channel used for packing.
    // The flag is overwritten at each byte, so it ends up true only if the last byte completes the
    // frame.
    for (uint16_t i = 0; i < length; i++) {
        complete = mavlink_parse_char(MAVLINK_COMM_1, buffer[i], &parsed, &status) == MAVLINK_FRAMING_OK;
    }
    QVERIFY(complete);
    // Offset, id and count take 7 bytes and the data has 2 bytes up to its last non-zero one, so 9
    // of the 97 payload bytes arrive. Without a shorter length there would be no tail to test.
    QVERIFY(parsed.len < MAVLINK_MSG_ID_LOG_DATA_LEN);

    // Fill the unused tail of the record with garbage: it must not show through.
    std::memset(reinterpret_cast<uint8_t*>(parsed.payload64) + parsed.len, 0x77,
                MAVLINK_MAX_PAYLOAD_LEN - parsed.len);

    QByteArray received;
    connect(&uas, &UASInterface::logData, this,
            [&](UASInterface*, uint32_t, uint16_t, uint8_t, const uint8_t* data) {
                received = QByteArray(reinterpret_cast<const char*>(data), 90);
            });
    uas.receiveMessage(parsed);
    // Bytes 2 to 89 must read as zero, not as the 0x77 written behind the received length.
    QByteArray expected(90, '\0');
    expected[0] = char(0xAB);
    expected[1] = char(0xCD);
    QCOMPARE(received, expected);
}

void UASTest::otherMessagesIgnored()
{
    UAS uas(1, nullptr);
    QSignalSpy entrySpy(&uas, &UASInterface::logEntry);
    QSignalSpy dataSpy(&uas, &UASInterface::logData);
    mavlink_message_t message;
    // The system id matches the UAS, so only the message type can be the reason for the silence.
    mavlink_msg_heartbeat_pack_chan(1, 1, MAVLINK_COMM_0, &message, MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4, 0, 0, 0);
    uas.receiveMessage(message);
    QCOMPARE(entrySpy.count(), 0);
    QCOMPARE(dataSpy.count(), 0);
}

void UASTest::uptimeFromClock()
{
    ManualProtocolTimeSource clock(1000000);
    ProtocolTimeSource::setInstance(&clock);
    // Created with the manual clock at 1000000, so after the advance the uptime is 1002500 -
    // 1000000 = 2500 ms.
    UAS uas(1, nullptr);
    QCOMPARE(uas.getUptime(), quint64(0));
    clock.advance(2500);
    QCOMPARE(uas.getUptime(), quint64(2500));

    clock.setMSecsSinceEpoch(0);
    // With the clock at 0 on creation the uptime stays 0, although 100 ms have passed.
    UAS atEpoch(1, nullptr);
    clock.advance(100);
    QCOMPARE(atEpoch.getUptime(), quint64(0));
    // The clock is a local object, so the shared pointer to it must be cleared before it goes out
    // of scope.
    ProtocolTimeSource::setInstance(nullptr);
}

QTEST_GUILESS_MAIN(UASTest)
#include "tst_UAS.moc"
