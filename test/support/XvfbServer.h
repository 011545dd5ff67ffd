#pragma once

#include <QProcess>

#include <memory>

/// Starts an X server of the test's own (Xvfb, 1280x1024x24, no TCP) on the first free display
/// number from 90 on and points DISPLAY at it. The server ends with its last client, also when
/// the test dies. Null when no server could be started.
std::unique_ptr<QProcess> startXvfb();

/// In the sanitizer build: the OpenGL driver modules loaded when the application ends (Mesa's
/// driver and its LLVM) stay mapped until the process exits, so that the leak report at exit
/// can name their frames; Mesa unloads them when the X connection closes, before the report.
/// Registered by startXvfb(); a test that starts its X server otherwise calls it itself.
/// Does nothing in other builds.
void keepGraphicsDriversForLeakReport();
