/*
 * Drives the loss counter directly, with no link or event loop, and checks the per-channel
 * received count, loss count and loss percentage that follow from fed sequence numbers. Calls take
 * channel, system id, component id and sequence; the last sequence is remembered per system and
 * component pair, while the totals belong to the channel. The tests build their own counter, so no
 * sequence carries over from one to another.
 */
#include "MAVLinkLossCounter.h"

#include <QtTest>

#include <memory>

class MAVLinkLossCounterTest : public QObject
{
    Q_OBJECT

private slots:
    void sequenceGap_data();
    void sequenceGap();
    void firstMessageCountsNoLoss();
    void componentsFollowedSeparately();
    void channelsCountedSeparately();
    void lossPercentIsRunningAverage();
    void resetRearmsPairsOfThatChannelOnly();
    void channelOutOfRangeIgnored();
};

void MAVLinkLossCounterTest::sequenceGap_data()
{
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("lost");

    // The expected loss is (next - last - 1) modulo 256, as sequences are one byte. For 254 then 0
    // that is -255, which wraps to 1: only 255 was missed.
    QTest::newRow("254 then 0")   << 254 << 0   << 1;
    QTest::newRow("255 then 0")   << 255 << 0   << 0;
    QTest::newRow("10 then 11")   << 10  << 11  << 0;
    QTest::newRow("10 then 12")   << 10  << 12  << 1;
    // A step backwards cannot be told from a long gap: 5 - 10 - 1 = -6 wraps to 250.
    QTest::newRow("10 then 5")    << 10  << 5   << 250;
    // A repeated sequence counts as a full turn less one: -1 wraps to 255.
    QTest::newRow("10 then 10")   << 10  << 10  << 255;
    QTest::newRow("0 then 255")   << 0   << 255 << 254;
}

void MAVLinkLossCounterTest::sequenceGap()
{
    QFETCH(int, last);
    QFETCH(int, next);
    QFETCH(int, lost);

    auto counter = std::make_unique<MAVLinkLossCounter>();
    // The first message only stores its sequence, so the loss checked below comes from the second
    // alone.
    QVERIFY(counter->messageReceived(1, 1, 1, static_cast<uint8_t>(last)));
    QVERIFY(counter->messageReceived(1, 1, 1, static_cast<uint8_t>(next)));
    QCOMPARE(counter->receivedCount(1), uint64_t(2));
    QCOMPARE(counter->lossCount(1), uint64_t(lost));
}

void MAVLinkLossCounterTest::firstMessageCountsNoLoss()
{
    auto counter = std::make_unique<MAVLinkLossCounter>();
    counter->messageReceived(2, 7, 1, 200);
    QCOMPARE(counter->receivedCount(2), uint64_t(1));
    QCOMPARE(counter->lossCount(2), uint64_t(0));
    QCOMPARE(counter->lossPercent(2), 0.0f);

    // The stored sequence is the first message's: 201 follows without loss.
    counter->messageReceived(2, 7, 1, 201);
    QCOMPARE(counter->lossCount(2), uint64_t(0));
}

void MAVLinkLossCounterTest::componentsFollowedSeparately()
{
    auto counter = std::make_unique<MAVLinkLossCounter>();
    // Autopilot and camera of one system interleaved on one link, each with its own sequence.
    counter->messageReceived(1, 1, 1, 10);
    counter->messageReceived(1, 1, 100, 50);
    counter->messageReceived(1, 1, 1, 11);
    counter->messageReceived(1, 1, 100, 51);
    counter->messageReceived(1, 1, 1, 13);  // one lost from the autopilot
    // With a single sequence for the whole link, 10, 50, 11, 51, 13 would give 39 + 216 + 39 + 217
    // = 511 lost instead of 1.
    QCOMPARE(counter->receivedCount(1), uint64_t(5));
    QCOMPARE(counter->lossCount(1), uint64_t(1));
}

void MAVLinkLossCounterTest::channelsCountedSeparately()
{
    auto counter = std::make_unique<MAVLinkLossCounter>();
    counter->messageReceived(1, 1, 1, 0);
    counter->messageReceived(1, 1, 1, 5);   // 4 lost on channel 1
    counter->messageReceived(3, 2, 1, 0);
    counter->messageReceived(3, 2, 1, 1);
    QCOMPARE(counter->lossCount(1), uint64_t(4));
    QCOMPARE(counter->receivedCount(1), uint64_t(2));
    QCOMPARE(counter->lossCount(3), uint64_t(0));
    QCOMPARE(counter->receivedCount(3), uint64_t(2));
    QCOMPARE(counter->receivedCount(2), uint64_t(0));
}

void MAVLinkLossCounterTest::lossPercentIsRunningAverage()
{
    auto counter = std::make_unique<MAVLinkLossCounter>();
    counter->messageReceived(1, 1, 1, 0);
    QCOMPARE(counter->lossPercent(1), 0.0f);
    counter->messageReceived(1, 1, 1, 2);   // loss 1, received 2: p = 100/3
    const float p1 = 100.0f * static_cast<float>(1.0 / 3.0);
    // The percentage moves halfway from its old value to the new share, starting at 0: half of
    // 33.33 gives about 16.67 here. The next message brings a share of 25, so the average becomes
    // 12.5 + 8.33, about 20.83.
    QCOMPARE(counter->lossPercent(1), 0.5f * p1);
    counter->messageReceived(1, 1, 1, 3);   // loss 1, received 3: p = 25
    QCOMPARE(counter->lossPercent(1), 0.5f * 25.0f + 0.5f * (0.5f * p1));
}

void MAVLinkLossCounterTest::resetRearmsPairsOfThatChannelOnly()
{
    auto counter = std::make_unique<MAVLinkLossCounter>();
    counter->messageReceived(1, 1, 1, 10);
    counter->messageReceived(2, 2, 1, 10);
    counter->messageReceived(1, 1, 1, 12);
    QCOMPARE(counter->lossCount(1), uint64_t(1));

    counter->resetChannel(1);
    QCOMPARE(counter->receivedCount(1), uint64_t(0));
    QCOMPARE(counter->lossCount(1), uint64_t(0));
    QCOMPARE(counter->lossPercent(1), 0.0f);

    // A new link on channel 1: the pair's old sequence no longer counts.
    counter->messageReceived(1, 1, 1, 100);
    QCOMPARE(counter->lossCount(1), uint64_t(0));
    // The pair seen on channel 2 is still followed.
    counter->messageReceived(2, 2, 1, 20);
    // 10 then 20 leaves 9 missing, which shows that resetting channel 1 did not forget the pair
    // followed on channel 2.
    QCOMPARE(counter->lossCount(2), uint64_t(9));
    QCOMPARE(counter->receivedCount(2), uint64_t(2));
}

void MAVLinkLossCounterTest::channelOutOfRangeIgnored()
{
    auto counter = std::make_unique<MAVLinkLossCounter>();
    // 16 is the first channel number refused. The call answers false and leaves no trace, and the
    // getter below answers 0 for the same number.
    QVERIFY(!counter->messageReceived(16, 1, 1, 0));
    QVERIFY(!counter->messageReceived(255, 1, 1, 0));
    counter->resetChannel(255);
    // The pair was not seen: its next message is still its first.
    counter->messageReceived(1, 1, 1, 77);
    QCOMPARE(counter->lossCount(1), uint64_t(0));
    QCOMPARE(counter->receivedCount(16), uint64_t(0));
}

QTEST_GUILESS_MAIN(MAVLinkLossCounterTest)
#include "tst_MAVLinkLossCounter.moc"
