/*
 * Exercises the corridor scan editor, the pages and visuals shared by transect-style items, and
 * the corridor's map visual against a real CorridorScanComplexItem. Most tests make a corridor
 * with _newCorridor(), load one QML component with _create(), then change the item or invoke
 * controls and read QML properties back. The last test instead puts the visual on a small map and
 * works on it with mouse and keyboard. Engine, window and toolbox are shared by all tests;
 * cleanup() deletes the QML objects and the plan after each data row, and init() resets the
 * settings that would carry over.
 */
#include "CorridorScanComplexItem.h"
#include "FakeSecretStore.h"
#include "PlanItemTestSupport.h"
#include "PlanMasterController.h"
#include "QmlWarningCapture.h"
#include "PlanViewSettings.h"
#include "SettingsManager.h"
#include "SettingsSecretStore.h"
#include "ToolboxTestFixture.h"
#include "VehicleTestFixture.h"
#include "VyrCorePlugin.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSettings>
#include <QtTest>

#include <cmath>

#include <memory>

// Needed to carry the enum in a QVariant through the test data column and QFETCH.
Q_DECLARE_METATYPE(MAV_AUTOPILOT)

namespace {

const QGeoCoordinate kOrigin(47.3977, 8.5456);

} // namespace

/// The editor frame of the transect-style items, the corridor scan's editor and the map visuals,
/// made offscreen with a real corridor scan.
class TestTransectStyleQml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loadsWithoutWarnings_data();
    void loadsWithoutWarnings();
    void presetsTabFirst_data();
    void presetsTabFirst();
    void shortLineShowsOnlyHelp();
    void minIntervalWarning();
    void presetNameRules_data();
    void presetNameRules();
    void deletePresetAsksFirst();
    void offeredAltitudeModes_data();
    void offeredAltitudeModes();
    void turnaroundImagesFollowHoverAndCapture();
    void corridorOnAMap();

private:
    // Makes a new plan in _plan each time, so it is called once per test run. The vertex count
    // selects the stage to test: 1 is a line still being drawn, 2 is the shortest complete one.
    CorridorScanComplexItem* _newCorridor(int vertices, MAV_AUTOPILOT firmware = MAV_AUTOPILOT_PX4);
    /// Creates the component inside the window with missionItem set; null (and a warning) on
    /// errors or warnings.
    QObject* _create(const QString& url, QObject* missionItem);
    // Searches all QObjects below root, not just visual items, and returns null when the name is
    // not found. Results are read and written through QQmlProperty, so no concrete type is needed.
    QObject* _child(QObject* root, const char* objectName);

    VehicleTestFixture                      _fixture;
    FakeSecretStore                         _secrets;
    std::unique_ptr<QQmlApplicationEngine>  _engine;
    std::unique_ptr<QQuickWindow>           _window;
    PlanMasterController*                   _plan = nullptr;
    // What _create() and the map test made; cleanup() deletes these objects before the plan they
    // are bound to.
    QList<QObject*>                         _created;
};

void TestTransectStyleQml::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("TransectStyleQmlTest"));
    // Each step relies on the ones before it: the store is set before the toolbox comes up, and
    // the engine is made after the QML types have been registered.
    SettingsSecrets::setStore(&_secrets);
    _fixture.setUp();
    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
    _engine.reset(_fixture.toolbox()->corePlugin()->makeQmlEngine(nullptr));
    _window.reset(new QQuickWindow);
    _window->resize(400, 800);
}

void TestTransectStyleQml::cleanupTestCase()
{
    // Window and engine go first, since the QML in them may still refer to the toolbox.
    _window.reset();
    _engine.reset();
    _fixture.tearDown();
    SettingsSecrets::setStore(nullptr);
}

void TestTransectStyleQml::init()
{
    // Clears the corridor's stored settings, because the preset tests compare presetNames() with a
    // complete list and one leftover name would make them fail.
    QSettings().remove(QStringLiteral("CorridorScan"));
    // The toolbox and its settings outlive a single test, so the value that presetsTabFirst() sets
    // to true is put back here.
    _fixture.toolbox()->settingsManager()->planViewSettings()->displayPresetsTabFirst()->setRawValue(false);
}

void TestTransectStyleQml::cleanup()
{
    // The visuals go first because they are bound to the item. The corridor item needs no deletion
    // of its own: it is a child of the plan and goes with it.
    qDeleteAll(_created);
    _created.clear();
    delete _plan;
    _plan = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

CorridorScanComplexItem* TestTransectStyleQml::_newCorridor(int vertices, MAV_AUTOPILOT firmware)
{
    _plan = newPlanForVehicle(_fixture.toolbox(), firmware, MAV_TYPE_QUADROTOR);
    _plan->missionController()->setPlannedHomePosition(QGeoCoordinate(kOrigin.latitude(), kOrigin.longitude(), 400));
    auto* item = new CorridorScanComplexItem(_plan, false);
    // Makes the plan the owner, so that deleting the plan in cleanup() also deletes the item.
    item->setParent(_plan);
    CameraCalc* calc = item->cameraCalc();
    calc->setCameraBrand(calc->xlatManualCameraName());
    // These two footprints fix the geometry the map test counts on: 30 across the line and 25
    // along it.
    calc->adjustedFootprintSide()->setRawValue(30);
    calc->adjustedFootprintFrontal()->setRawValue(25);
    for (int i = 0; i < vertices; i++) {
        // The distance is measured from the origin each time, so the points lie on one straight
        // line: 0 m, 400 m and 800 m on a bearing of 60 degrees for three vertices.
        item->corridorPolyline()->appendVertex(kOrigin.atDistanceAndAzimuth(400.0 * i, 60));
    }
    return item;
}

QObject* TestTransectStyleQml::_create(const QString& url, QObject* missionItem)
{
    QObject* object = createQuietlyWithMissionItem(_engine.get(), url, missionItem, _window->contentItem());
    // A null result means errors or warnings and is passed on, so the caller's QVERIFY stops the
    // test.
    if (object) {
        _created.append(object);
    }
    return object;
}

QObject* TestTransectStyleQml::_child(QObject* root, const char* objectName)
{
    return root->findChild<QObject*>(QString::fromLatin1(objectName));
}

void TestTransectStyleQml::loadsWithoutWarnings_data()
{
    QTest::addColumn<QString>("url");

    QTest::newRow("corridor editor")    << "qrc:/qml/CorridorScanEditor.qml";
    QTest::newRow("corridor visual")    << "qrc:/qml/CorridorScanMapVisual.qml";
    QTest::newRow("editor frame")       << "qrc:/qml/Tarvelin/Controls/TransectStyleComplexItemEditor.qml";
    QTest::newRow("terrain page")       << "qrc:/qml/Tarvelin/Controls/TransectStyleComplexItemTerrainFollow.qml";
    QTest::newRow("statistics")         << "qrc:/qml/Tarvelin/Controls/TransectStyleComplexItemStats.qml";
    QTest::newRow("map visuals")        << "qrc:/qml/Tarvelin/Controls/TransectStyleMapVisuals.qml";
}

void TestTransectStyleQml::loadsWithoutWarnings()
{
    QFETCH(QString, url);

    CorridorScanComplexItem* item = _newCorridor(3);
    item->turnAroundDistance()->setRawValue(10.0);
    item->setIsCurrentItem(true);
    QObject* object = _create(url, item);
    QVERIFY(object);

    // Every binding follows the item's changes quietly, down to a line that is gone.
    QVERIFY(QmlWarningCapture::quietly([item] {
        item->corridorWidth()->setRawValue(120.0);
        item->rotateEntryPoint();
        item->cameraCalc()->setDistanceMode(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
        item->setIsCurrentItem(false);
        item->savePreset(QStringLiteral("Kept"));
        // Cleared last, when the item is no longer current and a preset has been saved, so the QML
        // has to cope with an item that has no line left.
        item->corridorPolyline()->clear();
    }));
    // And the item may go away under it.
    QVERIFY(QmlWarningCapture::quietly([object] { QQmlProperty::write(object, QStringLiteral("missionItem"), QVariant::fromValue<QObject*>(nullptr)); }));
}

void TestTransectStyleQml::presetsTabFirst_data()
{
    QTest::addColumn<bool>("presetsFirst");
    QTest::addColumn<int>("tab");

    // The tab numbers are positions in the page stack: 0 is the grid page, 3 the presets page.
    QTest::newRow("grid first")     << false << 0;
    QTest::newRow("presets first")  << true  << 3;
}

void TestTransectStyleQml::presetsTabFirst()
{
    QFETCH(bool, presetsFirst);
    QFETCH(int, tab);

    // Set before the editor is created, since the test looks at the tab the editor starts with.
    _fixture.toolbox()->settingsManager()->planViewSettings()->displayPresetsTabFirst()->setRawValue(presetsFirst);
    QObject* editor = _create(QStringLiteral("qrc:/qml/CorridorScanEditor.qml"), _newCorridor(2));
    QVERIFY(editor);
    // The editor's own tab and the index of the page stack are checked separately; they have to
    // agree for the right page to be seen.
    QCOMPARE(QQmlProperty::read(editor, QStringLiteral("currentTab")).toInt(), tab);
    QCOMPARE(QQmlProperty::read(_child(editor, "transectPages"), QStringLiteral("currentIndex")).toInt(), tab);
}

void TestTransectStyleQml::shortLineShowsOnlyHelp()
{
    // One vertex makes no line yet, so the editor has nothing to work on.
    CorridorScanComplexItem* item = _newCorridor(1);
    QObject* editor = _create(QStringLiteral("qrc:/qml/CorridorScanEditor.qml"), item);
    QVERIFY(editor);

    QObject* help  = _child(editor, "areaDefinitionHelp");
    QObject* tabs  = _child(editor, "transectTabBar");
    QObject* pages = _child(editor, "transectPages");
    QVERIFY(help && tabs && pages);
    QVERIFY(QQmlProperty::read(help, QStringLiteral("visible")).toBool());
    QCOMPARE(QQmlProperty::read(help, QStringLiteral("text")).toString(),
             QStringLiteral("Use the Polyline Tools to create the polyline which defines the corridor."));
    QVERIFY(!QQmlProperty::read(tabs, QStringLiteral("visible")).toBool());
    QVERIFY(!QQmlProperty::read(pages, QStringLiteral("visible")).toBool());

    // The second vertex brings the pages.
    item->corridorPolyline()->appendVertex(kOrigin.atDistanceAndAzimuth(300, 90));
    // Read right after the change without waiting: the bindings are updated while appendVertex()
    // runs.
    QVERIFY(!QQmlProperty::read(help, QStringLiteral("visible")).toBool());
    QVERIFY(QQmlProperty::read(tabs, QStringLiteral("visible")).toBool());

    // An item still in its wizard (its line being traced) shows the help however complete the
    // line is.
    item->corridorPolyline()->setTraceMode(true);
    item->setWizardMode(true);
    // Makes sure the item really took on the wizard mode, so that the next two checks say
    // something about the editor.
    QVERIFY(item->wizardMode());
    QVERIFY(QQmlProperty::read(help, QStringLiteral("visible")).toBool());
    QVERIFY(!QQmlProperty::read(tabs, QStringLiteral("visible")).toBool());
}

void TestTransectStyleQml::minIntervalWarning()
{
    CorridorScanComplexItem* item = _newCorridor(2);
    QObject* editor = _create(QStringLiteral("qrc:/qml/CorridorScanEditor.qml"), item);
    QVERIFY(editor);
    QObject* warning = _child(editor, "minIntervalWarning");
    QVERIFY(warning);
    // Without shots or with a zero interval the comparison below would prove nothing, so both are
    // checked first.
    QVERIFY(item->cameraShots() > 0);
    QVERIFY(item->timeBetweenShots() > 0);
    QVERIFY(!QQmlProperty::read(warning, QStringLiteral("visible")).toBool());

    // A camera that needs longer between shots than the flight gives it.
    QVERIFY(QmlWarningCapture::quietly([item] { item->cameraCalc()->minTriggerInterval()->setRawValue(item->timeBetweenShots() + 2.0); }));
    // With 2.5 s between shots the camera is set to need 4.5 s, and the warning has to contain
    // "4.5", that is, the camera's interval with one decimal.
    QVERIFY(QQmlProperty::read(warning, QStringLiteral("visible")).toBool());
    QVERIFY(QQmlProperty::read(warning, QStringLiteral("text")).toString().contains(
        QString::number(item->timeBetweenShots() + 2.0, 'f', 1)));

    // Half of the available time is enough for the camera, so the warning has to disappear again.
    item->cameraCalc()->minTriggerInterval()->setRawValue(item->timeBetweenShots() / 2);
    QVERIFY(!QQmlProperty::read(warning, QStringLiteral("visible")).toBool());
}

void TestTransectStyleQml::presetNameRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("saved");

    // An empty error marks a name that can be saved, and an empty saved column means that no
    // preset may exist afterwards.
    QTest::newRow("blanks trimmed") << "  Wide strip  " << "" << "Wide strip";
    QTest::newRow("slash")          << "roads/north" << "Preset name cannot include the \"/\" character." << "";
    QTest::newRow("blank")          << "   " << "Preset name cannot be blank." << "";
}

void TestTransectStyleQml::presetNameRules()
{
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QFETCH(QString, saved);

    CorridorScanComplexItem* item = _newCorridor(2);
    QObject* editor = _create(QStringLiteral("qrc:/qml/CorridorScanEditor.qml"), item);
    QVERIFY(editor);
    QObject* dialog = _child(editor, "savePresetDialog");
    QObject* field  = _child(editor, "presetNameField");
    QObject* save   = _child(editor, "savePresetSaveButton");
    QObject* errorLabel = _child(editor, "presetNameError");
    QVERIFY(dialog && field && save && errorLabel);

    QVERIFY(QQmlProperty::write(field, QStringLiteral("text"), typed));
    // The button is enabled exactly when there is no error, so the same column serves for both
    // checks.
    QCOMPARE(QQmlProperty::read(save, QStringLiteral("enabled")).toBool(), error.isEmpty());
    QCOMPARE(QQmlProperty::read(errorLabel, QStringLiteral("text")).toString(), error);

    // Accepting stores only a valid name, trimmed.
    if (error.isEmpty()) {
        QVERIFY(QMetaObject::invokeMethod(save, "clicked"));
    } else {
        // The save button is disabled for a bad name, so the dialog is accepted directly. This
        // checks that the dialog itself refuses the name and does not rely on the button.
        QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
    }
    // The whole list is compared, so "  Wide strip  " has to be stored once, as "Wide strip", and
    // a refused name must leave the list empty.
    QCOMPARE(item->presetNames(), saved.isEmpty() ? QStringList() : QStringList{ saved });
}

void TestTransectStyleQml::deletePresetAsksFirst()
{
    CorridorScanComplexItem* item = _newCorridor(2);
    item->savePreset(QStringLiteral("Road"));
    QObject* editor = _create(QStringLiteral("qrc:/qml/CorridorScanEditor.qml"), item);
    QVERIFY(editor);
    QObject* deleteButton = _child(editor, "deletePresetButton");
    QObject* question     = _child(editor, "deletePresetQuestion");
    QObject* yes          = _child(editor, "deletePresetYesButton");
    QObject* no           = _child(editor, "deletePresetNoButton");
    QVERIFY(deleteButton && question && yes && no);
    QVERIFY(QQmlProperty::read(deleteButton, QStringLiteral("enabled")).toBool());

    // Invoking the signal by name runs the button's handler without a shown window or a mouse
    // position.
    QVERIFY(QMetaObject::invokeMethod(deleteButton, "clicked"));
    QCOMPARE(QQmlProperty::read(question, QStringLiteral("text")).toString(),
             QStringLiteral("Are you sure you want to delete 'Road' preset?"));
    QVERIFY(QMetaObject::invokeMethod(no, "clicked"));
    // Answering no keeps the preset; the same question is then asked again and answered with yes.
    QCOMPARE(item->presetNames(), QStringList{ QStringLiteral("Road") });

    QVERIFY(QMetaObject::invokeMethod(deleteButton, "clicked"));
    QVERIFY(QMetaObject::invokeMethod(yes, "clicked"));
    QVERIFY(item->presetNames().isEmpty());
    // With the last preset gone there is nothing left to delete, so the button goes back to
    // disabled.
    QVERIFY(!QQmlProperty::read(deleteButton, QStringLiteral("enabled")).toBool());
}

void TestTransectStyleQml::offeredAltitudeModes_data()
{
    QTest::addColumn<MAV_AUTOPILOT>("firmware");
    QTest::addColumn<bool>("manualCamera");
    QTest::addColumn<QList<int>>("modes");

    // Never Mixed; terrain frame only where the firmware follows it; AMSL only for the manual camera.
    QTest::newRow("PX4, manual")        << MAV_AUTOPILOT_PX4 << true << QList<int>{ 1, 2, 3 };
    // Compared with the row above, mode 4 comes with the firmware; compared with the row below,
    // mode 2 goes with the manual camera. Modes 1 and 3 are in every row.
    QTest::newRow("ArduPilot, manual")  << MAV_AUTOPILOT_ARDUPILOTMEGA << true << QList<int>{ 1, 2, 3, 4 };
    QTest::newRow("ArduPilot, custom")  << MAV_AUTOPILOT_ARDUPILOTMEGA << false << QList<int>{ 1, 3, 4 };
}

void TestTransectStyleQml::offeredAltitudeModes()
{
    QFETCH(MAV_AUTOPILOT, firmware);
    QFETCH(bool, manualCamera);
    QFETCH(QList<int>, modes);

    CorridorScanComplexItem* item = _newCorridor(2, firmware);
    // _newCorridor() has already chosen the manual camera, so only the other case needs a change.
    if (!manualCamera) {
        item->cameraCalc()->setCameraBrand(item->cameraCalc()->xlatCustomCameraName());
    }
    QObject* terrain = _create(QStringLiteral("qrc:/qml/Tarvelin/Controls/TransectStyleComplexItemTerrainFollow.qml"), item);
    QVERIFY(terrain);

    // The QML list arrives as variants. Turned into integers it can be compared as a whole, which
    // checks the order of the modes as well.
    QList<int> offered;
    for (const QVariant& mode : QQmlProperty::read(terrain, QStringLiteral("offeredAltitudeModes")).toList()) {
        offered.append(mode.toInt());
    }
    QCOMPARE(offered, modes);

    // The limits of terrain following apply only while the heights are calculated.
    QObject* tolerance = _child(terrain, "toleranceField");
    QVERIFY(tolerance);
    QVERIFY(!QQmlProperty::read(tolerance, QStringLiteral("enabled")).toBool());
    // The page was created in another mode, in which the field is disabled, so this also shows
    // that the field follows a later change.
    item->cameraCalc()->setDistanceMode(TarvelinQmlGlobal::AltitudeModeCalcAboveTerrain);
    QVERIFY(QQmlProperty::read(tolerance, QStringLiteral("enabled")).toBool());
}

void TestTransectStyleQml::turnaroundImagesFollowHoverAndCapture()
{
    CorridorScanComplexItem* item = _newCorridor(2);
    QObject* editor = _create(QStringLiteral("qrc:/qml/CorridorScanEditor.qml"), item);
    QVERIFY(editor);
    QObject* loader = _child(editor, "gridValuesLoader");
    QVERIFY(loader);
    // The search continues below the loader's item and not below the editor, so a control of the
    // same name on another page cannot be picked up by mistake.
    auto* values = QQmlProperty::read(loader, QStringLiteral("item")).value<QObject*>();
    QVERIFY(values);
    QObject* check = _child(values, "imagesInTurnaroundsCheck");
    QVERIFY(check);
    QVERIFY(QQmlProperty::read(check, QStringLiteral("visible")).toBool());
    QVERIFY(QQmlProperty::read(check, QStringLiteral("enabled")).toBool());

    item->hoverAndCapture()->setRawValue(true);
    // The check box is disabled as soon as hover and capture is switched on.
    QVERIFY(!QQmlProperty::read(check, QStringLiteral("enabled")).toBool());

    // On the presets page the turnaround values are not offered.
    QVERIFY(QQmlProperty::write(_child(editor, "transectTabBar"), QStringLiteral("currentIndex"), 3));
    QObject* presetsLoader = _child(editor, "presetsValuesLoader");
    auto* presetValues = QQmlProperty::read(presetsLoader, QStringLiteral("item")).value<QObject*>();
    QVERIFY(presetValues);
    QVERIFY(!QQmlProperty::read(_child(presetValues, "turnaroundField"), QStringLiteral("visible")).toBool());
    // Visibility also depends on the parents, so everything on a hidden page would read as
    // invisible. That the width field is visible proves the page is open and the turnaround field
    // is left out on purpose.
    QVERIFY(QQmlProperty::read(_child(presetValues, "corridorWidthField"), QStringLiteral("visible")).toBool());
}

// Follows one corridor on a map from display through editing to removal. The map is centred on the
// same coordinate as kOrigin, so the first vertex starts in the middle of the 400 by 400 map. In
// the QML, show() creates the visual as a child of the map and adds it as an item group, and
// count() tells how many map items carry a given objectName.
void TestTransectStyleQml::corridorOnAMap()
{
    // A map that needs no tile service; the visual is put on it as the plan view does.
    static const char* kMapQml =
        "import QtQuick 2.15\n"
        "import QtLocation 5.15\n"
        "import QtPositioning 5.15\n"
        "Map {\n"
        "    id: map\n"
        "    width: 400; height: 400\n"
        "    plugin: Plugin { name: 'itemsoverlay' }\n"
        "    center: QtPositioning.coordinate(47.3977, 8.5456)\n"
        "    zoomLevel: 15\n"
        "    function show(item) {\n"
        "        var component = Qt.createComponent('qrc:/qml/CorridorScanMapVisual.qml')\n"
        "        var visual = component.createObject(map, { missionItem: item, map: map })\n"
        "        map.addMapItemGroup(visual)\n"
        "        return visual\n"
        "    }\n"
        "    function count(name) {\n"
        "        var n = 0\n"
        "        for (var i = 0; i < mapItems.length; i++) { if (mapItems[i].objectName === name) n++ }\n"
        "        return n\n"
        "    }\n"
        "}\n";

    CorridorScanComplexItem* item = _newCorridor(2);
    // A width of 120 divided by the side footprint of 30 from _newCorridor() gives the four passes
    // counted below.
    item->corridorWidth()->setRawValue(120.0);
    item->turnAroundDistance()->setRawValue(10.0);
    item->setIsCurrentItem(true);

    QQmlComponent component(_engine.get());
    // The QML comes from memory; the URL merely names it and serves as the base for relative
    // paths.
    component.setData(kMapQml, QUrl(QStringLiteral("qrc:/test/CorridorMap.qml")));
    QObject* map = component.create();
    QVERIFY2(map, qPrintable(component.errorString()));
    _created.append(map);
    // create() gives the map no visual parent. Placed at the top left of the window's content, its
    // own coordinates are also the window coordinates that the mouse functions take.
    qobject_cast<QQuickItem*>(map)->setParentItem(_window->contentItem());
    QCoreApplication::processEvents();

    QVariant visual;
    QVERIFY(QmlWarningCapture::quietly([&] {
        // Functions declared in QML take and return QVariant when called from C++, so the item is
        // wrapped and the visual comes back as a variant.
        QMetaObject::invokeMethod(map, "show", Q_RETURN_ARG(QVariant, visual), Q_ARG(QVariant, QVariant::fromValue<QObject*>(item)));
    }));
    QVERIFY(visual.value<QObject*>());

    auto count = [map](const char* name) {
        QVariant n;
        QMetaObject::invokeMethod(map, "count", Q_RETURN_ARG(QVariant, n), Q_ARG(QVariant, QString::fromLatin1(name)));
        return n.toInt();
    };
    // Four passes: arrows on all four (the outer and the next ones in); the line's two vertices
    // can be dragged while the item is current, the derived outline never.
    QCOMPARE(count("directionArrow"), 4);
    QCOMPARE(count("lineVertexHandle"), 2);
    QCOMPARE(count("polygonVertexHandle"), 0);

    // A click on a line vertex moves nothing; a drag puts it under the pointer.
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    // Clipping is switched off with the last argument, so a coordinate outside the visible map
    // still yields a usable point.
    auto pixelOf = [map](const QGeoCoordinate& coordinate) {
        QPointF point;
        QMetaObject::invokeMethod(map, "fromCoordinate", Q_RETURN_ARG(QPointF, point),
                                  Q_ARG(QGeoCoordinate, coordinate), Q_ARG(bool, false));
        return point.toPoint();
    };
    auto coordinateOf = [map](const QPoint& point) {
        QGeoCoordinate coordinate;
        QMetaObject::invokeMethod(map, "toCoordinate", Q_RETURN_ARG(QGeoCoordinate, coordinate),
                                  Q_ARG(QPointF, QPointF(point)), Q_ARG(bool, false));
        return coordinate;
    };
    const QGeoCoordinate vertex = item->corridorPolyline()->vertexCoordinate(0);
    const QPoint start = pixelOf(vertex);
    QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, start);
    QCoreApplication::processEvents();
    // Compared exactly: the click lands on a whole pixel, so a vertex that jumped to the pointer
    // would differ slightly from its old coordinate.
    QCOMPARE(item->corridorPolyline()->vertexCoordinate(0), vertex);
    const QPoint end = start + QPoint(60, 40);
    QTest::mousePress(_window.get(), Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 10; step++) {
        // The offset of 60,40 is split into ten parts: 6,4 after the first step, 12,8 after the
        // second and the full offset at the last, which is also the release point.
        QTest::mouseMove(_window.get(), start + (end - start) * step / 10);
    }
    QTest::mouseRelease(_window.get(), Qt::LeftButton, Qt::NoModifier, end);
    QCoreApplication::processEvents();
    // The pointer moves in whole pixels, so the vertex is compared with the coordinate under the
    // release point to within 3 metres and not exactly.
    QVERIFY2(item->corridorPolyline()->vertexCoordinate(0).distanceTo(coordinateOf(end)) < 3.0,
             qPrintable(QString::number(item->corridorPolyline()->vertexCoordinate(0).distanceTo(coordinateOf(end)))));

    // A right click on a line vertex opens its menu; its position typed in the position
    // dialog moves that vertex alone. A line keeps two vertices: removing is not offered.
    auto shown = [this](const char* name) -> QQuickItem* {
        // An item of zero width has no area to click yet, so it counts as not shown and the
        // waiting checks go on.
        QQuickItem* item = WindowTestSupport::findItem(_window->contentItem(), QLatin1String(name), WindowTestSupport::ItemMatch::FirstVisible);
        return item && item->width() > 0 ? item : nullptr;
    };
    // The target must not be null, so callers first wait until shown() finds the item.
    auto clickOn = [this](QQuickItem* target) {
        QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier,
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    // Taken after the drag, to prove later that editing the second vertex leaves this one where it
    // was.
    const QGeoCoordinate first = item->corridorPolyline()->vertexCoordinate(0);
    const QGeoCoordinate aimed = coordinateOf(pixelOf(item->corridorPolyline()->vertexCoordinate(1)) + QPoint(-30, 20));
    // The dialog is given seven decimals, so the target is rounded to the same precision:
    // 47.39771234567 becomes 47.3977123. Without this the comparison to 1e-9 below could not hold.
    const QGeoCoordinate typed(std::round(aimed.latitude() * 1e7) / 1e7, std::round(aimed.longitude() * 1e7) / 1e7);
    QTest::mouseClick(_window.get(), Qt::RightButton, Qt::NoModifier, pixelOf(item->corridorPolyline()->vertexCoordinate(1)));
    QTRY_VERIFY(shown("editVertexPosition"));
    // The entry is there but disabled, because the line has just the two vertices it needs.
    QVERIFY(!shown("removeVertex")->isEnabled());
    QTest::qWait(300);
    clickOn(shown("editVertexPosition"));
    QTRY_VERIFY(shown("editPositionLatitude"));
    QTest::qWait(300);
    for (const auto& [field, value] : {std::make_pair("editPositionLatitude", typed.latitude()), std::make_pair("editPositionLongitude", typed.longitude())}) {
        QQuickItem* input = shown(field);
        clickOn(input);
        // Key events go to the item with the active focus, so typing has to wait for it; otherwise
        // the keys could reach the other field.
        QTRY_VERIFY(input->hasActiveFocus());
        // Selecting everything and deleting it empties the field, so the new number does not get
        // mixed with the old one.
        QTest::keyClick(_window.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(_window.get(), Qt::Key_Backspace);
        // QString::number() writes a decimal point whatever the locale, so the text consists of
        // Latin-1 characters that can be sent one at a time.
        for (const QChar c : QString::number(value, 'f', 7)) {
            QTest::keyClick(_window.get(), c.toLatin1());
        }
    }
    clickOn(shown("setGeographicButton"));
    // The dialog closes once the position is accepted, so its field vanishing is the signal to
    // look at the result.
    QTRY_VERIFY(!shown("editPositionLatitude"));
    QVERIFY(qAbs(item->corridorPolyline()->vertexCoordinate(1).latitude() - typed.latitude()) < 1e-9);
    QVERIFY(qAbs(item->corridorPolyline()->vertexCoordinate(1).longitude() - typed.longitude()) < 1e-9);
    QCOMPARE(item->corridorPolyline()->vertexCoordinate(0), first);
    QCOMPARE(item->corridorPolyline()->count(), 2);
    _window->hide();

    QVERIFY(QmlWarningCapture::quietly([item] { item->setIsCurrentItem(false); }));
    // The handles belong to the current item, so they disappear when it is deselected, while the
    // arrows stay.
    QCOMPARE(count("lineVertexHandle"), 0);
    QVERIFY(QmlWarningCapture::quietly([item] { item->corridorWidth()->setRawValue(30.0); }));
    // A width of 30 with a side footprint of 30 leaves a single pass, hence one arrow. Clearing
    // the line then removes that one too.
    QCOMPARE(count("directionArrow"), 1);
    QVERIFY(QmlWarningCapture::quietly([item] { item->corridorPolyline()->clear(); }));
    QCOMPARE(count("directionArrow"), 0);
}

int main(int argc, char* argv[])
{
    // Drawn offscreen without a GPU.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    // Comes after the choice of the backend, which takes effect only if made before the first
    // window; initTestCase() creates that window.
    QApplication app(argc, argv);
    TestTransectStyleQml test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_TransectStyleQml.moc"
