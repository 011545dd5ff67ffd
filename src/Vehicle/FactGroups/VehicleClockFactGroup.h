#pragma once

#include "FactGroup.h"

/// The ground station's local time and date, for the instrument panel; updated on the group's
/// own timer, not from messages.
class VehicleClockFactGroup : public FactGroup
{
    Q_OBJECT

public:
    explicit VehicleClockFactGroup(QObject* parent = nullptr);

    Q_PROPERTY(Fact* currentTime READ currentTime CONSTANT)
    Q_PROPERTY(Fact* currentDate READ currentDate CONSTANT)

    Fact* currentTime() { return &_currentTimeFact; }
    Fact* currentDate() { return &_currentDateFact; }

protected slots:
    void _updateAllValues() override;

private:
    Fact _currentTimeFact {0, QStringLiteral("currentTime"), FactMetaData::valueTypeString};
    Fact _currentDateFact {0, QStringLiteral("currentDate"), FactMetaData::valueTypeString};
};
