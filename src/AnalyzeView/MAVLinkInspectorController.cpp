/*
 * Turns incoming MAVLink messages into a tree of systems, message records and fields, and plots
 * chosen fields live. _receiveMessage finds or makes the system and record for a message; the
 * record decodes its payload into field texts when it is selected or has a charted field. Charted
 * fields also store time-stamped points, which a chart copies to its series on its own timer. A
 * second timer refreshes message rates and drops silent systems that are not vehicles. Systems and
 * records are capped in number, and a field must leave its chart before its record is deleted.
 */
#include "MAVLinkInspectorController.h"

#include "MAVLinkProtocol.h"
#include "MultiVehicleManager.h"
#include "ProtocolTimer.h"
#include "Vehicle.h"
#include "VyrApplication.h"
#include "VyrLoggingCategory.h"
#include "VyrQmlTypes.h"
#include "VyrToolbox.h"

#include <QQmlEngine>
#include <QtCharts/QXYSeries>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

VYR_LOGGING_CATEGORY(MAVLinkInspectorLog, "MAVLinkInspectorLog")

QT_CHARTS_USE_NAMESPACE

namespace {

const uint32_t kSystemTimeId = MAVLINK_MSG_ID_SYSTEM_TIME;

// The type name shown beside a field. A value outside the listed types gives "?".
QString typeText(mavlink_message_type_t type)
{
    switch (type) {
    case MAVLINK_TYPE_CHAR:     return QStringLiteral("char");
    case MAVLINK_TYPE_UINT8_T:  return QStringLiteral("uint8_t");
    case MAVLINK_TYPE_INT8_T:   return QStringLiteral("int8_t");
    case MAVLINK_TYPE_UINT16_T: return QStringLiteral("uint16_t");
    case MAVLINK_TYPE_INT16_T:  return QStringLiteral("int16_t");
    case MAVLINK_TYPE_UINT32_T: return QStringLiteral("uint32_t");
    case MAVLINK_TYPE_INT32_T:  return QStringLiteral("int32_t");
    case MAVLINK_TYPE_UINT64_T: return QStringLiteral("uint64_t");
    case MAVLINK_TYPE_INT64_T:  return QStringLiteral("int64_t");
    case MAVLINK_TYPE_FLOAT:    return QStringLiteral("float");
    case MAVLINK_TYPE_DOUBLE:   return QStringLiteral("double");
    }
    return QStringLiteral("?");
}

// Bytes of one element on the wire. An unlisted type gives 0, which _updateFields takes as the
// sign to skip the field.
int typeSize(mavlink_message_type_t type)
{
    switch (type) {
    case MAVLINK_TYPE_CHAR:
    case MAVLINK_TYPE_UINT8_T:
    case MAVLINK_TYPE_INT8_T:   return 1;
    case MAVLINK_TYPE_UINT16_T:
    case MAVLINK_TYPE_INT16_T:  return 2;
    case MAVLINK_TYPE_UINT32_T:
    case MAVLINK_TYPE_INT32_T:
    case MAVLINK_TYPE_FLOAT:    return 4;
    case MAVLINK_TYPE_UINT64_T:
    case MAVLINK_TYPE_INT64_T:
    case MAVLINK_TYPE_DOUBLE:   return 8;
    }
    return 0;
}

// MAVLink payloads are little-endian, so the bytes are converted on a big-endian host and merely
// loaded on a little-endian one. Reading from a byte pointer also avoids any demand on the
// alignment of the field.
template <typename T>
T readValue(const uchar* bytes)
{
    return qFromLittleEndian<T>(bytes);
}

/// Element i of a field as a number and as text.
void readElement(mavlink_message_type_t type, const uchar* bytes, double* number, QString* text)
{
    // The number feeds the chart and the text feeds the display. A type not listed here leaves
    // both outputs untouched, so callers set them to 0 and empty first.
    switch (type) {
    case MAVLINK_TYPE_UINT8_T:  { const auto v = readValue<quint8>(bytes);  *number = v; *text = QString::number(v); break; }
    case MAVLINK_TYPE_INT8_T:   { const auto v = readValue<qint8>(bytes);   *number = v; *text = QString::number(v); break; }
    case MAVLINK_TYPE_UINT16_T: { const auto v = readValue<quint16>(bytes); *number = v; *text = QString::number(v); break; }
    case MAVLINK_TYPE_INT16_T:  { const auto v = readValue<qint16>(bytes);  *number = v; *text = QString::number(v); break; }
    case MAVLINK_TYPE_UINT32_T: { const auto v = readValue<quint32>(bytes); *number = v; *text = QString::number(v); break; }
    case MAVLINK_TYPE_INT32_T:  { const auto v = readValue<qint32>(bytes);  *number = v; *text = QString::number(v); break; }
    // A double holds integers exactly only up to 2^53, so a larger 64-bit value is rounded in the
    // number while the text keeps all its digits.
    case MAVLINK_TYPE_UINT64_T: { const auto v = readValue<quint64>(bytes); *number = static_cast<double>(v); *text = QString::number(v); break; }
    case MAVLINK_TYPE_INT64_T:  { const auto v = readValue<qint64>(bytes);  *number = static_cast<double>(v); *text = QString::number(v); break; }
    case MAVLINK_TYPE_FLOAT: {
        // The byte order is settled on an integer of the same width, then the bits are copied into
        // the float. memcpy does this without breaking the aliasing rules, as a pointer cast
        // would. The text has six significant digits: 1234567 becomes 1.23457e+06.
        const quint32 raw = readValue<quint32>(bytes);
        float v;
        memcpy(&v, &raw, sizeof(v));
        *number = static_cast<double>(v);
        *text = QString::number(static_cast<double>(v), 'g', 6);
        break;
    }
    case MAVLINK_TYPE_DOUBLE: {
        const quint64 raw = readValue<quint64>(bytes);
        double v;
        memcpy(&v, &raw, sizeof(v));
        *number = v;
        *text = QString::number(v, 'g', 6);
        break;
    }
    case MAVLINK_TYPE_CHAR:
        *number = 0;
        *text = QString(QChar(static_cast<uchar>(bytes[0])));
        break;
    }
}

// Milliseconds since bootTimeMsecs. The points in recordValue and the X axis in _applyTimeScale
// both take their time from here; if one used another origin, the points would fall outside the
// visible span.
qint64 chartNowMSecs()
{
    return ProtocolTimeSource::instance()->currentMSecsSinceEpoch() - bootTimeMsecs;
}

} // namespace

// ---- VyrMAVLinkMessageField ------------------------------------------------------------------

VyrMAVLinkMessageField::VyrMAVLinkMessageField(VyrMAVLinkMessage* parent, const QString& name, const QString& type)
    : QObject(parent)
    , _type(type)
    , _name(name)
    , _message(parent)
{
    qCDebug(MAVLinkInspectorLog) << "Field:" << name << type;
}

VyrMAVLinkMessageField::~VyrMAVLinkMessageField()
{
    // A chart keeps plain object pointers in its list, so a field that dies while charted must be
    // taken out, or the next refresh would follow a pointer to a deleted object.
    if (_chart) {
        _chart->_fieldDestroyed(this);
    }
}

QString VyrMAVLinkMessageField::label() const
{
    return _message->name() + QStringLiteral(": ") + _name;
}

int VyrMAVLinkMessageField::chartIndex() const
{
    // 0 stands for "not charted" too, so this number alone does not tell whether the field is on a
    // chart.
    return _chart ? _chart->chartIndex() : 0;
}

void VyrMAVLinkMessageField::setSelectable(bool selectable)
{
    if (_selectable != selectable) {
        _selectable = selectable;
        emit selectableChanged();
    }
}

// The stored points, oldest first. Once the store is full it is a ring and _dataIndex is the slot
// to overwrite next, hence the oldest one. With 5 points and _dataIndex 2 the order is 2, 3, 4, 0,
// 1. While the store is still filling, _dataIndex is 0 and the order is as stored.
QVector<QPointF> VyrMAVLinkMessageField::points() const
{
    QVector<QPointF> points;
    points.reserve(_values.count());
    // After the last slot was written _dataIndex equals the count. The oldest point is then in
    // slot 0, so the copy starts there.
    const int start = _dataIndex < _values.count() ? _dataIndex : 0;
    for (int i = start; i < _values.count(); i++) {
        points.append(_values.at(i));
    }
    for (int i = 0; i < start; i++) {
        points.append(_values.at(i));
    }
    return points;
}

// Takes one decoded value: the text for display, the number for the chart. valueChanged is emitted
// only for a new text, but a point is stored even when the value repeats, so a steady value still
// draws a line.
void VyrMAVLinkMessageField::recordValue(const QString& text, double value)
{
    if (_value != text) {
        _value = text;
        emit valueChanged();
    }
    // Points are kept only for a charted field, and not while setSelected decodes a stored message
    // again.
    if (!_series || !_chart || !_message->recordsPoints()) {
        return;
    }

    const QPointF point(static_cast<qreal>(chartNowMSecs()), value);
    if (_values.count() < kMaxPoints) {
        _values.append(point);
    } else {
        // The wrap is put off until the next write, so _dataIndex may equal the count between
        // calls; points() allows for that.
        if (_dataIndex >= _values.count()) {
            _dataIndex = 0;
        }
        _values[_dataIndex] = point;
        _dataIndex++;
    }

    // Scanning the points for extremes is needed only on the automatic range, which is index 0.
    // With a fixed range the extremes go stale, and setRangeYIndex brings them up to date on the
    // way back.
    if (_chart->rangeYIndex() == 0 && updateRange()) {
        _chart->updateYRange();
    }
}

// Finds the lowest and highest stored value and returns whether the range moved. It scans every
// point because the one just overwritten may have been an extreme, which comparing with the new
// value alone would miss. Moves of up to 1e-6 are ignored, so tiny jitter does not disturb the
// axis.
bool VyrMAVLinkMessageField::updateRange()
{
    if (_values.isEmpty()) {
        return false;
    }
    qreal vmin = std::numeric_limits<qreal>::max();
    qreal vmax = std::numeric_limits<qreal>::lowest();
    for (const QPointF& p : qAsConst(_values)) {
        vmin = qMin(vmin, p.y());
        vmax = qMax(vmax, p.y());
    }
    // The first value always counts: the range it gives may be the 0..0 it starts from.
    bool changed = !_rangeKnown;
    _rangeKnown = true;
    if (qAbs(_rangeMin - vmin) > 1e-6) {
        _rangeMin = vmin;
        changed = true;
    }
    if (qAbs(_rangeMax - vmax) > 1e-6) {
        _rangeMax = vmax;
        changed = true;
    }
    return changed;
}

void VyrMAVLinkMessageField::fillSeries()
{
    auto* series = qobject_cast<QXYSeries*>(_series.data());
    // One point makes no line, so the series is left alone until there are two.
    if (!series || _values.count() < 2) {
        return;
    }
    series->replace(points());
}

// Called by addSeries, which has already checked that the field is free. The recompute comes after
// _series is set, since it looks at the series of each field; from then on the message decodes its
// payload even when it is not selected.
void VyrMAVLinkMessageField::_attach(MAVLinkChartController* chart, QAbstractSeries* series)
{
    _chart = chart;
    _series = series;
    _dataIndex = 0;
    emit seriesChanged();
    _message->_recomputeFieldSelected();
}

// Undoes _attach and forgets points and range, so a field charted again starts afresh.
void VyrMAVLinkMessageField::_detach()
{
    _values.clear();
    _dataIndex = 0;
    _rangeMin = 0;
    _rangeMax = 0;
    _rangeKnown = false;
    // The plot's series is emptied while it can still be reached; otherwise the old line would
    // stay in it.
    if (auto* series = qobject_cast<QXYSeries*>(_series.data())) {
        series->replace(QVector<QPointF>());
    }
    // Both pointers are cleared before the signal and the recompute, so that listeners and the
    // message see the field as uncharted.
    _series = nullptr;
    _chart = nullptr;
    emit seriesChanged();
    _message->_recomputeFieldSelected();
}

// ---- VyrMAVLinkMessage -----------------------------------------------------------------------

VyrMAVLinkMessage::VyrMAVLinkMessage(QObject* parent, const mavlink_message_t& message)
    : QObject(parent)
    , _message(message)
    , _id(message.msgid)
    , _cid(message.compid)
{
    // An id missing from the MAVLink table gives a record with no name and no fields, marked
    // unknown. Its empty name sorts it ahead of the named ones.
    const mavlink_message_info_t* info = mavlink_get_message_info_by_id(message.msgid);
    if (!info) {
        _unknown = true;
        qCWarning(MAVLinkInspectorLog) << QStringLiteral("VyrMAVLinkMessage NULL msgInfo msgid(%1)").arg(message.msgid);
        return;
    }
    _name = QString::fromLatin1(info->name);
    qCDebug(MAVLinkInspectorLog) << "New Message:" << _name;
    // One field for each table entry, in table order. _updateFields pairs the two by index, so
    // this order must not change.
    for (unsigned i = 0; i < info->num_fields; i++) {
        const mavlink_field_info_t& field = info->fields[i];
        _fields.insert(_fields.count(), new VyrMAVLinkMessageField(this, QString::fromLatin1(field.name), typeText(field.type)));
    }
}

void VyrMAVLinkMessage::update(const mavlink_message_t& message)
{
    _count++;
    // The whole message: a short MAVLink 2 payload arrives zero-filled to its full length.
    _message = message;
    // A charted field goes on recording while another message is shown.
    if (_selected || _fieldSelected) {
        _updateFields();
    }
    emit countChanged();
}

// Smooths the rate: 80% the messages since the last call, 20% the previous figure. With 10 new
// messages and a previous 5 the result is 0.8 * 10 + 0.2 * 5 = 9. The count is not divided by a
// time, so the figure is per second only if the calls come one second apart.
void VyrMAVLinkMessage::updateFreq()
{
    const quint64 messages = _count - _lastCount;
    _messageHz = 0.8 * static_cast<qreal>(messages) + 0.2 * _messageHz;
    _lastCount = _count;
    emit freqChanged();
}

// Decodes the stored message at once, so a newly selected record shows its values without waiting
// for the next arrival.
void VyrMAVLinkMessage::setSelected(bool selected)
{
    _selected = selected;
    // The texts of the stored message; charted fields got their point when it arrived.
    _recordPoints = false;
    _updateFields();
    _recordPoints = true;
    emit selectedChanged();
}

// Notes whether any field has a series. update() reads the flag to decide whether an unselected
// message still needs decoding, so this must run after each attach and detach.
void VyrMAVLinkMessage::_recomputeFieldSelected()
{
    bool fieldSelected = false;
    for (int i = 0; i < _fields.count(); i++) {
        if (_fields.value<VyrMAVLinkMessageField*>(i)->series()) {
            fieldSelected = true;
            break;
        }
    }
    if (fieldSelected != _fieldSelected) {
        _fieldSelected = fieldSelected;
        emit fieldSelectedChanged();
    }
}

// Decodes the stored payload into the fields, driven by the type, offset and array length in the
// MAVLink table. Each field ends in recordValue, which updates the text and perhaps adds a chart
// point.
void VyrMAVLinkMessage::_updateFields()
{
    const mavlink_message_info_t* info = mavlink_get_message_info_by_id(_message.msgid);
    if (!info) {
        qCWarning(MAVLinkInspectorLog) << QStringLiteral("VyrMAVLinkMessage::update NULL msgInfo msgid(%1)").arg(_message.msgid);
        return;
    }
    // The loop below uses one index for both the table and the field list, so differing counts
    // would pair values with the wrong fields or run past the list.
    if (static_cast<int>(info->num_fields) != _fields.count()) {
        qCWarning(MAVLinkInspectorLog) << QStringLiteral("VyrMAVLinkMessage::update msgInfo field count mismatch msgid(%1)").arg(_message.msgid);
        return;
    }

    const auto* payload = reinterpret_cast<const uchar*>(_MAV_PAYLOAD(&_message));
    // The bound is the whole payload buffer, not the length received. Fields missing from a short
    // message are therefore read too, as the zeros they were filled with.
    const int payloadSize = static_cast<int>(sizeof(_message.payload64));
    for (unsigned i = 0; i < info->num_fields; i++) {
        const mavlink_field_info_t& fieldInfo = info->fields[i];
        auto* field = _fields.value<VyrMAVLinkMessageField*>(static_cast<int>(i));
        const int size = typeSize(fieldInfo.type);
        const int elements = static_cast<int>(fieldInfo.array_length);
        const int offset = static_cast<int>(fieldInfo.wire_offset);
        // An array length of 0 means a single value, hence the qMax. A field of 10 floats at
        // offset 4 needs 4 + 4 * 10 = 44 bytes; one that would end past the buffer is skipped and
        // keeps its old text.
        if (size == 0 || offset + size * qMax(1, elements) > payloadSize) {
            continue;
        }
        const uchar* bytes = payload + offset;

        if (fieldInfo.type == MAVLINK_TYPE_CHAR) {
            // Text has no number to plot, so the field is barred from charts and its value is
            // recorded as 0.
            field->setSelectable(false);
            if (elements == 0) {
                field->recordValue(QString(QChar(bytes[0])), 0);
            } else {
                // Up to the first NUL; a text that fills the array has none.
                const auto* chars = reinterpret_cast<const char*>(bytes);
                field->recordValue(QString::fromUtf8(chars, static_cast<int>(qstrnlen(chars, static_cast<uint>(elements)))), 0);
            }
            continue;
        }

        if (elements == 0) {
            double number = 0;
            QString text;
            readElement(fieldInfo.type, bytes, &number, &text);
            // The times in SYSTEM_TIME are shown as a clock or a date, while the number for the
            // chart stays raw. The 32-bit field is in milliseconds: 3661000 shows as 01:01:01, and
            // whole days do not appear.
            if (_message.msgid == kSystemTimeId && fieldInfo.type == MAVLINK_TYPE_UINT32_T) {
                text = QDateTime::fromMSecsSinceEpoch(readValue<quint32>(bytes), Qt::UTC).toString(QStringLiteral("HH:mm:ss"));
            } else if (_message.msgid == kSystemTimeId && fieldInfo.type == MAVLINK_TYPE_UINT64_T) {
                // The 64-bit field is in microseconds, so it is divided by 1000 to get the
                // milliseconds QDateTime expects.
                const auto msecs = static_cast<qint64>(readValue<quint64>(bytes) / 1000);
                text = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toString(QStringLiteral("yyyy MM dd HH:mm:ss"));
            }
            field->recordValue(text, number);
            continue;
        }

        // An array is shown whole, as in "1, 2, 3", but only its first element goes to the chart,
        // since a field has one series.
        QString text;
        double first = 0;
        for (int element = 0; element < elements; element++) {
            double number = 0;
            QString elementText;
            readElement(fieldInfo.type, bytes + element * size, &number, &elementText);
            if (element == 0) {
                first = number;
            }
            text += element < elements - 1 ? QStringLiteral("%1, ").arg(elementText) : elementText;
        }
        field->recordValue(text, first);
    }
}

// ---- VyrMAVLinkSystem ------------------------------------------------------------------------

VyrMAVLinkSystem::VyrMAVLinkSystem(QObject* parent, quint8 id)
    : QObject(parent)
    , _id(id)
{
    qCDebug(MAVLinkInspectorLog) << "New Vehicle:" << id;
}

VyrMAVLinkSystem::~VyrMAVLinkSystem()
{
    // Only the list is emptied here. The records were created with this system as parent, so
    // QObject deletes them.
    _messages.clear();
}

// A record is keyed by message id and component id together: the same message sent by two
// components has two records, each with its own count and rate.
VyrMAVLinkMessage* VyrMAVLinkSystem::findMessage(uint32_t id, uint8_t cid)
{
    for (int i = 0; i < _messages.count(); i++) {
        auto* message = _messages.value<VyrMAVLinkMessage*>(i);
        if (message->id() == id && message->cid() == cid) {
            return message;
        }
    }
    return nullptr;
}

// Matches neither id nor component, because all ids missing from the table share this one record.
VyrMAVLinkMessage* VyrMAVLinkSystem::findUnknownMessage()
{
    for (int i = 0; i < _messages.count(); i++) {
        auto* message = _messages.value<VyrMAVLinkMessage*>(i);
        if (message->unknown()) {
            return message;
        }
    }
    return nullptr;
}

// Adds a record in name order and keeps the same record selected, although its row may move. The
// first record in an empty list is selected straight away, so there is something to show.
void VyrMAVLinkSystem::addMessage(VyrMAVLinkMessage* message)
{
    // Tells the QML engine not to garbage-collect the record, whose lifetime belongs to the
    // system.
    QQmlEngine::setObjectOwnership(message, QQmlEngine::CppOwnership);
    VyrMAVLinkMessage* selectedMessage = nullptr;
    if (_messages.count() > 0) {
        if (_selected >= 0 && _selected < _messages.count()) {
            selectedMessage = _messages.value<VyrMAVLinkMessage*>(_selected);
        }
    } else {
        message->setSelected(true);
    }

    // Into its sorted place (after the records of the same name): one row inserted, the list
    // neither copied nor sorted again.
    int low = 0;
    int high = _messages.count();
    // Binary search for the first record with a greater name. Adding C to A, C, C, E: the middle
    // is 2 and C is not less than C, so low becomes 3; then C is less than E, so high becomes 3
    // and C goes in at row 3.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (message->name() < _messages.value<VyrMAVLinkMessage*>(middle)->name()) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    _messages.insert(low, message);

    bool compsChanged = false;
    // "Comp All" comes first in the names and has no entry in _compIDs, so the name of _compIDs[i]
    // is at i + 1 in _compIDsStr.
    if (_compIDsStr.isEmpty()) {
        _compIDsStr.append(tr("Comp All"));
        compsChanged = true;
    }
    if (!_compIDs.contains(static_cast<int>(message->cid()))) {
        _compIDs.append(static_cast<int>(message->cid()));
        _compIDsStr.append(tr("Comp %1").arg(message->cid()));
        compsChanged = true;
    }
    if (compsChanged) {
        emit compIDsChanged();
    }

    if (selectedMessage) {
        // A row inserted at or above the selected one pushes it down. With row 2 selected, an
        // insert at 2 makes it 3, while an insert at 3 leaves it at 2.
        if (low <= _selected) {
            _selected++;
        }
        emit selectedChanged();
    }
}

// Deletes the records and their fields. Charted fields must have been released first, as
// _vehicleAdded does with _releaseSystem. Index 0 matches the record that addMessage will select
// next.
void VyrMAVLinkSystem::deleteMessages()
{
    _messages.clearAndDeleteAll();
    _selected = 0;
    emit selectedChanged();
}

// An index past the end is ignored; a negative one clears the selection. The old record is
// deselected before the new one is selected, so at most one stays selected, and the others decode
// only if they have a charted field.
void VyrMAVLinkSystem::setSelected(int selected)
{
    if (selected >= _messages.count()) {
        return;
    }
    _selected = selected;
    emit selectedChanged();
    for (int i = 0; i < _messages.count(); i++) {
        auto* message = _messages.value<VyrMAVLinkMessage*>(i);
        if (i != selected && message->selected()) {
            message->setSelected(false);
        }
    }
    if (selected >= 0) {
        auto* message = _messages.value<VyrMAVLinkMessage*>(selected);
        if (!message->selected()) {
            message->setSelected(true);
        }
    }
}

// ---- MAVLinkInspectorController --------------------------------------------------------------

MAVLinkInspectorController::MAVLinkInspectorController()
    : MAVLinkInspectorController(vyrQmlToolbox() ? vyrQmlToolbox()->multiVehicleManager() : nullptr,
                                 vyrQmlToolbox() ? vyrQmlToolbox()->mavlinkProtocol() : nullptr)
{
}

// Either pointer may be null: its connections are then left out, and without a manager no system
// counts as a vehicle.
MAVLinkInspectorController::MAVLinkInspectorController(MultiVehicleManager* multiVehicleManager, MAVLinkProtocol* protocol)
    : QObject(nullptr)
    , _updateFrequencyTimer(new ProtocolTimer(this))
    , _multiVehicleManager(multiVehicleManager)
{
    if (multiVehicleManager) {
        connect(multiVehicleManager, &MultiVehicleManager::vehicleAdded,   this, &MAVLinkInspectorController::_vehicleAdded);
        connect(multiVehicleManager, &MultiVehicleManager::vehicleRemoved, this, &MAVLinkInspectorController::_vehicleRemoved);
    }
    if (protocol) {
        connect(protocol, &MAVLinkProtocol::messageReceived, this, &MAVLinkInspectorController::_receiveMessage);
    }
    connect(_updateFrequencyTimer, &ProtocolTimer::timeout, this, &MAVLinkInspectorController::_refreshFrequency);
    _updateFrequencyTimer->start(kRateIntervalMSecs);
    if (multiVehicleManager) {
        connect(multiVehicleManager, &MultiVehicleManager::activeVehicleChanged, this, &MAVLinkInspectorController::_setActiveVehicle);
    }

    // Labels paired with spans in milliseconds. QT_TR_NOOP only marks the text for translation;
    // tr() looks it up when the entry is made.
    for (const auto& scale : { std::make_pair(QT_TR_NOOP("5 Sec"), 5000u), std::make_pair(QT_TR_NOOP("10 Sec"), 10000u),
                               std::make_pair(QT_TR_NOOP("30 Sec"), 30000u), std::make_pair(QT_TR_NOOP("60 Sec"), 60000u) }) {
        _timeScaleSt.append(new TimeScale_st(this, tr(scale.first), scale.second));
    }
    emit timeScalesChanged();
    // "Auto" must stay first: the charts treat index 0 as automatic and any higher index as a
    // fixed range.
    const std::pair<const char*, qreal> ranges[] = {
        { QT_TR_NOOP("Auto"), 0 },      { QT_TR_NOOP("10,000"), 10000 }, { QT_TR_NOOP("1,000"), 1000 },
        { QT_TR_NOOP("100"), 100 },     { QT_TR_NOOP("10"), 10 },        { QT_TR_NOOP("1"), 1 },
        { QT_TR_NOOP("0.1"), 0.1 },     { QT_TR_NOOP("0.01"), 0.01 },    { QT_TR_NOOP("0.001"), 0.001 },
        { QT_TR_NOOP("0.0001"), 0.0001 },
    };
    for (const auto& range : ranges) {
        _rangeSt.append(new Range_st(this, tr(range.first), range.second));
    }
    emit rangeListChanged();

    // The vehicles there are already: each has its place from the start.
    if (multiVehicleManager) {
        QmlObjectListModel* vehicles = multiVehicleManager->vehicles();
        for (int i = 0; i < vehicles->count(); i++) {
            _vehicleAdded(vehicles->value<Vehicle*>(i));
        }
        // Comes after the loop, because it looks the vehicle up among the systems and would find
        // none before they are added.
        _setActiveVehicle(multiVehicleManager->activeVehicle());
    }
}

MAVLinkInspectorController::~MAVLinkInspectorController()
{
    // Charts go first: their fields then no longer point at them.
    for (int i = 0; i < _charts.count(); i++) {
        delete _charts.get(i);
    }
    _charts.clear();
    // The list is taken out of the model before the systems are deleted, so the model never holds
    // pointers to deleted objects.
    QList<QObject*> systems = _systems.swapContents({});
    qDeleteAll(systems);
}

// Built from the entries on first use and kept for later calls, as in rangeList().
QStringList MAVLinkInspectorController::timeScales()
{
    if (_timeScales.isEmpty()) {
        for (const TimeScale_st* scale : qAsConst(_timeScaleSt)) {
            _timeScales.append(scale->label);
        }
    }
    return _timeScales;
}

QStringList MAVLinkInspectorController::rangeList()
{
    if (_rangeList.isEmpty()) {
        for (const Range_st* range : qAsConst(_rangeSt)) {
            _rangeList.append(range->label);
        }
    }
    return _rangeList;
}

// An index past the end gives 0, as in rangeValue().
quint32 MAVLinkInspectorController::timeScaleSpan(quint32 index) const
{
    return index < static_cast<quint32>(_timeScaleSt.count()) ? _timeScaleSt.at(static_cast<int>(index))->timeScale : 0;
}

qreal MAVLinkInspectorController::rangeValue(quint32 index) const
{
    return index < static_cast<quint32>(_rangeSt.count()) ? _rangeSt.at(static_cast<int>(index))->range : 0;
}

VyrMAVLinkSystem* MAVLinkInspectorController::_findSystem(uint32_t id)
{
    // MAVLink system ids are one byte, so just the low 8 bits count: 257 finds system 1.
    const auto systemId = static_cast<quint8>(id & 0xff);
    for (int i = 0; i < _systems.count(); i++) {
        auto* system = _systems.value<VyrMAVLinkSystem*>(i);
        if (system->id() == systemId) {
            return system;
        }
    }
    return nullptr;
}

// Callers check with _findSystem first, so an id is listed once, and they emit systemsChanged
// themselves. The heard time starts at now, so a new system is not taken for a silent one before
// its first message.
VyrMAVLinkSystem* MAVLinkInspectorController::_addSystem(quint8 id)
{
    auto* system = new VyrMAVLinkSystem(this, id);
    QQmlEngine::setObjectOwnership(system, QQmlEngine::CppOwnership);
    system->setLastHeardMSecs(ProtocolTimeSource::instance()->monotonicMSecs());
    _systems.insert(_systems.count(), system);
    _systemNames.append(tr("System %1").arg(id));
    return system;
}

// Charts and the active pointer let go first, while the system is still whole. deleteLater puts
// the deletion off to the event loop, so code still running with the system, such as a signal
// handler, can finish. Callers emit systemsChanged.
void MAVLinkInspectorController::_removeSystem(VyrMAVLinkSystem* system)
{
    _releaseSystem(system);
    _systems.removeOne(system);
    _systemNames.removeOne(tr("System %1").arg(system->id()));
    system->deleteLater();
}

bool MAVLinkInspectorController::_isVehicleSystem(quint8 id) const
{
    return _multiVehicleManager && _multiVehicleManager->getVehicleById(id);
}

// Removes the one system, not a vehicle, that has been silent longest, provided it was silent for
// at least silentMSecs; returns false if there is none. With a limit of 5000 and silences of 8000,
// 3000 and 11000, the last one goes. A limit of 0 makes every system that is not a vehicle a
// candidate.
bool MAVLinkInspectorController::_dropQuietestOtherSystem(qint64 silentMSecs)
{
    const qint64 now = ProtocolTimeSource::instance()->monotonicMSecs();
    VyrMAVLinkSystem* quietest = nullptr;
    for (int i = 0; i < _systems.count(); i++) {
        auto* system = _systems.value<VyrMAVLinkSystem*>(i);
        if (_isVehicleSystem(system->id()) || now - system->lastHeardMSecs() < silentMSecs) {
            continue;
        }
        if (!quietest || system->lastHeardMSecs() < quietest->lastHeardMSecs()) {
            quietest = system;
        }
    }
    if (!quietest) {
        return false;
    }
    _removeSystem(quietest);
    return true;
}

void MAVLinkInspectorController::_dropSilentSystems()
{
    bool dropped = false;
    // Each pass removes one system, so the loop ends when none is silent long enough. The signal
    // is sent once for them all.
    while (_dropQuietestOtherSystem(kSystemSilenceMSecs)) {
        dropped = true;
    }
    if (dropped) {
        emit systemsChanged();
    }
}

// Routes a message: a known record is updated; otherwise a record, and if need be a system, is
// made within the caps. What finds no place is dropped after a warning.
void MAVLinkInspectorController::_receiveMessage(LinkInterface* /*link*/, mavlink_message_t message)
{
    VyrMAVLinkSystem* system = _findSystem(message.sysid);
    if (system) {
        // Set before any cap is checked, so a system whose new message cannot be listed still
        // counts as heard.
        system->setLastHeardMSecs(ProtocolTimeSource::instance()->monotonicMSecs());
        VyrMAVLinkMessage* record = system->findMessage(message.msgid, message.compid);
        if (!record && !mavlink_get_message_info_by_id(message.msgid)) {
            // Ids the table does not know share one record: a peer cycling through them
            // cannot grow the tree without end.
            record = system->findUnknownMessage();
        }
        if (record) {
            record->update(message);
            return;
        }
        if (system->messages()->count() >= kMaxMessagesPerSystem) {
            _warnRecordsCapped();
            return;
        }
    } else {
        // A vehicle of the program always gets a place: the system heard from longest ago
        // that is not one gives up its own. Any other system waits for a free place.
        if (_systems.count() >= kMaxSystems && !(_isVehicleSystem(message.sysid) && _dropQuietestOtherSystem(0))) {
            _warnRecordsCapped();
            return;
        }
        system = _addSystem(message.sysid);
        emit systemsChanged();
        // The first system heard becomes the active one if none is, so the view is not empty
        // without a vehicle.
        if (!_activeSystem) {
            _activeSystem = system;
            emit activeSystemChanged();
        }
    }
    // The first message is stored by the constructor and does not pass through update(). Its
    // fields get their texts only if addMessage selects the record, or later when it is selected
    // or updated while charted.
    system->addMessage(new VyrMAVLinkMessage(system, message));
}

void MAVLinkInspectorController::_warnRecordsCapped()
{
    // Once per controller: past the cap every further message would come here and flood the log.
    if (_recordsCappedWarned) {
        return;
    }
    _recordsCappedWarned = true;
    qCWarning(MAVLinkInspectorLog) << QStringLiteral("More message records than the inspector keeps (%1 per system, %2 systems): "
                                                     "the messages of further ids, components and systems are not listed")
                                      .arg(kMaxMessagesPerSystem).arg(kMaxSystems);
}

// Silent systems go first, so no rates are worked out for records about to vanish. Records that
// got no message are updated too, so their rate falls: 10, then 2, then 0.4.
void MAVLinkInspectorController::_refreshFrequency()
{
    _dropSilentSystems();
    for (int i = 0; i < _systems.count(); i++) {
        QmlObjectListModel* messages = _systems.value<VyrMAVLinkSystem*>(i)->messages();
        for (int j = 0; j < messages->count(); j++) {
            messages->value<VyrMAVLinkMessage*>(j)->updateFreq();
        }
    }
}

// Cuts the ties from outside before a system or its records are deleted: the active pointer and
// the charts that hold its fields. It deletes nothing itself.
void MAVLinkInspectorController::_releaseSystem(VyrMAVLinkSystem* system)
{
    if (_activeSystem == system) {
        _activeSystem = nullptr;
        emit activeSystemChanged();
    }
    QmlObjectListModel* messages = system->messages();
    for (int i = 0; i < messages->count(); i++) {
        QmlObjectListModel* fields = messages->value<VyrMAVLinkMessage*>(i)->fields();
        for (int j = 0; j < fields->count(); j++) {
            auto* field = fields->value<VyrMAVLinkMessageField*>(j);
            // delSeries changes the chart's list, not the field list walked here, so the loop
            // stays valid.
            if (MAVLinkChartController* chart = field->chart()) {
                chart->delSeries(field);
            }
        }
    }
}

// A system already listed under this id, perhaps from messages that came before the vehicle, keeps
// its place but loses its records and starts again. If it was active, no system is active until
// one is chosen.
void MAVLinkInspectorController::_vehicleAdded(Vehicle* vehicle)
{
    if (!vehicle) {
        return;
    }
    if (VyrMAVLinkSystem* system = _findSystem(static_cast<uint32_t>(vehicle->id()))) {
        _releaseSystem(system);
        system->deleteMessages();
    } else {
        // Its place, made by the system heard from longest ago that is not a vehicle when
        // every place is taken. The cap holds for vehicles too: with every place a vehicle's,
        // this one is listed once a place is free (its messages ask again).
        if (_systems.count() >= kMaxSystems && !_dropQuietestOtherSystem(0)) {
            _warnRecordsCapped();
            return;
        }
        _addSystem(static_cast<quint8>(vehicle->id()));
    }
    emit systemsChanged();
}

void MAVLinkInspectorController::_vehicleRemoved(Vehicle* vehicle)
{
    if (!vehicle) {
        return;
    }
    VyrMAVLinkSystem* system = _findSystem(static_cast<uint32_t>(vehicle->id()));
    if (!system) {
        return;
    }
    _removeSystem(system);
    emit systemsChanged();
}

// The active system is null when there is no vehicle or the vehicle has no place in the list. The
// signal is sent even if nothing changed, unlike in setActiveSystem.
void MAVLinkInspectorController::_setActiveVehicle(Vehicle* vehicle)
{
    _activeSystem = vehicle ? _findSystem(static_cast<uint32_t>(vehicle->id())) : nullptr;
    emit activeSystemChanged();
}

void MAVLinkInspectorController::setActiveSystem(int systemId)
{
    VyrMAVLinkSystem* system = _findSystem(static_cast<uint32_t>(systemId));
    if (system != _activeSystem) {
        _activeSystem = system;
        emit activeSystemChanged();
    }
}

// The chart's index is the number of charts before it was added. The controller owns the chart,
// and deleteChart or the destructor deletes it.
MAVLinkChartController* MAVLinkInspectorController::createChart()
{
    auto* chart = new MAVLinkChartController(this, _charts.count());
    QQmlEngine::setObjectOwnership(chart, QQmlEngine::CppOwnership);
    _charts.insert(_charts.count(), chart);
    emit chartsChanged();
    return chart;
}

// The pointer is only compared by address until it is found in the list, so a chart that is not
// listed is neither read nor deleted.
void MAVLinkInspectorController::deleteChart(MAVLinkChartController* chart)
{
    if (!chart) {
        return;
    }
    bool found = false;
    for (int i = 0; i < _charts.count(); i++) {
        if (_charts.get(i) == chart) {
            found = true;
            _charts.removeOne(chart);
            break;
        }
    }
    if (found) {
        // Its fields leave it first: none keeps a pointer to a deleted chart.
        const QVariantList fields = chart->chartFields();
        // Works on a copy of the list, since delSeries removes entries from the chart's own.
        for (const QVariant& entry : fields) {
            if (auto* field = qobject_cast<VyrMAVLinkMessageField*>(entry.value<QObject*>())) {
                chart->delSeries(field);
            }
        }
        delete chart;
    }
    emit chartsChanged();
}

// ---- MAVLinkChartController ------------------------------------------------------------------

MAVLinkChartController::MAVLinkChartController(MAVLinkInspectorController* parent, int index)
    : QObject(parent)
    , _updateSeriesTimer(new ProtocolTimer(this))
    , _index(index)
    , _controller(parent)
{
    // The timer is connected but not started: addSeries starts it with a field and removing the
    // last one stops it. The time axis is set now, so an empty chart already has a valid span.
    connect(_updateSeriesTimer, &ProtocolTimer::timeout, this, &MAVLinkChartController::_refreshSeries);
    _applyTimeScale();
}

bool MAVLinkChartController::updating() const
{
    return _updateSeriesTimer->isActive();
}

// The index is stored as given; _applyTimeScale checks it and leaves the axis as it was if it is
// past the list.
void MAVLinkChartController::setRangeXIndex(quint32 index)
{
    _rangeXIndex = index;
    emit rangeXIndexChanged();
    _applyTimeScale();
}

// A fixed range is symmetric about zero: index 3 is 100 and gives -100 to 100. Index 0 hands the
// axis back to the values, and an index past the list is ignored.
void MAVLinkChartController::setRangeYIndex(quint32 index)
{
    if (index >= static_cast<quint32>(_controller->rangeCount())) {
        return;
    }
    _rangeYIndex = index;
    emit rangeYIndexChanged();
    if (index > 0) {
        const qreal range = _controller->rangeValue(index);
        _rangeYMin = -range;
        emit rangeYMinChanged();
        _rangeYMax = range;
        emit rangeYMaxChanged();
        return;
    }
    // Automatic again: the range of the points the fields hold now, not the fixed one left
    // standing until a value happens to move an extreme.
    for (const QVariant& entry : qAsConst(_chartFields)) {
        if (auto* field = qobject_cast<VyrMAVLinkMessageField*>(entry.value<QObject*>())) {
            field->updateRange();
        }
    }
    updateYRange();
}

// Moves the time axis so that it ends now. With now at 65000 and a span of 5000 it runs from 60000
// to 65000. Called on each refresh, it makes the plot scroll even when no new points arrive.
void MAVLinkChartController::_applyTimeScale()
{
    if (_rangeXIndex >= static_cast<quint32>(_controller->timeScaleCount())) {
        return;
    }
    const qint64 now = chartNowMSecs();
    _rangeXMax = QDateTime::fromMSecsSinceEpoch(now);
    _rangeXMin = QDateTime::fromMSecsSinceEpoch(now - _controller->timeScaleSpan(_rangeXIndex));
    emit rangeXMinChanged();
    emit rangeXMaxChanged();
}

// Puts a field on this chart and starts the refresh timer. Null arguments, a field already listed
// and a field with a series elsewhere are ignored without a signal.
void MAVLinkChartController::addSeries(VyrMAVLinkMessageField* field, QAbstractSeries* series)
{
    if (!field || !series) {
        return;
    }
    for (const QVariant& entry : qAsConst(_chartFields)) {
        if (entry.value<QObject*>() == field) {
            return;
        }
    }
    if (field->series() || (field->chart() && field->chart() != this)) {
        // Charted on the other plot: one field, one series.
        return;
    }
    _chartFields.append(QVariant::fromValue(static_cast<QObject*>(field)));
    field->_attach(this, series);
    emit chartFieldsChanged();
    _updateSeriesTimer->start(kUpdateIntervalMSecs);
}

// Takes a field off the chart. The detach is done only if the field belongs to this chart, so a
// call on the wrong chart cannot clear another's points.
void MAVLinkChartController::delSeries(VyrMAVLinkMessageField* field)
{
    if (!field) {
        return;
    }
    if (field->series() && field->chart() == this) {
        field->_detach();
    }
    for (int i = 0; i < _chartFields.count(); i++) {
        if (_chartFields.at(i).value<QObject*>() == field) {
            _chartFields.removeAt(i);
            emit chartFieldsChanged();
            if (_chartFields.isEmpty()) {
                // One last shift leaves the empty axis at the present time, as nothing moves it
                // once the timer has stopped.
                _applyTimeScale();
                _updateSeriesTimer->stop();
            }
            return;
        }
    }
}

// The part of delSeries fit for a field inside its destructor: the pointer is only compared, and
// _detach is not called, since it would reach into the message, which may be in destruction
// itself.
void MAVLinkChartController::_fieldDestroyed(VyrMAVLinkMessageField* field)
{
    for (int i = 0; i < _chartFields.count(); i++) {
        if (_chartFields.at(i).value<QObject*>() == field) {
            _chartFields.removeAt(i);
            emit chartFieldsChanged();
            if (_chartFields.isEmpty()) {
                _updateSeriesTimer->stop();
            }
            return;
        }
    }
}

// Points are stored as messages arrive but drawn only here, so a fast message does not cause a
// redraw for each arrival.
void MAVLinkChartController::_refreshSeries()
{
    _applyTimeScale();
    for (const QVariant& entry : qAsConst(_chartFields)) {
        if (auto* field = qobject_cast<VyrMAVLinkMessageField*>(entry.value<QObject*>())) {
            field->fillSeries();
        }
    }
}

// Fits the Y axis to the widest range over all the chart's fields. It relies on the ranges the
// fields worked out last, so updateRange must come first, as in recordValue and setRangeYIndex.
void MAVLinkChartController::updateYRange()
{
    if (_chartFields.isEmpty()) {
        return;
    }
    qreal vmin = std::numeric_limits<qreal>::max();
    qreal vmax = std::numeric_limits<qreal>::lowest();
    for (const QVariant& entry : qAsConst(_chartFields)) {
        if (auto* field = qobject_cast<VyrMAVLinkMessageField*>(entry.value<QObject*>())) {
            vmin = qMin(vmin, field->rangeMin());
            vmax = qMax(vmax, field->rangeMax());
        }
    }
    // Still true only if no entry was a field, since the starting values are the wrong way round.
    if (vmin > vmax) {
        return;
    }
    // A constant value (or a single one) has no span of its own: the axis would be empty and
    // draw nothing. It is shown in the middle of a range around it.
    if (vmax - vmin <= qMax(qAbs(vmin), qAbs(vmax)) * 1e-9) {
        // The padding is 5% of the value: a constant 20 is shown from 19 to 21. For 0 that would
        // be nothing, so 1 is used and the axis runs from -1 to 1.
        const qreal centre = (vmin + vmax) / 2;
        const qreal pad = qFuzzyIsNull(centre) ? 1.0 : qAbs(centre) * 0.05;
        vmin = centre - pad;
        vmax = centre + pad;
    }
    // Each end is signalled on its own and only when it moves by more than 1e-6, so a steady range
    // causes no axis updates.
    if (qAbs(_rangeYMin - vmin) > 1e-6) {
        _rangeYMin = vmin;
        emit rangeYMinChanged();
    }
    if (qAbs(_rangeYMax - vmax) > 1e-6) {
        _rangeYMax = vmax;
        emit rangeYMaxChanged();
    }
}
