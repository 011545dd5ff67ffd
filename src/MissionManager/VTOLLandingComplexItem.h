/*
 * Declares the VTOL variant of the landing pattern, which supplies the facts, names and land
 * command that the shared landing code in LandingComplexItem works with. The base class reaches
 * the parameters through the virtual fact getters, so the pattern logic stays there while the
 * values live here. The string constants link each fact to its metadata, and the two static
 * functions let other code recognise and create such a pattern without an existing item.
 */
#pragma once

#include "LandingComplexItem.h"

/// Landing pattern of a VTOL aircraft: it reaches the landing point at the approach altitude and
/// lands vertically with MAV_CMD_NAV_VTOL_LAND. The final leg is at least as long as the distance
/// the aircraft needs for its transition.
class VTOLLandingComplexItem : public LandingComplexItem
{
    Q_OBJECT

public:
    VTOLLandingComplexItem(PlanMasterController* masterController, bool flyView);

    static bool                 _isVtolLandItem (const MissionItem& missionItem);
    // Returns a newly allocated item as a pointer to the base class.
    static LandingComplexItem*  _createVtolItem (PlanMasterController* masterController, bool flyView);

    // LandingComplexItem
    Fact*   finalApproachAltitude   () final { return &_finalApproachAltitudeFact; }
    Fact*   loiterRadius            () final { return &_loiterRadiusFact; }
    Fact*   loiterClockwise         () final { return &_loiterClockwiseFact; }
    Fact*   landingAltitude         () final { return &_landingAltitudeFact; }
    Fact*   landingDistance         () final { return &_landingDistanceFact; }
    Fact*   landingHeading          () final { return &_landingHeadingFact; }
    Fact*   useLoiterToAlt          () final { return &_useLoiterToAltFact; }
    Fact*   stopTakingPhotos        () final { return &_stopTakingPhotosFact; }
    Fact*   stopTakingVideo         () final { return &_stopTakingVideoFact; }
    using LandingComplexItem::finalApproachAltitude;
    using LandingComplexItem::landingAltitude;
    using LandingComplexItem::stopTakingPhotos;
    using LandingComplexItem::stopTakingVideo;

    // ComplexMissionItem
    QString patternName () const final { return tr("VTOL Landing"); }
    bool    load        (const QJsonObject& complexObject, int sequenceNumber, QString& errorString) final;

    // VisualMissionItem
    void    save        (QJsonArray& missionItems) final;
    QString mapVisualQML() const final { return QStringLiteral("VTOLLandingPatternMapVisual.qml"); }

    // Written to the plan file by save(); changing it alters the file format.
    static constexpr const char* jsonComplexItemTypeValue = "vtolLandingPattern";

    // Every fact below is constructed with this group name.
    static constexpr const char* settingsGroup              = "VTOLLanding";
    // These names are the lookup keys into the metadata map, so they must match the names in the
    // JSON resource. One that does not match leaves its fact with null metadata.
    static constexpr const char* landingDistanceName        = "LandingDistance";
    static constexpr const char* finalApproachAltitudeName  = "FinalApproachAltitude";
    static constexpr const char* loiterRadiusName           = "LoiterRadius";
    static constexpr const char* loiterClockwiseName        = "LoiterClockwise";
    static constexpr const char* landingHeadingName         = "LandingHeading";
    static constexpr const char* landingAltitudeName        = "LandingAltitude";
    static constexpr const char* useLoiterToAltName         = "UseLoiterToAlt";
    static constexpr const char* stopTakingPhotosName       = "StopTakingPhotos";
    static constexpr const char* stopTakingVideoName        = "StopTakingVideo";

private slots:
    void _updateFlightPathSegmentsDontCallDirectly() final;

private:
    // Nothing to compute: the approach is level and the descent vertical, so there is no slope to
    // derive from distance and altitude.
    void            _calcGlideSlope() final {}
    MissionItem*    _createLandItem(int seqNum, bool altRel, double lat, double lon, double alt, QObject* parent) final;

    // Must stay declared before the facts. Members are initialised in declaration order, and each
    // fact's initialiser looks up its metadata in this map.
    QMap<QString, FactMetaData*> _factMetaData;
    // Its default, minimum and value may be replaced in the constructor by those of the transition
    // distance setting.
    Fact _landingDistanceFact;
    Fact _finalApproachAltitudeFact;
    Fact _loiterRadiusFact;
    Fact _loiterClockwiseFact;
    Fact _landingHeadingFact;
    Fact _landingAltitudeFact;
    Fact _useLoiterToAltFact;
    Fact _stopTakingPhotosFact;
    Fact _stopTakingVideoFact;
};
