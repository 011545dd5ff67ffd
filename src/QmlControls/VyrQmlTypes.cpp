/*
 * Fills the QML type system with the program's C++ classes, module by module, through two small
 * templates: one for types that QML may only refer to and one for types it may create. A single
 * call runs the whole table and also stores the toolbox, because objects that QML creates are
 * built without arguments and have to fetch it through vyrQmlToolbox(). The singletons at the end
 * are only described here: their factories run later, when an engine first needs the object. A
 * module may be filled from several sections, and an import of it sees all of them.
 */
#include "VyrQmlTypes.h"

#include "AutoPilotPlugin.h"
#include "Autotune.h"
#include "APMAirframeComponentController.h"
#include "AirframeComponentController.h"
#include "APMSubMotorComponentController.h"
#include "ChecklistManager.h"
#include "APMFollowComponentController.h"
#include "ESP8266ComponentController.h"
#include "EditPositionDialogController.h"
#include "FactValueGrid.h"
#include "FactValueSliderListModel.h"
#include "FirmwareUpgradeController.h"
#include "HorizontalFactValueGrid.h"
#include "InstrumentValueData.h"
#include "FlightPathSegment.h"
#include "GeoTagController.h"
#include "JoystickConfigController.h"
#include "JoystickManager.h"
#include "LinkInterface.h"
#include "LogDownloadController.h"
#include "LogReplayLink.h"
#include "LogReplayLinkController.h"
#include "MAVLinkInspectorController.h"
#include "MavlinkConsoleController.h"
#include "MissionCommandTree.h"
#include "MissionController.h"
#include "ParameterEditorController.h"
#include "ParameterManager.h"
#include "PlanMasterController.h"
#include "RallyPointController.h"
#include "Vehicle.h"
#include "VehicleComponent.h"
#include "VehicleLinkManager.h"
#include "QmlObjectListModel.h"
#include "RCChannelMonitorController.h"
#include "RCToParamDialogController.h"
#include "ScreenToolsController.h"
#include "ShapeFileHelper.h"
#include "SyslinkComponentController.h"
#include "TarvelinQmlGlobal.h"
#include "ToolStripAction.h"
#include "ToolStripActionList.h"
#include "VisualMissionItem.h"
#include "VyrFileDialogController.h"
#include "VyrGeoBoundingCube.h"
#include "VyrCameraControl.h"
#include "VyrCameraManager.h"
#include "VyrVideoStreamInfo.h"
#include "VyrCommandController.h"
#include "VyrComponentControl.h"
#include "VyrComponentManager.h"
#include "VyrMAVLink.h"
#include "VyrMapCircle.h"
#include "VyrMapPolygon.h"
#include "VyrPalette.h"
#include "VyrPositionManager.h"
#include "TerrainProfile.h"
#include "VehiclePlanOverlay.h"
#include "CameraCalc.h"

#include <QtQml>

// A const pointer at namespace scope would be private to this source file; the extern declaration
// in the included header is what gives it external linkage.
const char* const kVyrRefOnly = "Reference only";

namespace {

// Makes the type's name and enums known to QML while refusing to instantiate it: with Vehicle
// registered this way, QML can use Vehicle as a type, but writing "Vehicle {}" fails with the
// kVyrRefOnly text. Objects of such a type have to come from C++.
template <typename T>
void refOnly(const char* uri, const char* name)
{
    qmlRegisterUncreatableType<T>(uri, 1, 0, name, QString::fromLatin1(kVyrRefOnly));
}

// T must be a QObject class that can be built without arguments, since QML calls the default
// constructor. A class whose constructor needs the application or the toolbox can't go through
// here; it needs a factory, as the "Tarvelin" singleton has.
template <typename T>
void creatable(const char* uri, const char* name)
{
    qmlRegisterType<T>(uri, 1, 0, name);
}

// Names of modules that are filled from more than one place in the table. A misspelt URI would
// still compile and register the type under another module, where the usual import doesn't find
// it.
const char* const kTarvelin           = "Tarvelin";
const char* const kTarvelinControllers = "Tarvelin.Controllers";
const char* const kTarvelinControls   = "Tarvelin.Controls";

// Borrowed pointer: nothing here deletes the toolbox, so it must outlive every use of
// vyrQmlToolbox().
VyrToolbox* gQmlToolbox = nullptr;

} // namespace

VyrToolbox* vyrQmlToolbox()
{
    return gQmlToolbox;
}

// The table, in registration order. A row whose class does not exist yet is kept as a
// comment in its place; the subsystem that brings the class turns the comment into code.
void vyrRegisterQmlTypes(VyrApplication* app, VyrToolbox* toolbox)
{
    // Set before the first registration, so any object that QML creates from this table already
    // finds the toolbox.
    gQmlToolbox = toolbox;

    // 1. "Tarvelin.Palette", creatable
    creatable<VyrPalette>("Tarvelin.Palette", "VyrPalette");
    creatable<VyrMapPalette>("Tarvelin.Palette", "VyrMapPalette");

    // 2. "Tarvelin.Vehicle", uncreatable
    refOnly<Vehicle>("Tarvelin.Vehicle", "Vehicle");
    // refOnly<MissionManager>("Tarvelin.Vehicle", "MissionManager");                // plan transfer
    refOnly<ParameterManager>("Tarvelin.Vehicle", "ParameterManager");
    refOnly<ChecklistManager>("Tarvelin.Vehicle", "ChecklistManager");
    refOnly<CheckListItem>("Tarvelin.Vehicle", "CheckListItem");
    refOnly<VehicleObjectAvoidance>("Tarvelin.Vehicle", "VehicleObjectAvoidance");
    refOnly<VyrCameraManager>("Tarvelin.Vehicle", "VyrCameraManager");
    refOnly<VyrCameraControl>("Tarvelin.Vehicle", "VyrCameraControl");
    refOnly<VyrVideoStreamInfo>("Tarvelin.Vehicle", "VyrVideoStreamInfo");
    refOnly<LinkInterface>("Tarvelin.Vehicle", "LinkInterface");
    refOnly<VehicleLinkManager>("Tarvelin.Vehicle", "VehicleLinkManager");
    refOnly<Autotune>("Tarvelin.Vehicle", "Autotune");
    refOnly<VyrRemoteIdManager>("Tarvelin.Vehicle", "VyrRemoteIdManager");
    refOnly<VyrCommandController>("Tarvelin.Vehicle", "VyrCommandController");
    refOnly<VyrComponentCommandButton>("Tarvelin.Vehicle", "VyrComponentCommandButton");
    refOnly<XMLInput>("Tarvelin.Vehicle", "XMLInput");
    refOnly<VyrContainerButtonLayout>("Tarvelin.Vehicle", "VyrContainerButtonLayout");
    refOnly<VyrComponentManager>("Tarvelin.Vehicle", "VyrComponentManager");
    refOnly<VyrComponentControl>("Tarvelin.Vehicle", "VyrComponentControl");

    // 3. "Tarvelin.Controllers", uncreatable
    refOnly<MissionController>(kTarvelinControllers, "MissionController");
    // Sections 3, 14 and 16 all add to "Tarvelin.Controllers". The three types here can only be
    // referred to, while those of the later sections are created by QML itself.
    refOnly<GeoFenceController>(kTarvelinControllers, "GeoFenceController");
    refOnly<RallyPointController>(kTarvelinControllers, "RallyPointController");

    // 4. "Tarvelin", uncreatable
    // refOnly<MissionItem>(kTarvelin, "MissionItem");                               // plan model
    refOnly<VisualMissionItem>(kTarvelin, "VisualMissionItem");
    refOnly<FlightPathSegment>(kTarvelin, "FlightPathSegment");
    // Registered so that QML knows the type of the list objects C++ hands to it; an empty list
    // can't be made from QML.
    refOnly<QmlObjectListModel>(kTarvelin, "QmlObjectListModel");
    refOnly<MissionCommandTree>(kTarvelin, "MissionCommandTree");
    refOnly<CameraCalc>(kTarvelin, "CameraCalc");
    refOnly<LogReplayLink>(kTarvelin, "LogReplayLink");
    refOnly<InstrumentValueData>(kTarvelin, "InstrumentValueData");

    // 5. "Tarvelin", creatable
    creatable<LogReplayLinkController>(kTarvelin, "LogReplayLinkController");

    // 6. "Tarvelin", uncreatable
    refOnly<MAVLinkChartController>(kTarvelin, "MAVLinkChart");

    // 7. "Tarvelin.AutoPilotPlugin", uncreatable
    refOnly<AutoPilotPlugin>("Tarvelin.AutoPilotPlugin", "AutoPilotPlugin");
    refOnly<VehicleComponent>("Tarvelin.AutoPilotPlugin", "VehicleComponent");

    // 8. "Tarvelin.JoystickManager", uncreatable
    refOnly<JoystickManager>("Tarvelin.JoystickManager", "JoystickManager");
    refOnly<Joystick>("Tarvelin.JoystickManager", "Joystick");

    // 9. "Tarvelin.VyrPositionManager", uncreatable
    refOnly<VyrPositionManager>("Tarvelin.VyrPositionManager", "VyrPositionManager");

    // 10. "Tarvelin.FactControls", uncreatable
    refOnly<FactValueSliderListModel>("Tarvelin.FactControls", "FactValueSliderListModel");

    // 11. "Tarvelin.FlightMap", uncreatable
    refOnly<VyrMapPolygon>("Tarvelin.FlightMap", "VyrMapPolygon");
    refOnly<VyrGeoBoundingCube>("Tarvelin.FlightMap", "VyrGeoBoundingCube");
    // Section 13 adds the creatable types of this same module. Whether a type can be created is
    // decided for each type, not for the module.
    refOnly<TrajectoryPoints>("Tarvelin.FlightMap", "TrajectoryPoints");

    // 12. "Tarvelin.Templates"
    refOnly<FactValueGrid>("Tarvelin.Templates", "FactValueGrid");
    // Of the two types in this module, QML can instantiate only this one; FactValueGrid stays a
    // name for reference.
    creatable<HorizontalFactValueGrid>("Tarvelin.Templates", "HorizontalFactValueGrid");

    // 13. "Tarvelin.FlightMap", creatable
    creatable<VyrMapCircle>("Tarvelin.FlightMap", "VyrMapCircle");
    creatable<VehiclePlanOverlay>("Tarvelin.FlightMap", "VehiclePlanOverlay");

    // 14. "Tarvelin.Controllers", creatable
    creatable<ParameterEditorController>(kTarvelinControllers, "ParameterEditorController");
    creatable<ESP8266ComponentController>(kTarvelinControllers, "ESP8266ComponentController");
    // The same class is registered again in section 17 as a singleton. The two don't collide
    // because the module URIs differ: this entry gives QML a separate object for each declaration,
    // the other one shared object for each engine.
    creatable<ScreenToolsController>(kTarvelinControllers, "ScreenToolsController");
    // QML creates this one without arguments, so the toolbox reaches it through vyrQmlToolbox()
    // instead of a constructor parameter.
    creatable<PlanMasterController>(kTarvelinControllers, "PlanMasterController");
    creatable<VyrFileDialogController>(kTarvelinControllers, "VyrFileDialogController");
    creatable<RCChannelMonitorController>(kTarvelinControllers, "RCChannelMonitorController");
    creatable<JoystickConfigController>(kTarvelinControllers, "JoystickConfigController");
    creatable<LogDownloadController>(kTarvelinControllers, "LogDownloadController");
    // The log list's rows, as its get() hands them to QML.
    qRegisterMetaType<VyrLogEntry*>("VyrLogEntry*");
    creatable<SyslinkComponentController>(kTarvelinControllers, "SyslinkComponentController");
    creatable<EditPositionDialogController>(kTarvelinControllers, "EditPositionDialogController");
    creatable<RCToParamDialogController>(kTarvelinControllers, "RCToParamDialogController");
    creatable<APMAirframeComponentController>(kTarvelinControllers, "APMAirframeComponentController");
    creatable<AirframeComponentController>(kTarvelinControllers, "AirframeComponentController");
    creatable<APMSubMotorComponentController>(kTarvelinControllers, "APMSubMotorComponentController");
    creatable<APMFollowComponentController>(kTarvelinControllers, "APMFollowComponentController");

    // 15. "Tarvelin.Controls", creatable
    creatable<TerrainProfile>(kTarvelinControls, "TerrainProfile");
    creatable<ToolStripAction>(kTarvelinControls, "ToolStripAction");
    creatable<ToolStripActionList>(kTarvelinControls, "ToolStripActionList");

    // 16. "Tarvelin.Controllers", creatable
    creatable<FirmwareUpgradeController>(kTarvelinControllers, "FirmwareUpgradeController");
    creatable<GeoTagController>(kTarvelinControllers, "GeoTagController");
    creatable<MavlinkConsoleController>(kTarvelinControllers, "MavlinkConsoleController");
    creatable<MAVLinkInspectorController>(kTarvelinControllers, "MAVLinkInspectorController");

    // 17. Singletons: one object per QML engine, made on first use, owned by the engine.
    qmlRegisterSingletonType<TarvelinQmlGlobal>(kTarvelin, 1, 0, "Tarvelin",
        [app, toolbox](QQmlEngine*, QJSEngine*) -> QObject* {
            // Runs long after the registration has returned, so the lambda captures the two
            // pointers by value. The objects they point to must still exist when an engine first
            // uses the singleton. With two engines this code runs twice and each engine gets its
            // own object. In QML the singleton has the same name as its module, so "import
            // Tarvelin 1.0" is followed by expressions that start with "Tarvelin.".
            auto* global = new TarvelinQmlGlobal(app, toolbox);
            // The toolbox is handed over before the object is returned, so QML never sees the
            // singleton without this step done.
            global->setToolbox(toolbox);
            return global;
        });
    qmlRegisterSingletonType<ScreenToolsController>("Tarvelin.ScreenToolsController", 1, 0, "ScreenToolsController",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new ScreenToolsController(); });
    // Registers the enum under its qualified name, which is how Qt's meta-object system looks it
    // up when a value of this type travels through a QVariant, an invokable method or a queued
    // signal.
    qRegisterMetaType<ShapeFileHelper::ShapeType>("ShapeFileHelper::ShapeType");
    qmlRegisterSingletonType<ShapeFileHelper>("Tarvelin.ShapeFileHelper", 1, 0, "ShapeFileHelper",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new ShapeFileHelper(); });
    VyrMAVLink::registerQmlTypes(); // "MAVLink" singleton of the module "MAVLink"
}
