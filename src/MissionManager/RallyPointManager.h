#pragma once

#include "PlanManager.h"

#include <QGeoCoordinate>
#include <QList>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(RallyPointManagerLog)

/// The vehicle's rally point transfer: rally points as MAV_CMD_NAV_RALLY_POINT items, and the
/// points the vehicle is known to hold.
class RallyPointManager : public PlanManager
{
    Q_OBJECT

public:
    explicit RallyPointManager(Vehicle* vehicle);
    ~RallyPointManager() override;

    const QList<QGeoCoordinate>& points() const { return _rgPoints; }

    /// Uploads the points (latitude, longitude, altitude above home).
    void sendToVehicle(const QList<QGeoCoordinate>& rgPoints);
    /// Clears the rally points on the vehicle.
    void removeAll();

signals:
    void loadComplete       ();
    void inProgressChanged  (bool inProgress);
    void error              (int errorCode, const QString& errorMsg);
    void removeAllComplete  (bool error);
    void sendComplete       (bool error);

private slots:
    void _sendComplete(bool error);
    void _removeAllComplete(bool error);
    void _planManagerLoadComplete(bool removeAllRequested);

private:
    QList<QGeoCoordinate> _rgPoints;
    QList<QGeoCoordinate> _rgSendPoints;
};
