#include "TelemetryLog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

namespace TelemetryLog {

QString runningLogNameTemplate()
{
    return QStringLiteral("FlightDataXXXXXX.mavlink");
}

bool isRunningLogFileName(const QString& fileName)
{
    static const QRegularExpression re(QStringLiteral("\\AFlightData[0-9]{6}\\.mavlink\\z"));
    return re.match(fileName).hasMatch();
}

QStringList runningLogFiles(const QString& folder)
{
    QStringList result;
    if (folder.isEmpty()) {
        return result;   // never the working folder
    }
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QStringList{QStringLiteral("FlightData*.mavlink")},
                                                    QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& info : entries) {
        if (isRunningLogFileName(info.fileName())) {
            result.append(info.absoluteFilePath());
        }
    }
    return result;
}

quint64 timestampForMSecs(qint64 msecsSinceEpoch)
{
    return static_cast<quint64>(msecsSinceEpoch) * 1000u;
}

QByteArray makeRecord(quint64 timestampUsecs, const char* data, int length)
{
    QByteArray record(kTimestampSize + length, Qt::Uninitialized);
    qToBigEndian<quint64>(timestampUsecs, record.data());
    if (length > 0) {
        memcpy(record.data() + kTimestampSize, data, static_cast<size_t>(length));
    }
    return record;
}

QByteArray makeRecord(quint64 timestampUsecs, const QByteArray& data)
{
    return makeRecord(timestampUsecs, data.constData(), data.size());
}

quint64 readTimestamp(const char* data)
{
    return qFromBigEndian<quint64>(data);
}

} // namespace TelemetryLog
