#pragma once

#include <QString>

/// Rich text (the small HTML subset of status texts and rendered events) as the plain text a
/// reader sees: tags are dropped, line breaks ("<br/>", the end of a paragraph) become "\n" and
/// character references ("&lt;", "&amp;", "&#39;", ...) become their characters. A "<" without
/// a closing ">" stays as it is. Works without a GUI application object.
namespace VyrRichText {

QString toPlainText(const QString& richText);

} // namespace VyrRichText
