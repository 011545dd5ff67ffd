/*
 * Reads the user's own checklist items from an XML file in the save folder and hands them out as
 * list models, looked up by checklist and group name. Both constructors load the file straight
 * away, after creating it from an embedded template if it does not exist. Size and nesting are
 * checked before the DOM tree is built; entries lacking a required attribute are then skipped, and
 * the rest go through addCheckListItem() into _checklists. Groups registered from QML are kept
 * apart in _qmlGroups and do not affect what was loaded.
 */
#include "ChecklistManager.h"

#include "AppSettings.h"
#include "Fact.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"
#include "Vehicle.h"
#include "VyrLoggingCategory.h"
#include "VyrToolbox.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QXmlStreamReader>

VYR_LOGGING_CATEGORY(ChecklistManagerLog, "ChecklistManagerLog")

const char* ChecklistManager::checklistFolderName       = "Checklists";
const char* ChecklistManager::checklistFileName         = "custom_checklist_items.xml";
const char* ChecklistManager::defaultChecklistResource  = "default_custom_checklist_items.xml";

namespace {

QString savePathOf(Vehicle* vehicle)
{
    // The vehicle, its toolbox and the settings manager may each be null; the path is then empty
    // and loading stops at its first check.
    VyrToolbox* toolbox = vehicle ? vehicle->toolbox() : nullptr;
    SettingsManager* settings = toolbox ? toolbox->settingsManager() : nullptr;
    return settings ? settings->appSettings()->savePath()->rawValue().toString() : QString();
}

/// Whether the document's elements nest at most maxDepth deep (false for a document that
/// the stream reader finds broken: the DOM parser then reports where).
bool nestingWithin(const QByteArray& content, int maxDepth, bool* wellFormed)
{
    // The stream reader goes token by token and builds no tree, so the depth is known before
    // QDomDocument has to build one.
    QXmlStreamReader reader(content);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // The root element has depth 1. With maxDepth 2, a child of the root passes and a
            // grandchild ends the check.
            if (++depth > maxDepth) {
                *wellFormed = true;
                return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            depth--;
            break;
        default:
            break;
        }
    }
    *wellFormed = !reader.hasError();
    // A broken document returns true as well, so that the caller goes on to the DOM parser, which
    // names the line of the error.
    return true;
}

} // namespace

CheckListItem::CheckListItem(const QString& name, const QString& desc, QObject* parent)
    : QObject(parent)
    , _name(name)
    , _desc(desc)
{
}

// The vehicle is both the parent and the source of the save folder. _savePath has to be set before
// the load, which reads it.
ChecklistManager::ChecklistManager(Vehicle* vehicle)
    : QObject(vehicle)
    , _savePath(savePathOf(vehicle))
{
    _loadCustomChecklistItems();
}

// Takes the save folder directly, so items can be loaded without a vehicle or its settings.
ChecklistManager::ChecklistManager(const QString& savePath, QObject* parent)
    : QObject(parent)
    , _savePath(savePath)
{
    _loadCustomChecklistItems();
}

// Returns true once the document has been parsed and its checklists element found, even if no item
// was usable or the item limit cut the load short. On false, no item has been added.
bool ChecklistManager::_loadCustomChecklistItems()
{
    // Without a save folder there is no file of the user's: the checklists keep their
    // built-in groups, and nothing is written anywhere else.
    if (_savePath.isEmpty() || !QFileInfo(_savePath).isDir()) {
        qCDebug(ChecklistManagerLog) << "No save folder: custom checklist items not loaded";
        return false;
    }
    const QString checklistDir = QDir(_savePath).filePath(QString::fromLatin1(checklistFolderName));
    _filePath = checklistDir + QLatin1Char('/') + QString::fromLatin1(checklistFileName);

    // Comes before the file is opened, so that the first load already reads the freshly written
    // template.
    if (!_createChecklistFileFromBinaryIfRequired(checklistDir, _filePath)) {
        return false;
    }
    QFile file(_filePath);
    // The step above returns true without looking at the result of the copy, so a file that could
    // not be created is noticed here.
    if (!file.exists()) {
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(ChecklistManagerLog) << "Unable to open custom checklist file" << _filePath;
        return false;
    }
    if (file.size() > maxFileBytes) {
        qCWarning(ChecklistManagerLog) << "Custom checklist file" << _filePath << "is larger than" << maxFileBytes << "bytes: not loaded";
        return false;
    }
    // Asks for one byte more than allowed. The file may have grown since its size was taken, and
    // getting maxFileBytes + 1 bytes shows that it is too large without reading the rest.
    const QByteArray content = file.read(maxFileBytes + 1);
    if (content.size() > maxFileBytes) {
        qCWarning(ChecklistManagerLog) << "Custom checklist file" << _filePath << "is larger than" << maxFileBytes << "bytes: not loaded";
        return false;
    }
    bool wellFormed = true;
    // Has to run before setContent(), which builds the whole tree in memory.
    if (!nestingWithin(content, maxElementDepth, &wellFormed)) {
        qCWarning(ChecklistManagerLog) << "Custom checklist file" << _filePath << "nests deeper than" << maxElementDepth << "elements: not loaded";
        return false;
    }

    QDomDocument document;
    QString errorMessage;
    int errorLine = 0;
    // The false argument turns namespace processing off, so element and attribute names are
    // matched as they are written in the file.
    if (!document.setContent(content, false, &errorMessage, &errorLine)) {
        qCCritical(ChecklistManagerLog) << "Unable to parse custom checklist file on line:" << errorLine;
        qCCritical(ChecklistManagerLog).noquote() << errorMessage;
        return false;
    }

    const QDomNodeList roots = document.elementsByTagName(QStringLiteral("checklists"));
    if (roots.isEmpty()) {
        qCWarning(ChecklistManagerLog) << "CHECK_LIST_LOADUP: No <" "checklists" ">found";
        return false;
    }
    // Only the first checklists element is used; further ones are ignored.
    const QDomElement root = roots.at(0).toElement();
    const QString nameAttribute = QStringLiteral("name");
    const QString descAttribute = QStringLiteral("desc");

    // elementsByTagName() collects descendants at any depth, not just direct children, so wrapper
    // elements in between do not hide a checklist. The same holds for the groups and items below.
    const QDomNodeList checklists = root.elementsByTagName(QStringLiteral("checklist"));
    for (int c = 0; c < checklists.count(); c++) {
        const QDomElement checklist = checklists.at(c).toElement();
        // A checklist without a name cannot be looked up later, so it is skipped with everything
        // in it while the others still load. The logged position counts from 1.
        if (!checklist.hasAttributes() || !checklist.hasAttribute(nameAttribute)) {
            qCWarning(ChecklistManagerLog).noquote() << "Could not read attribute " << nameAttribute << " for checklist "
                                                     << c + 1 << "  - hence loading custom checklist items ignored";
            continue;
        }
        const QString checklistName = checklist.attribute(nameAttribute);
        const QDomNodeList groups = checklist.elementsByTagName(QStringLiteral("group"));
        for (int g = 0; g < groups.count(); g++) {
            const QDomElement group = groups.at(g).toElement();
            if (!group.hasAttribute(nameAttribute)) {
                qCWarning(ChecklistManagerLog).noquote() << "Could not read the attribute " << nameAttribute << " for group "
                                                         << g + 1 << " of checklist " << checklistName
                                                         << " - hence loading custome checklist items for group ignored";
                continue;
            }
            const QString groupName = group.attribute(nameAttribute);
            const QDomNodeList items = group.elementsByTagName(QStringLiteral("item"));
            for (int i = 0; i < items.count(); i++) {
                const QDomElement item = items.at(i).toElement();
                if (!item.hasAttribute(nameAttribute)) {
                    qCWarning(ChecklistManagerLog).noquote() << "Could not read the attribute " << nameAttribute << " for item "
                                                             << i + 1 << " of group " << groupName << " of checklist "
                                                             << checklistName << " - hence loading the custom checklist item ignored";
                    continue;
                }
                const QString itemName = item.attribute(nameAttribute);
                // Only the presence of the attribute is required; an empty description is
                // accepted.
                if (!item.hasAttribute(descAttribute)) {
                    qCWarning(ChecklistManagerLog).noquote() << "Could not read the attribute " << descAttribute << " for item "
                                                             << itemName << " of group " << groupName << " of checklist "
                                                             << checklistName << " - hence loading the checklist item ignored";
                    continue;
                }
                // _itemCount runs across all checklists and groups, so the limit covers the file
                // as a whole. The test comes before the add, so exactly maxItems items can be
                // loaded, and those stay in place.
                if (_itemCount >= maxItems) {
                    qCWarning(ChecklistManagerLog) << "Custom checklist file" << _filePath << "holds more than" << maxItems
                                                   << "items: the rest is not loaded";
                    return true;
                }
                addCheckListItem(checklistName, groupName, itemName, item.attribute(descAttribute));
            }
        }
    }
    return true;
}

// Returns false only when the embedded template is missing. An existing file is left untouched,
// which keeps the user's edits.
bool ChecklistManager::_createChecklistFileFromBinaryIfRequired(const QString& dirPath, const QString& filePath)
{
    if (QFile::exists(filePath)) {
        qCDebug(ChecklistManagerLog).noquote() << "checklist file: " << filePath << " found";
        return true;
    }
    qCWarning(ChecklistManagerLog).noquote() << "checklist file: " << filePath << " not found. Hence Trying to construct that file "
                                             << "with default values embedded in file name " << defaultChecklistResource;
    const QString resource = QStringLiteral(":/res/configs/") + QString::fromLatin1(defaultChecklistResource);
    if (!QFile::exists(resource)) {
        qCWarning(ChecklistManagerLog).noquote() << "there is no embedded default checklist file named " << resource
                                                 << " to write default values - checklist file not loaded";
        return false;
    }
    // QFile::copy() does not create folders, so the target folder has to exist first.
    if (!QDir(dirPath).exists()) {
        QDir().mkpath(dirPath);
    }
    if (QFile::copy(resource, filePath)) {
        // The copy keeps the resource's read-only mode: the template is there to be edited.
        QFile::setPermissions(filePath, QFile::permissions(filePath) | QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                       | QFileDevice::ReadUser | QFileDevice::WriteUser);
    }
    qCDebug(ChecklistManagerLog).noquote() << "checklist file: " << filePath << " created from embedded default values in the binary";
    return true;
}

// Creates the checklist and group entries on demand. The item and a new model become children of
// the manager and are deleted with it. Repeated names are not merged: each call adds another item.
void ChecklistManager::addCheckListItem(const QString& checkListName, const QString& groupName, const QString& name, const QString& desc)
{
    auto* item = new CheckListItem(name, desc, this);
    QMap<QString, QmlObjectListModel*>& groups = _checklists[checkListName];
    // A reference to the pointer inside the map: it starts as nullptr for a new group, and
    // assigning to model below stores the new list in the map itself.
    QmlObjectListModel*& model = groups[groupName];
    if (!model) {
        model = new QmlObjectListModel(this);
        // Keeps the QML engine from garbage-collecting a model that _checklists still points to.
        QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    }
    // Inserting at count() appends, so the items of a group keep their order in the file.
    model->insert(model->count(), item);
    _itemCount++;
    qCDebug(ChecklistManagerLog).noquote() << "custom checklist-item - " << checkListName << ":" << groupName
                                           << ": (" << name << "," << desc << ")";
}

QmlObjectListModel* ChecklistManager::checkListItemsForGroup(const QString& checkListName, const QString& groupName) const
{
    // value() leaves the map unchanged for unknown names, where operator[] would add entries. An
    // unknown checklist or group gives nullptr; a returned model still belongs to the manager.
    return _checklists.value(checkListName).value(groupName, nullptr);
}

QStringList ChecklistManager::allGroupsLoadedFromXML(const QString& checkListName) const
{
    // QMap returns its keys sorted, so the groups come in name order and not in file order. An
    // unknown checklist gives an empty list.
    return _checklists.value(checkListName).keys();
}

void ChecklistManager::addHardCodedGroupInQML(const QString& checkListName, const QString& groupName)
{
    // Registering the same group again changes nothing.
    _qmlGroups[checkListName].insert(groupName);
}

bool ChecklistManager::isAHardCodedGroupAddedViaQML(const QString& checkListName, const QString& groupName) const
{
    // Looks at the QML registrations alone: a group that came only from the XML file gives false.
    return _qmlGroups.value(checkListName).contains(groupName);
}
