/*
 * Builds the application's tools and connects them in two passes. The constructor creates each
 * tool with the toolbox as its parent, and setChildToolboxes later hands each one the toolbox
 * pointer. Because the second pass starts when all pointers are set, a tool may fetch any other
 * from its setToolbox, although that other tool may not have had its own setToolbox call yet.
 */
#include "VyrToolbox.h"

#include "ADSBVehicleManager.h"
#include "AirspaceManager.h"
#include "AudioOutput.h"
#include "FactSystem.h"
#include "FirmwarePluginManager.h"
#include "FollowMe.h"
#include "GPSManager.h"
#include "JoystickManager.h"
#include "LinkManager.h"
#include "MAVLinkLogManager.h"
#include "MAVLinkProtocol.h"
#include "MissionCommandTree.h"
#include "MultiVehicleManager.h"
#include "SettingsManager.h"
#include "UASMessageHandler.h"
#include "VideoManager.h"
#include "VyrCorePlugin.h"
#include "VyrImageProvider.h"
#include "VyrMapEngineManager.h"
#include "VyrPositionManager.h"

// The toolbox is used here only as the QObject parent; _toolbox stays null until setToolbox, so a
// derived constructor can't use it.
VyrTool::VyrTool(VyrApplication* app, VyrToolbox* toolbox)
    : QObject(toolbox)
    , _app(app)
{
}

void VyrTool::setToolbox(VyrToolbox* toolbox)
{
    // An override that skips this base call leaves _toolbox null for the tool's whole life.
    _toolbox = toolbox;
}

// The toolbox has no parent itself, so whoever creates it must delete it. Each member is assigned
// after its tool's constructor returns, so a getter called from such a constructor gives null for
// that tool and for those below it.
VyrToolbox::VyrToolbox(VyrApplication* app)
    : QObject(nullptr)
{
    // Creation order matters: tools are destroyed in this order too.
    _settingsManager = new SettingsManager(app, this);
    _corePlugin = new VyrCorePlugin(app, this);
    _audioOutput = new AudioOutput(app, this);
    _factSystem = new FactSystem(app, this);
    _firmwarePluginManager = new FirmwarePluginManager(app, this);
    _gpsManager = new GPSManager(app, this);
    _imageProvider = new VyrImageProvider(app, this);
    _joystickManager = new JoystickManager(app, this);
    _linkManager = new LinkManager(app, this);
    _mavlinkProtocol = new MAVLinkProtocol(app, this);
    _missionCommandTree = new MissionCommandTree(app, this);
    _multiVehicleManager = new MultiVehicleManager(app, this);
    _mapEngineManager = new VyrMapEngineManager(app, this);
    _uasMessageHandler = new UASMessageHandler(app, this);
    _positionManager = new VyrPositionManager(app, this);
    _followMe = new FollowMe(app, this);
    // The only tool made through another one: _corePlugin must already exist here, and it chooses
    // the object that is returned.
    _videoManager = _corePlugin->makeVideoManager(app, this);
    _mavlinkLogManager = new MAVLinkLogManager(app, this);
    _adsbVehicleManager = new ADSBVehicleManager(app, this);
    _airspaceManager = new AirspaceManager(app, this);
}

// Call this once construction has finished, since each pointer is used without a null test. A new
// tool needs a line here as well as in the constructor.
void VyrToolbox::setChildToolboxes()
{
    // Wiring order: as creation, except FollowMe before the position manager and the
    // airspace manager before the ADS-B manager.
    _settingsManager->setToolbox(this);
    _corePlugin->setToolbox(this);
    _audioOutput->setToolbox(this);
    _factSystem->setToolbox(this);
    _firmwarePluginManager->setToolbox(this);
    _gpsManager->setToolbox(this);
    _imageProvider->setToolbox(this);
    _joystickManager->setToolbox(this);
    _linkManager->setToolbox(this);
    _mavlinkProtocol->setToolbox(this);
    _missionCommandTree->setToolbox(this);
    _multiVehicleManager->setToolbox(this);
    _mapEngineManager->setToolbox(this);
    _uasMessageHandler->setToolbox(this);
    _followMe->setToolbox(this);
    _positionManager->setToolbox(this);
    _videoManager->setToolbox(this);
    _mavlinkLogManager->setToolbox(this);
    _airspaceManager->setToolbox(this);
    _adsbVehicleManager->setToolbox(this);
}
