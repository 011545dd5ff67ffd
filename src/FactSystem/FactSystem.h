#pragma once

#include "VyrToolbox.h"

/// Makes the fact system's classes known to QML (module "Tarvelin.FactSystem" 1.0).
class FactSystem : public VyrTool
{
    Q_OBJECT

public:
    FactSystem(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

    static const char* kQmlUri;
};
