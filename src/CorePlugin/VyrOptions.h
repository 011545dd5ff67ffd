/*
 * Answers the questions the user interface asks about which features to show and how to behave,
 * with fixed defaults that a derived class can replace one at a time. QML reads the answers as
 * properties, and each property calls a virtual getter, so an override takes effect without
 * touching the property list. The general set hands out the fly-view set, which it creates on
 * first request and deletes in its destructor; the fly-view set keeps a plain pointer back to it.
 * Answers that may change at run time have a change signal, the others are declared constant.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Declared ahead because the two classes point at each other: the fly-view set stores a VyrOptions
// pointer before that class is defined.
class VyrOptions;

/// Fly-view choices of the core plugin. Every answer comes from a virtual operation so a
/// derived option set can change one answer by overriding one operation.
class VyrFlyViewOptions : public QObject
{
    Q_OBJECT

public:
    // Passing options does not make it the QObject parent. Without a parent, whoever creates the
    // object has to delete it, as VyrOptions does for its default set. The constructor also marks
    // the object as owned by C++, so the QML engine does not collect it.
    explicit VyrFlyViewOptions(VyrOptions* options, QObject* parent = nullptr);

    // CONSTANT tells QML to read the value once and not to watch it, so an override of such a
    // getter must give the same answer for the object's whole life. A getter whose answer can vary
    // belongs to a property with NOTIFY.
    Q_PROPERTY(bool showMultiVehicleList        READ showMultiVehicleList       CONSTANT)
    Q_PROPERTY(bool showInstrumentPanel         READ showInstrumentPanel        CONSTANT)
    Q_PROPERTY(bool showMapScale                READ showMapScale               CONSTANT)
    Q_PROPERTY(bool guidedBarShowEmergencyStop  READ guidedBarShowEmergencyStop NOTIFY guidedBarShowEmergencyStopChanged)
    Q_PROPERTY(bool guidedBarShowOrbit          READ guidedBarShowOrbit         NOTIFY guidedBarShowOrbitChanged)
    Q_PROPERTY(bool guidedBarShowROI            READ guidedBarShowROI           NOTIFY guidedBarShowROIChanged)

    virtual bool showMultiVehicleList() const       { return true; }
    virtual bool showMapScale() const               { return true; }
    virtual bool showInstrumentPanel() const        { return true; }
    virtual bool guidedBarShowEmergencyStop() const { return true; }
    virtual bool guidedBarShowOrbit() const         { return true; }
    virtual bool guidedBarShowROI() const           { return true; }

    // Not an owning pointer. It is the value given to the constructor, so it is null if null was
    // passed there.
    VyrOptions* options() const { return _options; }

signals:
    // The defaults above are fixed and emit nothing. A derived set whose answer changes at run
    // time has to emit the matching signal with the new value, or QML bindings keep showing the
    // old one.
    void guidedBarShowEmergencyStopChanged(bool show);
    void guidedBarShowOrbitChanged(bool show);
    void guidedBarShowROIChanged(bool show);

protected:
    // Protected so that an override can base a fly-view answer on the general options.
    VyrOptions* _options = nullptr;
};

/// General option set of the core plugin (see VyrCorePlugin::options).
class VyrOptions : public QObject
{
    Q_OBJECT

public:
    explicit VyrOptions(QObject* parent = nullptr);
    // Deletes the default fly-view set, so pointers obtained from flyViewOptions() are invalid
    // once this object is gone.
    ~VyrOptions() override;

    // The same rule holds here: a CONSTANT property needs a getter with a stable answer. This
    // includes flyView, whose getter has to return the same object on every call.
    Q_PROPERTY(bool         combineSettingsAndSetup         READ combineSettingsAndSetup        CONSTANT)
    Q_PROPERTY(double       toolbarHeightMultiplier         READ toolbarHeightMultiplier        CONSTANT)
    Q_PROPERTY(bool         enablePlanViewSelector          READ enablePlanViewSelector         CONSTANT)
    Q_PROPERTY(QUrl         preFlightChecklistUrl           READ preFlightChecklistUrl          CONSTANT)
    Q_PROPERTY(bool         showSensorCalibrationCompass    READ showSensorCalibrationCompass   NOTIFY showSensorCalibrationCompassChanged)
    Q_PROPERTY(bool         showSensorCalibrationGyro       READ showSensorCalibrationGyro      NOTIFY showSensorCalibrationGyroChanged)
    Q_PROPERTY(bool         showSensorCalibrationAccel      READ showSensorCalibrationAccel     NOTIFY showSensorCalibrationAccelChanged)
    Q_PROPERTY(bool         showSensorCalibrationLevel      READ showSensorCalibrationLevel     NOTIFY showSensorCalibrationLevelChanged)
    Q_PROPERTY(bool         showSensorCalibrationAirspeed   READ showSensorCalibrationAirspeed  NOTIFY showSensorCalibrationAirspeedChanged)
    Q_PROPERTY(bool         sensorsHaveFixedOrientation     READ sensorsHaveFixedOrientation    CONSTANT)
    Q_PROPERTY(bool         wifiReliableForCalibration      READ wifiReliableForCalibration     CONSTANT)
    Q_PROPERTY(bool         showFirmwareUpgrade             READ showFirmwareUpgrade            NOTIFY showFirmwareUpgradeChanged)
    Q_PROPERTY(QString      firmwareUpgradeSingleURL        READ firmwareUpgradeSingleURL       CONSTANT)
    Q_PROPERTY(bool         missionWaypointsOnly            READ missionWaypointsOnly           NOTIFY missionWaypointsOnlyChanged)
    Q_PROPERTY(bool         multiVehicleEnabled             READ multiVehicleEnabled            NOTIFY multiVehicleEnabledChanged)
    Q_PROPERTY(bool         showOfflineMapExport            READ showOfflineMapExport           NOTIFY showOfflineMapExportChanged)
    Q_PROPERTY(bool         showOfflineMapImport            READ showOfflineMapImport           NOTIFY showOfflineMapImportChanged)
    Q_PROPERTY(bool         useMobileFileDialog             READ useMobileFileDialog            CONSTANT)
    Q_PROPERTY(bool         showMissionStatus               READ showMissionStatus              CONSTANT)
    Q_PROPERTY(bool         guidedActionsRequireRCRSSI      READ guidedActionsRequireRCRSSI     CONSTANT)
    Q_PROPERTY(bool         showMissionAbsoluteAltitude     READ showMissionAbsoluteAltitude    NOTIFY showMissionAbsoluteAltitudeChanged)
    Q_PROPERTY(bool         showSimpleMissionStart          READ showSimpleMissionStart         NOTIFY showSimpleMissionStartChanged)
    Q_PROPERTY(bool         disableVehicleConnection        READ disableVehicleConnection       CONSTANT)
    Q_PROPERTY(float        devicePixelRatio                READ devicePixelRatio               NOTIFY devicePixelRatioChanged)
    Q_PROPERTY(float        devicePixelDensity              READ devicePixelDensity             NOTIFY devicePixelDensityChanged)
    Q_PROPERTY(bool         checkFirmwareVersion            READ checkFirmwareVersion           CONSTANT)
    Q_PROPERTY(bool         showMavlinkLogOptions           READ showMavlinkLogOptions          CONSTANT)
    Q_PROPERTY(bool         enableSaveMainWindowPosition    READ enableSaveMainWindowPosition   CONSTANT)
    Q_PROPERTY(QStringList  surveyBuiltInPresetNames        READ surveyBuiltInPresetNames       CONSTANT)
    Q_PROPERTY(VyrFlyViewOptions* flyView                   READ flyViewOptions                 CONSTANT)

    virtual bool        combineSettingsAndSetup()       { return false; }
    // This getter and its neighbours up to showMissionStatus() are not const, unlike the rest. An
    // override must match that: adding const declares a new function and the property goes on
    // calling the base one. Writing override in the derived class turns such a mismatch into a
    // compile error.
    virtual double      toolbarHeightMultiplier()       { return 1.0; }
    virtual bool        enablePlanViewSelector()        { return true; }
    virtual bool        showMissionStatus()             { return true; }
    // The text already carries a scheme, so fromUserInput() keeps it as a qrc URL instead of
    // taking it for a local file or a web host.
    virtual QUrl        preFlightChecklistUrl() const   { return QUrl::fromUserInput(QStringLiteral("qrc:/qml/PreFlightCheckList.qml")); }
    // The two toolbar colours have no Q_PROPERTY, so QML cannot bind to them through this object;
    // C++ code calls the getters.
    virtual QColor      toolbarBackgroundLight() const  { return QColor(255, 255, 255, 255); }
    virtual QColor      toolbarBackgroundDark() const   { return QColor(0, 0, 0, 255); }
    virtual bool        showSensorCalibrationCompass() const    { return true; }
    virtual bool        showSensorCalibrationGyro() const       { return true; }
    virtual bool        showSensorCalibrationAccel() const      { return true; }
    virtual bool        showSensorCalibrationLevel() const      { return true; }
    virtual bool        showSensorCalibrationAirspeed() const   { return true; }
    virtual bool        wifiReliableForCalibration() const      { return false; }
    virtual bool        sensorsHaveFixedOrientation() const     { return false; }
    virtual bool        showFirmwareUpgrade() const             { return true; }
    virtual bool        missionWaypointsOnly() const            { return false; }
    virtual bool        multiVehicleEnabled() const             { return true; }
    virtual bool        guidedActionsRequireRCRSSI() const      { return false; }
    virtual bool        showOfflineMapExport() const            { return true; }
    virtual bool        showOfflineMapImport() const            { return true; }
    virtual bool        showMissionAbsoluteAltitude() const     { return true; }
    virtual bool        showSimpleMissionStart() const          { return false; }
    virtual bool        disableVehicleConnection() const        { return false; }
    virtual bool        checkFirmwareVersion() const            { return true; }
    virtual bool        showMavlinkLogOptions() const           { return true; }
    virtual bool        enableSaveMainWindowPosition() const    { return true; }
    virtual QStringList surveyBuiltInPresetNames() const        { return QStringList(); }
    virtual bool        useMobileFileDialog() const             { return false; }
    virtual QString     firmwareUpgradeSingleURL() const        { return QString(); }
    // The base answer for both display values is zero, so a reader must test for that before
    // dividing by one of them or scaling with it.
    virtual float       devicePixelRatio() const                { return 0.0f; }
    virtual float       devicePixelDensity() const              { return 0.0f; }
    /// The fly-view option set, created on the first call.
    virtual VyrFlyViewOptions* flyViewOptions();

signals:
    // As in the fly-view set, a derived class emits these when its answer changes. The signals
    // from here to multiVehicleEnabledChanged carry the new value.
    void showSensorCalibrationCompassChanged(bool show);
    void showSensorCalibrationGyroChanged(bool show);
    void showSensorCalibrationAccelChanged(bool show);
    void showSensorCalibrationLevelChanged(bool show);
    void showSensorCalibrationAirspeedChanged(bool show);
    void showFirmwareUpgradeChanged(bool show);
    void missionWaypointsOnlyChanged(bool missionWaypointsOnly);
    void multiVehicleEnabledChanged(bool multiVehicleEnabled);
    // From here on the signals carry no value, so a C++ listener has to call the getter to learn
    // the new answer.
    void showOfflineMapExportChanged();
    void showOfflineMapImportChanged();
    void showMissionAbsoluteAltitudeChanged();
    void showSimpleMissionStartChanged();
    void devicePixelRatioChanged();
    void devicePixelDensityChanged();

protected:
    // Null until the base flyViewOptions() first runs. An override that returns its own set
    // without calling the base leaves it null, which the destructor's delete accepts; that set
    // then has to be freed by the derived class.
    VyrFlyViewOptions* _defaultFlyViewOptions = nullptr;
};
