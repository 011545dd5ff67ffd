#pragma once

/// The benchmark program's environment (a vehicle, a file, ...), started on first use and kept
/// for the life of the program; null when it could not start. Environment has a default
/// constructor and `bool start()`.
template <typename Environment>
Environment* startedEnvironment()
{
    // Never deleted: benchmarks run until the program ends, and a failed start keeps what it
    // made, as tearing Qt objects down before the application goes gains nothing.
    static Environment* const env = []() -> Environment* {
        auto* started = new Environment();
        return started->start() ? started : nullptr;
    }();
    return env;
}
