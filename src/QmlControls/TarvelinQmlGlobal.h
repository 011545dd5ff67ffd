/*
 * Gives QML one object through which to reach the application's managers, a set of capability
 * flags, settings, logging switches and the shared flight map state. Most properties are CONSTANT
 * and hand out pointers kept in private members that start as null, so those members have to be
 * filled before the first QML binding reads them. The writable properties pair a setter with a
 * NOTIFY signal, which is what makes bindings follow a change. Map position and zoom are static
 * and so belong to the class, while the signals that report them belong to one object.
 */
#pragma once

#include "VyrToolbox.h"

#include <QGeoCoordinate>
#include <QPalette>
#include <QPointF>
#include <QString>
#include <QStringList>

#include "ADSBVehicleManager.h"
#include "AirspaceManager.h"
#include "FactGroup.h"
#include "FirmwarePluginManager.h"
#include "LinkManager.h"
#include "AudioOutput.h"
#include "MAVLinkLogManager.h"
#include "MissionCommandTree.h"
#include "MultiVehicleManager.h"
#include "QmlUnitsConversion.h"
#include "SettingsManager.h"
#include "VideoManager.h"
#include "VyrCorePlugin.h"
#include "VyrMapEngineManager.h"
#include "VyrPalette.h"
#include "VyrPositionManager.h"

/// The QML interface's entry into the application: the singleton of the module "Tarvelin".
/// Created by the QML singleton factory (not by the toolbox) and owned by the QML engine.
class TarvelinQmlGlobal : public VyrTool
{
    Q_OBJECT

public:
    TarvelinQmlGlobal(VyrApplication* app, VyrToolbox* toolbox);
    ~TarvelinQmlGlobal() override;

    // Values follow from position, 0 for AltitudeModeMixed up to 5 for AltitudeModeNone. A name
    // inserted in the middle renumbers the ones after it, which matters wherever a mode is kept or
    // compared as a plain number.
    enum AltMode {
        AltitudeModeMixed,
        AltitudeModeRelative,
        AltitudeModeAbsolute,
        AltitudeModeCalcAboveTerrain,
        AltitudeModeTerrainFrame,
        AltitudeModeNone,
    };
    // Registers the names with the meta-object, which lets QML refer to a mode by name and pass it
    // to the invokable methods below that take an AltMode.
    Q_ENUM(AltMode)

    Q_PROPERTY(QString                appName               READ appName               CONSTANT)
    Q_PROPERTY(LinkManager*           linkManager           READ linkManager           CONSTANT)
    Q_PROPERTY(MultiVehicleManager*   multiVehicleManager   READ multiVehicleManager   CONSTANT)
    Q_PROPERTY(VyrMapEngineManager*   mapEngineManager      READ mapEngineManager      CONSTANT)
    Q_PROPERTY(VyrPositionManager*    vyrPositionManger     READ vyrPositionManger     CONSTANT)
    Q_PROPERTY(VideoManager*          videoManager          READ videoManager          CONSTANT)
    Q_PROPERTY(MAVLinkLogManager*     mavlinkLogManager     READ mavlinkLogManager     CONSTANT)
    Q_PROPERTY(AudioOutput*           audioOutput           READ audioOutput           CONSTANT)
    Q_PROPERTY(SettingsManager*       settingsManager       READ settingsManager       CONSTANT)
    Q_PROPERTY(AirspaceManager*       airspaceManager       READ airspaceManager       CONSTANT)
    Q_PROPERTY(ADSBVehicleManager*    adsbVehicleManager    READ adsbVehicleManager    CONSTANT)
    Q_PROPERTY(VyrCorePlugin*         corePlugin            READ corePlugin            CONSTANT)
    Q_PROPERTY(MissionCommandTree*    missionCommandTree    READ missionCommandTree    CONSTANT)
    Q_PROPERTY(FactGroup*             gpsRtk                READ gpsRtkFactGroup       CONSTANT)
    Q_PROPERTY(bool                   airmapSupported       READ airmapSupported       CONSTANT)
    Q_PROPERTY(QObject*               taisyncManager        READ taisyncManager        CONSTANT)
    Q_PROPERTY(bool                   taisyncSupported      READ taisyncSupported      CONSTANT)
    Q_PROPERTY(QObject*               microhardManager      READ microhardManager      CONSTANT)
    Q_PROPERTY(bool                   microhardSupported    READ microhardSupported    CONSTANT)
    Q_PROPERTY(bool                   supportsPairing       READ supportsPairing       CONSTANT)
    Q_PROPERTY(VyrPalette*            globalPalette         READ globalPalette         CONSTANT)
    Q_PROPERTY(QmlUnitsConversion*    unitsConversion       READ unitsConversion       CONSTANT)
    Q_PROPERTY(bool                   singleFirmwareSupport READ singleFirmwareSupport CONSTANT)
    Q_PROPERTY(bool                   singleVehicleSupport  READ singleVehicleSupport  CONSTANT)
    Q_PROPERTY(bool                   px4ProFirmwareSupported READ px4ProFirmwareSupported CONSTANT)
    Q_PROPERTY(int                    apmFirmwareSupported  READ apmFirmwareSupported  CONSTANT)
    Q_PROPERTY(QGeoCoordinate         flightMapPosition     READ flightMapPosition     WRITE setFlightMapPosition NOTIFY flightMapPositionChanged)
    Q_PROPERTY(double                 flightMapZoom         READ flightMapZoom         WRITE setFlightMapZoom     NOTIFY flightMapZoomChanged)
    Q_PROPERTY(double                 flightMapInitialZoom  MEMBER _flightMapInitialZoom CONSTANT)
    Q_PROPERTY(QString                parameterFileExtension READ parameterFileExtension CONSTANT)
    Q_PROPERTY(QString                missionFileExtension  READ missionFileExtension  CONSTANT)
    Q_PROPERTY(QString                telemetryFileExtension READ telemetryFileExtension CONSTANT)
    Q_PROPERTY(QString                vyrVersion            READ vyrVersion            CONSTANT)
    Q_PROPERTY(bool                   skipSetupPage         READ skipSetupPage         WRITE setSkipSetupPage NOTIFY skipSetupPageChanged)
    Q_PROPERTY(qreal                  zOrderTopMost         READ zOrderTopMost         CONSTANT)
    Q_PROPERTY(qreal                  zOrderWidgets         READ zOrderWidgets         CONSTANT)
    Q_PROPERTY(qreal                  zOrderMapItems        READ zOrderMapItems        CONSTANT)
    Q_PROPERTY(qreal                  zOrderVehicles        READ zOrderVehicles        CONSTANT)
    Q_PROPERTY(qreal                  zOrderWaypointIndicators READ zOrderWaypointIndicators CONSTANT)
    Q_PROPERTY(qreal                  zOrderTrajectoryLines READ zOrderTrajectoryLines CONSTANT)
    Q_PROPERTY(qreal                  zOrderWaypointLines   READ zOrderWaypointLines   CONSTANT)
    Q_PROPERTY(bool                   isVersionCheckEnabled READ isVersionCheckEnabled WRITE setIsVersionCheckEnabled NOTIFY isVersionCheckEnabledChanged)
    Q_PROPERTY(int                    mavlinkSystemID       READ mavlinkSystemID       WRITE setMavlinkSystemID NOTIFY mavlinkSystemIDChanged)
    Q_PROPERTY(bool                   hasAPMSupport         READ hasAPMSupport         CONSTANT)
    Q_PROPERTY(bool                   hasMAVLinkInspector   READ hasMAVLinkInspector   CONSTANT)

    Q_INVOKABLE void    saveGlobalSetting(const QString& key, const QString& value);
    Q_INVOKABLE QString loadGlobalSetting(const QString& key, const QString& defaultValue);
    // The bool pair has names of its own instead of overloading the string pair. JavaScript
    // converts freely between strings and booleans, so with overloads a QML call could land on the
    // wrong one.
    Q_INVOKABLE void    saveBoolGlobalSetting(const QString& key, bool value);
    Q_INVOKABLE bool    loadBoolGlobalSetting(const QString& key, bool defaultValue);

    Q_INVOKABLE void deleteAllSettingsNextBoot();
    Q_INVOKABLE void clearDeleteAllSettingsNextBoot();

    // The system has no simulated link: these do nothing.
    Q_INVOKABLE void startPX4MockLink(bool sendStatusText);
    Q_INVOKABLE void startGenericMockLink(bool sendStatusText);
    Q_INVOKABLE void startAPMArduCopterMockLink(bool sendStatusText);
    Q_INVOKABLE void startAPMArduPlaneMockLink(bool sendStatusText);
    Q_INVOKABLE void startAPMArduSubMockLink(bool sendStatusText);
    Q_INVOKABLE void startAPMArduRoverMockLink(bool sendStatusText);
    Q_INVOKABLE void stopOneMockLink();

    // A QStringList reaches QML as a sequence of strings, so the result can be used directly as
    // the model of a view.
    Q_INVOKABLE QStringList loggingCategories();
    Q_INVOKABLE void        setCategoryLoggingOn(const QString& category, bool enable);
    Q_INVOKABLE bool        categoryLoggingOn(const QString& category);
    Q_INVOKABLE void        updateLoggingFilterRules();

    /// True when the segments cross within both and the crossing is not an end point of line 1.
    Q_INVOKABLE bool linesIntersect(QPointF xLine1, QPointF yLine1, QPointF xLine2, QPointF yLine2);

    // Takes the mode as an argument and not from a property, so a QML binding is evaluated again
    // only when the expression it passes in changes.
    Q_INVOKABLE QString altitudeModeExtraUnits(AltMode altMode);
    Q_INVOKABLE QString altitudeModeShortDescription(AltMode altMode);

    QString               appName() const;
    // This getter and the similar ones below return the stored pointer unchecked, so the result is
    // null until the member is assigned. Reading a QObject through a property does not hand its
    // ownership to the QML engine, unlike returning a parentless object from an invokable method.
    LinkManager*          linkManager() const           { return _linkManager; }
    MultiVehicleManager*  multiVehicleManager() const   { return _multiVehicleManager; }
    VyrMapEngineManager*  mapEngineManager() const      { return _mapEngineManager; }
    // The Q_PROPERTY line names this getter in its READ clause and QML uses the same spelling, so
    // a rename has to cover the property, the getter and the QML that reads it.
    VyrPositionManager*   vyrPositionManger() const     { return _positionManager; }
    VideoManager*         videoManager() const          { return _videoManager; }
    MAVLinkLogManager*    mavlinkLogManager() const     { return _mavlinkLogManager; }
    AudioOutput*          audioOutput() const           { return _audioOutput; }
    SettingsManager*      settingsManager() const       { return _settingsManager; }
    AirspaceManager*      airspaceManager() const       { return _airspaceManager; }
    ADSBVehicleManager*   adsbVehicleManager() const    { return _adsbVehicleManager; }
    VyrCorePlugin*        corePlugin() const            { return _corePlugin; }
    MissionCommandTree*   missionCommandTree() const    { return _missionCommandTree; }
    // QML knows this as gpsRtk; only the C++ getter has the longer name.
    FactGroup*            gpsRtkFactGroup() const       { return _gpsRtkFactGroup; }
    // Returns the address of a member held by value, so the result is never null and stays valid
    // exactly as long as this object. The method is not const because it gives out a non-const
    // pointer to that member.
    QmlUnitsConversion*   unitsConversion()             { return &_unitsConversion; }
    // A fixed answer that does not look at _airspaceManager: QML that tests this flag takes the
    // unsupported branch even if the manager pointer is set.
    bool                  airmapSupported() const       { return false; }
    // Typed as plain QObject, so this header needs no declaration of a concrete class; QML finds
    // the properties of the real object through its meta-object at run time. The same holds for
    // microhardManager.
    QObject*              taisyncManager() const        { return _taisyncManager; }
    bool                  taisyncSupported() const      { return false; }
    QObject*              microhardManager() const      { return _microhardManager; }
    bool                  microhardSupported() const    { return false; }
    bool                  supportsPairing() const       { return false; }
    VyrPalette*           globalPalette() const         { return _globalPalette; }
    bool                  singleFirmwareSupport() const;
    bool                  singleVehicleSupport() const;
    bool                  px4ProFirmwareSupported() const;
    // An int, unlike the neighbouring bool queries, and declared as int in the property too. In
    // QML a non-zero value counts as true in a condition, but a strict comparison with true fails.
    int                   apmFirmwareSupported() const;
    // Reads the static member, so each instance reports the same position. The coordinate is
    // returned as a copy; a new position has to go through setFlightMapPosition.
    QGeoCoordinate        flightMapPosition() const     { return _flightMapPosition; }
    double                flightMapZoom() const         { return _flightMapZoom; }
    /// The window's palette from the interface palette's colours of the current theme, with a
    /// disabled colour group of its own: disabled controls show their disabled colours.
    Q_INVOKABLE static QPalette windowPalette();
    // The three extensions have no leading dot, so the caller adds it: "survey" + "." +
    // missionFileExtension() gives "survey.mission".
    QString               parameterFileExtension() const { return QStringLiteral("params"); }
    QString               missionFileExtension() const  { return QStringLiteral("mission"); }
    QString               telemetryFileExtension() const { return QStringLiteral("tlog"); }
    QString               vyrVersion() const;
    bool                  skipSetupPage() const         { return _skipSetupPage; }
    qreal                 zOrderTopMost() const         { return 1000; }
    qreal                 zOrderWidgets() const         { return 100; }
    qreal                 zOrderMapItems() const        { return 50; }
    qreal                 zOrderVehicles() const        { return 49; }
    // Ties with zOrderMapItems at 50. Qt Quick stacks siblings of equal z in their order under the
    // parent, the later one above the earlier.
    qreal                 zOrderWaypointIndicators() const { return 50; }
    qreal                 zOrderTrajectoryLines() const { return 48; }
    qreal                 zOrderWaypointLines() const   { return 47; }
    // No member of this class holds this flag or the MAVLink system id. A binding learns of a new
    // value only through the NOTIFY signal, so code that changes the underlying value must see
    // that the signal is emitted.
    bool                  isVersionCheckEnabled() const;
    int                   mavlinkSystemID() const;
    // Constant and independent of apmFirmwareSupported, so the two answers can differ.
    bool                  hasAPMSupport() const         { return true; }
    bool                  hasMAVLinkInspector() const   { return true; }

    void setFlightMapPosition(const QGeoCoordinate& coordinate);
    void setFlightMapZoom(double zoom);
    void setSkipSetupPage(bool skip);
    void setIsVersionCheckEnabled(bool enable);
    void setMavlinkSystemID(int id);

    void setToolbox(VyrToolbox* toolbox) override;

signals:
    void isMultiplexingEnabledChanged(bool enabled);
    void isVersionCheckEnabledChanged(bool enabled);
    void mavlinkSystemIDChanged(int id);
    void flightMapPositionChanged(QGeoCoordinate flightMapPosition);
    void flightMapZoomChanged(double flightMapZoom);
    // Carries no value, unlike the other NOTIFY signals here; a handler reads skipSetupPage again.
    void skipSetupPageChanged();

private:
    // Has no getter: the property reads this member directly through MEMBER. It stays apart from
    // _flightMapZoom, so a change of the current zoom leaves the initial one as it was.
    double                  _flightMapInitialZoom  = 17.0;
    // The properties over these pointers are CONSTANT and have no NOTIFY signal. A binding that
    // has already read null is not evaluated again when the pointer is assigned later.
    LinkManager*            _linkManager           = nullptr;
    MultiVehicleManager*    _multiVehicleManager   = nullptr;
    VyrMapEngineManager*    _mapEngineManager      = nullptr;
    VyrPositionManager*     _positionManager       = nullptr;
    MissionCommandTree*     _missionCommandTree    = nullptr;
    VideoManager*           _videoManager          = nullptr;
    MAVLinkLogManager*      _mavlinkLogManager     = nullptr;
    AudioOutput*            _audioOutput           = nullptr;
    VyrCorePlugin*          _corePlugin            = nullptr;
    // For use inside the class only: no property or getter exposes it to QML.
    FirmwarePluginManager*  _firmwarePluginManager = nullptr;
    SettingsManager*        _settingsManager       = nullptr;
    AirspaceManager*        _airspaceManager       = nullptr;
    FactGroup*              _gpsRtkFactGroup       = nullptr;
    QObject*                _taisyncManager        = nullptr;
    QObject*                _microhardManager      = nullptr;
    ADSBVehicleManager*     _adsbVehicleManager    = nullptr;
    VyrPalette*             _globalPalette         = nullptr;
    // Held by value, which is why the header includes the full QmlUnitsConversion type. It is
    // created and destroyed together with this object.
    QmlUnitsConversion      _unitsConversion;
    bool                    _skipSetupPage         = false;

    // Static, so the position and zoom outlive any single instance. Being plain static members,
    // both need exactly one definition in a source file. A change notification still comes from
    // one object and reaches only the listeners connected to it.
    static QGeoCoordinate   _flightMapPosition;
    static double           _flightMapZoom;
};
