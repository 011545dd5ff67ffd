/*
 * Checks the guard that allows one running program per key, first on guard objects inside the test
 * process and then on the real program. Claiming is tried against a live holder, an abandoned
 * segment and foreign System V objects at the guard's own system keys; only a live holder may
 * block it. The program tests share _key and _home and build on each other: one instance starts, a
 * second is refused, the first is killed and a new start must succeed. QTest runs the slots in the
 * order of declaration, so that order must be kept.
 */
#include <QtTest>

#include "AutoConnectIsolation.h"
#include "RunGuardCleanup.h"
#include "SingleInstanceGuard.h"

#include <QProcess>
#include <QSettings>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the real program as separate processes. Every run uses a key of its own (through the
// test-only environment variable), so parallel test runs and a running ground station do not
// collide; the program's own key is checked separately.

class TestSingleInstanceGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void hashedKey_data();
    void hashedKey();
    void productKey();
    void claimAndReleaseInProcess();
    void abandonedSegmentDoesNotBlockTheStart();
    void leftoverIsNotARunningInstance_data();
    void leftoverIsNotARunningInstance();
    void startRefusedWhileAnotherHoldsTheGuard();
    void secondStartRefusedWhileFirstRuns();
    void startAfterKillSucceeds();

private:
    QProcess* startApp();
    bool guardHeld();
    static void stopApp(QProcess* process);

    QString       _key;
    QTemporaryDir _home;
    // Started in secondStartRefusedWhileFirstRuns and killed in startAfterKillSucceeds; stays null
    // if the first of these did not get that far.
    QProcess*     _first = nullptr;
    QProcess*     _afterKill = nullptr;
};

static const QString kSecondInstanceText =
    QStringLiteral("A second instance of Ostrevane is already running. Please close the other instance and try again.");

void TestSingleInstanceGuard::initTestCase()
{
    QVERIFY(_home.isValid());
    QVERIFY(QFileInfo::exists(QStringLiteral(OSTREVANE_APP_PATH)));
    _key = QStringLiteral("OstrevaneTestGuard-%1-%2")
               .arg(QCoreApplication::applicationPid())
               .arg(QRandomGenerator::global()->generate());
}

void TestSingleInstanceGuard::cleanupTestCase()
{
    stopApp(_first);
    stopApp(_afterKill);
    // The killed programs leave their segment and lock semaphore behind.
    const int lockId = RunGuardCleanup::lockSemaphoreId(_key);
    // The lock's id was read before the removal, so the semaphore can still be asked for by
    // number: GETVAL on a removed one gives -1. A lockId of -1 means that none was found.
    RunGuardCleanup::removeLeftovers(_key);
    QVERIFY(lockId == -1 || ::semctl(lockId, 0, GETVAL) == -1);
    QVERIFY(!QFileInfo::exists(SingleInstanceGuard::lockKeyFile(_key)));
    QVERIFY(!QFileInfo::exists(SingleInstanceGuard::segmentKeyFile(_key, 0)));
}

void TestSingleInstanceGuard::hashedKey_data()
{
    // Pins the derived names: one key with two salts gives two different hashes, one for the lock
    // and one for the shared memory. Processes that derived different names from the same key
    // would not see each other's guard.
    QTest::addColumn<QString>("salt");
    QTest::addColumn<QString>("hash");
    QTest::newRow("memory lock") << "_memLockKey" << "540bd80f4cf8cd357b110f88634a2c96fe1b59de";
    QTest::newRow("shared memory") << "_sharedmemKey" << "ee206029b0ec563264bdd0919d42775b19762a94";
}

void TestSingleInstanceGuard::hashedKey()
{
    QFETCH(QString, salt);
    QFETCH(QString, hash);
    QCOMPARE(SingleInstanceGuard::hashedKey(QStringLiteral("OstrevaneRunGuardKey"), salt), hash);
}

void TestSingleInstanceGuard::productKey()
{
    QCOMPARE(SingleInstanceGuard::defaultKey(), QStringLiteral("OstrevaneRunGuardKey"));
    // The variable may already be set for this run, so its value is put back at the end. qgetenv
    // gives a null array when it is not set, which isNull() tells apart from one set to an empty
    // text.
    const QByteArray saved = qgetenv(SingleInstanceGuard::testKeyEnvironmentVariable);
    qunsetenv(SingleInstanceGuard::testKeyEnvironmentVariable);
    QCOMPARE(SingleInstanceGuard::keyInForce(), QStringLiteral("OstrevaneRunGuardKey"));
    qputenv(SingleInstanceGuard::testKeyEnvironmentVariable, "other");
    QCOMPARE(SingleInstanceGuard::keyInForce(), QStringLiteral("other"));
    if (saved.isNull()) {
        qunsetenv(SingleInstanceGuard::testKeyEnvironmentVariable);
    } else {
        qputenv(SingleInstanceGuard::testKeyEnvironmentVariable, saved);
    }
}

void TestSingleInstanceGuard::claimAndReleaseInProcess()
{
    const QString key = _key + QStringLiteral("-local");
    SingleInstanceGuard first(key);
    SingleInstanceGuard second(key);
    QVERIFY(!first.otherInstanceRunning());
    QVERIFY(first.claim());
    QVERIFY(!first.otherInstanceRunning());     // its own segment does not count
    QVERIFY(second.otherInstanceRunning());
    QVERIFY(!second.claim());
    first.release();
    QVERIFY(!second.otherInstanceRunning());
    QVERIFY(second.claim());
    second.release();
}

void TestSingleInstanceGuard::abandonedSegmentDoesNotBlockTheStart()
{
    // A killed instance leaves its segment with nobody attached. Here it appears after the
    // guard was made (as when a new key file reuses the file number of the killed instance's
    // removed one): claiming must remove it instead of refusing the start.
    const QString key = _key + QStringLiteral("-abandoned");
    SingleInstanceGuard guard(key);
    // nativeKey() is the path of the file from which Qt derives the System V key, so a segment
    // made from it lies where the guard's own would.
    const QString keyFile = QSharedMemory(SingleInstanceGuard::hashedKey(key, QStringLiteral("_sharedmemKey"))).nativeKey();
    {
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // ftok needs an existing file, hence the empty one made above. 'Q' is the project id that Qt
    // itself passes; with another one the segment would sit at a different key and the guard would
    // not meet it.
    const key_t systemKey = ::ftok(QFile::encodeName(keyFile).constData(), 'Q');
    QVERIFY(systemKey != -1);
    // IPC_EXCL makes the call fail if something is already there, so the segment is sure to be the
    // one made here, with nobody attached.
    const int segment = ::shmget(systemKey, 8, IPC_CREAT | IPC_EXCL | 0600);
    QVERIFY2(segment != -1, strerror(errno));
    // Covers an early return from a failed check. After a successful claim the segment is already
    // gone and the call just returns an error.
    auto removeSegment = qScopeGuard([segment] { ::shmctl(segment, IPC_RMID, nullptr); });
    struct shmid_ds status {};

    QVERIFY(guard.claim());
    QCOMPARE(::shmctl(segment, IPC_STAT, &status), -1);      // the abandoned segment is gone
    guard.release();
    QVERIFY(!QFileInfo::exists(keyFile));
}

namespace {
// The first four sit at the guard's segment key, the last two at its lock key.
enum Leftover { OtherUsersSegment, UnreadableSegment, OtherSizeAttached, CreatorGoneAttached, UnreadableLock, LockAtZero };
}

void TestSingleInstanceGuard::leftoverIsNotARunningInstance_data()
{
    QTest::addColumn<int>("leftover");
    QTest::newRow("segment of another user") << int(OtherUsersSegment);
    QTest::newRow("segment nobody may read") << int(UnreadableSegment);
    QTest::newRow("attached segment of another size") << int(OtherSizeAttached);
    QTest::newRow("attached segment whose creator is gone") << int(CreatorGoneAttached);
    QTest::newRow("lock semaphore nobody may open") << int(UnreadableLock);
    QTest::newRow("lock semaphore at zero, its user gone") << int(LockAtZero);
}

void TestSingleInstanceGuard::leftoverIsNotARunningInstance()
{
    // Something that is not a running instance sits at the guard's system key before the guard
    // is made (a key file whose number names another user's or a killed process's object).
    QFETCH(int, leftover);
    const QString key = _key + QStringLiteral("-leftover-%1").arg(leftover);
    const bool atLock = leftover == UnreadableLock || leftover == LockAtZero;
    const QString keyFile = atLock ? SingleInstanceGuard::lockKeyFile(key) : SingleInstanceGuard::segmentKeyFile(key, 0);
    {
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const key_t systemKey = ::ftok(QFile::encodeName(keyFile).constData(), 'Q');
    QVERIFY(systemKey != -1);

    int segment = -1;
    int semaphore = -1;
    void* attached = nullptr;
    // Captures by reference because the ids are filled in later; their start values of -1 and null
    // mark what was never made. The segment is detached as well as removed, as the kernel frees a
    // removed segment only after its last detach. Runs on every return, failed checks included.
    auto removeLeftover = qScopeGuard([&] {
        if (attached) {
            ::shmdt(attached);
        }
        if (segment != -1) {
            ::shmctl(segment, IPC_RMID, nullptr);
        }
        if (semaphore != -1) {
            ::semctl(semaphore, 0, IPC_RMID);
        }
        QFile::remove(keyFile);
        RunGuardCleanup::removeLeftovers(key);
    });

    struct shmid_ds segmentStatus {};
    struct semid_ds lockStatus {};
    switch (leftover) {
    case OtherUsersSegment:
        segment = ::shmget(systemKey, 8, IPC_CREAT | IPC_EXCL | 0600);
        QVERIFY2(segment != -1, strerror(errno));
        QCOMPARE(::shmctl(segment, IPC_STAT, &segmentStatus), 0);
        segmentStatus.shm_perm.uid = 65534;     // the creator may hand it over
        // IPC_SET changes the owner but not the recorded creator, who may still remove the
        // segment; removeLeftover depends on that.
        QVERIFY2(::shmctl(segment, IPC_SET, &segmentStatus) == 0, strerror(errno));
        break;
    case UnreadableSegment:
        segment = ::shmget(systemKey, 8, IPC_CREAT | IPC_EXCL | 0000);
        QVERIFY2(segment != -1, strerror(errno));
        break;
    case OtherSizeAttached:
        // The size differs from the 8 bytes of the other segment cases, and the attachment keeps
        // the segment from looking abandoned.
        segment = ::shmget(systemKey, 4096, IPC_CREAT | IPC_EXCL | 0600);
        QVERIFY2(segment != -1, strerror(errno));
        attached = ::shmat(segment, nullptr, 0);
        QVERIFY(attached != reinterpret_cast<void*>(-1));
        break;
    case CreatorGoneAttached: {
        const pid_t child = ::fork();
        // The child makes the segment and ends, so the recorded creator is a process that no
        // longer exists. _exit leaves without running the exit handlers copied from the test
        // process.
        if (child == 0) {
            ::_exit(::shmget(systemKey, 8, IPC_CREAT | IPC_EXCL | 0600) == -1 ? 1 : 0);
        }
        QVERIFY(child > 0);
        int childStatus = 0;
        // Waiting also reaps the child: until then its process id would still exist as a zombie.
        QCOMPARE(::waitpid(child, &childStatus, 0), child);
        QVERIFY(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0);
        segment = ::shmget(systemKey, 0, 0);
        QVERIFY(segment != -1);
        attached = ::shmat(segment, nullptr, 0);
        QVERIFY(attached != reinterpret_cast<void*>(-1));
        break;
    }
    case UnreadableLock:
        semaphore = ::semget(systemKey, 1, IPC_CREAT | IPC_EXCL | 0600);
        QVERIFY2(semaphore != -1, strerror(errno));
        // The value is set before the mode is cleared, because SETVAL needs write permission.
        // IPC_STAT fills in the owner fields, which IPC_SET writes back together with the mode.
        QCOMPARE(::semctl(semaphore, 0, SETVAL, 1), 0);
        QCOMPARE(::semctl(semaphore, 0, IPC_STAT, &lockStatus), 0);
        lockStatus.sem_perm.mode = 0;
        QCOMPARE(::semctl(semaphore, 0, IPC_SET, &lockStatus), 0);
        break;
    case LockAtZero:
        // Made at zero and never given back: waiting for it would hang the start.
        semaphore = ::semget(systemKey, 1, IPC_CREAT | IPC_EXCL | 0600);
        QVERIFY2(semaphore != -1, strerror(errno));
        break;
    }

    SingleInstanceGuard guard(key);
    QVERIFY(!guard.otherInstanceRunning());
    QVERIFY(guard.claim());
    if (attached) {
        // A segment that a process is attached to stays where it is.
        struct shmid_ds status {};
        QCOMPARE(::shmctl(segment, IPC_STAT, &status), 0);
        // IPC_STAT still succeeds on a segment that is marked for removal while somebody is
        // attached, so the mark itself is checked too.
        QVERIFY(!(status.shm_perm.mode & SHM_DEST));
    }
    // The guard has to do its work in spite of the leftover: shut out a second one while claimed
    // and let it in after release().
    SingleInstanceGuard second(key);
    QVERIFY(second.otherInstanceRunning());
    QVERIFY(!second.claim());
    guard.release();
    QVERIFY(!second.otherInstanceRunning());
    QVERIFY(second.claim());
    second.release();
}

// Returns without waiting: callers wait for the start, the end or the guard as they need. The
// process belongs to the test object. All runs share _home and _key, so they compete for one
// guard.
QProcess* TestSingleInstanceGuard::startApp()
{
    auto* process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(SingleInstanceGuard::testKeyEnvironmentVariable), _key);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("HOME"), _home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), _home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), _home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), _home.filePath(QStringLiteral("data")));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(_home.path());
    process->start(QStringLiteral(OSTREVANE_APP_PATH), QStringList());
    return process;
}

bool TestSingleInstanceGuard::guardHeld()
{
    // A fresh guard first removes a segment that no live process holds any more.
    SingleInstanceGuard probe(_key);
    return probe.otherInstanceRunning();
}

// Takes null and already ended processes, so cleanupTestCase can call it whichever tests have run.
void TestSingleInstanceGuard::stopApp(QProcess* process)
{
    if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(10000);
    }
}

// Has to run before secondStartRefusedWhileFirstRuns, which writes a settings file to the folder
// that must not exist here.
void TestSingleInstanceGuard::startRefusedWhileAnotherHoldsTheGuard()
{
    SingleInstanceGuard holder(_key);
    QVERIFY(holder.claim());

    QProcess* refused = startApp();
    QVERIFY(refused->waitForFinished(30000));
    QCOMPARE(refused->exitStatus(), QProcess::NormalExit);
    // The system passes on 8 bits of the exit code: -1 arrives as 255, and the cast to signed char
    // makes it -1 again.
    QCOMPARE(static_cast<signed char>(refused->exitCode()), static_cast<signed char>(-1));
    QVERIFY(QString::fromLocal8Bit(refused->readAllStandardError()).contains(kSecondInstanceText));
    // The refused start created no settings store.
    QVERIFY(!QFileInfo::exists(_home.filePath(QStringLiteral("config/Brenvaldt"))));
    holder.release();
}

void TestSingleInstanceGuard::secondStartRefusedWhileFirstRuns()
{
    QVERIFY(!guardHeld());
    {
        // The programs that run on connect nothing of the machine's by themselves.
        QSettings settings(_home.filePath(QStringLiteral("config/Brenvaldt/Ostrevane Daily.ini")), QSettings::IniFormat);
        AutoConnectIsolation::writeSwitchesOff(settings);
    }
    _first = startApp();
    QVERIFY(_first->waitForStarted(10000));
    // The second start must come after the first one holds the guard, or the two would race for it
    // and either could win.
    QTRY_VERIFY_WITH_TIMEOUT(guardHeld(), 30000);

    QProcess* second = startApp();
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(static_cast<signed char>(second->exitCode()), static_cast<signed char>(-1));
    QVERIFY(QString::fromLocal8Bit(second->readAllStandardError()).contains(kSecondInstanceText));

    // The first instance runs on and still holds the guard.
    QCOMPARE(_first->state(), QProcess::Running);
    QVERIFY(guardHeld());

    // Start-up figure: the program logs the time from start to its root window.
    const QRegularExpression readyLine(QStringLiteral("Root window ready (\\d+) ms after start"));
    QString output;
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromLocal8Bit(_first->readAllStandardError())).contains(readyLine), 30000);
    qInfo() << "Start to root window:" << readyLine.match(output).captured(1) << "ms";
}

void TestSingleInstanceGuard::startAfterKillSucceeds()
{
    // Needs the instance that the previous test left running.
    QVERIFY(_first);
    _first->kill();   // SIGKILL: no clean-up in the program
    QVERIFY(_first->waitForFinished(10000));
    QCOMPARE(_first->exitStatus(), QProcess::CrashExit);

    // The segment that the killed program left is not taken for a running instance.
    QVERIFY(!guardHeld());

    // Still running when the test ends; cleanupTestCase stops it.
    _afterKill = startApp();
    QVERIFY(_afterKill->waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(guardHeld(), 30000);
    QCOMPARE(_afterKill->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestSingleInstanceGuard)
#include "tst_SingleInstanceGuard.moc"
