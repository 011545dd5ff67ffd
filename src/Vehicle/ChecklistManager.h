#pragma once

#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QmlObjectListModel;
class Vehicle;

Q_DECLARE_LOGGING_CATEGORY(ChecklistManagerLog)

/// One user item of a pre-flight checklist group: a check button's name and the text the user
/// confirms.
class CheckListItem : public QObject
{
    Q_OBJECT

public:
    CheckListItem(const QString& name, const QString& desc, QObject* parent);

    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString desc READ desc CONSTANT)

    QString name() const { return _name; }
    QString desc() const { return _desc; }

private:
    const QString _name;
    const QString _desc;
};

/// The user's own checklist items and groups, read once from "custom_checklist_items.xml" in
/// the folder "Checklists" of the save folder (made from the built-in default when missing),
/// and the groups that the checklist QML defines itself.
class ChecklistManager : public QObject
{
    Q_OBJECT

public:
    /// Reads the file under the save folder of the vehicle's settings.
    explicit ChecklistManager(Vehicle* vehicle);
    /// Reads the file under @p savePath (the value of the "savePath" setting).
    ChecklistManager(const QString& savePath, QObject* parent);

    /// The item model of a checklist's group; null when the file gave that group no item.
    Q_INVOKABLE QmlObjectListModel* checkListItemsForGroup(const QString& checkListName, const QString& groupName) const;
    /// The checklist's groups that received items from the file, ascending.
    Q_INVOKABLE QStringList allGroupsLoadedFromXML(const QString& checkListName) const;
    /// Records a group that the checklist QML defines itself.
    Q_INVOKABLE void addHardCodedGroupInQML(const QString& checkListName, const QString& groupName);
    Q_INVOKABLE bool isAHardCodedGroupAddedViaQML(const QString& checkListName, const QString& groupName) const;

    void addCheckListItem(const QString& checkListName, const QString& groupName, const QString& name, const QString& desc);

    /// The file that was read (or would have been); empty without a usable save folder.
    QString filePath() const { return _filePath; }

    static const char* checklistFolderName;
    static const char* checklistFileName;
    static const char* defaultChecklistResource;
    /// A larger file is not read.
    static constexpr qint64 maxFileBytes = 1024 * 1024;
    /// Items beyond this count are not loaded.
    static constexpr int maxItems = 1000;
    /// A file nested deeper than this is not read.
    static constexpr int maxElementDepth = 16;

private:
    bool _loadCustomChecklistItems();
    bool _createChecklistFileFromBinaryIfRequired(const QString& dirPath, const QString& filePath);

    const QString                                               _savePath;
    QString                                                     _filePath;
    QMap<QString, QMap<QString, QmlObjectListModel*>>           _checklists;
    QMap<QString, QSet<QString>>                                _qmlGroups;
    int                                                         _itemCount = 0;
};
