/*
 * Runs one subtitle capture end to end against a connected vehicle. A grid object first edits the
 * telemetry bar layout and goes away; the subtitle source, built afterwards from the same toolbox,
 * must then return facts that follow the edit. A writer driven by a hand-set clock puts these
 * facts into an .ass file, whose text is compared with strings built from the same facts.
 */
#include "Fact.h"
#include "HorizontalFactValueGrid.h"
#include "InstrumentValueData.h"
#include "MultiVehicleManager.h"
#include "SubtitleWriter.h"
#include "TelemetryBarSubtitleSource.h"
#include "Vehicle.h"
#include "VehicleTestFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The subtitles of a recording carry the cells of the fly view's telemetry bar, as the user
// laid them out, with the values of the active vehicle (a scripted vehicle on loopback UDP).
class tst_SubtitleTelemetry : public QObject
{
    Q_OBJECT

private slots:
    void init()     { _fixture.setUp(); }
    // Qt Test calls this even after a failed check has left the test function early, so the
    // fixture is torn down either way.
    void cleanup()  { _fixture.tearDown(); }
    void subtitlesCarryTheTelemetryBarCells();

private:
    VehicleTestFixture _fixture;
};

void tst_SubtitleTelemetry::subtitlesCarryTheTelemetryBarCells()
{
    Vehicle* vehicle = _fixture.connectScriptedVehicle(MAV_PROTOCOL_CAPABILITY_MAVLINK2);
    QVERIFY(vehicle);
    QTRY_COMPARE_WITH_TIMEOUT(_fixture.manager()->activeVehicle(), vehicle, 30000);

    // The user puts the satellite count into the second cell of the second column.
    {
        // The grid lives only in this block and is never handed to the source, so the edit has to
        // reach it through what the toolbox keeps.
        HorizontalFactValueGrid grid(_fixture.toolbox(), nullptr);
        grid.setUserSettingsGroup(HorizontalFactValueGrid::telemetryBarUserSettingsGroup);
        grid.setDefaultSettingsGroup(HorizontalFactValueGrid::telemetryBarDefaultSettingsGroup);
        grid._loadSettings();
        QCOMPARE(grid.cells().count(), 6);
        grid.cell(1, 1)->setFact(QStringLiteral("Gps"), QStringLiteral("Count"));
    }

    TelemetryBarSubtitleSource source(_fixture.toolbox());
    QVERIFY(source.hasActiveVehicle());
    const QList<Fact*> facts = source.telemetryFacts();
    QCOMPARE(facts.count(), 6);
    // Compared as pointers: the source must return the vehicle's own fact, not one with an equal
    // value.
    QCOMPARE(facts.at(0), vehicle->getFact(QStringLiteral("altitudeRelative")));
    QVERIFY(facts.at(3));
    // Cell (1, 1) comes out at index 3, since facts run column by column with two cells each: 1 *
    // 2 + 1.
    QCOMPARE(facts.at(3)->name(), QStringLiteral("count"));
    for (Fact* fact : facts) {
        QVERIFY(fact);
        // The live vehicle's facts, never the offline-editing vehicle's.
        QVERIFY(fact != _fixture.manager()->offlineEditingVehicle()->getFact(QStringLiteral("altitudeRelative")));
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The clock lambda holds a reference to this variable, so it is declared before the writer and
    // outlives it.
    qint64 now = 0;
    SubtitleWriter writer;
    writer.setTelemetrySource(&source);
    writer.setClock([&now]() { return now; });
    writer.setDateText([]() { return QStringLiteral("D"); });
    writer.startCapturingTelemetry(dir.filePath(QStringLiteral("flight.mp4")));
    QVERIFY(writer.isCapturing());
    // One second on the hand-set clock and one direct capture give the line from 0:00:00.00 to
    // 0:00:01.00, with no real waiting.
    now = 1000;
    writer._captureTelemetry();
    writer.stopCapturingTelemetry();

    QFile file(dir.filePath(QStringLiteral("flight.ass")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Six cells: three columns of two, in the grid's order.
    const int xs[3] = { 305, 960, 1615 };
    for (int column = 0; column < 3; ++column) {
        const Fact* top = facts.at(column * 2);
        const Fact* bottom = facts.at(column * 2 + 1);
        // The names are anchored at their bottom right corner, 10 left of the values' position:
        // 295 against 305 in the first column.
        const QString names = QStringLiteral("0:00:00.00,0:00:01.00,Default,,0,0,0,,{\\an3\\pos(%1,1075)}%2:\\N%3:\n")
                                  .arg(xs[column] - 10).arg(top->shortDescription(), bottom->shortDescription());
        const QString values = QStringLiteral("0:00:00.00,0:00:01.00,Default,,0,0,0,,{\\pos(%1,1075)}%2 %3\\N%4 %5\n")
                                   .arg(xs[column])
                                   .arg(top->cookedValueString(), top->cookedUnits(), bottom->cookedValueString(), bottom->cookedUnits());
        QVERIFY2(text.contains(names), qPrintable(names + QStringLiteral(" in\n") + text));
        QVERIFY2(text.contains(values), qPrintable(values + QStringLiteral(" in\n") + text));
    }
    // With an empty description the names check above would pass on a bare colon for this cell.
    QVERIFY(!facts.at(3)->shortDescription().isEmpty());
}

QTEST_MAIN(tst_SubtitleTelemetry)

#include "tst_SubtitleTelemetry.moc"
