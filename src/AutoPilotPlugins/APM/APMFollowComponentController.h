#pragma once

#include "FactPanelController.h"

#include <QMap>

class Fact;
class FactMetaData;

/// Controller of the ArduPilot follow page: where the vehicle keeps itself relative to the
/// ground station. The three values are settings of the ground station (group "APMFollow").
class APMFollowComponentController : public FactPanelController
{
    Q_OBJECT

    Q_PROPERTY(Fact* angle          READ angle          CONSTANT)
    Q_PROPERTY(Fact* distance       READ distance       CONSTANT)
    Q_PROPERTY(Fact* height         READ height         CONSTANT)
    Q_PROPERTY(bool  roverFirmware  READ roverFirmware  CONSTANT)

public:
    APMFollowComponentController();

    Fact* angle() const     { return _angle; }
    Fact* distance() const  { return _distance; }
    Fact* height() const    { return _height; }
    bool  roverFirmware() const;

    static constexpr const char* settingsGroup = "APMFollow";

private:
    Fact* _makeFact(const char* name);

    static QMap<QString, FactMetaData*> _metaDataMap;

    Fact* _angle    = nullptr;
    Fact* _distance = nullptr;
    Fact* _height   = nullptr;
};
