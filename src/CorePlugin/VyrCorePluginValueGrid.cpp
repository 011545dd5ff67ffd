/*
 * Builds the value grid a vehicle class starts with and stores it under the given default settings
 * group. The grid is first pointed at that group, then grown to its columns and rows, and last its
 * cells are filled from a layout table, one table entry per cell. The column count and the table
 * length hang on the same airspeed test, so the two have to change together.
 */
#include "VyrCorePlugin.h"

#include "Fact.h"
#include "HorizontalFactValueGrid.h"
#include "InstrumentValueData.h"
#include "QmlObjectListModel.h"

namespace {

struct DefaultCell {
    const char* factName;
    const char* icon;   // empty: the cell shows its text
    const char* text;   // for cells without an icon
    bool        showUnits;
};

void setUpCell(InstrumentValueData* value, const DefaultCell& cell)
{
    if (!value) {
        return;
    }
    // The fact has to be set first, because the icon branch below takes its text from
    // value->fact().
    value->setFact(QString::fromLatin1(InstrumentValueData::vehicleFactGroupName), QString::fromLatin1(cell.factName));
    const QString icon = QString::fromLatin1(cell.icon);
    if (icon.isEmpty()) {
        // The table marks its texts with QT_TR_NOOP inside a VyrCorePlugin member, so the lookup
        // must use the tr() of that same class.
        value->setText(VyrCorePlugin::tr(cell.text));
        value->setIcon(QString());
    } else {
        value->setIcon(icon);
        value->setText(value->fact() ? value->fact()->shortDescription() : QString());
    }
    value->setShowUnits(cell.showUnits);
}

} // namespace

void VyrCorePlugin::writeDefaultValueGrid(const QString& defaultSettingsGroup)
{
    // Every step below goes through the grid's save: without a user group it writes the
    // default group of the offline-editing vehicle's class.
    HorizontalFactValueGrid grid(_toolbox, nullptr);
    grid.setDefaultSettingsGroup(defaultSettingsGroup);
    grid.setUserSettingsGroup(QString());
    grid.setFontSize(FactValueGrid::LargeFontSize);

    const int vehicleClass = grid.vehicleClass();
    const bool airspeedColumn = vehicleClass == 1 || vehicleClass == 7 || vehicleClass == 20;
    // Must equal layout.count() below: two leading columns, the optional airspeed column and the
    // closing one give 4 or 3.
    const int columns = airspeedColumn ? 4 : 3;
    for (int c = 0; c < columns; c++) {
        grid.appendColumn();
    }
    grid.appendRow();

    QList<QPair<DefaultCell, DefaultCell>> layout = {
        {{"AltitudeRelative", "arrow-thick-up.svg", "", true}, {"DistanceToHome", "bookmark copy 3.svg", "", true}},
        {{"ClimbRate", "arrow-simple-up.svg", "", true},       {"GroundSpeed", "arrow-simple-right.svg", "", true}},
    };
    if (airspeedColumn) {
        layout.append({{"AirSpeed", "", QT_TR_NOOP("AirSpd"), true}, {"ThrottlePct", "", QT_TR_NOOP("Thr"), true}});
    }
    layout.append({{"FlightTime", "timer.svg", "", false}, {"FlightDistance", "travel-walk.svg", "", true}});

    for (int c = 0; c < layout.count(); c++) {
        setUpCell(grid.cell(c, 0), layout[c].first);
        setUpCell(grid.cell(c, 1), layout[c].second);
    }
}
