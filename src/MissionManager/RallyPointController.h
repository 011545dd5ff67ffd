#pragma once

#include "PlanElementController.h"
#include "QmlObjectListModel.h"

#include <QGeoCoordinate>
#include <QList>
#include <QLoggingCategory>

class RallyPoint;
class RallyPointManager;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(RallyPointControllerLog)

/// The plan element of the rally points: the ordered list the operator edits, the "rallyPoints"
/// section of the plan file and the transfer through the manager vehicle's RallyPointManager.
class RallyPointController : public PlanElementController
{
    Q_OBJECT

public:
    /// The most rally points a plan file may hold; a file with more is refused, not read.
    static constexpr int maxPointCount = 1000;

    explicit RallyPointController(PlanMasterController* masterController, QObject* parent = nullptr);
    ~RallyPointController() override;

    Q_PROPERTY(QmlObjectListModel*  points              READ points                                         CONSTANT)
    Q_PROPERTY(QString              editorQml           READ editorQml                                      CONSTANT)
    Q_PROPERTY(QObject*             currentRallyPoint   READ currentRallyPoint  WRITE setCurrentRallyPoint  NOTIFY currentRallyPointChanged)

    /// Appends a point at @p point; its altitude is that of the last point, or the default for
    /// the plan's vehicle when the list is empty.
    Q_INVOKABLE void addPoint(QGeoCoordinate point);
    Q_INVOKABLE void removePoint(QObject* rallyPoint);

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

    QmlObjectListModel* points()                    { return &_points; }
    QString             editorQml() const;
    QObject*            currentRallyPoint() const   { return _currentRallyPoint; }
    void                setCurrentRallyPoint(QObject* rallyPoint);

    /// The coordinates of the points, in list order.
    QList<QGeoCoordinate> coordinates() const;

    static const char*  jsonFileTypeValue;          ///< the section key "rallyPoints"
    static const int    jsonCurrentVersion = 2;

signals:
    void currentRallyPointChanged(QObject* rallyPoint);
    void loadComplete();

private slots:
    void _managerLoadComplete();
    void _managerSendComplete(bool error);
    void _managerRemoveAllComplete(bool error);
    void _setFirstPointCurrent();
    void _updateContainsItems();
    void _managerVehicleChanged(Vehicle* managerVehicle);

private:
    RallyPoint* _newPoint(const QGeoCoordinate& coordinate);
    void        _replacePoints(const QList<QGeoCoordinate>& coordinates);
    double      _firstPointAltitude() const;

    Vehicle*                        _managerVehicle = nullptr;
    RallyPointManager*              _rallyPointManager = nullptr;
    bool                            _dirty = false;
    QmlObjectListModel              _points;
    QObject*                        _currentRallyPoint = nullptr;
    bool                            _itemsRequested = false;
    QList<QMetaObject::Connection>  _managerConnections;
};
