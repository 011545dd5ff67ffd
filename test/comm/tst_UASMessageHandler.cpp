/*
 * Calls UASMessageHandler::handleTextMessage() directly with system id, component id, severity and
 * text, then checks the stored list, the counters, the latest error, the signals and the
 * forwarding of critical texts. A manual clock and a recording feedback object stand in as shared
 * instances, which makes time stamps and the repeat limit exact and lets forwarded texts be read
 * back. Severity 0 is the most urgent; 0 to 3 count as errors, 4 and 5 as warnings and the rest as
 * normal.
 */
#include "ProtocolTimeSource.h"
#include "UASMessage.h"
#include "UASMessageHandler.h"
#include "VehicleTestFixture.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>


class UASMessageHandlerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formatting_data();
    void formatting();
    void componentPartAfterSecondComponent();
    void countsBySeverity();
    void takeCountsResets();
    void latestErrorOnlyForErrors();
    void clearKeepsLatestError();
    void criticalForwarding();
    void signalsOnNewText();
    void keepsTheLastTexts();
    void repeatedTextRateLimited();

private:

    // Clock and feedback are members because the shared instance pointers refer to them for the
    // length of a test. Time moves only when a test advances it.
    ManualProtocolTimeSource _clock;
    RecordingUserFeedback    _feedback;
    UASMessageHandler*  _handler = nullptr;
};

void UASMessageHandlerTest::init()
{
    // Built from local date and time, so the stamp reads 14:05:09.250 in whatever time zone the
    // test runs.
    _clock.setMSecsSinceEpoch(QDateTime(QDate(2026, 3, 4), QTime(14, 5, 9, 250)).toMSecsSinceEpoch());
    ProtocolTimeSource::setInstance(&_clock);
    _handler = new UASMessageHandler(nullptr, nullptr);
    // The recorder outlives the single test, so texts forwarded in an earlier one must be cleared.
    _feedback.clear();
    VehicleUserFeedback::setInstance(&_feedback);
}

void UASMessageHandlerTest::cleanup()
{
    // The handler goes first, while the clock and feedback objects are still installed.
    delete _handler;
    _handler = nullptr;
    ProtocolTimeSource::setInstance(nullptr);
    VehicleUserFeedback::setInstance(nullptr);
}

void UASMessageHandlerTest::formatting_data()
{
    QTest::addColumn<int>("severity");
    QTest::addColumn<QString>("expected");

    // The first placeholder takes the style marker, the second the severity label. A label brings
    // its own leading blank, so severity 9 with an empty label still leaves exactly one blank
    // between the time stamp and the text.
    const QString pre = QStringLiteral("<font style=\"%1\">[14:05:09.250]%2 Low battery</font><br/>");
    QTest::newRow("emergency") << 0 << pre.arg("<#E>", " EMERGENCY:");
    QTest::newRow("alert")     << 1 << pre.arg("<#E>", " ALERT:");
    QTest::newRow("critical")  << 2 << pre.arg("<#E>", " Critical:");
    QTest::newRow("error")     << 3 << pre.arg("<#E>", " Error:");
    QTest::newRow("warning")   << 4 << pre.arg("<#I>", " Warning:");
    QTest::newRow("notice")    << 5 << pre.arg("<#I>", " Notice:");
    QTest::newRow("info")      << 6 << pre.arg("<#N>", " Info:");
    QTest::newRow("debug")     << 7 << pre.arg("<#N>", " Debug:");
    QTest::newRow("above 7")   << 9 << pre.arg("<#N>", "");
}

void UASMessageHandlerTest::formatting()
{
    QFETCH(int, severity);
    QFETCH(QString, expected);

    _handler->handleTextMessage(1, 1, severity, QStringLiteral("Low battery"));
    QCOMPARE(_handler->messages().count(), 1);
    UASMessage* message = _handler->messages().first();
    QCOMPARE(message->formattedText(), expected);
    // The plain text stays free of markup, time stamp and label; only formattedText() carries
    // them.
    QCOMPARE(message->text(), QStringLiteral("Low battery"));
    QCOMPARE(message->severity(), severity);
    QCOMPARE(message->componentId(), 1);
}

void UASMessageHandlerTest::componentPartAfterSecondComponent()
{
    _handler->handleTextMessage(1, 1, 2, QStringLiteral("Low battery"));
    _handler->handleTextMessage(1, 2, 6, QStringLiteral("Camera ready"));
    _handler->handleTextMessage(1, 1, 2, QStringLiteral("Low battery"));

    // The component is named only once a second one has been heard. The first entry was formatted
    // when component 1 was alone and is not reworked later, while the third, again from component
    // 1, does name it.
    const auto& list = _handler->messages();
    QCOMPARE(list.count(), 3);
    QCOMPARE(list[0]->formattedText(), QStringLiteral("<font style=\"<#E>\">[14:05:09.250] Critical: Low battery</font><br/>"));
    QCOMPARE(list[1]->formattedText(), QStringLiteral("<font style=\"<#N>\">[14:05:09.250 COMP:2] Info: Camera ready</font><br/>"));
    QCOMPARE(list[2]->formattedText(), QStringLiteral("<font style=\"<#E>\">[14:05:09.250 COMP:1] Critical: Low battery</font><br/>"));
}

void UASMessageHandlerTest::countsBySeverity()
{
    // Severities 0 to 3 make 4 errors, 4 and 5 make 2 warnings, and 6, 7, 8 and -1 make 4 normal
    // texts, so values outside the range fall into the last group. The shared text is no problem
    // for the repeat limit, since the severity differs each time.
    for (int severity : {0, 1, 2, 3, 4, 5, 6, 7, 8, -1}) {
        _handler->handleTextMessage(1, 1, severity, QStringLiteral("t"));
    }
    QCOMPARE(_handler->takeErrorCount(), 4);
    QCOMPARE(_handler->takeWarningCount(), 2);
    QCOMPARE(_handler->takeNormalCount(), 4);
}

void UASMessageHandlerTest::takeCountsResets()
{
    _handler->handleTextMessage(1, 1, 3, QStringLiteral("a"));
    _handler->handleTextMessage(1, 1, 4, QStringLiteral("b"));
    _handler->handleTextMessage(1, 1, 6, QStringLiteral("c"));
    // Reading a counter sets it to zero and leaves the other two alone, so a second reader would
    // get nothing.
    QCOMPARE(_handler->takeErrorCount(), 1);
    QCOMPARE(_handler->takeErrorCount(), 0);
    QCOMPARE(_handler->takeWarningCount(), 1);
    QCOMPARE(_handler->takeWarningCount(), 0);
    QCOMPARE(_handler->takeNormalCount(), 1);
    QCOMPARE(_handler->takeNormalCount(), 0);
}

void UASMessageHandlerTest::latestErrorOnlyForErrors()
{
    QCOMPARE(_handler->latestError(), QString());
    _handler->handleTextMessage(1, 1, 3, QStringLiteral("Compass fault"));
    // The latest error is kept with its label, including the leading blank, but without time stamp
    // or markup.
    QCOMPARE(_handler->latestError(), QStringLiteral(" Error: Compass fault"));
    _handler->handleTextMessage(1, 1, 4, QStringLiteral("Low GPS"));
    _handler->handleTextMessage(1, 1, 7, QStringLiteral("dbg"));
    QCOMPARE(_handler->latestError(), QStringLiteral(" Error: Compass fault"));
    // The newest error replaces the one before; the warning and the debug text above did not.
    _handler->handleTextMessage(1, 1, 0, QStringLiteral("Motor out"));
    QCOMPARE(_handler->latestError(), QStringLiteral(" EMERGENCY: Motor out"));
}

void UASMessageHandlerTest::clearKeepsLatestError()
{
    _handler->handleTextMessage(1, 1, 2, QStringLiteral("Low battery"));
    _handler->handleTextMessage(1, 1, 4, QStringLiteral("Wind"));
    // Set up after the two texts, so the one signal counted comes from clearMessages() and carries
    // the new count, 0.
    QSignalSpy countSpy(_handler, &UASMessageHandler::textMessageCountChanged);
    _handler->clearMessages();
    QCOMPARE(_handler->messages().count(), 0);
    QCOMPARE(countSpy.count(), 1);
    QCOMPARE(countSpy.first().first().toInt(), 0);
    // Clearing also zeroes counters that nobody has read yet.
    QCOMPARE(_handler->takeErrorCount(), 0);
    QCOMPARE(_handler->takeWarningCount(), 0);
    QCOMPARE(_handler->latestError(), QStringLiteral(" Critical: Low battery"));
}

void UASMessageHandlerTest::criticalForwarding()
{
    // Off until the application switches it on.
    _handler->handleTextMessage(1, 1, 2, QStringLiteral("before"));
    QVERIFY(_feedback.criticals.isEmpty());

    // Switching on has no effect on texts already handled: the earlier one does not appear in the
    // list below.
    _handler->enableCriticalMessageForwarding();
    for (int severity = 0; severity <= 8; severity++) {
        _handler->handleTextMessage(1, 1, severity, QStringLiteral("sev%1").arg(severity));
    }
    QCOMPARE(_feedback.criticals, (QStringList{"sev0", "sev1", "sev2", "sev3"}));
}

void UASMessageHandlerTest::signalsOnNewText()
{
    QSignalSpy receivedSpy(_handler, &UASMessageHandler::textMessageReceived);
    QSignalSpy countSpy(_handler, &UASMessageHandler::textMessageCountChanged);
    _handler->handleTextMessage(1, 1, 6, QStringLiteral("one"));
    _handler->handleTextMessage(1, 1, 6, QStringLiteral("two"));
    QCOMPARE(receivedSpy.count(), 2);
    // The signal hands over the very object stored in the list, not a copy.
    QCOMPARE(receivedSpy[1].first().value<UASMessage*>(), _handler->messages().last());
    QCOMPARE(countSpy.count(), 2);
    // The count sent is the length of the list after the text was added.
    QCOMPARE(countSpy[0].first().toInt(), 1);
    QCOMPARE(countSpy[1].first().toInt(), 2);
}

void UASMessageHandlerTest::keepsTheLastTexts()
{
    QSignalSpy countSpy(_handler, &UASMessageHandler::textMessageCountChanged);
    for (int i = 0; i < UASMessageHandler::maxMessages + 100; i++) {
        _handler->handleTextMessage(1, 1, 6, QStringLiteral("text %1").arg(i));
    }
    // The texts are numbered from 0 to maxMessages + 99, so the 100 oldest are dropped and number
    // 100 becomes the first. Numbering also keeps them different, so the repeat limit plays no
    // part.
    QCOMPARE(_handler->messages().count(), UASMessageHandler::maxMessages);
    QCOMPARE(_handler->messages().first()->text(), QStringLiteral("text 100"));
    QCOMPARE(_handler->messages().last()->text(), QStringLiteral("text %1").arg(UASMessageHandler::maxMessages + 99));
    QCOMPARE(countSpy.last().first().toInt(), UASMessageHandler::maxMessages);
}

void UASMessageHandlerTest::repeatedTextRateLimited()
{
    _handler->enableCriticalMessageForwarding();
    // The clock stands still, so all 50 fall into one window and only maxRepeats of them are
    // accepted.
    for (int i = 0; i < 50; i++) {
        _handler->handleTextMessage(1, 1, 2, QStringLiteral("Flood"));
    }
    // The same words from another component or at another severity are other texts.
    _handler->handleTextMessage(1, 2, 2, QStringLiteral("Flood"));
    _handler->handleTextMessage(1, 1, 4, QStringLiteral("Flood"));
    // Both extra texts are stored, hence + 2. Only the one from component 2 is an error and gets
    // forwarded, hence + 1 in the next two lines. Suppressed repeats are neither counted nor
    // forwarded.
    QCOMPARE(_handler->messages().count(), UASMessageHandler::maxRepeats + 2);
    QCOMPARE(_handler->takeErrorCount(), UASMessageHandler::maxRepeats + 1);
    QCOMPARE(_feedback.criticals.count(), UASMessageHandler::maxRepeats + 1);

    // One millisecond before the window ends the text is still suppressed; at exactly
    // repeatWindowMSecs it is accepted. The suppressed attempt in between does not prolong the
    // window.
    _clock.advance(UASMessageHandler::repeatWindowMSecs - 1);
    _handler->handleTextMessage(1, 1, 2, QStringLiteral("Flood"));
    QCOMPARE(_handler->messages().count(), UASMessageHandler::maxRepeats + 2);
    _clock.advance(1);
    _handler->handleTextMessage(1, 1, 2, QStringLiteral("Flood"));
    QCOMPARE(_handler->messages().count(), UASMessageHandler::maxRepeats + 3);
}

int main(int argc, char** argv)
{
    // The application object is created before the test object and destroyed after it. The exit
    // code is the result of qExec(), which is 0 when everything passed.
    QApplication app(argc, argv);
    UASMessageHandlerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_UASMessageHandler.moc"
