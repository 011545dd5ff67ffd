/*
 * Formats the computer's current time and date as text each time _updateAllValues runs.
 */
#include "VehicleClockFactGroup.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <limits>

VehicleClockFactGroup::VehicleClockFactGroup(QObject* parent)
    : FactGroup(1000, QStringLiteral(":/json/Vehicle/ClockFact.json"), parent)
{
    for (Fact* fact : { &_currentTimeFact, &_currentDateFact }) {
        _addFact(fact, fact->name());
        fact->setRawValue(std::numeric_limits<float>::quiet_NaN());
    }
}

void VehicleClockFactGroup::_updateAllValues()
{
    _currentTimeFact.setRawValue(QTime::currentTime().toString(Qt::TextDate));
    // The date follows the system's short format, while the time keeps Qt's fixed text form.
    _currentDateFact.setRawValue(QDate::currentDate().toString(QLocale::system().dateFormat(QLocale::ShortFormat)));
    _setTelemetryAvailable(true);
    // Runs last, so the base class update works with the texts just written.
    FactGroup::_updateAllValues();
}
