#pragma once

#include "LinkConfiguration.h"

/// The link settings record of a telemetry log replay: the log file to play.
class LogReplayLinkConfiguration : public LinkConfiguration
{
    Q_OBJECT

public:
    explicit LogReplayLinkConfiguration(const QString& name);
    explicit LogReplayLinkConfiguration(LogReplayLinkConfiguration* copy);

    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)

    QString fileName() const { return _fileName; }
    /// Stores the name and always emits fileNameChanged.
    void    setFileName(const QString& fileName);

    LinkType    type            () const override { return LinkConfiguration::TypeLogReplay; }
    void        loadSettings    (QSettings& settings, const QString& root) override;
    void        saveSettings    (QSettings& settings, const QString& root) override;
    QString     settingsURL     () override { return QStringLiteral("LogReplaySettings.qml"); }
    QString     settingsTitle   () override { return tr("Log Replay Link Settings"); }
    void        copyFrom        (LinkConfiguration* source) override;

signals:
    void fileNameChanged();

private:
    QString _fileName;
};
