#pragma once

#include <QProcess>

#include <memory>

/// Starts an X server of the test's own (Xvfb, 1280x1024x24, no TCP) on the first free display
/// number from 90 on and points DISPLAY at it. The server ends with its last client, also when
/// the test dies. Null when no server could be started.
std::unique_ptr<QProcess> startXvfb();
