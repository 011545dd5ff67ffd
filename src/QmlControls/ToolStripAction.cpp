/*
 * Implements the setters of ToolStripAction, nearly all generated from one macro that stores and
 * signals only real changes.
 */
#include "ToolStripAction.h"

ToolStripAction::ToolStripAction(QObject* parent)
    : QObject(parent)
{
}

// The comparison keeps a repeated value silent, so QML handlers that write the same value back to
// each other come to rest. The signal passes the stored member, not the parameter.
#define TOOLSTRIP_SETTER(Type, Setter, member, Signal) \
    void ToolStripAction::Setter(Type value)               \
    {                                                      \
        if (value != member) {                             \
            member = value;                                \
            emit Signal(member);                           \
        }                                                  \
    }

TOOLSTRIP_SETTER(bool, setEnabled, _enabled, enabledChanged)
TOOLSTRIP_SETTER(bool, setVisible, _visible, visibleChanged)
TOOLSTRIP_SETTER(bool, setCheckable, _checkable, checkableChanged)
TOOLSTRIP_SETTER(bool, setChecked, _checked, checkedChanged)
TOOLSTRIP_SETTER(bool, setShowAlternateIcon, _showAlternateIcon, showAlternateIconChanged)
TOOLSTRIP_SETTER(const QString&, setText, _text, textChanged)
TOOLSTRIP_SETTER(const QString&, setIconSource, _iconSource, iconSourceChanged)
TOOLSTRIP_SETTER(const QString&, setAlternateIconSource, _alternateIconSource, alternateIconSourceChanged)

#undef TOOLSTRIP_SETTER

void ToolStripAction::setDropPanelComponent(QQmlComponent* dropPanelComponent)
{
    // Emitted every time so that a strip re-opens its panel for the same component.
    _dropPanelComponent = dropPanelComponent;
    // Without an argument, so listeners read the property, which already holds the new component
    // at this point.
    emit dropPanelComponentChanged();
}
