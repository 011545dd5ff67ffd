#include "MainWindowState.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QWindow>

namespace {

const char* const kGroup      = "MainWindowState";
const char* const kX          = "x";
const char* const kY          = "y";
const char* const kWidth      = "width";
const char* const kHeight     = "height";
const char* const kVisibility = "visibility";

// Part of the window's top edge that must lie on a screen for the window to count as shown
// there: enough to grab it by its title bar.
constexpr int kGrabWidth  = 100;
constexpr int kGrabHeight = 20;

// Settings are the user's file: anything may be in it. A value counts only when it is a whole
// number within what any screen could need.
bool readCoordinate(const QSettings& settings, const char* key, int& value)
{
    if (!settings.contains(QLatin1String(key))) {
        return false;
    }
    bool ok = false;
    const qlonglong read = settings.value(QLatin1String(key)).toLongLong(&ok);
    constexpr qlonglong limit = 1000000;
    if (!ok || read < -limit || read > limit) {
        return false;
    }
    value = static_cast<int>(read);
    return true;
}

// The screen that shows most of `rect`'s top edge, or null when none shows enough of it.
QScreen* screenShowing(const QRect& rect)
{
    const QRect top(rect.x(), rect.y(), rect.width(), qMin(rect.height(), kGrabHeight));
    QScreen* best = nullptr;
    int bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(top);
        const int area = shown.width() * shown.height();
        if (shown.width() >= qMin(kGrabWidth, rect.width()) && shown.height() >= qMin(kGrabHeight, rect.height())
            && area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

// `rect` made to fit within `area`: no larger than it, moved inside it.
QRect fitted(QRect rect, const QRect& area)
{
    rect.setWidth(qMin(rect.width(), area.width()));
    rect.setHeight(qMin(rect.height(), area.height()));
    rect.moveLeft(qBound(area.left(), rect.left(), area.right() - rect.width() + 1));
    rect.moveTop(qBound(area.top(), rect.top(), area.bottom() - rect.height() + 1));
    return rect;
}

// Saves the window's state at every close attempt, also one the window's close checks stop:
// the state is the same, and the last one written is the one of the real close.
class CloseWatcher : public QObject
{
public:
    explicit CloseWatcher(QWindow* window) : QObject(window), _window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == _window && event->type() == QEvent::Close) {
            QSettings settings;
            MainWindowState::save(_window, settings);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWindow* _window;
};

} // namespace

namespace MainWindowState {

void restore(QWindow* window, QSettings& settings)
{
    settings.beginGroup(QLatin1String(kGroup));
    int x = 0, y = 0, width = 0, height = 0;
    const bool haveGeometry = readCoordinate(settings, kX, x) && readCoordinate(settings, kY, y)
                              && readCoordinate(settings, kWidth, width) && readCoordinate(settings, kHeight, height)
                              && width > 0 && height > 0;
    int visibility = QWindow::Windowed;
    const bool haveVisibility = readCoordinate(settings, kVisibility, visibility);
    settings.endGroup();

    if (haveGeometry) {
        QRect rect(x, y, qMax(width, window->minimumWidth()), qMax(height, window->minimumHeight()));
        // A place on a screen that is no longer there (or has become smaller) is moved onto
        // the screen that shows most of it, else onto the primary screen.
        QScreen* screen = screenShowing(rect);
        if (!screen) {
            screen = QGuiApplication::primaryScreen();
        }
        if (screen) {
            const QMargins frame = window->frameMargins();
            const QRect area = screen->availableGeometry().marginsRemoved(frame);
            if (area.width() > 0 && area.height() > 0) {
                rect = fitted(rect, area);
            }
        }
        window->setGeometry(rect);
    }

    // A minimized or hidden window is not brought back that way: it would start out of sight.
    if (haveVisibility && visibility == QWindow::Maximized) {
        window->setWindowStates(Qt::WindowMaximized);
    } else if (haveVisibility && visibility == QWindow::FullScreen) {
        window->setWindowStates(Qt::WindowFullScreen);
    }
}

void save(const QWindow* window, QSettings& settings)
{
    const Qt::WindowStates states = window->windowStates();
    settings.beginGroup(QLatin1String(kGroup));
    // Only the windowed place and size are kept: a maximized or full-screen window goes back
    // to where it stood before when the user restores it at the next start.
    if (!(states & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        const QRect rect = window->geometry();
        settings.setValue(QLatin1String(kX), rect.x());
        settings.setValue(QLatin1String(kY), rect.y());
        settings.setValue(QLatin1String(kWidth), rect.width());
        settings.setValue(QLatin1String(kHeight), rect.height());
    }
    int visibility = QWindow::Windowed;
    if (states & Qt::WindowFullScreen) {
        visibility = QWindow::FullScreen;
    } else if (states & Qt::WindowMaximized) {
        visibility = QWindow::Maximized;
    }
    settings.setValue(QLatin1String(kVisibility), visibility);
    settings.endGroup();
}

void follow(QQuickWindow* window)
{
    {
        QSettings settings;
        restore(window, settings);
    }
    window->installEventFilter(new CloseWatcher(window));
}

} // namespace MainWindowState
