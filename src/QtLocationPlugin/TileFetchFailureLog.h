#pragma once

#include <QString>

/// Offline, the map's tile loader logs a failure for every tile it gives up on ("Network not
/// available"), dozens a minute. Such a line is let through once per outage; the next one is
/// told again after the map engine saw the network come back. Other tile errors all pass.
namespace TileFetchFailureLog {

/// Whether the log line is to be logged.
bool admit(const QString& message);

/// The network is reachable again: the next outage is told once more.
void networkRestored();

} // namespace TileFetchFailureLog
