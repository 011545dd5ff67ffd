#pragma once

#include "SettingsFact.h"
#include "TransectStyleComplexItem.h"
#include "VyrLoggingCategory.h"
#include "VyrMapPolyline.h"

Q_DECLARE_LOGGING_CATEGORY(CorridorScanComplexItemLog)

/// Photographs a strip of ground along a line (a road, a pipeline, a river bank): one or more
/// passes parallel to the centre line, side by side across the corridor width and spaced by the
/// camera's side footprint. The area polygon of the base is the corridor outline, derived from
/// the line and the width; it is never edited directly.
class CorridorScanComplexItem : public TransectStyleComplexItem
{
    Q_OBJECT

public:
    /// kmlFile, when not empty, is a KML file whose first line becomes the centre line.
    CorridorScanComplexItem(PlanMasterController* masterController, bool flyView, const QString& kmlFile = QString());

    Q_PROPERTY(VyrMapPolyline*  corridorPolyline    READ corridorPolyline   CONSTANT)
    Q_PROPERTY(Fact*            corridorWidth       READ corridorWidth      CONSTANT)

    VyrMapPolyline* corridorPolyline()          { return &_corridorPolyline; }
    Fact*           corridorWidth()             { return _corridorWidthFact; }
    int             entryPoint() const          { return _entryPoint; }

    /// Passes across the corridor for the current width and spacing (before the limit below).
    int             transectCount() const;
    /// Spacing between passes in metres: the camera's side footprint, or a single wide pass
    /// while that footprint is not known (below 0.5 m).
    double          transectSpacing() const;

    /// The next of the four start corners (end of the line and side of the corridor).
    Q_INVOKABLE void rotateEntryPoint();

    // ComplexMissionItem
    QString patternName         () const final;
    bool    load                (const QJsonObject& complexObject, int sequenceNumber, QString& errorString) final;
    void    loadPreset          (const QString& name) final;
    void    savePreset          (const QString& name) final;
    QString presetsSettingsGroup() const final { return QString::fromLatin1(settingsGroup); }

    // TransectStyleComplexItem
    double  timeBetweenShots    () final;

    // VisualMissionItem
    bool    specifiesCoordinate () const final { return _corridorPolyline.count() > 1; }
    QString commandDescription  () const final;
    QString commandName         () const final;
    QString abbreviation        () const final;
    void    save                (QJsonArray& missionItems) final;
    QString mapVisualQML        () const final { return QStringLiteral("CorridorScanMapVisual.qml"); }
    double  additionalTimeDelay () const final { return 0; }

    static constexpr const char* settingsGroup              = "CorridorScan";
    static constexpr const char* corridorWidthName          = "CorridorWidth";
    static constexpr const char* jsonComplexItemTypeValue   = "CorridorScan";
    static constexpr int         jsonVersion                = 2;
    /// A width far beyond the spacing would otherwise ask for millions of passes.
    static constexpr int         maxTransectCount           = 10000;

private slots:
    void _polylineDirtyChanged  (bool dirty);
    void _rebuildCorridorPolygon();
    void _updateWizardMode      ();

protected:
    void _rebuildTransectsPhase1() final;
    void _recalcCameraShots     () final;

private:
    void    _save(QJsonObject& saveObject);
    bool    _load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString, bool forPresets);
    double  _triggerDistance() const;

    VyrMapPolyline  _corridorPolyline;
    SettingsFact*   _corridorWidthFact  = nullptr;
    int             _entryPoint         = 0;
    /// The transect limit was reported for the current settings (reported once until they fit).
    bool            _transectLimitReported = false;
};
