/*
 * Runs ChecklistManager against real files in throwaway folders. The data rows supply the XML
 * bytes and the expected outcome; the test writes the bytes to
 * Checklists/custom_checklist_items.xml and only then constructs the manager, so the file is in
 * place whenever it is read. Results are compared through the manager's own queries, mostly for
 * the multi-rotor checklist, with the items flattened to one text. Two tests need no checklist
 * file: groups registered by hand, and the manager that belongs to a vehicle.
 */
#include "ChecklistManager.h"
#include "MultiVehicleManager.h"
#include "QmlObjectListModel.h"
#include "ToolboxTestFixture.h"
#include "Vehicle.h"
#include "VyrToolbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// The user's checklist file in a temporary save folder: what is made when it is missing, what
// is read from it, and what a broken, hostile or missing file leaves (the built-in groups only).
namespace {

const QString kMulti = QStringLiteral("MULTI_ROTOR_CHECK_LIST");

// Flattens a model to "name=desc" parts joined by commas, in model order, so that one string
// comparison covers content and order. A null model gives an empty string, just as an empty one
// does.
QString itemNames(QmlObjectListModel* model)
{
    QStringList names;
    // The model is tested in the loop condition, so null ends the loop before count() is reached.
    for (int i = 0; model && i < model->count(); i++) {
        auto* item = model->value<CheckListItem*>(i);
        names.append(item->name() + QLatin1Char('=') + item->desc());
    }
    return names.join(QLatin1Char(','));
}

// Adds the XML declaration and the root element. Rows about the root or about broken markup build
// their bytes by hand instead.
QByteArray wrap(const QByteArray& checklists)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<checklists>" + checklists + "</checklists>\n";
}

} // namespace

class tst_ChecklistManager : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once, before the first test function.
    void initTestCase() { ToolboxTestFixture::initTestProcess(QStringLiteral("tst_ChecklistManager")); }
    void missingFileIsMadeFromTheDefault();
    void files_data();
    void files();
    void noUsableSavePath_data();
    void noUsableSavePath();
    void hostileFiles_data();
    void hostileFiles();
    void hardCodedGroups();
    void vehiclesHaveTheirOwn();
};

void tst_ChecklistManager::missingFileIsMadeFromTheDefault()
{
    QTemporaryDir save;
    QVERIFY(save.isValid());
    ChecklistManager manager(save.path(), nullptr);
    const QString path = save.filePath(QStringLiteral("Checklists/custom_checklist_items.xml"));
    QCOMPARE(manager.filePath(), path);
    QVERIFY(QFile::exists(path));
    // The copy is the user's template to edit: it is writable, whatever the resource's mode.
    QVERIFY(QFileInfo(path).isWritable());
    QFile copy(path);
    // Opened for writing too, although it is only read: the open itself then fails if the copy
    // cannot be written.
    QVERIFY(copy.open(QIODevice::ReadWrite));
    QFile resource(QStringLiteral(":/res/configs/default_custom_checklist_items.xml"));
    QVERIFY(resource.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), resource.readAll());
    // An open QFile cannot be opened again, and the loop below reopens this one for each name.
    copy.close();
    // The default names all six checklists and holds no items.
    for (const char* name : {"MULTI_ROTOR_CHECK_LIST", "FIXED_WING_CHECK_LIST", "VTOL_CHECK_LIST", "ROVER_CHECK_LIST",
                             "SUB_CHECK_LIST", "DEFAULT_CHECK_LIST"}) {
        // An unknown name could give an empty list as well, so the next check looks for the
        // element in the file's text.
        QVERIFY(manager.allGroupsLoadedFromXML(QString::fromLatin1(name)).isEmpty());
        QVERIFY(copy.open(QIODevice::ReadOnly) && copy.readAll().contains(QByteArray("<checklist name=\"") + name + "\">"));
        copy.close();
    }
    // A group without items has no model at all: the result is null, not an empty model.
    QVERIFY(!manager.checkListItemsForGroup(kMulti, QStringLiteral("Please arm the vehicle here")));
}

void tst_ChecklistManager::files_data()
{
    QTest::addColumn<QByteArray>("content");
    // "groups" is the full expected list for the multi-rotor checklist, in order; "group" is the
    // one then queried, and "items" its content in the form itemNames() gives.
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("items");

    // Only the opening tag: each row closes the element itself, which lets one row hold several
    // checklists.
    const QByteArray mr = "<checklist name=\"MULTI_ROTOR_CHECK_LIST\">";
    QTest::newRow("items of a built-in group")
        << wrap(mr + "<group name=\"Please arm the vehicle here\"><item name=\"Props\" desc=\"Props tight?\"/>"
                     "<item name=\"Lights\" desc=\"Lights on?\"/></group></checklist>")
        << QStringList{"Please arm the vehicle here"} << "Please arm the vehicle here" << "Props=Props tight?,Lights=Lights on?";
    QTest::newRow("group without items has no model")
        << wrap(mr + "<group name=\"Empty\"/><group name=\"Full\"><item name=\"A\" desc=\"a\"/></group></checklist>")
        << QStringList{"Full"} << "Empty" << "";
    // Both attributes are needed: A has no desc and the third item no name, so B alone is left.
    QTest::newRow("item without desc is skipped")
        << wrap(mr + "<group name=\"G\"><item name=\"A\"/><item name=\"B\" desc=\"b\"/><item desc=\"c\"/></group></checklist>")
        << QStringList{"G"} << "G" << "B=b";
    // G occurs in three elements of the same checklist and collects A, B and D; H is first met in
    // the second element and so is listed after G.
    QTest::newRow("same names merge in file order")
        << wrap(mr + "<group name=\"G\"><item name=\"A\" desc=\"a\"/></group></checklist>"
                + mr + "<group name=\"G\"><item name=\"B\" desc=\"b\"/></group><group name=\"H\"><item name=\"C\" desc=\"c\"/></group></checklist>"
                + mr + "<group name=\"G\"><item name=\"D\" desc=\"d\"/></group></checklist>")
        << QStringList{"G", "H"} << "G" << "A=a,B=b,D=d";
    QTest::newRow("checklist without name is ignored")
        << wrap("<checklist><group name=\"G\"><item name=\"A\" desc=\"a\"/></group></checklist>"
                + mr + "<group name=\"G\"><item name=\"B\" desc=\"b\"/></group></checklist>")
        << QStringList{"G"} << "G" << "B=b";
    // Spaces are not trimmed: the group is found as " G " with them, and the item keeps them in
    // both texts.
    QTest::newRow("attribute values as they stand")
        << wrap(mr + "<group name=\" G \"><item name=\" A\" desc=\"a \"/></group></checklist>")
        << QStringList{" G "} << " G " << " A=a ";
    // The fifth line closes the checklist while the group is still open. The item on the fourth
    // line was complete by then, but nothing of the file is kept.
    QTest::newRow("not well-formed") << QByteArray("<checklists>\n<checklist name=\"MULTI_ROTOR_CHECK_LIST\">\n<group name=\"G\">\n"
                                                  "<item name=\"A\" desc=\"a\"/>\n</checklist>\n</checklists>\n")
                                     << QStringList() << "G" << "";
    // Well-formed XML, but with another root element, so the checklist in it does not count.
    QTest::newRow("no checklists element") << QByteArray("<lists><checklist name=\"MULTI_ROTOR_CHECK_LIST\"/></lists>")
                                           << QStringList() << "G" << "";
    QTest::newRow("empty file") << QByteArray() << QStringList() << "G" << "";
}

void tst_ChecklistManager::files()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, groups);
    QFETCH(QString, group);
    QFETCH(QString, items);

    QTemporaryDir save;
    QVERIFY(save.isValid());
    // QFile creates a file but not its folder, so the folder has to come first.
    QVERIFY(QDir(save.path()).mkdir(QStringLiteral("Checklists")));
    const QString path = save.filePath(QStringLiteral("Checklists/custom_checklist_items.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes the buffered bytes, so the manager finds the complete file.
    file.close();

    // Expected messages must be announced before the constructor runs. Each call covers one
    // message, and the test fails if it does not come; the second pattern accepts any text that is
    // not empty.
    if (QByteArray(QTest::currentDataTag()) == "not well-formed") {
        // The line of the fault is logged.
        QTest::ignoreMessage(QtCriticalMsg, "Unable to parse custom checklist file on line: 5");
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral(".")));
    }
    ChecklistManager manager(save.path(), nullptr);
    QCOMPARE(manager.allGroupsLoadedFromXML(kMulti), groups);
    QCOMPARE(itemNames(manager.checkListItemsForGroup(kMulti, group)), items);
    // Items stay with the checklist that names them: no row fills the rover's.
    QVERIFY(manager.allGroupsLoadedFromXML(QStringLiteral("ROVER_CHECK_LIST")).isEmpty());
    // The user's file is never replaced.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

void tst_ChecklistManager::noUsableSavePath_data()
{
    QTest::addColumn<QString>("savePath");
    QTest::newRow("empty") << QString();
    // The names are relative to the temporary folder; noUsableSavePath() adds the folder in front.
    QTest::newRow("missing folder") << QStringLiteral("does-not-exist");
    QTest::newRow("a file") << QStringLiteral("plain-file");
}

void tst_ChecklistManager::noUsableSavePath()
{
    QFETCH(QString, savePath);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    QFile plain(base.filePath(QStringLiteral("plain-file")));
    // Opening for writing is enough to create the file that the last row uses as its save path.
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // An empty name must stay an empty path: joined to the base it would give the base folder
    // itself, which is usable.
    const QString path = savePath.isEmpty() ? QString() : base.filePath(savePath);

    // Nothing is created or read, neither there nor at the file system's root.
    const bool rootHadFile = QFile::exists(QStringLiteral("/custom_checklist_items.xml"));
    ChecklistManager manager(path, nullptr);
    QVERIFY(manager.filePath().isEmpty());
    QVERIFY(manager.allGroupsLoadedFromXML(kMulti).isEmpty());
    // The plain file is still the only entry: no save folder and no Checklists folder was made.
    QCOMPARE(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"plain-file"});
    QCOMPARE(QFile::exists(QStringLiteral("/custom_checklist_items.xml")), rootHadFile);
}

void tst_ChecklistManager::hostileFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("items");

    // Well-formed: 5000 groups inside G, with the one item in the innermost. The expected count of
    // 0 means that this item is not loaded for any group.
    QByteArray deep = "<checklists><checklist name=\"MULTI_ROTOR_CHECK_LIST\"><group name=\"G\">";
    for (int i = 0; i < 5000; i++) {
        deep += "<group name=\"N\">";
    }
    deep += "<item name=\"A\" desc=\"a\"/>";
    for (int i = 0; i < 5000; i++) {
        deep += "</group>";
    }
    deep += "</group></checklist></checklists>";
    QTest::newRow("deep nesting") << deep << 0;

    QByteArray many = "<checklists><checklist name=\"MULTI_ROTOR_CHECK_LIST\"><group name=\"G\">";
    // Goes 500 items past the bound. The items up to the bound are kept, so the expected count is
    // the bound and not 0.
    for (int i = 0; i < ChecklistManager::maxItems + 500; i++) {
        many += "<item name=\"I" + QByteArray::number(i) + "\" desc=\"d\"/>";
    }
    many += "</group></checklist></checklists>";
    QTest::newRow("too many items") << many << ChecklistManager::maxItems;

    QByteArray big = wrap("<checklist name=\"MULTI_ROTOR_CHECK_LIST\"><group name=\"G\"><item name=\"A\" desc=\"a\"/></group></checklist>");
    // Spaces after the root element are legal XML, so size is all that is wrong here: the padding
    // alone fills the limit and the document comes on top.
    big += QByteArray(ChecklistManager::maxFileBytes, ' ');
    QTest::newRow("too large") << big << 0;

    // An item in a group nested in another counts for both groups, within the bounds.
    QTest::newRow("nested group within bounds")
        << wrap("<checklist name=\"MULTI_ROTOR_CHECK_LIST\"><group name=\"G\"><group name=\"H\"><item name=\"A\" desc=\"a\"/></group></group></checklist>")
        << 2;
}

void tst_ChecklistManager::hostileFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, items);
    QTemporaryDir save;
    QVERIFY(save.isValid());
    QVERIFY(QDir(save.path()).mkdir(QStringLiteral("Checklists")));
    QFile file(save.filePath(QStringLiteral("Checklists/custom_checklist_items.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    ChecklistManager manager(save.path(), nullptr);
    int loaded = 0;
    for (const QString& group : manager.allGroupsLoadedFromXML(kMulti)) {
        // Adds up the items per group, so an item held by two groups counts twice: one for G and
        // one for H give the 2 of the nested row. A listed group must have a model here.
        loaded += manager.checkListItemsForGroup(kMulti, group)->count();
    }
    QCOMPARE(loaded, items);
}

void tst_ChecklistManager::hardCodedGroups()
{
    // With no save path there is no file, so the groups below come from the calls alone.
    ChecklistManager manager(QString(), nullptr);
    QVERIFY(!manager.isAHardCodedGroupAddedViaQML(kMulti, QStringLiteral("Please arm the vehicle here")));
    manager.addHardCodedGroupInQML(kMulti, QStringLiteral("Please arm the vehicle here"));
    // Registering the same group twice is allowed and leaves it registered.
    manager.addHardCodedGroupInQML(kMulti, QStringLiteral("Please arm the vehicle here"));
    QVERIFY(manager.isAHardCodedGroupAddedViaQML(kMulti, QStringLiteral("Please arm the vehicle here")));
    // Registration belongs to one checklist: the same group name is unknown under another.
    QVERIFY(!manager.isAHardCodedGroupAddedViaQML(QStringLiteral("ROVER_CHECK_LIST"), QStringLiteral("Please arm the vehicle here")));
    QVERIFY(!manager.checkListItemsForGroup(QStringLiteral("NOPE"), QStringLiteral("G")));
}

void tst_ChecklistManager::vehiclesHaveTheirOwn()
{
    ToolboxTestFixture fixture;
    QVERIFY(fixture.create());
    Vehicle* offline = fixture.toolbox()->multiVehicleManager()->offlineEditingVehicle();
    QVERIFY(offline->checklistManager());
    // The vehicle is the QObject parent, so the manager is deleted together with it.
    QCOMPARE(offline->checklistManager()->parent(), offline);
    fixture.destroy();
}

// Runs on a QCoreApplication, without a display. The moc include below is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ChecklistManager)

#include "tst_ChecklistManager.moc"
