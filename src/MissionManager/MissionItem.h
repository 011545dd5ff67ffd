#pragma once

#include "Fact.h"
#include "MAVLinkLib.h"

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

class QTextStream;

/// One MAVLink mission command as it travels between the plan and the vehicle: sequence number,
/// command, frame, seven parameters, auto-continue and current-item flags and the jump target id.
/// The editable values are facts so that the editor can bind to them. For navigation commands
/// param5..param7 are latitude, longitude and altitude (or local x, y, z); NaN means "not
/// specified".
class MissionItem : public QObject
{
    Q_OBJECT

public:
    explicit MissionItem(QObject* parent = nullptr);
    MissionItem(int         sequenceNumber,
                MAV_CMD     command,
                MAV_FRAME   frame,
                double      param1,
                double      param2,
                double      param3,
                double      param4,
                double      param5,
                double      param6,
                double      param7,
                bool        autoContinue,
                bool        isCurrentItem,
                QObject*    parent = nullptr);
    MissionItem(const MissionItem& other, QObject* parent = nullptr);

    const MissionItem& operator=(const MissionItem& other);

    int         sequenceNumber() const  { return _sequenceNumber; }
    int         doJumpId() const        { return _doJumpId; }
    bool        isCurrentItem() const   { return _isCurrentItem; }
    bool        autoContinue() const;
    MAV_CMD     command() const;
    MAV_FRAME   frame() const;
    double      param1() const          { return _param1Fact.rawValue().toDouble(); }
    double      param2() const          { return _param2Fact.rawValue().toDouble(); }
    double      param3() const          { return _param3Fact.rawValue().toDouble(); }
    double      param4() const          { return _param4Fact.rawValue().toDouble(); }
    double      param5() const          { return _param5Fact.rawValue().toDouble(); }
    double      param6() const          { return _param6Fact.rawValue().toDouble(); }
    double      param7() const          { return _param7Fact.rawValue().toDouble(); }

    /// (param5, param6, param7) when param5 and param6 are finite, else an invalid coordinate.
    QGeoCoordinate coordinate() const;

    /// param2 of DO_CHANGE_SPEED when above 0, else NaN.
    double specifiedFlightSpeed() const;
    /// param3 of DO_MOUNT_CONTROL in MAVLink targeting mode (param7 == 2), else NaN.
    double specifiedGimbalYaw() const;
    /// param1 of DO_MOUNT_CONTROL in MAVLink targeting mode (param7 == 2), else NaN.
    double specifiedGimbalPitch() const;

    // The facts the editor binds to; owned by the record.
    Fact* autoContinueFact()    { return &_autoContinueFact; }
    Fact* commandFact()         { return &_commandFact; }
    Fact* frameFact()           { return &_frameFact; }
    Fact* param1Fact()          { return &_param1Fact; }
    Fact* param2Fact()          { return &_param2Fact; }
    Fact* param3Fact()          { return &_param3Fact; }
    Fact* param4Fact()          { return &_param4Fact; }
    Fact* param5Fact()          { return &_param5Fact; }
    Fact* param6Fact()          { return &_param6Fact; }
    Fact* param7Fact()          { return &_param7Fact; }

    void setCommand         (MAV_CMD command);
    void setFrame           (MAV_FRAME frame);
    void setAutoContinue    (bool autoContinue);
    void setParam1          (double param);
    void setParam2          (double param);
    void setParam3          (double param);
    void setParam4          (double param);
    void setParam5          (double param);
    void setParam6          (double param);
    void setParam7          (double param);
    void setSequenceNumber  (int sequenceNumber);
    void setIsCurrentItem   (bool isCurrentItem);
    void setDoJumpId        (int doJumpId) { _doJumpId = doJumpId; }

    /// Writes the "SimpleItem" object.
    void save(QJsonObject& json) const;
    /// Reads a "SimpleItem" object in any of its three layouts; the record takes sequenceNumber.
    bool load(const QJsonObject& json, int sequenceNumber, QString& errorString);
    /// Reads one tab-separated line of a text waypoint file.
    bool load(QTextStream& loadStream);

    /// True when every value fits the field that carries it to a vehicle: command 0 to 65535,
    /// frame 0 to 255, parameters 1 to 4 and 7 NaN or finite single-precision numbers, and
    /// parameters 5 and 6 NaN or, in a global frame, a latitude within +-90 and a longitude
    /// within +-180 (otherwise a number that fits the integer field). A jump target is a whole
    /// number 0 to 65535. Otherwise reason says what does not fit.
    bool checkValues(QString& reason) const;
    /// The frames whose parameters 5 and 6 are a latitude and a longitude.
    static bool isGlobalFrame(int frame);
    /// Whole-number conversion of a plan-file value; false when it is not one within [min, max].
    static bool wholeNumber(double value, double min, double max, int& result);

    static const char* jsonTypeSimpleItemValue;     ///< "SimpleItem"
    /// The most items of one plan type a vehicle takes: the count travels in 16 bits.
    static constexpr int maxPlanItemCount = 65535;

signals:
    void isCurrentItemChanged           (bool isCurrentItem);
    void sequenceNumberChanged          (int sequenceNumber);
    void specifiedFlightSpeedChanged    (double flightSpeed);
    void specifiedGimbalYawChanged      (double gimbalYaw);
    void specifiedGimbalPitchChanged    (double gimbalPitch);

private slots:
    void _param1Changed(QVariant value);
    void _param2Changed(QVariant value);
    void _param3Changed(QVariant value);

private:
    /// The labels a way of construction gives the facts (labels only: nothing looks a fact up
    /// by name), and the auto-continue fact's kind.
    struct FactLabels {
        int                         autoContinueComponentId;
        QString                     autoContinueName;
        FactMetaData::ValueType_t   autoContinueType;
        QString                     param5;
        QString                     param6;
        QString                     param7;
    };

    /// Makes the facts and connects them; every public constructor starts here.
    MissionItem(const FactLabels& labels, QObject* parent);
    /// The labels of a record built from values or copied from another.
    static FactLabels _valueFactLabels();

    void _connectFacts();
    static void _setParam(Fact& fact, double value);

    int     _sequenceNumber = 0;
    int     _doJumpId       = -1;
    bool    _isCurrentItem  = false;

    Fact    _autoContinueFact;
    Fact    _commandFact;
    Fact    _frameFact;
    Fact    _param1Fact;
    Fact    _param2Fact;
    Fact    _param3Fact;
    Fact    _param4Fact;
    Fact    _param5Fact;
    Fact    _param6Fact;
    Fact    _param7Fact;
};
