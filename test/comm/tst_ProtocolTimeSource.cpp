/*
 * Checks the time source that protocol timers and clocks share. With a manual source installed,
 * timers fire and both clocks move only when the test steps them, so the expected times are exact;
 * without one, real timers and the system clocks are used. The source sits in a global slot, so a
 * test installs its own before it starts timers, and the slot is reset after each test.
 */
#include "ProtocolTimer.h"

#include <QSignalSpy>
#include <QtTest>

class TestProtocolTimeSource : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function, even one that failed halfway. Null selects the system source,
    // which the tests that install nothing rely on.
    void cleanup() { ProtocolTimeSource::setInstance(nullptr); }

    void manualTimersFireInDeadlineOrder();
    void restartMovesDeadlineAndStopCancels();
    void repeatingTimerFiresEachInterval();
    void timerOutlivingItsSourceNeverFires();
    void realTimerWithoutSource();
    void oneSourceMovesClocksAndTimersTogether();
    void systemSourceLeavesTimersToQTimer();
    void nextTimeoutOfOneOwner();
};

void TestProtocolTimeSource::manualTimersFireInDeadlineOrder()
{
    ManualProtocolTimeSource source;
    ProtocolTimeSource::setInstance(&source);
    ProtocolTimer late, early, sameAsLate;
    // The timer with the later deadline is started first, so the expected order cannot come from
    // the starting order alone.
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
    // The clock stands at 2999, so the next deadline is 1 ms away. The return value is the time
    // moved.
    QCOMPARE(source.advanceToNextTimeout(), qint64(1));
    QCOMPARE(fired, QStringList{QStringLiteral("early")});
    QVERIFY(!early.isActive());
    source.advance(10000);
    // The step from 3000 to 13000 passes 5000, where two timers are due; they fire in the order
    // they were started.
    QCOMPARE(fired, (QStringList{QStringLiteral("early"), QStringLiteral("late"), QStringLiteral("same")}));
    // With no timer running there is nothing to move to, which is reported as -1.
    QCOMPARE(source.advanceToNextTimeout(), qint64(-1));
}

void TestProtocolTimeSource::restartMovesDeadlineAndStopCancels()
{
    ManualProtocolTimeSource source;
    ProtocolTimeSource::setInstance(&source);
    ProtocolTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(3000);
    QSignalSpy spy(&timer, &ProtocolTimer::timeout);
    timer.start();
    source.advance(2000);
    timer.start();                                  // restarted: due 3000 ms from now
    // The clock is now at 4000, past the first deadline of 3000 but short of the new one at 5000.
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

void TestProtocolTimeSource::repeatingTimerFiresEachInterval()
{
    ManualProtocolTimeSource source;
    ProtocolTimeSource::setInstance(&source);
    ProtocolTimer timer;
    timer.setInterval(500);
    QSignalSpy spy(&timer, &ProtocolTimer::timeout);
    timer.start();
    // Deadlines at 500, 1000, 1500 and 2000 lie within this single step, and each fires; the next,
    // at 2500, is still ahead.
    source.advance(2250);
    QCOMPARE(spy.count(), 4);
    QVERIFY(timer.isActive());
}

void TestProtocolTimeSource::timerOutlivingItsSourceNeverFires()
{
    auto* source = new ManualProtocolTimeSource;
    ProtocolTimeSource::setInstance(source);
    ProtocolTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(1);
    timer.start();
    // Deleting the installed source is enough to uninstall it; the next line finds the system
    // source without a setInstance() call.
    delete source;
    QVERIFY(!ProtocolTimeSource::instance()->drivesTimers());   // back on the system source
    QSignalSpy spy(&timer, &ProtocolTimer::timeout);
    timer.start();
    // The timer stays with the source it had before and does not move over to the system one, so
    // its 1 ms interval never runs out.
    QVERIFY(!spy.wait(50));
}

void TestProtocolTimeSource::realTimerWithoutSource()
{
    ProtocolTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(1);
    QSignalSpy spy(&timer, &ProtocolTimer::timeout);
    timer.start();
    QVERIFY(timer.isActive());
    // The 30 s are only an upper limit for a loaded machine; wait() returns as soon as the signal
    // arrives.
    QVERIFY(spy.wait(30000));
    QVERIFY(!timer.isActive());
}

void TestProtocolTimeSource::oneSourceMovesClocksAndTimersTogether()
{
    ManualProtocolTimeSource source(1700000000000);
    ProtocolTimeSource::setInstance(&source);
    ProtocolTimeSource* installed = ProtocolTimeSource::instance();
    QCOMPARE(installed, static_cast<ProtocolTimeSource*>(&source));
    const qint64 monotonicStart = installed->monotonicMSecs();
    QVERIFY(monotonicStart > 0);
    QCOMPARE(installed->currentMSecsSinceEpoch(), qint64(1700000000000));

    ProtocolElapsedTimer elapsed;
    // Before start() the elapsed timer is invalid and reads 0 instead of a random span.
    QVERIFY(!elapsed.isValid());
    QCOMPARE(elapsed.elapsed(), qint64(0));
    elapsed.start();
    ProtocolTimer timer;
    timer.setSingleShot(true);
    qint64 wallAtTimeout = 0;
    qint64 elapsedAtTimeout = 0;
    connect(&timer, &ProtocolTimer::timeout, this, [&] {
        wallAtTimeout = ProtocolTimeSource::instance()->currentMSecsSinceEpoch();
        elapsedAtTimeout = elapsed.elapsed();
    });
    // Passes the interval along with the start. The deadline lies inside the step below, so the
    // callback can record what the clocks show in the middle of it.
    timer.start(1500);
    source.advance(4000);
    // The timer saw the clocks at its own deadline, not at the end of the step.
    QCOMPARE(wallAtTimeout, qint64(1700000001500));
    QCOMPARE(elapsedAtTimeout, qint64(1500));
    QCOMPARE(elapsed.elapsed(), qint64(4000));
    // The comparison is strict: after 4000 ms a limit of 3999 has expired, one of 4000 has not.
    QVERIFY(elapsed.hasExpired(3999));
    QVERIFY(!elapsed.hasExpired(4000));
    QCOMPARE(installed->currentDateTime(), QDateTime::fromMSecsSinceEpoch(1700000004000));

    // Setting the wall clock leaves the monotonic clock alone.
    source.setMSecsSinceEpoch(1600000000000);
    // The wall clock has jumped far back, yet elapsed time still counts 4000 ms because it is
    // taken from the monotonic clock.
    QCOMPARE(installed->currentMSecsSinceEpoch(), qint64(1600000000000));
    QCOMPARE(installed->monotonicMSecs(), monotonicStart + 4000);
    QCOMPARE(elapsed.elapsed(), qint64(4000));
}

void TestProtocolTimeSource::systemSourceLeavesTimersToQTimer()
{
    ProtocolTimeSource* system = ProtocolTimeSource::instance();
    QVERIFY(!system->drivesTimers());
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 now = system->currentMSecsSinceEpoch();
    QVERIFY(now >= before && now - before < 1000);
    const qint64 monotonic = system->monotonicMSecs();
    QTest::qWait(20);
    // Only a lower bound is checked, with 5 ms of slack for coarse timers; a slow machine may wait
    // longer.
    QVERIFY(system->monotonicMSecs() - monotonic >= 15);
}

void TestProtocolTimeSource::nextTimeoutOfOneOwner()
{
    ManualProtocolTimeSource source;
    ProtocolTimeSource::setInstance(&source);
    QObject owner;
    QObject child(&owner);
    ProtocolTimer others;                  // a repeating timer of someone else
    others.setInterval(500);
    // The timer is a grandchild of owner, so the search by owner has to go down the whole object
    // tree.
    auto* mine = new ProtocolTimer(&child);
    mine->setSingleShot(true);
    int othersFired = 0;
    int mineFired = 0;
    connect(&others, &ProtocolTimer::timeout, this, [&] { ++othersFired; });
    connect(mine, &ProtocolTimer::timeout, this, [&] { ++mineFired; });
    others.start();
    mine->start(3000);

    // Moves to the deadline at 3000 and fires the other timer at 500, 1000 and so on up to 3000,
    // six times.
    QCOMPARE(source.advanceToNextTimeoutOf(&owner), qint64(3000));
    QCOMPARE(mineFired, 1);
    QCOMPARE(othersFired, 6);              // on the way
    // The single shot is spent, and the repeating timer does not belong to owner. The clock stays
    // put, as the next step of exactly 500 shows.
    QCOMPARE(source.advanceToNextTimeoutOf(&owner), qint64(-1));
    QCOMPARE(source.advanceToNextTimeout(), qint64(500));
    QCOMPARE(othersFired, 7);

    // A stall moves the clocks without firing; what fell due fires at the next step, once.
    const qint64 before = source.monotonicMSecs();
    // The clock goes from 3500 to 5500, past the deadlines 4000, 4500, 5000 and 5500. These four
    // collapse into one timeout, which even a step of 0 sets off.
    source.stall(2000);
    QCOMPARE(source.monotonicMSecs(), before + 2000);
    QCOMPARE(othersFired, 7);
    source.advance(0);
    QCOMPARE(othersFired, 8);
}

QTEST_GUILESS_MAIN(TestProtocolTimeSource)
#include "tst_ProtocolTimeSource.moc"
