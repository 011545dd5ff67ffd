#pragma once

#include "Fact.h"
#include "FactMetaData.h"

#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(FactGroupLog)

class Vehicle;
struct __mavlink_message;
typedef struct __mavlink_message mavlink_message_t;

/// A named collection of facts and child groups, looked up by name from code and QML. With an
/// update rate above 0 each fact emits at most one valueChanged per period, carrying its latest value.
class FactGroup : public QObject
{
    Q_OBJECT

public:
    FactGroup(int updateRateMsecs, const QString& metaDataFile, QObject* parent = nullptr);
    FactGroup(int updateRateMsecs, QObject* parent = nullptr, bool ignoreCamelCase = false);

    Q_PROPERTY(QStringList factNames            READ factNames          NOTIFY factNamesChanged)
    Q_PROPERTY(QStringList factGroupNames       READ factGroupNames     NOTIFY factGroupNamesChanged)
    Q_PROPERTY(bool        telemetryAvailable   READ telemetryAvailable NOTIFY telemetryAvailableChanged)

    Q_INVOKABLE bool        factExists(const QString& name);
    Q_INVOKABLE Fact*       getFact(const QString& name);
    Q_INVOKABLE FactGroup*  getFactGroup(const QString& name);
    /// For views that want every change: stops rate limiting while true.
    Q_INVOKABLE void        setLiveUpdates(bool liveUpdates);

    QStringList factNames() const           { return _factNames; }
    QStringList factGroupNames() const      { return _nameToFactGroupMap.keys(); }
    /// The groups of factGroupNames(), in the same order.
    const QVector<FactGroup*>& factGroups() const { return _factGroupsByName; }
    bool        telemetryAvailable() const  { return _telemetryAvailable; }
    int         updateRateMsecs() const     { return _updateRateMSecs; }

    /// Decodes the messages a telemetry group cares about into its facts; empty here.
    virtual void handleMessage(Vehicle* vehicle, mavlink_message_t& message);

signals:
    void factNamesChanged();
    void factGroupNamesChanged();
    void telemetryAvailableChanged(bool telemetryAvailable);

protected slots:
    /// Timer tick: emits the pending valueChanged of every fact.
    virtual void _updateAllValues();

protected:
    void    _addFact(Fact* fact, const QString& name);
    void    _addFactGroup(FactGroup* factGroup, const QString& name);
    void    _setTelemetryAvailable(bool telemetryAvailable);
    QString _camelCase(const QString& text);

    int                             _updateRateMSecs    = 0;
    bool                            _ignoreCamelCase    = false;
    QMap<QString, Fact*>            _nameToFactMap;
    QMap<QString, FactGroup*>       _nameToFactGroupMap;
    QVector<FactGroup*>             _factGroupsByName;     ///< _nameToFactGroupMap's values, kept for walking every message past them
    QMap<QString, FactMetaData*>    _nameToFactMetaDataMap;
    QStringList                     _factNames;
    QTimer                          _updateTimer;
    bool                            _telemetryAvailable = false;

private:
    void    _setupTimer();
    QString _lookupKey(const QString& name);
};
