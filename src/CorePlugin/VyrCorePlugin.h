#pragma once

#include "VyrPalette.h"
#include "VyrToolbox.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

class FactMetaData;
class LinkInterface;
class PlanMasterController;
class QGeoPositionInfoSource;
class QQmlApplicationEngine;
class QQuickItem;
class QmlObjectListModel;
class Vehicle;
class VideoManager;
class VideoReceiver;
class VyrOptions;
class VyrPositionManager;
class VyrCorePluginPrivate;

struct __mavlink_message;
typedef struct __mavlink_message mavlink_message_t;

/// The single customisation point of the application. The base implementation's answers are
/// the system's behaviour; a derived plugin overrides single operations.
class VyrCorePlugin : public VyrTool
{
    Q_OBJECT

public:
    VyrCorePlugin(VyrApplication* app, VyrToolbox* toolbox);
    ~VyrCorePlugin() override;

    /// The core plugin that exists now (the one of the running application), or null.
    /// Settings groups and settings facts ask it while they are built.
    static VyrCorePlugin* instance();

    Q_PROPERTY(QVariantList         settingsPages                   READ settingsPages          NOTIFY settingsPagesChanged)
    Q_PROPERTY(QVariantList         analyzePages                    READ analyzePages           NOTIFY analyzePagesChanged)
    Q_PROPERTY(int                  defaultSettings                 READ defaultSettings        CONSTANT)
    Q_PROPERTY(VyrOptions*          options                         READ options                CONSTANT)
    Q_PROPERTY(bool                 showTouchAreas                  READ showTouchAreas         WRITE setShowTouchAreas NOTIFY showTouchAreasChanged)
    Q_PROPERTY(bool                 showAdvancedUI                  READ showAdvancedUI         WRITE setShowAdvancedUI NOTIFY showAdvancedUIChanged)
    Q_PROPERTY(QString              showAdvancedUIMessage           READ showAdvancedUIMessage  CONSTANT)
    Q_PROPERTY(QString              brandImageIndoor                READ brandImageIndoor       CONSTANT)
    Q_PROPERTY(QString              brandImageOutdoor               READ brandImageOutdoor      CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  customMapItems                  READ customMapItems         CONSTANT)
    Q_PROPERTY(QVariantList         toolBarIndicators               READ toolBarIndicators      NOTIFY toolBarIndicatorsChanged)
    Q_PROPERTY(int                  unitsFirstRunPromptId           READ _unitsFirstRunPromptId             CONSTANT)
    Q_PROPERTY(int                  offlineVehicleFirstRunPromptId  READ _offlineVehicleFirstRunPromptId    CONSTANT)

    Q_INVOKABLE bool guidedActionsControllerLogging() const;
    Q_INVOKABLE virtual QString firstRunPromptResource(int id);
    Q_INVOKABLE QVariantList firstRunPromptsToShow();

    void setToolbox(VyrToolbox* toolbox) override;

    virtual QVariantList& settingsPages();
    virtual QVariantList& analyzePages();
    virtual int defaultSettings() { return 0; }
    virtual VyrOptions* options();
    /// Visibility of a settings group, asked once when the group is constructed.
    virtual bool isSettingsGroupVisible(const QString& settingsGroup);
    /// Adjusts the metadata of one setting of the given QSettings group; the answer is the
    /// setting's visibility (a hidden setting always holds its default).
    virtual bool amendSettingMetaData(const QString& settingsGroup, FactMetaData& metaData);
    virtual QString brandImageIndoor() const { return QString(); }
    virtual QString brandImageOutdoor() const { return QString(); }
    virtual QString showAdvancedUIMessage() const;
    virtual QGeoPositionInfoSource* makePositionSource(VyrPositionManager* positionManager);
    virtual QQmlApplicationEngine* makeQmlEngine(QObject* parent);
    virtual void loadRootWindow(QQmlApplicationEngine* engine);
    virtual VideoManager* makeVideoManager(VyrApplication* app, VyrToolbox* toolbox);
    virtual VideoReceiver* makeVideoReceiver(QObject* parent);
    virtual void* makeVideoSink(QObject* parent, QQuickItem* widget);
    virtual void dropVideoSink(void* videoSink);
    virtual bool acceptIncomingMessage(Vehicle* vehicle, LinkInterface* link, const mavlink_message_t& message);
    virtual QmlObjectListModel* customMapItems();
    /// The complex mission item names offered for the vehicle; by default the given list.
    virtual QStringList complexMissionItemNames(Vehicle* vehicle, const QStringList& complexMissionItemNames);
    virtual void beforePlanSave(PlanMasterController* controller, QJsonObject& plan);
    virtual void afterPlanSave(PlanMasterController* controller, QJsonObject& plan);
    virtual void beforeMissionSave(PlanMasterController* controller, QJsonObject& mission);
    virtual void afterMissionSave(PlanMasterController* controller, QJsonObject& mission);
    virtual void beforePlanLoad(PlanMasterController* controller, const QJsonObject& plan);
    virtual void afterPlanLoad(PlanMasterController* controller, const QJsonObject& plan);
    virtual QString latestVersionFileUrl() const;
    virtual QString downloadPageLocation() const;
    virtual QStringList filterComplexItemNames(Vehicle* vehicle, const QStringList& complexItemNames);
    virtual QList<int> standardFirstRunPromptIds();
    virtual QList<int> customFirstRunPromptIds();
    virtual QVariantList& toolBarIndicators();
    /// Called once per colour while the palette's colour table is built, with the colour's
    /// four values; what it leaves in colorInfo is stored. The base changes nothing.
    virtual void paletteOverride(QString colorName, PaletteColorInfo& colorInfo);
    /// Writes the built-in instrument value layout into the default group @p defaultSettingsGroup
    /// for the offline-editing vehicle's class.
    virtual void writeDefaultValueGrid(const QString& defaultSettingsGroup);

    bool showTouchAreas() const { return _showTouchAreas; }
    bool showAdvancedUI() const { return _showAdvancedUI; }
    void setShowTouchAreas(bool show);
    void setShowAdvancedUI(bool show);

    static const int unitsFirstRunPromptId          = 1;
    static const int offlineVehicleFirstRunPromptId = 2;

signals:
    void settingsPagesChanged();
    void analyzePagesChanged();
    void showTouchAreasChanged(bool showTouchAreas);
    void showAdvancedUIChanged(bool showAdvancedUI);
    void toolBarIndicatorsChanged();

protected:
    bool                    _showTouchAreas = false;
    bool                    _showAdvancedUI = true;
    QVariantList            _toolBarIndicatorList;

private:
    int _unitsFirstRunPromptId() const          { return unitsFirstRunPromptId; }
    int _offlineVehicleFirstRunPromptId() const { return offlineVehicleFirstRunPromptId; }

    VyrCorePluginPrivate*   _p = nullptr;
};
