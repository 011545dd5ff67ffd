#pragma once

#include "ComplexMissionItem.h"
#include "Fact.h"

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QLoggingCategory>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(LandingComplexItemLog)

class MissionItem;
class QmlObjectListModel;

/// The pattern that ends a fixed-wing or VTOL mission: a DO_LAND_START marker, optional camera
/// stops, a final approach (a loiter that descends to the approach altitude and leaves on the
/// tangent towards the landing point, or a plain waypoint) and the land command.
///
/// Geometry: L the landing point, T the loiter tangent point where the straight final leg begins,
/// F the final approach point (loiter centre). Heading and distance give T and F from L; moving F
/// gives heading and distance; changing the radius moves F so that T, heading and distance stay.
/// The subclass owns the facts and supplies the land command, the glide slope and the segments.
class LandingComplexItem : public ComplexMissionItem
{
    Q_OBJECT

public:
    LandingComplexItem(PlanMasterController* masterController, bool flyView);

    Q_PROPERTY(Fact*            finalApproachAltitude   READ finalApproachAltitude                                      CONSTANT)
    Q_PROPERTY(Fact*            loiterRadius            READ loiterRadius                                               CONSTANT)
    Q_PROPERTY(Fact*            landingAltitude         READ landingAltitude                                            CONSTANT)
    Q_PROPERTY(Fact*            landingHeading          READ landingHeading                                             CONSTANT)
    Q_PROPERTY(Fact*            landingDistance         READ landingDistance                                            CONSTANT)
    Q_PROPERTY(Fact*            loiterClockwise         READ loiterClockwise                                            CONSTANT)
    Q_PROPERTY(Fact*            useLoiterToAlt          READ useLoiterToAlt                                             CONSTANT)
    Q_PROPERTY(Fact*            stopTakingPhotos        READ stopTakingPhotos                                           CONSTANT)
    Q_PROPERTY(Fact*            stopTakingVideo         READ stopTakingVideo                                            CONSTANT)
    Q_PROPERTY(QGeoCoordinate   finalApproachCoordinate READ finalApproachCoordinate    WRITE setFinalApproachCoordinate NOTIFY finalApproachCoordinateChanged)
    Q_PROPERTY(QGeoCoordinate   loiterTangentCoordinate READ loiterTangentCoordinate                                    NOTIFY loiterTangentCoordinateChanged)
    Q_PROPERTY(QGeoCoordinate   landingCoordinate       READ landingCoordinate          WRITE setLandingCoordinate      NOTIFY landingCoordinateChanged)
    Q_PROPERTY(bool             altitudesAreRelative    READ altitudesAreRelative       WRITE setAltitudesAreRelative   NOTIFY altitudesAreRelativeChanged)
    Q_PROPERTY(bool             landingCoordSet         READ landingCoordSet                                            NOTIFY landingCoordSetChanged)

    virtual Fact* finalApproachAltitude () = 0;
    virtual Fact* loiterRadius          () = 0;
    virtual Fact* loiterClockwise       () = 0;
    virtual Fact* landingAltitude       () = 0;
    virtual Fact* landingDistance       () = 0;
    virtual Fact* landingHeading        () = 0;
    virtual Fact* useLoiterToAlt        () = 0;
    virtual Fact* stopTakingPhotos      () = 0;
    virtual Fact* stopTakingVideo       () = 0;
    const Fact* finalApproachAltitude   () const { return const_cast<LandingComplexItem*>(this)->finalApproachAltitude(); }
    const Fact* landingAltitude         () const { return const_cast<LandingComplexItem*>(this)->landingAltitude(); }
    const Fact* stopTakingPhotos        () const { return const_cast<LandingComplexItem*>(this)->stopTakingPhotos(); }
    const Fact* stopTakingVideo         () const { return const_cast<LandingComplexItem*>(this)->stopTakingVideo(); }

    QGeoCoordinate  finalApproachCoordinate () const { return _finalApproachCoordinate; }
    QGeoCoordinate  loiterTangentCoordinate () const { return _loiterTangentCoordinate; }
    QGeoCoordinate  landingCoordinate       () const { return _landingCoordinate; }
    bool            altitudesAreRelative    () const { return _altitudesAreRelative; }
    bool            landingCoordSet         () const { return _landingCoordSet; }

    /// Lands in the direction the mission takes off: the heading from the launch point to the
    /// takeoff item's position. Nothing without a takeoff position apart from the launch point.
    Q_INVOKABLE void setLandingHeadingToTakeoffHeading();

    void setLandingCoordinate       (const QGeoCoordinate& coordinate);
    void setFinalApproachCoordinate (const QGeoCoordinate& coordinate);
    void setAltitudesAreRelative    (bool altitudesAreRelative);

    using IsLandItemFunc        = std::function<bool(const MissionItem& missionItem)>;
    using CreateItemFunc        = std::function<LandingComplexItem*(PlanMasterController* masterController, bool flyView)>;

    /// Replaces a landing sequence at the end of visualItems (simple items) by one pattern made by
    /// createItemFunc. Returns true when it did; any mismatch leaves the list as it was.
    static bool _scanForItem(QmlObjectListModel* visualItems, bool flyView, PlanMasterController* masterController,
                             IsLandItemFunc isLandItemFunc, CreateItemFunc createItemFunc);

    // ComplexMissionItem
    double  complexDistance     () const final;
    double  greatestDistanceTo  (const QGeoCoordinate& other) const final;
    double  minAMSLAltitude     () const final { return amslExitAlt(); }
    double  maxAMSLAltitude     () const final { return amslEntryAlt(); }

    // VisualMissionItem
    bool            dirty                   () const final { return _dirty; }
    bool            isSimpleItem            () const final { return false; }
    bool            isStandaloneCoordinate  () const final { return false; }
    bool            specifiesCoordinate     () const final { return true; }
    bool            specifiesAltitudeOnly   () const final { return false; }
    QString         commandDescription      () const final { return tr("Landing Pattern"); }
    QString         commandName             () const final { return tr("Landing Pattern"); }
    QString         abbreviation            () const final { return QStringLiteral("L"); }
    QGeoCoordinate  coordinate              () const final { return _finalApproachCoordinate; }
    QGeoCoordinate  exitCoordinate          () const final { return _landingCoordinate; }
    double          amslEntryAlt            () const final;
    double          amslExitAlt             () const final;
    int             sequenceNumber          () const final { return _sequenceNumber; }
    double          specifiedFlightSpeed    () final { return qQNaN(); }
    double          specifiedGimbalYaw      () final { return qQNaN(); }
    double          specifiedGimbalPitch    () final { return qQNaN(); }
    bool            exitCoordinateSameAsEntry () const final { return false; }
    void            setDirty                (bool dirty) final;
    void            setCoordinate           (const QGeoCoordinate& coordinate) final { setFinalApproachCoordinate(coordinate); }
    void            setSequenceNumber       (int sequenceNumber) final;
    int             lastSequenceNumber      () const final;
    ReadyForSaveState readyForSaveState     () const final;
    void            appendMissionItems      (QList<MissionItem*>& items, QObject* missionItemParent) final;
    void            applyNewAltitude        (double newAltitude) final;
    double          additionalTimeDelay     () const final { return 0; }

signals:
    void finalApproachCoordinateChanged (QGeoCoordinate coordinate);
    void loiterTangentCoordinateChanged (QGeoCoordinate coordinate);
    void landingCoordinateChanged       (QGeoCoordinate coordinate);
    void landingCoordSetChanged         (bool landingCoordSet);
    void altitudesAreRelativeChanged    (bool altitudesAreRelative);
    void _updateFlightPathSegmentsSignal();

protected slots:
    virtual void _updateFlightPathSegmentsDontCallDirectly() = 0;

    void _recalcFromHeadingAndDistanceChange    ();
    void _recalcFromCoordinateChange            ();
    void _setDirty                              ();
    void _recalcFromRadiusChange                ();
    void _signalLastSequenceNumberChanged       ();
    void _updateFinalApproachCoodinateAltitudeFromFact();
    void _updateLandingCoodinateAltitudeFromFact();

protected:
    virtual void         _calcGlideSlope() = 0;
    virtual MissionItem* _createLandItem(int seqNum, bool altRel, double lat, double lon, double alt, QObject* parent) = 0;

    /// Called by the subclass constructor once its facts exist.
    void            _initLandingPattern ();
    MissionItem*    _createApproachItem (int seqNum, QObject* parent);
    QJsonObject     _saveLandingObject  ();
    bool            _loadLandingObject  (const QJsonObject& complexObject, int sequenceNumber, const QString& complexItemType,
                                         bool useDeprecatedRelAltKeys, QString& errorString);
    /// Sets fact to value, raised to the fact's minimum and lowered to its maximum, so that the
    /// geometry never works with a value the editor would refuse.
    static void     _setRawValueWithinLimits(Fact* fact, double value);
    /// The frame the approach and land items use.
    MAV_FRAME       _itemFrame          () const;

    int             _sequenceNumber             = 0;
    bool            _dirty                      = false;
    QGeoCoordinate  _finalApproachCoordinate;
    QGeoCoordinate  _loiterTangentCoordinate;
    QGeoCoordinate  _landingCoordinate;
    bool            _landingCoordSet            = false;
    bool            _suppressRecalc             = false;
    bool            _altitudesAreRelative       = true;

    static constexpr const char* _jsonFinalApproachCoordinateKey    = "landingApproachCoordinate";
    static constexpr const char* _jsonLoiterRadiusKey               = "loiterRadius";
    static constexpr const char* _jsonLoiterClockwiseKey            = "loiterClockwise";
    static constexpr const char* _jsonLandingCoordinateKey          = "landCoordinate";
    static constexpr const char* _jsonAltitudesAreRelativeKey       = "altitudesAreRelative";
    static constexpr const char* _jsonUseLoiterToAltKey             = "useLoiterToAlt";
    static constexpr const char* _jsonStopTakingPhotosKey           = "stopTakingPhotos";
    static constexpr const char* _jsonStopTakingVideoKey            = "stopVideoPhotos";
    // Keys of older files
    static constexpr const char* _jsonDeprecatedLandingAltRelativeKey   = "landAltitudeRelative";
    static constexpr const char* _jsonDeprecatedLoiterAltRelativeKey    = "loiterAltitudeRelative";
    static constexpr const char* _jsonDeprecatedLoiterCoordinateKey     = "loiterCoordinate";

private:
    double _plannedHomeAltitude() const;
};
