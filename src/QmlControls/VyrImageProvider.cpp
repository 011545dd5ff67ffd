#include "VyrImageProvider.h"

#include <QGuiApplication>
#include <QPainter>

VyrImageProvider::VyrImageProvider(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
    , QQuickImageProvider(QQmlImageProviderBase::Image)
{
}

void VyrImageProvider::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);

    // Placeholder until a vehicle delivers an image.
    QImage placeholder(320, 240, QImage::Format_RGBA8888);
    placeholder.fill(Qt::black);
    // Text needs the font database of a GUI application; a console process (a tool test)
    // gets the plain black placeholder instead of a crash.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QPainter painter(&placeholder);
        QFont font = painter.font();
        font.setPixelSize(20);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, 0, 320, 240), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Waiting..."));
    }
    _image = placeholder;
}

QImage VyrImageProvider::requestImage(const QString& /*id*/, QSize* /*size*/, const QSize& /*requestedSize*/)
{
    return _image;
}

void VyrImageProvider::setImage(const QImage& image)
{
    _image = image;
}
