/*
 * Compares the platform flags and font choices of ScreenToolsController with what Qt reports on
 * the running system. initTestCase() runs first and points QSettings at a temporary directory,
 * since the font families depend on the stored qLocaleLanguage key. The Korean test writes that
 * key and removes it at its end.
 */
#include "ScreenToolsController.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class tst_ScreenToolsController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void platformFlagsMatchTheRunningSystem();
    void fontFamilies();
    void fontDescent();
    void koreanFontFamilies();

private:
    // A member rather than a local, so the directory exists until the last slot has run.
    QTemporaryDir _settingsDir;
};

void tst_ScreenToolsController::initTestCase()
{
    QVERIFY(_settingsDir.isValid());
    // A default-constructed QSettings finds its store through these two names, and setPath() only
    // affects objects created later. All of this therefore precedes the first use of settings.
    QCoreApplication::setOrganizationName(QStringLiteral("TarvelinTest"));
    QCoreApplication::setApplicationName(QStringLiteral("ScreenToolsControllerTest"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir.path());
}

void tst_ScreenToolsController::platformFlagsMatchTheRunningSystem()
{

    ScreenToolsController controller;
    QVERIFY(!controller.isAndroid());
    QVERIFY(!controller.isiOS());
    QVERIFY(controller.isSerialAvailable());
    QVERIFY(controller.iOSDevice().isEmpty());

    // Exactly one desktop platform is reported, and it is the one this build runs on.
    const int platforms = int(controller.isLinux()) + int(controller.isWindows()) + int(controller.isMacOS());
    QCOMPARE(platforms, 1);
#if defined(Q_OS_LINUX)
    QVERIFY(controller.isLinux());
#elif defined(Q_OS_WIN)
    QVERIFY(controller.isWindows());
#elif defined(Q_OS_MACOS)
    QVERIFY(controller.isMacOS());
#endif
    // Reading by property name takes the route QML takes and must agree with the direct getter.
    QCOMPARE(controller.property("isLinux").toBool(), controller.isLinux());
    QCOMPARE(controller.property("isWindows").toBool(), controller.isWindows());
}

void tst_ScreenToolsController::fontFamilies()
{
    ScreenToolsController controller;
    QCOMPARE(controller.normalFontFamily(), QStringLiteral("Open Sans"));
    QCOMPARE(controller.boldFontFamily(), QStringLiteral("Open Sans Semibold"));
    QCOMPARE(controller.fixedFontFamily(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
}

void tst_ScreenToolsController::fontDescent()
{
    ScreenToolsController controller;
    QCOMPARE(controller.defaultFontDescent(12), double(QFontMetrics(QFont("Open Sans", 12)).descent()));
    QVERIFY(controller.defaultFontDescent(40) > controller.defaultFontDescent(8));
}

void tst_ScreenToolsController::koreanFontFamilies()
{
    // Stored before the controller is built, so that it finds the language in place.
    QSettings().setValue(QStringLiteral("qLocaleLanguage"), int(QLocale::Korean));
    ScreenToolsController controller;
    QCOMPARE(controller.normalFontFamily(), QStringLiteral("NanumGothic"));
    QCOMPARE(controller.boldFontFamily(), QStringLiteral("NanumGothic"));
    QCOMPARE(controller.fixedFontFamily(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    QCOMPARE(controller.defaultFontDescent(12), double(QFontMetrics(QFont("NanumGothic", 12)).descent()));
    QSettings().remove(QStringLiteral("qLocaleLanguage"));
}

// QFontMetrics and QFontDatabase need a QGuiApplication, so the guiless main would not do here.
QTEST_MAIN(tst_ScreenToolsController)
#include "tst_ScreenToolsController.moc"
