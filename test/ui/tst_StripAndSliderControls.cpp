/*
 * Drives the fact text field with its value strip and the tool strip with real mouse events, then
 * checks the QML side (properties, visibility, position) and the C++ side (the fact's raw value).
 * initTestCase() starts the interface and prepares the one fact that both value strip tests share;
 * each test then puts its own item into _window through WindowTestSupport and looks up parts of it
 * by objectName. QML reacts through the event loop, so results that may come late are awaited with
 * the QTRY macros. cleanup() turns collected warnings into failures, and cleanupTestCase() takes
 * the items down before the fact they show.
 */
#include "Fact.h"
#include "FactMetaData.h"
#include "FakeSecretStore.h"
#include "VyrApplication.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Two controls of the interface in a window on a real X server, driven with the mouse: the
// fact text field with its value strip (values around the fact's own, spaced by its increment)
// and the tool strip made from a list of tool strip actions.
namespace {

// The plain action adds 1 per trigger and records its source. The disabled one would add 100, so a
// count of 101 instead of 1 would show that a click got through to it. The panel action is not
// declared checkable; the test expects its button to become so because of the drop panel.
const QByteArray kStripQml =
    "import QtQuick 2.15\n"
    "import QtQuick.Controls 2.15\n"
    "import Tarvelin.Controls 1.0\n"
    "Item {\n"
    "    width: 600; height: 500\n"
    "    property var triggeredBy: null\n"
    "    property int triggerCount: 0\n"
    "    property alias strip: strip\n"
    "    property alias actions: actions\n"
    "    ToolStripActionList {\n"
    "        id: actions\n"
    "        model: [\n"
    "            ToolStripAction { objectName: \"plainAction\"; text: \"Plain\"; iconSource: \"/qmlimages/check.svg\"\n"
    "                              alternateIconSource: \"/qmlimages/GeoTagIcon\"\n"
    "                              onTriggered: { triggeredBy = source; triggerCount++ } },\n"
    "            ToolStripAction { objectName: \"checkAction\"; text: \"Check\"; checkable: true },\n"
    "            ToolStripAction { objectName: \"panelAction\"; text: \"Panel\"; dropPanelComponent: panel },\n"
    "            ToolStripAction { objectName: \"hiddenAction\"; text: \"Hidden\"; visible: false },\n"
    "            ToolStripAction { objectName: \"disabledAction\"; text: \"Off\"; enabled: false; onTriggered: triggerCount += 100 }\n"
    "        ]\n"
    "    }\n"
    "    Component { id: panel; Label { objectName: \"panelContent\"; text: \"In the panel\" } }\n"
    "    ToolStrip { id: strip; objectName: \"strip\"; x: 10; y: 10; model: actions.model }\n"
    "}\n";

} // namespace

class tst_StripAndSliderControls : public QObject
{
    Q_OBJECT

public:
    explicit tst_StripAndSliderControls(VyrApplication* app) : _app(app) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void valueStripAroundTheFactValue();
    void valueStripWritesTheValueScrolledTo();
    void toolStripFromActions();

private:
    // Prefers a visible item when several carry the name, but a hidden one can come back too, so
    // callers check isVisible() themselves.
    QQuickItem* _find(const QString& objectName) const;
    void        _click(QQuickItem* item) { WindowTestSupport::clickItem(_window.get(), item, true); }
    void        _grab(const QString& name) { WindowTestSupport::grabWindow(_window.get(), 300, _screenshotDir, name); }
    bool        _showSlider();

    VyrApplication*              _app;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<QQuickItem>  _item;
    // The shown item only refers to this fact, so the fact has to outlive it.
    std::unique_ptr<Fact>        _fact;
    QString                      _screenshotDir;
    FakeSecretStore              _secrets;
    QTemporaryDir                _mapCache;
    QTemporaryDir                _files;
};

void tst_StripAndSliderControls::initTestCase()
{
    _screenshotDir = WindowTestSupport::screenshotDir(QStringLiteral("strip-and-slider"));
    QVERIFY(!_screenshotDir.isEmpty());
    QVERIFY(_mapCache.isValid() && _files.isValid());
    // Collecting begins before the interface starts, so that warnings from the start are gathered
    // too.
    WindowTestSupport::collectWarnings();
    QVERIFY(WindowTestSupport::startUserInterface(_app, &_secrets, _mapCache.path()));

    // A fact from 0 to 100 in steps of 1, at 10.
    _fact.reset(new Fact(1, QStringLiteral("SPEED_MAX"), FactMetaData::valueTypeInt32));
    FactMetaData* metaData = _fact->metaData();
    metaData->setRawMin(0);
    metaData->setRawMax(100);
    metaData->setRawIncrement(1);
    metaData->setDecimalPlaces(0);
    _fact->_containerSetRawValue(10);
}

void tst_StripAndSliderControls::cleanupTestCase()
{
    // The item goes before its window. Deletions posted with deleteLater() are then carried out by
    // hand, as no event loop runs here, and only after that is the fact released, so no QML object
    // is left that still shows it.
    _item.reset();
    _window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _fact.reset();
    WindowTestSupport::stopCollectingWarnings();
    // The store in use is the member _secrets, so it is taken out before this object is destroyed.
    SettingsSecrets::setStore(nullptr);
}

void tst_StripAndSliderControls::cleanup()
{
    // Runs after each test function, so a warning fails the test during which it was collected.
    // The texts are joined one per line in the failure message.
    const QStringList warnings = WindowTestSupport::takeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

QQuickItem* tst_StripAndSliderControls::_find(const QString& objectName) const
{
    return WindowTestSupport::findItem(WindowTestSupport::windowRootItem(_window.get()), objectName,
                                       WindowTestSupport::ItemMatch::PreferVisible);
}

// Drops the item of the previous call and loads the field afresh, so the strip is built around the
// value the fact has at this moment. The callback gives the item its width and the fact, which is
// passed as a plain QObject pointer inside the variant. Returns false when the item could not be
// shown.
bool tst_StripAndSliderControls::_showSlider()
{
    _item.reset();
    return WindowTestSupport::showQmlItem(_app->qmlAppEngine(), QUrl(QStringLiteral("qrc:/qml/Tarvelin/Controls/FactTextFieldSlider.qml")),
                                          QSize(700, 200), _window, _item, false, QPointF(20, 20), [this](QQuickItem* item) {
        item->setWidth(600);
        QQmlProperty::write(item, QStringLiteral("fact"), QVariant::fromValue(static_cast<QObject*>(_fact.get())));
    });
}

void tst_StripAndSliderControls::valueStripAroundTheFactValue()
{
    QVERIFY(_showSlider());
    QQuickItem* list = nullptr;
    // The assignment sits inside the condition so that each retry looks the list up again; once
    // the check passes, list points to the visible item.
    QTRY_VERIFY((list = _find(QStringLiteral("factValueSliderList"))) && list->isVisible());
    // A fact with an increment gets the value strip, not the range slider.
    QVERIFY(!_find(QStringLiteral("factSlider_SPEED_MAX"))->isVisible());
    // 10 values below, 90 above; the fact's value in the middle of the strip.
    QTRY_COMPARE(QQmlProperty::read(list, QStringLiteral("count")).toInt(), 101);
    // From 0 to 100 in steps of 1 there are (100 - 0) / 1 + 1 = 101 entries, and the value 10 has
    // index (10 - 0) / 1 = 10. Index and value are therefore the same number in these tests.
    QTRY_COMPARE(QQmlProperty::read(list, QStringLiteral("currentIndex")).toInt(), 10);
    QQuickItem* current = nullptr;
    QTRY_VERIFY((current = _find(QStringLiteral("factValueSliderValue_10"))) != nullptr);
    // The list and its entry have different parents, so both are mapped to scene coordinates
    // before the centre of the one is looked for in the rectangle of the other.
    const QPointF middle = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    const QRectF currentRect = current->mapRectToScene(QRectF(0, 0, current->width(), current->height()));
    QVERIFY2(currentRect.contains(middle), qPrintable(QStringLiteral("%1,%2").arg(currentRect.x()).arg(currentRect.width())));
    _grab(QStringLiteral("value-strip"));

    // A click on a value writes it.
    QQuickItem* twelve = _find(QStringLiteral("factValueSliderValue_12"));
    QVERIFY(twelve && twelve->isVisible());
    _click(twelve);
    QTRY_COMPARE(_fact->rawValue().toInt(), 12);
    // The text field shows it too.
    QTRY_COMPARE(QQmlProperty::read(_find(QStringLiteral("factTextField_SPEED_MAX")), QStringLiteral("text")).toString(),
                 QStringLiteral("12"));
}

void tst_StripAndSliderControls::valueStripWritesTheValueScrolledTo()
{
    // Shown again at another value: the strip is made around that one.
    _fact->_containerSetRawValue(50);
    QVERIFY(_showSlider());
    QQuickItem* list = nullptr;
    QTRY_VERIFY((list = _find(QStringLiteral("factValueSliderList"))) && list->isVisible());
    QTRY_COMPARE(QQmlProperty::read(list, QStringLiteral("count")).toInt(), 101);
    QTRY_COMPARE(QQmlProperty::read(list, QStringLiteral("currentIndex")).toInt(), 50);

    // Dragged two and a half values to the left: the strip comes to rest on a higher value,
    // which is written.
    QQuickItem* fifty = _find(QStringLiteral("factValueSliderValue_50"));
    QVERIFY(fifty);
    const QPoint from = list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint();
    // With entries 40 pixels wide this is 100 pixels, covered in 20 moves of 5 pixels. Each move
    // waits 30 ms, so the drag takes about 600 ms, and the last move already ends where the button
    // is released.
    const int distance = qRound(fifty->width() * 2.5);
    QTest::mousePress(_window.get(), Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 20; ++step) {
        QTest::mouseMove(_window.get(), from - QPoint(distance * step / 20, 0), 30);
    }
    // The pointer rests at the end of the drag before the button comes up.
    QTest::qWait(200);
    QTest::mouseRelease(_window.get(), Qt::LeftButton, Qt::NoModifier, from - QPoint(distance, 0));
    QTRY_VERIFY_WITH_TIMEOUT(!QQmlProperty::read(list, QStringLiteral("moving")).toBool(), 30000);
    // Where the strip comes to rest is not fixed in advance: any index above 50 will do. It can be
    // compared directly with the fact because index and value coincide for this range.
    const int index = QQmlProperty::read(list, QStringLiteral("currentIndex")).toInt();
    QVERIFY2(index > 50, qPrintable(QString::number(index)));
    QTRY_COMPARE(_fact->rawValue().toInt(), index);
    _grab(QStringLiteral("value-strip-scrolled"));
}

void tst_StripAndSliderControls::toolStripFromActions()
{
    // The QML is loaded by URL, so it is written to a temporary file first. Closing the file
    // flushes it, which has to happen before the engine reads it.
    const QString file = _files.filePath(QStringLiteral("Strip.qml"));
    QFile qml(file);
    QVERIFY(qml.open(QIODevice::WriteOnly));
    qml.write(kStripQml);
    qml.close();
    _item.reset();
    QVERIFY(WindowTestSupport::showQmlItem(_app->qmlAppEngine(), QUrl::fromLocalFile(file), QSize(600, 500), _window, _item));
    QObject* root = _item.get();

    // One button per shown action, in declaration order.
    QQuickItem* plain = _find(QStringLiteral("plainAction"));
    // The items found under the actions' names are the strip's buttons; the action behind a button
    // is reached through its stripAction property further down.
    QQuickItem* check = _find(QStringLiteral("checkAction"));
    QQuickItem* panel = _find(QStringLiteral("panelAction"));
    QQuickItem* disabled = _find(QStringLiteral("disabledAction"));
    QVERIFY(plain && check && panel && disabled);
    QVERIFY(!_find(QStringLiteral("hiddenAction"))->isVisible());
    QVERIFY(plain->mapToScene(QPointF()).y() < check->mapToScene(QPointF()).y());
    QVERIFY(check->mapToScene(QPointF()).y() < panel->mapToScene(QPointF()).y());
    QVERIFY(!disabled->isEnabled());
    QVERIFY(!QQmlProperty::read(plain, QStringLiteral("checkable")).toBool());
    QVERIFY(QQmlProperty::read(panel, QStringLiteral("checkable")).toBool());

    // A click triggers the action with its button as source.
    _click(plain);
    QTRY_COMPARE(QQmlProperty::read(root, QStringLiteral("triggerCount")).toInt(), 1);
    QCOMPARE(qvariant_cast<QObject*>(QQmlProperty::read(root, QStringLiteral("triggeredBy"))), static_cast<QObject*>(plain));
    _click(disabled);
    // Nothing observable would happen after a correct click here, so there is no condition to wait
    // for. The fixed delay gives an unwanted trigger time to show up as 101.
    QTest::qWait(100);
    QCOMPARE(QQmlProperty::read(root, QStringLiteral("triggerCount")).toInt(), 1);

    // The alternate icon while the action asks for it.
    QObject* plainAction = qvariant_cast<QObject*>(QQmlProperty::read(plain, QStringLiteral("stripAction")));
    QVERIFY(plainAction);
    QVERIFY(QQmlProperty::read(plain, QStringLiteral("icon.source")).toUrl().toString().endsWith(QStringLiteral("/qmlimages/check.svg")));
    // Only the action is changed; the button has to pick up the other icon through its binding.
    // The URLs are compared by their ending because they may be resolved to a full one.
    QQmlProperty::write(plainAction, QStringLiteral("showAlternateIcon"), true);
    QTRY_VERIFY(QQmlProperty::read(plain, QStringLiteral("icon.source")).toUrl().toString()
                    .endsWith(QStringLiteral("/qmlimages/GeoTagIcon")));

    // A checkable action follows its button.
    QObject* checkAction = qvariant_cast<QObject*>(QQmlProperty::read(check, QStringLiteral("stripAction")));
    QObject* panelAction = qvariant_cast<QObject*>(QQmlProperty::read(panel, QStringLiteral("stripAction")));
    _click(check);
    QTRY_VERIFY(QQmlProperty::read(checkAction, QStringLiteral("checked")).toBool());

    // The drop panel opens beside the strip; checking it unchecks the other button.
    _click(panel);
    QQuickItem* content = nullptr;
    QTRY_VERIFY((content = _find(QStringLiteral("panelContent"))) && content->isVisible());
    QVERIFY(QQmlProperty::read(panelAction, QStringLiteral("checked")).toBool());
    // The state is checked on the action and on the button, since the two have to stay in step
    // when the other button takes over.
    QTRY_VERIFY(!QQmlProperty::read(checkAction, QStringLiteral("checked")).toBool());
    QVERIFY(!QQmlProperty::read(check, QStringLiteral("checked")).toBool());
    QQuickItem* strip = _find(QStringLiteral("strip"));
    // Left edge of the panel's content against the right edge of the strip, both in scene
    // coordinates.
    QVERIFY(content->mapToScene(QPointF()).x() >= strip->mapToScene(QPointF(strip->width(), 0)).x());
    _grab(QStringLiteral("tool-strip-panel"));

    // A second click closes it and unchecks the action.
    _click(panel);
    // A closed panel may have destroyed its content or merely hidden it; both count as closed.
    QTRY_VERIFY(!_find(QStringLiteral("panelContent")) || !_find(QStringLiteral("panelContent"))->isVisible());
    QVERIFY(!QQmlProperty::read(panelAction, QStringLiteral("checked")).toBool());

    // Opened again, a click outside closes it the same way.
    _click(panel);
    // Looked up again, because the content found at the first opening may no longer exist.
    QTRY_VERIFY((content = _find(QStringLiteral("panelContent"))) && content->isVisible());
    // This point lies inside the 600 by 500 window but far from the strip, which starts at 10,10.
    QTest::mouseClick(_window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(550, 450));
    QTRY_VERIFY(!QQmlProperty::read(panelAction, QStringLiteral("checked")).toBool());
    QTRY_VERIFY(!_find(QStringLiteral("panelContent")) || !_find(QStringLiteral("panelContent"))->isVisible());
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        // The test object lives inside the callback, so it is created after the application and
        // destroyed before it. The return value of qExec(), 0 when no test failed, is handed back
        // to the runner.
        tst_StripAndSliderControls test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_StripAndSliderControls.moc"
