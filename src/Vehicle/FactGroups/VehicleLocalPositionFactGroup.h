#pragma once

#include "FactGroup.h"

/// Local NED position and velocity from LOCAL_POSITION_NED; the same facts from another message
/// and metadata file make the setpoint group.
class VehicleLocalPositionFactGroup : public FactGroup
{
    Q_OBJECT

public:
    explicit VehicleLocalPositionFactGroup(QObject* parent = nullptr);

    Q_PROPERTY(Fact* x  READ x  CONSTANT)
    Q_PROPERTY(Fact* y  READ y  CONSTANT)
    Q_PROPERTY(Fact* z  READ z  CONSTANT)
    Q_PROPERTY(Fact* vx READ vx CONSTANT)
    Q_PROPERTY(Fact* vy READ vy CONSTANT)
    Q_PROPERTY(Fact* vz READ vz CONSTANT)

    Fact* x()   { return &_xFact; }
    Fact* y()   { return &_yFact; }
    Fact* z()   { return &_zFact; }
    Fact* vx()  { return &_vxFact; }
    Fact* vy()  { return &_vyFact; }
    Fact* vz()  { return &_vzFact; }

    void handleMessage(Vehicle* vehicle, mavlink_message_t& message) override;

protected:
    /// The facts from messageId (LOCAL_POSITION_NED or POSITION_TARGET_LOCAL_NED), described by
    /// metaDataFile.
    VehicleLocalPositionFactGroup(const QString& metaDataFile, uint32_t messageId, QObject* parent);

private:
    void _apply(float x, float y, float z, float vx, float vy, float vz);

    const uint32_t _messageId;

    Fact _xFact     {0, QStringLiteral("x"),  FactMetaData::valueTypeDouble};
    Fact _yFact     {0, QStringLiteral("y"),  FactMetaData::valueTypeDouble};
    Fact _zFact     {0, QStringLiteral("z"),  FactMetaData::valueTypeDouble};
    Fact _vxFact    {0, QStringLiteral("vx"), FactMetaData::valueTypeDouble};
    Fact _vyFact    {0, QStringLiteral("vy"), FactMetaData::valueTypeDouble};
    Fact _vzFact    {0, QStringLiteral("vz"), FactMetaData::valueTypeDouble};
};
