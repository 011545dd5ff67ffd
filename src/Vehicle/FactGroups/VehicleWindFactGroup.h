/*
 * Declares a group that offers one view of the wind, whichever of the supported messages it came
 * from.
 */
#pragma once

#include "FactGroup.h"

/// Wind direction and speeds from WIND, WIND_COV and HIGH_LATENCY2.
class VehicleWindFactGroup : public FactGroup
{
    Q_OBJECT

public:
    explicit VehicleWindFactGroup(QObject* parent = nullptr);

    // Readers keep the pointer and watch the Fact for new values; the property itself never
    // signals a change.
    Q_PROPERTY(Fact* direction      READ direction      CONSTANT)
    Q_PROPERTY(Fact* speed          READ speed          CONSTANT)
    Q_PROPERTY(Fact* verticalSpeed  READ verticalSpeed  CONSTANT)

    Fact* direction()       { return &_directionFact; }
    Fact* speed()           { return &_speedFact; }
    Fact* verticalSpeed()   { return &_verticalSpeedFact; }

    void handleMessage(Vehicle* vehicle, mavlink_message_t& message) override;

private:
    // All three are doubles, so they can hold NaN until a message supplies a value.
    Fact _directionFact     {0, QStringLiteral("direction"),     FactMetaData::valueTypeDouble};
    Fact _speedFact         {0, QStringLiteral("speed"),         FactMetaData::valueTypeDouble};
    Fact _verticalSpeedFact {0, QStringLiteral("verticalSpeed"), FactMetaData::valueTypeDouble};
};
