#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class PlanMasterController;

/// The common base of the mission, geofence and rally point controllers: the operations
/// through which the plan master controller starts them, loads and saves their section of the
/// plan file, transfers them and watches their dirty, item and sync state.
class PlanElementController : public QObject
{
    Q_OBJECT

public:
    explicit PlanElementController(PlanMasterController* masterController, QObject* parent = nullptr);
    ~PlanElementController() override;

    Q_PROPERTY(PlanMasterController* masterController READ masterController CONSTANT)
    Q_PROPERTY(bool supported       READ supported      NOTIFY supportedChanged)
    Q_PROPERTY(bool containsItems   READ containsItems  NOTIFY containsItemsChanged)
    Q_PROPERTY(bool syncInProgress  READ syncInProgress NOTIFY syncInProgressChanged)
    Q_PROPERTY(bool dirty           READ dirty          WRITE setDirty NOTIFY dirtyChanged)

    /// Stores the view flag; subclasses then bind to the master controller's manager vehicle.
    virtual void start(bool flyView);
    /// Writes this element's section of the plan file.
    virtual void save(QJsonObject& json) = 0;
    /// Replaces the contents with the section; false with a message on failure.
    virtual bool load(const QJsonObject& json, QString& errorString) = 0;
    virtual void loadFromVehicle() = 0;
    /// Clears the element here; the vehicle is not touched.
    virtual void removeAll() = 0;
    /// Shows what the manager vehicle holds; true when the element waits for its transfer
    /// manager's signal, false when it completed at once.
    virtual bool showPlanFromManagerVehicle() = 0;
    virtual bool supported() const = 0;
    virtual bool containsItems() const = 0;
    virtual bool syncInProgress() const = 0;
    virtual bool dirty() const = 0;
    virtual void setDirty(bool dirty) = 0;
    virtual void sendToVehicle() = 0;
    virtual void removeAllFromVehicle() = 0;

    PlanMasterController* masterController() const { return _masterController; }
    bool                  flyView() const           { return _flyView; }

signals:
    void supportedChanged(bool supported);
    void containsItemsChanged(bool containsItems);
    void syncInProgressChanged(bool syncInProgress);
    void dirtyChanged(bool dirty);

protected:
    PlanMasterController*   _masterController;
    bool                    _flyView = false;
};
