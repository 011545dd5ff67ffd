#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <array>

Q_DECLARE_LOGGING_CATEGORY(JoystickMavCommandLog)

class Vehicle;

/// A MAVLink command that a joystick button sends, read from "JoystickMavCommands.json".
class JoystickMavCommand
{
public:
    /// The commands of the file, in file order; empty (with a warning) when the file cannot be
    /// read, is no JSON, has another version or no "commands" array. Reading stops at the first
    /// element that is not an object; objects without "id" or "name" are skipped.
    static QList<JoystickMavCommand> load(const QString& fileName);
    /// The path of the command file: next to the settings file, never the working folder.
    static QString defaultFilePath();

    QString name() const        { return _name; }
    int     id() const          { return _id; }
    bool    showError() const   { return _showError; }
    float   param(int index) const { return index >= 1 && index <= 7 ? _params[static_cast<size_t>(index - 1)] : 0.0f; }

    /// Sends the command to the vehicle's default component (GUI thread).
    void sendToVehicle(Vehicle* vehicle) const;

private:
    QString                 _name;
    int                     _id         = 0;
    bool                    _showError  = false;
    std::array<float, 7>    _params{};
};
