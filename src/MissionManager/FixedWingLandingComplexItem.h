/*
 * Binds the shared landing pattern logic to the facts of a fixed-wing landing. The base reaches
 * altitudes, distance, heading, loiter and camera settings through the virtual accessors, while
 * the glide slope and the choice of the leading value exist only at this level. The class holds
 * the facts by value, so the pointers it hands out are valid only as long as the item lives.
 */
#pragma once

#include "LandingComplexItem.h"

/// Landing pattern of a fixed-wing aircraft: MAV_CMD_NAV_LAND after a gliding final leg. The
/// operator sets either the leg's length or its glide slope; the other follows.
class FixedWingLandingComplexItem : public LandingComplexItem
{
    Q_OBJECT

public:
    FixedWingLandingComplexItem(PlanMasterController* masterController, bool flyView);

    Q_PROPERTY(Fact* valueSetIsDistance READ valueSetIsDistance CONSTANT)
    Q_PROPERTY(Fact* glideSlope         READ glideSlope         CONSTANT)

    /// Moves the whole pattern: the landing point goes to coordinate, heading and distance stay.
    Q_INVOKABLE void moveLandingPosition(const QGeoCoordinate& coordinate);

    // Returned to QML as a property marked CONSTANT: the pointer stays the same, and changes show
    // through the fact's own signal.
    Fact* glideSlope()          { return &_glideSlopeFact; }
    Fact* valueSetIsDistance()  { return &_valueSetIsDistanceFact; }

    // Static, so a land command can be tested before an item exists; _createFixedWingItem then
    // makes the item. The two signatures are plain function types and can be handed over as
    // callbacks.
    static bool                 _isFixedWingLandItem    (const MissionItem& missionItem);
    static LandingComplexItem*  _createFixedWingItem    (PlanMasterController* masterController, bool flyView);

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
    QString patternName () const final { return tr("Fixed Wing Landing"); }
    bool    load        (const QJsonObject& complexObject, int sequenceNumber, QString& errorString) final;

    // VisualMissionItem
    void    save        (QJsonArray& missionItems) final;
    QString mapVisualQML() const final { return QStringLiteral("FWLandingPatternMapVisual.qml"); }

    // Written by save and expected by load, so a new spelling would shut out stored plans.
    static constexpr const char* jsonComplexItemTypeValue = "fwLandingPattern";

    // Each fact is created with this group and the metadata found under its name below. The names
    // must match the JSON resource exactly.
    static constexpr const char* settingsGroup              = "FixedWingLanding";
    static constexpr const char* finalApproachAltitudeName  = "FinalApproachAltitude";
    static constexpr const char* loiterRadiusName           = "LoiterRadius";
    static constexpr const char* loiterClockwiseName        = "LoiterClockwise";
    static constexpr const char* landingHeadingName         = "LandingHeading";
    static constexpr const char* landingAltitudeName        = "LandingAltitude";
    static constexpr const char* glideSlopeName             = "GlideSlope";
    static constexpr const char* useLoiterToAltName         = "UseLoiterToAlt";
    static constexpr const char* stopTakingPhotosName       = "StopTakingPhotos";
    static constexpr const char* stopTakingVideoName        = "StopTakingVideo";
    static constexpr const char* valueSetIsDistanceName     = "ValueSetIsDistance";
    static constexpr const char* landingDistanceName        = "LandingDistance";

private slots:
    // Overrides the base's slot and replaces the segments as a whole.
    void _updateFlightPathSegmentsDontCallDirectly() final;
    void _glideSlopeChanged();

private:
    // Private here, yet still callable by the base through virtual dispatch when the distance
    // leads.
    void            _calcGlideSlope() final;
    MissionItem*    _createLandItem(int seqNum, bool altRel, double lat, double lon, double alt, QObject* parent) final;

    QMap<QString, FactMetaData*> _createMetaData();

    // Must stay declared ahead of the facts. Members are initialised in the order of declaration,
    // and each fact's initialiser looks up its metadata in this map.
    QMap<QString, FactMetaData*> _factMetaData;
    Fact _landingDistanceFact;
    Fact _finalApproachAltitudeFact;
    Fact _loiterRadiusFact;
    Fact _loiterClockwiseFact;
    Fact _landingHeadingFact;
    Fact _landingAltitudeFact;
    Fact _glideSlopeFact;
    Fact _useLoiterToAltFact;
    Fact _stopTakingPhotosFact;
    Fact _stopTakingVideoFact;
    Fact _valueSetIsDistanceFact;

    // Key of the leading-value flag in version 2 plans, separate from the fact's metadata name,
    // which starts with a capital letter.
    static constexpr const char* _jsonValueSetIsDistanceKey = "valueSetIsDistance";
};
