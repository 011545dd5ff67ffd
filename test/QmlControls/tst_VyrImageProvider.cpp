/*
 * Checks what the image provider hands to QML before and after a picture arrives, and who deletes
 * it. A request made before setToolbox gives a null image, one after it gives a drawn placeholder,
 * and setImage replaces that for every id tried here. The requested size has no influence on the
 * result.
 */
#include "VyrImageProvider.h"

#include <QQmlEngine>
#include <QtTest>

class tst_VyrImageProvider : public QObject
{
    Q_OBJECT

private slots:
    void placeholderBeforeAnyImage();
    void storedImageForAnyId();
    void engineOwnsProvider();
};

void tst_VyrImageProvider::placeholderBeforeAnyImage()
{
    VyrImageProvider provider(nullptr, nullptr);
    QVERIFY(provider.requestImage("1/0", nullptr, QSize()).isNull());
    provider.setToolbox(nullptr);

    // The 10 by 10 request is ignored and the placeholder keeps its own 320 by 240.
    const QImage image = provider.requestImage("1/0", nullptr, QSize(10, 10));
    QCOMPARE(image.size(), QSize(320, 240));
    QCOMPARE(image.format(), QImage::Format_RGBA8888);
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(image.pixelColor(319, 239), QColor(Qt::black));

    // "Waiting..." is drawn in white around the centre, nowhere near the corners.
    int whiteish = 0;
    QRect textBox;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).lightness() > 128) {
                ++whiteish;
                // Uniting one-pixel rectangles grows textBox into the bounding box of the bright
                // pixels; a null QRect adds nothing to the union.
                textBox |= QRect(x, y, 1, 1);
            }
        }
    }
    QVERIFY(whiteish > 50);
    // The middle of 320 by 240 is (160, 120). The vertical margin is wider because a glyph box is
    // rarely centred on its line, and the height limit rules out wrapped text.
    QVERIFY(qAbs(textBox.center().x() - 160) <= 3);
    QVERIFY(qAbs(textBox.center().y() - 120) <= 6);
    QVERIFY(textBox.height() <= 24);
}

void tst_VyrImageProvider::storedImageForAnyId()
{
    VyrImageProvider provider(nullptr, nullptr);
    provider.setToolbox(nullptr);

    QImage received(4, 2, QImage::Format_RGB32);
    received.fill(Qt::red);
    received.setPixelColor(0, 0, Qt::blue);
    // The vertical flip moves the blue pixel from (0, 0) to (0, 1). Finding it there below shows
    // that the provider returns the stored image without turning it again.
    provider.setImage(received.mirrored(false, true));

    for (const char* id : {"1/1", "7/99", ""}) {
        QSize size;
        const QImage image = provider.requestImage(id, &size, QSize(100, 100));
        QCOMPARE(image.size(), QSize(4, 2));
        QCOMPARE(image.pixelColor(0, 1), QColor(Qt::blue));
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::red));
    }
}

void tst_VyrImageProvider::engineOwnsProvider()
{
    QObject toolboxStandIn;
    auto* provider = new VyrImageProvider(nullptr, nullptr);
    provider->setParent(&toolboxStandIn);
    QPointer<VyrImageProvider> watch(provider);
    {
        QQmlEngine engine;
        // addImageProvider hands ownership to the engine, even though the provider already has a
        // QObject parent.
        engine.addImageProvider(QStringLiteral("VyrImages"), provider);
        QVERIFY(engine.imageProvider(QStringLiteral("VyrImages")) == provider);
    }
    // Deleted by the engine and gone from its former parent, so nothing deletes it twice.
    QVERIFY(watch.isNull());
    QVERIFY(toolboxStandIn.children().isEmpty());
}

QTEST_MAIN(tst_VyrImageProvider)
#include "tst_VyrImageProvider.moc"
