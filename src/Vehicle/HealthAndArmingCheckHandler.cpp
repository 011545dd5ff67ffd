/*
 * Assembles health and arming reports from a sequence of events, using two buffers. An arming
 * check summary opens a report, problems are appended to it, and a health summary closes it.
 * Closing swaps the buffers, so readers of lastReport never see a report half filled. Events that
 * arrive before an opening summary are dropped.
 */
#include "HealthAndArmingCheckHandler.h"

#include "EventsParser.h"
#include "VyrLoggingCategory.h"

VYR_LOGGING_CATEGORY(HealthAndArmingChecks, "HealthAndArmingChecks")

namespace {

// Needs 8 readable bytes; 01 02 followed by zeros gives 0x0201, or 513, on any host. The cast
// comes before the shift because a byte is promoted only to int, too narrow for shifts up to 56.
uint64_t littleEndianWord(const uint8_t* bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    return value;
}

} // namespace

void HealthAndArmingCheckHandler::handleEvent(const events::parser::ParsedEvent& event)
{
    // Whatever is not one of the two summaries counts as a problem.
    EventKind kind = EventKind::Problem;
    if (event.eventNamespace() == "common") {
        if (event.name() == "arming_check_summary") {
            kind = EventKind::ArmingCheckSummary;
        } else if (event.name() == "health_summary") {
            kind = EventKind::HealthSummary;
        }
    }

    // The expected kind is either ArmingCheckSummary or Problem. While problems are expected, a
    // health summary is valid too, and a new arming summary passes through to restart the report.
    if (kind != _expectedKind) {
        if (kind == EventKind::HealthSummary && _expectedKind == EventKind::Problem) {
            // A report without problems.
        } else if (kind == EventKind::ArmingCheckSummary) {
            qCDebug(HealthAndArmingChecks) << "Unexpected ArmingCheckSummary event, resetting. Expected:"
                                           << static_cast<int>(_expectedKind);
        } else {
            qCDebug(HealthAndArmingChecks) << "Unexpected event, resetting. Expected:" << static_cast<int>(_expectedKind)
                                           << "Got:" << static_cast<int>(kind);
            _expectedKind = EventKind::ArmingCheckSummary;
            return;
        }
    }

    const uint8_t* arguments = event.eventData().arguments;

    switch (kind) {
    case EventKind::ArmingCheckSummary:
        reset();
        // With another id the argument layout is not assumed: the report stays unopened and the
        // problems that follow are dropped.
        if (event.id() == kArmingCheckSummaryId) {
            _filling().armingSummaryWords[0] = littleEndianWord(arguments);
            _filling().armingSummaryWords[1] = littleEndianWord(arguments + 8);
            _filling().armingSummaryByte = arguments[16];
            _expectedKind = EventKind::Problem;
        }
        break;
    case EventKind::Problem: {
        Problem problem;
        problem.isHealthProblem = event.group() == "health";
        problem.message = QString::fromStdString(event.formattedMessage());
        problem.description = QString::fromStdString(event.formattedDescription());
        // Only the low byte is kept: 0x1234 becomes 0x34.
        problem.argument0 = static_cast<uint8_t>(event.argumentValue(0) & 0xFF);
        problem.argument1 = static_cast<uint8_t>(event.argumentValue(1) & 0xFF);
        problem.logLevel = event.eventData().log_levels & 0x0F;
        _filling().problems.append(problem);
        _expectedKind = EventKind::Problem;
        break;
    }
    case EventKind::HealthSummary:
        if (event.id() == kHealthSummaryId) {
            _filling().healthSummaryWords[0] = littleEndianWord(arguments);
            _filling().healthSummaryWords[1] = littleEndianWord(arguments + 8);
            _filling().healthSummaryWords[2] = littleEndianWord(arguments + 16);
            // The swap comes before the signal, so a directly connected slot already gets the new
            // report from lastReport. The reset below then clears the older buffer; without the
            // swap it would erase the finished report.
            _fillIndex = 1 - _fillIndex;
            emit update();
        }
        reset();
        break;
    }
}

void HealthAndArmingCheckHandler::reset()
{
    // Touches only the buffer being filled; the last complete report stays readable.
    _filling() = Report();
    _expectedKind = EventKind::ArmingCheckSummary;
}
