/*
 * Looks up vehicle parameters for a panel and waits for those that have not arrived yet. A
 * FakeVehicleAccess is created before each controller; it supplies the vehicles and parameters and
 * records what the controller reports missing or asks to refresh. Component -1 stands for the
 * default component, here 1. The waiting test drives the controller's single-shot timer by hand:
 * while a requested parameter is absent, each expiry starts the timer again, and once all are
 * there the signal is emitted.
 */
#include "Fact.h"
#include "FactPanelController.h"
#include "FakeVehicleAccess.h"

#include <QQmlEngine>
#include <QTimer>
#include <QtTest>

namespace {
// Lifts protected members of the controller into public reach, so that tests can call the check
// and compare the two object pointers.
class ExposedController : public FactPanelController
{
public:
    using FactPanelController::_allParametersExists;
    QObject* uasObject() const { return _uas; }
    QObject* autopilotObject() const { return _autopilot; }
};

// Finds the timer by type among the controller's children, so it relies on that timer being the
// one QTimer there.
QTimer* checkTimer(FactPanelController& controller)
{
    return controller.findChild<QTimer*>();
}

// What the single-shot timer does when it expires, without waiting for it.
void expire(FactPanelController& controller)
{
    QTimer* timer = checkTimer(controller);
    // A failing QVERIFY returns from this helper alone; the calling test is marked as failed but
    // runs on.
    QVERIFY(timer->isActive());
    // Stopping first means that an active timer afterwards was started by the check itself.
    timer->stop();
    // The check is invoked by name through the meta-object. Both sides live in one thread, so it
    // has finished when this call returns.
    QMetaObject::invokeMethod(&controller, "_checkForMissingParameters");
}
} // namespace

class tst_FactPanelController : public QObject
{
    Q_OBJECT

private slots:
    void usesActiveVehicle();
    void offlineVehicleWithoutActive();
    void existingParameter();
    void missingParameterReported();
    void missingParameterSilent();
    void parameterExistsReportsNothing();
    void allParametersExists();
    void missingParametersArriveLater();
};

void tst_FactPanelController::usesActiveVehicle()
{
    FakeVehicleAccess access;
    ExposedController controller;
    QCOMPARE(controller.vehicle(), &access.active);
    // QML reads the vehicle through this property, so it must agree with the C++ getter.
    QCOMPARE(controller.property("vehicle").value<QObject*>(), &access.active);
    QCOMPARE(controller.uasObject(), &access.uasObject);
    QCOMPARE(controller.autopilotObject(), &access.autopilotObject);
}

void tst_FactPanelController::offlineVehicleWithoutActive()
{
    // The argument false leaves the access without an active vehicle. The offline vehicle stands
    // in, and there is no uas or autopilot object to go with it.
    FakeVehicleAccess access(false);
    ExposedController controller;
    QCOMPARE(controller.vehicle(), &access.offline);
    QVERIFY(controller.uasObject() == nullptr);
    QVERIFY(controller.autopilotObject() == nullptr);
}

void tst_FactPanelController::existingParameter()
{
    FakeVehicleAccess access;
    Fact* fact = access.addParameter(1, QStringLiteral("RC_MAP_ROLL"));
    FactPanelController controller;
    QCOMPARE(controller.getParameterFact(-1, QStringLiteral("RC_MAP_ROLL")), fact);
    // A parentless QObject returned from an invokable method would otherwise belong to the
    // JavaScript engine, which could delete a fact the C++ side still uses.
    QCOMPARE(QQmlEngine::objectOwnership(fact), QQmlEngine::CppOwnership);
    QVERIFY(access.missing.isEmpty());
}

void tst_FactPanelController::missingParameterReported()
{
    FakeVehicleAccess access;
    access.defaultComponent = 1;
    FactPanelController controller;

    // The expected message has to be announced before the call. It names component 1, not -1, so
    // the default is resolved before reporting.
    QTest::ignoreMessage(QtWarningMsg, "Missing parameter: 1:BAT_CAPACITY");
    QVERIFY(controller.getParameterFact(-1, QStringLiteral("BAT_CAPACITY")) == nullptr);
    QCOMPARE(access.missing, (QList<QPair<int, QString>>{{1, QStringLiteral("BAT_CAPACITY")}}));

    // An explicit component is reported as given and not replaced by the default.
    QTest::ignoreMessage(QtWarningMsg, "Missing parameter: 154:CAM_MODE");
    QVERIFY(controller.getParameterFact(154, QStringLiteral("CAM_MODE")) == nullptr);
    QCOMPARE(access.missing.last(), qMakePair(154, QStringLiteral("CAM_MODE")));
}

void tst_FactPanelController::missingParameterSilent()
{
    FakeVehicleAccess access;
    FactPanelController controller;
    // The third argument turns reporting off: the result is still null, but nothing is recorded.
    QVERIFY(controller.getParameterFact(-1, QStringLiteral("BAT_CAPACITY"), false) == nullptr);
    QVERIFY(access.missing.isEmpty());
}

void tst_FactPanelController::parameterExistsReportsNothing()
{
    FakeVehicleAccess access;
    access.addParameter(1, QStringLiteral("A"));
    FactPanelController controller;
    QVERIFY(controller.parameterExists(-1, QStringLiteral("A")));
    QVERIFY(!controller.parameterExists(-1, QStringLiteral("B")));
    // The name exists on component 1, but a parameter counts solely on the component asked for.
    QVERIFY(!controller.parameterExists(2, QStringLiteral("A")));
    QVERIFY(access.missing.isEmpty());
}

void tst_FactPanelController::allParametersExists()
{
    FakeVehicleAccess access;
    access.addParameter(1, QStringLiteral("A"));
    ExposedController controller;

    QTest::ignoreMessage(QtWarningMsg, "Missing parameter: 1:B");
    QTest::ignoreMessage(QtWarningMsg, "Missing parameter: 1:C");
    // The list has the existing A between two missing names. Both B and C are reported in order,
    // so the search does not stop at the first gap.
    QVERIFY(!controller._allParametersExists({QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")}));
    QCOMPARE(access.missing, (QList<QPair<int, QString>>{{1, QStringLiteral("B")}, {1, QStringLiteral("C")}}));

    QVERIFY(controller._allParametersExists({QStringLiteral("A")}));
}

void tst_FactPanelController::missingParametersArriveLater()
{
    FakeVehicleAccess access;
    FactPanelController controller;
    QSignalSpy available(&controller, &FactPanelController::missingParametersAvailable);
    QTimer* timer = checkTimer(controller);
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 500);
    QVERIFY(timer->isSingleShot());
    QVERIFY(!timer->isActive());

    controller.getMissingParameters({QStringLiteral("A"), QStringLiteral("B")});
    // The refresh is requested for both names at once, on the default component.
    QCOMPARE(access.refreshed, (QList<QPair<int, QString>>{{1, QStringLiteral("A")}, {1, QStringLiteral("B")}}));
    QVERIFY(timer->isActive());

    // First expiry: nothing has arrived, the check runs again.
    expire(controller);
    QCOMPARE(available.count(), 0);
    QVERIFY(timer->isActive());

    access.addParameter(1, QStringLiteral("A"));
    // One of two is not enough: with A present and B absent the wait goes on.
    expire(controller);
    QCOMPARE(available.count(), 0);
    QVERIFY(timer->isActive());

    // A parameter on another component does not count: the wait is for component 1.
    access.addParameter(2, QStringLiteral("B"));
    expire(controller);
    QCOMPARE(available.count(), 0);

    access.addParameter(1, QStringLiteral("B"));
    expire(controller);
    // Now both are on component 1. The signal comes once for the whole list, and the timer stays
    // stopped.
    QCOMPARE(available.count(), 1);
    QVERIFY(!timer->isActive());
}

QTEST_MAIN(tst_FactPanelController)
#include "tst_FactPanelController.moc"
