#include "LinkManager.h"
#include "MockVehiclePeer.h"
#include "MultiVehicleManager.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "SetupPageWindow.h"
#include "Vehicle.h"
#include "VehicleLinkManager.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"
#include "WindowTestSupport.h"
#include "XvfbServer.h"

#include <QBuffer>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest>

#include <memory>

// The PX4Flow page of the setup view in the main window on a real X server: an optical-flow
// board on a serial line (a pseudo-terminal, auto-connected as a PX4Flow board is) sends camera
// images over the image transmission protocol, and the page shows each one as it arrives, the
// right way up, in place of the provider's "Waiting..." picture.
namespace {

const QColor kTop(0xe0, 0x20, 0x20);
const QColor kBottom(0x20, 0x40, 0xe0);

bool near(QRgb pixel, const QColor& expected, int tolerance = 40)
{
    return qAbs(qRed(pixel) - expected.red()) <= tolerance && qAbs(qGreen(pixel) - expected.green()) <= tolerance
           && qAbs(qBlue(pixel) - expected.blue()) <= tolerance;
}

/// The part of the window's picture where the page's image item shows its image (the item keeps
/// the image's aspect ratio inside itself).
QRect shownImageRect(QQuickItem* imageItem)
{
    const double paintedWidth  = QQmlProperty::read(imageItem, QStringLiteral("paintedWidth")).toDouble();
    const double paintedHeight = QQmlProperty::read(imageItem, QStringLiteral("paintedHeight")).toDouble();
    const QPointF topLeft = imageItem->mapToScene(QPointF((imageItem->width() - paintedWidth) / 2.0,
                                                          (imageItem->height() - paintedHeight) / 2.0));
    return QRectF(topLeft, QSizeF(paintedWidth, paintedHeight)).toAlignedRect();
}

/// Share of the pixels in the band (fractions of the rectangle's height) near the colour.
double shareNear(const QImage& image, const QRect& rect, double fromY, double toY, const QColor& color)
{
    int total = 0;
    int matching = 0;
    const int y0 = rect.top() + int(rect.height() * fromY);
    const int y1 = rect.top() + int(rect.height() * toY);
    for (int y = y0; y < y1; y += 2) {
        for (int x = rect.left() + 2; x < rect.right() - 2; x += 2) {
            if (!image.rect().contains(x, y)) {
                continue;
            }
            ++total;
            if (near(image.pixel(x, y), color)) {
                ++matching;
            }
        }
    }
    return total ? double(matching) / total : 0.0;
}

} // namespace

class tst_PX4FlowPage : public QObject
{
    Q_OBJECT

public:
    explicit tst_PX4FlowPage(VyrApplication* app)
        : _app(app)
        , _window(app, WindowTestSupport::screenshotDir(QStringLiteral("px4flow-page")))
    {
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pageShowsTheSensorsImages();
    void noQmlWarnings();

private:
    QImage _grabWindow(const QString& name);

    VyrApplication*                  _app;
    SetupPageWindow                  _window;
    PseudoTerminal                   _line;
    std::unique_ptr<MockVehiclePeer> _board;
    QTimer                           _drain;
    Vehicle*                         _vehicle = nullptr;
};

void tst_PX4FlowPage::initTestCase()
{
    QVERIFY(_window.start());
    QVERIFY(_line.isValid());
    // What the ground station writes to the board is read and dropped, as the board would.
    connect(&_drain, &QTimer::timeout, this, [this]() { _line.readAll(); });
    _drain.start(50);

    // The board's serial link, made as the link manager makes it for an auto-connected PX4Flow.
    auto* serial = new SerialConfiguration(QStringLiteral("PX4Flow test board"));
    serial->setPortName(_line.slavePath());
    serial->setBaud(115200);
    LinkManager* links = _app->toolbox()->linkManager();
    SharedLinkConfigurationPtr config = links->addConfiguration(serial);
    QVERIFY(links->createConnectedLink(config, true));

    // The board: its frames go down the serial line.
    _board.reset(new MockVehiclePeer(0, 81, 50, MAV_AUTOPILOT_GENERIC, MAV_TYPE_GENERIC));
    _board->setByteOutput([this](const QByteArray& bytes) { _line.write(bytes); });
    _board->startHeartbeats(200);
    MultiVehicleManager* manager = _app->toolbox()->multiVehicleManager();
    QTRY_VERIFY_WITH_TIMEOUT((_vehicle = manager->activeVehicle()) != nullptr, 30000);
    QCOMPARE(_vehicle->id(), 81);
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle->vehicleLinkManager()->primaryLinkIsPX4Flow(), 30000);
}

void tst_PX4FlowPage::cleanupTestCase()
{
    _drain.stop();
    if (_board) {
        _board->stopHeartbeats();
    }
    _window.closePage();
    _app->toolbox()->linkManager()->disconnectAll();
    QTRY_VERIFY_WITH_TIMEOUT(!_app->toolbox()->multiVehicleManager()->activeVehicle(), 30000);
    _board.reset();
}

QImage tst_PX4FlowPage::_grabWindow(const QString& name)
{
    _window.grab(name);
    return _window.window()->grabWindow();
}

void tst_PX4FlowPage::pageShowsTheSensorsImages()
{
    // Through the setup view's PX4Flow button, shown for a vehicle on a PX4Flow link.
    QVERIFY(_window.openInSetupView(QStringLiteral("px4FlowButton")));
    QQuickItem* image = _window.waitFor(QStringLiteral("flowImage"));
    QVERIFY(image);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(image, QStringLiteral("status")).toInt(), 1 /* Image.Ready */, 30000);
    QCOMPARE(QQmlProperty::read(image, QStringLiteral("cache")).toBool(), false);
    QCOMPARE(QQmlProperty::read(image, QStringLiteral("source")).toUrl(), QUrl(QStringLiteral("image://VyrImages/81/0")));
    QVERIFY(!WindowTestSupport::findText(WindowTestSupport::windowRootItem(_window.window()),
                                         QStringLiteral("PX4Flow setup is not available in this version.")));

    // Before any image: the provider's black "Waiting..." picture.
    QImage shown = _grabWindow(QStringLiteral("px4flow-waiting"));
    QRect rect = shownImageRect(image);
    QVERIFY2(rect.width() > 100 && rect.height() > 75, qPrintable(QStringLiteral("%1x%2").arg(rect.width()).arg(rect.height())));
    QVERIFY(shareNear(shown, rect, 0.05, 0.3, Qt::black) > 0.9);

    // A PNG image, red above and blue below. The vehicle stores images upside down, as the
    // sensor sends them, so the page shows blue above and red below.
    QImage sent(64, 48, QImage::Format_RGB32);
    sent.fill(kTop);
    for (int y = sent.height() / 2; y < sent.height(); ++y) {
        for (int x = 0; x < sent.width(); ++x) {
            sent.setPixel(x, y, kBottom.rgb());
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && sent.save(&buffer, "PNG"));
    QVERIFY(png.size() > 64);   // more than one packet of 64 bytes
    _board->sendImage(MAVLINK_DATA_STREAM_IMG_PNG, 64, 48, png, 64);
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->flowImageIndex(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(image, QStringLiteral("source")).toUrl(), QUrl(QStringLiteral("image://VyrImages/81/1")), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(image, QStringLiteral("status")).toInt(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(image, QStringLiteral("sourceSize")).toSize(), QSize(64, 48), 30000);
    shown = _grabWindow(QStringLiteral("px4flow-first-image"));
    rect = shownImageRect(image);
    QVERIFY2(shareNear(shown, rect, 0.05, 0.45, kBottom) > 0.9, "the upper half is not the image's lower half");
    QVERIFY2(shareNear(shown, rect, 0.55, 0.95, kTop) > 0.9, "the lower half is not the image's upper half");
    QCOMPARE(QQmlProperty::read(_window.find(QStringLiteral("flowImageCount")), QStringLiteral("text")).toString(),
             QStringLiteral("Images received: 1"));

    // The next image, raw 8-bit grey as the sensor's camera sends it (white above, black
    // below), replaces it: the page reads the provider again.
    QByteArray raw(32 * 24, char(0));
    for (int i = 0; i < 32 * 12; ++i) {
        raw[i] = char(0xff);
    }
    _board->sendImage(MAVLINK_DATA_STREAM_IMG_RAW8U, 32, 24, raw);
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->flowImageIndex(), 2, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(QQmlProperty::read(image, QStringLiteral("sourceSize")).toSize(), QSize(32, 24), 30000);
    shown = _grabWindow(QStringLiteral("px4flow-second-image"));
    rect = shownImageRect(image);
    QVERIFY2(shareNear(shown, rect, 0.05, 0.45, Qt::black) > 0.9, "the upper half is not the image's lower half");
    QVERIFY2(shareNear(shown, rect, 0.55, 0.95, Qt::white) > 0.9, "the lower half is not the image's upper half");
    QCOMPARE(QQmlProperty::read(_window.find(QStringLiteral("flowImageCount")), QStringLiteral("text")).toString(),
             QStringLiteral("Images received: 2"));
}

void tst_PX4FlowPage::noQmlWarnings()
{
    const QStringList warnings = SetupPageWindow::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

int main(int argc, char* argv[])
{
    return WindowTestSupport::runWithVyrApplication(startXvfb(), argc, argv, [&](VyrApplication& app, const QString&) {
        tst_PX4FlowPage test(&app);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_PX4FlowPage.moc"
