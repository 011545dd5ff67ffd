/*
 * Loads telemetry bar grids from a settings store, edits them and compares what they show with
 * what they leave in the store. The layout tests get their grid from _loadedGrid(), often after
 * writing keys through QSettings or changing the offline vehicle class, then look at the cells and
 * at the top-level groups. The range and fact tests load nothing: they put a single cell on a
 * plain grid and drive its fact's raw value by hand. Both kinds share the fixture's toolbox and
 * its offline editing vehicle, which init() sets up before each test function and data row and
 * cleanup() takes down again.
 */
#include "AppSettings.h"
#include "Fact.h"
#include "FactValueGrid.h"
#include "HorizontalFactValueGrid.h"
#include "InstrumentValueData.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "RecordingFeedbackScope.h"
#include "SettingsManager.h"
#include "ToolboxTestFixture.h"
#include "Vehicle.h"
#include "VyrToolbox.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

// The instrument value grid on a temporary settings store of its own: how layouts are found,
// written, bounded and reset, and how a cell turns its fact's value into a range entry.
namespace {

const QString kUser      = QStringLiteral("TelemetryBarUserSettings");
const QString kDefault   = QStringLiteral("TelemetryBarDefaultSettings");
// The suffix is the number vehicleClass() reports: 2 for the quadrotor the offline vehicle starts
// as. A fixed wing layout goes to groups ending in "-1" instead.
const QString kUser2     = QStringLiteral("TelemetryBarUserSettings-2");
const QString kDefault2  = QStringLiteral("TelemetryBarDefaultSettings-2");

// Opens a new QSettings on each call, so the list shows what the grids have written up to now.
// childGroups() lists groups that hold keys, so a group counts as gone once its keys are removed.
QStringList topGroups()
{
    return QSettings().childGroups();
}

/// The cell's fact names, column by column.
QStringList factNames(const FactValueGrid& grid)
{
    QStringList names;
    for (InstrumentValueData* cell : grid.cells()) {
        names.append(cell->factName());
    }
    return names;
}

} // namespace

class tst_FactValueGrid : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ToolboxTestFixture::initTestProcess(QStringLiteral("tst_FactValueGrid"));
        // Makes the pointer type known to the meta-type system at run time, which queued signals
        // and spies need for arguments of this type.
        qRegisterMetaType<QmlObjectListModel*>();
    }
    void init();
    void cleanup();

    void emptyStoreWritesAndShowsTheDefaultLayout();
    void fixedWingDefaultLayoutHasAirSpeedColumn();
    void firstEditMovesTheLayoutToTheUserGroup();
    void cellsRoundTripThroughTheStore();
    void storedLayouts_data();
    void storedLayouts();
    void editingBounds();
    void vehicleClassSwitch();
    void resetToDefaultsKeepsOtherClasses();
    void fontSizeSavesAtOnce();
    void rangeIndex_data();
    void rangeIndex();
    void rangeEditing();
    void rangeTypeBackToNone();
    void groupChoiceBindsFirstFact();
    void unknownFactKeepsItsNames();
    void clearFactKeepsGroup();
    void iconSet();

private:
    // Returns a grid that has read its layout for the current vehicle class. The caller owns it,
    // and a test that needs the grid gone before it reads the store ends the scope.
    std::unique_ptr<HorizontalFactValueGrid> _loadedGrid();
    // The vehicle that cells bind to in these tests, where none is connected. It is reached
    // through the fixture's toolbox, so keep no pointer to it past cleanup().
    Vehicle* _offline() const { return _fixture.toolbox()->multiVehicleManager()->offlineEditingVehicle(); }

    ToolboxTestFixture      _fixture;
    // storedLayouts() compares the whole message list, so it relies on the recorder being empty at
    // the start of each data row.
    RecordingUserFeedback   _feedback;
};

void tst_FactValueGrid::init()
{
    // QVERIFY leaves the function on failure, so the recorder is set up only once the toolbox
    // exists.
    QVERIFY(_fixture.create());
    RecordingFeedbackScope::init(_feedback);
}

void tst_FactValueGrid::cleanup()
{
    // The reverse order of init(): the recorder is taken off while the toolbox is still there.
    RecordingFeedbackScope::cleanup();
    _fixture.destroy();
}

std::unique_ptr<HorizontalFactValueGrid> tst_FactValueGrid::_loadedGrid()
{
    // The grid has no parent, which leaves the unique_ptr as its owner.
    std::unique_ptr<HorizontalFactValueGrid> grid(new HorizontalFactValueGrid(_fixture.toolbox(), nullptr));
    // Both group names have to be set before _loadSettings(), which looks the layout up under
    // them. They are given without the class suffix; the grid adds it, so the default name becomes
    // "TelemetryBarDefaultSettings-2" for a quadrotor.
    grid->setUserSettingsGroup(HorizontalFactValueGrid::telemetryBarUserSettingsGroup);
    grid->setDefaultSettingsGroup(HorizontalFactValueGrid::telemetryBarDefaultSettingsGroup);
    grid->_loadSettings();
    return grid;
}

void tst_FactValueGrid::emptyStoreWritesAndShowsTheDefaultLayout()
{
    // A precondition of the "-2" group names: with another vehicle type the checks below would
    // look at the wrong groups.
    QCOMPARE(_offline()->vehicleType(), int(MAV_TYPE_QUADROTOR));
    auto grid = _loadedGrid();
    QCOMPARE(grid->vehicleClass(), 2);
    // The core plugin wrote the default group; no user group until the first edit.
    QVERIFY(topGroups().contains(kDefault2));
    QVERIFY(!topGroups().contains(kUser2));
    QCOMPARE(grid->columns()->count(), 3);
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->fontSize(), FactValueGrid::LargeFontSize);
    // The list runs down each column before it moves to the next. With 2 rows, entries 0 and 1 are
    // column 0, and entry 4, "FlightTime", is cell(2, 0).
    QCOMPARE(factNames(*grid), (QStringList{"AltitudeRelative", "DistanceToHome", "ClimbRate", "GroundSpeed",
                                            "FlightTime", "FlightDistance"}));
    InstrumentValueData* altitude = grid->cell(0, 0);
    QCOMPARE(altitude->icon(), QStringLiteral("arrow-thick-up.svg"));
    // Guards the next line, which goes through the fact pointer.
    QVERIFY(altitude->fact());
    QCOMPARE(altitude->text(), altitude->fact()->shortDescription());
    // Compares pointers: the cell holds the vehicle's own fact, not a copy. The cell's name starts
    // with a capital while the vehicle is asked for the name with a small first letter.
    QCOMPARE(altitude->fact(), _offline()->getFact(QStringLiteral("altitudeRelative")));
    QCOMPARE(grid->cell(1, 0)->icon(), QStringLiteral("arrow-simple-up.svg"));
    // Units are stored per cell: in the same column the flight time hides them and the flight
    // distance shows them.
    QVERIFY(!grid->cell(2, 0)->showUnits());
    QVERIFY(grid->cell(2, 1)->showUnits());
    // An empty store is a normal start, not a damaged layout, so the user is told nothing.
    QVERIFY(_feedback.messages.isEmpty());
}

void tst_FactValueGrid::fixedWingDefaultLayoutHasAirSpeedColumn()
{
    // Set before the grid loads, so the first load already picks class 1. Changing the class under
    // a loaded grid is covered by vehicleClassSwitch().
    _fixture.toolbox()->settingsManager()->appSettings()->offlineEditingVehicleClass()->setRawValue(int(MAV_TYPE_FIXED_WING));
    auto grid = _loadedGrid();
    QCOMPARE(grid->vehicleClass(), 1);
    QVERIFY(topGroups().contains(QStringLiteral("TelemetryBarDefaultSettings-1")));
    QCOMPARE(grid->columns()->count(), 4);
    QCOMPARE(grid->cell(2, 0)->factName(), QStringLiteral("AirSpeed"));
    QCOMPARE(grid->cell(2, 0)->text(), QStringLiteral("AirSpd"));
    QVERIFY(grid->cell(2, 0)->icon().isEmpty());
    QCOMPARE(grid->cell(2, 1)->text(), QStringLiteral("Thr"));
    // With the air speed and throttle column at index 2, the flight time sits in column 3 here,
    // against column 2 in the multirotor layout.
    QCOMPARE(grid->cell(3, 0)->factName(), QStringLiteral("FlightTime"));
}

void tst_FactValueGrid::firstEditMovesTheLayoutToTheUserGroup()
{
    {
        // The inner scope destroys the grid before the store is read, so the checks below see what
        // the edit left behind.
        auto grid = _loadedGrid();
        QSignalSpy rows(grid.get(), &FactValueGrid::rowCountChanged);
        grid->appendRow();
        QCOMPARE(rows.count(), 1);
        QCOMPARE(grid->rowCount(), 3);
        // 3 columns of 3 rows: appendRow() adds one cell to each column, which takes the count
        // from 6 to 9.
        QCOMPARE(grid->cells().count(), 9);
    }
    // The two groups replace each other: saving an edit removes the default group of this class,
    // so the user group alone decides the next load.
    QVERIFY(!topGroups().contains(kDefault2));
    QVERIFY(topGroups().contains(kUser2));
    QSettings settings;
    QCOMPARE(settings.value(kUser2 + QStringLiteral("/version")).toInt(), 1);
    QCOMPARE(settings.value(kUser2 + QStringLiteral("/rowCount")).toInt(), 3);
    // Columns are a QSettings array, which keeps its element count under the key "size".
    QCOMPARE(settings.value(kUser2 + QStringLiteral("/columns/size")).toInt(), 3);

    // The next load reads the user group and writes no default group again.
    auto again = _loadedGrid();
    QCOMPARE(again->rowCount(), 3);
    QCOMPARE(again->columns()->count(), 3);
    QVERIFY(!topGroups().contains(kDefault2));
    // Row 2 is the one appendRow() added. Its cell came back with the fact that a new cell starts
    // with, the same one editingBounds() finds.
    QCOMPARE(again->cell(0, 2)->factName(), QStringLiteral("AltitudeRelative"));
}

void tst_FactValueGrid::cellsRoundTripThroughTheStore()
{
    {
        // Each kind of range goes into a cell of its own, because a cell holds the lists of one
        // range type at a time.
        auto grid = _loadedGrid();
        InstrumentValueData* cell = grid->cell(1, 1);
        cell->setFact(QStringLiteral("Gps"), QStringLiteral("Count"));
        cell->setText(QStringLiteral("Sats"));
        cell->setIcon(QString());
        cell->setShowUnits(false);
        // The type is set before the limits and colours because setRangeType() fills in starting
        // entries of its own, as rangeIndex() shows.
        cell->setRangeType(InstrumentValueData::ColorRange);
        cell->setRangeValues({4.0, 8.0});
        // Two limits, 4 and 8, make three ranges and so take three colours. The middle one is an
        // invalid QColor, meaning no colour for that range, and it has to come back invalid rather
        // than as some real colour.
        cell->setRangeColors({QVariant::fromValue(QColor(Qt::red)), QVariant::fromValue(QColor()), QVariant::fromValue(QColor(Qt::green))});
        InstrumentValueData* opacity = grid->cell(0, 1);
        opacity->setRangeType(InstrumentValueData::OpacityRange);
        // No limits are set here, so the three opacities go with the two starting limits, 0 and
        // 100.
        opacity->setRangeOpacities({0.2, 0.5, 1.0});
        InstrumentValueData* icons = grid->cell(2, 0);
        icons->setRangeType(InstrumentValueData::IconSelectRange);
        icons->setRangeIcons({QStringLiteral("timer.svg"), QStringLiteral("clock.svg"), QStringLiteral("home.svg")});
        grid->setFontSize(FactValueGrid::SmallFontSize);
    }
    // Range type 0 stores no range keys (the store numbers array elements from 1).
    QSettings settings;
    // Both indexes go up by one in the keys: cell(1, 1) is stored under columns/2/rows/2, and the
    // untouched cell(0, 0) under columns/1/rows/1.
    QVERIFY(settings.contains(kUser2 + QStringLiteral("/columns/2/rows/2/rangeValues")));
    QVERIFY(settings.contains(kUser2 + QStringLiteral("/columns/1/rows/1/factName")));
    QVERIFY(!settings.contains(kUser2 + QStringLiteral("/columns/1/rows/1/rangeValues")));

    auto grid = _loadedGrid();
    QCOMPARE(grid->fontSize(), FactValueGrid::SmallFontSize);
    InstrumentValueData* cell = grid->cell(1, 1);
    QCOMPARE(cell->factGroupName(), QStringLiteral("Gps"));
    QCOMPARE(cell->factName(), QStringLiteral("Count"));
    // The stored names are resolved again on load, here to the fact inside the vehicle's GPS
    // group.
    QCOMPARE(cell->fact(), _offline()->gpsFactGroup()->getFact(QStringLiteral("count")));
    QCOMPARE(cell->text(), QStringLiteral("Sats"));
    QVERIFY(cell->icon().isEmpty());
    QVERIFY(!cell->showUnits());
    QCOMPARE(cell->rangeType(), InstrumentValueData::ColorRange);
    QCOMPARE(cell->rangeValues(), (QVariantList{4.0, 8.0}));
    QCOMPARE(cell->rangeColors().count(), 3);
    QCOMPARE(cell->rangeColors().at(0).value<QColor>(), QColor(Qt::red));
    QVERIFY(!cell->rangeColors().at(1).value<QColor>().isValid());
    // The lists of the other two kinds stay empty, so one cell's settings do not mix with those of
    // its neighbours.
    QVERIFY(cell->rangeOpacities().isEmpty() && cell->rangeIcons().isEmpty());
    QCOMPARE(grid->cell(0, 1)->rangeOpacities(), (QVariantList{0.2, 0.5, 1.0}));
    QCOMPARE(grid->cell(2, 0)->rangeIcons(),
             (QVariantList{QStringLiteral("timer.svg"), QStringLiteral("clock.svg"), QStringLiteral("home.svg")}));
    QCOMPARE(grid->cell(0, 0)->rangeType(), InstrumentValueData::NoRangeInfo);
    QVERIFY(grid->cell(0, 0)->rangeValues().isEmpty());
}

void tst_FactValueGrid::storedLayouts_data()
{
    // Full keys with their group, written to the store before the grid loads. The next two columns
    // are the grid size expected after loading, and an empty message means that the user is told
    // nothing.
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("message");

    const QString version = kUser2 + QStringLiteral("/version");
    const QString rowCount = kUser2 + QStringLiteral("/rowCount");
    const QString columnsSize = kUser2 + QStringLiteral("/columns/size");
    // The text names the group without its class suffix, although the keys above carry "-2".
    const QString message = QStringLiteral("Settings version %1 for TelemetryBarUserSettings is not supported. Setup will be reset to defaults.");

    // An unsupported layout is replaced by the default one, which is then shown.
    QTest::newRow("version 2") << QVariantMap{{version, 2}, {rowCount, 1}, {columnsSize, 1}} << 3 << 2 << message.arg(2);
    // A missing version reads as 0 and is refused just as version 2 is.
    QTest::newRow("no version") << QVariantMap{{rowCount, 1}, {columnsSize, 1}} << 3 << 2 << message.arg(0);
    // A grid needs both counts: with 0 rows the 2 stored columns are dropped too, and the result
    // is 0 by 0.
    QTest::newRow("no rows") << QVariantMap{{version, 1}, {rowCount, 0}, {columnsSize, 2}} << 0 << 0 << QString();
    QTest::newRow("no columns") << QVariantMap{{version, 1}, {rowCount, 3}, {columnsSize, 0}} << 0 << 0 << QString();
    // The text does not convert to a number, so the layout ends up empty in the same way as with 0
    // rows.
    QTest::newRow("counts of the wrong type") << QVariantMap{{version, 1}, {rowCount, QStringLiteral("many")}, {columnsSize, 2}}
                                              << 0 << 0 << QString();
    // Counts below zero are taken as an empty layout, and the version is fine, so no message
    // appears.
    QTest::newRow("negative counts") << QVariantMap{{version, 1}, {rowCount, -5}, {columnsSize, -3}} << 0 << 0 << QString();
    // A damaged store cannot make the grid build without end.
    QTest::newRow("huge counts") << QVariantMap{{version, 1}, {rowCount, 2000000000}, {columnsSize, 2000000000}}
                                 << FactValueGrid::maxColumns << FactValueGrid::maxRows << QString();
    // rowCount decides, not the size of the row array: five rows are stored, one is shown, and the
    // fifth with "ClimbRate" is left out.
    QTest::newRow("row array longer than the grid")
        << QVariantMap{{version, 1}, {rowCount, 1}, {columnsSize, 1},
                       {kUser2 + QStringLiteral("/columns/1/rows/size"), 5},
                       {kUser2 + QStringLiteral("/columns/1/rows/5/factName"), QStringLiteral("ClimbRate")}}
        << 1 << 1 << QString();
}

void tst_FactValueGrid::storedLayouts()
{
    QFETCH(QVariantMap, stored);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QString, message);
    {
        // The scope ends before the grid loads, and a QSettings object writes out its pending
        // changes when it is destroyed.
        QSettings settings;
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
            settings.setValue(it.key(), it.value());
        }
    }
    QElapsedTimer timer;
    timer.start();
    auto grid = _loadedGrid();
    QCOMPARE(grid->columns()->count(), columns);
    QCOMPARE(grid->rowCount(), rows);
    for (int c = 0; c < grid->columns()->count(); c++) {
        // The grid must stay rectangular: each column holds exactly rowCount cells, also after the
        // counts were cut down.
        QCOMPARE(grid->columns()->value<QmlObjectListModel*>(c)->count(), rows);
    }
    // Compares the whole list, so a message shown twice would fail as well as a missing one.
    QCOMPARE(_feedback.messages, message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        // The default layout was written again and is what shows.
        QVERIFY(topGroups().contains(kDefault2));
        QCOMPARE(factNames(*grid).first(), QStringLiteral("AltitudeRelative"));
    }
}

void tst_FactValueGrid::editingBounds()
{
    // A version key alone is enough to make a user group. It is found and accepted, but without
    // counts it gives an empty grid instead of the default layout.
    QSettings().setValue(kUser2 + QStringLiteral("/version"), 1);
    auto grid = _loadedGrid();
    QCOMPARE(grid->columns()->count(), 0);
    QCOMPARE(grid->rowCount(), 0);

    // A column on an empty grid gets one cell.
    QSignalSpy rows(grid.get(), &FactValueGrid::rowCountChanged);
    QmlObjectListModel* column = grid->appendColumn();
    QCOMPARE(column->count(), 1);
    QCOMPARE(grid->rowCount(), 1);
    // The row count went from 0 to 1 through appendColumn(), and that change has to be signalled
    // as well, exactly once.
    QCOMPARE(rows.count(), 1);
    QCOMPARE(grid->cell(0, 0)->factName(), QStringLiteral("AltitudeRelative"));

    // The last column and the last row stay.
    grid->deleteLastColumn();
    QCOMPARE(grid->columns()->count(), 1);
    grid->deleteLastRow();
    QCOMPARE(grid->rowCount(), 1);

    grid->appendColumn();
    grid->appendRow();
    // From 1 by 1, the new column gives 2 cells and the new row doubles that to 4.
    QCOMPARE(grid->cells().count(), 4);
    // With two columns and two rows the same calls do delete, down to the single cell that stays.
    grid->deleteLastColumn();
    grid->deleteLastRow();
    QCOMPARE(grid->columns()->count(), 1);
    QCOMPARE(grid->rowCount(), 1);
    // The deletions are already in the store while the grid is still alive; no separate save is
    // called for.
    QCOMPARE(QSettings().value(kUser2 + QStringLiteral("/columns/size")).toInt(), 1);
    QCOMPARE(QSettings().value(kUser2 + QStringLiteral("/rowCount")).toInt(), 1);
}

void tst_FactValueGrid::vehicleClassSwitch()
{
    auto grid = _loadedGrid();
    grid->appendRow();   // a user layout for multirotors
    // Created after appendRow(), so the count starts at 0 and covers just what the class changes
    // below cause.
    QSignalSpy reloads(grid.get(), &FactValueGrid::columnsChanged);
    Fact* vehicleClass = _fixture.toolbox()->settingsManager()->appSettings()->offlineEditingVehicleClass();

    // Another multirotor type: the same class, no reload.
    vehicleClass->setRawValue(int(MAV_TYPE_HEXAROTOR));
    QCOMPARE(reloads.count(), 0);
    // Three rows: the user's edited layout was left alone.
    QCOMPARE(grid->rowCount(), 3);

    // Fixed wing: the groups ending in "-1".
    vehicleClass->setRawValue(int(MAV_TYPE_FIXED_WING));
    QCOMPARE(reloads.count(), 1);
    QCOMPARE(grid->vehicleClass(), 1);
    // Class 1 has no user layout yet, so its default of 4 by 2 is written and shown.
    QCOMPARE(grid->columns()->count(), 4);
    QCOMPARE(grid->rowCount(), 2);
    QVERIFY(topGroups().contains(QStringLiteral("TelemetryBarDefaultSettings-1")));

    vehicleClass->setRawValue(int(MAV_TYPE_QUADROTOR));
    QCOMPARE(reloads.count(), 2);
    // Three rows prove that the edited layout of class 2 was read back from its user group; the
    // default has two.
    QCOMPARE(grid->rowCount(), 3);
}

void tst_FactValueGrid::resetToDefaultsKeepsOtherClasses()
{
    // One key is enough to stand for a user layout of class 1, which the reset of class 2 must not
    // touch.
    QSettings().setValue(QStringLiteral("TelemetryBarUserSettings-1/version"), 1);
    auto grid = _loadedGrid();
    grid->appendRow();
    grid->appendColumn();
    QVERIFY(topGroups().contains(kUser2));

    // Starts from an edited 4 by 3 grid. The reset drops this class's user group, writes the
    // default group again and shows it without another load by the caller.
    grid->resetToDefaults();
    QVERIFY(!topGroups().contains(kUser2));
    QVERIFY(topGroups().contains(kDefault2));
    QVERIFY(topGroups().contains(QStringLiteral("TelemetryBarUserSettings-1")));
    QCOMPARE(grid->columns()->count(), 3);
    QCOMPARE(grid->rowCount(), 2);
}

void tst_FactValueGrid::fontSizeSavesAtOnce()
{
    auto grid = _loadedGrid();
    QVERIFY(topGroups().contains(kDefault2));
    // A new font size counts as an edit, so it moves the layout to the user group just as a
    // changed row does.
    grid->setFontSize(FactValueGrid::MediumFontSize);
    QVERIFY(!topGroups().contains(kDefault2));
    QCOMPARE(QSettings().value(kUser2 + QStringLiteral("/fontSize")).toInt(), int(FactValueGrid::MediumFontSize));

    // A stored font size out of range reads as the default.
    QSettings().setValue(kUser2 + QStringLiteral("/fontSize"), 99);
    // The first grid has already read its settings, so a second one is made to read the changed
    // key.
    auto again = _loadedGrid();
    QCOMPARE(again->fontSize(), FactValueGrid::DefaultFontSize);
}

void tst_FactValueGrid::rangeIndex_data()
{
    QTest::addColumn<int>("rangeType");
    QTest::addColumn<double>("value");
    // The starting limits 0 and 100 make three ranges: index 0 below the first limit, 1 between
    // them, 2 above the last. A value equal to the upper limit still belongs to the range under
    // it, so 100 gives 1 and 150 gives 2.
    QTest::addColumn<int>("index");
    // The columns for kinds not in use hold the neutral results: an invalid colour, opacity 1.0
    // and an empty icon name.
    QTest::addColumn<QColor>("color");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QString>("icon");

    const QColor green(QStringLiteral("green"));
    // The three starting colours are all green, so the colour alone cannot tell the ranges apart.
    // That is why the index is checked by itself.
    QTest::newRow("colour above all") << int(InstrumentValueData::ColorRange) << 150.0 << 2 << green << 1.0 << QString();
    QTest::newRow("colour at a limit") << int(InstrumentValueData::ColorRange) << 100.0 << 1 << green << 1.0 << QString();
    QTest::newRow("colour below all") << int(InstrumentValueData::ColorRange) << -5.0 << 0 << green << 1.0 << QString();
    // NaN compares false with any limit, yet it needs a fixed result: range 0.
    QTest::newRow("colour NaN") << int(InstrumentValueData::ColorRange) << qQNaN() << 0 << green << 1.0 << QString();
    // The 1.0 in this row is not compared, because rangeIndex() sets opacities of its own for this
    // kind.
    QTest::newRow("opacity") << int(InstrumentValueData::OpacityRange) << 50.0 << 1 << QColor() << 1.0 << QString();
    QTest::newRow("icon") << int(InstrumentValueData::IconSelectRange) << 500.0 << 2 << QColor() << 1.0
                          << FactValueGrid::iconNames().first();
}

void tst_FactValueGrid::rangeIndex()
{
    QFETCH(int, rangeType);
    QFETCH(double, value);
    QFETCH(int, index);
    QFETCH(QColor, color);
    QFETCH(double, opacity);
    QFETCH(QString, icon);

    FactValueGrid grid(_fixture.toolbox(), nullptr);
    // Declared after the grid it points to, so it is destroyed first.
    InstrumentValueData cell(&grid, nullptr);
    cell.setFact(QStringLiteral("Vehicle"), QStringLiteral("AltitudeRelative"));
    // The fact is dereferenced from here on, so the test has to stop if the names did not resolve.
    QVERIFY(cell.fact());
    cell.setRangeType(static_cast<InstrumentValueData::RangeType>(rangeType));
    // Nobody set these limits: setRangeType() puts them in when a cell gets its first range type.
    QCOMPARE(cell.rangeValues(), (QVariantList{0.0, 100.0}));
    const int entries = (rangeType == InstrumentValueData::ColorRange ? cell.rangeColors()
                         : rangeType == InstrumentValueData::OpacityRange ? cell.rangeOpacities() : cell.rangeIcons()).count();
    // The rule for all three kinds: one entry more than there are limits, here 3 for 2.
    QCOMPARE(entries, 3);

    cell.fact()->setRawValue(value);
    QCOMPARE(cell.valueRangeIndex(cell.fact()->rawValue()), index);
    QCOMPARE(cell.currentColor(), color);
    QCOMPARE(cell.currentIcon(), icon);
    if (rangeType == InstrumentValueData::OpacityRange) {
        // Three different opacities, so the result shows which entry was taken: 50 lies between 0
        // and 100, index 1, and gives 0.4.
        QVariantList opacities{0.1, 0.4, 0.9};
        cell.setRangeOpacities(opacities);
        QCOMPARE(cell.currentOpacity(), opacities[index].toDouble());
    } else {
        QCOMPARE(cell.currentOpacity(), opacity);
    }
    // The ranges read the raw value as it changes.
    if (rangeType == InstrumentValueData::ColorRange) {
        cell.setRangeColors({QVariant::fromValue(QColor(Qt::red)), QVariant::fromValue(QColor(Qt::yellow)),
                             QVariant::fromValue(QColor(Qt::blue))});
        cell.fact()->setRawValue(50.0);
        // 50 lies between the limits 0 and 100, so the entry at index 1 is used.
        QCOMPARE(cell.currentColor(), QColor(Qt::yellow));
        // A list without an entry for the range: no colour.
        cell.setRangeColors({QVariant::fromValue(QColor(Qt::red))});
        // The value is still 50 and asks for index 1, but the list ends at index 0. The lookup
        // must check the length before it reads.
        QVERIFY(!cell.currentColor().isValid());
    }
}

void tst_FactValueGrid::rangeEditing()
{
    FactValueGrid grid(_fixture.toolbox(), nullptr);
    InstrumentValueData cell(&grid, nullptr);
    cell.setRangeType(InstrumentValueData::ColorRange);
    const QVariantList colors{QVariant::fromValue(QColor(Qt::red)), QVariant::fromValue(QColor(Qt::green)),
                              QVariant::fromValue(QColor(Qt::blue))};
    cell.setRangeColors(colors);

    // Two limits have the indexes 0 and 1; -1 and 2 lie just outside and change nothing.
    cell.removeRangeValue(-1);
    cell.removeRangeValue(2);
    QCOMPARE(cell.rangeValues().count(), 2);

    cell.addRangeValue();
    // The new limit is the last one plus 1, 100 + 1 = 101, which keeps the list rising. A colour
    // is added with it, so there are 4 for 3 limits.
    QCOMPARE(cell.rangeValues(), (QVariantList{0.0, 100.0, 101.0}));
    QCOMPARE(cell.rangeColors().count(), 4);
    QCOMPARE(cell.rangeColors().last().value<QColor>(), QColor(QStringLiteral("green")));
    // Takes 101 out again together with the colour added for it, so the next step starts from two
    // limits and the three colours set above.
    cell.removeRangeValue(2);

    QSignalSpy values(&cell, &InstrumentValueData::rangeValuesChanged);
    cell.removeRangeValue(0);
    QCOMPARE(values.count(), 1);
    QCOMPARE(cell.rangeValues(), (QVariantList{100.0}));
    // Removing limit i removes entry i + 1, the range just above it. Limit 0 goes, so green at
    // index 1 goes with it, and red and blue stay.
    QCOMPARE(cell.rangeColors(), (QVariantList{colors[0], colors[2]}));
    // A single limit stays.
    cell.removeRangeValue(0);
    QCOMPARE(cell.rangeValues(), (QVariantList{100.0}));
}

void tst_FactValueGrid::rangeTypeBackToNone()
{
    FactValueGrid grid(_fixture.toolbox(), nullptr);
    InstrumentValueData cell(&grid, nullptr);
    cell.setFact(QStringLiteral("Vehicle"), QStringLiteral("AltitudeRelative"));
    cell.setRangeType(InstrumentValueData::ColorRange);
    cell.fact()->setRawValue(10.0);
    // 10 lies between the starting limits 0 and 100, in a range whose starting colour is green.
    QVERIFY(cell.currentColor().isValid());
    // Changing the kind empties the old kind's list and fills the new one, so no colour is left
    // over from before.
    cell.setRangeType(InstrumentValueData::OpacityRange);
    QVERIFY(cell.rangeColors().isEmpty());
    QCOMPARE(cell.rangeOpacities().count(), 3);
    QVERIFY(!cell.currentColor().isValid());

    cell.setRangeType(InstrumentValueData::NoRangeInfo);
    QVERIFY(cell.rangeValues().isEmpty() && cell.rangeColors().isEmpty() && cell.rangeOpacities().isEmpty()
            && cell.rangeIcons().isEmpty());
    QVERIFY(!cell.currentColor().isValid());
    QVERIFY(cell.currentIcon().isEmpty());
    // Without a range the cell is drawn fully opaque, so the neutral opacity is 1.0 and not 0.
    QCOMPARE(cell.currentOpacity(), 1.0);
}

void tst_FactValueGrid::groupChoiceBindsFirstFact()
{
    FactValueGrid grid(_fixture.toolbox(), nullptr);
    InstrumentValueData cell(&grid, nullptr);
    QVERIFY(cell.factGroupNames().startsWith(QStringLiteral("Vehicle")));
    QVERIFY(cell.factGroupNames().contains(QStringLiteral("Gps")));
    QSignalSpy facts(&cell, &InstrumentValueData::factChanged);
    // An empty fact name means the group alone was chosen, and the cell then takes the first name
    // in factValueNames().
    cell.setFact(QStringLiteral("Gps"), QString());
    // Group and fact change in one call, but a listener hears of it once.
    QCOMPARE(facts.count(), 1);
    QVERIFY(cell.fact());
    QCOMPARE(cell.factName(), cell.factValueNames().first());
    // Names offered by a cell start with a capital, unlike the names that getFact() is given
    // elsewhere in these tests.
    QVERIFY(cell.factName().at(0).isUpper());
    QCOMPARE(cell.vehicle(), _offline());
}

void tst_FactValueGrid::unknownFactKeepsItsNames()
{
    FactValueGrid grid(_fixture.toolbox(), nullptr);
    InstrumentValueData cell(&grid, nullptr);
    // Has to come before the call that warns. Qt Test also fails the test if the announced message
    // does not turn up, so this checks the warning as well.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unknown FactGroup")));
    cell.setFact(QStringLiteral("NotThere"), QStringLiteral("Value"));
    QVERIFY(!cell.fact());
    // The names are kept although nothing was found, so that a later lookup still knows what to
    // search for.
    QCOMPARE(cell.factGroupName(), QStringLiteral("NotThere"));
    QCOMPARE(cell.factName(), QStringLiteral("Value"));
    QVERIFY(cell.factValueNames().isEmpty());
    // Tried again when the vehicle announces new groups.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unknown FactGroup")));
    // The signal is sent by hand in place of a vehicle with new groups. One ignoreMessage() covers
    // one message, so the second one proves that the lookup ran again.
    emit _offline()->factGroupNamesChanged();
    QVERIFY(!cell.fact());
}

void tst_FactValueGrid::clearFactKeepsGroup()
{
    FactValueGrid grid(_fixture.toolbox(), nullptr);
    InstrumentValueData cell(&grid, nullptr);
    cell.setFact(QStringLiteral("Gps"), QStringLiteral("Count"));
    cell.setText(QStringLiteral("Sats"));
    cell.setIcon(QStringLiteral("satellite.svg"));
    cell.setShowUnits(false);
    // Empties the fact name, text and icon and puts showUnits back to true, its starting value;
    // the group stays chosen.
    cell.clearFact();
    QVERIFY(!cell.fact());
    QCOMPARE(cell.factGroupName(), QStringLiteral("Gps"));
    QVERIFY(cell.factName().isEmpty() && cell.text().isEmpty() && cell.icon().isEmpty());
    QVERIFY(cell.showUnits());
}

void tst_FactValueGrid::iconSet()
{
    const QStringList icons = FactValueGrid::iconNames();
    // File names are matched exactly, including the spaces in one of them.
    for (const char* name : {"arrow-thick-up.svg", "bookmark copy 3.svg", "arrow-simple-up.svg", "arrow-simple-right.svg",
                             "timer.svg", "travel-walk.svg"}) {
        QVERIFY2(icons.contains(QString::fromLatin1(name)), name);
    }
    QStringList sorted = icons;
    // Sorts a copy without regard to case and expects no change. The order matters beyond display,
    // since the first name is the starting icon of an icon range.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QCOMPARE(icons, sorted);
    // Compares complete lists, so a name in another position fails too.
    QCOMPARE(FactValueGrid::fontSizeNames(), (QStringList{"Default", "Small", "Medium", "Large"}));
    QCOMPARE(InstrumentValueData::rangeTypeNames(), (QStringList{"None", "Color", "Opacity", "Icon"}));
}

QTEST_MAIN(tst_FactValueGrid)

#include "tst_FactValueGrid.moc"
