#pragma once

// Glue between the events library and the application: the library's debug output.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(EventsLog)

/// The library's debug output, printf-style. Every format of the library ends in a line feed,
/// which is removed; at most 255 characters are kept. Written at debug level to "EventsLog",
/// only when that category's debug output is on.
void vyr_events_parser_debug_printf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
