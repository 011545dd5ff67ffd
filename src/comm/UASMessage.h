/*
 * Holds one status text with its component and severity, plus a rich-text display line that is
 * added after construction.
 */
#pragma once

#include <QMetaType>
#include <QString>

/// One status text of the active vehicle, as the status-text handler lists it.
class UASMessage
{
public:
    UASMessage(int componentId, int severity, const QString& text)
        : _componentId(componentId), _severity(severity), _text(text) {}

    int     componentId() const   { return _componentId; }
    int     severity() const      { return _severity; }
    QString text() const          { return _text; }
    QString formattedText() const { return _formattedText; }

private:
    // Lets the handler set the display line once the message exists; until then formattedText() is
    // an empty string.
    friend class UASMessageHandler;
    void _setFormattedText(const QString& formattedText) { _formattedText = formattedText; }

    int     _componentId;
    int     _severity;
    QString _text;
    QString _formattedText;
};

Q_DECLARE_METATYPE(UASMessage*)
