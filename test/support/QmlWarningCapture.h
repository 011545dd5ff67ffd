#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <QtGlobal>

class QObject;
class QQmlEngine;
class QQuickItem;
class QString;

/// Collects what is logged as a warning or worse (QML binding and type errors among it) while it
/// lives. Everything but debug output still goes on to the handler installed before. One capture
/// at a time.
class QmlWarningCapture
{
public:
    QmlWarningCapture();
    ~QmlWarningCapture();
    QmlWarningCapture(const QmlWarningCapture&) = delete;
    QmlWarningCapture& operator=(const QmlWarningCapture&) = delete;

    QStringList messages() const;

    /// Runs change and the events it posts; true when nothing was logged meanwhile (what was is
    /// printed).
    template<typename F>
    static bool quietly(F change)
    {
        QStringList logged;
        {
            QmlWarningCapture capture;
            change();
            QCoreApplication::processEvents();
            logged = capture.messages();
        }
        return reportQuiet(logged);
    }

    static bool reportQuiet(const QStringList& logged);
};

/// Makes url's component with its "missionItem" property set before the bindings complete,
/// inside parentItem when given and the object is an item. Null on an error or when anything
/// was logged meanwhile (both are printed; the object is then released). The caller owns the
/// object.
QObject* createQuietlyWithMissionItem(QQmlEngine* engine, const QString& url, QObject* missionItem,
                                      QQuickItem* parentItem = nullptr);
