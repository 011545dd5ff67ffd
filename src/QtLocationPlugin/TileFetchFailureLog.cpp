#include "TileFetchFailureLog.h"

#include <atomic>

namespace {
std::atomic_bool g_outageTold{false};
}

bool TileFetchFailureLog::admit(const QString& message)
{
    if (!message.startsWith(QLatin1String("QGeoTileRequestManager: Failed to fetch tile"))
            || !message.contains(QLatin1String("Network not available"))) {
        return true;
    }
    // The first line of the outage passes, every later one is dropped.
    return !g_outageTold.exchange(true);
}

void TileFetchFailureLog::networkRestored()
{
    g_outageTold = false;
}
