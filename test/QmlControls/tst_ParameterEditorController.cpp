/*
 * Runs the parameter editor's controller against a simulated vehicle and compares its lists, files
 * and outgoing messages with what is expected. One table feeds both sides: the mock parameter
 * servers, which report the values, and the metadata source, which supplies categories, limits and
 * defaults. Before each test a new vehicle is connected and its parameters are loaded; the test
 * then creates its own controller on top. File tests write text to a temporary folder, load it as
 * a list of differences and, where it is sent, read the result from the messages the mock servers
 * recorded. Parameters added during a test must be announced by the server before the controller
 * can know them.
 */
#include "Fact.h"
#include "FakeVehicleAccess.h"
#include "FactMetaData.h"
#include "MockCommandResponder.h"
#include "MockParamServer.h"
#include "MockVehiclePeer.h"
#include "ParameterEditorController.h"
#include "ParameterManager.h"
#include "PlanTestVehicle.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QtTest>

#include <cstring>

#include <memory>

// The parameter editor's controller on a scripted vehicle (components 1 and 154) whose
// parameters carry categories, groups, descriptions, defaults and limits.
namespace {

// Each row has two readers: init() gives component, name, type and value to the mock servers, and
// TableMetaData::_make() takes the rest. The metadata lookup goes by name alone, so a name must
// not occur twice, even under different components.
struct ParamSpec {
    int             component;
    const char*     name;
    MAV_PARAM_TYPE  type;
    double          value;
    const char*     category;
    const char*     group;
    const char*     shortDescription;
    double          defaultValue;   ///< NaN: none
    bool            readOnly;
    // When this is NaN, _make() sets neither limit and max is not read. A row therefore has both
    // limits or none.
    double          min;            ///< NaN: the type's
    double          max;
};

// NaN is unequal even to itself, so the fields are tested with std::isnan and not by comparing
// them with kNone.
const double kNone = std::numeric_limits<double>::quiet_NaN();

// The tests rely on these exact values, so a change here reaches far. A new row changes the
// expected category, group and search lists, and init() waits for exactly two parameters of
// component 154. ACC_GAIN and GYRO_RATE differ from their defaults and BAT_CELLS equals its own,
// which is what the modified-only search counts on.
const ParamSpec kParams[] = {
    {1,   "ACC_GAIN",  MAV_PARAM_TYPE_REAL32, 1.5, "Zeta",     "Misc",  "Accelerometer gain",  1.0,  false, 0.0, 10.0},
    {1,   "BAT_CELLS", MAV_PARAM_TYPE_INT32,  4,   "Other",    "Power", "Battery cells",       4,    false, 1,   16},
    {1,   "CAL_GYRO",  MAV_PARAM_TYPE_INT32,  0,   "Standard", "Misc",  "Gyro calibration id", kNone, false, kNone, kNone},
    {1,   "DEV_ID",    MAV_PARAM_TYPE_INT32,  77,  "Standard", "Alpha", "Device id",           kNone, true,  kNone, kNone},
    {1,   "GYRO_RATE", MAV_PARAM_TYPE_REAL32, 400, "Standard", "Alpha", "Gyro rate",           250,  false, kNone, kNone},
    {1,   "WIFI_PASSWORD1", MAV_PARAM_TYPE_UINT32, 0x64726f77, "Other", "Power", "Secret", kNone, false, kNone, kNone},
    // The vehicle's own value lies outside the metadata's range.
    {1,   "FENCE_TOTAL", MAV_PARAM_TYPE_INT32, 120, "Zeta",     "Misc",  "Fence points",        kNone, false, 0,   84},
    {154, "MNT_MODE",  MAV_PARAM_TYPE_INT32,  2,   "Gimbal",   "Misc",  "Mount mode",          kNone, false, kNone, kNone},
    {154, "MNT_RATE",  MAV_PARAM_TYPE_INT32,  5,   "Standard", "Mount", "Mount rate",          kNone, false, kNone, kNone},
};

/// Metadata of the parameters above, by name.
class TableMetaData : public ParameterMetaDataSource
{
public:
    // Looks in the table first, then among names that single tests add later, and gives null for
    // the rest. A parameter without metadata is still a valid case: whiteList() finds one in the
    // "Other" category. The component is ignored. Each call makes a new object, even for a name
    // asked for before.
    FactMetaData* metaDataForParameter(int, const QString& name, FactMetaData::ValueType_t type) override
    {
        for (const ParamSpec& spec : kParams) {
            if (name == QLatin1String(spec.name)) {
                return _make(spec, type);
            }
        }
        // Metadata of another type than the vehicle's (a file for other firmware).
        if (name == QLatin1String("LED_MODE")) {
            // The vehicle reports this one as UINT8. Of the choices, 200 fits into 8 bits and 300
            // does not, as the highest value is 255, and the upper limit of 1000 has to come down
            // too.
            auto* metaData = new FactMetaData(FactMetaData::valueTypeInt32, &_owner);
            metaData->setRawMin(0);
            metaData->setRawMax(1000);
            metaData->addEnumInfo(QStringLiteral("Off"), 0);
            metaData->addEnumInfo(QStringLiteral("Bright"), 200);
            metaData->addEnumInfo(QStringLiteral("Dazzling"), 300);
            return metaData;
        }
        if (name == QLatin1String("RATE_DIV")) {
            // The vehicle reports an INT32 here, so of the three choices only 1.0 is a value it
            // can hold; 0.5 and 2.5 would lose their fraction.
            auto* metaData = new FactMetaData(FactMetaData::valueTypeFloat, &_owner);
            metaData->addEnumInfo(QStringLiteral("Half"), 0.5f);
            metaData->addEnumInfo(QStringLiteral("One"), 1.0f);
            metaData->addEnumInfo(QStringLiteral("Two and a half"), 2.5f);
            return metaData;
        }
        if (name == QLatin1String("OUT_MASK")) {
            auto* metaData = new FactMetaData(FactMetaData::valueTypeInt32, &_owner);
            // The bits run from 1 to 512. The vehicle's UINT8 has room for the first eight, up to
            // 128; Output 9 (256) and Output 10 (512) lie beyond it.
            for (int bit = 0; bit < 10; bit++) {
                metaData->addBitmaskInfo(QStringLiteral("Output %1").arg(bit + 1), 1 << bit);
            }
            return metaData;
        }
        if (name == QLatin1String("AAA_NEW")) {
            // Takes the vehicle's type, unlike the three above, because this name tests the place
            // of a new category and not a mismatch of types.
            auto* metaData = new FactMetaData(type, &_owner);
            metaData->setCategory(QStringLiteral("Aaa"));
            metaData->setGroup(QStringLiteral("First"));
            return metaData;
        }
        return nullptr;
    }

private:
    FactMetaData* _make(const ParamSpec& spec, FactMetaData::ValueType_t type)
    {
        auto* metaData = new FactMetaData(type, &_owner);
        metaData->setName(QString::fromLatin1(spec.name));
        metaData->setCategory(QString::fromLatin1(spec.category));
        metaData->setGroup(QString::fromLatin1(spec.group));
        metaData->setShortDescription(QString::fromLatin1(spec.shortDescription));
        // For NaN the setter is not called at all, so the metadata stays without a default instead
        // of getting NaN as one. A search for modified parameters then has nothing to compare with
        // and leaves the parameter out.
        if (!std::isnan(spec.defaultValue)) {
            metaData->setRawDefaultValue(spec.defaultValue);
        }
        if (!std::isnan(spec.min)) {
            metaData->setRawMin(spec.min);
            metaData->setRawMax(spec.max);
        }
        metaData->setReadOnly(spec.readOnly);
        return metaData;
    }

    // Parent of all metadata made here. It lives as long as the test object, so metadata handed
    // out stays valid after its vehicle is gone, and objects from earlier tests pile up until the
    // end of the run.
    QObject _owner;
};

// Gives the names in the model's order, for facts, categories and groups alike, so one comparison
// checks both content and order. A null list gives an empty result, so it compares equal to a list
// without entries; objects of other kinds are skipped.
QStringList names(QmlObjectListModel* list)
{
    QStringList result;
    for (int i = 0; list && i < list->count(); i++) {
        QObject* object = list->get(i);
        if (auto* fact = qobject_cast<Fact*>(object)) {
            result.append(fact->name());
        } else if (auto* category = qobject_cast<ParameterEditorCategory*>(object)) {
            result.append(category->name);
        } else if (auto* group = qobject_cast<ParameterEditorGroup*>(object)) {
            result.append(group->name);
        }
    }
    return result;
}

// Gives the first category of that name, or null. The callers use the result straight away, so the
// name has to be one that the test knows is there.
ParameterEditorCategory* category(ParameterEditorController& controller, const QString& name)
{
    for (int i = 0; i < controller.categories()->count(); i++) {
        auto* category = qobject_cast<ParameterEditorCategory*>(controller.categories()->get(i));
        if (category->name == name) {
            return category;
        }
    }
    return nullptr;
}

} // namespace

class tst_ParameterEditorController : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and, for a test with data, before each of its
    // rows. Each row thus starts with a newly connected vehicle, and no changed value carries
    // over.
    void init();
    void cleanup();

    void categoryTree();
    void parameterAnnouncedLater();
    void search_data();
    void search();
    void whiteList();
    void saveToFile_data();
    void saveToFile();
    void saveFailureIsReported();
    void loadLines_data();
    void loadLines();
    void loadMissingFile();
    void notAParameterFile();
    void sendDiffWritesRows();
    void metadataOfAnotherTypeNeverWraps();
    void largeFilesAreBounded();
    void secretsNeverLogged();
    void resetRefreshesAfterAcceptedAck_data();
    void resetRefreshesAfterAcceptedAck();

private:
    QString _writeFile(const QByteArray& contents);
    void    _settle();

    // The fixture supplies the clock and the link, and the scripted vehicle is built from it, so
    // it must exist first and be torn down last. The mock servers in turn use the scripted
    // vehicle's peer.
    VehicleTestFixture               _fixture;
    FakeVehicleAccess                _access;
    TableMetaData                    _metaData;
    std::unique_ptr<PlanTestVehicle> _scripted;
    std::unique_ptr<MockParamServer> _gimbal;
    std::unique_ptr<MockCommandResponder> _commands;
    QTemporaryDir                    _folder;
    // Not owned here: it comes from connecting the scripted vehicle and is null outside a test or
    // when the connection failed.
    Vehicle*                         _vehicle = nullptr;
};

void tst_ParameterEditorController::init()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    _fixture.setUp();
    // Parameters cached by an earlier test or run could otherwise take the place of those the
    // scripted vehicle reports. The loop goes over a finished list of names, so removing files
    // meanwhile is harmless.
    QDir cacheDir(ParameterManager::parameterCacheDir());
    for (const QString& name : cacheDir.entryList(QDir::Files)) {
        cacheDir.remove(name);
    }
    _scripted.reset(new PlanTestVehicle(_fixture, _fixture.clock, MAV_AUTOPILOT_GENERIC));
    // Only the table's parameters: the numbered ones of the scripted vehicle go.
    MockParamServer* params = _scripted->params();
    // A second server on the same peer, answering as component 154, so both components are reached
    // over one link.
    _gimbal.reset(new MockParamServer(_scripted->peer(), 154));
    for (const ParamSpec& spec : kParams) {
        (spec.component == 1 ? params : _gimbal.get())->addParam(QString::fromLatin1(spec.name), spec.type, spec.value);
    }
    // The source is set in a callback while connecting. When connect() returns the parameters are
    // already loaded, as the check below shows, and facts made until then would have no metadata
    // from the table.
    _vehicle = _scripted->connect([this](Vehicle* vehicle) { vehicle->parameterManager()->setMetaDataSource(&_metaData); });
    QVERIFY(_vehicle);
    // The page controllers find this vehicle as the active one.
    _access.useVehicle(_vehicle);
    // After the connect sequence, whose version request has a responder of its own.
    _commands.reset(new MockCommandResponder(_scripted->peer()));
    QVERIFY(_vehicle->parameterManager()->parametersReady());
    // The 2 is the number of rows for component 154 in the table and has to change with them.
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->parameterManager()->parameterNames(154).count(), 2, 30000);
    // Every parameter of the table is there before a test starts (on a busy machine the last
    // ones may still be on their way when the load is reported).
    for (const ParamSpec& spec : kParams) {
        QTRY_VERIFY_WITH_TIMEOUT(_vehicle->parameterManager()->parameterExists(spec.component, QString::fromLatin1(spec.name)), 30000);
    }
    // Drops whatever was reported while connecting, so that a test can compare the whole message
    // list with its own.
    _fixture.feedback.clear();
}

// Undoes init() from the outside in: the metadata source is detached while the vehicle still
// exists, then the helpers that use the peer go, then the scripted vehicle and last the fixture.
// The check for null covers an init() that stopped before it had a vehicle.
void tst_ParameterEditorController::cleanup()
{
    if (_vehicle) {
        _vehicle->parameterManager()->setMetaDataSource(nullptr);
    }
    _vehicle = nullptr;
    _commands.reset();
    _gimbal.reset();
    _scripted.reset();
    _fixture.tearDown();
}

// Carries traffic through by hand: the link's pending writes go out, the peer reads them, and 20
// ms of event loop let the replies come back. It matters most before a check that nothing was
// sent, where there is no signal to wait for. Checks for something that must arrive use the QTRY
// macros instead.
void tst_ParameterEditorController::_settle()
{
    QVERIFY(_fixture.flushLinkWrites());
    _scripted->peer()->processPendingDatagrams();
    QTest::qWait(20);
    QCoreApplication::processEvents();
}

// Returns the path, or an empty string when the file could not be written in full. The counter
// runs on through the whole test program because the folder is shared, so each call gets a new
// name: load1.params, load2.params and so on. The file is not opened in text mode, so line ends
// and NUL bytes reach it as given, and it is closed when the function returns.
QString tst_ParameterEditorController::_writeFile(const QByteArray& contents)
{
    static int counter = 0;
    const QString path = _folder.filePath(QStringLiteral("load%1.params").arg(++counter));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        return QString();
    }
    return path;
}

void tst_ParameterEditorController::categoryTree()
{
    ParameterEditorController controller;

    // "Standard" first and "Other" last among the autopilot's categories; the gimbal's new
    // category after them.
    QCOMPARE(names(controller.categories()),
             (QStringList{QStringLiteral("Standard"), QStringLiteral("Zeta"), QStringLiteral("Other"), QStringLiteral("Gimbal")}));
    // A group of the second component joins the shared category; "Misc" still goes last.
    QCOMPARE(names(category(controller, QStringLiteral("Standard"))->groups()),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("Mount"), QStringLiteral("Misc")}));
    // "Alpha" leads although the first "Standard" row of the table, CAL_GYRO, belongs to "Misc":
    // the groups do not keep the order in which the parameters are listed.
    auto* alpha = qobject_cast<ParameterEditorGroup*>(category(controller, QStringLiteral("Standard"))->groups()->get(0));
    QCOMPARE(names(alpha->facts()), (QStringList{QStringLiteral("DEV_ID"), QStringLiteral("GYRO_RATE")}));

    // The first category and its first group are selected.
    QCOMPARE(controller.currentCategory(), static_cast<QObject*>(category(controller, QStringLiteral("Standard"))));
    // QCOMPARE needs the same type on both sides and the controller hands out plain QObject
    // pointers, hence the casts here and in similar checks.
    QCOMPARE(controller.currentGroup(), static_cast<QObject*>(alpha));
    QCOMPARE(controller.parameters(), alpha->facts());

    // Choosing a category selects its first group and shows its facts.
    QSignalSpy parametersSpy(&controller, &ParameterEditorController::parametersChanged);
    controller.setCurrentCategory(category(controller, QStringLiteral("Other")));
    QCOMPARE(names(controller.parameters()), (QStringList{QStringLiteral("BAT_CELLS"), QStringLiteral("WIFI_PASSWORD1")}));
    // Category and group both change, yet the new list is announced once.
    QCOMPARE(parametersSpy.count(), 1);
    // Anything but a category clears the selection.
    controller.setCurrentCategory(&controller);
    QCOMPARE(controller.currentCategory(), static_cast<QObject*>(nullptr));
    QCOMPARE(controller.parameters(), static_cast<QmlObjectListModel*>(nullptr));
}

void tst_ParameterEditorController::parameterAnnouncedLater()
{
    // Created before the parameter is announced, so the new category has to be fitted into a tree
    // that already exists.
    ParameterEditorController controller;
    // The vehicle announces a parameter of an unseen category whose name sorts first.
    _scripted->params()->addParam(QStringLiteral("AAA_NEW"), MAV_PARAM_TYPE_INT32, 3);
    // Created before the server sends, so the signal cannot be missed.
    QSignalSpy added(_vehicle->parameterManager(), &ParameterManager::factAdded);
    _scripted->params()->sendParam(_scripted->params()->indexOf(QStringLiteral("AAA_NEW")), 65535);
    QVERIFY(added.wait(30000));
    // The newcomer takes the place its name gives it, ahead even of "Standard", and is not simply
    // put at the end.
    QCOMPARE(names(controller.categories()).first(), QStringLiteral("Aaa"));
    QCOMPARE(names(controller.categories()).at(1), QStringLiteral("Standard"));
}

void tst_ParameterEditorController::search_data()
{
    // A parameter is expected when each word of the text occurs in its name or its description, in
    // upper or lower case. "gyro RATE" therefore finds GYRO_RATE but not CAL_GYRO, which has only
    // the first word.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("modifiedOnly");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one word, name or description") << QStringLiteral("gyro") << false
        << QStringList{QStringLiteral("CAL_GYRO"), QStringLiteral("GYRO_RATE")};
    QTest::newRow("two words, blanks around and between") << QStringLiteral("  gyro    RATE ") << false
        << QStringList{QStringLiteral("GYRO_RATE")};
    // For CAL_GYRO, "cal" is in the name and "id" in the description "Gyro calibration id". DEV_ID
    // has the "id" but no "cal" and stays out.
    QTest::newRow("words in different fields") << QStringLiteral("cal id") << false
        << QStringList{QStringLiteral("CAL_GYRO")};
    // Both words occur in the table, "gyro" in two parameters and "battery" in BAT_CELLS, but no
    // parameter has both.
    QTest::newRow("no match") << QStringLiteral("gyro battery") << false << QStringList{};
    // Differs from its default: ACC_GAIN (1.5 / 1) and GYRO_RATE (400 / 250); BAT_CELLS equals
    // its default, and parameters without a default never count.
    QTest::newRow("modified only") << QString() << true
        << QStringList{QStringLiteral("ACC_GAIN"), QStringLiteral("GYRO_RATE")};
    // The two filters narrow each other: of the two modified parameters, only ACC_GAIN contains
    // "acc".
    QTest::newRow("modified only and a word") << QStringLiteral("acc") << true << QStringList{QStringLiteral("ACC_GAIN")};
    // Other components are not searched.
    QTest::newRow("gimbal parameter") << QStringLiteral("MNT") << false << QStringList{};
}

void tst_ParameterEditorController::search()
{
    QFETCH(QString, text);
    QFETCH(bool, modifiedOnly);
    QFETCH(QStringList, expected);

    ParameterEditorController controller;
    QSignalSpy parametersSpy(&controller, &ParameterEditorController::parametersChanged);
    // In the row that sets both filters, this call already enters search mode, and the text that
    // follows must narrow the result without a second parametersChanged.
    controller.setShowModifiedOnly(modifiedOnly);
    controller.setSearchText(text);
    QCOMPARE(names(controller.parameters()), expected);
    QCOMPARE(parametersSpy.count(), 1);     // one switch into search mode
    QCOMPARE(controller.currentCategory(), static_cast<QObject*>(nullptr));
    QCOMPARE(controller.currentGroup(), static_cast<QObject*>(nullptr));

    // Clearing returns to the first category and its first group, not the previous one.
    controller.setShowModifiedOnly(false);
    controller.setSearchText(QString());
    QCOMPARE(names(controller.parameters()), (QStringList{QStringLiteral("DEV_ID"), QStringLiteral("GYRO_RATE")}));
    QCOMPARE(qobject_cast<ParameterEditorCategory*>(controller.currentCategory())->name, QStringLiteral("Standard"));
}

void tst_ParameterEditorController::whiteList()
{
    ParameterEditorController controller;
    const QSet<QString>& whiteList = _vehicle->parameterManager()->whiteListedParams();
    QVERIFY(!whiteList.isEmpty());
    // A QSet has no fixed order, so this may be a different name from run to run. The test must
    // hold for whichever comes, including that it has a capital letter, as otherwise the
    // lower-case check below would find it.
    const QString listed = *whiteList.constBegin();
    QVERIFY(controller.isWhitelistedParam(listed));
    QVERIFY(!controller.isWhitelistedParam(listed.toLower()));   // exact, case-sensitive
    // None of the vehicle's parameters is listed: nothing is shown without advanced mode.
    for (int i = 0; i < controller.categories()->count(); i++) {
        // The local variable hides the helper function category() inside this loop; the helper is
        // used again after it.
        auto* category = qobject_cast<ParameterEditorCategory*>(controller.categories()->get(i));
        QVERIFY(!controller.areWhitelistedParamsFoundInParamCategory(category));
        for (int j = 0; j < category->groups()->count(); j++) {
            QVERIFY(!controller.areWhitelistedParamsFoundInParamGrp(category->groups()->get(j)));
        }
    }
    QVERIFY(!controller.areWhitelistedParamsFoundInParamGrp(controller.categories()->get(0)));   // not a group

    // A listed parameter that arrives later makes its group and category count.
    _scripted->params()->addParam(listed, MAV_PARAM_TYPE_INT32, 1);
    QSignalSpy added(_vehicle->parameterManager(), &ParameterManager::factAdded);
    _scripted->params()->sendParam(_scripted->params()->indexOf(listed), 65535);
    QVERIFY(added.wait(30000));
    // The metadata source returns null for the listed name, so the parameter ends up in "Other",
    // and the check below looks for it in that category's last group.
    ParameterEditorCategory* other = category(controller, QStringLiteral("Other"));
    QVERIFY(controller.areWhitelistedParamsFoundInParamCategory(other));
    QVERIFY(controller.areWhitelistedParamsFoundInParamGrp(other->groups()->get(other->groups()->count() - 1)));
}

void tst_ParameterEditorController::saveToFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");

    QTest::newRow("no dot") << QStringLiteral("vehicle") << QStringLiteral("vehicle.params");
    QTest::newRow("own extension") << QStringLiteral("vehicle.txt") << QStringLiteral("vehicle.txt");
    // Only the file's own name decides whether the extension is added. A search of the whole path
    // would find the dot in "a.dir" and leave the file without one.
    QTest::newRow("dot only in the folder") << QStringLiteral("a.dir/vehicle") << QStringLiteral("a.dir/vehicle.params");
}

void tst_ParameterEditorController::saveToFile()
{
    QFETCH(QString, name);
    QFETCH(QString, written);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Made for each row, though only the last one writes into it. The final check lists files and
    // not folders, so the extra folder does not disturb the others.
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("a.dir")));
    ParameterEditorController controller;
    const QString target = folder.filePath(written);
    QVERIFY(controller.saveToFile(folder.filePath(name)));
    QFile file(target);
    // Text mode turns the platform's line ends into \n, which the comparisons below contain.
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.startsWith(QStringLiteral("# Onboard parameters for Vehicle 1")));
    // The fields are vehicle id, component id, name, value and type. The closing 6 is MAVLink's
    // number for INT32, the type BAT_CELLS has in the table. The line after this one shows that
    // the second component is saved too.
    QVERIFY(text.contains(QStringLiteral("1\t1\tBAT_CELLS\t4\t6\n")));
    QVERIFY(text.contains(QStringLiteral("1\t154\tMNT_RATE\t5\t6\n")));
    // A WiFi password never lands in a file.
    QVERIFY(!text.contains(QStringLiteral("WIFI_PASSWORD")));
    QVERIFY(_fixture.feedback.messages.isEmpty());
    // Nothing but the file itself is left in its folder.
    QCOMPARE(QFileInfo(target).dir().entryList(QDir::Files), QStringList{QFileInfo(target).fileName()});
}

void tst_ParameterEditorController::saveFailureIsReported()
{
    ParameterEditorController controller;
    // A folder that does not exist: no file, and the user is told.
    const QString path = _folder.filePath(QStringLiteral("missing/vehicle.params"));
    QVERIFY(!controller.saveToFile(path));
    QCOMPARE(_fixture.feedback.messages, QStringList{QStringLiteral("Unable to create file: %1").arg(path)});
    QVERIFY(!QFile::exists(path));
    // Comes after the message check, so it demands only the refusal and not a particular text.
    QVERIFY(!controller.saveToFile(QString()));
}

void tst_ParameterEditorController::loadLines_data()
{
    // Each case is one line of a file. A line with a difference to offer makes a row, a refused
    // one makes an error, and some make neither: comments, blank lines, values equal to the
    // vehicle's and read-only parameters are passed over in silence. No case makes both.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("rows");              // rows made
    QTest::addColumn<int>("errors");            // error lines
    QTest::addColumn<bool>("noVehicleValue");
    QTest::addColumn<QString>("fileValue");
    QTest::addColumn<bool>("otherVehicle");

    QTest::newRow("comment") << QByteArray("# 1\t1\tBAT_CELLS\t6\t6") << 0 << 0 << false << QString() << false;
    // Lines of another layout are not loaded, and said so.
    QTest::newRow("four fields") << QByteArray("1\t1\tBAT_CELLS\t6") << 0 << 1 << false << QString() << false;
    QTest::newRow("six fields") << QByteArray("1\t1\tBAT_CELLS\t6\t6\t0") << 0 << 1 << false << QString() << false;
    QTest::newRow("name and value") << QByteArray("BAT_CELLS,6") << 0 << 1 << false << QString() << false;
    QTest::newRow("blank") << QByteArray("   ") << 0 << 0 << false << QString() << false;
    QTest::newRow("differs") << QByteArray("1\t1\tBAT_CELLS\t6\t6") << 1 << 0 << false << QStringLiteral("6") << false;
    QTest::newRow("equal") << QByteArray("1\t1\tBAT_CELLS\t4\t6") << 0 << 0 << false << QString() << false;
    // For a parameter the vehicle has, the text is the fact's own form of the value, so 2.25
    // becomes 2.250. For an unknown one the file's text is kept, as in the 1e30 case further down.
    QTest::newRow("float differs") << QByteArray("1\t1\tACC_GAIN\t2.25\t9") << 1 << 0 << false << QStringLiteral("2.250") << false;
    QTest::newRow("not a number") << QByteArray("1\t1\tBAT_CELLS\tsix\t6") << 0 << 1 << false << QString() << false;
    QTest::newRow("NaN") << QByteArray("1\t1\tACC_GAIN\tnan\t9") << 0 << 1 << false << QString() << false;
    QTest::newRow("infinite") << QByteArray("1\t1\tACC_GAIN\tinf\t9") << 0 << 1 << false << QString() << false;
    // The table limits BAT_CELLS to 1 to 16, so 40 is refused although an INT32 could hold it.
    QTest::newRow("above its limit") << QByteArray("1\t1\tBAT_CELLS\t40\t6") << 0 << 1 << false << QString() << false;
    QTest::newRow("read-only") << QByteArray("1\t1\tDEV_ID\t78\t6") << 0 << 0 << false << QString() << false;
    // With no fact to consult, the type comes from the file's last field. The line still makes a
    // row, but one that is not selected for loading until the user asks for it.
    QTest::newRow("unknown, typed") << QByteArray("1\t1\tNEW_PARAM\t7\t6") << 1 << 0 << true << QStringLiteral("7") << false;
    QTest::newRow("unknown, bad value") << QByteArray("1\t1\tNEW_PARAM\t7x\t6") << 0 << 1 << false << QString() << false;
    QTest::newRow("unknown, bad type") << QByteArray("1\t1\tNEW_PARAM\t7\t42") << 0 << 1 << false << QString() << false;
    QTest::newRow("unknown, other component") << QByteArray("1\t77\tNEW_PARAM\t7\t6") << 0 << 1 << false << QString() << false;
    QTest::newRow("name too long") << QByteArray("1\t1\tA_NAME_THAT_IS_TOO_LONG\t7\t6") << 0 << 1 << false << QString() << false;
    // The line says vehicle 9 while the connected one is 1. The value is offered all the same and
    // only the flag tells of the mismatch.
    QTest::newRow("other vehicle") << QByteArray("9\t1\tBAT_CELLS\t6\t6") << 1 << 0 << false << QStringLiteral("6") << true;
    // The vehicle's own value, though outside the metadata's range, is no change; another value
    // outside it is refused.
    QTest::newRow("vehicle's own out-of-range value") << QByteArray("1\t1\tFENCE_TOTAL\t120\t6") << 0 << 0 << false << QString() << false;
    QTest::newRow("another out-of-range value") << QByteArray("1\t1\tFENCE_TOTAL\t121\t6") << 0 << 1 << false << QString() << false;
    QTest::newRow("in range again") << QByteArray("1\t1\tFENCE_TOTAL\t80\t6") << 1 << 0 << false << QStringLiteral("80") << false;
    // Names the vehicle lacks: only values their file type holds, as PARAM_SET carries them.
    QTest::newRow("unknown, UINT8 255") << QByteArray("1\t1\tNEW_PARAM\t255\t1") << 1 << 0 << true << QStringLiteral("255") << false;
    QTest::newRow("unknown, UINT8 300") << QByteArray("1\t1\tNEW_PARAM\t300\t1") << 0 << 1 << false << QString() << false;
    QTest::newRow("unknown, UINT8 -1") << QByteArray("1\t1\tNEW_PARAM\t-1\t1") << 0 << 1 << false << QString() << false;
    QTest::newRow("unknown, INT8 -128") << QByteArray("1\t1\tNEW_PARAM\t-128\t2") << 1 << 0 << true << QStringLiteral("-128") << false;
    QTest::newRow("unknown, INT8 -129") << QByteArray("1\t1\tNEW_PARAM\t-129\t2") << 0 << 1 << false << QString() << false;
    // The highest INT16 is 32767, so this value is one too many. In the next row 1e39 is beyond
    // the largest 32-bit float, about 3.4e38.
    QTest::newRow("unknown, INT16 32768") << QByteArray("1\t1\tNEW_PARAM\t32768\t4") << 0 << 1 << false << QString() << false;
    QTest::newRow("unknown, REAL32 1e39") << QByteArray("1\t1\tNEW_PARAM\t1e39\t9") << 0 << 1 << false << QString() << false;
    QTest::newRow("unknown, REAL64 1e30") << QByteArray("1\t1\tNEW_PARAM\t1e30\t10") << 1 << 0 << true << QStringLiteral("1e30") << false;
    // PARAM_SET has a 32-bit float field for the value, so a REAL64 gets through only within that
    // range: 1e30 fits and 1e300 does not.
    QTest::newRow("unknown, REAL64 1e300") << QByteArray("1\t1\tNEW_PARAM\t1e300\t10") << 0 << 1 << false << QString() << false;
    QTest::newRow("unknown, UINT64 max") << QByteArray("1\t1\tNEW_PARAM\t18446744073709551615\t7") << 0 << 1 << false << QString() << false;
    // Refused for its type, not its size: a 64-bit integer does not fit into the four bytes of the
    // value field, even when it is 1.
    QTest::newRow("unknown, INT64 1") << QByteArray("1\t1\tNEW_PARAM\t1\t8") << 0 << 1 << false << QString() << false;
    // Names PARAM_SET would cut into another parameter's.
    static const char nulName[] = "1\t1\tBAT_CELLS\0ZZ\t40\t6";
    // The length is passed explicitly because a QByteArray made from the bare pointer would end at
    // the NUL; the 1 taken off is the literal's own terminator. Cut at the NUL, the name would
    // read BAT_CELLS and the 40 would be meant for that parameter.
    QTest::newRow("name with a NUL") << QByteArray(nulName, sizeof(nulName) - 1) << 0 << 1 << false << QString() << false;
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow,
    // and the C and E of CELLS are such digits.
    QTest::newRow("name with a control character") << QByteArray("1\t1\tBAT\x01" "CELLS\t7\t6") << 0 << 1 << false << QString() << false;
    // The id field of PARAM_SET holds 16 bytes, so the length is counted in UTF-8 bytes and not in
    // letters. Sixteen of these letters take 32 bytes and are refused; eight take exactly 16 and
    // pass in the next row.
    QTest::newRow("16 letters of 2 bytes each") << QStringLiteral("1\t1\t%1\t7\t6").arg(QString(16, QChar(0x00c4))).toUtf8()
                                                << 0 << 1 << false << QString() << false;
    QTest::newRow("8 letters of 2 bytes each") << QStringLiteral("1\t1\t%1\t7\t6").arg(QString(8, QChar(0x00c4))).toUtf8()
                                               << 1 << 0 << true << QStringLiteral("7") << false;
}

void tst_ParameterEditorController::loadLines()
{
    QFETCH(QByteArray, line);
    QFETCH(int, rows);
    QFETCH(int, errors);
    QFETCH(bool, noVehicleValue);
    QFETCH(QString, fileValue);
    QFETCH(bool, otherVehicle);

    ParameterEditorController controller;
    // The comment line in front makes the tested line number 2, which the error text below must
    // name. It also shows that comments count in the line numbers.
    const QString path = _writeFile("# Vehicle-Id Component-Id Name Value Type\n" + line + "\n");
    QVERIFY(!path.isEmpty());
    QSignalSpy otherSpy(&controller, &ParameterEditorController::diffOtherVehicleChanged);
    QVERIFY(controller.buildDiffFromFile(path));
    QCOMPARE(controller.diffList()->count(), rows);
    QCOMPARE(controller.diffErrors().count(), errors);
    if (errors > 0) {
        QVERIFY2(controller.diffErrors().first().startsWith(QStringLiteral("Line 2: ")), qPrintable(controller.diffErrors().first()));
    }
    QCOMPARE(controller.diffOtherVehicle(), otherVehicle);
    // Sent once for a loaded file even when the flag stays false, with the flag as its argument.
    QCOMPARE(otherSpy.count(), 1);
    QCOMPARE(otherSpy.first().first().toBool(), otherVehicle);
    QVERIFY(!controller.diffMultipleComponents());
    if (rows == 1) {
        auto* diff = qobject_cast<ParameterEditorDiff*>(controller.diffList()->get(0));
        QCOMPARE(diff->noVehicleValue, noVehicleValue);
        QCOMPARE(diff->fileValue, fileValue);
        // A row whose parameter the vehicle has is selected from the start; an unknown parameter
        // is written only if the user selects it.
        QCOMPARE(diff->load(), !noVehicleValue);
        QCOMPARE(diff->vehicleValue.isEmpty(), noVehicleValue);
    }

    // clearDiff empties everything again.
    controller.clearDiff();
    QCOMPARE(controller.diffList()->count(), 0);
    QVERIFY(controller.diffErrors().isEmpty());
    QVERIFY(!controller.diffOtherVehicle());
}

// A file of NAME,VALUE lines (another program's format) whose every value differs from the
// vehicle's: each line is listed as not loaded and the file is called no parameter file, not a
// file "without differences".
void tst_ParameterEditorController::notAParameterFile()
{
    ParameterEditorController controller;
    QSignalSpy errorsSpy(&controller, &ParameterEditorController::diffErrorsChanged);
    QVERIFY(controller.buildDiffFromFile(_writeFile("# exported\nBAT_CELLS,6\nACC_GAIN,2.25\n\nNEW_PARAM,7\n")));
    QCOMPARE(controller.diffList()->count(), 0);
    QVERIFY(controller.diffNotParameterFile());
    QVERIFY(errorsSpy.count() >= 1);
    QCOMPARE(controller.diffErrors(), (QStringList{
        QStringLiteral("Line 2: not a parameter line (vehicle id, component id, name, value and type, separated by tabs)"),
        QStringLiteral("Line 3: not a parameter line (vehicle id, component id, name, value and type, separated by tabs)"),
        QStringLiteral("Line 5: not a parameter line (vehicle id, component id, name, value and type, separated by tabs)") }));
    controller.sendDiff();
    // Gives a wrongly sent write the time to reach the server before the count of zero is checked.
    _settle();
    QCOMPARE(_scripted->params()->sets().count(), 0);

    // One line of the format is enough for a parameter file; the others are still listed.
    QVERIFY(controller.buildDiffFromFile(_writeFile("BAT_CELLS,6\n1\t1\tBAT_CELLS\t4\t6\n")));
    QVERIFY(!controller.diffNotParameterFile());
    // The one proper line holds 4, the vehicle's own value, so it makes no row. The error comes
    // from the line above it.
    QCOMPARE(controller.diffList()->count(), 0);
    QCOMPARE(controller.diffErrors().count(), 1);
    controller.clearDiff();
    QVERIFY(!controller.diffNotParameterFile());
}

void tst_ParameterEditorController::loadMissingFile()
{
    ParameterEditorController controller;
    const QString path = _folder.filePath(QStringLiteral("none.params"));
    // A file that cannot be opened makes the call fail and tells the user. Lines that cannot be
    // used are different: the call succeeds and they are listed in diffErrors().
    QVERIFY(!controller.buildDiffFromFile(path));
    QCOMPARE(_fixture.feedback.messages, QStringList{QStringLiteral("Unable to open file: %1").arg(path)});
}

void tst_ParameterEditorController::sendDiffWritesRows()
{
    ParameterEditorController controller;
    const QString path = _writeFile("1\t1\tBAT_CELLS\t6\t6\n"
                                    "1\t1\tNEW_PARAM\t7\t2\n"
                                    "1\t1\tNEW_FLOAT\t0.5\t9\n"
                                    "1\t154\tMNT_RATE\t9\t6\n");
    QVERIFY(controller.buildDiffFromFile(path));
    // All four lines differ from the vehicle or are unknown to it, so the rows follow the order of
    // the file and index 1 below is NEW_PARAM.
    QCOMPARE(controller.diffList()->count(), 4);
    QVERIFY(controller.diffMultipleComponents());
    // NEW_PARAM is taken as well; NEW_FLOAT stays out.
    qobject_cast<ParameterEditorDiff*>(controller.diffList()->get(1))->setLoad(true);
    controller.sendDiff();
    _settle();

    // Three of the four rows are selected: BAT_CELLS and NEW_PARAM go to component 1 and MNT_RATE
    // goes to the gimbal's server.
    QTRY_COMPARE_WITH_TIMEOUT(_scripted->params()->sets().count(), 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(_gimbal->sets().count(), 1, 30000);
    const QList<mavlink_param_set_t> sets = _scripted->params()->sets();
    // A param_id of full length has no terminating NUL. Copying 16 bytes into a QByteArray adds
    // one, and the comparison then stops at the first NUL.
    QCOMPARE(QByteArray(sets.at(0).param_id, 16).constData(), "BAT_CELLS");
    QCOMPARE(sets.at(0).param_type, uint8_t(MAV_PARAM_TYPE_INT32));
    qint32 value = 0;
    // The field is declared as a float but carries the integer's bytes, so they are copied out;
    // converting the float to an integer would give another number.
    std::memcpy(&value, &sets.at(0).param_value, sizeof(value));
    QCOMPARE(value, 6);
    // The unknown parameter goes in the file's type, as a number, not as text.
    QCOMPARE(QByteArray(sets.at(1).param_id, 16).constData(), "NEW_PARAM");
    QCOMPARE(sets.at(1).param_type, uint8_t(MAV_PARAM_TYPE_INT8));
    // An 8-bit value occupies the first byte of the four-byte field.
    QCOMPARE(reinterpret_cast<const uint8_t*>(&sets.at(1).param_value)[0], uint8_t(7));
    QCOMPARE(QByteArray(_gimbal->sets().at(0).param_id, 16).constData(), "MNT_RATE");
}

void tst_ParameterEditorController::metadataOfAnotherTypeNeverWraps()
{
    // The vehicle reports 8-bit and 32-bit integers; their metadata says Int32 0-1000 (with a
    // choice of 300), Float with fractional choices, and Int32 with ten bits.
    MockParamServer* params = _scripted->params();
    params->addParam(QStringLiteral("LED_MODE"), MAV_PARAM_TYPE_UINT8, 3);
    params->addParam(QStringLiteral("RATE_DIV"), MAV_PARAM_TYPE_INT32, 1);
    params->addParam(QStringLiteral("OUT_MASK"), MAV_PARAM_TYPE_UINT8, 1);
    ParameterManager* manager = _vehicle->parameterManager();
    for (const char* name : { "LED_MODE", "RATE_DIV", "OUT_MASK" }) {
        params->sendParam(params->indexOf(QString::fromLatin1(name)), 65535);
        QTRY_VERIFY_WITH_TIMEOUT(manager->parameterExists(1, QString::fromLatin1(name)), 30000);
    }
    Fact* led = manager->getParameter(1, QStringLiteral("LED_MODE"));
    QCOMPARE(led->type(), FactMetaData::valueTypeUint8);
    // The metadata asks for 1000, but the limit is cut to the highest value a UINT8 can hold.
    QCOMPARE(led->metaData()->rawMax().toInt(), 255);
    QCOMPARE(led->enumStrings(), (QStringList{ QStringLiteral("Off"), QStringLiteral("Bright") }));
    // validate() returns an error text, so an empty result means the value is accepted.
    QVERIFY(!led->validate(QStringLiteral("300"), false).isEmpty());
    QVERIFY(led->validate(QStringLiteral("200"), false).isEmpty());
    Fact* rate = manager->getParameter(1, QStringLiteral("RATE_DIV"));
    // The other two choices, 0.5 and 2.5, are not whole numbers and have no place in an INT32.
    QCOMPARE(rate->enumStrings(), QStringList{ QStringLiteral("One") });
    Fact* mask = manager->getParameter(1, QStringLiteral("OUT_MASK"));
    QCOMPARE(mask->bitmaskStrings().count(), 8);

    // A value typed past the check (as "Force save" does) goes nowhere.
    const int setsBefore = params->sets().count();
    // Cut down to 8 bits, 300 would become 44 and 256 would become 0, both of which look like
    // proper values. That is why the write must be dropped and not shortened.
    led->setCookedValue(300);
    led->setRawValue(QStringLiteral("256"));
    // Nor does a write for a parameter without a fact, in a type that cannot carry it.
    manager->_factRawValueUpdateWorker(1, QStringLiteral("LED_MODE"), FactMetaData::valueTypeUint8, QVariant(300));
    // Each of these fails in its own way: 1e300 is beyond a 32-bit float, -129 is one below the
    // lowest INT8, and a 64-bit integer has no room in the value field.
    manager->_factRawValueUpdateWorker(1, QStringLiteral("NEW_BIG"), FactMetaData::valueTypeDouble, QVariant(1e300));
    manager->_factRawValueUpdateWorker(1, QStringLiteral("NEW_BIG"), FactMetaData::valueTypeInt8, QVariant(-129));
    manager->_factRawValueUpdateWorker(1, QStringLiteral("NEW_BIG"), FactMetaData::valueTypeUint64,
                                       QVariant(std::numeric_limits<qulonglong>::max()));
    _settle();
    // The fact keeps the 3 the vehicle reported, so a refused value does not linger in the display
    // either.
    QCOMPARE(led->rawValue().toInt(), 3);

    // A parameter file's value the type cannot hold is refused; one it can goes out as it is.
    ParameterEditorController controller;
    QVERIFY(controller.buildDiffFromFile(_writeFile("1\t1\tLED_MODE\t700\t1\n1\t1\tRATE_DIV\t2.5\t6\n")));
    QCOMPARE(controller.diffList()->count(), 0);
    // 700 is above the UINT8 maximum of 255 and 2.5 is not a whole number, so both lines become
    // errors and neither is rounded or cut.
    QCOMPARE(controller.diffErrors().count(), 2);
    QVERIFY(controller.buildDiffFromFile(_writeFile("1\t1\tLED_MODE\t200\t1\n")));
    QCOMPARE(controller.diffList()->count(), 1);
    controller.sendDiff();
    QTRY_COMPARE_WITH_TIMEOUT(params->sets().count(), setsBefore + 1, 30000);
    _settle();
    // Everything sent since before the refused writes is in this list. A count of 1 therefore also
    // proves that none of them went out, late or otherwise.
    const QList<mavlink_param_set_t> sets = params->sets().mid(setsBefore);
    QCOMPARE(sets.count(), 1);
    QCOMPARE(QByteArray(sets.at(0).param_id, 16).constData(), "LED_MODE");
    QCOMPARE(sets.at(0).param_type, uint8_t(MAV_PARAM_TYPE_UINT8));
    QCOMPARE(reinterpret_cast<const uint8_t*>(&sets.at(0).param_value)[0], uint8_t(200));
    QTRY_COMPARE_WITH_TIMEOUT(led->rawValue().toInt(), 200, 30000);
}

void tst_ParameterEditorController::largeFilesAreBounded()
{
    ParameterEditorController controller;
    const int bound = ParameterEditorController::kMaxParameterFileLines;

    // Comments do not count; parameter lines up to the bound are loaded.
    QByteArray atBound;
    // With these the file has ten lines more than the bound, so a plain count of all lines would
    // refuse it.
    for (int i = 0; i < 10; i++) {
        atBound += "# comment\n";
    }
    for (int i = 0; i < bound; i++) {
        // Each name is new to the vehicle and different from the others, so each line makes a row
        // of its own and the row count can be compared with the bound.
        atBound += QStringLiteral("1\t1\tX%1\t1\t6\n").arg(i).toLatin1();
    }
    QVERIFY(controller.buildDiffFromFile(_writeFile(atBound)));
    QCOMPARE(controller.diffList()->count(), bound);

    // One more line and the file is not loaded at all.
    const QString tooLong = _writeFile(atBound + "1\t1\tX_LAST\t1\t6\n");
    _fixture.feedback.clear();
    QVERIFY(!controller.buildDiffFromFile(tooLong));
    // The rows of the file loaded before are gone as well: a refused file leaves an empty list and
    // not the old one.
    QCOMPARE(controller.diffList()->count(), 0);
    QCOMPARE(_fixture.feedback.messages,
             QStringList{ QStringLiteral("Unable to load file: %1 has more than %2 parameter lines").arg(tooLong).arg(bound) });

    // The first error lines are listed, the rest counted.
    const int shown = ParameterEditorController::kMaxDiffErrorsShown;
    QByteArray bad;
    // The "x" is not a number, so each line is an error. With 50 more than are shown, the list
    // ends with a single line that counts the rest, which gives shown + 1 entries.
    for (int i = 0; i < shown + 50; i++) {
        bad += "1\t1\tBAT_CELLS\tx\t6\n";
    }
    QVERIFY(controller.buildDiffFromFile(_writeFile(bad)));
    QCOMPARE(controller.diffErrors().count(), shown + 1);
    // This file has no comment in front, so the entry at index shown - 1 belongs to line number
    // shown.
    QVERIFY2(controller.diffErrors().at(shown - 1).startsWith(QStringLiteral("Line %1: ").arg(shown)),
             qPrintable(controller.diffErrors().at(shown - 1)));
    QCOMPARE(controller.diffErrors().last(), QStringLiteral("... and 50 more lines not loaded"));
}

namespace {
// Global because a Qt message handler is a plain function and has no object in which to keep the
// messages.
QStringList gLogged;
void recordingHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    gLogged.append(message);
}
} // namespace

void tst_ParameterEditorController::secretsNeverLogged()
{
    // The parameter logs at their most talkative while a password is written and echoed.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nParameterManagerLog.debug=true\n"
                                                    "ParameterManagerVerbose1Log.debug=true"));
    gLogged.clear();
    // From here on messages go to the list and not to the usual output, until the previous handler
    // is put back.
    QtMessageHandler previous = qInstallMessageHandler(recordingHandler);
    Fact* password = _vehicle->parameterManager()->getParameter(1, QStringLiteral("WIFI_PASSWORD1"));
    QSignalSpy echoed(password, &Fact::vehicleUpdated);
    // The number differs from the table's value, so it is a real change, and it is distinctive
    // enough to search for in the log.
    password->setRawValue(123456789u);
    // The result is kept and checked later. A failing QVERIFY returns at once and would leave the
    // recording handler and the talkative log rules in place for the tests that follow.
    const bool echo = echoed.wait(30000);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    QVERIFY(echo);
    // Proves that the parameter was logged at all. With the logs silent, the search for the value
    // below would pass without testing anything.
    QVERIFY(gLogged.filter(QStringLiteral("WIFI_PASSWORD1")).count() >= 2);
    QCOMPARE(gLogged.filter(QStringLiteral("123456789")), QStringList());
}

void tst_ParameterEditorController::resetRefreshesAfterAcceptedAck_data()
{
    // The enum value travels as an int, a type the test data can store without being registered,
    // and is cast back where it is used.
    QTest::addColumn<int>("result");
    QTest::newRow("accepted") << int(MAV_RESULT_ACCEPTED);
    QTest::newRow("denied") << int(MAV_RESULT_DENIED);
}

void tst_ParameterEditorController::resetRefreshesAfterAcceptedAck()
{
    QFETCH(int, result);

    ParameterEditorController controller;
    // The value dialog's controller lives beside the page's: only the one that asked refreshes.
    ParameterEditorController bystander;
    _commands->answer(MAV_CMD_PREFLIGHT_STORAGE, static_cast<MAV_RESULT>(result));
    // Connecting has already requested the list, so the later checks compare with this count and
    // not with zero.
    const int listRequests = _scripted->params()->listRequests();
    QSignalSpy results(_vehicle, &Vehicle::mavCommandResult);
    controller.resetAllToDefaults();
    QVERIFY(results.wait(30000));
    _settle();

    QList<mavlink_command_long_t> commands;
    // The responder may have recorded other commands, so only those for parameter storage are
    // picked out. There must be exactly one, though two controllers are listening.
    for (const mavlink_command_long_t& command : _commands->commands()) {
        if (command.command == MAV_CMD_PREFLIGHT_STORAGE) {
            commands.append(command);
        }
    }
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands.first().target_component, uint8_t(1));
    // In MAVLink's storage command, 2 as the first parameter resets the parameters to their
    // defaults.
    QCOMPARE(commands.first().param1, 2.0f);
    QCOMPARE(commands.first().param2, -1.0f);
    if (result == MAV_RESULT_ACCEPTED) {
        QTRY_COMPARE_WITH_TIMEOUT(_scripted->params()->listRequests(), listRequests + 1, 30000);
        // The first refresh has been seen. The extra time lets a second one appear, as would
        // happen if the bystander also reacted to the acknowledgement.
        QTest::qWait(100);
        _settle();
        QCOMPARE(_scripted->params()->listRequests(), listRequests + 1);
    } else {
        // After a refusal the values have not changed, so nothing is requested again. The call to
        // _settle() above has given a stray request time to arrive.
        QCOMPARE(_scripted->params()->listRequests(), listRequests);
    }
}

// Starts the Qt application that the event loop, timers and signal waits of these tests need, then
// runs the slots in the order of their declaration.
QTEST_MAIN(tst_ParameterEditorController)
#include "tst_ParameterEditorController.moc"
