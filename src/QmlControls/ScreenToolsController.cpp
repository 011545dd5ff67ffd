/*
 * Answers QML's questions about platform, fonts and cursor without keeping any state of its own.
 * Most platform flags are settled at compile time by Qt's macros, while the mobile and touch
 * answers also consult vyrQmlFakeMobile(). Font families depend on the language setting, which is
 * read anew on each call.
 */
#include "ScreenToolsController.h"

#include "VyrQmlAppAccess.h"

#include <QCursor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLocale>
#include <QTouchDevice>

ScreenToolsController::ScreenToolsController(QQuickItem* parent)
    : QQuickItem(parent)
{
}

bool ScreenToolsController::isAndroid() const
{
#if defined(Q_OS_ANDROID)
    return true;
#else
    return false;
#endif
}

bool ScreenToolsController::isiOS() const
{
#if defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

bool ScreenToolsController::isMobile() const
{
    return vyrQmlFakeMobile();
}

bool ScreenToolsController::isDebug() const
{
#if defined(QT_DEBUG)
    return true;
#else
    return false;
#endif
}

bool ScreenToolsController::isMacOS() const
{
#if defined(Q_OS_MACOS)
    return true;
#else
    return false;
#endif
}

// Qt defines Q_OS_LINUX on Android too, so Android is excluded to keep the two flags from both
// being true.
bool ScreenToolsController::isLinux() const
{
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    return true;
#else
    return false;
#endif
}

bool ScreenToolsController::isWindows() const
{
#if defined(Q_OS_WIN)
    return true;
#else
    return false;
#endif
}

bool ScreenToolsController::isSerialAvailable() const
{
    return true;
}

bool ScreenToolsController::hasTouch() const
{
    // Faked mobile mode counts as touch even when no touch device is registered.
    return !QTouchDevice::devices().isEmpty() || vyrQmlFakeMobile();
}

QString ScreenToolsController::iOSDevice() const
{
    return QString();
}

QString ScreenToolsController::fixedFontFamily() const
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString ScreenToolsController::normalFontFamily() const
{
    return interfaceFontFamily();
}

QString ScreenToolsController::interfaceFontFamily()
{
    return _isKorean() ? QStringLiteral("NanumGothic") : QStringLiteral("Open Sans");
}

QString ScreenToolsController::boldFontFamily() const
{
    // Korean uses the same family as normal text, so there the family name alone does not make
    // text bold.
    return _isKorean() ? QStringLiteral("NanumGothic") : QStringLiteral("Open Sans Semibold");
}

int ScreenToolsController::mouseX()
{
    return QCursor::pos().x();
}

int ScreenToolsController::mouseY()
{
    return QCursor::pos().y();
}

double ScreenToolsController::defaultFontDescent(int pointSize)
{
    // Qt returns a whole number of pixels here; the double adds no precision.
    return QFontMetrics(QFont(normalFontFamily(), pointSize)).descent();
}

bool ScreenToolsController::_isKorean()
{
    return vyrQmlLanguage() == QLocale::Korean;
}
