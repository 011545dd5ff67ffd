#pragma once

#include "VyrToolbox.h"

#include <QMap>
#include <QString>
#include <QStringList>

/// Holds the mission command metadata per firmware and vehicle class.
class MissionCommandTree : public VyrTool
{
    Q_OBJECT

public:
    MissionCommandTree(VyrApplication* app, VyrToolbox* toolbox);

    void setToolbox(VyrToolbox* toolbox) override;

private:
    QString                     _allCommandsCategory;
    QMap<QString, QStringList>  _categoryToCommands;
};
