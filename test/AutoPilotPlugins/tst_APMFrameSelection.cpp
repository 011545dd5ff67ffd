/*
 * Connects a scripted copter or rover with a chosen frame class and type, and checks what the
 * frame page and its controller make of it. A test calls _connect() first and, where it needs
 * class names, _setEnums() next; the controller comes after both, since it builds its class list
 * from them. For parameter sets a loopback server plays the repository: it serves a JSON
 * description, whose download_url then names the file itself. What the controller writes to the
 * vehicle is read from the scripted parameter server's sets().
 */
#include "APMAirframeComponentController.h"
#include "APMSetupPages.h"
#include "Fact.h"
#include "FakeVehicleAccess.h"
#include "FactMetaData.h"
#include "FirmwareUpgradeSettings.h"
#include "LoopbackHttpServer.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "ParameterEditorController.h"
#include "ParameterManager.h"
#include "PlanTestVehicle.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"
#include "VyrToolbox.h"

#include <QGuiApplication>
#include <QtTest>

#include <memory>

// The ArduPilot frame page's controller against scripted copters and rovers: the frame classes
// and their pictures, and a frame parameter set fetched from a repository served on loopback,
// shown as differences and written only once confirmed.
class tst_APMFrameSelection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copterFrameClasses();
    void copterFrameImages_data();
    void copterFrameImages();
    void roverFrameClasses();
    void frameComponentRules_data();
    void frameComponentRules();
    void parameterSetShownThenApplied();
    void parameterSetFailures_data();
    void parameterSetFailures();

private:
    Vehicle* _connect(MAV_TYPE type, int frameClass, int frameType);
    void     _setEnums(const QString& name, const QStringList& strings, const QVariantList& values);
    QString  _contentsPath(const QString& file) const;

    VehicleTestFixture               _fixture;
    std::unique_ptr<PlanTestVehicle> _scripted;
    std::unique_ptr<LoopbackHttpServer> _server;
    std::unique_ptr<FakeVehicleAccess>  _access;
};

void tst_APMFrameSelection::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    _server.reset(new LoopbackHttpServer);
    // When a check fails in init(), Qt Test skips the test function, so no test runs without its
    // server.
    QVERIFY(_server->start());
    FirmwareUpgradeSettings* settings = _fixture.toolbox()->settingsManager()->firmwareUpgradeSettings();
    // Points the repository setting at the loopback server, so loads stay on this machine unless a
    // row sets another address. The ref set next comes back as the "?ref=" part of the first
    // request.
    settings->frameParamsServer()->setRawValue(_server->url(QString()).toString());
    settings->frameParamsRef()->setRawValue(QStringLiteral("Copter-4.5.7"));
}

void tst_APMFrameSelection::cleanup()
{
    // The access object refers to the vehicle and the vehicle uses the fixture, so they are
    // released in the opposite order of their creation.
    _access.reset();
    _scripted.reset();
    _server.reset();
    _fixture.tearDown();
    // Override cursors are stacked and belong to the application, not to a test. A test that stops
    // at a failed check in the middle of a load would otherwise pass its wait cursor on to the
    // next one.
    while (QGuiApplication::overrideCursor()) {
        QGuiApplication::restoreOverrideCursor();
    }
}

// A negative frameClass or frameType leaves that parameter out, which is not the same as 0, a
// frame that is not chosen yet. Returns null when the connection or the parameter load fails, so
// callers verify the result before they go on.
Vehicle* tst_APMFrameSelection::_connect(MAV_TYPE type, int frameClass, int frameType)
{
    _scripted.reset(new PlanTestVehicle(_fixture, _fixture.clock, MAV_AUTOPILOT_ARDUPILOTMEGA, type));
    _scripted->params()->setFloatValues(true);
    if (frameClass >= 0) {
        _scripted->params()->addParam(QStringLiteral("FRAME_CLASS"), MAV_PARAM_TYPE_INT32, frameClass);
    }
    if (frameType >= 0) {
        _scripted->params()->addParam(QStringLiteral("FRAME_TYPE"), MAV_PARAM_TYPE_INT32, frameType);
    }
    // These two are there for the parameter-set test: its file repeats 3300 for the first, which
    // is no difference, and has 750 for the second, which is one.
    _scripted->params()->addParam(QStringLiteral("BATT_CAPACITY"), MAV_PARAM_TYPE_INT32, 3300);
    _scripted->params()->addParam(QStringLiteral("WPNAV_SPEED"), MAV_PARAM_TYPE_REAL32, 500.0);
    Vehicle* vehicle = _scripted->connect();
    if (!vehicle || !vehicle->parameterManager()->parametersReady()) {
        return nullptr;
    }
    _access.reset(new FakeVehicleAccess);
    // From here on a controller made without arguments works on this vehicle, which is why the
    // tests build theirs after this call.
    _access->useVehicle(vehicle);
    return vehicle;
}

// Gives a parameter the list of names and values that the controller reads its classes and types
// from. The two lists run in parallel: string i names value i. It works on the connected vehicle,
// and the parameter must exist on it.
void tst_APMFrameSelection::_setEnums(const QString& name, const QStringList& strings, const QVariantList& values)
{
    Fact* fact = _scripted->vehicle()->parameterManager()->getParameter(-1, name);
    // The fact is the parent of the metadata, so the metadata is deleted together with it.
    auto* metaData = new FactMetaData(fact->type(), name, fact);
    metaData->setEnumInfo(strings, values);
    fact->setMetaData(metaData);
}

QString tst_APMFrameSelection::_contentsPath(const QString& file) const
{
    // Follows the path layout of GitHub's contents API. The query with the ref is not part of it,
    // as the server looks files up by path.
    return QStringLiteral("/repos/ArduPilot/ardupilot/contents/Tools/Frame_params/") + file;
}

namespace {
// Keeps the order of the model, so comparing the result checks the order of the classes as well as
// which ones are there.
QList<int> classValues(QmlObjectListModel* model)
{
    QList<int> values;
    for (int i = 0; i < model->count(); ++i) {
        values.append(qobject_cast<APMFrameClass*>(model->get(i))->frameClassValue());
    }
    return values;
}

// Looks a class up by its FRAME_CLASS value, not by its row, and returns null when the model does
// not have it.
APMFrameClass* entry(QmlObjectListModel* model, int frameClass)
{
    for (int i = 0; i < model->count(); ++i) {
        auto* frame = qobject_cast<APMFrameClass*>(model->get(i));
        if (frame->frameClassValue() == frameClass) {
            return frame;
        }
    }
    return nullptr;
}

// Parallel to kClassValues. "Undefined" (0) and "Heli" (6) are listed by the vehicle but must not
// be offered: the copter test expects 1, 2, 3, 4, 5 and 7.
const QStringList kClassNames{"Undefined", "Quad", "Hexa", "Octa", "OctaQuad", "Y6", "Heli", "Tri"};
const QVariantList kClassValues{0, 1, 2, 3, 4, 5, 6, 7};
} // namespace

void tst_APMFrameSelection::copterFrameClasses()
{
    QVERIFY(_connect(MAV_TYPE_QUADROTOR, 1, 1));
    _setEnums(QStringLiteral("FRAME_CLASS"), kClassNames, kClassValues);
    // The vehicle's FRAME_TYPE list lacks value 5 (A-Tail).
    _setEnums(QStringLiteral("FRAME_TYPE"), {"Plus", "X", "V", "H", "V-Tail", "Y6B", "Y6F"}, {0, 1, 2, 3, 4, 10, 11});

    APMAirframeComponentController controller;
    QCOMPARE(classValues(controller.frameClassModel()), (QList<int>{1, 2, 3, 4, 5, 7}));

    APMFrameClass* quad = entry(controller.frameClassModel(), 1);
    QCOMPARE(quad->property("name").toString(), QStringLiteral("Quad"));
    QCOMPARE(quad->defaultFrameType(), 1);
    // The default type comes first and the others follow in the vehicle's order: 1, then 0, 2, 3,
    // 4. Type 5 is absent because the vehicle does not list it, and 10 and 11 because they belong
    // to the Y6.
    QCOMPARE(quad->frameTypeEnumValues(), (QVariantList{1, 0, 2, 3, 4}));
    QCOMPARE(quad->frameTypeEnumStrings(), (QStringList{"X", "Plus", "V", "H", "V-Tail"}));
    QVERIFY(quad->property("frameTypeSupported").toBool());

    // Y6: the first row of the class decides, even though a later one carries another picture.
    APMFrameClass* y6 = entry(controller.frameClassModel(), 5);
    QCOMPARE(y6->defaultFrameType(), 10);
    QCOMPARE(y6->imageResourceDefault(), QStringLiteral("/qmlimages/Airframe/Y6B"));
    QCOMPARE(y6->frameTypeEnumValues(), (QVariantList{10, 11}));

    APMFrameClass* tri = entry(controller.frameClassModel(), 7);
    // A class without frame types has -1 as its default and says that types are not supported; its
    // picture depends on the class alone.
    QCOMPARE(tri->defaultFrameType(), -1);
    QVERIFY(!tri->property("frameTypeSupported").toBool());
    QCOMPARE(tri->imageResourceDefault(), QStringLiteral("/qmlimages/Airframe/YPlus"));
}

void tst_APMFrameSelection::copterFrameImages_data()
{
    QTest::addColumn<int>("frameClass");
    QTest::addColumn<int>("frameType");
    QTest::addColumn<QString>("image");
    QTest::newRow("quad H") << 1 << 3 << "QuadRotorH";
    // The class is known but has no entry for type 9, so the placeholder picture is shown instead
    // of that of some other quad type.
    QTest::newRow("quad unknown type") << 1 << 9 << "AirframeUnknown";
    QTest::newRow("hexa plus") << 2 << 0 << "HexaRotorPlus";
    QTest::newRow("octaquad x") << 4 << 1 << "OctoRotorXCoaxial";
    // The vehicle lists class 12, but the controller has no picture rows for it. The class still
    // appears in the model, with the placeholder.
    QTest::newRow("class without rows") << 12 << 1 << "AirframeUnknown";
}

void tst_APMFrameSelection::copterFrameImages()
{
    QFETCH(int, frameClass);
    QFETCH(int, frameType);
    QFETCH(QString, image);

    QVERIFY(_connect(MAV_TYPE_QUADROTOR, frameClass, frameType));
    // An enum value need not equal its position: "DodecaHexa" is the sixth name and has the value
    // 12.
    _setEnums(QStringLiteral("FRAME_CLASS"), {"Undefined", "Quad", "Hexa", "Octa", "OctaQuad", "DodecaHexa"},
              {0, 1, 2, 3, 4, 12});
    APMAirframeComponentController controller;
    APMFrameClass* frame = entry(controller.frameClassModel(), frameClass);
    QVERIFY(frame);
    QCOMPARE(frame->imageResource(), QStringLiteral("/qmlimages/Airframe/") + image);

    // The picture follows the vehicle's FRAME_TYPE.
    QSignalSpy changed(frame, &APMFrameClass::imageResourceChanged);
    // Picks a type that differs from the present one, 1 if it was 0 and otherwise 0, because
    // setting the same value again would change nothing. The signal is expected for class 12 too,
    // although it has no pictures to choose from.
    _scripted->vehicle()->parameterManager()->getParameter(-1, QStringLiteral("FRAME_TYPE"))->setRawValue(frameType == 0 ? 1 : 0);
    QCOMPARE(changed.count(), 1);
}

void tst_APMFrameSelection::roverFrameClasses()
{
    // This rover has FRAME_CLASS but no FRAME_TYPE. Its classes then report the type -1 and their
    // picture comes from the class alone.
    QVERIFY(_connect(MAV_TYPE_GROUND_ROVER, 2, -1));
    _setEnums(QStringLiteral("FRAME_CLASS"), {"Undefined", "Rover", "Boat", "BalanceBot"}, {0, 1, 2, 3});
    APMAirframeComponentController controller;
    QCOMPARE(classValues(controller.frameClassModel()), (QList<int>{1, 2, 3}));
    APMFrameClass* boat = entry(controller.frameClassModel(), 2);
    QCOMPARE(boat->imageResource(), QStringLiteral("/qmlimages/Airframe/Boat"));
    QCOMPARE(boat->frameType(), -1);
    // "BalanceBot" is offered because the vehicle lists it, even though there is no picture for
    // it.
    QCOMPARE(entry(controller.frameClassModel(), 3)->imageResourceDefault(),
             QStringLiteral("/qmlimages/Airframe/AirframeUnknown"));
}

void tst_APMFrameSelection::frameComponentRules_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("frameClass");
    QTest::addColumn<bool>("requires");
    QTest::addColumn<bool>("complete");
    // FRAME_CLASS 0 means that no frame is chosen, so the page demands setup and is not complete.
    QTest::newRow("copter frame unset") << int(MAV_TYPE_QUADROTOR) << 0 << true << false;
    QTest::newRow("copter frame set") << int(MAV_TYPE_QUADROTOR) << 1 << true << true;
    // Without the parameter there is nothing to set, so the page neither requires setup nor holds
    // up the vehicle's setup as incomplete.
    QTest::newRow("no FRAME_CLASS") << int(MAV_TYPE_QUADROTOR) << -1 << false << true;
    // A helicopter is exempt even when FRAME_CLASS exists and is 0, the value that makes a
    // quadrotor incomplete.
    QTest::newRow("helicopter") << int(MAV_TYPE_HELICOPTER) << 0 << false << true;
}

void tst_APMFrameSelection::frameComponentRules()
{
    QFETCH(int, type);
    QFETCH(int, frameClass);
    QFETCH(bool, requires);
    QFETCH(bool, complete);

    Vehicle* vehicle = _connect(static_cast<MAV_TYPE>(type), frameClass, 1);
    QVERIFY(vehicle);
    APMAirframeComponent page(vehicle, vehicle->autopilotPlugin());
    QCOMPARE(page.requiresSetup(), requires);
    QCOMPARE(page.setupComplete(), complete);
    // When no setup is required the page has no QML source either, and the next check shows that
    // it then watches no parameter.
    QCOMPARE(page.setupSource().isEmpty(), !requires);
    QCOMPARE(page.triggerParameterNames(), requires ? QStringList{"FRAME_CLASS"} : QStringList());
}

void tst_APMFrameSelection::parameterSetShownThenApplied()
{
    QVERIFY(_connect(MAV_TYPE_QUADROTOR, 0, 1));
    const QString file = QStringLiteral("Sub/bluerov2-4_0_0.params");
    // The first of two requests: a description whose download_url leads to the second path on the
    // same server. A load that skipped this step would not find the file.
    _server->setFile(_contentsPath(file),
                     "{\"name\":\"bluerov2-4_0_0.params\",\"download_url\":\"" +
                         _server->url(QStringLiteral("/raw/bluerov2.params")).toString().toUtf8() + "\"}");
    // Against the vehicle's values FRAME_CLASS goes from 0 to 1 and WPNAV_SPEED from 500 to 750:
    // two differences. BATT_CAPACITY is 3300 on both sides, NO_SUCH_PARAM is unknown, and the
    // "nan" line becomes the one error without spoiling the valid line for the same name.
    _server->setFile(QStringLiteral("/raw/bluerov2.params"),
                     "# frame defaults\n\nFRAME_CLASS,1\nNO_SUCH_PARAM,4\nBATT_CAPACITY,3300\nWPNAV_SPEED,nan\n"
                     "WPNAV_SPEED,750\n");

    APMAirframeComponentController controller;
    QSignalSpy loaded(&controller, &APMAirframeComponentController::parametersLoaded);
    controller.loadParameters(file);
    // The loading state and the wait cursor must be set before loadParameters() returns; no event
    // has been processed yet.
    QVERIFY(controller.loading());
    QVERIFY(QGuiApplication::overrideCursor());
    controller.loadParameters(file);  // one load at a time: ignored
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.count(), 1);
    // One request for the description and one for the file. If the second call above had started
    // its own load, there would be more.
    QCOMPARE(_server->requests().count(), 2);
    QVERIFY(!controller.loading());
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(_server->requests().first().endsWith(QStringLiteral("?ref=Copter-4.5.7")));

    // Unchanged values and unknown names are left out; the non-finite value is an error.
    QCOMPARE(controller.diffList()->count(), 2);
    // The differences keep the order of the file, so index 0 is FRAME_CLASS and index 1, used
    // further down, is WPNAV_SPEED.
    auto* frameDiff = qobject_cast<ParameterEditorDiff*>(controller.diffList()->get(0));
    QCOMPARE(frameDiff->name, QStringLiteral("FRAME_CLASS"));
    QCOMPARE(controller.diffErrors().count(), 1);
    QVERIFY(controller.diffErrors().first().contains(QStringLiteral("WPNAV_SPEED")));

    // Nothing was written before the user confirms.
    _fixture.flushLinkWrites();
    _scripted->peer()->processPendingDatagrams();
    // The flush and the read above bring anything already queued to the scripted vehicle. Without
    // them an empty list would prove just that the vehicle had not looked yet.
    QVERIFY(_scripted->params()->sets().isEmpty());

    // With the second difference deselected, exactly one write may arrive, the one for the frame
    // class.
    qobject_cast<ParameterEditorDiff*>(controller.diffList()->get(1))->setLoad(false);
    controller.sendDiff();
    QTRY_COMPARE_WITH_TIMEOUT(_scripted->params()->sets().count(), 1, 30000);
    QCOMPARE(QString::fromLatin1(_scripted->params()->sets().first().param_id, 5), QStringLiteral("FRAME"));
    // Sending empties the list completely, including the entry that was not sent.
    QCOMPARE(controller.diffList()->count(), 0);
}

void tst_APMFrameSelection::parameterSetFailures_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QString>("message");

    // The "@" is replaced by the loopback server's address in the test body, as the address is
    // known only after the server has started.
    const QByteArray good = "{\"download_url\":\"@/raw/x.params\"}";
    // An empty description means that nothing is served at the contents path, so the very first
    // request fails.
    QTest::newRow("description missing") << QString() << "x.params" << QByteArray() << "Param file github json download failed";
    QTest::newRow("bad json") << QString() << "x.params" << QByteArray("{nope") << "Unable to open json document";
    QTest::newRow("no download_url") << QString() << "x.params" << QByteArray("{}") << "Param file download failed";
    // The expected text is that of the host check, not of a failed download: the address is turned
    // down before it is fetched. The ending ".invalid" is reserved and resolves to no real host.
    QTest::newRow("download on another host")
        << QString() << "x.params" << QByteArray("{\"download_url\":\"https://example.invalid/x.params\"}")
        << "is not on";
    QTest::newRow("file: download url")
        << QString() << "x.params" << QByteArray("{\"download_url\":\"file:///etc/passwd\"}") << "is not on";
    // Here the description is good and the second request fails, because nothing is served under
    // /raw/none.
    QTest::newRow("parameter file missing") << QString() << "y.params" << QByteArray("{\"download_url\":\"@/raw/none\"}")
                                            << "Param file download failed";
    // This row and those after it come with a good description, so the file name or the server
    // address alone must cause the refusal.
    QTest::newRow("path escape") << QString() << "../../x.params" << good << "invalid file name";
    QTest::newRow("plain http server") << "http://example.invalid" << "x.params" << good << "invalid repository address";
    QTest::newRow("file: server") << "file:///tmp" << "x.params" << good << "invalid repository address";
    QTest::newRow("bad server value") << "not a url" << "x.params" << good << "invalid repository address";
}

void tst_APMFrameSelection::parameterSetFailures()
{
    QFETCH(QString, server);
    QFETCH(QString, file);
    QFETCH(QByteArray, description);
    QFETCH(QString, message);

    QVERIFY(_connect(MAV_TYPE_QUADROTOR, 0, 1));
    // An empty value keeps the loopback address that init() has set.
    if (!server.isEmpty()) {
        _fixture.toolbox()->settingsManager()->firmwareUpgradeSettings()->frameParamsServer()->setRawValue(server);
    }
    if (!description.isEmpty()) {
        description.replace("@", _server->url(QString()).toString().toUtf8());
        _server->setFile(_contentsPath(file), description);
    }
    // A valid file is served in every row. If a load that should be refused got through,
    // FRAME_CLASS would differ (0 on the vehicle, 1 in the file) and the check for an empty list
    // would fail.
    _server->setFile(QStringLiteral("/raw/x.params"), "FRAME_CLASS,1\n");
    // Messages shown while connecting must not count, as exactly one is expected from the load.
    _fixture.feedback.clear();

    APMAirframeComponentController controller;
    QSignalSpy loading(&controller, &APMAirframeComponentController::loadingChanged);
    controller.loadParameters(file);
    // Waits for the state and not for a signal, so it also works for a load that is refused before
    // any request goes out.
    QTRY_VERIFY_WITH_TIMEOUT(!controller.loading(), 30000);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(_fixture.feedback.messages.count(), 1);
    QVERIFY2(_fixture.feedback.messages.first().contains(message), qPrintable(_fixture.feedback.messages.first()));
    QCOMPARE(controller.diffList()->count(), 0);
    QVERIFY(_scripted->params()->sets().isEmpty());
}

// The controller sets an override cursor, which needs a GUI application object.
QTEST_MAIN(tst_APMFrameSelection)
#include "tst_APMFrameSelection.moc"
