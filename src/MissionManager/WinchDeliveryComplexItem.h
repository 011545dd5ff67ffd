/*
 * Declares a mission item that stands for a script command rather than for a place on the map.
 * Much of the interface therefore gives fixed answers: no coordinate, no distance, no speed or
 * gimbal setting, and setters for position and altitude that do nothing. The working state is one
 * owned MissionItem, with two fact pointers into it that the editor reads through the properties.
 */
#pragma once

#include "ComplexMissionItem.h"
#include "Fact.h"

#include <QList>
#include <QMap>

class MissionItem;

/// A plan item that runs the vehicle's package delivery script: one "Script Time" command
/// (42702) with script command 100, a timeout and the winch's maximum descend height as the
/// script's first argument. It has no position of its own.
class WinchDeliveryComplexItem : public ComplexMissionItem
{
    Q_OBJECT

public:
    WinchDeliveryComplexItem(PlanMasterController* masterController, bool flyView);
    ~WinchDeliveryComplexItem() override;

    // QML finds a property by the name written here, scriptTimeTimout, and not by that of the
    // getter. CONSTANT fits because the pointers are set once in the constructor; changes of the
    // value are signalled by the Fact itself.
    Q_PROPERTY(Fact* scriptTimeTimout READ scriptTimeTimeout CONSTANT)
    Q_PROPERTY(Fact* maxDescendHeight READ maxDescendHeight  CONSTANT)

    Fact* scriptTimeTimeout()   { return _scriptTimeTimeout; }
    Fact* maxDescendHeight()    { return _maxDescendHeight; }

    /// The translated display name, the pattern name by which the mission controller makes one.
    static QString name();

    // ComplexMissionItem
    QString patternName         () const final { return name(); }
    // Entry, exit, minimum and maximum altitude all come from amslEntryAlt(), so they agree and
    // are all NaN while no valid home is planned.
    double  minAMSLAltitude     () const final { return amslEntryAlt(); }
    double  maxAMSLAltitude     () const final { return amslEntryAlt(); }
    // The vehicle does not travel for this item, so it adds nothing to the mission's distance.
    double  complexDistance     () const final { return 0; }
    bool    load                (const QJsonObject& complexObject, int sequenceNumber, QString& errorString) final;
    double  greatestDistanceTo  (const QGeoCoordinate& /*other*/) const final { return 0; }

    // VisualMissionItem
    bool            dirty                   () const final { return _dirty; }
    bool            isSimpleItem            () const final { return false; }
    bool            isStandaloneCoordinate  () const final { return false; }
    // False here and for the altitude below, so the 0, 0 returned by coordinate() and
    // exitCoordinate() must not be read as a real place.
    bool            specifiesCoordinate     () const final { return false; }
    bool            specifiesAltitudeOnly   () const final { return false; }
    QString         commandDescription      () const final { return name(); }
    QString         commandName             () const final { return name(); }
    QString         abbreviation            () const final { return tr("Deliver"); }
    QGeoCoordinate  coordinate              () const final { return QGeoCoordinate(0, 0); }
    QGeoCoordinate  exitCoordinate          () const final { return QGeoCoordinate(0, 0); }
    double          amslEntryAlt            () const final;
    double          amslExitAlt             () const final { return amslEntryAlt(); }
    int             sequenceNumber          () const final { return _sequenceNumber; }
    // NaN for the speed and the two gimbal angles means that the item specifies none; 0 would be a
    // real value.
    double          specifiedFlightSpeed    () final { return qQNaN(); }
    double          specifiedGimbalYaw      () final { return qQNaN(); }
    double          specifiedGimbalPitch    () final { return qQNaN(); }
    bool            exitCoordinateSameAsEntry () const final { return true; }
    void            setDirty                (bool dirty) final;
    // Ignored, as is applyNewAltitude(): there is no position or altitude to change.
    void            setCoordinate           (const QGeoCoordinate& /*coordinate*/) final {}
    void            setSequenceNumber       (int sequenceNumber) final;
    int             lastSequenceNumber      () const final;
    void            save                    (QJsonArray& missionItems) final;
    QString         mapVisualQML            () const final { return QStringLiteral("SimpleItemMapVisual.qml"); }
    void            appendMissionItems      (QList<MissionItem*>& items, QObject* missionItemParent) final;
    void            applyNewAltitude        (double /*newAltitude*/) final {}
    double          additionalTimeDelay     () const final { return 0; }

    // Written to the plan file and compared by load(), so a different text would make stored plans
    // unreadable.
    static constexpr const char* jsonComplexItemTypeValue   = "WinchDelivery";
    // Held as an int and cast to MAV_CMD where the command is built.
    static constexpr int         scriptTimeCommand          = 42702;
    static constexpr int         deliveryScriptCommand      = 100;

private:
    void _maxDescendHeightChanged();
    // Takes no parameter, so whatever valueChanged carries is dropped and cannot be mistaken for
    // the dirty flag.
    void _setDirtyTrue() { setDirty(true); }

    int                 _sequenceNumber     = 0;
    bool                _dirty              = false;
    // Holds exactly one command after construction; lastSequenceNumber() and the numbering work
    // from its count.
    QList<MissionItem*> _missionItems;
    // This and the next pointer refer to facts inside the command, for parameters 2 and 3. They
    // are not owned separately and are valid as long as the command lives.
    Fact*               _scriptTimeTimeout  = nullptr;
    Fact*               _maxDescendHeight   = nullptr;

    static QMap<QString, FactMetaData*> _winchMetaDataMap;

    // Both names have two uses, as keys in the plan file and as names in the metadata map, so a
    // rename has to cover both.
    static constexpr const char* _jsonScriptTimeTimeoutKey  = "scriptTimeTimeout";
    static constexpr const char* _jsonMaxDescendHeightKey   = "maxDescendHeight";
};
