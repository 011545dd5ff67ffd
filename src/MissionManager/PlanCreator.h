#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QString>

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
    PlanMasterController*   _planMasterController;
    QString                 _name;
    QString                 _imageResource;
};

/// The empty plan: clears the current one.
class BlankPlanCreator : public PlanCreator
{
    Q_OBJECT

public:
    BlankPlanCreator(PlanMasterController* planMasterController, QObject* parent = nullptr);

    void createPlan(const QGeoCoordinate& mapCenterCoord) override;
};
