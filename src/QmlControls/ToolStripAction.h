/*
 * Holds the state of a tool strip button as QML properties, so that a strip can bind to it and
 * redraw when a setter emits the matching change signal. It only stores and reports: the drawing,
 * the choice of icon and the opening of the panel are left to the QML that uses it.
 */
#pragma once

#include <QObject>
#include <QQmlComponent>
#include <QString>

/// One button of a tool strip, declared in QML.
class ToolStripAction : public QObject
{
    Q_OBJECT

public:
    explicit ToolStripAction(QObject* parent = nullptr);

    Q_PROPERTY(bool           enabled             READ enabled             WRITE setEnabled             NOTIFY enabledChanged)
    Q_PROPERTY(bool           visible             READ visible             WRITE setVisible             NOTIFY visibleChanged)
    Q_PROPERTY(bool           checkable           READ checkable           WRITE setCheckable           NOTIFY checkableChanged)
    Q_PROPERTY(bool           checked             READ checked             WRITE setChecked             NOTIFY checkedChanged)
    Q_PROPERTY(bool           showAlternateIcon   READ showAlternateIcon   WRITE setShowAlternateIcon   NOTIFY showAlternateIconChanged)
    Q_PROPERTY(QString        text                READ text                WRITE setText                NOTIFY textChanged)
    Q_PROPERTY(QString        iconSource          READ iconSource          WRITE setIconSource          NOTIFY iconSourceChanged)
    Q_PROPERTY(QString        alternateIconSource READ alternateIconSource WRITE setAlternateIconSource NOTIFY alternateIconSourceChanged)
    Q_PROPERTY(QQmlComponent* dropPanelComponent  READ dropPanelComponent  WRITE setDropPanelComponent  NOTIFY dropPanelComponentChanged)

    bool           enabled() const             { return _enabled; }
    bool           visible() const             { return _visible; }
    bool           checkable() const           { return _checkable; }
    bool           checked() const             { return _checked; }
    // Merely a stored choice: iconSource and alternateIconSource return their own values
    // regardless of it, so the user of the action picks between them.
    bool           showAlternateIcon() const   { return _showAlternateIcon; }
    QString        text() const                { return _text; }
    QString        iconSource() const          { return _iconSource; }
    QString        alternateIconSource() const { return _alternateIconSource; }
    QQmlComponent* dropPanelComponent() const  { return _dropPanelComponent; }

    void setEnabled(bool enabled);
    void setVisible(bool visible);
    void setCheckable(bool checkable);
    // Does not look at checkable, so an action that is not checkable can still be marked as
    // checked.
    void setChecked(bool checked);
    void setShowAlternateIcon(bool showAlternateIcon);
    void setText(const QString& text);
    void setIconSource(const QString& iconSource);
    void setAlternateIconSource(const QString& alternateIconSource);
    void setDropPanelComponent(QQmlComponent* dropPanelComponent);

signals:
    void enabledChanged(bool enabled);
    void visibleChanged(bool visible);
    void checkableChanged(bool checkable);
    void checkedChanged(bool checked);
    void showAlternateIconChanged(bool showAlternateIcon);
    void textChanged(QString text);
    void iconSourceChanged(QString iconSource);
    void alternateIconSourceChanged(QString alternateIconSource);
    void dropPanelComponentChanged();
    // Nothing in this class emits it. QML can emit a signal by calling it like a method, passing
    // the object the action was started from.
    void triggered(QObject* source);

private:
    // With these defaults a new action is shown and enabled but cannot be checked, so a QML
    // declaration needs to name only what differs. Setting a property to its default emits
    // nothing.
    bool           _enabled             = true;
    bool           _visible             = true;
    bool           _checkable           = false;
    bool           _checked             = false;
    bool           _showAlternateIcon   = false;
    QString        _text;
    QString        _iconSource;
    QString        _alternateIconSource;
    // A plain pointer that this class never deletes; null means no drop panel has been set.
    QQmlComponent* _dropPanelComponent  = nullptr;
};
