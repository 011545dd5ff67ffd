#include <QtTest>

#include "CmdLineOptParser.h"

#include <iterator>
#include <vector>

class TestCmdLineOptParser : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

// Found flags of the application's five options in table order, then the logging value.
using Flags = QVector<bool>;
Q_DECLARE_METATYPE(Flags)

void TestCmdLineOptParser::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Flags>("found");
    QTest::addColumn<QString>("loggingValue");

    const Flags none{false, false, false, false, false};
    QTest::newRow("no arguments") << QStringList() << none << QString();
    QTest::newRow("program path is skipped") << QStringList() << none << QString();
    QTest::newRow("clear settings") << QStringList{"--clear-settings"} << Flags{true, false, false, false, false} << QString();
    QTest::newRow("capitals anywhere") << QStringList{"--CLEAR-Settings"} << Flags{true, false, false, false, false} << QString();
    QTest::newRow("value on an option without one") << QStringList{"--clear-settings:whatever"} << Flags{true, false, false, false, false} << QString();
    QTest::newRow("longer name is not the option") << QStringList{"--clear-settingsX"} << none << QString();
    QTest::newRow("single dash is not the option") << QStringList{"-clear-settings"} << none << QString();
    QTest::newRow("logging two names") << QStringList{"--logging:LinkManagerLog,VehicleLog"}
                                       << Flags{false, false, true, false, false} << QStringLiteral("LinkManagerLog,VehicleLog");
    QTest::newRow("value keeps its case") << QStringList{"--LOGGING:MixedCaseLog"}
                                          << Flags{false, false, true, false, false} << QStringLiteral("MixedCaseLog");
    QTest::newRow("logging alone") << QStringList{"--logging"} << Flags{false, false, true, false, false} << QString();
    QTest::newRow("logging with empty value") << QStringList{"--logging:"} << Flags{false, false, true, false, false} << QString();
    QTest::newRow("last logging wins") << QStringList{"--logging:A", "--logging:B"}
                                       << Flags{false, false, true, false, false} << QStringLiteral("B");
    QTest::newRow("all five") << QStringList{"--log-output", "--fake-mobile", "--clear-cache", "--logging:full", "--clear-settings"}
                              << Flags{true, true, true, true, true} << QStringLiteral("full");
    QTest::newRow("unknown ignored") << QStringList{"--unknown", "plain", "--clear-cache"}
                                     << Flags{false, true, false, false, false} << QString();
    QTest::newRow("angle is not an option here") << QStringList{"-angle", "-swrast"} << none << QString();
}

void TestCmdLineOptParser::parse()
{
    QFETCH(QStringList, args);
    QFETCH(Flags, found);
    QFETCH(QString, loggingValue);

    std::vector<QByteArray> storage;
    storage.emplace_back("/usr/bin/Ostrevane");
    for (const QString& arg : args) {
        storage.push_back(arg.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& arg : storage) {
        argv.push_back(arg.data());
    }

    // Flags start true to show that the parser resets them.
    bool clearSettings = true, clearCache = true, logging = true, fakeMobile = true, logOutput = true;
    QString loggingOptions;
    CmdLineOpt_t table[] = {
        { "--clear-settings", &clearSettings, nullptr },
        { "--clear-cache",    &clearCache,    nullptr },
        { "--logging",        &logging,       &loggingOptions },
        { "--fake-mobile",    &fakeMobile,    nullptr },
        { "--log-output",     &logOutput,     nullptr },
    };
    parseCommandLineOptions(static_cast<int>(argv.size()), argv.data(), table, std::size(table));

    QCOMPARE((Flags{clearSettings, clearCache, logging, fakeMobile, logOutput}), found);
    QCOMPARE(loggingOptions, loggingValue);
}

QTEST_GUILESS_MAIN(TestCmdLineOptParser)
#include "tst_CmdLineOptParser.moc"
