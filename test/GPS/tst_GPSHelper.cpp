/*
 * Runs the callback helpers a receiver driver inherits, with no device attached. A probe driver is
 * built with testCallback and the address of a CallbackLog, so what a helper asks for is written
 * to that log and answered from it. Each test puts its answer into the log first, calls a helper,
 * then compares the helper's result with what the callback saw. The log must therefore live as
 * long as the driver that points to it.
 */
#include "GPSHelper.h"

#include <QtTest>

#include <cstring>
#include <vector>

namespace {

/// What the owner's side of the callback saw and answers.
struct CallbackLog {
    std::vector<GPSCallbackType> kinds;
    unsigned readTimeout = 0;
    int readBufferSize = 0;
    int readAnswer = 0;
    std::vector<uint8_t> written;
    int writeAnswer = -2;  ///< -2: accept everything
    int baud = 0;
    int baudAnswer = 0;
    SurveyInReport surveyIn;
};

int testCallback(GPSCallbackType type, void* data, int data1, void* user)
{
    auto* log = static_cast<CallbackLog*>(user);
    log->kinds.push_back(type);
    switch (type) {
    case GPSCallbackType::ReadDevice:
        // A read request carries its timeout inside the buffer that is to be filled. It is copied
        // out with memcpy because a byte buffer need not be aligned for an unsigned.
        std::memcpy(&log->readTimeout, data, sizeof(unsigned));
        log->readBufferSize = data1;
        return log->readAnswer;
    case GPSCallbackType::WriteDevice: {
        const auto* bytes = static_cast<const uint8_t*>(data);
        log->written.insert(log->written.end(), bytes, bytes + data1);
        // The bytes are logged before the answer is chosen, so a refused write still shows what
        // was offered. With -2 a write of 5 bytes answers 5; a 3 or -1 goes back as it is.
        return log->writeAnswer == -2 ? data1 : log->writeAnswer;
    }
    case GPSCallbackType::SetBaud:
        log->baud = data1;
        return log->baudAnswer;
    case GPSCallbackType::SurveyInUpdate:
        log->surveyIn = *static_cast<SurveyInReport*>(data);
        return 0;
    default:
        return 0;
    }
}

/// The smallest driver: exposes the callback helpers every receiver driver uses.
class ProbeDriver : public GPSBaseStationSupport
{
public:
    using GPSBaseStationSupport::GPSBaseStationSupport;
    // The tests call none of these three; they only need the helpers that are made public below.
    int configure(unsigned&, const ReceiverConfig&) override { return -1; }
    int receive(unsigned) override { return -1; }
    int reset(ResetKind) override { return -2; }

    using GPSHelper::readDevice;
    using GPSHelper::writeDevice;
    using GPSHelper::setBaudrate;
    using GPSHelper::reportSurveyIn;
};

} // namespace

class tst_GPSHelper : public QObject
{
    Q_OBJECT

private slots:
    void readPassesTheTimeoutAndRefusesOverlongAnswers_data();
    void readPassesTheTimeoutAndRefusesOverlongAnswers();
    void shortWriteIsAnError_data();
    void shortWriteIsAnError();
    void baudAndSurveyInGoThroughTheCallback();
};

void tst_GPSHelper::readPassesTheTimeoutAndRefusesOverlongAnswers_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("expected");
    QTest::newRow("bytes") << 17 << 17;
    QTest::newRow("full buffer") << 64 << 64;
    QTest::newRow("timeout") << 0 << 0;
    QTest::newRow("error") << -1 << -1;
    // An answer of 65 cannot be true for a 64-byte buffer and must become -1, while exactly 64 is
    // still a valid read.
    QTest::newRow("more than the buffer") << 65 << -1;
}

void tst_GPSHelper::readPassesTheTimeoutAndRefusesOverlongAnswers()
{
    QFETCH(int, answer);
    QFETCH(int, expected);
    CallbackLog log;
    log.readAnswer = answer;
    GPSPositionReport position;
    ProbeDriver driver(testCallback, &log, &position, nullptr);
    uint8_t buffer[64] = {};
    QCOMPARE(driver.readDevice(buffer, sizeof(buffer), 250), expected);
    QCOMPARE(log.readTimeout, 250u);
    QCOMPARE(log.readBufferSize, 64);
}

void tst_GPSHelper::shortWriteIsAnError_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("expected");
    QTest::newRow("complete") << -2 << 5;
    QTest::newRow("short") << 3 << -1;
    QTest::newRow("error") << -1 << -1;
}

void tst_GPSHelper::shortWriteIsAnError()
{
    QFETCH(int, answer);
    QFETCH(int, expected);
    CallbackLog log;
    log.writeAnswer = answer;
    ProbeDriver driver(testCallback, &log, nullptr, nullptr);
    const uint8_t bytes[] = {0xB5, 0x62, 0x06, 0x04, 0x00};
    QCOMPARE(driver.writeDevice(bytes, 5), expected);
    // Holds in all three rows: after an answer of 3 the remaining two bytes are not offered again,
    // or the log would be longer than five.
    QCOMPARE(log.written, std::vector<uint8_t>(bytes, bytes + 5));
}

void tst_GPSHelper::baudAndSurveyInGoThroughTheCallback()
{
    CallbackLog log;
    ProbeDriver driver(testCallback, &log, nullptr, nullptr);
    QCOMPARE(driver.setBaudrate(115200), 0);
    QCOMPARE(log.baud, 115200);
    // Any answer but 0 would do here: the helper turns the 5 into -1 instead of passing it on.
    log.baudAnswer = 5;
    QCOMPARE(driver.setBaudrate(9600), -1);

    SurveyInReport report;
    report.latitude = 47.5;
    report.meanAccuracy = 1200;
    report.flags = SurveyInReport::Valid | SurveyInReport::Active;
    driver.reportSurveyIn(report);
    QCOMPARE(log.surveyIn.latitude, 47.5);
    QCOMPARE(log.surveyIn.meanAccuracy, 1200u);
    QCOMPARE(int(log.surveyIn.flags), 3);
    // The list holds every callback made so far, in order, so an extra or missing call fails here
    // even if the values above match.
    QCOMPARE(log.kinds, (std::vector<GPSCallbackType>{GPSCallbackType::SetBaud, GPSCallbackType::SetBaud,
                                                       GPSCallbackType::SurveyInUpdate}));
    QCOMPARE(int(GPSCallbackType::SetSystemClock), 5);
}

QTEST_GUILESS_MAIN(tst_GPSHelper)
#include "tst_GPSHelper.moc"
