// Draws a QML Map of the "Tarvelin" plugin in a real window (run under Xvfb with software
// OpenGL), with its tiles from a loopback tile server, and keeps a screenshot of it.
#include "LoopbackHttpServer.h"
#include "MapProviderSettings.h"
#include "QGeoServiceProviderPluginVyr.h"
#include "SettingsTestEnvironment.h"
#include "VyrMapEngine.h"
#include "VyrMapUrlEngine.h"
#include "XvfbServer.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

Q_IMPORT_PLUGIN(QGeoServiceProviderFactoryVyr)

class QmlMapViewRenderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void mapShowsProviderTiles();

private:
    SettingsTestEnvironment _env;
    LoopbackHttpServer      _server;
    QTemporaryDir           _cacheDir;
};

void QmlMapViewRenderTest::initTestCase()
{
    // The X server is xvfb-run's.
    keepGraphicsDriversForLeakReport();
    QVERIFY(_server.start());
    QVERIFY(_cacheDir.isValid());
    UrlFactory* factory = VyrMapEngine::instance()->urlFactory();
    // The cache worker's internet check asks the loopback server.
    factory->hostSettings()->internetCheckHost()->setRawValue(QStringLiteral("127.0.0.1"));
    factory->hostSettings()->internetCheckPort()->setRawValue(_server.serverPort());
    VyrMapEngine::instance()->init(_cacheDir.path());
    QTRY_VERIFY(VyrMapEngine::instance()->worker()->isValid());
    QTRY_VERIFY(VyrMapEngine::instance()->isInternetActive());
    factory->hostSettings()->statkartTileHost()->setRawValue(QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()));
}

void QmlMapViewRenderTest::cleanupTestCase()
{
    VyrMapEngine::deleteInstance();
}

void QmlMapViewRenderTest::mapShowsProviderTiles()
{
    // Each tile: a blue square with a dark frame and a diagonal, so that the tiling shows.
    const QRgb tileColor  = qRgb(40, 120, 200);
    const QRgb frameColor = qRgb(20, 30, 60);
    QImage     tile(256, 256, QImage::Format_RGB32);
    tile.fill(tileColor);
    {
        QPainter painter(&tile);
        painter.setPen(QPen(QColor(frameColor), 6));
        painter.drawRect(3, 3, 250, 250);
        painter.drawLine(0, 0, 255, 255);
    }
    QByteArray png;
    QBuffer    buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(tile.save(&buffer, "PNG"));
    _server.setFile("/gatekeeper/gk/gk.open_gmaps", png, "image/png");

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(640, 480);
    view.setSource(QUrl::fromLocalFile(QStringLiteral(OSTREVANE_SOURCE_DIR "/test/QtLocationPlugin/MapViewSmoke.qml")));
    QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
    QQuickItem* map = view.rootObject();
    QVERIFY(map);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // The map asks for its tiles, the server answers, the map draws them.
    QTRY_VERIFY_WITH_TIMEOUT(_server.requests().count() >= 4, 30000);
    // Drawn: most of the window is tile blue, and the tiles' frames are there too.
    QImage shot;
    auto   drawn = [&] {
        shot = view.grabWindow().convertToFormat(QImage::Format_RGB32);
        int blue = 0, frame = 0;
        for (int y = 0; y < shot.height(); y += 2) {
            const QRgb* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
            for (int x = 0; x < shot.width(); x += 2) {
                blue += (line[x] & 0xffffff) == (tileColor & 0xffffff);
                frame += (line[x] & 0xffffff) == (frameColor & 0xffffff);
            }
        }
        const int samples = (shot.width() / 2) * (shot.height() / 2);
        return blue > samples / 2 && frame > samples / 100;
    };
    QTRY_VERIFY_WITH_TIMEOUT(drawn(), 30000);

    const QString folder = QStringLiteral(OSTREVANE_BINARY_DIR "/test-screenshots");
    QDir().mkpath(folder);
    QVERIFY(shot.save(folder + QStringLiteral("/qml-map-view.png")));
    qInfo() << "screenshot:" << folder + QStringLiteral("/qml-map-view.png") << "tile requests:" << _server.requests().count();
}

QTEST_MAIN(QmlMapViewRenderTest)
#include "render_QmlMapView.moc"
