/*
 * Builds map items from QML strings in a shown window and reads back what the finished items
 * display. One toolbox and one engine serve the whole run, made before the first test and taken
 * down after the last. Each data row gets its own window and map, passes its input in through
 * properties of the map, then finds the inner items by object name and polls them until they have
 * settled.
 */
#include "ToolboxTestFixture.h"
#include "VyrCorePlugin.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

#include <memory>

// The vehicle on the map, offscreen: it shows the image its vehicle names, and the default
// arrow when that image cannot be loaded.
class tst_VehicleMapItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void iconOrDefaultArrow_data();
    void iconOrDefaultArrow();
    void gcsPositionFollowsHeading_data();
    void gcsPositionFollowsHeading();

private:
    ToolboxTestFixture                      _fixture;
    std::unique_ptr<QQmlApplicationEngine>  _engine;
};

// The steps depend on each other: the types are registered with the toolbox that the fixture
// creates, and the engine comes from that toolbox's plugin. QVERIFY returns on failure, so nothing
// after it runs without a toolbox.
void tst_VehicleMapItem::initTestCase()
{
    ToolboxTestFixture::initTestProcess(QStringLiteral("VehicleMapItemTest"));
    QVERIFY(_fixture.create());
    vyrRegisterQmlTypes(nullptr, _fixture.toolbox());
    _engine.reset(_fixture.toolbox()->corePlugin()->makeQmlEngine(nullptr));
}

void tst_VehicleMapItem::cleanupTestCase()
{
    // The engine was made by a plugin of the fixture's toolbox, so it goes before the fixture is
    // destroyed.
    _engine.reset();
    _fixture.destroy();
}

void tst_VehicleMapItem::iconOrDefaultArrow_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("shown");
    // Here a hit and the fallback give the same URL; it is the next row that proves the named
    // image is really used.
    QTest::newRow("default arrow") << "/qmlimages/vehicleArrowOpaque.svg" << "qrc:/qmlimages/vehicleArrowOpaque.svg";
    QTest::newRow("sub")           << "/qmlimages/subVehicleArrowOpaque.png" << "qrc:/qmlimages/subVehicleArrowOpaque.png";
    QTest::newRow("missing image") << "/qmlimages/noSuchVehicle.png" << "qrc:/qmlimages/vehicleArrowOpaque.svg";
    QTest::newRow("no image")      << "" << "qrc:/qmlimages/vehicleArrowOpaque.svg";
}

void tst_VehicleMapItem::iconOrDefaultArrow()
{
    QFETCH(QString, named);
    QFETCH(QString, shown);

    QQuickWindow window;
    window.resize(400, 300);
    window.show();
    // Items are polished and rendered through a window, so the map waits for one that is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QQmlComponent component(_engine.get());
    // The "itemsoverlay" plugin draws no map tiles, so the test needs no tile server. The alias
    // reaches the stand-alone vehicle object by its id, which lets the test set the image name on
    // the map itself.
    component.setData("import QtQuick 2.15\n"
                      "import QtLocation 5.15\n"
                      "import QtPositioning 5.15\n"
                      "import Tarvelin.FlightMap 1.0\n"
                      "Map {\n"
                      "    width: 400; height: 300\n"
                      "    plugin: Plugin { name: \"itemsoverlay\" }\n"
                      "    center: QtPositioning.coordinate(47, 8)\n"
                      "    zoomLevel: 15\n"
                      "    property alias vehicleImage: vehicle.vehicleImageOpaque\n"
                      "    VehicleMapItem {\n"
                      "        vehicle: QtObject {\n"
                      "            id: vehicle\n"
                      "            property string vehicleImageOpaque\n"
                      "            property var coordinate: QtPositioning.coordinate(47, 8)\n"
                      "            property QtObject heading: QtObject { property real rawValue: 30 }\n"
                      "            property int id: 1\n"
                      "        }\n"
                      "    }\n"
                      "}\n",
                      QUrl());
    // Creation is split in two so that the image name and the parent item are in place before
    // completeCreate() finishes the bindings and component completion. The pointer is declared
    // after the window and so is destroyed before it; setParentItem() sets the visual parent and
    // takes no ownership.
    std::unique_ptr<QObject> object(component.beginCreate(_engine->rootContext()));
    auto* map = qobject_cast<QQuickItem*>(object.get());
    QVERIFY2(map, qPrintable(component.errorString()));
    QVERIFY(QQmlProperty::write(map, QStringLiteral("vehicleImage"), named));
    map->setParentItem(window.contentItem());
    component.completeCreate();

    QQuickItem* icon = nullptr;
    // Polled, because the icon need not exist as soon as creation completes.
    QTRY_VERIFY_WITH_TIMEOUT((icon = map->findChild<QQuickItem*>(QStringLiteral("vehicleIcon"))) != nullptr, 30000);
    // Loaded, from the image named or from the default.
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(icon, QStringLiteral("status")).toInt(), 1 /* Image.Ready */, 30000);
    // Ready alone does not tell which image was loaded, so the source is compared too, and only
    // now: for "/qmlimages/noSuchVehicle.png" the wait above lasts until the source has moved on
    // to the default arrow.
    QCOMPARE(QQmlProperty::read(icon, QStringLiteral("source")).toUrl().toString(), shown);
    QVERIFY(icon->isVisible());
}

void tst_VehicleMapItem::gcsPositionFollowsHeading_data()
{
    QTest::addColumn<double>("heading");
    QTest::addColumn<double>("bearing");
    QTest::addColumn<bool>("arrow");
    QTest::addColumn<double>("rotation");
    // NaN stands for an unknown heading. The rotation column is not read in this row, as no arrow
    // is shown.
    QTest::newRow("no heading: a dot")         << qQNaN() << 0.0  << false << 0.0;
    QTest::newRow("east")                      << 90.0    << 0.0  << true  << 90.0;
    QTest::newRow("north")                     << 0.0     << 0.0  << true  << 0.0;
    // The arrow is turned relative to the map: heading 90 less bearing 30 gives 60.
    QTest::newRow("on a map turned by 30")     << 90.0    << 30.0 << true  << 60.0;
}

void tst_VehicleMapItem::gcsPositionFollowsHeading()
{
    QFETCH(double, heading);
    QFETCH(double, bearing);
    QFETCH(bool, arrow);
    QFETCH(double, rotation);

    QQuickWindow window;
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QQmlComponent component(_engine.get());
    component.setData("import QtQuick 2.15\n"
                      "import QtLocation 5.15\n"
                      "import QtPositioning 5.15\n"
                      "import Tarvelin.FlightMap 1.0\n"
                      "Map {\n"
                      "    id: map\n"
                      "    width: 400; height: 300\n"
                      "    plugin: Plugin { name: \"itemsoverlay\" }\n"
                      "    center: QtPositioning.coordinate(47, 8)\n"
                      "    zoomLevel: 15\n"
                      "    property real gcsHeading: NaN\n"
                      "    GcsPositionIndicator {\n"
                      "        coordinate: QtPositioning.coordinate(47, 8)\n"
                      "        heading: map.gcsHeading\n"
                      "        mapBearing: map.bearing\n"
                      "    }\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QObject> object(component.beginCreate(_engine->rootContext()));
    auto* map = qobject_cast<QQuickItem*>(object.get());
    QVERIFY2(map, qPrintable(component.errorString()));
    map->setParentItem(window.contentItem());
    component.completeCreate();
    // Written after completion, unlike the image name above, so both values must travel through
    // the live bindings on gcsHeading and bearing to reach the indicator.
    QVERIFY(QQmlProperty::write(map, QStringLiteral("gcsHeading"), heading));
    QVERIFY(QQmlProperty::write(map, QStringLiteral("bearing"), bearing));

    QQuickItem* dot = nullptr;
    QQuickItem* shape = nullptr;
    // The arrow is looked up once the dot is found, so both pointers are set when this passes.
    QTRY_VERIFY_WITH_TIMEOUT((dot = map->findChild<QQuickItem*>(QStringLiteral("gcsPositionDot")))
                                 && (shape = map->findChild<QQuickItem*>(QStringLiteral("gcsPositionArrow"))), 30000);
    // isVisible() also takes the parents into account. Dot and arrow exclude each other, so once
    // the arrow has settled the dot is compared without another wait.
    QTRY_COMPARE(shape->isVisible(), arrow);
    QCOMPARE(dot->isVisible(), !arrow);
    if (arrow) {
        QTRY_COMPARE(shape->rotation(), rotation);
    }
}

int main(int argc, char* argv[])
{
    // The backend has to be chosen before the first QQuickWindow is constructed, hence a main() of
    // its own. Software rendering needs no GPU.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    tst_VehicleMapItem test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_VehicleMapItem.moc"
