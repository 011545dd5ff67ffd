#pragma once

#include "Fact.h"
#include "PlanElementController.h"
#include "QmlObjectListModel.h"
#include "VyrFenceCircle.h"
#include "VyrFencePolygon.h"

#include <QGeoCoordinate>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QPointer>

class GeoFenceManager;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(GeoFenceControllerLog)

/// The plan element of the geofence: inclusion and exclusion polygons and circles, the breach
/// return point with its altitude, the "geoFence" section of the plan file and the transfer
/// through the manager vehicle's GeoFenceManager.
class GeoFenceController : public PlanElementController
{
    Q_OBJECT

public:
    explicit GeoFenceController(PlanMasterController* masterController, QObject* parent = nullptr);
    ~GeoFenceController() override;

    Q_PROPERTY(QmlObjectListModel*  polygons                READ polygons                                           CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  circles                 READ circles                                            CONSTANT)
    Q_PROPERTY(QGeoCoordinate       breachReturnPoint       READ breachReturnPoint      WRITE setBreachReturnPoint  NOTIFY breachReturnPointChanged)
    Q_PROPERTY(Fact*                breachReturnAltitude    READ breachReturnAltitude                               CONSTANT)
    Q_PROPERTY(double               paramCircularFence      READ paramCircularFence                                 NOTIFY paramCircularFenceChanged)

    /// A new inclusion polygon covering three quarters of the visible map (at most 3000 m square).
    Q_INVOKABLE void addInclusionPolygon(QGeoCoordinate topLeft, QGeoCoordinate bottomRight);
    /// A new inclusion circle in the middle of the visible map (radius at most 1500 m).
    Q_INVOKABLE void addInclusionCircle(QGeoCoordinate topLeft, QGeoCoordinate bottomRight);
    Q_INVOKABLE void deletePolygon(int index);
    Q_INVOKABLE void deleteCircle(int index);
    Q_INVOKABLE void clearAllInteractive();

    // PlanElementController
    void start(bool flyView) override;
    void save(QJsonObject& json) override;
    bool load(const QJsonObject& json, QString& errorString) override;
    void loadFromVehicle() override;
    void removeAll() override;
    bool showPlanFromManagerVehicle() override;
    bool supported() const override;
    bool containsItems() const override;
    bool syncInProgress() const override;
    bool dirty() const override { return _dirty; }
    void setDirty(bool dirty) override;
    void sendToVehicle() override;
    void removeAllFromVehicle() override;

    QmlObjectListModel* polygons()              { return &_polygons; }
    QmlObjectListModel* circles()               { return &_circles; }
    QGeoCoordinate      breachReturnPoint() const { return _breachReturnPoint; }
    Fact*               breachReturnAltitude()  { return &_breachReturnAltitudeFact; }
    double              paramCircularFence() const;

    void setBreachReturnPoint(const QGeoCoordinate& breachReturnPoint);

    static const char* jsonFileTypeValue;       ///< the section key "geoFence"
    static const int   jsonCurrentVersion = 2;

signals:
    void breachReturnPointChanged(QGeoCoordinate breachReturnPoint);
    void editorQmlChanged(QString editorQml);
    void loadComplete();
    void paramCircularFenceChanged();

private slots:
    void _polygonDirtyChanged(bool dirty);
    void _setDirty();
    void _setFenceFromManager(const QList<VyrFencePolygon>& polygons, const QList<VyrFenceCircle>& circles);
    void _setReturnPointFromManager(QGeoCoordinate breachReturnPoint);
    void _managerLoadComplete();
    void _updateContainsItems();
    void _managerSendComplete(bool error);
    void _managerRemoveAllComplete(bool error);
    void _parametersReady();
    void _managerVehicleChanged(Vehicle* managerVehicle);

private:
    void _clearShapes();
    /// Takes the manager's fence as the one shown.
    void _takeManagerFence();
    /// Center, half width and half height (metres) of the visible map area.
    static void _viewGeometry(const QGeoCoordinate& topLeft, const QGeoCoordinate& bottomRight, QGeoCoordinate& center,
                              double& halfWidth, double& halfHeight);

    Vehicle*            _managerVehicle = nullptr;
    GeoFenceManager*    _geoFenceManager = nullptr;
    bool                _dirty = false;
    QmlObjectListModel  _polygons;
    QmlObjectListModel  _circles;
    QGeoCoordinate      _breachReturnPoint;
    Fact                _breachReturnAltitudeFact;
    double              _breachReturnDefaultAltitude = 50.0;
    bool                _itemsRequested = false;
    QPointer<Fact>      _px4ParamCircularFenceFact;
    QList<QMetaObject::Connection> _managerConnections;

    static QMap<QString, FactMetaData*> _metaDataMap;
};
