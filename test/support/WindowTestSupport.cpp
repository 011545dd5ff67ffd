#include "WindowTestSupport.h"

#include "AutoConnectIsolation.h"
#include "SettingsManager.h"
#include "VyrApplication.h"
#include "VyrToolbox.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMutex>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QtTest>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>

namespace {

bool switchToXvfb(const std::unique_ptr<QProcess>& xvfb)
{
    if (!xvfb) {
        qCritical("Could not start Xvfb");
        return false;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

void stopXvfb(const std::unique_ptr<QProcess>& xvfb)
{
    xvfb->terminate();
    xvfb->waitForFinished(5000);
}

QMutex           gWarningsMutex;
QStringList      gWarnings;
QString          gWarningMarker;
QtMessageHandler gPreviousHandler = nullptr;
bool             gCollecting = false;

void collectingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&gWarningsMutex);
        if (message.contains(gWarningMarker)) {
            gWarnings.append(message);
        }
    }
    if (gPreviousHandler) {
        gPreviousHandler(type, context, message);
    }
}

} // namespace

namespace WindowTestSupport {

int runWithQApplication(std::unique_ptr<QProcess> xvfb, int& argc, char* argv[], const std::function<int()>& run)
{
    if (!switchToXvfb(xvfb)) {
        return 1;
    }
    int result = 1;
    {
        QApplication app(argc, argv);
        result = run();
    }
    stopXvfb(xvfb);
    return result;
}

int runWithVyrApplication(std::unique_ptr<QProcess> xvfb, int& argc, char* argv[],
                          const std::function<int(VyrApplication& app, const QString& folder)>& run)
{
    if (!switchToXvfb(xvfb)) {
        return 1;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return 1;
    }
    qputenv("HOME", folder.path().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (folder.path() + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", (folder.path() + QStringLiteral("/Documents")).toLocal8Bit());
    int result = 1;
    {
        VyrApplication app(argc, argv, folder.path());
        VyrApplication::setRunningUnitTests(true);
        AutoConnectIsolation::switchOff(app.toolbox()->settingsManager()->autoConnectSettings());
        result = run(app, folder.path());
        delete app.qmlAppEngine();
        delete app.toolbox();
    }
    stopXvfb(xvfb);
    return result;
}

QQuickItem* windowRootItem(QQuickWindow* window)
{
    QQuickItem* content = window->contentItem();
    return content->parentItem() ? content->parentItem() : content;
}

QQuickItem* findItem(QQuickItem* root, const QString& objectName, ItemMatch match)
{
    QList<QQuickItem*> pending{root};
    QQuickItem* hidden = nullptr;
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->objectName() == objectName) {
            if (match == ItemMatch::First || item->isVisible()) {
                return item;
            }
            if (match == ItemMatch::PreferVisible && !hidden) {
                hidden = item;
            }
        }
        pending.append(item->childItems());
    }
    return hidden;
}

QQuickItem* findButton(QQuickItem* root, const QString& text)
{
    QList<QQuickItem*> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (item->isVisible() && item->inherits("QQuickAbstractButton")
            && QQmlProperty::read(item, QStringLiteral("text")).toString() == text) {
            return item;
        }
        pending.append(item->childItems());
    }
    return nullptr;
}

void clickItem(QWindow* window, QQuickItem* item, bool spaced)
{
    QVERIFY(item);
    const QPoint center = item->mapToScene(QPointF(item->width() / 2.0, item->height() / 2.0)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, center,
                      spaced ? QGuiApplication::styleHints()->mouseDoubleClickInterval() + 10 : -1);
}

QImage grabWindow(QQuickWindow* window, int settleMs, const QString& directory, const QString& name, bool* saved)
{
    QTest::qWait(settleMs);
    QImage image = window->grabWindow();
    const bool ok = !directory.isEmpty() && image.save(QDir(directory).filePath(name + QStringLiteral(".png")));
    if (saved) {
        *saved = ok;
    }
    return image;
}

void collectWarnings(const QString& marker)
{
    {
        QMutexLocker lock(&gWarningsMutex);
        gWarningMarker = marker;
    }
    if (!gCollecting) {
        gCollecting = true;
        gPreviousHandler = qInstallMessageHandler(collectingHandler);
    }
}

void stopCollectingWarnings()
{
    if (gCollecting) {
        gCollecting = false;
        qInstallMessageHandler(gPreviousHandler);
    }
}

QStringList collectedWarnings()
{
    QMutexLocker lock(&gWarningsMutex);
    return gWarnings;
}

QStringList takeWarnings()
{
    QMutexLocker lock(&gWarningsMutex);
    QStringList warnings;
    warnings.swap(gWarnings);
    return warnings;
}

} // namespace WindowTestSupport
