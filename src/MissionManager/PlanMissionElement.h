#pragma once

#include "PlanElementController.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTextStream>

class KMLPlanDocument;

Q_DECLARE_LOGGING_CATEGORY(PlanMasterControllerLog)

/// What the plan master controller asks of the mission element beyond the common element
/// operations: the older mission file formats, the save-readiness of its items and the KML
/// export. The mission controller implements it.
class PlanMissionElement : public PlanElementController
{
    Q_OBJECT

public:
    using PlanElementController::PlanElementController;

    /// Reads a legacy ".mission" JSON file into the mission.
    virtual bool loadJsonFile(QFile& file, QString& errorString) = 0;
    /// Reads a text waypoint file (".waypoints", ".txt") into the mission.
    virtual bool loadTextFile(QTextStream& stream, QString& errorString) = 0;
    /// The first item state that is not ready for save, or ready for save (0).
    virtual int  readyForSaveState() const = 0;
    /// Adds the mission's placemarks and flight path to a plan export.
    virtual void addMissionToKML(KMLPlanDocument& kmlDocument) = 0;
};

/// Holds a plan file section it cannot interpret and writes it back unchanged, so that a plan
/// passes through load and save without losing that section. It transfers nothing: the
/// controllers of the mission and the rally points take its place once they exist.
class HeldPlanSection
{
public:
    void save(QJsonObject& json) const              { json = _section; }
    void load(const QJsonObject& json)              { _section = json; }
    void clear()                                    { _section = QJsonObject(); }
    bool isEmpty() const                            { return _section.isEmpty(); }

private:
    QJsonObject _section;
};

/// Stand-in for the rally point controller until it exists: keeps the "rallyPoints" section
/// and reports rally points as unsupported, so that transfer chains skip them.
class NullRallyPointElement : public PlanElementController
{
    Q_OBJECT

public:
    using PlanElementController::PlanElementController;

    void save(QJsonObject& json) override                       { _held.save(json); }
    bool load(const QJsonObject& json, QString& errorString) override;
    void loadFromVehicle() override                             {}
    void removeAll() override;
    bool showPlanFromManagerVehicle() override                  { return false; }
    bool supported() const override                             { return false; }
    bool containsItems() const override                         { return !_held.isEmpty(); }
    bool syncInProgress() const override                        { return false; }
    bool dirty() const override                                 { return _dirty; }
    void setDirty(bool dirty) override;
    void sendToVehicle() override                               {}
    void removeAllFromVehicle() override                        {}

private:
    HeldPlanSection _held;
    bool            _dirty = false;
};
