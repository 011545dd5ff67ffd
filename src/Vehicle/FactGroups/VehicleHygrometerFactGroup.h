/*
 * Declares a group that holds the latest hygrometer reading together with the id of its sensor.
 */
#pragma once

#include "FactGroup.h"

/// Temperature and humidity of a hygrometer from HYGROMETER_SENSOR.
class VehicleHygrometerFactGroup : public FactGroup
{
    Q_OBJECT

public:
    explicit VehicleHygrometerFactGroup(QObject* parent = nullptr);

    // The property names differ from the fact names: QML reads hygroTemp, while the fact itself is
    // registered as "temperature". Renaming one does not rename the other.
    Q_PROPERTY(Fact* hygroTemp  READ temperature    CONSTANT)
    Q_PROPERTY(Fact* hygroHumi  READ humidity       CONSTANT)
    Q_PROPERTY(Fact* hygroID    READ hygrometerID   CONSTANT)

    Fact* temperature()     { return &_temperatureFact; }
    Fact* humidity()        { return &_humidityFact; }
    Fact* hygrometerID()    { return &_hygrometerIDFact; }

    void handleMessage(Vehicle* vehicle, mavlink_message_t& message) override;

private:
    // The facts live inside the group, so the pointers handed out by the getters end with it.
    Fact _temperatureFact   {0, QStringLiteral("temperature"),  FactMetaData::valueTypeDouble};
    Fact _humidityFact      {0, QStringLiteral("humidity"),     FactMetaData::valueTypeDouble};
    Fact _hygrometerIDFact  {0, QStringLiteral("hygrometerid"), FactMetaData::valueTypeUint16};
};
