/*
 * Qt Test cases that pin down how QmlObjectListModel stores QObject pointers, which signals it
 * sends and how its dirty flag moves. A test fills a model, attaches signal spies, makes one
 * change and compares the resulting order, signal count and signal arguments. The spies go on
 * after the setup calls, or are cleared, so that only the change under test is counted. Insertions
 * and removals raise the dirty flag, so tests about that flag lower it first. Deferred deletions
 * are delivered by hand, since no event loop runs inside a test function, and guarded pointers
 * then show which objects survived.
 */
#include <QtTest>
#include <QAbstractItemModelTester>
#include <QQmlEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QSignalSpy>

#include "QmlObjectListModel.h"

namespace {

/// An object with a dirty flag, as most listed items have.
class DirtyItem : public QObject, public VyrDirtyItem
{
    Q_OBJECT
    Q_PROPERTY(bool dirty READ dirty WRITE setDirty NOTIFY dirtyChanged)
public:
    // The callback is tied to context, so Qt drops the connection when either this item or context
    // is destroyed. The returned handle allows an earlier disconnect of just this link.
    QMetaObject::Connection connectDirtyChanged(QObject* context, std::function<void(bool)> callback) override
    {
        return connect(this, &DirtyItem::dirtyChanged, context, std::move(callback));
    }
    // Goes through setDirty, so an item that was dirty announces false to its listeners and an
    // item that was clean stays silent.
    void clearDirty() override { setDirty(false); }

    explicit DirtyItem(const QString& name, QObject* parent = nullptr) : QObject(parent) { setObjectName(name); }
    bool dirty() const { return _dirty; }
    void setDirty(bool dirty)
    {
        // Signals only on a real change. The exact signal counts in the tests depend on this:
        // setting true on an item that is already true adds nothing.
        if (dirty != _dirty) {
            _dirty = dirty;
            emit dirtyChanged(dirty);
        }
    }
signals:
    void dirtyChanged(bool dirty);
private:
    bool _dirty = false;
};

// Flattens the model into names so that one comparison checks both order and length. A null entry
// gets its own marker and cannot be mistaken for an object with an empty name.
QStringList names(QmlObjectListModel& model)
{
    QStringList result;
    for (int i = 0; i < model.count(); i++) {
        QObject* object = model.get(i);
        result << (object ? object->objectName() : QStringLiteral("<null>"));
    }
    return result;
}

} // namespace

// Private slots are run by Qt Test as separate test functions, and insertPositions runs once for
// each row of insertPositions_data. The class has no fields and each test builds its own model, so
// no test depends on another having run.
class TestQmlObjectListModel : public QObject
{
    Q_OBJECT

private slots:
    void emptyModel();
    void rolesAndData();
    void insertPositions_data();
    void insertPositions();
    void insertListNotifiesOnce();
    void nullEntries();
    void takeAtKeepsObjectAlive();
    void removeRowsBeyondEnd();
    void dirtyFollowsChildren();
    void setDirtyFalseClearsChildren();
    void clearInsideExternalReset();
    void nestedExternalResetWarns();
    void swapContents();
    void clearAndDeleteAllDefersDeletion();
    void setDataReplacesObject();
    void ownershipAndQmlAccess();
    void passesModelTester();
};

void TestQmlObjectListModel::emptyModel()
{
    QmlObjectListModel model;
    QCOMPARE(model.count(), 0);
    // Both index 0 of an empty model and a negative index give null, so a caller can probe with
    // get without checking count first.
    QCOMPARE(model.get(0), nullptr);
    QCOMPARE(model.get(-1), nullptr);
    QCOMPARE(model.dirty(), false);
}

void TestQmlObjectListModel::rolesAndData()
{
    QmlObjectListModel model;
    QObject a;
    a.setObjectName("alpha");
    model.insert(0, &a);

    const QHash<int, QByteArray> roles = model.roleNames();
    QCOMPARE(roles.value(Qt::UserRole), QByteArray("object"));
    QCOMPARE(roles.value(Qt::UserRole + 1), QByteArray("text"));
    // Exactly two names: the default role names of Qt's item models are replaced, not extended.
    QCOMPARE(roles.count(), 2);

    const QModelIndex index = model.index(0, 0);
    QCOMPARE(model.data(index, Qt::UserRole).value<QObject*>(), &a);
    QCOMPARE(model.data(index, Qt::UserRole + 1).toString(), QString("alpha"));
    QVERIFY(!model.data(index, Qt::DisplayRole).isValid());
    // The model has one row, so row 1 is just past the end and must give an invalid value.
    QVERIFY(!model.data(model.index(1, 0), Qt::UserRole).isValid());

    // The meta-object publishes count, dirty and get.
    const QMetaObject* mo = model.metaObject();
    QVERIFY(mo->indexOfProperty("count") >= 0);
    QVERIFY(mo->property(mo->indexOfProperty("dirty")).isWritable());
    QVERIFY(mo->indexOfMethod("get(int)") >= 0);
}

void TestQmlObjectListModel::insertPositions_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("warns");

    // Every row starts from a model holding A and B. Positions 0 to 2 are accepted as they are; -3
    // is pulled up to 0 and 7 down to 2, each with a warning, and the object is inserted in either
    // case.
    QTest::newRow("append at count") << 2 << QStringList{ "A", "B", "N" } << false;
    QTest::newRow("front") << 0 << QStringList{ "N", "A", "B" } << false;
    QTest::newRow("middle") << 1 << QStringList{ "A", "N", "B" } << false;
    QTest::newRow("negative goes first") << -3 << QStringList{ "N", "A", "B" } << true;
    QTest::newRow("beyond end appends") << 7 << QStringList{ "A", "B", "N" } << true;
}

void TestQmlObjectListModel::insertPositions()
{
    QFETCH(int, position);
    QFETCH(QStringList, expected);
    QFETCH(bool, warns);

    QmlObjectListModel model;
    QObject a, b, n;
    a.setObjectName("A");
    b.setObjectName("B");
    n.setObjectName("N");
    model.insert(0, &a);
    model.insert(1, &b);

    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    QSignalSpy rowsSpy(&model, &QAbstractItemModel::rowsInserted);
    if (warns) {
        // Must be registered before the insert. An expected message that never arrives fails the
        // test, so this also proves that the warning is given. The pattern fixes only the start of
        // the text and leaves the numbers open.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Invalid index index:count"));
    }
    model.insert(position, &n);

    QCOMPARE(names(model), expected);
    QCOMPARE(countSpy.count(), 1);
    QCOMPARE(countSpy.at(0).at(0).toInt(), 3);
    QCOMPARE(rowsSpy.count(), 1);
    // The notified row is where the object really went.
    QCOMPARE(model.get(rowsSpy.at(0).at(1).toInt()), &n);
}

void TestQmlObjectListModel::insertListNotifiesOnce()
{
    QmlObjectListModel model;
    QObject a, b, x, y;
    a.setObjectName("A");
    b.setObjectName("B");
    x.setObjectName("X");
    y.setObjectName("Y");
    model.insert(0, QList<QObject*>{ &a, &b });

    QSignalSpy rowsSpy(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    model.insert(0, QList<QObject*>{ &x, &y });

    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(names(model), (QStringList{ "X", "Y", "A", "B" }));
    QCOMPARE(rowsSpy.count(), 1);
    // Two objects inserted at the front form one range, rows 0 to 1, and the count is reported
    // once as 2 + 2 = 4, with no intermediate 3.
    QCOMPARE(rowsSpy.at(0).at(1).toInt(), 0);
    QCOMPARE(rowsSpy.at(0).at(2).toInt(), 1);
    QCOMPARE(countSpy.count(), 1);
    QCOMPARE(countSpy.at(0).at(0).toInt(), 4);
}

void TestQmlObjectListModel::nullEntries()
{
    QmlObjectListModel model;
    auto* item = new DirtyItem("item");
    QPointer<QObject> guard(item);
    model.insert(0, static_cast<QObject*>(nullptr));
    model.insert(1, item);
    QCOMPARE(model.count(), 2);
    QCOMPARE(model.get(0), nullptr);
    QCOMPARE(model.data(model.index(0, 0), Qt::UserRole + 1).toString(), QString());

    // Makes the item dirty so that the following reset has something visible to clear.
    item->setDirty(true);
    model.setDirty(false);      // skips the null entry
    QCOMPARE(item->dirty(), false);
    model.clearAndDeleteAll();  // skips the null entry, must not crash
    QCOMPARE(model.count(), 0);
    // The deletion is only a posted event until this call delivers it; without it the guard would
    // still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
}

void TestQmlObjectListModel::takeAtKeepsObjectAlive()
{
    // Declared before the model, so it is destroyed after it and the items outlive the model that
    // lists them.
    QObject parent;
    auto* a = new DirtyItem("A", &parent);
    auto* b = new DirtyItem("B", &parent);
    QmlObjectListModel model;
    model.insert(0, QList<QObject*>{ a, b });
    // Inserting left the model dirty. Lowering the flag here lets the single signal below be
    // credited to takeAt.
    model.setDirty(false);

    QSignalSpy dirtySpy(&model, &QmlObjectListModel::dirtyChanged);
    QPointer<QObject> guard(a);
    QCOMPARE(model.takeAt(0), a);
    QCOMPARE(names(model), QStringList{ "B" });
    QVERIFY(model.dirty());
    QCOMPARE(dirtySpy.count(), 1);
    // Flushes pending deletions, so that an object wrongly scheduled for deletion by takeAt would
    // show up in the guard.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard);
    QCOMPARE(a->parent(), &parent);

    // A taken object no longer drives the model's dirty flag.
    model.setDirty(false);
    dirtySpy.clear();
    a->setDirty(true);
    QCOMPARE(model.dirty(), false);
    QCOMPARE(dirtySpy.count(), 0);

    QCOMPARE(model.removeOne(b), b);
    QCOMPARE(model.count(), 0);
}

void TestQmlObjectListModel::removeRowsBeyondEnd()
{
    QmlObjectListModel model;
    QObject a, b;
    a.setObjectName("A");
    b.setObjectName("B");
    model.insert(0, QList<QObject*>{ &a, &b });

    QSignalSpy removedSpy(&model, &QAbstractItemModel::rowsRemoved);
    // The numbers are position, requested rows and count: 1 + 5 runs past 2, so only 2 - 1 = 1 row
    // is removed, and rowsRemoved names row 1 as its last row.
    QTest::ignoreMessage(QtWarningMsg, "Invalid rows position:rows:count 1 5 2");
    QVERIFY(model.removeRows(1, 5));
    QCOMPARE(names(model), QStringList{ "A" });
    QCOMPARE(removedSpy.count(), 1);
    QCOMPARE(removedSpy.at(0).at(2).toInt(), 1);  // only the row that existed

    QTest::ignoreMessage(QtWarningMsg, "Invalid position position:count -1 1");
    // A negative position is not moved to 0 as it is for insert: nothing is removed, yet the call
    // still returns true.
    QVERIFY(model.removeRows(-1, 1));
    QCOMPARE(names(model), QStringList{ "A" });
}

void TestQmlObjectListModel::dirtyFollowsChildren()
{
    QmlObjectListModel model;
    DirtyItem item("item");
    QObject plain;  // no dirtyChanged signal: no connection, no warning
    QSignalSpy dirtySpy(&model, &QmlObjectListModel::dirtyChanged);

    model.insert(0, &item);
    model.insert(1, &plain);
    QCOMPARE(dirtySpy.count(), 1);  // only the first insert changes the flag
    model.setDirty(false);
    dirtySpy.clear();

    item.setDirty(true);
    QVERIFY(model.dirty());
    QCOMPARE(dirtySpy.count(), 1);
    QCOMPARE(dirtySpy.at(0).at(0).toBool(), true);

    // A child going clean leaves the model dirty, and the signal still comes.
    item.setDirty(false);
    QVERIFY(model.dirty());
    QCOMPARE(dirtySpy.count(), 2);
    // The relayed signal carries the model's own flag, which is still true, not the false that the
    // child sent.
    QCOMPARE(dirtySpy.at(1).at(0).toBool(), true);

    // Cleared objects stay connected.
    model.clear();
    // The item is no longer listed but its link to the model remains, unlike after takeAt, which
    // cuts it.
    model.setDirty(false);
    item.setDirty(true);
    QVERIFY(model.dirty());
}

void TestQmlObjectListModel::setDirtyFalseClearsChildren()
{
    QmlObjectListModel model;
    DirtyItem a("A");
    DirtyItem b("B");
    QObject plain;
    model.insert(0, QList<QObject*>{ &a, &b, &plain });
    a.setDirty(true);
    b.setDirty(true);

    QSignalSpy dirtySpy(&model, &QmlObjectListModel::dirtyChanged);
    model.setDirty(false);
    QCOMPARE(a.dirty(), false);
    QCOMPARE(b.dirty(), false);
    QVERIFY(!plain.property("dirty").isValid());  // untouched: no dynamic property added
    QCOMPARE(model.dirty(), false);
    // The children's own dirtyChanged(false) are relayed too; the last word is false.
    QVERIFY(dirtySpy.count() >= 1);
    // Relays carry the model's flag, so this loop also fixes an order: the model lowers its own
    // flag before it cleans the children. The other way round, their relays would carry true.
    for (const QList<QVariant>& args : qAsConst(dirtySpy)) {
        QCOMPARE(args.at(0).toBool(), false);
    }

    // Same value: nothing happens.
    dirtySpy.clear();
    model.setDirty(false);
    QCOMPARE(dirtySpy.count(), 0);

    // Writing the property goes through setDirty.
    QVERIFY(model.setProperty("dirty", true));
    QCOMPARE(dirtySpy.count(), 1);
}

void TestQmlObjectListModel::clearInsideExternalReset()
{
    QmlObjectListModel model;
    QObject a, b;
    model.insert(0, QList<QObject*>{ &a, &b });

    QSignalSpy aboutSpy(&model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);

    // From here until endReset, clear and swapContents must neither start a reset of their own nor
    // report the count. A nested reset would show up as a second modelAboutToBeReset.
    model.beginReset();
    model.clear();
    model.insert(0, &b);  // notifications inside a reset are harmless for views
    // Drops what the insert reported, so the next check covers clear and swapContents alone.
    countSpy.clear();
    model.clear();
    model.swapContents(QList<QObject*>{ &a });
    QCOMPARE(countSpy.count(), 0);
    model.endReset();

    QCOMPARE(aboutSpy.count(), 1);
    QCOMPARE(resetSpy.count(), 1);
    // The count went from 2 to 1 across the reset, but endReset does not send countChanged either.
    // Code that follows only that signal is not told.
    QCOMPARE(countSpy.count(), 0);
    QCOMPARE(model.count(), 1);
    QCOMPARE(model.get(0), &a);

    // Outside a reset, clear resets on its own and reports the count.
    model.clear();
    QCOMPARE(resetSpy.count(), 2);
    QCOMPARE(countSpy.count(), 1);
    QCOMPARE(countSpy.at(0).at(0).toInt(), 0);
}

void TestQmlObjectListModel::nestedExternalResetWarns()
{
    QmlObjectListModel model;
    QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);

    model.beginReset();
    QTest::ignoreMessage(QtWarningMsg, "QmlObjectListModel::beginReset already set");
    model.beginReset();
    model.endReset();  // a single flag: one endReset closes it
    QObject a;
    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    model.swapContents(QList<QObject*>{ &a });
    // swapContents stays silent about the count inside an external reset, so one signal here
    // proves that the single endReset was enough.
    QCOMPARE(countSpy.count(), 1);  // the external reset is closed

    QTest::ignoreMessage(QtWarningMsg, "QmlObjectListModel::endReset begin not set");
    model.endReset();
    // A lower bound only: the external reset and the one made by swapContents give two. Whether
    // the unmatched endReset adds another is left open.
    QVERIFY(resetSpy.count() >= 2);
}

void TestQmlObjectListModel::swapContents()
{
    QmlObjectListModel model;
    DirtyItem a("A");
    DirtyItem x("X");
    model.insert(0, &a);
    model.setDirty(false);

    QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    const QList<QObject*> old = model.swapContents(QList<QObject*>{ &x });
    // The previous list comes back to the caller, who can still reach the objects that were
    // replaced.
    QCOMPARE(old, QList<QObject*>{ &a });
    QCOMPARE(names(model), QStringList{ "X" });
    QCOMPARE(resetSpy.count(), 1);
    QCOMPARE(countSpy.count(), 1);
    // Unlike insert and takeAt, swapping the contents does not mark the model dirty.
    QCOMPARE(model.dirty(), false);

    // No dirty connection is made for swapped-in objects.
    x.setDirty(true);
    QCOMPARE(model.dirty(), false);
}

void TestQmlObjectListModel::clearAndDeleteAllDefersDeletion()
{
    QmlObjectListModel model;
    // On the heap and without a parent, because clearAndDeleteAll will have them deleted; objects
    // on the stack must not be passed to it.
    QPointer<QObject> a = new QObject;
    QPointer<QObject> b = new QObject;
    model.insert(0, QList<QObject*>{ a.data(), b.data() });
    model.setDirty(false);

    QSignalSpy countSpy(&model, &QmlObjectListModel::countChanged);
    model.clearAndDeleteAll();
    QCOMPARE(model.count(), 0);
    QCOMPARE(countSpy.count(), 1);
    QCOMPARE(model.dirty(), false);
    QVERIFY(a && b);  // only deleted when the event loop next runs
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!a && !b);
}

void TestQmlObjectListModel::setDataReplacesObject()
{
    QmlObjectListModel model;
    QObject a, b;
    model.insert(0, &a);
    model.setDirty(false);

    QSignalSpy changedSpy(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(model.index(0, 0), QVariant::fromValue<QObject*>(&b), Qt::UserRole));
    QCOMPARE(model.get(0), &b);
    QCOMPARE(changedSpy.count(), 1);
    // Replacing an entry through setData announces dataChanged but leaves the dirty flag alone.
    QCOMPARE(model.dirty(), false);

    // Only the object role can be written. The text role and an invalid index are refused, and the
    // entry keeps pointing to b.
    QVERIFY(!model.setData(model.index(0, 0), QVariant::fromValue<QObject*>(&a), Qt::UserRole + 1));
    QVERIFY(!model.setData(QModelIndex(), QVariant::fromValue<QObject*>(&a), Qt::UserRole));
    QCOMPARE(model.get(0), &b);

    // A value that holds no object stores a null entry.
    QVERIFY(model.setData(model.index(0, 0), QVariant(42), Qt::UserRole));
    QCOMPARE(model.get(0), nullptr);
}

void TestQmlObjectListModel::ownershipAndQmlAccess()
{
    QQmlEngine engine;
    QmlObjectListModel model;
    auto* item = new QObject;
    item->setObjectName("held");
    QPointer<QObject> guard(item);
    model.insert(0, item);
    // QML would otherwise take ownership of a parentless object returned by an invokable such as
    // get, and its garbage collector could delete it while the model still lists it.
    QCOMPARE(QQmlEngine::objectOwnership(item), QQmlEngine::CppOwnership);

    // Has to be set before the component is created, since its bindings read listModel as they are
    // first evaluated.
    engine.rootContext()->setContextProperty("listModel", &model);
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\n"
                      "Item {\n"
                      "  property int n: listModel.count\n"
                      "  property string first: listModel.get(0).objectName\n"
                      "  property var missing: listModel.get(5)\n"
                      "  property string viaRepeater: rep.count > 0 ? rep.itemAt(0).objectName : ''\n"
                      "  Repeater { id: rep; model: listModel; Item { objectName: text + ':' + object.objectName } }\n"
                      "}\n",
                      QUrl());
    QScopedPointer<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QCOMPARE(root->property("n").toInt(), 1);
    QCOMPARE(root->property("first").toString(), QString("held"));
    QVERIFY(root->property("missing").isNull());
    // The delegate joins the text role with the object role's objectName, so both halves reading
    // "held" shows that both roles reach QML.
    QCOMPARE(root->property("viaRepeater").toString(), QString("held:held"));

    // The engine never collects an object the model holds.
    engine.collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard);
    // Destroys the QML tree first, so no binding is left that could read the item once it is
    // deleted. The item stayed in C++ ownership, so the test deletes it itself.
    root.reset();
    delete item;
}

void TestQmlObjectListModel::passesModelTester()
{
    QmlObjectListModel model;
    // Checks the model's consistency on each signal it sends and fails the test on a violation, so
    // the calls below need few comparisons of their own.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QObject parent;
    QList<QObject*> objects;
    for (int i = 0; i < 6; i++) {
        auto* object = new DirtyItem(QStringLiteral("o%1").arg(i), &parent);
        objects << object;
    }
    model.insert(0, objects[0]);
    model.insert(0, objects[1]);
    model.insert(model.count(), QList<QObject*>{ objects[2], objects[3] });
    model.insert(1, objects[4]);
    // The order by object number is now 1, 4, 0, 2, 3, so this takes object 0. Removing object 3
    // leaves 1, 4, 2, and setData then turns row 0 into 5.
    model.takeAt(2);
    model.removeOne(objects[3]);
    model.setData(model.index(0, 0), QVariant::fromValue<QObject*>(objects[5]), Qt::UserRole);
    model.swapContents(objects.mid(0, 3));
    model.beginReset();
    model.clear();
    model.insert(0, objects[1]);
    model.endReset();
    model.clear();
    model.insert(0, QList<QObject*>{ objects[0], objects[1] });
    // Schedules objects 0 and 1 for deletion; the remaining four are deleted with their parent at
    // the end of the test.
    model.clearAndDeleteAll();
    QCOMPARE(model.count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Supplies main and the application object that event delivery and the QML items need. The moc
// include after it is required because classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestQmlObjectListModel)
#include "tst_QmlObjectListModel.moc"
