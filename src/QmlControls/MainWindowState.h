#pragma once

class QQuickWindow;
class QSettings;
class QWindow;

/// Where the main window stood and how (windowed, maximized, full screen) when it last closed,
/// kept in the settings group "MainWindowState" and given back at the next start.
namespace MainWindowState {

/// Puts `window` where `settings` say it last stood, brought onto a screen that shows it now.
/// Saved values that are missing or not numbers leave the window as it is.
void restore(QWindow* window, QSettings& settings);

/// Writes the window's place, size and visibility to `settings`.
void save(const QWindow* window, QSettings& settings);

/// Restores `window` from the application's settings now and saves it whenever it closes.
void follow(QQuickWindow* window);

} // namespace MainWindowState
