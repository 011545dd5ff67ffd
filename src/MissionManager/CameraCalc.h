#pragma once

#include "CameraSpec.h"
#include "TarvelinQmlGlobal.h"

#include <QList>
#include <QStringList>

class CameraMetaData;
class PlanMasterController;

/// The camera model of survey-style items: which camera (none, a custom one or one of the
/// vehicle's known cameras), whether the distance to the surface or the ground resolution drives
/// the other, the overlaps, and the footprints that follow. The adjusted footprints (image
/// footprint less overlap) are the transect spacing and the trigger distance of the items.
class CameraCalc : public CameraSpec
{
    Q_OBJECT

public:
    CameraCalc(PlanMasterController* masterController, const QString& settingsGroup, QObject* parent = nullptr);

    Q_PROPERTY(QString      xlatCustomCameraName    READ xlatCustomCameraName   CONSTANT)
    Q_PROPERTY(QString      xlatManualCameraName    READ xlatManualCameraName   CONSTANT)
    Q_PROPERTY(bool         isManualCamera          READ isManualCamera         NOTIFY isManualCameraChanged)
    Q_PROPERTY(bool         isCustomCamera          READ isCustomCamera         NOTIFY isCustomCameraChanged)
    Q_PROPERTY(QString      cameraBrand             READ cameraBrand            WRITE setCameraBrand        NOTIFY cameraBrandChanged)
    Q_PROPERTY(QString      cameraModel             READ cameraModel            WRITE setCameraModel        NOTIFY cameraModelChanged)
    Q_PROPERTY(QStringList  cameraBrandList         READ cameraBrandList        CONSTANT)
    Q_PROPERTY(QStringList  cameraModelList         READ cameraModelList        WRITE setCameraModelList    NOTIFY cameraModelListChanged)
    Q_PROPERTY(Fact*        valueSetIsDistance      READ valueSetIsDistance     CONSTANT)
    Q_PROPERTY(Fact*        distanceToSurface       READ distanceToSurface      CONSTANT)
    Q_PROPERTY(Fact*        imageDensity            READ imageDensity           CONSTANT)
    Q_PROPERTY(Fact*        frontalOverlap          READ frontalOverlap         CONSTANT)
    Q_PROPERTY(Fact*        sideOverlap             READ sideOverlap            CONSTANT)
    Q_PROPERTY(Fact*        adjustedFootprintSide   READ adjustedFootprintSide  CONSTANT)
    Q_PROPERTY(Fact*        adjustedFootprintFrontal READ adjustedFootprintFrontal CONSTANT)
    Q_PROPERTY(TarvelinQmlGlobal::AltMode distanceMode READ distanceMode    WRITE setDistanceMode       NOTIFY distanceModeChanged)
    Q_PROPERTY(double       imageFootprintSide      READ imageFootprintSide     NOTIFY imageFootprintSideChanged)
    Q_PROPERTY(double       imageFootprintFrontal   READ imageFootprintFrontal  NOTIFY imageFootprintFrontalChanged)

    static const char* const manualCameraName;  ///< "Manual (no camera specs)"
    static const char* const customCameraName;  ///< "Custom Camera"

    QString     xlatCustomCameraName() const;
    QString     xlatManualCameraName() const;
    bool        isManualCamera() const;
    bool        isCustomCamera() const;
    QString     cameraBrand() const             { return _cameraBrand; }
    QString     cameraModel() const             { return _cameraModel; }
    QStringList cameraBrandList() const         { return _cameraBrandList; }
    QStringList cameraModelList() const         { return _cameraModelList; }

    Fact* cameraName() const { return _cameraNameFact; }
    Fact* valueSetIsDistance() const { return _valueSetIsDistanceFact; }
    Fact* distanceToSurface() const { return _distanceToSurfaceFact; }
    Fact* imageDensity() const { return _imageDensityFact; }
    Fact* frontalOverlap() const { return _frontalOverlapFact; }
    Fact* sideOverlap() const { return _sideOverlapFact; }
    Fact* adjustedFootprintSide() const { return _adjustedFootprintSideFact; }
    Fact* adjustedFootprintFrontal() const { return _adjustedFootprintFrontalFact; }

    TarvelinQmlGlobal::AltMode distanceMode() const { return _distanceMode; }
    double imageFootprintSide() const               { return _imageFootprintSide; }
    double imageFootprintFrontal() const            { return _imageFootprintFrontal; }

    /// Emits distanceModeChanged when the mode differs.
    void setDistanceMode        (int altMode);
    void setCameraBrand         (const QString& cameraBrand);
    void setCameraModel         (const QString& cameraModel);
    void setCameraModelList     (const QStringList& cameraModelList);

    void    _setBrandModelFromCameraName(const QString& cameraName);
    /// The canonical name for a name stored in a plan: the special names, their display forms,
    /// a known camera's canonical or older translated name; anything else is the custom camera.
    QString _validCameraName(const QString& cameraName) const;
    /// Holds back the recalculations that a change of the camera name or values would start,
    /// while an owner's reader sets stored values that must stay as they are.
    void    _setRecalcSuspended(bool suspended) { _disableRecalc = suspended; }

    void save(QJsonObject& json) const;
    /// Reads a "CameraCalc" object of versions 0 to 2. deprecatedFollowTerrain is the owner's old
    /// follow-terrain flag (version 1 objects); forPresets recalculates as values arrive, a plan
    /// load keeps the stored derived values.
    bool load(const QJsonObject& json, bool deprecatedFollowTerrain, QString& errorString, bool forPresets);

signals:
    void imageFootprintSideChanged      (double imageFootprintSide);
    void imageFootprintFrontalChanged   (double imageFootprintFrontal);
    void distanceModeChanged            (int altMode);
    void isManualCameraChanged          ();
    void isCustomCameraChanged          ();
    void cameraBrandChanged             ();
    void cameraModelChanged             ();
    void cameraModelListChanged         ();
    void updateCameraStats              ();

public slots:
    void _recalcTriggerDistance ();
    void _setDirty              ();
    void _cameraNameChanged     ();

private:
    static QMap<QString, FactMetaData*>& _calcMetaDataMap();
    SettingsFact* _newCalcFact(const QString& settingsGroup, const char* name);
    void _rebuildCameraModelList();
    const CameraMetaData* _knownCamera(const QString& canonicalName) const;

    bool                        _disableRecalc  = false;
    QString                     _cameraBrand;
    QString                     _cameraModel;
    QStringList                 _cameraBrandList;
    QStringList                 _cameraModelList;
    TarvelinQmlGlobal::AltMode  _distanceMode   = TarvelinQmlGlobal::AltitudeModeRelative;
    double                      _imageFootprintSide     = 0;
    double                      _imageFootprintFrontal  = 0;
    QList<const CameraMetaData*> _knownCameraList;

    SettingsFact* _cameraNameFact;
    SettingsFact* _valueSetIsDistanceFact;
    SettingsFact* _distanceToSurfaceFact;
    SettingsFact* _imageDensityFact;
    SettingsFact* _frontalOverlapFact;
    SettingsFact* _sideOverlapFact;
    SettingsFact* _adjustedFootprintSideFact;
    SettingsFact* _adjustedFootprintFrontalFact;
};
