/*
 * Builds the settings groups in one pass, once the toolbox is handed over. The constructor leaves
 * the group pointers null, so setToolbox has to run before an accessor is of use.
 */
#include "SettingsManager.h"

#include <QtQml>

SettingsManager::SettingsManager(VyrApplication* app, VyrToolbox* toolbox)
    : VyrTool(app, toolbox)
{
}

void SettingsManager::setToolbox(VyrToolbox* toolbox)
{
    VyrTool::setToolbox(toolbox);
    // Keeps the QML engine from deleting this object when QML holds a reference to it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);

    // QML can name the type but not instantiate it; an attempt fails with the given text.
    qmlRegisterUncreatableType<SettingsManager>("Tarvelin.SettingsManager", 1, 0, "SettingsManager", QStringLiteral("Reference only"));

    // The order is fixed: the unit translators follow the units group, created first.
    _unitsSettings                  = new UnitsSettings(this);
    // The manager is the parent of each group, so the groups are deleted along with it.
    _appSettings                    = new AppSettings(this);
    _autoConnectSettings            = new AutoConnectSettings(this);
    _videoSettings                  = new VideoSettings(this);
    _flightMapSettings              = new FlightMapSettings(this);
    _rtkSettings                    = new RTKSettings(this);
    _flyViewSettings                = new FlyViewSettings(this);
    _planViewSettings               = new PlanViewSettings(this);
    _brandImageSettings             = new BrandImageSettings(this);
    _offlineMapsSettings            = new OfflineMapsSettings(this);
    _firmwareUpgradeSettings        = new FirmwareUpgradeSettings(this);
    _adsbVehicleManagerSettings     = new ADSBVehicleManagerSettings(this);
    _remoteIdSettings               = new RemoteIdSettings(this);
    _mapProviderSettings            = new MapProviderSettings(this);
    _apmMavlinkStreamRateSettings   = new APMMavlinkStreamRateSettings(this);
}
