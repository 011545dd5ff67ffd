/*
 * Serves the instrument icons to QML as images drawn in one requested colour. An id holds the
 * colour's hex digits, a slash and the percent-encoded file name; the name is checked against
 * FactValueGrid's icon list before the SVG is rendered.
 */
#include "InstrumentIconProvider.h"

#include "FactValueGrid.h"

#include <QColor>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>

const char* InstrumentIconProvider::providerName = "InstrumentValueIcons";

InstrumentIconProvider::InstrumentIconProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage InstrumentIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const int slash = id.indexOf(QLatin1Char('/'));
    // Without a slash the colour text is just "#", which is invalid, so the request ends in the
    // null image below.
    const QColor color(QLatin1Char('#') + id.left(qMax(slash, 0)));
    const QString name = QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8());
    // Only the icons of the set: a name never reaches outside the folder.
    if (slash < 0 || !color.isValid() || !FactValueGrid::iconNames().contains(name)) {
        if (size) {
            *size = QSize();
        }
        return QImage();
    }

    QSvgRenderer renderer(QStringLiteral(":/InstrumentValueIcons/") + name);
    QSize imageSize = renderer.defaultSize();
    // A missing side takes the value of the other: a request of 48 by 0 becomes a 48 by 48 box,
    // and a 20 by 10 icon is scaled to 48 by 24 in it.
    if (requestedSize.width() > 0 || requestedSize.height() > 0) {
        imageSize.scale(requestedSize.width() > 0 ? requestedSize.width() : requestedSize.height(),
                        requestedSize.height() > 0 ? requestedSize.height() : requestedSize.width(),
                        Qt::KeepAspectRatio);
    }
    imageSize = imageSize.boundedTo(QSize(maxIconSize, maxIconSize)).expandedTo(QSize(1, 1));

    QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the recolouring below depends on the alpha around the
    // shape being 0.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // The icon's shape in the one colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    if (size) {
        *size = imageSize;
    }
    return image;
}
