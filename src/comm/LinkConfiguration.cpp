/*
 * Implements the part of a link's settings that is common to the link kinds, plus helpers for
 * reading saved ones. Property setters store and then notify, whereas the copying paths write the
 * fields silently. The live link is held weakly: setLink stores it, and linkDisconnected clears it
 * when the link reports its end.
 */
#include "LinkConfiguration.h"

#include "LinkSettingsAccess.h"
#include "LogReplayLinkConfiguration.h"
#include "SerialLink.h"
#include "TCPLink.h"
#include "UDPLink.h"

#include <QDebug>
#include <QSettings>

#include <algorithm>

LinkConfiguration::LinkConfiguration(const QString& name)
    : _name(name)
{
}

// Takes a pointer, so this is not a C++ copy constructor: the new QObject starts without the
// source's parent or signal connections.
LinkConfiguration::LinkConfiguration(LinkConfiguration* copy)
    : _link         (copy->_link)
    , _name         (copy->name())
    , _dynamic      (copy->isDynamic())
    , _autoConnect  (copy->isAutoConnect())
    , _highLatency  (copy->isHighLatency())
{
}

LinkConfiguration::~LinkConfiguration() = default;

void LinkConfiguration::copyFrom(LinkConfiguration* source)
{
    _link           = source->_link;
    _name           = source->name();
    _dynamic        = source->isDynamic();
    _autoConnect    = source->isAutoConnect();
    _highLatency    = source->isHighLatency();
}

quint16 LinkConfiguration::portSetting(const QSettings& settings, const QString& key, quint16 defaultPort)
{
    // Tested first so that a missing key gives the default without the warning that a bad value
    // causes.
    if (!settings.contains(key)) {
        return defaultPort;
    }
    // The full path, such as "group/key", identifies the setting. The local variable keeps the
    // bytes alive while constData() is in use.
    const QByteArray name = (settings.group() + QLatin1Char('/') + key).toUtf8();
    return LinkSettingsAccess::portValue(settings.value(key), defaultPort, name.constData());
}

// With prefix "Link" and limit 20, the names "Link10", "Link2", "Link01" and "Link20" give 2 and
// 10.
QList<int> LinkConfiguration::storedIndices(const QStringList& names, const QString& prefix, int limit)
{
    QList<int> indices;
    for (const QString& name : names) {
        if (!name.startsWith(prefix)) {
            continue;
        }
        bool ok = false;
        // A name equal to the bare prefix leaves empty text, which fails to parse and is skipped.
        const int index = name.midRef(prefix.length()).toInt(&ok);
        // "Link01" or "Link+1" are not the names the writer makes.
        if (ok && index >= 0 && index < limit && name == prefix + QString::number(index)) {
            indices.append(index);
        }
    }
    // Sorts by number, as text order would put "Link10" before "Link2".
    std::sort(indices.begin(), indices.end());
    return indices;
}

// The copy refers to the same live link as its source. A type() that disagrees with the object's
// real class fails the cast and gives null.
LinkConfiguration* LinkConfiguration::duplicateSettings(LinkConfiguration* source)
{
    if (!source) {
        return nullptr;
    }
    switch (source->type()) {
    case TypeUdp:
        if (auto* udp = qobject_cast<UDPConfiguration*>(source)) {
            return new UDPConfiguration(udp);
        }
        break;
    case TypeTcp:
        if (auto* tcp = qobject_cast<TCPConfiguration*>(source)) {
            return new TCPConfiguration(tcp);
        }
        break;
    case TypeLogReplay:
        if (auto* logReplay = qobject_cast<LogReplayLinkConfiguration*>(source)) {
            return new LogReplayLinkConfiguration(logReplay);
        }
        break;
    case TypeSerial:
        if (auto* serial = qobject_cast<SerialConfiguration*>(source)) {
            return new SerialConfiguration(serial);
        }
        break;
    case TypeLast:
        break;
    }
    return nullptr;
}

void LinkConfiguration::setName(const QString& name)
{
    _name = name;
    emit nameChanged(name);
}

void LinkConfiguration::setDynamic(bool dynamic)
{
    _dynamic = dynamic;
    emit dynamicChanged();
}

void LinkConfiguration::setAutoConnect(bool autoConnect)
{
    _autoConnect = autoConnect;
    emit autoConnectChanged();
}

void LinkConfiguration::setHighLatency(bool highLatency)
{
    _highLatency = highLatency;
    emit highLatencyChanged();
}

void LinkConfiguration::setLink(SharedLinkInterfacePtr link)
{
    // The link holds its configuration by shared pointer, so a strong pointer back would keep both
    // alive forever.
    _link = link;
    emit linkChanged();
}

void LinkConfiguration::linkDisconnected()
{
    // The locked pointer keeps the link alive through the disconnect call below.
    SharedLinkInterfacePtr link = _link.lock();
    if (!link) {
        return;
    }
    disconnect(link.get(), &LinkInterface::disconnected, this, &LinkConfiguration::linkDisconnected);
    // Cleared before the signal, so that a handler calling link() already gets null.
    _link.reset();
    emit linkChanged();
}
