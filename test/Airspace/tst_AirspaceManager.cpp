/*
 * Checks an AirspaceManager built from two null pointers: it names its provider "None", reports
 * airspace as not visible, and stays that way after regions are set. One test calls setROI() from
 * C++ for two data rows and watches the change signal with a spy. The other loads a small QML
 * object whose bindings read the same manager through a context property, so a property missing
 * from the QML side shows up as a failed check.
 */
#include "AirspaceManager.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtTest>

class AirspaceManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void staysOffAndIgnoresRegions_data();
    void staysOffAndIgnoresRegions();
    void qmlBindsToEveryProperty();
};

void AirspaceManagerTest::staysOffAndIgnoresRegions_data()
{
    QTest::addColumn<bool>("planView");
    QTest::addColumn<bool>("reset");
    QTest::newRow("fly view") << false << false;
    QTest::newRow("plan view with reset") << true << true;
}

void AirspaceManagerTest::staysOffAndIgnoresRegions()
{
    QFETCH(bool, planView);
    QFETCH(bool, reset);
    AirspaceManager manager(nullptr, nullptr);
    QSignalSpy      visibleSpy(&manager, &AirspaceManager::airspaceVisibleChanged);
    QCOMPARE(manager.providerName(), QStringLiteral("None"));
    QVERIFY(!manager.airspaceVisible());

    manager.setROI(QGeoCoordinate(47.5, 8.4), QGeoCoordinate(47.3, 8.7), planView, reset);
    // Two default-constructed coordinates are invalid, and such a region must be ignored as
    // quietly as a real one. The call also relies on the default for the fourth argument.
    manager.setROI(QGeoCoordinate(), QGeoCoordinate(), planView);
    QCOMPARE(manager.providerName(), QStringLiteral("None"));
    QVERIFY(!manager.airspaceVisible());
    // Comparing values alone would miss a signal sent without a change, which makes QML evaluate
    // its bindings again.
    QCOMPARE(visibleSpy.count(), 0);
}

void AirspaceManagerTest::qmlBindsToEveryProperty()
{
    // Declared before the engine and so destroyed after it: setContextProperty() takes no
    // ownership, and the bindings must not outlive the manager.
    AirspaceManager manager(nullptr, nullptr);
    QQmlEngine      engine;
    engine.rootContext()->setContextProperty(QStringLiteral("airspaceManager"), &manager);
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nimport QtPositioning 5.15\n"
                      "QtObject {\n"
                      "  property string provider: airspaceManager.providerName\n"
                      "  property bool visible: airspaceManager.airspaceVisible\n"
                      "  property bool sameObject: airspaceManager.weatherInfo === airspaceManager.flightPlan\n"
                      "      && airspaceManager.advisories === airspaceManager.ruleSets\n"
                      "      && airspaceManager.airspaces === airspaceManager.weatherInfo\n"
                      "  property bool hasObject: airspaceManager.weatherInfo !== null\n"
                      "  Component.onCompleted: airspaceManager.setROI(QtPositioning.coordinate(1, 2),\n"
                      "                                                 QtPositioning.coordinate(0, 3), true)\n"
                      "}\n",
                      QUrl());
    // create() evaluates the bindings and runs Component.onCompleted, so setROI() has been called
    // from QML before the checks below.
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("provider").toString(), QStringLiteral("None"));
    QCOMPARE(object->property("visible").toBool(), false);
    QVERIFY(object->property("sameObject").toBool());
    // Needed beside sameObject, which would also be true if the compared properties were all null.
    QVERIFY(object->property("hasObject").toBool());
}

QTEST_MAIN(AirspaceManagerTest)
#include "tst_AirspaceManager.moc"
