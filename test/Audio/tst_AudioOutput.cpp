/*
 * Checks which texts AudioOutput hands to its speech engine, in what wording and when. The engine
 * is a recording one that shares two members with the test: what it is told to say is read from
 * _spoken, and its state is whatever the test puts into _state. init() builds both anew for each
 * test and data row. With _state at Ready a text from say() goes straight to _spoken; at Speaking
 * it waits in the queue until the test calls _stateChanged() itself.
 */
#include "AppSettings.h"
#include "AudioOutput.h"
#include "RecordingSpeechEngine.h"
#include "Fact.h"
#include "SettingsManager.h"
#include "ToolboxTestFixture.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

#include <QtTest>

namespace {

using RecordingEngine = RecordingSpeechEngine;

} // namespace

class TestAudioOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ToolboxTestFixture::initTestProcess(QStringLiteral("tst_AudioOutput")); }
    void init();
    void cleanup();

    void rewrite_data();
    void rewrite();
    void queueWhileSpeaking();
    void queueKeepsNewestTwentyOne();
    void mutedSaysNothing();
    void unitTestModeSaysNothing();
    void withoutEngineOnlyLogs();
    void speechAvailable_data();
    void speechAvailable();

private:
    ToolboxTestFixture      _fixture;
    QStringList             _spoken;
    QTextToSpeech::State    _state = QTextToSpeech::Ready;
    AudioOutput*            _audio = nullptr;
};

void TestAudioOutput::init()
{
    QVERIFY(_fixture.create());
    // The fixture switches the unit-test mode on, in which nothing is spoken; the engine here is
    // the test's own.
    VyrApplication::setRunningUnitTests(false);
    // The test object lives through all tests, so what an earlier one recorded has to go.
    _spoken.clear();
    _state = QTextToSpeech::Ready;
    auto engine = std::make_unique<RecordingEngine>();
    engine->spoken = &_spoken;
    engine->currentState = &_state;
    // The engine is moved into the AudioOutput, but its pointers still lead to _spoken and _state,
    // so the tests keep control without a handle on it.
    _audio = new AudioOutput(nullptr, _fixture.toolbox(), std::move(engine));
    _audio->setToolbox(_fixture.toolbox());
}

void TestAudioOutput::cleanup()
{
    // Deleted while the toolbox it was given still exists.
    delete _audio;
    _audio = nullptr;
    _fixture.destroy();
}

void TestAudioOutput::rewrite_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spoken");

    // Milliseconds become whole seconds and the rest is dropped: 1500 gives 1, 2500 gives 2. From
    // 60 seconds on minutes are split off, so 61000 is 1 minute and 1 second.
    QTest::newRow("1500ms")      << "wait 1500ms"        << "wait 1 second";
    QTest::newRow("2500ms")      << "wait 2500ms"        << "wait 2 seconds";
    QTest::newRow("61000ms")     << "wait 61000ms"       << "wait 1 minute and 1 second";
    QTest::newRow("120000ms")    << "wait 120000ms"      << "wait 2 minutes";
    QTest::newRow("125000ms")    << "wait 125000ms"      << "wait 2 minutes and 5 seconds";
    // The conversion starts above 1000; exactly 1000 is still read out as it stands.
    QTest::newRow("1000ms stays") << "wait 1000ms"       << "wait 1000ms";
    QTest::newRow("999ms stays") << "wait 999ms"         << "wait 999ms";
    // The "m" of "ms" must not be taken for metres, nor the one of "mode" in the row further down.
    QTest::newRow("5ms no metres") << "wait 5ms"         << "wait 5ms";
    QTest::newRow("ERR colon")   << "ERR:gyro"           << "error.gyro";
    QTest::newRow("err space")   << "err gyro"           << "error gyro";
    // The RTL at the end of the text stays as it is, while the others are spelled out.
    QTest::newRow("AUTO_RTL")    << "AUTO_RTL after RTL" << "auto Return To Launch after RTL";
    QTest::newRow("RTL")         << "RTL now"            << "Return To Launch now";
    // The leading and the double space come from the replacements and are part of the expected
    // text.
    QTest::newRow("negative metres") << "-5.5 m"         << " negative 5 point 5  meters";
    QTest::newRow("mode untouched") << "5 mode"          << "5 mode";
    QTest::newRow("PREARM")      << "PREARM: check"      << "pre arm: check";
}

void TestAudioOutput::rewrite()
{
    QFETCH(QString, text);
    QFETCH(QString, spoken);
    _audio->say(text);
    QCOMPARE(_spoken, QStringList{spoken});
}

void TestAudioOutput::queueWhileSpeaking()
{
    _state = QTextToSpeech::Speaking;
    _audio->say(QStringLiteral("armed"));
    _audio->say(QStringLiteral("armed"));
    _audio->say(QStringLiteral("disarmed"));
    QVERIFY(_spoken.isEmpty());
    // The repeated "armed" is queued once.
    QCOMPARE(_audio->queuedTexts(), (QStringList{QStringLiteral("armed"), QStringLiteral("disarmed")}));

    // One waiting text per Ready report, oldest first; other states take nothing.
    _audio->_stateChanged(QTextToSpeech::Paused);
    QVERIFY(_spoken.isEmpty());
    _audio->_stateChanged(QTextToSpeech::Ready);
    QCOMPARE(_spoken, QStringList{QStringLiteral("armed")});
    _audio->_stateChanged(QTextToSpeech::Ready);
    // The queue is empty by the third Ready report, which must add nothing.
    _audio->_stateChanged(QTextToSpeech::Ready);
    QCOMPARE(_spoken, (QStringList{QStringLiteral("armed"), QStringLiteral("disarmed")}));

    // A paused engine is handed texts directly.
    _state = QTextToSpeech::Paused;
    _audio->say(QStringLiteral("paused"));
    QCOMPARE(_spoken.last(), QStringLiteral("paused"));
}

void TestAudioOutput::queueKeepsNewestTwentyOne()
{
    _state = QTextToSpeech::Speaking;
    for (int i = 0; i < 25; ++i) {
        _audio->say(QStringLiteral("text %1").arg(i));
    }
    const QStringList queued = _audio->queuedTexts();
    QCOMPARE(queued.count(), 21);
    // 25 texts for 21 places: the oldest four, "text 0" to "text 3", are dropped.
    QCOMPARE(queued.first(), QStringLiteral("text 4"));
    QCOMPARE(queued.last(), QStringLiteral("text 24"));
}

void TestAudioOutput::mutedSaysNothing()
{
    _fixture.toolbox()->settingsManager()->appSettings()->audioMuted()->setRawValue(true);
    _audio->say(QStringLiteral("armed"));
    // The first say() met a ready engine and the second meets a busy one, so muting is checked for
    // direct speech and for the queue.
    _state = QTextToSpeech::Speaking;
    _audio->say(QStringLiteral("disarmed"));
    QVERIFY(_spoken.isEmpty());
    QVERIFY(_audio->queuedTexts().isEmpty());
}

void TestAudioOutput::unitTestModeSaysNothing()
{
    VyrApplication::setRunningUnitTests(true);
    _audio->say(QStringLiteral("armed"));
    QVERIFY(_spoken.isEmpty());
}

void TestAudioOutput::withoutEngineOnlyLogs()
{
    AudioOutput silent(nullptr, _fixture.toolbox(), nullptr);
    silent.say(QStringLiteral("armed"));
    // Without an engine no Ready report would ever empty the queue, so the text must not be kept.
    QVERIFY(silent.queuedTexts().isEmpty());
    QVERIFY(_spoken.isEmpty());
}

void TestAudioOutput::speechAvailable_data()
{
    QTest::addColumn<bool>("withEngine");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("available");
    // The state is Ready here as well, so only the absence of the engine can make the result
    // false.
    QTest::newRow("no engine") << false << int(QTextToSpeech::Ready) << false;
    QTest::newRow("ready") << true << int(QTextToSpeech::Ready) << true;
    QTest::newRow("speaking") << true << int(QTextToSpeech::Speaking) << true;
    // Qt's engine without a speech plug-in
    QTest::newRow("backend error") << true << int(QTextToSpeech::BackendError) << false;
}

void TestAudioOutput::speechAvailable()
{
    QFETCH(bool, withEngine);
    QFETCH(int, state);
    QFETCH(bool, available);
    // Takes effect although the engine already exists, since it reads its state through the
    // pointer set in init().
    _state = static_cast<QTextToSpeech::State>(state);
    QSignalSpy changed(_audio, &AudioOutput::speechAvailableChanged);
    if (!withEngine) {
        _audio->setSpeechEngine(nullptr);
        QCOMPARE(changed.count(), 1);
    }
    QCOMPARE(_audio->speechAvailable(), available);
}

QTEST_GUILESS_MAIN(TestAudioOutput)
#include "tst_AudioOutput.moc"
