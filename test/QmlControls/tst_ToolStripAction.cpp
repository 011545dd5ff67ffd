/*
 * Checks the property contract of ToolStripAction and the list type that holds such actions. The
 * two data-driven tests write through QQmlProperty, so they follow the path a QML binding takes:
 * look up the property by name, write it, then count its notify signals and read the signal's
 * argument. A write that changes nothing must stay silent, except for the drop panel component,
 * which signals on repeated writes too. The last test builds a list from QML source, which depends
 * on the type registration done before the first test.
 */
#include "ToolStripAction.h"
#include "VyrQmlTypes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QtTest>

class tst_ToolStripAction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaults();
    void boolSetters_data();
    void boolSetters();
    void stringSetters_data();
    void stringSetters();
    void dropPanelEmitsEveryTime();
    void listFromQml();
};

void tst_ToolStripAction::initTestCase()
{
    // Qt Test runs initTestCase before the test functions, so the types are known by the time
    // listFromQml imports Tarvelin.Controls.
    vyrRegisterQmlTypes(nullptr, nullptr);
}

void tst_ToolStripAction::defaults()
{
    ToolStripAction action;
    QVERIFY(action.enabled());
    QVERIFY(action.visible());
    QVERIFY(!action.checkable());
    QVERIFY(!action.checked());
    QVERIFY(!action.showAlternateIcon());
    QVERIFY(action.text().isEmpty());
    QVERIFY(action.dropPanelComponent() == nullptr);
}

// Each row is a property name as QML would spell it. A new bool property is covered by adding a
// row, provided its notify signal carries the new value as first argument.
void tst_ToolStripAction::boolSetters_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::newRow("enabled") << QByteArray("enabled");
    QTest::newRow("visible") << QByteArray("visible");
    QTest::newRow("checkable") << QByteArray("checkable");
    QTest::newRow("checked") << QByteArray("checked");
    QTest::newRow("showAlternateIcon") << QByteArray("showAlternateIcon");
}

void tst_ToolStripAction::boolSetters()
{
    QFETCH(QByteArray, property);

    ToolStripAction action;
    QQmlProperty prop(&action, QString::fromLatin1(property));
    QVERIFY(prop.hasNotifySignal());
    // The string form of QSignalSpy expects what the SIGNAL() macro produces, which is the
    // signature with a "2" in front. Without that prefix the spy would not be valid.
    QSignalSpy spy(&action, prop.property().notifySignal().methodSignature().prepend("2"));
    QVERIFY(spy.isValid());

    // The start value is read rather than assumed, because it differs by row: enabled and visible
    // start true, the others false.
    const bool initial = prop.read().toBool();
    QVERIFY(prop.write(initial));
    QCOMPARE(spy.count(), 0);

    QVERIFY(prop.write(!initial));
    QCOMPARE(spy.count(), 1);
    // The signal has to carry the new value itself, so for "enabled" the argument is false after
    // the first real change.
    QCOMPARE(spy.at(0).at(0).toBool(), !initial);
    QCOMPARE(prop.read().toBool(), !initial);

    QVERIFY(prop.write(!initial));
    QCOMPARE(spy.count(), 1);
}

void tst_ToolStripAction::stringSetters_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::newRow("text") << QByteArray("text");
    QTest::newRow("iconSource") << QByteArray("iconSource");
    QTest::newRow("alternateIconSource") << QByteArray("alternateIconSource");
}

void tst_ToolStripAction::stringSetters()
{
    QFETCH(QByteArray, property);

    ToolStripAction action;
    QQmlProperty prop(&action, QString::fromLatin1(property));
    QSignalSpy spy(&action, prop.property().notifySignal().methodSignature().prepend("2"));
    QVERIFY(spy.isValid());

    // Qt treats a null string and an empty one as equal, so this write on a fresh action is no
    // change and must not signal.
    QVERIFY(prop.write(QString()));
    QCOMPARE(spy.count(), 0);
    QVERIFY(prop.write(QStringLiteral("/qmlimages/Plan.svg")));
    // The second write of the same path is silent, which leaves the count at 1.
    QVERIFY(prop.write(QStringLiteral("/qmlimages/Plan.svg")));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("/qmlimages/Plan.svg"));
}

void tst_ToolStripAction::dropPanelEmitsEveryTime()
{
    QQmlEngine engine;
    QQmlComponent panel(&engine);
    panel.setData("import QtQml 2.15\nQtObject {}", QUrl());

    ToolStripAction action;
    QSignalSpy spy(&action, &ToolStripAction::dropPanelComponentChanged);
    // Setting the same component twice gives two signals, so this setter must not get the equality
    // check that the bool and string setters have.
    action.setDropPanelComponent(&panel);
    action.setDropPanelComponent(&panel);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(action.dropPanelComponent(), &panel);
}

void tst_ToolStripAction::listFromQml()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQml 2.15
import Tarvelin.Controls 1.0
ToolStripActionList {
    model: [
        ToolStripAction { text: "Plan" },
        ToolStripAction { text: "Checklist" },
        ToolStripAction { text: "Takeoff"; checkable: true },
        ToolStripAction { text: "Land" },
        ToolStripAction { text: "RTL" },
        ToolStripAction { text: "Pause" },
        ToolStripAction { text: "Action" }
    ]
}
)", QUrl());
    QScopedPointer<QObject> list(component.create());
    QVERIFY2(list, qPrintable(component.errorString()));

    QQmlListReference model(list.data(), "model");
    QCOMPARE(model.count(), 7);
    // The order matters as much as the content: entry i of the model must be entry i of the QML
    // source.
    const QStringList expected{"Plan", "Checklist", "Takeoff", "Land", "RTL", "Pause", "Action"};
    for (int i = 0; i < model.count(); ++i) {
        auto* action = qobject_cast<ToolStripAction*>(model.at(i));
        QVERIFY(action);
        QCOMPARE(action->text(), expected.at(i));
    }
    QVERIFY(qobject_cast<ToolStripAction*>(model.at(2))->checkable());

    // Replacing the whole list goes through clear and append.
    QSignalSpy spy(list.data(), SIGNAL(modelChanged()));
    QVERIFY(model.clear());
    QCOMPARE(model.count(), 0);
    // A lower bound, so clearing may signal more than once.
    QVERIFY(spy.count() >= 1);
}

QTEST_MAIN(tst_ToolStripAction)
#include "tst_ToolStripAction.moc"
