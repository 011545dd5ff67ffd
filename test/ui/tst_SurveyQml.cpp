/*
 * Loads the survey editor and the survey map visual from their QML resources, binds them to a real
 * SurveyComplexItem and checks that they load and follow changes without a warning. Each test
 * builds a plan with one survey through _newSurvey(), creates the QML object with _create() and
 * then changes the survey or clicks in the window. A message handler shared through file-level
 * variables gathers the warnings while _create() or _quietly() runs. The engine, window and
 * toolbox last for the whole run, while cleanup() removes the QML objects and the plan after each
 * data row.
 */
#include "FakeSecretStore.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "SettingsSecretStore.h"
#include "SurveyComplexItem.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VyrCorePlugin.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QtTest>

#include <memory>

// Lets the enum travel in a QVariant, which the test data column and QFETCH need.
Q_DECLARE_METATYPE(MAV_TYPE)

namespace {

// A message handler is a plain function without a context argument, so its results have to live
// outside the test class.
QStringList capturedWarnings;
QtMessageHandler previousHandler = nullptr;

// Records warnings and critical messages and passes on everything except debug output, which is
// dropped while this handler is installed.
void captureWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        capturedWarnings.append(message);
    }
    if (previousHandler && type != QtDebugMsg) {
        previousHandler(type, context, message);
    }
}

const QGeoCoordinate kOrigin(47.3977, 8.5456);

} // namespace

/// The survey's editor and map visual, made offscreen with a real survey.
class TestSurveyQml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loadsWithoutWarnings_data();
    void loadsWithoutWarnings();
    void optionsFollowVehicleClass_data();
    void optionsFollowVehicleClass();
    void angleSliderWritesGridAngle();

private:
    SurveyComplexItem* _newSurvey(MAV_TYPE vehicleType, bool withPolygon);
    QObject* _create(const QString& url, QObject* missionItem);
    QQuickItem* _child(QObject* root, const char* objectName);
    template<typename F> bool _quietly(F change);

    VehicleTestFixture                      _fixture;
    FakeSecretStore                         _secrets;
    std::unique_ptr<QQmlApplicationEngine>  _engine;
    std::unique_ptr<QQuickWindow>           _window;
    // Set by _newSurvey() and deleted by cleanup(). It holds one plan, so _newSurvey() is to be
    // called once per test run.
    PlanMasterController*                   _plan = nullptr;
    QList<QObject*>                         _created;
};

void TestSurveyQml::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("SurveyQmlTest"));
    // The order matters from here on: the secret store is in place before the toolbox is set up,
    // the toolbox exists before the QML types are registered with it, and the types are known
    // before the engine loads any QML.
    SettingsSecrets::setStore(&_secrets);
    _fixture.setUp();
    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
    _engine.reset(_fixture.toolbox()->corePlugin()->makeQmlEngine(nullptr));
    _window.reset(new QQuickWindow);
    _window->resize(400, 1200);
}

void TestSurveyQml::cleanupTestCase()
{
    // Taken down in the reverse order of initTestCase(), so the QML side is gone before the
    // toolbox it was registered with.
    _window.reset();
    _engine.reset();
    _fixture.tearDown();
    SettingsSecrets::setStore(nullptr);
}

void TestSurveyQml::init()
{
    // Removes the whole settings group before each row, so values written by an earlier row cannot
    // become the starting values of the next survey.
    QSettings().remove(QStringLiteral("Survey"));
}

void TestSurveyQml::cleanup()
{
    // The QML objects are bound to the survey and so go before the plan. Posted deletions are
    // carried out at once instead of leaking into the next test.
    qDeleteAll(_created);
    _created.clear();
    delete _plan;
    _plan = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

SurveyComplexItem* TestSurveyQml::_newSurvey(MAV_TYPE vehicleType, bool withPolygon)
{
    _plan = newPlanForVehicle(_fixture.toolbox(), MAV_AUTOPILOT_PX4, vehicleType);
    _plan->missionController()->setPlannedHomePosition(QGeoCoordinate(kOrigin.latitude(), kOrigin.longitude(), 400));
    auto* survey = new SurveyComplexItem(_plan, false, QString());
    CameraCalc* calc = survey->cameraCalc();
    calc->setCameraBrand(calc->xlatManualCameraName());
    calc->adjustedFootprintSide()->setRawValue(30);
    calc->adjustedFootprintFrontal()->setRawValue(25);
    if (withPolygon) {
        // A rectangle in metres from the origin: 200 north, then 300 east, then back to the point
        // 300 east of the origin. Without these vertices the survey has no area yet.
        survey->surveyAreaPolygon()->appendVertices(QList<QGeoCoordinate>{
            kOrigin, kOrigin.atDistanceAndAzimuth(200, 0), kOrigin.atDistanceAndAzimuth(200, 0).atDistanceAndAzimuth(300, 90),
            kOrigin.atDistanceAndAzimuth(300, 90) });
    }
    survey->setIsCurrentItem(true);
    return survey;
}

QObject* TestSurveyQml::_create(const QString& url, QObject* missionItem)
{
    capturedWarnings.clear();
    previousHandler = qInstallMessageHandler(captureWarnings);
    QQmlComponent component(_engine.get(), QUrl(url));
    // Creation is split in two so that the visual parent and missionItem are set before
    // completeCreate() finishes the bindings. Otherwise they would first run without an item and
    // could warn about it.
    QObject* object = component.beginCreate(_engine->rootContext());
    if (object) {
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            item->setParentItem(_window->contentItem());
        }
        QQmlProperty::write(object, QStringLiteral("missionItem"), QVariant::fromValue(missionItem));
        component.completeCreate();
    }
    // Events are processed while the handler is still installed, so delayed warnings count as
    // well. It is removed before the qWarning() calls below, which would otherwise add to the list
    // they print.
    QCoreApplication::processEvents();
    qInstallMessageHandler(previousHandler);
    if (!object) {
        qWarning() << component.errorString();
        return nullptr;
    }
    // Recorded before the warnings are judged, so that cleanup() also deletes an object for which
    // null is returned.
    _created.append(object);
    if (!capturedWarnings.isEmpty()) {
        qWarning() << url << capturedWarnings;
        return nullptr;
    }
    return object;
}

QQuickItem* TestSurveyQml::_child(QObject* root, const char* objectName)
{
    return root->findChild<QQuickItem*>(QString::fromLatin1(objectName));
}

// Runs the change and the events it posts under the capturing handler and returns true if no
// warning came. Calls must not be nested: there is one previousHandler, and an inner call would
// make captureWarnings() its own predecessor.
template<typename F>
bool TestSurveyQml::_quietly(F change)
{
    capturedWarnings.clear();
    previousHandler = qInstallMessageHandler(captureWarnings);
    change();
    QCoreApplication::processEvents();
    qInstallMessageHandler(previousHandler);
    if (!capturedWarnings.isEmpty()) {
        qWarning() << capturedWarnings;
    }
    return capturedWarnings.isEmpty();
}

void TestSurveyQml::loadsWithoutWarnings_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("withPolygon");

    QTest::newRow("editor, area drawn")     << "qrc:/qml/SurveyItemEditor.qml" << true;
    QTest::newRow("editor, no area yet")    << "qrc:/qml/SurveyItemEditor.qml" << false;
    QTest::newRow("map visual")             << "qrc:/qml/SurveyMapVisual.qml" << true;
    QTest::newRow("map visual, no area")    << "qrc:/qml/SurveyMapVisual.qml" << false;
}

void TestSurveyQml::loadsWithoutWarnings()
{
    QFETCH(QString, url);
    QFETCH(bool, withPolygon);

    SurveyComplexItem* survey = _newSurvey(MAV_TYPE_QUADROTOR, withPolygon);
    QObject* object = _create(url, survey);
    QVERIFY(object);

    // The bindings follow the item's changes without complaint.
    QVERIFY(_quietly([&] {
        survey->turnAroundDistance()->setRawValue(15);
        survey->gridAngle()->setRawValue(45);
        survey->hoverAndCapture()->setRawValue(true);
        survey->refly90Degrees()->setRawValue(true);
        survey->surveySpeedType()->setRawValue(SurveyComplexItem::surveySpeedTypeManual);
        survey->cameraAngleSet()->setRawValue(true);
        survey->splitConcavePolygons()->setRawValue(true);
        survey->rotateEntryPoint();
        survey->cameraCalc()->setDistanceMode(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
        // The last two steps leave the QML bound to a survey that is neither current nor has an
        // area.
        survey->setIsCurrentItem(false);
        survey->surveyAreaPolygon()->clear();
    }));
}

void TestSurveyQml::optionsFollowVehicleClass_data()
{
    QTest::addColumn<MAV_TYPE>("vehicleType");
    QTest::addColumn<bool>("alternateShown");
    QTest::addColumn<bool>("speedShown");

    QTest::newRow("multirotor") << MAV_TYPE_QUADROTOR << false << true;
    QTest::newRow("fixed wing") << MAV_TYPE_FIXED_WING << true << false;
}

void TestSurveyQml::optionsFollowVehicleClass()
{
    QFETCH(MAV_TYPE, vehicleType);
    QFETCH(bool, alternateShown);
    QFETCH(bool, speedShown);

    SurveyComplexItem* survey = _newSurvey(vehicleType, true);
    QObject* editor = _create(QStringLiteral("qrc:/qml/SurveyItemEditor.qml"), survey);
    QVERIFY(editor);
    QQuickItem* alternate = _child(editor, "flyAlternateCheck");
    QQuickItem* speed = _child(editor, "surveySpeedGroup");
    QVERIFY(alternate && speed);
    // isVisible() takes the parents of an item into account but not whether the window is shown,
    // so this works with a hidden window.
    QCOMPARE(alternate->isVisible(), alternateShown);
    QCOMPARE(speed->isVisible(), speedShown);

    // The survey speed field takes input only for a manual speed.
    QQuickItem* speedField = _child(editor, "surveySpeedField");
    QVERIFY(speedField);
    QVERIFY(!speedField->isEnabled());
    survey->surveySpeedType()->setRawValue(SurveyComplexItem::surveySpeedTypeManual);
    QVERIFY(speedField->isEnabled());
}

void TestSurveyQml::angleSliderWritesGridAngle()
{
    SurveyComplexItem* survey = _newSurvey(MAV_TYPE_QUADROTOR, true);
    QObject* editor = _create(QStringLiteral("qrc:/qml/SurveyItemEditor.qml"), survey);
    QVERIFY(editor);
    QQuickItem* slider = _child(editor, "angleSlider");
    QVERIFY(slider);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    // The position is computed from the slider's size, so the layout has to be done first.
    QTRY_VERIFY(slider->isVisible() && slider->width() > 0);

    // A press on the track a third of the way along moves the handle there, as a drag does.
    const QPointF point = slider->mapToScene(QPointF(slider->width() / 3, slider->height() / 2));
    QVERIFY(_quietly([&] { QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, point.toPoint()); }));
    // The range allows for the handle's width and for rounding to whole pixels. The exact check is
    // the next comparison, between the survey's angle and the slider's own value.
    const double angle = survey->gridAngle()->rawValue().toDouble();
    QVERIFY2(angle > 60 && angle < 180, qPrintable(QString::number(angle)));
    QCOMPARE(angle, QQmlProperty::read(slider, QStringLiteral("value")).toDouble());
    _window->hide();
}

int main(int argc, char* argv[])
{
    // Drawn offscreen without a GPU.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    // The scene graph backend has to be chosen before the first QQuickWindow exists;
    // initTestCase() makes that window.
    QApplication app(argc, argv);
    TestSurveyQml test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SurveyQml.moc"
