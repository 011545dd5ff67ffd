#pragma once

#include "VyrToolbox.h"
#include <QQuickImageProvider>

class VyrImageProvider : public VyrTool, public QQuickImageProvider
{
    Q_OBJECT

public:
    VyrImageProvider(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;
};
