/*
 * Turns a JSON file into a list of commands and sends one of them to a vehicle on request. load()
 * refuses the whole file when its frame is wrong, then checks the entries one by one, so a loaded
 * command has an id that fits the 16-bit command field. sendToVehicle() does not check the id
 * again and passes on the seven parameters as stored.
 */
#include "JoystickMavCommand.h"

#include "Vehicle.h"
#include "VyrLoggingCategory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

VYR_LOGGING_CATEGORY(JoystickMavCommandLog, "JoystickMavCommandLog")

namespace {
constexpr qint64 kMaxFileBytes = 1024 * 1024;
constexpr int    kMaxCommands  = 1000;
}

QString JoystickMavCommand::defaultFilePath()
{
    return QFileInfo(QSettings().fileName()).absoluteDir().filePath(QStringLiteral("JoystickMavCommands.json"));
}

QList<JoystickMavCommand> JoystickMavCommand::load(const QString& fileName)
{
    qCDebug(JoystickMavCommandLog) << "Loading" << fileName;
    QList<JoystickMavCommand> result;

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(JoystickMavCommandLog) << "Could not open" << fileName;
        return result;
    }
    // Checked before readAll(), so an oversized file is never read into memory. Exactly 1048576
    // bytes is still accepted.
    if (file.size() > kMaxFileBytes) {
        qCWarning(JoystickMavCommandLog) << fileName << ": file too large," << file.size() << "bytes";
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (doc.isNull()) {
        qCWarning(JoystickMavCommandLog) << fileName << "Unable to open json document" << parseError.errorString();
        return result;
    }

    const QJsonObject root = doc.object();
    // toInt() gives 0 for a missing or non-numeric version, and a document whose root is an array
    // yields an empty object here. Both end in the version warning.
    const int version = root.value(QStringLiteral("version")).toInt();
    if (version != 1) {
        qCWarning(JoystickMavCommandLog) << fileName << ": invalid version" << version;
        return result;
    }
    const QJsonValue commandsValue = root.value(QStringLiteral("commands"));
    if (!commandsValue.isArray()) {
        qCWarning(JoystickMavCommandLog) << fileName << ": 'commands' is not an array";
        return result;
    }

    const QJsonArray commands = commandsValue.toArray();
    for (const QJsonValue& value : commands) {
        if (!value.isObject()) {
            qCWarning(JoystickMavCommandLog) << fileName << ": 'commands' should contain objects";
            // Commands read so far are kept: a valid object, then the number 5, then another valid
            // object gives a list of one.
            return result;
        }
        // Counts accepted commands, not array elements, so skipped entries do not use up the
        // limit. A file with exactly 1000 valid commands loads without this warning.
        if (result.count() >= kMaxCommands) {
            qCWarning(JoystickMavCommandLog) << fileName << ": more than" << kMaxCommands << "commands, the rest is left out";
            return result;
        }
        const QJsonObject object = value.toObject();
        if (!object.contains(QStringLiteral("id"))) {
            qCWarning(JoystickMavCommandLog) << fileName << ": 'id' is required";
            continue;
        }
        if (!object.contains(QStringLiteral("name"))) {
            qCWarning(JoystickMavCommandLog) << fileName << ": 'name' is required";
            continue;
        }
        // A number outside the command range would be cut to 16 bits on the wire and send
        // another command than the one named.
        const double id = object.value(QStringLiteral("id")).toDouble(-1);
        // The default of -1 makes an id that is not a JSON number fail, so "400" in quotes is
        // refused. 400 passes, 65536 is out of range, and 400.5 becomes 400 in the cast and no
        // longer matches. The range tests come first because casting a double that does not fit an
        // int is undefined.
        if (id < 0 || id > 65535 || id != static_cast<double>(static_cast<int>(id))) {
            qCWarning(JoystickMavCommandLog) << fileName << ": 'id' must be a command number from 0 to 65535";
            continue;
        }
        JoystickMavCommand command;
        command._id = static_cast<int>(id);
        command._name = object.value(QStringLiteral("name")).toString();
        command._showError = object.value(QStringLiteral("showError")).toBool(false);
        // The keys count from 1 and the array from 0: "param1" fills element 0 and "param7"
        // element 6. A parameter left out keeps the 0 it was initialised with.
        for (int index = 1; index <= 7; index++) {
            const QString key = QStringLiteral("param%1").arg(index);
            if (object.contains(key)) {
                command._params[static_cast<size_t>(index - 1)] = static_cast<float>(object.value(key).toDouble());
            }
        }
        qCDebug(JoystickMavCommandLog) << object;
        result.append(command);
    }
    return result;
}

void JoystickMavCommand::sendToVehicle(Vehicle* vehicle) const
{
    if (!vehicle) {
        return;
    }
    vehicle->sendMavCommand(vehicle->defaultComponentId(), static_cast<MAV_CMD>(_id), _showError,
                            _params[0], _params[1], _params[2], _params[3], _params[4], _params[5], _params[6]);
}
