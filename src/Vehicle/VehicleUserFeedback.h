#pragma once

#include <QString>

/// Where the vehicle core's user texts and spoken announcements go: the application's message
/// display (VyrApplication::showAppMessage), its critical vehicle message display
/// (VyrApplication::showCriticalVehicleMessage) and the audio tool (AudioOutput::say). Tests
/// install their own to see what a user would have seen and heard.
class VehicleUserFeedback
{
public:
    virtual ~VehicleUserFeedback() = default;

    /// Shows text to the user with an empty title.
    virtual void showAppMessage(const QString& text);

    /// Shows a vehicle's critical status text.
    virtual void showCriticalVehicleMessage(const QString& text);

    /// Asks the main window for its vehicle setup view, through the event queue (never inside
    /// the caller).
    virtual void showSetupView();

    /// Speaks text (the caller has already put it in lower case).
    virtual void say(const QString& text);

    /// The installed feedback; the application's unless a test installed another one.
    static VehicleUserFeedback* instance();

    /// Installs feedback (not owned); nullptr goes back to the application's.
    static void setInstance(VehicleUserFeedback* feedback);
};
