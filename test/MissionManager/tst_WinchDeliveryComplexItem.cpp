/*
 * Checks a mission item that turns two facts, a descend height and a script timeout, into a single
 * mission command, and that saves, loads and shows them in a QML editor. Before each test a fresh
 * toolbox, terrain source and plan are made, and the items live on the stack of the test so that
 * they are gone before the plan is deleted. Changing the height recalculates the timeout, so tests
 * that want a timeout of their own set the height first. The editor test watches the process-wide
 * message handler to prove that the QML loads without warnings.
 */
#include "MissionItem.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VyrQmlTypes.h"
#include "WinchDeliveryComplexItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

class TestWinchDeliveryComplexItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newItemSendsOneScriptCommand();
    void heightSetsTimeout();
    void sequenceNumbers();
    void saveAndLoad();
    void loadErrors_data();
    void loadErrors();
    void editorLoadsWithoutWarnings();

private:
    // Members that are rebuilt for every test: init makes them in the order fixture, terrain,
    // plan, and cleanup takes them down in reverse.
    VehicleTestFixture                          _fixture;
    PlanMasterController*                       _plan = nullptr;
    std::unique_ptr<FakeTerrainAnswerSource>    _terrain;
};

// Runs once before all tests, whereas init and cleanup run around each of them.
void TestWinchDeliveryComplexItem::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("WinchDeliveryTest"));
}

void TestWinchDeliveryComplexItem::init()
{
    _fixture.setUp();
    _terrain.reset(new FakeTerrainAnswerSource);
    // The plan is made from the toolbox of the fixture, for an ArduPilot quadrotor, and has to
    // come after setUp.
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_ARDUPILOTMEGA, MAV_TYPE_QUADROTOR);
}

void TestWinchDeliveryComplexItem::cleanup()
{
    // The plan goes first because it was built on the toolbox that tearDown takes away. The
    // pointer is cleared so that it does not dangle between tests.
    delete _plan;
    _plan = nullptr;
    _terrain.reset();
    _fixture.tearDown();
}

void TestWinchDeliveryComplexItem::newItemSendsOneScriptCommand()
{
    WinchDeliveryComplexItem item(_plan, false);
    QVERIFY(!item.dirty());
    QCOMPARE(item.patternName(), QStringLiteral("Winch Delivery"));
    QCOMPARE(item.abbreviation(), QStringLiteral("Deliver"));
    QVERIFY(!item.specifiesCoordinate());
    QVERIFY(!item.isIncomplete());
    // Until the plan has a home position there is no altitude to report, and the answer is NaN.
    // Afterwards the entry and the maximum altitude are both the 320 m of the home position.
    QVERIFY(std::isnan(item.amslEntryAlt()));
    _plan->missionController()->setPlannedHomePosition(QGeoCoordinate(47, 8, 320));
    QCOMPARE(item.amslEntryAlt(), 320.0);
    QCOMPARE(item.maxAMSLAltitude(), 320.0);

    // Receives ownership of the appended commands. The list holds plain pointers, and the commands
    // are deleted together with this object at the end of the test.
    QObject parent;
    QList<MissionItem*> items;
    item.appendMissionItems(items, &parent);
    QCOMPARE(items.count(), 1);
    const MissionItem* command = items.first();
    QCOMPARE(int(command->command()), 42702);
    QCOMPARE(command->frame(), MAV_FRAME_MISSION);
    QCOMPARE(command->param1(), 100.0);
    // The second parameter carries the timeout and the third the height, here with their default
    // values of 60 and 10.
    QCOMPARE(command->param2(), 60.0);
    QCOMPARE(command->param3(), 10.0);
    for (double param : { command->param4(), command->param5(), command->param6(), command->param7() }) {
        QCOMPARE(param, 0.0);
    }
    QVERIFY(command->autoContinue());
    QCOMPARE(command->parent(), &parent);
}

void TestWinchDeliveryComplexItem::heightSetsTimeout()
{
    WinchDeliveryComplexItem item(_plan, false);
    item.maxDescendHeight()->setRawValue(25.0);
    // Setting the height also sets the timeout. Both pairs in this test, 25 with 90 and 10 with
    // 60, fit twice the height plus 40.
    QCOMPARE(item.scriptTimeTimeout()->rawValue().toDouble(), 90.0);
    QVERIFY(item.dirty());
    item.maxDescendHeight()->setRawValue(10.0);
    QCOMPARE(item.scriptTimeTimeout()->rawValue().toDouble(), 60.0);

    // Cleared so that the next check shows the timeout edit marking the item as changed by itself.
    item.setDirty(false);
    item.scriptTimeTimeout()->setRawValue(120.0);
    QVERIFY(item.dirty());
    // A timeout set directly stays as given. The height is not adjusted to match: the command
    // below still carries 10.
    QCOMPARE(item.scriptTimeTimeout()->rawValue().toDouble(), 120.0);

    // The sent command follows the facts.
    QObject parent;
    QList<MissionItem*> items;
    item.appendMissionItems(items, &parent);
    QCOMPARE(items.first()->param2(), 120.0);
    QCOMPARE(items.first()->param3(), 10.0);
}

void TestWinchDeliveryComplexItem::sequenceNumbers()
{
    WinchDeliveryComplexItem item(_plan, false);
    QSignalSpy lastSpy(&item, &VisualMissionItem::lastSequenceNumberChanged);
    item.setSequenceNumber(7);
    QCOMPARE(item.sequenceNumber(), 7);
    // The item sends one command, so its first and last sequence numbers are equal, and setting
    // one must announce the other exactly once.
    QCOMPARE(item.lastSequenceNumber(), 7);
    QCOMPARE(lastSpy.count(), 1);
    QCOMPARE(lastSpy.first().first().toInt(), 7);

    QObject parent;
    QList<MissionItem*> items;
    item.appendMissionItems(items, &parent);
    QCOMPARE(items.first()->sequenceNumber(), 7);
}

void TestWinchDeliveryComplexItem::saveAndLoad()
{
    WinchDeliveryComplexItem original(_plan, false);
    original.maxDescendHeight()->setRawValue(25.0);
    // The timeout has to be set after the height. In the other order the height would replace 120
    // with its own 90.
    original.scriptTimeTimeout()->setRawValue(120.0);
    QJsonArray saved;
    original.save(saved);
    const QJsonObject object = saved.first().toObject();
    QCOMPARE(object[QStringLiteral("version")].toInt(), 3);
    QCOMPARE(object[QStringLiteral("type")].toString(), QStringLiteral("ComplexItem"));
    QCOMPARE(object[QStringLiteral("complexItemType")].toString(), QStringLiteral("WinchDelivery"));

    WinchDeliveryComplexItem loaded(_plan, false);
    QString error;
    QVERIFY2(loaded.load(object, 4, error), qPrintable(error));
    QCOMPARE(loaded.maxDescendHeight()->rawValue().toDouble(), 25.0);
    // Getting 120 back, and not the 90 that belongs to a height of 25, shows that loading keeps
    // the saved timeout instead of deriving it again.
    QCOMPARE(loaded.scriptTimeTimeout()->rawValue().toDouble(), 120.0);
    QCOMPARE(loaded.sequenceNumber(), 4);
}

void TestWinchDeliveryComplexItem::loadErrors_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("message");

    // Each row has a single defect, so the error can be traced to one check. Timeout 70 and height
    // 15 differ from the defaults, so values taken over too early would be noticed.
    QTest::newRow("version 2")      << R"({"version": 2, "type": "ComplexItem", "complexItemType": "WinchDelivery", "scriptTimeTimeout": 70, "maxDescendHeight": 15})"
                                    << "WinchDelivery version 2 not supported";
    QTest::newRow("other type")     << R"({"version": 3, "type": "ComplexItem", "complexItemType": "survey", "scriptTimeTimeout": 70, "maxDescendHeight": 15})"
                                    << "does not support loading this complex mission item type: ComplexItem:survey";
    QTest::newRow("height missing") << R"({"version": 3, "type": "ComplexItem", "complexItemType": "WinchDelivery", "scriptTimeTimeout": 70})"
                                    << "maxDescendHeight";
}

void TestWinchDeliveryComplexItem::loadErrors()
{
    QFETCH(QString, json);
    QFETCH(QString, message);

    WinchDeliveryComplexItem item(_plan, false);
    QString error;
    QVERIFY(!item.load(QJsonDocument::fromJson(json.toUtf8()).object(), 3, error));
    // Matching a part of the text is enough; the row with the missing height just needs the name
    // of the key to appear.
    QVERIFY2(error.contains(message), qPrintable(error));
    // Nothing changed before the checks passed.
    QCOMPARE(item.sequenceNumber(), 0);
    QCOMPARE(item.maxDescendHeight()->rawValue().toDouble(), 10.0);
    QCOMPARE(item.scriptTimeTimeout()->rawValue().toDouble(), 60.0);
}

namespace {
// A message handler is a plain function without an object, so what it collects and the handler it
// replaced are kept at namespace level.
QStringList qmlWarnings;
QtMessageHandler previousHandler = nullptr;
void captureWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        qmlWarnings.append(message);
    }
    // Messages are passed on so that they still reach the test log, except debug output, which is
    // dropped while the capture is active.
    if (previousHandler && type != QtDebugMsg) {
        previousHandler(type, context, message);
    }
}
} // namespace

void TestWinchDeliveryComplexItem::editorLoadsWithoutWarnings()
{
    // The QML types must be registered before the component below is compiled, since the editor
    // may import them.
    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
    WinchDeliveryComplexItem item(_plan, false);
    QCOMPARE(item.editorQml(), QStringLiteral("qrc:/qml/WinchDeliveryEditor.qml"));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qml"));
    qmlWarnings.clear();
    // From here until the old handler is restored there are no checks. A failing check returns
    // from the function and would leave the capture installed, so results are stored and tested at
    // the end.
    previousHandler = qInstallMessageHandler(captureWarnings);
    QQmlComponent component(&engine, QUrl(item.editorQml()));
    // The mission item is handed over as an initial property, so it is set before the editor's
    // bindings are first evaluated. The item, engine and component are declared earlier and
    // therefore outlive the editor.
    std::unique_ptr<QObject> editor(component.createWithInitialProperties({ { QStringLiteral("missionItem"), QVariant::fromValue<QObject*>(&item) } }));
    QCoreApplication::processEvents();
    // If creation failed, the null test makes this false instead of crashing, and the error text
    // of the component is reported further down.
    const bool hiddenWhileNotCurrent = editor && !editor->property("visible").toBool();
    item.setIsCurrentItem(true);
    QCoreApplication::processEvents();
    const bool shownWhenCurrent = editor && editor->property("visible").toBool();
    // The editor must also load without warnings when there is no mission item, so its bindings
    // have to cope with an empty one.
    std::unique_ptr<QObject> empty(component.createWithInitialProperties({ { QStringLiteral("missionItem"), QVariant() } }));
    qInstallMessageHandler(previousHandler);

    QVERIFY2(editor, qPrintable(component.errorString()));
    QVERIFY(empty);
    QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));
    QVERIFY(hiddenWhileNotCurrent);
    QVERIFY(shownWhenCurrent);
}

// The editor is a visual QML object, so this test needs an application object with GUI support.
QTEST_MAIN(TestWinchDeliveryComplexItem)
#include "tst_WinchDeliveryComplexItem.moc"
