/*
 * Checks ProtocolTimer both on virtual time and on the real event loop. Most tests install a
 * ManualProtocolTimerSource through the shared ProtocolTimerSource instance before creating any
 * timer, then step time with advance(), so expiry needs no waiting. The last test installs no
 * source and waits for a real timeout.
 */
#include "ProtocolTimer.h"

#include <QSignalSpy>
#include <QtTest>

class TestProtocolTimer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function, even a failed one, so the shared instance does
    // not carry over into the next test.
    void cleanup() { ProtocolTimerSource::setInstance(nullptr); }

    void manualTimersFireInDeadlineOrder();
    void restartMovesDeadlineAndStopCancels();
    void repeatingTimerFiresEachInterval();
    void timerOutlivingItsSourceNeverFires();
    void realTimerWithoutSource();
};

void TestProtocolTimer::manualTimersFireInDeadlineOrder()
{
    ManualProtocolTimerSource source;
    ProtocolTimerSource::setInstance(&source);
    ProtocolTimer late, early, sameAsLate;
    for (ProtocolTimer* timer : {&late, &early, &sameAsLate}) {
        timer->setSingleShot(true);
    }
    late.setInterval(5000);
    early.setInterval(3000);
    sameAsLate.setInterval(5000);
    QStringList fired;
    connect(&late, &ProtocolTimer::timeout, this, [&] { fired << QStringLiteral("late"); });
    connect(&early, &ProtocolTimer::timeout, this, [&] { fired << QStringLiteral("early"); });
    connect(&sameAsLate, &ProtocolTimer::timeout, this, [&] { fired << QStringLiteral("same"); });
    late.start();
    early.start();
    sameAsLate.start();
    QCOMPARE(early.remainingTime(), 3000);

    source.advance(2999);
    QVERIFY(fired.isEmpty());
    // The return value is the time moved: 2999 ms have passed and the early timer is due at 3000,
    // leaving 1.
    QCOMPARE(source.advanceToNextTimeout(), qint64(1));
    QCOMPARE(fired, QStringList{QStringLiteral("early")});
    QVERIFY(!early.isActive());
    // Moves from 3000 to 13000, past both timers due at 5000. The tie must resolve in start order,
    // late before same.
    source.advance(10000);
    QCOMPARE(fired, (QStringList{QStringLiteral("early"), QStringLiteral("late"), QStringLiteral("same")}));
    // All three single-shot timers have fired, so nothing is pending and the result is -1.
    QCOMPARE(source.advanceToNextTimeout(), qint64(-1));
}

void TestProtocolTimer::restartMovesDeadlineAndStopCancels()
{
    ManualProtocolTimerSource source;
    ProtocolTimerSource::setInstance(&source);
    ProtocolTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(3000);
    QSignalSpy spy(&timer, &ProtocolTimer::timeout);
    timer.start();
    source.advance(2000);
    timer.start();                                  // restarted: due 3000 ms from now
    // Now at 4000, past the first deadline of 3000 but short of the restarted one at 5000.
    source.advance(2000);
    QCOMPARE(spy.count(), 0);
    source.advance(1000);
    QCOMPARE(spy.count(), 1);
    timer.start();
    timer.stop();
    source.advance(10000);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(timer.remainingTime(), -1);
}

void TestProtocolTimer::repeatingTimerFiresEachInterval()
{
    ManualProtocolTimerSource source;
    ProtocolTimerSource::setInstance(&source);
    ProtocolTimer timer;
    timer.setInterval(500);
    QSignalSpy spy(&timer, &ProtocolTimer::timeout);
    timer.start();
    // One advance must deliver every expiry it crosses: 500, 1000, 1500 and 2000. The next is due
    // at 2500.
    source.advance(2250);
    QCOMPARE(spy.count(), 4);
    QVERIFY(timer.isActive());
}

void TestProtocolTimer::timerOutlivingItsSourceNeverFires()
{
    auto* source = new ManualProtocolTimerSource;
    ProtocolTimerSource::setInstance(source);
    ProtocolTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(1);
    timer.start();
    delete source;
    QCOMPARE(ProtocolTimerSource::instance(), nullptr);
    QSignalSpy spy(&timer, &ProtocolTimer::timeout);
    // Restarting after the source is gone must not fall back to a real timer, so 50 ms of real
    // waiting sees no timeout despite the 1 ms interval.
    timer.start();
    QVERIFY(!spy.wait(50));
}

void TestProtocolTimer::realTimerWithoutSource()
{
    ProtocolTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(1);
    QSignalSpy spy(&timer, &ProtocolTimer::timeout);
    timer.start();
    QVERIFY(timer.isActive());
    // Returns as soon as the signal arrives; 2000 ms is only the upper limit for a slow machine.
    QVERIFY(spy.wait(2000));
    QVERIFY(!timer.isActive());
}

QTEST_GUILESS_MAIN(TestProtocolTimer)
#include "tst_ProtocolTimer.moc"
