#pragma once

#include "CameraSection.h"
#include "ComplexMissionItem.h"
#include "Fact.h"
#include "SpeedSection.h"

#include <QLoggingCategory>
#include <QMap>

class PlanMasterController;
class QmlObjectListModel;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(MissionSettingsItemLog)

/// Row 0 of every mission: the planned home (launch) position with its altitude, and the
/// mission-wide camera and speed settings, which go out as ordinary mission items right after
/// the home item.
class MissionSettingsItem : public ComplexMissionItem
{
    Q_OBJECT

public:
    MissionSettingsItem(PlanMasterController* masterController, bool flyView);

    Q_PROPERTY(Fact*    plannedHomePositionAltitude READ plannedHomePositionAltitude    CONSTANT)
    Q_PROPERTY(QObject* cameraSection               READ cameraSectionObject            CONSTANT)
    Q_PROPERTY(QObject* speedSection                READ speedSectionObject             CONSTANT)

    Fact*           plannedHomePositionAltitude()   { return &_plannedHomePositionAltitudeFact; }
    CameraSection*  cameraSection()                 { return &_cameraSection; }
    SpeedSection*   speedSection()                  { return &_speedSection; }

    /// Lets the sections take the leading section items of a freshly loaded list.
    bool scanForMissionSettings(QmlObjectListModel* visualItems, int scanIndex);
    /// The planned home chosen by a loader or the mission controller.
    void setHomePositionFromUser(const QGeoCoordinate& coordinate);
    /// A planned home nobody chose: the home item of a mission read from a vehicle, or a first
    /// guess near the first waypoint. The vehicle's home replaces it as soon as it is known.
    void setInitialHomePosition(const QGeoCoordinate& coordinate);
    /// The vehicle's home position, altitude included, as the planned home. Ignored when invalid.
    void setHomePositionFromVehicle(const QGeoCoordinate& homePosition);
    /// True once the operator (the map, the editor, a plan file) has placed the planned home;
    /// until then the plan follows the vehicle's home position.
    bool homePositionChosen() const { return _homePositionChosen; }

    // ComplexMissionItem
    QString patternName() const override                { return QString(); }
    double  complexDistance() const override            { return 0; }
    double  greatestDistanceTo(const QGeoCoordinate& /*other*/) const override { return 0; }
    bool    load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override;
    bool    isSingleItem() const override               { return true; }
    double  minAMSLAltitude() const override            { return _plannedHomeCoordinate.altitude(); }
    double  maxAMSLAltitude() const override            { return _plannedHomeCoordinate.altitude(); }
    QString presetsSettingsGroup() const override       { return QString(); }
    void    addKMLVisuals(KMLPlanDocument& /*kmlDocument*/) override {}

    // VisualMissionItem
    bool            dirty() const override                      { return _dirty; }
    bool            isSimpleItem() const override               { return false; }
    bool            isStandaloneCoordinate() const override     { return false; }
    bool            specifiesCoordinate() const override        { return true; }
    bool            specifiesAltitudeOnly() const override      { return false; }
    QString         commandDescription() const override         { return tr("Mission Start"); }
    QString         commandName() const override                { return tr("Mission Start"); }
    QString         abbreviation() const override;
    QGeoCoordinate  coordinate() const override                 { return _plannedHomeCoordinate; }
    QGeoCoordinate  exitCoordinate() const override             { return _plannedHomeCoordinate; }
    double          amslEntryAlt() const override               { return _plannedHomeCoordinate.altitude(); }
    double          amslExitAlt() const override                { return _plannedHomeCoordinate.altitude(); }
    int             sequenceNumber() const override             { return _sequenceNumber; }
    double          specifiedFlightSpeed() override;
    double          specifiedGimbalYaw() override;
    double          specifiedGimbalPitch() override;
    bool            exitCoordinateSameAsEntry() const override  { return true; }
    void            setDirty(bool dirty) override;
    void            setCoordinate(const QGeoCoordinate& coordinate) override;
    void            setSequenceNumber(int sequenceNumber) override;
    int             lastSequenceNumber() const override;
    ReadyForSaveState readyForSaveState() const override        { return ReadyForSave; }
    void            save(QJsonArray& missionItems) override;
    QString         mapVisualQML() const override               { return QStringLiteral("SimpleItemMapVisual.qml"); }
    void            appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent) override;
    void            applyNewAltitude(double /*newAltitude*/) override {}
    double          additionalTimeDelay() const override        { return 0; }
    bool            isTakeoffItem() const override              { return false; }
    bool            isLandCommand() const override              { return false; }
    bool            isSurveyItem() const override               { return false; }

signals:
    void specifyMissionFlightSpeedChanged(bool specifyMissionFlightSpeed);

private slots:
    void _setDirtyAndUpdateLastSequenceNumber();
    void _setDirty();
    void _sectionDirtyChanged(bool dirty);
    void _updateAltitudeInCoordinate(QVariant value);
    void _setHomeAltFromTerrain(double terrainAltitude);
    void _setCoordinateWorker(const QGeoCoordinate& coordinate);
    void _updateHomePosition(const QGeoCoordinate& homePosition);

private:
    QObject* cameraSectionObject()  { return &_cameraSection; }
    QObject* speedSectionObject()   { return &_speedSection; }
    void     _setManagerVehicle(Vehicle* vehicle);
    void     _setAltitudeFact(double altitude);

    Vehicle*        _managerVehicle = nullptr;
    QMetaObject::Connection _homePositionConnection;
    bool            _homePositionChosen = false;
    bool            _homeFromVehicle = false;   ///< the planned home is the vehicle's home position
    bool            _settingAltitude = false;   ///< the altitude Fact is written by this item itself
    QGeoCoordinate  _plannedHomeCoordinate;
    Fact            _plannedHomePositionAltitudeFact;
    int             _sequenceNumber = 0;
    bool            _dirty = false;
    CameraSection   _cameraSection;
    SpeedSection    _speedSection;

    static QMap<QString, FactMetaData*> _metaDataMap;
};
