/*
 * Keeps facts and child groups in maps keyed by name, and resolves a dotted name such as "gps.lat"
 * by passing the part after the dot to the child group. Facts enter through _addFact, which
 * attaches metadata by name, so the metadata map has to be filled before the first fact is added.
 * With an update rate above 0 the facts hold back valueChanged, and a repeating timer emits it for
 * those with a pending change. setLiveUpdates switches such a group between the timer and direct
 * emission.
 */
#include "FactGroup.h"

#include "VyrLoggingCategory.h"

#include <QQmlEngine>

VYR_LOGGING_CATEGORY(FactGroupLog, "FactGroupLog")

FactGroup::FactGroup(int updateRateMsecs, const QString& metaDataFile, QObject* parent)
    : QObject(parent)
    , _updateRateMSecs(updateRateMsecs)
{
    _setupTimer();
    // The group is the parent of the metadata, so the objects in the map are deleted together with
    // it.
    _nameToFactMetaDataMap = FactMetaData::createMapFromJsonFile(metaDataFile, this);
    // Objects that reach QML through an invokable method may otherwise be garbage collected by the
    // engine. Lookups repeat this for the facts and groups they return.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

FactGroup::FactGroup(int updateRateMsecs, QObject* parent, bool ignoreCamelCase)
    : QObject(parent)
    , _updateRateMSecs(updateRateMsecs)
    , _ignoreCamelCase(ignoreCamelCase)
{
    _setupTimer();
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

void FactGroup::_setupTimer()
{
    if (_updateRateMSecs > 0) {
        connect(&_updateTimer, &QTimer::timeout, this, &FactGroup::_updateAllValues);
        _updateTimer.setSingleShot(false);
        _updateTimer.setInterval(_updateRateMSecs);
        _updateTimer.start();
    }
}

QString FactGroup::_camelCase(const QString& text)
{
    if (text.isEmpty()) {
        return text;
    }
    return text[0].toLower() + text.mid(1);
}

// _addFact and _addFactGroup store names exactly as given, while lookups lower the first letter:
// "Roll" is searched as "roll". Unless the group ignores camel case, names must be registered with
// a lower case first letter to be found.
QString FactGroup::_lookupKey(const QString& name)
{
    return _ignoreCamelCase ? name : _camelCase(name);
}

bool FactGroup::factExists(const QString& name)
{
    if (name.contains(QLatin1Char('.'))) {
        const QStringList parts = name.split(QLatin1Char('.'));
        if (parts.count() != 2) {
            qCWarning(FactGroupLog) << "Only single level of hierarchy supported";
            return false;
        }
        FactGroup* factGroup = getFactGroup(parts[0]);
        if (!factGroup) {
            qCWarning(FactGroupLog) << "Unknown FactGroup" << parts[0];
            return false;
        }
        return factGroup->factExists(parts[1]);
    }
    return _nameToFactMap.contains(_lookupKey(name));
}

Fact* FactGroup::getFact(const QString& name)
{
    if (name.contains(QLatin1Char('.'))) {
        const QStringList parts = name.split(QLatin1Char('.'));
        if (parts.count() != 2) {
            qCWarning(FactGroupLog) << "Only single level of hierarchy supported";
            return nullptr;
        }
        FactGroup* factGroup = getFactGroup(parts[0]);
        if (!factGroup) {
            qCWarning(FactGroupLog) << "Unknown FactGroup" << parts[0];
            return nullptr;
        }
        // The child converts the rest of the name by its own _ignoreCamelCase setting, which may
        // differ from this group's.
        return factGroup->getFact(parts[1]);
    }

    const QString key = _lookupKey(name);
    Fact* fact = _nameToFactMap.value(key, nullptr);
    if (fact) {
        QQmlEngine::setObjectOwnership(fact, QQmlEngine::CppOwnership);
    } else {
        qCWarning(FactGroupLog) << "Unknown Fact" << key;
    }
    return fact;
}

FactGroup* FactGroup::getFactGroup(const QString& name)
{
    const QString key = _lookupKey(name);
    FactGroup* factGroup = _nameToFactGroupMap.value(key, nullptr);
    if (factGroup) {
        QQmlEngine::setObjectOwnership(factGroup, QQmlEngine::CppOwnership);
    } else {
        qCWarning(FactGroupLog) << "Unknown FactGroup" << key;
    }
    return factGroup;
}

void FactGroup::_addFact(Fact* fact, const QString& name)
{
    if (_nameToFactMap.contains(name)) {
        qCWarning(FactGroupLog) << "Duplicate Fact" << name;
        return;
    }
    fact->setSendValueChangedSignals(_updateRateMSecs == 0);
    FactMetaData* metaData = _nameToFactMetaDataMap.value(name, nullptr);
    if (metaData) {
        fact->setMetaData(metaData, true /* setDefaultFromMetaData */);
    }
    _nameToFactMap[name] = fact;
    // Kept beside the map because QMap sorts by key, while this list preserves the order of
    // registration.
    _factNames.append(name);
    emit factNamesChanged();
}

void FactGroup::_addFactGroup(FactGroup* factGroup, const QString& name)
{
    if (_nameToFactGroupMap.contains(name)) {
        qCWarning(FactGroupLog) << "Duplicate FactGroup" << name;
        return;
    }
    _nameToFactGroupMap[name] = factGroup;
    // values() follows key order just as keys() does, so an index means the same group in both
    // lists.
    _factGroupsByName = _nameToFactGroupMap.values().toVector();
    emit factGroupNamesChanged();
}

void FactGroup::_setTelemetryAvailable(bool telemetryAvailable)
{
    if (telemetryAvailable != _telemetryAvailable) {
        _telemetryAvailable = telemetryAvailable;
        emit telemetryAvailableChanged(_telemetryAvailable);
    }
}

void FactGroup::handleMessage(Vehicle* vehicle, mavlink_message_t& message)
{
    Q_UNUSED(vehicle)
    Q_UNUSED(message)
}

void FactGroup::_updateAllValues()
{
    for (Fact* fact : qAsConst(_nameToFactMap)) {
        if (fact->deferredValueChangeSignal()) {
            // Cleared before the emit, so that a change made by a connected slot can mark the fact
            // again and is reported on the next tick.
            fact->clearDeferredValueChangeSignal();
            emit fact->valueChanged(fact->cookedValue());
        }
    }
}

void FactGroup::setLiveUpdates(bool liveUpdates)
{
    // The interval is still 0 when _setupTimer found no rate to apply, so there is no timer to
    // switch.
    if (_updateTimer.interval() == 0) {
        return;
    }
    if (liveUpdates) {
        _updateTimer.stop();
    } else {
        _updateTimer.start();
    }
    for (Fact* fact : qAsConst(_nameToFactMap)) {
        fact->setSendValueChangedSignals(liveUpdates);
    }
}
