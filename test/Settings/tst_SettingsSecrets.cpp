#include <QtTest>

#include "AppSettings.h"
#include "FakeSecretStore.h"
#include "SettingsSecretStore.h"
#include "SettingsTestEnvironment.h"
#include "VyrCorePlugin.h"

#include <QFile>

#include <memory>

// Map-provider access tokens are kept in the credential store, never in the INI file and
// never in the log; without a credential store they last for the session and the user is
// told once.
namespace {

QStringList s_logLines;

void captureMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    s_logLines.append(message);
}

const QString kSecret = QStringLiteral("pk.SECRET-7f3a9c");

} // namespace

class TestSettingsSecrets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void secretSettings_data();
    void secretSettings();
    void tokenGoesToStoreNotIni();
    void tokenIsReadFromStore();
    void builtInDefaultToken();
    void clearTextTokenMovesToStore();
    void clearTextTokenKeptWithoutStore();
    void noStoreKeepsSessionValueAndTellsOnce();
    void changedClearTextTokenGoneWithoutStore_data();
    void changedClearTextTokenGoneWithoutStore();
    void valueTypedWhileStoreAnswersWins();
    void tokensNeverLogged();
    void readFailureLoggedOncePerReason();

private:
    QByteArray _iniContents() const;
    AppSettings* _makeSettings();

    std::unique_ptr<SettingsTestEnvironment>    _env;
    std::unique_ptr<VyrCorePlugin>              _plugin;
    std::unique_ptr<AppSettings>                _settings;
    FakeSecretStore                             _store;
    QStringList                                 _notices;
};

void TestSettingsSecrets::initTestCase()
{
    _env.reset(new SettingsTestEnvironment);
    SettingsSecrets::setStore(&_store);
    SettingsSecrets::setUserNotifier([this](const QString& message) { _notices.append(message); });
}

void TestSettingsSecrets::cleanupTestCase()
{
    SettingsSecrets::setStore(nullptr);
    SettingsSecrets::setUserNotifier(nullptr);
}

void TestSettingsSecrets::init()
{
    _env->clearStore();
    _store.mode = FakeSecretStore::AnswerNow;
    _store.secrets.clear();
    _store.reads = 0;
    _store.writes = 0;
    _notices.clear();
    SettingsSecrets::resetUnavailableReport();
    _plugin.reset(new VyrCorePlugin(nullptr, nullptr));
}

void TestSettingsSecrets::cleanup()
{
    _settings.reset();
    _plugin.reset();
}

QByteArray TestSettingsSecrets::_iniContents() const
{
    QSettings().sync();
    QFile file(_env->iniFile());
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

AppSettings* TestSettingsSecrets::_makeSettings()
{
    _settings.reset(new AppSettings);
    return _settings.get();
}

void TestSettingsSecrets::secretSettings_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("secret");
    QTest::newRow("mapbox")     << "" << "mapboxToken" << true;
    QTest::newRow("esri")       << "" << "esriToken" << true;
    QTest::newRow("vworld")     << "" << "vworldToken" << true;
    QTest::newRow("linz")       << "" << "linzToken" << true;
    QTest::newRow("other group") << "Maps" << "someToken" << true;
    QTest::newRow("account")    << "" << "mapboxAccount" << false;
    QTest::newRow("style")      << "" << "mapboxStyle" << false;
    QTest::newRow("custom url") << "" << "customURL" << false;
}

void TestSettingsSecrets::secretSettings()
{
    QFETCH(QString, group);
    QFETCH(QString, name);
    QFETCH(bool, secret);
    QCOMPARE(SettingsSecrets::isSecret(group, name), secret);
}

void TestSettingsSecrets::tokenGoesToStoreNotIni()
{
    AppSettings* settings = _makeSettings();
    settings->mapboxToken()->setRawValue(kSecret);
    settings->mapboxAccount()->setRawValue(QStringLiteral("pilot"));

    QCOMPARE(_store.secrets.value(QStringLiteral("mapboxToken")), kSecret);
    QSettings store;
    QVERIFY(!store.contains(QStringLiteral("mapboxToken")));
    QCOMPARE(store.value(QStringLiteral("mapboxAccount")).toString(), QStringLiteral("pilot"));
    QVERIFY(!_iniContents().contains(kSecret.toUtf8()));
    QVERIFY(_notices.isEmpty());
}

void TestSettingsSecrets::tokenIsReadFromStore()
{
    _store.secrets.insert(QStringLiteral("esriToken"), kSecret);
    AppSettings* settings = _makeSettings();
    QCOMPARE(settings->esriToken()->rawValue().toString(), kSecret);
    QCOMPARE(_store.writes, 0);     // reading does not write back
}

void TestSettingsSecrets::builtInDefaultToken()
{
    AppSettings* settings = _makeSettings();
    QCOMPARE(settings->linzToken()->rawValue().toString(), QStringLiteral("k7m2xpq9rhw4tzb3nfy8gsl5ejc"));
    QVERIFY(settings->linzToken()->valueEqualsDefault());

    _store.secrets.insert(QStringLiteral("linzToken"), kSecret);
    _settings.reset();
    settings = _makeSettings();
    QCOMPARE(settings->linzToken()->rawValue().toString(), kSecret);
}

void TestSettingsSecrets::clearTextTokenMovesToStore()
{
    QSettings().setValue(QStringLiteral("vworldToken"), kSecret);
    AppSettings* settings = _makeSettings();
    QCOMPARE(settings->vworldToken()->rawValue().toString(), kSecret);
    QCOMPARE(_store.secrets.value(QStringLiteral("vworldToken")), kSecret);
    QVERIFY(!QSettings().contains(QStringLiteral("vworldToken")));
    QVERIFY(!_iniContents().contains(kSecret.toUtf8()));
}

void TestSettingsSecrets::clearTextTokenKeptWithoutStore()
{
    // Nothing is lost: without a credential store the old value stays where it was.
    _store.mode = FakeSecretStore::NoStore;
    QSettings().setValue(QStringLiteral("vworldToken"), kSecret);
    AppSettings* settings = _makeSettings();
    QCOMPARE(settings->vworldToken()->rawValue().toString(), kSecret);
    QVERIFY(QSettings().contains(QStringLiteral("vworldToken")));
    QCOMPARE(_notices.count(), 1);
}

void TestSettingsSecrets::noStoreKeepsSessionValueAndTellsOnce()
{
    _store.mode = FakeSecretStore::NoStore;
    AppSettings* settings = _makeSettings();
    settings->mapboxToken()->setRawValue(kSecret);
    settings->esriToken()->setRawValue(kSecret + QStringLiteral("2"));
    settings->mapboxToken()->setRawValue(kSecret + QStringLiteral("3"));

    QCOMPARE(settings->mapboxToken()->rawValue().toString(), kSecret + QStringLiteral("3"));
    QCOMPARE(settings->esriToken()->rawValue().toString(), kSecret + QStringLiteral("2"));
    QCOMPARE(_notices.count(), 1);
    QVERIFY(!_notices.first().contains(kSecret));
    QVERIFY(!QSettings().contains(QStringLiteral("mapboxToken")));
    QVERIFY(!QSettings().contains(QStringLiteral("esriToken")));
    QVERIFY(!_iniContents().contains(kSecret.toUtf8()));
}

void TestSettingsSecrets::changedClearTextTokenGoneWithoutStore_data()
{
    QTest::addColumn<QString>("newValue");
    QTest::newRow("cleared")  << QString();
    QTest::newRow("replaced") << QStringLiteral("new-token-for-this-session");
}

void TestSettingsSecrets::changedClearTextTokenGoneWithoutStore()
{
    QFETCH(QString, newValue);
    _store.mode = FakeSecretStore::NoStore;
    QSettings().setValue(QStringLiteral("vworldToken"), kSecret);
    AppSettings* settings = _makeSettings();
    QCOMPARE(settings->vworldToken()->rawValue().toString(), kSecret);

    settings->vworldToken()->setRawValue(newValue);
    QCOMPARE(settings->vworldToken()->rawValue().toString(), newValue);
    QVERIFY(!QSettings().contains(QStringLiteral("vworldToken")));
    QVERIFY(!_iniContents().contains(kSecret.toUtf8()));

    // At the next start the old token does not come back (nor is the new one in clear text).
    _settings.reset();
    settings = _makeSettings();
    QCOMPARE(settings->vworldToken()->rawValue().toString(), QString());
    QVERIFY(!_iniContents().contains("new-token"));
}

void TestSettingsSecrets::valueTypedWhileStoreAnswersWins()
{
    _store.secrets.insert(QStringLiteral("mapboxToken"), QStringLiteral("stored-token"));
    _store.mode = FakeSecretStore::HoldAnswers;
    AppSettings* settings = _makeSettings();
    Fact* token = settings->mapboxToken();
    QCOMPARE(token->rawValue().toString(), QString());      // not answered yet
    token->setRawValue(kSecret);
    _store.release();
    QCOMPARE(token->rawValue().toString(), kSecret);
    QCOMPARE(_store.secrets.value(QStringLiteral("mapboxToken")), kSecret);

    // And an answer that arrives later is shown once it comes.
    _settings.reset();
    _store.mode = FakeSecretStore::HoldAnswers;
    settings = _makeSettings();
    QSignalSpy spy(settings->mapboxToken(), &Fact::rawValueChanged);
    _store.release();
    QCOMPARE(settings->mapboxToken()->rawValue().toString(), kSecret);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(_store.writes, 1);     // the loaded value is not written back
}

void TestSettingsSecrets::tokensNeverLogged()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    s_logLines.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);

    QSettings().setValue(QStringLiteral("esriToken"), kSecret);
    _store.secrets.insert(QStringLiteral("vworldToken"), kSecret);
    {
        AppSettings settings;
        settings.esriToken();
        settings.vworldToken();
        settings.mapboxToken()->setRawValue(kSecret);
        _store.mode = FakeSecretStore::NoStore;
        settings.linzToken()->setRawValue(kSecret);
    }

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    for (const QString& line : qAsConst(s_logLines)) {
        QVERIFY2(!line.contains(kSecret), qPrintable(line));
    }
}

QTEST_GUILESS_MAIN(TestSettingsSecrets)
// The General page reads each secret setting each time it opens: a failing store says so once.
void TestSettingsSecrets::readFailureLoggedOncePerReason()
{
    SettingsSecrets::resetUnavailableReport();
    QTest::ignoreMessage(QtWarningMsg, "Credential store read failed: No D-Bus session");
    QVERIFY(SettingsSecrets::reportReadFailure(1, QStringLiteral("No D-Bus session")));
    for (int read = 0; read < 3; read++) {
        QVERIFY(!SettingsSecrets::reportReadFailure(1, QStringLiteral("No D-Bus session")));
    }
    // Another reason is news; a store without an error text is named by its error code.
    QTest::ignoreMessage(QtWarningMsg, "Credential store read failed: error 7");
    QVERIFY(SettingsSecrets::reportReadFailure(7, QString()));
    QVERIFY(!SettingsSecrets::reportReadFailure(7, QStringLiteral("  ")));
}

#include "tst_SettingsSecrets.moc"
