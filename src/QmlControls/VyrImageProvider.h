#pragma once

#include "VyrToolbox.h"

#include <QImage>
#include <QQuickImageProvider>

/// The QML image provider "VyrImages"; the QML engine owns it once it is handed over.
class VyrImageProvider : public VyrTool, public QQuickImageProvider
{
    Q_OBJECT

public:
    VyrImageProvider(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

private:
    QImage _image;
};
