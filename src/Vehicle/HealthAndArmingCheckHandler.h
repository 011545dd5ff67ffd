#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>

Q_DECLARE_LOGGING_CATEGORY(HealthAndArmingChecks)

namespace events { namespace parser { class ParsedEvent; } }

/// Collects one component's health and arming-check report from its events: an arming check
/// summary, the problems, then a health summary, which completes the report.
class HealthAndArmingCheckHandler : public QObject
{
    Q_OBJECT

public:
    enum class EventKind : int {
        ArmingCheckSummary  = 0,
        Problem             = 1,
        HealthSummary       = 2,
    };

    struct Problem {
        bool    isHealthProblem = false;    ///< group "health"; else "arming_check"
        QString message;                    ///< rendered message
        QString description;                ///< rendered description
        uint8_t argument0 = 0;              ///< low byte of the first argument
        uint8_t argument1 = 0;              ///< low byte of the second argument
        uint8_t logLevel = 0;               ///< log_levels & 0x0F
    };

    struct Report {
        uint64_t            healthSummaryWords[3] = { 0, 0, 0 };
        uint64_t            armingSummaryWords[2] = { 0, 0 };
        uint8_t             armingSummaryByte = 0;
        QVector<Problem>    problems;
    };

    static constexpr uint32_t kArmingCheckSummaryId = 1010;
    static constexpr uint32_t kHealthSummaryId      = 1000;

    HealthAndArmingCheckHandler() = default;

    void handleEvent(const events::parser::ParsedEvent& event);
    /// Empties the report being filled; an arming check summary is expected next.
    void reset();

    /// The last complete report (empty until the first one completes).
    const Report& lastReport() const    { return _reports[1 - _fillIndex]; }
    EventKind     expectedKind() const  { return _expectedKind; }

signals:
    /// A report has been completed.
    void update();

private:
    Report& _filling() { return _reports[_fillIndex]; }

    EventKind   _expectedKind = EventKind::ArmingCheckSummary;
    Report      _reports[2];
    int         _fillIndex = 0;
};
