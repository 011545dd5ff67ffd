#pragma once

#include "MAVLinkLib.h"
#include "QmlObjectListModel.h"

#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <QtCharts/QAbstractSeries>

Q_DECLARE_LOGGING_CATEGORY(MAVLinkInspectorLog)

class LinkInterface;
class MAVLinkChartController;
class MAVLinkInspectorController;
class MAVLinkProtocol;
class MultiVehicleManager;
class ProtocolTimer;
class Vehicle;
class VyrMAVLinkMessage;

/// One field of a received message: its last decoded value and, while it is charted, its
/// points (a ring of the last 3000).
class VyrMAVLinkMessageField : public QObject
{
    Q_OBJECT

public:
    VyrMAVLinkMessageField(VyrMAVLinkMessage* parent, const QString& name, const QString& type);
    ~VyrMAVLinkMessageField() override;

    Q_PROPERTY(QString                  name        READ name       CONSTANT)
    Q_PROPERTY(QString                  label       READ label      CONSTANT)
    Q_PROPERTY(QString                  type        READ type       CONSTANT)
    Q_PROPERTY(QString                  value       READ value      NOTIFY valueChanged)
    Q_PROPERTY(bool                     selectable  READ selectable NOTIFY selectableChanged)
    Q_PROPERTY(int                      chartIndex  READ chartIndex NOTIFY seriesChanged)
    Q_PROPERTY(QtCharts::QAbstractSeries* series    READ series     NOTIFY seriesChanged)

    static constexpr int kMaxPoints = 3000;

    QString     name() const            { return _name; }
    QString     label() const;
    QString     type() const            { return _type; }
    QString     value() const           { return _value; }
    bool        selectable() const      { return _selectable; }
    int         chartIndex() const;
    QtCharts::QAbstractSeries* series() const { return _series.data(); }
    MAVLinkChartController*    chart() const  { return _chart.data(); }
    VyrMAVLinkMessage*         message() const { return _message; }
    qreal       rangeMin() const        { return _rangeMin; }
    qreal       rangeMax() const        { return _rangeMax; }
    int         dataIndex() const       { return _dataIndex; }
    /// The stored points, oldest first.
    QVector<QPointF> points() const;

    void setSelectable(bool selectable);
    /// Stores the decoded text and, while charted, records the number as a point.
    void recordValue(const QString& text, double value);
    /// Sets the field's range from its stored points; true when it changed (or was unknown).
    bool updateRange();
    /// Writes the stored points into the series (with two or more of them).
    void fillSeries();

    // Chart bookkeeping (MAVLinkChartController)
    void _attach(MAVLinkChartController* chart, QtCharts::QAbstractSeries* series);
    void _detach();

signals:
    void seriesChanged();
    void selectableChanged();
    void valueChanged();

private:
    QString                             _type;
    QString                             _name;
    QString                             _value;
    bool                                _selectable = true;
    int                                 _dataIndex  = 0;
    qreal                               _rangeMin   = 0;
    qreal                               _rangeMax   = 0;
    bool                                _rangeKnown = false;    ///< a value has set the range since the field was charted
    QPointer<QtCharts::QAbstractSeries> _series;
    VyrMAVLinkMessage*                  _message    = nullptr;
    QPointer<MAVLinkChartController>    _chart;
    QVector<QPointF>                    _values;
};

/// The messages of one id and component of one system: count, rate, the last one received.
class VyrMAVLinkMessage : public QObject
{
    Q_OBJECT

public:
    VyrMAVLinkMessage(QObject* parent, const mavlink_message_t& message);

    Q_PROPERTY(quint32              id              READ id             CONSTANT)
    Q_PROPERTY(quint32              cid             READ cid            CONSTANT)
    Q_PROPERTY(QString              name            READ name           CONSTANT)
    Q_PROPERTY(qreal                messageHz       READ messageHz      NOTIFY freqChanged)
    Q_PROPERTY(quint64              count           READ count          NOTIFY countChanged)
    Q_PROPERTY(QmlObjectListModel*  fields          READ fields         CONSTANT)
    Q_PROPERTY(bool                 fieldSelected   READ fieldSelected  NOTIFY fieldSelectedChanged)
    Q_PROPERTY(bool                 selected        READ selected       NOTIFY selectedChanged)

    quint32             id() const              { return _id; }
    quint32             cid() const             { return _cid; }
    QString             name() const            { return _name; }
    qreal               messageHz() const       { return _messageHz; }
    quint64             count() const           { return _count; }
    QmlObjectListModel* fields()                { return &_fields; }
    bool                fieldSelected() const   { return _fieldSelected; }
    bool                selected() const        { return _selected; }
    /// False while the stored message is decoded again for its texts only (a change of selection).
    bool                recordsPoints() const   { return _recordPoints; }
    /// No entry in the message-information table: one record stands for every such id.
    bool                unknown() const         { return _unknown; }
    const mavlink_message_t& lastMessage() const { return _message; }

    /// A further message of this record: counted, stored and decoded when shown.
    void update(const mavlink_message_t& message);
    void updateFreq();
    void setSelected(bool selected);
    void _updateFields();
    void _recomputeFieldSelected();

signals:
    void countChanged();
    void freqChanged();
    void fieldSelectedChanged();
    void selectedChanged();

private:
    QmlObjectListModel  _fields;
    QString             _name;
    qreal               _messageHz      = 0;
    quint64             _count          = 1;
    quint64             _lastCount      = 0;
    mavlink_message_t   _message;
    bool                _fieldSelected  = false;
    bool                _selected       = false;
    bool                _recordPoints   = true;     ///< decoding records points of charted fields
    bool                _unknown        = false;
    quint32             _id             = 0;
    quint32             _cid            = 0;
};

/// The messages of one system id, sorted by name.
class VyrMAVLinkSystem : public QObject
{
    Q_OBJECT

public:
    VyrMAVLinkSystem(QObject* parent, quint8 id);
    ~VyrMAVLinkSystem() override;

    Q_PROPERTY(quint8               id          READ id         CONSTANT)
    Q_PROPERTY(QmlObjectListModel*  messages    READ messages   CONSTANT)
    Q_PROPERTY(QList<int>           compIDs     READ compIDs    NOTIFY compIDsChanged)
    Q_PROPERTY(QStringList          compIDsStr  READ compIDsStr NOTIFY compIDsChanged)
    Q_PROPERTY(int                  selected    READ selected   WRITE setSelected NOTIFY selectedChanged)

    quint8              id() const          { return _id; }
    QmlObjectListModel* messages()          { return &_messages; }
    QList<int>          compIDs() const     { return _compIDs; }
    QStringList         compIDsStr() const  { return _compIDsStr; }
    int                 selected() const    { return _selected; }

    void                setSelected(int selected);
    VyrMAVLinkMessage*  findMessage(uint32_t id, uint8_t cid);
    /// The record that stands for the ids unknown to the message-information table, or null.
    VyrMAVLinkMessage*  findUnknownMessage();
    void                addMessage(VyrMAVLinkMessage* message);
    /// Deletes every message record (deferred), in one model reset.
    void                deleteMessages();
    /// When a message of the system last arrived, on the protocol clock (milliseconds).
    qint64              lastHeardMSecs() const      { return _lastHeardMSecs; }
    void                setLastHeardMSecs(qint64 msecs) { _lastHeardMSecs = msecs; }

signals:
    void compIDsChanged();
    void selectedChanged();

private:
    quint8              _id;
    qint64              _lastHeardMSecs = 0;
    QList<int>          _compIDs;
    QStringList         _compIDsStr;
    QmlObjectListModel  _messages;
    int                 _selected = 0;
};

/// The model of the MAVLink inspector page: every message of every system the ground station
/// receives, on any link, and the charts of the page. GUI thread only.
class MAVLinkInspectorController : public QObject
{
    Q_OBJECT

public:
    /// Listens to the program's vehicle manager and MAVLink protocol.
    MAVLinkInspectorController();
    /// Listens to the given ones (either may be null).
    MAVLinkInspectorController(MultiVehicleManager* multiVehicleManager, MAVLinkProtocol* protocol);
    ~MAVLinkInspectorController() override;

    Q_PROPERTY(QStringList          systemNames READ systemNames    NOTIFY systemsChanged)
    Q_PROPERTY(QmlObjectListModel*  systems     READ systems        NOTIFY systemsChanged)
    Q_PROPERTY(QmlObjectListModel*  charts      READ charts         NOTIFY chartsChanged)
    Q_PROPERTY(VyrMAVLinkSystem*    activeSystem READ activeSystem  NOTIFY activeSystemChanged)
    Q_PROPERTY(QStringList          timeScales  READ timeScales     NOTIFY timeScalesChanged)
    Q_PROPERTY(QStringList          rangeList   READ rangeList      NOTIFY rangeListChanged)

    Q_INVOKABLE MAVLinkChartController* createChart();
    Q_INVOKABLE void                    deleteChart(MAVLinkChartController* chart);
    Q_INVOKABLE void                    setActiveSystem(int systemId);

    QStringList         systemNames() const { return _systemNames; }
    QmlObjectListModel* systems()           { return &_systems; }
    QmlObjectListModel* charts()            { return &_charts; }
    VyrMAVLinkSystem*   activeSystem()      { return _activeSystem; }
    QStringList         timeScales();
    QStringList         rangeList();

    /// Span of a time scale in milliseconds (0 for an index out of range).
    quint32 timeScaleSpan(quint32 index) const;
    /// Half width of a fixed range (0 for automatic or out of range).
    qreal   rangeValue(quint32 index) const;
    int     timeScaleCount() const { return _timeScaleSt.count(); }
    int     rangeCount() const     { return _rangeSt.count(); }

    VyrMAVLinkSystem* _findSystem(uint32_t id);

    static constexpr int kRateIntervalMSecs = 1000;
    /// Records kept: a peer that cycles through component ids, or system ids, cannot grow the
    /// tree (and the work of each new record) without end.
    static constexpr int kMaxMessagesPerSystem = 500;
    static constexpr int kMaxSystems = 32;
    /// A system that is not a vehicle of the program and has sent nothing for this long is
    /// dropped, and its place goes to others.
    static constexpr int kSystemSilenceMSecs = 30000;

public slots:
    void _receiveMessage(LinkInterface* link, mavlink_message_t message);
    void _vehicleAdded(Vehicle* vehicle);
    void _vehicleRemoved(Vehicle* vehicle);
    void _setActiveVehicle(Vehicle* vehicle);
    void _refreshFrequency();

signals:
    void systemsChanged();
    void chartsChanged();
    void activeSystemChanged();
    void timeScalesChanged();
    void rangeListChanged();

private:
    class TimeScale_st : public QObject
    {
    public:
        TimeScale_st(QObject* parent, const QString& label, quint32 timeScale)
            : QObject(parent), label(label), timeScale(timeScale) {}
        QString label;
        quint32 timeScale;
    };
    class Range_st : public QObject
    {
    public:
        Range_st(QObject* parent, const QString& label, qreal range)
            : QObject(parent), label(label), range(range) {}
        QString label;
        qreal   range;
    };

    /// Takes the system's charted fields out of their charts and stops showing it, before its
    /// message records go.
    void _releaseSystem(VyrMAVLinkSystem* system);
    /// Logs once that records were not made because of the caps.
    void _warnRecordsCapped();
    /// A new system record at the end of the list.
    VyrMAVLinkSystem* _addSystem(quint8 id);
    /// Takes the system out of the list and deletes it (deferred).
    void _removeSystem(VyrMAVLinkSystem* system);
    /// Whether the system is one of the program's vehicles.
    bool _isVehicleSystem(quint8 id) const;
    /// Drops the system that is not a vehicle and was heard from longest ago (silent for at
    /// least silentMSecs); false when there is none.
    bool _dropQuietestOtherSystem(qint64 silentMSecs);
    /// Drops the systems that are not vehicles and have been silent too long.
    void _dropSilentSystems();

    QStringList             _timeScales;
    QStringList             _rangeList;
    VyrMAVLinkSystem*       _activeSystem = nullptr;
    ProtocolTimer*          _updateFrequencyTimer = nullptr;
    MultiVehicleManager*    _multiVehicleManager = nullptr;
    QStringList             _systemNames;
    QmlObjectListModel      _systems;
    QmlObjectListModel      _charts;
    QList<TimeScale_st*>    _timeScaleSt;
    QList<Range_st*>        _rangeSt;
    bool                    _recordsCappedWarned = false;
};

/// One chart of the inspector page: its fields, time window and value range; refreshes the
/// series from the fields' points every 66 ms while it has fields.
class MAVLinkChartController : public QObject
{
    Q_OBJECT

public:
    MAVLinkChartController(MAVLinkInspectorController* parent, int index);

    Q_PROPERTY(QVariantList chartFields READ chartFields NOTIFY chartFieldsChanged)
    Q_PROPERTY(QDateTime    rangeXMin   READ rangeXMin   NOTIFY rangeXMinChanged)
    Q_PROPERTY(QDateTime    rangeXMax   READ rangeXMax   NOTIFY rangeXMaxChanged)
    Q_PROPERTY(qreal        rangeYMin   READ rangeYMin   NOTIFY rangeYMinChanged)
    Q_PROPERTY(qreal        rangeYMax   READ rangeYMax   NOTIFY rangeYMaxChanged)
    Q_PROPERTY(int          chartIndex  READ chartIndex  CONSTANT)
    Q_PROPERTY(quint32      rangeYIndex READ rangeYIndex WRITE setRangeYIndex NOTIFY rangeYIndexChanged)
    Q_PROPERTY(quint32      rangeXIndex READ rangeXIndex WRITE setRangeXIndex NOTIFY rangeXIndexChanged)

    static constexpr int kUpdateIntervalMSecs = 66;

    Q_INVOKABLE void addSeries(VyrMAVLinkMessageField* field, QtCharts::QAbstractSeries* series);
    Q_INVOKABLE void delSeries(VyrMAVLinkMessageField* field);
    Q_INVOKABLE MAVLinkInspectorController* controller() { return _controller; }

    QVariantList    chartFields() const { return _chartFields; }
    QDateTime       rangeXMin() const   { return _rangeXMin; }
    QDateTime       rangeXMax() const   { return _rangeXMax; }
    qreal           rangeYMin() const   { return _rangeYMin; }
    qreal           rangeYMax() const   { return _rangeYMax; }
    int             chartIndex() const  { return _index; }
    quint32         rangeXIndex() const { return _rangeXIndex; }
    quint32         rangeYIndex() const { return _rangeYIndex; }
    bool            updating() const;

    void setRangeXIndex(quint32 index);
    void setRangeYIndex(quint32 index);
    /// The automatic range over every charted field's extremes.
    void updateYRange();
    /// A charted field goes away: it leaves the chart without its series being touched.
    void _fieldDestroyed(VyrMAVLinkMessageField* field);

public slots:
    void _refreshSeries();
    void _applyTimeScale();

signals:
    void chartFieldsChanged();
    void rangeXMinChanged();
    void rangeXMaxChanged();
    void rangeYMinChanged();
    void rangeYMaxChanged();
    void rangeYIndexChanged();
    void rangeXIndexChanged();

private:
    ProtocolTimer*              _updateSeriesTimer = nullptr;
    QDateTime                   _rangeXMin;
    QDateTime                   _rangeXMax;
    int                         _index      = 0;
    qreal                       _rangeYMin  = 0;
    qreal                       _rangeYMax  = 1;
    quint32                     _rangeXIndex = 0;
    quint32                     _rangeYIndex = 0;
    QVariantList                _chartFields;
    MAVLinkInspectorController* _controller = nullptr;
};
