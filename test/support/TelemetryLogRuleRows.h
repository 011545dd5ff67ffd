#pragma once

#include <QtTest>

/// The keep/offer/delete rules of the running telemetry log when the last vehicle goes, as
/// test rows: armed during the flight, "save when not armed", "save", and whether the log is
/// offered for saving (else it is deleted).
inline void addTelemetryLogRuleRows()
{
    QTest::addColumn<bool>("armed");
    QTest::addColumn<bool>("saveNotArmed");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("offered");

    QTest::newRow("never armed: deleted")       << false << false << true  << false;
    QTest::newRow("never armed, save anyway")   << false << true  << true  << true;
    QTest::newRow("armed: offered")             << true  << false << true  << true;
    QTest::newRow("armed, saving off: deleted") << true  << false << false << false;
}
