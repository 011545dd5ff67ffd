/*
 * Turns automatic connection off along two routes: by writing false under the settings keys, or
 * through the facts of a settings group that is already built. Both switchOff overloads also
 * replace the serial port source by one that lists nothing, while writeSwitchesOff leaves the port
 * source of the running process alone.
 */
#include "AutoConnectIsolation.h"

#include <QSettings>

#include "AutoConnectSettings.h"
#include "Fact.h"
#include "VyrSerialPortInfo.h"

namespace {

// These keys name the same seven switches as the facts in switchOff(AutoConnectSettings*); a
// switch added to one list belongs in the other too.
const char* const kSwitches[] = {
    "autoConnectUDP", "autoConnectPixhawk", "autoConnectSiKRadio", "autoConnectPX4Flow",
    "autoConnectRTKGPS", "autoConnectLibrePilot", "autoConnectZeroConf",
};

void emptyPortList()
{
    VyrSerialPortInfo::setPortSourceForTesting([]() { return QList<VyrSerialPortInfo>(); });
}

} // namespace

void AutoConnectIsolation::writeSwitchesOff(QSettings& store)
{
    store.beginGroup(QLatin1String(AutoConnectSettings::settingsGroupName));
    for (const char* key : kSwitches) {
        store.setValue(QLatin1String(key), false);
    }
    // Closing the group first keeps the next key from landing inside it.
    store.endGroup();
    // The map engine's internet check goes nowhere.
    store.setValue(QStringLiteral("MapProviders/internetCheckHost"), QString());
    // Pending changes are written out now, so that another program started on this file reads
    // them.
    store.sync();
}

void AutoConnectIsolation::switchOff()
{
    QSettings settings;
    writeSwitchesOff(settings);
    emptyPortList();
}

void AutoConnectIsolation::switchOff(AutoConnectSettings* group)
{
    Fact* const facts[] = {
        group->autoConnectUDP(), group->autoConnectPixhawk(), group->autoConnectSiKRadio(),
        group->autoConnectPX4Flow(), group->autoConnectRTKGPS(), group->autoConnectLibrePilot(),
        group->autoConnectZeroConf(),
    };
    for (Fact* fact : facts) {
        fact->setRawValue(false);
    }
    emptyPortList();
}
