/*
 * Checks the camera calculation of a survey-like plan item: ground size of an image, line spacing
 * and trigger distance from optics, overlap and distance, then its JSON form and its QML editors.
 * Each test takes a fresh plan from init and builds a CameraCalc on it with _newCalc; setting a
 * fact makes the object recalculate, and the test reads the derived facts. The settings group
 * given to _newCalc decides which stored values the object starts from, so tests pick another
 * group when they want defaults. The editor test also installs a message handler and fails on a
 * warning from QML.
 */
#include "CameraCalc.h"
#include "FakeSecretStore.h"
#include "MissionController.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "SettingsSecretStore.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VyrCorePlugin.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

#include <QApplication>
#include <QJsonDocument>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Default settings group of the calculations made here; values changed in one object are where the
// next object of the same group starts.
const QString kGroup = QStringLiteral("Survey");
// The fixed name kept in the cameraName fact and in saved plans. The name offered in the brand
// list comes from xlatManualCameraName and may differ from it.
const QString kManual = QStringLiteral("Manual (no camera specs)");
const QString kCustom = QStringLiteral("Custom Camera");

// Guards gMessages, since Qt may call a message handler from another thread than the one running
// the test.
QMutex              gMessagesMutex;
QStringList         gMessages;
// The handler that was active before; messages are passed on to it and it is put back at the end
// of the editor test.
QtMessageHandler    gPreviousHandler = nullptr;

// Collects warnings and worse, and leaves debug and info output out of the count. The lock ends
// with the inner block, so the previous handler runs without it and may take as long as it needs.
void collectingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&gMessagesMutex);
        gMessages.append(qFormatLogMessage(type, context, message));
    }
    if (gPreviousHandler) {
        gPreviousHandler(type, context, message);
    }
}

// Meant for JSON literals in the tests, where a syntax error is a mistake in the test itself; the
// assertion stops a debug build at once.
QJsonObject parse(const char* text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    Q_ASSERT(error.error == QJsonParseError::NoError);
    return doc.object();
}

/// A custom camera of the a6000 16 mm's optics, distance driving, 70 % overlaps.
void setCustomA6000(CameraCalc& calc)
{
    // Comes first, because choosing a brand can replace the specifications; the values below are
    // then edits of the custom camera.
    calc.setCameraBrand(calc.xlatCustomCameraName());
    calc.sensorWidth()->setRawValue(23.5);
    calc.sensorHeight()->setRawValue(15.6);
    calc.imageWidth()->setRawValue(6000);
    calc.imageHeight()->setRawValue(4000);
    calc.focalLength()->setRawValue(16);
    calc.landscape()->setRawValue(true);
    calc.frontalOverlap()->setRawValue(70);
    calc.sideOverlap()->setRawValue(70);
    // With this flag set the distance is the input and the image density is derived: 50 m * 23.5
    // mm * 100 / (6000 px * 16 mm) = 1.224 cm per pixel.
    calc.valueSetIsDistance()->setRawValue(true);
    calc.distanceToSurface()->setRawValue(50);
}

} // namespace

// One instance serves the whole run, while toolbox and plan are made anew for each test row.
class TestCameraCalc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void footprints_data();
    void footprints();
    void invalidOpticsStopTheCalculation_data();
    void invalidOpticsStopTheCalculation();
    void manualCameraTakesUserSpacing();
    void knownCameraBrandAndModel();
    void distanceModeLeavesAbsoluteForCameras();
    void unknownNameBecomesCustom();
    void valuesStartTheNextItemOfTheGroup();
    void dirtyFlag();

    void saveLoadRoundTrip();
    void loadVersions_data();
    void loadVersions();
    void loadErrors_data();
    void loadErrors();
    void presetLoadRecalculates();

    void editorsLoadWithoutWarnings_data();
    void editorsLoadWithoutWarnings();

private:
    // The caller owns the object, but it works on _plan and so must be gone before cleanup deletes
    // the plan. As a local variable in a test it is.
    std::unique_ptr<CameraCalc> _newCalc(const QString& group = kGroup)
    {
        return std::make_unique<CameraCalc>(_plan, group);
    }

    VehicleTestFixture      _fixture;
    // Stands in for the secret store of the system. It is handed over by address and, as a member
    // of the test object, outlives every test.
    FakeSecretStore         _secrets;
    PlanMasterController*   _plan = nullptr;
};

void TestCameraCalc::initTestCase()
{
    // Sets up the process-wide test surroundings once; the secret store is replaced before the
    // first toolbox is created in init.
    ToolboxTestFixture::initTestProcess(QStringLiteral("CameraCalcTest"));
    SettingsSecrets::setStore(&_secrets);
}

void TestCameraCalc::init()
{
    _fixture.setUp();
    // The firmware and vehicle type of the plan are fixed to a PX4 quadrotor, so the altitude
    // modes and defaults do not depend on a connected vehicle.
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR);
}

void TestCameraCalc::cleanup()
{
    // The plan was made from the fixture's toolbox, so it has to go before tearDown removes that.
    delete _plan;
    _plan = nullptr;
    _fixture.tearDown();
}

// The expected numbers are worked out from the optics, apart from the class. In landscape 6000 px
// lie across the track and 4000 px along it; at d cm per pixel this is d * 60 m by d * 40 m.
void TestCameraCalc::footprints_data()
{
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<bool>("distanceDrives");
    QTest::addColumn<double>("overlap");
    QTest::addColumn<double>("density");
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("side");
    QTest::addColumn<double>("frontal");

    const double d = 50.0 * 23.5 * 100.0 / (6000.0 * 16.0);     // 1.224 cm/px
    QTest::newRow("landscape, distance") << true  << true  << 70.0 << d << 50.0 << d * 60 << d * 40;
    // Turning the camera swaps the two sides of the footprint; the density stays as it is, because
    // it is worked out from the sensor and image width in both orientations.
    QTest::newRow("portrait, distance")  << false << true  << 70.0 << d << 50.0 << d * 40 << d * 60;
    // The same formula solved for the distance: 2 * 6000 * 16 / (23.5 * 100) = 81.7 m. The
    // footprint is 120 m by 80 m, straight from 2 cm per pixel.
    QTest::newRow("landscape, density")  << true  << false << 70.0 << 2.0 << 2.0 * 6000 * 16 / (23.5 * 100) << 120.0 << 80.0;
    QTest::newRow("overlap 85")          << true  << true  << 85.0 << d << 50.0 << d * 60 << d * 40;
    // Without overlap the spacing equals the whole footprint.
    QTest::newRow("overlap 0")           << true  << true  << 0.0  << d << 50.0 << d * 60 << d * 40;
}

void TestCameraCalc::footprints()
{
    QFETCH(bool, landscape);
    QFETCH(bool, distanceDrives);
    QFETCH(double, overlap);
    QFETCH(double, density);
    QFETCH(double, distance);
    QFETCH(double, side);
    QFETCH(double, frontal);

    auto calc = _newCalc();
    // Created before the first value is set, so it sees the changes made by setCustomA6000 as
    // well.
    QSignalSpy sideSpy(calc.get(), &CameraCalc::imageFootprintSideChanged);
    setCustomA6000(*calc);
    calc->landscape()->setRawValue(landscape);
    calc->frontalOverlap()->setRawValue(overlap);
    calc->sideOverlap()->setRawValue(overlap);
    if (distanceDrives) {
        calc->valueSetIsDistance()->setRawValue(true);
        calc->distanceToSurface()->setRawValue(distance);
    } else {
        // The flag goes first: with it cleared the density is the input and the distance becomes
        // the derived value.
        calc->valueSetIsDistance()->setRawValue(false);
        calc->imageDensity()->setRawValue(density);
    }

    QVERIFY(sideSpy.count() >= 1);
    QVERIFY(qAbs(calc->imageDensity()->rawValue().toDouble() - density) < 1e-9);
    QVERIFY(qAbs(calc->distanceToSurface()->rawValue().toDouble() - distance) < 1e-9);
    QVERIFY(qAbs(calc->imageFootprintSide() - side) < 1e-9);
    QVERIFY(qAbs(calc->imageFootprintFrontal() - frontal) < 1e-9);
    // The overlap is the share that neighbouring images have in common, so the spacing is what
    // remains: 73.44 m * (100 - 70) / 100 = 22.03 m.
    QVERIFY(qAbs(calc->adjustedFootprintSide()->rawValue().toDouble() - side * (100 - overlap) / 100) < 1e-9);
    QVERIFY(qAbs(calc->adjustedFootprintFrontal()->rawValue().toDouble() - frontal * (100 - overlap) / 100) < 1e-9);
    if (landscape && distanceDrives && overlap == 70.0) {
        // The worked example: 73.4 m by 48.96 m, spacing 22.0 m, trigger distance 14.7 m.
        QCOMPARE(qRound(calc->imageFootprintSide() * 10), 734);
        QCOMPARE(qRound(calc->adjustedFootprintSide()->rawValue().toDouble() * 10), 220);
        QCOMPARE(qRound(calc->adjustedFootprintFrontal()->rawValue().toDouble() * 10), 147);
    }
}

void TestCameraCalc::invalidOpticsStopTheCalculation_data()
{
    QTest::addColumn<QString>("factName");
    QTest::newRow("image density 0") << QStringLiteral("imageDensity");
    QTest::newRow("focal length 0")  << QStringLiteral("focalLength");
}

// With a zero in the optics the calculation must leave the last good spacing alone and neither
// divide by zero nor write a zero. In the density row the distance is the input, yet changing it
// does not bring the calculation back either.
void TestCameraCalc::invalidOpticsStopTheCalculation()
{
    QFETCH(QString, factName);
    auto calc = _newCalc();
    setCustomA6000(*calc);
    const double side = calc->adjustedFootprintSide()->rawValue().toDouble();
    Fact* fact = factName == QLatin1String("imageDensity") ? calc->imageDensity() : calc->focalLength();
    fact->setRawValue(0);
    // Would change the result if the calculation ran: at 80 m the spacing is 35.25 m instead of
    // 22.03 m.
    calc->distanceToSurface()->setRawValue(80);
    QCOMPARE(calc->adjustedFootprintSide()->rawValue().toDouble(), side);
}

// Without camera data there is nothing to derive the spacing from, so it becomes an input. The
// switch to the manual camera also has to reset what belongs to a camera: fixed orientation,
// trigger interval and the choice between distance and density.
void TestCameraCalc::manualCameraTakesUserSpacing()
{
    auto calc = _newCalc();
    setCustomA6000(*calc);
    // Set to the opposite first, so the check below shows that the switch itself turned the flag
    // back on.
    calc->valueSetIsDistance()->setRawValue(false);
    calc->setCameraBrand(calc->xlatManualCameraName());
    QVERIFY(calc->isManualCamera());
    QCOMPARE(calc->cameraName()->rawValue().toString(), kManual);
    QVERIFY(calc->valueSetIsDistance()->rawValue().toBool());
    QCOMPARE(calc->fixedOrientation()->rawValue().toBool(), false);
    QCOMPARE(calc->minTriggerInterval()->rawValue().toDouble(), 0.0);

    calc->adjustedFootprintSide()->setRawValue(12.5);
    calc->adjustedFootprintFrontal()->setRawValue(7.5);
    // For a camera with optics a new distance would recalculate the spacing; here the entered 12.5
    // and 7.5 must survive it.
    calc->distanceToSurface()->setRawValue(90);
    QCOMPARE(calc->adjustedFootprintSide()->rawValue().toDouble(), 12.5);
    QCOMPARE(calc->adjustedFootprintFrontal()->rawValue().toDouble(), 7.5);
}

void TestCameraCalc::knownCameraBrandAndModel()
{
    auto calc = _newCalc();
    const QStringList brands = calc->cameraBrandList();
    QVERIFY(brands.count() > 3);
    QCOMPARE(brands[0], calc->xlatManualCameraName());
    QCOMPARE(brands[1], calc->xlatCustomCameraName());
    // Several models share a brand, but the brand is listed once.
    QCOMPARE(brands.count(QStringLiteral("Sony")), 1);
    QCOMPARE(brands.count(QStringLiteral("Canon")), 1);

    QSignalSpy nameSpy(calc.get(), &CameraCalc::isCustomCameraChanged);
    // Choosing a brand also chooses a model, here the a6000 16mm, and loads its specifications
    // into the facts.
    calc->setCameraBrand(QStringLiteral("Sony"));
    QCOMPARE(calc->cameraName()->rawValue().toString(), QStringLiteral("Sony a6000 16mm"));
    QCOMPARE(calc->cameraModel(), QStringLiteral("a6000 16mm"));
    QVERIFY(calc->cameraModelList().contains(QStringLiteral("a6000 35mm")));
    QVERIFY(!calc->cameraModelList().contains(QStringLiteral("Hero 4")));
    QVERIFY(!calc->isManualCamera() && !calc->isCustomCamera());
    // The new object starts as the manual camera, so changing to a known one has to be announced
    // to the editors.
    QVERIFY(nameSpy.count() >= 1);
    QCOMPARE(calc->sensorWidth()->rawValue().toDouble(), 23.5);
    QCOMPARE(calc->imageWidth()->rawValue().toUInt(), 6000u);
    QCOMPARE(calc->focalLength()->rawValue().toDouble(), 16.0);
    QCOMPARE(calc->minTriggerInterval()->rawValue().toDouble(), 1.0);

    calc->setCameraModel(QStringLiteral("a6000 35mm"));
    QCOMPARE(calc->cameraName()->rawValue().toString(), QStringLiteral("Sony a6000 35mm"));
    QCOMPARE(calc->focalLength()->rawValue().toDouble(), 35.0);
    // Recalculated from the new lens.
    const double density = calc->distanceToSurface()->rawValue().toDouble() * 23.5 * 100 / (6000 * 35);
    QVERIFY(qAbs(calc->imageDensity()->rawValue().toDouble() - density) < 1e-9);

    // A model of another brand leaves the camera as it is.
    calc->setCameraModel(QStringLiteral("Hero 4"));
    QCOMPARE(calc->cameraName()->rawValue().toString(), QStringLiteral("Sony a6000 35mm"));

    // Changing to the custom camera copies nothing and clears nothing, which lets a user adjust a
    // known camera.
    calc->setCameraBrand(calc->xlatCustomCameraName());
    QVERIFY(calc->isCustomCamera());
    QVERIFY(calc->cameraModelList().isEmpty());
    // The custom camera starts from the specifications it had.
    QCOMPARE(calc->focalLength()->rawValue().toDouble(), 35.0);
}

// Absolute altitude is accepted for the manual camera only, because a footprint needs the distance
// to the ground. A camera with optics moves the mode back to relative.
void TestCameraCalc::distanceModeLeavesAbsoluteForCameras()
{
    auto calc = _newCalc();
    QCOMPARE(calc->distanceMode(), TarvelinQmlGlobal::AltitudeModeRelative);
    QSignalSpy modeSpy(calc.get(), &CameraCalc::distanceModeChanged);

    calc->setDistanceMode(TarvelinQmlGlobal::AltitudeModeAbsolute);
    calc->setCameraBrand(calc->xlatManualCameraName());
    QCOMPARE(calc->distanceMode(), TarvelinQmlGlobal::AltitudeModeAbsolute);

    calc->setCameraBrand(QStringLiteral("GoPro"));
    QCOMPARE(calc->distanceMode(), TarvelinQmlGlobal::AltitudeModeRelative);
    // One signal for the change to absolute and one for the change back; choosing the manual
    // camera in between must not emit any. The argument 1 is the number of the relative mode.
    QCOMPARE(modeSpy.count(), 2);
    QCOMPARE(modeSpy.last().at(0).toInt(), 1);

    // The plan's mission-wide mode is where a new camera calculation starts.
    _plan->missionController()->setGlobalAltitudeMode(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
    QCOMPARE(_newCalc()->distanceMode(), TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
    // Mixed means that each item has a mode of its own, which is no mode for a single item, so the
    // new calculation starts as relative.
    _plan->missionController()->setGlobalAltitudeMode(TarvelinQmlGlobal::AltitudeModeMixed);
    QCOMPARE(_newCalc()->distanceMode(), TarvelinQmlGlobal::AltitudeModeRelative);
}

void TestCameraCalc::unknownNameBecomesCustom()
{
    auto calc = _newCalc();
    calc->focalLength()->setRawValue(7.0);
    // Written straight to the fact, past setCameraBrand, as a load or a restored setting would do.
    // The entered focal length must not be lost in the change to custom.
    calc->cameraName()->setRawValue(QStringLiteral("No Such Camera"));
    QVERIFY(calc->isCustomCamera());
    QCOMPARE(calc->focalLength()->rawValue().toDouble(), 7.0);

    // A stored name that is no longer known starts the next item as the custom camera.
    {
        QSettings settings;
        // Written under the group and fact name from which the next object reads its camera name,
        // so the constructor meets a name it cannot look up.
        settings.setValue(kGroup + QStringLiteral("/CameraName"), QStringLiteral("Retired Camera"));
    }
    auto next = _newCalc();
    QVERIFY(next->isCustomCamera());
    QCOMPARE(next->cameraBrand(), next->xlatCustomCameraName());
}

// Facts store their values per group, so a second survey starts with the camera of the first. The
// first object is destroyed before the next is built, which shows that the values came from the
// store and not from a shared object.
void TestCameraCalc::valuesStartTheNextItemOfTheGroup()
{
    {
        auto calc = _newCalc();
        setCustomA6000(*calc);
        calc->sideOverlap()->setRawValue(60);
    }
    auto same = _newCalc();
    QVERIFY(same->isCustomCamera());
    QCOMPARE(same->sideOverlap()->rawValue().toDouble(), 60.0);
    QCOMPARE(same->imageWidth()->rawValue().toUInt(), 6000u);
    QCOMPARE(same->cameraBrand(), same->xlatCustomCameraName());

    // A different group has nothing stored and shows the defaults: manual camera, 70 % overlap,
    // 4000 pixels and 25 m spacing.
    auto other = _newCalc(QStringLiteral("CorridorScan"));
    QVERIFY(other->isManualCamera());
    QCOMPARE(other->sideOverlap()->rawValue().toDouble(), 70.0);
    QCOMPARE(other->imageWidth()->rawValue().toUInt(), 4000u);
    QCOMPARE(other->adjustedFootprintSide()->rawValue().toDouble(), 25.0);
}

void TestCameraCalc::dirtyFlag()
{
    auto calc = _newCalc();
    QVERIFY(!calc->dirty());
    // Created after the first check, so it counts only changes made from the clean state.
    QSignalSpy dirtySpy(calc.get(), &CameraSpec::dirtyChanged);
    calc->setDistanceMode(TarvelinQmlGlobal::AltitudeModeTerrainFrame);
    QVERIFY(calc->dirty());
    calc->frontalOverlap()->setRawValue(50);
    // The second edit finds the flag already set and must not signal again; a signal stands for a
    // change of the flag, not for an edit.
    QCOMPARE(dirtySpy.count(), 1);
    calc->setDirty(false);
    QCOMPARE(dirtySpy.count(), 2);
    calc->distanceToSurface()->setRawValue(75);
    QVERIFY(calc->dirty());
}

// Saving, loading into another object and saving again must give the same JSON. Portrait and
// terrain-frame mode are set because they differ from the defaults, so a key that is written but
// not read back would show up.
void TestCameraCalc::saveLoadRoundTrip()
{
    auto calc = _newCalc();
    setCustomA6000(*calc);
    calc->landscape()->setRawValue(false);
    calc->setDistanceMode(TarvelinQmlGlobal::AltitudeModeTerrainFrame);
    QJsonObject saved;
    calc->save(saved);
    QCOMPARE(saved.value(QStringLiteral("version")).toInt(), 2);
    QCOMPARE(saved.value(QStringLiteral("CameraName")).toString(), kCustom);
    QCOMPARE(saved.value(QStringLiteral("DistanceMode")).toInt(), 4);
    // The type is checked too: a switch must be a JSON boolean and not 0 or 1, since loading
    // refuses a number here, as a row of loadErrors_data shows.
    QVERIFY(saved.value(QStringLiteral("Landscape")).isBool());
    QVERIFY(saved.value(QStringLiteral("ImageWidth")).isDouble());
    // Six keys are shared with the manual camera and twelve describe optics, overlaps and the
    // calculation mode. A new fact in the file format changes this number and needs a decision
    // about older files.
    QCOMPARE(saved.count(), 18);

    // Uses another group, so a value missing from the JSON would appear as a default and not as
    // the value stored by the first object.
    auto loaded = _newCalc(QStringLiteral("Other"));
    QString error;
    QVERIFY2(loaded->load(saved, false, error, false), qPrintable(error));
    QJsonObject again;
    loaded->save(again);
    QCOMPARE(again, saved);
    QCOMPARE(loaded->cameraBrand(), loaded->xlatCustomCameraName());

    // The manual camera writes only its own keys.
    calc->setCameraBrand(calc->xlatManualCameraName());
    QJsonObject manual;
    calc->save(manual);
    // QJsonObject keeps its keys sorted with upper case before lower case, which is why "version"
    // stands last.
    QCOMPARE(QStringList(manual.keys()),
             QStringList({ QStringLiteral("AdjustedFootprintFrontal"), QStringLiteral("AdjustedFootprintSide"),
                           QStringLiteral("CameraName"), QStringLiteral("DistanceMode"),
                           QStringLiteral("DistanceToSurface"), QStringLiteral("version") }));
}

// Covers older layouts and how they are brought to the present one. Version 0 names the camera
// kind by CameraSpecType, version 1 by CameraName, and both hold the altitude reference as a flag
// that becomes a distance mode. In the mode column 1 is relative and 2 absolute.
void TestCameraCalc::loadVersions_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("followTerrain");
    QTest::addColumn<QString>("cameraName");
    QTest::addColumn<int>("distanceMode");
    QTest::addColumn<double>("side");
    QTest::addColumn<double>("focalLength");

    // Has no "version" key at all, which counts as version 0. The focal length is not in the JSON,
    // so 4.5 is the default of the fact.
    QTest::newRow("v0 manual") << QByteArray(R"J({"CameraSpecType":0,"AdjustedFootprintSide":11,
        "AdjustedFootprintFrontal":9,"DistanceToSurface":40,"DistanceToSurfaceRelative":true})J")
        << false << kManual << 1 << 11.0 << 4.5;
    // The kind decides and the stored name is dropped. DistanceToSurfaceRelative is missing, which
    // reads as not relative and gives mode 2, and the load keeps that mode although the camera has
    // optics.
    QTest::newRow("v0 custom") << QByteArray(R"J({"version":0,"CameraSpecType":1,"CameraName":"ignored",
        "AdjustedFootprintSide":11,"AdjustedFootprintFrontal":9,"DistanceToSurface":40,
        "ValueSetIsDistance":false,"ImageDensity":2,"FrontalOverlap":60,"SideOverlap":65,
        "SensorWidth":10,"SensorHeight":8,"ImageWidth":3000,"ImageHeight":2000,"FocalLength":9,
        "Landscape":true,"FixedOrientation":false,"MinTriggerInterval":0.5})J")
        << false << kCustom << 2 << 11.0 << 9.0;
    QTest::newRow("v1 absolute") << QByteArray(R"J({"version":1,"CameraName":"Manual (no camera specs)",
        "AdjustedFootprintSide":13,"AdjustedFootprintFrontal":9,"DistanceToSurface":40,
        "DistanceToSurfaceRelative":false})J")
        << false << kManual << 2 << 13.0 << 4.5;
    // The follow-terrain argument comes from the caller and wins over the relative flag: mode 3
    // instead of 1.
    QTest::newRow("v1 follow terrain") << QByteArray(R"J({"version":1,"CameraName":"Manual (no camera specs)",
        "AdjustedFootprintSide":13,"AdjustedFootprintFrontal":9,"DistanceToSurface":40,
        "DistanceToSurfaceRelative":true})J")
        << true << kManual << 3 << 13.0 << 4.5;
    // The stored derived values are kept: no recalculation on a plan load.
    QTest::newRow("v2 known camera") << QByteArray(R"J({"version":2,"CameraName":"Sony a6000 16mm",
        "AdjustedFootprintSide":21.5,"AdjustedFootprintFrontal":14,"DistanceToSurface":50,"DistanceMode":4,
        "ValueSetIsDistance":true,"ImageDensity":1.2,"FrontalOverlap":70,"SideOverlap":70,
        "SensorWidth":23.5,"SensorHeight":15.6,"ImageWidth":6000,"ImageHeight":4000,"FocalLength":16,
        "Landscape":true,"FixedOrientation":false,"MinTriggerInterval":1})J")
        << false << QStringLiteral("Sony a6000 16mm") << 4 << 21.5 << 16.0;
    // The name is replaced by the custom one, while the optics in the file stay, so a plan keeps
    // its geometry after its camera has left the list.
    QTest::newRow("v2 unknown camera") << QByteArray(R"J({"version":2,"CameraName":"Gone 5000",
        "AdjustedFootprintSide":21.5,"AdjustedFootprintFrontal":14,"DistanceToSurface":50,"DistanceMode":1,
        "ValueSetIsDistance":true,"ImageDensity":1.2,"FrontalOverlap":70,"SideOverlap":70,
        "SensorWidth":23.5,"SensorHeight":15.6,"ImageWidth":6000,"ImageHeight":4000,"FocalLength":12,
        "Landscape":false,"FixedOrientation":false,"MinTriggerInterval":1})J")
        << false << kCustom << 1 << 21.5 << 12.0;
}

void TestCameraCalc::loadVersions()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, followTerrain);
    QFETCH(QString, cameraName);
    QFETCH(int, distanceMode);
    QFETCH(double, side);
    QFETCH(double, focalLength);

    auto calc = _newCalc();
    QString error;
    // The last argument is false for a plan, which keeps the stored results: 21.5 m remains
    // although the formula gives 22.03 m.
    QVERIFY2(calc->load(parse(json.constData()), followTerrain, error, false), qPrintable(error));
    QCOMPARE(calc->cameraName()->rawValue().toString(), cameraName);
    QCOMPARE(static_cast<int>(calc->distanceMode()), distanceMode);
    QCOMPARE(calc->adjustedFootprintSide()->rawValue().toDouble(), side);
    QCOMPARE(calc->focalLength()->rawValue().toDouble(), focalLength);
    if (cameraName == QLatin1String("Sony a6000 16mm")) {
        QCOMPARE(calc->cameraBrand(), QStringLiteral("Sony"));
        QCOMPARE(calc->cameraModel(), QStringLiteral("a6000 16mm"));
    }
    // Editing after the load recalculates again.
    if (!calc->isManualCamera()) {
        // The flag that suspends the calculation during a load must be released afterwards. In the
        // version 0 row the density drives: 2 cm * 3000 px = 60 m, less 65 % overlap is 21 m,
        // which replaces the stored 11.
        calc->distanceToSurface()->setRawValue(60);
        QVERIFY(calc->adjustedFootprintSide()->rawValue().toDouble() != side);
    }
}

// Each row spoils one key of a valid object, so the failure has one cause, and the error column is
// the part of the message that names it. The rows hold objects and not text because JSON text
// cannot express NaN.
void TestCameraCalc::loadErrors_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QString>("error");

    const QJsonObject good = parse(R"J({"version":2,"CameraName":"Custom Camera",
        "AdjustedFootprintSide":21.5,"AdjustedFootprintFrontal":14,"DistanceToSurface":50,"DistanceMode":1,
        "ValueSetIsDistance":true,"ImageDensity":1.2,"FrontalOverlap":70,"SideOverlap":70,
        "SensorWidth":23.5,"SensorHeight":15.6,"ImageWidth":6000,"ImageHeight":4000,"FocalLength":16,
        "Landscape":true,"FixedOrientation":false,"MinTriggerInterval":1})J");
    // Works on a copy, so the rows do not affect each other; replaces a key's value or adds the
    // key.
    auto with = [&good](const char* key, const QJsonValue& value) {
        QJsonObject json = good;
        json[QLatin1String(key)] = value;
        return json;
    };
    auto without = [&good](const char* key) {
        QJsonObject json = good;
        json.remove(QLatin1String(key));
        return json;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Version 2 is the newest known; a later one is refused instead of being read in part.
    QTest::newRow("version 3")          << with("version", 3) << QStringLiteral("CameraCalc section version 3 not supported");
    QTest::newRow("no camera name")     << without("CameraName") << QStringLiteral("CameraName");
    QTest::newRow("no image density")   << without("ImageDensity") << QStringLiteral("ImageDensity");
    QTest::newRow("no focal length")    << without("FocalLength") << QStringLiteral("FocalLength");
    // A key that is present with a null value must be refused just like a missing one, and not be
    // read as 0.
    QTest::newRow("null distance")      << with("DistanceToSurface", QJsonValue::Null) << QStringLiteral("DistanceToSurface");
    QTest::newRow("NaN spacing")        << with("AdjustedFootprintSide", nan) << QStringLiteral("AdjustedFootprintSide");
    QTest::newRow("NaN focal length")   << with("FocalLength", nan) << QStringLiteral("FocalLength");
    // Range limits of the facts apply to loading too. 85 is still accepted as an overlap in
    // footprints_data, 90 is not.
    QTest::newRow("overlap above max")  << with("SideOverlap", 90) << QStringLiteral("SideOverlap");
    QTest::newRow("negative spacing")   << with("AdjustedFootprintFrontal", -1) << QStringLiteral("AdjustedFootprintFrontal");
    QTest::newRow("zero distance")      << with("DistanceToSurface", 0) << QStringLiteral("DistanceToSurface");
    QTest::newRow("image width 0")      << with("ImageWidth", 0) << QStringLiteral("ImageWidth");
    // Pixel counts are whole numbers; 3999.5 must be refused rather than cut to 3999.
    QTest::newRow("fractional pixels")  << with("ImageHeight", 3999.5) << QStringLiteral("ImageHeight");
    QTest::newRow("distance mode 7")    << with("DistanceMode", 7) << QStringLiteral("distance mode 7");
    // No conversion between types: 1 does not pass for true.
    QTest::newRow("landscape a number") << with("Landscape", 1) << QStringLiteral("Landscape");
}

// A refused load has to name the key at fault, and must leave the object usable, which the edits
// after it check.
void TestCameraCalc::loadErrors()
{
    QFETCH(QJsonObject, json);
    QFETCH(QString, error);

    auto calc = _newCalc();
    QString errorString;
    QVERIFY(!calc->load(json, false, errorString, false));
    QVERIFY2(errorString.contains(error), qPrintable(errorString));
    // Editing still recalculates: the load does not leave the calculation switched off.
    setCustomA6000(*calc);
    // Expected density at 100 m: 100 * 23.5 * 100 / (6000 * 16) = 2.448 cm per pixel.
    calc->distanceToSurface()->setRawValue(100);
    QVERIFY(qAbs(calc->imageDensity()->rawValue().toDouble() - 100 * 23.5 * 100 / (6000.0 * 16)) < 1e-9);
}

// The same JSON is loaded both ways. Its spacing of 99 does not fit its optics on purpose, so the
// two results can be told apart: as a preset it is recalculated to 22.0, as part of a plan it
// stays 99.
void TestCameraCalc::presetLoadRecalculates()
{
    const QJsonObject json = parse(R"J({"version":2,"CameraName":"Custom Camera",
        "AdjustedFootprintSide":99,"AdjustedFootprintFrontal":99,"DistanceToSurface":50,"DistanceMode":1,
        "ValueSetIsDistance":true,"ImageDensity":1.2,"FrontalOverlap":70,"SideOverlap":70,
        "SensorWidth":23.5,"SensorHeight":15.6,"ImageWidth":6000,"ImageHeight":4000,"FocalLength":16,
        "Landscape":true,"FixedOrientation":false,"MinTriggerInterval":1})J");
    auto calc = _newCalc();
    QString error;
    QVERIFY2(calc->load(json, false, error, true), qPrintable(error));
    QCOMPARE(qRound(calc->adjustedFootprintSide()->rawValue().toDouble() * 10), 220);

    auto plan = _newCalc(QStringLiteral("Other"));
    QVERIFY2(plan->load(json, false, error, false), qPrintable(error));
    QCOMPARE(plan->adjustedFootprintSide()->rawValue().toDouble(), 99.0);
}

// An empty camera leaves the new calculation on its manual default, and an empty hiddenChild skips
// that check. The children are looked up by objectName, so a rename in the QML has to be repeated
// here.
void TestCameraCalc::editorsLoadWithoutWarnings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("visibleChild");
    QTest::addColumn<QString>("hiddenChild");

    const QString cameraQml = QStringLiteral("qrc:/qml/Tarvelin/Controls/CameraCalcCamera.qml");
    const QString gridQml = QStringLiteral("qrc:/qml/Tarvelin/Controls/CameraCalcGrid.qml");
    QTest::newRow("camera, manual") << cameraQml << QString() << QStringLiteral("cameraBrandCombo") << QStringLiteral("orientationRow");
    QTest::newRow("camera, known")  << cameraQml << QStringLiteral("Sony") << QStringLiteral("cameraModelCombo") << QString();
    QTest::newRow("camera, custom") << cameraQml << kCustom << QStringLiteral("cameraSpecGrid") << QStringLiteral("cameraModelCombo");
    QTest::newRow("grid, manual")   << gridQml << QString() << QStringLiteral("manualSideField") << QStringLiteral("frontalOverlapField");
    QTest::newRow("grid, known")    << gridQml << QStringLiteral("Sony") << QStringLiteral("imageDensityField") << QStringLiteral("manualSideField");
}

// Builds the editor as the application would, shows it in a real window, and collects warnings
// from loading until after the editor is destroyed. A binding to a missing property or a null
// object makes QML print a warning, which fails the test.
void TestCameraCalc::editorsLoadWithoutWarnings()
{
    QFETCH(QString, file);
    QFETCH(QString, camera);
    QFETCH(QString, visibleChild);
    QFETCH(QString, hiddenChild);

    // Must happen before the component is loaded, because its imports refer to the registered
    // types.
    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
    std::unique_ptr<QQmlApplicationEngine> engine(_fixture.toolbox()->corePlugin()->makeQmlEngine(nullptr));
    auto calc = _newCalc();
    if (camera == kCustom) {
        calc->setCameraBrand(calc->xlatCustomCameraName());
    } else if (!camera.isEmpty()) {
        calc->setCameraBrand(camera);
    }

    {
        QMutexLocker lock(&gMessagesMutex);
        // Removes what an earlier row left behind, so each row answers for its own messages.
        gMessages.clear();
    }
    // Installed after the engine and the calculation are made, which leaves messages from their
    // construction out of the count.
    gPreviousHandler = qInstallMessageHandler(collectingHandler);
    std::unique_ptr<QQuickWindow> window(new QQuickWindow);
    window->resize(800, 600);
    QQmlComponent component(engine.get(), QUrl(file));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // The calculation is passed as an initial property, so bindings find it at their first
    // evaluation; set afterwards, they would first run against null and print warnings.
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        { { QStringLiteral("cameraCalc"), QVariant::fromValue(static_cast<QObject*>(calc.get())) } }));
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* item = qobject_cast<QQuickItem*>(object.get());
    QVERIFY(item);
    // An item is drawn and counts as visible only inside a window's item tree. This sets the
    // visual parent; the object itself still belongs to the unique_ptr.
    item->setParentItem(window->contentItem());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Leaves the event loop time for delayed layout and drawing, whose warnings should be
    // collected too.
    QTest::qWait(30);

    auto* shown = item->findChild<QQuickItem*>(visibleChild);
    QVERIFY2(shown, qPrintable(visibleChild));
    // isVisible takes the parent items into account, so this fails also when an enclosing row or
    // grid is hidden.
    QVERIFY(shown->isVisible());
    if (!hiddenChild.isEmpty()) {
        auto* hidden = item->findChild<QQuickItem*>(hiddenChild);
        QVERIFY2(hidden, qPrintable(hiddenChild));
        QVERIFY(!hidden->isVisible());
    }
    if (camera == QLatin1String("Sony") && file.endsWith(QLatin1String("CameraCalcCamera.qml"))) {
        auto* brandCombo = item->findChild<QQuickItem*>(QStringLiteral("cameraBrandCombo"));
        QCOMPARE(QQmlProperty::read(brandCombo, QStringLiteral("currentText")).toString(), QStringLiteral("Sony"));
        // A brand chosen elsewhere is selected in the editor.
        calc->setCameraBrand(QStringLiteral("GoPro"));
        // Read without a wait in between: the change signal reaches the binding directly.
        QCOMPARE(QQmlProperty::read(brandCombo, QStringLiteral("currentText")).toString(), QStringLiteral("GoPro"));
    }
    // Switching to the manual camera while shown.
    calc->setCameraBrand(calc->xlatManualCameraName());
    QTest::qWait(10);
    // The editor goes before the window that shows it and before the calculation it is bound to,
    // and while the handler is still installed, so warnings from its destruction count as well.
    object.reset();
    window.reset();
    qInstallMessageHandler(gPreviousHandler);

    QMutexLocker lock(&gMessagesMutex);
    QVERIFY2(gMessages.isEmpty(), qPrintable(gMessages.join(QLatin1Char('\n'))));
}

// Written out instead of QTEST_MAIN because the drawing backend has to be chosen before the first
// Quick window is made. The return value is the number of failed tests, which makes the process
// exit code nonzero on failure.
int main(int argc, char* argv[])
{
    // The editors are drawn offscreen without a GPU.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    TestCameraCalc test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_CameraCalc.moc"
