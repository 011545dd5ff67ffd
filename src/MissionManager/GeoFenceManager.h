#pragma once

#include "PlanManager.h"
#include "VyrFenceCircle.h"
#include "VyrFencePolygon.h"

#include <QGeoCoordinate>
#include <QList>
#include <QLoggingCategory>

class QmlObjectListModel;

Q_DECLARE_LOGGING_CATEGORY(GeoFenceManagerLog)

/// The vehicle's geofence transfer: fence polygons, circles and the breach return point as
/// fence mission items, and the vehicle's fence as last uploaded or downloaded.
class GeoFenceManager : public PlanManager
{
    Q_OBJECT

public:
    explicit GeoFenceManager(Vehicle* vehicle);
    ~GeoFenceManager() override;

    /// The codes of a fence load, beside the transfer codes of the base.
    typedef enum {
        IncompletePolygonError = RequestOutOfRangeError,
        UnsupportedCommandError,
        BadPolygonItemError,
    } GeoFenceErrorCode_t;

    /// Uploads the fence. The models hold VyrFencePolygon and VyrFenceCircle objects; the
    /// coordinate carries the breach return altitude.
    void sendToVehicle(const QGeoCoordinate& breachReturn, QmlObjectListModel& polygons, QmlObjectListModel& circles);
    /// Clears the fence on the vehicle (and here, once the vehicle takes the request).
    void removeAll();

    const QList<VyrFencePolygon>&   polygons() const            { return _polygons; }
    const QList<VyrFenceCircle>&    circles() const             { return _circles; }
    QGeoCoordinate                  breachReturnPoint() const   { return _breachReturnPoint; }

signals:
    void loadComplete       ();
    void inProgressChanged  (bool inProgress);
    void error              (int errorCode, const QString& errorMsg);
    void removeAllComplete  (bool error);
    void sendComplete       (bool error);

private slots:
    void _sendComplete(bool error);
    void _planManagerLoadComplete(bool removeAllRequested);

private:
    static bool _validPosition(double latitude, double longitude);

    QList<VyrFencePolygon>  _polygons;
    QList<VyrFenceCircle>   _circles;
    QGeoCoordinate          _breachReturnPoint;
    QList<VyrFencePolygon>  _sendPolygons;
    QList<VyrFenceCircle>   _sendCircles;
    QGeoCoordinate          _sendBreachReturnPoint;
};
