#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>

#include "LinkInterface.h"

/// The settings record of one link: its name, its kind, three flags and the kind-specific
/// fields that a derived class adds. A configuration knows the live link built from it
/// through a weak pointer.
class LinkConfiguration : public QObject
{
    Q_OBJECT

public:
    enum LinkType {
        TypeSerial,
        TypeUdp,
        TypeTcp,
        TypeLogReplay,
        TypeLast        ///< number of kinds; a stored kind of this value or more is invalid
    };
    Q_ENUM(LinkType)

    explicit LinkConfiguration(const QString& name);
    /// Copies the link pointer (weakly), the name and the three flags.
    explicit LinkConfiguration(LinkConfiguration* copy);
    ~LinkConfiguration() override;

    Q_PROPERTY(QString          name            READ name           WRITE setName           NOTIFY nameChanged)
    Q_PROPERTY(LinkInterface*   link            READ link                                   NOTIFY linkChanged)
    Q_PROPERTY(LinkType         linkType        READ type                                   CONSTANT)
    Q_PROPERTY(bool             dynamic         READ isDynamic      WRITE setDynamic        NOTIFY dynamicChanged)
    Q_PROPERTY(bool             autoConnect     READ isAutoConnect  WRITE setAutoConnect    NOTIFY autoConnectChanged)
    Q_PROPERTY(QString          settingsURL     READ settingsURL                            CONSTANT)
    Q_PROPERTY(QString          settingsTitle   READ settingsTitle                          CONSTANT)
    Q_PROPERTY(bool             highLatency     READ isHighLatency  WRITE setHighLatency    NOTIFY highLatencyChanged)

    QString         name() const            { return _name; }
    LinkInterface*  link()                  { return _link.lock().get(); }
    bool            isDynamic() const       { return _dynamic; }
    bool            isAutoConnect() const   { return _autoConnect; }
    bool            isHighLatency() const   { return _highLatency; }

    // The property writers assign and notify every time, also when the value is unchanged.
    void setName        (const QString& name);
    void setDynamic     (bool dynamic);
    void setAutoConnect (bool autoConnect);
    void setHighLatency (bool highLatency);

    /// Stores the live link weakly and emits linkChanged.
    void setLink(SharedLinkInterfacePtr link);

    virtual LinkType    type            () const = 0;
    virtual void        loadSettings    (QSettings& settings, const QString& root) = 0;
    virtual void        saveSettings    (QSettings& settings, const QString& root) = 0;
    virtual QString     settingsURL     () = 0;
    virtual QString     settingsTitle   () = 0;
    /// Copies the common members from @p source; emits nothing.
    virtual void        copyFrom        (LinkConfiguration* source);

    /// A working copy of @p source for editing (no parent, owned by the caller), or null
    /// when the kind is unknown.
    static LinkConfiguration* duplicateSettings(LinkConfiguration* source);

    /// The settings group that holds the saved configurations.
    static QString settingsRoot() { return QStringLiteral("LinkConfigurations"); }

    /// The port stored under @p key in the current group: a whole number from 1 to 65535. A
    /// value that is not one (text, 70000, 0) gives @p defaultPort with a warning; a missing
    /// key gives @p defaultPort.
    static quint16 portSetting(const QSettings& settings, const QString& key, quint16 defaultPort);

    /// The indices i of the child groups or keys named prefix + i (i below @p limit) that exist
    /// in the current group, ascending: a stored count is never looped over blindly.
    static QList<int> storedIndices(const QStringList& names, const QString& prefix, int limit);

signals:
    void nameChanged        (const QString& name);
    void dynamicChanged     ();
    void autoConnectChanged ();
    void highLatencyChanged ();
    void linkChanged        ();

public slots:
    /// Connected to the live link's disconnected signal.
    void linkDisconnected   ();

protected:
    WeakLinkInterfacePtr _link;

private:
    QString _name;
    bool    _dynamic        = false;
    bool    _autoConnect    = false;
    bool    _highLatency    = false;
};

using SharedLinkConfigurationPtr = std::shared_ptr<LinkConfiguration>;
using WeakLinkConfigurationPtr   = std::weak_ptr<LinkConfiguration>;
