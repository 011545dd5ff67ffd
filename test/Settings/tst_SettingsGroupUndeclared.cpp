/*
 * main() plays two roles, chosen by an environment variable: normally it runs the test class, and
 * with VYR_UNDECLARED_CHILD set it asks one group for one setting and exits. Each data row starts
 * such a child, passes it the two names through the environment and judges its exit code and error
 * output. The test itself thus survives the end of the process it provokes.
 */
#include <QtTest>

#include "SettingsGroup.h"
#include "SettingsTestEnvironment.h"

#include <QProcess>

// Asking a settings group for a setting that its metadata file does not declare ends the
// process with exit code -1. The fault is provoked in a child process (this program run
// again with VYR_UNDECLARED_CHILD set).
namespace {

class ProbeGroup : public SettingsGroup
{
public:
    explicit ProbeGroup(const QString& name)
        : SettingsGroup(name, QStringLiteral("Probe"))
    {
    }

    SettingsFact* create(const QString& factName) { return _createSettingsFact(factName); }
};

int runChild()
{
    // Declared before the group, so it is set up first and, as locals are destroyed in reverse
    // order, outlives it.
    SettingsTestEnvironment env;
    ProbeGroup group(qEnvironmentVariable("VYR_UNDECLARED_GROUP"));
    group.create(qEnvironmentVariable("VYR_UNDECLARED_FACT"));
    return 0;   // reached only when the setting exists
}

} // namespace

class TestSettingsGroupUndeclared : public QObject
{
    Q_OBJECT

private slots:
    void undeclaredSettingEndsProcess_data();
    void undeclaredSettingEndsProcess();
};

void TestSettingsGroupUndeclared::undeclaredSettingEndsProcess_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("fact");
    QTest::addColumn<bool>("ends");

    QTest::newRow("undeclared")         << "FlyView" << "noSuchSetting" << true;
    QTest::newRow("missing file")       << "NoSuchGroup" << "anything" << true;
    QTest::newRow("units file is empty") << "Units" << "speedUnits" << true;
    QTest::newRow("declared")           << "FlyView" << "lockNoseUpCompass" << false;
}

void TestSettingsGroupUndeclared::undeclaredSettingEndsProcess()
{
    QFETCH(QString, group);
    QFETCH(QString, fact);
    QFETCH(bool, ends);

    // The map replaces the child's whole environment, so it starts as a copy of this process's
    // own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VYR_UNDECLARED_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("VYR_UNDECLARED_GROUP"), group);
    environment.insert(QStringLiteral("VYR_UNDECLARED_FACT"), fact);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    if (ends) {
        // Unix passes on only the low eight bits of an exit status, so -1 arrives as 0xFF.
        QCOMPARE(child.exitCode(), 255);    // exit(-1)
        QVERIFY2(errors.contains(QStringLiteral("Fact name")), qPrintable(errors));
        QVERIFY2(errors.contains(fact), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral(":/json/%1.SettingsGroup.json").arg(group)), qPrintable(errors));
    } else {
        QCOMPARE(child.exitCode(), 0);
    }
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Tested before qExec(): a child that ran the tests would start children of its own without
    // end.
    if (qEnvironmentVariableIsSet("VYR_UNDECLARED_CHILD")) {
        return runChild();
    }
    TestSettingsGroupUndeclared test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SettingsGroupUndeclared.moc"
