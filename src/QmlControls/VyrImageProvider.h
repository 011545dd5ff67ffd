#pragma once

#include "VyrToolbox.h"

#include <QImage>
#include <QQuickImageProvider>

/// Holds the last image that a vehicle received over the MAVLink image transmission
/// protocol and serves it to QML as the image provider "VyrImages".
class VyrImageProvider : public VyrTool, public QQuickImageProvider
{
    Q_OBJECT

public:
    VyrImageProvider(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

    /// A copy of the stored image, whatever the id and the requested size.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    /// Replaces the stored image (the vehicle passes it already flipped).
    void setImage(const QImage& image);

private:
    QImage _image;
};
