// The vehicle's one-second tick: it asks the vehicle for its flight information and, when the
// user enabled it, writes all of the vehicle's facts as they are shown (cooked and formatted)
// as one line of a comma-separated file, one file per vehicle and connection.

#include "Vehicle.h"

#include "AppSettings.h"
#include "SettingsManager.h"
#include "VyrApplication.h"

#include <QDateTime>
#include <QDir>
#include <QTextStream>

#include <atomic>

namespace {

constexpr int kCsvLogTickMSecs = 1000;
constexpr float kFlightInformationRequestTag = 12345;
/// Refusals in a row (MAV_RESULT_DENIED or MAV_RESULT_FAILED) after which a vehicle is no longer
/// asked for its flight information: such a vehicle could answer only if its state changed.
constexpr int kFlightInformationMaxRefusals = 3;

/// One counter for all vehicles of the process; it wraps from 65535 to 0.
std::atomic<uint16_t> flightInformationCounter{0};

/// A field as RFC 4180 writes it: quoted, with doubled quotes, when it holds the separator, a
/// quote or a line break, so that every line keeps the header's number of fields.
QString csvField(const QString& value)
{
    if (value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
        value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
        QString quoted = value;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return value;
}

} // namespace

void Vehicle::_startCsvLogTick()
{
    _csvLogTimer.setInterval(kCsvLogTickMSecs);
    _csvLogTimer.setSingleShot(false);
    connect(&_csvLogTimer, &QTimer::timeout, this, &Vehicle::_csvLogTick);
    connect(this, &Vehicle::mavCommandResult, this, &Vehicle::_handleFlightInformationResult);
    _csvLogTimer.start();
}

void Vehicle::_handleFlightInformationResult(int vehicleId, int /*component*/, int command, int result, int failureCode)
{
    if (vehicleId != _id || command != MAV_CMD_REQUEST_FLIGHT_INFORMATION || failureCode != MavCmdResultAnswered) {
        return;
    }
    switch (result) {
    case MAV_RESULT_UNSUPPORTED:
        _flightInformationRefused = true;
        break;
    case MAV_RESULT_DENIED:
    case MAV_RESULT_FAILED:
        if (++_flightInformationFailures >= kFlightInformationMaxRefusals) {
            _flightInformationRefused = true;
        }
        break;
    case MAV_RESULT_ACCEPTED:
        _flightInformationFailures = 0;
        break;
    default:
        break;
    }
    if (_flightInformationRefused) {
        qCDebug(VehicleLog) << "Flight information not supported by the vehicle: no longer requested, result" << result;
    }
}

QString Vehicle::csvLogFileName() const
{
    return _csvLogFile.isOpen() ? _csvLogFile.fileName() : QString();
}

void Vehicle::_csvLogTick()
{
    if (!VyrApplication::runningUnitTests() && !_flightInformationRefused) {
        const uint16_t counter = flightInformationCounter.fetch_add(1);
        sendMavCommand(MAV_COMP_ID_AUTOPILOT1, MAV_CMD_REQUEST_FLIGHT_INFORMATION, false /* showError */,
                       kFlightInformationRequestTag, counter);
    }

    AppSettings* appSettings = _settingsManager ? _settingsManager->appSettings() : nullptr;
    if (!appSettings) {
        return;
    }

    if (!_csvLogFile.isOpen() && (_armed || appSettings->telemetrySaveNotArmed()->rawValue().toBool())) {
        _initializeCsv();
    }
    if (!_csvLogFile.isOpen()) {
        return;
    }

    // A battery that reports after the file was opened needs columns the header does not
    // have: continue in a new file with a full header. Files are named by the second, so
    // within the second of the open file the line keeps the old columns.
    if (_nameToFactGroupMap.keys() != _csvLogGroupNames) {
        const QString currentName = _csvLogFile.fileName();
        const QString newName = QDir(appSettings->telemetrySavePath()).absoluteFilePath(
            QStringLiteral("%1 vehicle%2.csv").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"))).arg(_id));
        if (newName != currentName) {
            _closeCsv();
            _initializeCsv();
            if (!_csvLogFile.isOpen()) {
                return;
            }
        }
    }
    _writeCsvLine();
}

void Vehicle::_initializeCsv()
{
    AppSettings* appSettings = _settingsManager ? _settingsManager->appSettings() : nullptr;
    if (!appSettings || !appSettings->saveCsvTelemetry()->rawValue().toBool()) {
        return;
    }

    // Without a save folder the name would resolve against the working folder: no file.
    const QString folder = appSettings->telemetrySavePath();
    if (folder.isEmpty()) {
        if (!_csvNoFolderWarned) {
            _csvNoFolderWarned = true;
            qCWarning(VehicleLog) << "No telemetry save folder set, csv logging is off until one is set";
        }
        return;
    }
    _csvNoFolderWarned = false;

    const QString fileName = QStringLiteral("%1 vehicle%2.csv")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")))
                                 .arg(_id);
    _csvLogFile.setFileName(QDir(folder).absoluteFilePath(fileName));
    if (!_csvLogFile.open(QIODevice::Append)) {
        qCWarning(VehicleLog) << "unable to open file for csv logging, Stopping csv logging!";
        return;
    }

    _csvLogGroupNames = _nameToFactGroupMap.keys();
    _csvLogColumns    = _csvColumnNames();
    qCDebug(VehicleLog) << "Facts logged to csv:" << _csvLogColumns;

    QStringList header;
    for (const QString& column : qAsConst(_csvLogColumns)) {
        header << csvField(column);
    }
    QTextStream stream(&_csvLogFile);
    stream << "Timestamp," << header.join(QLatin1Char(',')) << "\n";
    stream.flush();
}

void Vehicle::_closeCsv()
{
    _csvLogFile.close();
    _csvLogGroupNames.clear();
    _csvLogColumns.clear();
}

QStringList Vehicle::_csvColumnNames() const
{
    QStringList columns = _factNames;
    for (auto it = _nameToFactGroupMap.constBegin(); it != _nameToFactGroupMap.constEnd(); ++it) {
        for (const QString& factName : it.value()->factNames()) {
            columns << QStringLiteral("%1.%2").arg(it.key(), factName);
        }
    }
    return columns;
}

void Vehicle::_writeCsvLine()
{
    QStringList fields;
    fields << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    for (const QString& column : qAsConst(_csvLogColumns)) {
        const int dot = column.indexOf(QLatin1Char('.'));
        Fact* fact = nullptr;
        if (dot < 0) {
            fact = _nameToFactMap.value(column, nullptr);
        } else if (FactGroup* group = _nameToFactGroupMap.value(column.left(dot), nullptr)) {
            fact = group->getFact(column.mid(dot + 1));
        }
        fields << (fact ? csvField(fact->cookedValueString()) : QString());
    }
    QTextStream stream(&_csvLogFile);
    stream << fields.join(QLatin1Char(',')) << "\n";
    stream.flush();
}
