#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QString>

class ComplexMissionItem;
class MissionController;
class PlanMasterController;

/// A plan template of the "Create Plan" panel: a name, an image and an operation that replaces
/// the current plan with a starting plan around a map position.
class PlanCreator : public QObject
{
    Q_OBJECT

public:
    PlanCreator(PlanMasterController* planMasterController, const QString& name, const QString& imageResource,
                QObject* parent = nullptr);

    Q_PROPERTY(QString name          READ name          CONSTANT)
    Q_PROPERTY(QString imageResource READ imageResource CONSTANT)

    Q_INVOKABLE virtual void createPlan(const QGeoCoordinate& mapCenterCoord) = 0;

    QString name() const            { return _name; }
    QString imageResource() const   { return _imageResource; }

protected:
    /// The template of the pattern creators: the plan is emptied, then takeoff, the complex item
    /// named by this creator's name and a landing are appended at the coordinate (each its own
    /// copy), and the takeoff becomes the current item. Returns the complex item (nullptr when it
    /// could not be made).
    ComplexMissionItem* _createComplexItemPlan(const QGeoCoordinate& mapCenterCoord);
    /// Called with the new complex item before the landing is added.
    virtual void        _complexItemInserted(ComplexMissionItem* /*complexItem*/) {}

    PlanMasterController*   _planMasterController;
    MissionController*      _missionController;
    QString                 _name;
    QString                 _imageResource;
};

/// The empty plan: clears the current one.
class BlankPlanCreator : public PlanCreator
{
    Q_OBJECT

public:
    BlankPlanCreator(PlanMasterController* planMasterController, QObject* parent = nullptr);

    Q_INVOKABLE void createPlan(const QGeoCoordinate& mapCenterCoord) override;
};
