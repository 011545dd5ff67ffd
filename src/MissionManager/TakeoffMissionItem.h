#pragma once

#include "SimpleMissionItem.h"

/// The simple item for MAV_CMD_NAV_TAKEOFF and MAV_CMD_NAV_VTOL_TAKEOFF. Besides the takeoff
/// point it manages the launch point, which is the planned home position held by the plan's
/// mission settings item: launching and taking off at the same place moves both together;
/// otherwise (the normal case for fixed wing and VTOL, whose takeoff coordinate gives the
/// climb-out or transition direction) the two are placed separately. A new takeoff item starts in
/// wizard mode until the user has placed it.
///
/// The settings item is any visual item whose coordinate is the planned home position (the
/// mission settings item); its setCoordinate takes a position as moved by the user.
class TakeoffMissionItem : public SimpleMissionItem
{
    Q_OBJECT

public:
    /// For loading: one of the load operations completes the item.
    TakeoffMissionItem(PlanMasterController* masterController, bool flyView, VisualMissionItem* settingsItem, bool forLoad);
    /// A new takeoff item with the given takeoff command.
    TakeoffMissionItem(MAV_CMD takeoffCmd, PlanMasterController* masterController, bool flyView, VisualMissionItem* settingsItem);
    /// From a downloaded mission item.
    TakeoffMissionItem(const MissionItem& missionItem, PlanMasterController* masterController, bool flyView, VisualMissionItem* settingsItem);

    Q_PROPERTY(QGeoCoordinate   launchCoordinate            READ launchCoordinate               WRITE setLaunchCoordinate               NOTIFY launchCoordinateChanged)
    Q_PROPERTY(bool             launchTakeoffAtSameLocation READ launchTakeoffAtSameLocation    WRITE setLaunchTakeoffAtSameLocation    NOTIFY launchTakeoffAtSameLocationChanged)

    QGeoCoordinate  launchCoordinate() const            { return _settingsItem->coordinate(); }
    bool            launchTakeoffAtSameLocation() const { return _launchTakeoffAtSameLocation; }

    void setLaunchCoordinate            (const QGeoCoordinate& launchCoordinate);
    void setLaunchTakeoffAtSameLocation (bool launchTakeoffAtSameLocation);

    // SimpleMissionItem
    bool    isTakeoffItem() const override          { return true; }
    double  specifiedFlightSpeed() override         { return qQNaN(); }
    double  specifiedGimbalYaw() override           { return qQNaN(); }
    double  specifiedGimbalPitch() override         { return qQNaN(); }
    void    setCoordinate(const QGeoCoordinate& coordinate) override;
    QString mapVisualQML() const override           { return QStringLiteral("TakeoffItemMapVisual.qml"); }
    bool    load(const QJsonObject& json, int sequenceNumber, QString& errorString) override;
    bool    load(QTextStream& loadStream) override;

signals:
    void launchCoordinateChanged            (QGeoCoordinate launchCoordinate);
    void launchTakeoffAtSameLocationChanged (bool launchTakeoffAtSameLocation);

private:
    void _init(bool forLoad, bool newItem = false);
    void _initLaunchTakeoffAtSameLocation();
    void _setLaunchPosition(const QGeoCoordinate& position);
    void _placeTakeoffFromLaunch(const QGeoCoordinate& launchCoordinate);

    VisualMissionItem*  _settingsItem;
    bool                _launchTakeoffAtSameLocation = true;
};
