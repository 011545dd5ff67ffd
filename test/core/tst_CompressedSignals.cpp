/*
 * Checks how the application object merges queued deliveries of registered signals: repeated
 * emissions that wait in a receiver's event queue become one call, which carries the last
 * arguments and keeps the first one's place. A typical test connects a local Sender to a local
 * Receiver, emits several times, calls deliver() to run the waiting calls without an event loop,
 * and compares the log. initTestCase registers valueChanged and derivedChanged but not
 * otherChanged, which serves as the unmerged counterpart. Further tests check the index computed
 * for a signal and what happens when other threads emit.
 */
#include <QtTest>

#include "AutoConnectIsolation.h"
#include "SettingsManager.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

#include <QDeadlineTimer>
#include <QSettings>
#include <QThread>

#include <QtCore/private/qmetaobjectbuilder_p.h>
#include <QtCore/private/qthread_p.h>

#include <memory>

// Queued signal deliveries compressed by the application object. The application object exists
// once per process: main() below builds it on a settings store in a temporary folder.
// Registrations last for the process, so every test uses the signals registered in
// initTestCase and leaves Sender::otherChanged unregistered.

class Sender : public QObject
{
    Q_OBJECT

public slots:
    void reset() {}

signals:
    void valueChanged(int value);
    void otherChanged(int value);
};

class DerivedSender : public Sender
{
    Q_OBJECT

signals:
    void derivedChanged(int value);
};

// Each slot appends its own prefix and the value, so the log shows which slot ran, with what
// argument and in what order. A merged call leaves one entry: after values 1 and 2 there is just
// value:2.
class Receiver : public QObject
{
    Q_OBJECT

public:
    QStringList log;

public slots:
    void onValue(int value) { log << QStringLiteral("value:%1").arg(value); }
    void onValueAgain(int value) { log << QStringLiteral("again:%1").arg(value); }
    void onOther(int value) { log << QStringLiteral("other:%1").arg(value); }
    void onDerived(int value) { log << QStringLiteral("derived:%1").arg(value); }
};

namespace {

// The forms of connect() that lead to different queued call events: the string-based one names the
// slot by its method index, the other two carry a slot object. Merging has to work for all three.
enum class Style { Index, MemberPointer, Functor };

// Connects valueChanged in the asked form. The again flag picks the second slot, which gives one
// sender and receiver two separate targets. The default type is queued even within one thread, so
// that emissions wait in the event queue instead of calling the slot at once.
void connectValue(Sender* sender, Receiver* receiver, Style style, bool again = false,
                  Qt::ConnectionType type = Qt::QueuedConnection)
{
    switch (style) {
    case Style::Index:
        QObject::connect(sender, SIGNAL(valueChanged(int)), receiver,
                         again ? SLOT(onValueAgain(int)) : SLOT(onValue(int)), type);
        break;
    case Style::MemberPointer:
        QObject::connect(sender, &Sender::valueChanged, receiver,
                         again ? &Receiver::onValueAgain : &Receiver::onValue, type);
        break;
    case Style::Functor:
        if (again) {
            // The receiver is also the context object: the lambda runs in its thread, and the
            // connection ends when it is destroyed, so the captured pointer is not used after
            // that.
            QObject::connect(sender, &Sender::valueChanged, receiver,
                             [receiver](int value) { receiver->onValueAgain(value); }, type);
        } else {
            QObject::connect(sender, &Sender::valueChanged, receiver,
                             [receiver](int value) { receiver->onValue(value); }, type);
        }
        break;
    }
}

void connectOther(Sender* sender, Receiver* receiver, Style style)
{
    switch (style) {
    case Style::Index:
        QObject::connect(sender, SIGNAL(otherChanged(int)), receiver, SLOT(onOther(int)), Qt::QueuedConnection);
        break;
    case Style::MemberPointer:
        QObject::connect(sender, &Sender::otherChanged, receiver, &Receiver::onOther, Qt::QueuedConnection);
        break;
    case Style::Functor:
        QObject::connect(sender, &Sender::otherChanged, receiver,
                         [receiver](int value) { receiver->onOther(value); }, Qt::QueuedConnection);
        break;
    }
}

// Runs the receiver's waiting queued calls at once, without an event loop. It must be called in
// the thread the receiver lives in; other event types and other receivers' calls stay in the
// queue.
void deliver(QObject* receiver)
{
    QCoreApplication::sendPostedEvents(receiver, QEvent::MetaCall);
}

/// Deliveries still queued for a receiver, counted under the lock its thread's queue is kept with.
int queuedCalls(QObject* receiver)
{
    // The queue is not reachable through public Qt API, hence the private headers. The lock is
    // needed because worker threads may post to the same list while it is read.
    QThreadData* data = QThreadData::get2(receiver->thread());
    QMutexLocker locker(&data->postEventList.mutex);
    int count = 0;
    // Qt clears the event pointer of an entry it takes out for delivery before it removes the
    // entry from the list, so an entry with a null event is skipped.
    for (const QPostEvent& posted : qAsConst(data->postEventList)) {
        count += (posted.receiver == receiver && posted.event && posted.event->type() == QEvent::MetaCall) ? 1 : 0;
    }
    return count;
}

QMetaMethod signalOf(const QMetaObject& metaObject, const char* signature)
{
    return metaObject.method(metaObject.indexOfSignal(signature));
}

const char* const kNotASignal = "^Internal error: VyrApplication::CompressedSignalList::_signalIndex not a signal";

}

Q_DECLARE_METATYPE(Style)
Q_DECLARE_METATYPE(QMetaMethod)

class TestCompressedSignals : public QObject
{
    Q_OBJECT

public:
    explicit TestCompressedSignals(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();

    void registeredSignalDeliveredOnceWithLastArguments_data();
    void registeredSignalDeliveredOnceWithLastArguments();
    void compressedCallKeepsFirstQueuePosition();
    void unregisteredSignalDeliveredEveryTime_data();
    void unregisteredSignalDeliveredEveryTime();
    void differentSendersNotMerged();
    void differentTargetsNotMerged_data();
    void differentTargetsNotMerged();
    void signalIndexCountsInheritedSignals_data();
    void signalIndexCountsInheritedSignals();
    void derivedSendersCompressed_data();
    void derivedSendersCompressed();
    void nonSignalGivesMinusOne_data();
    void nonSignalGivesMinusOne();
    void nonSignalRegistersNothing();
    void workerThreadEmissionsCompressed();
    void registrationWhileWorkerPosts();
    void blockingQueuedCallsNotMerged();

private:
    // Not owned: the object lives in main(), is made before this test object and outlives it.
    VyrApplication* _app;
};

void TestCompressedSignals::initTestCase()
{
    QCOMPARE(VyrApplication::instance(), _app);
    _app->registerCompressedSignal(QMetaMethod::fromSignal(&Sender::valueChanged));
    _app->registerCompressedSignal(QMetaMethod::fromSignal(&Sender::valueChanged));   // twice is harmless
    _app->registerCompressedSignal(QMetaMethod::fromSignal(&DerivedSender::derivedChanged));
}

void TestCompressedSignals::registeredSignalDeliveredOnceWithLastArguments_data()
{
    QTest::addColumn<Style>("style");
    QTest::addColumn<int>("count");
    QTest::newRow("index-based, 2") << Style::Index << 2;
    QTest::newRow("index-based, 5") << Style::Index << 5;
    QTest::newRow("member pointer, 2") << Style::MemberPointer << 2;
    QTest::newRow("member pointer, 5") << Style::MemberPointer << 5;
    QTest::newRow("functor, 5") << Style::Functor << 5;
}

void TestCompressedSignals::registeredSignalDeliveredOnceWithLastArguments()
{
    QFETCH(Style, style);
    QFETCH(int, count);
    Sender sender;
    Receiver receiver;
    connectValue(&sender, &receiver, style);

    for (int i = 1; i <= count; i++) {
        emit sender.valueChanged(i);
    }
    // Checked before any delivery: the merging happens while the calls wait in the queue, not when
    // they are run. With count 5, five emissions leave one call, which then logs value:5.
    QCOMPARE(queuedCalls(&receiver), 1);
    QVERIFY(receiver.log.isEmpty());
    deliver(&receiver);
    QCOMPARE(receiver.log, QStringList{QStringLiteral("value:%1").arg(count)});

    // Once delivered, the next emission is queued afresh.
    emit sender.valueChanged(42);
    deliver(&receiver);
    QCOMPARE(receiver.log.last(), QStringLiteral("value:42"));
    QCOMPARE(receiver.log.size(), 2);
}

void TestCompressedSignals::compressedCallKeepsFirstQueuePosition()
{
    Sender sender;
    Receiver receiver;
    connectValue(&sender, &receiver, Style::MemberPointer);
    connectOther(&sender, &receiver, Style::MemberPointer);

    emit sender.valueChanged(1);
    emit sender.otherChanged(10);
    emit sender.valueChanged(2);
    deliver(&receiver);
    // Value 1 is queued first and other 10 behind it; value 2 then takes over the place of value
    // 1. Had the newer call been queued at the end, other:10 would come first.
    QCOMPARE(receiver.log, (QStringList{"value:2", "other:10"}));
}

void TestCompressedSignals::unregisteredSignalDeliveredEveryTime_data()
{
    QTest::addColumn<Style>("style");
    QTest::newRow("index-based") << Style::Index;
    QTest::newRow("member pointer") << Style::MemberPointer;
    QTest::newRow("functor") << Style::Functor;
}

void TestCompressedSignals::unregisteredSignalDeliveredEveryTime()
{
    QFETCH(Style, style);
    Sender sender;
    Receiver receiver;
    connectOther(&sender, &receiver, style);

    for (int i = 1; i <= 4; i++) {
        emit sender.otherChanged(i);
    }
    deliver(&receiver);
    QCOMPARE(receiver.log, (QStringList{"other:1", "other:2", "other:3", "other:4"}));
}

void TestCompressedSignals::differentSendersNotMerged()
{
    Sender first;
    Sender second;
    Receiver receiver;
    connectValue(&first, &receiver, Style::MemberPointer);
    connectValue(&second, &receiver, Style::MemberPointer);

    // Calls are merged per sender. The queue starts as 1 from first and 2 from second; 3 then
    // replaces 1 and 4 replaces 2, so two entries remain in that order.
    emit first.valueChanged(1);
    emit second.valueChanged(2);
    emit first.valueChanged(3);
    emit second.valueChanged(4);
    deliver(&receiver);
    QCOMPARE(receiver.log, (QStringList{"value:3", "value:4"}));
}

void TestCompressedSignals::differentTargetsNotMerged_data()
{
    QTest::addColumn<Style>("style");
    QTest::addColumn<bool>("twoReceivers");
    QTest::newRow("two slots, index-based") << Style::Index << false;
    QTest::newRow("two slots, member pointer") << Style::MemberPointer << false;
    QTest::newRow("two slots, functors") << Style::Functor << false;
    QTest::newRow("two receivers, index-based") << Style::Index << true;
    QTest::newRow("two receivers, member pointer") << Style::MemberPointer << true;
}

// One emission posts one call for each connection, so the two slots, or the two receivers, must
// each end with one call that carries the last value.
void TestCompressedSignals::differentTargetsNotMerged()
{
    QFETCH(Style, style);
    QFETCH(bool, twoReceivers);
    Sender sender;
    Receiver receiver;
    Receiver otherReceiver;
    connectValue(&sender, &receiver, style);
    if (twoReceivers) {
        connectValue(&sender, &otherReceiver, style);
    } else {
        // With functors the two lambdas have different types and separate slot objects, so they
        // count as two targets although the receiver is the same.
        connectValue(&sender, &receiver, style, true);
    }

    emit sender.valueChanged(1);
    emit sender.valueChanged(2);
    deliver(&receiver);
    deliver(&otherReceiver);
    if (twoReceivers) {
        QCOMPARE(receiver.log, QStringList{"value:2"});
        QCOMPARE(otherReceiver.log, QStringList{"value:2"});
    } else {
        QCOMPARE(receiver.log, (QStringList{"value:2", "again:2"}));
    }
}

void TestCompressedSignals::signalIndexCountsInheritedSignals_data()
{
    // QObject declares destroyed(QObject*), destroyed() and objectNameChanged(QString); Sender
    // has a slot after its two signals, which must not be counted.
    QTest::addColumn<QMetaMethod>("method");
    QTest::addColumn<int>("index");
    QTest::newRow("QObject::destroyed(QObject*)") << signalOf(QObject::staticMetaObject, "destroyed(QObject*)") << 0;
    QTest::newRow("QObject::destroyed()") << signalOf(QObject::staticMetaObject, "destroyed()") << 1;
    QTest::newRow("QObject::objectNameChanged") << signalOf(QObject::staticMetaObject, "objectNameChanged(QString)") << 2;
    // Sender's first signal follows the three of QObject: 3 + 0 = 3. Its method index is higher,
    // because QObject's slots such as deleteLater() are counted there too.
    QTest::newRow("Sender::valueChanged") << QMetaMethod::fromSignal(&Sender::valueChanged) << 3;
    QTest::newRow("Sender::otherChanged") << QMetaMethod::fromSignal(&Sender::otherChanged) << 4;
    QTest::newRow("inherited, looked up on the derived class")
        << signalOf(DerivedSender::staticMetaObject, "otherChanged(int)") << 4;
    // Three signals of QObject and two of Sender come before it, so 3 + 2 + 0 = 5; the slot
    // reset() adds nothing.
    QTest::newRow("DerivedSender::derivedChanged") << QMetaMethod::fromSignal(&DerivedSender::derivedChanged) << 5;
}

void TestCompressedSignals::signalIndexCountsInheritedSignals()
{
    QFETCH(QMetaMethod, method);
    QFETCH(int, index);
    QVERIFY(method.isValid());
    QCOMPARE(VyrApplication::CompressedSignalList::_signalIndex(method), index);
}

void TestCompressedSignals::derivedSendersCompressed_data()
{
    QTest::addColumn<bool>("ownSignal");
    QTest::newRow("signal registered on the base class") << false;
    QTest::newRow("signal of the derived class") << true;
}

void TestCompressedSignals::derivedSendersCompressed()
{
    QFETCH(bool, ownSignal);
    DerivedSender sender;
    Receiver receiver;
    if (ownSignal) {
        connect(&sender, &DerivedSender::derivedChanged, &receiver, &Receiver::onDerived, Qt::QueuedConnection);
    } else {
        // valueChanged was registered through Sender, yet the emitting object is a DerivedSender:
        // the match has to hold for the class that declares the signal, not just for the object's
        // own class.
        connectValue(&sender, &receiver, Style::Index);
    }
    connectOther(&sender, &receiver, Style::MemberPointer);

    for (int i = 1; i <= 3; i++) {
        if (ownSignal) {
            emit sender.derivedChanged(i);
        } else {
            emit sender.valueChanged(i);
        }
        emit sender.otherChanged(i);
    }
    deliver(&receiver);
    const QString compressed = ownSignal ? QStringLiteral("derived:3") : QStringLiteral("value:3");
    QCOMPARE(receiver.log, (QStringList{compressed, "other:1", "other:2", "other:3"}));
}

void TestCompressedSignals::nonSignalGivesMinusOne_data()
{
    QTest::addColumn<QMetaMethod>("method");
    const QMetaObject& meta = Sender::staticMetaObject;
    QTest::newRow("slot") << meta.method(meta.indexOfSlot("reset()"));
    QTest::newRow("inherited slot") << meta.method(meta.indexOfSlot("deleteLater()"));
    QTest::newRow("invalid method") << QMetaMethod();
}

void TestCompressedSignals::nonSignalGivesMinusOne()
{
    QFETCH(QMetaMethod, method);
    // Has to be set before the call that warns. QTest fails the test if the expected message does
    // not arrive, so the warning is checked as well as the -1.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(kNotASignal));
    QCOMPARE(VyrApplication::CompressedSignalList::_signalIndex(method), -1);
}

void TestCompressedSignals::nonSignalRegistersNothing()
{
    // Sender::reset follows both of Sender's signals: counting signals up to it would wrongly
    // register otherChanged.
    const QMetaMethod reset = Sender::staticMetaObject.method(Sender::staticMetaObject.indexOfSlot("reset()"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(kNotASignal));
    _app->registerCompressedSignal(reset);

    Sender sender;
    Receiver receiver;
    // Two unmerged otherChanged calls show that the refused registration did not add this signal.
    connectOther(&sender, &receiver, Style::Index);
    emit sender.otherChanged(1);
    emit sender.otherChanged(2);
    deliver(&receiver);
    QCOMPARE(receiver.log, (QStringList{"other:1", "other:2"}));
}

void TestCompressedSignals::workerThreadEmissionsCompressed()
{
    Sender sender;
    Receiver receiver;
    // Automatic connection: queued because the emitting thread is not the receiver's.
    connect(&sender, &Sender::valueChanged, &receiver, &Receiver::onValue);
    connectOther(&sender, &receiver, Style::MemberPointer);

    // The lambda holds sender by reference, so the thread has to end before sender goes out of
    // scope. The wait() below also means that all 100 emissions are posted before delivery starts.
    std::unique_ptr<QThread> worker(QThread::create([&sender] {
        for (int i = 1; i <= 50; i++) {
            emit sender.valueChanged(i);
            emit sender.otherChanged(i);
        }
    }));
    worker->start();
    QVERIFY(worker->wait(30000));

    deliver(&receiver);
    // 50 calls of otherChanged plus one merged valueChanged. That one was emitted before
    // otherChanged in the first round, so it stands at the front with the last value, 50.
    QCOMPARE(receiver.log.size(), 51);
    QCOMPARE(receiver.log.first(), QStringLiteral("value:50"));
    QCOMPARE(receiver.log.at(1), QStringLiteral("other:1"));
    QCOMPARE(receiver.log.last(), QStringLiteral("other:50"));
}

// Registers 300 signals in this thread while a worker keeps emitting a registered one, so that
// registering and merging overlap. If the registration of valueChanged were missed for a moment
// while others are added, more than one entry would reach the log.
void TestCompressedSignals::registrationWhileWorkerPosts()
{
    // Meta-objects of classes nothing else uses, so that registering them changes nothing else.
    // They stay registered for the rest of the process and are never freed.
    static QList<QMetaObject*> dynamicClasses;
    QList<QMetaObject*> classes;
    for (int i = 0; i < 300; i++) {
        QMetaObjectBuilder builder;
        // The static list keeps growing across calls, so its size gives each class a name of its
        // own, while classes holds just the 300 of this call.
        builder.setClassName(QByteArray("CompressedSignalsDynamic") + QByteArray::number(dynamicClasses.size()));
        builder.setSuperClass(&QObject::staticMetaObject);
        builder.addSignal("changed(int)");
        dynamicClasses.append(builder.toMetaObject());
        classes.append(dynamicClasses.last());
    }

    Sender sender;
    Receiver receiver;
    connectValue(&sender, &receiver, Style::MemberPointer);
    const int emissions = 20000;
    // Starts at 0, and the worker sets it after its first emission. Waiting for it makes sure that
    // posting has begun before the first registration.
    QAtomicInt started;
    std::unique_ptr<QThread> worker(QThread::create([&sender, &started] {
        for (int i = 1; i <= emissions; i++) {
            emit sender.valueChanged(i);
            started.storeRelease(1);
        }
    }));
    worker->start();
    while (!started.loadAcquire()) {
        QThread::yieldCurrentThread();
    }
    for (QMetaObject* metaObject : qAsConst(classes)) {
        // The builder added a single signal, so the class's first own method, at methodOffset(),
        // is that signal.
        _app->registerCompressedSignal(metaObject->method(metaObject->methodOffset()));
    }
    QVERIFY(worker->wait(30000));

    deliver(&receiver);
    QCOMPARE(receiver.log, QStringList{QStringLiteral("value:%1").arg(emissions)});
}

void TestCompressedSignals::blockingQueuedCallsNotMerged()
{
    // A blocking emitter waits until its own call has run; merging it away would release it
    // early. Two workers emit through a blocking connection while this thread delivers nothing.
    Sender sender;
    Receiver receiver;
    connectValue(&sender, &receiver, Style::MemberPointer, false, Qt::BlockingQueuedConnection);

    std::unique_ptr<QThread> first(QThread::create([&sender] { emit sender.valueChanged(1); }));
    std::unique_ptr<QThread> second(QThread::create([&sender] { emit sender.valueChanged(2); }));
    first->start();
    second->start();
    QDeadlineTimer deadline(20000);
    // Nothing is delivered here, so both calls have to show up in the queue at the same time. The
    // deadline ends the wait if they never do, for instance when one was merged into the other.
    while (queuedCalls(&receiver) < 2 && !deadline.hasExpired()) {
        QThread::yieldCurrentThread();
    }
    // Kept now and compared only after both workers have ended: a failing QCOMPARE returns from
    // the function, which would destroy the QThread objects while their threads still wait.
    const int queued = queuedCalls(&receiver);

    // Deliver until both workers are released, whatever happened.
    QDeadlineTimer releaseDeadline(20000);
    while (!(first->isFinished() && second->isFinished()) && !releaseDeadline.hasExpired()) {
        deliver(&receiver);
        QThread::yieldCurrentThread();
    }
    QVERIFY(first->wait(30000));
    QVERIFY(second->wait(30000));
    QCOMPARE(queued, 2);
    // Which worker posts first is up to the scheduler, so the entries are sorted before the
    // comparison.
    receiver.log.sort();
    QCOMPARE(receiver.log, (QStringList{"value:1", "value:2"}));
}

int main(int argc, char* argv[])
{
    // Declared before app and so destroyed after it: the folder is still there while the
    // application shuts down.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return 1;
    }
    // Set before the application is built, so that paths taken from the environment during
    // construction already point into the temporary folder.
    qputenv("HOME", folder.path().toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", (folder.path() + QStringLiteral("/Documents")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (folder.path() + QStringLiteral("/cache")).toLocal8Bit());
    VyrApplication app(argc, argv, folder.path());
    // Stops before any test if the settings file lies outside the temporary folder; otherwise the
    // tests would work on the user's own settings.
    if (!QSettings().fileName().startsWith(folder.path())) {
        return 1;
    }
    // No link of the machine's (UDP 14550, serial devices) reaches this test.
    AutoConnectIsolation::switchOff(app.toolbox()->settingsManager()->autoConnectSettings());
    TestCompressedSignals test(&app);
    const int result = QTest::qExec(&test, argc, argv);
    // The toolbox is taken down while app is still alive, and the result is kept first so that
    // main() can return it afterwards.
    delete app.toolbox();
    return result;
}

#include "tst_CompressedSignals.moc"
