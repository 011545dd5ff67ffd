#pragma once

#include "MAVLinkLib.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>

class AutopilotVersionResponder;
class FakeSecretStore;
class MockMissionServer;
class MockParamServer;
class MockVehiclePeer;
class QQuickItem;
class QQuickWindow;
class VyrApplication;

/// A setup page file in a window of its own (under the X server of a window test, see
/// WindowTestSupport) against a scripted vehicle on loopback UDP: the application's user
/// interface is started once, a vehicle is connected with the parameters a test gives and its
/// parameters are waited for, a page is opened by its qrc URL, its controls are clicked, chosen
/// and typed into with the mouse and keyboard, and the PARAM_SETs that reach the vehicle are
/// read back in the vehicle's own wire form. Warnings about qrc files are collected meanwhile.
/// One object per test program; it lives inside the VyrApplication.
class SetupPageWindow
{
public:
    /// `screenshotDir`: where grab() saves its images (made when missing).
    SetupPageWindow(VyrApplication* app, const QString& screenshotDir);
    ~SetupPageWindow();

    /// Starts the application's user interface; false when that failed.
    bool start();

    struct VehicleSpec {
        MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_ARDUPILOTMEGA;
        MAV_TYPE      type = MAV_TYPE_QUADROTOR;
        /// AUTOPILOT_VERSION's flight_sw_version: major << 24 | minor << 16 | patch << 8 | type.
        uint32_t      flightSwVersion = (4u << 24) | (3u << 16) | FIRMWARE_VERSION_TYPE_OFFICIAL;
        /// Adds the vehicle's parameters (the setup-complete set is already in).
        std::function<void(MockParamServer& params)> addParams;
    };
    /// The flightSwVersion of an official release.
    static constexpr uint32_t releaseVersion(uint32_t major, uint32_t minor, uint32_t patch)
    {
        return (major << 24) | (minor << 16) | (patch << 8) | FIRMWARE_VERSION_TYPE_OFFICIAL;
    }
    /// A PX4 1.14 quadrotor, whose parameter metadata is `metaDataXml`, written first where the
    /// program keeps the PX4 metadata file it downloaded (the run's own settings folder).
    static VehicleSpec px4QuadWithMetaData(const QByteArray& metaDataXml);
    /// Connects a new vehicle over a new UDP link and waits until its parameters are ready.
    /// An ArduPilot vehicle speaks parameters as float numbers, as the real one does.
    bool connectVehicle(const VehicleSpec& spec);
    /// Closes the page, disconnects every link and waits until the vehicle is gone.
    bool disconnectVehicle();

    MockParamServer* params() const { return _params.get(); }
    MockVehiclePeer* peer() const { return _peer.get(); }
    /// The vehicle's mission, fence and rally points (its mission protocol).
    MockMissionServer* mission() const { return _mission.get(); }

    bool openPage(const QString& qrcUrl);
    /// Opens a setup page in the application's main window (1280x800) the way an operator does:
    /// advanced mode switched on first with the Summary gesture where it is off, then the page's
    /// button (named as its component) clicked; true once an item named `pageItem` shows.
    bool openSetupPage(const QString& componentName, const QString& pageItem);
    /// Opens a page as the operator does: the main window at the program's default size
    /// (1280x800) shows its setup view through the tool bar, and its button `buttonObjectName`
    /// (for example "componentButton_Power" or "parametersButton") is clicked. False when the
    /// button or the page did not show.
    bool openInSetupView(const QString& buttonObjectName);
    void closePage();
    /// The page's window while a page is open, else the application's main window: find,
    /// click, choose, type and grab work in it (the main window through its own navigation).
    QQuickWindow* window() const;
    QQuickItem*   page() const { return _page.get(); }
    /// Clicks the setup view's "Summary" button `count` times `intervalMs` apart, at the pace of
    /// an operator: quick pairs are double clicks (see WindowTestSupport::clickAtPace).
    void clickSummary(int count, int intervalMs);
    /// Turns the main window's advanced mode on with the Summary gesture; false when it stayed off.
    bool advancedMode();

    /// Shows the main window's view `viewName` ("fly", "plan", "setup", "analyze", "settings")
    /// through its tool bar button; false when the view did not become the current one.
    bool showView(const QString& viewName);
    /// Shows the main window's General settings page through the tool bar and the page list.
    bool openGeneralSettings();
    /// The control named `control` (for example "factCheckBox", "factComboBox" or
    /// "factTextField") of the row of the setting `setting` on the open settings page,
    /// scrolled into view with the wheel; null when there is none.
    QQuickItem* settingControl(const QString& setting, const QString& control);
    /// Opens the General settings page and clicks the check box of the setting; true once it
    /// shows the other state.
    bool toggleSetting(const QString& setting);

    /// Scrolls the page (a setup page, a settings page of the main window, or a dialog whose
    /// content scrolls) with the mouse wheel over it until `item` is wholly inside the page's
    /// visible area; false when it could not be brought there.
    bool scrollTo(QQuickItem* item) const;
    /// Whether `item` lies wholly inside the visible area of the page that holds it.
    bool inView(QQuickItem* item) const;

    /// The first visible item named `objectName` in the window, else null.
    QQuickItem* find(const QString& objectName) const;
    /// Waits (30 s at most) for a visible item with the name and a size.
    QQuickItem* waitFor(const QString& objectName) const;
    void click(QQuickItem* item) const;
    /// Opens a combo box with the mouse and clicks its entry showing `text`; false when the
    /// popup did not open or had no such entry.
    bool choose(QQuickItem* comboBox, const QString& text) const;
    /// The texts of a combo box's entries.
    QStringList entries(QQuickItem* comboBox) const;
    /// Clicks a text field, replaces its text by typing `text` and presses Return.
    void type(QQuickItem* textField, const QString& text) const;
    void grab(const QString& name) const;

    /// The value the vehicle holds for the parameter (null when it has none).
    QVariant vehicleValue(const QString& name) const;
    /// The vehicle changes a value on its own and announces it; true once the ground station
    /// holds the new value.
    bool setOnVehicle(const QString& name, const QVariant& value);
    /// The number of PARAM_SETs received so far.
    int setCount() const;
    /// The PARAM_SETs since the index, as "NAME=value" (the value read by the set's own type).
    QStringList setsSince(int first) const;
    /// Waits until `count` sets arrived since `first`, then a little longer for any surplus.
    QStringList waitForSets(int first, int count) const;

    /// The collected warnings that name a qrc file.
    static QStringList qmlWarnings();

private:
    /// The main window at 1280x800, its setup view shown through the tool bar.
    bool _showSetupViewInMainWindow();

    VyrApplication*                             _app;
    QString                                     _screenshotDir;
    std::unique_ptr<FakeSecretStore>            _secrets;
    QTemporaryDir                               _mapCache;
    std::unique_ptr<MockVehiclePeer>            _peer;
    std::unique_ptr<AutopilotVersionResponder>  _version;
    std::unique_ptr<MockParamServer>            _params;
    std::unique_ptr<MockMissionServer>          _mission;
    std::unique_ptr<QQuickWindow>               _window;
    bool                                        _pageInSetupView = false;   ///< a page is open in the main window
    std::unique_ptr<QQuickItem>                 _page;
    bool                                        _floatValues = false;
    int                                         _links = 0;
};
