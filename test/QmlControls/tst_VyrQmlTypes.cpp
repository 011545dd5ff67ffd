/*
 * Registers the application's QML types once against a real toolbox, then loads small inline QML
 * snippets and checks what the registration lets QML do. initTestCase redirects the settings and
 * fills the toolbox that the later tests rely on. Each test function makes its own QQmlEngine and
 * hands it, with a snippet, to _create, which returns the root object or null and can pass back
 * the error text. The table-driven tests prove that types can be created, named only, or shared as
 * a singleton; the remaining ones read values back through properties that the snippet declares.
 */
#include "AutoConnectIsolation.h"
#include "ScreenToolsController.h"
#include "TarvelinQmlGlobal.h"
#include "VyrQmlTypes.h"
#include "VyrMapCircle.h"
#include "VyrToolbox.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_VyrQmlTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs a slot with the slot of the same name plus "_data" and runs the test once per
    // row, so the two names have to change together.
    void creatableTypes_data();
    void creatableTypes();
    void referenceOnlyTypes_data();
    void referenceOnlyTypes();
    void singletonsOncePerEngine_data();
    void singletonsOncePerEngine();
    void editPositionDialogFromQml();
    void shapeFileHelperFromQml();
    void mapCircleFromQml();
    void globalSingletonIsWired();

private:
    // Returns null when the snippet fails to load. On success the caller owns the object and must
    // delete it before the engine goes. A given error string is overwritten on each call and ends
    // up empty after a success.
    static QObject* _create(QQmlEngine& engine, const QByteArray& qml, QString* error = nullptr);

    // Declared before the toolbox, so it is destroyed after it: the directory stays in place for
    // as long as the toolbox exists.
    QTemporaryDir               _settingsDir;
    // Has to live through all the tests, because the registration was given this pointer and
    // globalSingletonIsWired compares against its link manager.
    std::unique_ptr<VyrToolbox> _toolbox;
};

void tst_VyrQmlTypes::initTestCase()
{
    QVERIFY(_settingsDir.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("TarvelinTest"));
    QCoreApplication::setApplicationName(QStringLiteral("VyrQmlTypesTest"));
    // setPath affects only QSettings objects created afterwards, so the names and both paths are
    // set before the toolbox is built. Otherwise the test could read and write the user's own
    // settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir.path());
    AutoConnectIsolation::switchOff();

    // The order matters: the toolbox is constructed, then its children are set up, and only then
    // does the registration receive it. The null arguments mean that no application object is
    // passed along.
    _toolbox.reset(new VyrToolbox(nullptr));
    _toolbox->setChildToolboxes();
    vyrRegisterQmlTypes(nullptr, _toolbox.get());
}

QObject* tst_VyrQmlTypes::_create(QQmlEngine& engine, const QByteArray& qml, QString* error)
{
    QQmlComponent component(&engine);
    // The text is compiled from memory; the URL only serves as its base address and as the file
    // name shown in error messages.
    component.setData(qml, QUrl(QStringLiteral("qrc:/test.qml")));
    QObject* object = component.create();
    // Read after create(), so the text covers errors from compiling the snippet as well as those
    // from creating the object. The component is a local, but the created object outlives it.
    if (error) {
        *error = component.errorString();
    }
    return object;
}

// The type column is both the QML name and the expected C++ class name, so a type registered under
// a different name doesn't fit this table.
void tst_VyrQmlTypes::creatableTypes_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("type");

    QTest::newRow("ScreenToolsController")   << "Tarvelin.Controllers" << "ScreenToolsController";
    QTest::newRow("VyrFileDialogController") << "Tarvelin.Controllers" << "VyrFileDialogController";
    QTest::newRow("EditPositionDialogController") << "Tarvelin.Controllers" << "EditPositionDialogController";
    QTest::newRow("RCChannelMonitorController")   << "Tarvelin.Controllers" << "RCChannelMonitorController";
    QTest::newRow("RCToParamDialogController")    << "Tarvelin.Controllers" << "RCToParamDialogController";
    QTest::newRow("ParameterEditorController")    << "Tarvelin.Controllers" << "ParameterEditorController";
    QTest::newRow("ESP8266ComponentController")   << "Tarvelin.Controllers" << "ESP8266ComponentController";
    QTest::newRow("SyslinkComponentController")   << "Tarvelin.Controllers" << "SyslinkComponentController";
    QTest::newRow("JoystickConfigController")     << "Tarvelin.Controllers" << "JoystickConfigController";
    QTest::newRow("TerrainProfile")          << "Tarvelin.Controls" << "TerrainProfile";
    QTest::newRow("ToolStripAction")         << "Tarvelin.Controls" << "ToolStripAction";
    QTest::newRow("ToolStripActionList")     << "Tarvelin.Controls" << "ToolStripActionList";
    QTest::newRow("VyrMapCircle")            << "Tarvelin.FlightMap" << "VyrMapCircle";
}

void tst_VyrQmlTypes::creatableTypes()
{
    QFETCH(QString, module);
    QFETCH(QString, type);

    QQmlEngine engine;
    QString error;
    // The two-argument arg() fills both places in one pass; the first row gives "import
    // Tarvelin.Controllers 1.0", then "ScreenToolsController {}". The engine is declared first so
    // that the object is deleted before it.
    QScopedPointer<QObject> object(_create(engine, QStringLiteral("import %1 1.0\n%2 {}\n").arg(module, type).toUtf8(), &error));
    QVERIFY2(object, qPrintable(error));
    // The snippet adds no properties of its own, so the object still reports the plain C++ class
    // name.
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), type);
}

void tst_VyrQmlTypes::referenceOnlyTypes_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("type");

    QTest::newRow("LinkInterface")      << "Tarvelin.Vehicle" << "LinkInterface";
    QTest::newRow("Vehicle")            << "Tarvelin.Vehicle" << "Vehicle";
    QTest::newRow("VehicleLinkManager") << "Tarvelin.Vehicle" << "VehicleLinkManager";
    QTest::newRow("ParameterManager")   << "Tarvelin.Vehicle" << "ParameterManager";
    QTest::newRow("VyrComponentManager") << "Tarvelin.Vehicle" << "VyrComponentManager";
    QTest::newRow("VyrComponentControl") << "Tarvelin.Vehicle" << "VyrComponentControl";
    QTest::newRow("VyrCameraManager")   << "Tarvelin.Vehicle" << "VyrCameraManager";
    QTest::newRow("VyrVideoStreamInfo") << "Tarvelin.Vehicle" << "VyrVideoStreamInfo";
    QTest::newRow("VyrCommandController") << "Tarvelin.Vehicle" << "VyrCommandController";
    QTest::newRow("VyrComponentCommandButton") << "Tarvelin.Vehicle" << "VyrComponentCommandButton";
    QTest::newRow("XMLInput")           << "Tarvelin.Vehicle" << "XMLInput";
    QTest::newRow("VyrContainerButtonLayout") << "Tarvelin.Vehicle" << "VyrContainerButtonLayout";
    QTest::newRow("AutoPilotPlugin")    << "Tarvelin.AutoPilotPlugin" << "AutoPilotPlugin";
    QTest::newRow("VehicleComponent")   << "Tarvelin.AutoPilotPlugin" << "VehicleComponent";
    QTest::newRow("QmlObjectListModel") << "Tarvelin" << "QmlObjectListModel";
    QTest::newRow("MissionCommandTree") << "Tarvelin" << "MissionCommandTree";
    QTest::newRow("FactValueSliderListModel") << "Tarvelin.FactControls" << "FactValueSliderListModel";
    QTest::newRow("VyrGeoBoundingCube") << "Tarvelin.FlightMap" << "VyrGeoBoundingCube";
    QTest::newRow("VyrMapPolygon")      << "Tarvelin.FlightMap" << "VyrMapPolygon";
    QTest::newRow("GeoFenceController") << "Tarvelin.Controllers" << "GeoFenceController";
    QTest::newRow("JoystickManager")    << "Tarvelin.JoystickManager" << "JoystickManager";
    QTest::newRow("Joystick")           << "Tarvelin.JoystickManager" << "Joystick";
    QTest::newRow("VyrPositionManager") << "Tarvelin.VyrPositionManager" << "VyrPositionManager";
}

void tst_VyrQmlTypes::referenceOnlyTypes()
{
    QFETCH(QString, module);
    QFETCH(QString, type);

    QQmlEngine engine;
    QString error;
    QScopedPointer<QObject> object(_create(engine, QStringLiteral("import %1 1.0\n%2 {}\n").arg(module, type).toUtf8(), &error));
    QVERIFY(!object);
    // A null object alone would prove little, since a misspelt module or an unknown type also
    // gives null. The message shows that the type was found and its creation refused.
    QVERIFY2(error.contains(QStringLiteral("Reference only")), qPrintable(error));

    // The module still knows the type: QML can name it in a property.
    QScopedPointer<QObject> holder(_create(engine,
        QStringLiteral("import QtQml 2.15\nimport %1 1.0\nQtObject { property %2 ref: null }\n").arg(module, type).toUtf8(), &error));
    // The second _create call has replaced the text in error, so a failure here prints the
    // holder's problem and not the expected refusal.
    QVERIFY2(holder, qPrintable(error));
}

// Name and class are separate columns because they can differ: QML's "Tarvelin" is a
// TarvelinQmlGlobal and "MAVLink" is a VyrMAVLink.
void tst_VyrQmlTypes::singletonsOncePerEngine_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");

    QTest::newRow("Tarvelin")              << "Tarvelin" << "Tarvelin" << "TarvelinQmlGlobal";
    QTest::newRow("ScreenToolsController") << "Tarvelin.ScreenToolsController" << "ScreenToolsController" << "ScreenToolsController";
    QTest::newRow("MAVLink")               << "MAVLink" << "MAVLink" << "VyrMAVLink";
    QTest::newRow("ShapeFileHelper")       << "Tarvelin.ShapeFileHelper" << "ShapeFileHelper" << "ShapeFileHelper";
}

void tst_VyrQmlTypes::singletonsOncePerEngine()
{
    QFETCH(QString, module);
    QFETCH(QString, name);
    QFETCH(QString, className);

    // Holding the singleton in a var property makes QML resolve it and lets the C++ side fetch the
    // pointer with property().
    const QByteArray qml = QStringLiteral("import QtQml 2.15\nimport %1 1.0\nQtObject { property var singleton: %2 }\n")
                               .arg(module, name).toUtf8();

    // The raw pointer is compared only inside the block, while the object lives. The QPointer sits
    // outside the block so that it can show, after the engine is gone, that the object was
    // deleted.
    QObject* first  = nullptr;
    QPointer<QObject> firstWatch;
    {
        QQmlEngine engine;
        QString error;
        QScopedPointer<QObject> a(_create(engine, qml, &error));
        QVERIFY2(a, qPrintable(error));
        QScopedPointer<QObject> b(_create(engine, qml, &error));
        QVERIFY2(b, qPrintable(error));

        first = a->property("singleton").value<QObject*>();
        QVERIFY(first);
        QCOMPARE(QString::fromLatin1(first->metaObject()->className()), className);
        QCOMPARE(b->property("singleton").value<QObject*>(), first);
        QCOMPARE(QQmlEngine::objectOwnership(first), QQmlEngine::JavaScriptOwnership);
        firstWatch = first;

        // The second engine exists alongside the first, so a different address really means a
        // second instance and not memory reused after a deletion.
        QQmlEngine other;
        QScopedPointer<QObject> c(_create(other, qml, &error));
        QVERIFY2(c, qPrintable(error));
        QVERIFY(c->property("singleton").value<QObject*>() != first);
    }
    // The engine owned its singleton and deleted it with itself.
    QVERIFY(firstWatch.isNull());
}

void tst_VyrQmlTypes::editPositionDialogFromQml()
{
    QQmlEngine engine;
    QString error;
    // create() also runs onCompleted, so initValues() has filled the facts from the coordinate by
    // the time the properties are read below.
    QScopedPointer<QObject> object(_create(engine, R"(
import QtQml 2.15
import QtPositioning 5.15
import Tarvelin.Controllers 1.0
EditPositionDialogController {
    coordinate: QtPositioning.coordinate(-35.3632621, 149.1652374, 584)
    Component.onCompleted: initValues()
    property int    zoneValue: zone.rawValue
    property int    hemisphereValue: hemisphere.rawValue
    property string mgrsValue: mgrs.rawValue
}
)", &error));
    QVERIFY2(object, qPrintable(error));
    // Longitude 149.165 lies in UTM zone floor((149.165 + 180) / 6) + 1 = 55. The southern
    // latitude gives hemisphere 1, and -35.36 falls in MGRS band H, which spans 40 to 32 degrees
    // south, hence "55H".
    QCOMPARE(object->property("zoneValue").toInt(), 55);
    QCOMPARE(object->property("hemisphereValue").toInt(), 1);
    QVERIFY(object->property("mgrsValue").toString().startsWith(QStringLiteral("55H")));
}

void tst_VyrQmlTypes::shapeFileHelperFromQml()
{
    QQmlEngine engine;
    QString error;
    // One call fills probe, so the type in probe[0] and the message in probe[1] belong to the same
    // answer. The path needs no real file: the expected message is about the .gpx type, not about
    // a missing file.
    QScopedPointer<QObject> object(_create(engine, R"(
import QtQml 2.15
import Tarvelin.ShapeFileHelper 1.0
QtObject {
    property var    probe: ShapeFileHelper.determineShapeType("/nowhere/area.gpx")
    // The type arrives as a value of the registered enumeration, equal to the QML enum value.
    property bool   isError: probe[0] == ShapeFileHelper.Error
    property string message: probe[1]
    property var    filters: ShapeFileHelper.fileDialogKMLOrSHPFilters
}
)", &error));
    QVERIFY2(object, qPrintable(error));
    QVERIFY(object->property("isError").toBool());
    QCOMPARE(object->property("message").toString(),
             QStringLiteral("Shape file load failed. Unsupported file type. Only .kml and .shp are supported."));
    QCOMPARE(object->property("filters").toStringList(), QStringList{ QStringLiteral("KML/SHP Files (*.kml *.shp)") });
}

void tst_VyrQmlTypes::mapCircleFromQml()
{
    QQmlEngine engine;
    QString error;
    QScopedPointer<QObject> object(_create(engine, R"(
import QtQml 2.15
import QtPositioning 5.15
import Tarvelin.FlightMap 1.0
VyrMapCircle {
    center: QtPositioning.coordinate(47.1, 8.2)
    Component.onCompleted: radius.rawValue = 42.5
}
)", &error));
    QVERIFY2(object, qPrintable(error));
    // The cast gives null if the QML name were bound to some other class. From here the C++
    // getters are used, which shows that the values set in QML reached the object itself.
    auto* circle = qobject_cast<VyrMapCircle*>(object.data());
    QVERIFY(circle);
    QCOMPARE(circle->center(), QGeoCoordinate(47.1, 8.2));
    QCOMPARE(circle->radius()->rawValue().toDouble(), 42.5);
    QVERIFY(circle->dirty());
}

void tst_VyrQmlTypes::globalSingletonIsWired()
{
    QQmlEngine engine;
    QString error;
    QScopedPointer<QObject> object(_create(engine, R"(
import QtQml 2.15
import Tarvelin 1.0
QtObject {
    property real initialZoom: Tarvelin.flightMapInitialZoom
    property var  linkManager: Tarvelin.linkManager
    property string extension: Tarvelin.telemetryFileExtension
    property string amsl: Tarvelin.altitudeModeShortDescription(Tarvelin.AltitudeModeAbsolute)
}
)", &error));
    QVERIFY2(object, qPrintable(error));
    QCOMPARE(object->property("initialZoom").toDouble(), 17.0);
    // Comparing the pointer with the toolbox's own link manager proves that the singleton uses the
    // toolbox passed at registration, not just that it has some link manager.
    QCOMPARE(object->property("linkManager").value<QObject*>(), static_cast<QObject*>(_toolbox->linkManager()));
    QCOMPARE(object->property("extension").toString(), QStringLiteral("tlog"));
    QCOMPARE(object->property("amsl").toString(), QStringLiteral("AMSL"));
}

QTEST_MAIN(tst_VyrQmlTypes)
#include "tst_VyrQmlTypes.moc"
