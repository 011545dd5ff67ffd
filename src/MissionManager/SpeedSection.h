/*
 * Holds an optional flight speed as a flag and a Fact, both exposed to QML as properties. The flag
 * alone says whether the section is in use, and the value stays readable while it is off. Through
 * the Section overrides an owner can ask for the item count, scan a list of visual items and
 * append mission items.
 */
#pragma once

#include "Fact.h"
#include "Section.h"

#include <QMap>

class FactMetaData;

/// Sets the flight speed from its item on with one MAV_CMD_DO_CHANGE_SPEED command. Usable on
/// fixed-wing and multi-rotor vehicles only.
class SpeedSection : public Section
{
    Q_OBJECT

public:
    SpeedSection(PlanMasterController* masterController, QObject* parent = nullptr);

    Q_PROPERTY(bool     specifyFlightSpeed  READ specifyFlightSpeed WRITE setSpecifyFlightSpeed NOTIFY specifyFlightSpeedChanged)
    Q_PROPERTY(Fact*    flightSpeed         READ flightSpeed                                    CONSTANT)

    bool    specifyFlightSpeed() const  { return _specifyFlightSpeed; }
    // The Fact is a member, so the pointer stays the same for the life of the section, which the
    // CONSTANT property relies on; callers must not delete it.
    Fact*   flightSpeed()               { return &_flightSpeedFact; }
    void    setSpecifyFlightSpeed(bool specifyFlightSpeed);

    // Section
    bool available() const override         { return _available; }
    bool settingsSpecified() const override { return _specifyFlightSpeed; }
    bool dirty() const override             { return _dirty; }
    void setAvailable(bool available) override;
    void setDirty(bool dirty) override;
    bool scanForSection(QmlObjectListModel* visualItems, int scanIndex) override;
    void appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent, int& seqNum) override;
    int  itemCount() const override;

    static constexpr const char* flightSpeedName = "FlightSpeed";

signals:
    void specifyFlightSpeedChanged  (bool specifyFlightSpeed);
    void specifiedFlightSpeedChanged(double flightSpeed);

private slots:
    void _updateSpecifiedFlightSpeed();
    void _flightSpeedChanged();

private:
    int _vehicleClass() const;

    bool    _available          = false;
    bool    _dirty              = false;
    bool    _specifyFlightSpeed = false;
    Fact    _flightSpeedFact;

    // Static, so all sections share one set of metadata.
    static QMap<QString, FactMetaData*> _metaDataMap;
};
