/*
 * Carries three values, set at construction, to QML as constant properties. The getters are
 * virtual, so a derived page can supply its own values, but bindings are not told when one changes
 * later.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

/// Title, page and icon of one settings or analyze page.
class QmlComponentInfo : public QObject
{
    Q_OBJECT

public:
    QmlComponentInfo(const QString& title, const QUrl& url, const QUrl& icon = QUrl(), QObject* parent = nullptr);

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QUrl    url   READ url   CONSTANT)
    Q_PROPERTY(QUrl    icon  READ icon  CONSTANT)

    virtual QString title() const { return _title; }
    virtual QUrl    url() const   { return _url; }
    virtual QUrl    icon() const  { return _icon; }

protected:
    QString _title;
    QUrl    _url;
    QUrl    _icon;
};
