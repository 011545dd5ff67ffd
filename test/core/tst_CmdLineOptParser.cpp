/*
 * Runs two command-line parsers over rows of arguments: parseCommandLineOptions, which fills a
 * table of double-dash options, and openGLSwitchFromArguments, which picks a graphics attribute
 * from single-dash switches. Each row's list goes through Argv, which turns it into an argc and
 * argv pair with a program path in front. The parsers write into local variables of the test, and
 * these are then compared with the row's expected columns. Rows share no state, so their order
 * does not matter.
 */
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
    void openGLSwitch_data();
    void openGLSwitch();
};

namespace {
// Owns the argument bytes and the pointer table over them, so an Argv must outlive the parser
// call. The table has no null entry after the last argument: argc() is the only mark of its end.
struct Argv
{
    explicit Argv(const QStringList& args)
    {
        storage.emplace_back("/usr/bin/Ostrevane");
        for (const QString& arg : args) {
            storage.push_back(arg.toLocal8Bit());
        }
        // The pointers are taken in a second pass, once storage has its final size. The loop
        // variable is a non-const reference, so data() gives the writable buffer of the stored
        // array and not that of a copy.
        for (QByteArray& arg : storage) {
            pointers.push_back(arg.data());
        }
    }
    int argc() const { return static_cast<int>(pointers.size()); }
    char** argv() { return pointers.data(); }

    std::vector<QByteArray> storage;
    std::vector<char*>      pointers;
};
}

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
    // This option has no value pointer in the table, so the text after the colon is dropped while
    // the flag is still set.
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
    // The arguments stand in another order than the table, which shows that matching goes by name
    // and not by position.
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

    Argv argv(args);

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
    parseCommandLineOptions(argv.argc(), argv.argv(), table, std::size(table));

    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE((Flags{clearSettings, clearCache, logging, fakeMobile, logOutput}), found);
    QCOMPARE(loggingOptions, loggingValue);
}

void TestCmdLineOptParser::openGLSwitch_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("attribute");   // -1: none
    QTest::newRow("none") << QStringList{"--clear-cache"} << -1;
    QTest::newRow("angle") << QStringList{"-angle"} << int(Qt::AA_UseOpenGLES);
    QTest::newRow("angle twice") << QStringList{"-angle", "-angle"} << int(Qt::AA_UseOpenGLES);
    QTest::newRow("angle before swrast") << QStringList{"-angle", "-swrast"} << int(Qt::AA_UseOpenGLES);
    // The first switch on the command line decides: here -swrast comes before -angle and gives
    // AA_UseSoftwareOpenGL, the reverse of the row above.
    QTest::newRow("swrast before angle") << QStringList{"-swrast", "-angle"} << int(Qt::AA_UseSoftwareOpenGL);
    QTest::newRow("capitals select nothing") << QStringList{"-ANGLE", "-SWRAST"} << -1;
    QTest::newRow("double dash is not the switch") << QStringList{"--angle"} << -1;
}

void TestCmdLineOptParser::openGLSwitch()
{
    QFETCH(QStringList, args);
    QFETCH(int, attribute);
    Argv argv(args);
    // Starts at an attribute that no row expects, so a call that returns true without writing
    // found fails the comparison.
    Qt::ApplicationAttribute found = Qt::AA_DontShowIconsInMenus;
    const bool any = openGLSwitchFromArguments(argv.argc(), argv.argv(), found);
    QCOMPARE(any ? int(found) : -1, attribute);
}

QTEST_GUILESS_MAIN(TestCmdLineOptParser)
#include "tst_CmdLineOptParser.moc"
