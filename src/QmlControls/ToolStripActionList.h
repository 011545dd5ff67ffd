#pragma once

#include <QList>
#include <QObject>
#include <QQmlListProperty>

/// The actions of one tool strip, in declaration order. The list holds plain pointers;
/// QML owns the actions.
class ToolStripActionList : public QObject
{
    Q_OBJECT

public:
    explicit ToolStripActionList(QObject* parent = nullptr);

    Q_PROPERTY(QQmlListProperty<QObject> model READ model NOTIFY modelChanged)

    QQmlListProperty<QObject> model();

signals:
    void modelChanged();

private:
    static void     _append(QQmlListProperty<QObject>* list, QObject* object);
    static int      _count(QQmlListProperty<QObject>* list);
    static QObject* _at(QQmlListProperty<QObject>* list, int index);
    static void     _clear(QQmlListProperty<QObject>* list);

    QList<QObject*> _objects;
};
