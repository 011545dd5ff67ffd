/*
 * Builds the single mission command that runs a package delivery script, lets its two settings be
 * edited, and moves it between the plan file and the mission list. The constructor keeps pointers
 * to two parameter facts of that command, so an edit of either setting lands directly in the
 * command and nothing has to be copied before it is sent. A change of the height recomputes the
 * timeout, and a change of either marks the item dirty. save() and load() share their JSON keys
 * and the format version 3, and load() depends on the order in which it sets the two facts.
 */
#include "WinchDeliveryComplexItem.h"

#include "FactMetaData.h"
#include "JsonHelper.h"
#include "MissionItem.h"
#include "PlanMasterController.h"

#include <QCoreApplication>
#include <QJsonArray>

// Shared by all items and looked up by the same names that serve as JSON keys for the two
// settings.
QMap<QString, FactMetaData*> WinchDeliveryComplexItem::_winchMetaDataMap;

WinchDeliveryComplexItem::WinchDeliveryComplexItem(PlanMasterController* masterController, bool flyView)
    : ComplexMissionItem(masterController, flyView)
{
    _editorQml      = QStringLiteral("qrc:/qml/WinchDeliveryEditor.qml");
    _isIncomplete   = false;

    // Only the first item reads the file. The map outlives that item, so the metadata gets no
    // parent that could delete it.
    if (_winchMetaDataMap.isEmpty()) {
        _winchMetaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/WinchDeliveryCommands.FactMetaData.json"), nullptr);
    }

    // Script command 100 goes into parameter 1. Parameters 2 and 3 are filled below, and 4 to 7
    // stay 0. The new command has this item as its parent, which is why the destructor has nothing
    // to delete.
    auto* scriptTime = new MissionItem(0, static_cast<MAV_CMD>(scriptTimeCommand), MAV_FRAME_MISSION,
                                       deliveryScriptCommand, 0, 0, 0, 0, 0, 0,
                                       true, false, this);
    _missionItems.append(scriptTime);

    _scriptTimeTimeout  = scriptTime->param2Fact();
    _maxDescendHeight   = scriptTime->param3Fact();
    for (const auto& binding : { std::make_pair(_scriptTimeTimeout, _jsonScriptTimeTimeoutKey),
                                 std::make_pair(_maxDescendHeight,  _jsonMaxDescendHeightKey) }) {
        // A name without metadata leaves its parameter at 0. The defaults are set before the
        // signals are connected, so a new item does not start out dirty and the height rule does
        // not replace the default timeout.
        FactMetaData* metaData = _winchMetaDataMap.value(QString::fromLatin1(binding.second));
        if (metaData) {
            binding.first->setMetaData(metaData);
            binding.first->setRawValue(metaData->rawDefaultValue());
        }
    }

    connect(_maxDescendHeight,  &Fact::valueChanged, this, &WinchDeliveryComplexItem::_maxDescendHeightChanged);
    connect(_scriptTimeTimeout, &Fact::valueChanged, this, &WinchDeliveryComplexItem::_setDirtyTrue);
}

WinchDeliveryComplexItem::~WinchDeliveryComplexItem() = default;

QString WinchDeliveryComplexItem::name()
{
    // Translated once, on the first call, and kept for the rest of the run.
    static const QString displayName = tr("Winch Delivery");
    return displayName;
}

// Replaces the timeout on each height change, including one that was set by hand: a height of 10
// gives 2 * 10 + 40 = 60.
void WinchDeliveryComplexItem::_maxDescendHeightChanged()
{
    // The script needs time to lower the package and wind the line back in.
    _scriptTimeTimeout->setRawValue(2.0 * _maxDescendHeight->rawValue().toDouble() + 40.0);
    // Set here as well, so the item becomes dirty even if the timeout already had the computed
    // value.
    setDirty(true);
}

// The item has no altitude of its own and reports that of the planned home; without a valid home
// the result is NaN.
double WinchDeliveryComplexItem::amslEntryAlt() const
{
    const QGeoCoordinate home = _missionController->plannedHomePosition();
    return home.isValid() ? home.altitude() : qQNaN();
}

void WinchDeliveryComplexItem::setDirty(bool dirty)
{
    if (_dirty != dirty) {
        _dirty = dirty;
        emit dirtyChanged(_dirty);
    }
}

// Numbers the commands consecutively from the given number. lastSequenceNumberChanged comes last,
// when the commands already carry their new numbers.
void WinchDeliveryComplexItem::setSequenceNumber(int sequenceNumber)
{
    if (_sequenceNumber == sequenceNumber) {
        return;
    }
    _sequenceNumber = sequenceNumber;
    emit sequenceNumberChanged(sequenceNumber);
    for (int i = 0; i < _missionItems.count(); i++) {
        _missionItems[i]->setSequenceNumber(sequenceNumber + i);
    }
    emit lastSequenceNumberChanged(lastSequenceNumber());
}

int WinchDeliveryComplexItem::lastSequenceNumber() const
{
    // With one command the first and last number are the same: 5 + 1 - 1 = 5.
    return _sequenceNumber + _missionItems.count() - 1;
}

// Adds copies that belong to missionItemParent, so the caller can change or delete them without
// touching this item. Entries already in the list stay.
void WinchDeliveryComplexItem::appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent)
{
    for (const MissionItem* missionItem : qAsConst(_missionItems)) {
        items.append(new MissionItem(*missionItem, missionItemParent));
    }
}

// The sequence number is not stored; load() gets it from its caller. A key or version changed here
// must be changed in load() too.
void WinchDeliveryComplexItem::save(QJsonArray& missionItems)
{
    QJsonObject saveObject;
    saveObject[QString::fromLatin1(JsonHelper::jsonVersionKey)]     = 3;
    saveObject[QStringLiteral("type")]                              = QStringLiteral("ComplexItem");
    saveObject[QStringLiteral("complexItemType")]                   = QString::fromLatin1(jsonComplexItemTypeValue);
    saveObject[QString::fromLatin1(_jsonScriptTimeTimeoutKey)]      = _scriptTimeTimeout->rawValue().toDouble();
    saveObject[QString::fromLatin1(_jsonMaxDescendHeightKey)]       = _maxDescendHeight->rawValue().toDouble();
    missionItems.append(saveObject);
}

// All checks come before the first change, so a rejected object leaves this item as it was and the
// reason in errorString.
bool WinchDeliveryComplexItem::load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString)
{
    const QList<JsonHelper::KeyCheck> keyInfoList = {
        { QString::fromLatin1(JsonHelper::jsonVersionKey),          QJsonValue::Double, true },
        { QStringLiteral("type"),                                   QJsonValue::String, true },
        { QStringLiteral("complexItemType"),                        QJsonValue::String, true },
        { QString::fromLatin1(_jsonScriptTimeTimeoutKey),           QJsonValue::Double, true },
        { QString::fromLatin1(_jsonMaxDescendHeightKey),            QJsonValue::Double, true },
    };
    if (!JsonHelper::checkKeys(complexObject, keyInfoList, errorString)) {
        return false;
    }

    if (!isComplexItemOfType(complexObject, QString::fromLatin1(jsonComplexItemTypeValue), errorString)) {
        return false;
    }

    // toInt() gives 0 for a number that is not whole, so a version such as 3.5 is rejected as
    // well.
    const int version = complexObject[QLatin1String(JsonHelper::jsonVersionKey)].toInt();
    if (version != 3) {
        errorString = tr("%1 version %2 not supported").arg(QString::fromLatin1(jsonComplexItemTypeValue)).arg(version);
        return false;
    }

    setSequenceNumber(sequenceNumber);
    // The height first: its rule sets a timeout that the stored one then replaces.
    _maxDescendHeight->setRawValue(complexObject[QLatin1String(_jsonMaxDescendHeightKey)].toDouble());
    // With a stored height of 10 and timeout of 90, the line above yields 60 and this one restores
    // 90. In the reverse order the item would end up with 60.
    _scriptTimeTimeout->setRawValue(complexObject[QLatin1String(_jsonScriptTimeTimeoutKey)].toDouble());
    return true;
}
