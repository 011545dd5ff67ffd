/*
 * Stores which log file a replay link plays, in memory and under one settings key, and carries the
 * name over when a configuration is duplicated or copied back.
 */
#include "LogReplayLinkConfiguration.h"

#include <QDebug>

LogReplayLinkConfiguration::LogReplayLinkConfiguration(const QString& name)
    : LinkConfiguration(name)
{
}

LogReplayLinkConfiguration::LogReplayLinkConfiguration(LogReplayLinkConfiguration* copy)
    : LinkConfiguration(copy)
    , _fileName(copy->fileName())
{
}

void LogReplayLinkConfiguration::setFileName(const QString& fileName)
{
    _fileName = fileName;
    emit fileNameChanged();
}

void LogReplayLinkConfiguration::loadSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    // A group without this key yields an empty file name. The key must match the one in
    // saveSettings, or a stored name is not found again.
    _fileName = settings.value(QStringLiteral("logFilename"), QString()).toString();
    settings.endGroup();
}

void LogReplayLinkConfiguration::saveSettings(QSettings& settings, const QString& root)
{
    settings.beginGroup(root);
    settings.setValue(QStringLiteral("logFilename"), _fileName);
    settings.endGroup();
}

void LogReplayLinkConfiguration::copyFrom(LinkConfiguration* source)
{
    LinkConfiguration::copyFrom(source);
    // The base fields are already copied here, so a source of another type changes those but
    // leaves the file name as it was.
    auto* logSource = qobject_cast<LogReplayLinkConfiguration*>(source);
    if (!logSource) {
        qWarning() << "Internal error";
        return;
    }
    _fileName = logSource->fileName();
}
