#include "definitions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// The name is entered into the application's logging-category register by the event handler,
// which lives in the application library.
Q_LOGGING_CATEGORY(EventsLog, "EventsLog")

void vyr_events_parser_debug_printf(const char* format, ...)
{
    if (!EventsLog().isDebugEnabled()) {
        return;
    }
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (written < 0) {
        return;
    }
    const size_t length = std::strlen(buffer);
    if (length == 0) {
        return;
    }
    buffer[length - 1] = '\0';
    qCDebug(EventsLog).noquote() << buffer;
}
