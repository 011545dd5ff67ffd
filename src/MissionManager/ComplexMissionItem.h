#pragma once

#include "FlightPathSegment.h"
#include "QmlObjectListModel.h"
#include "VisualMissionItem.h"

#include <QJsonObject>
#include <QMap>
#include <QStringList>

class FactMetaData;
class KMLPlanDocument;
class SettingsManager;
class VyrToolbox;

/// Base of every plan item that stands for a pattern and turns into several mission commands:
/// surveys, corridor and structure scans, landing patterns, winch delivery and the mission
/// settings item. Adds the pattern's name and length, its incomplete state, its altitude range,
/// named presets kept in the settings store, and its own flight path segments with terrain
/// collision counting.
class ComplexMissionItem : public VisualMissionItem
{
    Q_OBJECT

public:
    ComplexMissionItem(PlanMasterController* masterController, bool flyView);

    Q_PROPERTY(QString              patternName         READ patternName        CONSTANT)
    Q_PROPERTY(double               complexDistance     READ complexDistance    NOTIFY complexDistanceChanged)
    Q_PROPERTY(bool                 presetsSupported    READ presetsSupported   CONSTANT)
    Q_PROPERTY(QStringList          presetNames         READ presetNames        NOTIFY presetNamesChanged)
    Q_PROPERTY(bool                 isIncomplete        READ isIncomplete       NOTIFY isIncompleteChanged)
    Q_PROPERTY(double               minAMSLAltitude     READ minAMSLAltitude    NOTIFY minAMSLAltitudeChanged)
    Q_PROPERTY(double               maxAMSLAltitude     READ maxAMSLAltitude    NOTIFY maxAMSLAltitudeChanged)
    Q_PROPERTY(bool                 isSingleItem        READ isSingleItem       CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  flightPathSegments  READ flightPathSegments CONSTANT)
    Q_PROPERTY(bool                 terrainCollision    READ terrainCollision   NOTIFY terrainCollisionChanged)

    Q_INVOKABLE virtual void loadPreset(const QString& name);
    Q_INVOKABLE virtual void savePreset(const QString& name);
    Q_INVOKABLE void         deletePreset(const QString& name);

    bool                presetsSupported() const    { return !presetsSettingsGroup().isEmpty(); }
    bool                isIncomplete() const        { return _isIncomplete; }
    QmlObjectListModel* flightPathSegments()        { return &_flightPathSegments; }

    /// The translated kind name ("Survey", "Fixed Wing Landing" ...).
    virtual QString     patternName() const = 0;
    virtual bool        terrainCollision() const    { return _collidingSegmentCount != 0; }
    virtual double      minAMSLAltitude() const = 0;
    virtual double      maxAMSLAltitude() const = 0;
    /// Length of the item's own path in metres.
    virtual double      complexDistance() const = 0;
    virtual bool        load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) = 0;
    virtual bool        isSingleItem() const        { return false; }
    /// The greatest distance in metres from other to any point of the item.
    virtual double      greatestDistanceTo(const QGeoCoordinate& other) const = 0;
    /// The stored preset names, read from the settings store every time.
    virtual QStringList presetNames();
    /// The settings group whose "_presets" group holds the presets; empty: no presets.
    virtual QString     presetsSettingsGroup() const { return QString(); }
    /// Adds the item's own shapes to a KML export; the base adds nothing.
    virtual void        addKMLVisuals(KMLPlanDocument& kmlDocument);

    /// A preset name must not be blank and must not hold a settings group separator.
    static bool isValidPresetName(const QString& name);
    /// True when json is a complex item ("type" "ComplexItem") of the given "complexItemType";
    /// otherwise false, with the message that this kind of item cannot be loaded.
    static bool isComplexItemOfType(const QJsonObject& json, const QString& complexItemType, QString& errorString);

    static constexpr const char* presetsGroupName = "_presets";

signals:
    // boundingCubeChanged is the base's signal.
    void complexDistanceChanged ();
    void greatestDistanceToChanged();
    void presetNamesChanged     ();
    void isIncompleteChanged    ();
    void minAMSLAltitudeChanged ();
    void maxAMSLAltitudeChanged ();
    /// The item's own segments: true while any of them collides with the terrain.
    void terrainCollisionChanged(bool terrainCollision);

protected slots:
    virtual void _segmentTerrainCollisionChanged(bool terrainCollision);

protected:
    /// Adds one segment of the item's own path, with terrain queries on.
    void        _appendPatternSegment(FlightPathSegment::SegmentType segmentType,
                                      const QGeoCoordinate& coord1, double coord1AMSLAlt,
                                      const QGeoCoordinate& coord2, double coord2AMSLAlt);
    /// Starts a rebuild of the item's own path: clears the collision count (announcing it when it
    /// was not 0), opens a reset of the segment list and releases the old segments. The new
    /// segments follow with _appendPatternSegment, then _endFlightPathSegmentsRebuild.
    void        _beginFlightPathSegmentsRebuild();
    void        _endFlightPathSegmentsRebuild();

    /// Stores the preset under name (replacing one of the same name); refuses an invalid name.
    void        _storePresetObject(const QString& name, QJsonObject& presetObject);
    /// The stored preset, an empty object when there is none.
    QJsonObject _readPresetObject(const QString& name);
    void        _showAppMessage(const QString& message);

    bool                            _isIncomplete           = true;
    int                             _collidingSegmentCount  = 0;
    QmlObjectListModel              _flightPathSegments;
    QMap<QString, FactMetaData*>    _metaDataMap;
    VyrToolbox*                     _toolbox                = nullptr;
    SettingsManager*                _settingsManager        = nullptr;

private:
    QString _presetsGroupPath() const;
};
