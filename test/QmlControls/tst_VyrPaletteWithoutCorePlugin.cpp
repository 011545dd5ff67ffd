#include "KMLPlanDocument.h"
#include "VyrCorePlugin.h"
#include "VyrPalette.h"

#include <QtTest>

// A palette made before any core plugin exists (a tool or a test that needs colours early):
// the table is built without the hook, with a warning, and holds the built-in colours.
class tst_VyrPaletteWithoutCorePlugin : public QObject
{
    Q_OBJECT

private slots:
    void builtWithoutHook();
};

void tst_VyrPaletteWithoutCorePlugin::builtWithoutHook()
{
    QVERIFY(!VyrCorePlugin::instance());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("before the core plugin exists")));
    VyrPalette palette;
    QCOMPARE(palette.colors().count(), 40);
    QCOMPARE(palette.globalTheme(), VyrPalette::Dark);      // no colour scheme applied yet
    QCOMPARE(palette.window(), QColor("#222222"));
    QCOMPARE(palette.textColors(), QStringList({ "#000000", "#9d9d9d", "#ffffff", "#707070" }));

    // The plan's KML export reads its colours from a palette of its own.
    QCOMPARE(KMLPlanDocument::missionTrajectoryColor(), QColor("#be781c"));
    QCOMPARE(KMLPlanDocument::surveyPolygonInteriorColor(), QColor(0, 128, 0));
}

QTEST_MAIN(tst_VyrPaletteWithoutCorePlugin)
#include "tst_VyrPaletteWithoutCorePlugin.moc"
