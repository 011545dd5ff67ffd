#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class MissionCommandUIInfo;

/// The command descriptions of one "MavCmdInfo" file, loaded when the list is constructed.
class MissionCommandList : public QObject
{
    Q_OBJECT

public:
    /// isBaseFile: the file holds full command objects (the base description) rather than
    /// overrides.
    MissionCommandList(const QString& jsonFilename, bool isBaseFile, QObject* parent = nullptr);

    /// The record of the command, or null.
    MissionCommandUIInfo* getUIInfo(int command) const;

    /// The command ids in ascending order; empty when the file did not load completely.
    const QList<int>& commandIds() const { return _ids; }

    static const char* fileTypeValue;   ///< "MavCmdInfo"

private:
    void _loadMavCmdInfoJson(const QString& jsonFilename, bool isBaseFile);

    QMap<int, MissionCommandUIInfo*>    _infoMap;
    QList<int>                          _ids;
};
