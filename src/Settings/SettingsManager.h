/*
 * Gives C++ and QML one place from which to reach the application's settings groups. Each group
 * appears here as a pointer member, an accessor with the concrete type and a read-only property
 * that goes through that accessor. The pointers start null and are filled together in setToolbox,
 * after which they are not reassigned. From a group, callers go on to its individual settings,
 * which are created lazily by the group itself.
 */
#pragma once

#include "VyrToolbox.h"

#include "ADSBVehicleManagerSettings.h"
#include "APMMavlinkStreamRateSettings.h"
#include "AppSettings.h"
#include "AutoConnectSettings.h"
#include "BrandImageSettings.h"
#include "FirmwareUpgradeSettings.h"
#include "FlightMapSettings.h"
#include "FlyViewSettings.h"
#include "MapProviderSettings.h"
#include "OfflineMapsSettings.h"
#include "PlanViewSettings.h"
#include "RTKSettings.h"
#include "RemoteIdSettings.h"
#include "UnitsSettings.h"
#include "VideoSettings.h"

/// Creates and owns every settings group and hands them to the application and to QML.
/// The groups exist from setToolbox on, the first setToolbox of all tools.
class SettingsManager : public VyrTool
{
    Q_OBJECT

public:
    // Only passes its arguments to the base class; no group is created here.
    SettingsManager(VyrApplication* app, VyrToolbox* toolbox);

    // CONSTANT means there is no change signal, so a QML binding evaluated before setToolbox would
    // read null and not be updated later. The properties are typed QObject*, and QML finds the
    // members of the actual group through its meta-object at run time.
    Q_PROPERTY(QObject* appSettings                  READ appSettings                  CONSTANT)
    Q_PROPERTY(QObject* unitsSettings                READ unitsSettings                CONSTANT)
    Q_PROPERTY(QObject* autoConnectSettings          READ autoConnectSettings          CONSTANT)
    Q_PROPERTY(QObject* videoSettings                READ videoSettings                CONSTANT)
    Q_PROPERTY(QObject* remoteIdSettings             READ remoteIdSettings             CONSTANT)
    Q_PROPERTY(QObject* flightMapSettings            READ flightMapSettings            CONSTANT)
    Q_PROPERTY(QObject* rtkSettings                  READ rtkSettings                  CONSTANT)
    Q_PROPERTY(QObject* flyViewSettings              READ flyViewSettings              CONSTANT)
    Q_PROPERTY(QObject* planViewSettings             READ planViewSettings             CONSTANT)
    Q_PROPERTY(QObject* brandImageSettings           READ brandImageSettings           CONSTANT)
    Q_PROPERTY(QObject* offlineMapsSettings          READ offlineMapsSettings          CONSTANT)
    Q_PROPERTY(QObject* firmwareUpgradeSettings      READ firmwareUpgradeSettings      CONSTANT)
    Q_PROPERTY(QObject* adsbVehicleManagerSettings   READ adsbVehicleManagerSettings   CONSTANT)
    Q_PROPERTY(QObject* apmMavlinkStreamRateSettings READ apmMavlinkStreamRateSettings CONSTANT)
    Q_PROPERTY(QObject* mapProviderSettings          READ mapProviderSettings          CONSTANT)

    void setToolbox(VyrToolbox* toolbox) override;

    // These accessors return the stored pointer without creating anything, unlike the setting
    // accessors inside a group, which build on first use. The concrete return types convert to the
    // QObject* of the properties only because the group headers are included above; forward
    // declarations would not be enough.
    AppSettings*                    appSettings() const                  { return _appSettings; }
    UnitsSettings*                  unitsSettings() const                { return _unitsSettings; }
    AutoConnectSettings*            autoConnectSettings() const          { return _autoConnectSettings; }
    VideoSettings*                  videoSettings() const                { return _videoSettings; }
    FlightMapSettings*              flightMapSettings() const            { return _flightMapSettings; }
    RTKSettings*                    rtkSettings() const                  { return _rtkSettings; }
    FlyViewSettings*                flyViewSettings() const              { return _flyViewSettings; }
    PlanViewSettings*               planViewSettings() const             { return _planViewSettings; }
    BrandImageSettings*             brandImageSettings() const           { return _brandImageSettings; }
    OfflineMapsSettings*            offlineMapsSettings() const          { return _offlineMapsSettings; }
    FirmwareUpgradeSettings*        firmwareUpgradeSettings() const      { return _firmwareUpgradeSettings; }
    ADSBVehicleManagerSettings*     adsbVehicleManagerSettings() const   { return _adsbVehicleManagerSettings; }
    RemoteIdSettings*               remoteIdSettings() const             { return _remoteIdSettings; }
    APMMavlinkStreamRateSettings*   apmMavlinkStreamRateSettings() const { return _apmMavlinkStreamRateSettings; }
    MapProviderSettings*            mapProviderSettings() const          { return _mapProviderSettings; }

private:
    // Plain pointers without a delete of their own: the QObject parent link set at creation frees
    // the groups. A new group needs its include, property, accessor and member here plus a
    // creation line in setToolbox; without that last one its accessor keeps returning null.
    AppSettings*                    _appSettings                    = nullptr;
    UnitsSettings*                  _unitsSettings                  = nullptr;
    AutoConnectSettings*            _autoConnectSettings            = nullptr;
    // The members are filled one by one, so a group's constructor can reach only the groups
    // created before it. While VideoSettings is being constructed, the units, app and auto-connect
    // pointers are set, but this one and those created later are still null.
    VideoSettings*                  _videoSettings                  = nullptr;
    FlightMapSettings*              _flightMapSettings              = nullptr;
    RTKSettings*                    _rtkSettings                    = nullptr;
    FlyViewSettings*                _flyViewSettings                = nullptr;
    PlanViewSettings*               _planViewSettings               = nullptr;
    BrandImageSettings*             _brandImageSettings             = nullptr;
    OfflineMapsSettings*            _offlineMapsSettings            = nullptr;
    FirmwareUpgradeSettings*        _firmwareUpgradeSettings        = nullptr;
    ADSBVehicleManagerSettings*     _adsbVehicleManagerSettings     = nullptr;
    RemoteIdSettings*               _remoteIdSettings               = nullptr;
    APMMavlinkStreamRateSettings*   _apmMavlinkStreamRateSettings   = nullptr;
    MapProviderSettings*            _mapProviderSettings            = nullptr;
};
