/*
 * Declares the base class of the tools and the toolbox that holds them. A tool's life has two
 * steps: construction, which gives it the application and a parent, and setToolbox, which gives it
 * access to its siblings through the toolbox getters. The toolbox keeps plain pointers for lookup,
 * while the QObject parent link does the deleting.
 */
#pragma once

#include <QObject>

class VyrApplication;
// Needed ahead of its definition because VyrTool takes and stores a pointer to it.
class VyrToolbox;

// Pointers need no more than these declarations, so this header doesn't pull in the tools'
// headers. Code that calls a method on a returned tool must include that tool's own header.
class ADSBVehicleManager;
class AirspaceManager;
class AudioOutput;
class FactSystem;
class FirmwarePluginManager;
class FollowMe;
class GPSManager;
class JoystickManager;
class LinkManager;
class MAVLinkLogManager;
class MAVLinkProtocol;
class MissionCommandTree;
class MultiVehicleManager;
class SettingsManager;
class UASMessageHandler;
class VideoManager;
class VyrCorePlugin;
class VyrImageProvider;
class VyrMapEngineManager;
class VyrPositionManager;

/// Base of every application-wide service. A tool is constructed with the application and
/// the toolbox (which becomes its QObject parent) but can reach other tools only from
/// setToolbox() on, which the application calls once all tools exist.
class VyrTool : public QObject
{
    Q_OBJECT

public:
    VyrTool(VyrApplication* app, VyrToolbox* toolbox);

    /// Stores the toolbox; every override calls this first.
    virtual void setToolbox(VyrToolbox* toolbox);

protected:
    // Set by the constructor, so it can be used before setToolbox; the tool does not own it.
    VyrApplication* _app     = nullptr;
    // Null between construction and setToolbox. Don't use it in a tool's destructor when the
    // toolbox is deleting its children: that happens in the QObject base destructor, after the
    // VyrToolbox part has ended.
    VyrToolbox*     _toolbox = nullptr;
};

/// Owns the twenty application-wide tools, created in a fixed order.
class VyrToolbox : public QObject
{
    Q_OBJECT

public:
    // Leaves the tools created but not connected; setChildToolboxes must follow before they are
    // used together.
    explicit VyrToolbox(VyrApplication* app);

    /// Calls setToolbox on every tool in the wiring order.
    void setChildToolboxes();

    // The getters hand out the stored pointer without a check or a transfer of ownership, so
    // callers must not delete the result. While the constructor runs, a getter can still return
    // null.
    AudioOutput*            audioOutput() const             { return _audioOutput; }
    FactSystem*             factSystem() const              { return _factSystem; }
    FirmwarePluginManager*  firmwarePluginManager() const   { return _firmwarePluginManager; }
    GPSManager*             gpsManager() const              { return _gpsManager; }
    VyrImageProvider*       imageProvider() const           { return _imageProvider; }
    JoystickManager*        joystickManager() const         { return _joystickManager; }
    LinkManager*            linkManager() const             { return _linkManager; }
    MAVLinkProtocol*        mavlinkProtocol() const         { return _mavlinkProtocol; }
    MissionCommandTree*     missionCommandTree() const      { return _missionCommandTree; }
    MultiVehicleManager*    multiVehicleManager() const     { return _multiVehicleManager; }
    VyrMapEngineManager*    mapEngineManager() const        { return _mapEngineManager; }
    UASMessageHandler*      uasMessageHandler() const       { return _uasMessageHandler; }
    FollowMe*               followMe() const                { return _followMe; }
    VyrPositionManager*     positionManager() const         { return _positionManager; }
    VideoManager*           videoManager() const            { return _videoManager; }
    MAVLinkLogManager*      mavlinkLogManager() const       { return _mavlinkLogManager; }
    VyrCorePlugin*          corePlugin() const              { return _corePlugin; }
    SettingsManager*        settingsManager() const         { return _settingsManager; }
    AirspaceManager*        airspaceManager() const         { return _airspaceManager; }
    ADSBVehicleManager*     adsbVehicleManager() const      { return _adsbVehicleManager; }

private:
    // The null initializers matter during construction, when a tool may ask for one that comes
    // later: it gets null and not an indeterminate pointer. The order of these members has no
    // effect on creation or destruction, which follow the constructor's body.
    AudioOutput*            _audioOutput            = nullptr;
    FactSystem*             _factSystem             = nullptr;
    FirmwarePluginManager*  _firmwarePluginManager  = nullptr;
    GPSManager*             _gpsManager             = nullptr;
    VyrImageProvider*       _imageProvider          = nullptr;
    JoystickManager*        _joystickManager        = nullptr;
    LinkManager*            _linkManager            = nullptr;
    MAVLinkProtocol*        _mavlinkProtocol        = nullptr;
    MissionCommandTree*     _missionCommandTree     = nullptr;
    MultiVehicleManager*    _multiVehicleManager    = nullptr;
    VyrMapEngineManager*    _mapEngineManager       = nullptr;
    UASMessageHandler*      _uasMessageHandler      = nullptr;
    FollowMe*               _followMe               = nullptr;
    VyrPositionManager*     _positionManager        = nullptr;
    VideoManager*           _videoManager           = nullptr;
    MAVLinkLogManager*      _mavlinkLogManager      = nullptr;
    VyrCorePlugin*          _corePlugin             = nullptr;
    SettingsManager*        _settingsManager        = nullptr;
    AirspaceManager*        _airspaceManager        = nullptr;
    ADSBVehicleManager*     _adsbVehicleManager     = nullptr;
};
