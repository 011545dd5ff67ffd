/*
 * Holds one mission command with its frame, seven parameters, sequence number and flags, and reads
 * and writes it as JSON or as a tab-separated text line. The values live in facts, so edits made
 * through the setters or directly on a fact reach the same change handlers, which announce a
 * derived flight speed or gimbal angle. The JSON reader first rewrites older layouts into the
 * current one, then checks the structure, stores the values and tests their ranges with
 * checkValues. NaN stands for a parameter without a value and becomes null in JSON.
 */
#include "MissionItem.h"

#include "JsonHelper.h"

#include <QJsonArray>
#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <limits>

// Written by save and demanded by load, so changing it would make existing plan files unreadable.
const char* MissionItem::jsonTypeSimpleItemValue = "SimpleItem";

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const char* kTypeKey            = "type";
const char* kFrameKey           = "frame";
const char* kCommandKey         = "command";
const char* kAutoContinueKey    = "autoContinue";
const char* kDoJumpIdKey        = "doJumpId";
const char* kParamsKey          = "params";
const char* kCoordinateKey      = "coordinate";
const char* kParam1Key          = "param1";
const char* kParam2Key          = "param2";
const char* kParam3Key          = "param3";
const char* kParam4Key          = "param4";
const char* kLegacyTypeValue    = "missionItem";

// The seven parameters are in array order, so param 1 is index 0 and latitude, longitude and
// altitude are indexes 4 to 6. A text line has twelve fields: sequence, current flag, frame,
// command, four parameters, the three coordinate values and auto-continue.
constexpr int kParamCount           = 7;
constexpr int kTextLineFieldCount   = 12;

// JSON has no NaN, so a missing value is written as null. The reader turns null back into NaN,
// which keeps "no value" apart from 0.
QJsonValue paramToJson(double value)
{
    return std::isnan(value) ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

} // namespace

// The other constructors delegate to this one, directly or through another, so the facts are
// connected exactly once. A second call of _connectFacts would make the handlers run twice for a
// change.
MissionItem::MissionItem(const FactLabels& labels, QObject* parent)
    : QObject(parent)
    , _autoContinueFact (labels.autoContinueComponentId, labels.autoContinueName, labels.autoContinueType, this)
    , _commandFact      (0, QString(),                  FactMetaData::valueTypeUint32, this)
    , _frameFact        (0, QString(),                  FactMetaData::valueTypeUint32, this)
    , _param1Fact       (0, QStringLiteral("Param1:"),  FactMetaData::valueTypeDouble, this)
    , _param2Fact       (0, QStringLiteral("Param2:"),  FactMetaData::valueTypeDouble, this)
    , _param3Fact       (0, QStringLiteral("Param3:"),  FactMetaData::valueTypeDouble, this)
    , _param4Fact       (0, QStringLiteral("Param4:"),  FactMetaData::valueTypeDouble, this)
    , _param5Fact       (0, labels.param5,              FactMetaData::valueTypeDouble, this)
    , _param6Fact       (0, labels.param6,              FactMetaData::valueTypeDouble, this)
    , _param7Fact       (0, labels.param7,              FactMetaData::valueTypeDouble, this)
{
    _connectFacts();
}

MissionItem::MissionItem(QObject* parent)
    : MissionItem(FactLabels{0, QStringLiteral("AutoContinue"), FactMetaData::valueTypeUint32,
                             QStringLiteral("Latitude:"), QStringLiteral("Longitude:"), QStringLiteral("Altitude:")},
                  parent)
{
    // A fresh item is a waypoint with its altitude relative to home. Its parameters are not set
    // here and keep the initial value of their facts.
    setAutoContinue(true);
    setCommand(MAV_CMD_NAV_WAYPOINT);
    setFrame(MAV_FRAME_GLOBAL_RELATIVE_ALT);
}

MissionItem::FactLabels MissionItem::_valueFactLabels()
{
    // An unnamed signed auto-continue fact (as a default Fact is) and coordinate labels for any frame.
    return {-1, QString(), FactMetaData::valueTypeInt32, QStringLiteral("Lat/X:"), QStringLiteral("Lon/Y:"), QStringLiteral("Alt/Z:")};
}

MissionItem::MissionItem(int        sequenceNumber,
                         MAV_CMD    command,
                         MAV_FRAME  frame,
                         double     param1,
                         double     param2,
                         double     param3,
                         double     param4,
                         double     param5,
                         double     param6,
                         double     param7,
                         bool       autoContinue,
                         bool       isCurrentItem,
                         QObject*   parent)
    : MissionItem(_valueFactLabels(), parent)
{
    // Both members are written directly because nobody can be connected to an object still under
    // construction. The parameters are stored as given; a caller that needs their ranges tested
    // has to call checkValues.
    _sequenceNumber = sequenceNumber;
    _isCurrentItem = isCurrentItem;
    setCommand(command);
    setFrame(frame);
    setAutoContinue(autoContinue);
    _param1Fact.setRawValue(param1);
    _param2Fact.setRawValue(param2);
    _param3Fact.setRawValue(param3);
    _param4Fact.setRawValue(param4);
    _param5Fact.setRawValue(param5);
    _param6Fact.setRawValue(param6);
    _param7Fact.setRawValue(param7);
}

// The parent comes from the argument, not from the other item, so the copy has an owner of its
// own. The values are taken over by the assignment operator once the facts exist.
MissionItem::MissionItem(const MissionItem& other, QObject* parent)
    : MissionItem(_valueFactLabels(), parent)
{
    *this = other;
}

const MissionItem& MissionItem::operator=(const MissionItem& other)
{
    if (this == &other) {
        return *this;
    }
    _doJumpId = other._doJumpId;
    // The command goes first because the change handlers of the parameters look at it. If param 2
    // were assigned earlier, a speed item could be judged by the old command and its speed would
    // not be announced. Labels, parent and connections stay those of this object.
    setCommand(other.command());
    setFrame(other.frame());
    setSequenceNumber(other._sequenceNumber);
    setAutoContinue(other.autoContinue());
    setIsCurrentItem(other._isCurrentItem);
    _param1Fact.setRawValue(other._param1Fact.rawValue());
    _param2Fact.setRawValue(other._param2Fact.rawValue());
    _param3Fact.setRawValue(other._param3Fact.rawValue());
    _param4Fact.setRawValue(other._param4Fact.rawValue());
    _param5Fact.setRawValue(other._param5Fact.rawValue());
    _param6Fact.setRawValue(other._param6Fact.rawValue());
    _param7Fact.setRawValue(other._param7Fact.rawValue());
    return *this;
}

void MissionItem::_connectFacts()
{
    // These three parameters can carry a derived value: pitch comes from param 1, flight speed
    // from param 2 and yaw from param 3. Connecting to the facts also catches edits that bypass
    // the setters.
    connect(&_param1Fact, &Fact::rawValueChanged, this, &MissionItem::_param1Changed);
    connect(&_param2Fact, &Fact::rawValueChanged, this, &MissionItem::_param2Changed);
    connect(&_param3Fact, &Fact::rawValueChanged, this, &MissionItem::_param3Changed);
}

bool MissionItem::autoContinue() const
{
    return _autoContinueFact.rawValue().toBool();
}

MAV_CMD MissionItem::command() const
{
    return static_cast<MAV_CMD>(_commandFact.rawValue().toInt());
}

MAV_FRAME MissionItem::frame() const
{
    return static_cast<MAV_FRAME>(_frameFact.rawValue().toInt());
}

QGeoCoordinate MissionItem::coordinate() const
{
    const double latitude  = param5();
    const double longitude = param6();
    // A NaN or infinite latitude or longitude gives an invalid coordinate, which callers can test
    // with isValid. The altitude is not tested, so a NaN there still gives a position, but one
    // without height.
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) {
        return QGeoCoordinate();
    }
    return QGeoCoordinate(latitude, longitude, param7());
}

double MissionItem::specifiedFlightSpeed() const
{
    // Zero and negative values are not taken as a speed. A speed item with param 2 at 5 returns 5,
    // one with -1 returns NaN, and so does an item with another command.
    if (command() == MAV_CMD_DO_CHANGE_SPEED && param2() > 0) {
        return param2();
    }
    return kNaN;
}

double MissionItem::specifiedGimbalYaw() const
{
    // Param 7 holds the mount mode, and the angles mean yaw and pitch just in the targeting mode.
    // In other modes the result is NaN, read as "no angle given"; specifiedGimbalPitch applies the
    // same rule.
    if (command() == MAV_CMD_DO_MOUNT_CONTROL && static_cast<int>(param7()) == MAV_MOUNT_MODE_MAVLINK_TARGETING) {
        return param3();
    }
    return kNaN;
}

double MissionItem::specifiedGimbalPitch() const
{
    if (command() == MAV_CMD_DO_MOUNT_CONTROL && static_cast<int>(param7()) == MAV_MOUNT_MODE_MAVLINK_TARGETING) {
        return param1();
    }
    return kNaN;
}

void MissionItem::setCommand(MAV_CMD command)
{
    // An equal value is not written again, so the fact gives no change signal for it. The
    // comparison uses integers because the fact holds a number and not the enum.
    if (static_cast<int>(command) != _commandFact.rawValue().toInt()) {
        _commandFact.setRawValue(static_cast<int>(command));
    }
}

void MissionItem::setFrame(MAV_FRAME frame)
{
    if (static_cast<int>(frame) != _frameFact.rawValue().toInt()) {
        _frameFact.setRawValue(static_cast<int>(frame));
    }
}

void MissionItem::setAutoContinue(bool autoContinue)
{
    if (autoContinue != _autoContinueFact.rawValue().toBool()) {
        _autoContinueFact.setRawValue(autoContinue ? 1 : 0);
    }
}

void MissionItem::_setParam(Fact& fact, double value)
{
    const double current = fact.rawValue().toDouble();
    // Equal numbers are skipped, but a NaN on either side goes through to the fact. NaN compares
    // unequal to itself, so it cannot be recognized as unchanged by a plain comparison.
    if (!std::isnan(current) && !std::isnan(value) && current == value) {
        return;
    }
    fact.setRawValue(value);
}

void MissionItem::setParam1(double param) { _setParam(_param1Fact, param); }
void MissionItem::setParam2(double param) { _setParam(_param2Fact, param); }
void MissionItem::setParam3(double param) { _setParam(_param3Fact, param); }
void MissionItem::setParam4(double param) { _setParam(_param4Fact, param); }
void MissionItem::setParam5(double param) { _setParam(_param5Fact, param); }
void MissionItem::setParam6(double param) { _setParam(_param6Fact, param); }
void MissionItem::setParam7(double param) { _setParam(_param7Fact, param); }

void MissionItem::setSequenceNumber(int sequenceNumber)
{
    if (_sequenceNumber != sequenceNumber) {
        _sequenceNumber = sequenceNumber;
        emit sequenceNumberChanged(_sequenceNumber);
    }
}

void MissionItem::setIsCurrentItem(bool isCurrentItem)
{
    if (_isCurrentItem != isCurrentItem) {
        _isCurrentItem = isCurrentItem;
        emit isCurrentItemChanged(_isCurrentItem);
    }
}

void MissionItem::_param1Changed(QVariant /*value*/)
{
    // The handler asks the derived getter instead of using the new value, because param 1 is a
    // pitch for one command and mode only. For other items the result is NaN and nothing is
    // emitted; the two handlers below work alike.
    const double gimbalPitch = specifiedGimbalPitch();
    if (!std::isnan(gimbalPitch)) {
        emit specifiedGimbalPitchChanged(gimbalPitch);
    }
}

void MissionItem::_param2Changed(QVariant /*value*/)
{
    const double flightSpeed = specifiedFlightSpeed();
    if (!std::isnan(flightSpeed)) {
        emit specifiedFlightSpeedChanged(flightSpeed);
    }
}

void MissionItem::_param3Changed(QVariant /*value*/)
{
    const double gimbalYaw = specifiedGimbalYaw();
    if (!std::isnan(gimbalYaw)) {
        emit specifiedGimbalYawChanged(gimbalYaw);
    }
}

// ---------------------------------------------------------------------------------------------
// Persistence

void MissionItem::save(QJsonObject& json) const
{
    // Writes the current layout, which load accepts without conversion. The current-item flag is
    // not stored.
    json[kTypeKey]          = QLatin1String(jsonTypeSimpleItemValue);
    json[kFrameKey]         = static_cast<int>(frame());
    json[kCommandKey]       = static_cast<int>(command());
    json[kAutoContinueKey]  = autoContinue();
    // The sequence number at the time of saving, so that a DO_JUMP's target survives renumbering.
    json[kDoJumpIdKey]      = _sequenceNumber;

    QJsonArray params;
    params.append(paramToJson(param1()));
    params.append(paramToJson(param2()));
    params.append(paramToJson(param3()));
    params.append(paramToJson(param4()));
    params.append(paramToJson(param5()));
    params.append(paramToJson(param6()));
    params.append(paramToJson(param7()));
    json[kParamsKey] = params;
}

bool MissionItem::load(const QJsonObject& json, int sequenceNumber, QString& errorString)
{
    // The conversions work on a copy and build on each other: the oldest layout becomes the middle
    // one, and the middle one the current. The checks after them therefore need to know a single
    // layout.
    QJsonObject convertedJson = json;

    if (!convertedJson.contains(kParamsKey)) {
        // Oldest layout: the first four parameters as keys of their own.
        const QList<JsonHelper::KeyCheck> keyInfo = {
            { kTypeKey,     QJsonValue::String, true },
            { kParam1Key,   QJsonValue::Double, true },
            { kParam2Key,   QJsonValue::Double, true },
            { kParam3Key,   QJsonValue::Double, true },
            { kParam4Key,   QJsonValue::Double, true },
        };
        if (!JsonHelper::checkKeys(convertedJson, keyInfo, errorString)) {
            return false;
        }
        // The old type name is translated just for the oldest layout. In a file that already has
        // the parameter array it is refused by the type check further down.
        if (convertedJson[kTypeKey].toString() == QLatin1String(kLegacyTypeValue)) {
            convertedJson[kTypeKey] = QLatin1String(jsonTypeSimpleItemValue);
        }
        QJsonArray params;
        for (const char* key : { kParam1Key, kParam2Key, kParam3Key, kParam4Key }) {
            // A null stays null so that it still reads as NaN below.
            params.append(convertedJson[key].isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(convertedJson[key].toDouble()));
            convertedJson.remove(key);
        }
        convertedJson[kParamsKey] = params;
    }

    if (convertedJson.contains(kCoordinateKey)) {
        // Middle layout: the coordinate as an array of its own.
        QGeoCoordinate coordinate;
        // The three coordinate values are appended behind the four parameters, giving the seven
        // that are demanded below. A file that has seven parameters and a separate coordinate ends
        // up with ten and is refused.
        if (!JsonHelper::coordinateFromJson(convertedJson[kCoordinateKey], true /* altitudeRequired */, coordinate, errorString)) {
            return false;
        }
        QJsonArray params = convertedJson[kParamsKey].toArray();
        params.append(paramToJson(coordinate.latitude()));
        params.append(paramToJson(coordinate.longitude()));
        params.append(paramToJson(coordinate.altitude()));
        convertedJson[kParamsKey] = params;
        convertedJson.remove(kCoordinateKey);
    }

    const QList<JsonHelper::KeyCheck> keyInfo = {
        { kTypeKey,         QJsonValue::String, true },
        { kFrameKey,        QJsonValue::Double, true },
        { kCommandKey,      QJsonValue::Double, true },
        { kParamsKey,       QJsonValue::Array,  true },
        { kAutoContinueKey, QJsonValue::Bool,   true },
        { kDoJumpIdKey,     QJsonValue::Double, false },
    };
    if (!JsonHelper::checkKeys(convertedJson, keyInfo, errorString)) {
        return false;
    }

    const QString type = convertedJson[kTypeKey].toString();
    if (type != QLatin1String(jsonTypeSimpleItemValue)) {
        errorString = tr("Type found: %1 must be: %2").arg(type, QLatin1String(jsonTypeSimpleItemValue));
        return false;
    }

    const QJsonArray params = convertedJson[kParamsKey].toArray();
    // The count must be exact, because the values are read by position. Four parameters without a
    // coordinate fail here.
    if (params.count() != kParamCount) {
        errorString = tr("%1 key must contains 7 values").arg(QLatin1String(kParamsKey));
        return false;
    }

    // Every parameter must be a number or null (NaN). The coordinate entries (5 to 7) are
    // checked too: reading a text or a Boolean latitude as 0 would put the item off the coast
    // of Africa instead of failing the load.
    for (int i = 0; i < kParamCount; i++) {
        const QJsonValue::Type paramType = params[i].type();
        if (paramType != QJsonValue::Double && paramType != QJsonValue::Null) {
            errorString = tr("Param %1 incorrect type %2, must be double or null").arg(i + 1).arg(static_cast<int>(paramType));
            return false;
        }
    }

    // A command or frame that is not a whole number of its field would otherwise read as 0.
    int command = 0;
    int frame = 0;
    // The number is read as a double so that a fraction can be seen. A command of 16.0 is accepted
    // as 16, while 16.5 or 70000 stops the load with a message naming the item.
    if (!wholeNumber(convertedJson[kCommandKey].toDouble(), 0, 65535, command)) {
        errorString = tr("Item %1: command %2 is not a command number (0 to 65535)").arg(sequenceNumber).arg(convertedJson[kCommandKey].toDouble());
        return false;
    }
    if (!wholeNumber(convertedJson[kFrameKey].toDouble(), 0, 255, frame)) {
        errorString = tr("Item %1: frame %2 is not a frame number (0 to 255)").arg(sequenceNumber).arg(convertedJson[kFrameKey].toDouble());
        return false;
    }
    // The jump id may be missing, and -1 is accepted because it is also the value for "none" that
    // is set below.
    if (convertedJson.contains(kDoJumpIdKey)) {
        int doJumpId = 0;
        if (!wholeNumber(convertedJson[kDoJumpIdKey].toDouble(), -1, std::numeric_limits<int>::max(), doJumpId)) {
            errorString = tr("%1 %2 is not a whole number").arg(QLatin1String(kDoJumpIdKey)).arg(convertedJson[kDoJumpIdKey].toDouble());
            return false;
        }
    }

    // Failures up to this point leave the item untouched. The range test at the end reads the
    // stored values, so it can only run after they are set; when it fails, the item already holds
    // the new values. The command is again set ahead of the parameters for the change handlers.
    setCommand(static_cast<MAV_CMD>(command));
    setFrame(static_cast<MAV_FRAME>(frame));
    _doJumpId = -1;
    if (convertedJson.contains(kDoJumpIdKey)) {
        _doJumpId = convertedJson[kDoJumpIdKey].toInt();
    }
    setIsCurrentItem(false);
    // The number comes from the caller, since items may be renumbered on loading. The one from the
    // file is kept in _doJumpId, so that jump targets can still be matched.
    setSequenceNumber(sequenceNumber);
    setAutoContinue(convertedJson[kAutoContinueKey].toBool());

    setParam1(JsonHelper::doubleOrNaN(params[0]));
    setParam2(JsonHelper::doubleOrNaN(params[1]));
    setParam3(JsonHelper::doubleOrNaN(params[2]));
    setParam4(JsonHelper::doubleOrNaN(params[3]));
    setParam5(JsonHelper::doubleOrNaN(params[4]));
    setParam6(JsonHelper::doubleOrNaN(params[5]));
    setParam7(JsonHelper::doubleOrNaN(params[6]));

    QString reason;
    if (!checkValues(reason)) {
        errorString = tr("Item %1: %2").arg(sequenceNumber).arg(reason);
        return false;
    }
    return true;
}

bool MissionItem::wholeNumber(double value, double min, double max, int& result)
{
    // The range test is written as a negation so that NaN fails it, as comparisons with NaN are
    // false. Infinity falls outside the limits. On failure result is left as it was; callers must
    // pass limits that fit an int, or the cast would not be defined.
    if (!(value >= min && value <= max) || std::trunc(value) != value) {
        return false;
    }
    result = static_cast<int>(value);
    return true;
}

bool MissionItem::isGlobalFrame(int frame)
{
    // Params 5 and 6 are degrees in these frames, so checkValues applies the limits of latitude
    // and longitude. Other frames get the test for the size of the field instead.
    switch (frame) {
    case MAV_FRAME_GLOBAL:
    case MAV_FRAME_GLOBAL_RELATIVE_ALT:
    case MAV_FRAME_GLOBAL_INT:
    case MAV_FRAME_GLOBAL_RELATIVE_ALT_INT:
    case MAV_FRAME_GLOBAL_TERRAIN_ALT:
    case MAV_FRAME_GLOBAL_TERRAIN_ALT_INT:
        return true;
    default:
        return false;
    }
}

bool MissionItem::checkValues(QString& reason) const
{
    const int commandValue = static_cast<int>(command());
    const int frameValue = static_cast<int>(frame());
    if (commandValue < 0 || commandValue > 65535) {
        reason = tr("command %1 is not a command number (0 to 65535)").arg(commandValue);
        return false;
    }
    if (frameValue < 0 || frameValue > 255) {
        reason = tr("frame %1 is not a frame number (0 to 255)").arg(frameValue);
        return false;
    }
    const double floatMax = static_cast<double>(std::numeric_limits<float>::max());
    const double values[kParamCount] = { param1(), param2(), param3(), param4(), param5(), param6(), param7() };
    // Params 1 to 4 and 7 have to fit a single-precision float, whose largest value is about
    // 3.4e38. A value of 1e39 or infinity is refused, while NaN passes as "no value". The indexes
    // are zero-based and the message adds 1.
    for (int i : { 0, 1, 2, 3, 6 }) {
        if (!std::isnan(values[i]) && !(std::fabs(values[i]) <= floatMax)) {
            reason = tr("param %1 (%2) is not a finite number of the field").arg(i + 1).arg(values[i]);
            return false;
        }
    }
    if (isGlobalFrame(frameValue)) {
        // The limits themselves are allowed: 90 passes and 90.1 does not. NaN passes because a
        // command may leave its position open.
        if (!std::isnan(values[4]) && !(values[4] >= -90.0 && values[4] <= 90.0)) {
            reason = tr("latitude %1 is outside -90 to 90").arg(values[4]);
            return false;
        }
        if (!std::isnan(values[5]) && !(values[5] >= -180.0 && values[5] <= 180.0)) {
            reason = tr("longitude %1 is outside -180 to 180").arg(values[5]);
            return false;
        }
    } else {
        const double scale = frameValue == MAV_FRAME_MISSION ? 1.0 : 1.0e7;
        // The scaled value must stay inside a signed 32-bit integer, with a margin of one. At a
        // scale of 1.0e7, 214 becomes 2140000000 and passes, while 215 becomes 2150000000 and
        // exceeds the limit of 2147483646. In the mission frame the scale is 1, so 215 passes.
        const double limit = static_cast<double>(std::numeric_limits<int32_t>::max()) - 1;
        for (int i : { 4, 5 }) {
            if (!std::isnan(values[i]) && !(std::fabs(std::trunc(values[i]) * scale) < limit
                                            && std::fabs(values[i] * scale) < limit)) {
                reason = tr("param %1 (%2) does not fit its field").arg(i + 1).arg(values[i]);
                return false;
            }
        }
    }
    if (commandValue == MAV_CMD_DO_JUMP) {
        int target = 0;
        // Param 1 is an item number here, so the NaN that the earlier tests let through is
        // refused, as are fractions such as 2.5.
        if (!wholeNumber(values[0], 0, 65535, target)) {
            reason = tr("jump target %1 is not an item number").arg(values[0]);
            return false;
        }
    }
    return true;
}

bool MissionItem::load(QTextStream& loadStream)
{
    const QStringList fields = loadStream.readLine().split(QLatin1Char('\t'));
    // The line is split at tabs and must have exactly twelve fields, which makes the fixed indexes
    // below valid. A blank line gives one field and fails.
    if (fields.count() != kTextLineFieldCount) {
        return false;
    }

    // Fields 8 to 10 are latitude, longitude and altitude: a coordinate that is not a number
    // fails the line rather than reading as 0. Checked before anything changes.
    double coordinate[3];
    for (int i = 0; i < 3; i++) {
        bool ok = false;
        coordinate[i] = fields[8 + i].toDouble(&ok);
        if (!ok) {
            return false;
        }
    }

    // Whole numbers in their fields for the numbers, numbers for the parameters: nothing
    // reads as 0 by accident.
    bool ok = false;
    // Fields are checked in local variables first, so that a false result leaves the item as it
    // was. The conversion to int already fails for text, fractions and an empty field.
    const int command = fields[3].toInt(&ok);
    if (!ok || command < 0 || command > 65535) {
        return false;
    }
    const int frame = fields[2].toInt(&ok);
    if (!ok || frame < 0 || frame > 255) {
        return false;
    }
    const int sequence = fields[0].toInt(&ok);
    if (!ok || sequence < 0) {
        return false;
    }
    double params[4];
    for (int i = 0; i < 4; i++) {
        // An empty field is 0, as files of this kind write it; text is no number.
        params[i] = fields[4 + i].trimmed().isEmpty() ? 0.0 : fields[4 + i].toDouble(&ok);
        // The emptiness test is repeated because ok is not written for an empty field and still
        // holds the result of an earlier conversion.
        if (!fields[4 + i].trimmed().isEmpty() && !ok) {
            return false;
        }
    }

    setCommand(static_cast<MAV_CMD>(command));
    setSequenceNumber(sequence);
    // The flag is true for exactly 1; 0, other numbers and text give false. Auto-continue in the
    // last field follows the same rule.
    setIsCurrentItem(fields[1].toInt() == 1);
    setFrame(static_cast<MAV_FRAME>(frame));
    setParam1(params[0]);
    setParam2(params[1]);
    setParam3(params[2]);
    setParam4(params[3]);
    setParam5(coordinate[0]);
    setParam6(coordinate[1]);
    setParam7(coordinate[2]);
    setAutoContinue(fields[11].toInt() == 1);

    return true;
}
