// The shared choice controls on a fact that no metadata describes: its raw number shows instead
// of an empty list, and nothing can be chosen.

#include "AutoConnectIsolation.h"
#include "Fact.h"
#include "FactMetaData.h"
#include "SettingsTestEnvironment.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QSettings>
#include <QtTest>

#include <memory>

// Loads both controls from a small QML document and compares a fact that has choices with one that
// has none. The toolbox and the QML types are set up once in initTestCase and shared by the rows.
class tst_FactChoiceControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rawValueWithoutChoices_data();
    void rawValueWithoutChoices();

private:
    // Members are destroyed in reverse order, so the toolbox goes before the settings environment
    // it was built in.
    std::unique_ptr<SettingsTestEnvironment> _settings;
    std::unique_ptr<VyrToolbox>              _toolbox;
};

void tst_FactChoiceControls::initTestCase()
{
    // QSettings derives its default storage place from these two names, so they are set before
    // anything opens settings.
    QCoreApplication::setOrganizationName(QStringLiteral("TarvelinTest"));
    QCoreApplication::setApplicationName(QStringLiteral("FactChoiceControlsTest"));
    _settings = std::make_unique<SettingsTestEnvironment>();
    // This has to precede the toolbox setup, or the toolbox would start with automatic connections
    // still switched on.
    AutoConnectIsolation::switchOff();
    _toolbox.reset(new VyrToolbox(nullptr));
    _toolbox->setChildToolboxes();
    // The types must be registered before an engine loads the import of Tarvelin.Controls.
    vyrRegisterQmlTypes(nullptr, _toolbox.get());
}

void tst_FactChoiceControls::rawValueWithoutChoices_data()
{
    QTest::addColumn<bool>("described");
    QTest::newRow("no metadata") << false;
    QTest::newRow("with choices") << true;
}

void tst_FactChoiceControls::rawValueWithoutChoices()
{
    QFETCH(bool, described);

    // Declared before the fact, which is handed its address, so it is destroyed after the fact.
    FactMetaData metaData(FactMetaData::valueTypeInt32);
    Fact fact(1, QStringLiteral("OSV_MODE"), FactMetaData::valueTypeInt32);
    if (described) {
        metaData.addEnumInfo(QStringLiteral("Off"), 0);
        // The raw value 6 suits both controls: it is the enum entry On, and as a bitmask it is 2 +
        // 4, so both bits are set.
        metaData.addEnumInfo(QStringLiteral("On"), 6);
        metaData.addBitmaskInfo(QStringLiteral("Bit 1"), 2);
        metaData.addBitmaskInfo(QStringLiteral("Bit 2"), 4);
    }
    // The row without choices gets a metadata object too, but one with no enum or bitmask entries.
    // Lack of choices is what triggers the raw number.
    fact.setMetaData(&metaData);
    fact.setRawValue(6);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("testFact"), &fact);
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\n"
                      "import Tarvelin.Controls 1.0\n"
                      "Item {\n"
                      "    FactComboBox { objectName: \"combo\"; fact: testFact }\n"
                      "    FactBitmask { objectName: \"bitmask\"; fact: testFact }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/qml/FactChoiceControlsTest.qml")));
    // Declared after the engine, so the controls are deleted while their engine still exists.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QObject* combo = root->findChild<QObject*>(QStringLiteral("combo"));
    QObject* bitmask = root->findChild<QObject*>(QStringLiteral("bitmask"));
    QVERIFY(combo && bitmask);
    // The label exists in both rows; the fact decides whether it is visible.
    QObject* rawLabel = bitmask->findChild<QObject*>(QStringLiteral("bitmaskRawValue"));
    QVERIFY(rawLabel);

    // The text is polled while events are processed, because it need not be settled when create
    // returns.
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(combo, QStringLiteral("currentText")).toString(),
                              described ? QStringLiteral("On") : QStringLiteral("6 (no metadata)"), 30000);
    QCOMPARE(QQmlProperty::read(combo, QStringLiteral("enabled")).toBool(), described);
    QCOMPARE(QQmlProperty::read(rawLabel, QStringLiteral("visible")).toBool(), !described);
    if (!described) {
        QCOMPARE(QQmlProperty::read(rawLabel, QStringLiteral("text")).toString(), QStringLiteral("6 (no metadata)"));
    }
}

QTEST_MAIN(tst_FactChoiceControls)
#include "tst_FactChoiceControls.moc"
