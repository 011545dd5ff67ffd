#pragma once

#include "SettingsFact.h"
#include "TransectStyleComplexItem.h"
#include "VyrLoggingCategory.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QPolygonF>

Q_DECLARE_LOGGING_CATEGORY(SurveyComplexItemLog)

class Fact;

/// The survey (area scan) plan item: the operator draws a polygon and the item covers it with
/// parallel transects along which the camera triggers. The grid is laid out on a local east/north
/// plane about the polygon's first vertex; a concave polygon can be split into convex parts that
/// are flown one after the other.
class SurveyComplexItem : public TransectStyleComplexItem
{
    Q_OBJECT

public:
    /// An empty file name starts with an empty polygon; otherwise the polygon is read from the
    /// KML or shape file.
    SurveyComplexItem(PlanMasterController* masterController, bool flyView, const QString& kmlOrShpFile);

    Q_PROPERTY(Fact*            gridAngle               READ gridAngle              CONSTANT)
    Q_PROPERTY(Fact*            flyAlternateTransects   READ flyAlternateTransects  CONSTANT)
    Q_PROPERTY(Fact*            flyNthTransects         READ flyNthTransects        CONSTANT)
    Q_PROPERTY(Fact*            splitConcavePolygons    READ splitConcavePolygons   CONSTANT)
    Q_PROPERTY(Fact*            surveySpeed             READ surveySpeed            CONSTANT)
    Q_PROPERTY(Fact*            surveySpeedType         READ surveySpeedType        CONSTANT)
    Q_PROPERTY(Fact*            cameraAngleSet          READ cameraAngleSet         CONSTANT)
    Q_PROPERTY(Fact*            cameraAngle             READ cameraAngle            CONSTANT)
    Q_PROPERTY(QGeoCoordinate   centerCoordinate        READ centerCoordinate       WRITE setCenterCoordinate NOTIFY centerCoordinateChanged)
    Q_PROPERTY(int              entryLocation           READ entryLocation          NOTIFY entryLocationChanged)

    Q_INVOKABLE void rotateEntryPoint();

    Fact* gridAngle()               { return _gridAngleFact; }
    Fact* flyAlternateTransects()   { return _flyAlternateTransectsFact; }
    Fact* flyNthTransects()         { return _flyNthTransectsFact; }
    Fact* splitConcavePolygons()    { return _splitConcavePolygonsFact; }
    Fact* surveySpeed()             { return _surveySpeedFact; }
    Fact* surveySpeedType()         { return _surveySpeedTypeFact; }
    Fact* cameraAngleSet()          { return _cameraAngleSetFact; }
    Fact* cameraAngle()             { return _cameraAngleFact; }

    QGeoCoordinate  centerCoordinate() const    { return _surveyAreaPolygon.center(); }
    void            setCenterCoordinate(const QGeoCoordinate& coordinate);
    int             entryLocation() const       { return _entryLocation; }
    /// The link to the active vehicle's "CAM_MIN_INTERVAL", or null.
    Fact*           cameraMinIntervalFact() const { return _cameraMinIntervalFact.data(); }

    // VisualMissionItem
    bool            isSurveyItem() const override           { return true; }
    bool            specifiesCoordinate() const override    { return true; }
    QString         commandDescription() const override     { return tr("Survey"); }
    QString         commandName() const override            { return tr("Survey"); }
    QString         abbreviation() const override           { return tr("S"); }
    void            setMissionFlightStatus(MissionController::MissionFlightStatus_t& missionFlightStatus) override;
    void            save(QJsonArray& missionItems) override;
    QString         mapVisualQML() const override           { return QStringLiteral("SurveyMapVisual.qml"); }
    double          additionalTimeDelay() const override;

    // ComplexMissionItem
    QString         patternName() const override;
    bool            load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override;
    void            loadPreset(const QString& name) override;
    void            savePreset(const QString& name) override;
    QString         presetsSettingsGroup() const override   { return QString::fromLatin1(settingsGroup); }

    // TransectStyleComplexItem
    double          timeBetweenShots() override;

    /// A geographic transect: entry, then exit (or one coordinate for a part connector).
    using GeoTransect = QList<QGeoCoordinate>;

    // Grid geometry; static so that each step can be checked on its own.
    static void _clipLinesToPolygon(const QList<QLineF>& lineList, const QPolygonF& polygon, QList<QLineF>& resultLines);
    static void _alignLineDirections(const QList<QLineF>& lineList, QList<QLineF>& resultLines);
    static void _reverseTransectSequence(QList<GeoTransect>& transects);
    static void _reverseEachTransect(QList<GeoTransect>& transects);
    static void _startTransectsNearestTo(const QGeoCoordinate& coordinate, QList<GeoTransect>& transects);
    /// Flies every n-th transect per pass; n outside 2 to 7 leaves the order alone.
    static void _reorderTransectsFlyNth(QList<GeoTransect>& transects, int n);
    static QList<int> _joinTransectGroups(const QList<QList<int>>& groups, const QList<int>& order);
    /// Splits an open, clockwise plane polygon into convex parts. False when the search would
    /// take more than splitSearchStepLimit steps; parts is then left empty.
    static bool _SplitIntoConvexParts(const QPolygonF& polygon, QList<QPolygonF>& parts);
    static bool _VertexCanSeeOther(const QPolygonF& polygon, int vertexA, int vertexB);
    static bool _VertexIsConcaveCorner(const QPolygonF& polygon, int vertex);

    static constexpr const char* settingsGroup              = "Survey";
    static constexpr const char* jsonComplexItemTypeValue   = "survey";
    static constexpr const char* gridAngleName              = "GridAngle";
    static constexpr const char* flyAlternateTransectsName  = "FlyAlternateTransects";
    static constexpr const char* flyNthTransectsName        = "FlyNthTransects";
    static constexpr const char* splitConcavePolygonsName   = "SplitConcavePolygons";
    static constexpr const char* surveySpeedName            = "SurveySpeed";
    static constexpr const char* surveySpeedTypeName        = "SurveySpeedType";
    static constexpr const char* cameraAngleSetName         = "CameraAngleSet";
    static constexpr const char* cameraAngleName            = "CameraAngle";

    static constexpr int    surveySpeedTypeDisabled     = 0;
    static constexpr int    surveySpeedTypeAuto         = 1;
    static constexpr int    surveySpeedTypeManual       = 2;
    static constexpr int    maxFlyNthTransects          = 7;
    /// At most this many grid lines per polygon and transects per survey.
    static constexpr int    maxTransects                = 10000;
    /// Work limit of the convex split (vertex visits and edge tests of the recursive search).
    static constexpr qint64 splitSearchStepLimit        = 5000000;

signals:
    void refly90DegreesChanged  (bool refly90Degrees);
    void centerCoordinateChanged();
    void entryLocationChanged   ();

public slots:
    void _updateWizardMode();

protected slots:
    void _rebuildTransectsPhase1() override;
    void _recalcCameraShots() override;

protected:
    bool    _surveySpeedSpecified() const override;
    double  _surveySpeed() const override;
    bool    _cameraAngleSpecified() const override;
    double  _cameraAngle() const override;
    double  _speedBeforeSurvey() const override         { return _speedBeforeSurveyValue; }

private:
    enum GridProblem {
        GridProblemNone         = 0,
        GridProblemTooManyLines = 1,
        GridProblemSplitTooHard = 2,
    };

    static QMap<QString, FactMetaData*>& _surveyMetaDataMap();
    SettingsFact* _newSurveyFact(const char* name);

    void    _rebuildTransectsPhase1WorkerSinglePolygon(bool refly);
    void    _rebuildTransectsPhase1WorkerSplitPolygons(bool refly);
    void    _rebuildTransectsFromPolygon(bool refly, const QPolygonF& polygon, const QGeoCoordinate& tangentOrigin,
                                         const QPointF* referenceVertex);
    /// The common start of both workers: false when there is nothing to lay out.
    bool    _phase1Start(QPolygonF& planePolygon, QGeoCoordinate& tangentOrigin);
    void    _adjustTransectsToEntryPointLocation(QList<GeoTransect>& transects) const;
    double  _effectiveGridAngle(bool refly) const;
    bool    _splitParts(const QPolygonF& planePolygon, QList<QPolygonF>& parts);
    void    _reportGridProblems();

    void    _connectCameraMinInterval();
    void    _updateSpeedFromCameraInterval();
    void    _flightSpeedSettingChanged();
    void    _setDirtyTrue() { setDirty(true); }
    void    _gridSettingChanged();

    void    _saveSurveyObject(QJsonObject& saveObject);
    bool    _loadV4V5(const QJsonObject& complexObject, int sequenceNumber, QString& errorString, int version, bool forPresets);
    bool    _loadV3(const QJsonObject& complexObject, int sequenceNumber, QString& errorString);

    SettingsFact*   _gridAngleFact;
    SettingsFact*   _flyAlternateTransectsFact;
    SettingsFact*   _flyNthTransectsFact;
    SettingsFact*   _splitConcavePolygonsFact;
    SettingsFact*   _surveySpeedFact;
    SettingsFact*   _surveySpeedTypeFact;
    SettingsFact*   _cameraAngleSetFact;
    SettingsFact*   _cameraAngleFact;

    QPointer<Fact>  _cameraMinIntervalFact;
    double          _speedBeforeSurveyValue = 0;
    int             _entryLocation          = 0;

    // Problems of the rebuild in progress and of the last one reported to the operator.
    int             _gridProblems           = GridProblemNone;
    int             _reportedGridProblems   = GridProblemNone;

    // The last convex split, reused while the polygon stays the same.
    QPolygonF       _splitCachePolygon;
    QList<QPolygonF> _splitCacheParts;
    bool            _splitCacheOk           = false;
    bool            _splitCacheValid        = false;
};
