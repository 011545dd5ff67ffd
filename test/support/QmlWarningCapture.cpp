/*
 * Records warnings and worse by swapping in a process-wide Qt message handler for the lifetime of
 * a capture object. A Qt message handler is a plain function, so the list and the previous handler
 * live in file-level variables, which is why two captures cannot overlap. Helpers end their
 * capture before printing what it caught, so their own report goes to the normal handler.
 */
#include "QmlWarningCapture.h"

#include <QDebug>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QUrl>

namespace {

QMutex              gMutex;
QStringList         gMessages;
QtMessageHandler    gPrevious = nullptr;
bool                gActive   = false;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        // Messages can come from any thread, hence the mutex; it is released before the message is
        // passed on.
        QMutexLocker lock(&gMutex);
        gMessages.append(message);
    }
    if (gPrevious && type != QtDebugMsg) {
        gPrevious(type, context, message);
    }
}

} // namespace

QmlWarningCapture::QmlWarningCapture()
{
    QMutexLocker lock(&gMutex);
    Q_ASSERT(!gActive);
    gActive = true;
    // Messages of an earlier capture stay in the list until this point.
    gMessages.clear();
    gPrevious = qInstallMessageHandler(collect);
}

QmlWarningCapture::~QmlWarningCapture()
{
    qInstallMessageHandler(gPrevious);
    QMutexLocker lock(&gMutex);
    gPrevious = nullptr;
    gActive = false;
}

QStringList QmlWarningCapture::messages() const
{
    QMutexLocker lock(&gMutex);
    return gMessages;
}

bool QmlWarningCapture::reportQuiet(const QStringList& logged)
{
    if (!logged.isEmpty()) {
        qWarning() << logged;
    }
    return logged.isEmpty();
}

QObject* createQuietlyWithMissionItem(QQmlEngine* engine, const QString& url, QObject* missionItem, QQuickItem* parentItem)
{
    QQmlComponent component(engine, QUrl(url));
    QObject* object = nullptr;
    QStringList logged;
    {
        QmlWarningCapture capture;
        object = component.beginCreate(engine->rootContext());
        if (object) {
            if (auto* item = qobject_cast<QQuickItem*>(object); item && parentItem) {
                item->setParentItem(parentItem);
            }
            // Written between beginCreate() and completeCreate(), so bindings that read
            // missionItem find it set when they are first evaluated.
            QQmlProperty::write(object, QStringLiteral("missionItem"), QVariant::fromValue(missionItem));
            component.completeCreate();
        }
        // Still inside the capture, so warnings from events posted during creation count too.
        QCoreApplication::processEvents();
        logged = capture.messages();
    }
    if (!object) {
        qWarning() << url << component.errorString();
        return nullptr;
    }
    if (!logged.isEmpty()) {
        qWarning() << url << logged;
        // Deletion waits for the event loop, so events already queued for the object do not meet a
        // dangling pointer.
        object->deleteLater();
        return nullptr;
    }
    return object;
}
